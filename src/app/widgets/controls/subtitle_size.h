#pragma once

#include <QList>
#include <QString>
#include <QtNumeric>
#include <QWidget>

class FocusTile;
class QLabel;

// The subtitle size picker: four focusable tiles (Small, Normal, Large, Extra large), each
// showing the letter "A" at its size above its label, in a row that wraps (10 apart both
// ways). The tile whose scale equals the given scale exactly is selected (none until one is
// given); activating a tile announces its scale through scaleChosen() at once, and the
// screen stores it and hands the stored scale back through setScale().
// Shown by the player's audio and subtitle dialog and by the settings screen. UI thread only.
class SubtitleSizePicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kScales[4] = {0.75, 1.0, 1.3, 1.6};
    static constexpr int kSpacing = 10;

    explicit SubtitleSizePicker(QWidget* parent = nullptr);

    // The stored scale, and the interface language of the labels (empty: the default one).
    void setScale(double scale);
    void setLanguage(const QString& language);

    // The tile of size step 0..3.
    FocusTile* tile(int step) const { return m_tiles.value(step); }
    // The size step whose tile is selected, or -1 when the scale matches none.
    int selectedStep() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A tile was activated: its scale is to be stored.
    void scaleChosen(double scale);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshText();
    // Places the tiles for a width; returns the height used.
    int layoutChips(int width, bool apply) const;

    double m_scale = qQNaN();
    QString m_language;
    QList<FocusTile*> m_tiles;
    QList<QLabel*> m_labels;
};
