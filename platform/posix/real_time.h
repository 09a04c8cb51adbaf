// The real-time round-robin priorities the layer asks for, as steps above
// the lowest the system offers (sched_get_priority_min(SCHED_RR)).
#pragma once

// SetThreadPriority's time-critical level: the player's mixing thread.
constexpr int TIME_CRITICAL_RR_STEP = 10;
// The sound device's callback thread, one above: its work per call is a copy
// of what the mixing thread rendered, and it must never wait behind a block.
constexpr int DEVICE_CALLBACK_RR_STEP = TIME_CRITICAL_RR_STEP + 1;
