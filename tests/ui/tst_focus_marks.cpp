// The focus is the strongest mark on every screen, in both directions: the focus is walked
// through each screen's focusable elements with Tab (and into the lists with the arrows), and
// each focused element, as rendered, is compared with the same element unfocused and with it
// selected. Its edge must differ visibly all round, so that a focus drawn like the selection
// (or not drawn) is caught, whatever colours the theme uses.
#include "app_run.h"
#include "fake_engine.h"
#include "http_server.h"
#include "ui_harness.h"

#include "screens/home_screen.h"
#include "screens/navigator.h"
#include "screens/player/player_overlay.h"
#include "screens/player/player_screen.h"
#include "screens/player/tracks_dialog.h"
#include "screens/search_screen.h"
#include "screens/section_pages.h"
#include "theme/focus_highlight.h"
#include "theme/theme_controller.h"
#include "widgets/browse/category_view.h"
#include "widgets/browse/guide_grid_view.h"
#include "widgets/browse/channel_list_view.h"
#include "widgets/browse/poster_grid_view.h"
#include "widgets/input/focus_tile.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <cmath>

namespace {

using apptest::Install;
using apptest::playlist;
using apptest::Run;

const char kLiveCategories[] = R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"أخبار"}])";
const char kLive[] = R"([{"stream_id":1,"num":1,"name":"First News","category_id":"1"},)"
                     R"({"stream_id":2,"num":2,"name":"قناة الأخبار","category_id":"1"},)"
                     R"({"stream_id":3,"num":3,"name":"Third","category_id":"2"}])";
const char kVodCategories[] = R"([{"category_id":"1","category_name":"Action"},{"category_id":"2","category_name":"دراما"}])";
const char kMovies[] = R"([{"stream_id":11,"name":"Beta Strike","category_id":"1","rating":"7.5","added":"1700000300"},)"
                       R"({"stream_id":12,"name":"الصحراء الأخيرة","category_id":"1","added":"1700000100"},)"
                       R"({"stream_id":21,"name":"Delta","category_id":"2","added":"1700000200"}])";
const char kSeries[] = R"([{"series_id":501,"name":"Night Shift","category_id":"1","rating":"8"},)"
                       R"({"series_id":502,"name":"يوم واحد","category_id":"1"}])";
const char kSeriesInfo[] =
    R"({"info":{"plot":"A plot","genre":"Crime"},"episodes":{)"
    R"("1":[{"id":"1001","title":"Pilot","episode_num":1,"container_extension":"mkv"},)"
    R"({"id":"1002","title":"Second","episode_num":2,"container_extension":"mkv"}],)"
    R"("2":[{"id":"2001","title":"Back","episode_num":1,"container_extension":"mp4"}]}})";

// One element's look: its rectangle in the window, the part of it on screen, and how it
// was drawn there.
struct Look
{
    QRect rect;
    QRect shown;
    QImage image; // of `shown`
};

// A focusable element: a widget, or the current row of a list drawn as rows.
struct Element
{
    QPointer<QWidget> widget;
    QString name;
};

QString describe(QWidget* w)
{
    QString name = w->objectName();
    for (QWidget* p = w->parentWidget(); name.isEmpty() && p; p = p->parentWidget())
        if (!p->objectName().isEmpty())
            name = QStringLiteral("in ") + p->objectName();
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w->metaObject()->className()));
}

