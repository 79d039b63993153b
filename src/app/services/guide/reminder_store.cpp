/*
 * Keeps the reminders of one playlist sorted by start, with a single-shot timer armed for the
 * first of them. Changes made by add(), remove() and check() are saved first, then the timer is
 * set again and the signals go out. The timer leads back to check(), which takes out what is due.
 * Without a playlist id, saving, adding and firing do nothing.
 */
#include "services/guide/reminder_store.h"

#include "config.h"
#include "models/coerce.h"
#include "platform/preferences.h"
#include "services/stored_json.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTimeZone>

#include <algorithm>

Q_LOGGING_CATEGORY(lcReminders, "corvel.reminders")

namespace {

const QString Prefix = QStringLiteral("reminders_");
// The timer never sleeps longer than this, so a clock changed meanwhile (or a machine that
// slept) is noticed.
constexpr qint64 kMaxSleepMs = 60 * 60 * 1000;

// A missing start reads as -1 and rejects the entry, as does an empty channel id. The end is
// optional: one that is missing or not after the start leaves r.end invalid.
std::optional<Reminder> readReminder(const Json& json)
{
    if (!json.isObject())
        return std::nullopt;
    Reminder r;
    r.channel = SavedItem::fromJson(json[QStringLiteral("channel")]);
    r.title = jsonText(json[QStringLiteral("title")]);
    const qint64 start = jsonInt(json[QStringLiteral("start")], -1);
    const qint64 end = jsonInt(json[QStringLiteral("end")], -1);
    if (start < 0 || r.channel.id().isEmpty())
        return std::nullopt;
    r.start = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
    if (end > start)
        r.end = QDateTime::fromSecsSinceEpoch(end, Qt::UTC);
    return r;
}

QJsonObject toJson(const Reminder& r)
{
    QJsonObject o;
    o.insert(QStringLiteral("channel"), r.channel.toJson());
    o.insert(QStringLiteral("title"), r.title);
    o.insert(QStringLiteral("start"), r.start.toSecsSinceEpoch());
    if (r.end.isValid())
        o.insert(QStringLiteral("end"), r.end.toSecsSinceEpoch());
    return o;
}

// QDateTime compares moments, not their notation, so 20:00 UTC equals 21:00 at UTC+1.
bool sameProgramme(const Reminder& r, const QString& streamId, const QDateTime& start)
{
    return r.channel.id() == streamId && r.start == start;
}

} // namespace

ReminderStore::ReminderStore(Preferences* preferences, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_leadSeconds(Config::reminderLeadSeconds)
    , m_missedSeconds(Config::reminderMissedWindowSeconds)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ReminderStore::check);
}

ReminderStore::~ReminderStore() = default;

// Entries that cannot be read are skipped but stay in the preferences until the next save() writes
// the list anew.
void ReminderStore::load(const QString& playlistId)
{
    m_playlistId = playlistId;
    m_reminders.clear();
    if (const std::optional<Json> stored = readStoredJson(m_preferences, Prefix + playlistId);
        stored && stored->isArray()) {
        for (const Json& element : stored->array()) {
            if (std::optional<Reminder> r = readReminder(element))
                m_reminders.append(*r);
            else
                qCWarning(lcReminders) << "a stored reminder without a channel or a start is left out";
        }
    }
    // nextFire() looks only at the first element and add() inserts by binary search, so both
    // depend on this order.
    std::sort(m_reminders.begin(), m_reminders.end(),
              [](const Reminder& a, const Reminder& b) { return a.start < b.start; });
    emit remindersChanged();
    // What is due (or was missed) is announced from the event loop, once the receivers are there.
    m_timer.start(0);
}

// The stored list is left as it is; a later load() with the same id brings it back.
void ReminderStore::clear()
{
    m_playlistId.reset();
    m_reminders.clear();
    m_timer.stop();
    emit remindersChanged();
}

