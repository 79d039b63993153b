#include "widgets/paint/paint_pacer.h"

#include <QElapsedTimer>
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

void busy(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
    }
}

} // namespace

class TestPaintPacer : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        QStringList log;
        Canvas window{&log};
        PaintPacer pacer{4};
        bool show()
        {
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
        run(100);
        QCOMPARE(f.log, (QStringList{"timer", "paint"}));
        QCOMPARE(f.pacer.deferred(), 1);
    }

    void aShortTurnPaintsAtOnce()
    {
        Fixture f;
        QVERIFY(f.show());
        f.longTurn(0);
        run(100);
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
            busy(10);
            f.window.update();
        });
        worker.start();
        run(300);
        worker.stop();
        QVERIFY(turns >= 10);
        QVERIFY2(f.log.count("paint") >= turns / 2 - 1,
                 qPrintable(QStringLiteral("%1 paints in %2 turns").arg(f.log.count("paint")).arg(turns)));
    }

    void aClosedWindowIsLeftAlone()
    {
        QStringList log;
        PaintPacer pacer(4);
        {
            Canvas window(&log);
            pacer.watch(&window);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            run(50);
            QMetaObject::invokeMethod(&window, [&] { busy(20); window.update(); }, Qt::QueuedConnection);
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        run(20); // the waiting repaint finds no window
        QCOMPARE(pacer.deferred(), 1);
    }
};

QTEST_MAIN(TestPaintPacer)
#include "tst_paint_pacer.moc"
