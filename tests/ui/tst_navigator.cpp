// In-window dialogs and message bars of the navigator: keyboard operation in both layout
// directions, the focus kept inside the dialog and given back, dismissal, and the message bar.
#include "ui_harness.h"
#include "screens/navigator.h"
#include "theme/focus_highlight.h"
#include "theme/theme_controller.h"
#include "widgets/input/remote_keys.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

using uitest::key;

// Stores the dialog's answer where a test can poll it. The task is taken by value, so it lives in
// the coroutine's frame while it waits; the target of out has to live until the answer is written.
QCoro::Task<> collect(QCoro::Task<int> task, int* out)
{
    *out = co_await task;
}

// The same for a task without a result: the flag turns true only after the awaited task has ended.
QCoro::Task<> markDone(QCoro::Task<> task, bool* done)
{
    co_await task;
    *done = true;
}

// A window with the key map, a navigator and one screen holding a button.
struct Window
{
    // The navigator, the key map and the screen are all created under this widget, so they go when
    // it is destroyed.
    QWidget window;
    Navigator* nav = nullptr;
    QPushButton* screenButton = nullptr;

    explicit Window(Qt::LayoutDirection direction)
    {
        // Set on the window before anything is put in it; child widgets take over the direction of
        // their parent.
        window.setLayoutDirection(direction);
        window.resize(1000, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(&window);
        layout->addWidget(nav);
        new RemoteKeys(&window, &window);
        auto* screen = new QWidget;
        screenButton = new QPushButton("under", screen);
        screenButton->setObjectName("under");
        // The screen has no layout, so the button stays at this fixed place, which the dialog's
        // shade covers in the click test.
        screenButton->setGeometry(20, 20, 120, 40);
        nav->push(screen);
    }

    bool show()
    {

        // False when the window does not become active; without that, none of the focus checks
        // would mean anything, so each test verifies it.
        return uitest::showActive(window);
    }

    // An empty text stands for no focus at all as well as for a focus on something other than a
    // push button.
    QString focusedText() const
    {
        auto* b = qobject_cast<QPushButton*>(QApplication::focusWidget());
        return b ? b->text() : QString();
    }
};

} // namespace

