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

std::vector<uint8_t> tone_song(uint16_t orders, uint16_t rows, uint16_t speed, uint16_t bpm) {
    XmModule m;
    m.channels = 1;
    m.speed = speed;
    m.bpm = bpm;
    m.song_length = orders;
    m.order.clear();
    for (uint16_t k = 0; k < orders; ++k) {
        m.order.push_back(uint8_t(k));
        XmPattern p;
        p.rows = rows;
        p.cells.resize(rows);
        p.cells[0] = XmCell{uint8_t(49 + 3 * k), 1, 0, 0, 0};
        m.patterns.push_back(p);
    }
    m.instruments.push_back(square_wave_instrument(100));
    return build_xm(m);
}
