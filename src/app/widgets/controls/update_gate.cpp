#include "widgets/controls/update_gate.h"

ObservableInt* UpdateGate::playerOpen()
{
    // Deliberately never deleted: screens may still close while the application goes away.
    static ObservableInt* const counter = new ObservableInt;
    return counter;
}
