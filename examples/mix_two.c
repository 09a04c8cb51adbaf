/* mix-two A.xm B.xm | aplay -f cd: twenty seconds fading from A into B (44100 Hz stereo on stdout). */
#include <orna/song.h>
#include <stdio.h>
int main(int argc, char** argv) {
    OrnaSong* a = orna_song_open_file(argc > 2 ? argv[1] : "", 44100, 0, NULL);
    OrnaSong* b = orna_song_open_file(argc > 2 ? argv[2] : "", 44100, 0, NULL);
    int16_t x[2048], y[2048];
    for (long n = 0, end = 20 * 44100L; a && b && n < end; n += 1024) {
        orna_song_read(a, x, 1024), orna_song_read(b, y, 1024);  /* songs loop: always 1024 */
        for (int i = 0; i < 2048; i++) x[i] = (int16_t)((x[i] * (end - n) + y[i] * n) / end);
        fwrite(x, 4, 1024, stdout);
    }
    return orna_song_close(a), orna_song_close(b), a && b ? 0 : 1;
}
