// The quit's fade, the viewer's and xm-play's: the music's level stepped
// down to 0, one level per FADE_STEP_MS, then the device left to play what
// was rendered meanwhile. Each level reaches only the blocks rendered after
// it, which are heard up to a ring (341 ms) later, while a stop drops
// whatever the device and the sound server still hold. So once level 0 is
// set, the device plays on until the first block rendered at level 0 is
// heard: the whole fade is heard, and the stop that follows cuts only
// silence. The wait is bounded (a stalled device must not hold the quit)
// and skipped when there was no fade.
#pragma once

#include <stdint.h>

constexpr uint32_t FADE_STEP_MS = 20;  // per volume level
// The longest the wait lasts: the ring's 341 ms, and as much again for a
// device whose thread a busy machine wakes late (SDL's disk driver has been
// seen to take 549 ms to play the ring). On a timeout the stop cuts the rest.
constexpr uint32_t FADE_HEARD_TIMEOUT_MS = 1000;

// Fades from level, the level last handed to player_set_volume, which it
// lowers to 0 step by step, and waits as above; the caller then stops the
// player. Runs on the thread that starts and stops the player.
void fade_out_heard(uint32_t& level);
