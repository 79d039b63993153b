#pragma once

#include "models/play_item.h"
#include "models/series.h"
#include "models/series_info.h"
#include "screens/app_context.h"
#include "screens/library/detail_screen.h"
#include "services/download_request.h"

#include <chrono>
#include <optional>

class QVBoxLayout;

// The detail page of a series: the details on the DetailLayout, "Continue" at the last
// watched episode (or "Play" from the chosen season's first episode), the favourite toggle,
// the season picker and the chosen season's episodes with their progress. Playing hands the
// player the whole season, so it can go on to the next episode. Re-renders in place whenever
// AppState notifies. Playing goes out as playRequested. UI thread only.
class SeriesDetailScreen : public DetailScreen
{
    Q_OBJECT

public:
    SeriesDetailScreen(AppContext context, Series series, QWidget* parent = nullptr);
    ~SeriesDetailScreen() override;

    const Series& series() const { return m_series; }
    const std::optional<SeriesInfo>& info() const { return m_info; }
    std::optional<qint64> selectedSeason() const { return m_season; }
    // The episode rows of the chosen season, in order.
    QList<QWidget*> episodeRows() const;
    // The season tiles, in order.
    QList<QWidget*> seasonTiles() const;

    void selectSeason(qint64 season);
    // Plays the season from the episode at index, at start when given.
    void play(qint64 season, int index, std::optional<std::chrono::milliseconds> start);
    // What an episode's download button asks for, under the current playlist's id.
    DownloadRequest downloadRequest(qint64 season, const Episode& episode) const;
    // The play list of a season.
    QList<PlayItem> playItems(qint64 season, const QList<Episode>& episodes) const;

protected:
    void load() override;
    void renderSettings() override;
    void renderLibrary() override;
    bool showsProgress(const QString& key) const override;
    QString libraryKind() const override;
    bool showsRecents() const override;

private:
    struct ResumeTarget
    {
        qint64 season = 0;
        int index = 0;
        Episode episode;
        std::optional<std::chrono::milliseconds> position;
    };

    void render();
    void renderActions();
    void renderEpisodes();
    std::optional<ResumeTarget> resumeTarget() const;
    QString poster() const;

    Series m_series;
    std::optional<SeriesInfo> m_info;
    std::optional<qint64> m_season;
    QWidget* m_extra = nullptr;
    QWidget* m_seasons = nullptr;
    QWidget* m_episodes = nullptr;
    QVBoxLayout* m_episodeLayout = nullptr;
};
