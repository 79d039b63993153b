/*
 * Runs one check of the current playlist, begun by the first show event that finds a state, and
 * tells the app flow about a failure before announcing the end of the check.
 */
#include "screens/start_screen.h"

#include "screens/app_flow.h"
#include "services/app_state.h"
#include "services/task_runner.h"

#include <exception>

StartScreen::StartScreen(AppContext context, QWidget* parent)
    : HomeScreen(context, parent)
{
    setObjectName(QStringLiteral("startScreen"));
}

void StartScreen::showEvent(QShowEvent* event)
{
    HomeScreen::showEvent(event);
    // Showing the screen again, for instance after returning to it, does not repeat the check.
    if (m_checkStarted || !context().state)
        return;
    m_checkStarted = true;
    runCheck();
}

namespace {

QCoro::Task<bool> currentWorks(AppState* state)
{
    try {
        co_return co_await state->currentWorks();
    } catch (const std::exception&) {
        // currentWorks answers every failure itself; anything else lets the user in.
        co_return true;
    }
}

} // namespace

void StartScreen::runCheck()
{
    runFor(this, currentWorks(context().state), [this](bool works) {
        // Set before the signal, so a receiver of checkFinished already sees checkDone() as true.
        m_checkDone = true;
        if (!works && context().flow)
            context().flow->currentPlaylistFailed(this);
        emit checkFinished(works);
    });
}
