// The wave-out rules every wave-out device of the layer shares (the SDL one
// and the page's): which requests to open a device are refused before any
// device is looked for, which headers are fit to play, and preparing and
// unpreparing a header, which only set its flags (the operations are here).
#pragma once

#include "platform/layer/winmm.h"

constexpr DWORD WAVE_ANY_RATE = 0;

// Checks a waveOutOpen request and clears *phwo. MMSYSERR_NOERROR when a
// device may be opened for it: device 0 or WAVE_MAPPER, and 16-bit PCM of 1
// or 2 channels with a block of one frame at `rate` samples a second
// (WAVE_ANY_RATE: at any rate but 0). Otherwise the error waveOutOpen returns:
// MMSYSERR_INVALPARAM, MMSYSERR_BADDEVICEID or WAVERR_BADFORMAT.
MMRESULT wave_open_allowed(LPHWAVEOUT phwo, UINT device, LPCWAVEFORMATEX format, DWORD rate);

// MMSYSERR_NOERROR when waveOutWrite may play the header; otherwise the
// error it returns (MMSYSERR_INVALPARAM or WAVERR_UNPREPARED).
MMRESULT wave_header_playable(const WAVEHDR* pwh, UINT cbwh);