// The rectangle of the element in the window: the current row of a list view, else the widget.
QRect elementRect(QWidget* w)
{
    QWidget* window = w->window();
    if (auto* grid = qobject_cast<PosterGridView*>(w)) {
        const QRect cell = grid->cellRect(grid->currentIndex());
        return QRect(grid->viewport()->mapTo(window, cell.topLeft()), cell.size());
    }
    if (auto* guide = qobject_cast<GuideGridView*>(w)) {
        const QRect item = guide->itemRect(guide->currentRow(), guide->currentItem());
        return QRect(guide->mapTo(window, item.topLeft()), item.size());
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
        const QRect row = view->visualRect(view->currentIndex());
        return QRect(view->viewport()->mapTo(window, row.topLeft()), row.size());
    }
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// The part of `w`'s rectangle that is on screen: inside every ancestor.
QRect shownRect(QWidget* w, QRect rect)
{
    QWidget* window = w->window();
    for (QWidget* p = w; p && p != window; p = p->parentWidget())
        rect &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return rect & window->rect();
}

// The element as it is drawn at this moment, without waiting for anything.
Look lookNow(QWidget* w)
{
    Look look;
    look.rect = elementRect(w);
    look.shown = shownRect(w, look.rect);
    look.image = w->window()->grab(look.shown).toImage().convertToFormat(QImage::Format_RGB32);
    return look;
}

// The element as it is drawn now, once its focus animation (the tile's lift) has finished.
Look lookOf(QWidget* w)
{
    if (auto* tile = qobject_cast<FocusTile*>(w)) {
        const qreal target = tile->showsFocus() ? tile->focusScale() : 1.0;
        QTest::qWaitFor([&] { return qFuzzyCompare(tile->currentScale(), target); }, 2000);
    }
    Look look;
    look.rect = elementRect(w);
    look.shown = shownRect(w, look.rect);
    look.image = w->window()->grab(look.shown).toImage().convertToFormat(QImage::Format_RGB32);
    return look;
}

double distance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b), dg = qGreen(a) - qGreen(b), db = qBlue(a) - qBlue(b);
    return std::sqrt(double(dr * dr + dg * dg + db * db));
}

// Whether `a` differs visibly from `b` all round the element: of the rays from its centre
// to its edge (one every 5°), at least 90 % meet, in their outer half, a pixel whose colour
// differs by a distance of 60 or more (of 441). A mark on one side only, a tint or a change
// of the fill alone fall short; a ring, whatever the element's shape, does not. Rays leaving
// through a side that is off screen are not counted. Empty when it differs; else how far
// short it fell.
QString edgeDiffers(const Look& a, const Look& b)
{
    if (a.shown != b.shown || a.image.size() != b.image.size())
        return QStringLiteral("the element moved (%1 / %2)").arg(QDebug::toString(a.shown), QDebug::toString(b.shown));
    if (a.shown.width() < 8 || a.shown.height() < 8)
        return QStringLiteral("hardly on screen (%1)").arg(QDebug::toString(a.shown));
    // In the coordinates of the shown part; the element's own rectangle may reach beyond it.
    const QRectF whole = QRectF(a.rect.translated(-a.shown.topLeft())).adjusted(0, 0, -1, -1);
    const QRectF shown = QRectF(0, 0, a.shown.width() - 1, a.shown.height() - 1);
    const QPointF centre = whole.center();
    int rays = 0, met = 0;
    for (int degrees = 0; degrees < 360; degrees += 5) {
        const double angle = degrees * M_PI / 180.0;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // How far the ray runs to the element's edge.
        const double tx = std::abs(dir.x()) < 1e-9 ? 1e9 : (dir.x() > 0 ? whole.right() - centre.x() : centre.x() - whole.left()) / std::abs(dir.x());
        const double ty = std::abs(dir.y()) < 1e-9 ? 1e9 : (dir.y() > 0 ? whole.bottom() - centre.y() : centre.y() - whole.top()) / std::abs(dir.y());
        const double length = std::min(tx, ty);
        const QPointF end = centre + dir * length;
        if (!shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(end))
            continue; // leaves through a side that is off screen
        ++rays;
        bool hit = false;
        for (double t = length / 2; t <= length && !hit; t += 1.0) {
            const QPoint at = (centre + dir * t).toPoint();
            if (!shown.contains(at))
                continue;
            hit = distance(a.image.pixel(at), b.image.pixel(at)) >= 60;
        }
        met += hit;
    }
    if (rays < 18)
        return QStringLiteral("too little of it on screen (%1 rays)").arg(rays);
    if (met >= rays * 0.9)
        return QString();
    return QStringLiteral("%1 of %2 rays met a difference").arg(met).arg(rays);
}

