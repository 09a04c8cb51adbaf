// xm-info MODULE.xm: loads a module through the file source, as the player
// does, and prints its title, tracker and the duration of one pass, then the
// song model's structure: header values, order list, patterns, instruments
// with their envelopes, and samples.
//
// Exit status 0 on success (and for --help, --version); 2 for a bad
// argument, a missing file or a module that does not load (one line on
// stderr, with the reason).
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "player/song_length.h"
#include "player/context.h"
#include "song/module_source.h"
#include "song/song.h"
#include "tools/tool_common.h"

namespace {

const char* const USAGE =
    "usage: xm-info MODULE.xm\n"
    "Prints the module's title, tracker and duration, then its structure.\n"
    "  --help      this text\n"
    "  --version   the version\n";

const char* const LOOP_NAMES[4] = {"none", "forward", "ping-pong", "both bits (stops at the loop end)"};

// A pattern the loader made up for an ordered number the file lacks: it has
// cells although its packed size is 0. They are the highest-numbered ones.
bool is_filler(const Pattern& p) { return p.cells != nullptr && p.packed_size == 0; }

// The title and the tracker that saved the module, as the loader kept them.
void print_names(const Song& song) {
    printf("title: %s\n", printable_text(song.title).c_str());
    printf("tracker: %s\n", printable_text(song.tracker).c_str());
}

// One pass, and where the song goes after it.
void print_duration(const std::vector<SongPass>& passes) {
    const SongPass& pass = passes[0];
    printf("duration: %s (%llu frames), ", frames_as_time(pass.frames).c_str(),
           static_cast<unsigned long long>(pass.frames));
    if (pass.end == PASS_CAPPED) {
        printf("no row repeats within the cap of %s\n", frames_as_time(PASS_CAP_FRAMES).c_str());
        return;
    }
    const std::string part = passes.size() > 1 ? ", looping part " + frames_as_time(passes[1].frames) : "";
    if (pass.end == PASS_ENDS) {
        printf("ends at the end of the order list (a looping play goes on at order %d row %d%s)\n",
               pass.next_order, pass.next_row, part.c_str());
    } else {
        printf("loops back to order %d row %d%s\n", pass.next_order, pass.next_row, part.c_str());
    }
}

void print_header(const Song& song) {
    uint32_t fillers = 0;
    for (uint32_t p = 0; p < song.pattern_count; ++p) fillers += is_filler(song.pattern_table[p]);
    printf("song length: %u\n", song.song_length);
    printf("restart position: %u\n", song.restart_position);
    printf("channels: %d\n", song.channel_count);
    printf("patterns: %u stored, %u total\n", song.pattern_count - fillers, song.pattern_count);
    printf("instruments: %u\n", song.instrument_count);
    printf("frequency table: %s\n", (song.song_flags & LINEAR_FREQUENCIES) ? "linear" : "amiga");
    printf("speed: %d\n", song.speed);
    printf("bpm: %u\n", song.default_bpm);
    printf("frames per tick: %d\n", song.samples_per_tick);
    printf("orders:");
    for (uint32_t i = 0; i < song.song_length; ++i) printf(" %u", song.order_table[i]);
    printf("\n");
}

void print_patterns(const Song& song) {
    const uint32_t channels = uint32_t(song.channel_count);
    for (uint32_t p = 0; p < song.pattern_count; ++p) {
        const Pattern& pattern = song.pattern_table[p];
        printf("pattern %u: %u rows, packed %u bytes", p, pattern.rows, pattern.packed_size);
        if (pattern.cells == nullptr) {
            printf(", no cells\n");
            continue;
        }
        uint32_t notes = 0, effects = 0;
        const uint32_t count = uint32_t(pattern.rows) * channels;
        for (uint32_t i = 0; i < count; ++i) {
            notes += pattern.cells[i].note != 0;
            effects += pattern.cells[i].effect != 0 || pattern.cells[i].param != 0;
        }
        printf(", %u cells, %u notes, %u effects%s\n", count, notes, effects, is_filler(pattern) ? " (filler)" : "");
    }
}

// Runs of equal entries: "1-96 -> 0".
void print_sample_map(const Instrument& ins) {
    printf("  sample map:");
    for (int start = 0; start < 96;) {
        int end = start;
        while (end + 1 < 96 && ins.sample_map[end + 1] == ins.sample_map[start]) ++end;
        printf("%s notes %d-%d -> %u", start == 0 ? "" : ",", start + 1, end + 1, ins.sample_map[start]);
        start = end + 1;
    }
    printf("\n");
}

void print_envelope(const char* name, const EnvelopePoint* points, uint8_t count, uint8_t type,
                    uint8_t sustain, uint8_t loop_start, uint8_t loop_end) {
    printf("  %s envelope: %s%s%s, %u points:", name, (type & ENVELOPE_ON) ? "on" : "off",
           (type & ENVELOPE_SUSTAIN) ? " sustain" : "", (type & ENVELOPE_LOOP) ? " loop" : "", count);
    const int shown = count < ENVELOPE_POINTS ? count : ENVELOPE_POINTS;
    for (int i = 0; i < shown; ++i) printf(" (%u,%u)", points[i].x, points[i].y);
    printf(", sustain point %u, loop %u-%u\n", sustain, loop_start, loop_end);
}

void print_sample(int number, const Sample& s) {
    printf("  sample %d: length %u, loop %s", number, s.length, LOOP_NAMES[s.loop_type & 3]);
    if (s.loop_type != LOOP_NONE) printf(" from %u length %u", s.loop_start, s.loop_length);
    printf(", %s, %s, volume %u, finetune %d, panning %u, relative note %d\n", s.is_16bit ? "16-bit" : "8-bit",
           s.packing == 0xAD ? "4-bit packed" : "delta", s.volume, s.finetune, s.panning, s.relative_note);
}

void print_instruments(const Song& song) {
    for (uint32_t i = 0; i < song.instrument_count; ++i) {
        const Instrument& ins = song.instrument_table[i];
        int samples = 0;
        while (samples < 16 && ins.samples[samples] != nullptr) ++samples;
        printf("instrument %u: %d samples\n", i + 1, samples);
        if (samples == 0) continue;
        print_sample_map(ins);
        print_envelope("volume", ins.volume_points, ins.volume_point_count, ins.volume_type, ins.volume_sustain,
                       ins.volume_loop_start, ins.volume_loop_end);
        print_envelope("panning", ins.panning_points, ins.panning_point_count, ins.panning_type,
                       ins.panning_sustain, ins.panning_loop_start, ins.panning_loop_end);
        printf("  auto-vibrato: type %u, sweep %u, depth %u, rate %u\n", ins.vibrato_type, ins.vibrato_sweep,
               ins.vibrato_depth, ins.vibrato_rate);
        printf("  fadeout: %u\n", ins.fadeout);
        for (int s = 0; s < samples; ++s) print_sample(s, *ins.samples[s]);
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
    LoadFailure failure{};
    SongContext* context = context_open(SOURCE_FILE, path, 0, 0, OUTPUT_RATE, &failure);
    if (!context) return module_not_loaded("xm-info", path, failure);
    // Measured from the song's start state, which the measurement puts back
    // (it plays the song: E5y even changes samples), so the structure below
    // is printed from the same load.
    SongPass measured[2];
    const std::vector<SongPass> passes(measured, measured + context_measure(*context, measured, 2));
    if (passes.empty()) {
        fprintf(stderr, "xm-info: %s: the song could not be measured\n", path);
        context_close(context);
        return 2;
    }
    printf("module: %s\n", path);
    print_names(context->song);
    print_duration(passes);
    print_header(context->song);
    print_patterns(context->song);
    print_instruments(context->song);
    context_close(context);
    return 0;
}
