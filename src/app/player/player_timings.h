#pragma once

#include <chrono>

// How long the player's timers run. The defaults are the product's; tests shorten them.
struct PlayerTimings
{
    std::chrono::milliseconds overlayHide{5'000};       // the overlay hides after this long
    std::chrono::milliseconds saveEvery{10'000};        // periodic resume-position save
    std::chrono::milliseconds stallBeforeStart{45'000}; // buffering before the first position
    std::chrono::milliseconds stallAfterStart{15'000};  // buffering once the item has played
    // One step of the reconnection back-off: attempt n waits (2n + 2) steps, 2 to 10 s.
    std::chrono::milliseconds retryStep{1'000};
    std::chrono::milliseconds infoPoll{1'000};          // stream-info panel refresh
    std::chrono::milliseconds fade{200};                // overlay fade in and out
    // An open that has shown no picture after this long shows the buffering ring.
    std::chrono::milliseconds ringAfter{500};
    // A stream that plays without a picture (sound only) ends the wait for it this long
    // after it starts.
    std::chrono::milliseconds pictureGrace{2'000};
    // A typed channel number is taken this long after its last digit.
    std::chrono::milliseconds numberPause{1'500};
    // At the end of an episode with another after it, the card counts down this long before
    // the next one opens.
    std::chrono::milliseconds nextCountdown{10'000};
};
