#include "widgets/paint/paint_pacer.h"

#include <QEventLoop>
#include <QPainter>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// A window that notes each paint in a shared log.
class Canvas : public QWidget
{
public:
    explicit Canvas(QStringList* log) : m_log(log) { resize(120, 80); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::darkCyan);
        m_log->append(QStringLiteral("paint"));
    }

private:
    QStringList* m_log;
};

// Runs the event loop as the program does, waiting for events, for `ms`.
void run(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestPaintPacer : public QObject
{
    Q_OBJECT

private:
    // The pacer measures work on a clock of the test's own: a turn "works" by moving it on, so
    // how loaded the machine is changes nothing.
    struct Fixture
    {
        QStringList log;
        Canvas window{&log};
        PaintPacer pacer{4};
        qint64 now = 0;
        void busy(int ms) { now += ms; }
        bool show()
        {
            pacer.setClock([this] { return now; });
            pacer.watch(&window);
            window.show();
            if (!QTest::qWaitForWindowExposed(&window))
                return false;
            run(50);
            log.clear();
            return true;
        }
        // One turn of the event loop that works `ms`, asks for a repaint at its end and has
        // a timer fall due meanwhile (as a key press or a ticking clock would).
        void longTurn(int ms)
        {
            QMetaObject::invokeMethod(
                &window,
                [this, ms] {
                    auto* due = new QTimer(&window);
                    due->setSingleShot(true);
                    QObject::connect(due, &QTimer::timeout, &window, [this, due] {
                        log.append(QStringLiteral("timer"));
                        due->deleteLater();
                    });
                    due->start(0);
                    busy(ms);
                    window.update();
                },
                Qt::QueuedConnection);
        }
    };

private slots:
    void aLongTurnPaintsOnTheNextOne()
    {
        Fixture f;
        QVERIFY(f.show());
        f.longTurn(20);
        QTRY_VERIFY(f.log.contains("paint"));
        QCOMPARE(f.log, (QStringList{"timer", "paint"}));
        QCOMPARE(f.pacer.deferred(), 1);
    }

    void aShortTurnPaintsAtOnce()
    {
        Fixture f;
        QVERIFY(f.show());
        // Just under the budget.
        f.longTurn(3);
        QTRY_VERIFY(f.log.contains("paint") && f.log.contains("timer"));
        QCOMPARE(f.log.count("paint"), 1);
        QCOMPARE(f.pacer.deferred(), 0);
    }

    // Busy turn after busy turn: a repaint waits one turn at most.
    void aRepaintWaitsOnceOnly()
    {
        Fixture f;
        QVERIFY(f.show());
        int turns = 0;
        QTimer worker;
        worker.setInterval(0);
        QObject::connect(&worker, &QTimer::timeout, &f.window, [&] {
            ++turns;
            f.busy(10);
            f.window.update();
        });
        worker.start();
        QTRY_VERIFY(turns >= 20);
        worker.stop();
        QVERIFY2(f.log.count("paint") >= turns / 2 - 1,
                 qPrintable(QStringLiteral("%1 paints in %2 turns").arg(f.log.count("paint")).arg(turns)));
    }

    void aClosedWindowIsLeftAlone()
    {
        QStringList log;
        PaintPacer pacer(4);
        qint64 now = 0;
        pacer.setClock([&] { return now; });
        {
            Canvas window(&log);
            pacer.watch(&window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            run(50);
            QMetaObject::invokeMethod(&window, [&] { now += 20; window.update(); }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        run(20); // the waiting repaint finds no window
        QCOMPARE(pacer.deferred(), 1);
    }
};

QTEST_MAIN(TestPaintPacer)
#include "tst_paint_pacer.moc"
