/*
 * Steps the caller's volume level down to 0 and leaves it at 0 for the caller.
 */
#include "viewer/quit_fade.h"

#include "orna/player.h"
#include "platform/win32.h"

void fade_out_heard(uint32_t& level) {
    // Taken before the loop zeroes level, so starting at 0 skips the wait.
    const bool fading = level > 0;
    while (level > 0) {
        // Pre-decrement: from 3 this sets 2, 1 and 0, sleeping 20 ms after each.
        player_set_volume(--level);
        Sleep(FADE_STEP_MS);
    }
    if (fading) player_wait_volume_heard(FADE_HEARD_TIMEOUT_MS);
}
