// MpvEngine against real libmpv (null audio and video outputs) on media generated with
// ffmpeg at set-up and served over loopback HTTP.
#include "await_task.h"
#include "http_server.h"
#include "memory_preferences.h"
#include "player/mpv_engine.h"
#include "screens/player/engine_settings.h"
#include "services/settings.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QLoggingCategory>
#include <QMutex>
#include <QScopeGuard>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// The cue is written into the subtitle file at set-up and compared again when the engine reports
// its text, so both sides must use this one constant.
constexpr auto kSubtitleCue = "Hello from the subtitles";

// Engines made here play sound into mpv's null output and decode video with no view attached, so
// tests that wait for a first frame need neither a sound device nor a window. An empty language
// means no preference.
std::unique_ptr<MpvEngine> makeEngine(const QString& audioLang = {}, const QString& subLang = {},
                                      const QString& decoder = QStringLiteral("compat"), bool live = false)
{
    MpvEngineOptions options;
    options.audioOutput = QStringLiteral("null");
    options.videoWithoutView = true;
    options.live = live;
    auto engine = std::make_unique<MpvEngine>(decoder, audioLang, subLang, nullptr, options);
    return engine;
}

// Asks libmpv for the value it holds now, so a test sees what took effect and not just what was
// passed in. The read is a task; awaitTask turns it into a plain return value.
QString readProperty(MpvEngine& engine, const QString& name)
{
    auto task = engine.readProperty(name);
    return awaitTask(std::move(task));
}

// Runs ffmpeg with the shared flags in front of the caller's arguments. A missing program, a run
// over 60 s, a crash and a nonzero exit code all give false. The -nostdin and -y flags keep it
// from waiting for an answer at a terminal.
bool run(const QStringList& args)
{
    QProcess ffmpeg;
    // ffmpeg's error output goes straight to the test's own, so a failed generation shows its
    // reason in the log.
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-nostdin"), QStringLiteral("-y")}
                     + args);
    // The order matters: the exit status is known once the process has finished, and the exit code
    // means something only after a normal exit.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

// Threads of this process other than the idle workers of Qt's thread pool (which outlive
// their work by design).
int threadCount()
{
    // Linux lists each thread of the process as a directory under /proc/self/task, with its name
    // in comm. The name ends in a newline, hence the trim. A thread that ends between the listing
    // and the read cannot be opened and is not counted.
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() != "Thread (pooled)")
            ++count;
    }
    return count;
}

}  // namespace

// The slots run in the order they are declared, and a slot with a _data partner runs once per row
// of it. The media and the server are made once and shared, while each test that plays something
// builds its own engine, so no playback state passes from one test to the next.
class TestMpvEngine : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. If a check in it fails, Qt Test skips the tests, so they can
    // rely on the media and the server being there.
    void initTestCase();

    void isLocalFile_data();
    void isLocalFile();
    void label_data();
    void label();
    void languages_data();
    void languages();
    void languagesFromSettings_data();
    void languagesFromSettings();
    void decoderMode_data();
    void decoderMode();

    void streamInfoParsing_data();
    void streamInfoParsing();
    void streamInfoFallsBackToEstimatedFps();

    void openStartsAtOffsetWithUserAgent();
    void openReplacesTheCurrentFile();
    void trackLists_data();
    void trackLists();
    void subtitleTextFollowsTheSelection();
    void selectAudioRestoresPosition();
    void playOrPauseAndSeek();
    void streamInfoKeysAndTypes();
    void unplayableAddressReportsAnError_data();
    void unplayableAddressReportsAnError();
    void disposeWhilePlaying();

    void failureLogs_data();
    void failureLogs();
    void liveTuningStaysWithLiveOpens_data();
    void liveTuningStaysWithLiveOpens();
    void liveChannelJoinedMidGopPlays();

private:
    // Opens the movie over HTTP and waits for its first frame and its track list.
    bool openMovie(MpvEngine& engine, std::optional<std::chrono::milliseconds> start = std::nullopt);

    // Declared first and so destroyed last: the server is gone before the directory with the files
    // it serves is removed.
    QTemporaryDir m_dir;
    // The movie's path on disk. Most tests reach the same file through the server;
    // openReplacesTheCurrentFile also opens it directly.
    QString m_movie;
    std::unique_ptr<TestHttpServer> m_server;
};

