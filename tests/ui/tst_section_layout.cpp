// Where the sections sit in the real shell, at the common window size and at the smallest one,
// in both languages: the catalogue panes run down to the tab bar, every poster in sight shows
// its title, poster cards keep one height whatever the title's script, and every section's
// header has the same top, height and start edge.
#include "app_run.h"
#include "http_server.h"
#include "ui_harness.h"

#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "screens/section_pages.h"
#include "widgets/browse/poster_card.h"
#include "widgets/browse/poster_grid_view.h"
#include "widgets/controls/section_header.h"
#include "widgets/images/net_image.h"
#include "widgets/input/focus_tile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

using namespace apptest;

namespace {

// Titles in both scripts, as a provider's lists mix them.
QString titleFor(int i)
{
    // Odd numbers give an Arabic title and even ones an English one, so item 1 is Arabic, item 2
    // is English, and neighbours in a grid row differ in script. The number at the end keeps the
    // titles distinct.
    return i % 2 ? QStringLiteral("الصحراء الأخيرة %1").arg(i) : QStringLiteral("The Last Desert %1").arg(i);
}

// Builds the JSON array that answers a list request. idKey names the id field, because films and
// channels are keyed by stream_id and series by series_id.
QByteArray listOf(const char* idKey, int count)
{
    // Ids run from 1 to count. All entries carry category_id "1", the one category the server
    // route below announces; a different value here would leave them outside it.
    QJsonArray list;
    for (int i = 1; i <= count; ++i)
        list.append(QJsonObject{{QLatin1String(idKey), i}, {"name", titleFor(i)}, {"category_id", "1"},
                                {"rating", "7.5"}, {"added", QString::number(1700000000 + i)}});
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Maps to window coordinates, so that widgets with different parents can be compared. The result
// is a snapshot: a check that waits for the layout has to call this again on each try.
QRect windowRect(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Gives four rows, two languages by two sizes. The column names must match the QFETCH names in the
// test that uses them.
void sizesAndLanguages()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("size");
    for (const char* language : {"en", "ar"}) {
        QTest::addRow("%s 1600x900", language) << QString::fromLatin1(language) << QSize(1600, 900);
        QTest::addRow("%s smallest", language) << QString::fromLatin1(language) << QSize(960, 560);
    }
}

} // namespace

// One local server answers for the whole class, while each data row builds its own Install and Run
// through openShell() and drops them in cleanup().
class TestSectionLayout : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // Declared before m_run, which is built on it, so that the Run is also destroyed first if the
    // members go with the object.
    std::unique_ptr<Install> m_install;
    std::unique_ptr<Run> m_run;

