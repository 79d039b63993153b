/*
 * Runs the fake provider script as a child process and gives tests its address. start() lays out
 * the media files in the temporary folder, launches the script and waits until it has written its
 * port to a file, from which the base address is built. control() needs that address, so it comes
 * after a successful start(). The destructor ends the process, also when start() returned false
 * with it still running.
 */
#include "local_provider.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace

LocalProvider::~LocalProvider()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks first and kills only after 10 seconds. The process has to be gone before the members
    // go: m_dir, declared first, is destroyed last and takes the media and log with it.
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

bool LocalProvider::start(const QStringList& args, const QString& liveFile)
{
    const QString media = m_dir.filePath(QStringLiteral("media"));
    QDir().mkpath(media + QStringLiteral("/hls"));
    // 64 packets of 188 bytes, 12032 in all: each begins with the sync byte 0x47 and the rest is
    // 0xff filler.
    QByteArray ts(188 * 64, '\xff');
    for (qsizetype at = 0; at < ts.size(); at += 188)
        ts[at] = 0x47;
    // A copy that fails falls back to the filler packets, so a wrong liveFile does not make
    // start() fail.
    if (liveFile.isEmpty() || !QFile::copy(liveFile, media + QStringLiteral("/live.ts")))
        write(media + QStringLiteral("/live.ts"), ts);
    write(media + QStringLiteral("/hls/seg_000.ts"), ts);
    write(media + QStringLiteral("/hls/index.m3u8"), "#EXTM3U\n#EXTINF:2.000,\nseg_000.ts\n#EXT-X-ENDLIST\n");
    write(media + QStringLiteral("/.ready"), "1 640x360 10 30 20\n");
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    m_log = m_dir.filePath(QStringLiteral("requests.log"));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("python3"),
                    QStringList{QStringLiteral(CORVEL_SOURCE_DIR "/tools/fake-provider/fake_provider.py"),
                                QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                                QStringLiteral("--request-log"), m_log, QStringLiteral("--media-dir"), media,
                                QStringLiteral("--no-make-media")}
                        + args);
    if (!m_process.waitForStarted(10000))
        return false;
    // A file that does not exist yet has size 0. An early exit of the script also ends the wait,
    // which is why the state is checked again at the end.
    if (!QTest::qWaitFor([&] { return QFile(portFile).size() > 0 || m_process.state() != QProcess::Running; }, 30000))
        return false;
    QFile port(portFile);
    if (!port.open(QIODevice::ReadOnly))
        return false;
    m_base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll()).trimmed();
    return m_process.state() == QProcess::Running;
}

bool LocalProvider::control(const QString& query)
{
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(m_base + QStringLiteral("/__control?") + query)));
    // The wait runs the event loop, which the reply needs to make progress; after 10 seconds the
    // result is false.
    const bool finished = QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
    const bool ok = finished && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    delete reply;
    return ok;
}
