#include "player/mpv_engine.h"

#include "platform/awake_lock.h"
#include "player/video_widget.h"
#include "services/network_context.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThreadPool>
#include <vector>
#include <clocale>
#include "player/mpv_library.h"

namespace {

Q_LOGGING_CATEGORY(lcMpv, "corvel.mpv", QtWarningMsg)

// libavformat's options for every open.
#define CORVEL_LAVF_OPTIONS \
    "seg_max_retry=5,strict=experimental,allowed_extensions=ALL," \
    "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]"
constexpr auto kLavfOptions = CORVEL_LAVF_OPTIONS;

// Options in force for every engine, set before the core is initialised.
const char* const kFixedOptions[][2] = {
    {"idle", "yes"},
    {"pause", "yes"},
    {"keep-open", "yes"},
    {"audio-display", "no"},
    // Longer than the player's own watchdogs (45 s before the first frame, 15 s after):
    // a server that takes 10 s to send its first byte still plays, and a silent one is
    // the stall watchdog's to handle.
    {"network-timeout", "60"},
    {"scale", "bilinear"},
    {"dscale", "bilinear"},
    {"dither", "no"},
    {"cache", "yes"},
    {"cache-on-disk", "yes"},
    {"hr-seek", "yes"},
    {"hr-seek-framedrop", "no"},
    {"correct-downscaling", "no"},
    {"linear-downscaling", "no"},
    {"sigmoid-upscaling", "no"},
    {"hdr-compute-peak", "no"},
    {"subs-fallback", "yes"},
    {"subs-with-matching-audio", "yes"},
    {"osc", "no"},
    {"osd-level", "0"},
    {"demuxer-max-bytes", "33554432"},
    {"demuxer-max-back-bytes", "33554432"},
    {"demuxer-lavf-o", kLavfOptions},
    // mpv draws no subtitles: the view draws "sub-text" itself.
    {"sub-ass", "no"},
    {"sub-visibility", "no"},
    {"secondary-sub-visibility", "no"},
};

// Per-file options of a live channel's open (see openOptions()). A channel is joined
// wherever its server stands, usually in the middle of a GOP: nothing can be shown before
// the next keyframe, and these keep the player from waiting longer than that.
const char* const kLiveOpenOptions[][2] = {
    // The stream analysis ends once every stream's codec is known. Without these it also
    // counts 20 frames to guess the frame rate (up to 0.8 s of a live stream after the
    // keyframe) and waits up to 5 s of stream for a track that sends nothing (a subtitle
    // track between subtitles); one second covers a 2-second GOP joined half-way.
    {"demuxer-lavf-o", CORVEL_LAVF_OPTIONS ",fpsprobesize=0"},
    {"demuxer-lavf-analyzeduration", "1"},
    // Playback starts on the first decoded frame instead of one frame later.
    {"video-latency-hacks", "yes"},
    // Decoder threads work on slices of one picture, not on several pictures at once:
    // frame threads hold the first picture back until as many frames as threads have
    // arrived (two more at mpv's default of cores + 1), which a live stream delivers at its
    // frame rate.
    {"vd-lavc-o", "thread_type=slice"},
};

// Properties observed for the whole life of the core.
const std::pair<const char*, mpv_format> kObserved[] = {
    {"pause", MPV_FORMAT_FLAG},
    {"time-pos", MPV_FORMAT_DOUBLE},
    {"duration", MPV_FORMAT_DOUBLE},
    {"playlist-playing-pos", MPV_FORMAT_INT64},
    {"volume", MPV_FORMAT_DOUBLE},
    {"speed", MPV_FORMAT_DOUBLE},
    {"core-idle", MPV_FORMAT_FLAG},
    {"paused-for-cache", MPV_FORMAT_FLAG},
    {"demuxer-cache-time", MPV_FORMAT_DOUBLE},
    // Its "eof" tells when a stream's input has ended (a live connection that closed).
    {"demuxer-cache-state", MPV_FORMAT_NODE},
    {"cache-buffering-state", MPV_FORMAT_INT64},
    {"audio-params", MPV_FORMAT_NODE},
    {"audio-bitrate", MPV_FORMAT_DOUBLE},
    {"audio-device", MPV_FORMAT_STRING},
    {"audio-device-list", MPV_FORMAT_NODE},
    {"video-params", MPV_FORMAT_NODE},
    {"track-list", MPV_FORMAT_NODE},
    {"eof-reached", MPV_FORMAT_FLAG},
    {"idle-active", MPV_FORMAT_FLAG},
    {"sub-text", MPV_FORMAT_STRING},
    {"secondary-sub-text", MPV_FORMAT_STRING},
};

QVariant parseDouble(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && qIsFinite(value) ? QVariant(value) : QVariant();
}

QVariant parseInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok)
        return value;
    // mpv prints some counters as floating-point text.
    const QVariant d = parseDouble(text);
    return d.isValid() ? QVariant(int(qRound(d.toDouble()))) : QVariant();
}

