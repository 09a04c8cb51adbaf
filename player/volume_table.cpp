// The master-volume levels (player.h): entry 0 is 1 (silence after the
// output shift), 2 dB apart up to unity at the top level. Plain data, so the
// headless tools share it with the player.
#include "player/player.h"

const uint16_t volume_table[VOLUME_LEVELS] = {
    1,    130,  164,  207,  260,  328,  413,  519,   654,   823,   1036,  1305,  1642,
    2068, 2603, 3277, 4125, 5193, 6538, 8231, 10362, 13045, 16423, 20675, 26029, 32768,
};
