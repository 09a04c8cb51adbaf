/* play MODULE.xm: plays a module on the sound device until Enter.
 * The player's own thread feeds the device; this thread only waits. */
#include <orna/player.h>
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: play MODULE.xm\n");
        return 2;
    }
    player_set_volume(20);
    if (!player_start(argv[1], 0, PLAY_FROM_FILE)) {
        fprintf(stderr, "play: cannot play %s\n", argv[1]);
        return 1;
    }
    printf("playing %s; Enter stops\n", argv[1]);
    getchar();
    printf("stopped at order %u, row %u, after %u ms\n", (unsigned)(player_get_position() >> 16),
           (unsigned)(player_get_position() & 0xFFFF), (unsigned)player_get_time());
    player_stop();
    return 0;
}
