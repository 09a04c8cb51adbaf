// Pull mode (PLAY_NO_DEVICE, player_read) and the song length measured at
// the start (PLAY_MEASURE, player_get_length). The reference for every
// frame is the block renderer driven the way xm-render drives it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "assets/song_data.h"
#include "player/player.h"
#include "player/context.h"
#include "player/render.h"
#include "player/device/output_stream.h"
#include "player/song_length.h"
#include "song/song.h"
#include "tests/support/xm_builder.h"

namespace {

const int headless = setenv("SDL_AUDIODRIVER", "dummy", 1);

std::vector<uint8_t> tune() { return std::vector<uint8_t>(song_data, song_data + song_data_size); }

// Up to `blocks` blocks as xm-render renders them: a fresh load, the block
// renderer from block 0, stopping at the end of a no-loop song.
std::vector<int16_t> rendered(const std::vector<uint8_t>& bytes, uint32_t blocks, uint32_t level, bool no_loop) {
    std::vector<int16_t> out;
    SongContext* context = context_open(SOURCE_MEMORY, bytes.data(), bytes.size(), no_loop ? CONTEXT_NO_LOOP : 0);
    if (!context) return out;
    context_set_volume(*context, level);
    int16_t block[BLOCK_FRAMES * 2];
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint32_t frames = context_render_block(*context, block);
        out.insert(out.end(), block, block + frames * 2);
        if (frames < BLOCK_FRAMES) break;
    }
    context_close(context);
    return out;
}

// Up to count passes of a module, measured on a context of their own.
uint32_t measured_passes(const void* module, size_t size, SongPass* passes, uint32_t count) {
    SongContext* context = context_open(SOURCE_MEMORY, module, size, 0);
    const uint32_t measured = context ? context_measure(*context, passes, count) : 0;
    context_close(context);
    return measured;
}

void* start_pull(const std::vector<uint8_t>& bytes, uint32_t flags = 0) {
    return player_start(bytes.data(), bytes.size(), PLAY_FROM_MEMORY | PLAY_NO_DEVICE | flags);
}

// Reads frames in the chunk sizes given, round and round, until `frames`
// are read or a read comes back short.
std::vector<int16_t> read_chunks(uint32_t frames, const std::vector<uint32_t>& chunks) {
    std::vector<int16_t> out;
    for (size_t k = 0; out.size() / 2 < frames; ++k) {
        uint32_t n = chunks[k % chunks.size()];
        if (n > frames - out.size() / 2) n = frames - uint32_t(out.size() / 2);
        std::vector<int16_t> buffer(size_t(n) * 2);
        const uint32_t got = player_read(buffer.data(), n);
        out.insert(out.end(), buffer.begin(), buffer.begin() + size_t(got) * 2);
        if (got < n) break;
    }
    return out;
}

bool all_zero(const std::vector<int16_t>& samples) {
    for (int16_t v : samples)
        if (v != 0) return false;
    return true;
}

class Pull : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(headless, 0);
        player_stop();
    }
    void TearDown() override {
        player_stop();
        player_set_volume(25);
    }
};

}  // namespace

// Whatever the sizes of the reads, the frames are the block renderer's, at
// the volume set, for the tune and a song of several patterns.
TEST_F(Pull, FramesEqualTheBlockRenderersInAnyChunkSizes) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t level;
        std::vector<uint32_t> chunks;
    } cases[] = {
        {tune(), 25, {BLOCK_FRAMES}},
        {tune(), 18, {1, 1000, 3001, 7, 48000}},
        {tone_song(3, 16, 3, 125), 22, {512, 1536, 333}},
    };
    const uint32_t blocks = 300;
    for (const Case& c : cases) {
        const std::vector<int16_t> expected = rendered(c.bytes, blocks, c.level, false);
        ASSERT_EQ(expected.size(), size_t(blocks) * BLOCK_FRAMES * 2);
        player_set_volume(c.level);
        ASSERT_NE(start_pull(c.bytes), nullptr);
        EXPECT_EQ(device_player.output_device.load(), nullptr);  // no device, no thread
        EXPECT_EQ(device_player.mixing_thread.load(), nullptr);
        const std::vector<int16_t> got = read_chunks(blocks * BLOCK_FRAMES, c.chunks);
        EXPECT_TRUE(got == expected) << "level " << c.level << ", first chunk " << c.chunks[0];
        EXPECT_GT(player_get_time(), blocks * BLOCK_FRAMES / 48 - 300);  // truncated per tick piece
        EXPECT_LE(player_get_time(), blocks * BLOCK_FRAMES / 48);
        player_stop();
    }
}

