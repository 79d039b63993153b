#include "widgets/paint/paint_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

PaintPacer::PaintPacer(int budgetMs, QObject* parent)
    : QObject(parent)
    , m_budgetMs(budgetMs)
{
    // A zero-time timer, not a posted call: posted calls run in the same batch of posted
    // events as the repaint, a timer only once the event loop has looked at input and timers.
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &PaintPacer::paintNow);
    m_monotonic.start();
    m_clock = [this] { return m_monotonic.elapsed(); };
    m_servedAt = m_clock();
    // Sees every event of the UI thread: which of them are timers and input tells when the
    // event loop last served them.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

PaintPacer::~PaintPacer()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void PaintPacer::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_servedAt = m_clock();
}

void PaintPacer::watch(QWidget* window)
{
    m_window = window;
    m_releasing = false;
}

bool PaintPacer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Timer:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
        m_servedAt = m_clock();
        return false;
    case QEvent::UpdateRequest:
        break;
    default:
        return false;
    }
    if (!m_window || watched != m_window)
        return false;
    if (m_releasing) {
        m_releasing = false;
        return false;
    }
    if (m_waiting)
        return true; // the repaint already waiting covers this one
    if (m_clock() - m_servedAt >= m_budgetMs) {
        m_waiting = true;
        ++m_deferred;
        m_next.start();
        return true;
    }
    return false;
}

void PaintPacer::paintNow()
{
    m_waiting = false;
    if (!m_window)
        return;
    // The same request the window's repaint manager would have sent; it goes through once
    // more, unpaced.
    m_releasing = true;
    QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}
