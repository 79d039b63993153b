/*
 * Builds one chip per choice and keeps selection and label texts in step with the setting and the
 * language. m_choices and m_chips are filled in the same order, and the methods pair them by
 * index. Activating a chip only calls the setter; the selection moves when setCurrent is called.
 */
#include "screens/settings/chip_row.h"

#include "l10n.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/label_fit.h"
#include "widgets/input/choice_tile.h"

#include <QLabel>

ChipRow::ChipRow(QList<Choice> choices, std::function<void(const QString&)> setter, QWidget* parent)
    : QWidget(parent)
    , m_choices(std::move(choices))
{
    auto* flow = new FlowLayout(this, 10, 10);
    for (const Choice& choice : m_choices) {
        // A label that is a localisation key starts out empty and gets its text from the first
        // retranslate().
        auto* chip = new ChoiceTile(choice.fixedLabel ? choice.label : QString(), false,
                                    [setter, value = choice.value] { setter(value); }, this);
        // An empty value is named "chip_default".
        chip->setObjectName(QStringLiteral("chip_") + (choice.value.isEmpty() ? QStringLiteral("default") : choice.value));
        m_chips.append(chip);
        flow->addWidget(chip);
    }
}

// A value that matches no choice leaves every chip unselected.
void ChipRow::setCurrent(const QString& value)
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const bool chosen = m_choices.at(i).value == value;
        if (m_chips.at(i)->isSelected() != chosen) {
            m_chips.at(i)->setChosen(chosen);
            if (auto* label = m_chips.at(i)->findChild<QLabel*>())
                keepTextWhole(label, m_chips.at(i)->focusScale()); // bold when chosen
        }
    }
}

void ChipRow::retranslate(const QString& lang)
{
    for (qsizetype i = 0; i < m_chips.size(); ++i) {
        const Choice& choice = m_choices.at(i);
        const QString text = choice.fixedLabel ? choice.label : Tr::tr(lang, choice.label);
        if (auto* label = m_chips.at(i)->findChild<QLabel*>(); label && label->text() != text) {
            // A fixed label keeps its own direction ("HLS (.m3u8)" in an Arabic window).
            if (choice.fixedLabel)
                label->setLayoutDirection(directionOf(text));
            // The new text is set before keepTextWhole, so that the label is fitted to it.
            label->setText(text);
            keepTextWhole(label, m_chips.at(i)->focusScale());
            m_chips.at(i)->setAccessibleName(text);
            m_chips.at(i)->updateGeometry();
        }
    }
    updateGeometry();
}

ChoiceTile* ChipRow::chip(const QString& value) const
{
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        if (m_choices.at(i).value == value)
            return m_chips.at(i);
    return nullptr;
}
