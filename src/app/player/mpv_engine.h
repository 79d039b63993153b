#pragma once

#include "player/playback_engine.h"

#include <QHash>
#include <QPointer>
#include <QSize>
#include <QVariant>
#include <coroutine>
#include <cstdint>
#include <map>
#include <set>
#include <memory>

struct mpv_handle;
struct MpvLibrary;
struct mpv_event;
class VideoWidget;

// How an MpvEngine is set up beyond the user's settings.
struct MpvEngineOptions
{
    // mpv's "ao"; empty takes the environment variable CORVEL_MPV_AO, and when that is
    // unset too, mpv's default output. Headless runs need "null" (without an audio
    // output mpv drops the audio tracks from the track list).
    QString audioOutput;
    // Decode video without a view: "vo" "null" with "vid" "auto" from the start, for
    // tests and benchmarks that need video figures but show no picture.
    bool videoWithoutView = false;
    // mpv's "cache-dir"; empty means "mpv" under the user's cache directory.
    QString cacheDir;
    // The engine plays live channels: every open is tuned for a quick first picture of a
    // stream joined mid-way (see MpvEngine::openOptions()).
    bool live = false;
};

// The playback engine on libmpv: one mpv core per engine, rendered through mpv's render
// API into a VideoWidget (created with the engine, shown by whoever calls view()).
//
// Threading: UI thread only. The engine makes no blocking libmpv call on the UI thread
// (which is also the render thread): commands, property writes and reads are the
// asynchronous forms, and mpv's wakeup callback only posts a queued call that drains the
// event queue. The core itself is destroyed on a worker thread after the render context
// has been freed.
class MpvEngine : public PlaybackEngine
{
    Q_OBJECT

public:
    using Options = MpvEngineOptions;

    // decoder: "software" creates the video output without hardware acceleration; anything
    // else ("compat") with it. audioLang / subLang: preferred languages ("ar", "en", any
    // other code used as is; empty sets no preference). awakeLock may be null (not owned).
    MpvEngine(const QString& decoder, const QString& audioLang, const QString& subLang,
              AwakeLock* awakeLock = nullptr, Options options = {});
    ~MpvEngine() override;

    // False when libmpv could not be loaded or created; the engine then reports an error
    // on open().
    bool isValid() const { return m_mpv != nullptr; }

    void open(QString url, std::optional<Duration> start = std::nullopt, StreamHeaders headers = {}) override;
    void playOrPause() override;
    void seek(Duration position) override;
    // Pauses (does nothing when paused already).
    void pause();

    Duration position() const override { return m_position; }
    Duration duration() const override { return m_duration; }
    bool buffering() const override { return m_loading || m_pausedForCache; }
    bool playing() const override { return !m_paused; }

    QList<EngineTrack> audioTracks() const override { return tracksOfType(QStringLiteral("audio")); }
    QList<EngineTrack> subtitleTracks() const override { return tracksOfType(QStringLiteral("sub")); }
    QCoro::Task<> selectAudio(EngineTrack track) override;
    void selectSubtitle(std::optional<EngineTrack> track) override;
    bool subtitlesOff() const override;
    QString subtitleText() const override { return m_subText; }

    QCoro::Task<QVariantMap> streamInfo() override;
    QWidget* view(VideoFit fit, const SubtitleStyle& style) override;
    void setRecordFile(const QString& path) override;
    void dispose() override;

    // Reads an mpv property as text without blocking; any failure gives the empty text.
    QCoro::Task<QString> readProperty(QString name);

