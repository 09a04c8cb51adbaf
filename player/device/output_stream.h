// The platform-facing half of the output stream, shared by player.cpp and
// output_stream.cpp: the prefill, the mixing thread, and the release that
// the end of a song runs. The device and thread handles they share are in
// the player's record (player_shared, render.h).
#pragma once

#include <stdint.h>

#include "platform/win32.h"

// Renders the whole ring once (sixteen blocks from a fresh start) before the
// device starts. A no-loop song that ends on the way releases everything and
// leaves fill_block at 0, which ends the loop too.
void prefill();

// The mixing thread: keeps every ring block but the one being played
// rendered ahead, until stop_requested.
DWORD WINAPI mixing_thread_proc(LPVOID parameter);

// The end-of-song stop, on the thread that called render_block: requests the
// stop, closes the mixing thread's handle without waiting, then releases the
// device and the heap.
void player_end_of_song();
