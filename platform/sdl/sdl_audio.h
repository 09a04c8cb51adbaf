// The SDL audio functions the wave-out calls. The programs that link SDL
// (the viewer, the tools) call them directly. The player library is built
// with ORNA_SDL_AT_RUN_TIME: a program that never opens a device must not
// need SDL, so the library finds these functions in the SDL2 shared library
// when the first device opens, and the names below stand for the pointers.
#pragma once

#include <SDL.h>

#ifdef ORNA_SDL_AT_RUN_TIME
struct SdlAudioApi {
    decltype(&::SDL_InitSubSystem) init_subsystem;
    decltype(&::SDL_QuitSubSystem) quit_subsystem;
    decltype(&::SDL_OpenAudioDevice) open_audio_device;
    decltype(&::SDL_CloseAudioDevice) close_audio_device;
    decltype(&::SDL_PauseAudioDevice) pause_audio_device;
    decltype(&::SDL_LockAudioDevice) lock_audio_device;
    decltype(&::SDL_UnlockAudioDevice) unlock_audio_device;
    decltype(&::SDL_GetCurrentAudioDriver) get_current_audio_driver;
};
extern SdlAudioApi sdl_audio_api;

// Loads SDL2 and its audio functions the first time; true once they are
// all there. Called by waveOutOpen, on the application's thread.
bool sdl_audio_load();

#define SDL_InitSubSystem (*sdl_audio_api.init_subsystem)
#define SDL_QuitSubSystem (*sdl_audio_api.quit_subsystem)
#define SDL_OpenAudioDevice (*sdl_audio_api.open_audio_device)
#define SDL_CloseAudioDevice (*sdl_audio_api.close_audio_device)
#define SDL_PauseAudioDevice (*sdl_audio_api.pause_audio_device)
#define SDL_LockAudioDevice (*sdl_audio_api.lock_audio_device)
#define SDL_UnlockAudioDevice (*sdl_audio_api.unlock_audio_device)
#define SDL_GetCurrentAudioDriver (*sdl_audio_api.get_current_audio_driver)
#else
inline bool sdl_audio_load() { return true; }
#endif