    // The stream-info map from the video size and the texts of the mpv properties read
    // ("container-fps", "estimated-vf-fps", ..., "hwdec-current"; a failed read is the
    // empty text). Numbers that do not parse become absent values, never errors.
    static QVariantMap streamInfoFrom(QSize videoSize, const QHash<QString, QString>& texts);
    // The display label of a track: title and language without empty values and
    // duplicates, joined by " · "; "#" + id when nothing is left.
    static QString trackLabel(const QString& id, const QString& title, const QString& language);
    // The "alang"/"slang" value for a language code: "ar" -> "ar,ara,arabic",
    // "en" -> "en,eng,english", anything else unchanged.
    static QString languagePreference(const QString& code);
    // The per-file options of an open, in order: the User-Agent (the stream's, else the
    // program's), the stream's Referer and other header fields when it has them, the start
    // offset when start (mpv's seconds text) is not empty, and for a live engine the options
    // that shorten a channel switch.
    static QList<std::pair<QByteArray, QByteArray>> openOptions(bool live, const QByteArray& start,
                                                                const StreamHeaders& headers = {});
    bool live() const { return m_live; }
    // Whether an mpv log message of level "error" from module is a failure of the media
    // (reported on errorOccurred()).
    static bool isFailure(const QByteArray& module, const QByteArray& text);
    // True when the video output is created with hardware acceleration (decoder "compat").
    bool hardwareAcceleration() const { return m_hardwareAcceleration; }

    // For the VideoWidget: the core (null after dispose), switching the core's video output
    // to the render context the widget has just created, and the fit of the picture.
    mpv_handle* handle() const { return m_mpv; }
    void attachOutput();
    void applyFit(VideoFit fit);
    // Whether the next new picture the view puts up is the latest file's first: the file
    // has started, its video output is set up, and no picture of it was shown yet. And the
    // view's word that it has just put such a picture on the screen.
    bool awaitingPicture() const { return m_awaitingPicture && m_videoConfigured; }
    void notePictureShown();

private:
    struct Track
    {
        qint64 id = 0;
        QString type;
        QString title;
        QString lang;
        bool selected = false;
        bool operator==(const Track&) const = default;
    };

    // One request whose reply is awaited; completed by the event loop or by dispose().
    struct Pending
    {
        bool done = false;
        int error = 0;
        QString text;
        std::coroutine_handle<> waiter;
    };
    struct ReplyAwaiter
    {
        std::shared_ptr<Pending> pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
        std::shared_ptr<Pending> await_resume() const noexcept { return pending; }
    };

    void setOption(const char* name, const QString& value);
    void setPropertyAsync(const char* name, const QString& value, uint64_t id = 0);
    void commandAsync(const QStringList& args, uint64_t id = 0);
    ReplyAwaiter trackReply(uint64_t& id);
    void completeRequest(uint64_t id, int error, const QString& text);
    void completeAll();

    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void onProperty(const char* name, int format, void* data);
    void onLog(const char* prefix, const char* level, const char* text);
    void setLoading(bool loading);
    void reportInputEnd();
    QList<EngineTrack> tracksOfType(const QString& type) const;

    const MpvLibrary* m_api = nullptr;  // set whenever m_mpv is
    mpv_handle* m_mpv = nullptr;
    bool m_disposed = false;
    bool m_hardwareAcceleration = true;
    bool m_videoWithoutView = false;
    bool m_live = false;
    AwakeLock* m_awakeLock = nullptr;
    // The video output bound to this core; set once, the widget may be deleted by its
    // parent before the engine.
    QPointer<VideoWidget> m_controller;
    bool m_controllerMade = false;

    Duration m_position{0};
    Duration m_duration{0};
    bool m_paused = true;
    bool m_pausedForCache = false;
    bool m_loading = false;
    int m_pendingOpens = 0;        // loadfile requests whose file has not started yet
    bool m_awaitingFrame = false;  // the latest file started and has shown no frame yet
    bool m_frameShown = false;     // the latest file has shown its first frame
    bool m_awaitingPicture = false;  // the latest file started, no open since, no picture of it shown
    bool m_videoConfigured = false;  // the video output was set up for the latest file
    bool m_inputEof = false;       // the demuxer of the latest file reached the end of its input
    bool m_inputEndReported = false;
    bool m_atEnd = false;          // playback stands at the end of the latest file
    QList<Track> m_trackList;
    QString m_subText;
    QSize m_videoSize;

    uint64_t m_nextReplyId = 1;
    std::map<uint64_t, std::shared_ptr<Pending>> m_pending;
    std::set<uint64_t> m_openReplies;  // reply ids of loadfile commands not answered yet
    // The last loadfile's reply id and, once answered, its playlist entry: opens replaced
    // before they started never start, so only the last one's start makes it current.
    uint64_t m_lastOpenReply = 0;
    int64_t m_lastOpenEntry = -1;
};
