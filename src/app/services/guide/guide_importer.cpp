#include "guide_importer.h"

#include "models/stream_decompressor.h"
#include "models/xmltv_reader.h"
#include "services/guide/chunk_pipe.h"
#include "services/guide/guide_schema.h"
#include "services/guide/sqlite_database.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>


#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <unordered_map>

// Timings of the phases of an import (debug: off unless asked for).
Q_LOGGING_CATEGORY(lcGuideImport, "corvel.guide.import", QtInfoMsg)

namespace {

// What the known texts may take in memory (their keys) before they are forgotten.
constexpr size_t kMaxTextKeyBytes = 48u << 20;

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
    std::unordered_map<std::string, qint64> textIds;
    size_t textKeyBytes = 0;
    std::string textKey;
    std::string names;
    qint64 maxLength = 0;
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
            db.prepare("INSERT INTO programme(channel, start, stop, text) VALUES (?, ?, ?, ?)");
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
    // Read and stored on the pipe's thread while the next bytes are inflated here.
    m_pipe = std::make_unique<ChunkPipe>(
        [this](const char* data, size_t size) { return m_reader->feed(data, size) && !m_failed; });
    // Twice: a gzip file sent with a gzip transfer encoding comes out of the first one still
    // compressed. A plain body goes through the second one as it is.
    m_inner = std::make_unique<StreamDecompressor>(
        [this](const char* data, size_t size) { return m_pipe->push(data, size); });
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

void GuideImporter::onChannel(const XmltvChannel& channel)
{
    if (m_failed)
        return;
    Writer& w = *m_writer;
    w.names.clear();
    for (const std::string& name : channel.displayNames) {
        if (!w.names.empty())
            w.names += '\n';
        w.names += name;
    }
    try {
        auto [it, added] = w.channelIds.try_emplace(channel.id, 0);
        if (added) {
            w.insertChannel.bindStatic(1, channel.id);
            w.insertChannel.bindStatic(2, w.names);
            w.insertChannel.step();
            w.insertChannel.reset();
            it->second = sqlite3Rowid(w.db);
        } else {
            // Declared after its first programmes: the names join the row made for them.
            w.nameChannel.bindStatic(1, w.names);
            w.nameChannel.bind(2, it->second);
            w.nameChannel.step();
            w.nameChannel.reset();
        }
    } catch (const SqliteError& e) {
        fail(QStringLiteral("cannot write the guide file: %1").arg(QString::fromUtf8(e.what())));
    }
}

void GuideImporter::onProgramme(const XmltvProgramme& p)
{
    if (m_failed)
        return;
    if (p.stop && *p.stop < m_options.now - m_options.archiveSeconds)
        return;
    if (m_programmes >= GuideSchema::kMaxProgrammes || p.start < 0)
        return; // beyond what is kept, or before 1970
    Writer& w = *m_writer;
    try {
        auto [it, added] = w.channelIds.try_emplace(p.channel, 0);
        if (added) {
            w.insertChannel.bindStatic(1, p.channel);
            w.insertChannel.bindStatic(2, std::string_view());
            w.insertChannel.step();
            w.insertChannel.reset();
            it->second = sqlite3Rowid(w.db);
        }
        const XmltvText* title = preferredText(p.titles, m_language);
        const XmltvText* description = preferredText(p.descriptions, m_language);
        const std::string_view titleText = title ? std::string_view(title->text) : std::string_view();
        const std::string_view descriptionText =
            description ? std::string_view(description->text) : std::string_view();
        w.textKey.assign(titleText);
        w.textKey.push_back('\0');
        w.textKey.append(descriptionText);
        auto [text, fresh] = w.textIds.try_emplace(w.textKey, 0);
        if (fresh) {
            w.insertText.bindStatic(1, titleText);
            w.insertText.bindStatic(2, descriptionText);
            w.insertText.step();
            w.insertText.reset();
            text->second = sqlite3Rowid(w.db);
            w.textKeyBytes += w.textKey.size() + sizeof(qint64);
        }
        SqliteStatement& s = w.insertProgramme;
        s.bind(1, it->second);
        s.bind(2, p.start);
        s.bind(3, p.stop.value_or(0));
        s.bind(4, text->second);
        s.step();
        s.reset();
        if (w.textKeyBytes > kMaxTextKeyBytes) {
            w.textIds.clear();
            w.textKeyBytes = 0;
        }
        if (p.stop)
            w.maxLength = std::max(w.maxLength, *p.stop - p.start);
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
        m_pipe->cancel(); // the reader and the writer are this thread's again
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
    m_pipe->close(); // everything inflated is read and stored
    if (!m_failed && (!inflated || !m_reader->finish()))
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
        m_writer->textIds = {};
        const QElapsedTimer& clock = m_clock;
        qCDebug(lcGuideImport) << "read and stored:" << phase(clock);
        // The sorts of the indexes on both cores (3.5 s to 3.2 for the three of the big guide).
        db.exec("PRAGMA threads=2");
        db.exec(GuideSchema::kIndex);
        qCDebug(lcGuideImport) << "time and text indexes:" << phase(clock);
        // Ends for the programmes that have none: the next start on the channel.
        SqliteStatement fill = db.prepare(
            "UPDATE programme SET stop = coalesce((SELECT min(n.start) FROM programme n WHERE n.channel = "
            "programme.channel AND n.start > programme.start), programme.start + ?) WHERE stop = 0");
        fill.bind(1, kDefaultLastLength);
        fill.step();
        SqliteStatement prune = db.prepare("DELETE FROM programme WHERE stop < ?");
        prune.bind(1, m_options.now - m_options.archiveSeconds);
        prune.step();
        // Lengths of the filled ones count too: the reads look back by the longest.
        SqliteStatement longest = db.prepare("SELECT coalesce(max(stop - start), 0) FROM programme");
        longest.step();
        const qint64 maxLength = longest.integer(0);
        longest = SqliteStatement();
        qCDebug(lcGuideImport) << "ends filled, old ones pruned:" << phase(clock);
        // Built in one go with no merging on the way; merged once by the optimise below.
        db.exec("INSERT INTO programme_text(programme_text, rank) VALUES ('automerge', 0)");
        db.exec(GuideSchema::kDropUnusedTexts);
        db.exec(GuideSchema::kTextIndex);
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
        fill = SqliteStatement();
        prune = SqliteStatement();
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