bool isElement(QWidget* w, QWidget* root)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && root->isAncestorOf(w);
}

} // namespace

class TestFocusMarks : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    int m_failures = 0;

    // Walks the focus with Tab from where it is, through the elements inside `root`, until it
    // comes back to one already seen; each element is checked on the way. A list is also
    // stepped into once with `step` (its current row moves), and the row checked again.
    void walk(QWidget* root, const QString& screen, int listStep)
    {
        QList<QWidget*> seen;
        int checkedCount = 0;
        for (int presses = 0; presses < 120; ++presses) {
            QWidget* focused = QApplication::focusWidget();
            if (focused && seen.contains(focused))
                break;
            if (focused)
                seen.append(focused);
            if (isElement(focused, root)) {
                checkElement(focused, screen);
                ++checkedCount;
                const bool list = qobject_cast<QAbstractItemView*>(focused) || qobject_cast<PosterGridView*>(focused)
                                  || qobject_cast<GuideGridView*>(focused);
                if (list && QApplication::focusWidget() == focused) {
                    uitest::key(listStep);
                    if (QApplication::focusWidget() == focused)
                        checkElement(focused, screen + QStringLiteral(", after an arrow"));
                }
            }
            QWidget* before = QApplication::focusWidget();
            uitest::key(Qt::Key_Tab);
            if (QApplication::focusWidget() == before)
                break; // Tab stays (a trap of its own): nothing more to walk
        }
        QVERIFY2(checkedCount > 0, qPrintable(screen + QStringLiteral(": no focusable element was reached")));
        qInfo().noquote() << screen << ":" << checkedCount << "elements";
    }

    // The focused element against itself with the focus elsewhere and against itself
    // selected; and, selected, focused against unfocused (the focus must win over the
    // selection). A row of a list is compared in whatever selection it has.
    void checkElement(QWidget* w, const QString& screen)
    {
        const QString name = describe(w);
        const Look focused = lookOf(w);
        QWidget* other = otherElement(w);
        if (!other)
            return;
        other->setFocus(Qt::TabFocusReason);
        if (QApplication::focusWidget() == w) // focus held (a dialog's trap): nothing to compare
            return;
        const Look unfocused = lookOf(w);
        report(screen, name, QStringLiteral("unfocused"), edgeDiffers(focused, unfocused));
        if (auto* tile = qobject_cast<FocusTile*>(w)) {
            const bool wasSelected = tile->isSelected();
            tile->setSelected(true);
            const Look selected = lookOf(w);
            report(screen, name, QStringLiteral("selected"), edgeDiffers(focused, selected));
            w->setFocus(Qt::TabFocusReason);
            // A row that sends the focus coming in to its chosen tile (a series page's seasons)
            // takes it elsewhere: a tile selected only here cannot be seen focused.
            if (QApplication::focusWidget() == w) {
                const Look both = lookOf(w);
                report(screen, name + QStringLiteral(" (selected)"), QStringLiteral("selected"),
                       edgeDiffers(both, selected));
            }
            tile->setSelected(wasSelected);
        }
        w->setFocus(Qt::TabFocusReason);
        lookOf(w);
    }

    void report(const QString& screen, const QString& name, const QString& against, const QString& shortfall)
    {
        if (shortfall.isEmpty())
            return;
        ++m_failures;
        qWarning().noquote() << screen << "-" << name << "focused looks too much like" << against << ":" << shortfall;
    }

    // An element to hold the focus while `w` is looked at unfocused: one near it in the
    // same focus scope (a dialog keeps the focus among its own buttons).
    static QWidget* otherElement(QWidget* w)
    {
        for (QWidget* next = w->nextInFocusChain(); next && next != w; next = next->nextInFocusChain())
            if (next->window() == w->window() && next->isVisible() && next->isEnabled()
                && (next->focusPolicy() & Qt::TabFocus) && !w->isAncestorOf(next) && !next->isAncestorOf(w))
                return next;
        return nullptr;
    }

    void serve()
    {
        m_server.route("/player_api.php", [](const TestHttpServer::Request& r) {
            const QString action = r.queryValue("action");
            if (action.isEmpty())
                return TestHttpServer::Response::json(
                    R"({"user_info":{"auth":1,"status":"Active","exp_date":"1893456000","max_connections":"1"}})");
            if (action == "get_live_categories")
                return TestHttpServer::Response::json(kLiveCategories);
            if (action == "get_live_streams")
                return TestHttpServer::Response::json(kLive);
            if (action == "get_vod_categories" || action == "get_series_categories")
                return TestHttpServer::Response::json(kVodCategories);
            if (action == "get_vod_streams")
                return TestHttpServer::Response::json(kMovies);
            if (action == "get_series")
                return TestHttpServer::Response::json(kSeries);
            if (action == "get_series_info")
                return TestHttpServer::Response::json(kSeriesInfo);
            if (action == "get_vod_info")
                return TestHttpServer::Response::json(R"({"info":{"plot":"A plot"},"movie_data":{}})");
            if (action == "get_short_epg")
                return TestHttpServer::Response::json(R"({"epg_listings":[]})");
            return TestHttpServer::Response::json("[]");
        });
    }

