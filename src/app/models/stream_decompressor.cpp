/*
 * Recognises gzip, xz or plain data from the first bytes of a body and pushes the decoded output
 * to the sink. feed collects bytes in m_head until decide settles the format, then run replays
 * them through the chosen decoder; later chunks go straight to run. finish must come last, because
 * only there can a truncated stream be told from one still arriving. Once m_failed or m_stopped is
 * set, feed and finish return false without touching the decoder.
 */
#include "stream_decompressor.h"

#include <QByteArray>

#include <lzma.h>
#include <zlib.h>

#include <climits>
#include <vector>

namespace {

constexpr size_t kPiece = 256 * 1024;
constexpr unsigned char kXzMagic[] = {0xFD, '7', 'z', 'X', 'Z', 0x00};

} // namespace

// Holds the decoder state on the heap, where it stays put: zlib's internal state points back to
// its z_stream. The open flags are set only after a successful start, so the destructor ends just
// what was started.
struct StreamDecompressor::Codec
{
    z_stream zlib = {};
    lzma_stream xz = LZMA_STREAM_INIT;
    bool zlibOpen = false;
    bool xzOpen = false;
    // gzip: the last member ended and nothing of a next one was read yet.
    bool memberEnded = false;
    // gzip: bytes after the last member that are not another member (ignored, as gzip does).
    bool trailing = false;
    bool xzEnded = false;
    // Reused for each decoded piece, so a pointer the sink gets into it is good only during that
    // call.
    std::vector<char> out = std::vector<char>(kPiece);

    ~Codec()
    {
        if (zlibOpen)
            inflateEnd(&zlib);
        if (xzOpen)
            lzma_end(&xz);
    }
};

StreamDecompressor::StreamDecompressor(Sink sink) : m_sink(std::move(sink)) {}

StreamDecompressor::~StreamDecompressor() = default;

bool StreamDecompressor::fail(const QString& error)
{
    m_failed = true;
    m_error = error;
    return false;
}

// An empty piece never reaches the sink, and a piece the sink refuses is still counted in
// m_output.
bool StreamDecompressor::deliver(const char* data, size_t size)
{
    if (size == 0)
        return true;
    m_output += qint64(size);
    if (!m_sink(data, size)) {
        m_stopped = true;
        return false;
    }
    return true;
}

