// Text on the accent reads in every palette and appearance: measured on the rendered pixels
// of the controls that put text on the accent (the filled button, a primary tile button, the
// guide's "Now" badge), including an accent for which neither ink reaches the ratio as it is.
#include "screens/library/action_button.h"
#include "theme/app_palette.h"
#include "theme/contrast.h"
#include "theme/corvel_style.h"
#include "theme/theme.h"
#include "theme/xt.h"
#include "widgets/controls/badge.h"

#include <QApplication>
#include <QHash>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The colour most pixels of the image have (the fill under the text).
QColor dominant(const QImage& image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            best = it.key(), most = it.value();
    return QColor::fromRgb(best);
}

// The contrast between the fill and the pixel inside `area` that stands out most from it:
// the core of the glyphs, where the text is drawn at full strength.
double textContrast(const QImage& image, const QRect& area, QColor* fillOut, QColor* inkOut)
{
    const QImage inside = image.copy(area);
    const QColor fill = dominant(inside);
    QColor ink = fill;
    double best = 1.0;
    for (int y = 0; y < inside.height(); ++y)
        for (int x = 0; x < inside.width(); ++x) {
            const QColor c = inside.pixelColor(x, y);
            const double ratio = contrastRatio(fill, c);
            if (ratio > best)
                best = ratio, ink = c;
        }
    *fillOut = fill;
    *inkOut = ink;
    return best;
}

} // namespace

class TestAccentContrast : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qApp->setStyleSheet(QString());
        qApp->setPalette(QPalette());
        Xt::setCurrent(std::nullopt);
    }

    void textOnTheAccentReads_data()
    {
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<bool>("dark");
        QList<std::pair<QString, QColor>> accents;
        for (const AppPalette& p : AppPalette::all())
            accents.append({p.id, p.accent});
        // Neither the dark ink (4.47:1) nor white (4.35:1) reaches the ratio on this grey.
        accents.append({QStringLiteral("mid grey"), QColor(0x79, 0x79, 0x79)});
        // A pale accent and a deep one, towards each end.
        accents.append({QStringLiteral("pale yellow"), QColor(0xFF, 0xF4, 0xB0)});
        accents.append({QStringLiteral("deep navy"), QColor(0x1A, 0x23, 0x7E)});
        for (const auto& [name, colour] : accents) {
            QTest::addRow("%s light", qPrintable(name)) << colour << false;
            QTest::addRow("%s dark", qPrintable(name)) << colour << true;
        }
    }

    void textOnTheAccentReads()
    {
        QFETCH(QColor, accent);
        QFETCH(bool, dark);
        AppPalette palette = AppPalette::all().front();
        palette.accent = accent;
        const Theme theme = buildTheme(palette, dark);
        if (!qobject_cast<CorvelStyle*>(QApplication::style()))
            QApplication::setStyle(new CorvelStyle);
        qApp->setPalette(theme.palette);
        qApp->setStyleSheet(theme.styleSheet);
        Xt::setCurrent(theme.xt);

        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Log In"), &window);
        auto* tile = new ActionButton(QStringLiteral("play_arrow"), QStringLiteral("Play"), true, [] {}, &window);
        auto* badge = new Badge(QStringLiteral("NOW"), theme.xt.accentFill, &window);
        auto* other = new QPushButton(QStringLiteral("Other"), &window); // holds the focus
        for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(tile), static_cast<QWidget*>(badge),
                           static_cast<QWidget*>(other)})
            column->addWidget(w, 0, Qt::AlignLeft);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        other->setFocus();

        const auto check = [](QWidget* w, const char* what) {
            const QImage image = w->grab().toImage();
            // Inside the rounded corners and any focus or shadow margin.
            const QRect area = image.rect().adjusted(image.width() / 6, image.height() / 4, -image.width() / 6,
                                                     -image.height() / 4);
            QColor fill, ink;
            const double ratio = textContrast(image, area, &fill, &ink);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                  .arg(QLatin1String(what), ink.name(), fill.name())
                                                  .arg(ratio, 0, 'f', 2)));
        };
        check(button, "filled button");
        check(tile, "primary tile button");
        check(badge, "badge");
        // The fill stays the accent wherever an ink reaches the ratio on it as it is.
        const QColor ink = readableInk(accent, QColor(0x0B, 0x0D, 0x12), QColor(Qt::white), 4.5);
        if (contrastRatio(accent, ink) >= 4.5)
            QCOMPARE(theme.xt.accentFill, accent);
    }
};

QTEST_MAIN(TestAccentContrast)
#include "tst_accent_contrast.moc"
