#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class FocusTile;
class QLabel;
class Settings;

// The subtitle size picker: four focusable tiles (Small, Normal, Large, Extra large), each
// showing the letter "A" at its size above its label, in a row that wraps (10 apart both
// ways). The tile whose scale equals the subtitleScale setting exactly is selected;
// activating a tile stores its scale through Settings::setSubtitleScale at once.
// Shown by the player's audio and subtitle dialog and by the settings screen.
// UI thread only; the settings object is not owned and outlives the picker.
class SubtitleSizePicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kScales[4] = {0.75, 1.0, 1.3, 1.6};
    static constexpr int kSpacing = 10;

    explicit SubtitleSizePicker(Settings* settings, QWidget* parent = nullptr);

    // The tile of size step 0..3.
    FocusTile* tile(int step) const { return m_tiles.value(step); }
    // The size step whose tile is selected, or -1 when the setting matches none.
    int selectedStep() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshText();
    // Places the tiles for a width; returns the height used.
    int layoutChips(int width, bool apply) const;

    QPointer<Settings> m_settings;
    QList<FocusTile*> m_tiles;
    QList<QLabel*> m_labels;
};
