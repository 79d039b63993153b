#pragma once

#include "platform/preferences.h"

#include <QFutureWatcher>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QThreadPool>
#include <QVariant>

// Preferences kept in memory and persisted to one JSON file.
//
// The file is read once, in the constructor. Every setter changes the in-memory copy at
// once and schedules a write; all changes made in one turn of the event loop go out in one
// write. A write snapshots the values on the UI thread and serialises and saves them on a
// private worker thread through QSaveFile, so the file on disk is always either the old or
// the new complete document. Each value is stored with its type, so an int stays an int.
//
// A file that cannot be read as a preferences document is moved aside (renamed to
// "<name>.unreadable-<UTC time>") and the store starts empty; if it cannot be moved, it is
// left untouched and nothing is written to it during this run.
//
// UI thread only. The destructor waits for a running write and saves what is still pending.
class FilePreferences : public QObject, public Preferences
{
    Q_OBJECT

public:
    explicit FilePreferences(QString path, QObject* parent = nullptr);
    ~FilePreferences() override;

    // $XDG_CONFIG_HOME/corvel-player/preferences.json (or the platform's config folder).
    static QString defaultPath();

    QString path() const { return m_path; }
    // Where an unreadable file found at start-up was moved; empty when there was none.
    QString setAsidePath() const { return m_setAsidePath; }
    // False when an unreadable file could not be moved aside: changes then stay in memory.
    bool isWritable() const { return m_writable; }

    bool contains(const QString& key) const override;
    std::optional<QString> getString(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<double> getDouble(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;

    void setString(const QString& key, const QString& value) override;
    void setBool(const QString& key, bool value) override;
    void setInt(const QString& key, qint64 value) override;
    void setDouble(const QString& key, double value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;

    // Completes when every change made before the call is on disk, or when the write that
    // should have carried it has failed (the store then keeps the change in memory and tries
    // again with the next change or flush).
    QCoro::Task<> flush() override;

signals:
    // One write ended; generation counts the changes it carried.
    void writeFinished(quint64 generation, bool ok);

private:
    void loadFile();
    void setAside();
    void storeValue(const QString& key, QVariant value);
    void scheduleWrite();
    void startWrite();
    void onWriteDone();

    QString m_path;
    QString m_setAsidePath;
    bool m_writable = true;
    QHash<QString, QVariant> m_values;
    // Entries of the file this version cannot read; written back unchanged.
    QJsonObject m_unknown;

    quint64 m_generation = 0;        // changes made so far
    quint64 m_durableGeneration = 0; // changes known to be on disk
    quint64 m_writingGeneration = 0; // changes carried by the write in flight
    bool m_writing = false;
    bool m_scheduled = false;
    QThreadPool m_pool;
    QFutureWatcher<bool> m_watcher;
};
