// Shared browse helpers: sorting, counting, text direction of category names, layout
// decisions, and the loading/error/empty pane.
#include "await_task.h"
#include "fake_device_info.h"
#include "memory_credential_store.h"
#include "memory_preferences.h"

#include "services/app_state.h"
#include "widgets/browse/async_view.h"
#include "widgets/browse/browse_helpers.h"

#include <QPushButton>
#include <QTest>

namespace {

// Smallest record the sort test needs. The braces in sortModes fill it by position, so the fields
// must stay in this order.
struct Item
{
    QString name;
    qint64 added = 0;
    // An empty optional means unrated, which is kept apart from a real rating of 0.
    std::optional<double> rating;
};

QStringList namesOf(const QList<Item>& items)
{
    QStringList names;
    for (const Item& i : items)
        names.append(i.name);
    return names;
}

// Hands sortItems one getter for each sort key (date, name, rating), so the template needs no
// knowledge of the fields of Item.
QList<Item> sorted(const QList<Item>& items, const QString& mode)
{
    return sortItems<Item>(items, mode, [](const Item& i) { return i.added; }, [](const Item& i) { return i.name; },
                           [](const Item& i) { return i.rating; });
}

struct Channel
{
    QByteArray category;
};

// The list comes in by value because a coroutine keeps its parameters in its own frame; a
// reference could dangle once the caller's temporary is gone.
QCoro::Task<QList<Channel>> listOf(QList<Channel> items)
{
    co_return items;
}

QCoro::Task<QList<Channel>> failingList()
{
    throw XtreamException::connectionError();
    // Never reached, yet needed: a co_return makes this function a coroutine, so the exception is
    // stored in the task and comes out when that is awaited. Without it the throw would leave the
    // call itself, before there is a task to hand over.
    co_return {};
}

QCoro::Task<QStringList> idsOf(QStringList ids)
{
    co_return ids;
}

// Fails with a message key, which asyncViewStates expects to see turned into readable text.
QCoro::Task<QList<int>> failing()
{
    throw XtreamException(QStringLiteral("invalidLogin"));
    co_return {};
}

// Throws a type other than XtreamException, for the path where the error carries no message key.
QCoro::Task<QList<int>> failingOther()
{
    throw std::runtime_error("disk");
    co_return {};
}

QCoro::Task<QList<int>> numbers(QList<int> values)
{
    co_return values;
}

} // namespace

