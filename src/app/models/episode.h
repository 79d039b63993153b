#pragma once

#include "json.h"

#include <QString>

// One episode of a series (an element of a season array of the series-detail answer).
class Episode
{
public:
    Episode() = default;
    // An empty ext is stored as "mp4".
    Episode(QString id, QString title, qint64 episodeNum, QString ext, QString image, QString plot,
            QString duration);

    // "id", "title" (text), "episode_num" (integer, default 0), "container_extension" (text,
    // "mp4" when empty); from its "info" object (when it is one): "movie_image", "plot" and
    // "duration" (text).
    static Episode fromJson(const Json& json);

    // The episode's stream id.
    const QString& id() const { return m_id; }
    const QString& title() const { return m_title; }
    qint64 episodeNum() const { return m_episodeNum; }
    const QString& ext() const { return m_ext; }
    const QString& image() const { return m_image; }
    const QString& plot() const { return m_plot; }
    // As the server sends it (for example "00:42:10").
    const QString& duration() const { return m_duration; }

    friend bool operator==(const Episode&, const Episode&) = default;

private:
    QString m_id;
    QString m_title;
    qint64 m_episodeNum = 0;
    QString m_ext = QStringLiteral("mp4");
    QString m_image;
    QString m_plot;
    QString m_duration;
};
