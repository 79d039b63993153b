#pragma once

#include "services/network_context.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class Preferences;
class QNetworkAccessManager;
class QNetworkReply;

// The shape of a speed test. Tests of the program itself may shorten the phases.
struct SpeedTestLimits
{
    int pings = 6;
    std::chrono::milliseconds pingTimeout{5000};
    int downloadConnections = 4;
    qint64 downloadRequestBytes = 25'000'000;
    std::chrono::milliseconds downloadFor{8000};
    std::chrono::milliseconds downloadWait{13000};
    int uploadConnections = 3;
    qint64 uploadPayloadBytes = 2'097'152;
    std::chrono::milliseconds uploadFor{6000};
    std::chrono::milliseconds uploadWait{16000};
    std::chrono::milliseconds tick{250};
};

// Measures the connection to a speed-test host in three phases: ping (the median of five
// timed empty answers after a first one that opens the connection), download (several
// connections reading "/__down" answers for a while) and upload (several connections posting
// a payload to "/__up"). The figures and a running figure of the phase in progress are
// published through changed(). Throughput is bits per microsecond, which is Mbit/s.
//
// Every phase opens its own clients and closes them when it ends. dispose() stops every
// transfer at once and publishes nothing more; the object deletes itself then (at once when
// idle, else when the running test has wound down), so a screen that closes simply disposes
// it. Each connection is a connection pool of its own from the network context (not owned,
// outlives the test; a context of its own when none is given). UI thread only.
class SpeedTest : public QObject
{
    Q_OBJECT

public:
    enum class Phase { Idle, Ping, Download, Upload, Done, Failed };
    Q_ENUM(Phase)

    using Limits = SpeedTestLimits;

    explicit SpeedTest(QUrl base, Limits limits = Limits(), const NetworkContext* network = nullptr,
                       QObject* parent = nullptr);
    ~SpeedTest() override;

    // The public host measured against unless configured otherwise, and the web speed-test
    // page offered next to the test.
    static constexpr const char* kDefaultHost = "https://speed.cloudflare.com";
    static constexpr const char* kWebPage = "https://fast.com";

    // The host to measure against: the environment's CORVEL_SPEEDTEST_URL when set, else the
    // configured address.
    static QUrl hostUrl(const QString& configured);
    // The configured address: the preference "speedTestUrl" when it holds an http or https
    // address, else kDefaultHost.
    static QString configuredHost(const Preferences* preferences);
    // The localisation key of the verdict for a download result.
    static QString verdictKey(double mbps);

    // The whole test; never throws (a failure ends in Phase::Failed with the figures measured
    // so far). Does nothing while a test runs.
    QCoro::Task<> run();
    void dispose();

    bool running() const { return m_running; }
    bool disposed() const { return m_disposed; }
    Phase phase() const { return m_phase; }
    std::optional<double> pingMs() const { return m_pingMs; }
    std::optional<double> downMbps() const { return m_downMbps; }
    std::optional<double> upMbps() const { return m_upMbps; }
    double live() const { return m_live; }
    // Why the last test failed (for diagnostics), or empty.
    QString failure() const { return m_failure; }
    QUrl base() const { return m_base; }

signals:
    void changed();
    void finished();
    // Internal: the workers of the phase in progress have all ended.
    void workersDone();

private:
    struct Transfers;

    // The clients, the clock and the running figure of a transfer phase (the phase in progress).
    std::shared_ptr<Transfers> openTransfers(int connections, std::chrono::milliseconds window);
    QCoro::Task<double> ping();
    QCoro::Task<double> download();
    QCoro::Task<double> upload();
    void downloadWorker(QNetworkAccessManager* client, std::shared_ptr<Transfers> state);
    void uploadWorker(QNetworkAccessManager* client, std::shared_ptr<Transfers> state);
    void workerEnded(const std::shared_ptr<Transfers>& state);
    QCoro::Task<> awaitWorkers(std::shared_ptr<Transfers> state, std::chrono::milliseconds limit);
    void closeClients(const std::shared_ptr<Transfers>& state);
    QUrl endpoint(const QString& path, std::optional<qint64> bytes) const;
    void setPhase(Phase phase);
    void abortAll();

    QUrl m_base;
    Limits m_limits;
    NetworkContext m_ownNetwork;
    const NetworkContext* m_network;
    QByteArray m_payload;
    Phase m_phase = Phase::Idle;
    std::optional<double> m_pingMs;
    std::optional<double> m_downMbps;
    std::optional<double> m_upMbps;
    double m_live = 0;
    QString m_failure;
    bool m_running = false;
    bool m_disposed = false;
    std::shared_ptr<Transfers> m_current;
    QList<QPointer<QNetworkReply>> m_pending; // the ping's reply in flight
};
