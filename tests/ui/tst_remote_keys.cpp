/*
 * Checks how RemoteKeys turns arrow, select and back keys into focus moves, activations and
 * signals. Key events are built by hand and delivered synchronously to the focused widget, so the
 * focus, the activation counts and the signal spies can be read straight after a key without
 * waiting. Many tests share the Screen fixture; those about scrolling, clipping and overlapping
 * widgets build a window of their own with a RemoteKeys on it. The order matters: a window is
 * shown and active first, then a widget is focused, then keys are sent, because
 * QApplication::focusWidget() reports nothing useful before that.
 */
#include "ui_harness.h"
#include "theme/focus_highlight.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

// RemoteKeys over a small screen: a text field, a 2 × 3 grid of tiles and a button under the
// grid's first column, laid out left to right (English) or mirrored (Arabic).
//
//   [ field                ]          LTR            RTL
//   [ t00 ][ t01 ][ t02 ]             t00 left       t00 right
//   [ t10 ][ t11 ][ t12 ]
//   [ button ]                        under t10      under t10
class TestRemoteKeys : public QObject
{
    Q_OBJECT

    struct Screen
    {
        // Owns the field, the button and the tiles through Qt's parent links once the layouts are
        // in place, so the raw pointers below are not deleted here.
        QWidget window;
        RemoteKeys* keys = nullptr;
        QLineEdit* field = nullptr;
        QPushButton* button = nullptr;
        // Filled once, in the constructor. A panel or list that a test adds later is not in it and
        // has to be reached through the test's own pointer.
        QHash<QString, QWidget*> byName;
        // Counts by object name. An entry appears when something is activated, so isEmpty() means
        // that nothing was, and keys() tells which widgets were.
        QHash<QString, int> activations;

        explicit Screen(Qt::LayoutDirection direction)
        {
            // The children inherit the direction from the window, so one layout serves both cases:
            // mirrored, column 0 lands at the right and t01 lies to the left of t00.
            window.setLayoutDirection(direction);
            window.resize(600, 400);
            auto* column = new QVBoxLayout(&window);
            field = new QLineEdit;
            field->setObjectName("field");
            column->addWidget(field);
            auto* grid = new QGridLayout;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 3; ++c) {
                    auto* tile = new FocusTile;
                    // Row first, then column: r = 1 and c = 2 give "t12". The same name is the key
                    // in byName and in activations.
                    const QString name = QStringLiteral("t%1%2").arg(r).arg(c);
                    tile->setObjectName(name);
                    tile->setFixedSize(150, 80);
                    // The name is captured by value because the local one is gone after this turn
                    // of the loop.
                    tile->setOnActivate([this, name] { ++activations[name]; });
                    grid->addWidget(tile, r, c);
                }
            column->addLayout(grid);
            auto* row = new QHBoxLayout;
            button = new QPushButton("OK");
            button->setObjectName("button");
            // As wide as a tile, and the stretch after it keeps it at the leading side. So nothing
            // stands straight below t11 and t12.
            button->setFixedWidth(150);
            QObject::connect(button, &QPushButton::clicked, [this] { ++activations["button"]; });
            row->addWidget(button);
            row->addStretch(1);
            column->addLayout(row);
            // Takes up the spare height, which keeps the rows together at the top and leaves the
            // lower part of the window free for the panel and the list that some tests put there.
            column->addStretch(1);
            // Has to come after addLayout(): the tiles become children of the window at that
            // point, and findChildren() would miss them earlier. Unnamed widgets are left out,
            // since they would share one key.
            for (QWidget* w : window.findChildren<QWidget*>())
                if (!w->objectName().isEmpty())
                    byName.insert(w->objectName(), w);
            keys = new RemoteKeys(&window, &window);
        }

        // Call this before setting the focus, and check the result: focus given to a widget in an
        // inactive window does not show up in QApplication::focusWidget().
        bool show()
        {

            return uitest::showActive(window);
        }