QString secondsText(std::chrono::milliseconds ms)
{
    return QString::number(double(ms.count()) / 1000.0, 'f', 3);
}

void wakeup(void* context)
{
    // Runs on an mpv thread: only hand over to the UI thread.
    QMetaObject::invokeMethod(static_cast<MpvEngine*>(context), "drainEvents", Qt::QueuedConnection);
}

}  // namespace

MpvEngine::MpvEngine(const QString& decoder, const QString& audioLang, const QString& subLang,
                     AwakeLock* awakeLock, Options options)
    : m_hardwareAcceleration(decoder != QLatin1String("software"))
    , m_videoWithoutView(options.videoWithoutView)
    , m_live(options.live)
    , m_awakeLock(awakeLock)
{
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    m_api = MpvLibrary::get();
    if (!m_api) {
        qCWarning(lcMpv) << MpvLibrary::loadError();
        return;
    }
    m_mpv = m_api->create();
    if (!m_mpv) {
        qCWarning(lcMpv) << "mpv_create failed";
        return;
    }

    for (const auto& option : kFixedOptions)
        setOption(option[0], QString::fromLatin1(option[1]));

    QString cacheDir = options.cacheDir;
    if (cacheDir.isEmpty())
        cacheDir = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                   + QStringLiteral("/corvel-player/mpv");
    QDir().mkpath(cacheDir);
    setOption("cache-dir", cacheDir);

    // No video until a render context exists; the video output is attached by the view.
    setOption("vo", QStringLiteral("null"));
    setOption("vid", options.videoWithoutView ? QStringLiteral("auto") : QStringLiteral("no"));

    // Hardware acceleration of the video output. "hwdec" is "auto" in both modes; what
    // "software" changes is the output: it is created without any hardware interop
    // ("gpu-hwdec-interop" "no", and the render context gets no native display), so no
    // decoder can hand frames to the renderer on the GPU and video is decoded in software
    // (at most a copy-back decoder, which lands in system memory like a software one).
    setOption("gpu-hwdec-interop", m_hardwareAcceleration ? QStringLiteral("auto") : QStringLiteral("no"));

    QString ao = options.audioOutput;
    if (ao.isEmpty())
        ao = qEnvironmentVariable("CORVEL_MPV_AO");
    if (!ao.isEmpty())
        setOption("ao", ao);

    if (!audioLang.isEmpty())
        setOption("alang", languagePreference(audioLang));
    if (!subLang.isEmpty())
        setOption("slang", languagePreference(subLang));

    for (const auto& [name, format] : kObserved)
        m_api->observe_property(m_mpv, 0, name, format);
    m_api->request_log_messages(m_mpv, "error");
    m_api->set_wakeup_callback(m_mpv, wakeup, this);

    if (m_api->initialize(m_mpv) < 0) {
        qCWarning(lcMpv) << "mpv_initialize failed";
        m_api->set_wakeup_callback(m_mpv, nullptr, nullptr);
        m_api->terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
}

MpvEngine::~MpvEngine()
{
    dispose();
}

QString MpvEngine::languagePreference(const QString& code)
{
    if (code == QLatin1String("ar"))
        return QStringLiteral("ar,ara,arabic");
    if (code == QLatin1String("en"))
        return QStringLiteral("en,eng,english");
    return code;
}

QString MpvEngine::trackLabel(const QString& id, const QString& title, const QString& language)
{
    QStringList parts;
    for (const QString& part : {title, language}) {
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    }
    if (parts.isEmpty())
        return QLatin1Char('#') + id;
    return parts.join(QStringLiteral(" \u00B7 "));
}

void MpvEngine::setOption(const char* name, const QString& value)
{
    const int rc = m_api->set_option_string(m_mpv, name, value.toUtf8().constData());
    // Options newer than the installed libmpv (e.g. "subs-fallback" before mpv 0.36) are
    // left out; the player works without them.
    if (rc == MPV_ERROR_OPTION_NOT_FOUND)
        qCDebug(lcMpv) << "option" << name << "not known to this libmpv";
    else if (rc < 0)
        qCWarning(lcMpv) << "option" << name << "rejected:" << m_api->error_string(rc);
}

void MpvEngine::setPropertyAsync(const char* name, const QString& value, uint64_t id)
{
    if (!m_mpv)
        return;
    QByteArray bytes = value.toUtf8();
    char* data = bytes.data();
    const int rc = m_api->set_property_async(m_mpv, id, name, MPV_FORMAT_STRING, &data);
    if (rc < 0 && id)
        completeRequest(id, rc, {});
}

void MpvEngine::commandAsync(const QStringList& args, uint64_t id)
{
    if (!m_mpv)
        return;
    QList<QByteArray> bytes;
    for (const QString& arg : args)
        bytes.append(arg.toUtf8());
    std::vector<const char*> argv;
    for (const QByteArray& b : bytes)
        argv.push_back(b.constData());
    argv.push_back(nullptr);
    const int rc = m_api->command_async(m_mpv, id, argv.data());
    if (rc < 0 && id)
        completeRequest(id, rc, {});
}

MpvEngine::ReplyAwaiter MpvEngine::trackReply(uint64_t& id)
{
    id = m_nextReplyId++;
    auto pending = std::make_shared<Pending>();
    if (!m_mpv) {
        pending->done = true;
        pending->error = MPV_ERROR_UNINITIALIZED;
    } else {
        m_pending.emplace(id, pending);
    }
    return ReplyAwaiter{pending};
}

void MpvEngine::completeRequest(uint64_t id, int error, const QString& text)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    const std::shared_ptr<Pending> pending = it->second;
    m_pending.erase(it);
    pending->done = true;
    pending->error = error;
    pending->text = text;
    if (pending->waiter)
        std::exchange(pending->waiter, {}).resume();
}

