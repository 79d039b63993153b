// Recordings in the Downloads section: their own heading in each language, a row per recording
// with its channel, programme, time, size and state; Enter plays the file as a download plays;
// the bin deletes file and row only when confirmed; the arrows move between the rows and their
// bins in both layout directions.
#include "memory_preferences.h"
#include "ui_harness.h"

#include "l10n.h"
#include "screens/downloads/downloads_screen.h"
#include "screens/downloads/recording_row.h"
#include "screens/downloads/recordings_list.h"
#include "screens/navigator.h"
#include "services/recording/recording_store.h"
#include "services/settings.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {
// A top-level widget filled by a Navigator, with RemoteKeys attached for the arrow keys. The
// navigator is a child of the window and goes with it, so the pointers are good for as long as
// this struct lives.
struct Window
{
    QWidget window;
    Navigator* navigator = nullptr;
    RemoteKeys* keys = nullptr;
    Window()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&window);
        layout->addWidget(navigator);
        keys = new RemoteKeys(&window, &window);
        window.resize(1100, 760);
    }
};

// Null when no dialog is open or the index is too high. In the delete card index 0 cancels and
// index 1 deletes.
QPushButton* dialogButton(Navigator* navigator, int index)
{
    return navigator->dialogPanel() ? navigator->dialogPanel()->findChildren<QPushButton*>().value(index) : nullptr;
}
}  // namespace

// Shows a DownloadsScreen over a RecordingStore that the tests fill by hand with made() and put(),
// so no recorder takes part. Rows reach the screen in two ways: from recordings already stored
// when it is built, or from a put() while it is shown. The files are real ones in a temporary
// folder, which lets the delete test look at the disk as well as the store.
class TestRecordingsScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rowsShowWhatWasRecorded_data();
    void rowsShowWhatWasRecorded();
    void enterPlaysTheFile();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void arrowsWalkTheRows_data();
    void arrowsWalkTheRows();

private:
    Recording made(const QString& id, RecordingState state, const QString& reason, qint64 bytes);
    AppContext context(Navigator* navigator);

    // Shared by the whole run and not emptied by init(); the tests keep apart by using different
    // ids, which become the file names.
    QTemporaryDir m_dir;
    std::unique_ptr<MemoryPreferences> m_prefs;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<RecordingStore> m_store;
};

void TestRecordingsScreen::init()
{
    m_prefs = std::make_unique<MemoryPreferences>();
    m_settings = std::make_unique<Settings>();
    m_settings->load(m_prefs.get());
    m_settings->setLanguage(QStringLiteral("en"));
    m_store = std::make_unique<RecordingStore>(m_prefs.get());
    m_store->load(QStringLiteral("p1"));
    // Points the store at the folder where made() writes, so that row and file belong together.
    m_store->setFolder(m_dir.path());
}

// Builds a recording and, for a size above zero, writes a file of just that many bytes, so the
// size in the row matches the disk. It does not store anything; the caller passes the result to
// put().
Recording TestRecordingsScreen::made(const QString& id, RecordingState state, const QString& reason, qint64 bytes)
{
    Recording r;
    r.id = id;
    r.channelId = QStringLiteral("1001");
    r.channelName = QStringLiteral("News 24");
    r.title = QStringLiteral("Evening bulletin");
    // The same start for each recording made here, so start times cannot decide the order of the
    // rows.
    r.start = QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC);
    r.end = r.start.addSecs(1800);
    r.path = m_dir.filePath(id + QStringLiteral(".ts"));
    r.size = bytes;
    r.state = state;
    r.reason = reason;
    QFile file(r.path);
    if (bytes > 0 && file.open(QIODevice::WriteOnly))
        file.write(QByteArray(bytes, '\x47'));
    return r;
}

// Fills in just settings, recordings and navigator. With no downloads given, the recordings decide
// whether the empty text shows and where the focus begins.
AppContext TestRecordingsScreen::context(Navigator* navigator)
{
    AppContext c;
    c.settings = m_settings.get();
    c.recordings = m_store.get();
    c.navigator = navigator;
    return c;
}

