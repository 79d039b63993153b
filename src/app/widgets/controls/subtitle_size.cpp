/*
 * Builds four tiles that each preview one text scale and places them by hand in rows that wrap,
 * with no QLayout for the tiles themselves. A change of scale or language goes through
 * refreshText(), which derives the selection and the labels from the stored members. Activating a
 * tile only announces its scale; m_scale changes in setScale() alone, so the selection follows the
 * stored value. layoutChips() serves both measuring and placing, which keeps the reported heights
 * in step with the real rows.
 */
#include "widgets/controls/subtitle_size.h"

#include "l10n.h"
#include "widgets/input/focus_tile.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

SubtitleSizePicker::SubtitleSizePicker(QWidget* parent)
    : QWidget(parent)
{
    for (int step = 0; step < 4; ++step) {
        const double scale = kScales[step];
        auto* tile = new FocusTile(this);
        tile->setObjectName(QStringLiteral("size_%1").arg(step));
        tile->setPadding(QMargins(14, 8, 14, 8));
        tile->setFocusScale(1.05);

        auto* letter = new QLabel(QStringLiteral("A"), tile);
        QFont letterFont = letter->font();
        // Base size 16 px: the four scales give letters of 12, 16, 21 and 26 px.
        letterFont.setPixelSize(qRound(16 * scale));
        letterFont.setBold(true);
        letter->setFont(letterFont);
        letter->setAlignment(Qt::AlignCenter);
        // Line height 1.2 of the letter's size.
        letter->setFixedHeight(qRound(16 * scale * 1.2));

        auto* label = new QLabel(tile);
        QFont labelFont = label->font();
        labelFont.setPixelSize(12);
        label->setFont(labelFont);
        label->setAlignment(Qt::AlignCenter);

        tile->contentLayout()->addWidget(letter);
        tile->contentLayout()->addWidget(label);
        m_labels.append(label);
        tile->setOnActivate([this, scale] {
            emit scaleChosen(scale);
            // Derives the selection from m_scale again, so a choice that was not handed back
            // through setScale() does not become the selected tile.
            refreshText();
        });
        m_tiles.append(tile);
    }
    refreshText();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void SubtitleSizePicker::setScale(double scale)
{
    m_scale = scale;
    refreshText();
}

void SubtitleSizePicker::setLanguage(const QString& language)
{
    m_language = language;
    refreshText();
}

int SubtitleSizePicker::selectedStep() const
{
    for (int step = 0; step < 4; ++step) {
        // Exact comparison on purpose: only a stored scale of one of the four sizes marks it.
        if (m_scale == kScales[step])
            return step;
    }
    // Also the result while m_scale is still NaN, which compares unequal to every scale.
    return -1;
}

void SubtitleSizePicker::refreshText()
{
    const int selected = selectedStep();
    for (int step = 0; step < m_tiles.size(); ++step)
        m_tiles[step]->setSelected(step == selected);
    // The labels follow the language; their tiles are placed anew for the new widths.
    const QString lang = Tr::resolveLanguage(m_language);
    bool relabelled = false;
    for (int step = 0; step < m_labels.size(); ++step) {
        const QString text = Tr::tr(lang, QStringLiteral("size_%1").arg(step));
        if (m_labels[step]->text() != text) {
            m_labels[step]->setText(text);
            relabelled = true;
        }
    }
    if (relabelled) {
        // updateGeometry() announces the new size hints to the parent layout. The tiles are also
        // placed directly, because no resize event comes when this widget keeps its size.
        updateGeometry();
        layoutChips(width(), true);
    }
}

int SubtitleSizePicker::layoutChips(int width, bool apply) const
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (FocusTile* tile : m_tiles) {
        const QSize size = tile->sizeHint();
        // With tiles 90 wide and 300 available, three fit (200 + 90 = 290) and the fourth wraps.
        // The x > 0 test keeps a tile wider than the whole row from leaving an empty row before
        // it.
        if (x > 0 && x + size.width() > width) {
            x = 0;
            y += rowHeight + kSpacing;
            rowHeight = 0;
        }
        if (apply) {
            // Mirrors the row for right to left: at width 300, a 90 wide tile at x = 100 gets left
            // = 110.
            const int left = rtl ? width - x - size.width() : x;
            tile->setGeometry(left, y, size.width(), size.height());
        }
        x += size.width() + kSpacing;
        rowHeight = qMax(rowHeight, size.height());
    }
    return y + rowHeight;
}

int SubtitleSizePicker::heightForWidth(int width) const
{
    return layoutChips(width, false);
}

QSize SubtitleSizePicker::sizeHint() const
{
    int width = 0;
    for (FocusTile* tile : m_tiles)
        width += tile->sizeHint().width();
    // Exactly one row: the last tile ends at this width, which layoutChips() does not count as
    // overflowing.
    width += kSpacing * int(m_tiles.size() - 1);
    return {width, heightForWidth(width)};
}

QSize SubtitleSizePicker::minimumSizeHint() const
{
    int width = 0;
    // The widest tile sets the minimum; the height returned is the one after wrapping at that
    // width.
    for (FocusTile* tile : m_tiles)
        width = qMax(width, tile->sizeHint().width());
    return {width, heightForWidth(width)};
}

void SubtitleSizePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChips(width(), true);
}

void SubtitleSizePicker::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A change of direction leaves the size alone, so the tiles must be mirrored here.
    if (event->type() == QEvent::LayoutDirectionChange)
        layoutChips(width(), true);
}
