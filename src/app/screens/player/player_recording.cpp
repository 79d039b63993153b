/*
 * Connects the recording of a live session to the player screen: the key that starts or stops it,
 * the mark over the picture and the message when it ends by itself. Key presses go to the record
 * card, which works on the shared SessionRecording. Changes there and the recorder's progress both
 * come back through refresh(), which updates the mark.
 */
#include "screens/player/player_recording.h"

#include "l10n.h"
#include "player/playback_session.h"
#include "player/session_recording.h"
#include "screens/navigator.h"
#include "screens/player/record_card.h"
#include "screens/player/record_mark.h"
#include "services/recording/recorder.h"
#include "services/settings.h"
#include "services/task_runner.h"

#include <QKeyEvent>
#include <QWidget>

PlayerRecording::PlayerRecording(AppContext context, PlaybackSession* session, QWidget* screen)
    : QObject(screen)
    , m_context(std::move(context))
    , m_session(session)
    , m_screen(screen)
{
    // The recorder comes from m_context, since the context parameter has already been moved from.
    m_recording = new SessionRecording(session, m_context.recorder, this);
    m_mark = new RecordMark(screen);
    m_mark->hide();
    connect(m_recording, &SessionRecording::recordingChanged, this, &PlayerRecording::refresh);
    connect(m_recording, &SessionRecording::recordingStopped, this, [this](const QString& reason) {
        // Stopped by itself (a zap, the stream, the disk): say so and where the file is.
        if (reason.isEmpty() || !m_context.navigator)
            return;
        const QString lang = m_context.settings ? m_context.settings->language() : QStringLiteral("ar");
        m_context.navigator->showMessage(RecordCard::reasonText(lang, reason) + QStringLiteral(" · ")
                                         + Tr::tr(lang, QStringLiteral("recordSaved")));
    });
    if (m_context.recorder)
        connect(m_context.recorder, &Recorder::progressed, this, &PlayerRecording::refresh);
}

bool PlayerRecording::handleKey(QKeyEvent* event)
{
    if (event->key() != Qt::Key_R && event->key() != Qt::Key_MediaRecord)
        return false;
    // With Ctrl, Alt or Meta held the key is left to other handlers.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    // Repeats of a held key are swallowed, or one long press would go on to stop what it had just
    // started.
    if (event->isAutoRepeat())
        return true;
    if (m_recording->recording())
        RecordCard::stop(m_context, m_recording);
    else
        openCard();
    return true;
}

void PlayerRecording::openCard()
{
    runDetached(RecordCard::open(m_context, m_recording, m_session->item().epgId));
}

void PlayerRecording::layout(const QRect& area)
{
    const QSize size = m_mark->sizeHint();
    const int margin = 24;
    QRect box(QPoint(0, 0), size);
    // The start corner of the reading side, below the overlay's top row.
    box.moveTop(area.top() + margin + 64);
    if (m_screen->isRightToLeft())
        box.moveRight(area.right() - margin);
    else
        box.moveLeft(area.left() + margin);
    m_mark->setGeometry(box);
    m_mark->raise();
}

void PlayerRecording::refresh()
{
    const bool on = m_recording->recording();
    if (on && m_context.recorder)
        m_mark->setElapsed(m_context.recorder->elapsedMs());
    // Progress arrives repeatedly while recording, so the mark is shown, hidden and placed only
    // when the recording state flips.
    if (on != m_mark->isVisible()) {
        m_mark->setVisible(on);
        layout(m_screen->rect());
    }
}
