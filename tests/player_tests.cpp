// The player's control interface and its mixing thread against the wave-out
// device of our layer, headless (SDL's dummy and disk audio drivers). What
// the device played is captured through the layer's capture hook.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32.h"
#include "player/device/output_stream.h"
#include "player/player.h"
#include "song/song.h"
#include "tests/support/fixtures.h"
#include "tests/support/xm_builder.h"

namespace {

// Runs before any test: no test may reach a real sound device.
const int headless = setenv("SDL_AUDIODRIVER", "dummy", 1);

// A looping song of 4 orders of 64 rows (7.7 s each).
const std::vector<uint8_t>& long_song() {
    static const std::vector<uint8_t> bytes = tone_song(4, 64, 6, 125);
    return bytes;
}

// 470-frame ticks, one tick per row: rows x 470 frames in all.
std::vector<uint8_t> short_song(uint16_t rows) {
    return tone_song(1, rows, 1, 255);
}

void* start_memory(const std::vector<uint8_t>& bytes, uint32_t flags = PLAY_FROM_MEMORY) {
    return player_start(bytes.data(), bytes.size(), flags);
}

// The song the player has open (a started one).
Song& playing_song() { return device_player.context.load()->song; }

bool is_idle() {
    return device_player.output_device.load() == nullptr && device_player.mixing_thread.load() == nullptr &&
           device_player.context.load() == nullptr && device_player.mixing_thread_running.load() == 0;
}

void expect_idle() {
    EXPECT_EQ(device_player.output_device.load(), nullptr);
    EXPECT_EQ(device_player.mixing_thread.load(), nullptr);
    EXPECT_EQ(device_player.context.load(), nullptr);
    EXPECT_EQ(device_player.mixing_thread_running.load(), 0u);
    EXPECT_EQ(player_get_levels(), 0u);
    EXPECT_EQ(player_get_position(), 0u);
    EXPECT_EQ(player_get_time(), 0u);
}

int thread_count() { return entries_in("/proc/self/task"); }

// Everything the device plays, in order: byte k of `bytes` is the k-th byte
// counted by the device position since waveOutWrite of the current song.
struct Capture {
    std::mutex lock;
    std::vector<uint8_t> bytes;
};
Capture capture;

void capture_sink(const void* data, DWORD count) {
    std::lock_guard<std::mutex> hold(capture.lock);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    capture.bytes.insert(capture.bytes.end(), p, p + count);
}

size_t captured_size() {
    std::lock_guard<std::mutex> hold(capture.lock);
    return capture.bytes.size();
}

// Counts the ring blocks (4096-byte stretches from `from`) that hold a
// nonzero sample, among `blocks` blocks.
int audible_blocks(size_t from, int blocks) {
    std::lock_guard<std::mutex> hold(capture.lock);
    int audible = 0;
    for (int b = 0; b < blocks; b++) {
        const size_t start = from + size_t(b) * BLOCK_BYTES;
        bool nonzero = false;
        for (size_t i = start; i < start + BLOCK_BYTES && i < capture.bytes.size(); i++) nonzero |= capture.bytes[i] != 0;
        audible += nonzero;
    }
    return audible;
}

struct CaptureScope {
    CaptureScope() {
        std::lock_guard<std::mutex> hold(capture.lock);
        capture.bytes.clear();
        layer_wave_capture(capture_sink);
    }
    ~CaptureScope() { layer_wave_capture(nullptr); }
};

class Player : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(headless, 0);
        player_stop();
        player_set_volume(25);
    }
    void TearDown() override {
        player_stop();
        expect_idle();
    }
};

}  // namespace