void TestMpvEngine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Set before the first engine exists, so that cache files which follow this variable land in
    // the temporary directory and go away with it.
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());

    // 6 s of 160x120 video, two audio tracks (ara with a title, eng without) and two
    // subtitle tracks (eng, and one with neither language nor title).
    const QString srt = m_dir.filePath(QStringLiteral("subs.srt"));
    QFile file(srt);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The cue covers 0 to 5.9 s of the 6 s movie, so the text is due at nearly every position a
    // test may be at when it looks.
    file.write(QByteArray("1\n00:00:00,000 --> 00:00:05,900\n") + kSubtitleCue + "\n\n");
    // Closing flushes the text to disk; ffmpeg reads the file next and could otherwise find it
    // empty.
    file.close();
    m_movie = m_dir.filePath(QStringLiteral("movie.mkv"));
    // The inputs are 0 the picture, 1 and 2 the two tones, 3 and 4 the same subtitle file twice.
    // The order of the -map arguments fixes the track numbers the tests expect: the Arabic tone
    // becomes audio track 1, the English one 2. At 25 frames a second, -g 25 puts a keyframe at
    // least every second, so whole-second start offsets can be met closely.
    QVERIFY2(run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=160x120:rate=25:duration=6"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=6"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=880:duration=6"),
                  QStringLiteral("-i"), srt, QStringLiteral("-i"), srt,
                  QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("1:a"),
                  QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-map"), QStringLiteral("3:s"),
                  QStringLiteral("-map"), QStringLiteral("4:s"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("25"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:s"), QStringLiteral("srt"),
                  QStringLiteral("-metadata:s:a:0"), QStringLiteral("language=ara"),
                  QStringLiteral("-metadata:s:a:0"), QStringLiteral("title=Arabic"),
                  QStringLiteral("-metadata:s:a:1"), QStringLiteral("language=eng"),
                  QStringLiteral("-metadata:s:s:0"), QStringLiteral("language=eng"),
                  QStringLiteral("-metadata:s:s:1"), QStringLiteral("language=und"),
                  m_movie}),
             "ffmpeg could not generate the test movie");

    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->isListening());
    // openMovie and the User-Agent test ask for exactly this path.
    m_server->serveFile(QStringLiteral("/movie/u/p/1.mkv"), m_movie, "video/x-matroska");

    // A live channel as a server sends it to a viewer who joins: MPEG-TS with a keyframe
    // every 2 s, cut at a packet boundary in the middle of a GOP, at about its real rate
    // and without a length.
    const QString channel = m_dir.filePath(QStringLiteral("channel.ts"));
    // A keyframe interval of 50 frames at 25 a second is 2 s. The equal minimum and the disabled
    // scene-cut detection keep x264 from adding others, so the keyframes lie at 0, 2, 4 and 6 s
    // and the cut below is sure to fall between two of them.
    QVERIFY2(run({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x180:rate=25:duration=8"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=440:duration=8"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-g"), QStringLiteral("50"),
                  QStringLiteral("-keyint_min"), QStringLiteral("50"), QStringLiteral("-sc_threshold"),
                  QStringLiteral("0"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-f"), QStringLiteral("mpegts"),
                  channel}),
             "ffmpeg could not generate the test channel");
    QFile ts(channel);
    QVERIFY(ts.open(QIODevice::ReadOnly));
    const QByteArray bytes = ts.readAll();
    // 3/8 of the way in: about 3 s, a second after the keyframe at 2 s.
    const qsizetype join = bytes.size() * 3 / 8 / 188 * 188;
    // MPEG-TS packets are 188 bytes long and start with 0x47. Dividing and multiplying by 188
    // rounds down to a packet start: for 188188 bytes, 3/8 is 70570, which is 375 whole packets,
    // so the cut is at 70500. This check proves the cut is aligned.
    QCOMPARE(bytes.at(join), '\x47');
    auto response = TestHttpServer::Response::text(bytes.mid(join), "video/mp2t");
    // The whole file holds 8 s, so an eighth of it is about one second's worth of data. The
    // divisor belongs to the full size, not to the part that is left after the cut.
    response.withoutLength().throttled(bytes.size() / 8);
    m_server->route(QStringLiteral("/live/u/p/7.ts"), response);
}

// Returns false on a timeout instead of failing by itself, so callers must wrap it in QVERIFY for
// the test to stop there.
bool TestMpvEngine::openMovie(MpvEngine& engine, std::optional<std::chrono::milliseconds> start)
{
    // The spy is connected before the open, so a first frame that comes quickly is not missed.
    QSignalSpy frames(&engine, &PlaybackEngine::firstFrame);
    engine.open(m_server->url(QStringLiteral("/movie/u/p/1.mkv")).toString(), start);
    if (!frames.wait(10000))
        return false;
    // The first frame does not prove that the track list has arrived, so both audio tracks are
    // awaited separately. qWaitFor keeps the event loop running meanwhile.
    return QTest::qWaitFor([&] { return engine.audioTracks().size() == 2; }, 5000);
}

void TestMpvEngine::isLocalFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("local");
    QTest::newRow("absolute path") << "/home/u/.local/share/corvel/downloads/movie_1.mp4" << true;
    QTest::newRow("relative path") << "downloads/ep.mkv" << true;
    // A colon alone does not make an address: "/data/a:b.mp4" has no scheme and stays a path.
    QTest::newRow("colon in a path") << "/data/a:b.mp4" << true;
    QTest::newRow("http") << "http://host:8080/live/u/p/1.ts" << false;
    QTest::newRow("https") << "https://host/movie/u/p/2.mp4" << false;
    // A file URL does not count as local although it names a local file; the function expects
    // plain paths.
    QTest::newRow("file scheme") << "file:///tmp/a.mp4" << false;
    // Empty text has no scheme either and so counts as local. Callers that care must test for
    // emptiness themselves.
    QTest::newRow("empty") << "" << true;
}

