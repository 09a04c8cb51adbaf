// Waveform-audio output of the layer over SDL2 audio.
//
// One device plays one header: from waveOutWrite the SDL callback copies the
// header's bytes to SDL, round and round for a looping header
// (WHDR_BEGINLOOP | WHDR_ENDLOOP) and once for any other, until waveOutReset.
// The byte position (TIME_BYTES) is what has been heard, as near as SDL2
// lets us tell: SDL has no latency query, so it is the count of bytes the
// callback has handed to SDL, less what SDL and the sound server may still
// hold of them (unheard_bytes): nothing for the disk and dummy drivers, which
// write (or drop) a buffer as they take it; two SDL buffers for the others
// (PulseAudio and PipeWire keep a target of about one buffer queued for a
// stream like ours, ALSA two periods of one buffer each), with the time
// since the last buffer added at the rate (waveOutGetPosition). Every counted byte
// has been read from the header: the count is stored with release order
// after the bytes were read, so a writer that sees the position past a
// stretch of the buffer may overwrite it.
// The other way round, each position query publishes the caller's earlier
// writes (release), and the callback takes them up (acquire) before it
// reads: a stretch written before a query is seen whole when it is played.
// The player's mixing thread queries between rendering a block and the
// device's next pass over it.
// Before waveOutWrite and after waveOutReset the device plays silence.
//
// Each open device holds the SDL audio subsystem (SDL_InitSubSystem /
// SDL_QuitSubSystem count their users), so the window layer may start and
// stop video on its own. SDL_AUDIODRIVER chooses the driver as usual; the
// disk and dummy drivers serve headless runs. A device is plain C memory,
// so that the player library built on this file needs no C++ runtime.
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>
#include <new>

#include "platform/layer/winmm.h"
#include "platform/posix/real_time.h"
#include "platform/sdl/sdl_audio.h"
#include "platform/window/wave_rules.h"

#ifdef ORNA_SDL_AT_RUN_TIME
#include <dlfcn.h>

#include <type_traits>

SdlAudioApi sdl_audio_api;

bool sdl_audio_load() {
    static bool loaded = false;
    if (loaded) return true;
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;  // kept open for the life of the process
    SdlAudioApi api;
    bool all = true;
    const auto find = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<typename std::remove_reference<decltype(pointer)>::type>(dlsym(library, name));
        all = all && pointer != nullptr;
    };
    find(api.init_subsystem, "SDL_InitSubSystem");
    find(api.quit_subsystem, "SDL_QuitSubSystem");
    find(api.open_audio_device, "SDL_OpenAudioDevice");
    find(api.close_audio_device, "SDL_CloseAudioDevice");
    find(api.pause_audio_device, "SDL_PauseAudioDevice");
    find(api.lock_audio_device, "SDL_LockAudioDevice");
    find(api.unlock_audio_device, "SDL_UnlockAudioDevice");
    find(api.get_current_audio_driver, "SDL_GetCurrentAudioDriver");
    if (!all) return false;
    sdl_audio_api = api;
    loaded = true;
    return true;
}
#endif