TEST_F(Player, LifecycleIdlePlayingIdle) {
    expect_idle();
    player_stop();  // stop while idle does nothing
    expect_idle();
    EXPECT_EQ(player_start(nullptr, 0, PLAY_FROM_MEMORY), nullptr);
    expect_idle();

    void* token = start_memory(long_song());
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(token, static_cast<void*>(&device_player.output_device));
    EXPECT_NE(device_player.output_device.load(), nullptr);
    EXPECT_NE(device_player.mixing_thread.load(), nullptr);
    EXPECT_NE(device_player.context.load(), nullptr);
    // The prefill rendered the whole ring: 16 blocks of music.
    EXPECT_GE(player_get_time(), 300u);
    EXPECT_TRUE(wait_until([] { return player_get_levels() != 0 && player_get_time() > 600; }));

    // A start without a module only stops.
    EXPECT_EQ(player_start(nullptr, 0, PLAY_FROM_MEMORY), nullptr);
    expect_idle();
}

TEST_F(Player, TwoStartsInARowReleaseTheFirstSong) {
    ASSERT_NE(start_memory(long_song()), nullptr);
    ASSERT_TRUE(wait_until([] { return player_get_time() > 600; }));
    ASSERT_NE(start_memory(long_song()), nullptr);
    EXPECT_NE(device_player.mixing_thread.load(), nullptr);
    EXPECT_LT(player_get_time(), 1000u);  // the statistics started afresh
}

TEST_F(Player, FailedStartsLeaveNothingBehind) {
    XmModule empty;  // song length 0
    empty.song_length = 0;
    empty.patterns.push_back(XmPattern{});
    std::vector<uint8_t> no_orders = build_xm(empty);
    std::vector<uint8_t> garbage(2000, 0x5A);
    std::vector<uint8_t> truncated(long_song().begin(), long_song().begin() + 100);
    for (const std::vector<uint8_t>* bytes : {&no_orders, &garbage, &truncated}) {
        EXPECT_EQ(start_memory(*bytes), nullptr);
        expect_idle();
        EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_IDLE));
    }

    // No sound device: the open fails, and so does the write.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(start_memory(long_song()), nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    expect_idle();
    EXPECT_NE(start_memory(long_song()), nullptr);
}

TEST_F(Player, SourceKindsByFlags) {
    const std::vector<uint8_t>& bytes = long_song();
    char path[] = "/tmp/orna-player-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    ASSERT_TRUE(layer_add_resource(RT_RCDATA, MAKEINTRESOURCEA(777), bytes.data(), DWORD(bytes.size())));

    struct Case {
        const void* module;
        uintptr_t second;
        uint32_t flags;
        bool plays;
    } cases[] = {
        {bytes.data(), bytes.size(), PLAY_FROM_MEMORY, true},
        {bytes.data(), bytes.size(), PLAY_FROM_MEMORY | PLAY_FROM_FILE, true},  // memory wins
        {bytes.data(), bytes.size(), 0x100 | PLAY_FROM_MEMORY, true},           // high bits ignored
        {bytes.data(), 100, PLAY_FROM_MEMORY, false},                           // size too short
        {path, 0, PLAY_FROM_FILE, true},
        {"/nonexistent/orna.xm", 0, PLAY_FROM_FILE, false},
        {MAKEINTRESOURCEA(777), 0, PLAY_FROM_RESOURCE, true},
        {MAKEINTRESOURCEA(778), 0, PLAY_FROM_RESOURCE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " second " << c.second);
        void* token = player_start(c.module, c.second, c.flags);
        EXPECT_EQ(token != nullptr, c.plays);
        if (c.plays) {
            EXPECT_EQ(playing_song().song_length, 4);
        }
        player_stop();
        expect_idle();
    }
    unlink(path);
}

TEST_F(Player, StartPausedRendersSilenceAndHoldsTheSong) {
    CaptureScope scope;
    ASSERT_NE(start_memory(long_song(), PLAY_FROM_MEMORY | PLAY_PAUSED), nullptr);
    ASSERT_TRUE(wait_until([] { return captured_size() >= 24 * BLOCK_BYTES; }));
    EXPECT_EQ(audible_blocks(0, 24), 0);
    EXPECT_EQ(player_get_time(), 0u);
    EXPECT_EQ(player_get_position(), 0u);

    const size_t resumed_at = captured_size();
    player_resume();
    ASSERT_TRUE(wait_until([&] { return captured_size() >= resumed_at + 40 * BLOCK_BYTES; }));
    EXPECT_GT(player_get_time(), 0u);
    // The silence already queued plays out (at most the ring), then music.
    EXPECT_EQ(audible_blocks(resumed_at + 17 * BLOCK_BYTES, 20), 20);
}

