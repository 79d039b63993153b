#include "ui_harness.h"
#include "theme/app_palette.h"
#include "theme/focus_highlight.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "widgets/input/focus_tile.h"
#include "widgets/paint/tile_painter.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTest>

// FocusTile: drawing by state and highlight mode, activation by key release and click,
// focus reporting and autofocus. paintTile, the look for painted rows: each look is painted
// as its own, though painted tiles are kept for reuse.
class TestFocusTile : public QObject
{
    Q_OBJECT

private:
    const QColor kAccent = QColor("#3DD6D0");
    const QColor kBody = QColor(0, 0, 255);
    // The focus ring of the dark theme the tests install: its main text colour.
    const QColor kRing = QColor("#F2F4F8");

    // The layout makes both tiles children of the window, which deletes them with the fixture. The
    // activation callback holds this, so a fixture has to stay where it was built.
    struct Fixture
    {
        QWidget window;
        FocusTile* tile = nullptr;
        FocusTile* other = nullptr;
        int activations = 0;

        Fixture()
        {
            window.resize(400, 200);
            auto* row = new QHBoxLayout(&window);
            tile = new FocusTile;
            // The fixed size keeps pixel positions constant from test to test: (60, 40) is the
            // centre and x = 1 lies in the ring.
            tile->setFixedSize(120, 80);
            tile->setFlat(true);
            tile->setColor(QColor(0, 0, 255));
            tile->setOnActivate([this] { ++activations; });
            // This tile gets no activation callback and is therefore the inert one: it takes the
            // focus but leaves Return to its parents.
            other = new FocusTile;
            other->setFixedSize(120, 80);
            row->addWidget(tile);
            row->addWidget(other);
        }

        // Apart from the constructor so that a test can set autofocus, scale or callbacks before
        // the window appears. The result has to be checked, since focus only arrives in an active
        // window.
        bool show()
        {

            return uitest::showActive(window);
        }
    };

    static QColor pixel(QWidget* w, QPoint p)
    {
        // grab() paints the widget at once, so no pending repaint has to be waited for. The image
        // is in device pixels, so p is a tile coordinate only at a pixel ratio of 1.
        return w->grab().toImage().pixelColor(p);
    }

    // Compares red, green and blue one by one and ignores alpha. With the default of 12, a blue of
    // 243 still passes for 255 and 242 does not.
    static bool near(const QColor& a, const QColor& b, int tolerance = 12)
    {
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
            && qAbs(a.blue() - b.blue()) <= tolerance;
    }

    // Delivers the event straight to w, whether or not it has the focus, and returns when it has
    // been handled. Building the event by hand gives control of the auto-repeat flag, which tells
    // a held key from a new press.
    static void sendKey(QWidget* w, QEvent::Type type, int key, bool autoRepeat,
        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(type, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(w, &event);
    }

private slots:
    void init()
    {
        Xt::setCurrent(Xt::fromPalette(AppPalette::byId("teal"), true));
        // scaleGrowsWhileFocused leaves the mode at Touch, in which a focused tile shows no ring,
        // so each test has to start from Traditional again.
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional);
    }

    void cleanup()
    {
        // Drops the theme set in init().
        Xt::setCurrent(std::nullopt);
    }

    void ringShownOnlyWhenFocusedInTraditionalMode()
    {
        Fixture f;
        QVERIFY(f.show());
        const QPoint edge(1, 40), centre(60, 40);
        f.other->setFocus(); // the window gives its first tile the focus when shown
        QVERIFY(near(pixel(f.tile, edge), kBody)); // at rest: no ring
        f.tile->setFocus();
        QVERIFY(f.tile->tileHasFocus());
        QVERIFY(f.tile->showsFocus());
        QVERIFY(near(pixel(f.tile, edge), kRing));
        QVERIFY(near(pixel(f.tile, centre), FocusLook::fill(Xt::of(), kBody, false, true))); // raised

        // A touch hides the ring without moving the focus; the next key press brings it back.
        QPointingDevice* touch = QTest::createTouchDevice();
        QTest::touchEvent(&f.window, touch).press(0, QPoint(300, 150), &f.window);
        QTest::touchEvent(&f.window, touch).release(0, QPoint(300, 150), &f.window);
        QCOMPARE(FocusHighlight::mode(), FocusHighlight::Mode::Touch);
        QVERIFY(f.tile->hasFocus());
        QVERIFY(!f.tile->showsFocus());
        QVERIFY(near(pixel(f.tile, edge), kBody));

        QTest::keyClick(&f.window, Qt::Key_Shift);
        QCOMPARE(FocusHighlight::mode(), FocusHighlight::Mode::Traditional);
        QVERIFY(near(pixel(f.tile, edge), kRing));

        // The mouse is a traditional input too: moving it keeps the ring.
        QTest::mouseMove(f.other, QPoint(10, 10));
        QCOMPARE(FocusHighlight::mode(), FocusHighlight::Mode::Traditional);
        QVERIFY(near(pixel(f.tile, edge), kRing));

        f.other->setFocus();
        QVERIFY(!f.tile->tileHasFocus());
        QVERIFY(near(pixel(f.tile, edge), kBody));
    }

