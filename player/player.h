// The player's control interface, as the project's own code includes it:
// the public header (start, stop, pause, resume, volume, jump, the queries,
// pull mode and the song's length) plus what only the project uses.
#pragma once

#include <stdint.h>

#include "orna/player.h"

// 26 levels: entry 0 is 1, entry k = 32768 x 10^((k - 25) / 10) rounded.
extern const uint16_t volume_table[26];
