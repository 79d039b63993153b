#pragma once

class QKeyEvent;

// Key activation as the list and grid views do it: a key acts on its release, and only when
// the view saw its press, not auto-repeated (a remote's OK key repeats; a key pressed in
// another widget and released here does nothing). Losing the focus forgets the press.
// One per view, fed from its key and focus handlers. UI thread only.
class KeyActivation
{
public:
    // Enter, Return, Select (the remote's OK) and Space.
    static bool isActivationKey(int key);

    // From keyPressEvent, for a key the view acts on: remembers a first press, accepts the event.
    void press(QKeyEvent* event);
    // From keyReleaseEvent, for such a key: accepts the event; true when the release ends the
    // remembered press of the same key (the view acts then).
    bool release(QKeyEvent* event);
    // From focusOutEvent.
    void reset() { m_pressedKey = 0; }

private:
    int m_pressedKey = 0;
};
