// The guide's programme grid: the key walk in both directions (programme edges, the day
// boundary, channels without programmes, screenfuls, back to now), that only the rows in
// sight are read and what scrolled away is dropped, and the mirrored time axis.
#include "memory_guide.h"
#include "ui_harness.h"

#include "widgets/browse/guide_grid_view.h"

#include <QTest>
#include <QTimeZone>

namespace {

// Times are fixed in UTC, so the expected edges do not move with the machine's time zone or with
// daylight saving.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute), Qt::UTC);
}

// The stream id is left unset here, although keyWalk compares it on the item the grid returns; a
// test that needs it on a hand-made programme has to fill it in.
GuideProgramme programme(const QString& title, const QDateTime& start, const QDateTime& end)
{
    GuideProgramme p;
    p.title = title;
    p.start = start;
    p.end = end;
    return p;
}

// The walk's keys, by meaning; mapped to physical keys per layout direction.
int physicalKey(const QString& step, Qt::LayoutDirection direction)
{
    // Only the two time steps swap with the direction. Rows and pages run the same way in both
    // layouts, so one table of steps serves left-to-right and right-to-left.
    const bool rtl = direction == Qt::RightToLeft;
    if (step == QLatin1String("later"))
        return rtl ? Qt::Key_Left : Qt::Key_Right;
    if (step == QLatin1String("earlier"))
        return rtl ? Qt::Key_Right : Qt::Key_Left;
    if (step == QLatin1String("up"))
        return Qt::Key_Up;
    if (step == QLatin1String("down"))
        return Qt::Key_Down;
    if (step == QLatin1String("pageDown"))
        return Qt::Key_PageDown;
    if (step == QLatin1String("pageUp"))
        return Qt::Key_PageUp;
    if (step == QLatin1String("channelDown"))
        return Qt::Key_ChannelDown;
    if (step == QLatin1String("home"))
        return Qt::Key_Home;
    // 0 is no Qt::Key value: a new step name needs its own branch above before a case can use it.
    return 0;
}

} // namespace

// Each test builds its own guide, channel list and grid; the fixed clock is all they share. Most
// go through fill() and makeGrid(), then send keys or paint with grab() and look at the cursor,
// the item rectangles or the guide's count of reads. The guide is declared before the grid in each
// test, so it is destroyed after the grid whose reader refers to it.
class TestGuideGrid : public QObject
{
    Q_OBJECT

    // Now is Monday 4 January 2027, 20:10 UTC.
    const QDateTime m_now = at(4, 20, 10);

    // Row 0: five programmes into the next day; row 1: nothing; row 2: a programme, a gap of
    // 75 minutes, another; rows 3 to 59: one long programme each.
    void fill(MemoryGuide& guide, QList<LiveStream>& channels)
    {
        // The id is the row plus 100, so row 2 is channel "102". The programme lists below and the
        // row numbers in keyWalk_data both depend on this.
        for (int i = 0; i < 60; ++i)
            channels.append(LiveStream(QString::number(100 + i), QStringLiteral("Channel %1").arg(i), QString(),
                                       QStringLiteral("1"), 0));
        guide.setProgrammes(QStringLiteral("100"), {programme("Early", at(4, 19, 0), at(4, 20, 0)),
                                                    programme("News", at(4, 20, 0), at(4, 21, 0)),
                                                    programme("Film", at(4, 21, 0), at(4, 23, 30)),
                                                    programme("Late", at(4, 23, 30), at(5, 0, 30)),
                                                    programme("Night", at(5, 0, 30), at(5, 2, 0))});
        // "Quiz" ends off the half hour on purpose. The gap up to "Talk" is then walked as 20:45
        // to 21:00, 21:00 to 21:30 and 21:30 to 22:00, so the fourth step later from "Quiz" lands
        // on "Talk".
        guide.setProgrammes(QStringLiteral("102"), {programme("Quiz", at(4, 20, 0), at(4, 20, 45)),
                                                    programme("Talk", at(4, 22, 0), at(4, 23, 0))});
        for (int i = 3; i < 60; ++i)
            guide.setProgrammes(QString::number(100 + i), {programme("Day", at(4, 6, 0), at(5, 6, 0))});
    }

