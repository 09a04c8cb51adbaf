/* song-wav MODULE.xm OUT.wav [RATE [PASSES]]: a module into a WAV file at any
 * rate (44100 unless given), played PASSES times (1 unless given) and ended
 * at the last pass's last frame; prints the module's facts. An OrnaSong
 * renders into this program's buffer: no device, no thread. */
#include <orna/song.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void put(unsigned char* p, uint32_t value, int bytes) {
    for (int k = 0; k < bytes; k++) p[k] = (unsigned char)(value >> (8 * k));
}

int main(int argc, char** argv) {
    static int16_t frames[4096 * 2];
    static unsigned char bytes[sizeof frames];
    unsigned char h[44];
    OrnaError error;
    OrnaSongInfo info;
    if (argc < 3) {
        fprintf(stderr, "usage: song-wav MODULE.xm OUT.wav [RATE [PASSES]]\n");
        return 2;
    }
    uint32_t rate = argc > 3 ? (uint32_t)strtoul(argv[3], NULL, 10) : 44100;
    OrnaSong* song = orna_song_open_file(argv[1], rate, 0, &error);
    if (!song) {
        fprintf(stderr, "song-wav: %s: %s\n", argv[1], error.message);
        return 1;
    }
    orna_song_play_passes(song, argc > 4 ? (uint32_t)strtoul(argv[4], NULL, 10) : 1);
    orna_song_get_info(song, &info);
    printf("\"%s\" (%s), %u channels, %u instruments, at %u Hz\n", info.title, info.tracker,
           (unsigned)info.channels, (unsigned)info.instruments, (unsigned)info.rate);
    FILE* out = fopen(argv[2], "wb");
    if (!out) return perror(argv[2]), orna_song_close(song), 1;
    uint32_t written = 0, got;
    fseek(out, sizeof h, SEEK_SET);
    while ((got = orna_song_read(song, frames, 4096)) > 0) {  /* fewer, then 0, at the end */
        for (uint32_t k = 0; k < 2 * got; k++) put(bytes + 2 * k, (uint16_t)frames[k], 2);
        fwrite(bytes, 4, got, out);
        written += got;
    }
    orna_song_close(song);
    memcpy(h, "RIFF", 4), put(h + 4, 36 + 4 * written, 4), memcpy(h + 8, "WAVEfmt ", 8);
    put(h + 16, 16, 4), put(h + 20, 1, 2), put(h + 22, 2, 2), put(h + 24, rate, 4);
    put(h + 28, 4 * rate, 4), put(h + 32, 4, 2), put(h + 34, 16, 2), memcpy(h + 36, "data", 4);
    put(h + 40, 4 * written, 4);
    fseek(out, 0, SEEK_SET);
    fwrite(h, 1, sizeof h, out);
    return fclose(out) == 0 ? 0 : 1;
}
