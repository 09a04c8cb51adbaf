// libFuzzer entry: opens a song context from the bytes (the memory source,
// the path every program takes), reads the module's facts from the song
// model as an information tool would, and closes it. Nothing is rendered,
// so the loader gets the executions. A failed open must give a reason, a
// successful one LOAD_OK, and the reason's line must stay inside any
// buffer it is given (abort otherwise).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "player/context.h"
#include "song/song.h"

namespace {

// Loading is linear in the input; a megabyte keeps one execution short and
// still lets every corpus module in whole.
constexpr size_t LOADER_MAX_INPUT = 1 << 20;

// Folds what a reader of the model looks at into one value, so that every
// field and every byte it reaches is really read.
uint32_t module_facts(const Song& song) {
    uint32_t sum = uint32_t(song.channel_count) + song.song_length + song.restart_position + song.pattern_count +
                   song.instrument_count + song.song_flags + uint32_t(song.speed) + uint32_t(song.samples_per_tick);
    // the text fields must be terminated within their records
    sum += uint32_t(strlen(song.title) + strlen(song.tracker)) + song.version + song.file_pattern_count;
    for (uint32_t order = 0; order < song.song_length; ++order) sum += song.order_table[order];
    for (uint32_t p = 0; p < song.pattern_count; ++p) {
        const Pattern& pattern = song.pattern_table[p];
        if (pattern.cells == nullptr) continue;
        const size_t cells = size_t(pattern.rows) * uint32_t(song.channel_count);
        for (size_t c = 0; c < cells; ++c) sum += pattern.cells[c].note ^ pattern.cells[c].effect;
    }
    for (uint32_t i = 0; i < uint8_t(song.instrument_count); ++i) {
        const Instrument& instrument = song.instrument_table[i];
        sum += instrument.volume_type + instrument.fadeout + instrument.sample_count + uint32_t(strlen(instrument.name));
        for (const Sample* sample : instrument.samples) {
            if (sample == nullptr) continue;
            sum += sample->loop_type + sample->volume + uint32_t(sample->loop_start + sample->loop_length) +
                   uint32_t(strlen(sample->name));
            // The first and the last value the mixer may read.
            sum += uint16_t(sample->data[0]) + uint16_t(sample->data[sample->length + 2]);
        }
    }
    return sum;
}

// The reason's line, written into buffers of every size up to a whole
// line and more, must end where the size says: every byte from the size on
// stays as it was, and the line is terminated inside the size.
void check_line(const LoadFailure& failure) {
    constexpr size_t LINE_MAX = 160;
    char line[LINE_MAX + 1];
    for (size_t size = 0; size < LINE_MAX; ++size) {
        memset(line, '#', sizeof line);
        describe_load_failure(failure, line, size);
        for (size_t k = size; k < sizeof line; ++k)
            if (line[k] != '#') abort();
        if (size != 0 && memchr(line, 0, size) == nullptr) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > LOADER_MAX_INPUT) size = LOADER_MAX_INPUT;
    LoadFailure failure{~0u, ~0u, ~0u, ~0u};
    SongContext* context = context_open(SOURCE_MEMORY, data, uintptr_t(size), 0, OUTPUT_RATE, &failure);
    if ((context != nullptr) != (failure.error == LOAD_OK)) abort();
    check_line(failure);
    if (context == nullptr) return 0;
    volatile uint32_t facts = module_facts(context->song) + context_memory(context);
    (void)facts;
    context_close(context);
    return 0;
}