// A no-loop song gives its whole blocks, then a short read, then 0, and the
// player is idle; a read after a stop writes nothing.
TEST_F(Pull, NoLoopEndAndReadsAfterTheEnd) {
    // 64 rows of 470 frames = 30080 frames. The order list runs out at the
    // row tick of the last row, 63 rows in (29610); that row plays whole and
    // the song ends at the row tick after it, inside block 29: the song's
    // 30080 frames, the pass measured, and not one more.
    const std::vector<uint8_t> bytes = tone_song(1, 64, 1, 255);
    const std::vector<int16_t> expected = rendered(bytes, 100, 25, true);
    SongPass pass;
    ASSERT_EQ(measured_passes(bytes.data(), bytes.size(), &pass, 1), 1u);
    EXPECT_EQ(pass.frames, 30080u);
    ASSERT_EQ(expected.size(), size_t(30080) * 2);
    ASSERT_NE(start_pull(bytes, PLAY_NO_LOOP), nullptr);
    std::vector<int16_t> buffer(size_t(40000) * 2, 7);
    EXPECT_EQ(player_read(buffer.data(), 40000), 30080u);
    EXPECT_TRUE(std::vector<int16_t>(buffer.begin(), buffer.begin() + expected.size()) == expected);
    EXPECT_EQ(buffer[expected.size()], 7);  // nothing written past the frames returned
    EXPECT_EQ(player_read(buffer.data(), 10), 0u);
    EXPECT_EQ(device_player.context.load(), nullptr);
    EXPECT_EQ(player_get_time(), 0u);
    EXPECT_EQ(player_get_position(), 0u);

    ASSERT_NE(start_pull(tune()), nullptr);
    EXPECT_EQ(player_read(buffer.data(), 100), 100u);
    player_stop();
    buffer.assign(200, 7);
    EXPECT_EQ(player_read(buffer.data(), 100), 0u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(player_get_levels(), 0u);
}

// Read in pieces, the song's last block goes out whole, up to its last
// frame: the read that reaches it returns fewer, and only then is the song
// released.
TEST_F(Pull, NoLoopEndReadInPieces) {
    const std::vector<uint8_t> bytes = tone_song(1, 64, 1, 255);  // 30080 frames
    const std::vector<int16_t> expected = rendered(bytes, 100, 25, true);
    ASSERT_NE(start_pull(bytes, PLAY_NO_LOOP), nullptr);
    std::vector<int16_t> got;
    std::vector<int16_t> buffer(size_t(700) * 2);
    uint32_t n = 0;
    while ((n = player_read(buffer.data(), 700)) == 700) {
        got.insert(got.end(), buffer.begin(), buffer.end());
        ASSERT_NE(device_player.context.load(), nullptr) << got.size() / 2;
    }
    EXPECT_EQ(n, 30080u % 700);
    got.insert(got.end(), buffer.begin(), buffer.begin() + 2 * n);
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(device_player.context.load(), nullptr);
    EXPECT_EQ(player_read(buffer.data(), 700), 0u);
}

// Paused blocks are silent and hold the song, time and position; resumed,
// the song goes on where it stood. Volume 0 silences the blocks after it.
TEST_F(Pull, PauseVolumeAndQueries) {
    const std::vector<int16_t> expected = rendered(tune(), 12, 25, false);
    ASSERT_NE(start_pull(tune()), nullptr);
    const std::vector<int16_t> first = read_chunks(4 * BLOCK_FRAMES, {BLOCK_FRAMES});
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));
    const uint32_t time = player_get_time(), position = player_get_position();
    EXPECT_NE(position, 0u);

    // The levels of the block last handed out: its mean magnitudes.
    uint32_t left = 0, right = 0;
    for (size_t k = 3 * BLOCK_FRAMES * 2; k < first.size(); k += 2) {
        left += uint32_t(abs(first[k]));
        right += uint32_t(abs(first[k + 1]));
    }
    EXPECT_EQ(player_get_levels(), ((left >> 10) << 16) | (right >> 10));

    player_pause();
    EXPECT_TRUE(all_zero(read_chunks(3 * BLOCK_FRAMES, {700})));
    EXPECT_EQ(player_get_time(), time);
    EXPECT_EQ(player_get_position(), position);
    player_resume();
    const std::vector<int16_t> resumed = read_chunks(4 * BLOCK_FRAMES, {BLOCK_FRAMES});
    EXPECT_TRUE(std::equal(resumed.begin(), resumed.end(), expected.begin() + 4 * BLOCK_FRAMES * 2));

    player_set_volume(0);
    // The program owns the output here: there is no device to wait for, so
    // the wait for the new level to be heard answers 0 at once.
    EXPECT_EQ(player_wait_volume_heard(60000), 0);
    const std::vector<int16_t> muted = read_chunks(4 * BLOCK_FRAMES, {BLOCK_FRAMES});
    EXPECT_TRUE(all_zero(muted));
    EXPECT_GT(player_get_time(), time);
}

// A jump is taken after the current row, as with the device.
TEST_F(Pull, JumpToOrder) {
    ASSERT_NE(start_pull(tone_song(4, 16, 3, 125)), nullptr);
    std::vector<int16_t> buffer(BLOCK_FRAMES * 2);
    player_read(buffer.data(), BLOCK_FRAMES);
    EXPECT_EQ(player_get_position() >> 16, 0u);
    player_jump_to_order(3);
    for (int k = 0; k < 3; ++k) player_read(buffer.data(), BLOCK_FRAMES);
    EXPECT_EQ(player_get_position() >> 16, 3u);
    player_jump_to_order(65537);
    for (int k = 0; k < 3; ++k) player_read(buffer.data(), BLOCK_FRAMES);
    EXPECT_EQ(player_get_position() >> 16, 1u);
}