void TestMpvEngine::isLocalFile()
{
    QFETCH(QString, url);
    QFETCH(bool, local);
    QCOMPARE(PlaybackEngine::isLocalFile(url), local);
}

void TestMpvEngine::label_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("label");
    // Title and language are joined by a middle dot, written as an escape so the source encoding
    // does not matter.
    QTest::newRow("title and language") << "1" << "English" << "en" << QString::fromUtf8("English \u00B7 en");
    QTest::newRow("same text once") << "1" << "eng" << "eng" << "eng";
    QTest::newRow("language only") << "3" << "" << "ara" << "ara";
    QTest::newRow("title only") << "4" << "Commentary" << "" << "Commentary";
    // With nothing to show, the label falls back to the track's id: "2" becomes "#2".
    QTest::newRow("neither") << "2" << "" << "" << "#2";
    // A null string must behave like an empty one, since a track may lack either tag.
    QTest::newRow("absent values") << "7" << QString() << QString() << "#7";
}

void TestMpvEngine::label()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, language);
    QFETCH(QString, label);
    QCOMPARE(MpvEngine::trackLabel(id, title, language), label);
}

void TestMpvEngine::languages_data()
{
    QTest::addColumn<QString>("audioLang");
    QTest::addColumn<QString>("subLang");
    QTest::addColumn<QString>("alang");
    QTest::addColumn<QString>("slang");
    // Files tag their tracks with two-letter codes, three-letter codes or names, so "ar" is
    // widened to a list for mpv to match against. The test movie is tagged "ara" and "eng", which
    // the two-letter codes alone would not spell out.
    QTest::newRow("arabic audio") << "ar" << "" << "ar,ara,arabic" << "";
    QTest::newRow("english both") << "en" << "en" << "en,eng,english" << "en,eng,english";
    QTest::newRow("arabic subtitles") << "" << "ar" << "" << "ar,ara,arabic";
    // Only Arabic and English are widened in these rows; "fr" and "de" reach mpv as given.
    QTest::newRow("other code unchanged") << "fr" << "de" << "fr" << "de";
    QTest::newRow("no preference") << "" << "" << "" << "";
}

void TestMpvEngine::languages()
{
    QFETCH(QString, audioLang);
    QFETCH(QString, subLang);
    QFETCH(QString, alang);
    QFETCH(QString, slang);
    auto engine = makeEngine(audioLang, subLang);
    QVERIFY(engine->isValid());
    QCOMPARE(readProperty(*engine, QStringLiteral("alang")), alang);
    QCOMPARE(readProperty(*engine, QStringLiteral("slang")), slang);
}

void TestMpvEngine::languagesFromSettings_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("audioLang");
    QTest::addColumn<QString>("subLang");
    QTest::addColumn<QString>("alang");
    QTest::addColumn<QString>("slang");
    // An empty subtitle setting takes the interface language, but an empty audio setting does not:
    // with "en" as the interface, slang becomes "en,eng,english" and alang stays empty.
    QTest::newRow("empty subtitles follow the interface") << "en" << "" << "" << "" << "en,eng,english";
    QTest::newRow("arabic interface") << "ar" << "ar" << "" << "ar,ara,arabic" << "ar,ara,arabic";
    // "off" is a setting value and not a language, so mpv must receive an empty list and not the
    // word.
    QTest::newRow("subtitles off") << "en" << "en" << "off" << "en,eng,english" << "";
    QTest::newRow("explicit subtitles") << "ar" << "" << "en" << "" << "en,eng,english";
}

void TestMpvEngine::languagesFromSettings()
{
    QFETCH(QString, language);
    QFETCH(QString, audioLang);
    QFETCH(QString, subLang);
    QFETCH(QString, alang);
    QFETCH(QString, slang);
    // PlaybackEngine::create is not given the options that makeEngine sets, so the null audio
    // output is chosen through the environment here.
    qputenv("CORVEL_MPV_AO", "null");
    // The settings are loaded from a pointer to this object, so it is declared before them and
    // outlives them.
    MemoryPreferences preferences;
    preferences.setString(QStringLiteral("language"), language);
    preferences.setString(QStringLiteral("audioLang"), audioLang);
    preferences.setString(QStringLiteral("subLang"), subLang);
    Settings settings;
    settings.load(&preferences);
    // The language rules must come out the same for a live engine and for a movie engine.
    for (const bool live : {true, false}) {
        std::unique_ptr<PlaybackEngine> engine = PlaybackEngine::create(engineOptionsFrom(settings), live);
        // The factory returns the base type. The cast gives null for any other engine, which the
        // next check catches before the pointer is used.
        auto* mpv = qobject_cast<MpvEngine*>(engine.get());
        QVERIFY(mpv && mpv->isValid());
        QCOMPARE(readProperty(*mpv, QStringLiteral("alang")), alang);
        QCOMPARE(readProperty(*mpv, QStringLiteral("slang")), slang);
    }
}

void TestMpvEngine::decoderMode_data()
{
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<bool>("hardware");
    QTest::addColumn<QString>("interop");
    // The compatible mode leaves hardware decoding on and lets mpv pick the interop; the software
    // mode below must turn off both.
    QTest::newRow("compat") << "compat" << true << "auto";
    QTest::newRow("software") << "software" << false << "no";
}

