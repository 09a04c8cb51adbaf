// The module source's common part: the operation table, selection, the
// memory read shared by the memory and resource kinds, and the seek.
// Plain computation over the source state; the file and resource kinds,
// which call the platform, are in module_source_platform.cpp.
#include "song/module_source.h"

#include <string.h>

#include "orna/player.h"  // PLAY_FROM_MEMORY, PLAY_FROM_FILE

namespace {

uint32_t no_operation(ModuleSource&, void*, int32_t) { return 0; }

// Memory read, for the memory and resource kinds: copies what the image
// still holds and advances read_position by the full count, so a read past
// the end leaves read_position beyond size and later reads copy nothing. Returns the bytes copied.
uint32_t memory_read(ModuleSource& s, void* destination, int32_t count) {
    const int64_t position = s.read_position;
    const int64_t n = position + count < int64_t(s.size) ? count : int64_t(s.size) - position;
    if (n <= 0) return 0;
    memcpy(destination, s.data + position, size_t(n));
    s.read_position += uint32_t(count);
    return uint32_t(n);
}

// The three {open, read, close} triples overlap in one table of eight
// entries: resource = 0..2, memory = 2..4, file = 5..7.
const SourceOperation operation_table[8] = {
    resource_open,  // 0: resource kind 0..2
    memory_read,    // 1
    no_operation,   // 2: memory kind 2..4
    memory_read,    // 3
    no_operation,   // 4
    file_open,      // 5: file kind 5..7
    file_read,      // 6
    file_close,     // 7
};

constexpr int triple_start[3] = {0, 2, 5};  // by SourceKind

}  // namespace

SourceKind source_kind_for_flags(uint32_t flags) {
    if (flags & PLAY_FROM_MEMORY) return SOURCE_MEMORY;
    if (flags & PLAY_FROM_FILE) return SOURCE_FILE;
    return SOURCE_RESOURCE;
}

void source_select(ModuleSource& s, SourceKind kind, const void* module, uintptr_t second, uint8_t* cache) {
    const int first = triple_start[kind <= SOURCE_FILE ? kind : SOURCE_MEMORY];
    s.open = operation_table[first];
    s.read = operation_table[first + 1];
    s.close = operation_table[first + 2];
    s.size = uint32_t(second);
    s.seek_limit = uint32_t(second);
    s.read_position = 0;
    s.data = static_cast<const uint8_t*>(module);
    s.window_offset = NO_WINDOW;
    s.cache_valid = 0;
    s.cache = cache;
    s.module_handle = second;
    s.file_handle = nullptr;
    s.module = module;
    s.unreadable = 0;
}

bool source_seek(ModuleSource& s, int32_t distance, bool absolute) {
    // 32-bit arithmetic as the position has: a target that is negative as a
    // signed value, or beyond seek_limit, is refused.
    const uint32_t target = absolute ? uint32_t(distance) : s.read_position + uint32_t(distance);
    if (int32_t(target) < 0 || target > s.seek_limit) return false;
    s.read_position = target;
    return true;
}

uint32_t source_bytes_left(const ModuleSource& s) { return s.read_position < s.size ? s.size - s.read_position : 0; }
