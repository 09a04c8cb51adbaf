#include "tools/tool_common.h"

#include <stdio.h>
#include <string.h>

#include "player/render.h"
#include "song/song.h"

namespace {

constexpr size_t TITLE_OFFSET = 17;
constexpr size_t TRACKER_OFFSET = 38;
constexpr size_t TEXT_FIELD_BYTES = 20;

std::string header_text(const uint8_t* bytes, size_t size, size_t offset) {
    if (size < offset + TEXT_FIELD_BYTES) return std::string();
    std::string text;
    for (size_t k = 0; k < TEXT_FIELD_BYTES; ++k) {
        const uint8_t c = bytes[offset + k];
        text += c >= 0x20 && c < 0x7F ? char(c) : c == 0 ? ' ' : '?';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

}  // namespace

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
    const int first_line = end ? int(end - usage) : int(strlen(usage));
    fprintf(stderr, "%s: %s (%.*s)\n", tool, problem, first_line, usage);
    return 2;
}

std::string module_title(const uint8_t* bytes, size_t size) { return header_text(bytes, size, TITLE_OFFSET); }
std::string module_tracker(const uint8_t* bytes, size_t size) { return header_text(bytes, size, TRACKER_OFFSET); }

std::string frames_as_time(uint64_t frames) {
    const uint64_t ms = frames / (OUTPUT_RATE / 1000);
    char text[40];
    snprintf(text, sizeof text, "%llu:%02u.%03u", static_cast<unsigned long long>(ms / 60000),
             unsigned(ms / 1000 % 60), unsigned(ms % 1000));
    return text;
}

std::vector<SongPass> measure_song(SourceKind kind, const void* module, uintptr_t second, uint32_t count) {
    std::vector<SongPass> passes(count);
    passes.resize(measure_passes(kind, module, second, passes.data(), count));
    return passes;
}
