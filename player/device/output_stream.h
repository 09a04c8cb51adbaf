// The platform-facing half of the output stream, shared by player.cpp and
// output_stream.cpp: the prefill, the mixing thread, and the release that
// the end of a song runs. The device and thread handles they share are in
// the player's record (player_shared, render.h).
#pragma once

#include <stdint.h>

#include "platform/win32.h"
#include "player/render.h"

// Blocks that a device's position may count before they are heard. Our
// layers' waveOutGetPosition reports what is heard, or as near as the host
// lets them tell (platform/CONTRACT.md): nothing to add. Windows' own
// reports what the driver has taken; under Wine that runs 90 ms and more
// ahead of what reaches the sound server (measured: with five blocks the
// 64-bit Wine still cut the fade's last 20 ms), and a reset drops it, so
// there the waits for what is heard go six blocks (128 ms) further.
#ifdef _WIN32
constexpr uint32_t POSITION_LEAD_BLOCKS = 6;
#else
constexpr uint32_t POSITION_LEAD_BLOCKS = 0;
#endif

// Whether the device, at device_bytes, has played out loud every block
// before the one rendered number-th since the start.
inline bool device_heard_up_to(uint32_t device_bytes, uint32_t number) {
    return device_reached_block(device_bytes, number + POSITION_LEAD_BLOCKS);
}

// Renders the ring block at fill_block, or silence once a no-loop song has
// ended (song_over, end_blocks): the song's last full block is queued, then
// silence until the mixing thread sees it heard and releases.
void fill_next_block();

// Fills the whole ring once (sixteen blocks from a fresh start) before the
// device starts.
void prefill();

// The mixing thread: keeps every ring block but the one being played
// rendered ahead, until stop_requested; after the end of a no-loop song,
// until the device has played its last block.
DWORD WINAPI mixing_thread_proc(LPVOID parameter);

// The end-of-song stop, on the thread that called render_block: requests the
// stop, closes the mixing thread's handle without waiting, then releases the
// device and the heap.
void player_end_of_song();
