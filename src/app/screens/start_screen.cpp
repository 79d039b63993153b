#include "screens/start_screen.h"

#include "screens/app_flow.h"
#include "services/app_state.h"

#include <QPointer>

StartScreen::StartScreen(AppContext context, QWidget* parent)
    : HomeScreen(context, parent)
{
    setObjectName(QStringLiteral("startScreen"));
}

void StartScreen::showEvent(QShowEvent* event)
{
    HomeScreen::showEvent(event);
    if (m_checkStarted || !context().state)
        return;
    m_checkStarted = true;
    runCheck();
}

QCoro::Task<> StartScreen::runCheck()
{
    QPointer<StartScreen> self(this);
    AppState* state = context().state;
    bool works = true;
    try {
        works = co_await state->currentWorks();
    } catch (const std::exception&) {
        // currentWorks answers every failure itself; anything else lets the user in.
        works = true;
    }
    if (!self)
        co_return;
    m_checkDone = true;
    if (!works && context().flow)
        context().flow->currentPlaylistFailed(this);
    emit checkFinished(works);
}