private slots:
    void initTestCase()
    {
        serve();
    }

    void init()
    {
        FocusHighlight::instance()->setMode(FocusHighlight::Mode::Traditional);
        m_failures = 0;
    }

    void focusStandsOutOnEveryScreen_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("appearance");
        for (const char* screen : {"login", "home", "live", "guide", "movies", "series", "detail", "search",
                                   "downloads", "settings", "exit dialog"}) {
            QTest::addRow("%s, English", screen) << QString::fromLatin1(screen) << int(Qt::LeftToRight) << "dark";
            QTest::addRow("%s, Arabic", screen) << QString::fromLatin1(screen) << int(Qt::RightToLeft) << "dark";
        }
        // The light appearance, where the focus colour is dark, on the busiest screens.
        for (const char* screen : {"live", "settings"})
            QTest::addRow("%s, English, light", screen) << QString::fromLatin1(screen) << int(Qt::LeftToRight) << "light";
    }

    void focusStandsOutOnEveryScreen()
    {
        QFETCH(QString, screen);
        QFETCH(int, direction);
        QFETCH(QString, appearance);
        const bool rtl = direction == Qt::RightToLeft;
        const QString language = rtl ? QStringLiteral("ar") : QStringLiteral("en");
        Install install;
        if (screen != QLatin1String("login"))
            install.storePlaylists({playlist("1", m_server.baseUrl())}, "1");
        install.prefs.setString(QStringLiteral("appearance"), appearance);
        Run run(install, language);
        QVERIFY(run.show());
        QCOMPARE(run.window.layoutDirection(), Qt::LayoutDirection(direction));

        QWidget* root = run.nav()->top();
        const int towardsEnd = rtl ? Qt::Key_Left : Qt::Key_Right;
        int listStep = Qt::Key_Down;
        if (screen != QLatin1String("login")) {
            HomeScreen* home = run.home();
            QVERIFY(home);
            const auto section = [&](const QString& id) {
                const int index = int(sectionIds().indexOf(id));
                home->go(id);
                QTRY_VERIFY(home->page(index) && home->page(index)->isVisible());
            };
            if (screen == QLatin1String("live")) {
                section(QStringLiteral("live"));
                QWidget* page = home->page(int(sectionIds().indexOf(QStringLiteral("live"))));
                QTRY_VERIFY(page->findChild<ChannelListView*>()
                            && page->findChild<ChannelListView*>()->model()->rowCount() > 0);
            } else if (screen == QLatin1String("movies") || screen == QLatin1String("series")
                       || screen == QLatin1String("detail")) {
                const bool movies = screen == QLatin1String("movies");
                const QString id = movies ? QStringLiteral("movie") : QStringLiteral("series");
                section(id);
                QWidget* page = home->page(int(sectionIds().indexOf(id)));
                QTRY_VERIFY(page->findChild<PosterGridView*>() && page->findChild<PosterGridView*>()->count() > 0);
                listStep = towardsEnd;
                if (screen == QLatin1String("detail")) {
                    auto* grid = page->findChild<PosterGridView*>();
                    grid->setFocus(Qt::TabFocusReason);
                    uitest::key(Qt::Key_Return);
                    QTRY_COMPARE(run.nav()->depth(), 2);
                    root = run.nav()->top();
                    QTRY_VERIFY(root->findChild<FocusTile*>("season_2") || root->findChildren<FocusTile*>().size() > 4);
                }
            } else if (screen == QLatin1String("search")) {
                auto* button = home->page(0)->findChild<FocusTile*>("searchButton");
                QVERIFY(button);
                button->activate();
                QTRY_COMPARE(run.nav()->depth(), 2);
                root = run.nav()->top();
                QTRY_VERIFY(root->findChild<QLineEdit*>() && root->findChild<QLineEdit*>()->hasFocus());
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ta"));
                auto* search = qobject_cast<SearchScreen*>(root);
                QVERIFY(search);
                QTRY_COMPARE(search->body(), SearchScreen::Body::Results);
            } else if (screen == QLatin1String("guide")) {
                section(QStringLiteral("guide"));
                QWidget* page = home->page(int(sectionIds().indexOf(QStringLiteral("guide"))));
                QTRY_VERIFY(page->findChild<GuideGridView*>() && page->findChild<GuideGridView*>()->isVisible());
            } else if (screen == QLatin1String("downloads")) {
                section(QStringLiteral("downloads"));
            } else if (screen == QLatin1String("settings")) {
                section(QStringLiteral("settings"));
            } else if (screen == QLatin1String("exit dialog")) {
                home->confirmExit();
                QTRY_VERIFY(run.nav()->dialogPanel());
                root = run.nav()->dialogPanel();
                QTRY_VERIFY(root->isAncestorOf(QApplication::focusWidget()));
            }
            if (screen == QLatin1String("home") || screen == QLatin1String("exit dialog"))
                QTRY_VERIFY(QApplication::focusWidget());
        } else {
            QTRY_VERIFY(QApplication::focusWidget());
        }
        if (!root->isAncestorOf(QApplication::focusWidget())) {
            // Start inside the screen: at its first element in the focus chain.
            for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain())
                if (isElement(w, root)) {
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
        }
        walk(root, screen, listStep);
        QCOMPARE(m_failures, 0);
    }

    // The player's controls and its audio and subtitle dialog, with a stand-in engine.
    void playerControlsStandOut_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("direction");
        for (const char* part : {"overlay", "tracks dialog"})
            for (const bool live : {false, true}) {
                QTest::addRow("%s, %s, English", part, live ? "live" : "film") << part << live << int(Qt::LeftToRight);
                QTest::addRow("%s, %s, Arabic", part, live ? "live" : "film") << part << live << int(Qt::RightToLeft);
            }
    }

    void playerControlsStandOut()
    {
        QFETCH(QString, part);
        QFETCH(bool, live);
        QFETCH(int, direction);
        Player player(direction, live);
        QVERIFY(player.open());
        PlayerScreen* screen = player.screen;
        QWidget* root = nullptr;
        if (part == QLatin1String("overlay")) {
            uitest::sendKey(screen, Qt::Key_Return); // OK puts the focus on the controls
            QTRY_VERIFY(screen->overlay()->isAncestorOf(QApplication::focusWidget()));
            root = screen->overlay();
        } else {
            player.engine->audio = {{QStringLiteral("1"), QStringLiteral("ara"), true},
                                    {QStringLiteral("2"), QStringLiteral("eng"), false}};
            player.engine->subtitles = {{QStringLiteral("3"), QStringLiteral("eng"), false}};
            screen->showTracks();
            QVERIFY(screen->tracksDialog());
            root = screen->tracksDialog();
            QTRY_VERIFY(root->isAncestorOf(QApplication::focusWidget()));
        }
        walk(root, part, Qt::Key_Down);
        QCOMPARE(m_failures, 0);
    }

    // When the overlay appears at OK, the control it focuses shows its focus in the very
    // first picture, before the event loop has run again.
    void overlayShowsItsFocusAtOnce_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("film") << false;
        QTest::newRow("live") << true;
    }

    void overlayShowsItsFocusAtOnce()
    {
        QFETCH(bool, live);
        Player player(Qt::LeftToRight, live);
        QVERIFY(player.open());
        PlayerScreen* screen = player.screen;
        FocusTile* play = screen->overlay()->playButton();
        QTRY_VERIFY(play->isVisible());
        QCOMPARE(QApplication::focusWidget(), screen); // shown at the start, nothing of it focused
        const Look unfocused = lookOf(play);
        screen->hideOverlay();
        QVERIFY(!screen->overlay()->isVisible());

        // On a live channel Enter with the overlay hidden opens the channel list: a key
        // that shows the overlay comes first.
        if (live) {
            QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QApplication::sendEvent(screen, &right);
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(screen, &press);
        QVERIFY(screen->overlay()->isVisible());
        QCOMPARE(QApplication::focusWidget(), play);
        const QString shortfall = edgeDiffers(lookNow(play), unfocused);
        QVERIFY2(shortfall.isEmpty(), qPrintable(shortfall));
    }

private:
    // A player screen over a stand-in engine, in a window of its own.
    struct Player
    {
        MemoryPreferences prefs;
        MemoryCredentialStore credentials;
        FakeDeviceInfo device{QStringLiteral("machine")};
        Settings settings;
        std::unique_ptr<AppState> state;
        ThemeController theme;
        Navigator navigator;
        QPointer<PlayerScreen> screen;
        FakeEngine* engine = nullptr;
        bool live;

        Player(int direction, bool live)
            : live(live)
        {
            settings.load(&prefs);
            const QString language = direction == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en");
            settings.setLanguage(language);
            theme.apply(QStringLiteral("teal"), QStringLiteral("dark"), language);
            state = std::make_unique<AppState>(&prefs, &credentials, &device);
            navigator.setLayoutDirection(Qt::LayoutDirection(direction));
            navigator.resize(1280, 720);
            navigator.push(new QWidget);
        }

        bool open()
        {
            navigator.show();
            navigator.activateWindow();
            if (!QTest::qWaitForWindowActive(&navigator))
                return false;
            QList<PlayItem> items;
            for (int n = 1; n <= 3; ++n) {
                PlayItem item;
                item.title = QStringLiteral("Item %1").arg(n);
                item.url = QStringLiteral("http://tv.example/%1").arg(n);
                if (live)
                    item.number = QString::number(n);
                else
                    item.progressKey = QStringLiteral("movie:%1").arg(n);
                items.append(item);
            }
            AppContext context;
            context.settings = &settings;
            context.state = state.get();
            context.navigator = &navigator;
            PlayerScreen::Options options;
            options.timings.fade = std::chrono::milliseconds(0);
            options.timings.overlayHide = std::chrono::hours(1); // stays while it is walked
            options.engineFactory = [this](const EngineOptions&, bool) {
                auto made = std::make_unique<FakeEngine>();
                engine = made.get();
                return made;
            };
            screen = new PlayerScreen(context, items, 0, live, std::nullopt, options);
            navigator.push(screen);
            if (!QTest::qWaitFor([&] { return engine != nullptr; }, 5000))
                return false;
            using namespace std::chrono_literals;
            if (live)
                engine->play(5s);
            else
                engine->play(5s, 100s);
            return QTest::qWaitFor([&] { return screen->overlayShown(); }, 5000);
        }

        ~Player() { delete screen.data(); }
    };
};

QTEST_MAIN(TestFocusMarks)
#include "tst_focus_marks.moc"
