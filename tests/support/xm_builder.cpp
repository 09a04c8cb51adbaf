/*
 * Builds XM module bytes for tests and keeps one song context open at a time in `loaded`.
 * load_module closes the previous context before opening the next, and loaded_song dereferences
 * `loaded`, so it needs a load that succeeded.
 */
#include "tests/support/xm_builder.h"

namespace {

SongContext* loaded = nullptr;  // the context load_module opened last

}  // namespace

void unload_module() {
    context_close(loaded);
    loaded = nullptr;
}

int load_module(const std::vector<uint8_t>& bytes, uint32_t flags) {
    // Closing first means repeated loads never leave an earlier context open.
    unload_module();
    loaded = context_open(SOURCE_MEMORY, bytes.data(), bytes.size(), flags);
    return loaded != nullptr;
}

SongContext* loaded_context() { return loaded; }

Song& loaded_song() { return loaded->song; }

Song& scratch_song() {
    // A function-local static, so every caller and every test shares one record.
    static Song song{};
    return song;
}

XmInstrument square_wave_instrument(int16_t amplitude) {
    XmSample s;
    // Half a cycle each: 16 samples at +amplitude, then 16 at -amplitude.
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
    return build_xm(tone_song_module(orders, rows, speed, bpm));
}

XmModule tone_song_module(uint16_t orders, uint16_t rows, uint16_t speed, uint16_t bpm) {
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
        // Each position gets its own pitch (position 2 gets note 55) on instrument 1, the only one
        // added below.
        p.cells[0] = XmCell{uint8_t(49 + 3 * k), 1, 0, 0, 0};
        m.patterns.push_back(p);
    }
    m.instruments.push_back(square_wave_instrument(100));
    return m;
}
