#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The key-value preferences store: text, bool, int, double and text-list values by key.
// Reads come from an in-memory copy; setters update that copy at once and schedule an
// asynchronous write. flush() completes when every change made so far is durable.
// A value stored under one type reads as absent through the getter of another type.
// UI thread only.
class Preferences
{
public:
    virtual ~Preferences() = default;

    virtual bool contains(const QString& key) const = 0;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual std::optional<double> getDouble(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;

    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual void setDouble(const QString& key, double value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;

    virtual QCoro::Task<> flush() = 0;
};
