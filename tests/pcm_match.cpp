// pcm-match: finds a rendered stream inside a capture of what a device played.
//
//   pcm-match [--find] CAPTURE.raw EXPECTED.raw SECONDS [--fade LEVEL PREFIX DOWN_TO]
//   pcm-match [--find] CAPTURE.raw EXPECTED.raw --whole
//
// Both files are 16-bit stereo little-endian at 48000 frames per second. The
// capture begins with the sound server's silence; the stream is aligned on
// its first nonzero frame. With --find the capture may have lost the
// stream's start (a recording client that joins late): its first sound is
// looked for in the stream by content (FIND_FRAMES frames, first place they
// occur) and the walk begins there. From there every captured frame must be the next
// frame of the expected stream, except for runs of silence that the sound
// server inserted when its client was late (an underrun delays the stream
// but loses nothing: it resumes with the very frame that was due). The walk
// ends at the first frame that is neither (the program changed the music, or
// the capture ended) and must have covered at least SECONDS - 1 seconds of
// the expected stream plus the time the server spent in inserted silence.
//
// With --fade, EXPECTED is the stream at volume level LEVEL, and PREFIX + L +
// ".raw" is the same stream at level L, for every L below LEVEL. Where the
// walk above ends, a fade-out must follow: the same stream, from the same
// position on, stepping down the levels (each frame equal to the stream at
// the level in force, the level never rising), then silence to the end of
// the capture. The fade passes when more than half of the levels between
// LEVEL and 0 were heard (a level is heard when 256 or more of its frames
// sound; a level whose 20 ms fall between two blocks' volume reads is
// rendered into none) and the last level heard is DOWN_TO or below: heard to
// its quiet end, not cut on the way down. DOWN_TO allows for a device that
// reports its position ahead of what reaches the capture and drops that much
// when it is reset.
// With --whole the walk must cover EXPECTED to its last frame (from where it
// was found, with --find), and only
// silence may follow it: a stream played once, heard whole and not cut.
// Prints one line per walk; exit 0 on success.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

constexpr size_t HEARD_FRAMES = 256;  // sounding frames that make a level heard
constexpr size_t FIND_FRAMES = 64;    // frames of the capture's first sound looked for in the stream

std::vector<uint32_t> read_frames(const char* path) {
    std::vector<uint32_t> frames;
    if (FILE* f = fopen(path, "rb")) {
        uint8_t b[4];
        while (fread(b, 1, 4, f) == 4) frames.push_back(b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24);
        fclose(f);
    }
    return frames;
}

// Where the capture's first sound, from frame c, begins in the stream: the
// first place its first FIND_FRAMES frames (fewer at the capture's end) occur
// there; the stream's size when they occur nowhere.
size_t find_in_stream(const std::vector<uint32_t>& capture, size_t c, const std::vector<uint32_t>& stream) {
    const size_t n = capture.size() - c < FIND_FRAMES ? capture.size() - c : FIND_FRAMES;
    for (size_t e = 0; e + n <= stream.size(); ++e) {
        if (memcmp(&stream[e], &capture[c], n * sizeof(uint32_t)) == 0) return e;
    }
    return stream.size();
}

// The frame of the stream at one level, or silence past its end.
uint32_t at(const std::vector<uint32_t>& stream, size_t e) {
    return e < stream.size() ? stream[e] : 0;
}

