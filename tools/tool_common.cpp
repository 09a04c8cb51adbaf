/*
 * Shared helpers for the command-line tools: printing usage and version, one-line error reports
 * that return exit status 2, terminal-safe module text, the title read straight from a module's
 * header bytes, frame counts shown as time, and song passes measured through a player context.
 */
#include "tools/tool_common.h"

#include <stdio.h>
#include <string.h>

#include "player/render.h"
#include "song/song.h"

namespace {

constexpr size_t TITLE_OFFSET = 17;
constexpr size_t TITLE_BYTES = 20;

}  // namespace

// When this returns true it has already printed, so the caller only needs to exit; false leaves
// the argument to the tool.
bool answer_common_option(const char* tool, const char* arg, const char* usage) {
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
        fputs(usage, stdout);
        return true;
    }
    if (strcmp(arg, "--version") == 0) {
        printf("%s %s\n", tool, ORNA_VERSION);
        return true;
    }
    return false;
}

int bad_argument(const char* tool, const char* problem, const char* usage) {
    const char* end = strchr(usage, '\n');
    // With no newline the whole usage counts as its first line; `%.*s` then prints only that many
    // characters.
    const int first_line = end ? int(end - usage) : int(strlen(usage));
    fprintf(stderr, "%s: %s (%.*s)\n", tool, problem, first_line, usage);
    return 2;
}

int module_not_loaded(const char* tool, const char* name, const LoadFailure& failure) {
    char reason[128];
    describe_load_failure(failure, reason, sizeof reason);
    fprintf(stderr, "%s: %s: %s\n", tool, name, reason);
    return 2;
}

std::string printable_text(const char* text) {
    std::string shown;
    for (const uint8_t* c = reinterpret_cast<const uint8_t*>(text); *c != 0; ++c)
        shown += *c >= 0x20 && *c < 0x7F ? char(*c) : '?';
    // For an empty or all-space text, find_last_not_of gives npos, npos + 1 wraps to 0, and the
    // whole string is erased.
    shown.erase(shown.find_last_not_of(' ') + 1);
    return shown;
}

std::string module_title(const uint8_t* bytes, size_t size) {
    if (size < TITLE_OFFSET + TITLE_BYTES) return std::string();
    // The extra zero byte ends the title even when all 20 header bytes are non-zero.
    char title[TITLE_BYTES + 1] = {};
    memcpy(title, bytes + TITLE_OFFSET, TITLE_BYTES);  // cut at its first zero, if any
    return printable_text(title);
}

std::string frames_as_time(uint64_t frames) {
    // Integer division truncates twice: at a rate of 48000, 90000 frames become 1875 ms, shown as
    // "0:01.875".
    const uint64_t ms = frames / (OUTPUT_RATE / 1000);
    char text[40];
    snprintf(text, sizeof text, "%llu:%02u.%03u", static_cast<unsigned long long>(ms / 60000),
             unsigned(ms / 1000 % 60), unsigned(ms % 1000));
    return text;
}

std::vector<SongPass> measure_song(SourceKind kind, const void* module, uintptr_t second, uint32_t count) {
    std::vector<SongPass> passes(count);
    SongContext* context = context_open(kind, module, second, 0);
    // The vector is sized to count first so context_measure can write into it, then shrunk to the
    // number of passes it returns; a failed open leaves it empty.
    passes.resize(context ? context_measure(*context, passes.data(), count) : 0);
    context_close(context);
    return passes;
}
