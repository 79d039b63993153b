/*
 * Holds typed settings in m_values and saves them as one JSON document. Setters go through
 * storeValue(), which raises m_generation and queues startWrite(); that hands a snapshot to
 * writeDocument() on the worker, and onWriteDone() records the result back on the object's thread.
 * Comparing m_generation with m_durableGeneration tells whether anything is unsaved, and m_writing
 * keeps it to one write at a time. Loading sorts entries into m_values and m_unknown, and both go
 * into each write.
 */
#include "file_preferences.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {

// These names are part of the file format. If kValues changed, existing files would be set aside
// as unreadable; if a type name changed, its entries would land in m_unknown and their getters
// would return nothing.
const QString kFormat = QStringLiteral("format");
const QString kValues = QStringLiteral("values");
const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");
const QString kText = QStringLiteral("text");
const QString kBool = QStringLiteral("bool");
const QString kInt = QStringLiteral("int");
const QString kDouble = QStringLiteral("double");
const QString kTextList = QStringLiteral("textList");
constexpr int kFormatVersion = 1;

// Ints are written as decimal text so that all 64 bits survive (JSON numbers are doubles).
// Doubles are JSON numbers, or "nan", "inf", "-inf", which JSON cannot hold as numbers.
QJsonObject encode(const QVariant& value)
{
    QJsonObject entry;
    switch (value.typeId()) {
    case QMetaType::QString:
        entry.insert(kType, kText);
        entry.insert(kValue, value.toString());
        break;
    case QMetaType::Bool:
        entry.insert(kType, kBool);
        entry.insert(kValue, value.toBool());
        break;
    case QMetaType::LongLong:
        entry.insert(kType, kInt);
        entry.insert(kValue, QString::number(value.toLongLong()));
        break;
    case QMetaType::Double: {
        const double d = value.toDouble();
        entry.insert(kType, kDouble);
        if (std::isfinite(d))
            entry.insert(kValue, d);
        else
            entry.insert(kValue, std::isnan(d) ? QStringLiteral("nan") : d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
        break;
    }
    case QMetaType::QStringList:
        entry.insert(kType, kTextList);
        entry.insert(kValue, QJsonArray::fromStringList(value.toStringList()));
        break;
    // The setters store only the five types above. Another type would give an empty object, which
    // decode() rejects.
    default:
        break;
    }
    return entry;
}

// The value of one stored entry, or an invalid QVariant when it is not one we can read.
QVariant decode(const QJsonValue& stored)
{
    if (!stored.isObject())
        return {};
    const QJsonObject entry = stored.toObject();
    const QString type = entry.value(kType).toString();
    const QJsonValue value = entry.value(kValue);
    // The type name and the JSON kind must both fit: an int stored as "42" is read as 42, but an
    // int stored as the bare number 42 is not accepted and ends up in m_unknown.
    if (type == kText && value.isString())
        return value.toString();
    if (type == kBool && value.isBool())
        return value.toBool();
    if (type == kInt && value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().toLongLong(&ok);
        // Text that is not a number or exceeds 64 bits, such as "9223372036854775808", clears ok
        // and gives an invalid value instead of a wrong one.
        return ok ? QVariant::fromValue<qint64>(n) : QVariant();
    }
    if (type == kDouble) {
        if (value.isDouble())
            return value.toDouble();
        const QString special = value.toString();
        if (special == QLatin1String("nan"))
            return std::nan("");
        if (special == QLatin1String("inf"))
            return HUGE_VAL;
        if (special == QLatin1String("-inf"))
            return -HUGE_VAL;
        return {};
    }
    if (type == kTextList && value.isArray()) {
        QStringList list;
        for (const QJsonValue& item : value.toArray()) {
            // One foreign item rejects the whole list. A shortened list would be saved at the next
            // write and lose the rest, while a rejected entry is kept as it was.
            if (!item.isString())
                return {};
            list.append(item.toString());
        }
        return list;
    }
    return {};
}

// Runs on the worker thread, and in the destructor on the caller's. It works from its arguments
// alone and touches no member, so it needs no lock.
bool writeDocument(const QString& path, const QHash<QString, QVariant>& values, const QJsonObject& unknown)
{
    QJsonObject entries = unknown;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        entries.insert(it.key(), encode(it.value()));
    QJsonObject root;
    root.insert(kFormat, kFormatVersion);
    root.insert(kValues, entries);

    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file that replaces the target only in commit(), so each
    // early return leaves the previous document in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

FilePreferences::FilePreferences(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{
    // One worker keeps writes in order; it is only busy while a write runs.
    m_pool.setMaxThreadCount(1);
    // In milliseconds: an idle worker thread ends after five seconds and is started again for the
    // next write.
    m_pool.setExpiryTimeout(5000);
    connect(&m_watcher, &QFutureWatcher<bool>::finished, this, &FilePreferences::onWriteDone);
    loadFile();
}

FilePreferences::~FilePreferences()
{
    // The finished signal needs the event loop, so onWriteDone() may not have run for this write;
    // its result is read from the future instead. With m_generation 5 and a successful write
    // carrying 3, the durable count becomes 3 and the last two changes are saved here,
    // synchronously.
    m_pool.waitForDone();
    if (m_writing && m_watcher.future().result())
        m_durableGeneration = m_writingGeneration;
    if (m_writable && m_generation > m_durableGeneration)
        writeDocument(m_path, m_values, m_unknown);
}

QString FilePreferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/corvel-player/preferences.json");
}

void FilePreferences::loadFile()
{
    QFile file(m_path);
    // A missing file is the normal first start: the store stays empty and writable.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside();
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    const QJsonValue values = document.object().value(kValues);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !values.isObject()) {
        setAside();
        return;
    }
    const QJsonObject entries = values.toObject();
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        QVariant value = decode(it.value());
        // Loading does not raise m_generation, so reading a file never causes a write by itself.
        if (value.isValid())
            m_values.insert(it.key(), std::move(value));
        else
            m_unknown.insert(it.key(), it.value());
    }
}

