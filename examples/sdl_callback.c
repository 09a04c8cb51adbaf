/* sdl-callback MODULE.xm [SECONDS]: plays a module through the program's
 * own SDL2 audio device; its callback pulls the frames with player_read. */
#include <SDL.h>
#include <orna/player.h>
#include <stdio.h>
#include <stdlib.h>

static SDL_atomic_t ended;

static void SDLCALL feed(void* user, Uint8* stream, int bytes) {
    (void)user;
    uint32_t frames = player_read((int16_t*)stream, (uint32_t)bytes / 4);
    if (frames < (uint32_t)bytes / 4) SDL_AtomicSet(&ended, 1);  /* short: the song ended */
    SDL_memset(stream + 4 * frames, 0, (size_t)bytes - 4 * frames);
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: sdl-callback MODULE.xm [SECONDS]\n");
        return 2;
    }
    if (!player_start(argv[1], 0, PLAY_FROM_FILE | PLAY_NO_DEVICE | PLAY_NO_LOOP)) {
        fprintf(stderr, "sdl-callback: %s is not a loadable XM module\n", argv[1]);
        return 1;
    }
    SDL_AudioSpec want, have;
    SDL_zero(want);
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = feed;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return fprintf(stderr, "sdl-callback: %s\n", SDL_GetError()), 1;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (device == 0) return fprintf(stderr, "sdl-callback: %s\n", SDL_GetError()), 1;
    SDL_PauseAudioDevice(device, 0);
    int ms = argc > 2 ? 1000 * atoi(argv[2]) : 600000;
    for (; ms > 0 && !SDL_AtomicGet(&ended); ms -= 50) SDL_Delay(50);
    SDL_CloseAudioDevice(device);  /* the callback has stopped: now the player may stop */
    player_stop();
    SDL_Quit();
    printf("sdl-callback: done\n");
    return 0;
}
