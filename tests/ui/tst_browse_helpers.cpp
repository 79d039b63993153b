// Shared browse helpers: text direction of category names, layout decisions, and the
// loading/error/empty pane. (Sorting and counting are tested with the catalogue browser.)
#include "await_task.h"
#include "fake_device_info.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/xtream_exception.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/browse_helpers.h"

#include <QPushButton>
#include <QTest>

namespace {

QCoro::Task<QList<int>> failing()
{
    throw XtreamException(QStringLiteral("invalidLogin"));
    // Never reached, yet its co_return makes the function a coroutine: without it the throw would
    // leave the call itself instead of being kept in the task and rethrown to whoever awaits it.
    co_return {};
}

QCoro::Task<QList<int>> failingOther()
{
    throw std::runtime_error("disk");
    co_return {};
}

// Taken by value so the list lives in the coroutine's frame and does not depend on the caller's
// temporary.
QCoro::Task<QList<int>> numbers(QList<int> values)
{
    co_return values;
}

} // namespace

// QTest runs each private slot as a test, except the _data one, which feeds its namesake. The
// tests share no members, so they can run alone or in any order.
class TestBrowseHelpers : public QObject
{
    Q_OBJECT

private slots:
    void directionOfCategoryNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::LayoutDirection>("expected");
        QTest::newRow("latin") << "Sports" << Qt::LeftToRight;
        QTest::newRow("arabic") << "رياضة" << Qt::RightToLeft;
        // Digits and spaces decide nothing, so the first Arabic letter does; in the next row the N
        // of News comes first and wins.
        QTest::newRow("digits then arabic") << "24 أخبار" << Qt::RightToLeft;
        QTest::newRow("latin word before arabic") << "24 News أخبار" << Qt::LeftToRight;
        QTest::newRow("punctuation before hebrew") << "|| חדשות" << Qt::RightToLeft;
        QTest::newRow("other script skipped") << "Ελλάδα news" << Qt::LeftToRight;
        QTest::newRow("emoji (surrogates) then arabic") << "⚽🏆 كرة" << Qt::RightToLeft;
        QTest::newRow("nothing decisive") << "123 - ★" << Qt::LeftToRight;
        QTest::newRow("empty") << "" << Qt::LeftToRight;
        QTest::newRow("edge of the block U+08FF") << QString(QChar(0x08FF)) << Qt::RightToLeft;
        // The Latin letter settles the direction, which shows that U+0900 before it was not taken
        // as right-to-left.
        QTest::newRow("past the block U+0900") << QString(QChar(0x0900)) + "a" << Qt::LeftToRight;
    }

    void directionOfCategoryNames()
    {
        QFETCH(QString, text);
        QFETCH(Qt::LayoutDirection, expected);
        QCOMPARE(directionOf(text), expected);
    }

    void layoutDecisions()
    {
        // The shorter side decides, with 600 as the first size that is no phone: 1000x599 and the
        // upright 599x1000 both count as one.
        QVERIFY(isPhone(QSize(1000, 599)));
        QVERIFY(!isPhone(QSize(1000, 600)));
        QVERIFY(isPhone(QSize(599, 1000)));
        QCOMPARE(posterGrid(true).spacing, 12);
        QCOMPARE(posterGrid(false).spacing, 18);
        QCOMPARE(posterGrid(false).columns, 5);
        QCOMPARE(posterGrid(true).aspectRatio, 0.58);

        QVERIFY(isTvPlatform(u"androidtv"));
        QVERIFY(!isTvPlatform(u"android"));
        QVERIFY(!isTvPlatform(u""));
        QCOMPARE(tabBarSpace(true), 0);
        QCOMPARE(tabBarSpace(false), 76);

        // The screens read the platform from the state.
        MemoryPreferences prefs;
        // The stores and the device are declared before the state that holds pointers to them, so
        // they are destroyed after it.
        MemoryCredentialStore credentials;
        FakeDeviceInfo tv(QStringLiteral("m"), QStringLiteral("androidtv"));
        AppState tvState(&prefs, &credentials, &tv);
        awaitTask(tvState.load());
        QVERIFY(isTvLayout(&tvState));
        QCOMPARE(tabBarSpace(&tvState), 0);

        // Fresh preferences keep anything the first state stored out of this one; the platform
        // name is then what makes the results differ.
        MemoryPreferences prefs2;
        FakeDeviceInfo desktop(QStringLiteral("m"), QStringLiteral("linux"));
        AppState desktopState(&prefs2, &credentials, &desktop);
        awaitTask(desktopState.load());
        QVERIFY(!isTvLayout(&desktopState));
        QCOMPARE(tabBarSpace(&desktopState), 76);
        QVERIFY(!isTvLayout(nullptr));
        // nullptr picks the overload taking a state, since it does not convert implicitly to bool;
        // no state counts as no TV, hence 76.
        QCOMPARE(tabBarSpace(nullptr), 76);
    }

    void asyncViewStates()
    {
        AsyncView view(new QWidget);
        view.setLanguage("en");
        int retries = 0;
        view.setOnRetry([&] { ++retries; });
        QList<int> built;

        // The last function decides between Content and Empty: {1, 2} is not empty, so the builder
        // gets it and fills built.
        view.setPending<QList<int>>(numbers({1, 2}), [&](const QList<int>& v) { built = v; },
                                    [](const QList<int>& v) { return v.isEmpty(); });
        QTRY_COMPARE(view.state(), AsyncView::State::Content);
        QCOMPARE(built, (QList<int>{1, 2}));

        view.setPending<QList<int>>(numbers({}), [&](const QList<int>& v) { built = v; },
                                    [](const QList<int>& v) { return v.isEmpty(); });
        QTRY_COMPARE(view.state(), AsyncView::State::Empty);

        view.setPending<QList<int>>(failing(), {});
        QTRY_COMPARE(view.state(), AsyncView::State::Error);
        QCOMPARE(view.errorText(), QStringLiteral("Wrong username or password"));
        // click() emits at once, so the count can be read without waiting.
        view.retryButton()->click();
        QCOMPARE(retries, 1);

        // Any other error reads as a connection error.
        view.setPending<QList<int>>(failingOther(), {});
        QTRY_COMPARE(view.state(), AsyncView::State::Error);
        QVERIFY(view.errorText().startsWith(QStringLiteral("Could not reach the server")));

        // A key without translation shows the key itself.
        view.showError(std::make_exception_ptr(XtreamException(QStringLiteral("codeExpiredNoText"))));
        QCOMPARE(view.errorText(), QStringLiteral("codeExpiredNoText"));
    }
};

// Widgets need the QApplication this main creates. The moc file is included because the Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(TestBrowseHelpers)
#include "tst_browse_helpers.moc"
