// A song's heap: song_alloc is the one door through which the song model
// gets memory. Every block comes zero-filled from the song's own heap, which
// its owner (the song context) creates and destroys as a whole; nothing is
// freed one by one. A song is used by one thread at a time, so the heap is
// used without serialization.
#include "platform/win32.h"
#include "song/song.h"

void* song_heap_create() { return HeapCreate(HEAP_NO_SERIALIZE, 0, 0); }

void song_heap_destroy(void* heap) {
    if (heap) HeapDestroy(heap);
}

void* heap_alloc(void* heap, uint32_t size) {
    if (heap == nullptr) return nullptr;
    return HeapAlloc(heap, HEAP_ZERO_MEMORY | HEAP_NO_SERIALIZE, size);
}

void* song_alloc(Song& song, uint32_t size) {
    void* block = heap_alloc(song.heap, size);
    if (block) song.heap_bytes += size;
    return block;
}
