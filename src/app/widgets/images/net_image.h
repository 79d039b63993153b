#pragma once

#include <QString>
#include <QWidget>

class QPainter;
struct Xt;

// A network image with a placeholder: the fallback icon centred on a muted tile while the
// address is empty, while it loads and when it fails. Images come from ImageLoader; the
// request is let go when the widget is hidden or destroyed.
class NetImage : public QWidget
{
    Q_OBJECT

public:
    enum class Fit { Cover, Contain };

    explicit NetImage(QWidget* parent = nullptr);
    NetImage(const QString& url, Fit fit, const QString& fallbackIcon, QWidget* parent = nullptr);
    ~NetImage() override;

    void setUrl(const QString& url);
    QString url() const { return m_url; }
    void setFit(Fit fit);
    void setFallbackIcon(const QString& iconName);
    void setRadius(qreal radius);

    // Whether the picture (not the placeholder) is shown.
    bool showsImage() const;

    // Paints an image cell for item delegates: the picture when it is in memory (asking the
    // loader for it on behalf of owner otherwise), else the placeholder.
    static void paint(QPainter& painter, const QRectF& rect, const QString& url, Fit fit,
                      const QString& fallbackIcon, qreal radius, const void* owner, const Xt& xt,
                      bool placeholderTile = true);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void requestImage();

    QString m_url;
    Fit m_fit = Fit::Cover;
    QString m_fallback = QStringLiteral("image");
    qreal m_radius = 0;
};