    void outlineSelectionAndFillPainting_data()
    {
        uitest::addDirectionRows();
    }

    void outlineSelectionAndFillPainting()
    {
        QFETCH(int, direction);
        Fixture f;
        f.window.setLayoutDirection(Qt::LayoutDirection(direction));
        QVERIFY(f.show());
        const Xt xt = Xt::of();
        f.other->setFocus();
        f.tile->setOutlined(true);
        QVERIFY(near(pixel(f.tile, QPoint(0, 40)), xt.hairline, 40));

        auto* label = new QLabel("Sports");
        f.tile->setChild(label);
        // Selected: the accent tinted into the body and a bar at the start edge only; the text
        // keeps its colour.
        const bool rtl = direction == Qt::RightToLeft;
        const QPoint start(rtl ? 112 : 7, 40), end(rtl ? 7 : 112, 40), middle(60, 75);
        f.tile->setSelected(true);
        const QColor tint = pixel(f.tile, middle);
        QVERIFY(near(tint, FocusLook::fill(xt, kBody, true, false)));
        QVERIFY(!near(tint, kBody, 30) && !near(tint, kAccent, 60));
        QVERIFY(near(pixel(f.tile, start), xt.selectionMark, 30));
        QVERIFY(!near(pixel(f.tile, end), xt.selectionMark, 60));
        QCOMPARE(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));

        // Selected and focused: the ring round the tinted body, the bar still inside it.
        f.tile->setFocus();
        QVERIFY(f.tile->showsFocus());
        QVERIFY(near(pixel(f.tile, QPoint(1, 40)), kRing));
        QVERIFY(near(pixel(f.tile, start), xt.selectionMark, 30));
        QVERIFY(!near(pixel(f.tile, middle), tint, 8)); // raised above the selected look

        // Filled (a primary button): the accent fill, the on-accent text colour.
        f.other->setFocus();
        f.tile->setSelected(false);
        f.tile->setFilled(true);
        QVERIFY(near(pixel(f.tile, middle), xt.accentFill));
        QTRY_COMPARE(label->palette().color(QPalette::WindowText), xt.onAccent);
        f.tile->setFilled(false);
        QTRY_COMPARE(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
    }

