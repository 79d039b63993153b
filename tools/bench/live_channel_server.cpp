/*
 * Imitates live channels over loopback HTTP: MPEG-TS files sent in an endless loop at the pace of
 * their own clock, and an HLS playlist whose window slides over a set of segment files. The
 * channels are added first; start() then gives each a start time in the past and opens the port,
 * after which the threads read the channel data without a lock. Each connection has its own thread
 * in serve(). Where a channel stands follows from nowNs() and its start time alone, so every
 * client sees the same moment. Keyframes sent are logged under m_mutex, and keyframeSentAfter()
 * searches that log.
 */
#include "live_channel_server.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// MPEG-TS is a row of packets of this fixed size, so packet i starts at byte i * 188.
constexpr size_t kPacket = 188;
// The number of segments listed in the playlist at one time.
constexpr int kHlsWindow = 5;

// Repeats send until everything is out, as it may accept only a part. False means the peer is gone
// or the socket was shut down; MSG_NOSIGNAL keeps that from raising SIGPIPE.
bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool sendAll(int fd, const QByteArray& bytes)
{
    return sendAll(fd, bytes.constData(), size_t(bytes.size()));
}

// A negative length means a body without a known end: no Content-Length is sent and the client
// reads until the connection closes, so the caller has to close it afterwards.
QByteArray head(int status, const char* type, qsizetype length)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Not Found")
                      + "\r\nContent-Type: " + type + "\r\nCache-Control: no-cache";
    if (length >= 0)
        text += "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: keep-alive";
    else
        text += "\r\nConnection: close";
    return text + "\r\n\r\n";
}

}  // namespace

LiveChannelServer::LiveChannelServer() = default;

LiveChannelServer::~LiveChannelServer()
{
    m_stopping = true;
    if (m_listen >= 0) {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
    }
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The workers are moved out and joined without the lock, because a worker may be waiting for
    // m_mutex in noteKeyframe(); joining it under the lock would deadlock. The acceptor is already
    // joined, so no new worker can appear.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
        workers.swap(m_workers);
    }
    for (std::thread& t : workers)
        t.join();
}

// A monotonic clock, so changes to the system time do not move the channels. Times passed in by
// callers have to come from the same clock.
int64_t LiveChannelServer::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool LiveChannelServer::addTsChannel(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "live-zap: cannot read %s\n", qPrintable(path));
        return false;
    }
    auto channel = std::make_unique<TsChannel>();
    channel->data = file.readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(channel->data.constData());
    // Bytes after the last whole packet are ignored: 1000 bytes give 5 packets.
    const size_t count = size_t(channel->data.size()) / kPacket;

    // The PCR is carried by the video stream (ffmpeg's muxer puts it there): its keyframes
    // are the PES starts with the random access indicator.
    int pcrPid = -1;
    int64_t firstPcr = -1;
    int64_t lastPcr = -1;
    channel->times.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes + i * kPacket;
        if (p[0] != 0x47) {
            std::fprintf(stderr, "live-zap: %s is not an MPEG-TS file\n", qPrintable(path));
            return false;
        }
        // The packet identifier is 13 bits over two bytes: 0x41 0x00 gives 0x100, and the 0x40 bit
        // of the first byte marks the start of a unit.
        const int pid = ((p[1] & 0x1f) << 8) | p[2];
        const bool unitStart = p[1] & 0x40;
        // The adaptation field is present for control values 2 and 3, so testing the bit worth 2
        // covers both. A field length of 0 means that not even the flags byte follows.
        const bool adaptation = (p[3] >> 4) & 2;
        if (adaptation && p[4] > 0) {
            const uint8_t flags = p[5];
            // The PCR needs 7 bytes of field: one of flags and six of clock.
            if ((flags & 0x10) && p[4] >= 7) {
                // Puts together the 33-bit base, which counts at 90 kHz, and leaves out the finer
                // extension. Bytes 00 00 2B F2 00 give 22500, which is 0.25 s.
                const int64_t pcr = (int64_t(p[6]) << 25) | (int64_t(p[7]) << 17) | (int64_t(p[8]) << 9)
                                    | (int64_t(p[9]) << 1) | (p[10] >> 7);
                // The first stream seen with a PCR sets the clock for the whole file; a PCR on
                // another stream is ignored.
                if (pcrPid < 0)
                    pcrPid = pid;
                if (pid == pcrPid) {
                    if (firstPcr < 0)
                        firstPcr = pcr;
                    lastPcr = pcr;
                }
            }
            // Checked after the PCR, so a keyframe whose own packet carries the first PCR is
            // counted. Indexes are added in rising order, which the binary search in streamTs()
            // needs.
            if ((flags & 0x40) && unitStart && pid == pcrPid)
                channel->keyframes.push_back(i);
        }
        // A packet takes the time of the latest PCR before or in it, so times rise in steps: with
        // a first PCR of 63000, one of 70200 gives 0.08 s to all packets up to the next. The
        // search in streamTs() needs these times never to fall, so the PCR in the file must not
        // jump back.
        channel->times[i] = lastPcr < 0 ? 0.0 : double(lastPcr - firstPcr) / 90000.0;
    }
    // A file without a PCR also ends here, since no keyframe is recorded until the clock's stream
    // is known.
    if (channel->keyframes.size() < 4 || channel->times.empty()) {
        std::fprintf(stderr, "live-zap: %s has no PCR or too few keyframes\n", qPrintable(path));
        return false;
    }
    // One frame past the last PCR, so the loop keeps its pace.
    channel->duration = channel->times.back() + 0.04;
    m_ts.push_back(std::move(channel));
    return true;
}