TEST_F(Player, PauseAndResumeAreHeardAfterTheQueuedBlocks) {
    CaptureScope scope;
    ASSERT_NE(start_memory(long_song()), nullptr);
    ASSERT_TRUE(wait_until([] { return captured_size() >= 20 * BLOCK_BYTES; }));
    EXPECT_EQ(audible_blocks(0, 20), 20);

    const size_t paused_at = captured_size();
    player_pause();
    const uint32_t time_at_pause = player_get_time();
    ASSERT_TRUE(wait_until([&] { return captured_size() >= paused_at + 40 * BLOCK_BYTES; }));
    // Up to a ring of music queued before the pause still plays (at least
    // the blocks the thread had rendered ahead), then silence.
    EXPECT_GE(audible_blocks(paused_at, 12), 12);
    EXPECT_EQ(audible_blocks(paused_at + 17 * BLOCK_BYTES, 20), 0);
    EXPECT_EQ(player_get_time(), time_at_pause);
    const uint32_t position = player_get_position();
    Sleep(100);
    EXPECT_EQ(player_get_position(), position);

    const size_t resumed_at = captured_size();
    player_resume();
    ASSERT_TRUE(wait_until([&] { return captured_size() >= resumed_at + 40 * BLOCK_BYTES; }));
    EXPECT_EQ(audible_blocks(resumed_at, 12), 0);  // the silence rendered while paused plays out first
    EXPECT_EQ(audible_blocks(resumed_at + 17 * BLOCK_BYTES, 20), 20);
    EXPECT_GT(player_get_time(), time_at_pause);
}

TEST_F(Player, VolumeLevelsAndClamping) {
    struct Case {
        uint32_t level;
        uint32_t master;
    } cases[] = {{0, 1}, {1, 130}, {18, 6538}, {22, 16423}, {25, 32768}, {26, 32768}, {1000, 32768},
                 {uint32_t(-1), 32768}};
    for (const Case& c : cases) {
        player_set_volume(c.level);
        EXPECT_EQ(device_player.state.master_volume.load(), c.master) << "level " << c.level;
    }
    // A level set while idle carries into the next start and is not reset by it.
    player_set_volume(18);
    ASSERT_NE(start_memory(long_song()), nullptr);
    EXPECT_EQ(device_player.state.master_volume.load(), 6538u);
    player_stop();
    EXPECT_EQ(device_player.state.master_volume.load(), 6538u);

    // Level 0 is complete silence once the queued blocks have played.
    CaptureScope scope;
    ASSERT_NE(start_memory(long_song()), nullptr);
    ASSERT_TRUE(wait_until([] { return captured_size() >= 4 * BLOCK_BYTES; }));
    const size_t muted_at = captured_size();
    player_set_volume(0);
    ASSERT_TRUE(wait_until([&] { return captured_size() >= muted_at + 40 * BLOCK_BYTES; }));
    EXPECT_EQ(audible_blocks(muted_at + 17 * BLOCK_BYTES, 20), 0);
    EXPECT_NE(player_get_time(), 0u);  // the song went on
}

