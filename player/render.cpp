// The block renderer: runs the sequencer clock tick by tick, mixes the voices
// into the context's mix buffer in pieces that end at tick boundaries,
// converts the block to 16-bit samples with the master volume into the place
// the caller gives (a slot of the device's ring, or the context's pull
// block), and records the block's report. The pull reads hand those blocks
// out frame by frame.
//
// Runs on the context's rendering thread. Plain computation: no platform
// header, no allocation, no system call.
#include "player/render.h"

#include <string.h>

#include "engine/engine.h"
#include "song/song.h"

namespace {

constexpr uint32_t LEVEL_SHIFT = 10;  // sum of 1024 magnitudes -> their mean

constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Elapsed milliseconds for n frames (a piece of one block) at the song's
// rate, truncated per piece. One division per piece (a tick or less), next
// to the mixing of that piece.
static_assert(uint64_t(BLOCK_FRAMES) * 1000 <= UINT32_MAX, "n x 1000 fits");
uint32_t piece_ms(uint32_t n, uint32_t rate) { return n * 1000 / rate; }

// Whether the song ends at a passes' end (end_frame, context_play_passes).
// Never in the size build's library, which has no passes to end at.
bool passes_end_set(const SongContext& context) {
#ifdef ORNA_NO_SONG_INTERFACE
    (void)context;
    return false;
#else
    return context.end_frame != 0;
#endif
}

}  // namespace

uint32_t context_mix_frames(SongContext& context, int32_t* mix, uint32_t count) {
    PlayState& state = *context.state;
    Song& song = context.song;
    const uint32_t rate = song_output_rate(song);
    // Ticks run across block boundaries: tick_samples_left keeps what is
    // left of the current tick for the next call.
    uint32_t done = 0;
    while (done < count) {
        if (song.tick_samples_left <= 0 && !sequencer_tick(song, context.no_loop != 0)) {
            context.ended = 1;  // the song ended on this frame
            break;
        }
        uint32_t n = count - done;
        if (static_cast<uint32_t>(song.tick_samples_left) < n) n = static_cast<uint32_t>(song.tick_samples_left);
        mix_voices(song, mix, done, n);
        done += n;
        song.tick_samples_left -= static_cast<int32_t>(n);
        state.elapsed_ms.store(state.elapsed_ms.load(relaxed) + piece_ms(n, rate), relaxed);
    }
    context.frames_rendered += done;
    return done;
}

uint32_t context_render_block(SongContext& context, int16_t* out) {
    if (context.ended) return 0;
    PlayState& state = *context.state;
    Song& song = context.song;
    int32_t* const mix = context.mix_buffer;
    memset(mix, 0, sizeof context.mix_buffer);
    const uint32_t block = context.fill_block;
    uint32_t frames = BLOCK_FRAMES;
    context.block_audible = state.paused.load(relaxed) == 0;
    if (context.block_audible) {
        // The passes' end, when one is set, cuts the block where it falls.
        uint32_t count = BLOCK_FRAMES;
        bool passes_end = false;
        if (passes_end_set(context)) {
            const uint64_t end = context.end_frame, at = context.frames_rendered;
            const uint64_t left = end > at ? end - at : 0;
            if (left <= BLOCK_FRAMES) {
                count = uint32_t(left);
                passes_end = true;
            }
        }
        frames = count == 0 ? 0 : context_mix_frames(context, mix, count);
        if (passes_end && !context.ended) context.ended = context.ended_by_passes = 1;
        // A block of none of the song's frames is not rendered at all; one
        // that the song fills in part goes out whole, silent after its end.
        if (frames == 0) return 0;
        state.block_reports[block].song_position.store(song_position(song), relaxed);
    }
    // seq_cst with the store of rendered_blocks below and with a volume
    // change: a volume set before the application's thread saw the count at
    // k reaches every block from k + 1 on.
    const LevelSums sums = convert_block(mix, out, state.master_volume.load(std::memory_order_seq_cst));
    context.fill_block = (block + 1) % RING_BLOCKS;
    // The levels of the block just rendered go into the next block's record.
    const uint32_t levels = ((sums.left >> LEVEL_SHIFT) << 16) | (sums.right >> LEVEL_SHIFT);
    state.block_reports[context.fill_block].levels.store(levels, relaxed);
    state.rendered_blocks.store(state.rendered_blocks.load(relaxed) + 1, std::memory_order_seq_cst);
    return frames;
}

void context_silent_block(SongContext& context, int16_t* out) {
    PlayState& state = *context.state;
    memset(out, 0, BLOCK_BYTES);
    context.fill_block = (context.fill_block + 1) % RING_BLOCKS;
    state.block_reports[context.fill_block].levels.store(0, relaxed);
    state.rendered_blocks.store(state.rendered_blocks.load(relaxed) + 1, std::memory_order_seq_cst);
}

// Hands out the block last rendered, frame by frame, and renders the next
// one when it is used up: the same blocks, in the same order, as a device
// is given, up to the song's last frame. report_slot follows the block
// handed out, standing still while paused as it does for a device.
uint32_t context_read(SongContext& context, int16_t* frames, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        if (context.pull_frame == context.pull_frames) {
            const uint32_t block = context.fill_block;
            const uint32_t rendered = context_render_block(context, context.pull_block);
            if (rendered == 0) break;  // the song has ended
            if (context.block_audible) context.state->report_slot.store(block, relaxed);
            context.pull_frame = 0;
            context.pull_frames = rendered;
        }
        uint32_t n = context.pull_frames - context.pull_frame;
        if (n > count - done) n = count - done;
        // A passes' end set after the block was rendered cuts it here.
        if (context.block_audible && passes_end_set(context) && context.frames_read + n > context.end_frame) {
            n = context.end_frame > context.frames_read ? uint32_t(context.end_frame - context.frames_read) : 0;
            context.pull_frames = context.pull_frame + n;
            context.ended = context.ended_by_passes = 1;
            if (n == 0) break;
        }
        memcpy(frames + 2 * done, context.pull_block + context.pull_frame * 2, n * 4);
        context.pull_frame += n;
        done += n;
        if (context.block_audible) context.frames_read += n;
    }
    return done;
}
