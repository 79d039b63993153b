/*
 * Builds the guide's settings card and keeps its texts in step with the guide store and the
 * settings. The constructor lays out the controls without texts, retranslate() fills in the
 * captions and labels, and render() writes what changes: the chosen age, the offset and the status
 * lines. Presses write to the store or the settings and then call render(), which reads the values
 * back, and the store's two signals lead to render() as well. Either pointer may be null.
 */
#include "screens/settings/guide_card.h"

#include "l10n.h"
#include "screens/settings/chip_row.h"
#include "services/guide/guide_offsets.h"
#include "services/guide/guide_store.h"
#include "services/settings.h"
#include "widgets/images/gradient_icon.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

namespace {

// Counts 1024 * 1024 bytes to the megabyte and keeps one decimal, so 1572864 bytes give "1.5".
// QString::number() ignores the locale, so the decimal sign is a point in every language.
QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// Returns a localisation key, not a text; render() translates it. Failures without a case of their
// own share the storage message.
QString failureKey(GuideDownload::Failure failure)
{
    switch (failure) {
    case GuideDownload::Failure::Refused:
        return QStringLiteral("guideFailRefused");
    case GuideDownload::Failure::NoAnswer:
        return QStringLiteral("guideFailNoAnswer");
    case GuideDownload::Failure::Cut:
        return QStringLiteral("guideFailCut");
    case GuideDownload::Failure::NotGuide:
        return QStringLiteral("guideFailNotGuide");
    default:
        return QStringLiteral("guideFailStorage");
    }
}

// A step button's label, as ChipRow sets its chips'.
void setTileText(ChoiceTile* tile, const QString& text)
{
    // The text is compared first, so an unchanged label causes no new layout. When it does change,
    // updateGeometry() tells the layout that the tile may need another width.
    if (auto* label = tile->findChild<QLabel*>(); label && label->text() != text) {
        label->setText(text);
        tile->setAccessibleName(text);
        tile->updateGeometry();
    }
}

} // namespace

GuideCard::GuideCard(GuideStore* guide, Settings* settings, QWidget* parent)
    : SettingsCard(QStringLiteral("calendar_month"), parent), m_guide(guide), m_settings(settings)
{
    setObjectName(QStringLiteral("card_guide"));

    QList<ChipRow::Choice> ages;
    // The value is the number of hours as text and the label is a key built from it: 24 hours
    // would give "24" and guideAge_24. Each choice in the settings therefore needs a matching
    // translation.
    for (const int hours : Settings::kGuideMaxAgeChoices)
        ages.append({QString::number(hours), QStringLiteral("guideAge_%1").arg(hours)});
    m_age = new ChipRow(ages, [this](const QString& value) {
        if (m_settings)
            m_settings->setGuideMaxAgeHours(value.toInt());
        render();
    });
    m_age->setObjectName(QStringLiteral("group_guideMaxAge"));
    m_ageCaption = addGroup(m_age);

    auto* offsetRow = new QWidget;
    offsetRow->setObjectName(QStringLiteral("group_guideOffset"));
    auto* offsetLayout = new QHBoxLayout(offsetRow);
    offsetLayout->setContentsMargins(0, 0, 0, 0);
    offsetLayout->setSpacing(10);
    // Steps from the offset the store holds at the time of the press, so presses add up. The label
    // is then read back from the store, not from the sum worked out here.
    const auto step = [this](int by) {
        if (m_guide)
            m_guide->setPlaylistOffsetMinutes(m_guide->playlistOffsetMinutes() + by);
        render();
    };
    // The tile keeps its own copy of step, because the local lambda is gone when the constructor
    // returns.
    m_earlier = new ChoiceTile(QString(), false, [step] { step(-GuideOffsets::kStep); }, offsetRow);
    m_earlier->setObjectName(QStringLiteral("guideOffsetEarlier"));
    m_offset = new QLabel(offsetRow);
    m_offset->setObjectName(QStringLiteral("guideOffsetValue"));
    // The fixed minimum keeps the two buttons in place as the value changes between texts that fit
    // in it, such as "0" and "+1:30".
    m_offset->setMinimumWidth(64);
    m_offset->setAlignment(Qt::AlignCenter);
    m_later = new ChoiceTile(QString(), false, [step] { step(GuideOffsets::kStep); }, offsetRow);
    m_later->setObjectName(QStringLiteral("guideOffsetLater"));
    offsetLayout->addWidget(m_earlier);
    offsetLayout->addWidget(m_offset);
    offsetLayout->addWidget(m_later);
    offsetLayout->addStretch(1);
    m_offsetCaption = addGroup(offsetRow, true, &m_offsetHint);

    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("guideStatus"));
    m_status->setProperty("role", "secondary");
    m_status->setWordWrap(true);
    addRow(m_status);

    m_refresh = new FocusTile;
    m_refresh->setObjectName(QStringLiteral("guideRefreshRow"));
    m_refresh->setRadius(14);
    m_refresh->setFocusScale(1.02);
    m_refresh->setPadding(QMargins(14, 12, 14, 12));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new GradientIcon(QStringLiteral("refresh"), 24, m_refresh));
    m_refreshLabel = new QLabel(m_refresh);
    row->addWidget(m_refreshLabel, 1);
    m_refresh->contentLayout()->addLayout(row);
    m_refresh->setOnActivate([this] {
        if (m_guide && !m_guide->isImporting())
            m_guide->refresh();
    });
    addRow(m_refresh);

    if (m_guide) {
        connect(m_guide, &GuideStore::statusChanged, this, &GuideCard::render);
        connect(m_guide, &GuideData::guideChanged, this, &GuideCard::render);
    }
}