void MpvEngine::completeAll()
{
    while (!m_pending.empty())
        completeRequest(m_pending.begin()->first, MPV_ERROR_UNINITIALIZED, {});
}

void MpvEngine::setRecordFile(const QString& path)
{
    // mpv's stream recording: the demuxed packets into a file of the path's container.
    setPropertyAsync("stream-record", path);
}

void MpvEngine::open(QString url, std::optional<Duration> start, StreamHeaders headers)
{
    if (!m_mpv) {
        // No player: report the failure the way every other one arrives.
        QMetaObject::invokeMethod(this, &PlaybackEngine::errorOccurred, Qt::QueuedConnection);
        return;
    }
    ++m_pendingOpens;
    m_awaitingFrame = false;
    m_frameShown = false;
    m_awaitingPicture = false;
    m_videoConfigured = false;
    m_inputEof = false;
    m_inputEndReported = false;
    m_atEnd = false;
    m_position = Duration{0};
    m_duration = Duration{0};
    m_trackList.clear();
    m_videoSize = QSize(0, 0);
    m_loading = true;
    if (!m_subText.isEmpty()) {
        m_subText.clear();
        emit subtitleTextChanged(m_subText);
    }

    const QByteArray urlBytes = url.toUtf8();
    const QByteArray startBytes = start ? secondsText(*start).toUtf8() : QByteArray();

    // {"name":"loadfile","url":…,"flags":"replace","options":{…}} with named arguments:
    // positional per-file options change meaning between mpv versions.
    const QList<std::pair<QByteArray, QByteArray>> fileOptions = openOptions(m_live, startBytes, headers);
    std::vector<mpv_node> optionValues(size_t(fileOptions.size()));
    std::vector<char*> optionKeys(size_t(fileOptions.size()));
    for (qsizetype i = 0; i < fileOptions.size(); ++i) {
        optionKeys[size_t(i)] = const_cast<char*>(fileOptions[i].first.constData());
        optionValues[size_t(i)].format = MPV_FORMAT_STRING;
        optionValues[size_t(i)].u.string = const_cast<char*>(fileOptions[i].second.constData());
    }
    mpv_node_list optionList{int(fileOptions.size()), optionValues.data(), optionKeys.data()};

    mpv_node values[4];
    char* keys[4] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                     const_cast<char*>("options")};
    values[0].format = MPV_FORMAT_STRING;
    values[0].u.string = const_cast<char*>("loadfile");
    values[1].format = MPV_FORMAT_STRING;
    values[1].u.string = const_cast<char*>(urlBytes.constData());
    values[2].format = MPV_FORMAT_STRING;
    values[2].u.string = const_cast<char*>("replace");
    values[3].format = MPV_FORMAT_NODE_MAP;
    values[3].u.list = &optionList;
    mpv_node_list commandList{4, values, keys};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &commandList;

    const uint64_t id = m_nextReplyId++;
    m_openReplies.insert(id);
    m_lastOpenReply = id;
    m_lastOpenEntry = -1;
    if (m_api->command_node_async(m_mpv, id, &command) < 0) {
        m_openReplies.erase(id);
        --m_pendingOpens;
        m_loading = false;
        QMetaObject::invokeMethod(this, &PlaybackEngine::errorOccurred, Qt::QueuedConnection);
    } else {
        setPropertyAsync("pause", QStringLiteral("no"));
    }
    emit changed();
}