// The wait after a volume change ends once the device plays the first block
// rendered at the new level: every block queued at the old level has been
// played by then, and it does not wait out a whole ring more.
TEST_F(Player, WaitVolumeHeardEndsWhereTheNewLevelStarts) {
    CaptureScope scope;
    ASSERT_NE(start_memory(long_song()), nullptr);
    ASSERT_TRUE(wait_until([] { return captured_size() >= 20 * BLOCK_BYTES; }));
    const size_t muted_at = captured_size();
    player_set_volume(0);
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_EQ(player_wait_volume_heard(5000), 1);
    const double waited_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count();
    const size_t heard_at = captured_size();
    ASSERT_TRUE(wait_until([&] { return captured_size() >= heard_at + 20 * BLOCK_BYTES; }));

    // The capture is block-aligned: byte k is the device's byte k.
    size_t first_silent = muted_at / BLOCK_BYTES;
    while (audible_blocks(first_silent * BLOCK_BYTES, 1) == 1) first_silent++;
    EXPECT_EQ(audible_blocks(first_silent * BLOCK_BYTES, 20), 0);  // level 0 from there on
    EXPECT_GE(first_silent * BLOCK_BYTES, muted_at + 12 * BLOCK_BYTES);  // the queued music played first
    EXPECT_LE(first_silent * BLOCK_BYTES, heard_at) << "the wait ended before the old level had played";
    EXPECT_LT(heard_at, (first_silent + 8) * BLOCK_BYTES) << "the wait went on long after the new level started";
    EXPECT_LT(waited_ms, 1000.0);

    // Setting the same level again waits for the blocks rendered from then on.
    player_set_volume(0);
    EXPECT_EQ(player_wait_volume_heard(5000), 1);
    EXPECT_GE(captured_size(), heard_at + 20 * BLOCK_BYTES);
}

// A volume set on another thread while the application's thread starts the
// next song: the setter read the song before's mark and block count, then
// the start moved the mark, then the setter raised the wait's block. Played
// here in that order, step by step, as player_set_volume takes them. The
// raise counted in the song before must not reach the new song's mark, or
// the wait runs to its timeout.
TEST_F(Player, VolumeSetAcrossAStartKeepsTheWaitOnTheNewSong) {
    ASSERT_NE(start_memory(long_song()), nullptr);
    ASSERT_TRUE(wait_until([] { return device_player.state.rendered_blocks.load() > 60; }));
    const uint32_t song_before = volume_mark_song(device_player.volume_mark.load());
    const uint32_t stale_block = device_player.state.rendered_blocks.load() + 1;  // read before the start

    ASSERT_NE(start_memory(long_song()), nullptr);
    const uint32_t rendered = device_player.state.rendered_blocks.load();
    ASSERT_LT(rendered + 1, stale_block);
    raise_volume_block(song_before, stale_block);
    EXPECT_EQ(volume_mark_block(device_player.volume_mark.load()), 0u);
    EXPECT_EQ(player_wait_volume_heard(60000), 1);

    // A level set for the song playing now: its block stays, also when a
    // late setter that saw the song before raises its own afterwards.
    const uint32_t song = volume_mark_song(device_player.volume_mark.load());
    const uint32_t block = device_player.state.rendered_blocks.load() + 1;
    raise_volume_block(song, block);
    EXPECT_EQ(device_player.volume_mark.load(), volume_mark(song, block));
    raise_volume_block(song_before, block + 100);
    EXPECT_EQ(device_player.volume_mark.load(), volume_mark(song, block));
}

// The same race made to happen inside player_set_volume: the next song
// starts after the level was stored, before the setter reads the block
// count. Every block of the new song is rendered at that level, so the
// wait's block is the new song's first and the wait is over at once.
TEST_F(Player, AStartInsideAVolumeChangeLeavesTheWaitAtTheNewSongsStart) {
    ASSERT_NE(start_memory(long_song()), nullptr);
    ASSERT_TRUE(wait_until([] { return device_player.state.rendered_blocks.load() > 60; }));
    volume_set_between_loads = [] {
        volume_set_between_loads = nullptr;
        ASSERT_NE(start_memory(long_song()), nullptr);
    };
    player_set_volume(10);
    EXPECT_EQ(volume_set_between_loads, nullptr) << "the start came inside the volume change";
    EXPECT_EQ(volume_mark_block(device_player.volume_mark.load()), 0u);
    EXPECT_EQ(player_wait_volume_heard(60000), 1);
}

