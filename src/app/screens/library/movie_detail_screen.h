#pragma once

#include "models/play_item.h"
#include "models/vod_info.h"
#include "models/vod_stream.h"
#include "screens/app_context.h"
#include "services/download_request.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AsyncView;
class DetailLayout;

// The detail page of a movie: fetches the details, shows them on the DetailLayout, and
// offers play (or resume from the saved position and start over), the favourite toggle and
// the download button. Re-renders in place whenever AppState notifies, so a new
// resume position or favourite shows as soon as the user comes back from the player.
// UI thread only.
class MovieDetailScreen : public QWidget
{
    Q_OBJECT

public:
    MovieDetailScreen(AppContext context, VodStream stream, QWidget* parent = nullptr);
    ~MovieDetailScreen() override;

    const VodStream& stream() const { return m_stream; }
    const std::optional<VodInfo>& info() const { return m_info; }
    AsyncView* page() const { return m_view; }
    DetailLayout* detail() const { return m_layout; }
    // "movie:" + stream id.
    QString progressKey() const;
    // The play item of the movie (the details decide the extension and frame rate).
    PlayItem playItem() const;

    // What the download button asks for: the movie file, under the current playlist's id.
    DownloadRequest downloadRequest() const;

    // Plays from the beginning or from a position.
    void play(std::optional<std::chrono::milliseconds> start);

    // How the player is opened; playerRoute by default (tests replace it).
    std::function<void(QList<PlayItem>, int, std::optional<std::chrono::milliseconds>)> playFunction;

signals:
    // The details arrived (or failed).
    void loaded();

protected:
    void changeEvent(QEvent* event) override;

private:
    void load();
    void render();
    void renderActions();
    QString languageCode() const;

    AppContext m_context;
    VodStream m_stream;
    std::optional<VodInfo> m_info;
    AsyncView* m_view = nullptr;
    DetailLayout* m_layout = nullptr;
    bool m_focused = false;
};
