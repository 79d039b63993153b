#pragma once

#include "platform/preferences.h"

#include <QHash>
#include <QVariant>

// An in-memory Preferences for tests: nothing touches the disk. Values keep their type
// (a value set as int reads as absent through getString, as in the real store).
// writeCount() counts setter and remove calls; flushCount() counts flush() calls.
class MemoryPreferences : public Preferences
{
public:
    MemoryPreferences() = default;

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

    QCoro::Task<> flush() override;

    // Test helpers.
    QStringList keys() const { return m_values.keys(); }
    void clear() { m_values.clear(); }
    int writeCount() const { return m_writes; }
    int flushCount() const { return m_flushes; }

private:
    template<typename T>
    std::optional<T> value(const QString& key, QMetaType::Type type) const;
    void set(const QString& key, QVariant value);

    QHash<QString, QVariant> m_values;
    int m_writes = 0;
    int m_flushes = 0;
};
