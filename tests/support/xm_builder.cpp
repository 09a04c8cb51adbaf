#include "tests/support/xm_builder.h"

#include "platform/win32.h"
#include "song/module_source.h"
#include "song/song.h"

// The per-song heap is taken out of its one slot by whoever destroys it, so
// a player stop between a load and its unload does not destroy it twice.
void unload_module() {
    if (HANDLE heap = song_take_heap()) HeapDestroy(heap);
}

int load_module(const std::vector<uint8_t>& bytes) {
    unload_module();
    song_set_heap(HeapCreate(0, 0, 0));
    source_select(SOURCE_MEMORY, bytes.data(), bytes.size(), nullptr);
    const int result = song_load();
    source_close();
    return result;
}

XmInstrument square_wave_instrument(int16_t amplitude) {
    XmSample s;
    for (int i = 0; i < 32; i++) s.values.push_back(i < 16 ? amplitude : int16_t(-amplitude));
    s.loop_start = 0;
    s.loop_length = 32;
    s.loop_type = 1;
    XmInstrument ins;
    ins.samples.push_back(s);
    ins.sample_map.assign(96, 0);
    return ins;
}
