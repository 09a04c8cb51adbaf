// measure_pass: the sequencer's clock run tick by tick with nothing mixed.
// Each tick adds its length in frames; before every row tick the row about
// to be played is looked up among the rows the pass has played.
//
// Runs on the thread that measures the song (context_measure), on the
// song's start state with nothing rendering it.
#include "player/song_length.h"

#include <string.h>

#include "engine/engine.h"
#include "player/player.h"
#include "song/song.h"

namespace {

constexpr uint32_t ORDER_POSITIONS = 256;
constexpr uint32_t ROWS_PER_ORDER = 65536;  // a row number is at most 16 bits wide
constexpr uint32_t ORDER_BITMAP_BYTES = ROWS_PER_ORDER / 8;
constexpr uint32_t LOOP_BUCKETS = 1024;  // hash buckets of the rows played inside pattern loops

// A row played while a pattern loop runs, with every channel's loop count.
struct LoopRow {
    LoopRow* next;                 // the next record in the same bucket
    uint32_t key;                  // order x 65536 + row
    uint8_t counts[MAX_CHANNELS];  // pattern_loop_count of channels 0 .. channel_count-1
};

// The rows a pass has played. Rows played while no pattern loop runs (the
// usual case) sit in a bit per (order, row), in a bitmap per order position
// made when the pass first reaches it; rows played while one runs are keyed
// together with every channel's loop count, so that each round of the loop
// is a row of its own. Everything lives on the song's heap.
struct PlayedRows {
    uint8_t* bits[ORDER_POSITIONS];  // 65536 bits per order position, or null
    LoopRow* loops[LOOP_BUCKETS];
    bool out_of_memory;

    // Records the row; false when the pass has played it already (or when
    // there is no memory left to record it: out_of_memory is then set).
    bool add(Song& song, int32_t order, int32_t row) {
        const uint32_t o = uint32_t(order) % ORDER_POSITIONS, r = uint32_t(row) % ROWS_PER_ORDER;
        const uint32_t key = o * ROWS_PER_ORDER + r;
        uint8_t counts[64];
        bool in_loop = false;
        for (int32_t k = 0; k < song.channel_count; ++k) {
            counts[k] = song.channel_table[k].pattern_loop_count;
            in_loop |= counts[k] != 0;
        }
        if (!in_loop) {
            if (bits[o] == nullptr) bits[o] = static_cast<uint8_t*>(song_alloc(song, ORDER_BITMAP_BYTES));
            if (bits[o] == nullptr) return out_of_memory = true, false;
            const uint8_t bit = uint8_t(1u << (r % 8));
            const bool fresh = (bits[o][r / 8] & bit) == 0;
            bits[o][r / 8] |= bit;
            return fresh;
        }
        const size_t width = size_t(song.channel_count);
        uint32_t hash = key * 2654435761u;
        for (size_t k = 0; k < width; ++k) hash = (hash ^ counts[k]) * 16777619u;
        LoopRow*& bucket = loops[hash % LOOP_BUCKETS];
        for (const LoopRow* seen = bucket; seen; seen = seen->next)
            if (seen->key == key && memcmp(seen->counts, counts, width) == 0) return false;
        LoopRow* fresh = static_cast<LoopRow*>(song_alloc(song, sizeof(LoopRow)));
        if (fresh == nullptr) return out_of_memory = true, false;
        fresh->next = bucket;
        fresh->key = key;
        memcpy(fresh->counts, counts, width);
        bucket = fresh;
        return true;
    }
};

}  // namespace

SongPass measure_pass(Song& song) {
    PlayedRows* played = static_cast<PlayedRows*>(song_alloc(song, sizeof(PlayedRows)));
    const uint64_t cap_frames = pass_cap_frames(song_output_rate(song));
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
            if (played == nullptr || !played->add(song, order, row)) {
                if (played == nullptr || played->out_of_memory) return SongPass{frames, PASS_CAPPED, order, row};
                return SongPass{frames, PASS_LOOPS, order, row};
            }
        }
        if (frames >= cap_frames || ticks >= PASS_CAP_TICKS) {
            return SongPass{frames < cap_frames ? frames : cap_frames, PASS_CAPPED, song.order, song.row};
        }
        const uint32_t restarts = song.restarts;
        sequencer_tick(song, false);
        if (song.restarts != restarts) ran_out = true;
        frames += uint64_t(song.tick_samples_left);
        song.tick_samples_left = 0;
        ++ticks;
    }
}

PlayerSongLength passes_as_length(const SongPass* passes, uint32_t count) {
    PlayerSongLength length{};
    length.pass_frames = static_cast<uint32_t>(passes[0].frames);  // at most an hour at 192000: fits
    length.loop_frames = count > 1 ? static_cast<uint32_t>(passes[1].frames) : 0;
    length.pass_end = passes[0].end;
    length.loop_order = static_cast<uint32_t>(passes[0].next_order);
    length.loop_row = static_cast<uint32_t>(passes[0].next_row);
    return length;
}
