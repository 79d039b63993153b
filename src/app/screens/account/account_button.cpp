/*
 * Sets up a round tile that opens the account menu when activated, and draws its person icon.
 */
#include "screens/account/account_button.h"

#include "screens/account/account_menu.h"
#include "theme/icons.h"
#include "theme/xt.h"

#include <QPainter>

AccountButton::AccountButton(AppContext context, QWidget* parent)
    : FocusTile(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("accountButton"));
    setFixedSize(44, 44);
    // Half of the 44 pixel side, which makes the tile a circle.
    setRadius(22);
    setFocusScale(1.08);
    setOnActivate([this] { showAccountMenu(m_context); });
}

void AccountButton::paintEvent(QPaintEvent* event)
{
    // The tile paints first, or it would cover the icon.
    FocusTile::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Icons::drawCentered(p, QRectF(rect()), QStringLiteral("person"), Xt::of(this).accent, int(24 * currentScale()));
}
