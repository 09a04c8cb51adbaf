// The wave-out header rules every wave-out device of the layer shares (the
// SDL one and the page's): preparing and unpreparing a header only sets its
// flags, and a header is fit to play when it is whole, prepared and not empty.
#pragma once

#include "platform/layer/winmm.h"

// MMSYSERR_NOERROR when waveOutWrite may play the header; otherwise the
// error it returns (MMSYSERR_INVALPARAM or WAVERR_UNPREPARED).
MMRESULT wave_header_playable(const WAVEHDR* pwh, UINT cbwh);