void TestRecordingsScreen::rowsShowWhatWasRecorded_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("doneStatus");
    QTest::addColumn<QString>("fullStatus");
    // A recording cut short by a full disk still counts as recorded: its state is Done, and the
    // reason is added after it.
    QTest::newRow("en") << "en" << "Recordings" << "3 MB · Recorded" << "1 MB · Recorded · Stopped: the disk is full";
    QTest::newRow("ar") << "ar" << "التسجيلات" << "3 ميغابايت · مُسجَّل" << "1 ميغابايت · مُسجَّل · توقف: القرص ممتلئ";
}

void TestRecordingsScreen::rowsShowWhatWasRecorded()
{
    QFETCH(QString, lang);
    QFETCH(QString, heading);
    QFETCH(QString, doneStatus);
    QFETCH(QString, fullStatus);
    m_settings->setLanguage(lang);
    Window w;
    auto* screen = new DownloadsScreen(context(w.navigator));
    w.navigator->push(screen);
    QVERIFY(uitest::showActive(w.window));
    QVERIFY(screen->recordings());
    // isHidden() tells that the list itself was hidden, where isVisible() would also be false
    // because of a hidden parent.
    QVERIFY(screen->recordings()->isHidden());  // none yet
    QVERIFY(screen->emptyText()->isVisible());

    // Stored while the screen is already up, so the rows have to appear through the store's change
    // and not through the building of the screen.
    m_store->put(made(QStringLiteral("a"), RecordingState::Done, {}, 1024 * 1024));
    m_store->put(made(QStringLiteral("b"), RecordingState::Done, QStringLiteral("recordingDiskFull"), 1024 * 1024));
    m_store->put(made(QStringLiteral("c"), RecordingState::Done, {}, 3 * 1024 * 1024));
    QTRY_VERIFY(screen->recordings()->isVisible());
    QVERIFY(!screen->emptyText()->isVisible());
    QCOMPARE(screen->recordings()->heading()->text(), heading);
    const QList<RecordingRow*> rows = screen->recordings()->rows();
    QCOMPARE(rows.size(), 3);
    // The starts are equal, so it is the order of put() that shows here: c went in last and comes
    // first, a ends up at index 2.
    QCOMPARE(rows.at(0)->recordingId(), QStringLiteral("c"));  // newest first
    QCOMPARE(rows.at(0)->statusText(), doneStatus);
    QCOMPARE(rows.at(1)->statusText(), fullStatus);
    QVERIFY(rows.at(0)->tile()->accessibleName().contains(QStringLiteral("News 24")));
    QVERIFY(rows.at(0)->tile()->accessibleName().contains(QStringLiteral("Evening bulletin")));
    // An update changes the row in place.
    Recording failed = *m_store->byId(QStringLiteral("a"));
    failed.state = RecordingState::Failed;
    failed.reason = QStringLiteral("recordingNoData");
    failed.size = 0;
    m_store->put(failed);
    // Compares the widget pointers: the same three rows must still be there, as rebuilding them
    // would lose the focus of a row in use.
    QCOMPARE(screen->recordings()->rows(), rows);
    // With a size of 0 the text has no size part and begins with the state.
    QCOMPARE(rows.at(2)->statusText(), Tr::tr(lang, QStringLiteral("recordingStateFailed")) + QStringLiteral(" · ")
                                           + Tr::tr(lang, QStringLiteral("recordingNoData")));
}

void TestRecordingsScreen::enterPlaysTheFile()
{
    const Recording r = made(QStringLiteral("p"), RecordingState::Done, {}, 4096);
    // Stored before the screen is built, so the row is there from the start and can take the first
    // focus.
    m_store->put(r);
    Window w;
    auto* screen = new DownloadsScreen(context(w.navigator));
    w.navigator->push(screen);
    QVERIFY(uitest::showActive(w.window));
    QSignalSpy played(screen->recordings(), &RecordingsList::playRequested);
    // With no downloads the first recording has the focus.
    QTRY_VERIFY(screen->recordings()->rows().at(0)->tile()->hasFocus());
    uitest::key(Qt::Key_Return);
    QTRY_COMPARE(played.count(), 1);
    // The signal carries a list of items, here with the one recording, and its url is the plain
    // path of the file.
    const QList<PlayItem> items = played.at(0).at(0).value<QList<PlayItem>>();
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.at(0).url, r.path);
    QVERIFY(!items.at(0).ref);
}

