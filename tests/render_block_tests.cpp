// The block renderer: the 16-bit conversion with the master volume, the
// per-block statistics, elapsed time across split ticks, the prefill, pause,
// the end of a no-loop song, and where the device stands in the ring.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <vector>

#include "player/player.h"
#include "player/context.h"
#include "player/device/ring.h"
#include "player/mixer.h"
#include "player/render.h"
#include "song/song.h"
#include "tests/support/xm_builder.h"

namespace {

constexpr std::memory_order relaxed = std::memory_order_relaxed;

// Converts one value (at an even, left position) on every path; the others
// of the block are 0.
std::vector<int16_t> convert_on_every_path(int32_t value, uint32_t volume) {
    std::vector<int32_t> mix(2048, 0);
    mix[0] = value;
    std::vector<int16_t> results;
    const uint32_t best = mix_best_path();
    for (uint32_t path = MIX_PATH_SCALAR; path <= best; ++path) {
        mix_select_path(path);
        std::vector<int16_t> out(2048, 123);
        convert_block(mix.data(), out.data(), volume);
        results.push_back(out[0]);
    }
    mix_select_path(best);
    return results;
}

TEST(Conversion, RoundsClampsAndScales) {
    struct Case {
        int32_t value;
        uint32_t volume;
        int16_t expected;
    } cases[] = {
        {0, 32768, 0},
        {8159, 32768, 0},
        {8160, 32768, 1},
        {-8160, 32768, -1},
        {-8159, 32768, 0},
        {16320 * 100 + 8159, 32768, 100},
        {534749279, 32768, 32766},
        {534749280, 32768, 32767},       // 16320 x 32767 - 8160: the clamp starts here
        {-534749280, 32768, -32767},
        {INT32_MAX, 32768, 32767},
        {INT32_MIN, 32768, -32767},      // -32768 is never produced
        {534749280, 16423, 16422},       // level 22
        {INT32_MIN, 16423, -16422},
        {534749280, 1, 0},               // level 0 is silence
        {16320 * 1000, 0, 0},            // a volume never set
    };
    for (const Case& c : cases) {
        for (int16_t got : convert_on_every_path(c.value, c.volume))
            EXPECT_EQ(got, c.expected) << c.value << " at " << c.volume;
    }
}

TEST(Conversion, LevelSumsAreTheMagnitudesPerSide) {
    std::vector<int32_t> mix(2048, 0);
    for (int k = 0; k < 1024; ++k) mix[2 * k] = (k % 2 ? -1 : 1) * 16320 * 1000;
    std::vector<int16_t> out(2048);
    const LevelSums sums = convert_block(mix.data(), out.data(), 32768);
    EXPECT_EQ(sums.left, 1000u * 1024);
    EXPECT_EQ(sums.right, 0u);
}

// A module with one cell-less pattern: the clock runs, but no channel work
// touches the voices, so a test can play hand-made voices through it.
std::vector<uint8_t> clock_module(uint16_t rows, uint16_t speed, uint16_t bpm) {
    XmModule m;
    m.channels = 2;
    m.speed = speed;
    m.bpm = bpm;
    XmPattern p;
    p.rows = rows;
    m.patterns.push_back(p);
    return build_xm(m);
}

class Render : public ::testing::Test {
protected:
    void start(const std::vector<uint8_t>& bytes, bool no_loop = false) {
        ASSERT_NE(load_module(bytes, no_loop ? CONTEXT_NO_LOOP : 0), 0);
    }
    void TearDown() override { unload_module(); }

    // Renders the next block into its slot of a ring, as the device player does.
    uint32_t render_block() {
        SongContext& context = *loaded_context();
        return context_render_block(context, output_ring + context.fill_block * (BLOCK_BYTES / 2));
    }
    PlayState& state() { return *loaded_context()->state; }
    uint32_t fill_block() { return loaded_context()->fill_block; }
    uint32_t levels(uint32_t slot) { return state().block_reports[slot].levels.load(relaxed); }
    uint32_t position(uint32_t slot) { return state().block_reports[slot].song_position.load(relaxed); }

