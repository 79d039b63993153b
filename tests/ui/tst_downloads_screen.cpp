// The Downloads section, the download button and the question on closing the window, over
// the real download manager and service and a loopback HTTP server: what each state shows,
// what activating a row or a button does, deleting after asking, playing a finished file at
// the title's saved position, and closing while a transfer runs.
#include "await_task.h"
#include "http_server.h"
#include "signed_in.h"
#include "ui_harness.h"

#include "http_download_service.h"
#include "l10n.h"
#include "screens/downloads/download_button.h"
#include "screens/downloads/download_row.h"
#include "screens/downloads/download_texts.h"
#include "screens/downloads/downloads_screen.h"
#include "screens/downloads/recordings_list.h"
#include "screens/guide/archive_download.h"
#include "screens/navigator.h"
#include "screens/quit_guard.h"
#include "services/app_state.h"
#include "services/downloads.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "theme/xt.h"
#include "widgets/controls/progress_ring.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

// Drives the widgets with real transfers: a request built from a short id goes into the download
// manager, the service fetches it from the loopback server into a temporary folder, and the tests
// read what buttons, rows and dialogs show. init() builds a new folder, sign-in, service and
// manager before each test, and cleanup() takes them apart in reverse. The server is shared by the
// whole run, so its routes stay until a test replaces them. Throttled routes hold a transfer open
// long enough to be seen, paused or asked about. The tables for texts, icons and actions need no
// transfer and use hand-made entries.
Q_DECLARE_METATYPE(DownloadAction)
Q_DECLARE_METATYPE(DownloadStatus)

namespace {

// In milliseconds, and a ceiling, not a wait: the QTRY macros return as soon as their condition
// holds, so a passing run does not spend it.
constexpr int kTimeout = 60000;
// The 64-bit type matters in the data tables: a streamed value must have exactly the type of its
// column, so 700 * kMiB fits a qint64 column where a plain int would fail the run.
constexpr qint64 kMiB = 1048576;

// Builds an entry without a manager, leaving the key, task and path at their defaults. A size of
// -1 stands for not yet known. The waiting flag is separate from the status: Queued with it set is
// held back by the manager, Queued without it is already with the service, and the button treats
// the two differently.
Download entryWith(DownloadStatus status, double progress, qint64 size, bool waiting = false)
{
    Download d;
    d.status = status;
    d.progress = progress;
    d.size = size;
    d.waiting = waiting;
    d.meta.insert(QStringLiteral("title"), QStringLiteral("A Film"));
    return d;
}

// One recorded playRequested signal. An empty start means no saved position, which is not the same
// as a start of zero; index begins at -1 so an unfilled record cannot pass for the first item.
struct PlayCall
{
    QList<PlayItem> items;
    int index = -1;
    std::optional<std::chrono::milliseconds> start;
};

// A window with the navigator holding one page (dialogs open inside it).
struct Window
{
    QWidget window;
    Navigator* navigator = nullptr;
    // The layout and the navigator are children of the window, which deletes them, so the raw
    // navigator pointer is valid as long as this struct lives. Guards and screens given that
    // pointer must not outlive it.
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        window.resize(1100, 760);
    }
};

// Finds a button by its place among the panel's push buttons. In the dialogs used here 0 keeps
// things as they are and 1 confirms. The result is null without an open dialog or with an index
// out of range, so callers first wait for dialogOpen().
QPushButton* dialogButton(Navigator* navigator, int index)
{
    if (!navigator->dialogPanel())
        return nullptr;
    return navigator->dialogPanel()->findChildren<QPushButton*>().value(index);
}

} // namespace

// QObject has to be the first base for moc to accept the class. SignedIn supplies the settings,
// state and preferences that context() and init() use.
class TestDownloadsScreen : public QObject, public SignedIn
{
    Q_OBJECT

    TestHttpServer m_server;
    // Declared in order of dependence: the service writes into the folder and the manager holds a
    // raw pointer to the service. Members are destroyed from last to first, so even without
    // cleanup() the manager would go before what it uses.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpDownloadService> m_service;
    std::unique_ptr<Downloads> m_downloads;

