/*
 * Runs coroutines that no one awaits through runFor and runDetached and checks what becomes of
 * their result or failure. The helper tasks wait on a timer, then return or throw; a negative
 * delay skips the timer, so the task is over before the runner even receives it. The tests let the
 * event loop turn for longer than the delay and then look at a local variable set by the
 * continuation or the task.
 */
#include "services/task_runner.h"

#include <QCoro/QCoroTimer>
#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {

// A task that answers value after delayMs (at once when delayMs is negative) or fails.
QCoro::Task<int> answer(int value, int delayMs, bool fails)
{
    if (delayMs >= 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
    }
    if (fails)
        throw std::runtime_error("the server went away");
    co_return value;
}

QCoro::Task<> done(int delayMs, bool fails, bool* finished)
{
    // A failure in answer is thrown again here, so finished stays false.
    co_await answer(0, delayMs, fails);
    *finished = true;
}

const QRegularExpression kFailureLogged(QStringLiteral("an unawaited task failed: the server went away"));

} // namespace

class TestTaskRunner : public QObject
{
    Q_OBJECT

private slots:
    void continuationGetsTheResult_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("finished at once") << -1;
        QTest::newRow("finished later") << 20;
    }

    // A result that is already there is handed on before runFor returns: views rely on it to
    // show a cached list without a spinner in between.
    void continuationGetsTheResult()
    {
        QFETCH(int, delayMs);
        QObject context;
        std::optional<int> received;
        runFor(&context, answer(42, delayMs, false), [&](int value) { received = value; });
        // With -1 the value must be there already; with 20 it must not be, since the event loop
        // has not run yet.
        QCOMPARE(received.has_value(), delayMs < 0);
        QTRY_COMPARE(received, std::optional<int>(42));
    }

    void goneContextGetsNoContinuation()
    {
        auto context = std::make_unique<QObject>();
        bool called = false;
        runFor(context.get(), answer(1, 10, false), [&](int) { called = true; });
        // The context dies while the 10 ms timer is still running, so the task finishes without it
        // during the wait below.
        context.reset();
        QTest::qWait(60);
        QVERIFY(!called);
    }

    void failureIsLoggedAndSkipsTheContinuation_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::newRow("fails at once") << -1;
        QTest::newRow("fails later") << 10;
    }

    void failureIsLoggedAndSkipsTheContinuation()
    {
        QFETCH(int, delayMs);
        QObject context;
        bool called = false;
        // Announced before the task starts, because the task with delay -1 fails inside the call.
        // The test also fails if the warning never comes.
        QTest::ignoreMessage(QtWarningMsg, kFailureLogged);
        runFor(&context, answer(1, delayMs, true), [&](int) { called = true; });
        QTest::qWait(delayMs + 40);
        QVERIFY(!called);
    }

    void detachedTaskRunsAndLogsItsFailure_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }

    void detachedTaskRunsAndLogsItsFailure()
    {
        QFETCH(bool, fails);
        bool finished = false;
        if (fails)
            QTest::ignoreMessage(QtWarningMsg, kFailureLogged);
        // The task writes through the pointer after 10 ms, so finished has to outlive it; the 50
        // ms wait sees to that.
        runDetached(done(10, fails, &finished));
        QTest::qWait(50);
        QCOMPARE(finished, !fails);
    }
};

QTEST_GUILESS_MAIN(TestTaskRunner)
#include "tst_task_runner.moc"