TEST_F(Player, WaitVolumeHeardGivesUpWithoutASong) {
    // Idle: nothing to wait for.
    player_set_volume(3);
    EXPECT_EQ(player_wait_volume_heard(5000), 0);
    // A no-loop song that has ended before the new level is rendered: the
    // device plays the song out, then its release ends the wait.
    const std::vector<uint8_t> bytes = short_song(200);  // 94000 frames, 1958 ms: 91 whole blocks and one in part
    ASSERT_NE(start_memory(bytes, PLAY_FROM_MEMORY | PLAY_NO_LOOP), nullptr);
    ASSERT_TRUE(wait_until([] { return device_player.state.rendered_blocks.load() > 92; }));  // silence after the end
    player_set_volume(0);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(player_wait_volume_heard(5000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(4000));
    EXPECT_TRUE(wait_until([] { return is_idle(); }));
}

TEST_F(Player, JumpToOrder) {
    ASSERT_NE(start_memory(long_song(), PLAY_FROM_MEMORY | PLAY_PAUSED), nullptr);
    struct Case {
        uint32_t position;
        int32_t order;
    } cases[] = {{2, 2}, {65537, 1}, {4, 0}, {1000, 0}, {3, 3}};
    for (const Case& c : cases) {
        playing_song().next_row.store(-1);
        player_jump_to_order(c.position);
        EXPECT_EQ(playing_song().next_row.load(), 0) << c.position;
        EXPECT_EQ(playing_song().next_order.load(), c.order) << c.position;
    }
    // Taken by the sequencer once the song moves: the reported position
    // reaches order 3 (the last jump) within a second or so.
    player_resume();
    EXPECT_TRUE(wait_until([] { return (player_get_position() >> 16) == 3; }));
    player_jump_to_order(65537);
    EXPECT_TRUE(wait_until([] { return (player_get_position() >> 16) == 1; }));
}

TEST_F(Player, NoLoopSongIsPlayedToItsEndThenReleasesItself) {
    struct Case {
        uint16_t rows;
        const char* what;
    } cases[] = {
        {64, "29.4 blocks: ends on the mixing thread"},
        {8, "3.7 blocks: ends within the prefill"},
        {1, "470 frames: no whole block, the song's one block in part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = short_song(c.rows);
        // What the song is: pull mode's frames, every row of 470 frames,
        // the last one whole.
        ASSERT_NE(start_memory(bytes, PLAY_FROM_MEMORY | PLAY_NO_LOOP | PLAY_NO_DEVICE), nullptr);
        std::vector<int16_t> song_frames(2 * 64 * BLOCK_FRAMES);
        song_frames.resize(2 * player_read(song_frames.data(), 64 * BLOCK_FRAMES));
        EXPECT_EQ(song_frames.size(), 2u * 470 * c.rows);
        EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_ENDED));
        player_stop();
        EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_IDLE));

        CaptureScope scope;
        ASSERT_NE(start_memory(bytes, PLAY_FROM_MEMORY | PLAY_NO_LOOP), nullptr);
        EXPECT_NE(player_get_state(), uint32_t(PLAYER_STATE_IDLE));
        ASSERT_TRUE(wait_until([] { return player_get_state() == PLAYER_STATE_ENDED; }));
        // Released by the mixing thread (a thread that ended before its
        // handle was stored leaves the handle to the next stop).
        EXPECT_TRUE(wait_until(
            [] { return device_player.output_device.load() == nullptr && device_player.context.load() == nullptr; }));
        // Every frame of the song played (its last block padded with
        // silence), then only silence up to the release.
        std::vector<uint8_t> played;
        {
            std::lock_guard<std::mutex> hold(capture.lock);
            played = capture.bytes;
        }
        const size_t song_bytes = song_frames.size() * 2;
        ASSERT_GE(played.size(), song_bytes);
        if (song_bytes > 0) {
            EXPECT_EQ(memcmp(played.data(), song_frames.data(), song_bytes), 0);
        }
        EXPECT_EQ(std::count(played.begin() + song_bytes, played.end(), 0), ptrdiff_t(played.size() - song_bytes));
        player_stop();
        expect_idle();
        EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_IDLE));
    }
    // The player starts again afterwards.
    ASSERT_NE(start_memory(long_song()), nullptr);
    EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_PLAYING));
    player_pause();
    EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_PAUSED));
}

