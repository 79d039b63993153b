/*
 * Decides what is closed behind a four-digit PIN and keeps the PIN hash, the failed tries and each
 * playlist's locked ids in the preferences. Entering, changing and removing a PIN go through
 * check(), which applies the wait before it compares hashes and then stores the new count. The
 * guard methods first ask isOpen(), then combine the user's locks with either an adult name or the
 * adult ids that noteCategories() stored earlier. Lock data is reached through locks(), which
 * loads the current playlist's entry on first use; a change to it lasts past this run only once
 * saveLocks() has written it.
 */
#include "services/parental_lock.h"

#include "platform/preferences.h"
#include "services/stored_json.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Locks are stored under the prefix followed by the playlist id, so playlist "7" uses
// "parentalLocks_7". The PIN and the tries have one entry each, shared by all playlists.
const QString PinKey = QStringLiteral("parentalPin");
const QString TriesKey = QStringLiteral("parentalTries");
const QString LocksPrefix = QStringLiteral("parentalLocks_");

// Used for each new PIN, and by verify() when the stored entry names no count. Since the count is
// stored beside the hash, a PIN saved with another value can still be verified.
constexpr int kIterations = 120'000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;

// Matches anywhere in the name and ignores case, so "XXX Movies" and "Cinema 18+" both count. The
// pattern is built once and reused, as this runs for each category in a list.
bool adultName(const QString& name)
{
    // The rule the hidden categories use.
    static const QRegularExpression pattern(QStringLiteral("adult|xxx|\\+18|18\\+|للكبار"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(name).hasMatch();
}

QByteArray derive(const QString& pin, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, pin.toUtf8(), salt, iterations, kHashBytes);
}

// A missing entry, or one that is not a JSON object, gives an empty object, so callers fall back
// to their defaults: no PIN, no tries, no locks.
QJsonObject storedObject(Preferences* preferences, const QString& key)
{
    const std::optional<Json> stored = readStoredJson(preferences, key);
    if (!stored || !stored->isObject())
        return {};
    return stored->toQJson().toObject();
}

// A value that is not an array gives an empty set; entries that are empty or not strings are
// dropped.
QSet<QString> setOf(const QJsonValue& value)
{
    QSet<QString> set;
    for (const QJsonValue& v : value.toArray()) {
        if (v.isString() && !v.toString().isEmpty())
            set.insert(v.toString());
    }
    return set;
}

// Sorted because a QSet has no fixed order; the same set then gives the same stored array.
QJsonArray arrayOf(const QSet<QString>& set)
{
    QStringList ids(set.cbegin(), set.cend());
    ids.sort();
    return QJsonArray::fromStringList(ids);
}

} // namespace

ParentalLock::ParentalLock(Preferences* preferences, std::function<std::optional<QString>()> playlistId, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_playlistId(std::move(playlistId))
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
}

void ParentalLock::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 ParentalLock::now() const
{
    return m_clock();
}

bool ParentalLock::hasPin() const
{
    // Read once: every test of what is closed asks.
    if (!m_hasPin) {
        const QJsonObject pin = storedObject(m_preferences, PinKey);
        // Both parts must be present for a PIN to count as set. The answer stays cached, so
        // setPin() and removePin() must update m_hasPin themselves when they change the entry.
        m_hasPin = !pin.value(QStringLiteral("hash")).toString().isEmpty() && !pin.value(QStringLiteral("salt")).toString().isEmpty();
    }
    return *m_hasPin;
}

