#pragma once

#include "json.h"

#include <QString>

#include <optional>

// The movie-detail answer.
class VodInfo
{
public:
    struct Fields
    {
        QString plot, genre, releaseDate, duration, cast, director, image, backdrop;
        std::optional<double> rating;
        QString ext;
        std::optional<double> fps;
    };

    VodInfo() = default;
    explicit VodInfo(Fields fields) : m(std::move(fields)) {}

    // Reads the answer's "info" and "movie_data" objects (each {} when not an object).
    // A non-object answer reads as {}.
    static VodInfo fromJson(const Json& json);

    const QString& plot() const { return m.plot; }
    const QString& genre() const { return m.genre; }
    const QString& releaseDate() const { return m.releaseDate; }
    const QString& duration() const { return m.duration; }
    const QString& cast() const { return m.cast; }
    const QString& director() const { return m.director; }
    const QString& image() const { return m.image; }
    const QString& backdrop() const { return m.backdrop; }
    std::optional<double> rating() const { return m.rating; }
    // The container extension; empty when the server gave none.
    const QString& ext() const { return m.ext; }
    // Frames per second from "r_frame_rate" or "avg_frame_rate" of info "video", when one
    // of them gives a rate between 10 and 120.
    std::optional<double> fps() const { return m.fps; }

private:
    Fields m;
};