QList<std::pair<QByteArray, QByteArray>> MpvEngine::openOptions(bool live, const QByteArray& start,
                                                                 const StreamHeaders& headers)
{
    // Per-file options: what this open sets is gone at the next one, which sets its own.
    // The User-Agent and the Referer are plain texts (they often hold commas); the other
    // fields go in mpv's list of header lines, whose commas are escaped.
    const QByteArray agent = headers.userAgent.isEmpty() ? NetworkContext::userAgent() : headers.userAgent.toUtf8();
    QList<std::pair<QByteArray, QByteArray>> options = {{"user-agent", agent}};
    if (!headers.referrer.isEmpty())
        options.append({"referrer", headers.referrer.toUtf8()});
    QByteArrayList fields;
    for (const auto& [name, value] : headers.extra) {
        if (name.isEmpty() || name.contains(':') || name.contains('\n') || value.contains('\n')
            || value.contains('\r'))
            continue;
        QByteArray line = name + ": " + value;
        fields.append(line.replace(',', "\\,"));
    }
    options.append({"http-header-fields", fields.join(',')});
    if (!start.isEmpty())
        options.append({"start", start});
    if (live) {
        for (const auto& option : kLiveOpenOptions)
            options.append({QByteArray(option[0]), QByteArray(option[1])});
    }
    return options;
}

