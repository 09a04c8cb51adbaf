// song_alloc: the one door through which the song model gets memory. Every
// block comes zero-filled from the per-song heap that player_start creates
// and a stop (or the end of a no-loop song) destroys as a whole; nothing is
// freed one by one. Loading and playing never overlap, so the heap is used
// without serialization.
//
// The heap's handle is kept here and nowhere else. Whoever creates the heap
// sets it; the release that destroys it takes it out with one exchange, so
// a stop on the application's thread and the end of a song on the mixing
// thread never destroy it twice.
#include <atomic>

#include "platform/win32.h"
#include "song/song.h"

namespace {
std::atomic<HANDLE> heap_handle{nullptr};  // null when no song is loaded or loading
}

void song_set_heap(void* heap) { heap_handle.store(heap, std::memory_order_relaxed); }

void* song_take_heap() { return heap_handle.exchange(nullptr, std::memory_order_relaxed); }

void* song_heap() { return heap_handle.load(std::memory_order_relaxed); }

void* song_alloc(uint32_t size) {
    HANDLE heap = heap_handle.load(std::memory_order_relaxed);
    if (heap == nullptr) return nullptr;
    return HeapAlloc(heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE, size);
}