bool ParentalLock::isValidPin(const QString& pin)
{
    return pin.size() == kPinLength && std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool ParentalLock::verify(const QString& pin) const
{
    const QJsonObject stored = storedObject(m_preferences, PinKey);
    const QByteArray salt = QByteArray::fromBase64(stored.value(QStringLiteral("salt")).toString().toLatin1());
    const QByteArray hash = QByteArray::fromBase64(stored.value(QStringLiteral("hash")).toString().toLatin1());
    const int iterations = stored.value(QStringLiteral("iterations")).toInt(kIterations);
    // An entry that cannot be checked refuses the PIN instead of opening the lock. The size test
    // also keeps the byte loop below within the stored hash.
    if (salt.isEmpty() || hash.size() != kHashBytes || iterations <= 0)
        return false;
    const QByteArray derived = derive(pin, salt, iterations);
    // Compared in full whatever differs first.
    int difference = 0;
    for (int i = 0; i < kHashBytes; ++i)
        difference |= derived.at(i) ^ hash.at(i);
    return difference == 0;
}

int ParentalLock::failures() const
{
    return storedObject(m_preferences, TriesKey).value(QStringLiteral("count")).toInt(0);
}

std::chrono::milliseconds ParentalLock::waitLeft() const
{
    // The time is kept as a JSON number, which is a double; milliseconds since the epoch fit in it
    // exactly.
    const qint64 until = qint64(storedObject(m_preferences, TriesKey).value(QStringLiteral("until")).toDouble(0));
    const qint64 left = until - now();
    // A wait longer than the rule allows (a clock set back) is cut to the rule.
    return std::chrono::milliseconds(std::clamp<qint64>(left, 0, kWait.count()));
}

// Zero for both values removes the entry, which reads back as no failures and no wait.
void ParentalLock::storeTries(int count, qint64 until)
{
    if (count == 0 && until == 0) {
        m_preferences->remove(TriesKey);
        return;
    }
    m_preferences->setString(TriesKey, storedJsonText(QJsonObject{{QStringLiteral("count"), count},
                                                                 {QStringLiteral("until"), double(until)}}));
}

// The shared gate for enter(), setPin() and removePin(), so wrong entries in any of them add to
// one count. During a wait it returns before touching the count. The fifth wrong entry at time
// 1,000,000 stores an end of 1,060,000; an entry at 1,020,000 still has 40,000 ms to wait. After
// the end, the next wrong entry is stored as number 1.
ParentalLock::Result ParentalLock::check(const QString& pin)
{
    if (waitLeft() > std::chrono::milliseconds{0})
        return Result::Waiting;
    int count = failures();
    if (count >= kTriesBeforeWait)
        count = 0;  // the wait has passed: five more tries
    // Malformed text skips the costly hash but still counts as a wrong try.
    if (isValidPin(pin) && verify(pin)) {
        storeTries(0, 0);
        return Result::Accepted;
    }
    ++count;
    storeTries(count, count >= kTriesBeforeWait ? now() + kWait.count() : 0);
    return Result::Wrong;
}

ParentalLock::Result ParentalLock::enter(const QString& pin)
{
    // Without a PIN nothing was closed, so no signal is sent.
    if (!hasPin()) {
        m_opened = true;
        return Result::Accepted;
    }
    const Result result = check(pin);
    if (result == Result::Accepted && !m_opened) {
        m_opened = true;
        emit changed();
    }
    return result;
}

ParentalLock::Result ParentalLock::setPin(const QString& current, const QString& pin)
{
    // The current PIN is checked before the new one is looked at, so a wrong current PIN counts as
    // a try even if the new one is malformed. A right one clears the tries even when Invalid
    // follows.
    if (hasPin()) {
        const Result result = check(current);
        if (result != Result::Accepted)
            return result;
    }
    if (!isValidPin(pin))
        return Result::Invalid;
    // The salt comes from the system's random source and is drawn anew each time, so setting the
    // same PIN again gives a different hash.
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    const QByteArray hash = derive(pin, salt, kIterations);
    m_preferences->setString(PinKey, storedJsonText(QJsonObject{{QStringLiteral("kdf"), QStringLiteral("pbkdf2-sha256")},
                                                               {QStringLiteral("iterations"), kIterations},
                                                               {QStringLiteral("salt"), QString::fromLatin1(salt.toBase64())},
                                                               {QStringLiteral("hash"), QString::fromLatin1(hash.toBase64())}}));
    storeTries(0, 0);
    m_hasPin = true;
    m_opened = true;
    emit changed();
    return Result::Accepted;
}

ParentalLock::Result ParentalLock::removePin(const QString& current)
{
    if (!hasPin())
        return Result::Accepted;
    const Result result = check(current);
    if (result != Result::Accepted)
        return result;
    // The tries need no clearing here, because the accepted check() has already done it.
    m_preferences->remove(PinKey);
    m_hasPin = false;
    m_opened = false;
    emit changed();
    return Result::Accepted;
}

void ParentalLock::close()
{
    if (!m_opened)
        return;
    m_opened = false;
    emit changed();
}

// Gives a writable reference into the cache even from const methods, which is why m_locks is
// mutable. With no current playlist it hands out one shared object, emptied on each call, so
// anything written there is lost; the setters therefore test for a playlist first.
ParentalLock::Locks& ParentalLock::locks() const
{
    static Locks none;
    const std::optional<QString> id = m_playlistId ? m_playlistId() : std::nullopt;
    if (!id) {
        none = Locks();
        return none;
    }
    auto it = m_locks.find(*id);
    if (it != m_locks.end())
        return *it;
    Locks read;
    const QJsonObject stored = storedObject(m_preferences, LocksPrefix + *id);
    const QJsonObject categories = stored.value(QStringLiteral("categories")).toObject();
    for (auto c = categories.begin(); c != categories.end(); ++c)
        read.categories.insert(c.key(), setOf(c.value()));
    const QJsonObject adult = stored.value(QStringLiteral("adult")).toObject();
    for (auto a = adult.begin(); a != adult.end(); ++a)
        read.adult.insert(a.key(), setOf(a.value()));
    read.channels = setOf(stored.value(QStringLiteral("channels")));
    return *m_locks.insert(*id, read);
}

// Writes the current playlist's whole entry, user locks, adult ids and channels together, so a
// change to one part keeps the others.
void ParentalLock::saveLocks()
{
    const std::optional<QString> id = m_playlistId ? m_playlistId() : std::nullopt;
    if (!id)
        return;
    const Locks& l = locks();
    QJsonObject categories;
    for (auto it = l.categories.cbegin(); it != l.categories.cend(); ++it)
        categories.insert(it.key(), arrayOf(it.value()));
    QJsonObject adult;
    for (auto it = l.adult.cbegin(); it != l.adult.cend(); ++it)
        adult.insert(it.key(), arrayOf(it.value()));
    m_preferences->setString(LocksPrefix + *id, storedJsonText(QJsonObject{{QStringLiteral("categories"), categories},
                                                                          {QStringLiteral("adult"), adult},
                                                                          {QStringLiteral("channels"), arrayOf(l.channels)}}));
}

bool ParentalLock::isLockedByUser(const QString& section, const QString& categoryId) const
{
    return locks().categories.value(section).contains(categoryId);
}

bool ParentalLock::isLocked(const QString& section, const Category& category) const
{
    return adultName(category.name()) || isLockedByUser(section, category.id());
}

bool ParentalLock::isChannelLocked(const QString& channelId) const
{
    return locks().channels.contains(channelId);
}

void ParentalLock::setCategoryLocked(const QString& section, const QString& categoryId, bool locked)
{
    // Asking for the state that already holds does nothing, which avoids a needless write and
    // signal.
    if (categoryId.isEmpty() || isLockedByUser(section, categoryId) == locked || !(m_playlistId && m_playlistId()))
        return;
    QSet<QString>& set = locks().categories[section];
    if (locked)
        set.insert(categoryId);
    else
        set.remove(categoryId);
    saveLocks();
    emit changed();
}

void ParentalLock::setChannelLocked(const QString& channelId, bool locked)
{
    if (channelId.isEmpty() || isChannelLocked(channelId) == locked || !(m_playlistId && m_playlistId()))
        return;
    if (locked)
        locks().channels.insert(channelId);
    else
        locks().channels.remove(channelId);
    saveLocks();
    emit changed();
}

bool ParentalLock::guards(const QString& section, const Category& category) const
{
    return !isOpen() && isLocked(section, category);
}

// Only ids are known here, not the category's name, so adult categories are recognised by the ids
// noteCategories() stored for "live". Any one of the three matches closes the channel.
bool ParentalLock::guardsChannel(const QString& channelId, const QString& categoryId) const
{
    if (isOpen())
        return false;
    const Locks& l = locks();
    return l.channels.contains(channelId) || l.categories.value(QStringLiteral("live")).contains(categoryId)
        || l.adult.value(QStringLiteral("live")).contains(categoryId);
}

bool ParentalLock::guards(const SavedItem& item) const
{
    if (isOpen())
        return false;
    // Going through a variant lets an id saved as a number match the text ids in the sets: 12
    // becomes "12".
    const QString categoryId = item.data().value(QStringLiteral("categoryId")).toVariant().toString();
    if (item.kind() == QLatin1String("live"))
        return guardsChannel(item.id(), categoryId);
    // The item's kind serves as the section key, so it must be spelled like the section names
    // given to setCategoryLocked() and noteCategories().
    const Locks& l = locks();
    return l.categories.value(item.kind()).contains(categoryId) || l.adult.value(item.kind()).contains(categoryId);
}

QList<Category> ParentalLock::open(const QString& section, const QList<Category>& categories) const
{
    if (isOpen())
        return categories;
    QList<Category> result;
    for (const Category& category : categories) {
        if (!guards(section, category))
            result.append(category);
    }
    return result;
}

QList<SavedItem> ParentalLock::open(QList<SavedItem> items) const
{
    if (!isOpen())
        items.removeIf([this](const SavedItem& item) { return guards(item); });
    return items;
}

void ParentalLock::noteCategories(const QString& section, const QList<Category>& categories)
{
    // An empty list is ignored, so it does not wipe the adult ids already stored.
    if (categories.isEmpty() || !(m_playlistId && m_playlistId()))
        return;
    QSet<QString> adult;
    for (const Category& category : categories) {
        if (adultName(category.name()))
            adult.insert(category.id());
    }
    // The new set replaces the section's old one, so a category that was renamed or removed drops
    // out. Nothing is written when the set is unchanged, and changed() is not emitted either way.
    if (locks().adult.value(section) != adult) {
        locks().adult.insert(section, adult);
        saveLocks();
    }
}