void TestMpvEngine::decoderMode()
{
    QFETCH(QString, decoder);
    QFETCH(bool, hardware);
    QFETCH(QString, interop);
    auto engine = makeEngine({}, {}, decoder);
    QCOMPARE(engine->hardwareAcceleration(), hardware);
    QCOMPARE(readProperty(*engine, QStringLiteral("gpu-hwdec-interop")), interop);
}

void TestMpvEngine::streamInfoParsing_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");  // invalid: absent value; "missing": no key at all
    const QVariant absent;
    // A marker in the value column for rows where the key itself must not be in the map, as
    // opposed to being there without a value.
    const QVariant missing = QStringLiteral("missing");
    QTest::newRow("fps") << "container-fps" << "25.000000" << "fps" << QVariant(25.0);
    QTest::newRow("fps unreadable") << "container-fps" << "" << "fps" << absent;
    QTest::newRow("bitrate") << "video-bitrate" << "5980000.000000" << "videoBitrate" << QVariant(5980000.0);
    QTest::newRow("bitrate garbage") << "video-bitrate" << "n/a" << "videoBitrate" << absent;
    // "nan" parses as a number, so a successful parse is not enough: the value must also be
    // finite.
    QTest::newRow("bitrate not finite") << "video-bitrate" << "nan" << "videoBitrate" << absent;
    QTest::newRow("video codec") << "video-codec" << "h264 (High)" << "videoCodec" << QVariant("h264 (High)");
    // An unreadable codec gives an empty string, which is a valid value, while an unreadable
    // number gives an invalid one.
    QTest::newRow("video codec unreadable") << "video-codec" << "" << "videoCodec" << QVariant(QString());
    QTest::newRow("channels") << "audio-params/channel-count" << "6" << "audioChannels" << QVariant(6);
    QTest::newRow("channels unreadable") << "audio-params/channel-count" << "" << "audioChannels" << absent;
    // mpv reports the cache speed in bytes per second and the map holds bits: 1000000 times 8 is
    // 8000000.
    QTest::newRow("bandwidth bits") << "cache-speed" << "1000000" << "bandwidth" << QVariant(8000000.0);
    QTest::newRow("bandwidth unreadable") << "cache-speed" << "" << "bandwidth" << missing;
    // Seconds become whole milliseconds by rounding: 2.4996 s is 2499.6 ms and gives 2500, where
    // cutting off would give 2499.
    QTest::newRow("buffer rounded") << "demuxer-cache-duration" << "2.4996" << "bufferMs" << QVariant(2500);
    QTest::newRow("buffer unreadable") << "demuxer-cache-duration" << "" << "bufferMs" << missing;
    QTest::newRow("dropped") << "frame-drop-count" << "12" << "dropped" << QVariant(12);
    QTest::newRow("dropped unreadable") << "frame-drop-count" << "" << "dropped" << absent;
    QTest::newRow("decoder") << "hwdec-current" << "no" << "decoder" << QVariant("no");
}

void TestMpvEngine::streamInfoParsing()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // The map is built from a picture size and property texts alone, so the parsing can be checked
    // without an engine.
    const QVariantMap info = MpvEngine::streamInfoFrom(QSize(1920, 1080), {{property, text}});
    QCOMPARE(info.value("engine"), QVariant("mpv"));
    QCOMPARE(info.value("width"), QVariant(1920));
    QCOMPARE(info.value("height"), QVariant(1080));
    if (value == QVariant(QStringLiteral("missing"))) {
        QVERIFY(!info.contains(key));
    } else {
        QVERIFY(info.contains(key));
        QCOMPARE(info.value(key).isValid(), value.isValid());
        if (value.isValid()) {
            // The type is compared on its own because QVariant treats numbers of different types
            // as equal: 12 as an int and 12.0 as a double would pass the value check alone.
            QCOMPARE(info.value(key).typeId(), value.typeId());
            QCOMPARE(info.value(key), value);
        }
    }
}

void TestMpvEngine::streamInfoFallsBackToEstimatedFps()
{
    const QVariantMap info = MpvEngine::streamInfoFrom(
        QSize(), {{"container-fps", ""}, {"estimated-vf-fps", "23.976"}});
    QCOMPARE(info.value("fps"), QVariant(23.976));
    // A default QSize is -1 by -1, so an unknown picture size has to be turned into 0 by 0.
    QCOMPARE(info.value("width"), QVariant(0));
    QCOMPARE(info.value("height"), QVariant(0));
    // Both parse: the container's figure wins.
    QCOMPARE(MpvEngine::streamInfoFrom({}, {{"container-fps", "50"}, {"estimated-vf-fps", "49.9"}}).value("fps"),
             QVariant(50.0));
}

