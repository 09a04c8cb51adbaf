// The module source kinds that call the platform: the resource kind (an
// RT_RCDATA resource of an executable module) and the file kind (a path,
// read through an 8192-byte cache that its opener lends).
#include "platform/win32.h"
#include "song/module_source.h"

#include <string.h>

namespace {

// Reads count bytes at a file offset straight into destination. Returns the
// bytes delivered: 0 when the position cannot be set or the read fails (the
// source is then marked unreadable), fewer than count at the end of the
// file. Undelivered bytes keep what they held.
uint32_t file_read_at(ModuleSource& s, uint32_t offset, uint32_t count, void* destination) {
    HANDLE file = static_cast<HANDLE>(s.file_handle);
    LONG high = 0;  // offsets are 32-bit unsigned; the high part keeps them positive
    DWORD delivered = 0;
    if (SetFilePointer(file, LONG(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile(file, destination, count, &delivered, nullptr)) {
        s.unreadable = 1;
        return 0;
    }
    return delivered;
}

}  // namespace

// Resource open: find the RT_RCDATA resource named by player_start's module
// argument in the module handle it gave; its size becomes the source's size
// and its bytes the source's data. The resource is neither locked nor freed: a loaded
// resource's handle is the address of its bytes. A resource that cannot be
// found or loaded gives size 0, so every read copies nothing, and marks the
// source unreadable.
uint32_t resource_open(ModuleSource& s, void*, int32_t) {
    HMODULE handle = reinterpret_cast<HMODULE>(s.module_handle);
    HRSRC found = FindResourceA(handle, static_cast<LPCSTR>(s.module), RT_RCDATA);
    s.size = found ? SizeofResource(handle, found) : 0;
    HGLOBAL loaded = found ? LoadResource(handle, found) : nullptr;
    if (loaded == nullptr) {
        s.size = 0;
        s.unreadable = 1;
    }
    s.seek_limit = s.size;
    s.data = static_cast<const uint8_t*>(loaded);
    s.read_position = 0;
    return 0;
}

// File open: a file that cannot be opened leaves the invalid handle, which
// makes every later read deliver nothing. seek_limit is all ones, so seeks
// are refused only below 0; the file's size is looked up once, for
// source_bytes_left. A file that does not open, or whose size cannot be
// found, marks the source unreadable.
uint32_t file_open(ModuleSource& s, void*, int32_t) {
    HANDLE file = CreateFileA(static_cast<LPCSTR>(s.module), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    s.file_handle = file;
    s.seek_limit = 0xFFFFFFFFu;
    s.window_offset = NO_WINDOW;
    s.cache_valid = 0;
    s.size = 0;
    s.unreadable = 1;
    if (file != INVALID_HANDLE_VALUE) {
        LONG high = 0;
        const DWORD low = SetFilePointer(file, 0, &high, FILE_END);
        if (low != INVALID_SET_FILE_POINTER) {
            s.size = high != 0 ? 0xFFFFFFFFu : low;
            s.unreadable = 0;
        }
    }
    return 0;
}

uint32_t file_close(ModuleSource& s, void*, int32_t) {
    if (s.file_handle != nullptr && s.file_handle != INVALID_HANDLE_VALUE) CloseHandle(s.file_handle);
    s.file_handle = nullptr;
    return 0;
}

// Cached file read: the head of a read comes from the current 8192-byte
// window, its aligned middle straight from the file, and its tail from a
// freshly filled window. A read that ends on a multiple of 8192 still fills
// the following window. Returns the bytes the file delivered.
uint32_t file_read(ModuleSource& s, void* destination, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint32_t delivered = 0;
    // Positions are 32-bit: a read never runs past the last one.
    if (count > 0 && uint64_t(s.read_position) + uint64_t(count) > 0xFFFFFFFFu)
        count = int32_t(0xFFFFFFFFu - s.read_position);
    while (count > 0) {
        // 1. the part that lies in the window
        if (s.window_offset <= s.read_position && s.read_position < uint64_t(s.window_offset) + MODULE_CACHE_SIZE) {
            const uint32_t offset = s.read_position - s.window_offset;
            const uint32_t k =
                uint32_t(count) < MODULE_CACHE_SIZE - offset ? uint32_t(count) : MODULE_CACHE_SIZE - offset;
            memcpy(out, s.cache + offset, k);
            if (offset < s.cache_valid) delivered += (s.cache_valid - offset < k ? s.cache_valid - offset : k);
            s.read_position += k;
            out += k;
            count -= int32_t(k);
            if (count == 0) break;
        }
        // 2. the aligned middle, straight from the file
        const uint32_t end = (s.read_position + uint32_t(count)) & ~(MODULE_CACHE_SIZE - 1);
        if (end > s.read_position) {
            const uint32_t n = end - s.read_position;
            delivered += file_read_at(s, s.read_position, n, out);
            out += n;
            count -= int32_t(n);
            s.read_position = end;
        }
        // 3. a fresh window at the position (also when the read is over)
        s.window_offset = s.read_position & ~(MODULE_CACHE_SIZE - 1);
        s.cache_valid = file_read_at(s, s.window_offset, MODULE_CACHE_SIZE, s.cache);
    }
    return delivered;
}
