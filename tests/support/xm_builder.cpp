#include "tests/support/xm_builder.h"

#include "platform/win32.h"
#include "song/module_source.h"
#include "song/song.h"

namespace {
HANDLE test_heap = nullptr;
}

void unload_module() {
    if (test_heap) HeapDestroy(test_heap);
    test_heap = nullptr;
    song_set_heap(nullptr);
}

int load_module(const std::vector<uint8_t>& bytes) {
    unload_module();
    test_heap = HeapCreate(0, 0, 0);
    song_set_heap(test_heap);
    source_select(SOURCE_MEMORY, bytes.data(), bytes.size(), nullptr);
    const int result = song_load();
    source_close();
    return result;
}