void TestMpvEngine::openStartsAtOffsetWithUserAgent()
{
    auto engine = makeEngine();
    QSignalSpy errors(engine.get(), &PlaybackEngine::errorOccurred);
    QSignalSpy changes(engine.get(), &PlaybackEngine::changed);
    // The server is shared with the other tests; without this the header check below would also
    // judge their requests.
    m_server->clearRequests();

    QSignalSpy frames(engine.get(), &PlaybackEngine::firstFrame);
    engine->open(m_server->url(QStringLiteral("/movie/u/p/1.mkv")).toString(), 3000ms);
    // Waiting for the first frame counts as buffering.
    QVERIFY(engine->buffering());
    // The requested offset is not reported as the position before a frame is there.
    QCOMPARE(engine->position(), 0ms);
    QVERIFY(frames.wait(10000));
    QVERIFY(!engine->buffering());
    QVERIFY(engine->playing());
    // The file begins at the offset: the first frame is near 3 s, not at 0.
    QVERIFY2(engine->position() >= 2900ms && engine->position() < 4500ms,
             qPrintable(QString::number(engine->position().count())));
    // The duration can arrive after the first frame, hence the retry. The range leaves room for
    // audio that runs slightly past the 6 s of video.
    QTRY_VERIFY(engine->duration() > 5900ms && engine->duration() < 6200ms);
    QVERIFY(!changes.isEmpty());

    const QList<TestHttpServer::Request> requests = m_server->requests();
    // Without this the loop below would pass when no request was recorded at all.
    QVERIFY(!requests.isEmpty());
    for (const auto& request : requests)
        QCOMPARE(request.header("User-Agent"), QByteArray("CorvelPlayer/1.0"));
    QCOMPARE(errors.count(), 0);
}

void TestMpvEngine::openReplacesTheCurrentFile()
{
    auto engine = makeEngine();
    // A start far into the file makes a leftover position easy to tell from the new file's
    // beginning.
    QVERIFY(openMovie(*engine, 4000ms));
    QVERIFY(engine->position() >= 3900ms);

    // A new open forgets the old file at once: no stale position or tracks, and one
    // first frame for the new file.
    QSignalSpy frames(engine.get(), &PlaybackEngine::firstFrame);
    engine->open(m_movie);
    // These checks follow the open with no event loop in between, so open itself has to reset the
    // state and may not leave that to a later mpv event.
    QCOMPARE(engine->position(), 0ms);
    QCOMPARE(engine->duration(), 0ms);
    QVERIFY(engine->audioTracks().isEmpty());
    QVERIFY(engine->buffering());
    QVERIFY(frames.wait(10000));
    // The new open names no offset, so the 4 s of the previous one must not carry over.
    QVERIFY2(engine->position() < 1000ms, qPrintable(QString::number(engine->position().count())));
    // Gives a second first-frame signal, such as a late one from the replaced file, time to show
    // up before the count.
    QTest::qWait(300);
    QCOMPARE(frames.count(), 1);
}

void TestMpvEngine::trackLists_data()
{
    QTest::addColumn<QString>("audioLang");
    QTest::addColumn<int>("selectedAudio");
    // With no preference the first track is taken, which is also the Arabic one. So the row for
    // English is the one that proves a preference changes the choice.
    QTest::newRow("as in the file") << "" << 0;
    QTest::newRow("arabic") << "ar" << 0;
    QTest::newRow("english") << "en" << 1;
}

void TestMpvEngine::trackLists()
{
    QFETCH(QString, audioLang);
    QFETCH(int, selectedAudio);
    auto engine = makeEngine(audioLang);
    QVERIFY(openMovie(*engine));

    const QList<EngineTrack> audio = engine->audioTracks();
    QCOMPARE(audio.size(), 2);
    // Track ids are mpv's own, counted from 1 within each kind of track and kept as text.
    QCOMPARE(audio[0].id, "1");
    QCOMPARE(audio[0].label, QString::fromUtf8("Arabic \u00B7 ara"));
    QCOMPARE(audio[1].id, "2");
    QCOMPARE(audio[1].label, "eng");
    for (int i = 0; i < audio.size(); ++i)
        QCOMPARE(audio[i].selected, i == selectedAudio);

    const QList<EngineTrack> subs = engine->subtitleTracks();
    QCOMPARE(subs.size(), 2);
    QCOMPARE(subs[0].label, "eng");
    QCOMPARE(subs[1].label, "#2");  // "und" is no language to mpv: neither title nor language
    // mpv's "auto" and "no" are choices and not tracks, so neither list may offer them.
    for (const auto& list : {audio, subs}) {
        for (const EngineTrack& track : list)
            QVERIFY(track.id != "auto" && track.id != "no");
    }
}

void TestMpvEngine::subtitleTextFollowsTheSelection()
{
    // "sub-visibility" is off (the view draws subtitles); the text must still come through.
    auto engine = makeEngine({}, QStringLiteral("en"));
    // Connected before the movie opens, because the cue starts at 0 s and its text may come with
    // the first frame.
    QSignalSpy texts(engine.get(), &PlaybackEngine::subtitleTextChanged);
    QVERIFY(openMovie(*engine));
    QVERIFY(!engine->subtitlesOff());
    QCOMPARE(engine->subtitleTracks().first().selected, true);
    QTRY_COMPARE_WITH_TIMEOUT(engine->subtitleText(), QString::fromUtf8(kSubtitleCue), 5000);
    QVERIFY(!texts.isEmpty());
    QCOMPARE(texts.last().first().toString(), QString::fromUtf8(kSubtitleCue));

    // An empty optional means no subtitles.
    engine->selectSubtitle(std::nullopt);
    QTRY_VERIFY(engine->subtitlesOff());
    // The old cue has to be cleared as well; a view that draws this text would otherwise keep
    // showing it.
    QTRY_COMPARE(engine->subtitleText(), QString());
    for (const EngineTrack& track : engine->subtitleTracks())
        QVERIFY(!track.selected);

    // Picks the untagged second track while subtitles are off, so choosing a track must also turn
    // them back on.
    engine->selectSubtitle(engine->subtitleTracks().at(1));
    QTRY_VERIFY(!engine->subtitlesOff());
    QTRY_VERIFY(engine->subtitleTracks().at(1).selected);
}

