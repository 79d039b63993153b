/*
 * Sets up a FocusTile as a flat circle, its radius of 22 being half the side of 44, around an
 * arrow glyph chosen by layout direction.
 */
#include "widgets/controls/back_button.h"

#include "theme/icons.h"

#include <QEvent>
#include <QLabel>

BackButton::BackButton(QWidget* parent)
    : FocusTile(parent)
{
    setObjectName(QStringLiteral("backButton"));
    setFixedSize(44, 44);
    setRadius(22);
    setFlat(true);
    setFocusScale(1.06);
    m_icon = new QLabel(this);
    m_icon->setFont(Icons::font(24));
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setText(Icons::glyph(Icons::back(layoutDirection())));
    setChild(m_icon);
}

void BackButton::changeEvent(QEvent* event)
{
    // The glyph was picked for the old direction, so it has to be looked up again.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_icon->setText(Icons::glyph(Icons::back(layoutDirection())));
    FocusTile::changeEvent(event);
}
