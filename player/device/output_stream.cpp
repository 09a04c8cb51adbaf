// The output stream's platform side: the prefill on the application's thread,
// the mixing thread that keeps the ring rendered ahead of the device, and
// pull mode's player_read, which renders on its caller's thread instead.
// The block renderer itself (render.cpp) is plain computation.
#include "player/device/output_stream.h"

#include <string.h>

#include "player/player.h"
#include "player/render.h"

void fill_next_block() {
    PlayerShared& shared = player_shared;
    if (!shared.song_over) {
        if (render_block()) return;
        // The block the song did not fill is dropped, as player_read drops it.
        shared.song_over = 1;
        shared.end_blocks = shared.rendered_blocks.load(std::memory_order_relaxed);
    }
    silent_block();
}

void prefill() {
    do {
        fill_next_block();
    } while (player_shared.fill_block != 0);
}

// Polls the device's byte position, then renders blocks until fill_block
// reaches the block being played, one block per 5 ms pause; the position is
// queried again only once the thread has caught up. An ended no-loop song is
// released here once the position shows its last block heard.
DWORD WINAPI mixing_thread_proc(LPVOID) {
    PlayerShared& shared = player_shared;
    MMTIME position;
    for (;;) {
        position.wType = TIME_BYTES;
        position.u.cb = 0;
        waveOutGetPosition(static_cast<HWAVEOUT>(shared.output_device.load(std::memory_order_relaxed)), &position,
                           sizeof position);
        const uint32_t playing = ring_block_playing(position.u.cb);
        shared.played_bytes.store(position.u.cb, std::memory_order_relaxed);
        // The next pass sees stop_requested and ends the thread.
        if (shared.song_over && device_heard_up_to(position.u.cb, shared.end_blocks)) player_end_of_song();
        for (;;) {
            Sleep(5);
            if (shared.stop_requested.load(std::memory_order_relaxed) != 0) {
                shared.mixing_thread_running.store(0, std::memory_order_release);
                return 0;
            }
            if (shared.fill_block == playing) break;
            if (shared.paused.load(std::memory_order_relaxed) == 0) {
                const uint32_t slot = shared.report_slot.load(std::memory_order_relaxed);
                shared.report_slot.store((slot + 1) % RING_BLOCKS, std::memory_order_relaxed);
            }
            fill_next_block();
        }
    }
}

// Hands out the ring block last rendered, frame by frame, and renders the
// next one into the following slot when it is used up: the same blocks, in
// the same order, as the mixing thread queues for the device. report_slot
// follows the block handed out, standing still while paused as it does for
// the device.
uint32_t player_read(int16_t* frames, uint32_t count) {
    PlayerShared& shared = player_shared;
    if (frames == nullptr || shared.pull.load(std::memory_order_acquire) == 0) return 0;
    uint32_t done = 0;
    while (done < count) {
        if (shared.pull_frame == BLOCK_FRAMES) {
            const uint32_t block = shared.fill_block;
            const bool audible = shared.paused.load(std::memory_order_relaxed) == 0;
            if (!render_block()) {
                // The song ended: the block it did not fill is dropped, and
                // everything is released; pull is 0 from here on.
                player_end_of_song();
                break;
            }
            if (audible) shared.report_slot.store(block, std::memory_order_relaxed);
            shared.pull_block = block;
            shared.pull_frame = 0;
        }
        uint32_t n = BLOCK_FRAMES - shared.pull_frame;
        if (n > count - done) n = count - done;
        memcpy(frames + 2 * done, output_ring + (shared.pull_block * BLOCK_FRAMES + shared.pull_frame) * 2, n * 4);
        shared.pull_frame += n;
        done += n;
    }
    return done;
}