void TestMpvEngine::selectAudioRestoresPosition()
{
    auto engine = makeEngine();
    QVERIFY(openMovie(*engine, 2000ms));
    // Paused, the position stands still, so any difference after the switch comes from the switch
    // itself.
    engine->playOrPause();
    QTRY_VERIFY(!engine->playing());
    // Lets position updates that are still on their way arrive before the reference is taken.
    QTest::qWait(100);
    const auto before = engine->position();
    QVERIFY(before >= 1900ms);

    const EngineTrack english = engine->audioTracks().at(1);
    auto task = engine->selectAudio(english);
    awaitTask(std::move(task));
    QTRY_VERIFY(engine->audioTracks().at(1).selected);
    QVERIFY(!engine->audioTracks().at(0).selected);
    // A frame lasts 40 ms at 25 a second, so 60 ms allows the position to land one frame off but
    // not two.
    QTRY_VERIFY2(qAbs((engine->position() - before).count()) <= 60,
                 qPrintable(QStringLiteral("%1 vs %2").arg(engine->position().count()).arg(before.count())));
    // Asks mpv directly as well, so the engine's own track list is not the only witness.
    QCOMPARE(readProperty(*engine, QStringLiteral("aid")), "2");
}

void TestMpvEngine::playOrPauseAndSeek()
{
    auto engine = makeEngine();
    QVERIFY(openMovie(*engine));
    QVERIFY(engine->playing());
    engine->playOrPause();
    QTRY_VERIFY(!engine->playing());
    // Sought while paused, so the position settles. 4500 ms falls halfway between the frames at
    // 4480 and 4520, so landing on either is within the 60 ms allowed.
    engine->seek(4500ms);
    QTRY_VERIFY2(qAbs((engine->position() - 4500ms).count()) <= 60,
                 qPrintable(QString::number(engine->position().count())));
    engine->playOrPause();
    QTRY_VERIFY(engine->playing());
    // Playing to the end keeps the last frame (keep-open) and pauses there.
    QTRY_VERIFY_WITH_TIMEOUT(!engine->playing(), 5000);
    // The position must stay near the end of the 6 s movie and not fall back to 0 when playback
    // stops.
    QVERIFY(engine->position() > 5500ms);
}

void TestMpvEngine::streamInfoKeysAndTypes()
{
    auto engine = makeEngine();
    QVERIFY(openMovie(*engine));
    QTRY_VERIFY(engine->duration() > 0ms);
    QTest::qWait(300);

    auto task = engine->streamInfo();
    const QVariantMap info = awaitTask(std::move(task));

    QCOMPARE(info.value("engine").toString(), "mpv");
    QCOMPARE(info.value("width").typeId(), QMetaType::Int);
    QCOMPARE(info.value("width").toInt(), 160);
    QCOMPARE(info.value("height").toInt(), 120);
    QCOMPARE(info.value("fps").typeId(), QMetaType::Double);
    QCOMPARE(info.value("fps").toDouble(), 25.0);
    QCOMPARE(info.value("videoCodec").typeId(), QMetaType::QString);
    QVERIFY2(info.value("videoCodec").toString().contains("264", Qt::CaseInsensitive),
             qPrintable(info.value("videoCodec").toString()));
    QCOMPARE(info.value("audioCodec").toString(), "aac");
    QCOMPARE(info.value("audioChannels").typeId(), QMetaType::Int);
    // The generated tone is mono.
    QCOMPARE(info.value("audioChannels").toInt(), 1);
    QCOMPARE(info.value("decoder").typeId(), QMetaType::QString);

    // Always present, possibly as an absent value.
    for (const char* key : {"fps", "videoCodec", "videoBitrate", "audioCodec", "audioChannels", "dropped", "decoder"})
        QVERIFY2(info.contains(key), key);
    // The bitrate, once mpv has measured it, is in bits per second as a double; the count of
    // dropped frames a number.
    const QVariant bitrate = info.value("videoBitrate");
    // mpv needs some playback to measure a bitrate, so an absent value is accepted here, but a
    // value of another type is not.
    QVERIFY2(!bitrate.isValid() || bitrate.typeId() == QMetaType::Double, bitrate.typeName());
    const QVariant dropped = info.value("dropped");
    QVERIFY2(!dropped.isValid() || dropped.typeId() == QMetaType::Double || dropped.typeId() == QMetaType::Int,
             dropped.typeName());
    // Present only when mpv reports them.
    if (info.contains("bandwidth"))
        QCOMPARE(info.value("bandwidth").typeId(), QMetaType::Double);
    // The parser leaves this key out when mpv has no figure; with a movie playing over HTTP there
    // must be one.
    QVERIFY(info.contains("bufferMs"));
    QCOMPARE(info.value("bufferMs").typeId(), QMetaType::Int);
    QVERIFY(info.value("bufferMs").toInt() >= 0);
}