bool LiveChannelServer::setHlsChannel(const QString& dir, double segmentSeconds)
{
    m_hlsDir = dir;
    m_hlsSegmentSeconds = segmentSeconds;
    m_hlsFiles = 0;
    // Counts seg_000.ts, seg_001.ts and so on up to the first gap; files after a gap are not used.
    // More files than the window holds means that one playlist does not name the same file twice.
    while (QFile::exists(QStringLiteral("%1/seg_%2.ts").arg(dir).arg(m_hlsFiles, 3, 10, QLatin1Char('0'))))
        ++m_hlsFiles;
    if (m_hlsFiles < kHlsWindow + 1) {
        std::fprintf(stderr, "live-zap: too few HLS segments in %s\n", qPrintable(dir));
        return false;
    }
    return true;
}

bool LiveChannelServer::start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 32) != 0) {
        std::fprintf(stderr, "live-zap: cannot listen on 127.0.0.1\n");
        return false;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);

    // Every channel started some time ago, each at its own point.
    const int64_t now = nowNs();
    // The first channel is 3.0 s into its loop, the second 5.7 s and the third 8.4 s.
    for (size_t i = 0; i < m_ts.size(); ++i)
        m_ts[i]->epochNs = now - int64_t((3.0 + 2.7 * double(i)) * 1e9);
    // Starts far enough back for a full window: with 2 s segments the clock stands at 14.7 s, so
    // segment 6 is the newest complete one and the list runs from 2 to 6.
    m_hlsEpochNs = now - int64_t((kHlsWindow + 2) * m_hlsSegmentSeconds * 1e9) - 700'000'000;
    // Started last, because its workers read the start times set above.
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

// Finds the first moment, not before the given one, at which the looping channel sends streamTime.
// With a 20 s loop and 47 s elapsed, second 8 comes at 48 s in the current pass, while second 5
// has gone by at 45 s and comes next at 65 s.
int64_t LiveChannelServer::nextTimeAt(int index, double streamTime, int64_t notBeforeNs) const
{
    const TsChannel& channel = *m_ts.at(size_t(index));
    const double elapsed = double(notBeforeNs - channel.epochNs) / 1e9;
    double loops = std::floor(elapsed / channel.duration);
    if (loops * channel.duration + streamTime < elapsed)
        loops += 1;
    return channel.epochNs + int64_t((loops * channel.duration + streamTime) * 1e9);
}

std::optional<LiveChannelServer::Join> LiveChannelServer::keyframeSentAfter(int channel, int64_t sinceNs,
                                                                           const QByteArray& agent,
                                                                           bool exclude) const
{
    std::lock_guard lock(m_mutex);
    for (const KeyframeSent& sent : m_keyframes) {
        // With exclude false the agent text has to occur in the client's User-Agent, with exclude
        // true it must not. The first match in logging order wins.
        if (sent.channel == channel && sent.requestedNs >= sinceNs && sent.agent.contains(agent) != exclude)
            return Join{sent.requestedNs, sent.sentNs};
    }
    return std::nullopt;
}

void LiveChannelServer::noteKeyframe(int channel, const QByteArray& agent, int64_t requestedNs, int64_t sentNs)
{
    std::lock_guard lock(m_mutex);
    m_keyframes.push_back({channel, agent, requestedNs, sentNs});
}

