#pragma once

#include "widgets/input/focus_tile.h"

#include <functional>
#include <optional>

class NetImage;
class ProgressBar;
class QLabel;

// The poster tile of the movie and series grids: the poster (cover fit, movie fallback) with
// a rating pill at the top end corner when the rating is above 0 (one decimal), a progress
// bar along the poster's bottom when a progress is given (also 0), and the title under it.
// Radius 14, focus scale 1.05, flat, transparent. For whole grids, item delegates paint the
// same look; this widget serves short rows.
class PosterCard : public FocusTile
{
    Q_OBJECT

public:
    PosterCard(const QString& title, const QString& posterUrl, std::optional<double> rating,
               std::function<void()> onTap, std::optional<double> progress = std::nullopt, QWidget* parent = nullptr);

    // The rating as shown ("8.0"), or empty when no pill is shown.
    static QString ratingText(std::optional<double> rating);

    QString title() const { return m_title; }
    bool showsRating() const;
    ProgressBar* progressBar() const { return m_progress; }

private:
    QString m_title;
    NetImage* m_poster = nullptr;
    QLabel* m_rating = nullptr;
    ProgressBar* m_progress = nullptr;
};
