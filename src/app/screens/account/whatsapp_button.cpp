/*
 * A styled tile whose activation builds the chat address from the stored number and hands it to
 * the system. The number is read at that moment, so setNumber() takes effect without touching the
 * widgets.
 */
#include "screens/account/whatsapp_button.h"

#include "l10n.h"
#include "screens/account/account_texts.h"
#include "theme/icons.h"
#include "widgets/controls/label_fit.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>

WhatsAppButton::WhatsAppButton(const QString& number, QWidget* parent)
    : FocusTile(parent)
    , m_number(number)
{
    setObjectName(QStringLiteral("whatsAppButton"));
    setColor(AccountTexts::green());
    setRadius(14);
    setFocusScale(1.04);
    setPadding(QMargins(18, 12, 22, 12));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* icon = new QLabel(Icons::glyph(QStringLiteral("chat")), this);
    icon->setFont(Icons::font(22));
    icon->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(icon);
    m_label = new QLabel(this);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    row->addWidget(m_label);
    row->addStretch(1);
    contentLayout()->addLayout(row);
    setOnActivate([this] { QDesktopServices::openUrl(AccountTexts::supportChatUrl(m_number)); });
    // Gives the button a text from the start. It has to follow the creation of m_label, which
    // setLanguage() uses unchecked.
    setLanguage(QStringLiteral("ar"));
}

// The button does not listen to Settings, so its owner has to call this when the language changes.
void WhatsAppButton::setLanguage(const QString& lang)
{
    m_label->setText(Tr::tr(lang, QStringLiteral("contactWhatsApp")));
    keepTextWhole(m_label, focusScale());
    setAccessibleName(m_label->text());
}
