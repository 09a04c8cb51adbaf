// The player's control interface, as the project's own code includes it:
// the public header (start, stop, pause, resume, volume, jump, the queries,
// pull mode and the song's length) plus what only the project uses.
#pragma once

#include <stdint.h>

#include "orna/player.h"

// The master volume of each level 0..PLAYER_MAX_VOLUME_LEVEL (26 levels,
// 2 dB apart): entry 0 is 1, entry k = 32768 x 10^((k - 25) / 10) rounded,
// so the top level is unity (mixer.h's UNITY_VOLUME).
constexpr uint32_t VOLUME_LEVELS = PLAYER_MAX_VOLUME_LEVEL + 1;
extern const uint16_t volume_table[VOLUME_LEVELS];
