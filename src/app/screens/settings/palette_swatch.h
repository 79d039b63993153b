#pragma once

#include "theme/app_palette.h"
#include "widgets/input/focus_tile.h"

// One colour palette as a round 40 × 40 swatch filled with its accent colour; the chosen one
// carries a check mark. Its tool tip is the palette's name in the interface language.
class PaletteSwatch : public FocusTile
{
    Q_OBJECT

public:
    PaletteSwatch(const AppPalette& palette, std::function<void()> onChoose, QWidget* parent = nullptr);

    const AppPalette& appPalette() const { return m_palette; }
    void setChosen(bool chosen);
    bool isChosen() const { return m_chosen; }
    void setLanguage(const QString& lang);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppPalette m_palette;
    bool m_chosen = false;
};
