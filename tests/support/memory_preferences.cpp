/*
 * Keeps every value as a QVariant in one hash. The setters go through set() and the typed getters
 * through value(), which checks the stored type before it converts. Writes are counted per call,
 * not per change: storing the same value twice, or removing an absent key, still counts. With no
 * disk behind it, flush() has only its own call to count.
 */
#include "memory_preferences.h"

template<typename T>
std::optional<T> MemoryPreferences::value(const QString& key, QMetaType::Type type) const
{
    const auto it = m_values.constFind(key);
    // QVariant converts between types by itself, so without this check an int 5 would read as "5"
    // through getString.
    if (it == m_values.constEnd() || it->typeId() != type)
        return std::nullopt;
    return it->value<T>();
}

void MemoryPreferences::set(const QString& key, QVariant value)
{
    m_values.insert(key, std::move(value));
    ++m_writes;
}

bool MemoryPreferences::contains(const QString& key) const
{
    return m_values.contains(key);
}

std::optional<QString> MemoryPreferences::getString(const QString& key) const
{
    return value<QString>(key, QMetaType::QString);
}

std::optional<bool> MemoryPreferences::getBool(const QString& key) const
{
    return value<bool>(key, QMetaType::Bool);
}

std::optional<qint64> MemoryPreferences::getInt(const QString& key) const
{
    return value<qint64>(key, QMetaType::LongLong);
}

std::optional<double> MemoryPreferences::getDouble(const QString& key) const
{
    return value<double>(key, QMetaType::Double);
}

std::optional<QStringList> MemoryPreferences::getStringList(const QString& key) const
{
    return value<QStringList>(key, QMetaType::QStringList);
}

void MemoryPreferences::setString(const QString& key, const QString& value)
{
    set(key, QVariant(value));
}

void MemoryPreferences::setBool(const QString& key, bool value)
{
    set(key, QVariant(value));
}

// The explicit qint64 makes the stored type LongLong, which is the type getInt asks for.
void MemoryPreferences::setInt(const QString& key, qint64 value)
{
    set(key, QVariant::fromValue<qint64>(value));
}

void MemoryPreferences::setDouble(const QString& key, double value)
{
    set(key, QVariant(value));
}

void MemoryPreferences::setStringList(const QString& key, const QStringList& value)
{
    set(key, QVariant(value));
}

void MemoryPreferences::remove(const QString& key)
{
    m_values.remove(key);
    ++m_writes;
}

QCoro::Task<> MemoryPreferences::flush()
{
    ++m_flushes;
    co_return;
}
