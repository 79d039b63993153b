#pragma once

#include "episode.h"
#include "json.h"
#include "live_stream.h"
#include "series.h"
#include "vod_stream.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A favourite, a recently watched item or the subject of a resume position, stored per
// playlist. `data` holds the extra fields that rebuild the list record.
class SavedItem
{
public:
    SavedItem() = default;
    SavedItem(QString kind, QString id, QString name, QString image, QJsonObject data);

    static SavedItem live(const LiveStream& stream);
    static SavedItem movie(const VodStream& stream);
    // With an episode, data also gets "episodeId", "episodeNum" and "season" (null when no
    // season is given).
    static SavedItem series(const Series& series, const std::optional<Episode>& episode = std::nullopt,
                            std::optional<qint64> season = std::nullopt);

    // "kind", "id", "name", "image" by the text rule; "data" when it is an object, else {}.
    static SavedItem fromJson(const QJsonObject& json);
    static SavedItem fromJson(const Json& json);
    QJsonObject toJson() const;

    // "live", "movie" or "series".
    const QString& kind() const { return m_kind; }
    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& image() const { return m_image; }
    const QJsonObject& data() const { return m_data; }

    // kind + ":" + id, e.g. "live:42".
    QString key() const;
    // data "season" by the integer rule, or absent.
    std::optional<qint64> season() const;
    // data "episodeFinished": the episode in data was watched to its end.
    bool episodeFinished() const;

    LiveStream toLive() const;
    VodStream toMovie() const;
    Series toSeries() const;

    friend bool operator==(const SavedItem&, const SavedItem&) = default;

private:
    QString m_kind;
    QString m_id;
    QString m_name;
    QString m_image;
    QJsonObject m_data;
};
