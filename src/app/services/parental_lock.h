#pragma once

#include "models/category.h"
#include "models/saved_item.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class Preferences;

// The parental lock: a PIN of four digits, and what it keeps closed. Adult categories (by
// name, as the hidden-categories rule tells them) and the categories and channels the user
// locks are closed while a PIN is set, until the PIN is entered; once entered it stays open
// for the rest of the run.
//
// The PIN is stored only as a salted PBKDF2-HMAC-SHA256 hash (a random salt per PIN), never
// in clear, and never logged. Five wrong entries in a row make every entry wait a minute; the
// count and the wait are stored, so a restart does not clear them. The locked categories and
// channels are stored per playlist, with the ids of the adult categories last seen (so rows
// built from saved items, which carry a category id but not its name, close them too).
//
// UI thread only; the preferences are not owned and outlive it.
class ParentalLock : public QObject
{
    Q_OBJECT

public:
    enum class Result { Accepted, Wrong, Waiting, Invalid };
    Q_ENUM(Result)

    using Clock = std::function<qint64()>;  // milliseconds since the epoch

    static constexpr int kPinLength = 4;
    static constexpr int kTriesBeforeWait = 5;
    static constexpr std::chrono::milliseconds kWait{60'000};

    // playlistId gives the current playlist's id (absent: none, nothing is locked by id).
    ParentalLock(Preferences* preferences, std::function<std::optional<QString>()> playlistId,
                 QObject* parent = nullptr);

    // Tests move the time; the default reads the system clock.
    void setClock(Clock clock);

    bool hasPin() const;
    // Nothing is closed: no PIN, or it was entered in this run.
    bool isOpen() const { return !hasPin() || m_opened; }
    // Whether a text is a PIN: exactly four digits.
    static bool isValidPin(const QString& pin);

    // Opens the lock for the run when pin is right (Accepted); Wrong counts a try; Waiting
    // while the wait after five wrong tries runs (the try is not counted, nor checked).
    Result enter(const QString& pin);
    // Sets the PIN: without one set, current is not asked; with one, current must be right
    // (counted as enter() counts). Invalid when the new PIN is not four digits. A PIN set
    // here opens the lock for the run.
    Result setPin(const QString& current, const QString& pin);
    // Removes the PIN after checking current.
    Result removePin(const QString& current);
    // Closes the lock again (as at the next start).
    void close();

    // Wrong tries since the last right one, and how long entries must still wait.
    int failures() const;
    std::chrono::milliseconds waitLeft() const;

    // Locked by the user or an adult category (by name); whether a PIN is set or not.
    bool isLocked(const QString& section, const Category& category) const;
    bool isLockedByUser(const QString& section, const QString& categoryId) const;
    bool isChannelLocked(const QString& channelId) const;
    void setCategoryLocked(const QString& section, const QString& categoryId, bool locked);
    void setChannelLocked(const QString& channelId, bool locked);

    // Closed now: the PIN is set, not entered in this run, and the category is locked.
    bool guards(const QString& section, const Category& category) const;
    // The same for a saved item (a favourite, a recent): its own lock, its category's, or
    // the category being one of the adult ones last seen.
    bool guards(const SavedItem& item) const;
    // The same for a channel of a live category.
    bool guardsChannel(const QString& channelId, const QString& categoryId) const;
    // The categories without the ones closed now.
    QList<Category> open(const QString& section, const QList<Category>& categories) const;
    // The saved items without the ones closed now (favourites, Continue watching, recents).
    QList<SavedItem> open(QList<SavedItem> items) const;
    // Remembers which of a section's categories (the server's whole list) are adult ones.
    void noteCategories(const QString& section, const QList<Category>& categories);

signals:
    // The PIN was set or removed, the lock opened or closed, or what is locked changed.
    void changed();

private:
    struct Locks
    {
        QMap<QString, QSet<QString>> categories;  // by section
        QMap<QString, QSet<QString>> adult;       // by section: adult ids last seen
        QSet<QString> channels;
    };
    Locks& locks() const;
    void saveLocks();
    qint64 now() const;
    bool verify(const QString& pin) const;
    Result check(const QString& pin);
    void storeTries(int count, qint64 until);

    Preferences* m_preferences;
    std::function<std::optional<QString>()> m_playlistId;
    Clock m_clock;
    bool m_opened = false;
    mutable std::optional<bool> m_hasPin;  // whether the preferences hold a PIN, once read
    mutable QMap<QString, Locks> m_locks;  // by playlist id, read when first asked for
};
