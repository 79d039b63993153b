#include "guide_importer.h"

#include "models/stream_decompressor.h"
#include "models/xmltv_reader.h"
#include "services/guide/chunk_pipe.h"
#include "services/guide/guide_schema.h"
#include "services/guide/sqlite_database.h"
#include "services/guide/text_ids.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>


#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_map>

// Timings of the phases of an import (debug: off unless asked for).
Q_LOGGING_CATEGORY(lcGuideImport, "corvel.guide.import", QtInfoMsg)

namespace {

// What the known texts may take in memory (their keys) before they are forgotten.
constexpr size_t kMaxTextKeyBytes = 48u << 20;

// A batch of what was read, as the storing thread takes it: records one after another, each a
// kind byte and its fields, integers as 8 bytes and texts as their 4-byte length and bytes.
constexpr size_t kBatchBytes = 256 * 1024;
constexpr char kChannelRecord = 'c';
constexpr char kProgrammeRecord = 'p';


// Seconds since the import started, for the log.
QString phase(const QElapsedTimer& clock)
{
    return QStringLiteral("%1 s").arg(double(clock.nsecsElapsed()) / 1e9, 0, 'f', 2);
}

} // namespace

struct GuideImporter::Writer
{
    explicit Writer(const QString& path) : db(path, SqliteDatabase::Mode::Create) {}

    SqliteDatabase db;
    SqliteStatement insertChannel;
    SqliteStatement nameChannel;
    SqliteStatement insertProgramme;
    SqliteStatement insertText;
    std::unordered_map<std::string, qint64> channelIds;
    // The texts stored so far (title, a NUL, description: XML has no NUL) and their ids, so
    // that a show aired again refers to the same row. Forgotten when it grows beyond
    // kMaxTextKeyBytes: a guide of texts that never repeat stays within bounds, at the cost
    // of a text stored twice.
    TextIds textIds;
    std::string textKey;
    std::string lastChannel;
    qint64 lastChannelId = 0;
    // The longest programme of those with an end, and how many have none.
    qint64 maxLength = 0;
    qint64 withoutStop = 0;
};

GuideImporter::GuideImporter(QString target, Options options)
    : m_target(std::move(target)), m_options(std::move(options)), m_language(m_options.language.toStdString())
{
    m_clock.start();
    const QString part = m_target + partSuffix();
    QFile::remove(part);
    try {
        m_writer = std::make_unique<Writer>(part);
        SqliteDatabase& db = m_writer->db;
        // A fresh file that is put in place only when complete needs no journal and no syncs
        // while it is written; it is synced once before the rename. Pages of 16 KiB: the
        // import of the big guide took 5.1 s instead of 6.4 with the default 4 KiB.
        db.exec("PRAGMA page_size=16384; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE; "
                "PRAGMA temp_store=MEMORY; PRAGMA cache_size=-32768;");
        db.exec(GuideSchema::kTables);
        db.exec("BEGIN");
        m_writer->insertChannel = db.prepare("INSERT INTO channel(xmltv_id, names) VALUES (?, ?)");
        m_writer->nameChannel = db.prepare("UPDATE channel SET names = ? WHERE id = ? AND names = ''");
        m_writer->insertProgramme =
            db.prepare("INSERT OR IGNORE INTO programme(channel, start, id, stop, text) VALUES (?, ?, ?, ?, ?)");
        m_writer->insertText = db.prepare("INSERT INTO text(title, description) VALUES (?, ?)");
    } catch (const SqliteError& e) {
        m_writer.reset();
        fail(QStringLiteral("cannot write the guide file: %1").arg(QString::fromUtf8(e.what())));
        m_closed = true;
        return;
    }
    XmltvHandler::Callbacks callbacks;
    callbacks.channel = [this](const XmltvChannel& c) { onChannel(c); };
    callbacks.programme = [this](const XmltvProgramme& p) { onProgramme(p); };
    m_reader = XmltvReader::create(std::move(callbacks));
    // Stored on the pipe's thread while the next bytes are inflated and read here.
    m_batch.reserve(kBatchBytes + 64 * 1024);
    m_pipe = std::make_unique<ChunkPipe>([this](const char* data, size_t size) { return storeBatch(data, size); });
    // Twice: a gzip file sent with a gzip transfer encoding comes out of the first one still
    // compressed. A plain body goes through the second one as it is.
    m_inner = std::make_unique<StreamDecompressor>([this](const char* data, size_t size) {
        return m_reader->feed(data, size) && !m_pipeStopped;
    });
    m_decompressor = std::make_unique<StreamDecompressor>(
        [this](const char* data, size_t size) { return m_inner->feed(data, size); });
}

