// Checking a request to open a device, preparing a header, unpreparing it
// and checking it before a write: the same for every wave-out device of the
// layer (see wave_rules.h).
#include "platform/window/wave_rules.h"

// The pointers are checked before *phwo is written, so a null phwo is refused without any write;
// the device is checked before the format. Example: stereo must have nBlockAlign 4, and a 22050 Hz
// format asked at rate 44100 gives WAVERR_BADFORMAT.
MMRESULT wave_open_allowed(LPHWAVEOUT phwo, UINT device, LPCWAVEFORMATEX format, DWORD rate) {
    if (phwo == nullptr || format == nullptr) return MMSYSERR_INVALPARAM;
    *phwo = nullptr;
    if (device != WAVE_MAPPER && device != 0) return MMSYSERR_BADDEVICEID;
    if (format->wFormatTag != WAVE_FORMAT_PCM || format->wBitsPerSample != 16 || format->nChannels < 1 ||
        format->nChannels > 2 || format->nSamplesPerSec == 0 || (rate != 0 && format->nSamplesPerSec != rate) ||
        format->nBlockAlign != 2 * format->nChannels) {
        return WAVERR_BADFORMAT;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT wave_header_playable(const WAVEHDR* pwh, UINT cbwh) {
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // An unprepared header is reported as WAVERR_UNPREPARED even when its buffer is also empty.
    if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (pwh->lpData == nullptr || pwh->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (hwo == nullptr) return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // Of the caller's flags only the loop bits survive; DONE and INQUEUE left from an earlier play
    // are dropped.
    pwh->dwFlags = (pwh->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (hwo == nullptr) return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    // The header ends marked DONE, whatever state it was in.
    pwh->dwFlags &= ~(WHDR_PREPARED | WHDR_INQUEUE);
    pwh->dwFlags |= WHDR_DONE;
    return MMSYSERR_NOERROR;
}
