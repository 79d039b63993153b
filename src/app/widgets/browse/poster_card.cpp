/*
 * Builds one poster tile from child widgets in a single constructor pass: a column with the poster
 * area above the title label. The picture, the rating pill and the progress bar share one grid
 * cell, so the later ones lie over the picture. Pill and bar are made only when there is something
 * to show; their pointers stay null otherwise, which is what showsRating() reads. The rating text
 * is a static method because PosterGridView paints the same pill without a PosterCard.
 */
#include "widgets/browse/poster_card.h"

#include "widgets/browse/browse_helpers.h"
#include "widgets/images/net_image.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/progress_bar.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

PosterCard::PosterCard(const QString& title, const QString& posterUrl, std::optional<double> rating,
                       std::function<void()> onTap, std::optional<double> progress, QWidget* parent)
    : FocusTile(parent)
    , m_title(title)
{
    setRadius(14);
    setFocusScale(1.05);
    setFlat(true);
    setColor(QColor(Qt::transparent));
    setOnActivate(std::move(onTap));

    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* posterArea = new QWidget(column);
    auto* grid = new QGridLayout(posterArea);
    grid->setContentsMargins(0, 0, 0, 0);
    m_poster = new NetImage(posterUrl, NetImage::Fit::Cover, QStringLiteral("movie"), posterArea);
    m_poster->setRadius(12);
    grid->addWidget(m_poster, 0, 0);
    const QString ratingLabel = ratingText(rating);
    if (!ratingLabel.isEmpty()) {
        m_rating = new QLabel(QStringLiteral("★ ") + ratingLabel, posterArea);
        m_rating->setStyleSheet(QStringLiteral("background:white;color:#222;border-radius:9px;padding:2px 7px;"
                                               "font-weight:bold;font-size:11px;"));
        grid->addWidget(m_rating, 0, 0, Qt::AlignTop | Qt::AlignTrailing);
        m_rating->setContentsMargins(0, 0, 0, 0);
        grid->setAlignment(m_rating, Qt::AlignTop | Qt::AlignTrailing);
    }
    // Tests whether a value is held, not the value itself, so a progress of 0.0 still gets its
    // bar.
    if (progress) {
        m_progress = new ProgressBar(*progress, posterArea);
        grid->addWidget(m_progress, 0, 0, Qt::AlignBottom);
    }
    // The stretch gives the poster all the height that the fixed-height title leaves.
    layout->addWidget(posterArea, 1);

    // One line, ending in an ellipsis at the card's own width (cards differ between the grid
    // and the rows of Home and Search), in a box of one height for every script.
    auto* label = new ClampedLabel(1, column);
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(isPhone(parent) ? 12 : 14);
    label->setFont(f);
    label->setFullText(title);
    label->setToolTip(title);
    label->setFixedHeight(posterGrid(isPhone(parent)).titleHeight);
    layout->addWidget(label);
    setChild(column);
}

QString PosterCard::ratingText(std::optional<double> rating)
{
    // Written as a negated "greater than" so that NaN gives no pill either, like 0 and negative
    // ratings. A tiny rating such as 0.04 passes and reads "0.0".
    if (!rating || !(*rating > 0))
        return {};
    return QString::number(*rating, 'f', 1);
}

bool PosterCard::showsRating() const
{
    return m_rating != nullptr;
}
