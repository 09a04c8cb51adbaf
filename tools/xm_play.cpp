// xm-play: plays an XM module on the sound device through the player.
//
//   xm-play MODULE.xm [--loop | --no-loop] [--volume LEVEL] [--paused]
//
// Shows the module's title, then plays one pass of the song (as
// orna_song_get_length measures it) and ends with the same fade as q, the
// viewer's quit fade (viewer/quit_fade.h); --loop plays on for ever, as the
// viewer does. --no-loop plays a song that ends by itself (its order list
// runs out) to its last frame and ends with it, without a fade. On a
// terminal it shows a status line (order, row, elapsed / total time, level
// meter) and takes keys: space pauses and resumes, + and - change the
// volume level, Left and Right jump one order position, q fades out and
// quits. A bad argument, a module that does not load or no sound device:
// one line on stderr and exit status 2.
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "orna/player.h"
#include "orna/song.h"
#include "platform/win32.h"
#include "tools/tool_common.h"
#include "viewer/quit_fade.h"

namespace {

constexpr uint32_t MAX_LEVEL = PLAYER_MAX_VOLUME_LEVEL;
constexpr int POLL_MS = 40;        // status refresh and key wait
constexpr int METER_WIDTH = 16;    // characters per channel meter, -48 dB .. 0 dB

volatile sig_atomic_t interrupted = 0;

void on_signal(int) {
    interrupted = 1;
}

const char* const USAGE =
    "usage: xm-play MODULE.xm [--loop | --no-loop] [--volume LEVEL] [--paused]\n"
    "Plays one pass of the module on the sound device, then fades out and ends.\n"
    "  --loop        play on for ever, looping as the song says\n"
    "  --no-loop     end where the order list runs out, heard to the last frame, without a fade\n"
    "  --volume L    volume level 0..25 (default 25)\n"
    "  --paused      start paused\n"
    "  --help        this text\n"
    "  --version     the version\n"
    "Keys: space pause/resume, + and - volume, Left and Right previous/next order, q quit.\n";

// The terminal in raw mode for single keys; restored on every way out.
struct RawTerminal {
    bool active = false;
    termios saved{};
    void enter() {
        if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
        termios raw = saved;
        raw.c_lflag &= ~(ICANON | ECHO);  // keep ISIG: Ctrl-C still interrupts
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    void leave() {
        if (active) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        active = false;
    }
};

void meter(char* out, uint32_t level) {
    int bars = 0;
    if (level > 0) bars = int((20.0 * log10(level / 32767.0) + 48.0) * METER_WIDTH / 48.0 + 0.5);
    if (bars < 0) bars = 0;
    if (bars > METER_WIDTH) bars = METER_WIDTH;
    for (int i = 0; i < METER_WIDTH; i++) out[i] = i < bars ? '#' : '.';
    out[METER_WIDTH] = 0;
}

void show_status(uint32_t level, bool paused, const std::string& total) {
    const uint32_t position = player_get_position(), levels = player_get_levels(), ms = player_get_time();
    char left[METER_WIDTH + 1], right[METER_WIDTH + 1];
    meter(left, levels >> 16);
    meter(right, levels & 0xFFFF);
    const std::string elapsed = frames_as_time(uint64_t(ms) * (PLAYER_OUTPUT_RATE / 1000));
    printf("\rorder %3u  row %3u  %s / %s  L %s  R %s  volume %2u%s\x1b[K", position >> 16, position & 0xFFFF,
           elapsed.c_str(), total.c_str(), left, right, level, paused ? "  paused" : "");
    fflush(stdout);
}

// The whole file; empty when it cannot be read.
std::vector<uint8_t> read_module(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* file = fopen(path, "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        fclose(file);
    }
    return bytes;
}

bool sound_device_opens() {
    const WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, PLAYER_OUTPUT_RATE, PLAYER_OUTPUT_RATE * 4, 4, 16, 0};
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) return false;
    waveOutClose(device);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    uint32_t flags = PLAY_FROM_MEMORY;
    uint32_t level = MAX_LEVEL;
    bool loop = false;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (answer_common_option("xm-play", argv[i], USAGE)) {
            return 0;
        } else if (arg == "--no-loop") {
            flags |= PLAY_NO_LOOP;
        } else if (arg == "--loop") {
            loop = true;
        } else if (arg == "--paused") {
            flags |= PLAY_PAUSED;
        } else if (arg == "--volume") {
            char* end = nullptr;
            const long value = i + 1 < argc ? strtol(argv[++i], &end, 10) : -1;
            if (value < 0 || *argv[i] == 0 || *end != 0) return bad_argument("xm-play", "--volume needs a level", USAGE);
            level = value > long(MAX_LEVEL) ? MAX_LEVEL : uint32_t(value);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return bad_argument("xm-play", "unknown option", USAGE);
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            return bad_argument("xm-play", "more than one module", USAGE);
        }
    }
    if (path == nullptr) return bad_argument("xm-play", "no module", USAGE);
    if (loop && (flags & PLAY_NO_LOOP)) return bad_argument("xm-play", "give --loop or --no-loop, not both", USAGE);

    const std::vector<uint8_t> bytes = read_module(path);
    if (bytes.empty()) {
        fprintf(stderr, "xm-play: %s: cannot read the file\n", path);
        return 2;
    }
    // The title and one pass, from a song of its own opened before the
    // player loads the module; its reason is kept for a module that does
    // not load.
    OrnaError error;
    OrnaSongInfo info{};
    PlayerSongLength length{};
    bool measured = false;
    if (OrnaSong* song = orna_song_open_memory(bytes.data(), bytes.size(), PLAYER_OUTPUT_RATE, 0, &error)) {
        orna_song_get_info(song, &info);
        measured = orna_song_get_length(song, &length) != 0;
        orna_song_close(song);
    }
    const uint32_t total_ms = measured ? length.pass_frames / (PLAYER_OUTPUT_RATE / 1000) : 0;
    const std::string total = measured ? frames_as_time(length.pass_frames) : std::string("?");

    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    player_set_volume(level);
    if (player_start(bytes.data(), bytes.size(), flags) == nullptr) {
        // The player keeps no reason: the song's open above has it, and
        // the device is tried only for a module that loads.
        if (error.code != ORNA_OK) return module_not_loaded("xm-play", path, error);
        if (!sound_device_opens()) {
            fprintf(stderr, "xm-play: no sound device could be opened\n");
        } else {
            fprintf(stderr, "xm-play: %s: the player could not start\n", path);
        }
        return 2;
    }
    const std::string title = printable_text(info.title);
    printf("%s (%s)\n", title.empty() ? path : title.c_str(), total.c_str());
    fflush(stdout);

    const bool keys = isatty(STDIN_FILENO);
    const bool status = isatty(STDOUT_FILENO);
    RawTerminal terminal;
    if (keys) terminal.enter();

    bool paused = (flags & PLAY_PAUSED) != 0;
    // A no-loop song that ends by itself is heard to its end, not faded.
    const bool ends_itself = (flags & PLAY_NO_LOOP) && measured && length.pass_end == PLAYER_PASS_ENDS;
    bool quit = false;
    while (!quit && !interrupted) {
        pollfd input = {STDIN_FILENO, POLLIN, 0};
        if (keys ? poll(&input, 1, POLL_MS) > 0 : (Sleep(POLL_MS), false)) {
            char key[8];
            const ssize_t n = read(STDIN_FILENO, key, sizeof key);
            for (ssize_t i = 0; i < n; i++) {
                const char c = key[i];
                if (c == 'q' || c == 'Q') {
                    quit = true;
                } else if (c == ' ') {
                    paused = !paused;
                    paused ? player_pause() : player_resume();
                } else if ((c == '+' || c == '=') && level < MAX_LEVEL) {
                    player_set_volume(++level);
                } else if ((c == '-' || c == '_') && level > 0) {
                    player_set_volume(--level);
                } else if (c == 0x1b && i + 2 < n && key[i + 1] == '[' && (key[i + 2] == 'C' || key[i + 2] == 'D')) {
                    const uint32_t order = player_get_position() >> 16;
                    if (key[i + 2] == 'C') {
                        player_jump_to_order(order + 1);
                    } else {
                        player_jump_to_order(order > 0 ? order - 1 : 0);
                    }
                    i += 2;
                }
            }
        }
        const uint32_t time = player_get_time();
        if (player_get_state() == PLAYER_STATE_ENDED) break;  // heard to its end; the player released itself
        if (status) show_status(level, paused, total);
        // The pass is rendered: fade out what follows it, as on q. The
        // fade reaches the blocks rendered from here on, so the whole pass
        // is heard at its level, then the fade.
        if (!loop && !ends_itself && total_ms != 0 && time >= total_ms) quit = true;
    }
    if (quit) {
        fade_out_heard(level);  // as the viewer quits
    }
    player_stop();
    terminal.leave();
    if (status) printf("\n");
    return 0;
}