// In device mode player_read writes nothing and returns 0.
TEST_F(Pull, DeviceModeReadsNothing) {
    ASSERT_NE(player_start(song_data, song_data_size, PLAY_FROM_MEMORY), nullptr);
    std::vector<int16_t> buffer(200, 7);
    EXPECT_EQ(player_read(buffer.data(), 100), 0u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[199], 7);
}

// The length measured at the start is the tools' measurement, and measuring
// leaves the music as it would be without.
TEST_F(Pull, SongLengthAtTheStart) {
    SongPass passes[2];
    ASSERT_EQ(measured_passes(song_data, song_data_size, passes, 2), 2u);
    PlayerSongLength length{};
    EXPECT_EQ(player_get_length(&length), 0);  // idle

    const std::vector<int16_t> expected = rendered(tune(), 100, 25, false);
    ASSERT_NE(start_pull(tune(), PLAY_MEASURE), nullptr);
    ASSERT_EQ(player_get_length(&length), 1);
    EXPECT_EQ(length.pass_frames, passes[0].frames);
    EXPECT_EQ(length.loop_frames, passes[1].frames);
    EXPECT_EQ(length.pass_end, uint32_t(PLAYER_PASS_ENDS));  // then loops to its restart position
    EXPECT_EQ(length.loop_order, uint32_t(passes[0].next_order));
    EXPECT_EQ(length.loop_row, uint32_t(passes[0].next_row));
    EXPECT_EQ(length.loop_order, 5u);  // the tune's restart position
    EXPECT_TRUE(read_chunks(100 * BLOCK_FRAMES, {4096}) == expected);
    player_stop();
    EXPECT_EQ(player_get_length(&length), 0);

    // A song that ends, in device mode; without the flag there is nothing.
    const std::vector<uint8_t> ends = tone_song(2, 8, 1, 255);
    ASSERT_NE(player_start(ends.data(), ends.size(), PLAY_FROM_MEMORY | PLAY_PAUSED | PLAY_MEASURE), nullptr);
    ASSERT_EQ(player_get_length(&length), 1);
    EXPECT_EQ(length.pass_frames, 16u * 470);
    EXPECT_EQ(length.pass_end, uint32_t(PLAYER_PASS_ENDS));
    ASSERT_NE(player_start(ends.data(), ends.size(), PLAY_FROM_MEMORY | PLAY_PAUSED), nullptr);
    EXPECT_EQ(player_get_length(&length), 0);

    // A module that does not load fails the start, measured or not.
    const std::vector<uint8_t> junk(300, 'x');
    EXPECT_EQ(start_pull(junk, PLAY_MEASURE), nullptr);
    EXPECT_EQ(start_pull(junk), nullptr);
    EXPECT_EQ(device_player.context.load(), nullptr);
}

// Every operation the header allows from any thread, from a second thread
// while the first reads (pull mode) or waits for a level to be heard
// (device mode), and across the start of the next song: under
// ThreadSanitizer (make test-tsan) any unsynchronised access fails the test.
// The level set last is the one in force afterwards, and the wait for it
// counts the new song's blocks.
TEST_F(Pull, OperationsFromASecondThread) {
    for (const uint32_t flags : {uint32_t(PLAY_NO_DEVICE), uint32_t(0)}) {
        SCOPED_TRACE(flags ? "pull" : "device");
        ASSERT_NE(player_start(song_data, song_data_size, PLAY_FROM_MEMORY | flags), nullptr);
        std::atomic<bool> done{false};
        std::thread other([&] {
            for (uint32_t i = 0; !done.load(); ++i) {
                player_set_volume(i % 26);
                if (i % 7 == 0) player_pause();
                if (i % 7 == 3) player_resume();
                if (i % 50 == 0) player_jump_to_order(i / 50);
                (void)player_get_levels();
                (void)player_get_position();
                (void)player_get_time();
                (void)player_get_state();
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            player_resume();
            player_set_volume(0);
        });
        for (int round = 0; round < 40; ++round) {
            // The next song started while the other thread sets the volume.
            if (round == 20) {
                EXPECT_NE(player_start(song_data, song_data_size, PLAY_FROM_MEMORY | flags), nullptr);
            }
            player_set_volume(round % 26);
            if (flags) {
                read_chunks(BLOCK_FRAMES, {333});
            } else {
                player_wait_volume_heard(10);
            }
        }
        done.store(true);
        other.join();
        if (flags) {
            read_chunks(BLOCK_FRAMES, {BLOCK_FRAMES});  // may hold the level before
            EXPECT_TRUE(all_zero(read_chunks(2 * BLOCK_FRAMES, {BLOCK_FRAMES})));
        } else {
            EXPECT_EQ(player_wait_volume_heard(5000), 1);
        }
        EXPECT_EQ(player_get_state(), uint32_t(PLAYER_STATE_PLAYING));
        player_stop();
    }
}
