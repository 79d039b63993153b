#pragma once

#include "models/saved_item.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class Preferences;

// One reminder: a programme of a channel, by the channel's stream id and the programme's start.
struct Reminder
{
    SavedItem channel; // the live channel, as the library keeps it (its id is the stream id)
    QString title;
    QDateTime start; // UTC
    QDateTime end;   // UTC; may be invalid

    QString streamId() const { return channel.id(); }
    friend bool operator==(const Reminder&, const Reminder&) = default;
};

Q_DECLARE_METATYPE(Reminder)

// The reminders of the current playlist, stored with its user data (under "reminders_<id>").
// A timer fires each one lead() before its programme starts (due(), then it is gone); it
// survives restarts because the list is stored and read again on load(). On load, reminders
// whose programme started while the program was closed are announced once as missed when
// they started at most missedWindow() ago; older ones are dropped without a word. Nothing
// fires between clear() and the next load(). UI thread only.
class ReminderStore : public QObject
{
    Q_OBJECT

public:
    explicit ReminderStore(Preferences* preferences, QObject* parent = nullptr);
    ~ReminderStore() override;

    // Reads the reminders of the playlist with that id; changes are stored for it from now on.
    // What is due is announced from the event loop, not from within this call.
    void load(const QString& playlistId);
    // No playlist: nothing is stored or fired.
    void clear();

    const QList<Reminder>& reminders() const { return m_reminders; }
    bool has(const QString& streamId, const QDateTime& start) const;
    // Adds (or replaces) the reminder of that programme; false when it has started already
    // or there is no playlist.
    bool add(const Reminder& reminder);
    void remove(const QString& streamId, const QDateTime& start);

    // How long before the start a reminder fires (5 minutes unless set).
    int leadSeconds() const { return m_leadSeconds; }
    void setLeadSeconds(int seconds);
    int missedWindowSeconds() const { return m_missedSeconds; }
    void setMissedWindowSeconds(int seconds) { m_missedSeconds = seconds; }
    // The time the next reminder fires, or none.
    std::optional<QDateTime> nextFire() const;

    // The clock (tests move it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // Looks for what is due now (the timer does it; tests call it after moving the clock).
    void check();

signals:
    // A reminder fired: its programme starts soon, or (missed) started while the program was
    // closed. It has been removed already.
    void due(const Reminder& reminder, bool missed);
    void remindersChanged();

private:
    void save();
    void schedule();

    Preferences* m_preferences;
    std::optional<QString> m_playlistId;
    QList<Reminder> m_reminders;
    int m_leadSeconds;
    int m_missedSeconds;
    QTimer m_timer;
};
