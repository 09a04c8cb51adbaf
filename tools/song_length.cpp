// measure_pass: the sequencer's clock run tick by tick with nothing mixed.
// Each tick adds its length in frames; before every row tick the row about
// to be played is looked up among the rows the pass has played.
#include "tools/song_length.h"

#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "song/song.h"
#include "tools/tool_common.h"

namespace {

constexpr uint32_t ORDER_POSITIONS = 256;
constexpr uint32_t ROWS_PER_ORDER = 65536;  // a row number is at most 16 bits wide

// The rows a pass has played. Rows played while no pattern loop runs (the
// usual case) sit in a bit per (order, row); rows played while one runs
// are keyed together with every channel's loop count, so that each round
// of the loop is a row of its own.
struct PlayedRows {
    std::vector<uint64_t> bits = std::vector<uint64_t>(ORDER_POSITIONS * ROWS_PER_ORDER / 64);
    std::set<std::string> in_loops;

    // Records the row; false when the pass has played it already.
    bool add(int32_t order, int32_t row) {
        const uint32_t key = (uint32_t(order) % ORDER_POSITIONS) * ROWS_PER_ORDER + uint32_t(row) % ROWS_PER_ORDER;
        std::string counts;
        for (int32_t k = 0; k < song.channel_count; ++k) {
            const uint8_t count = song.channel_table[k].pattern_loop_count;
            if (count != 0) counts += char(k) + std::string(1, char(count));
        }
        if (counts.empty()) {
            uint64_t& word = bits[key / 64];
            const uint64_t bit = uint64_t(1) << (key % 64);
            const bool fresh = (word & bit) == 0;
            word |= bit;
            return fresh;
        }
        return in_loops.insert(std::string(reinterpret_cast<const char*>(&key), sizeof key) + counts).second;
    }
};

}  // namespace

SongPass measure_pass() {
    PlayedRows played;
    uint64_t frames = 0;
    uint64_t ticks = 0;
    bool ran_out = false;  // the row being played is the last of the order list, reached by the normal advance
    if (song.tick_samples_left > 0) frames += uint64_t(song.tick_samples_left);  // the rest of a tick under way
    song.tick_samples_left = 0;
    for (;;) {
        if (song.tick == 0) {
            // The row the next row tick plays: the targets it takes, else the current row.
            const int32_t next_order = song.next_order, next_row = song.next_row;
            const int32_t order = next_order >= 0 ? next_order : song.order;
            const int32_t row = next_row >= 0 ? next_row : song.row;
            if (ran_out) return SongPass{frames, PASS_ENDS, order, row};
            if (!played.add(order, row)) return SongPass{frames, PASS_LOOPS, order, row};
        }
        if (frames >= PASS_CAP_FRAMES || ticks >= PASS_CAP_TICKS) {
            return SongPass{frames < PASS_CAP_FRAMES ? frames : PASS_CAP_FRAMES, PASS_CAPPED, song.order, song.row};
        }
        const uint32_t restarts = sequencer_restarts;
        sequencer_tick(false);
        if (sequencer_restarts != restarts) ran_out = true;
        frames += uint64_t(song.tick_samples_left);
        song.tick_samples_left = 0;
        ++ticks;
    }
}

std::vector<SongPass> measure_song(SourceKind kind, const void* module, uintptr_t second, uint32_t count) {
    std::vector<SongPass> passes;
    void* heap = load_song(kind, module, second);
    if (!heap) return passes;
    while (passes.size() < count && (passes.empty() || passes.back().end != PASS_CAPPED))
        passes.push_back(measure_pass());
    unload_song(heap);
    return passes;
}
