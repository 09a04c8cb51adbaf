// libFuzzer entry: an operation sequence on a song context. The input's
// first byte says how many operation bytes follow (and whether the song
// loops); the rest is the module, opened from memory. Each operation byte
// is one of: a read of a size of its own, a jump to an order, a volume
// level, pause or resume, a seek, a number of passes to play. The sequence
// runs twice over when it is short, and the reads together never pass
// OPERATIONS_MAX_FRAMES.
#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <vector>

#include "player/context.h"
#include "player/render.h"

namespace {

// Caps that keep one execution short: the module's bytes, and the music
// read (a block costs about what a small module's load does).
constexpr size_t OPERATIONS_MAX_MODULE = 256 * 1024;
constexpr uint32_t OPERATIONS_MAX_FRAMES = 48 * BLOCK_FRAMES;
constexpr uint32_t MAX_OPERATIONS = 32;

// The fourth kind's argument: bit 0 pauses (1) or resumes (0) when the
// rest is 0; else the rest, 1..31, seeks (1..23: to 0, 50, .. 1100 ms,
// forwards and back within the music the reads reach) or sets the passes
// to play (24..31: 0..7 passes).
enum Operation : uint8_t { READ = 0, JUMP = 1, VOLUME = 2, PAUSE = 3 };
constexpr uint32_t FIRST_PASSES_ARGUMENT = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint32_t count = data[0] % MAX_OPERATIONS;
    const uint32_t flags = data[0] & 0x80 ? uint32_t(CONTEXT_NO_LOOP) : 0u;
    if (size < 1 + size_t(count)) return 0;
    const uint8_t* operations = data + 1;
    const uint8_t* module = operations + count;
    size_t module_size = size - 1 - count;
    if (module_size > OPERATIONS_MAX_MODULE) module_size = OPERATIONS_MAX_MODULE;

    SongContext* context = context_open(SOURCE_MEMORY, module, uintptr_t(module_size), flags);
    if (context == nullptr) return 0;
    // The frames land in a buffer of exactly the size asked for, so a read
    // that writes past its count is caught.
    std::vector<int16_t> frames;
    uint32_t frames_left = OPERATIONS_MAX_FRAMES;
    bool ended = false;
    bool passes_set = false;  // the song may then end though it loops
    for (uint32_t k = 0; k < 2 * count && frames_left > 0 && !ended; ++k) {
        const uint8_t op = operations[k % count];
        const uint32_t argument = op >> 2;
        switch (Operation(op & 3)) {
        case READ: {
            // 1..64 frames up to 64 x 257 = 16448: inside a block, across
            // several, and single frames.
            uint32_t want = argument < 8 ? argument + 1 : argument * 257;
            if (want > frames_left) want = frames_left;
            frames.assign(size_t(want) * 2, 0);
            const uint64_t before = context_frames_read(*context);
            const uint32_t got = context_read(*context, frames.data(), want);
            if (got > want || (got < want && flags == 0 && !passes_set)) __builtin_trap();
            // A read never passes the passes' end; an end set behind the
            // frames already read ends the song at once (nothing more read).
            const uint64_t end = context->end_frame;
            if (end != 0 && context_frames_read(*context) > (before > end ? before : end)) __builtin_trap();
            ended = got < want;  // a no-loop song ran out; nothing more comes
            frames_left -= want;
            break;
        }
        case JUMP:
            context_jump_to_order(*context, argument);
            break;
        case VOLUME:
            context_set_volume(*context, argument);
            break;
        case PAUSE: {
            const uint32_t other = argument >> 1;
            if (other == 0) {
                context->state->paused.store(argument & 1, std::memory_order_relaxed);
            } else if (other < FIRST_PASSES_ARGUMENT) {
                const uint32_t ms = (other - 1) * 50;
                context_seek_ms(*context, ms);
                if (context_frames_read(*context) > uint64_t(ms) * OUTPUT_RATE / 1000) __builtin_trap();
                if (context->state->elapsed_ms.load(std::memory_order_relaxed) != ms) __builtin_trap();
                ended = false;  // back before the end, the song plays again
            } else {
                passes_set = other != FIRST_PASSES_ARGUMENT;
                context_play_passes(*context, other - FIRST_PASSES_ARGUMENT);
                ended = false;
            }
            break;
        }
        }
    }
    if (ended && context_read(*context, frames.data(), 1) != 0) __builtin_trap();
    context_close(context);
    return 0;
}
