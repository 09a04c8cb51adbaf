// The song context's life and its pull reads: the one path that opens a
// song (a fresh heap, the source selected, the module loaded, the source
// closed, the state reset) and releases it, the reads that hand out its
// frames, the jump and the volume. The block renderer is in render.cpp.
#include "player/context.h"

#include <new>
#include <string.h>

#include "player/player.h"

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;

}  // namespace

SongContext* context_open(SourceKind kind, const void* module, uintptr_t second, uint32_t flags, uint32_t rate,
                          LoadFailure* failure) {
    if (failure) *failure = LoadFailure{LOAD_NO_MEMORY, 0, LIMIT_NONE, 0};  // until the heap is had
    void* heap = song_heap_create();
    if (heap == nullptr) return nullptr;
    void* memory = heap_alloc(heap, sizeof(SongContext));
    if (memory == nullptr) {
        if (failure) failure->value = uint32_t(sizeof(SongContext));
        song_heap_destroy(heap);
        return nullptr;
    }
    SongContext* context = new (memory) SongContext();
    context->song.heap = heap;
    context->song.output_rate = rate;
    source_select(context->source, kind, module, second, reinterpret_cast<uint8_t*>(context->mix_buffer));
    const int loaded = song_load(context->song, context->source, failure);  // sets failure either way
    source_close(context->source);
    if (!loaded) {
        song_heap_destroy(heap);
        return nullptr;
    }
    context->state = &context->own_state;
    context->own_state.paused.store((flags & CONTEXT_PAUSED) ? 1 : 0, relaxed);
    context->own_state.master_volume.store(UNITY_VOLUME, relaxed);
    context->no_loop = (flags & CONTEXT_NO_LOOP) ? 1 : 0;
    context->pull_frame = BLOCK_FRAMES;  // the first read renders the first block
    return context;
}

void context_close(SongContext* context) {
    if (context) song_heap_destroy(context->song.heap);
}

uint32_t context_memory(const SongContext* context) {
    return context ? uint32_t(sizeof(SongContext)) + context->song.heap_bytes : 0;
}

// Hands out the block last rendered, frame by frame, and renders the next
// one when it is used up: the same blocks, in the same order, as a device
// is given. report_slot follows the block handed out, standing still while
// paused as it does for a device.
uint32_t context_read(SongContext& context, int16_t* frames, uint32_t count) {
    uint32_t done = 0;
    while (done < count && !context.ended) {
        if (context.pull_frame == BLOCK_FRAMES) {
            const uint32_t block = context.fill_block;
            const bool audible = context.state->paused.load(relaxed) == 0;
            // A song that ended drops the block it did not fill.
            if (!context_render_block(context, context.pull_block, nullptr)) break;
            if (audible) context.state->report_slot.store(block, relaxed);
            context.pull_frame = 0;
        }
        uint32_t n = BLOCK_FRAMES - context.pull_frame;
        if (n > count - done) n = count - done;
        memcpy(frames + 2 * done, context.pull_block + context.pull_frame * 2, n * 4);
        context.pull_frame += n;
        done += n;
    }
    return done;
}

// next_row first, then next_order: the sequencer takes both at its next row tick.
void context_jump_to_order(SongContext& context, uint32_t order) {
    Song& song = context.song;
    order &= 0xFFFF;
    song.next_row.store(0, relaxed);
    song.next_order.store(order < song.song_length ? static_cast<int32_t>(order) : 0, relaxed);
}

void play_state_set_volume(PlayState& state, uint32_t level) {
    if (level > PLAYER_MAX_VOLUME_LEVEL) level = PLAYER_MAX_VOLUME_LEVEL;
    state.master_volume.store(volume_table[level], std::memory_order_seq_cst);
}

void context_set_volume(SongContext& context, uint32_t level) { play_state_set_volume(*context.state, level); }