void TestRecordingsScreen::deleteAsksFirst_data()
{
    // Back has no button, hence -1; it must have the same effect as cancelling.
    QTest::addColumn<int>("answer");  // the button, or -1 for Back
    QTest::addColumn<bool>("removed");
    QTest::newRow("cancel") << 0 << false;
    QTest::newRow("back") << -1 << false;
    QTest::newRow("delete") << 1 << true;
}

void TestRecordingsScreen::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, removed);
    const Recording r = made(QStringLiteral("d"), RecordingState::Done, {}, 4096);
    m_store->put(r);
    Window w;
    auto* screen = new DownloadsScreen(context(w.navigator));
    w.navigator->push(screen);
    QVERIFY(uitest::showActive(w.window));
    screen->recordings()->rows().at(0)->deleteTile()->activate();
    QTRY_VERIFY(w.navigator->dialogOpen());
    QCOMPARE(w.navigator->dialogPanel()->findChild<QLabel*>("dialogTitle")->text(), QStringLiteral("Delete this recording?"));
    // The delete button has the focus when the card opens. Waiting for it also makes sure the card
    // is ready before it is answered.
    QTRY_VERIFY(dialogButton(w.navigator, 1)->hasFocus());
    if (answer < 0)
        w.navigator->handleBack();
    else
        dialogButton(w.navigator, answer)->click();
    QTRY_VERIFY(!w.navigator->dialogOpen());
    // Waited for, because the removal may come a moment after the dialog has closed. The store has
    // no such id exactly when the row says removed.
    QTRY_COMPARE(!m_store->byId(QStringLiteral("d")), removed);
    // Checked apart from the store: cancelling must leave the file alone, and deleting must not
    // leave it orphaned on the disk.
    QCOMPARE(QFile::exists(r.path), !removed);
    QCOMPARE(screen->recordings()->rows().size(), removed ? 0 : 1);
    // That was the last recording, so the empty text has to come back.
    QCOMPARE(screen->emptyText()->isVisible(), removed);
}

void TestRecordingsScreen::arrowsWalkTheRows_data()
{
    uitest::addDirectionRows();
}

void TestRecordingsScreen::arrowsWalkTheRows()
{
    QFETCH(int, direction);
    m_store->put(made(QStringLiteral("x"), RecordingState::Done, {}, 4096));
    m_store->put(made(QStringLiteral("y"), RecordingState::Done, {}, 4096));
    Window w;
    // Set on the window before the screen is built, so the child widgets take their direction from
    // it.
    w.window.setLayoutDirection(Qt::LayoutDirection(direction));
    auto* screen = new DownloadsScreen(context(w.navigator));
    w.navigator->push(screen);
    QVERIFY(uitest::showActive(w.window));
    const QList<RecordingRow*> rows = screen->recordings()->rows();
    QTRY_VERIFY(rows.at(0)->tile()->hasFocus());
    // The walk is a loop over two rows: down to the second tile, across to its bin, up to the
    // first bin and across to the first tile.
    uitest::key(Qt::Key_Down);
    QTRY_VERIFY(rows.at(1)->tile()->hasFocus());
    // The bin is on the reading side's end.
    const int toBin = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
    uitest::key(toBin);
    QTRY_VERIFY(rows.at(1)->deleteTile()->hasFocus());
    // Up stays in the column: from bin to bin, not to the tile of the row above.
    uitest::key(Qt::Key_Up);
    QTRY_VERIFY(rows.at(0)->deleteTile()->hasFocus());
    uitest::key(direction == Qt::LeftToRight ? Qt::Key_Left : Qt::Key_Right);
    QTRY_VERIFY(rows.at(0)->tile()->hasFocus());
}

QTEST_MAIN(TestRecordingsScreen)
#include "tst_recordings_screen.moc"
