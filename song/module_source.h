// Module sources: where song_load reads a module from. Three kinds, one
// read position, and a common seek:
//   memory   - a byte buffer (module = its address, second = its size)
//   resource - an RT_RCDATA resource (module = name or id, second = module handle)
//   file     - a path (module = zero-terminated path), read through an
//              8192-byte cache the opener lends (context_open: a buffer on
//              its stack for the length of the load).
//
// The three {open, read, close} triples lie in one table of eight entries
// and overlap (see module_source.cpp). A source lives for one load:
// context_open selects a triple and sets the state; song_load opens, reads
// and seeks; context_open closes. Everything runs on the thread that opens;
// nothing here is locked.
#pragma once

#include <stdint.h>

constexpr uint32_t MODULE_CACHE_SIZE = 8192;
constexpr uint32_t NO_WINDOW = 1;  // ModuleSource::window_offset: the cache holds no window

enum SourceKind : uint8_t {
    SOURCE_RESOURCE = 0,
    SOURCE_MEMORY = 1,
    SOURCE_FILE = 2,
};

// Every entry of the operation table has the read's shape, so the kinds'
// triples can overlap in one table: open and close ignore their arguments
// and return 0; read returns the bytes it delivered.
struct ModuleSource;
typedef uint32_t (*SourceOperation)(ModuleSource& source, void* destination, int32_t count);

struct ModuleSource {
    uint32_t size;            // bytes the source holds: the buffer's or resource's size, or the
                              //   file's (looked up at open; all ones above 4 GiB)
    uint32_t seek_limit;      // the highest read_position a seek may set: size, or all ones for
                              //   the file kind (its seeks are refused only below 0)
    uint32_t read_position;   // offset of the next read; may run past size
    const uint8_t* data;      // memory and resource kinds: byte 0 of the source
    uint32_t window_offset;   // file kind: offset of the cache's window (a multiple of
                              //   MODULE_CACHE_SIZE), or NO_WINDOW while it holds none
    uint32_t cache_valid;     // bytes of the cache's window the file actually delivered
    uint8_t* cache;           // file kind: MODULE_CACHE_SIZE bytes lent by the opener
    uintptr_t module_handle;  // resource kind: the open's second argument, the module handle
    void* file_handle;        // file kind: the open file
    const void* module;       // the open's module argument (address, name/id or path)
    uint8_t unreadable;       // set by the source when it could not be opened (a file that
                              //   does not open or whose size cannot be found, a resource
                              //   that is not there) or a read failed (not merely ended);
                              //   the loader reports such a failure as LOAD_CANNOT_READ
    // The selected triple. read returns the bytes it delivered (the loader
    // fails a load on a short read where it needs the bytes).
    SourceOperation open;
    SourceOperation read;
    SourceOperation close;
};

// Selects the operations for a kind and sets the state: read_position 0;
// memory kind: data = module, size and seek_limit = second. cache is the
// file kind's MODULE_CACHE_SIZE-byte cache, which must outlive the load;
// the other kinds ignore it.
void source_select(ModuleSource& source, SourceKind kind, const void* module, uintptr_t second, uint8_t* cache);

// The kind player_start selects for its flags: PLAY_FROM_MEMORY first, then
// PLAY_FROM_FILE, else the resource kind (include/orna/player.h).
SourceKind source_kind_for_flags(uint32_t flags);

inline void source_open(ModuleSource& source) { source.open(source, nullptr, 0); }
inline uint32_t source_read(ModuleSource& source, void* destination, int32_t count) {
    return source.read(source, destination, count);
}
inline void source_close(ModuleSource& source) { source.close(source, nullptr, 0); }

// Moves the read position: to distance when absolute, else by distance.
// A target below 0 (signed) or above seek_limit (unsigned) is refused.
// The file cache window is not touched. Returns whether the seek was taken.
bool source_seek(ModuleSource& source, int32_t distance, bool absolute);

// Bytes the source still holds from read_position on (0 past the end).
// The loader asks before it allocates room for data that must follow.
uint32_t source_bytes_left(const ModuleSource& source);

// The operations of each kind; defined in module_source_platform.cpp
// (file and resource kinds, which call the platform) and module_source.cpp.
uint32_t resource_open(ModuleSource& source, void*, int32_t);
uint32_t file_open(ModuleSource& source, void*, int32_t);
uint32_t file_read(ModuleSource& source, void* destination, int32_t count);
uint32_t file_close(ModuleSource& source, void*, int32_t);