void MpvEngine::playOrPause()
{
    commandAsync({QStringLiteral("cycle"), QStringLiteral("pause")});
}

void MpvEngine::pause()
{
    setPropertyAsync("pause", QStringLiteral("yes"));
}

void MpvEngine::seek(Duration position)
{
    if (position < Duration{0})
        position = Duration{0};
    commandAsync({QStringLiteral("seek"), secondsText(position), QStringLiteral("absolute")});
}

QList<EngineTrack> MpvEngine::tracksOfType(const QString& type) const
{
    QList<EngineTrack> tracks;
    for (const Track& track : m_trackList) {
        if (track.type != type)
            continue;
        const QString id = QString::number(track.id);
        // mpv's track list holds real tracks only; the "auto"/"no" choices are not
        // tracks, and would never be listed.
        if (id == QLatin1String("auto") || id == QLatin1String("no"))
            continue;
        tracks.append({id, trackLabel(id, track.title, track.lang), track.selected, track.title, track.lang});
    }
    return tracks;
}

bool MpvEngine::subtitlesOff() const
{
    for (const Track& track : m_trackList) {
        if (track.type == QLatin1String("sub") && track.selected)
            return false;
    }
    return true;
}

QCoro::Task<> MpvEngine::selectAudio(EngineTrack track)
{
    const bool known = std::any_of(m_trackList.cbegin(), m_trackList.cend(), [&](const Track& t) {
        return t.type == QLatin1String("audio") && QString::number(t.id) == track.id;
    });
    Q_ASSERT_X(known, "MpvEngine::selectAudio", "the track is not one of the engine's audio tracks");
    if (!known || !m_mpv)
        co_return;

    const Duration position = m_position;
    setPropertyAsync("aid", track.id);

    QPointer<MpvEngine> self(this);
    co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    if (!self || self->m_disposed)
        co_return;

    uint64_t id = 0;
    auto reply = trackReply(id);
    commandAsync({QStringLiteral("seek"), secondsText(position), QStringLiteral("absolute")}, id);
    co_await reply;
}

void MpvEngine::selectSubtitle(std::optional<EngineTrack> track)
{
    if (!track) {
        setPropertyAsync("sid", QStringLiteral("no"));
        return;
    }
    Q_ASSERT_X(std::any_of(m_trackList.cbegin(), m_trackList.cend(),
                           [&](const Track& t) {
                               return t.type == QLatin1String("sub") && QString::number(t.id) == track->id;
                           }),
               "MpvEngine::selectSubtitle", "the track is not one of the engine's subtitle tracks");
    setPropertyAsync("sid", track->id);
}

QCoro::Task<QString> MpvEngine::readProperty(QString name)
{
    if (!m_mpv || m_disposed)
        co_return QString();
    uint64_t id = 0;
    auto reply = trackReply(id);
    const int rc = m_api->get_property_async(m_mpv, id, name.toUtf8().constData(), MPV_FORMAT_STRING);
    if (rc < 0)
        completeRequest(id, rc, {});
    const auto result = co_await reply;
    co_return result->error < 0 ? QString() : result->text;
}

QCoro::Task<QVariantMap> MpvEngine::streamInfo()
{
    const QSize size = m_videoSize;
    // Read one after the other, in the order of the map; readProperty() answers the empty
    // text once the engine is disposed, and the engine is not touched after the last read.
    QHash<QString, QString> texts;
    for (const char* name : {"container-fps", "estimated-vf-fps", "video-codec", "video-bitrate",
                             "audio-codec-name", "audio-params/channel-count", "cache-speed",
                             "demuxer-cache-duration", "frame-drop-count", "hwdec-current"}) {
        const QString key = QString::fromLatin1(name);
        texts.insert(key, co_await readProperty(key));
    }
    co_return streamInfoFrom(size, texts);
}

