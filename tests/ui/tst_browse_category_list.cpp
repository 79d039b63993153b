// CategoryList: rows and selection, the order editor's buttons and keys, focus that stays on
// a moved row, and the refocus counter.
#include "widgets/browse/category_list.h"
#include "widgets/browse/category_view.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/section_nav.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

QList<CategoryItem> rowsFor(const QStringList& order)
{
    QList<CategoryItem> rows{{"recent", "Recently watched", "history", 2},
                             {"fav", "Favorites", "star", 1},
                             {"all", "All", "grid_view", std::nullopt}};
    for (const QString& id : order)
        rows.append({id, "Category " + id, QString(), 5});
    return rows;
}

} // namespace

class TestBrowseCategoryList : public QObject
{
    Q_OBJECT

    struct Fixture
    {
        QWidget window;
        QLineEdit* other = nullptr;
        CategoryList* list = nullptr;
        QStringList order{"c1", "c2", "c3"};
        QStringList selected;
        QList<std::pair<QString, int>> moves;

        Fixture(Qt::LayoutDirection direction = Qt::LeftToRight)
        {
            window.setLayoutDirection(direction);
            auto* layout = new QVBoxLayout(&window);
            other = new QLineEdit(&window);
            list = new CategoryList(&window);
            layout->addWidget(other);
            layout->addWidget(list);
            window.resize(400, 600);
            list->setOnSelect([this](const QString& id) { selected.append(id); });
            list->setOnMove([this](const QString& id, int step) {
                moves.append({id, step});
                // The owner applies the step and hands the new rows back, as the live screen does.
                const qsizetype at = order.indexOf(id);
                order.move(at, qBound<qsizetype>(0, at + step, order.size() - 1));
                list->setRows(rowsFor(order), "c2");
            });
            list->setRows(rowsFor(order), "c2");
            window.show();
            QApplication::setActiveWindow(&window);
        }
        CategoryView* view() const { return list->view(); }
        int rowOf(const QString& id) const
        {
            for (int i = 0; i < view()->rows().size(); ++i)
                if (view()->rows()[i].id == id)
                    return i;
            return -1;
        }
    };

private slots:
    void selectedRowTakesFocusAndActivatesOnRelease()
    {
        Fixture f;
        QTRY_VERIFY(f.view()->hasFocus());
        QCOMPARE(f.view()->currentId(), QStringLiteral("c2"));
        QTest::keyClick(f.view(), Qt::Key_Up);
        QCOMPARE(f.view()->currentId(), QStringLiteral("c1"));
        // A held (repeating) Enter activates once, on the first release only.
        QTest::keyPress(f.view(), Qt::Key_Return);
        QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(f.view(), &repeat);
        QVERIFY(f.selected.isEmpty());
        QTest::keyRelease(f.view(), Qt::Key_Return);
        QCOMPARE(f.selected, QStringList{"c1"});
    }

    void arrowsAtTheEndsAreLeftToTheFocusSystem()
    {
        Fixture f;
        QTRY_VERIFY(f.view()->hasFocus());
        f.view()->setCurrent("recent");
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        up.setAccepted(true);
        QApplication::sendEvent(f.view(), &up);
        QVERIFY(!up.isAccepted());
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(f.view(), &right);
        QVERIFY(!right.isAccepted()); // not reordering: no buttons to go to
    }

    void reorderButtonsEnabledByPosition()
    {
        Fixture f;
        f.list->editButton()->activate();
        QVERIFY(f.list->isReordering());
        CategoryView* v = f.view();
        using P = CategoryView::Part;
        // Pseudo rows get no buttons.
        QVERIFY(!v->isPartEnabled(f.rowOf("all"), P::Up));
        QVERIFY(!v->isPartEnabled(f.rowOf("fav"), P::Down));
        QVERIFY(v->partRect(f.rowOf("fav"), P::Up).isEmpty());
        // First real category: no up; last row: no down.
        QVERIFY(!v->isPartEnabled(f.rowOf("c1"), P::Up));
        QVERIFY(v->isPartEnabled(f.rowOf("c1"), P::Down));
        QVERIFY(v->isPartEnabled(f.rowOf("c3"), P::Up));
        QVERIFY(!v->isPartEnabled(f.rowOf("c3"), P::Down));
        QVERIFY(v->isPartEnabled(f.rowOf("c2"), P::Up) && v->isPartEnabled(f.rowOf("c2"), P::Down));

        // The remote skips the disabled up button of the first real category.
        QTRY_VERIFY(v->hasFocus());
        v->setCurrent("c1");
        QTest::keyClick(v, Qt::Key_Right);
        QCOMPARE(v->currentPart(), P::Down);
        QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(v, &right);
        QVERIFY(!right.isAccepted());
        QTest::keyClick(v, Qt::Key_Left);
        QCOMPARE(v->currentPart(), P::Row);
    }