void TestMpvEngine::unplayableAddressReportsAnError_data()
{
    QTest::addColumn<QString>("url");
    // Listening without naming a port lets the system pick a free one. Closing the probe at the
    // end of the block frees it again, which leaves an address that nothing answers.
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }  // closed: connections are refused
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/live/viewer/s3cret-pw/9.ts").arg(port);
    // No route is set for this path, so the server is reached but has no such channel. Like the
    // row above, the address carries a password in its path.
    QTest::newRow("not found") << m_server->url(QStringLiteral("/live/viewer/s3cret-pw/404.ts")).toString();
    // A plain path covers the failure of a local file, with no network involved.
    QTest::newRow("missing file") << m_dir.filePath(QStringLiteral("no-such-download.mp4"));
}

void TestMpvEngine::unplayableAddressReportsAnError()
{
    QFETCH(QString, url);
    // Every message, debug ones included, is looked at: none may carry the password.
    static QMutex lock;
    // The handler must be a plain function pointer, so its lambda cannot capture and reaches the
    // list and the lock as statics. The lock is needed because messages may come from other
    // threads.
    static QStringList messages;
    // Being static, the list still holds the messages of the previous row.
    messages.clear();
    QLoggingCategory::setFilterRules(QStringLiteral("corvel.*.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        const QMutexLocker locked(&lock);
        messages.append(m);
    });
    // A failing check returns from the test at once; the guard puts the old handler and filter
    // rules back on that path too. It is declared before the engine, so the engine is destroyed
    // while messages are still being collected.
    const auto restore = qScopeGuard([previous] {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
    });
    auto engine = makeEngine();
    QSignalSpy errors(engine.get(), &PlaybackEngine::errorOccurred);
    QSignalSpy frames(engine.get(), &PlaybackEngine::firstFrame);
    engine->open(url);
    QVERIFY(errors.wait(10000));
    // The engine does not retry and does not keep claiming to load.
    QTRY_VERIFY(!engine->buffering());
    QCOMPARE(frames.count(), 0);
    // The engine is destroyed before the messages are read, so those written while it shuts down
    // are searched as well.
    engine.reset();
    const QMutexLocker locked(&lock);
    for (const QString& message : std::as_const(messages))
        QVERIFY2(!message.contains(QLatin1String("s3cret-pw")), qPrintable(message));
}

void TestMpvEngine::disposeWhilePlaying()
{
    auto engine = makeEngine();
    QVERIFY(openMovie(*engine));
    // A read in flight when the engine goes completes empty instead of hanging.
    auto pendingInfo = engine->streamInfo();
    engine->dispose();
    engine->dispose();  // idempotent
    // Disposing gives up the mpv handle, although the engine object itself still exists.
    QVERIFY(!engine->handle());
    // The task is awaited after the engine was disposed. It still has to finish, with the fixed
    // "engine" entry in its result.
    const QVariantMap info = awaitTask(std::move(pendingInfo));
    QCOMPARE(info.value("engine").toString(), "mpv");
    // Runs the event loop for a while, so events already queued reach the disposed engine while it
    // still exists.
    QTest::qWait(200);
    engine.reset();

    // Destroying an engine that plays releases it as well: the player core ends, and with it
    // every thread it started for the stream.
    QThreadPool::globalInstance()->waitForDone(10000);
    // Taken after the first engine is gone and the pool's work is done, so that neither inflates
    // the baseline.
    const int threadsBefore = threadCount();
    auto second = makeEngine();
    QVERIFY(openMovie(*second));
    // Shows that playing does add threads; otherwise the final comparison could pass without
    // anything having been released.
    QVERIFY2(threadCount() > threadsBefore, "the playing engine started no thread to release");
    // No dispose call this time: the destructor alone has to stop the player.
    second.reset();
    // Threads may take a moment to leave the list, hence the retry. Fewer than before is fine too,
    // since an unrelated thread may have ended meanwhile.
    QTRY_VERIFY2_WITH_TIMEOUT(threadCount() <= threadsBefore,
                              qPrintable(QStringLiteral("%1 threads left, %2 before the engine")
                                             .arg(threadCount())
                                             .arg(threadsBefore)),
                              10000);
}


