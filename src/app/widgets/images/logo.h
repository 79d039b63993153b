#pragma once

#include "theme/app_palette.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

// The program's logo picture at a height (aspect kept), unchanged.
QImage logoImage(int height, qreal devicePixelRatio = 1.0);
// The logo tinted to a palette: unchanged for "teal"; otherwise every pixel becomes
// accentLight × s with s = 0.375 R + 0.7375 G + 0.1375 B of the source pixel (alpha kept).
QImage crownImage(const AppPalette& palette, int height, qreal devicePixelRatio = 1.0);
// The recolouring itself, on any image.
QImage recolorToAccent(const QImage& source, const QColor& accentLight);

// The logo tinted to a palette, drawn at the widget's height, centred.
class Crown : public QWidget
{
    Q_OBJECT
public:
    explicit Crown(const AppPalette& palette, QWidget* parent = nullptr);
    void setAppPalette(const AppPalette& palette);
    const AppPalette& appPalette() const { return m_palette; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppPalette m_palette;
    QImage m_cache;
};

// The logo with the product name (login screen): 150 px high, the Crown 99 px, 6 px gap, then
// "CORVEL PLAYER" in a vertical accent gradient, always left to right.
class AppLogo : public QWidget
{
    Q_OBJECT
public:
    explicit AppLogo(const AppPalette& palette, QWidget* parent = nullptr);
    void setAppPalette(const AppPalette& palette);
    QSize sizeHint() const override;
    Crown* crown() const { return m_crown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppPalette m_palette;
    Crown* m_crown = nullptr;
};

// The provider's logo (when the panel supplies an address) or the program's logo, at a given
// height and at most three times as wide. While the provider's logo loads: an empty square;
// when it fails: the program's logo. Re-renders only when the address changes. The picture
// comes through the program's image loader; an address that failed before is asked again.
class BrandMark : public QWidget
{
    Q_OBJECT
public:
    enum class State { ProgramLogo, Loading, ProviderLogo };
    Q_ENUM(State)

    explicit BrandMark(int height, QWidget* parent = nullptr);
    ~BrandMark() override;

    // The provider's logo address (AppState.brandLogo). Empty: the program's logo.
    // A non-empty address is fetched with GET (http/https only).
    void setLogoUrl(const QString& url);
    QString logoUrl() const { return m_url; }
    // Sets the provider's logo directly (from an image loader); a null image means failure.
    void setLogoImage(const QImage& image);

    State state() const { return m_state; }
    QSize sizeHint() const override;

signals:
    void stateChanged(BrandMark::State state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setState(State state);
    void fetch();
    // The image loader has the picture of url, or gave up on it.
    void loaded(const QString& url);

    int m_height;
    QString m_url;
    QImage m_provider;
    State m_state = State::ProgramLogo;
};
