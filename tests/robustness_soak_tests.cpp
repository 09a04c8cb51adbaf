// A bounded soak of the player's control interface on the headless wave-out
// device: start, play, pause, jump, change the volume, resume and stop, a few
// thousand times, with the start flags varied and now and then a short
// no-loop song that ends by itself. Afterwards the player is idle and holds
// no more threads, file descriptors or allocated memory than before: nothing
// leaked, nothing hung (a hang runs into the test's timeout).
#include <gtest/gtest.h>

#include <malloc.h>
#include <stdlib.h>

#include <vector>

#include "assets/song_data.h"
#include "player/device/output_stream.h"
#include "player/player.h"
#include "song/song.h"
#include "tests/support/fixtures.h"
#include "tests/support/xm_builder.h"

namespace {

const int headless = setenv("SDL_AUDIODRIVER", "dummy", 1);

constexpr int CYCLES = 2000;
constexpr size_t HEAP_SLACK = 1 << 20;  // allocator bookkeeping may grow a little, a leak grows per cycle

// Bytes the C allocator has handed out (0 under a sanitizer's allocator,
// whose own leak check runs at exit instead).
size_t heap_in_use() { return mallinfo2().uordblks; }

bool player_idle() {
    return device_player.output_device.load() == nullptr && device_player.mixing_thread.load() == nullptr &&
           device_player.context.load() == nullptr && device_player.mixing_thread_running.load() == 0 &&
           player_get_time() == 0;
}

// One channel, four orders of 4 rows at one tick per row: a no-loop song
// of about 40 ms.
std::vector<uint8_t> short_no_loop_song() { return tone_song(4, 4, 1, 255); }

TEST(RobustnessSoak, StartPlayPauseJumpStopCycles) {
    ASSERT_EQ(headless, 0);
    player_stop();
    const std::vector<uint8_t> short_song = short_no_loop_song();
    // One cycle first, so SDL's lazily made state is there before the counts.
    ASSERT_NE(player_start(song_data, SONG_DATA_SIZE, PLAY_FROM_MEMORY), nullptr);
    player_stop();
    const int threads_before = entries_in("/proc/self/task");
    const int fds_before = entries_in("/proc/self/fd");
    const size_t heap_before = heap_in_use();

    for (int i = 0; i < CYCLES; ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        if (i % 100 == 50) {
            // A song that ends by itself, on the mixing thread or already in
            // the prefill (then the start fails); the stop after it is a no-op.
            player_start(short_song.data(), short_song.size(), PLAY_FROM_MEMORY | PLAY_NO_LOOP);
            ASSERT_TRUE(wait_until(player_idle));
            player_stop();
            continue;
        }
        const uint32_t flags = PLAY_FROM_MEMORY | (i % 4 == 1 ? uint32_t(PLAY_PAUSED) : 0u) |
                               (i % 4 == 2 ? uint32_t(PLAY_NO_LOOP) : 0u);
        ASSERT_NE(player_start(song_data, SONG_DATA_SIZE, flags), nullptr);
        if (i % 25 == 0 && i % 4 != 1) {
            // Now and then let the mixing thread render past the prefill
            // (16 blocks, 341 ms of music).
            ASSERT_TRUE(wait_until([] { return player_get_time() > 341; }));
        }
        player_pause();
        player_jump_to_order(uint32_t(i));
        player_set_volume(uint32_t(i % 27));
        player_resume();
        if (i % 7 == 0) player_jump_to_order(0xFFFFu);
        player_stop();
        ASSERT_TRUE(player_idle());
    }

    EXPECT_TRUE(wait_until([&] { return entries_in("/proc/self/task") <= threads_before; }))
        << entries_in("/proc/self/task") << " threads, " << threads_before << " before";
    EXPECT_LE(entries_in("/proc/self/fd"), fds_before);
    EXPECT_LE(heap_in_use(), heap_before + HEAP_SLACK) << heap_before << " bytes in use before";
    player_set_volume(25);
}

}  // namespace