    void movedRowKeepsFocusAndButton_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("ltr") << Qt::LeftToRight;
        QTest::newRow("rtl") << Qt::RightToLeft;
    }

    void movedRowKeepsFocusAndButton()
    {
        QFETCH(Qt::LayoutDirection, direction);
        Fixture f(direction);
        f.list->setReordering(true);
        CategoryView* v = f.view();
        QTRY_VERIFY(v->hasFocus());
        v->setCurrent("c2");
        const int towardEnd = direction == Qt::LeftToRight ? Qt::Key_Right : Qt::Key_Left;
        QTest::keyClick(v, Qt::Key(towardEnd)); // up button
        QCOMPARE(v->currentPart(), CategoryView::Part::Up);
        QTest::keyClick(v, Qt::Key_Return);
        QCOMPARE(f.moves, (QList<std::pair<QString, int>>{{"c2", -1}}));
        QCOMPARE(f.order, (QStringList{"c2", "c1", "c3"}));
        // Still on c2, now the first real category: its up button is disabled, so the cursor
        // falls back to the row itself; the focus never left the list.
        QCOMPARE(v->currentId(), QStringLiteral("c2"));
        QCOMPARE(v->currentPart(), CategoryView::Part::Row);
        QVERIFY(v->hasFocus());

        QTest::keyClick(v, Qt::Key(towardEnd)); // down button (up skipped)
        QCOMPARE(v->currentPart(), CategoryView::Part::Down);
        QTest::keyClick(v, Qt::Key_Return);
        QTest::keyClick(v, Qt::Key_Return);
        QCOMPARE(f.order, (QStringList{"c1", "c3", "c2"}));
        QCOMPARE(v->currentId(), QStringLiteral("c2"));
        // The last row: the down button is gone, focus is back on the row.
        QCOMPARE(v->currentPart(), CategoryView::Part::Row);
    }

    void headerButtons()
    {
        Fixture f;
        QVERIFY(f.list->editButton()->isVisible());
        QVERIFY(!f.list->resetButton()->isVisible());
        int resets = 0;
        f.list->setOnReset([&] { ++resets; });
        QVERIFY(!f.list->resetButton()->isVisible()); // only while reordering
        f.list->editButton()->activate();
        QVERIFY(f.list->resetButton()->isVisible());
        f.list->resetButton()->activate();
        QCOMPARE(resets, 1);
        f.list->editButton()->activate();
        QVERIFY(!f.list->isReordering());
        QVERIFY(!f.list->resetButton()->isVisible());

        // Without a move callback there is no order editor at all.
        f.list->setOnMove({});
        QVERIFY(!f.list->editButton()->isVisible());
        f.list->setReordering(true);
        QVERIFY(!f.list->isReordering());
    }

    void refocusCounterBringsFocusBack()
    {
        Fixture f;
        ObservableCounter counter;
        f.list->setRefocusCounter(&counter);
        QTRY_VERIFY(f.view()->hasFocus());
        f.view()->setCurrent("c3");
        f.other->setFocus();
        QVERIFY(!f.view()->hasFocus());
        counter.increment();
        QTRY_VERIFY(f.view()->hasFocus());
        QCOMPARE(f.view()->currentId(), QStringLiteral("c2"));

        // A replaced counter is no longer listened to.
        ObservableCounter second;
        f.list->setRefocusCounter(&second);
        f.other->setFocus();
        counter.increment();
        QTest::qWait(20);
        QVERIFY(f.other->hasFocus());
        second.increment();
        QTRY_VERIFY(f.view()->hasFocus());
    }

    void sameRowsUpdateInPlace()
    {
        // Same ids and order: rows update in place (labels, counts) without moving the cursor.
        Fixture f;
        QTRY_VERIFY(f.view()->hasFocus());
        f.view()->setCurrent("c3");
        QList<CategoryItem> rows = rowsFor(f.order);
        rows[3].count = std::nullopt;
        f.list->setRows(rows, "c2");
        QCOMPARE(f.view()->currentId(), QStringLiteral("c3"));
        QCOMPARE(f.view()->rows()[3].count, std::nullopt);
        QCOMPARE(f.view()->rows()[0].count, std::optional<qsizetype>(2));
    }
};

QTEST_MAIN(TestBrowseCategoryList)
#include "tst_browse_category_list.moc"
