#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <deque>

class QGridLayout;
class QLabel;

// The stream's health as the panel judges it, from the samples of its polls (one a second).
// A single sample says little: a stream from a near server comes in bursts, so the speed
// measured in one second swings between nothing and many times the bitrate, and a live
// channel never holds more than a few seconds ahead. The verdict is taken over a window of
// recent samples, and it says "slow" only when the playback really runs short of data: the
// engine stalled, or the time buffered ahead stays low. Hysteresis keeps it from flipping:
// once slow, it stays so until the window shows the buffer recovered with no stall in it.
class StreamHealth
{
public:
    enum class Verdict { Loading, SlowNet, SlowServer, Good };

    struct Limits
    {
        int window = 5;                 // samples judged together (5 s at one poll a second)
        double lowBelowSeconds = 1.0;   // slow when the window's mean buffer falls below this
        double recoveredSeconds = 2.0;  // and fine again once it is back at this or above
        int stallSamples = 2;           // buffering in this many samples of the window: slow
        double netMargin = 1.2;         // the connection needs this times the video bitrate
    };

    StreamHealth() = default;
    explicit StreamHealth(Limits limits) : m_limits(limits) {}

    // Adds one poll's streamInfo() map and the engine's buffering flag; returns the verdict.
    Verdict add(const QVariantMap& info, bool buffering);
    Verdict verdict() const { return m_verdict; }
    // Forgets the samples (the panel shows again, or another item plays).
    void reset();
    const Limits& limits() const { return m_limits; }

private:
    struct Sample
    {
        bool buffering = false;
        double bufferSeconds = -1;  // below zero: not known
        double bandwidth = 0;       // bit/s; 0 when not known
        double videoBitrate = 0;    // bit/s; 0 when not known
    };

    Limits m_limits;
    std::deque<Sample> m_samples;
    bool m_short = false;  // the window judged the stream short of data
    Verdict m_verdict = Verdict::Good;
};

// The stream-info panel: the technical figures of the engine's streamInfo() as a list of
// labelled rows and a verdict on the stream's health. Ignores the pointer. Owned by its
// PlayerScreen, which hands it the figures its playback session polls every second while the
// panel shows.
class PlayerInfoPanel : public QWidget
{
    Q_OBJECT

public:
    using Verdict = StreamHealth::Verdict;

    struct Row
    {
        QString labelKey;  // localisation key of the label, e.g. "infoPicture"
        QString value;
        bool operator==(const Row&) const = default;
    };

    explicit PlayerInfoPanel(const QString& language, QWidget* parent = nullptr);

    // Redraws from a streamInfo() map and the engine's buffering flag. A sample (a poll's
    // answer) also goes into the verdict's window; otherwise the verdict stays.
    void setInfo(const QVariantMap& info, bool buffering, bool sample = true);
    // Starts the verdict's window afresh.
    void resetHealth() { m_health.reset(); }
    StreamHealth& health() { return m_health; }
    const QList<Row>& shownRows() const { return m_rows; }
    Verdict shownVerdict() const { return m_verdict; }
    QString verdictText() const;

    // The rows shown for a map, in order, each only under its condition.
    static QList<Row> rows(const QVariantMap& info);
    static QString verdictKey(Verdict verdict);
    // "4K", "FHD", "HD", "SD" or empty, from the picture size.
    static QString pictureClass(int width, int height);
    // The codec under key as shown: a known family name ("H.264", "HEVC", "AV1", "AAC",
    // "EAC3", "AC3") or the stored text.
    static QString codecText(const QVariantMap& info, const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_lang;
    QList<Row> m_rows;
    StreamHealth m_health;
    Verdict m_verdict = Verdict::Good;
    QGridLayout* m_grid = nullptr;
    QLabel* m_verdictLabel = nullptr;
};
