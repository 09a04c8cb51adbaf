// Waveform-audio output of the layer in the page: an AudioWorklet of ours
// (audio.js) plays the header straight out of the program's memory.
//
// Each open device has a control block in the program's memory that the
// worklet reads at every render quantum (128 frames) and the program writes:
// which bytes to play, whether to loop, and a generation number that tells
// the worklet to start again from the first byte. The worklet publishes the
// bytes it has played in `played` and holds `busy` odd while it reads the
// header, so that waveOutReset can wait until it has let go. The page keeps
// `unheard` at what the browser holds after the worklet (its output and base
// latency), so that the position is what has been heard. The page's
// AudioContext runs at 48000 Hz: other rates are refused.
#include <sched.h>

#include <atomic>

#include "platform/layer/winmm.h"
#include "platform/web/web.h"
#include "platform/window/wave_rules.h"

namespace {

constexpr DWORD PAGE_RATE = 48000;
constexpr DWORD QUANTUM_FRAMES = 128;  // what the worklet reads at a time

// Shared with audio.js, which reads it as 32-bit words in this order.
struct WaveControl {
    std::atomic<int32_t> state;       // program: 1 playing, 0 stopped; the worklet sets 0 after a single pass
    std::atomic<int32_t> generation;  // program: bumped by each waveOutWrite (the worklet restarts at byte 0)
    std::atomic<int32_t> data;        // program: address of the header's bytes
    std::atomic<int32_t> length;      // program: their count, a whole number of frames
    std::atomic<int32_t> looping;     // program: 1 round and round, 0 once
    std::atomic<int32_t> channels;    // program: 1 or 2 (16-bit samples)
    std::atomic<uint32_t> played;     // worklet: bytes played since the write, wrapping at 2^32
    std::atomic<int32_t> busy;        // worklet: odd while it reads the header
    std::atomic<uint32_t> unheard;    // page: bytes played by the worklet but not yet heard
};
static_assert(sizeof(WaveControl) == 36, "audio.js reads the first eight words, page.js writes the ninth");

struct WaveDevice {
    WaveControl* control;  // never freed: the worklet may look at it until the page has dropped the node
    std::atomic<bool> heard;  // the position has passed what the browser held at the start
};

WaveDevice* wave_device(HWAVEOUT handle) { return reinterpret_cast<WaveDevice*>(handle); }

// Stops the worklet reading and waits until it is outside its read (it holds
// `busy` odd for one render quantum at most; a context that is not running
// never takes it).
void stop_playing(WaveControl* c) {
    c->state.store(0);
    while (c->busy.load() & 1) sched_yield();
}

}  // namespace

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR, DWORD_PTR, DWORD) {
    const MMRESULT allowed = wave_open_allowed(phwo, uDeviceID, pwfx, PAGE_RATE);
    if (allowed != MMSYSERR_NOERROR) return allowed;
    WaveControl* control = new WaveControl();
    control->channels.store(pwfx->nChannels);
    if (!web_audio_open(control, pwfx->nChannels, (int)pwfx->nSamplesPerSec)) {
        delete control;  // the page made no node: nothing reads it
        return MMSYSERR_NODRIVER;
    }
    *phwo = reinterpret_cast<HWAVEOUT>(new WaveDevice{control, {false}});
    return MMSYSERR_NOERROR;
}

// Starts the worklet on the header. One header at a time: writing while one
// plays is refused.
MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    const MMRESULT playable = wave_header_playable(pwh, cbwh);
    if (playable != MMSYSERR_NOERROR) return playable;
    WaveControl* c = device->control;
    if (c->state.load() != 0) return MMSYSERR_ERROR;
    const DWORD frame = 2 * (DWORD)c->channels.load();
    if (pwh->dwBufferLength < frame) return MMSYSERR_INVALPARAM;
    stop_playing(c);
    c->data.store((int32_t)(uintptr_t)pwh->lpData);
    c->length.store((int32_t)(pwh->dwBufferLength / frame * frame));
    c->looping.store((pwh->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP) ? 1 : 0);
    c->played.store(0);
    device->heard.store(false);
    c->generation.fetch_add(1);
    pwh->dwFlags = (pwh->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    c->state.store(1);
    return MMSYSERR_NOERROR;
}

// The read is a read-modify-write of `played`, which the worklet also adds to
// after each quantum: its next quantum then sees every byte written to the
// header before this query. What is heard lags `played` by `unheard`; the
// count wraps at 2^32, so it is held at 0 only until it first passes that.
MMRESULT WINAPI waveOutGetPosition(HWAVEOUT hwo, LPMMTIME pmmt, UINT cbmmt) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (pmmt == nullptr || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
    pmmt->wType = TIME_BYTES;
    const uint32_t played = device->control->played.fetch_add(0), unheard = device->control->unheard.load();
    if (!device->heard.load()) {
        if (played < unheard) {
            pmmt->u.cb = 0;
            return MMSYSERR_NOERROR;
        }
        device->heard.store(true);
    }
    pmmt->u.cb = played - unheard;
    return MMSYSERR_NOERROR;
}

// The same read-modify-write of `played`, without the lag; the worklet
// reads one quantum at a time.
MMRESULT layer_wave_read_position(HWAVEOUT hwo, DWORD* read, DWORD* taking) {
    WaveDevice* device = wave_device(hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    *read = device->control->played.fetch_add(0);
    *taking = QUANTUM_FRAMES * 2 * (DWORD)device->control->channels.load();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT hwo) {
    WaveDevice* device = wave_device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    stop_playing(device->control);
    device->control->played.store(0);
    device->heard.store(false);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT hwo) {
    WaveDevice* device = wave_device(hwo);
    if (!device) return MMSYSERR_INVALHANDLE;
    stop_playing(device->control);
    web_audio_close(device->control);
    delete device;
    return MMSYSERR_NOERROR;
}

// The page's test mode captures in the worklet itself (audio.js); nothing is
// passed through here.
void layer_wave_capture(void (*)(const void*, DWORD)) {}