    // Sets up the grid the way the tests expect it: clock and reader first, then the jump to now,
    // then the channels. The cursor therefore starts on row 0 at 20:10.
    std::unique_ptr<GuideGridView> makeGrid(MemoryGuide& guide, const QList<LiveStream>& channels,
                                            Qt::LayoutDirection direction)
    {
        auto grid = std::make_unique<GuideGridView>();
        // The clock is replaced before goToNow(), or the grid would open at the real time, where
        // the guide of January 2027 has nothing to show.
        grid->now = [this] { return m_now; };
        grid->setLayoutDirection(direction);
        // The height gives ten rows a page. A page down from row 0 is expected on row 10, so
        // another height here changes the rows expected in keyWalk_data.
        grid->resize(1250, 44 + 64 * 10);
        // The guide is captured by reference and read again whenever the grid needs a block, so it
        // must outlive the returned grid.
        grid->setReader([&guide](const QString& id, const QDateTime& from, const QDateTime& to) {
            return guide.programmes(id, from, to);
        });
        grid->goToNow();
        grid->setChannels(channels);
        return grid;
    }

private slots:
    void keyWalk_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title"); // empty: a stretch without a programme
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");

        struct Case
        {
            const char* name;
            int startRow;
            QStringList steps;
            int row;
            const char* title;
            QDateTime start;
            QDateTime end;
        };
        // Vertical moves look up the cursor's time in the new row. After "later", "down", "down"
        // the time is 21:00, the start of "Film"; in row 2 that falls in the gap from 20:45 to
        // 22:00, and the stretch found is 21:00 to 21:30. Pages are clamped to the list: from row
        // 3 up gives 0, from row 55 down gives 59.
        const QList<Case> cases = {
            {"opens on the programme on now", 0, {}, 0, "News", at(4, 20, 0), at(4, 21, 0)},
            {"later: the next programme", 0, {"later"}, 0, "Film", at(4, 21, 0), at(4, 23, 30)},
            {"earlier: the previous programme", 0, {"earlier"}, 0, "Early", at(4, 19, 0), at(4, 20, 0)},
            {"later across midnight", 0, {"later", "later", "later"}, 0, "Night", at(5, 0, 30), at(5, 2, 0)},
            {"back across midnight", 0, {"later", "later", "later", "earlier"}, 0, "Late", at(4, 23, 30),
             at(5, 0, 30)},
            {"past the last programme: half-hour stretches", 0, {"later", "later", "later", "later"}, 0, "",
             at(5, 2, 0), at(5, 2, 30)},
            {"down keeps the time: an empty channel", 0, {"down"}, 1, "", at(4, 20, 0), at(4, 20, 30)},
            {"an empty channel steps by half hours", 0, {"down", "later", "later"}, 1, "", at(4, 21, 0),
             at(4, 21, 30)},
            {"through the empty channel to a programme", 0, {"down", "down"}, 2, "Quiz", at(4, 20, 0),
             at(4, 20, 45)},
            {"a gap starts at the programme's end", 2, {"later"}, 2, "", at(4, 20, 45), at(4, 21, 0)},
            {"a gap ends at the next programme", 2, {"later", "later", "later", "later"}, 2, "Talk", at(4, 22, 0),
             at(4, 23, 0)},
            {"down keeps the time position of a later move", 0, {"later", "down", "down"}, 2, "", at(4, 21, 0),
             at(4, 21, 30)},
            {"up on the first row stays", 0, {"up"}, 0, "News", at(4, 20, 0), at(4, 21, 0)},
            {"page down: a screenful", 0, {"pageDown"}, 10, "Day", at(4, 6, 0), at(5, 6, 0)},
            {"the channel key pages too", 0, {"channelDown"}, 10, "Day", at(4, 6, 0), at(5, 6, 0)},
            {"page up at the top stays", 3, {"pageUp"}, 0, "News", at(4, 20, 0), at(4, 21, 0)},
            {"page down at the end stops on the last row", 55, {"pageDown"}, 59, "Day", at(4, 6, 0), at(5, 6, 0)},
            {"home: back to now", 0, {"later", "later", "later", "home"}, 0, "News", at(4, 20, 0), at(4, 21, 0)},
        };
        // Every case is added once per direction with the same expected result; only the physical
        // keys differ, and physicalKey() picks those.
        for (const int direction : {int(Qt::LeftToRight), int(Qt::RightToLeft)}) {
            for (const Case& c : cases)
                QTest::addRow("%s, %s", direction == Qt::LeftToRight ? "ltr" : "rtl", c.name)
                    << direction << c.startRow << c.steps << c.row << QString::fromUtf8(c.title) << c.start << c.end;
        }
    }

    // Replays the steps of one case from its start row, then checks the row, the item under the
    // cursor and that the cursor can be seen.
    void keyWalk()
    {
        QFETCH(int, direction);
        QFETCH(int, startRow);
        QFETCH(QStringList, steps);
        QFETCH(int, row);
        QFETCH(QString, title);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);

        MemoryGuide guide;
        QList<LiveStream> channels;
        fill(guide, channels);
        auto grid = makeGrid(guide, channels, Qt::LayoutDirection(direction));
        QVERIFY(grid->setCurrentRow(startRow));
        for (const QString& step : steps)
            uitest::sendKey(grid.get(), physicalKey(step, Qt::LayoutDirection(direction)));

        QCOMPARE(grid->currentRow(), row);
        const GuideGridView::Item item = grid->currentItem();
        // The table marks a stretch without a programme by an empty title, so the flag expected
        // here is derived from the title.
        QCOMPARE(item.gap, title.isEmpty());
        QCOMPARE(item.programme.title, title);
        // A gap is compared like a programme: its item carries the bounds of the stretch and the
        // id of the channel it belongs to.
        QCOMPARE(item.programme.start, start);
        QCOMPARE(item.programme.end, end);
        QCOMPARE(item.programme.streamId, channels.at(row).id());
        // The cursor is always in sight.
        QVERIFY(!grid->itemRect(row, item).isEmpty());
        // The range is half open. With ten rows a page and the top row at 0, row 10 is just out of
        // sight, so a page down passes only if the grid has scrolled.
        QVERIFY(row >= grid->topRow() && row < grid->topRow() + grid->rowsPerPage());
    }

    // The keys the grid cannot use go on to the window's focus rules.
    void keysAtTheEdgesAreLeftToTheWindow()
    {
        MemoryGuide guide;
        QList<LiveStream> channels;
        fill(guide, channels);
        auto grid = makeGrid(guide, channels, Qt::LeftToRight);
        // A key event starts out accepted, so it reads as not accepted afterwards only because the
        // grid ignored it. The grid has no parent here that could take the event in its place.
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &up);
        QVERIFY(!up.isAccepted());
        QVERIFY(grid->setCurrentRow(59));
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &down);
        QVERIFY(!down.isAccepted());
        // The last row stops Down but not Right: past the end of "Day" there are still half-hour
        // stretches to move to, so the grid keeps the key.
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &right);
        QVERIFY(right.isAccepted());
    }

    // In a right-to-left layout time runs from right to left: the channels on the right, a
    // later programme to the left of an earlier one.
    void timeRunsWithTheLayout_data() { uitest::addDirectionRows(); }
    void timeRunsWithTheLayout()
    {
        QFETCH(int, direction);
        MemoryGuide guide;
        QList<LiveStream> channels;
        fill(guide, channels);
        auto grid = makeGrid(guide, channels, Qt::LayoutDirection(direction));
        const GuideGridView::Item news = grid->currentItem();
        const GuideGridView::Item film = grid->itemAt(0, at(4, 21, 0));
        const QRect a = grid->itemRect(0, news);
        const QRect b = grid->itemRect(0, film);
        QVERIFY(!a.isEmpty() && !b.isEmpty());
        // One comparison covers both directions: "Film" has to be to the right of "News" exactly
        // when the layout runs left to right.
        QCOMPARE(b.center().x() > a.center().x(), direction == Qt::LeftToRight);
        // The channel column sits on the side where time begins, so "News" has to keep clear of it
        // on the right in a mirrored layout and on the left otherwise.
        if (direction == Qt::RightToLeft)
            QVERIFY(a.right() < grid->width() - GuideGridView::kChannelWidth);
        else
            QVERIFY(a.left() >= GuideGridView::kChannelWidth);
        // Half an hour is as wide as the header says.
        const QRect filmPart = grid->itemRect(0, GuideGridView::Item{programme("", at(4, 21, 0), at(4, 21, 30)), true});
        // An item is drawn 4 pixels narrower than its stretch of time, which is added back here;
        // the one pixel allowed covers rounding.
        QVERIFY(qAbs(filmPart.width() + 4 - GuideGridView::kHalfHourWidth) <= 1);
    }

    // 20,000 channels: a paint reads the rows in sight only, each by a block or two of time;
    // painting again reads nothing; scrolling reads the new rows only and lets go of the old.
    void readsOnlyTheRowsInSight()
    {
        MemoryGuide guide;
        QList<LiveStream> channels;
        channels.reserve(20000);
        // Ids run from 1, so row i is channel i + 1. Each has 24 programmes of an hour, enough to
        // fill any block read around 20:00.
        for (int i = 0; i < 20000; ++i) {
            const QString id = QString::number(i + 1);
            channels.append(LiveStream(id, QStringLiteral("Channel %1").arg(i), QString(), QStringLiteral("1"), 0));
            QList<GuideProgramme> day;
            for (int h = 0; h < 24; ++h)
                day.append(programme("Hour", at(4, h, 0), at(4, h, 0).addSecs(3600)));
            guide.setProgrammes(id, day);
        }
        auto grid = makeGrid(guide, channels, Qt::LeftToRight);
        // One row more than a page, for a row partly in sight at the bottom. With ten rows a page
        // this makes 11, and the limit below 22 reads.
        const int rows = grid->rowsPerPage() + 1;
        // Setting up the grid may have read already; the count starts again so that it holds the
        // paint alone.
        guide.resetReads();
        grid->grab();
        // The view spans 3 h from 20:00 or less: at most two blocks of 3 h per row.
        QVERIFY2(guide.programmeReads() > 0, "a paint reads the rows in sight");
        QVERIFY2(guide.programmeReads() <= rows * 2, qPrintable(QString::number(guide.programmeReads())));
        guide.resetReads();
        grid->grab();
        QCOMPARE(guide.programmeReads(), 0);
        // A screenful down: the new rows only.
        uitest::sendKey(grid.get(), Qt::Key_PageDown);
        // The count restarts after the key, so only what the paint itself reads is held to the
        // limit.
        guide.resetReads();
        grid->grab();
        QVERIFY(guide.programmeReads() <= rows * 2);
        // Far away: what scrolled away is let go.
        for (int i = 0; i < 30; ++i)
            uitest::sendKey(grid.get(), Qt::Key_PageDown);
        grid->grab();
        // The walk has passed more than 300 rows by now, while the limit is 4 times 11, or 44. A
        // cache that only grew with each painted screenful would not be caught by the read counts
        // above, hence this check.
        QVERIFY2(grid->cachedRows() <= 4 * rows, qPrintable(QString::number(grid->cachedRows())));
        // One page down and then 30 more: each moves the cursor by exactly a page, which gives row
        // 310.
        QCOMPARE(grid->currentRow(), 31 * grid->rowsPerPage());
    }

    // A new guide is read again; the cursor keeps its channel and time.
    void reloadReadsAgain()
    {
        MemoryGuide guide;
        QList<LiveStream> channels;
        fill(guide, channels);
        auto grid = makeGrid(guide, channels, Qt::LeftToRight);
        // Painting fills the cache with the old programmes, so the change below has something to
        // be hidden behind.
        grid->grab();
        guide.setProgrammes(QStringLiteral("100"), {programme("Replaced", at(4, 19, 30), at(4, 22, 0))});
        grid->grab();
        QCOMPARE(grid->currentItem().programme.title, QStringLiteral("News")); // still the cached block
        // The cursor's time is still 20:10, which lies within "Replaced" (19:30 to 22:00), so the
        // reread block gives that title without moving the cursor.
        grid->reload();
        QCOMPARE(grid->currentItem().programme.title, QStringLiteral("Replaced"));
    }

    // Enter acts on release, once per press.
    void enterActivatesOnRelease()
    {
        MemoryGuide guide;
        QList<LiveStream> channels;
        fill(guide, channels);
        auto grid = makeGrid(guide, channels, Qt::LeftToRight);
        QList<QString> activated;
        grid->onActivate = [&](int, const GuideGridView::Item& item) { activated.append(item.programme.title); };
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &press);
        QVERIFY(activated.isEmpty());
        // The last argument marks the event as an auto-repeat, as sent while a key is held down.
        // It must neither activate the item nor count as a second press.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(grid.get(), &repeat);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(grid.get(), &release);
        // Comparing the whole list checks the number of activations along with the title: a second
        // one would make it longer.
        QCOMPARE(activated, QList<QString>{QStringLiteral("News")});
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestGuideGrid)
#include "tst_guide_grid.moc"