class TestNavigator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Static, so that the theme controller lives on after this function, through all the
        // tests.
        static ThemeController theme;
        theme.apply("teal", "dark", "en");
    }

    // Runs before every test and every data row, so a highlight mode changed by one of them does
    // not reach the next.
    void init() { FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional); }

    void dialogByKeyboard_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("result");
        // In the rows below, focused is the index of the button that starts with the focus and
        // result the index expected back, with -1 for a dismissed dialog. The enum values are kept
        // as int to match the column type.
        const int ltr = Qt::LeftToRight, rtl = Qt::RightToLeft;
        QTest::newRow("ltr enter on the first focus") << ltr << 1 << QList<int>{Qt::Key_Return} << 1;
        QTest::newRow("ltr right moves on") << ltr << 0 << QList<int>{Qt::Key_Right, Qt::Key_Return} << 1;
        QTest::newRow("ltr left at the start stays") << ltr << 0 << QList<int>{Qt::Key_Left, Qt::Key_Return} << 0;
        // Three steps right from button 0 go to 1, then 2, and the third changes nothing: arrows
        // stop at the end.
        QTest::newRow("ltr right to the end") << ltr << 0 << QList<int>{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Return} << 2;
        QTest::newRow("rtl left moves on") << rtl << 0 << QList<int>{Qt::Key_Left, Qt::Key_Return} << 1;
        QTest::newRow("rtl right at the start stays") << rtl << 0 << QList<int>{Qt::Key_Right, Qt::Key_Return} << 0;
        // Right points to the start side in a right-to-left dialog, so it leads from button 2 back
        // to 1.
        QTest::newRow("rtl right goes back") << rtl << 2 << QList<int>{Qt::Key_Right, Qt::Key_Return} << 1;
        QTest::newRow("ltr down stays") << ltr << 1 << QList<int>{Qt::Key_Down, Qt::Key_Up, Qt::Key_Return} << 1;
        // Tab, unlike the arrows, goes round from the last button to the first.
        QTest::newRow("ltr tab wraps") << ltr << 2 << QList<int>{Qt::Key_Tab, Qt::Key_Return} << 0;
        QTest::newRow("rtl space activates") << rtl << 2 << QList<int>{Qt::Key_Space} << 2;
        QTest::newRow("ltr escape dismisses") << ltr << 1 << QList<int>{Qt::Key_Escape} << -1;
        QTest::newRow("rtl escape dismisses") << rtl << 0 << QList<int>{Qt::Key_Escape} << -1;
    }

    void dialogByKeyboard()
    {
        QFETCH(int, direction);
        QFETCH(int, focused);
        QFETCH(QList<int>, keys);
        QFETCH(int, result);
        Window w{Qt::LayoutDirection(direction)};
        QVERIFY(w.show());
        w.screenButton->setFocus();
        // No dialog returns -99, so this value means that no answer has come yet.
        int got = -99;
        // The coroutine runs at once up to its first wait, so the dialog is already open when this
        // line is done; the next check relies on that.
        auto running = collect(w.nav->showDialog("Title", "Text", {"A", "B", "C"}, focused), &got);
        QVERIFY(w.nav->dialogOpen());
        // The labels follow the alphabet, so a focused index of 1 has to give 'A' + 1, which is
        // "B".
        QCOMPARE(w.focusedText(), QString(QChar(u'A' + focused)));
        // The buttons read from the start side.
        const auto buttons = w.nav->dialogPanel()->findChildren<QPushButton*>();
        // findChildren lists the buttons in the order they were added, so 0 is "A" and 2 is "C".
        // Mapped to the window, "A" lies left of "C" only when the direction is left to right.
        const int ax = buttons[0]->mapTo(&w.window, QPoint(0, 0)).x();
        const int cx = buttons[2]->mapTo(&w.window, QPoint(0, 0)).x();
        QCOMPARE(ax < cx, direction == Qt::LeftToRight);
        for (int k : keys)
            key(k);
        // Retried, as the waiting coroutine may only be resumed by a later turn of the event loop.
        QTRY_COMPARE(got, result);
        QVERIFY(!w.nav->dialogOpen());
        // The focus goes back where it was.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.screenButton));
    }

    void focusStaysInsideTheDialog()
    {
        Window w{Qt::LeftToRight};
        QVERIFY(w.show());
        int got = -99;
        auto running = collect(w.nav->showDialog("Title", QString(), {"Only"}), &got);
        QCOMPARE(w.focusedText(), QStringLiteral("Only"));
        // Even a focus set by code on the screen underneath has to come back to the dialog at
        // once.
        w.screenButton->setFocus();
        QCOMPARE(w.focusedText(), QStringLiteral("Only"));
        key(Qt::Key_Tab);
        key(Qt::Key_Up);
        QCOMPARE(w.focusedText(), QStringLiteral("Only"));
        // Clicking the screen's button below is taken by the shade (and dismisses): the button
        // is not pressed.
        QSignalSpy clicks(w.screenButton, &QAbstractButton::clicked);
        // The click is sent to the overlay itself, at the point where the screen's button lies,
        // because QTest delivers a click to the widget it is given and does not look for the
        // topmost one.
        auto* overlay = w.nav->findChild<QWidget*>("dialogOverlay");
        QVERIFY(overlay);
        const QPoint onButton = w.screenButton->mapToGlobal(w.screenButton->rect().center());
        QTest::mouseClick(overlay, Qt::LeftButton, {}, overlay->mapFromGlobal(onButton));
        QTRY_COMPARE(got, -1);
        QCOMPARE(clicks.count(), 0);
        // With the dialog gone, the same point is the button's.
        QTRY_COMPARE(w.window.childAt(w.window.mapFromGlobal(onButton)), static_cast<QWidget*>(w.screenButton));
    }

    void backDismissesAndAnotherDialogReplaces()
    {
        Window w{Qt::RightToLeft};
        QVERIFY(w.show());
        int first = -99, second = -99;
        // Both tasks are started without waiting. Opening the second dialog has to end the first
        // with -1, or whoever awaits the first would wait for ever.
        auto a = collect(w.nav->showDialog("One", QString(), {"x", "y"}), &first);
        auto b = collect(w.nav->showDialog("Two", QString(), {"z"}), &second);
        QTRY_COMPARE(first, -1);
        QCOMPARE(w.nav->dialogPanel()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Two"));
        // handleBack() tells whether it used the key: true while it had a dialog to close, false
        // once there is nothing left to go back from.
        QVERIFY(w.nav->handleBack());
        QTRY_COMPARE(second, -1);
        QVERIFY(!w.nav->dialogOpen());
        // Without a dialog and with one screen, back is not consumed.
        QVERIFY(!w.nav->handleBack());
    }

    void dialogEndsWhenTheNavigatorGoes()
    {
        // The result and the task are declared outside the block, so they outlive the window and
        // can still take the answer sent while it is being destroyed.
        int got = -99;
        QCoro::Task<> running;
        {
            Window w{Qt::LeftToRight};
            QVERIFY(w.show());
            running = collect(w.nav->showDialog("Title", QString(), {"A"}), &got);
        }
        // A navigator that goes away with its dialog open must still answer, here with -1, so that
        // the awaiting coroutine can finish.
        QTRY_COMPARE(got, -1);
    }

    // Leaving a screen gives the focus back to the control it was opened from, and whoever
    // waits for the screen learns that it has gone.
    void poppedScreenReturnsFocusAndEndsItsWait()
    {
        Window w(Qt::LeftToRight);
        QVERIFY(w.show());
        w.screenButton->setFocus();
        auto* player = new QWidget;
        auto* inPlayer = new QPushButton("player", player);
        // With the proxy, giving the focus to the screen as a whole puts it on the inner button.
        player->setFocusProxy(inPlayer);
        bool done = false;
        // Returns at the first wait, with the new screen already on top; the flag must stay false
        // until pop().
        auto waiting = markDone(w.nav->pushAndWait(player), &done);
        QCOMPARE(w.focusedText(), QStringLiteral("player"));
        QVERIFY(!done);
        w.nav->pop();
        QTRY_VERIFY(done);
        QCOMPARE(QApplication::focusWidget(), w.screenButton);
    }

    // A dialog's lines sit at the interface's start side whatever their script: a Latin title
    // in a right-to-left dialog reads at the right edge, an Arabic one in a left-to-right
    // dialog at the left.
    void dialogTextAtTheStartSide_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("text");
        // Each script is paired with each direction, because a line aligned by its own script
        // would pass in two of the four rows and fail in the mixed ones.
        const QString latin = QStringLiteral("Match of the Day");
        const QString arabic = QStringLiteral("\u0646\u0634\u0631\u0629 \u0627\u0644\u0623\u062e\u0628\u0627\u0631");
        QTest::newRow("ltr, latin") << int(Qt::LeftToRight) << latin;
        QTest::newRow("ltr, arabic") << int(Qt::LeftToRight) << arabic;
        QTest::newRow("rtl, latin") << int(Qt::RightToLeft) << latin;
        QTest::newRow("rtl, arabic") << int(Qt::RightToLeft) << arabic;
    }

    void dialogTextAtTheStartSide()
    {
        QFETCH(int, direction);
        QFETCH(QString, text);
        Window w{Qt::LayoutDirection(direction)};
        QVERIFY(w.show());
        int got = -99;
        // The same text serves as title and body, so both labels are measured under the same
        // conditions.
        auto running = collect(w.nav->showDialog(text, text, {"OK"}), &got);
        QVERIFY(w.nav->dialogOpen());
        for (const char* name : {"dialogTitle", "dialogText"}) {
            auto* label = w.nav->dialogPanel()->findChild<QLabel*>(name);
            QVERIFY(label);
            // Waits for the layout to give the label its width. In a label as narrow as its text
            // both gaps would be about equal and say nothing about the side.
            QTRY_VERIFY(label->isVisible() && label->width() > 200);
            // Where the ink is: the columns that differ from the label's background.
            const QImage image = label->grab().toImage();
            // The middle of the bottom row serves as the background sample, a spot where no letter
            // is expected. Differences of up to 60 grey levels are ignored, which leaves out the
            // faint edges of the smoothed letters.
            const QRgb background = image.pixel(image.width() / 2, image.height() - 1);
            // Starting values for an empty result: without any ink, first stays at the width and
            // last at -1, and the check after the loops fails.
            int first = image.width(), last = -1;
            for (int x = 0; x < image.width(); ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) - qGray(background) > 60 || qGray(background) - qGray(image.pixel(x, y)) > 60) {
                        first = qMin(first, x);
                        last = qMax(last, x);
                        // One dark pixel is enough to count the column, so the rest of it is
                        // skipped.
                        break;
                    }
            QVERIFY2(last > first, name);
            const int leftGap = first;
            // last is an index, hence the extra 1: in an image 300 wide with its last ink at 279,
            // 20 empty columns remain on the right. Both gaps are in image pixels, so screen
            // scaling does not upset the comparison.
            const int rightGap = image.width() - 1 - last;
            if (direction == Qt::RightToLeft)
                QVERIFY2(rightGap < leftGap, qPrintable(QStringLiteral("%1: gaps %2 | %3").arg(name).arg(leftGap).arg(rightGap)));
            else
                QVERIFY2(leftGap < rightGap, qPrintable(QStringLiteral("%1: gaps %2 | %3").arg(name).arg(leftGap).arg(rightGap)));
        }
        // The dialog is ended before the function returns, because the task writes to got, which
        // is destroyed before the window is.
        key(Qt::Key_Escape);
        QTRY_COMPARE(got, -1);
    }

    // Buttons with long labels widen the dialog rather than lose letters; a window too
    // narrow for them still holds the dialog.
    void dialogButtonsKeepTheirLabels_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("whole");
        // whole tells whether every button has to reach its full width; at 420 only the panel's
        // place is checked.
        QTest::newRow("wide window") << 1000 << true;
        QTest::newRow("narrow window") << 420 << false;
    }

    void dialogButtonsKeepTheirLabels()
    {
        QFETCH(int, windowWidth);
        QFETCH(bool, whole);
        Window w{Qt::LeftToRight};
        // Replaces the width of 1000 set by the constructor, before the window is first shown.
        w.window.resize(windowWidth, 600);
        QVERIFY(w.show());
        int got = -99;
        auto running = collect(w.nav->showDialog("Match of the Day", "Monday 4 January",
                                                 {"Watch", "Cancel reminder", "Close"}, 1), &got);
        QWidget* panel = w.nav->dialogPanel();
        QVERIFY(panel);
        QTRY_VERIFY(panel->isVisible());
        // right() is the last column inside the rectangle, so it has to be less than the
        // navigator's width: with 420 it may be 419 at most.
        QVERIFY(panel->geometry().left() >= 0 && panel->geometry().right() < w.nav->width());
        // The size hint is the width a button needs for its whole label, so a smaller one would
        // cut letters off.
        if (whole)
            for (QPushButton* button : panel->findChildren<QPushButton*>())
                QVERIFY2(button->width() >= button->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 < %3, panel %4").arg(button->text()).arg(button->width())
                                        .arg(button->sizeHint().width()).arg(panel->width())));
        key(Qt::Key_Escape);
        QTRY_COMPARE(got, -1);
    }

    void messageBar_data() { uitest::addDirectionRows(); }

    void messageBar()
    {
        QFETCH(int, direction);
        Window w{Qt::LayoutDirection(direction)};
        QVERIFY(w.show());
        w.screenButton->setFocus();
        // Two messages in a row: the second replaces the first at once instead of queueing behind
        // it.
        w.nav->showMessage("First");
        w.nav->showMessage("Data refreshed");
        QCOMPARE(w.nav->currentMessage(), QStringLiteral("Data refreshed"));
        auto* bar = w.nav->findChild<QLabel*>("messageBar");
        QVERIFY(bar->isVisible());
        // At the bottom, centred, above the screen, and it takes no focus.
        QVERIFY(bar->geometry().center().y() > w.nav->height() / 2);
        // One pixel is allowed, since the centres are whole numbers and are rounded when a width
        // is even.
        QVERIFY(qAbs(bar->geometry().center().x() - w.nav->width() / 2) <= 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.screenButton));
        // The bar goes away by itself; the test does nothing but wait, for up to 6 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(w.nav->currentMessage().isEmpty(), 6000);
        QVERIFY(!bar->isVisible());
    }
};

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