    // Hands out raw pointers that stay valid until cleanup(), which is enough because each test's
    // widgets are locals and are gone by then. The navigator stays null for a download button
    // standing alone, which opens no dialog here.
    AppContext context(Navigator* navigator = nullptr)
    {
        AppContext c;
        c.settings = m_settings.get();
        c.state = m_state.get();
        c.downloads = m_downloads.get();
        c.navigator = navigator;
        return c;
    }

    // Everything that identifies the download is derived from the id: "a" gives the key
    // p1:movie:a, the address /movie/a.mp4 and the progress key movie:a. A test must therefore
    // route exactly /movie/<id>.mp4 before adding the request.
    DownloadRequest request(const QString& id, int connections = 1, const QString& subtitle = {})
    {
        DownloadRequest r;
        r.key = QStringLiteral("p1:movie:") + id;
        r.url = m_server.url(QStringLiteral("/movie/%1.mp4").arg(id)).toString();
        r.extension = QStringLiteral("mp4");
        r.title = QStringLiteral("Movie ") + id;
        r.subtitle = subtitle;
        r.progressKey = QStringLiteral("movie:") + id;
        r.connections = connections;
        return r;
    }

    // Can be polled before the entry exists, since a missing one reads as Cancelled. A test that
    // has to tell a removed download from a cancelled one must ask byKey() itself, as
    // deleteAsksFirst() does.
    DownloadStatus status(const QString& id) const
    {
        const auto entry = m_downloads->byKey(QStringLiteral("p1:movie:") + id);
        return entry ? entry->status : DownloadStatus::Cancelled;
    }

private slots:
    // Registered once because the server outlives the single tests; the sign-in in init() needs
    // this answer each time.
    void initTestCase()
    {
        m_server.route("/player_api.php", [](const TestHttpServer::Request&) {
            return TestHttpServer::Response::json(R"({"user_info":{"auth":1,"status":"Active","max_connections":"2"}})");
        });
    }

