/* crossfade FIRST.xm SECOND.xm [SECONDS]: two modules in one SDL2 audio
 * callback, at the rate the device runs at: the first plays, then fades
 * into the second over four seconds, starting after SECONDS (8 unless
 * given); Enter ends. Each song is a value of its own: both render in the
 * callback's thread, one after the other. */
#include <SDL.h>
#include <orna/song.h>
#include <stdio.h>
#include <stdlib.h>

static OrnaSong* songs[2];
static int16_t buffers[2][4096 * 2];
static uint64_t played, fade_start, fade_frames;  /* frames at the device's rate */

static void SDLCALL feed(void* user, Uint8* stream, int bytes) {
    int16_t* out = (int16_t*)stream;
    (void)user;
    for (uint32_t left = (uint32_t)bytes / 4; left > 0;) {
        uint32_t n = left < 4096 ? left : 4096;
        for (int s = 0; s < 2; s++) {  /* a song that ended gives silence */
            uint32_t got = orna_song_read(songs[s], buffers[s], n);
            SDL_memset(buffers[s] + 2 * got, 0, 4 * (size_t)(n - got));
        }
        for (uint32_t k = 0; k < n; k++, played++) {
            /* the second song's share, 0..256, grows linearly during the fade */
            int64_t share = played < fade_start ? 0 : (int64_t)((played - fade_start) * 256 / fade_frames);
            if (share > 256) share = 256;
            for (int c = 0; c < 2; c++)
                out[2 * k + c] = (int16_t)((buffers[0][2 * k + c] * (256 - share) + buffers[1][2 * k + c] * share) / 256);
        }
        out += 2 * n, left -= n;
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: crossfade FIRST.xm SECOND.xm [SECONDS]\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return fprintf(stderr, "crossfade: %s\n", SDL_GetError()), 1;
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 44100, want.format = AUDIO_S16SYS, want.channels = 2, want.samples = 1024, want.callback = feed;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) return fprintf(stderr, "crossfade: %s\n", SDL_GetError()), 1;
    for (int s = 0; s < 2; s++) {
        OrnaError error;
        songs[s] = orna_song_open_file(argv[1 + s], (uint32_t)have.freq, 0, &error);
        if (!songs[s]) return fprintf(stderr, "crossfade: %s: %s\n", argv[1 + s], error.message), 1;
    }
    fade_start = (uint64_t)(argc > 3 ? atoi(argv[3]) : 8) * (uint64_t)have.freq;
    fade_frames = 4 * (uint64_t)have.freq;
    printf("crossfade: at %d Hz; Enter ends\n", have.freq);
    SDL_PauseAudioDevice(device, 0);
    getchar();
    SDL_CloseAudioDevice(device);  /* the callback has stopped: now the songs may go */
    orna_song_close(songs[0]), orna_song_close(songs[1]);
    SDL_Quit();
    return 0;
}
