// The block renderer over a song context (context.h): the sequencer clock run
// tick by tick, the voices mixed into the context's mix buffer in pieces that
// end at tick boundaries, the block converted to 16-bit samples at the master
// volume, and the block's report recorded (render.cpp, on mixer.h's pieces);
// and the pull reads that hand the blocks out frame by frame. Everything here
// runs on the context's rendering thread; plain computation.
#pragma once

#include <stdint.h>

#include "player/context.h"
#include "player/mixer.h"

// Renders the next block (BLOCK_FRAMES 16-bit stereo frames) into out and
// records its report in the PlayState's slot fill_block, which it advances.
// Returns the frames of the song in the block: BLOCK_FRAMES (a paused block
// too, all silent), fewer in the block where the song ends (no_loop and the
// order list ran out, or the passes' end; ended is then set), the rest of
// the block silent and its report recorded as for a full block; 0 when the
// song had ended before the block (nothing is written or recorded).
uint32_t context_render_block(SongContext& context, int16_t* out);
// Mixes up to count frames (at most BLOCK_FRAMES) of the song into mix from
// its frame 0 on (adding to what is there), running the clock and counting
// frames_rendered and the elapsed time; stops early, with ended set, where
// the song ends. Returns the frames mixed.
uint32_t context_mix_frames(SongContext& context, int32_t* mix, uint32_t count);
// Fills out with a silent block, counted like a rendered one (levels 0).
void context_silent_block(SongContext& context, int16_t* out);

// Pull: up to count frames, rendering blocks as needed. Fewer than count
// only when the song ended: the song's frames up to its last one, then 0.
// report_slot follows the block handed out, standing still while paused.
uint32_t context_read(SongContext& context, int16_t* frames, uint32_t count);
// The levels of the block context_read handed out last. A block's levels
// are stored in the next block's report, and report_slot is the block
// handed out, so they are one further.
inline uint32_t context_read_levels(const PlayState& state) {
    const uint32_t slot = (state.report_slot.load(std::memory_order_relaxed) + 1) % RING_BLOCKS;
    return state.block_reports[slot].levels.load(std::memory_order_relaxed);
}
// Whether the song ended and context_read has handed out its last frame.
inline bool context_drained(const SongContext& context) {
    return context.ended && context.pull_frame == context.pull_frames;
}
// Frames of the song the context has handed out (context_read) since the
// start, at the song's rate (the silence of paused blocks not counted); a
// seek sets it to the seek's target frame (to the song's last frame when the
// target lies past the end).
inline uint64_t context_frames_read(const SongContext& context) { return context.frames_read; }