    // Returns null when the shell does not show. QVERIFY contains a bare return and cannot be used
    // in a function with a result, so the callers check the pointer.
    HomeScreen* openShell(const QString& language, QSize size)
    {
        m_install = std::make_unique<Install>();
        // The account points at the local server, so the lists come from the routes set in
        // initTestCase(). The closing "1" repeats the account's id.
        m_install->storePlaylists({Account(QStringLiteral("1"), QStringLiteral("List 1"), m_server.baseUrl(),
                                           QStringLiteral("user"), QStringLiteral("pass"), std::nullopt, false, std::nullopt)},
                                  "1");
        m_run = std::make_unique<Run>(*m_install, language, size);
        if (!m_run->show())
            return nullptr;
        return m_run->home();
    }

private slots:
    void initTestCase()
    {
        // One path serves all requests and the action parameter picks the answer. The route is set
        // once and outlives the single rows, since cleanup() leaves the server alone.
        m_server.route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            // A request without an action is the login, which must be answered as authorised and
            // active.
            if (action.isEmpty())
                return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active"}})");
            // The suffix covers the category requests of live, films and series alike, so the
            // three sections share one category.
            if (action.endsWith("_categories"))
                return TestHttpServer::Response::json(R"([{"category_id":"1","category_name":"Films | أفلام"}])");
            if (action == "get_vod_streams" || action == "get_live_streams")
                return TestHttpServer::Response::json(listOf("stream_id", 23));
            if (action == "get_series")
                return TestHttpServer::Response::json(listOf("series_id", 23));
            if (action == "get_short_epg")
                return TestHttpServer::Response::json(R"({"epg_listings":[]})");
            return TestHttpServer::Response::json("[]");
        });
    }

    void cleanup()
    {
        // The Run goes before the Install it was built on. As both are empty after each row, the
        // assignments in openShell() do not replace an Install that a Run still stands on.
        m_run.reset();
        m_install.reset();
    }

    void panesReachTheTabBar_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("section");
        // Two languages, two sizes and three sections make twelve rows.
        for (const char* language : {"en", "ar"})
            for (const QSize size : {QSize(1600, 900), QSize(960, 560)})
                for (const char* section : {"live", "movie", "series"})
                    QTest::addRow("%s %dx%d %s", language, size.width(), size.height(), section)
                        << QString::fromLatin1(language) << size << QString::fromLatin1(section);
    }

    // The list or grid ends where the tab bar begins, and no poster in sight is cut through
    // its title by the grid's lower edge.
    void panesReachTheTabBar()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        QFETCH(QString, section);
        HomeScreen* home = openShell(language, size);
        QVERIFY(home);
        home->go(section);
        // Pages are numbered in the order of sectionIds(), so the position of the id is the page
        // index.
        QWidget* page = home->page(int(sectionIds().indexOf(section)));
        QVERIFY(page);
        QWidget* tabBar = home->findChild<QWidget*>(QStringLiteral("tabBar"));
        QVERIFY(tabBar);
        QWidget* content = section == "live" ? page->findChild<QWidget*>(QStringLiteral("channelList"))
                                             : page->findChild<QWidget*>(QStringLiteral("posterGrid"));
        QVERIFY(content);
        QTRY_VERIFY(content->isVisible());
        // The bar's top is read once, while the check below measures the content again on each try
        // until it settles.
        const int tabTop = windowRect(tabBar).top();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. Content at y 100
        // with height 700 has bottom() 799 and ends at 800: a bar at 803 passes, one at 805 does
        // not.
        QTRY_VERIFY2(std::abs(windowRect(content).bottom() + 1 - tabTop) <= 4,
                     qPrintable(QStringLiteral("bottom %1, tab bar %2").arg(windowRect(content).bottom() + 1).arg(tabTop)));
        if (section == "live")
            return;
        // The cast is unchecked and relies on the object name "posterGrid" looked up above; the
        // live section, whose content is a channel list, has already returned.
        auto* grid = static_cast<PosterGridView*>(content);
        // The server sends 23 entries; waiting for more than 10 makes sure there are cells to
        // measure.
        QTRY_VERIFY(grid->count() > 10);
        const QRect view = grid->viewport()->rect();
        const auto [first, last] = grid->itemsInSight();
        // Both ends of the range are inclusive. Asking for at least one full row also keeps the
        // loop below from passing on an empty range.
        QVERIFY(last - first + 1 >= grid->columns());
        for (int i = first; i <= last; ++i) {
            const QRect cell = grid->cellRect(i);
            // Cells wholly outside the viewport are skipped; one that touches it must lie inside
            // it completely.
            if (cell.intersects(view))
                QVERIFY2(view.contains(cell), qPrintable(QStringLiteral("cell %1 at %2..%3, view to %4")
                                                              .arg(i).arg(cell.top()).arg(cell.bottom()).arg(view.bottom())));
        }
        // Moving down a row keeps whole rows in sight.
        grid->setFocus();
        // Indexes start at 0, so this is the first item of the third row: with 5 columns, item 10.
        grid->setCurrentIndex(grid->columns() * 2);
        const auto [top, bottom] = grid->itemsInSight();
        for (int i = top; i <= bottom; ++i) {
            const QRect cell = grid->cellRect(i);
            if (cell.intersects(view))
                QVERIFY2(view.contains(cell), qPrintable(QStringLiteral("after a move, cell %1").arg(i)));
        }
    }

    void headersShareTopHeightAndStart_data()
    {
        sizesAndLanguages();
    }

    void headersShareTopHeightAndStart()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        HomeScreen* home = openShell(language, size);
        QVERIFY(home);
        const bool rtl = language == "ar";
        // Takes the first header that is visible, passing over hidden ones. The return type is
        // spelled out because the two returns have different types.
        const auto headerOf = [](QWidget* page) -> QWidget* {
            for (SectionHeader* header : page->findChildren<SectionHeader*>())
                if (header->isVisible())
                    return header;
            return nullptr;
        };
        QWidget* homeHeader = headerOf(home->page(0));
        QVERIFY(homeHeader);
        const QRect reference = windowRect(homeHeader);
        // The start edge is the right one in Arabic and the left one in English.
        const auto startOf = [rtl](const QRect& r) { return rtl ? r.right() : r.left(); };
        // A failed check returns from this lambda only: the failure is recorded and the caller
        // goes on to the next section.
        const auto compareTo = [&](const QString& name, QWidget* header) {
            QVERIFY2(header, qPrintable(name));
            const auto same = [&] {
                const QRect r = windowRect(header);
                return r.top() == reference.top() && r.height() == reference.height() && startOf(r) == startOf(reference);
            };
            // A page shown for the first time is laid out on the next turns of the loop.
            QTRY_VERIFY2(same(), qPrintable(QStringLiteral("%1: top %2 height %3 start %4; Home: %5 %6 %7")
                                                .arg(name).arg(windowRect(header).top()).arg(header->height())
                                                .arg(startOf(windowRect(header))).arg(reference.top())
                                                .arg(reference.height()).arg(startOf(reference))));
        };
        // mid(1) leaves out Home, whose header is the reference.
        for (const QString& section : sectionIds().mid(1)) {
            home->go(section);
            QWidget* page = home->page(int(sectionIds().indexOf(section)));
            QTRY_VERIFY(page && page->isVisible());
            QTRY_VERIFY(headerOf(page));
            compareTo(section, headerOf(page));
        }
        // Search is opened from a button on Home, so that page has to be in front again. Its
        // screen goes on top of the navigator and is therefore not among the home pages.
        home->go(QStringLiteral("home"));
        auto* search = home->page(0)->findChild<FocusTile*>(QStringLiteral("searchButton"));
        QVERIFY(search);
        QTRY_VERIFY(search->isVisible());
        search->activate();
        QTRY_VERIFY(m_run->nav()->top() != home);
        QWidget* searchScreen = m_run->nav()->top();
        QTRY_VERIFY(searchScreen->isVisible());
        QTRY_VERIFY(headerOf(searchScreen));
        compareTo(QStringLiteral("search"), headerOf(searchScreen));
    }

    void posterCardsKeepOneHeight_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ltr") << Qt::LeftToRight;
        QTest::newRow("rtl") << Qt::RightToLeft;
    }

    // Arabic and Latin fonts have different line heights: the title box does not follow them.
    void posterCardsKeepOneHeight()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QWidget host;
        host.setLayoutDirection(direction);
        host.resize(1280, 760);
        auto* row = new QHBoxLayout(&host);
        QList<PosterCard*> cards;
        for (const QString& title : {QStringLiteral("The Last Desert (2002)"), QStringLiteral("الصحراء الأخيرة (2002)"),
                                     QStringLiteral("حكاية The Desert")}) {
            auto* card = new PosterCard(title, QString(), 7.5, [] {}, std::nullopt, &host);
            // The host is the parent and deletes the cards when it leaves scope. The equal width
            // below gives all three titles the same room to wrap in.
            card->setFixedWidth(160);
            // Without the top alignment the layout would stretch the cards to the height of the
            // row, and their heights would agree whatever the titles need.
            row->addWidget(card, 0, Qt::AlignTop);
            cards.append(card);
        }
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        for (PosterCard* card : cards) {
            // The hint is what a card asks for and the height is what it got. The poster is
            // compared too, so that a taller title box cannot hide behind a shorter image.
            QCOMPARE(card->sizeHint().height(), cards.first()->sizeHint().height());
            QCOMPARE(card->height(), cards.first()->height());
            const auto* poster = card->findChild<NetImage*>();
            QVERIFY(poster);
            QCOMPARE(poster->height(), cards.first()->findChild<NetImage*>()->height());
        }
    }
};

QTEST_MAIN(TestSectionLayout)
#include "tst_section_layout.moc"
