// xm-render MODULE.xm -o OUT [--loops N | --seconds S | --blocks N] [--no-loop] [--rate R] [--volume LEVEL]
//
// Renders a module the way the player does, without a device: a song
// context opened from the file (context_open), then context_render_block
// block after block into a ring of its own, writing every rendered block in
// order from the first block of the prefill on, at the rate --rate gives
// (48000 frames per second by default). OUT ending in .wav
// gets a WAV header (PCM at that rate, 16-bit, stereo); any other name, or "-"
// for standard output, gets raw interleaved signed 16-bit little-endian
// stereo.
//
// The default length is one pass of the song (measure_pass), to the frame:
// the last block is cut where the pass ends. --loops N adds N more passes of
// the part that loops. --seconds and --blocks give a fixed length in whole
// blocks instead (counted at the rate). With --no-loop the output also ends
// where the song ends, to the frame.
//
// Exit status: 0 on success (and for --help, --version); 2 for bad
// arguments or a module that does not load; 1 when the output cannot be
// written. Each failure prints one line.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "player/context.h"
#include "player/device/ring.h"
#include "player/render.h"
#include "player/player.h"
#include "player/song_length.h"
#include "tools/tool_common.h"

namespace {

const char* const USAGE =
    "usage: xm-render MODULE.xm -o OUT [--loops N | --seconds S | --blocks N] [--no-loop] [--rate R]\n"
    "                 [--volume 0..25]\n"
    "Renders the module as the player plays it: 48000 Hz (or --rate), 16-bit stereo; a WAV file when OUT ends in\n"
    ".wav, else raw samples (\"-\" is standard output). By default one pass of the song, to the frame.\n"
    "  -o OUT        the output file\n"
    "  --loops N     after the pass, N more passes of the part that loops\n"
    "  --seconds S   a fixed length instead, in whole blocks of 1024 frames\n"
    "  --blocks N    a fixed length of N blocks of 1024 frames\n"
    "  --no-loop     end where the order list runs out, as a no-loop play does\n"
    "  --rate R      output frames per second, 8000..192000 (default 48000)\n"
    "  --volume L    master volume level 0..25 (default 25, unity)\n"
    "  --help        this text\n"
    "  --version     the version\n";
constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr std::memory_order relaxed = std::memory_order_relaxed;

struct Options {
    const char* module = nullptr;
    const char* output = nullptr;
    uint64_t blocks = 0;       // a fixed length in blocks, when fixed_length
    double seconds = -1;       // --seconds: the fixed length in seconds, counted at the rate
    bool fixed_length = false;
    uint32_t rate = OUTPUT_RATE;
    uint64_t loops = 0;        // passes of the looping part after the first pass
    bool no_loop = false;
    uint32_t master_volume = UNITY_VOLUME;
};

int usage(const char* problem) { return bad_argument("xm-render", problem, USAGE); }

bool ends_with(const char* text, const char* suffix) {
    const size_t n = strlen(text), m = strlen(suffix);
    return n >= m && strcmp(text + n - m, suffix) == 0;
}

// Blocks that cover the given time at the rate: 1024 frames each, the last one whole.
uint64_t blocks_for_seconds(double seconds, uint32_t rate) {
    return static_cast<uint64_t>(ceil(seconds * rate / BLOCK_FRAMES));
}

bool parse_count(const char* text, uint64_t& value) {
    if (!text || !*text || *text == '-') return false;
    char* end = nullptr;
    errno = 0;
    value = strtoull(text, &end, 10);
    return errno == 0 && *end == 0;
}

// Returns 0 when the arguments are good, -1 when --help or --version was
// answered, else the exit status.
int parse_options(int argc, char** argv, Options& options) {
    bool seconds_given = false, blocks_given = false, loops_given = false;
    for (int k = 1; k < argc; ++k) {
        const char* arg = argv[k];
        const char* value = k + 1 < argc ? argv[k + 1] : nullptr;
        if (answer_common_option("xm-render", arg, USAGE)) return -1;
        if (strcmp(arg, "-o") == 0) {
            if (!value) return usage("-o needs a file name");
            options.output = value;
            ++k;
        } else if (strcmp(arg, "--seconds") == 0) {
            char* end = nullptr;
            const double seconds = value ? strtod(value, &end) : -1;
            if (!value || *end != 0 || !(seconds >= 0) || seconds > 1e7) return usage("--seconds needs a length");
            options.seconds = seconds;
            seconds_given = true;
            ++k;
        } else if (strcmp(arg, "--blocks") == 0) {
            if (!parse_count(value, options.blocks) || options.blocks > (uint64_t(1) << 40))
                return usage("--blocks needs a count");
            blocks_given = true;
            ++k;
        } else if (strcmp(arg, "--loops") == 0) {
            if (!parse_count(value, options.loops) || options.loops > 1000) return usage("--loops needs a count 0..1000");
            loops_given = true;
            ++k;
        } else if (strcmp(arg, "--no-loop") == 0) {
            options.no_loop = true;
        } else if (strcmp(arg, "--rate") == 0) {
            uint64_t rate = 0;
            if (!parse_count(value, rate) || rate < MIN_OUTPUT_RATE || rate > MAX_OUTPUT_RATE)
                return usage("--rate needs a rate 8000..192000");
            options.rate = uint32_t(rate);
            ++k;
        } else if (strcmp(arg, "--volume") == 0) {
            uint64_t level = 0;
            if (!parse_count(value, level) || level > PLAYER_MAX_VOLUME_LEVEL) return usage("--volume needs a level 0..25");
            options.master_volume = volume_table[level];
            ++k;
        } else if (arg[0] == '-' && arg[1] != 0) {
            return usage("unknown option");
        } else if (!options.module) {
            options.module = arg;
        } else {
            return usage("more than one module");
        }
    }
    if (seconds_given + blocks_given + loops_given > 1) return usage("give one of --loops, --seconds, --blocks");
    options.fixed_length = seconds_given || blocks_given;
    if (seconds_given) options.blocks = blocks_for_seconds(options.seconds, options.rate);
    if (!options.module) return usage("no module");
    if (!options.output) return usage("no output (-o)");
    return 0;
}

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// The canonical 44-byte header for data_bytes of 16-bit stereo PCM at rate.
void wav_header(uint8_t* h, uint32_t data_bytes, uint32_t rate) {
    memcpy(h, "RIFF", 4);
    put32(h + 4, 36 + data_bytes);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);                  // fmt chunk size
    put16(h + 20, 1);                   // PCM
    put16(h + 22, 2);                   // channels
    put32(h + 24, rate);
    put32(h + 28, rate * 4);            // bytes per second
    put16(h + 32, 4);                   // bytes per frame
    put16(h + 34, 16);                  // bits per sample
    memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

// The output's length in frames: the passes measured on the context at its
// rate, one and then options.loops more.
uint64_t measured_frames(SongContext& context, const Options& options) {
    std::vector<SongPass> passes(options.loops + 1);
    passes.resize(context_measure(context, passes.data(), uint32_t(passes.size())));
    if (passes.empty()) return 0;
    if (passes.back().end == PASS_CAPPED)
        fprintf(stderr, "xm-render: %s: no row repeats within %s; the output stops there\n", options.module,
                frames_as_time(PASS_CAP_FRAMES).c_str());
    uint64_t frames = 0;
    for (const SongPass& pass : passes) frames += pass.frames;
    return frames;
}

// Writes frames from the start of ring block first on (they run on through
// the following blocks) as 16-bit little-endian values.
bool write_frames(FILE* out, const int16_t* ring, uint32_t first, uint64_t frames) {
    const int16_t* samples = ring + first * (BLOCK_BYTES / 2);
    const uint16_t probe = 1;
    if (*reinterpret_cast<const uint8_t*>(&probe) == 1)  // the ring already holds the file's byte order
        return fwrite(samples, 4, frames, out) == frames;
    uint8_t block[BLOCK_BYTES];
    while (frames > 0) {
        const uint32_t n = frames < BLOCK_FRAMES ? uint32_t(frames) : BLOCK_FRAMES;
        for (uint32_t k = 0; k < 2 * n; ++k) put16(block + 2 * k, static_cast<uint16_t>(samples[k]));
        if (fwrite(block, 4, n, out) != n) return false;
        samples += 2 * n;
        frames -= n;
    }
    return true;
}

void show_progress(const SongContext& context, uint64_t block, uint64_t blocks) {
    const uint32_t ms = context.state->elapsed_ms.load(relaxed);
    fprintf(stderr, "\rxm-render: order %3d row %3d  %u:%02u.%u  block %llu/%llu ", context.song.order,
            context.song.row, ms / 60000, ms / 1000 % 60, ms / 100 % 10, static_cast<unsigned long long>(block),
            static_cast<unsigned long long>(blocks));
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parse_options(argc, argv, options)) return status < 0 ? 0 : status;

