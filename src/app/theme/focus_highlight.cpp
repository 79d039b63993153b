/*
 * Tracks whether the latest input was a touch, which decides if focus is shown. An
 * application-wide event filter classifies input and passes the result to setMode(), which signals
 * changes; the events still reach their targets.
 */
#include "theme/focus_highlight.h"

#include <QCoreApplication>
#include <QPointer>
#include <QInputDevice>
#include <QMouseEvent>
#include <QTouchEvent>

FocusHighlight::FocusHighlight(QObject* parent)
    : QObject(parent)
{
}

FocusHighlight* FocusHighlight::instance()
{
    static QPointer<FocusHighlight> self;
    // The application deletes its child, which clears the QPointer, so a later call makes a new
    // instance instead of returning a dangling one.
    if (!self) {
        auto* app = QCoreApplication::instance();
        self = new FocusHighlight(app);
        if (app)
            app->installEventFilter(self);
    }
    return self;
}

void FocusHighlight::setMode(Mode mode)
{
    // Mouse moves arrive in streams; this check limits the signal to real changes.
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged(mode);
}

bool FocusHighlight::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setMode(Mode::Traditional);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
        // Only widgets' own events, so one input is counted once (the window sees it too).
        if (!watched->isWidgetType())
            break;
        const auto* pointer = static_cast<QPointerEvent*>(event);
        const auto* device = pointer->pointingDevice();
        // Mouse events synthesized from a touch carry the touch screen as device, so they keep
        // Touch mode.
        const bool touch = device && device->type() == QInputDevice::DeviceType::TouchScreen;
        setMode(touch ? Mode::Touch : Mode::Traditional);
        break;
    }
    case QEvent::TouchBegin: {
        const auto* touch = static_cast<QTouchEvent*>(event);
        const auto* device = touch->pointingDevice();
        // Touch events from a trackpad leave the mode alone.
        if (!device || device->type() == QInputDevice::DeviceType::TouchScreen)
            setMode(Mode::Touch);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
