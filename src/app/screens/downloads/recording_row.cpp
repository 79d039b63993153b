/*
 * Lays out one recording as a wide tile with a bin tile beside it and turns the recording's data
 * into the texts shown. The constructor builds the widgets without any text, so setRecording() has
 * to follow before the row is of use, and again whenever the recording changes. Presses are passed
 * on through onActivate and onDelete, which the owner supplies. The row keeps the recording's id
 * but no copy of the recording.
 */
#include "screens/downloads/recording_row.h"

#include "l10n.h"
#include "screens/downloads/download_texts.h"
#include "screens/downloads/row_tiles.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/input/focus_tile.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QString stateKey(RecordingState state)
{
    switch (state) {
    case RecordingState::Scheduled:
        return QStringLiteral("recordingStateScheduled");
    case RecordingState::Recording:
        return QStringLiteral("recordingStateRecording");
    case RecordingState::Done:
        return QStringLiteral("recordingStateDone");
    case RecordingState::Missed:
        return QStringLiteral("recordingStateMissed");
    case RecordingState::Failed:
        return QStringLiteral("recordingStateFailed");
    }
    // Reached only by a value outside the enumeration, which is shown as failed.
    return QStringLiteral("recordingStateFailed");
}

// Actual times win over planned ones, each on its own: a recording begun at 20:02 and planned
// until 21:00 reads "20:02–21:00" after the date while its end is not set. Only the start carries
// a date, so one that passes midnight ends in a bare "00:45". Without a valid start the line is
// empty.
QString timeLine(const Recording& r)
{
    const QDateTime start = (r.start.isValid() ? r.start : r.plannedStart).toLocalTime();
    const QDateTime end = (r.end.isValid() ? r.end : r.plannedEnd).toLocalTime();
    if (!start.isValid())
        return {};
    QString text = formatDate(start) + QStringLiteral(" ") + start.toString(QStringLiteral("HH:mm"));
    if (end.isValid())
        text += QStringLiteral("–") + end.toString(QStringLiteral("HH:mm"));
    return Tr::isolatedLtr(text);
}
}  // namespace

RecordingRow::RecordingRow(const Recording& recording, QWidget* parent)
    : QWidget(parent)
    , m_id(recording.id)
{
    setObjectName(QStringLiteral("recording_") + m_id);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);

    // The callback is looked up at the moment of the press, so the owner can set it after
    // construction; while it is unset a press does nothing.
    m_tile = makeRowTile(this, QStringLiteral("recordingRow"), [this] {
        if (onActivate)
            onActivate();
    });
    auto* content = new QWidget(m_tile);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(14);
    auto* mark = new QLabel(Icons::glyph(QStringLiteral("fiber_manual_record")), content);
    mark->setFont(Icons::font(28));
    mark->setStyleSheet(QStringLiteral("color: %1;").arg(Xt::of(this).error.name()));
    contentLayout->addWidget(mark);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new ClampedLabel(1, content);
    m_title->setObjectName(QStringLiteral("recordingTitle"));
    QFont tf = m_title->font();
    tf.setBold(true);
    tf.setPixelSize(16);
    m_title->setFont(tf);
    // An explicit minimum replaces the one Qt takes from the size hint, so a long title can shrink
    // with the row. Zero would count as not set.
    m_title->setMinimumWidth(1);
    texts->addWidget(m_title);
    m_subtitle = new ClampedLabel(1, content);
    m_subtitle->setObjectName(QStringLiteral("recordingSubtitle"));
    texts->addWidget(m_subtitle);
    m_status = new QLabel(content);
    m_status->setObjectName(QStringLiteral("recordingStatus"));
    QFont sf = m_status->font();
    sf.setBold(true);
    m_status->setFont(sf);
    texts->addWidget(m_status);
    contentLayout->addLayout(texts, 1);
    auto* play = new QLabel(Icons::glyph(QStringLiteral("play_arrow")), content);
    play->setFont(Icons::font(28));
    contentLayout->addWidget(play);
    m_tile->setChild(content);
    line->addWidget(m_tile, 1);

    m_delete = makeDeleteTile(this, QStringLiteral("deleteRecording"), [this] {
        if (onDelete)
            onDelete();
    });
    line->addWidget(m_delete, 0, Qt::AlignVCenter);
}

// A size of 0, which QFileInfo also reports for a file that does not exist, gives an empty text
// and is left out. A finished recording of 734,003,200 bytes starts with "700 MB" in English,
// followed by its state. The reason is a text key and is translated like the state.
QString RecordingRow::statusLine(const Recording& r, const QString& lang)
{
    QStringList parts;
    // A running recording's size comes from its file, which grows.
    const qint64 size = r.state == RecordingState::Recording ? QFileInfo(r.path).size() : r.size;
    const QString sizeText = downloadSizeText(size, lang);
    if (!sizeText.isEmpty())
        parts.append(sizeText);
    parts.append(Tr::tr(lang, stateKey(r.state)));
    if (!r.reason.isEmpty())
        parts.append(Tr::tr(lang, r.reason));
    return parts.join(QStringLiteral(" · "));
}

void RecordingRow::setRecording(const Recording& r, const QString& lang)
{
    const QString title = r.title.isEmpty() ? r.channelName : r.title;
    // The tooltip holds the last full title, so it shows whether the label needs a new text.
    if (m_title->toolTip() != title) {
        m_title->setToolTip(title);
        m_title->setFullText(title);
    }
    const QString when = timeLine(r);
    // With no title the channel already stands in the first line, so only the time is left for the
    // second.
    const QString subtitle = r.title.isEmpty() ? when : r.channelName + QStringLiteral(" · ") + when;
    m_subtitle->setFullText(subtitle);
    const QString status = statusLine(r, lang);
    m_status->setText(status);
    const Xt xt = Xt::of(this);
    const bool bad = r.state == RecordingState::Failed || r.state == RecordingState::Missed;
    const QString colour = QStringLiteral("color: %1;").arg((bad ? xt.error : xt.accent).name());
    // Restyling is skipped while the colour is the same, since this runs on each update of the
    // row.
    if (m_status->styleSheet() != colour)
        m_status->setStyleSheet(colour);
    // The tile is named by all three lines together, so a screen reader announces the whole row
    // when it gets the focus.
    m_tile->setAccessibleName(title + QStringLiteral(", ") + subtitle + QStringLiteral(", ") + status);
    m_delete->setAccessibleName(Tr::tr(lang, QStringLiteral("delete")));
}

QString RecordingRow::statusText() const
{
    return m_status->text();
}