    LoadFailure failure{};
    SongContext* context = context_open(SOURCE_FILE, options.module, 0, options.no_loop ? CONTEXT_NO_LOOP : 0,
                                        options.rate, &failure);
    if (!context) return module_not_loaded("xm-render", options.module, failure);
    // Measured on the context's start state, which measuring leaves as it was.
    const uint64_t length = options.fixed_length ? options.blocks * BLOCK_FRAMES : measured_frames(*context, options);
    if (length == 0 && !options.fixed_length) {
        fprintf(stderr, "xm-render: %s: the song could not be measured\n", options.module);
        context_close(context);
        return 2;
    }

    const bool to_stdout = strcmp(options.output, "-") == 0;
    const bool wav = !to_stdout && ends_with(options.output, ".wav");
    FILE* out = to_stdout ? stdout : fopen(options.output, "wb");
    if (!out) {
        fprintf(stderr, "xm-render: cannot write %s: %s\n", options.output, strerror(errno));
        context_close(context);
        return 1;
    }
    uint8_t header[WAV_HEADER_BYTES];
    if (wav) {
        wav_header(header, 0, options.rate);
        fwrite(header, 1, sizeof header, out);
    }

    context->state->master_volume.store(options.master_volume, relaxed);
    std::vector<int16_t> ring(RING_BYTES / 2);