    void gradientReplacesBackground()
    {
        Fixture f;
        QVERIFY(f.show());
        QLinearGradient g(0, 0, 1, 0);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::red);
        f.tile->setGradient(g);
        QVERIFY(near(pixel(f.tile, QPoint(60, 40)), QColor(Qt::red)));
        f.tile->setFilled(true); // the gradient wins over the accent fill too
        QVERIFY(near(pixel(f.tile, QPoint(60, 40)), QColor(Qt::red)));
    }

    void scaleGrowsWhileFocused()
    {
        Fixture f;
        f.tile->setFocusScale(1.1);
        QVERIFY(f.show());
        f.other->setFocus(); // the window gives its first tile the focus when shown
        QTRY_COMPARE(f.tile->currentScale(), 1.0);
        // At rest the body is drawn at 1/1.1 of the tile, centred: the outer pixels are empty.
        QVERIFY(!near(pixel(f.tile, QPoint(60, 1)), kBody));
        QVERIFY(near(pixel(f.tile, QPoint(60, 40)), kBody));
        f.tile->setFocus();
        QTRY_COMPARE(f.tile->currentScale(), 1.1);
        QVERIFY(near(pixel(f.tile, QPoint(60, 1)), kRing)); // grown to the edge, ring drawn there
        f.other->setFocus();
        QTRY_COMPARE(f.tile->currentScale(), 1.0);
        // Touch mode: focused but not shown, so no growth.
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Touch);
        f.tile->setFocus();
        QTest::qWait(200);
        QCOMPARE(f.tile->currentScale(), 1.0);
    }

    void contentKeepsItsSizeAtRest()
    {
        // A tile sized by its content: the content's room at rest (the shrunken body) still
        // holds the whole label, and the grown tile gives it more.
        QWidget window;
        auto* row = new QHBoxLayout(&window);
        auto* tile = new FocusTile;
        tile->setFocusScale(1.05);
        tile->setPadding(QMargins(14, 8, 14, 8));
        auto* label = new QLabel(QStringLiteral("HLS (.m3u8)"), tile);
        tile->contentLayout()->addWidget(label);
        auto* other = new FocusTile;
        row->addWidget(tile);
        row->addWidget(other);
        // The stretch takes the spare width of the window. Without it the tile could be made wider
        // than its own size hint, and a hint too small for the label would go unnoticed.
        row->addStretch(1);
        QVERIFY(uitest::showActive(window));
        other->setFocus();
        QTRY_COMPARE(tile->currentScale(), 1.0);
        // A label narrower than its size hint would have its text cut off; on failure the message
        // gives both widths.
        QVERIFY2(label->width() >= label->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(label->width()).arg(label->sizeHint().width())));
        QVERIFY(label->height() >= label->sizeHint().height());
        tile->setFocus();
        QTRY_COMPARE(tile->currentScale(), 1.05);
        QVERIFY(label->width() >= label->sizeHint().width());
    }

    // Starts from a transparent image, so the pixels a look leaves empty, such as the corners,
    // count in the comparison too.
    static QImage paintedTile(const TileLook& look, const Xt& xt)
    {
        QImage image(240, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        paintTile(p, QRectF(0, 0, 240, 80), look, xt);
        return image;
    }

    void paintedTilesFollowTheLook_data()
    {
        QTest::addColumn<QString>("change");
        for (const char* change : {"selected", "focused", "hovered", "flat", "outlined", "colour", "radius",
                                   "focus scale", "theme tile", "theme accent", "theme dark"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    // Paints the changed look twice: right after the first look, while that one's picture is still
    // kept, and again from an empty cache. If the kept pictures were told apart without regard to
    // the changed value, the first of these would come out as the old look and differ from the
    // second.
    void paintedTilesFollowTheLook()
    {
        QFETCH(QString, change);
        TileLook look;
        look.radius = 16;
        look.focusScale = 1.02;
        const Xt xt = Xt::of();
        TileLook other = look;
        // A theme row changes only this copy and leaves the look alone. The accent row also
        // selects both looks, so that the accent is visible in each and remains the only
        // difference between them.
        Xt otherXt = xt;
        if (change == "selected")
            other.selected = true;
        else if (change == "focused")
            other.focused = true;
        else if (change == "hovered")
            other.hovered = true;
        else if (change == "flat")
            other.flat = true;
        else if (change == "outlined")
            other.outlined = true;
        else if (change == "colour")
            other.color = QColor(Qt::red);
        else if (change == "radius")
            other.radius = 4;
        else if (change == "focus scale")
            other.focusScale = 1.1;
        else if (change == "theme tile")
            otherXt.tile = QColor(Qt::green);
        else if (change == "theme accent")
            otherXt.accent = QColor(Qt::magenta), other.selected = look.selected = true;
        else if (change == "theme dark")
            otherXt.dark = !xt.dark;

        // Pictures kept from an earlier row would otherwise stand in for this first drawing.
        QPixmapCache::clear();
        const QImage first = paintedTile(look, xt);
        const QImage afterFirst = paintedTile(other, otherXt);
        // Emptied again so that the next image is drawn anew and can serve as the reference.
        QPixmapCache::clear();
        const QImage alone = paintedTile(other, otherXt);
        QVERIFY(alone != paintedTile(look, xt)); // the change shows at all
        QCOMPARE(afterFirst, alone);             // and is not taken for the first look
        QCOMPARE(paintedTile(look, xt), first);  // painting again, from the kept one, is the same
    }

    void copiedTilesMatchDrawnOnes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QString>("look");
        // The sizes include odd and very narrow ones. Radius 16 needs 32 pixels for two corners
        // and fits them all, while radius 30 needs 60, more than 36 x 36, the width of 37 x 300 or
        // the height of 61 x 57 can give.
        const QList<QSize> sizes = {QSize(240, 80), QSize(600, 150), QSize(428, 338), QSize(61, 57), QSize(37, 300),
                                   QSize(36, 36)};
        for (const QSize& size : sizes)
            for (qreal dpr : {1.0, 2.0})
                for (const char* look : {"rest", "focused", "selected outlined", "hovered flat", "large radius"})
                    QTest::addRow("%dx%d@%g %s", size.width(), size.height(), dpr, look) << size << dpr
                                                                                       << QString::fromLatin1(look);
    }

    // A tile is drawn once with its corners only and copied, stretched: the copy has exactly
    // the pixels of the tile drawn shape by shape, at any size and pixel ratio.
    void copiedTilesMatchDrawnOnes()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, dpr);
        QFETCH(QString, look);
        TileLook tile;
        tile.radius = look == "large radius" ? 30 : 16;
        tile.focusScale = 1.02;
        tile.focused = look == "focused";
        // One comparison sets both flags, as on the next line; "rest" matches none of the names
        // and leaves every flag off.
        tile.selected = tile.outlined = look == "selected outlined";
        tile.hovered = tile.flat = look == "hovered flat";
        const Xt xt = Xt::of();
        const auto painted = [&](bool copied) {
            // Leaves 20 units beyond the cell, scaled with the ratio: 240 x 80 at ratio 2 gives an
            // image of 520 x 200. Anything painted outside the cell therefore shows up in the
            // comparison.
            QImage image(size * dpr + QSize(20, 20) * dpr, QImage::Format_ARGB32_Premultiplied);
            // Set before the painter is opened, so that the cell below is in logical units at both
            // ratios.
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // Off the origin, so a copy that forgot the cell's position would land in the wrong
            // place; 13 units stay free on the right and 15 below.
            const QRectF cell(QPointF(7, 5), QSizeF(size));
            if (copied)
                paintTile(p, cell, tile, xt);
            else
                drawTile(p, cell, tile, xt);
            return image;
        };
        // From an empty cache the first copied painting has to make the kept picture, and the
        // second one can then use it.
        QPixmapCache::clear();
        const QImage drawn = painted(false);
        QCOMPARE(painted(true), drawn);
        QCOMPARE(painted(true), drawn); // and from the kept picture
    }

    void keyActivation_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("steps"); // p press, r release, P/R auto-repeated press/release
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("activations");
        QTest::newRow("return") << int(Qt::Key_Return) << "p r" << 0 << 1;
        // The keypad's Enter arrives with KeypadModifier set, which must not count as a modifier
        // that blocks activation; Control in the last row does.
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << "p r" << int(Qt::KeypadModifier) << 1;
        QTest::newRow("select") << int(Qt::Key_Select) << "p r" << 0 << 1;
        QTest::newRow("space") << int(Qt::Key_Space) << "p r" << 0 << 1;
        QTest::newRow("nothing on press alone") << int(Qt::Key_Return) << "p" << 0 << 0;
        // A held key sends repeated releases and presses in between. Only the plain p arms the
        // tile and only the plain r fires it, so eight events give one activation.
        QTest::newRow("held key repeats once") << int(Qt::Key_Select) << "p R P R P R P r" << 0 << 1;
        QTest::newRow("repeats alone do nothing") << int(Qt::Key_Return) << "P R P R" << 0 << 0;
        QTest::newRow("release without press") << int(Qt::Key_Return) << "r" << 0 << 0;
        QTest::newRow("two presses") << int(Qt::Key_Return) << "p r p r" << 0 << 2;
        QTest::newRow("other key") << int(Qt::Key_A) << "p r" << 0 << 0;
        QTest::newRow("with control") << int(Qt::Key_Return) << "p r" << int(Qt::ControlModifier) << 0;
    }

    void keyActivation()
    {
        QFETCH(int, key);
        QFETCH(QString, steps);
        QFETCH(int, modifiers);
        QFETCH(int, activations);
        Fixture f;
        QVERIFY(f.show());
        f.tile->setFocus();
        QSignalSpy activated(f.tile, &FocusTile::activated);
        for (const QString& step : steps.split(' ')) {
            // The letter gives the kind of event and its case the repeat flag: "P" is a press with
            // auto-repeat, "r" a plain release.
            const bool press = step.compare("p", Qt::CaseInsensitive) == 0;
            const bool repeat = step.at(0).isUpper();
            sendKey(f.tile, press ? QEvent::KeyPress : QEvent::KeyRelease, key, repeat,
                Qt::KeyboardModifiers(modifiers));
        }
        // Callback and signal are counted apart and have to agree, including where neither may
        // fire.
        QCOMPARE(f.activations, activations);
        QCOMPARE(activated.count(), activations);
    }

    void keyPressedElsewhereDoesNotActivate()
    {
        // Return pressed on one tile and released after focus moved to another.
        Fixture f;
        QVERIFY(f.show());
        f.other->setFocus();
        sendKey(f.other, QEvent::KeyPress, Qt::Key_Return, false);
        f.tile->setFocus();
        // The tile itself saw no press, so this release must not fire it: the press is remembered
        // by the tile that received it, not shared between tiles.
        sendKey(f.tile, QEvent::KeyRelease, Qt::Key_Return, false);
        QCOMPARE(f.activations, 0);
    }

    void clickActivates()
    {
        Fixture f;
        QVERIFY(f.show());
        QTest::mouseClick(f.tile, Qt::LeftButton, {}, QPoint(30, 30));
        QCOMPARE(f.activations, 1);
        QVERIFY(f.tile->hasFocus());
        // Pressed inside, released outside: no activation.
        QTest::mousePress(f.tile, Qt::LeftButton, {}, QPoint(30, 30));
        // The position is in the tile's own coordinates: 300 is 180 pixels past its right edge,
        // while the release still goes to the tile that was pressed.
        QTest::mouseRelease(f.tile, Qt::LeftButton, {}, QPoint(300, 30));
        QCOMPARE(f.activations, 1);
    }

    void inertTileIsFocusableAndPassesKeysOn()
    {
        Fixture f;
        QVERIFY(f.show());
        f.other->setFocus();
        QVERIFY(f.other->hasFocus());
        // Built here and not through sendKey(), because the accepted flag has to be read after
        // delivery. An ignored key travels on to the parent, so the flag stays off only if the
        // window did not take it either.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(f.other, &press);
        QVERIFY(!press.isAccepted()); // an inert tile leaves the key to its parents
        QSignalSpy activated(f.other, &FocusTile::activated);
        QTest::mouseClick(f.other, Qt::LeftButton);
        QCOMPARE(activated.count(), 1); // the click itself still reports
    }

    void focusChangeCallback()
    {
        Fixture f;
        QList<bool> seen;
        // A QCOMPARE that fails in here returns from the lambda alone. The value is then not added
        // to the list, so the comparison at the end fails as well.
        f.tile->setOnFocusChange([&](bool focused) {
            // The tile has stored the new value before telling.
            QCOMPARE(f.tile->tileHasFocus(), focused);
            seen << focused;
        });
        QVERIFY(f.show());
        // Showing the window has already focused this first tile, so this call changes nothing:
        // the first true comes from show(), and the next two calls add false and true.
        f.tile->setFocus();
        f.other->setFocus();
        f.tile->setFocus();
        QCOMPARE(seen, QList<bool>({ true, false, true }));
    }

    void autofocus()
    {
        Fixture f;
        // Set on the second tile and before the window is shown, since the first one would get the
        // focus anyway and prove nothing.
        f.other->setAutofocus(true);
        QVERIFY(f.show());
        QTRY_VERIFY(f.other->hasFocus());
    }

    void activationMayDeleteTheTile()
    {
        Fixture f;
        QVERIFY(f.show());
        // The tile is destroyed while its own key release is still being handled, so FocusTile
        // must not touch its members once the callback has run. Deleting a child also takes it out
        // of its parent, so the window does not delete it again.
        f.tile->setOnActivate([&f] { delete f.tile; f.tile = nullptr; });
        f.tile->setFocus();
        // The callback sets f.tile to null during the release, so the events go through this copy.
        // It dangles afterwards and must not be used again.
        FocusTile* tile = f.tile;
        sendKey(tile, QEvent::KeyPress, Qt::Key_Return, false);
        sendKey(tile, QEvent::KeyRelease, Qt::Key_Return, false);
        QVERIFY(!f.tile);
    }
};

QTEST_MAIN(TestFocusTile)
#include "tst_focus_tile.moc"
