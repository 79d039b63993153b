/*
 * A text choice built on FocusTile, which handles focus and activation, while setChosen() keeps
 * the selected look and the bold label in step.
 */
#include "widgets/input/choice_tile.h"

#include <QLabel>

ChoiceTile::ChoiceTile(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : FocusTile(parent)
{
    setRadius(20);
    setFocusScale(1.04);
    setPadding(QMargins(18, 10, 18, 10));
    setOnActivate(std::move(onTap));
    m_label = new QLabel(label, this);
    m_label->setAlignment(Qt::AlignCenter);
    setChild(m_label);
    // Comes last because setChosen() changes the font of m_label, which must exist by then.
    setChosen(selected);
}

void ChoiceTile::setChosen(bool selected)
{
    setSelected(selected);
    QFont f = m_label->font();
    f.setBold(selected);
    m_label->setFont(f);
}

QString ChoiceTile::label() const
{
    return m_label->text();
}
