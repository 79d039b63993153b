#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

// Keeps a long stretch of work on the UI thread from also painting the window. When a
// repaint of the window comes up after the UI thread has worked `budgetMs` since it last
// handled a timer or an input event (a page being built, a long list arriving), the repaint
// waits for the next timer turn: input and the timers already due run first, and the paint
// is a turn of its own instead of lengthening the stall. A repaint put off once is never put
// off again, so painting keeps up however busy the UI thread is. UI thread only.
class PaintPacer : public QObject
{
    Q_OBJECT

public:
    explicit PaintPacer(int budgetMs, QObject* parent = nullptr);
    ~PaintPacer() override;

    // Paces the repaints of this top-level window (one window per pacer).
    void watch(QWidget* window);
    int budgetMs() const { return m_budgetMs; }
    // How many repaints were put off so far.
    int deferred() const { return m_deferred; }

    // The clock the work of a turn is measured with, in milliseconds (a monotonic clock unless
    // set; tests drive their own).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintNow();

    int m_budgetMs;
    int m_deferred = 0;
    bool m_waiting = false;   // a repaint is put off until the timer
    bool m_releasing = false; // the repaint let through after waiting
    QPointer<QWidget> m_window;
    QElapsedTimer m_monotonic;
    Clock m_clock;
    qint64 m_servedAt = 0; // when a timer or an input event was last handled
    QTimer m_next;
};
