/*
 * Derives the TV layout from the platform in the state's identity and feeds that answer to the
 * bool overload of tabBarSpace.
 */
#include "screens/tv_layout.h"

#include "services/app_state.h"
#include "widgets/browse/browse_helpers.h"

bool isTvLayout(const AppState* state)
{
    return state && isTvPlatform(state->identity().platform());
}

int tabBarSpace(const AppState* state)
{
    return tabBarSpace(isTvLayout(state));
}
