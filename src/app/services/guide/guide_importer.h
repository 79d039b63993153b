#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

class ChunkPipe;
class SqliteDatabase;
class SqliteStatement;
class StreamDecompressor;
class XmltvReader;
struct XmltvChannel;
struct XmltvProgramme;

// Turns an XMLTV body, as it arrives (gzip, xz or plain), into a guide database file. It
// writes a new file beside the target (target + ".part") in one transaction, without a
// journal, and puts it in place by a rename only when the whole document was read, stored
// and indexed: a crash, a kill or a cut body leaves the guide that was there before, whole
// and readable all along. Anything but finish() returning true leaves the target untouched.
//
// What is kept: every channel and every programme, also those of channels the document does
// not declare (the catalogue may still name them); times in UTC epoch seconds as the
// document says (no offset applied); one title and one description per programme, in the
// language asked for when the document has it, else the first; programmes that ended more
// than the archive window before now are left out. A programme without an end ends where
// the next one on its channel starts; the last one of a channel without an end lasts an hour.
//
// Used on one thread (a worker's); it blocks on the file. The body is inflated and read on
// that thread; the channels and programmes read go, packed in batches through a bounded queue,
// to a thread of its own (a second core) that stores them.
class GuideImporter
{
public:
    struct Options
    {
        // The interface language ("en", "ar"): the title and description kept.
        QString language;
        // Epoch seconds; the archive window is counted back from it.
        qint64 now = 0;
        qint64 archiveSeconds = 7 * 86400;
    };

    // The length given to a channel's last programme when the document gives it no end.
    static constexpr qint64 kDefaultLastLength = 3600;

    GuideImporter(QString target, Options options);
    ~GuideImporter();
    GuideImporter(const GuideImporter&) = delete;
    GuideImporter& operator=(const GuideImporter&) = delete;

    // The next bytes of the body; false once the body is known to be unusable (error()).
    bool feed(const char* data, size_t size);
    // The body is complete: stores, indexes and puts the file in place. False with error()
    // when the body was cut, not a guide, or the file could not be written.
    bool finish();

    QString error() const { return m_error; }
    qint64 bytesIn() const { return m_bytesIn; }
    qint64 programmes() const { return m_programmes.load(std::memory_order_relaxed); }
    qint64 channels() const;

    // The suffix of the file being written.
    static QString partSuffix() { return QStringLiteral(".part"); }

private:
    struct Writer;
    // On the feeding thread: packs what was read into m_batch, handed on when it is full.
    void onChannel(const XmltvChannel& channel);
    void onProgramme(const XmltvProgramme& programme);
    bool flushBatch();
    // On the pipe's thread: unpacks a batch and writes its rows.
    bool storeBatch(const char* data, size_t size);
    void storeChannel(std::string_view id, std::string_view names);
    void storeProgramme(std::string_view channel, qint64 start, qint64 stop, std::string_view title,
                        std::string_view description);
    bool fail(const QString& error);
    QString decompressionError() const;
    void discard();

    QString m_target;
    Options m_options;
    std::string m_language;
    std::unique_ptr<Writer> m_writer;
    std::unique_ptr<XmltvReader> m_reader;
    // Between the reading and the storing: m_writer belongs to its thread until it is closed.
    std::unique_ptr<ChunkPipe> m_pipe;
    std::string m_batch;
    std::string m_names;
    bool m_pipeStopped = false; // the storing thread stopped (m_failed says why once it is closed)
    std::unique_ptr<StreamDecompressor> m_inner;
    std::unique_ptr<StreamDecompressor> m_decompressor;
    QString m_error;
    bool m_failed = false;
    bool m_done = false;
    bool m_closed = false; // nothing more is fed (a failure or finish())
    qint64 m_bytesIn = 0;
    std::atomic<qint64> m_programmes{0};
    qint64 m_channels = 0; // once the file is written
    QElapsedTimer m_clock;
};
