// Preparing a header, unpreparing it and checking it before a write: the
// same for every wave-out device of the layer (see wave_rules.h).
#include "platform/window/wave_rules.h"

MMRESULT wave_header_playable(const WAVEHDR* pwh, UINT cbwh) {
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    if (!(pwh->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (pwh->lpData == nullptr || pwh->dwBufferLength == 0) return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (hwo == nullptr) return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    pwh->dwFlags = (pwh->dwFlags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) | WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    if (hwo == nullptr) return MMSYSERR_INVALHANDLE;
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    pwh->dwFlags &= ~(WHDR_PREPARED | WHDR_INQUEUE);
    pwh->dwFlags |= WHDR_DONE;
    return MMSYSERR_NOERROR;
}