// Returns false both when more bytes are needed and when a decoder cannot start; callers tell the
// two apart by m_failed. A lone 1F waits, 1F 8B is gzip and 1F 00 is plain, while a first byte of
// FD waits for all six magic bytes.
bool StreamDecompressor::decide(bool atEnd)
{
    const auto* head = reinterpret_cast<const unsigned char*>(m_head.constData());
    const qsizetype n = m_head.size();
    if (n >= 2 && head[0] == 0x1F && head[1] == 0x8B) {
        m_format = Format::Gzip;
    } else if (n >= qsizetype(sizeof kXzMagic) && memcmp(head, kXzMagic, sizeof kXzMagic) == 0) {
        m_format = Format::Xz;
    } else if (n >= qsizetype(sizeof kXzMagic) || atEnd || (n >= 1 && head[0] != 0x1F && head[0] != 0xFD)
               || (n >= 2 && head[0] == 0x1F)) {
        m_format = Format::Plain;
    } else {
        return false; // too few bytes to tell
    }
    // Created for plain data too, since run dereferences it before looking at the format.
    m_codec = std::make_unique<Codec>();
    if (m_format == Format::Gzip) {
        // 15 is zlib's largest window; adding 32 makes it detect a gzip or zlib header itself.
        if (inflateInit2(&m_codec->zlib, 15 + 32) != Z_OK)
            return fail(QStringLiteral("cannot start the gzip decoder"));
        m_codec->zlibOpen = true;
    } else if (m_format == Format::Xz) {
        // UINT64_MAX means no memory limit. With LZMA_CONCATENATED the end is reported only under
        // LZMA_FINISH, which run passes when atEnd is set.
        if (lzma_stream_decoder(&m_codec->xz, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK)
            return fail(QStringLiteral("cannot start the xz decoder"));
        m_codec->xzOpen = true;
    }
    return true;
}

bool StreamDecompressor::run(const char* data, size_t size, bool atEnd)
{
    Codec& c = *m_codec;
    if (m_format == Format::Plain)
        return deliver(data, size);
    if (m_format == Format::Gzip) {
        if (c.trailing)
            return true;
        z_stream& z = c.zlib;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = uInt(size);
        while (z.avail_in > 0) {
            // The flag outlives the call, so a member ending exactly at a chunk's edge is handled
            // when the next chunk arrives.
            if (c.memberEnded) {
                // Another member follows, or padding that gzip itself would ignore.
                if (z.next_in[0] != 0x1F) {
                    c.trailing = true;
                    return true;
                }
                inflateReset(&z);
                c.memberEnded = false;
            }
            z.next_out = reinterpret_cast<Bytef*>(c.out.data());
            z.avail_out = uInt(c.out.size());
            const int code = inflate(&z, Z_NO_FLUSH);
            // Delivered before the code is examined, so bytes decoded ahead of an error or the
            // stream's end are not lost.
            if (!deliver(c.out.data(), c.out.size() - z.avail_out))
                return false;
            if (code == Z_STREAM_END) {
                c.memberEnded = true;
            } else if (code == Z_BUF_ERROR && z.avail_in == 0) {
                break;
            } else if (code != Z_OK && code != Z_BUF_ERROR) {
                return fail(QStringLiteral("the gzip data is corrupt (%1)").arg(QString::fromUtf8(z.msg ? z.msg : "")));
            }
        }
        // Output still held in the decoder's window is drained by the next call's inflate.
        if (atEnd && !c.memberEnded && !c.trailing) {
            for (;;) {
                z.next_out = reinterpret_cast<Bytef*>(c.out.data());
                z.avail_out = uInt(c.out.size());
                const int code = inflate(&z, Z_FINISH);
                if (!deliver(c.out.data(), c.out.size() - z.avail_out))
                    return false;
                if (code == Z_STREAM_END) {
                    c.memberEnded = true;
                    break;
                }
                // A full buffer may mean more output is waiting, so the loop goes on; a partly
                // filled one without the stream's end means the input ran out.
                if (z.avail_out != 0)
                    return fail(QStringLiteral("the gzip data is cut short"));
            }
        }
        return true;
    }
    lzma_stream& x = c.xz;
    x.next_in = reinterpret_cast<const uint8_t*>(data);
    x.avail_in = size;
    const lzma_action action = atEnd ? LZMA_FINISH : LZMA_RUN;
    for (;;) {
        x.next_out = reinterpret_cast<uint8_t*>(c.out.data());
        x.avail_out = c.out.size();
        const lzma_ret code = lzma_code(&x, action);
        if (!deliver(c.out.data(), c.out.size() - x.avail_out))
            return false;
        if (code == LZMA_STREAM_END) {
            c.xzEnded = true;
            return true;
        }
        // liblzma answers the first call without progress with LZMA_OK and reports LZMA_BUF_ERROR
        // from the next one, so a cut stream may take an extra round to show.
        if (code == LZMA_BUF_ERROR && atEnd)
            return fail(QStringLiteral("the xz data is cut short"));
        if (code != LZMA_OK && code != LZMA_BUF_ERROR)
            return fail(QStringLiteral("the xz data is corrupt (error %1)").arg(int(code)));
        // Spare room in the buffer shows that nothing more is ready: 600 KiB of pending output
        // leaves as 256, 256 and 88 KiB, and only the last piece ends the loop.
        if (x.avail_in == 0 && x.avail_out != 0 && !atEnd)
            return true;
    }
}

bool StreamDecompressor::feed(const char* data, size_t size)
{
    if (m_failed || m_stopped)
        return false;
    if (m_format == Format::Undecided) {
        m_head.append(data, qsizetype(size));
        if (!decide(false))
            return !m_failed;
        const QByteArray head = std::exchange(m_head, QByteArray());
        return run(head.constData(), size_t(head.size()), false);
    }
    return run(data, size, false);
}

bool StreamDecompressor::finish()
{
    if (m_failed || m_stopped)
        return false;
    if (m_format == Format::Undecided) {
        // Still undecided here are an empty body, a lone 1F, or up to five bytes starting with FD;
        // all become plain.
        decide(true);
        if (m_failed)
            return false;
        const QByteArray head = std::exchange(m_head, QByteArray());
        return run(head.constData(), size_t(head.size()), true);
    }
    return run(nullptr, 0, true);
}