    const bool progress = isatty(STDERR_FILENO);
    uint64_t frames = length;
    const uint64_t blocks = (frames + BLOCK_FRAMES - 1) / BLOCK_FRAMES;
    uint64_t written = 0;  // frames
    // Blocks are written in runs, straight from the ring: every block up to
    // the ring's end goes out in one write. The last block stops at the frame
    // where the output ends.
    uint32_t run_first = context->fill_block;
    uint64_t run_frames = 0;
    bool write_failed = false;
    while (written < frames) {
        // Fewer than a block's frames where the song ends (--no-loop): those
        // are written, and the output ends with them.
        uint32_t n = context_render_block(*context, ring.data() + context->fill_block * (BLOCK_BYTES / 2));
        if (n > frames - written) n = uint32_t(frames - written);
        run_frames += n;
        written += n;
        if (context->ended) frames = written;
        if (context->fill_block == 0 || written == frames) {  // the ring wrapped, or the output is complete
            if (!write_frames(out, ring.data(), run_first, run_frames)) {
                write_failed = true;
                break;
            }
            run_first = context->fill_block;
            run_frames = 0;
        }
        if (progress && written / BLOCK_FRAMES % 16 == 0) show_progress(*context, written / BLOCK_FRAMES, blocks);
    }
    if (!write_failed && run_frames != 0 && !write_frames(out, ring.data(), run_first, run_frames)) write_failed = true;
    if (progress) {
        show_progress(*context, (written + BLOCK_FRAMES - 1) / BLOCK_FRAMES, blocks);
        fputc('\n', stderr);
    }

    context_close(context);

    bool ok = !write_failed && !ferror(out);
    if (wav && ok) {
        const uint64_t data_bytes = written * 4;
        wav_header(header, data_bytes > 0xFFFFFFFFu - 36 ? 0xFFFFFFFFu - 36 : static_cast<uint32_t>(data_bytes),
                   options.rate);
        ok = fseek(out, 0, SEEK_SET) == 0 && fwrite(header, 1, sizeof header, out) == sizeof header;
    }
    if (!to_stdout) ok = fclose(out) == 0 && ok;
    else ok = fflush(out) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "xm-render: writing %s failed\n", options.output);
        return 1;
    }
    return 0;
}