// Walks the fade from capture frame c and stream position e; levels[L] is
// the stream at level L, and `from` the level of the walk before it. Prints
// the levels heard; true when the fade passes.
bool walk_fade(const std::vector<uint32_t>& capture, size_t c, size_t e,
               const std::vector<std::vector<uint32_t>>& levels, int from, int down_to) {
    std::vector<size_t> sounding(levels.size(), 0);
    int level = from;
    size_t gaps = 0;
    const char* failure = nullptr;
    while (c < capture.size()) {
        const uint32_t frame = capture[c];
        if (frame == at(levels[level], e)) {
            sounding[level] += frame != 0;
            ++c;
            ++e;
            continue;
        }
        // A lower level that sounds here (level 0 is silence, below).
        int lower = level - 1;
        while (lower >= 1 && at(levels[lower], e) != frame) --lower;
        if (lower >= 1) {
            level = lower;
            continue;
        }
        if (frame != 0) {
            failure = "a frame that is the stream at no lower level";
            break;
        }
        // Silence: level 0 to the end of the capture, or silence the server
        // inserted, after which the stream goes on with the frame that was due.
        size_t end = c;
        while (end < capture.size() && capture[end] == 0) ++end;
        if (end == capture.size()) {
            level = 0;
            c = end;
            break;
        }
        int resumed = level;
        while (resumed >= 1 && at(levels[resumed], e) != capture[end]) --resumed;
        if (resumed < 1) {
            failure = "sound again after the fade fell silent";
            break;
        }
        ++gaps;
        level = resumed;
        c = end;
    }
    int heard = 0, lowest = from;
    std::string list;
    for (int l = from - 1; l >= 1; --l) {
        if (sounding[l] < HEARD_FRAMES) continue;
        ++heard;
        lowest = l;
        list += " " + std::to_string(l) + " (" + std::to_string(sounding[l]) + ")";
    }
    const bool enough = 2 * heard > from - 1 && lowest <= down_to;
    const bool ok = failure == nullptr && level == 0 && enough;
    printf("pcm-match: after level %d the fade played %d of levels %d..1 (sounding frames):%s%s%s\n", from, heard,
           from - 1, list.empty() ? " none" : list.c_str(),
           failure ? (std::string(", then ") + failure).c_str() : ", then silence to the end",
           ok ? "" : " - NOT A FULL FADE");
    if (gaps) printf("pcm-match: the server inserted silence %zu times during the fade\n", gaps);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool find = argc > 1 && strcmp(argv[1], "--find") == 0;
    if (find) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    const bool fade = argc == 8 && strcmp(argv[4], "--fade") == 0;
    const bool whole = argc == 4 && strcmp(argv[3], "--whole") == 0;
    if (argc != 4 && !fade) {
        fprintf(stderr,
                "usage: pcm-match [--find] CAPTURE.raw EXPECTED.raw SECONDS [--fade LEVEL PREFIX DOWN_TO]\n"
                "       pcm-match [--find] CAPTURE.raw EXPECTED.raw --whole\n");
        return 2;
    }
    const std::vector<uint32_t> capture = read_frames(argv[1]), expected = read_frames(argv[2]);
    const double seconds = atof(argv[3]);
    size_t c = 0, e = 0;
    while (c < capture.size() && capture[c] == 0) ++c;
    while (e < expected.size() && expected[e] == 0) ++e;
    if (c == capture.size() || e == expected.size()) {
        printf("pcm-match: no sound in the %s\n", c == capture.size() ? "capture" : "expected stream");
        return 1;
    }
    if (find) {
        const size_t found = find_in_stream(capture, c, expected);
        if (found == expected.size()) {
            printf("pcm-match: the capture's first sound is nowhere in the expected stream\n");
            return 1;
        }
        if (found != e) printf("pcm-match: the capture begins %.3f s into the stream\n", double(found - e) / 48000.0);
        e = found;
    }
    const size_t first = e;
    size_t gaps = 0, gap_frames = 0;
    while (c < capture.size() && e < expected.size()) {
        if (capture[c] == expected[e]) {
            ++c;
            ++e;
        } else if (capture[c] == 0) {
            // Silence the server inserted, if the stream resumes right after it
            // with the frame that was due; otherwise the music has ended here.
            size_t end = c;
            while (end < capture.size() && capture[end] == 0) ++end;
            if (end == capture.size() || capture[end] != expected[e]) break;
            ++gaps;
            gap_frames += end - c;
            c = end;
        } else {
            break;
        }
    }
    const double matched = double(e - first) / 48000.0, silence = double(gap_frames) / 48000.0;
    if (whole) {
        size_t sounding_after = 0;
        for (size_t i = c; i < capture.size(); ++i) sounding_after += capture[i] != 0;
        const bool ok = e == expected.size() && sounding_after == 0;
        printf("pcm-match: %zu of the stream's %zu frames played sample for sample (%zu underruns of the sound "
               "server inserted %.3f s of silence), then %zu frames of the capture, %zu of them sounding%s\n",
               e - first, expected.size() - first, gaps, silence, capture.size() - c, sounding_after,
               ok ? "" : " - NOT THE WHOLE STREAM");
        return ok ? 0 : 1;
    }
    const bool ok = matched + silence >= seconds - 1.0;
    printf("pcm-match: the first %.3f s of the rendered stream played sample for sample "
           "(%zu underruns of the sound server inserted %.3f s of silence)%s\n",
           matched, gaps, silence, ok ? "" : " - TOO SHORT");
    if (!fade) return ok ? 0 : 1;

    const int level = atoi(argv[5]), down_to = atoi(argv[7]);
    if (level < 1 || level > 25 || down_to < 1 || down_to >= level) {
        fprintf(stderr, "pcm-match: --fade needs a level 1..25 and a lower level to fade down to\n");
        return 2;
    }
    std::vector<std::vector<uint32_t>> levels(level + 1);
    levels[level] = expected;
    for (int l = 1; l < level; ++l) {
        const std::string path = std::string(argv[6]) + std::to_string(l) + ".raw";
        levels[l] = read_frames(path.c_str());
        if (levels[l].empty()) {
            fprintf(stderr, "pcm-match: %s: no stream\n", path.c_str());
            return 2;
        }
    }
    // Level 0 is silence; its stream is never read.
    return walk_fade(capture, c, e, levels, level, down_to) && ok ? 0 : 1;
}
