// The module harness: each pass opens a song context of the bytes through
// the memory source (context_open, the path every program uses), reads
// frames from it in blocks, jumps, changes the volume and pauses through the
// context's own operations, and closes it.
#include "fuzz/module_harness.h"

#include "player/context.h"
#include "player/render.h"
#include "player/player.h"

namespace {

// Two loads per input (loading a large module costs as much as rendering):
// the looping pass renders, jumps with a volume change, renders, then pauses;
// the no-loop pass renders, jumps, and renders on to the song's end.
constexpr int LOOPING_BLOCKS = 20;
constexpr int LOOPING_AFTER_JUMP_BLOCKS = 12;
constexpr int PAUSED_BLOCKS = 2;
constexpr int NO_LOOP_BLOCKS = 10;
constexpr int NO_LOOP_AFTER_JUMP_BLOCKS = 20;
static_assert(LOOPING_BLOCKS + LOOPING_AFTER_JUMP_BLOCKS + PAUSED_BLOCKS + NO_LOOP_BLOCKS +
                      NO_LOOP_AFTER_JUMP_BLOCKS <= HARNESS_MAX_BLOCKS,
              "the passes stay within the bound");

// Reads up to `blocks` blocks; false once the song ended (nothing more
// comes then).
bool render_blocks(SongContext& context, int blocks) {
    static int16_t frames[BLOCK_FRAMES * 2];
    for (int i = 0; i < blocks; ++i)
        if (context_read(context, frames, BLOCK_FRAMES) != BLOCK_FRAMES) return false;
    return true;
}

// A byte of the input chosen by position, for the jump targets and the level.
uint8_t pick(const uint8_t* data, size_t size, size_t at) { return size == 0 ? 0 : data[at % size]; }

}  // namespace

bool play_module_bytes(const uint8_t* data, size_t size) {
    SongContext* context = context_open(SOURCE_MEMORY, data, uintptr_t(size), 0);
    if (context == nullptr) return false;
    if (render_blocks(*context, LOOPING_BLOCKS)) {
        context_jump_to_order(*context, pick(data, size, size / 2));
        context_set_volume(*context, pick(data, size, size / 3) % VOLUME_LEVELS);
        render_blocks(*context, LOOPING_AFTER_JUMP_BLOCKS);
        context->state->paused.store(1, std::memory_order_relaxed);
        render_blocks(*context, PAUSED_BLOCKS);
    }
    context_close(context);

    if ((context = context_open(SOURCE_MEMORY, data, uintptr_t(size), CONTEXT_NO_LOOP)) == nullptr) return false;
    if (render_blocks(*context, NO_LOOP_BLOCKS)) {
        context_jump_to_order(*context, pick(data, size, size / 5));
        render_blocks(*context, NO_LOOP_AFTER_JUMP_BLOCKS);
    }
    context_close(context);
    return true;
}
