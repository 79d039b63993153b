#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

// Undoes the compression of a body as it arrives, chosen by its first bytes: gzip (one
// member or several one after another, as zlib's inflate reads them), xz (liblzma's stream
// decoder, concatenated streams too), anything else passed on as it is. The output goes to
// the sink in pieces of at most 256 KiB; nothing more than one piece is held. Not
// thread-safe; one per body.
class StreamDecompressor
{
public:
    enum class Format { Undecided, Plain, Gzip, Xz };

    // Takes each piece of output; returns false to stop (feed and finish then return false).
    using Sink = std::function<bool(const char* data, size_t size)>;

    explicit StreamDecompressor(Sink sink);
    ~StreamDecompressor();
    StreamDecompressor(const StreamDecompressor&) = delete;
    StreamDecompressor& operator=(const StreamDecompressor&) = delete;

    // False when the data is corrupt or the sink stopped; later calls do nothing.
    bool feed(const char* data, size_t size);
    // The body has ended: false when a compressed stream is cut short (or it failed before).
    bool finish();

    Format format() const { return m_format; }
    // Why it failed; empty when it did not or when the sink stopped it.
    QString error() const { return m_error; }
    qint64 outputBytes() const { return m_output; }

private:
    struct Codec;
    bool decide(bool atEnd);
    bool run(const char* data, size_t size, bool atEnd);
    bool deliver(const char* data, size_t size);
    bool fail(const QString& error);

    Sink m_sink;
    Format m_format = Format::Undecided;
    QByteArray m_head; // the first bytes, until the format is known
    std::unique_ptr<Codec> m_codec;
    bool m_failed = false;
    bool m_stopped = false;
    QString m_error;
    qint64 m_output = 0;
};
