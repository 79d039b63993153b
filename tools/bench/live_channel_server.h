#pragma once

// Live channels on 127.0.0.1 for the zapping benchmark, served the way an IPTV head-end
// serves them: every channel runs on its own clock whether anyone watches or not.
//
// - MPEG-TS channels (/ts/<n>.ts): a connection joins at the channel's current point, at a
//   188-byte packet boundary and usually in the middle of a GOP, and receives the packets
//   paced at real time by the stream's PCR, with no burst and no Content-Length. The file
//   loops.
// - One HLS channel (/hls/live.m3u8): a sliding window of five 2-second segments that
//   grows by one segment every 2 seconds; the segments are served whole.
//
// For every connection the server notes when the first keyframe after the join went out
// (for HLS, when the first segment's first byte did: segments start with a keyframe). That
// is the floor of a channel switch: nothing can be shown before it.
//
// Threading: one thread accepts, one thread per connection; all public calls are
// thread-safe. Times are std::chrono::steady_clock nanoseconds.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class LiveChannelServer
{
public:
    // One MPEG-TS file indexed by packet: the PCR time of every packet (seconds from the
    // first PCR) and the packets that open a video keyframe (random access indicator set on
    // the PCR stream's PES start).
    struct TsChannel
    {
        QByteArray data;
        std::vector<double> times;
        std::vector<size_t> keyframes;
        double duration = 0;
        int64_t epochNs = 0;  // when the channel's clock was at 0
    };

    LiveChannelServer();
    ~LiveChannelServer();
    LiveChannelServer(const LiveChannelServer&) = delete;
    LiveChannelServer& operator=(const LiveChannelServer&) = delete;

    // Adds a TS channel from a file; false (with a message on stderr) when it is not a TS
    // file with PCRs and keyframes. Call before start().
    bool addTsChannel(const QString& path);
    // Sets the HLS channel: segments seg_000.ts ... of segmentSeconds each in dir.
    bool setHlsChannel(const QString& dir, double segmentSeconds);
    // Listens on a free port of 127.0.0.1; the channels' clocks start now, each at a
    // different point.
    bool start();
    quint16 port() const { return m_port; }

    int tsChannelCount() const { return int(m_ts.size()); }
    const TsChannel& tsChannel(int index) const { return *m_ts.at(size_t(index)); }
    // The steady-clock time at which channel index's clock next stands at the given stream
    // time (seconds into its file), at or after notBeforeNs.
    int64_t nextTimeAt(int index, double streamTime, int64_t notBeforeNs) const;

    // Channel ids for the keyframe log: the TS channels are 0..n-1, the HLS channel is -1.
    static constexpr int kHls = -1;
    struct Join
    {
        int64_t requestedNs = 0;  // the request arrived
        int64_t keyframeNs = 0;   // its first keyframe went out
    };
    // The first connection (or, for HLS, the first segment) requested for channel at or
    // after sinceNs by a client whose User-Agent contains agent (or, with exclude, does not)
    // whose first keyframe went out; empty when none did yet.
    std::optional<Join> keyframeSentAfter(int channel, int64_t sinceNs, const QByteArray& agent,
                                          bool exclude = false) const;

    static int64_t nowNs();

private:
    struct KeyframeSent
    {
        int channel;
        QByteArray agent;
        int64_t requestedNs;
        int64_t sentNs;
    };

    void acceptLoop();
    void serve(int fd);
    bool streamTs(int fd, int index, const QByteArray& agent, int64_t requestedNs);
    QByteArray hlsPlaylist(int64_t now) const;
    int64_t hlsNewestSegment(int64_t now) const;
    void noteKeyframe(int channel, const QByteArray& agent, int64_t requestedNs, int64_t sentNs);

    std::vector<std::unique_ptr<TsChannel>> m_ts;
    QString m_hlsDir;
    int m_hlsFiles = 0;
    double m_hlsSegmentSeconds = 2;
    int64_t m_hlsEpochNs = 0;

    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_workers;
    std::vector<KeyframeSent> m_keyframes;
};
