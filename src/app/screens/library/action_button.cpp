/*
 * Builds an icon-and-label tile on top of FocusTile, which handles focus and activation. The
 * constructor does all the work; the text label alone is kept, so that text() can read it back.
 */
#include "screens/library/action_button.h"

#include "theme/icons.h"

#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

ActionButton::ActionButton(const QString& icon, const QString& text, bool filled, std::function<void()> onTap,
                           QWidget* parent)
    : FocusTile(parent)
{
    setRadius(12);
    setFocusScale(1.04);
    setPadding(QMargins(18, 10, 20, 10));
    setOutlined(!filled);
    setFilled(filled);
    setOnActivate(std::move(onTap));
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* glyph = new QLabel(Icons::glyph(icon), row);
    glyph->setFont(Icons::font(20));
    layout->addWidget(glyph);
    m_text = new QLabel(text, row);
    QFont f = m_text->font();
    f.setBold(true);
    f.setPixelSize(15);
    m_text->setFont(f);
    layout->addWidget(m_text);
    // The content goes in before the size hint is read below. A hint 110 pixels wide gives 114.4,
    // rounded up to 115, plus 2: a minimum of 117.
    setChild(row);
    // At rest the tile draws its content shrunk by the focus scale: room for the whole label.
    setMinimumWidth(int(std::ceil(sizeHint().width() * focusScale())) + 2);
}

QString ActionButton::text() const
{
    return m_text->text();
}
