// describe_load_failure: one line of English for a LoadFailure, built from
// the record alone, for the tools and the public API to show. Plain
// computation; any thread.
#include <stdio.h>

#include "song/song.h"

namespace {

// What each limit is, and the range the player takes, around the value
// the file gave: "<before><value><after>".
struct LimitText {
    const char* before;
    const char* after;
};

const LimitText limit_texts[] = {
    {"", ""},                                        // LIMIT_NONE
    {"song length ", " (1 to 256)"},                 // LIMIT_SONG_LENGTH
    {"", " patterns (at least 1)"},                  // LIMIT_PATTERNS
    {"", " channels (1 to 64)"},                     // LIMIT_CHANNELS
    {"a pattern of ", " rows (1 to 256)"},           // LIMIT_PATTERN_ROWS
    {"an instrument of ", " samples (at most 16)"},  // LIMIT_SAMPLES
    {"a sample header of ", " bytes (at most 40)"},  // LIMIT_SAMPLE_HEADER
    {"a sample of ", " values (at most 4194303)"},   // LIMIT_SAMPLE_LENGTH
};
static_assert(sizeof limit_texts / sizeof limit_texts[0] == LIMIT_SAMPLE_LENGTH + 1, "a text for every limit");
static_assert(MAX_CHANNELS == 64 && MAX_SAMPLE_LENGTH == 4194304, "the texts name the loader's limits");

}  // namespace

void describe_load_failure(const LoadFailure& failure, char* out, size_t size) {
    if (size == 0) return;
    const unsigned value = failure.value;
    switch (failure.error) {
    case LOAD_OK: snprintf(out, size, "loaded"); break;
    case LOAD_CANNOT_READ: snprintf(out, size, "cannot be opened or read"); break;
    case LOAD_NOT_XM: snprintf(out, size, "not an XM module"); break;
    case LOAD_UNSUPPORTED_VERSION:
        // 0x0102 is version 1.02: the high byte, then the low one in two hex digits
        snprintf(out, size, "unsupported XM version %X.%02X", value >> 8, value & 0xFF);
        break;
    case LOAD_TRUNCATED: snprintf(out, size, "truncated at byte %u", unsigned(failure.offset)); break;
    case LOAD_LIMIT:
        if (failure.limit == LIMIT_NONE || failure.limit > LIMIT_SAMPLE_LENGTH) {
            snprintf(out, size, "beyond the player's limits");
        } else {
            const LimitText& text = limit_texts[failure.limit];
            snprintf(out, size, "beyond the player's limits: %s%u%s", text.before, value, text.after);
        }
        break;
    case LOAD_NO_MEMORY:
        if (value == 0)
            snprintf(out, size, "out of memory");
        else
            snprintf(out, size, "out of memory (a block of %u bytes)", value);
        break;
    default: snprintf(out, size, "not loaded (failure %u)", unsigned(failure.error)); break;
    }
}