QString GuideCard::formatOffset(int minutes)
{
    return GuideOffsets::format(minutes);
}

void GuideCard::retranslate(const QString& lang)
{
    m_lang = lang;
    title()->setText(Tr::tr(lang, QStringLiteral("guideSection")));
    m_ageCaption->setText(Tr::tr(lang, QStringLiteral("guideMaxAge")));
    m_age->retranslate(lang);
    m_offsetCaption->setText(Tr::tr(lang, QStringLiteral("guideOffset")));
    m_offsetHint->setText(Tr::tr(lang, QStringLiteral("guideOffsetHint")));
    setTileText(m_earlier, Tr::tr(lang, QStringLiteral("guideEarlier")));
    setTileText(m_later, Tr::tr(lang, QStringLiteral("guideLater")));
    m_refreshLabel->setText(Tr::tr(lang, QStringLiteral("guideRefresh")));
    m_refresh->setAccessibleName(m_refreshLabel->text());
    // Comes last because the status lines are composed in m_lang, which was set above.
    render();
}

QString GuideCard::offsetText() const
{
    return m_offset->text();
}

QString GuideCard::statusText() const
{
    return m_status->text();
}

void GuideCard::render()
{
    if (m_settings)
        m_age->setCurrent(QString::number(m_settings->guideMaxAgeHours()));
    // Without a store the offset reads as zero and the status line is left blank.
    m_offset->setText(formatOffset(m_guide ? m_guide->playlistOffsetMinutes() : 0));
    if (!m_guide) {
        m_status->clear();
        return;
    }
    // Western digits, as every other figure of the settings shows them.
    const QLocale locale(QLocale::English);
    // Up to three lines are collected: the running fetch, the stored guide and the last result. An
    // import over an existing guide shows the first two together; a first import shows only its
    // progress.
    QStringList lines;
    if (m_guide->isImporting()) {
        lines << Tr::tr(m_lang, QStringLiteral("guideFetching"))
                     .arg(megabytes(m_guide->importedBytes()), locale.toString(m_guide->importedProgrammes()));
    }
    const QDateTime imported = m_guide->importedAt();
    if (imported.isValid()) {
        // Whole hours, rounded down: 5400 seconds give 1, and anything under 3600 gives 0, which
        // has its own wording. The lower bound of 0 covers an import time ahead of the clock, as
        // after the clock was set back.
        const qint64 hours = std::max<qint64>(0, imported.secsTo(QDateTime::currentDateTimeUtc()) / 3600);
        lines << (hours == 0 ? Tr::tr(m_lang, QStringLiteral("guideAgeNow"))
                             : Tr::tr(m_lang, QStringLiteral("guideAgeHours")).arg(locale.toString(hours)))
                     + QStringLiteral(" \u2022 ")
                     + Tr::tr(m_lang, QStringLiteral("guideMatched")).arg(locale.toString(m_guide->matchedChannels()));
    } else if (!m_guide->isImporting()) {
        lines << Tr::tr(m_lang, QStringLiteral("guideNone"));
    }
    const GuideStore::LastResult& last = m_guide->lastResult();
    // While an import runs, the last result belongs to the fetch before it, so it is held back
    // until the new one ends.
    if (last.known && !m_guide->isImporting()) {
        if (last.ok) {
            lines << Tr::tr(m_lang, QStringLiteral("guideDone"))
                         .arg(locale.toString(last.programmes), locale.toString(last.channels));
        } else {
            QString why = Tr::tr(m_lang, failureKey(last.failure));
            // Only this failure gets the HTTP status put into its text. Calling arg() on a text
            // without a place marker would make Qt log a warning.
            if (last.failure == GuideDownload::Failure::Refused)
                why = why.arg(last.httpStatus);
            lines << Tr::tr(m_lang, QStringLiteral("guideFailed")).arg(why);
        }
    }
    m_status->setText(lines.join(u'\n'));
    // The button stays enabled (and keeps the focus) while a fetch runs: a press then does
    // nothing, the line above it shows the progress.
}
