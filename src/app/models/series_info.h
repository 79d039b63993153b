#pragma once

#include "episode.h"
#include "json.h"

#include <QList>
#include <QMap>
#include <QString>

// The series-detail answer: the series' texts and its episodes by season.
class SeriesInfo
{
public:
    using Seasons = QMap<qint64, QList<Episode>>;

    SeriesInfo() = default;
    SeriesInfo(QString plot, QString genre, QString cover, QString backdrop, Seasons seasons);

    // Reads "info" ("plot", "genre", "cover", the first of "backdrop_path") and "episodes"
    // (an object of season label → episode array, or an array whose position 0 is season 1).
    // Each season's episodes are sorted by episodeNum; a label that is not an integer becomes
    // the number of seasons collected so far plus one. A non-object reads as {}.
    static SeriesInfo fromJson(const Json& json);

    const QString& plot() const { return m_plot; }
    const QString& genre() const { return m_genre; }
    const QString& cover() const { return m_cover; }
    const QString& backdrop() const { return m_backdrop; }
    // Ordered by season number, ascending.
    const Seasons& seasons() const { return m_seasons; }

private:
    QString m_plot;
    QString m_genre;
    QString m_cover;
    QString m_backdrop;
    Seasons m_seasons;
};
