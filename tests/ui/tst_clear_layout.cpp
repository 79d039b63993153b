// Clearing a layout: what each disposal does to the widgets at once and after the event loop
// has run, that nested layouts and spacers go with their items, and that kept widgets stay.
#include "widgets/controls/clear_layout.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

// Makes the enum usable as a column of Qt Test data.
Q_DECLARE_METATYPE(LayoutDisposal)

class TestClearLayout : public QObject
{
    Q_OBJECT

private slots:
    // goneAtOnce is compared right after the call, goneLater after the deferred deletes have run.
    // The last three columns describe a label that is still there, so they are not looked at for
    // Delete.
    void disposal_data()
    {
        QTest::addColumn<LayoutDisposal>("disposal");
        QTest::addColumn<bool>("goneAtOnce");
        QTest::addColumn<bool>("goneLater");
        QTest::addColumn<bool>("hiddenAtOnce");
        QTest::addColumn<bool>("unnamedAtOnce");
        QTest::addColumn<bool>("detachedAtOnce");
        QTest::newRow("keep") << LayoutDisposal::Keep << false << false << false << false << false;
        QTest::newRow("delete") << LayoutDisposal::Delete << true << true << false << false << false;
        QTest::newRow("delete later") << LayoutDisposal::DeleteLater << false << true << false << false << false;
        QTest::newRow("hide, delete later") << LayoutDisposal::HideThenDeleteLater << false << true << true << false << false;
        QTest::newRow("unname, delete later") << LayoutDisposal::UnnameThenDeleteLater << false << true << false << true << false;
        // Taking a widget from its parent also hides it, so this row expects both.
        QTest::newRow("detach, delete later") << LayoutDisposal::DetachThenDeleteLater << false << true << true << false << true;
    }

    void disposal()
    {
        QFETCH(LayoutDisposal, disposal);
        QFETCH(bool, goneAtOnce);
        QFETCH(bool, goneLater);
        QFETCH(bool, hiddenAtOnce);
        QFETCH(bool, unnamedAtOnce);
        QFETCH(bool, detachedAtOnce);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        auto* row = new QHBoxLayout;
        auto* inRow = new QLabel(QStringLiteral("in a nested row"), &host);
        row->addWidget(inRow);
        // A QPointer turns null when its label is deleted, which is how the test sees the moment
        // of deletion.
        QPointer<QLabel> first = new QLabel(QStringLiteral("first"), &host);
        QPointer<QLabel> second = new QLabel(QStringLiteral("second"), &host);
        QPointer<QLabel> kept = new QLabel(QStringLiteral("kept"), &host);
        for (QLabel* label : {first.data(), second.data(), kept.data()}) {
            label->setObjectName(label->text());
            column->addWidget(label);
        }
        column->addLayout(row);
        column->addStretch(1);
        host.show();
        // The labels must have been shown first; otherwise isHidden() would be true without the
        // clearing having hidden them.
        QVERIFY(QTest::qWaitForWindowExposed(&host));

        clearLayout(column, disposal, {kept});

        QCOMPARE(column->count(), 0);
        for (const QPointer<QLabel>& label : {first, second}) {
            QCOMPARE(label.isNull(), goneAtOnce);
            if (!label)
                continue;
            QCOMPARE(label->isHidden(), hiddenAtOnce);
            QCOMPARE(label->objectName().isEmpty(), unnamedAtOnce);
            QCOMPARE(label->parentWidget() == nullptr, detachedAtOnce);
            // A label waiting for its deletion is still found by name in the host, unless it lost
            // the name or the parent. Code that looks up a rebuilt widget by name could get the
            // old one.
            QCOMPARE(host.findChild<QLabel*>(QStringLiteral("first")) == first, !unnamedAtOnce && !detachedAtOnce);
        }
        // Runs the deletions asked for by deleteLater() without a return to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(first.isNull(), goneLater);
        QCOMPARE(second.isNull(), goneLater);
        // Kept widgets and the widgets of a nested layout are not the clearing's to dispose of.
        QVERIFY(kept);
        QCOMPARE(kept->parentWidget(), &host);
        QVERIFY(kept->isVisible());
        QCOMPARE(kept->objectName(), QStringLiteral("kept"));
        QCOMPARE(inRow->parentWidget(), &host);
        // The nested layout itself is gone, while its label, a child of the host, stays.
        QVERIFY(!column->findChild<QHBoxLayout*>());
    }
};

QTEST_MAIN(TestClearLayout)
#include "tst_clear_layout.moc"
