// The song context's life: the one path that opens a song (a fresh heap,
// the source selected, the module loaded, the source closed, the start state
// kept) and releases it, the jump and the volume. Measuring and seeking from
// the start state are in context_seek.cpp, the block renderer and the pull
// reads in render.cpp.
#include "player/context.h"

#include <new>
#include <string.h>

#include "player/player.h"
#include "player/render.h"

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;

}  // namespace

SongContext* context_open(SourceKind kind, const void* module, uintptr_t second, uint32_t flags, uint32_t rate,
                          LoadFailure* failure) {
    if (rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE) return nullptr;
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
    // The source lives for the load; the file kind reads through a cache on
    // this stack.
    ModuleSource source;
    uint8_t file_cache[MODULE_CACHE_SIZE];
    source_select(source, kind, module, second, file_cache);
    const int loaded = song_load(context->song, source, failure);  // sets failure either way
    source_close(source);
    if (!loaded) {
        song_heap_destroy(heap);
        return nullptr;
    }
#ifndef ORNA_NO_SONG_INTERFACE
    // The start state, for seeking back and measuring.
    if (!context_keep_start(*context)) {
        if (failure) *failure = LoadFailure{LOAD_NO_MEMORY, 0, LIMIT_NONE, 0};
        song_heap_destroy(heap);
        return nullptr;
    }
#endif
    context->state = &context->own_state;
    context->own_state.paused.store((flags & CONTEXT_PAUSED) ? 1 : 0, relaxed);
    context->own_state.master_volume.store(UNITY_VOLUME, relaxed);
    context->no_loop = (flags & CONTEXT_NO_LOOP) ? 1 : 0;
    return context;
}

void context_close(SongContext* context) {
    if (context) song_heap_destroy(context->song.heap);
}

uint32_t context_memory(const SongContext* context) {
    return context ? uint32_t(sizeof(SongContext)) + context->song.heap_bytes : 0;
}

// next_row first, then next_order: the sequencer takes both at its next row tick.
void context_jump_to_order(SongContext& context, uint32_t order) {
    Song& song = context.song;
    order &= 0xFFFF;
#ifndef ORNA_NO_SONG_INTERFACE
    context.jumped.store(1, relaxed);  // what a seek reads (context_seek.cpp)
#endif
    song.next_row.store(0, relaxed);
    song.next_order.store(order < song.song_length ? static_cast<int32_t>(order) : 0, relaxed);
}

void play_state_set_volume(PlayState& state, uint32_t level) {
    if (level > PLAYER_MAX_VOLUME_LEVEL) level = PLAYER_MAX_VOLUME_LEVEL;
    state.master_volume.store(volume_table[level], std::memory_order_seq_cst);
}

void context_set_volume(SongContext& context, uint32_t level) { play_state_set_volume(*context.state, level); }
