#pragma once

#include "models/stream_headers.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <memory>
#include <optional>

class AwakeLock;
struct EngineOptions;
class QWidget;

// One selectable audio or subtitle track, as the player screen sees it.
struct EngineTrack
{
    QString id;      // the engine's track id (mpv's track id, as text)
    QString label;   // display label, e.g. "English · en", or "#2" when the track has neither
    bool selected = false;
    QString title;    // the track's own title, as the file gives it (may be empty)
    QString language; // its language code as the file gives it ("ara", "en", ...; may be empty)

    bool operator==(const EngineTrack&) const = default;
};

// How the picture fills the video surface; the picture is always centred on black.
enum class VideoFit
{
    Contain,  // the whole picture, black bars where it does not cover
    Cover,    // fills the surface, cropping what sticks out
    Fill,     // stretched to the surface, aspect ratio ignored
};

// How the subtitle layer draws the current subtitle text.
struct SubtitleStyle
{
    QString fontFamily = QStringLiteral("Cairo");  // falls back through Qt's font matching
    qreal fontSize = 32.0;                         // logical pixels (32 x the subtitle scale)
    qreal lineHeight = 1.4;                        // line distance as a multiple of fontSize
    QColor color = Qt::white;
    QColor background = QColor(0, 0, 0, 0xAA);     // box behind each line
    // Distance of the last line from the bottom edge, in logical pixels; the player raises
    // it above its controls while they show.
    qreal bottomMargin = 24.0;

    bool operator==(const SubtitleStyle&) const = default;
};

// The playback engine: the one component that touches the media. One engine belongs to
// one player screen and lives exactly as long as it.
//
// Threading: UI thread only. Every operation returns without waiting for the player
// core; requests are applied in the order they are made. Signals are emitted on the UI
// thread. position(), duration(), buffering(), playing() and the track lists are plain
// reads of the last reported values.
//
// Lifecycle: created idle and paused; one open() per item shown; dispose() releases
// everything (the destructor disposes too). After dispose() no operation is called.
class PlaybackEngine : public QObject
{
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;

    // Builds an MpvEngine. decoder is "compat" or "software"; audioLang and subLang are the
    // preferred languages already resolved (empty: no preference). awakeLock may be null;
    // it is not owned and must outlive the engine. live: the engine plays live channels, and
    // opens them tuned for a quick first picture.
    static std::unique_ptr<PlaybackEngine> create(const QString& decoder, const QString& audioLang,
                                                  const QString& subLang,
                                                  AwakeLock* awakeLock = nullptr, bool live = false);
    // Resolves the three values from the options: decoder, audioLang, and subLang where the
    // empty text means the interface language and "off" means no preference.
    // Every item plays through the same kind of engine; live only tunes how it opens.
    static std::unique_ptr<PlaybackEngine> create(const EngineOptions& options, bool live,
                                                  AwakeLock* awakeLock = nullptr);

    // True when the address has no "://": a downloaded file's path (no server rebasing).
    static bool isLocalFile(const QString& url);

    explicit PlaybackEngine(QObject* parent = nullptr) : QObject(parent) {}
    ~PlaybackEngine() override = default;

    // Opens the address (replacing whatever plays) and starts playing at once, from start
    // when given, sending the stream's own request headers for this open only (none: the
    // program's User-Agent). Returns as soon as the request is made; failures arrive on
    // errorOccurred().
    virtual void open(QString url, std::optional<Duration> start = std::nullopt, StreamHeaders headers = {}) = 0;
    // Toggles between playing and paused.
    virtual void playOrPause() = 0;
    // Seeks to the absolute position.
    virtual void seek(Duration position) = 0;

    // Current playback position; zero before the first report and right after open().
    virtual Duration position() const = 0;
    // Length of the media; zero until known, and for live streams without a length.
    virtual Duration duration() const = 0;
    // True while playback waits for data: from open() until the first frame, and whenever
    // the cache runs dry.
    virtual bool buffering() const = 0;
    // True while not paused.
    virtual bool playing() const = 0;

    // Real audio / subtitle tracks of the current file, in the player's order.
    virtual QList<EngineTrack> audioTracks() const = 0;
    virtual QList<EngineTrack> subtitleTracks() const = 0;
    // Switches the audio track, waits 300 ms and seeks back to where playback was
    // (switching can make the player jump). Completes after the position is restored.
    virtual QCoro::Task<> selectAudio(EngineTrack track) = 0;
    // Switches the subtitle track; std::nullopt turns subtitles off.
    virtual void selectSubtitle(std::optional<EngineTrack> track) = 0;
    // True when no subtitle track is selected.
    virtual bool subtitlesOff() const = 0;
    // The current subtitle text (mpv "sub-text"); empty when none is shown.
    virtual QString subtitleText() const = 0;

    // The technical figures of the stream-info panel. Keys: "engine" (QString "mpv"),
    // "width", "height" (int, 0 when unknown) always; "fps" (double), "videoCodec"
    // (QString), "videoBitrate" (double, bit/s), "audioCodec" (QString), "audioChannels"
    // (int), "dropped" (int), "decoder" (QString) always present, numbers as an invalid
    // QVariant when unknown; "bandwidth" (double, bit/s) and "bufferMs" (int) only when
    // known. Never fails; reads the player without blocking the UI thread.
    virtual QCoro::Task<QVariantMap> streamInfo() = 0;

    // The video surface showing the picture and the subtitles. Always the same widget:
    // calling view() again only changes its fit and subtitle style. The caller puts it
    // in a layout (taking ownership through the parent); the engine keeps working when
    // the widget goes away first.
    virtual QWidget* view(VideoFit fit, const SubtitleStyle& style) = 0;

    // Writes what plays from now on into the file at path as the engine receives it
    // (remuxed, not the server's bytes); an empty path stops. Engines that cannot do nothing.
    virtual void setRecordFile(const QString& path) { (void)path; }

    // Releases the player and its video output. Idempotent; the destructor calls it.
    virtual void dispose() = 0;

signals:
    // One event whenever position, duration, play state, buffering, the track list or the
    // selected tracks change.
    void changed();
    // One event per error the player reports (the text is not passed on).
    void errorOccurred();
    // The first frame of the file from the latest open() is shown (playback started or
    // restarted at the start offset). Once per open().
    void firstFrame();
    // The first picture of the file from the latest open() is on the screen. It can come
    // before firstFrame(): a live channel's picture is shown while its sound is still on
    // its way. Once per open(), for a file whose video is shown in a view.
    void pictureShown();
    // The current subtitle text changed (see subtitleText()).
    void subtitleTextChanged(const QString& text);
    // The input of the file from the latest open() ended after its first frame: the server
    // closed or reset the connection, or the whole file has been read. What is buffered
    // still plays. Once per open().
    void inputEnded();
    // Playback reached the end of what the latest open() received; the last frame stays on
    // screen. Once per open() and end (a seek back and a second end report it again).
    void ended();
};
