/*
 * Lays out a scrollable card for one update notice and emits a signal when the user leaves it;
 * removing the page is up to the receiver. The notice's fields, fixed at construction, decide
 * which parts exist: an empty text, an empty address or a forced notice each leave out their label
 * or button. The later button and Back share the same closing step. Opening the update tries the
 * given address first and may then fall back to a web address.
 */
#include "screens/update_page.h"

#include "config.h"
#include "l10n.h"
#include "theme/icons.h"
#include "theme/xt.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kCardMaxWidth = 560;

QPushButton* makeButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setMinimumSize(150, 50);
    button->setAutoDefault(false);
    // Strong focus makes the button reachable by keyboard as well as by click. The style sheet of
    // the page then marks the focused one.
    button->setFocusPolicy(Qt::StrongFocus);
    QFont font = button->font();
    font.setPixelSize(18);
    font.setBold(true);
    button->setFont(font);
    return button;
}

} // namespace

// The notice and the picture are moved into the members, so the body must read m_update and not
// the emptied parameter.
UpdatePage::UpdatePage(PanelUpdate update, QString language, QPixmap behind, QWidget* parent)
    : QWidget(parent)
    , m_update(std::move(update))
    , m_behind(std::move(behind))
{
    setObjectName(QStringLiteral("updatePage"));
    const Xt xt = Xt::of(this);
    // Holds the language parameter by reference, so it must not be kept or called after the
    // constructor ends.
    const auto tr = [&language](const char* key) { return Tr::tr(language, QString::fromLatin1(key)); };

    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the area, and a card taller than the window can be
    // scrolled.
    scroll->setWidgetResizable(true);
    // The scroll area takes no focus itself, so moving the focus goes straight to the buttons.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto* content = new QWidget;
    scroll->setWidget(content);
    auto* row = new QHBoxLayout(content);
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("updateCard"));
    card->setMaximumWidth(kCardMaxWidth);
    card->setStyleSheet(QStringLiteral("QFrame#updateCard { background: %1; border-radius: 20px; }").arg(xt.card.name()));
    row->addStretch(1);
    // The card gets 100 of 102 stretch parts, nearly the whole width of a narrow window. Once it
    // reaches its maximum of 560, the two outer stretches share the rest and centre it.
    row->addWidget(card, 100, Qt::AlignVCenter);
    row->addStretch(1);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    auto* icon = new QLabel(card);
    icon->setPixmap(Icons::icon(QStringLiteral("system_update"), xt.accent, 72).pixmap(72, 72));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = new QLabel(m_update.title.isEmpty() ? tr("updateTitle") : m_update.title, card);
    title->setObjectName(QStringLiteral("updateTitle"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(24);
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);
    if (!m_update.text.isEmpty()) {
        auto* text = new QLabel(m_update.text, card);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    auto* info = new QLabel(tr("updateYours") + QLatin1Char(' ') + QLatin1String(Config::version) + QStringLiteral("  ·  ")
                                + tr("updateNeeded") + QLatin1Char(' ') + m_update.min,
                            card);
    info->setObjectName(QStringLiteral("updateInfo"));
    info->setAlignment(Qt::AlignCenter);
    info->setStyleSheet(QStringLiteral("color: %1;").arg(xt.secondaryText.name()));
    column->addWidget(info);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (!m_update.url.isEmpty()) {
        m_updateButton = makeButton(tr("updateNow"), card);
        m_updateButton->setObjectName(QStringLiteral("updateNow"));
        // The system call is passed in as the opener, so openUpdate() can be run with another
        // function in its place.
        connect(m_updateButton, &QPushButton::clicked, this, [this] {
            openUpdate(m_update.url, [](const QUrl& url) { return QDesktopServices::openUrl(url); });
        });
        buttons->addWidget(m_updateButton);
    }
    if (!m_update.force) {
        m_laterButton = makeButton(tr("updateLater"), card);
        m_laterButton->setObjectName(QStringLiteral("updateLater"));
        connect(m_laterButton, &QPushButton::clicked, this, &UpdatePage::close);
        buttons->addWidget(m_laterButton);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // The focused button is filled; the others are outlined.
    setStyleSheet(QStringLiteral("QPushButton { border: 2px solid %1; border-radius: 12px; padding: 0 20px; }"
                                 "QPushButton:focus { background: %1; color: %2; border: 3px solid %3; }")
                      .arg(xt.accentFill.name(), xt.onAccent.name(), xt.focusRing.name()));

    // The update button comes first when both exist. A forced notice without an address has
    // neither.
    QWidget* first = m_updateButton ? m_updateButton : m_laterButton;
    if (first)
        setFocusProxy(first);
    else
        setFocusPolicy(Qt::StrongFocus);  // nothing to press: the page keeps the focus itself
}

bool UpdatePage::handleBack()
{
    // A forced notice cannot be left; Back on an optional one is "Later".
    if (!m_update.force)
        close();
    // The answer is the same for a forced notice: Back counts as handled although nothing closes.
    return true;
}

// Hides QWidget::close(), so calls within this class send the signal and leave the widget itself
// as it is.
void UpdatePage::close()
{
    emit closed();
}

// Returns whether some candidate opened. The part after a store prefix is carried over unchanged:
// for a market address ending in details?id=x, that ending is appended to the web prefix. Other
// addresses get a single try.
bool UpdatePage::openUpdate(const QString& url, const std::function<bool(const QUrl&)>& opener)
{
    if (opener(QUrl(url)))
        return true;
    static const QString amazonPrefix = QStringLiteral("amzn://apps/android");
    static const QString marketPrefix = QStringLiteral("market://");
    if (url.startsWith(amazonPrefix))
        return opener(QUrl(QStringLiteral("https://www.amazon.com/gp/mas/dl/android") + url.mid(amazonPrefix.size())));
    if (url.startsWith(marketPrefix))
        return opener(QUrl(QStringLiteral("https://play.google.com/store/apps/") + url.mid(marketPrefix.size())));
    return false;
}

void UpdatePage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The picture is stretched to the current size of the page. An optional notice without a
    // picture gets the plain background, like a forced one.
    if (!m_update.force && !m_behind.isNull()) {
        p.drawPixmap(rect(), m_behind);
        // Black with an alpha of 138, which is 255 times 0.54, rounded.
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.54)));
    } else {
        p.fillRect(rect(), Xt::of(this).background);
    }
}
