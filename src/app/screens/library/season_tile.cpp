#include "screens/library/season_tile.h"

#include <QKeyEvent>

SeasonTile::SeasonTile(const QString& label, bool selected, std::function<void()> onTap, QWidget* row)
    : ChoiceTile(label, selected, std::move(onTap), row)
{
    // The arrows come here before the window's key map moves the focus by geometry.
    setProperty("remoteOwnArrows", true);
}

void SeasonTile::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (key == Qt::Key_Up && plain && m_upTarget) {
        if (QWidget* target = m_upTarget(); target && target->isVisible() && target->isEnabled()) {
            event->accept();
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if ((key != Qt::Key_Left && key != Qt::Key_Right) || !plain || !parentWidget()) {
        ChoiceTile::keyPressEvent(event);
        return;
    }
    event->accept();
    // The nearest tile on that side, by where the tiles are drawn; none at the row's end.
    const int here = geometry().center().x();
    SeasonTile* next = nullptr;
    for (SeasonTile* tile : parentWidget()->findChildren<SeasonTile*>(Qt::FindDirectChildrenOnly)) {
        if (tile == this || !tile->isVisible() || !tile->isEnabled())
            continue;
        const int x = tile->geometry().center().x();
        const bool onSide = key == Qt::Key_Left ? x < here : x > here;
        if (onSide && (!next || std::abs(x - here) < std::abs(next->geometry().center().x() - here)))
            next = tile;
    }
    if (next)
        next->setFocus(Qt::OtherFocusReason);
}