QVariantMap MpvEngine::streamInfoFrom(QSize videoSize, const QHash<QString, QString>& texts)
{
    QVariantMap info;
    info.insert(QStringLiteral("engine"), QStringLiteral("mpv"));
    info.insert(QStringLiteral("width"), qMax(0, videoSize.width()));
    info.insert(QStringLiteral("height"), qMax(0, videoSize.height()));

    QVariant fps = parseDouble(texts.value(QStringLiteral("container-fps")));
    if (!fps.isValid())
        fps = parseDouble(texts.value(QStringLiteral("estimated-vf-fps")));
    info.insert(QStringLiteral("fps"), fps);
    info.insert(QStringLiteral("videoCodec"), texts.value(QStringLiteral("video-codec")));
    info.insert(QStringLiteral("videoBitrate"), parseDouble(texts.value(QStringLiteral("video-bitrate"))));
    info.insert(QStringLiteral("audioCodec"), texts.value(QStringLiteral("audio-codec-name")));
    info.insert(QStringLiteral("audioChannels"), parseInt(texts.value(QStringLiteral("audio-params/channel-count"))));
    const QVariant speed = parseDouble(texts.value(QStringLiteral("cache-speed")));
    if (speed.isValid())
        info.insert(QStringLiteral("bandwidth"), speed.toDouble() * 8.0);
    const QVariant cached = parseDouble(texts.value(QStringLiteral("demuxer-cache-duration")));
    if (cached.isValid())
        info.insert(QStringLiteral("bufferMs"), int(qRound(cached.toDouble() * 1000.0)));
    info.insert(QStringLiteral("dropped"), parseInt(texts.value(QStringLiteral("frame-drop-count"))));
    info.insert(QStringLiteral("decoder"), texts.value(QStringLiteral("hwdec-current")));
    return info;
}

QWidget* MpvEngine::view(VideoFit fit, const SubtitleStyle& style)
{
    if (!m_controllerMade) {
        m_controllerMade = true;
        m_controller = new VideoWidget(this, m_awakeLock);
    }
    Q_ASSERT(m_controller);  // the view is made once; it dies with its parent, not before
    if (!m_controller)
        return nullptr;
    m_controller->setFit(fit);
    m_controller->setSubtitleStyle(style);
    return m_controller;
}

void MpvEngine::attachOutput()
{
    if (!m_mpv)
        return;
    setPropertyAsync("vo", QStringLiteral("libmpv"));
    setPropertyAsync("hwdec", QStringLiteral("auto"));
    setPropertyAsync("vid", QStringLiteral("auto"));
}

void MpvEngine::applyFit(VideoFit fit)
{
    // mpv scales and centres the picture on its black background itself.
    switch (fit) {
    case VideoFit::Contain:
        setPropertyAsync("keepaspect", QStringLiteral("yes"));
        setPropertyAsync("panscan", QStringLiteral("0"));
        break;
    case VideoFit::Cover:
        setPropertyAsync("keepaspect", QStringLiteral("yes"));
        setPropertyAsync("panscan", QStringLiteral("1"));
        break;
    case VideoFit::Fill:
        setPropertyAsync("keepaspect", QStringLiteral("no"));
        setPropertyAsync("panscan", QStringLiteral("0"));
        break;
    }
}

void MpvEngine::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (!m_mpv)
        return;

    m_api->set_wakeup_callback(m_mpv, nullptr, nullptr);
    // Awaiting requests complete empty-handed; their coroutines see m_disposed.
    completeAll();
    // The render context goes first, under its GL context; then the core.
    if (m_controller) {
        m_controller->detachEngine();
        // A view nobody took into a layout is the engine's to delete.
        if (!m_controller->parent())
            delete m_controller.data();
    }
    mpv_handle* mpv = std::exchange(m_mpv, nullptr);
    QThreadPool::globalInstance()->start([api = m_api, mpv] { api->terminate_destroy(mpv); });
    m_loading = false;
    m_paused = true;
}
