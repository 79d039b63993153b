#pragma once

#include "models/play_item.h"
#include "models/vod_info.h"
#include "models/vod_stream.h"
#include "screens/app_context.h"
#include "screens/library/detail_screen.h"
#include "services/download_request.h"

#include <chrono>
#include <optional>

// The detail page of a movie: fetches the details, shows them on the DetailLayout, and
// offers play (or resume from the saved position and start over), the favourite toggle and
// the download button. Re-renders in place whenever AppState notifies, so a new
// resume position or favourite shows as soon as the user comes back from the player.
// Playing goes out as playRequested. UI thread only.
class MovieDetailScreen : public DetailScreen
{
    Q_OBJECT

public:
    MovieDetailScreen(AppContext context, VodStream stream, QWidget* parent = nullptr);
    ~MovieDetailScreen() override;

    const VodStream& stream() const { return m_stream; }
    const std::optional<VodInfo>& info() const { return m_info; }
    // "movie:" + stream id.
    QString progressKey() const;
    // The play item of the movie (the details decide the extension and frame rate).
    PlayItem playItem() const;

    // What the download button asks for: the movie file, under the current playlist's id.
    DownloadRequest downloadRequest() const;

    // Plays from the beginning or from a position.
    void play(std::optional<std::chrono::milliseconds> start);

protected:
    void changeEvent(QEvent* event) override;
    void load() override;
    void renderSettings() override;
    void renderLibrary() override;
    bool showsProgress(const QString& key) const override;
    QString libraryKind() const override;

private:
    void render();
    void renderActions();

    VodStream m_stream;
    std::optional<VodInfo> m_info;
};
