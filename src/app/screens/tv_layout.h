#pragma once

class AppState;

// Layout decisions that follow the device the state identifies. UI thread only.

// The TV layout is taken only on the "androidtv" platform; false without a state.
bool isTvLayout(const AppState* state);
// Height to keep free at the bottom for the shell's tab bar: 0 in the TV layout, else 76.
int tabBarSpace(const AppState* state);
