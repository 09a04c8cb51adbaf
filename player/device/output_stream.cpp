// The output stream's platform side: the prefill on the application's thread
// and the mixing thread that keeps the ring rendered ahead of the device. The
// block renderer (render.cpp) and the ring's arithmetic (ring.h) are plain
// computation.
#include "player/device/output_stream.h"

#include <string.h>

#include "player/player.h"

DevicePlayer device_player;
int16_t output_ring[RING_BYTES / 2];

void fill_next_block(SongContext& context) {
    DevicePlayer& player = device_player;
    int16_t* out = output_ring + context.fill_block * (BLOCK_BYTES / 2);
    if (!player.song_over) {
        const uint32_t frames = context_render_block(context, out);
        if (!context.ended) return;
        // The song ended: a block it filled in part is queued as it is,
        // silent after the song's last frame, and counts among the blocks
        // the device must play before the release.
        player.song_over = 1;
        player.end_blocks = player.state.rendered_blocks.load(std::memory_order_relaxed);
        if (frames != 0) return;
    }
    context_silent_block(context, out);
}

void prefill(SongContext& context) {
    do {
        fill_next_block(context);
    } while (context.fill_block != 0);
}

DeviceReads device_reads(HWAVEOUT device, uint32_t position) {
    DeviceReads reads = {position, 0};
#ifndef _WIN32
    // Not examined: without a device the position stands for the reads.
    layer_wave_read_position(device, &reads.read, &reads.taking);
#else
    (void)device;
#endif
    return reads;
}

namespace {

// The statistics follow the device's blocks while the song plays.
void advance_report_slot(PlayState& state) {
    if (state.paused.load(std::memory_order_relaxed) != 0) return;
    const uint32_t slot = state.report_slot.load(std::memory_order_relaxed);
    state.report_slot.store((slot + 1) % RING_BLOCKS, std::memory_order_relaxed);
}

}  // namespace

// Polls the device's byte position and how far it has read, then renders
// blocks until fill_block reaches the block being played (ring_block_writable),
// one block per 5 ms pause; the position is queried again only once the
// thread has caught up. An ended no-loop song is released here once the
// position shows its last block heard.
//
// Where the position is what is heard, the device reads ahead of it by what
// the host holds unheard (up to eight blocks through a sound server), so a
// thread held up for less than the ring finds the device reading, or about
// to read, blocks it has not rendered: the device plays their slots' old
// blocks, and the song's next block rendered into a slot already read would
// never be heard. Those blocks are given up as silence instead, and the song
// goes on from the first block the device has yet to take: heard late, but
// nothing of it lost.
DWORD WINAPI mixing_thread_proc(LPVOID) {
    DevicePlayer& player = device_player;
    // The context stays open until the stop that ends this thread.
    SongContext& context = *player.context.load(std::memory_order_relaxed);
    const HWAVEOUT device = static_cast<HWAVEOUT>(player.output_device.load(std::memory_order_relaxed));
    MMTIME position;
    for (;;) {
        position.wType = TIME_BYTES;
        position.u.cb = 0;
        waveOutGetPosition(device, &position, sizeof position);
        player.played_bytes.store(position.u.cb, std::memory_order_relaxed);
        // The next pass sees stop_requested and ends the thread.
        if (player.song_over && device_heard_up_to(position.u.cb, player.end_blocks)) player_end_of_song();
        for (;;) {
            Sleep(5);
            if (player.stop_requested.load(std::memory_order_relaxed) != 0) {
                player.mixing_thread_running.store(0, std::memory_order_release);
                return 0;
            }
            // Asked before every block: the device reads on while the thread renders.
            const DeviceReads reads = device_reads(device, position.u.cb);
            while (ring_block_overtaken(reads.read, reads.taking,
                                        player.state.rendered_blocks.load(std::memory_order_relaxed))) {
                advance_report_slot(player.state);
                context_silent_block(context, output_ring + context.fill_block * (BLOCK_BYTES / 2));
            }
            const uint32_t next = player.state.rendered_blocks.load(std::memory_order_relaxed);
            if (!ring_block_writable(position.u.cb, context.fill_block, next)) break;
            advance_report_slot(player.state);
            fill_next_block(context);
        }
    }
}