void FilePreferences::setAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".unreadable-") + stamp;
    // Two files set aside within the same second must not collide: the first keeps the plain
    // stamp, the next ones get "-2", "-3" and so on.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_path + QStringLiteral(".unreadable-") + stamp + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, target)) {
        m_setAsidePath = target;
        qWarning("Preferences file %s was unreadable; moved to %s and started with defaults",
                 qUtf8Printable(m_path), qUtf8Printable(target));
    } else {
        m_writable = false;
        qWarning("Preferences file %s is unreadable and could not be moved aside; changes will not be saved",
                 qUtf8Printable(m_path));
    }
}

bool FilePreferences::contains(const QString& key) const
{
    return m_values.contains(key);
}

namespace {
template<typename T>
std::optional<T> typed(const QHash<QString, QVariant>& values, const QString& key, QMetaType::Type type)
{
    const auto it = values.constFind(key);
    // The stored type must match exactly. QVariant would otherwise convert, for example text "1"
    // to the integer 1. A missing key and a key of another type look the same to the caller, so
    // contains() can be true while a getter returns nothing.
    if (it == values.constEnd() || it->typeId() != type)
        return std::nullopt;
    return it->value<T>();
}
} // namespace

std::optional<QString> FilePreferences::getString(const QString& key) const
{
    return typed<QString>(m_values, key, QMetaType::QString);
}

std::optional<bool> FilePreferences::getBool(const QString& key) const
{
    return typed<bool>(m_values, key, QMetaType::Bool);
}

std::optional<qint64> FilePreferences::getInt(const QString& key) const
{
    return typed<qint64>(m_values, key, QMetaType::LongLong);
}

std::optional<double> FilePreferences::getDouble(const QString& key) const
{
    return typed<double>(m_values, key, QMetaType::Double);
}

std::optional<QStringList> FilePreferences::getStringList(const QString& key) const
{
    return typed<QStringList>(m_values, key, QMetaType::QStringList);
}

void FilePreferences::setString(const QString& key, const QString& value)
{
    storeValue(key, QVariant(value));
}

void FilePreferences::setBool(const QString& key, bool value)
{
    storeValue(key, QVariant(value));
}

void FilePreferences::setInt(const QString& key, qint64 value)
{
    // Names the type explicitly because getInt() and encode() recognise integers only as LongLong.
    storeValue(key, QVariant::fromValue<qint64>(value));
}

void FilePreferences::setDouble(const QString& key, double value)
{
    storeValue(key, QVariant(value));
}

void FilePreferences::setStringList(const QString& key, const QStringList& value)
{
    storeValue(key, QVariant(value));
}

void FilePreferences::remove(const QString& key)
{
    // The key may sit in either container; when it is in neither, nothing changed and no write is
    // due.
    if (!m_values.remove(key) && !m_unknown.contains(key))
        return;
    m_unknown.remove(key);
    ++m_generation;
    scheduleWrite();
}

void FilePreferences::storeValue(const QString& key, QVariant value)
{
    // A key lives in only one container, so the new value takes the place of an entry that could
    // not be read.
    m_unknown.remove(key);
    m_values.insert(key, std::move(value));
    ++m_generation;
    scheduleWrite();
}

void FilePreferences::scheduleWrite()
{
    // Ten setters in a row queue one call. The flag is cleared before startWrite(), so a later
    // change can queue again.
    if (m_scheduled || !m_writable)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            startWrite();
        },
        Qt::QueuedConnection);
}

void FilePreferences::startWrite()
{
    // A change made during a write is not lost by returning here: onWriteDone() compares the
    // generations and starts the next write.
    if (m_writing || !m_writable || m_durableGeneration >= m_generation)
        return;
    m_writing = true;
    m_writingGeneration = m_generation;
    // The hash and its values are implicitly shared: this copy is cheap, and the worker
    // serialises it while the UI thread goes on changing its own copy.
    m_watcher.setFuture(QtConcurrent::run(&m_pool, writeDocument, m_path, m_values, m_unknown));
}

void FilePreferences::onWriteDone()
{
    const bool ok = m_watcher.future().result();
    // Copied first because startWrite() below overwrites m_writingGeneration.
    const quint64 generation = m_writingGeneration;
    m_writing = false;
    if (ok)
        m_durableGeneration = std::max(m_durableGeneration, generation);
    else
        qWarning("Could not save preferences to %s", qUtf8Printable(m_path));
    // Changes made while this write ran go out now; a failed write is not retried on its own.
    if (m_generation > generation)
        startWrite();
    // Emitted after a follow-up write has started, so a flush() resumed by it finds m_writing set
    // and simply waits on.
    emit writeFinished(generation, ok);
}

QCoro::Task<> FilePreferences::flush()
{
    // The target is fixed at the call, so later changes do not prolong the wait. With target 5 and
    // a write carrying 3 in flight, the first signal leaves the durable count at 3 and the loop
    // waits for the next write.
    const quint64 target = m_generation;
    if (!m_writable)
        co_return;
    while (m_durableGeneration < target) {
        if (!m_writing)
            startWrite();
        const auto finished = co_await qCoro(this, &FilePreferences::writeFinished, std::chrono::milliseconds(-1));
        if (!finished)
            co_return;
        const auto [generation, ok] = *finished;
        // A failed write that carried fewer changes is not final, since a newer one is already
        // under way. Only a failure that included the target ends the wait.
        if (!ok && generation >= target)
            co_return;
    }
}
