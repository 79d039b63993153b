/*
 * Checks the theme code from the palette table up to painted pixels. Computed results, such as
 * palette lookup, built themes, mirrored icon names and the recolouring formula, are compared with
 * fixed values, while painted ones are rendered into images and searched by hasColor within a
 * tolerance. Each _data slot feeds its rows to the slot of the same name. ThemeController::apply
 * and Xt::setCurrent change state of the whole application, so cleanup drops the current Xt after
 * each test and the button-painting test removes its style sheet itself. The logo tests fetch from
 * a TestHttpServer and let the event loop run until the answer has been handled.
 */
#include "theme/app_palette.h"
#include "theme/theme.h"
#include "theme/theme_controller.h"
#include "theme/xt.h"
#include "theme/icons.h"
#include "widgets/images/logo.h"

#include "http_server.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QPushButton>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

// Palettes, theme building and application, icons and the branding pieces.
class TestTheme : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function, and after each row of a data-driven one, also
    // when it failed. Without it an Xt set by one test would win over the fallback that Xt::of
    // uses in the next.
    void cleanup()
    {
        Xt::setCurrent(std::nullopt);
    }

    // The id asked for and the id expected are separate columns, because a lookup that finds
    // nothing answers with teal: "gold", the empty id and the wrongly capitalised "Ruby" all
    // expect teal's three colours.
    void paletteById_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expectedId");
        QTest::addColumn<QColor>("accent");
        QTest::addColumn<QColor>("deep");
        QTest::addColumn<QColor>("mid");
        QTest::newRow("teal") << "teal" << "teal" << QColor("#3DD6D0") << QColor("#0E1E26") << QColor("#157F7B");
        QTest::newRow("blue") << "blue" << "blue" << QColor("#4FA3FF") << QColor("#0B1A33") << QColor("#1E4F9C");
        QTest::newRow("ruby") << "ruby" << "ruby" << QColor("#FF4D5E") << QColor("#1E0B12") << QColor("#8E1B2C");
        QTest::newRow("emerald") << "emerald" << "emerald" << QColor("#2FD39A") << QColor("#07201A") << QColor("#0F7A55");
        QTest::newRow("purple") << "purple" << "purple" << QColor("#B57BFF") << QColor("#150B26") << QColor("#5B2A9E");
        QTest::newRow("silver") << "silver" << "silver" << QColor("#DADFE6") << QColor("#1A1D22") << QColor("#5A616B");
        QTest::newRow("unknown id falls back to teal") << "gold" << "teal" << QColor("#3DD6D0") << QColor("#0E1E26") << QColor("#157F7B");
        QTest::newRow("empty id falls back to teal") << "" << "teal" << QColor("#3DD6D0") << QColor("#0E1E26") << QColor("#157F7B");
        QTest::newRow("ids are case-sensitive") << "Ruby" << "teal" << QColor("#3DD6D0") << QColor("#0E1E26") << QColor("#157F7B");
    }

    void paletteById()
    {
        QFETCH(QString, id);
        QFETCH(QString, expectedId);
        QFETCH(QColor, accent);
        QFETCH(QColor, deep);
        QFETCH(QColor, mid);
        const AppPalette& p = AppPalette::byId(id);
        QCOMPARE(p.id, expectedId);
        QCOMPARE(p.accent, accent);
        QCOMPARE(p.deep, deep);
        QCOMPARE(p.mid, mid);
        // The fallback must not make an id count as existing. For "gold" the expected id is
        // "teal", the two differ and exists has to be false; for "ruby" they are equal and it has
        // to be true.
        QCOMPARE(AppPalette::exists(id), id == expectedId);
    }

    void paletteOrderAndNames()
    {
        QStringList ids, names;
        for (const auto& p : AppPalette::all()) {
            ids << p.id;
            names << p.nameEn;
        }
        // Comparing whole lists fixes the order as well as the contents, so adding, removing or
        // moving a palette fails here.
        QCOMPARE(ids, QStringList({ "teal", "blue", "ruby", "emerald", "purple", "silver" }));
        QCOMPARE(names, QStringList({ "Teal", "Ocean Blue", "Ruby", "Emerald", "Purple", "Silver" }));
        QCOMPARE(AppPalette::byId("ruby").nameAr, QStringLiteral("ياقوتي"));
    }

    void accentLightMixesTowardsWhite()
    {
        // #3DD6D0 45 % towards white: 61 + 194 × .45, 214 + 41 × .45, 208 + 47 × .45
        QCOMPARE(AppPalette::byId("teal").accentLight(), QColor(148, 232, 229));
        // #FF4D5E is (255, 77, 94). Red is already at its maximum, 77 + 178 × .45 = 157.1 gives
        // 157, and 94 + 161 × .45 = 166.45 gives 166.
        QCOMPARE(AppPalette::byId("ruby").accentLight(), QColor(255, 157, 166));
    }

    // Rows are made from AppPalette::all(), one light and one dark for each palette, so a new
    // palette is covered without editing the table. The five colours written here depend on the
    // brightness alone; what depends on the palette is compared with the palette itself in the
    // test.
    void buildTheme_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("card");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("secondary");
        QTest::addColumn<QColor>("hairline");
        for (const auto& p : AppPalette::all()) {
            QTest::addRow("%s light", qPrintable(p.id)) << p.id << false << QColor("#F2F5F7") << QColor(Qt::white)
                                                       << QColor("#12161D") << QColor("#5F6B7C") << QColor("#DCE3E9");
            QTest::addRow("%s dark", qPrintable(p.id)) << p.id << true << QColor("#0B0D12") << QColor("#171B24")
                                                      << QColor("#F2F4F8") << QColor("#8D96A8") << QColor("#222837");
        }
    }

    void buildTheme()
    {
        QFETCH(QString, id);
        QFETCH(bool, dark);
        QFETCH(QColor, background);
        QFETCH(QColor, card);
        QFETCH(QColor, text);
        QFETCH(QColor, secondary);
        QFETCH(QColor, hairline);
        const AppPalette& palette = AppPalette::byId(id);
        // The leading :: is needed: inside the class the plain name finds this test slot, which
        // hides the free function.
        const Theme t = ::buildTheme(palette, dark);

        QCOMPARE(t.dark, dark);
        QCOMPARE(t.xt.dark, dark);
        QCOMPARE(t.xt.accent, palette.accent);
        QCOMPARE(t.xt.accentLight, palette.accentLight());
        QCOMPARE(t.scheme.primary, palette.accent);
        QCOMPARE(t.scheme.secondary, palette.accent);
        // The colour on top of the accent is the same dark one in both appearances, so it is not a
        // column of the table.
        QCOMPARE(t.scheme.onPrimary, QColor("#0B0D12"));
        QCOMPARE(t.scheme.surface, card);
        QCOMPARE(t.scheme.onSurface, text);

        QCOMPARE(t.palette.color(QPalette::Window), background);
        QCOMPARE(t.palette.color(QPalette::WindowText), text);
        QCOMPARE(t.palette.color(QPalette::Base), card);
        QCOMPARE(t.palette.color(QPalette::Highlight), palette.accent);
        QCOMPARE(t.palette.color(QPalette::PlaceholderText), secondary);
        QCOMPARE(t.xt.hairline, hairline);
        QCOMPARE(t.xt.secondaryText, secondary);

        QColor focus = palette.accent;
        // QColor stores alpha more finely than in 8 bits and compares it that way. The expected
        // colour is therefore made with setAlphaF; an alpha of 64 out of 255 would be close but
        // not equal.
        focus.setAlphaF(0.25f);
        QCOMPARE(t.xt.focusHighlight, focus);

        QVERIFY(t.font.families().contains("Noto Sans"));
        QVERIFY(t.font.families().contains("Noto Sans Arabic"));

        // The style sheet paints filled buttons in the accent fill with the on-accent bold text,
        // focused fields with the focus ring, switches with the fixed green track and the
        // appearance's hairline off track.
        const QString css = t.styleSheet;
        // These checks look for literal pieces of the sheet, so spacing and property order count.
        // QColor::name() writes colours as lower-case #rrggbb, and the sheet has to contain them
        // in that form.
        QVERIFY(css.contains(QStringLiteral("QPushButton { background-color: %1; color: %2; font-weight: bold")
                                 .arg(t.xt.accentFill.name(), t.xt.onAccent.name())));
        QVERIFY(css.contains(QStringLiteral("QLineEdit:focus { border: 2px solid %1").arg(t.xt.focusRing.name())));
        QVERIFY(css.contains(dark ? ":/theme/switch_off_dark.svg" : ":/theme/switch_off_light.svg"));
        // Here the background is the same for light and dark, and only the text colour follows the
        // palette.
        QVERIFY(css.contains(QStringLiteral("background-color: #1E2430; color: %1").arg(palette.accentLight().name())));
    }

    void xtOfFallsBackToTealWithTheThemeBrightness()
    {
        // With no current Xt, Xt::of has to work from the widget: the accent comes from teal and
        // the brightness from the widget's Window colour, #101010 counting as dark and #FAFAFA as
        // light.
        Xt::setCurrent(std::nullopt);
        QWidget w;
        QPalette darkPal;
        darkPal.setColor(QPalette::Window, QColor("#101010"));
        w.setPalette(darkPal);
        const Xt dark = Xt::of(&w);
        QVERIFY(dark.dark);
        QCOMPARE(dark.accent, AppPalette::byId("teal").accent);

        QPalette lightPal;
        lightPal.setColor(QPalette::Window, QColor("#FAFAFA"));
        w.setPalette(lightPal);
        QVERIFY(!Xt::of(&w).dark);

        // A current Xt takes precedence over the widget. w still carries the light palette without
        // any ruby in it, yet the ruby accent has to come back.
        Xt::setCurrent(Xt::fromPalette(AppPalette::byId("ruby"), true));
        QCOMPARE(Xt::of(&w).accent, AppPalette::byId("ruby").accent);
    }

    // The explicit choices are paired with the opposite system setting, so a result that merely
    // followed the system would fail. "sepia" is paired with a dark system for the same reason: an
    // unknown value means light, not "system".
    void resolveAppearance_data()
    {
        QTest::addColumn<QString>("appearance");
        QTest::addColumn<bool>("systemDark");
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << "light" << true << false;
        QTest::newRow("dark") << "dark" << false << true;
        QTest::newRow("system dark") << "system" << true << true;
        QTest::newRow("system light") << "system" << false << false;
        QTest::newRow("unknown is light") << "sepia" << true << false;
    }

    void resolveAppearance()
    {
        QFETCH(QString, appearance);
        QFETCH(bool, systemDark);
        QFETCH(bool, dark);
        QCOMPARE(ThemeController::resolveDark(appearance, systemDark), dark);
    }

    // Covers what apply changes beyond its own object: the application palette and style sheet,
    // the current Xt, the layout direction and the default QLocale. The signal count is read
    // straight after each call, so themeChanged has to be emitted before apply returns.
    void controllerAppliesThemeAndLanguage()
    {
        ThemeController controller;
        QSignalSpy changed(&controller, &ThemeController::themeChanged);
        controller.apply("ruby", "dark", "ar");
        QCOMPARE(changed.count(), 1);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#0B0D12"));
        QCOMPARE(Xt::of().accent, QColor("#FF4D5E"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QLocale().language(), QLocale::Arabic);
        QVERIFY(qApp->styleSheet().contains("#ff4d5e"));

        // The same values again change nothing.
        controller.apply("ruby", "dark", "ar");
        // Still 1, since apply does not announce a theme when its three arguments repeat the
        // previous ones.
        QCOMPARE(changed.count(), 1);

        // A stored id that names no palette gives the teal theme.
        controller.apply("no-such-palette", "light", "en");
        QCOMPARE(changed.count(), 2);
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#F2F5F7"));
        QCOMPARE(Xt::of().accent, QColor("#3DD6D0"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        // The controller's theme reports the palette really used, "teal", and not the unknown id
        // that was passed in.
        QCOMPARE(controller.theme().appPalette.id, QStringLiteral("teal"));
    }

    // Renders real widgets under the applied sheet, which catches rules that are present in the
    // text but do not take effect. The expected colours are those of the purple palette in the
    // dark appearance.
    void styleSheetPaintsButtonsAndSwitches()
    {
        ThemeController controller;
        controller.apply("purple", "dark", "en");
        QWidget window;
        auto* button = new QPushButton("Play", &window);
        button->setGeometry(10, 10, 120, 44);
        auto* on = new QCheckBox(&window);
        // Set before the window is shown, because Qt evaluates property selectors when a widget is
        // polished; changing the property later would not restyle it by itself.
        on->setProperty("variant", "switch");
        on->setChecked(true);
        on->setGeometry(10, 70, 60, 30);
        auto* off = new QCheckBox(&window);
        off->setProperty("variant", "switch");
        off->setGeometry(10, 110, 60, 30);
        window.resize(200, 160);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(hasColor(button->grab().toImage(), QColor("#B57BFF"), 6)); // filled in the accent
        QVERIFY(hasColor(on->grab().toImage(), QColor("#2BB38A"), 6));     // green track
        QVERIFY(hasColor(on->grab().toImage(), QColor(Qt::white), 6));     // white thumb
        QVERIFY(hasColor(off->grab().toImage(), QColor("#222837"), 6));    // hairline track
        // The counterpart of the green check above: without it, a sheet that painted both states
        // green somewhere would go unnoticed.
        QVERIFY(!hasColor(off->grab().toImage(), QColor("#2BB38A"), 6));
        // The sheet belongs to the application, so widgets made by later tests would be painted
        // with it if it stayed.
        qApp->setStyleSheet(QString());
    }

    void icons()
    {
        QVERIFY2(Icons::available(), "the Material Icons font should be installed");
        QCOMPARE(Icons::glyph("home"), QString(QChar(0xe88a)));
        QCOMPARE(Icons::glyph("visibility_off"), QString(QChar(0xe8f5)));
        // An unknown name gives an empty string and a null icon, which callers can test for,
        // instead of some replacement glyph.
        QVERIFY(Icons::glyph("no_such_icon").isEmpty());
        QVERIFY(Icons::icon("no_such_icon").isNull());
        const QPixmap pm = Icons::icon("home", QColor(Qt::red), 24).pixmap(24, 24);
        QVERIFY(!pm.isNull());
        // The wide tolerance allows for antialiasing in a shape this small: red of at least 195
        // with green and blue of at most 60 is enough.
        QVERIFY(hasColor(pm.toImage(), QColor(Qt::red), 60));
    }

    void iconDrawnFromAPicture_data()
    {
        QTest::addColumn<int>("side");
        QTest::newRow("small, scaled down") << 20;
        QTest::newRow("between the drawn sizes") << 83;
        QTest::newRow("large") << 150;
    }

    // An icon drawn from its cached picture covers the same place as the glyph drawn at that
    // size, in the colour asked for (a picture of another colour or size is not reused).
    void iconDrawnFromAPicture()
    {
        QFETCH(int, side);
        const QRectF area(0, 0, 200, 200);
        // The smallest rectangle around the pixels with alpha above 100, so faint antialiased
        // edges do not widen it. Uniting with the initial null QRect yields the other rectangle,
        // and an image without ink leaves the result empty.
        const auto ink = [](const QImage& image) {
            QRect box;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 100)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        const auto drawn = [&](const QColor& color) {
            QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            Icons::drawCentered(p, area, QStringLiteral("live_tv"), color, side);
            return image;
        };
        QImage reference(200, 200, QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        {
            // The inner block ends the painter, and with it the painting, before the image is
            // read.
            QPainter p(&reference);
            p.setFont(Icons::font(side));
            p.setPen(Qt::red);
            p.drawText(area, Qt::AlignCenter, Icons::glyph(QStringLiteral("live_tv")));
        }
        const QRect expected = ink(reference);
        QVERIFY(!expected.isEmpty());

        const QImage red = drawn(Qt::red);
        const QRect box = ink(red);
        // The allowed shift grows with the icon but is at least 2 pixels, with integer division:
        // side 20 gives 2, 83 gives 4 and 150 gives 7.
        const int slack = qMax(2, side / 20);
        // All four edges are compared, so a picture of the right size in the wrong place fails
        // just like one wrongly scaled.
        QVERIFY2(qAbs(box.left() - expected.left()) <= slack && qAbs(box.right() - expected.right()) <= slack
                     && qAbs(box.top() - expected.top()) <= slack && qAbs(box.bottom() - expected.bottom()) <= slack,
                 qPrintable(QStringLiteral("ink at %1,%2 %3x%4, the glyph's at %5,%6 %7x%8")
                                .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())
                                .arg(expected.x()).arg(expected.y()).arg(expected.width()).arg(expected.height())));
        QVERIFY(hasColor(red, QColor(Qt::red), 60));
        // Drawn second, with the same name and side as the red one. A cache that told pictures
        // apart by name and size alone would hand back red here, which the last check of the two
        // excludes.
        const QImage blue = drawn(Qt::blue);
        QVERIFY(hasColor(blue, QColor(Qt::blue), 60));
        QVERIFY(!hasColor(blue, QColor(Qt::red), 60));

        // An unknown name has to leave the target untouched, so the ink rectangle of the
        // transparent image stays empty.
        QImage none(50, 50, QImage::Format_ARGB32_Premultiplied);
        none.fill(Qt::transparent);
        {
            QPainter p(&none);
            Icons::drawCentered(p, QRectF(0, 0, 50, 50), QStringLiteral("no_such_icon"), Qt::red, 30);
        }
        QVERIFY(ink(none).isEmpty());
    }

    // Left to right, a name is returned as it is. Right to left, the arrow, chevron and iOS pairs
    // swap in both directions, while names that do not point sideways, "home" and "arrow_upward",
    // are kept. The direction travels as an int and is cast back in the test.
    void directionalIcons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("back ltr") << "arrow_back" << int(Qt::LeftToRight) << "arrow_back";
        QTest::newRow("back rtl") << "arrow_back" << int(Qt::RightToLeft) << "arrow_forward";
        QTest::newRow("forward rtl") << "arrow_forward" << int(Qt::RightToLeft) << "arrow_back";
        QTest::newRow("chevron right rtl") << "chevron_right" << int(Qt::RightToLeft) << "chevron_left";
        QTest::newRow("chevron left rtl") << "chevron_left" << int(Qt::RightToLeft) << "chevron_right";
        QTest::newRow("ios back rtl") << "arrow_back_ios" << int(Qt::RightToLeft) << "arrow_forward_ios";
        QTest::newRow("ios forward rtl") << "arrow_forward_ios" << int(Qt::RightToLeft) << "arrow_back_ios";
        QTest::newRow("non-pointing rtl") << "home" << int(Qt::RightToLeft) << "home";
        QTest::newRow("up arrow rtl") << "arrow_upward" << int(Qt::RightToLeft) << "arrow_upward";
    }

    void directionalIcons()
    {
        QFETCH(QString, name);
        QFETCH(int, direction);
        QFETCH(QString, expected);
        QCOMPARE(Icons::directional(name, Qt::LayoutDirection(direction)), expected);
    }

    // Each output channel is the target colour's channel times s, where s is a weighted sum of the
    // source channels and alpha is carried over.
    void recolorFormula()
    {
        QImage source(3, 1, QImage::Format_ARGB32);
        source.setPixel(0, 0, qRgba(255, 255, 255, 255)); // s = 1.25: clamps at 255
        source.setPixel(1, 0, qRgba(100, 50, 200, 128));  // s = .147 + .1446 + .1078 = .3995
        source.setPixel(2, 0, qRgba(0, 0, 0, 0));
        const QColor l(200, 100, 50);
        const QImage out = recolorToAccent(source, l).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(out.pixel(0, 0), qRgba(250, 125, 63, 255) | 0); // 200×1.25, 100×1.25, 50×1.25
        // The weights add up to 1.25, which is why a white source brightens the target colour. For
        // this pixel s is about .3995, so the target (200, 100, 50) becomes (80, 40, 20) after
        // rounding.
        const double s = 0.375 * 100 / 255 + 0.7375 * 50 / 255 + 0.1375 * 200 / 255;
        const QRgb px = out.pixel(1, 0);
        QCOMPARE(qRed(px), int(std::lround(200 * s)));
        QCOMPARE(qGreen(px), int(std::lround(100 * s)));
        QCOMPARE(qBlue(px), int(std::lround(50 * s)));
        QCOMPARE(qAlpha(px), 128);
        QCOMPARE(qAlpha(out.pixel(2, 0)), 0);
    }

    void crownRecolouring()
    {
        const QImage logo = logoImage(99).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(logo.height(), 99);
        QVERIFY(logo.width() > 0);
        // Teal: the picture unchanged.
        QCOMPARE(crownImage(AppPalette::byId("teal"), 99).convertToFormat(QImage::Format_ARGB32), logo);

        // Ruby: every pixel is accentLight × s of the source, alpha unchanged.
        const QColor l = AppPalette::byId("ruby").accentLight();
        const QImage ruby = crownImage(AppPalette::byId("ruby"), 99).convertToFormat(QImage::Format_ARGB32);
        // The loop below reads both images at the same coordinates, which needs equal sizes.
        QCOMPARE(ruby.size(), logo.size());
        int opaque = 0;
        // Samples every third pixel in both directions, about a ninth of the picture.
        for (int y = 0; y < logo.height(); y += 3) {
            for (int x = 0; x < logo.width(); x += 3) {
                const QRgb src = logo.pixel(x, y), dst = ruby.pixel(x, y);
                QCOMPARE(qAlpha(dst), qAlpha(src));
                if (qAlpha(src) < 255)
                    continue; // straight colour of half-covered edge pixels is rounded
                ++opaque;
                const double s = 0.375 * qRed(src) / 255 + 0.7375 * qGreen(src) / 255 + 0.1375 * qBlue(src) / 255;
                // Products above 255 are clamped. For a white source pixel s is 1.25, and ruby's
                // light accent (255, 157, 166) gives 319, clamped to 255, then 196 and 208. A
                // difference of 1 is allowed for rounding.
                QVERIFY(qAbs(qRed(dst) - std::min(255, int(std::lround(l.red() * s)))) <= 1);
                QVERIFY(qAbs(qGreen(dst) - std::min(255, int(std::lround(l.green() * s)))) <= 1);
                QVERIFY(qAbs(qBlue(dst) - std::min(255, int(std::lround(l.blue() * s)))) <= 1);
            }
        }
        // Guards against an empty success: with a transparent picture the loop would skip each
        // sample and compare no colour.
        QVERIFY(opaque > 50);
    }

    // One widget is grabbed before and after setAppPalette, so the new palette has to reach both
    // the crown child and the painted name without the logo being rebuilt.
    void appLogoFollowsThePalette()
    {
        AppLogo logo(AppPalette::byId("teal"));
        logo.resize(360, 150);
        QCOMPARE(logo.height(), 150);
        const QImage teal = logo.grab().toImage();
        logo.setAppPalette(AppPalette::byId("ruby"));
        QCOMPARE(logo.crown()->appPalette().id, QStringLiteral("ruby"));
        const QImage ruby = logo.grab().toImage();
        QVERIFY(teal != ruby);
        // The name is painted with the accent gradient: ruby's accent is present, teal's is not.
        QVERIFY(hasColor(ruby, QColor("#FF4D5E"), 40));
        // The tolerance is tighter than in the check above, 20 against 40, so that only colours
        // really close to teal's accent count as left over.
        QVERIFY(!hasColor(ruby, QColor("#3DD6D0"), 20));
    }

    // An expected width of -1 stands for the width of the program's own logo, which the test
    // measures. At height 40 the 400 × 50 picture would be 320 wide and is cut to 120.
    // "/missing.png" has no route, and "/garbage.png" claims to be image/png but carries HTML, so
    // the content has to decide.
    void brandMark_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("expectedState");
        QTest::addColumn<int>("expectedWidth");
        QTest::newRow("wide logo is capped at 3 × height") << "/wide.png" << int(BrandMark::State::ProviderLogo) << 120;
        QTest::newRow("square logo") << "/square.png" << int(BrandMark::State::ProviderLogo) << 40;
        QTest::newRow("missing logo keeps the program's") << "/missing.png" << int(BrandMark::State::ProgramLogo) << -1;
        QTest::newRow("not an image keeps the program's") << "/garbage.png" << int(BrandMark::State::ProgramLogo) << -1;
    }

    void brandMark()
    {
        QFETCH(QString, path);
        QFETCH(int, expectedState);
        QFETCH(int, expectedWidth);
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.route("/wide.png", TestHttpServer::Response::text(png(QSize(400, 50)), "image/png"));
        server.route("/square.png", TestHttpServer::Response::text(png(QSize(64, 64)), "image/png"));
        server.route("/garbage.png", TestHttpServer::Response::text("<html>no</html>", "image/png"));

        BrandMark mark(40);
        // Measured before an address is set, as the width that a failed load must return to.
        const int programWidth = mark.width();
        QCOMPARE(mark.state(), BrandMark::State::ProgramLogo);
        QSignalSpy states(&mark, &BrandMark::stateChanged);
        mark.setLogoUrl(server.url(path).toString());
        // setLogoUrl enters Loading before it returns. No event loop has run since the call, so
        // the answer cannot have replaced that state yet.
        QCOMPARE(mark.state(), BrandMark::State::Loading);
        QCOMPARE(mark.size(), QSize(40, 40)); // an empty square while loading
        QTRY_VERIFY(mark.state() != BrandMark::State::Loading);
        QCOMPARE(int(mark.state()), expectedState);
        QCOMPARE(mark.height(), 40);
        QCOMPARE(mark.width(), expectedWidth < 0 ? programWidth : expectedWidth);
        QCOMPARE(server.requestCount(path), 1);

        // Setting the same address again re-renders nothing.
        const int before = states.count();
        // This holds for the failing rows too: after "/missing.png" ended in the program's logo,
        // setting it again neither changes the state nor sends a second request.
        mark.setLogoUrl(server.url(path).toString());
        QCOMPARE(states.count(), before);
        QCOMPARE(server.requestCount(path), 1);

        // Clearing it shows the program's logo.
        mark.setLogoUrl(QString());
        QCOMPARE(mark.state(), BrandMark::State::ProgramLogo);
    }

    // As brandMark shows, a fetch would put the mark in Loading at once, so finding ProgramLogo
    // directly after the call is enough and no waiting is needed.
    void brandMarkFetchesOnlyWebAddresses()
    {
        BrandMark mark(30);
        mark.setLogoUrl("file:///etc/hostname");
        QCOMPARE(mark.state(), BrandMark::State::ProgramLogo);
        mark.setLogoUrl("not a url");
        QCOMPARE(mark.state(), BrandMark::State::ProgramLogo);
    }

    void brandMarkKeepsOnlyTheLatestAddress()
    {
        TestHttpServer server;
        server.route("/slow.png", TestHttpServer::Response::text(png(QSize(64, 64)), "image/png").heldBy("slow"));
        server.route("/fast.png", TestHttpServer::Response::text(png(QSize(300, 50)), "image/png"));
        BrandMark mark(20);
        mark.setLogoUrl(server.url("/slow.png").toString());
        // Makes sure the first request has reached the server before the address changes;
        // otherwise the two answers might never compete.
        QVERIFY(server.waitForHeld("slow"));
        mark.setLogoUrl(server.url("/fast.png").toString());
        QTRY_COMPARE(mark.state(), BrandMark::State::ProviderLogo);
        // 300 × 50 at height 20 would be 120 wide and is capped at 60. The slow square would give
        // 20, so the width tells which picture is shown.
        QCOMPARE(mark.width(), 60);
        server.release("slow"); // the slow answer arrives now
        // The width is checked again only once the late answer is settled; checked earlier, it
        // would pass without testing anything.
        QVERIFY(server.waitForSettled("slow"));
        QCOMPARE(mark.width(), 60);
    }

private:
    // Encodes a one-colour PNG of the given size in memory for the server's routes. Like hasColor
    // it stands outside the private slots, so Qt Test does not run it as a test.
    static QByteArray png(QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor(10, 200, 30));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    // True as soon as one pixel with alpha above 200 lies within the tolerance in each of the
    // three channels. With #B57BFF and 6, red may be 175 to 187. It says nothing about how much of
    // the image has the colour, and an empty image gives false.
    static bool hasColor(const QImage& image, const QColor& color, int tolerance)
    {
        const QImage img = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                if (qAlpha(p) > 200 && qAbs(qRed(p) - color.red()) <= tolerance
                    && qAbs(qGreen(p) - color.green()) <= tolerance && qAbs(qBlue(p) - color.blue()) <= tolerance)
                    return true;
            }
        return false;
    }
};

// Creates the QApplication that the widgets, palettes and style sheets here depend on, then runs
// the slots.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