void LiveChannelServer::acceptLoop()
{
    while (!m_stopping) {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        std::lock_guard lock(m_mutex);
        m_clients.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

void LiveChannelServer::serve(int fd)
{
    std::string buffer;
    char chunk[4096];
    while (!m_stopping) {
        size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            buffer.append(chunk, size_t(n));
        }
        // Taken as soon as the head is complete, before any parsing, so the work of answering
        // counts as time after the request.
        const int64_t requested = nowNs();
        const std::string request = buffer.substr(0, end);
        buffer.erase(0, end + 4);
        const size_t sp1 = request.find(' ');
        const size_t sp2 = request.find(' ', sp1 + 1);
        std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
        path = path.substr(0, path.find('?'));
        QByteArray agent;
        for (const QByteArray& line : QByteArray::fromStdString(request).split('\n')) {
            // The header name has 11 characters with its colon; trimmed() also drops the carriage
            // return that splitting at line feeds leaves behind.
            if (line.toLower().startsWith("user-agent:"))
                agent = line.mid(11).trimmed();
        }

        int channel = -1;
        if (std::sscanf(path.c_str(), "/ts/%d.ts", &channel) == 1 && channel >= 0 && channel < int(m_ts.size())) {
            streamTs(fd, channel, agent, requested);
            break;  // a live stream ends its connection
        }
        QByteArray reply;
        if (path == "/hls/live.m3u8") {
            // The playlist and the segment check below use the request's time, so one request sees
            // one state of the channel.
            const QByteArray body = hlsPlaylist(requested);
            reply = head(200, "application/vnd.apple.mpegurl", body.size()) + body;
        } else if (long long segment = -1;
                   std::sscanf(path.c_str(), "/hls/seg_%lld.ts", &segment) == 1 && segment >= 0
                   && segment <= hlsNewestSegment(requested)) {
            // Segment numbers rise without end while the files repeat: with 10 files, segment 27
            // is read from seg_007.ts. A segment that is not complete yet gets a 404.
            QFile file(QStringLiteral("%1/seg_%2.ts").arg(m_hlsDir).arg(segment % m_hlsFiles, 3, 10, QLatin1Char('0')));
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray body = file.readAll();
                // Each segment request adds an entry, unlike a TS connection, which logs only its
                // first keyframe.
                noteKeyframe(kHls, agent, requested, nowNs());
                reply = head(200, "video/mp2t", body.size()) + body;
            }
        }
        if (reply.isEmpty())
            reply = head(404, "text/plain", 0);
        if (!sendAll(fd, reply))
            break;
    }
    ::close(fd);
}

bool LiveChannelServer::streamTs(int fd, int index, const QByteArray& agent, int64_t requestedNs)
{
    const TsChannel& channel = *m_ts[size_t(index)];
    if (!sendAll(fd, head(200, "video/mp2t", -1)))
        return false;

    // Join where the channel's clock stands now, at a packet boundary.
    const int64_t now = nowNs();
    const double elapsed = double(now - channel.epochNs) / 1e9;
    // With a 20 s loop and 47.3 s elapsed this is pass 2 at 7.3 s. If no packet is that late,
    // packet equals count and the loop below goes on to the next pass.
    int64_t loop = int64_t(std::floor(elapsed / channel.duration));
    const double position = elapsed - double(loop) * channel.duration;
    size_t packet = size_t(std::lower_bound(channel.times.begin(), channel.times.end(), position) - channel.times.begin());
    const size_t count = channel.times.size();
    bool keyframeSent = false;
    // The join is usually between keyframes, so the client first gets packets it cannot show; this
    // is the first keyframe it can start from.
    auto nextKeyframe = std::lower_bound(channel.keyframes.begin(), channel.keyframes.end(), packet);

    while (!m_stopping) {
        if (packet >= count) {
            // The file is sent again unchanged, so the clock inside the stream jumps back at each
            // pass.
            packet = 0;
            ++loop;
            nextKeyframe = channel.keyframes.begin();
        }
        // Everything due now goes out in one write, the way a paced server sends.
        const int64_t due = channel.epochNs + int64_t((double(loop) * channel.duration + channel.times[packet]) * 1e9);
        int64_t wait = due - nowNs();
        while (wait > 0 && !m_stopping) {
            // Sleeps at most 50 ms at a time, so that a stop is noticed soon: a wait of 120 ms
            // becomes 50, 50 and 20.
            std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<int64_t>(wait, 50'000'000)));
            wait = due - nowNs();
        }
        // The run covers all packets sharing this one's time, that is, up to the next PCR.
        size_t last = packet + 1;
        while (last < count && channel.times[last] <= channel.times[packet])
            ++last;
        if (!keyframeSent && nextKeyframe != channel.keyframes.end() && *nextKeyframe < last) {
            keyframeSent = true;
            // Logged before the write, so a client that reads slowly does not shift the recorded
            // time.
            noteKeyframe(index, agent, requestedNs, nowNs());
        }
        if (!sendAll(fd, channel.data.constData() + packet * kPacket, (last - packet) * kPacket))
            return false;
        packet = last;
    }
    return true;
}

int64_t LiveChannelServer::hlsNewestSegment(int64_t now) const
{
    // Segment k is complete once the clock has passed its end.
    return int64_t(std::floor(double(now - m_hlsEpochNs) / 1e9 / m_hlsSegmentSeconds)) - 1;
}

QByteArray LiveChannelServer::hlsPlaylist(int64_t now) const
{
    const int64_t newest = hlsNewestSegment(now);
    const int64_t first = newest - kHlsWindow + 1;
    QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:"
                      + QByteArray::number(int(std::ceil(m_hlsSegmentSeconds))) + "\n#EXT-X-MEDIA-SEQUENCE:"
                      + QByteArray::number(first) + "\n";
    for (int64_t k = first; k <= newest; ++k) {
        // The first file follows the last one here, so its timestamps start over; the tag tells
        // the player to expect that.
        if (k > 0 && k % m_hlsFiles == 0)
            text += "#EXT-X-DISCONTINUITY\n";
        // The name is relative to the playlist's own path and carries the rising number without
        // padding; serve() maps it to a file.
        text += "#EXTINF:" + QByteArray::number(m_hlsSegmentSeconds, 'f', 3) + ",\nseg_" + QByteArray::number(k)
                + ".ts\n";
    }
    return text;
}
