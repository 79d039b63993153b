#pragma once

#include "models/epg_entry.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;
class BusySpinner;
class ProgressBar;

// The programme-guide card under the live preview: the running programme (a "Now" badge,
// title, times and progress) and the next ones of a channel, from its source's short guide
// (asked for count + 2 entries). A 60-second tick redraws against the clock; every tenth
// tick the guide is fetched again. Showing another channel fetches its guide at once.
//
// The source is given by the screen; a result for a channel the card no longer shows is
// dropped. UI thread only.
class EpgCard : public QWidget
{
    Q_OBJECT

public:
    enum class State { Loading, Empty, Entries };
    Q_ENUM(State)

    // Where the guide comes from. fetch asks for a stream's short guide, at most limit
    // entries (empty when there is none or the request failed); the card keeps a copy while
    // it shows the source. key names the source: the same stream from another source is
    // fetched again. Without a fetch the card shows no entries.
    struct GuideSource
    {
        std::function<QCoro::Task<QList<EpgEntry>>(QString streamId, int limit)> fetch;
        const void* key = nullptr;
    };

    EpgCard(GuideSource source, const QString& streamId, int count, QWidget* parent = nullptr);
    ~EpgCard() override;

    // Shows another channel (or the same one from another source); fetches at once when the
    // stream id or the source's key changed.
    void setChannel(GuideSource source, const QString& streamId);
    void setCount(int count);
    // Reads the guide of the channel shown again (its source has another guide now).
    void reload();
    void setLanguage(const QString& lang);

    QString streamId() const { return m_streamId; }
    int count() const { return m_count; }
    State state() const { return m_state; }
    int tickCount() const { return m_ticks; }
    QTimer* timer() const { return m_timer; }

    // What is shown (for the screen's tests and accessibility).
    bool hasNowBlock() const { return m_nowShown; }
    QString nowTitle() const { return m_nowTitle; }
    double nowProgress() const { return m_nowProgress; }
    // The listed entries after the now block: "HH:mm" and title.
    QStringList listedTimes() const { return m_listedTimes; }
    QStringList listedTitles() const { return m_listedTitles; }

    // Local 24-hour "HH:mm".
    static QString formatTime(const QDateTime& time);

    // The clock (tests pin it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    void refreshNow();

signals:
    void rebuilt();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void reloadGuide();

    void rebuild();

    GuideSource m_source;
    QString m_streamId;
    int m_count = 3;
    QString m_lang = QStringLiteral("en");
    std::optional<QList<EpgEntry>> m_epg; // absent while pending
    quint64 m_generation = 0;
    QTimer* m_timer = nullptr;
    int m_ticks = 0;
    State m_state = State::Loading;

    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyLayout = nullptr;

    bool m_nowShown = false;
    QString m_nowTitle;
    double m_nowProgress = 0;
    QStringList m_listedTimes;
    QStringList m_listedTitles;
};
