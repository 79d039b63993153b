#pragma once

#include "screens/app_context.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class QWidget;

// Asks before the window closes while a download is being transferred: closing is held back
// and a dialog inside the window asks whether to close anyway (the transfer continues at the
// next start). "Exit" closes the window; "Cancel", Escape or Back keep it open. Without a
// running transfer the window closes at once. UI thread only.
class QuitGuard : public QObject
{
    Q_OBJECT

public:
    explicit QuitGuard(AppContext context, QObject* parent = nullptr);

    // Watches close requests of `window` (not owned).
    void watch(QWidget* window);
    bool asking() const { return m_asking; }

    // Whether a transfer is under way in the download manager.
    static bool transferRunning(const AppContext& context);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ask();

    AppContext m_context;
    QPointer<QWidget> m_window;
    bool m_asking = false;
    bool m_confirmed = false;
};