TEST_F(Player, StopRacesTheEndOfAShortSong) {
    // 36 rows of 470 frames: 16.5 blocks, so the song ends while the thread
    // renders its first block or two, some 20 to 45 ms after the start.
    const std::vector<uint8_t> bytes = short_song(36);
    for (int i = 0; i < 60; i++) {
        ASSERT_NE(start_memory(bytes, PLAY_FROM_MEMORY | PLAY_NO_LOOP), nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds((i % 30) * 2000));
        if (i % 2) {
            player_stop();
        } else {
            EXPECT_EQ(start_memory(bytes, PLAY_FROM_MEMORY | PLAY_NO_LOOP) != nullptr, true);
            player_stop();
        }
        expect_idle();
    }
}

TEST_F(Player, ThousandStartStopCycles) {
    const int threads_before = thread_count();
    const std::vector<uint8_t> bytes = short_song(64);
    for (int i = 0; i < 1000; i++) {
        ASSERT_NE(start_memory(bytes, PLAY_FROM_MEMORY | (i % 3 == 0 ? uint32_t(PLAY_PAUSED) : 0u)), nullptr) << i;
        if (i % 100 == 0) Sleep(30);  // now and then let the thread render a few blocks
        player_stop();
        ASSERT_TRUE(is_idle()) << i;
    }
    // The mixing threads and the device threads have all gone.
    EXPECT_TRUE(wait_until([&] { return thread_count() <= threads_before; })) << thread_count();
}

TEST_F(Player, DiskDriverWritesWhatTheDevicePlayed) {
    char path[] = "/tmp/orna-disk-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    {
        CaptureScope scope;
        void* token = start_memory(long_song());
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NE(token, nullptr);
        ASSERT_TRUE(wait_until([] { return captured_size() >= 20 * BLOCK_BYTES; }));
        player_stop();
    }
    const std::vector<uint8_t> file = read_file_bytes(path);
    unlink(path);
    std::vector<uint8_t> played;
    {
        std::lock_guard<std::mutex> hold(capture.lock);
        played = capture.bytes;
    }
    // The file holds silence while the device waits, then exactly the bytes played.
    ASSERT_GE(played.size(), size_t(20 * BLOCK_BYTES));
    auto first_sound = [](const std::vector<uint8_t>& v) {
        size_t i = 0;
        while (i < v.size() && v[i] == 0) i++;
        return i;
    };
    const size_t in_file = first_sound(file), in_played = first_sound(played);
    ASSERT_LT(in_played, played.size());
    ASSERT_GE(file.size() - in_file, played.size() - in_played);
    EXPECT_TRUE(std::equal(played.begin() + in_played, played.end(), file.begin() + in_file));
}

TEST_F(Player, PlaysTheTuneAndEveryCorpusModule) {
    std::vector<std::string> paths = corpus_modules();
    const std::string tune = std::string(ORNA_SOURCE_DIR) + "/assets/tune.xm";
    if (access(tune.c_str(), R_OK) == 0) paths.push_back(tune);
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::vector<uint8_t> bytes = read_file_bytes(path);
        ASSERT_NE(start_memory(bytes), nullptr);
        const uint32_t prefilled = player_get_time();
        EXPECT_GE(prefilled, 300u);
        EXPECT_TRUE(wait_until([&] { return player_get_time() > prefilled; }));
        player_stop();
        expect_idle();
    }
    SKIP_IF_NO_CORPUS() << "; the tune alone played";
}