bool ReminderStore::has(const QString& streamId, const QDateTime& start) const
{
    return std::any_of(m_reminders.cbegin(), m_reminders.cend(),
                       [&](const Reminder& r) { return sameProgramme(r, streamId, start); });
}

// A start equal to now is refused. One closer than the lead is accepted and fires from the event
// loop at once: with a lead of 300 s and a start in 120 s, the firing time is 180 s ago and
// schedule() waits 0 ms.
bool ReminderStore::add(const Reminder& reminder)
{
    if (!m_playlistId || !reminder.start.isValid() || reminder.channel.id().isEmpty() || reminder.start <= now())
        return false;
    // Removing the old entry first makes this a replacement, so a changed title or end takes
    // effect without a duplicate.
    m_reminders.removeIf([&](const Reminder& r) { return sameProgramme(r, reminder.streamId(), reminder.start); });
    const auto at = std::upper_bound(m_reminders.begin(), m_reminders.end(), reminder,
                                     [](const Reminder& a, const Reminder& b) { return a.start < b.start; });
    m_reminders.insert(at, reminder);
    save();
    schedule();
    emit remindersChanged();
    return true;
}

void ReminderStore::remove(const QString& streamId, const QDateTime& start)
{
    if (m_reminders.removeIf([&](const Reminder& r) { return sameProgramme(r, streamId, start); }) == 0)
        return;
    save();
    schedule();
    emit remindersChanged();
}

// A negative lead counts as 0. The timer is set again because the firing time of each reminder
// moves with the lead.
void ReminderStore::setLeadSeconds(int seconds)
{
    m_leadSeconds = qMax(0, seconds);
    schedule();
}

// May lie in the past, for a reminder that is due but not yet checked.
std::optional<QDateTime> ReminderStore::nextFire() const
{
    if (m_reminders.isEmpty())
        return std::nullopt;
    return m_reminders.first().start.addSecs(-m_leadSeconds);
}

// With a start at 20:00, a lead of 300 s and a missed window of 600 s, a reminder stays before
// 19:55, fires until 20:00, fires as missed until 20:10 and is dropped from then on. A wake-up
// before anything is due changes nothing and only sets the timer again.
void ReminderStore::check()
{
    if (!m_playlistId)
        return;
    const QDateTime current = now();
    QList<std::pair<Reminder, bool>> fired;
    qsizetype dropped = 0;
    for (auto it = m_reminders.begin(); it != m_reminders.end();) {
        if (current < it->start.addSecs(-m_leadSeconds)) {
            ++it;
            continue;
        }
        if (current < it->start)
            fired.append({*it, false});
        else if (current < it->start.addSecs(m_missedSeconds))
            fired.append({*it, true});
        else
            ++dropped;
        it = m_reminders.erase(it);
    }
    if (!fired.isEmpty() || dropped > 0) {
        if (dropped > 0)
            qCInfo(lcReminders) << dropped << "reminders of programmes long started are dropped";
        save();
        emit remindersChanged();
    }
    schedule();
    // Emitted last, from a local copy: the list is already saved and the timer set, so a receiver
    // may add or remove reminders, and a repeated check() does not fire these again.
    for (const auto& [reminder, missed] : fired)
        emit due(reminder, missed);
}

void ReminderStore::save()
{
    if (!m_playlistId)
        return;
    QJsonArray array;
    for (const Reminder& r : std::as_const(m_reminders))
        array.append(toJson(r));
    m_preferences->setString(Prefix + *m_playlistId, storedJsonText(array));
}

void ReminderStore::schedule()
{
    const std::optional<QDateTime> next = nextFire();
    if (!m_playlistId || !next) {
        m_timer.stop();
        return;
    }
    // An overdue reminder gives 0. The upper limit also keeps the value within int: 30 days are
    // 2,592,000,000 ms, more than an int holds. A reminder due in five hours is reached by hourly
    // wake-ups.
    const qint64 wait = std::clamp<qint64>(now().msecsTo(*next), 0, kMaxSleepMs);
    m_timer.start(int(wait));
}