// Qt Test runs the private slots in the order declared here. A slot ending in _data is no test
// itself: it fills the table for its namesake, which then runs once per row.
class TestBrowseHelpers : public QObject
{
    Q_OBJECT

private slots:
    void sortModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("server keeps order") << "server" << QStringList{"b", "Zulu", "alpha", "C"};
        QTest::newRow("unknown keeps order") << "popular" << QStringList{"b", "Zulu", "alpha", "C"};
        // Plain character codes would put the capitals C and Zulu ahead of alpha and b.
        QTest::newRow("az ignores case") << "az" << QStringList{"alpha", "b", "C", "Zulu"};
        QTest::newRow("za") << "za" << QStringList{"Zulu", "C", "b", "alpha"};
        // The added values are alpha 40, C 30, Zulu 20 and b 10.
        QTest::newRow("added newest first") << "added" << QStringList{"alpha", "C", "Zulu", "b"};
        // Ratings 8, none, 0 (and 9.5): unrated sinks below a rating of 0.
        QTest::newRow("rating") << "rating" << QStringList{"C", "b", "alpha", "Zulu"};
    }

    void sortModes()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, expected);
        // The given order matches none of the sorted results, so a mode that left the list alone
        // would be noticed.
        const QList<Item> items{{"b", 10, 8.0}, {"Zulu", 20, std::nullopt}, {"alpha", 40, 0.0}, {"C", 30, 9.5}};
        const QList<Item> copy = items;
        QCOMPARE(namesOf(sorted(items, mode)), expected);
        QCOMPARE(namesOf(items), namesOf(copy)); // the input is never changed
    }

    // The rows expect the first Latin, Hebrew or Arabic letter to decide. Digits, punctuation and
    // other scripts are passed over, and left to right is the answer when nothing decides.
    void directionOfCategoryNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::LayoutDirection>("expected");
        QTest::newRow("latin") << "Sports" << Qt::LeftToRight;
        QTest::newRow("arabic") << "رياضة" << Qt::RightToLeft;
        QTest::newRow("digits then arabic") << "24 أخبار" << Qt::RightToLeft;
        QTest::newRow("latin word before arabic") << "24 News أخبار" << Qt::LeftToRight;
        QTest::newRow("punctuation before hebrew") << "|| חדשות" << Qt::RightToLeft;
        QTest::newRow("other script skipped") << "Ελλάδα news" << Qt::LeftToRight;
        // The trophy takes two UTF-16 units; neither half may be mistaken for a letter, so the
        // Arabic word decides.
        QTest::newRow("emoji (surrogates) then arabic") << "⚽🏆 كرة" << Qt::RightToLeft;
        QTest::newRow("nothing decisive") << "123 - ★" << Qt::LeftToRight;
        QTest::newRow("empty") << "" << Qt::LeftToRight;
        QTest::newRow("edge of the block U+08FF") << QString(QChar(0x08FF)) << Qt::RightToLeft;
        // One code point further than the row above, the character no longer counts as right to
        // left, and the "a" after it decides.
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
        // The shorter side decides and the limit is exclusive: 599 is a phone in either
        // orientation, 600 is not.
        QVERIFY(isPhone(QSize(1000, 599)));
        QVERIFY(!isPhone(QSize(1000, 600)));
        QVERIFY(isPhone(QSize(599, 1000)));
        QCOMPARE(posterGrid(true).spacing, 12);
        QCOMPARE(posterGrid(false).spacing, 18);
        QCOMPARE(posterGrid(false).columns, 5);
        QCOMPARE(posterGrid(true).aspectRatio, 0.58);

        MemoryPreferences prefs;
        MemoryCredentialStore credentials;
        FakeDeviceInfo tv(QStringLiteral("m"), QStringLiteral("androidtv"));
        // AppState is given plain pointers. Locals are destroyed in reverse order, so declaring
        // the stores and the device first makes them outlive it.
        AppState tvState(&prefs, &credentials, &tv);
        awaitTask(tvState.load());
        QVERIFY(isTvLayout(&tvState));
        QCOMPARE(tabBarSpace(&tvState), 0);

        MemoryPreferences prefs2;
        FakeDeviceInfo desktop(QStringLiteral("m"), QStringLiteral("linux"));
        AppState desktopState(&prefs2, &credentials, &desktop);
        awaitTask(desktopState.load());
        QVERIFY(!isTvLayout(&desktopState));
        QCOMPARE(tabBarSpace(&desktopState), 76);
        // Without a state the answers equal those for the desktop: no TV layout, and 76 for the
        // tab bar.
        QVERIFY(!isTvLayout(nullptr));
        QCOMPARE(tabBarSpace(nullptr), 76);
    }

    void countsOnlyVisibleCategories()
    {
        // "hidden" and the empty category match none of the ids asked for, so two of the six
        // channels drop out and 3 + 1 + 0 = 4 remain for "all".
        const QList<Channel> items{{"1"}, {"1"}, {"2"}, {"hidden"}, {""}, {"1"}};
        const auto counts = awaitTask(categoryCounts<Channel>(listOf(items), idsOf({"1", "2", "3"}),
                                                              [](const Channel& c) { return QByteArrayView(c.category); }));
        QVERIFY(counts);
        QCOMPARE(counts->value("1"), 3);
        QCOMPARE(counts->value("2"), 1);
        QCOMPARE(counts->value("3"), 0);
        QVERIFY(!counts->contains("hidden"));
        QCOMPARE(counts->value("all"), 4); // the sum of the visible categories
    }

    // The list task throws while the id task succeeds; the exception must end as an empty result
    // and not escape through awaitTask.
    void countingFailureGivesNothing()
    {
        const auto counts = awaitTask(categoryCounts<Channel>(failingList(), idsOf({"1"}),
                                                              [](const Channel& c) { return QByteArrayView(c.category); }));
        QVERIFY(!counts);
    }

    void asyncViewStates()
    {
        AsyncView view(new QWidget);
        // Set before any error is shown, because the error texts below are compared in English.
        view.setLanguage("en");
        int retries = 0;
        view.setOnRetry([&] { ++retries; });
        QList<int> built;

        // The last argument decides between Content and Empty: for {1, 2} it returns false, so the
        // view ends in Content and the builder has received the list.
        view.setPending<QList<int>>(numbers({1, 2}), [&](const QList<int>& v) { built = v; },
                                    [](const QList<int>& v) { return v.isEmpty(); });
        QTRY_COMPARE(view.state(), AsyncView::State::Content);
        QCOMPARE(built, (QList<int>{1, 2}));

        view.setPending<QList<int>>(numbers({}), [&](const QList<int>& v) { built = v; },
                                    [](const QList<int>& v) { return v.isEmpty(); });
        QTRY_COMPARE(view.state(), AsyncView::State::Empty);

        // A failed task has no value to pass on, so an empty builder will do.
        view.setPending<QList<int>>(failing(), {});
        QTRY_COMPARE(view.state(), AsyncView::State::Error);
        QCOMPARE(view.errorText(), QStringLiteral("Wrong username or password"));
        // click() runs directly connected slots before it returns, so the count can be checked at
        // once.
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

// Supplies main() and the application object that the widgets and the event loop need.
QTEST_MAIN(TestBrowseHelpers)
#include "tst_browse_helpers.moc"
