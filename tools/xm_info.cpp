// xm-info MODULE.xm: opens a module as a song (orna_song_open_file), as
// the player does, and prints its title, tracker and the duration of one
// pass, then its structure as the song holds it: header values, order list,
// patterns, instruments with their envelopes, and samples.
//
// Exit status 0 on success (and for --help, --version); 2 for a bad
// argument, a missing file or a module that does not load (one line on
// stderr, with the reason).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "orna/song.h"
#include "tools/tool_common.h"

namespace {

const char* const USAGE =
    "usage: xm-info MODULE.xm\n"
    "Prints the module's title, tracker and duration, then its structure.\n"
    "  --help      this text\n"
    "  --version   the version\n";

const char* const LOOP_NAMES[4] = {"none", "forward", "ping-pong", "both bits (stops at the loop end)"};

// The title and the tracker that saved the module, as the loader kept them.
void print_names(const OrnaSongInfo& info) {
    printf("title: %s\n", printable_text(info.title).c_str());
    printf("tracker: %s\n", printable_text(info.tracker).c_str());
}

// One pass, and where the song goes after it.
void print_duration(const PlayerSongLength& length) {
    printf("duration: %s (%llu frames), ", frames_as_time(length.pass_frames).c_str(),
           static_cast<unsigned long long>(length.pass_frames));
    if (length.pass_end == PLAYER_PASS_CAPPED) {
        printf("no row repeats within the cap of %s\n",
               frames_as_time(uint64_t(ORNA_SONG_PASS_CAP_SECONDS) * PLAYER_OUTPUT_RATE).c_str());
        return;
    }
    const std::string part = ", looping part " + frames_as_time(length.loop_frames);
    if (length.pass_end == PLAYER_PASS_ENDS) {
        printf("ends at the end of the order list (a looping play goes on at order %u row %u%s)\n", length.loop_order,
               length.loop_row, part.c_str());
    } else {
        printf("loops back to order %u row %u%s\n", length.loop_order, length.loop_row, part.c_str());
    }
}

// Patterns from 0 up to the last one the song holds.
uint32_t pattern_count(const OrnaSong* song) {
    uint32_t count = 0;
    OrnaPatternInfo pattern;
    while (orna_song_get_pattern(song, count, &pattern)) ++count;
    return count;
}

void print_header(const OrnaSong* song, const OrnaSongInfo& info) {
    const uint32_t bpm = info.initial_bpm == 0 ? 1 : info.initial_bpm;
    printf("song length: %u\n", info.orders);
    printf("restart position: %u\n", info.restart_position);
    printf("channels: %u\n", info.channels);
    printf("patterns: %u stored, %u total\n", info.patterns, pattern_count(song));
    printf("instruments: %u\n", info.instruments);
    printf("frequency table: %s\n", info.linear_frequencies ? "linear" : "amiga");
    printf("speed: %u\n", info.initial_speed);
    printf("bpm: %u\n", info.initial_bpm);
    printf("frames per tick: %u\n", uint32_t(uint64_t(PLAYER_OUTPUT_RATE) * 5 / (2 * bpm)));
    printf("orders:");
    uint32_t pattern = 0;
    for (uint32_t i = 0; orna_song_get_order(song, i, &pattern); ++i) printf(" %u", pattern);
    printf("\n");
}

// A pattern made up for an ordered number the file lacks is marked as
// filler: they are the highest-numbered ones.
void print_patterns(const OrnaSong* song, const OrnaSongInfo& info) {
    OrnaPatternInfo pattern;
    for (uint32_t p = 0; orna_song_get_pattern(song, p, &pattern); ++p) {
        printf("pattern %u: %u rows, packed %u bytes", p, pattern.rows, pattern.packed_bytes);
        if (!pattern.has_cells) {
            printf(", no cells\n");
            continue;
        }
        uint32_t notes = 0, effects = 0;
        OrnaCell cell;
        for (uint32_t row = 0; row < pattern.rows; ++row) {
            for (uint32_t channel = 0; orna_song_get_cell(song, p, row, channel, &cell); ++channel) {
                notes += cell.note != 0;
                effects += cell.effect != 0 || cell.param != 0;
            }
        }
        printf(", %u cells, %u notes, %u effects%s\n", pattern.rows * info.channels, notes, effects,
               p >= info.patterns ? " (filler)" : "");
    }
}

// Runs of equal entries: "1-96 -> 0".
void print_sample_map(const OrnaInstrumentInfo& ins) {
    printf("  sample map:");
    for (int start = 0; start < 96;) {
        int end = start;
        while (end + 1 < 96 && ins.sample_map[end + 1] == ins.sample_map[start]) ++end;
        printf("%s notes %d-%d -> %u", start == 0 ? "" : ",", start + 1, end + 1, ins.sample_map[start]);
        start = end + 1;
    }
    printf("\n");
}

void print_envelope(const char* name, const OrnaEnvelope& envelope) {
    const uint32_t kept = sizeof envelope.x / sizeof envelope.x[0];
    printf("  %s envelope: %s%s%s, %u points:", name, (envelope.flags & ORNA_ENVELOPE_ON) ? "on" : "off",
           (envelope.flags & ORNA_ENVELOPE_SUSTAIN) ? " sustain" : "",
           (envelope.flags & ORNA_ENVELOPE_LOOP) ? " loop" : "", envelope.points);
    const uint32_t shown = envelope.points < kept ? envelope.points : kept;
    for (uint32_t i = 0; i < shown; ++i) printf(" (%u,%u)", envelope.x[i], envelope.y[i]);
    printf(", sustain point %u, loop %u-%u\n", envelope.sustain, envelope.loop_start, envelope.loop_end);
}

void print_sample(uint32_t number, const OrnaSampleInfo& s) {
    printf("  sample %u: length %u, loop %s", number, s.length, LOOP_NAMES[s.loop_type & 3]);
    if (s.loop_type != 0) printf(" from %u length %u", s.loop_start, s.loop_length);
    printf(", %u-bit, %s, volume %u, finetune %d, panning %u, relative note %d\n", s.bits,
           s.packing == 0xAD ? "4-bit packed" : "delta", s.volume, s.finetune, s.panning, s.relative_note);
}

void print_instruments(const OrnaSong* song) {
    OrnaInstrumentInfo ins;
    for (uint32_t i = 0; orna_song_get_instrument(song, i, &ins); ++i) {
        const uint32_t samples = orna_song_sample_count(song, i);
        printf("instrument %u: %u samples\n", i + 1, samples);
        if (samples == 0) continue;
        print_sample_map(ins);
        print_envelope("volume", ins.volume);
        print_envelope("panning", ins.panning);
        printf("  auto-vibrato: type %u, sweep %u, depth %u, rate %u\n", ins.vibrato_type, ins.vibrato_sweep,
               ins.vibrato_depth, ins.vibrato_rate);
        printf("  fadeout: %u\n", ins.fadeout);
        OrnaSampleInfo sample;
        for (uint32_t s = 0; orna_song_get_sample(song, i, s, &sample); ++s) print_sample(s, sample);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    for (int k = 1; k < argc; ++k) {
        if (answer_common_option("xm-info", argv[k], USAGE)) return 0;
        if (argv[k][0] == '-') return bad_argument("xm-info", "unknown option", USAGE);
        if (path) return bad_argument("xm-info", "more than one module", USAGE);
        path = argv[k];
    }
    if (!path) return bad_argument("xm-info", "no module", USAGE);
    if (FILE* f = fopen(path, "rb")) {
        fclose(f);
    } else {
        fprintf(stderr, "xm-info: cannot open %s: %s\n", path, strerror(errno));
        return 2;
    }
    OrnaError error;
    OrnaSong* song = orna_song_open_file(path, PLAYER_OUTPUT_RATE, 0, &error);
    if (!song) return module_not_loaded("xm-info", path, error);
    // Measuring leaves the song as it was opened (it plays the song, and
    // E5y even changes samples), so the structure below is the load's.
    PlayerSongLength length;
    if (!orna_song_get_length(song, &length)) {
        fprintf(stderr, "xm-info: %s: the song could not be measured\n", path);
        orna_song_close(song);
        return 2;
    }
    OrnaSongInfo info;
    orna_song_get_info(song, &info);
    printf("module: %s\n", path);
    print_names(info);
    print_duration(length);
    print_header(song, info);
    print_patterns(song, info);
    print_instruments(song);
    orna_song_close(song);
    return 0;
}