void TestMpvEngine::failureLogs_data()
{
    QTest::addColumn<QByteArray>("module");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("failure");

    // The text keeps its trailing newline, as mpv's log messages end with one.
    QTest::newRow("open failed") << QByteArray("file") << QByteArray("Failed to open http://h/1.ts.\n") << true;
    QTest::newRow("stream") << QByteArray("stream") << QByteArray("Failed to open.\n") << true;
    QTest::newRow("no decoder at all") << QByteArray("vd")
                                       << QByteArray("Failed to initialize a decoder for codec 'h264'.\n") << true;
    // hwdec "auto" tries the hardware decoders first; one that does not open is skipped.
    QTest::newRow("hardware decoder skipped") << QByteArray("vd") << QByteArray("Could not open codec.\n") << false;
    // Playback goes on without sound, so a missing audio device is not a failure of the media.
    QTest::newRow("no sound device") << QByteArray("cplayer")
                                     << QByteArray("Could not open/initialize audio device -> no sound.\n") << false;
    // Module and text decide together: from ffmpeg a refused connection counts, while the HTTP
    // status line in the next row does not.
    QTest::newRow("connection") << QByteArray("ffmpeg") << QByteArray("tcp: Connection refused\n") << true;
    QTest::newRow("other ffmpeg") << QByteArray("ffmpeg") << QByteArray("http: HTTP error 404\n") << false;
    QTest::newRow("vaapi probe") << QByteArray("vaapi") << QByteArray("libva: va_openDriver() failed\n") << false;
}

// Which error messages count as failures of the media: each one starts a reconnection.
void TestMpvEngine::failureLogs()
{
    QFETCH(QByteArray, module);
    QFETCH(QByteArray, text);
    QFETCH(bool, failure);
    QCOMPARE(MpvEngine::isFailure(module, text), failure);
}

void TestMpvEngine::liveTuningStaysWithLiveOpens_data()
{
    QTest::addColumn<bool>("live");
    QTest::addColumn<QString>("latencyHacks");
    QTest::addColumn<bool>("fpsProbeOff");
    QTest::addColumn<bool>("sliceThreads");

    // The three expectations mirror each other in the two rows, so an option that leaks into
    // movies fails as surely as one that is lost for live channels.
    QTest::newRow("live engine") << true << QStringLiteral("yes") << true << true;
    QTest::newRow("movie engine") << false << QStringLiteral("no") << false << false;
}

// The options that shorten a channel switch are set for the file a live engine opens, and
// never reach a movie's or episode's playback.
void TestMpvEngine::liveTuningStaysWithLiveOpens()
{
    QFETCH(bool, live);
    QFETCH(QString, latencyHacks);
    QFETCH(bool, fpsProbeOff);
    QFETCH(bool, sliceThreads);

    auto engine = makeEngine({}, {}, QStringLiteral("compat"), live);
    // Both rows open the same movie, so the live flag is the single difference. The properties are
    // read while the file is loaded, because options set for one file last no longer than that
    // file.
    QVERIFY(openMovie(*engine));
    QCOMPARE(readProperty(*engine, QStringLiteral("video-latency-hacks")), latencyHacks);
    const QString lavf = readProperty(*engine, QStringLiteral("demuxer-lavf-o"));
    // The live additions share this option with the protocol whitelist, so both rows check that
    // the whitelist is still in it and was not overwritten.
    QVERIFY2(lavf.contains(QStringLiteral("protocol_whitelist")), qPrintable(lavf));
    QCOMPARE(lavf.contains(QStringLiteral("fpsprobesize=0")), fpsProbeOff);
    const QString decoder = readProperty(*engine, QStringLiteral("vd-lavc-o"));
    QCOMPARE(decoder.contains(QStringLiteral("thread_type=slice")), sliceThreads);
}

void TestMpvEngine::liveChannelJoinedMidGopPlays()
{
    auto engine = makeEngine({}, {}, QStringLiteral("compat"), true);
    QSignalSpy errors(engine.get(), &PlaybackEngine::errorOccurred);
    QSignalSpy frames(engine.get(), &PlaybackEngine::firstFrame);
    engine->open(m_server->url(QStringLiteral("/live/u/p/7.ts")).toString());
    // The stream joins at about 3 s and the next keyframe is at 4 s, sent at roughly real speed.
    // About a second therefore passes before a whole picture can be decoded.
    QVERIFY(frames.wait(15000));
    // A whole picture from the next keyframe on, with its sound, and playback moving on.
    QTRY_VERIFY_WITH_TIMEOUT(engine->audioTracks().size() == 1, 5000);
    const QVariantMap info = awaitTask(engine->streamInfo());
    // The channel's size differs from the movie's 160 by 120, so these figures can only come from
    // this stream.
    QCOMPARE(info.value(QStringLiteral("width")).toInt(), 320);
    QCOMPARE(info.value(QStringLiteral("height")).toInt(), 180);
    // A channel joined midway need not start at position 0, so progress is measured from wherever
    // the first picture was. Some 4 s follow the first usable keyframe, enough for the one second
    // asked for.
    const auto shownAt = engine->position();
    QTRY_VERIFY_WITH_TIMEOUT(engine->position() > shownAt + 1000ms, 10000);
    QVERIFY(!engine->buffering());
    // The undecodable pictures before the keyframe must not be reported as an error.
    QCOMPARE(errors.count(), 0);
}

// Creates the application object whose event loop the waits above depend on. The .moc file below
// it holds the meta-object code of the test class, needed there because the class is declared in a
// .cpp file.
QTEST_MAIN(TestMpvEngine)
#include "tst_mpv_engine.moc"