    int16_t output_ring[RING_BYTES / 2] = {};
};

TEST_F(Render, LevelsOfABlockGoToTheNextSlot) {
    start(clock_module(64, 6, 125));
    // A constant 2550 at left volume 100: 2550 x 64 x 100 = 1000 x 16320.
    std::vector<int16_t> values(64, 2550);
    Sample sample{};
    sample.length = 64;
    sample.loop_length = 64;
    sample.loop_type = LOOP_FORWARD;
    values.resize(67, 2550);
    sample.data = values.data();
    Voice& v = loaded_song().voice_table[0];
    v.sample = &sample;
    v.step = 1ull << 32;
    v.left_volume = 100;
    v.current_left = 100 * 128;
    v.ramp_targets = 100u << 16;
    ASSERT_TRUE(render_block());
    EXPECT_EQ(levels(1), 0x03E80000u);
    EXPECT_EQ(output_ring[0], 1000);
    EXPECT_EQ(output_ring[1], 0);
    v.sample = nullptr;
}

TEST_F(Render, ElapsedTimeIsTruncatedPerPiece) {
    start(clock_module(64, 3, 115));  // ticks of 1043 frames
    ASSERT_TRUE(render_block());      // 1024 frames of tick 0: 21 ms
    EXPECT_EQ(state().elapsed_ms.load(relaxed), 21u);
    ASSERT_TRUE(render_block());      // 19 frames (0 ms) + 1005 frames (20 ms), not 42.67
    EXPECT_EQ(state().elapsed_ms.load(relaxed), 41u);
    EXPECT_EQ(loaded_song().tick_samples_left, 1043 - 1005);
}

TEST_F(Render, PrefillFillsTheRingAndRecordsPositions) {
    start(clock_module(64, 1, 125));  // one tick per row, 960 frames
    uint32_t blocks = 0;
    do {
        ASSERT_TRUE(render_block());
        ++blocks;
    } while (fill_block() != 0);
    EXPECT_EQ(blocks, 16u);
    EXPECT_EQ(state().report_slot.load(relaxed), 0u);
    for (uint32_t k = 0; k < 16; ++k) {
        // The row playing at the block's last frame.
        EXPECT_EQ(position(k), (1024 * k + 1023) / 960) << k;
    }
    EXPECT_EQ(state().elapsed_ms.load(relaxed), 331u);  // 341.33 ms less what the splits drop
}

TEST_F(Render, PausedBlocksAreSilentAndStandStill) {
    start(clock_module(64, 6, 125));
    ASSERT_TRUE(render_block());
    const int32_t left = loaded_song().tick_samples_left;
    const uint32_t elapsed = state().elapsed_ms.load(relaxed);
    state().block_reports[2].levels.store(77, relaxed);
    memset(output_ring + BLOCK_BYTES / 2, 0x55, BLOCK_BYTES);
    state().paused.store(1, relaxed);
    ASSERT_TRUE(render_block());
    EXPECT_EQ(loaded_song().tick_samples_left, left);
    EXPECT_EQ(state().elapsed_ms.load(relaxed), elapsed);
    EXPECT_EQ(position(1), 0u);
    EXPECT_EQ(levels(2), 0u);
    for (uint32_t k = 0; k < BLOCK_BYTES / 2; ++k) ASSERT_EQ(output_ring[BLOCK_BYTES / 2 + k], 0) << k;
    EXPECT_EQ(fill_block(), 2u);
}

// The last row plays whole: the song ends at the row tick after it, inside
// the fourth block, which goes out with silence after the song's last frame.
TEST_F(Render, EndOfANoLoopSongFillsItsLastBlockInPart) {
    start(clock_module(4, 1, 125), true);  // rows 0..3 play, 960 frames each: 3840 frames
    memset(output_ring, 0x55, sizeof output_ring);
    EXPECT_EQ(render_block(), BLOCK_FRAMES);
    EXPECT_EQ(render_block(), BLOCK_FRAMES);
    EXPECT_EQ(render_block(), BLOCK_FRAMES);
    EXPECT_FALSE(loaded_context()->ended);
    EXPECT_EQ(render_block(), 3840u - 3 * BLOCK_FRAMES);
    EXPECT_TRUE(loaded_context()->ended);
    EXPECT_EQ(fill_block(), 4u);
    EXPECT_EQ(state().rendered_blocks.load(), 4u);
    for (uint32_t k = 0; k < BLOCK_BYTES / 2; ++k) ASSERT_EQ(output_ring[3 * BLOCK_BYTES / 2 + k], 0) << k;
    EXPECT_EQ(position(3), 3u);  // order 0, row 3: the last row
    // Nothing renders after the end: no block is written or counted.
    EXPECT_EQ(render_block(), 0u);
    EXPECT_EQ(fill_block(), 4u);
    EXPECT_EQ(state().rendered_blocks.load(), 4u);
    EXPECT_EQ(static_cast<uint16_t>(output_ring[4 * BLOCK_BYTES / 2]), 0x5555);
}

}  // namespace

