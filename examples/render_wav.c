/* render-wav MODULE.xm OUT.wav [LEVEL]: one pass of a module into a WAV
 * file, pulled with player_read: no sound device and no thread. */
#include <orna/player.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Stores value's low bytes least significant first, as WAV fields need; for example 48000 with 4
   bytes gives 0x80, 0xBB, 0x00, 0x00. */
static void put(unsigned char* p, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; k++) p[k] = (unsigned char)(value >> (8 * k));
}

int main(int argc, char** argv) {
    static int16_t frames[4096 * 2];
    static unsigned char bytes[sizeof frames];
    unsigned char h[44];
    PlayerSongLength length;
    if (argc < 3) {
        fprintf(stderr, "usage: render-wav MODULE.xm OUT.wav [LEVEL]\n");
        return 2;
    }
    /* The level applies to blocks rendered from here on; above 25 plays at 25, and a non-number
       gives 0, which is silence. */
    if (argc > 3) player_set_volume((uint32_t)atoi(argv[3]));
    /* Without PLAY_MEASURE player_get_length returns 0, and pass_frames is what limits the file to
       one pass. */
    if (!player_start(argv[1], 0, PLAY_FROM_FILE | PLAY_NO_DEVICE | PLAY_MEASURE) || !player_get_length(&length)) {
        fprintf(stderr, "render-wav: %s is not a loadable XM module\n", argv[1]);
        return 1;
    }
    FILE* out = fopen(argv[2], "wb");
    if (!out) return perror(argv[2]), 1;
    uint32_t written = 0, got = 1;
    /* Leaves room for the header, which is written last, once the data size is known. */
    fseek(out, sizeof h, SEEK_SET);
    while (written < length.pass_frames && got > 0) {  /* got is 0 once a song ends */
        uint32_t want = length.pass_frames - written < 4096 ? length.pass_frames - written : 4096;
        got = player_read(frames, want);
        /* The uint16_t cast keeps a negative sample's two's-complement bits. */
        for (uint32_t k = 0; k < 2 * got; k++) put(bytes + 2 * k, (uint16_t)frames[k], 2);
        fwrite(bytes, 4, got, out);
        written += got;
    }
    player_stop();
    /* The RIFF size counts everything after its own field: 36 header bytes plus the data. */
    memcpy(h, "RIFF", 4), put(h + 4, 36 + 4 * written, 4), memcpy(h + 8, "WAVEfmt ", 8);
    /* The rate is 48000 because the player always outputs that; 48000 frames times 4 bytes gives
       the 192000 byte rate. */
    put(h + 16, 16, 4), put(h + 20, 1, 2), put(h + 22, 2, 2), put(h + 24, 48000, 4);
    put(h + 28, 192000, 4), put(h + 32, 4, 2), put(h + 34, 16, 2), memcpy(h + 36, "data", 4);
    put(h + 40, 4 * written, 4);
    fseek(out, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, out);
    return fclose(out) == 0 ? 0 : 1;
}