GuideImporter::~GuideImporter()
{
    if (!m_done)
        discard();
}

qint64 GuideImporter::channels() const
{
    return m_writer ? qint64(m_writer->channelIds.size()) : m_channels;
}

bool GuideImporter::fail(const QString& error)
{
    if (!m_failed) {
        m_failed = true;
        m_error = error;
    }
    return false;
}

QString GuideImporter::decompressionError() const
{
    return m_decompressor->error().isEmpty() ? m_inner->error() : m_decompressor->error();
}

void GuideImporter::discard()
{
    m_closed = true;
    m_decompressor.reset();
    m_inner.reset();
    m_pipe.reset();
    m_reader.reset();
    m_writer.reset();
    QFile::remove(m_target + partSuffix());
}

namespace {

void putInteger(std::string& out, qint64 value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

void putText(std::string& out, std::string_view text)
{
    const auto length = quint32(text.size());
    char bytes[sizeof length];
    std::memcpy(bytes, &length, sizeof length);
    out.append(bytes, sizeof length);
    out.append(text);
}

// Reads a batch back; false when it ends in the middle of a field (it never does: one writer).
struct BatchReader
{
    const char* at;
    const char* end;

    bool integer(qint64& value)
    {
        if (size_t(end - at) < sizeof value)
            return false;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return true;
    }

    bool text(std::string_view& value)
    {
        quint32 length = 0;
        if (size_t(end - at) < sizeof length)
            return false;
        std::memcpy(&length, at, sizeof length);
        at += sizeof length;
        if (size_t(end - at) < length)
            return false;
        value = std::string_view(at, length);
        at += length;
        return true;
    }
};

} // namespace

void GuideImporter::onChannel(const XmltvChannel& channel)
{
    m_names.clear();
    for (const std::string& name : channel.displayNames) {
        if (!m_names.empty())
            m_names += '\n';
        m_names += name;
    }
    m_batch.push_back(kChannelRecord);
    putText(m_batch, channel.id);
    putText(m_batch, m_names);
    if (m_batch.size() >= kBatchBytes && !flushBatch())
        m_pipeStopped = true;
}

void GuideImporter::onProgramme(const XmltvProgramme& p)
{
    if (p.stop && *p.stop < m_options.now - m_options.archiveSeconds)
        return;
    if (p.start < 0)
        return; // before 1970
    const XmltvText* title = preferredText(p.titles, m_language);
    const XmltvText* description = preferredText(p.descriptions, m_language);
    m_batch.push_back(kProgrammeRecord);
    putInteger(m_batch, p.start);
    putInteger(m_batch, p.stop.value_or(0));
    putText(m_batch, p.channel);
    putText(m_batch, title ? std::string_view(title->text) : std::string_view());
    putText(m_batch, description ? std::string_view(description->text) : std::string_view());
    if (m_batch.size() >= kBatchBytes && !flushBatch())
        m_pipeStopped = true;
}

bool GuideImporter::flushBatch()
{
    if (m_batch.empty())
        return true;
    const bool taken = m_pipe->push(m_batch.data(), m_batch.size());
    m_batch.clear();
    return taken;
}

bool GuideImporter::storeBatch(const char* data, size_t size)
{
    BatchReader in{data, data + size};
    while (in.at < in.end && !m_failed) {
        const char kind = *in.at++;
        if (kind == kChannelRecord) {
            std::string_view id, names;
            if (!in.text(id) || !in.text(names))
                return fail(QStringLiteral("cannot write the guide file: a damaged batch"));
            storeChannel(id, names);
        } else {
            qint64 start = 0, stop = 0;
            std::string_view channel, title, description;
            if (kind != kProgrammeRecord || !in.integer(start) || !in.integer(stop) || !in.text(channel)
                || !in.text(title) || !in.text(description))
                return fail(QStringLiteral("cannot write the guide file: a damaged batch"));
            storeProgramme(channel, start, stop, title, description);
        }
    }
    return !m_failed;
}

void GuideImporter::storeChannel(std::string_view id, std::string_view names)
{
    Writer& w = *m_writer;
    try {
        auto [it, added] = w.channelIds.try_emplace(std::string(id), 0);
        if (added) {
            w.insertChannel.bindStatic(1, id);
            w.insertChannel.bindStatic(2, names);
            w.insertChannel.step();
            w.insertChannel.reset();
            it->second = sqlite3Rowid(w.db);
        } else {
            // Declared after its first programmes: the names join the row made for them.
            w.nameChannel.bindStatic(1, names);
            w.nameChannel.bind(2, it->second);
            w.nameChannel.step();
            w.nameChannel.reset();
        }
    } catch (const SqliteError& e) {
        fail(QStringLiteral("cannot write the guide file: %1").arg(QString::fromUtf8(e.what())));
    }
}

void GuideImporter::storeProgramme(std::string_view channel, qint64 start, qint64 stop, std::string_view title,
                                   std::string_view description)
{
    if (m_programmes >= GuideSchema::kMaxProgrammes)
        return; // beyond what is kept
    Writer& w = *m_writer;
    try {
        // A guide lists a channel's programmes together: the last channel's row is kept at hand.
        if (channel != w.lastChannel || w.lastChannelId == 0) {
            auto [it, added] = w.channelIds.try_emplace(std::string(channel), 0);
            if (added) {
                w.insertChannel.bindStatic(1, channel);
                w.insertChannel.bindStatic(2, std::string_view());
                w.insertChannel.step();
                w.insertChannel.reset();
                it->second = sqlite3Rowid(w.db);
            }
            w.lastChannel.assign(channel);
            w.lastChannelId = it->second;
        }
        w.textKey.assign(title);
        w.textKey.push_back('\0');
        w.textKey.append(description);
        const std::size_t hash = TextIds::hashOf(w.textKey);
        qint64 text = w.textIds.find(w.textKey, hash);
        if (text == 0) {
            w.insertText.bindStatic(1, title);
            w.insertText.bindStatic(2, description);
            w.insertText.step();
            w.insertText.reset();
            text = sqlite3Rowid(w.db);
            w.textIds.add(w.textKey, hash, text);
        }
        // Numbered 0, which takes no room in the row or the indexes, unless another programme
        // of the channel has the same start: then its number in the document (no other has it).
        const auto insert = [&](qint64 number) {
            SqliteStatement& s = w.insertProgramme;
            s.bind(1, w.lastChannelId);
            s.bind(2, start);
            s.bind(3, number);
            s.bind(4, stop);
            s.bind(5, text);
            const auto changes = sqlite3_total_changes64(w.db.handle());
            s.step();
            s.reset();
            return sqlite3_total_changes64(w.db.handle()) != changes; // false: the key was taken
        };
        if (!insert(0))
            insert(m_programmes.load(std::memory_order_relaxed) + 1);
        if (stop > 0)
            w.maxLength = std::max(w.maxLength, stop - start);
        else
            ++w.withoutStop;
        if (w.textIds.bytes() > kMaxTextKeyBytes)
            w.textIds.clear();
        ++m_programmes;
    } catch (const SqliteError& e) {
        fail(QStringLiteral("cannot write the guide file: %1").arg(QString::fromUtf8(e.what())));
    }
}

bool GuideImporter::feed(const char* data, size_t size)
{
    if (m_closed || m_done)
        return false;
    m_bytesIn += qint64(size);
    if (!m_decompressor->feed(data, size)) {
        m_closed = true;
        m_pipe->cancel(); // the writer is this thread's again
        if (!m_failed)
            fail(m_reader->failed() ? m_reader->error() : decompressionError());
        return false;
    }
    return true;
}

bool GuideImporter::finish()
{
    if (m_closed || m_done)
        return false;
    m_closed = true;
    const bool inflated = m_decompressor->finish() && m_inner->finish();
    const bool read = inflated && !m_pipeStopped && m_reader->finish();
    if (read)
        flushBatch();
    if (!m_pipe->close()) // everything read is stored
        m_pipeStopped = true;
    if (!m_failed && (!inflated || !read))
        fail(m_reader->failed() || decompressionError().isEmpty() ? m_reader->error() : decompressionError());
    if (m_failed) {
        discard();
        return false;
    }
    const QString part = m_target + partSuffix();
    try {
        SqliteDatabase& db = m_writer->db;
        m_writer->insertChannel = SqliteStatement();
        m_writer->nameChannel = SqliteStatement();
        m_writer->insertProgramme = SqliteStatement();
        m_writer->insertText = SqliteStatement();
        m_writer->textIds.clear();
        const QElapsedTimer& clock = m_clock;
        qCDebug(lcGuideImport) << "read and stored:" << phase(clock);
        // The sorts of the indexes on both cores (3.5 s to 3.2 for the three of the big guide).
        db.exec("PRAGMA threads=2");
        for (const char* index : GuideSchema::kIndexes) {
            db.exec(index);
            qCDebug(lcGuideImport) << index << phase(clock);
        }
        // Ends for the programmes that have none: the next start on the channel. Most guides
        // give every end, and then nothing here has anything to do.
        qint64 maxLength = m_writer->maxLength;
        bool pruned = false;
        if (m_writer->withoutStop > 0) {
            SqliteStatement fill = db.prepare(
                "UPDATE programme SET stop = coalesce((SELECT min(n.start) FROM programme n WHERE n.channel = "
                "programme.channel AND n.start > programme.start), programme.start + ?) WHERE stop = 0");
            fill.bind(1, kDefaultLastLength);
            fill.step();
            // Those given an end that lies before the archive window (the others were left out
            // as they were read).
            SqliteStatement prune = db.prepare("DELETE FROM programme WHERE stop < ?");
            prune.bind(1, m_options.now - m_options.archiveSeconds);
            prune.step();
            pruned = sqlite3_changes(db.handle()) > 0;
            // Lengths of the filled ones count too: the reads look back by the longest.
            SqliteStatement longest = db.prepare("SELECT coalesce(max(stop - start), 0) FROM programme");
            longest.step();
            maxLength = longest.integer(0);
        }
        qCDebug(lcGuideImport) << "ends filled, old ones pruned:" << phase(clock);
        // Built in one go with no merging on the way; merged once by the optimise below.
        db.exec("INSERT INTO programme_text(programme_text, rank) VALUES ('automerge', 0)");
        // The words gathered in memory up to 32 MiB before a segment is written: the big guide's
        // index comes out as one or two segments, so the optimise below has next to nothing to
        // merge (0.08 s less); it took no more peak memory there.
        db.exec("INSERT INTO programme_text(programme_text, rank) VALUES ('hashsize', 33554432)");
        if (pruned)
            db.exec(GuideSchema::kDropUnusedTexts);
        db.exec(GuideSchema::kTextIndex);
        qCDebug(lcGuideImport) << "text index built:" << phase(clock);
        // One segment instead of the dozens the build leaves: a search reads one list per word
        // (a search for the first letters of a word took 42 ms before, 25 after, on the big guide).
        db.exec("INSERT INTO programme_text(programme_text) VALUES ('optimize')");
        qCDebug(lcGuideImport) << "text index:" << phase(clock);
        SqliteStatement meta = db.prepare("INSERT OR REPLACE INTO meta(key, value) VALUES (?, ?)");
        const std::pair<const char*, qint64> values[] = {
            {"imported", m_options.now}, {"max_length", maxLength}, {"programmes", m_programmes.load()},
            {"version", GuideSchema::kVersion}};
        for (const auto& [key, value] : values) {
            meta.bind(1, std::string_view(key));
            meta.bind(2, value);
            meta.step();
            meta.reset();
        }
        meta = SqliteStatement();
        db.exec("COMMIT");
        qCDebug(lcGuideImport) << "committed:" << phase(clock);
    } catch (const SqliteError& e) {
        fail(QStringLiteral("cannot write the guide file: %1").arg(QString::fromUtf8(e.what())));
        discard();
        return false;
    }
    m_channels = qint64(m_writer->channelIds.size());
    m_decompressor.reset();
    m_inner.reset();
    m_pipe.reset();
    m_reader.reset();
    m_writer.reset();
    // Durable before it replaces the old one: a crash after the rename finds it whole.
    const QByteArray native = QFile::encodeName(part);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    if (std::rename(native.constData(), QFile::encodeName(m_target).constData()) != 0) {
        fail(QStringLiteral("cannot put the guide file in place"));
        QFile::remove(part);
        return false;
    }
    m_done = true;
    return true;
}