// The device's byte count wraps at 2^32. The block it plays must go on
// 15 -> 0 across the wrap, and a block numbered past the wrap must count as
// reached only once the count has wrapped to its first byte.
TEST(RingPosition, BlocksAndReachedBlocksAcrossTheWrapOfTheByteCount) {
    const uint32_t last_block_byte = 0xFFFFFFFFu - (BLOCK_BYTES - 1);  // the last block before the wrap
    const struct {
        uint32_t device_bytes;
        uint32_t playing;
    } blocks[] = {
        {0, 0}, {BLOCK_BYTES - 1, 0}, {BLOCK_BYTES, 1}, {RING_BYTES - 1, 15}, {RING_BYTES, 0},
        {last_block_byte - 1, 14}, {last_block_byte, 15}, {0xFFFFFFFFu, 15}, {0xFFFFFFFFu + 1u, 0},
    };
    for (const auto& c : blocks) EXPECT_EQ(ring_block_playing(c.device_bytes), c.playing) << c.device_bytes;

    const uint32_t wrap_block = uint32_t((uint64_t(1) << 32) / BLOCK_BYTES);  // 2^20: first byte 2^32, i.e. 0
    const struct {
        uint32_t device_bytes;
        uint32_t number;
        bool reached;
    } reached[] = {
        {0, 0, true},
        {BLOCK_BYTES - 1, 1, false},
        {BLOCK_BYTES, 1, true},
        {5 * BLOCK_BYTES, 3, true},            // passed long ago
        {last_block_byte - 1, wrap_block - 1, false},
        {last_block_byte, wrap_block - 1, true},
        {0xFFFFFFFFu, wrap_block, false},      // one byte before the wrap
        {0, wrap_block, true},                 // the count wrapped onto the block's first byte
        {BLOCK_BYTES, wrap_block, true},
        {BLOCK_BYTES - 1, wrap_block + 1, false},
        {0x100, wrap_block - 1, true},         // after the wrap, a block from before it
        {0x7FFFF000u, 0, true},                // half the count's range on: still reached
    };
    for (const auto& c : reached)
        EXPECT_EQ(device_reached_block(c.device_bytes, c.number), c.reached)
            << "device at " << c.device_bytes << ", block " << c.number;
}

// The renderer writes block n into the slot that held block n - 16 once the
// device has played that one, and stops where the device plays. A position
// that went back a block must stop it too (before, it ran on round the ring
// over the blocks not yet played: the music skipped a ring's length); one
// far ahead lets it catch up to the slot being played.
TEST(RingPosition, NextBlockWritableOnlyOverBlocksPlayed) {
    const uint32_t wrap_block = uint32_t((uint64_t(1) << 32) / BLOCK_BYTES);  // block 2^20 starts at byte 0
    const auto at_block = [](uint32_t block) { return block * BLOCK_BYTES + 100; };
    const struct {
        const char* what;
        uint32_t device_bytes;
        uint32_t number;  // the next block to render; its slot is number % RING_BLOCKS
        bool writable;
    } cases[] = {
        {"the prefilled ring, the device on block 0", at_block(0), 16, false},
        {"the device on block 1: block 16 replaces block 0", at_block(1), 16, true},
        {"the device on block 5, blocks up to 19 rendered", at_block(5), 20, true},
        {"caught up: block 21 would replace block 5, playing", at_block(5), 21, false},
        {"the position went back to block 4 after block 20 was rendered", at_block(4), 21, false},
        {"the device on block 4: block 19 replaces block 3", at_block(4), 19, true},
        {"the device 40 blocks on, the renderer held up", at_block(40), 21, true},
        {"caught up with the slot being played", at_block(40), 24, false},
        {"across the wrap of the byte count", at_block(wrap_block + 4), wrap_block + 3, true},
        {"across the wrap, the position gone back", at_block(wrap_block - 14), wrap_block + 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ring_block_writable(c.device_bytes, c.number % RING_BLOCKS, c.number), c.writable) << c.what;
    }
}

// A renderer held up lets the device take blocks it has not rendered: from
// the block being read, or within what the device may be taking now, the
// next block is overtaken (its slot's old block was read in its place), and
// the renderer gives it up rather than render it behind the device.
TEST(RingPosition, BlocksTheDeviceTookBeforeTheyWereRenderedAreOvertaken) {
    const uint32_t wrap_block = uint32_t((uint64_t(1) << 32) / BLOCK_BYTES);
    const uint32_t take = 4 * BLOCK_BYTES;  // a server's SDL buffer
    const struct {
        const char* what;
        uint32_t read, taking, number;
        bool overtaken;
    } cases[] = {
        {"fifteen blocks ahead of the reads", 5 * BLOCK_BYTES, take, 20, false},
        {"the next take ends where the block starts", 16 * BLOCK_BYTES, take, 20, false},
        {"the next take covers the block", 17 * BLOCK_BYTES, take, 20, true},
        {"read past the block's first byte", 20 * BLOCK_BYTES + 4, 0, 20, true},
        {"read to the block's first byte, nothing being taken", 20 * BLOCK_BYTES, 0, 20, false},
        {"a whole ring behind", 40 * BLOCK_BYTES, take, 21, true},
        {"across the wrap of the byte count", (wrap_block + 1) * BLOCK_BYTES, take, wrap_block + 2, true},
        {"across the wrap, ahead", (wrap_block - 14) * BLOCK_BYTES, take, wrap_block + 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(ring_block_overtaken(c.read, c.taking, c.number), c.overtaken) << c.what;
}
