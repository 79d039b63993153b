/*
 * Offers two rows of minute chips that write the early and late recording margins to Settings.
 * Minutes travel as decimal strings: the choices, the setters' toInt() and render()'s setCurrent()
 * rely on the same form. A press stores the value and then calls render(), which marks the chip
 * from what Settings holds. retranslate() replaces the bare numbers with worded labels.
 */
#include "screens/settings/recording_card.h"

#include "l10n.h"
#include "screens/settings/chip_row.h"
#include "services/settings.h"
#include "widgets/controls/label_fit.h"
#include "widgets/input/choice_tile.h"

#include <QLabel>

namespace {

// The number serves as both value and first label, so 5 gives {"5", "5", true}; labelMinutes()
// later words the label and leaves the value alone.
template <typename Choices>
QList<ChipRow::Choice> minuteChoices(const Choices& values)
{
    QList<ChipRow::Choice> choices;
    for (const int minutes : values)
        choices.append({QString::number(minutes), QString::number(minutes), true});
    return choices;
}

// Each chip says its minutes in the interface's language.
template <typename Choices>
void labelMinutes(ChipRow* row, const Choices& values, const QString& lang)
{
    const QList<ChoiceTile*> chips = row->chips();
    qsizetype i = 0;
    for (const int minutes : values) {
        // Chips and values are paired by position, which holds because both come from the same
        // list in the same order; the check ends the loop if there are fewer chips.
        if (i >= chips.size())
            break;
        ChoiceTile* chip = chips.at(i++);
        const QString text = Tr::tr(lang, QStringLiteral("recordingMinutes")).arg(minutes);
        // A chip without a label, or with the text already in place, is skipped, which saves
        // fitting it again.
        if (auto* label = chip->findChild<QLabel*>(); label && label->text() != text) {
            label->setText(text);
            keepTextWhole(label, chip->focusScale());
            chip->setAccessibleName(text);
            chip->updateGeometry();
        }
    }
    row->updateGeometry();
}

} // namespace

RecordingCard::RecordingCard(Settings* settings, QWidget* parent)
    : SettingsCard(QStringLiteral("fiber_manual_record"), parent), m_settings(settings)
{
    setObjectName(QStringLiteral("card_recording"));
    m_early = new ChipRow(minuteChoices(Settings::kRecordEarlyChoices), [this](const QString& value) {
        if (m_settings)
            m_settings->setRecordEarlyMinutes(value.toInt());
        render();
    });
    m_early->setObjectName(QStringLiteral("group_recordEarly"));
    m_earlyCaption = addGroup(m_early);
    m_late = new ChipRow(minuteChoices(Settings::kRecordLateChoices), [this](const QString& value) {
        if (m_settings)
            m_settings->setRecordLateMinutes(value.toInt());
        render();
    });
    m_late->setObjectName(QStringLiteral("group_recordLate"));
    m_lateCaption = addGroup(m_late, true, &m_hint);
}

void RecordingCard::retranslate(const QString& lang)
{
    m_lang = lang;
    title()->setText(Tr::tr(lang, QStringLiteral("recordingSection")));
    m_earlyCaption->setText(Tr::tr(lang, QStringLiteral("recordingStartEarly")));
    m_lateCaption->setText(Tr::tr(lang, QStringLiteral("recordingEndLate")));
    m_hint->setText(Tr::tr(lang, QStringLiteral("recordingMarginHint")));
    labelMinutes(m_early, Settings::kRecordEarlyChoices, lang);
    labelMinutes(m_late, Settings::kRecordLateChoices, lang);
    render();
}

void RecordingCard::render()
{
    // Without Settings no chip is marked here, and a press stores nothing.
    if (!m_settings)
        return;
    m_early->setCurrent(QString::number(m_settings->recordEarlyMinutes()));
    m_late->setCurrent(QString::number(m_settings->recordLateMinutes()));
}