    // The order follows the dependencies: the folder's path goes into the service, and the service
    // and the preferences go into the manager. The manager is started last, when everything it was
    // given is in place.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        signIn(m_server.baseUrl());
        m_service = std::make_unique<HttpDownloadService>(m_dir->path());
        m_service->setNotificationsEnabled(false);
        m_service->setRetryDelay(5);
        m_downloads = std::make_unique<Downloads>(m_service.get(), &m_prefs);
        m_downloads->start();
    }

    // Reverse of init(). The manager goes first because it points to both the service and the
    // preferences, and the folder last so that no service is still writing into it when it is
    // deleted.
    void cleanup()
    {
        m_downloads.reset();
        m_service.reset();
        reset();
        m_dir.reset();
    }

    void sizeText_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        QTest::newRow("700 MB") << 700 * kMiB << "en" << "700 MB";
        // 1.6 MiB is cut to 1677721 bytes, just under 1.6 units, and megabytes are shown as whole
        // numbers, so it rounds up to 2.
        QTest::newRow("rounded MB") << qint64(1.6 * kMiB) << "en" << "2 MB";
        // The unit changes at 1024 MB, not at 1000, so 1023 is still written in megabytes. From
        // one gigabyte up the number has one decimal.
        QTest::newRow("just below a GB") << 1023 * kMiB << "en" << "1023 MB";
        QTest::newRow("one GB") << 1024 * kMiB << "en" << "1.0 GB";
        QTest::newRow("1.5 GB") << qint64(1.5 * 1024 * kMiB) << "en" << "1.5 GB";
        // A file under half a megabyte (a recording just started) reads in kilobytes, not "0 MB".
        QTest::newRow("416 KB") << qint64(425984) << "en" << "416 KB";
        // 100 bytes are about 0.1 KB and would round to 0; a file that has any content shows at
        // least 1 KB.
        QTest::newRow("a few bytes") << qint64(100) << "en" << "1 KB";
        // The border between the units: 524288 bytes are exactly 0.5 MB, which rounds up to 1, so
        // this is the smallest size written in megabytes.
        QTest::newRow("half a MB") << kMiB / 2 << "en" << "1 MB";
        QTest::newRow("arabic KB") << qint64(425984) << "ar" << QStringLiteral("416 كيلوبايت");
        // Unknown (-1) and zero both give an empty text, which lets the status line leave the size
        // out instead of showing a false one.
        QTest::newRow("unknown") << qint64(-1) << "en" << "";
        QTest::newRow("zero") << qint64(0) << "en" << "";
        // Arabic writes the number, then its unit in Arabic (no Latin run to flip round it).
        QTest::newRow("arabic MB") << 7 * kMiB << "ar" << QStringLiteral("7 ميغابايت");
        QTest::newRow("arabic GB") << qint64(1.5 * 1024 * kMiB) << "ar" << QStringLiteral("1.5 غيغابايت");
        QTest::newRow("arabic unknown") << qint64(0) << "ar" << "";
    }

    void sizeText()
    {
        QFETCH(qint64, size);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        QCOMPARE(downloadSizeText(size, lang), text);
    }

    // The row of the Downloads section: status line, end icon and what activating it does.
    void rowLook_data()
    {
        // The expected line is made of up to three parts: the state, the percentage, which a
        // complete entry drops, and the size, which is dropped while unknown.
        QTest::addColumn<Download>("entry");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<DownloadAction>("action");
        QTest::newRow("complete: no percentage")
            << entryWith(DownloadStatus::Complete, 1, 700 * kMiB) << "Downloaded  ·  700 MB" << "play_arrow"
            << DownloadAction::Play;
        QTest::newRow("waiting") << entryWith(DownloadStatus::Queued, 0, -1, true) << "Waiting  ·  0%" << "pause"
                                 << DownloadAction::Pause;
        // 0.426 is rounded to the nearest whole percent, 43, and the size part is the same text
        // that sizeText() checks.
        QTest::newRow("running, size known")
            << entryWith(DownloadStatus::Running, 0.426, qint64(1.5 * 1024 * kMiB)) << "Downloading  ·  43%  ·  1.5 GB"
            << "pause" << DownloadAction::Pause;
        // A transfer between two attempts reads like a running one, and activating it still
        // pauses.
        QTest::newRow("waiting to retry") << entryWith(DownloadStatus::WaitingToRetry, 0.5, -1)
                                          << "Downloading  ·  50%" << "pause" << DownloadAction::Pause;
        QTest::newRow("paused") << entryWith(DownloadStatus::Paused, 0.2, 10 * kMiB) << "Paused  ·  20%  ·  10 MB"
                                << "refresh" << DownloadAction::Resume;
        // Failed, NotFound and Cancelled look alike in a row, and all three are taken up again
        // with Resume. The download button differs: for Failed and Cancelled its action is Start.
        QTest::newRow("failed") << entryWith(DownloadStatus::Failed, 0.1, -1) << "Download failed  ·  10%" << "refresh"
                                << DownloadAction::Resume;
        QTest::newRow("not found") << entryWith(DownloadStatus::NotFound, 0, -1) << "Download failed  ·  0%"
                                   << "refresh" << DownloadAction::Resume;
        QTest::newRow("cancelled") << entryWith(DownloadStatus::Cancelled, 0, -1) << "Download failed  ·  0%"
                                   << "refresh" << DownloadAction::Resume;
    }

    void rowLook()
    {
        QFETCH(Download, entry);
        QFETCH(QString, line);
        QFETCH(QString, icon);
        QFETCH(DownloadAction, action);
        QCOMPARE(downloadStatusLine(entry, "en"), line);
        QCOMPARE(downloadRowIcon(entry), icon);
        QCOMPARE(downloadRowAction(entry), action);
    }

    // The download button for each state of its entry.
    void buttonLook_data()
    {
        QTest::addColumn<std::optional<Download>>("entry");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<DownloadAction>("action");
        QTest::addColumn<bool>("ring");
        // An empty optional is a title with no entry in the manager, the one case with the plain
        // "Download" label.
        QTest::newRow("none") << std::optional<Download>() << "Download" << "download" << DownloadAction::Start << false;
        QTest::newRow("failed") << std::optional(entryWith(DownloadStatus::Failed, 0.3, -1)) << "Retry download"
                                << "refresh" << DownloadAction::Start << false;
        QTest::newRow("cancelled") << std::optional(entryWith(DownloadStatus::Cancelled, 0, -1)) << "Retry download"
                                   << "refresh" << DownloadAction::Start << false;
        QTest::newRow("complete") << std::optional(entryWith(DownloadStatus::Complete, 1, 100)) << "Downloaded"
                                  << "download_done" << DownloadAction::None << false;
        // Only the waiting flag separates this from the "queued in the service" row below: the
        // held entry shows a clock and does nothing, the other reads "Downloading 0%" and can be
        // paused.
        QTest::newRow("waiting") << std::optional(entryWith(DownloadStatus::Queued, 0, -1, true)) << "Waiting"
                                 << "schedule" << DownloadAction::None << true;
        QTest::newRow("paused") << std::optional(entryWith(DownloadStatus::Paused, 0.374, -1)) << "Paused 37%"
                                << "play_arrow" << DownloadAction::Resume << true;
        // 99.5 percent rounds up to 100 while the transfer still runs. Icon and action follow the
        // status and not the percentage, so the button still offers Pause.
        QTest::newRow("running") << std::optional(entryWith(DownloadStatus::Running, 0.995, -1)) << "Downloading 100%"
                                 << "pause" << DownloadAction::Pause << true;
        QTest::newRow("queued in the service") << std::optional(entryWith(DownloadStatus::Queued, 0, -1))
                                               << "Downloading 0%" << "pause" << DownloadAction::Pause << true;
    }

    void buttonLook()
    {
        QFETCH(std::optional<Download>, entry);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(DownloadAction, action);
        QFETCH(bool, ring);
        const DownloadButtonLook look = downloadButtonLook(entry, "en");
        QCOMPARE(look.label, label);
        QCOMPARE(look.icon, icon);
        QCOMPARE(look.action, action);
        QCOMPARE(look.ring, ring);
        // Worked out from the entry instead of a column of its own; the test for an empty optional
        // must come first, before the status is read through it.
        QCOMPARE(look.accentIcon, entry && entry->status == DownloadStatus::Complete);
    }

    // The full button starts a download, follows it to the end, and then does nothing more.
    void buttonStartsAndFollows()
    {
        const qint64 size = 3 * kMiB;
        // Slowed down so that the transfer is still going when the test pauses it.
        m_server.route("/movie/a.mp4", TestHttpServer::Response::generated(size).throttled(2 * kMiB));
        DownloadButton button(context(), request("a", 2), false);
        button.show();
        QCOMPARE(button.label(), QStringLiteral("Download"));
        button.activate();
        // Checked without waiting: activate() must have added the entry by the time it returns.
        QVERIFY(m_downloads->byKey("p1:movie:a"));
        // The trailing space and percentage belong to the running label; "Downloaded" does not
        // match this prefix, so a transfer that ended too early would not pass.
        QTRY_VERIFY_WITH_TIMEOUT(button.label().startsWith(QStringLiteral("Downloading ")), kTimeout);
        QCOMPARE(button.iconName(), QStringLiteral("pause"));
        // Pausing from the button (a parallel download may pause), then resuming.
        button.activate();
        QTRY_COMPARE_WITH_TIMEOUT(status("a"), DownloadStatus::Paused, kTimeout);
        QVERIFY(button.label().startsWith(QStringLiteral("Paused ")));
        QCOMPARE(button.iconName(), QStringLiteral("play_arrow"));
        // Same length, no throttle: the resumed download must still add up to the size checked
        // below, but need not crawl to the end.
        m_server.route("/movie/a.mp4", TestHttpServer::Response::generated(size));
        button.activate();
        QTRY_COMPARE_WITH_TIMEOUT(button.label(), QStringLiteral("Downloaded"), kTimeout);
        QCOMPARE(m_downloads->byKey("p1:movie:a")->size, size);
        // Two connections and a resume make the total number of requests unpredictable, so the
        // count is taken after completion and compared with itself after one more activation.
        const int requests = m_server.requestCount("/movie/a.mp4");
        button.activate();
        QCOMPARE(m_downloads->list().size(), 1);
        QCOMPARE(m_server.requestCount("/movie/a.mp4"), requests);
    }

    // The compact form: a second title waits (clock, ring), a complete one is an accent done mark that does nothing.
    void compactButton()
    {
        // The slow first title keeps the second one waiting, which the checks on b depend on; b
        // itself is tiny, so it finishes quickly once it starts.
        m_server.route("/movie/a.mp4", TestHttpServer::Response::generated(kMiB).throttled(kMiB));
        m_server.route("/movie/b.mp4", TestHttpServer::Response::generated(1000));
        DownloadButton a(context(), request("a"), true);
        DownloadButton b(context(), request("b", 1, "Season 1 - Episode 2"), true);
        a.show();
        b.show();
        QCOMPARE(a.size(), QSize(40, 40));
        // isHidden() asks about the ring's own flag, while isVisible() is also false when the
        // parent is not shown. That is why the buttons are shown first and hiding is tested this
        // way.
        QVERIFY(a.ring()->isHidden());
        QCOMPARE(a.toolTip(), QStringLiteral("Download"));
        a.activate();
        b.activate();
        QCOMPARE(b.label(), QStringLiteral("Waiting"));
        QCOMPARE(b.iconName(), QStringLiteral("schedule"));
        QVERIFY(b.ring()->isVisible());
        QVERIFY(b.ring()->isTurning());
        // Activating a waiting download changes nothing.
        b.activate();
        QVERIFY(m_downloads->byKey("p1:movie:b")->waiting);
        // The fraction is optional, and value_or(0) counts a missing one as no progress, so this
        // passes once some of a has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(a.ring()->fraction().value_or(0) > 0, kTimeout);
        // Nothing activates b with effect after it began to wait, so reaching this label shows
        // that the manager started it by itself.
        QTRY_COMPARE_WITH_TIMEOUT(b.label(), QStringLiteral("Downloaded"), kTimeout);
        QCOMPARE(b.iconName(), QStringLiteral("download_done"));
        QVERIFY(b.ring()->isHidden());
        QCOMPARE(b.toolTip(), QStringLiteral("Downloaded"));
        b.activate();
        QCOMPARE(status("b"), DownloadStatus::Complete);
        QCOMPARE(m_downloads->list().size(), 2);
    }

    // A programme downloaded from a channel's archive stands under the Recordings heading
    // (shown for it even with no recording), after the films; the focus walks down to it.
    void archiveProgrammesStandWithTheRecordings()
    {
        // Declared before the window so that it is destroyed after the screen that holds a pointer
        // to it. The profile p1 is the one used in the keys.
        RecordingStore recordings(&m_prefs);
        recordings.load(QStringLiteral("p1"));
        recordings.setFolder(m_dir->path());
        Window w;
        RemoteKeys keys(&w.window);
        AppContext c = context(w.navigator);
        c.recordings = &recordings;
        auto* screen = new DownloadsScreen(c);
        w.navigator->push(screen);
        QVERIFY(uitest::showActive(w.window));
        QVERIFY(!screen->recordings()->isVisible());

        m_server.route("/movie/a.mp4", TestHttpServer::Response::generated(kMiB));
        m_server.route("/archive/p.ts", TestHttpServer::Response::generated(kMiB));
        m_downloads->add(request("a"));
        DownloadRequest archived = request("p");
        // The time is given in UTC so the key does not depend on the time zone of the machine. The
        // same key finds the entry again when it is removed below.
        archived.key = archiveDownloadKey("p1", "1001", QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC));
        archived.url = m_server.url(QStringLiteral("/archive/p.ts")).toString();
        archived.extension = QStringLiteral("ts");
        archived.title = QStringLiteral("Evening bulletin");
        m_downloads->add(archived);
        // The rows exist as soon as add() returns, whatever the transfers do. The film comes first
        // although the programme was added later, so the newest-first order holds within a section
        // and not across the two.
        QCOMPARE(screen->rows().size(), 2);
        // The film first, in the list of downloads; the archive's programme under the heading.
        QCOMPARE(screen->rows().at(0)->parentWidget()->objectName(), QStringLiteral("downloadList"));
        QCOMPARE(screen->rows().at(1)->parentWidget(), screen->recordings()->archiveArea());
        QTRY_VERIFY(screen->recordings()->isVisible());
        QVERIFY(screen->recordings()->heading()->isVisible());
        QCOMPARE(screen->recordings()->heading()->text(), QStringLiteral("Recordings"));
        // The heading and the row have different parents, so their own y values cannot be
        // compared; both are mapped to the screen first.
        QVERIFY(screen->recordings()->heading()->mapTo(screen, QPoint()).y() < screen->rows().at(1)->mapTo(screen, QPoint()).y());
        screen->rows().at(0)->tile()->setFocus();
        QTRY_VERIFY(screen->rows().at(0)->tile()->hasFocus());
        // Laid out (the rows came after the screen was shown), Down goes to the programme's row.
        QTRY_VERIFY(screen->rows().at(1)->tile()->width() > 100);
        uitest::key(Qt::Key_Down);
        QTRY_VERIFY(screen->rows().at(1)->tile()->hasFocus());
        // Gone with its download, the heading goes too.
        m_downloads->remove(*m_downloads->byKey(archived.key));
        QTRY_COMPARE(screen->rows().size(), 1);
        QTRY_VERIFY(!screen->recordings()->isVisible());
    }

    // Empty, then rows in the manager's order; rows update in place and keep the focus.
    void screenShowsEntries()
    {
        Window w;
        auto* screen = new DownloadsScreen(context(w.navigator));
        w.navigator->push(screen);
        QVERIFY(uitest::showActive(w.window));
        QVERIFY(screen->emptyText()->isVisible());
        QVERIFY(screen->emptyText()->text().startsWith(QStringLiteral("No downloads yet.")));
        QVERIFY(!screen->hint()->isVisible());

        // Slow enough for b to be seen waiting and for a's percentage and size to be read while it
        // runs.
        m_server.route("/movie/a.mp4", TestHttpServer::Response::generated(2 * kMiB).throttled(kMiB));
        m_server.route("/movie/b.mp4", TestHttpServer::Response::withStatus(404));
        m_downloads->add(request("a"));
        m_downloads->add(request("b", 1, "Season 1 - Episode 2"));
        QCOMPARE(screen->rows().size(), 2);
        QVERIFY(!screen->emptyText()->isVisible());
        QVERIFY(screen->hint()->isVisible());
        QCOMPARE(screen->hint()->text(), Tr::tr("en", "downloadsHint"));
        // Newest first; the first row has the focus.
        DownloadRow* first = screen->rows().at(0);
        // b was added last and stands at 0. The task id is the key with underscores for colons:
        // p1:movie:b becomes p1_movie_b.
        QCOMPARE(first->taskId(), QStringLiteral("p1_movie_b"));
        // Laid out at the row's width, the subtitle shows whole.
        QTRY_COMPARE(first->findChild<QLabel*>("downloadSubtitle")->text(), QStringLiteral("Season 1 - Episode 2"));
        // The first row took the focus when it came; the entry focused keeps it when another arrives.
        QTRY_VERIFY(screen->rows().at(1)->tile()->hasFocus());
        // Moves the focus to b by hand. The later checks that it is still there, and the Return
        // key that retries b, both rest on this.
        first->tile()->setFocus();
        QCOMPARE(first->statusText(), QStringLiteral("Waiting  ·  0%"));
        QCOMPARE(first->iconName(), QStringLiteral("pause"));

        QTRY_VERIFY_WITH_TIMEOUT(screen->rows().at(1)->statusText().startsWith(QStringLiteral("Downloading  ·  ")), kTimeout);
        // A separate wait from the one above, because the size joins the line only when it is
        // known, which may be after the first percentage.
        QTRY_VERIFY_WITH_TIMEOUT(screen->rows().at(1)->statusText().endsWith(QStringLiteral("%  ·  2 MB")), kTimeout);
        // a completes; b then fails (404) and shows it in red with the retry icon.
        QTRY_COMPARE_WITH_TIMEOUT(screen->rows().at(0)->statusText(), QStringLiteral("Download failed  ·  0%"), kTimeout);
        QCOMPARE(screen->rows().at(0)->iconName(), QStringLiteral("refresh"));
        // The colour is looked up in the screen's own theme, so the check holds if the palette
        // changes.
        QVERIFY(screen->rows().at(0)->findChild<QLabel*>("downloadStatus")->styleSheet().contains(
            Xt::of(screen).error.name()));
        // Needs no wait of its own: b could fail only after its turn came, and it had been waiting
        // for a.
        QCOMPARE(screen->rows().at(1)->statusText(), QStringLiteral("Downloaded  ·  2 MB"));
        QVERIFY(!screen->rows().at(1)->progressShown());
        QCOMPARE(screen->rows().at(1)->iconName(), QStringLiteral("play_arrow"));
        // The rows were updated, not rebuilt: the first one still has the focus.
        QCOMPARE(screen->rows().at(0), first);
        QVERIFY(first->tile()->hasFocus());

        // Activating the failed row queues it again; the server now has the file.
        m_server.route("/movie/b.mp4", TestHttpServer::Response::generated(5000));
        // The key goes to the focused tile, which is b's. The route had to be replaced first, or
        // the retry would meet the 404 again.
        uitest::key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(status("b"), DownloadStatus::Complete, kTimeout);
        // 5000 bytes read in kilobytes, not as "0 MB".
        QTRY_COMPARE(first->statusText(), QStringLiteral("Downloaded  ·  5 KB"));

        // The language follows the settings in place.
        m_settings->setLanguage("ar");
        // 5000 bytes are about 4.9 KB, shown as 5. There is no wait, so the row must change its
        // text before setLanguage() returns.
        QCOMPARE(first->statusText(), Tr::tr("ar", "downloaded") + QStringLiteral("  ·  5 كيلوبايت"));
    }

    // Activating a finished row plays the file, at the position saved for the streamed title.
    void playsFinishedFileAtSavedPosition()
    {
        m_server.route("/movie/e1.mp4", TestHttpServer::Response::generated(4000));
        // Saved under the progress key that request("e1") produces, which is the link between the
        // streamed title and its downloaded file.
        m_state->saveProgress("movie:e1", 20min, 45min);
        Window w;
        auto* screen = new DownloadsScreen(context(w.navigator));
        QList<PlayCall> calls;
        QObject::connect(screen, &DownloadsScreen::playRequested,
                         [&calls](QList<PlayItem> items, int index, std::optional<std::chrono::milliseconds> start) {
                             calls.append({items, index, start});
                         });
        w.navigator->push(screen);
        QVERIFY(uitest::showActive(w.window));
        m_downloads->add(request("e1", 1, "Season 2 - Episode 5"));
        QTRY_COMPARE_WITH_TIMEOUT(status("e1"), DownloadStatus::Complete, kTimeout);
        // value(0) gives null while the list is empty, and the && then stops before at(0), which
        // must not be called on an empty list.
        QTRY_VERIFY(screen->rows().value(0) && screen->rows().at(0)->tile()->hasFocus());
        uitest::key(Qt::Key_Return);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].index, 0);
        QCOMPARE(calls[0].start, std::optional<std::chrono::milliseconds>(20min));
        const PlayItem item = calls[0].items.value(0);
        QCOMPARE(item.title, QStringLiteral("Movie e1 - Season 2 - Episode 5"));
        // A plain path on disk, not the address it was fetched from; the next line relies on that
        // to look for the file.
        QCOMPARE(item.url, m_service->filePath(m_downloads->byKey("p1:movie:e1")->task));
        QVERIFY(QFile::exists(item.url));
        QCOMPARE(item.progressKey, QStringLiteral("movie:e1"));
        QVERIFY(!item.saved);
        QVERIFY(item.logo.isEmpty() && item.number.isEmpty() && item.epgId.isEmpty());

        // Nothing saved: from the beginning.
        m_server.route("/movie/n.mp4", TestHttpServer::Response::generated(10));
        m_downloads->add(request("n"));
        QTRY_COMPARE_WITH_TIMEOUT(status("n"), DownloadStatus::Complete, kTimeout);
        // Calls play() with the entry directly, so the result does not depend on which of the two
        // rows has the focus.
        screen->play(*m_downloads->byKey("p1:movie:n"));
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[1].start, std::nullopt);
    }

    // The bin asks first: Cancel or Escape keep the download, Delete removes it and its file.
    void deleteAsksFirst_data()
    {
        // The other values are button positions passed to dialogButton(): 0 cancels, 1 deletes.
        QTest::addColumn<int>("answer");  // -1: Escape
        QTest::addColumn<bool>("removed");
        QTest::newRow("cancel") << 0 << false;
        QTest::newRow("escape") << -1 << false;
        QTest::newRow("delete") << 1 << true;
    }

    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(bool, removed);
        m_server.route("/movie/d.mp4", TestHttpServer::Response::generated(3000));
        m_downloads->add(request("d"));
        QTRY_COMPARE_WITH_TIMEOUT(status("d"), DownloadStatus::Complete, kTimeout);
        // Copied now, because after a deletion there is no entry left to ask for the path.
        const QString path = m_downloads->byKey("p1:movie:d")->path;
        QVERIFY(QFile::exists(path));

        Window w;
        auto* screen = new DownloadsScreen(context(w.navigator));
        w.navigator->push(screen);
        QVERIFY(uitest::showActive(w.window));
        screen->rows().at(0)->deleteTile()->activate();
        QTRY_VERIFY(w.navigator->dialogOpen());
        QCOMPARE(w.navigator->dialogPanel()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Delete download?"));
        // "Delete" has the focus.
        QTRY_VERIFY(dialogButton(w.navigator, 1)->hasFocus());
        QCOMPARE(dialogButton(w.navigator, 1)->text(), QStringLiteral("Delete"));
        // Going back through the navigator takes the place of the Escape key; -1 must not reach
        // dialogButton(), which would return null.
        if (answer < 0)
            w.navigator->handleBack();
        else
            dialogButton(w.navigator, answer)->click();
        QTRY_VERIFY(!w.navigator->dialogOpen());
        // The answer reaches the screen on the next turn of the event loop.
        QTRY_COMPARE(!m_downloads->byKey("p1:movie:d"), removed);
        // When the download is to be kept, the check above holds at once and proves little. The
        // pause gives a late, wrong removal time to happen before the same condition is tested
        // again.
        QTest::qWait(50);
        QCOMPARE(!m_downloads->byKey("p1:movie:d"), removed);
        QCOMPARE(QFile::exists(path), !removed);
        QCOMPARE(screen->rows().size(), removed ? 0 : 1);
        QCOMPARE(screen->emptyText()->isVisible(), removed);
    }

    // Closing the window while a transfer runs asks; without one it closes at once.
    void closingWhileDownloadingAsks()
    {
        Window w;
        // Declared after the window it watches, so it is destroyed first.
        QuitGuard guard(context(w.navigator));
        guard.watch(&w.window);
        QVERIFY(uitest::showActive(w.window));
        // 8 MiB at 256 KiB a portion makes 32 portions, enough to keep the transfer running
        // through both rounds of the question.
        m_server.route("/movie/q.mp4", TestHttpServer::Response::generated(8 * kMiB).throttled(256 * 1024));
        m_downloads->add(request("q"));
        QTRY_COMPARE_WITH_TIMEOUT(status("q"), DownloadStatus::Running, kTimeout);
        QVERIFY(QuitGuard::transferRunning(context()));

        // close() returns false when the close event was refused, so the guard has to say no at
        // once and ask afterwards.
        QVERIFY(!w.window.close());
        QVERIFY(w.window.isVisible());
        QTRY_VERIFY(w.navigator->dialogOpen());
        QCOMPARE(w.navigator->dialogPanel()->findChild<QLabel*>("dialogTitle")->text(),
                 Tr::tr("en", "quitWhileDownloading"));
        // A second close while it asks opens no second question.
        QVERIFY(!w.window.close());
        // The first button stays: the window remains open and the transfer goes on untouched,
        // which leaves the guard ready to ask again.
        dialogButton(w.navigator, 0)->click();
        QTRY_VERIFY(!guard.asking());
        QVERIFY(!w.navigator->dialogOpen());
        QVERIFY(w.window.isVisible());
        QCOMPARE(status("q"), DownloadStatus::Running);

        w.window.close();
        QTRY_VERIFY(w.navigator->dialogOpen());
        // The second button confirms. The window closes after the dialog's answer has been
        // handled, so the test waits for it.
        dialogButton(w.navigator, 1)->click();
        QTRY_VERIFY(!w.window.isVisible());

        // Nothing transferring: no question.
        Window idle;
        QuitGuard other(context(idle.navigator));
        other.watch(&idle.window);
        // Takes the transfer out of the manager before the second guard is tried; a running one
        // would make it ask as well.
        m_downloads->remove(*m_downloads->byKey("p1:movie:q"));
        QVERIFY(!QuitGuard::transferRunning(context()));
        QVERIFY(uitest::showActive(idle.window));
        QVERIFY(idle.window.close());
        QVERIFY(!idle.navigator->dialogOpen());
    }
};

// Creates the application object, then runs the private slots in the order they are declared, with
// init() and cleanup() around each. The moc file is included because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(TestDownloadsScreen)
#include "tst_downloads_screen.moc"