        QString focused() const
        {
            // This is the focus of the whole application, not of this window. With no focus at all
            // the name is a null string, so a comparison with an expected name fails cleanly.
            QWidget* f = QApplication::focusWidget();
            return f ? f->objectName() : QString();
        }
    };

    // Press and release a key at the focused widget, as the keyboard would.
    static void key(int k, bool autoRepeat = false)
    {
        // QVERIFY returns from this helper and not from the calling test: the failure is recorded,
        // and the caller goes on to its own checks.
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        // With autoRepeat both events carry the repeat flag, as if the key were already down, and
        // no first real press is sent. A complete hold needs separate events, as in
        // heldSelectActivatesOnce().
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &press);
        // The press may have moved the focus, and a keyboard sends the release to whatever has the
        // focus by then. After Right on t00 the release arrives at t01, which must not react to
        // it.
        target = QApplication::focusWidget();
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(target, &release);
    }

private slots:
    void init()
    {
        // The instance is shared by the whole program, and init() runs before each test function
        // and data row, so a mode left by one case does not carry over to the next.
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional);
    }

    void arrowsMoveFocus_data()
    {
        // Directions and keys travel as int, with casts in the rows, because QTest insists that a
        // value has exactly the type of its column.
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("expected");
        const int ltr = Qt::LeftToRight, rtl = Qt::RightToLeft;
        QTest::newRow("ltr right") << ltr << "t00" << int(Qt::Key_Right) << "t01";
        QTest::newRow("ltr left") << ltr << "t01" << int(Qt::Key_Left) << "t00";
        QTest::newRow("ltr left at the edge stays") << ltr << "t00" << int(Qt::Key_Left) << "t00";
        QTest::newRow("ltr right at the edge stays") << ltr << "t02" << int(Qt::Key_Right) << "t02";
        QTest::newRow("ltr down") << ltr << "t01" << int(Qt::Key_Down) << "t11";
        QTest::newRow("ltr up") << ltr << "t12" << int(Qt::Key_Up) << "t02";
        QTest::newRow("ltr up into the field") << ltr << "t02" << int(Qt::Key_Up) << "field";
        // The field spans the three columns, so each tile of the first row lies below it; the
        // middle one is expected, not the leading one.
        QTest::newRow("ltr down out of the field") << ltr << "field" << int(Qt::Key_Down) << "t01";
        QTest::newRow("ltr up from the field stays") << ltr << "field" << int(Qt::Key_Up) << "field";
        QTest::newRow("ltr down to the button") << ltr << "t10" << int(Qt::Key_Down) << "button";
        // The button stands under the first column, so Down from t12 has to accept a target well
        // off to the side.
        QTest::newRow("ltr down from the far column") << ltr << "t12" << int(Qt::Key_Down) << "button";
        QTest::newRow("ltr up from the button") << ltr << "button" << int(Qt::Key_Up) << "t10";
        // Left and Right mean sides of the screen, not reading order: mirrored, t01 is to the left
        // of t00, so Left goes from column 0 to column 1.
        QTest::newRow("rtl left goes to the next tile") << rtl << "t00" << int(Qt::Key_Left) << "t01";
        QTest::newRow("rtl right goes back") << rtl << "t01" << int(Qt::Key_Right) << "t00";
        QTest::newRow("rtl right at the edge stays") << rtl << "t00" << int(Qt::Key_Right) << "t00";
        QTest::newRow("rtl left at the edge stays") << rtl << "t02" << int(Qt::Key_Left) << "t02";
        QTest::newRow("rtl down") << rtl << "t02" << int(Qt::Key_Down) << "t12";
        QTest::newRow("rtl up into the field") << rtl << "t00" << int(Qt::Key_Up) << "field";
        QTest::newRow("rtl down to the button") << rtl << "t10" << int(Qt::Key_Down) << "button";
        QTest::newRow("rtl up from the button") << rtl << "button" << int(Qt::Key_Up) << "t10";
    }

    void arrowsMoveFocus()
    {
        QFETCH(int, direction);
        QFETCH(QString, start);
        QFETCH(int, arrow);
        QFETCH(QString, expected);
        Screen s { Qt::LayoutDirection(direction) };
        QVERIFY(s.show());
        s.byName.value(start)->setFocus();
        // Confirms the start before the key is sent, so that a focus that did not take is reported
        // here and not as a wrong move.
        QCOMPARE(s.focused(), start);
        key(arrow);
        QCOMPARE(s.focused(), expected);
        // Moving must not activate the widget that is left or the one that is reached, which also
        // receives the release.
        QVERIFY(s.activations.isEmpty());
    }

    void leftRightInsideTheFieldMoveTheCursor_data()
    {
        QTest::addColumn<int>("direction");
        QTest::newRow("ltr") << int(Qt::LeftToRight);
        QTest::newRow("rtl") << int(Qt::RightToLeft);
    }

    void leftRightInsideTheFieldMoveTheCursor()
    {
        QFETCH(int, direction);
        Screen s { Qt::LayoutDirection(direction) };
        QVERIFY(s.show());
        s.field->setText("abc");
        s.field->setFocus();
        // Position 1 of three characters leaves room on both sides, so neither arrow runs into an
        // end of the text.
        s.field->setCursorPosition(1);
        key(Qt::Key_Right);
        QCOMPARE(s.focused(), QStringLiteral("field"));
        const int afterRight = s.field->cursorPosition();
        // Right may lead to 0 or to 2, depending on how the field treats the layout direction. The
        // test asks for a change and then for Left to undo it.
        QVERIFY(afterRight != 1);
        key(Qt::Key_Left);
        QCOMPARE(s.focused(), QStringLiteral("field"));
        QCOMPARE(s.field->cursorPosition(), 1);
        // Up and down leave the field even with text in it.
        key(Qt::Key_Down);
        QCOMPARE(s.focused(), QStringLiteral("t01"));
        QCOMPARE(s.field->text(), QStringLiteral("abc"));
    }

    void selectActivates_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("activated");
        QTest::addColumn<int>("keyboardRequests");
        QTest::newRow("select on a tile") << "t11" << int(Qt::Key_Select) << "t11" << 0;
        QTest::newRow("select on a button") << "button" << int(Qt::Key_Select) << "button" << 0;
        QTest::newRow("enter on a button") << "button" << int(Qt::Key_Return) << "button" << 0;
        // Select on the field gives one keyboardRequested signal and no activation; on a tile or
        // button it is the other way round.
        QTest::newRow("select on the field asks for the keyboard") << "field" << int(Qt::Key_Select) << "" << 1;
    }

    void selectActivates()
    {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(QString, activated);
        QFETCH(int, keyboardRequests);
        Screen s { Qt::LeftToRight };
        QVERIFY(s.show());
        // A spy records from its construction on, so it has to exist before the key is sent.
        QSignalSpy keyboard(s.keys, &RemoteKeys::keyboardRequested);
        s.byName.value(start)->setFocus();
        // The fetched variable hides the static function of the same name, hence the qualified
        // call.
        TestRemoteKeys::key(key);
        QCOMPARE(keyboard.count(), keyboardRequests);
        if (activated.isEmpty()) {
            QVERIFY(s.activations.isEmpty());
        } else {
            // keys() shows that nothing else was activated, and the count that press and release
            // together made one activation, not two.
            QCOMPARE(s.activations.keys(), QList<QString>({ activated }));
            QCOMPARE(s.activations.value(activated), 1);
        }
        QCOMPARE(s.focused(), start);
    }

    void heldSelectActivatesOnce()
    {
        Screen s { Qt::LeftToRight };
        QVERIFY(s.show());
        s.button->setFocus();
        QWidget* b = s.button;
        // Gives a free choice of type and repeat flag for each event, where key() marks press and
        // release alike.
        auto send = [b](QEvent::Type type, bool repeat) {
            QKeyEvent e(type, Qt::Key_Select, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(b, &e);
        };
        // A held key: one real press, then releases and presses marked as repeats, then a real
        // release. The releases in between must not be taken for the key coming up.
        send(QEvent::KeyPress, false);
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        QCOMPARE(s.activations.value("button"), 0); // nothing until the key comes up
        send(QEvent::KeyRelease, false);
        QCOMPARE(s.activations.value("button"), 1);
    }

    void backRequests_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("requests");
        QTest::newRow("escape on a tile") << "t00" << int(Qt::Key_Escape) << false << 1;
        QTest::newRow("back key on a button") << "button" << int(Qt::Key_Back) << false << 1;
        QTest::newRow("escape in the field") << "field" << int(Qt::Key_Escape) << false << 1;
        // A repeat stands for a key that is already down, so it must not ask to go back once more.
        QTest::newRow("held escape repeats nothing") << "t00" << int(Qt::Key_Escape) << true << 0;
        QTest::newRow("media keys pass") << "t00" << int(Qt::Key_MediaPlay) << false << 0;
    }

    void backRequests()
    {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(int, requests);
        Screen s { Qt::LeftToRight };
        QVERIFY(s.show());
        QSignalSpy back(s.keys, &RemoteKeys::backRequested);
        s.byName.value(start)->setFocus();
        TestRemoteKeys::key(key, autoRepeat);
        QCOMPARE(back.count(), requests);
        // Going back is a request by signal: the focus stays where it is, and the receiver decides
        // what follows.
        QCOMPARE(s.focused(), start);
    }

    void backInASearchField_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lists"); // empty: not a search field
        QTest::addColumn<QString>("disabled");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("requests");
        const QStringList list{"t10"};
        for (const int direction : {int(Qt::LeftToRight), int(Qt::RightToLeft)}) {
            const char* d = direction == Qt::LeftToRight ? "ltr" : "rtl";
            // addRow() formats like printf, so a tag reads "ltr escape clears the text". The
            // prefix keeps the tags of the two passes apart; the expected values are the same in
            // both directions.
            auto row = [d](const char* name) -> QTestData& { return QTest::addRow("%s %s", d, name); };
            // Back works in stages: text is cleared first, an empty field then hands the focus to
            // a list, and backRequested is sent when neither is possible.
            row("escape clears the text") << direction << int(Qt::Key_Escape) << "sport" << list << "" << false
                                          << "field" << "" << 0;
            row("back key clears the text") << direction << int(Qt::Key_Back) << "sport" << list << "" << false
                                            << "field" << "" << 0;
            row("empty field returns to the list") << direction << int(Qt::Key_Escape) << "" << list << "" << false
                                                   << "t10" << "" << 0;
            // The lists are tried in the given order: t02 is disabled, so the focus passes on to
            // t10.
            row("a list that cannot take focus is passed over")
                << direction << int(Qt::Key_Back) << "" << QStringList{"t02", "t10"} << "t02" << false << "t10" << ""
                << 0;
            // The one list is disabled, so there is nowhere to return to: the focus stays and one
            // request is sent.
            row("no list to return to leaves") << direction << int(Qt::Key_Escape) << "" << QStringList{"t02"} << "t02"
                                               << false << "field" << "" << 1;
            // Without this rule, holding the key would clear the text and then go on to leave in
            // one go.
            row("held key neither clears nor leaves") << direction << int(Qt::Key_Escape) << "sport" << list << ""
                                                      << true << "field" << "sport" << 0;
            row("other fields keep their text and leave") << direction << int(Qt::Key_Escape) << "abc"
                                                          << QStringList{} << "" << false << "field" << "abc" << 1;
        }
    }

    void backInASearchField()
    {
        QFETCH(int, direction);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QStringList, lists);
        QFETCH(QString, disabled);
        QFETCH(bool, autoRepeat);
        QFETCH(QString, focusAfter);
        QFETCH(QString, textAfter);
        QFETCH(int, requests);
        Screen s { Qt::LayoutDirection(direction) };
        // Rows without lists skip the registration, so their field is an ordinary one to
        // RemoteKeys.
        if (!lists.isEmpty()) {
            QList<QWidget*> widgets;
            for (const QString& name : lists)
                widgets.append(s.byName.value(name));
            RemoteKeys::setSearchField(s.field, widgets);
        }
        if (!disabled.isEmpty())
            s.byName.value(disabled)->setEnabled(false);
        QVERIFY(s.show());
        QSignalSpy back(s.keys, &RemoteKeys::backRequested);
        s.field->setText(text);
        s.field->setFocus();
        TestRemoteKeys::key(key, autoRepeat);
        QCOMPARE(s.focused(), focusAfter);
        QCOMPARE(s.field->text(), textAfter);
        QCOMPARE(back.count(), requests);
        // When the focus has moved to t10, the release of the same key arrives there and must not
        // activate it.
        QVERIFY(s.activations.isEmpty());
    }

    void focusScopeKeepsMovesInside()
    {
        Screen s { Qt::LeftToRight };
        // A dialog-like panel over the bottom of the screen with two tiles side by side.
        auto* panel = new QWidget(&s.window);
        // In window coordinates a starts at (110, 310) and b at (300, 310), below the grid and the
        // button, which would be targets for Up if there were no scope.
        panel->setGeometry(100, 300, 400, 90);
        auto* a = new FocusTile(panel);
        a->setObjectName("a");
        a->setGeometry(10, 10, 150, 70);
        auto* b = new FocusTile(panel);
        b->setObjectName("b");
        b->setGeometry(200, 10, 150, 70);
        // With the scope set, a move from inside the panel has to end inside it: Up finds no
        // target there, and a keeps the focus.
        RemoteKeys::setFocusScope(panel);
        QVERIFY(s.show());
        a->setFocus();
        key(Qt::Key_Up);
        QCOMPARE(s.focused(), QStringLiteral("a"));
        key(Qt::Key_Right);
        QCOMPARE(s.focused(), QStringLiteral("b"));
        // Nothing in the panel lies to the right of b, so the focus stays and does not wrap round
        // to a.
        key(Qt::Key_Right);
        QCOMPARE(s.focused(), QStringLiteral("b"));
    }

    void movesSkipHiddenAndDisabled()
    {
        Screen s { Qt::LeftToRight };
        QVERIFY(s.show());
        // Changed after the window is shown, so the state has to be looked up when the key
        // arrives.
        s.byName.value("t01")->setEnabled(false);
        // Also to the right of t00, one row down; hidden, it must not be picked in place of t02.
        s.byName.value("t11")->hide();
        s.byName.value("t00")->setFocus();
        key(Qt::Key_Right);
        QCOMPARE(s.focused(), QStringLiteral("t02"));
    }

    void movingScrollsIntoView()
    {
        QWidget window;
        window.resize(300, 240);
        auto* layout = new QVBoxLayout(&window);
        auto* area = new QScrollArea;
        // The content follows the viewport's width but keeps its layout's minimum height: 20 tiles
        // of 60 pixels need at least 1200, so they scroll in this 240-pixel window.
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* list = new QVBoxLayout(content);
        QList<FocusTile*> tiles;
        for (int i = 0; i < 20; ++i) {
            auto* t = new FocusTile;
            t->setObjectName(QString::number(i));
            t->setFixedHeight(60);
            list->addWidget(t);
            tiles << t;
        }
        area->setWidget(content);
        layout->addWidget(area);
        // Declared after the window, so it is destroyed before the window it works on.
        RemoteKeys keys(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        tiles.first()->setFocus();
        // Twelve steps from tile 0 lead to tile 12, whose top is at least 12 × 60 = 720 pixels
        // down the content.
        for (int i = 0; i < 12; ++i)
            key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), tiles.at(12));
        // No event loop runs after the last key, so the scrolling has to be finished within its
        // handling; an animated scroll would fail here.
        QVERIFY(area->verticalScrollBar()->value() > 0);
        // mapTo() takes the scroll offset into account, and contains() asks for the whole tile to
        // be in view, not just an edge.
        const QRect inViewport(tiles.at(12)->mapTo(area->viewport(), QPoint(0, 0)), tiles.at(12)->size());
        QVERIFY(area->viewport()->rect().contains(inViewport));
    }

    void tilesHiddenUnderABarAreNotBesideIt()
    {
        // A row of tall tiles in a scroll area too short for them: their lower part lies under
        // the bar below, where it cannot be seen. Along the bar, the arrows stay on the bar.
        QWidget window;
        window.resize(600, 260);
        auto* layout = new QVBoxLayout(&window);
        // Without margins and spacing the area ends at y = 150 and the bar begins right there.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* area = new QScrollArea;
        area->setFixedHeight(150);
        area->setFrameShape(QFrame::NoFrame);
        auto* content = new QWidget;
        auto* row = new QHBoxLayout(content);
        for (int i = 0; i < 4; ++i) {
            auto* t = new FocusTile;
            t->setObjectName(QStringLiteral("poster%1").arg(i));
            // By its geometry a tile reaches 80 pixels or more below the 150-pixel area, to the
            // height of the bar's tiles, though it is clipped there.
            t->setFixedSize(120, 230);
            row->addWidget(t);
        }
        area->setWidget(content);
        layout->addWidget(area);
        auto* bar = new QWidget;
        auto* barRow = new QHBoxLayout(bar);
        auto* home = new FocusTile;
        home->setObjectName(QStringLiteral("home"));
        home->setFixedSize(120, 60);
        auto* live = new FocusTile;
        live->setObjectName(QStringLiteral("live"));
        live->setFixedSize(120, 60);
        barRow->addWidget(home);
        // Puts live at least 200 pixels from home, while the second poster begins much closer.
        // Judged by unclipped geometry, that poster would win the move to the right.
        barRow->addSpacing(200);
        barRow->addWidget(live);
        barRow->addStretch(1);
        layout->addWidget(bar);
        layout->addStretch(1);
        RemoteKeys keys(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        home->setFocus();
        key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("live"));
        // Up still reaches the row, at its visible part.
        key(Qt::Key_Up);
        QVERIFY(QApplication::focusWidget()->objectName().startsWith(QLatin1String("poster")));
    }

    void upFromABarReachesTheNearestTileAbove()
    {
        // A tab at the bar's start; the page above it holds a small button at its top, straight
        // above the tab, and a row of tiles just above the bar, a little further along. Up goes
        // to the row, not across the whole page; sideways along the bar stays on the bar.
        QWidget window;
        window.resize(600, 400);
        // Places the tiles by exact geometry, without a layout, so that the distances below hold
        // in any style.
        const auto tile = [&window](const char* name, QRect geometry) {
            auto* t = new FocusTile(&window);
            t->setObjectName(QString::fromLatin1(name));
            t->setGeometry(geometry);
            return t;
        };
        // Straight above the tab, but 340 - 50 = 290 pixels up.
        tile("top", QRect(10, 10, 60, 40));
        // 20 pixels above the tab and 180 - 130 = 50 to its right: the expected target, although
        // it does not overlap the tab's width.
        tile("near", QRect(180, 250, 150, 70));
        // Despite its name farther from the tab than "near": also 20 pixels up, but 220 to the
        // side.
        tile("nearer", QRect(350, 250, 150, 70));
        FocusTile* tab = tile("tab", QRect(10, 340, 120, 50));
        tile("otherTab", QRect(400, 340, 120, 50));
        RemoteKeys keys(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        tab->setFocus();
        key(Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("near"));
        tab->setFocus();
        // "near" begins 50 pixels to the right and "otherTab" 270, yet the one level with the tab
        // has to win.
        key(Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("otherTab"));
    }

    void pageRowsComeBeforeABarOverThePage()
    {
        // A page that scrolls, with a second row below its visible part, and a bar drawn over
        // the page's lower edge (the tab bar over a section): Down goes on to the page's next
        // row and scrolls it into view; past the page's last row it reaches the bar.
        QWidget window;
        window.resize(600, 300);
        auto* area = new QScrollArea(&window);
        area->setGeometry(0, 0, 600, 300);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        // Room at the end for the bar, as the sections leave for the tab bar.
        rows->setContentsMargins(10, 10, 10, 80);
        // The first row covers y = 10 to 150 and the second starts at 270, so at first just 30
        // pixels of it fall inside the viewport, behind the bar.
        rows->setSpacing(120);
        for (int r = 0; r < 2; ++r) {
            auto* row = new QHBoxLayout;
            for (int i = 0; i < 3; ++i) {
                auto* t = new FocusTile;
                t->setObjectName(QStringLiteral("row%1_%2").arg(r).arg(i));
                t->setFixedSize(150, 140);
                row->addWidget(t);
            }
            row->addStretch(1);
            rows->addLayout(row);
        }
        area->setWidget(content);
        // A child of the window and created after the area, so it lies on top of the page and does
        // not scroll with it.
        auto* bar = new FocusTile(&window);
        bar->setObjectName(QStringLiteral("bar"));
        // The content is 490 pixels tall and scrolls by up to 190, which brings the second row to
        // y = 80 to 220, clear of the bar at 240.
        bar->setGeometry(0, 240, 600, 60);
        RemoteKeys keys(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* first = window.findChild<QWidget*>(QStringLiteral("row0_0"));
        first->setFocus();
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("row1_0"));
        QVERIFY(area->verticalScrollBar()->value() > 0);
        key(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("bar"));
        key(Qt::Key_Up);
        // The bar spans the full width, so the test leaves open which tile of the second row is
        // reached.
        QVERIFY(QApplication::focusWidget()->objectName().startsWith(QLatin1String("row1_")));
    }

    void listsUseArrowsFirst()
    {
        Screen s { Qt::LeftToRight };
        auto* list = new QListWidget(&s.window);
        list->setObjectName("list");
        list->addItems({ "one", "two", "three" });
        // Below the button, which makes the button the nearest target once Up leaves the list.
        list->setGeometry(0, 300, 200, 90);
        QVERIFY(s.show());
        list->setFocus();
        list->setCurrentRow(0);
        key(Qt::Key_Down);
        QCOMPARE(s.focused(), QStringLiteral("list"));
        QCOMPARE(list->currentRow(), 1);
        key(Qt::Key_Up);
        QCOMPARE(list->currentRow(), 0);
        // At the first row the list has no use for up: focus leaves it.
        key(Qt::Key_Up);
        QCOMPARE(s.focused(), QStringLiteral("button"));
    }

    void keysOutsideTheRootAreLeftAlone()
    {
        Screen s { Qt::LeftToRight };
        QVERIFY(s.show());
        // A second top-level window, outside the root that s.keys was given.
        QWidget other;
        auto* a = new FocusTile(&other);
        a->setObjectName("a");
        a->setGeometry(0, 0, 100, 50);
        auto* b = new FocusTile(&other);
        b->setObjectName("b");
        b->setGeometry(120, 0, 100, 50);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        a->setFocus();
        key(Qt::Key_Right);
        // b is 20 pixels to the right of a, an obvious target if this window were under the root.
        QCOMPARE(QApplication::focusWidget(), a);
    }
};

// Creates a QApplication and runs the private slots in order. The .moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestRemoteKeys)
#include "tst_remote_keys.moc"