namespace {

uint64_t now_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

struct WaveDevice {
    SDL_AudioDeviceID id;
    // The header being played, as copied at waveOutWrite; null = silence.
    // Written under the SDL device lock, read by the callback.
    const uint8_t* data;
    uint32_t length;
    bool looping;
    uint32_t offset;                   // next byte of data to play (callback only)
    bool raise_pending;                // the callback's thread is yet to ask for real time (callback only)
    uint32_t unheard_bytes;            // of those handed to SDL, how many may not be heard yet
    uint32_t buffer_bytes;             // one SDL buffer
    uint32_t bytes_per_second;
    // The three counts change together, under count_version: odd while a
    // writer (the callback, or a write or reset under the device lock)
    // changes them, one more when it is done. A position query takes them
    // only as one consistent set; from a mixed one (a count of one buffer
    // with the time of the next) the position could go back by a buffer.
    std::atomic<uint32_t> count_version;
    std::atomic<uint64_t> played;      // bytes of the header handed to SDL since waveOutWrite
    std::atomic<uint64_t> handed;      // all bytes handed to SDL since then, the silence after a
                                       //   header that ended included
    std::atomic<uint64_t> handed_ns;   // when the callback last handed a buffer (monotonic clock)
    std::atomic<uint32_t> queries;     // position queries so far: publishes the writer's bytes
};

std::atomic<void (*)(const void*, DWORD)> capture_sink{nullptr};

// The counts' writers: the callback, and waveOutWrite and waveOutReset under
// the device lock, so one at a time.
void begin_count_change(WaveDevice* device) {
    device->count_version.store(device->count_version.load(std::memory_order_relaxed) + 1,
                                std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void end_count_change(WaveDevice* device) {
    device->count_version.store(device->count_version.load(std::memory_order_relaxed) + 1,
                                std::memory_order_release);
}

struct Counts {
    uint64_t played, handed, handed_ns;
};

// A consistent set, read again while a writer is at work (the callback's
// change takes a few instructions).
Counts read_counts(WaveDevice* device) {
    for (;;) {
        const uint32_t before = device->count_version.load(std::memory_order_acquire);
        Counts counts;
        counts.played = device->played.load(std::memory_order_relaxed);
        counts.handed = device->handed.load(std::memory_order_relaxed);
        counts.handed_ns = device->handed_ns.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && device->count_version.load(std::memory_order_relaxed) == before) return counts;
    }
}

// SDL calls back on a thread of its own, which it raises only to the best
// ordinary priority (nice -20 where allowed). On a busy machine such a thread
// was seen to wake up 100 to 500 ms late, long enough for a sound server to
// run out of what it holds for us, while real-time threads kept within a few
// milliseconds. Where the system allows it, the thread takes real-time
// round-robin scheduling one step above the player's mixing thread, whose
// blocks it must never wait behind (its own work is a copy); refused, it
// stays as SDL set it. The disk and dummy drivers keep no time with a
// listener, and their threads stay as they are.
void raise_callback_thread() {
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_min(SCHED_RR) + DEVICE_CALLBACK_RR_STEP;
    pthread_setschedparam(pthread_self(), SCHED_RR, &parameters);
}

void SDLCALL play_callback(void* user, Uint8* stream, int length) {
    WaveDevice* device = static_cast<WaveDevice*>(user);
    if (device->raise_pending) {
        device->raise_pending = false;
        raise_callback_thread();
    }
    device->queries.load(std::memory_order_acquire);
    uint32_t done = 0;
    const uint32_t wanted = static_cast<uint32_t>(length);
    while (device->data != nullptr && done < wanted) {
        uint32_t n = device->length - device->offset;
        if (n > wanted - done) n = wanted - done;
        memcpy(stream + done, device->data + device->offset, n);
        done += n;
        device->offset += n;
        if (device->offset == device->length) {
            device->offset = 0;
            if (!device->looping) device->data = nullptr;
        }
    }
    memset(stream + done, 0, wanted - done);
    if (void (*sink)(const void*, DWORD) = capture_sink.load(std::memory_order_acquire)) sink(stream, done);
    const uint64_t now = now_ns();
    begin_count_change(device);
    device->played.store(device->played.load(std::memory_order_relaxed) + done, std::memory_order_relaxed);
    device->handed_ns.store(now, std::memory_order_relaxed);
    device->handed.store(device->handed.load(std::memory_order_relaxed) + wanted, std::memory_order_relaxed);
    end_count_change(device);  // release: the bytes counted have been read
}

void free_device(WaveDevice* device) {
    device->~WaveDevice();
    free(device);
}

WaveDevice* wave_device(HWAVEOUT handle) {
    return reinterpret_cast<WaveDevice*>(handle);
}

}  // namespace

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR, DWORD_PTR,
                            DWORD) {
    const MMRESULT allowed = wave_open_allowed(phwo, uDeviceID, pwfx, WAVE_ANY_RATE);
    if (allowed != MMSYSERR_NOERROR) return allowed;
    if (!sdl_audio_load() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return MMSYSERR_NODRIVER;
    // The disk and dummy drivers take a buffer as they play it; the others
    // hand it to a sound server or ALSA, which hold more.
    const char* driver = SDL_GetCurrentAudioDriver();
    const bool immediate = driver != nullptr && (strcmp(driver, "disk") == 0 || strcmp(driver, "dummy") == 0);
    void* memory = calloc(1, sizeof(WaveDevice));
    if (memory == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_NOMEM;
    }
    WaveDevice* device = new (memory) WaveDevice();
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(pwfx->nSamplesPerSec);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = static_cast<Uint8>(pwfx->nChannels);
    // Through a server or ALSA, four ring blocks (85 ms): a sound server asks
    // for about one buffer at a time, and a busy machine has been seen to hold
    // even real-time threads up for 30 ms and more, which starved a server
    // given 2048-frame buffers (bench/device_gaps.sh under load: 2 runs in 10
    // with a gap, none in 10 with these). What is heard stays within the
    // ring's delay: the position counts two buffers as not heard yet, and the
    // ring is rendered ahead of the position, not of what SDL has taken.
    wanted.samples = immediate ? 1024 : 4096;
    wanted.callback = play_callback;
    wanted.userdata = device;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts if the hardware wants another format.
    device->id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device->id == 0) {
        free_device(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return MMSYSERR_BADDEVICEID;
    }
    device->raise_pending = !immediate;  // before the first callback: SDL starts the device paused
    device->unheard_bytes = immediate ? 0 : 2 * obtained.size;
    device->buffer_bytes = obtained.size;
    device->bytes_per_second = pwfx->nSamplesPerSec * pwfx->nBlockAlign;
    *phwo = reinterpret_cast<HWAVEOUT>(device);
    return MMSYSERR_NOERROR;
}

// Starts the device on the header. One header at a time: writing while one
// plays is refused.
MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    const MMRESULT playable = wave_header_playable(pwh, cbwh);
    if (playable != MMSYSERR_NOERROR) return playable;
    SDL_LockAudioDevice(device->id);
    const bool busy = device->data != nullptr;
    if (!busy) {
        device->data = reinterpret_cast<const uint8_t*>(pwh->lpData);
        device->length = pwh->dwBufferLength;
        device->looping = (pwh->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        device->offset = 0;
        begin_count_change(device);
        device->played.store(0, std::memory_order_relaxed);
        device->handed.store(0, std::memory_order_relaxed);
        end_count_change(device);
    }
    SDL_UnlockAudioDevice(device->id);
    if (busy) return MMSYSERR_ERROR;
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    SDL_PauseAudioDevice(device->id, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, LPMMTIME pmmt, UINT cbmmt) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (pmmt == nullptr || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    // Only bytes are counted; every request is answered in bytes.
    pmmt->wType = TIME_BYTES;
    device->queries.fetch_add(1, std::memory_order_release);
    // What is heard of the header: the bytes of it handed to SDL, as far as
    // the bytes SDL has played since (the header's, then silence) cover them.
    // Through a server the heard position moves on between two callbacks
    // at the rate: up to one buffer (of the two allowed for) is added for
    // the time since the last, so that it grows smoothly, not a buffer at a
    // time. The counts are one set and the clock is read after them, so the
    // position does not go back while SDL asks for whole buffers: within a
    // buffer's time it grows with the clock, and a new buffer adds at least
    // what the time had added.
    const Counts counts = read_counts(device);
    const uint64_t played = counts.played;
    const uint64_t handed = counts.handed;
    uint64_t since = 0;
    if (device->unheard_bytes != 0 && handed != 0) {
        const uint64_t now = now_ns();
        const uint64_t ns = now > counts.handed_ns ? now - counts.handed_ns : 0;
        since = ns * device->bytes_per_second / 1000000000u / 4 * 4;
        if (since > device->buffer_bytes) since = device->buffer_bytes;
    }
    const uint64_t heard = handed + since > device->unheard_bytes ? handed + since - device->unheard_bytes : 0;
    pmmt->u.cb = static_cast<uint32_t>(heard < played ? heard : played);  // wraps at 2^32
    return MMSYSERR_NOERROR;
}

// The callback takes one SDL buffer at a time, and counts it once copied.
MMRESULT layer_wave_read_position(HWAVEOUT hwo, DWORD* read, DWORD* taking) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->queries.fetch_add(1, std::memory_order_release);
    *read = static_cast<DWORD>(read_counts(device).played);  // wraps at 2^32
    *taking = device->buffer_bytes;
    return MMSYSERR_NOERROR;
}

// Stops at once: once it returns, the callback no longer reads the header.
MMRESULT WINAPI waveOutReset(HWAVEOUT hwo) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    SDL_PauseAudioDevice(device->id, 1);
    SDL_LockAudioDevice(device->id);
    device->data = nullptr;
    device->offset = 0;
    begin_count_change(device);
    device->played.store(0, std::memory_order_relaxed);
    device->handed.store(0, std::memory_order_relaxed);
    end_count_change(device);
    SDL_UnlockAudioDevice(device->id);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT hwo) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    SDL_CloseAudioDevice(device->id);  // waits for a running callback
    free_device(device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return MMSYSERR_NOERROR;
}

void layer_wave_capture(void (*sink)(const void* bytes, DWORD count)) {
    capture_sink.store(sink, std::memory_order_release);
}
