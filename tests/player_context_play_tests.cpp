// A song context at any rate, played once, for a number of passes, and
// seeked: the lengths follow the tick rule at the context's rate, a tone
// keeps its pitch at every rate, the song's end is heard whole, and a seek
// lands on exactly the frames a render from the start gives there.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

#include "assets/song_data.h"
#include "player/context.h"
#include "player/render.h"
#include "player/song_length.h"
#include "tests/support/xm_builder.h"

namespace {

struct Closer {
    void operator()(SongContext* context) const { context_close(context); }
};
using Context = std::unique_ptr<SongContext, Closer>;

Context open(const std::vector<uint8_t>& bytes, uint32_t rate, uint32_t flags = 0) {
    return Context(context_open(SOURCE_MEMORY, bytes.data(), bytes.size(), flags, rate));
}

// Up to `frames` frames in reads of `piece` frames; fewer when the song ends.
std::vector<int16_t> read(SongContext& context, uint64_t frames, uint32_t piece = 1000) {
    std::vector<int16_t> out(size_t(frames) * 2);
    uint64_t done = 0;
    while (done < frames) {
        const uint32_t want = uint32_t(std::min<uint64_t>(piece, frames - done));
        const uint32_t got = context_read(context, out.data() + done * 2, want);
        done += got;
        if (got < want) break;
    }
    out.resize(size_t(done) * 2);
    return out;
}

// Everything the context hands out until the song ends (at most `limit` frames).
std::vector<int16_t> read_to_end(SongContext& context, uint64_t limit = 20000000) { return read(context, limit, 4099); }

std::vector<int16_t> first_frames(const std::vector<int16_t>& samples, uint64_t frames) {
    return std::vector<int16_t>(samples.begin(), samples.begin() + long(std::min<uint64_t>(frames * 2, samples.size())));
}

std::vector<uint8_t> tune() { return std::vector<uint8_t>(song_data, song_data + SONG_DATA_SIZE); }

// tone_song with a pattern break back: the last order's row `row` jumps to
// order `target` (Bxx), so the song loops by a jump, never by running out.
std::vector<uint8_t> song_looping_by_jump(uint16_t orders, uint16_t rows, uint16_t row, uint8_t target) {
    XmModule m = tone_song_module(orders, rows, 2, 131);
    m.patterns.back().cells[row].effect = 0xB;
    m.patterns.back().cells[row].param = target;
    return build_xm(m);
}

// One pass at each rate is the length the tick rule gives there: 2 orders
// of 8 rows at speed 3 are 48 ticks of (5 x rate) / (2 x 99) frames.
TEST(ContextRate, OnePassLastsTheTicksOfTheRate) {
    const std::vector<uint8_t> song = tone_song(2, 8, 3, 99);
    const struct {
        uint32_t rate;
        uint64_t tick;  // 5 x rate / 198, rounded down
    } cases[] = {{44100, 1113}, {22050, 556}, {96000, 2424}, {48000, 1212}, {8000, 202}, {192000, 4848}};
    for (const auto& c : cases) {
        Context context = open(song, c.rate);
        ASSERT_TRUE(context) << c.rate;
        SongPass pass{};
        ASSERT_EQ(context_measure(*context, &pass, 1), 1u);
        EXPECT_EQ(pass.frames, 48 * c.tick) << c.rate;
        EXPECT_EQ(pass.end, PASS_ENDS);
        ASSERT_TRUE(context_play_passes(*context, 1));
        EXPECT_EQ(read_to_end(*context).size(), 2 * 48 * c.tick) << c.rate;
        EXPECT_EQ(context_frames_read(*context), 48 * c.tick) << c.rate;
        EXPECT_EQ(context_read(*context, nullptr, 0), 0u);
    }
    for (uint32_t rate : {0u, 7999u, 192001u}) EXPECT_FALSE(open(song, rate)) << rate;
}

// A looped 32-value square wave struck at note 61 plays its values at
// 8363 x 2 = 16726 per second: a tone of 522.6875 Hz at every rate. The
// rising zero crossings of the left channel over a second and more count
// its periods.
TEST(ContextRate, AToneKeepsItsPitchAtEveryRate) {
    XmModule m;
    m.channels = 1;
    m.patterns.push_back(XmPattern{});
    m.patterns[0].cells.resize(64);
    m.patterns[0].cells[0] = XmCell{61, 1, 0, 0, 0};
    m.instruments.push_back(square_wave_instrument(100));
    const std::vector<uint8_t> song = build_xm(m);
    const double expected = 16726.0 / 32;
    for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
        Context context = open(song, rate);
        ASSERT_TRUE(context) << rate;
        const std::vector<int16_t> out = read(*context, uint64_t(rate) * 3 / 2);
        int64_t first = -1, last = -1, rises = 0;
        for (size_t f = 1; f < out.size() / 2; ++f) {
            if (out[2 * (f - 1)] < 0 && out[2 * f] >= 0) {
                if (first < 0) first = int64_t(f);
                last = int64_t(f);
                ++rises;
            }
        }
        ASSERT_GT(rises, 100) << rate;
        const double measured = double(rises - 1) * rate / double(last - first);
        // An edge lands on a whole frame: one frame of error over the span.
        EXPECT_NEAR(measured, expected, expected * 2.0 / double(last - first) + 1e-9) << rate;
    }
}

// Played once, a song gives exactly the first frames of a looping render:
// as many as its passes measure, then nothing. The song that loops by a
// jump ends where its pass ends, though its order list never runs out.
TEST(ContextEnd, PlayedOnceIsTheFirstPassesOfALoopingRender) {
    const std::vector<uint8_t> by_order_list = tone_song(3, 8, 2, 125);   // 48 ticks of 960
    const std::vector<uint8_t> by_jump = song_looping_by_jump(3, 8, 5, 1);  // 0..2 to row 5, then 1..2 again
    const struct {
        const char* name;
        const std::vector<uint8_t>* song;
        uint32_t rate;
        uint32_t flags;
        uint32_t passes;
    } cases[] = {
        {"order list, no loop", &by_order_list, 48000, CONTEXT_NO_LOOP, 0},
        {"order list, one pass", &by_order_list, 48000, 0, 1},
        {"order list, no loop and one pass", &by_order_list, 44100, CONTEXT_NO_LOOP, 1},
        {"order list, two passes", &by_order_list, 22050, 0, 2},
        {"jump, one pass", &by_jump, 48000, 0, 1},
        {"jump, two passes", &by_jump, 44100, 0, 2},
        {"jump, no loop and two passes", &by_jump, 96000, CONTEXT_NO_LOOP, 2},
    };
    for (const auto& c : cases) {
        Context looping = open(*c.song, c.rate);
        ASSERT_TRUE(looping) << c.name;
        SongPass passes[2] = {};
        const uint32_t count = c.passes == 0 ? 1 : c.passes;
        ASSERT_EQ(context_measure(*looping, passes, count), count) << c.name;
        uint64_t frames = 0;
        for (uint32_t k = 0; k < count; ++k) frames += passes[k].frames;
        if (c.song == &by_order_list) {
            EXPECT_EQ(passes[0].frames, 48u * (c.rate * 5 / 250)) << c.name;
        }
        if (c.song == &by_jump) {
            EXPECT_EQ(passes[0].end, PASS_LOOPS) << c.name;
        }
        const std::vector<int16_t> expected = read(*looping, frames + 5000);
        ASSERT_EQ(expected.size(), 2 * (frames + 5000)) << c.name;

        Context once = open(*c.song, c.rate, c.flags);
        if (c.passes) {
            ASSERT_TRUE(context_play_passes(*once, c.passes)) << c.name;
        }
        const std::vector<int16_t> got = read_to_end(*once);
        EXPECT_EQ(got.size(), 2 * frames) << c.name;
        EXPECT_TRUE(got == first_frames(expected, frames)) << c.name;
        EXPECT_TRUE(once->ended) << c.name;
        int16_t frame[2];
        EXPECT_EQ(context_read(*once, frame, 1), 0u) << c.name;
    }
}

// A jump stored while a no-loop song plays its last row takes the place of
// the end: the song goes on from the jump's order (and ends again after
// the order list ran out once more). 2 orders of 4 rows at speed 3: the
// last row runs from frame 20160 to 23040.
TEST(ContextEnd, AJumpDuringTheLastRowCancelsTheEnd) {
    const std::vector<uint8_t> song = tone_song(2, 4, 3, 125);
    const struct {
        uint64_t read_before;  // frames read before the jump (the render is up to a block ahead)
        bool jump;
        uint64_t total;
    } cases[] = {
        {21000, false, 23040},
        {21000, true, 23040 + 23040},     // back to order 0: both orders again
        {22 * 1024, true, 23040 + 23040}, // rendered up to 22528: the end still ahead
    };
    for (const auto& c : cases) {
        Context context = open(song, 48000, CONTEXT_NO_LOOP);
        ASSERT_TRUE(context);
        EXPECT_EQ(read(*context, c.read_before).size(), 2 * c.read_before);
        if (c.jump) context_jump_to_order(*context, 0);
        read_to_end(*context);
        EXPECT_EQ(context_frames_read(*context), c.total) << c.read_before << (c.jump ? " jump" : "");
    }
}

// After a seek the frames read are those of a render from the start, from
// the seek's frame on, whatever came before: from the start, inside a tick,
// on a block boundary, inside the block being handed out, backwards,
// forwards from where the song stands, and at another rate.
TEST(ContextSeek, LandsOnTheFramesOfAContinuousRender) {
    for (uint32_t rate : {48000u, 44100u}) {
        Context reference = open(tune(), rate);
        ASSERT_TRUE(reference);
        const std::vector<int16_t> continuous = read(*reference, uint64_t(rate) * 12, 4096);
        const struct {
            uint32_t read_before;  // frames read before the seek
            uint32_t ms;
            const char* what;
        } steps[] = {
            {0, 0, "the start"},
            {5000, 1001, "inside a tick"},
            {3000, 64, "backwards; at 48000 frame 3072, a block boundary"},
            {1500, 112, "inside the block being handed out"},
            {100, 9000, "forwards from where it stands"},
            {2000, 2000, "backwards again"},
            {10, 2000, "the same place again"},
            {0, 2001, "one ms on"},
        };
        Context context = open(tune(), rate);
        ASSERT_TRUE(context);
        for (const auto& s : steps) {
            read(*context, s.read_before, 333);
            context_seek_ms(*context, s.ms);
            const uint64_t frame = uint64_t(s.ms) * rate / 1000;
            EXPECT_EQ(context_frames_read(*context), frame) << s.what;
            EXPECT_EQ(context->state->elapsed_ms.load(), s.ms) << s.what;
            const std::vector<int16_t> got = read(*context, 6000, 777);
            ASSERT_EQ(got.size(), 12000u) << s.what;
            EXPECT_TRUE(std::equal(got.begin(), got.end(), continuous.begin() + long(frame * 2)))
                << rate << ": " << s.what;
        }
    }
}

// Past the end of the passes or of a no-loop song the song has ended;
// seeking back makes it play again from there.
TEST(ContextSeek, PastTheEndTheSongHasEnded) {
    const std::vector<uint8_t> song = tone_song(2, 4, 3, 125);  // 23040 frames a pass
    const std::vector<int16_t> expected = [&] {
        Context looping = open(song, 48000);
        return read(*looping, 23040);
    }();
    for (uint32_t flags : {uint32_t(CONTEXT_NO_LOOP), 0u}) {
        Context context = open(song, 48000, flags);
        if (!flags) {
            ASSERT_TRUE(context_play_passes(*context, 1));
        }
        for (uint32_t ms : {480u, 481u, 10000u}) {  // the end (frame 23040) and past it
            context_seek_ms(*context, ms);
            int16_t frame[2];
            EXPECT_EQ(context_read(*context, frame, 1), 0u) << ms;
            EXPECT_TRUE(context->ended);
        }
        context_seek_ms(*context, 100);
        const std::vector<int16_t> got = read_to_end(*context);
        EXPECT_EQ(got.size(), 2u * (23040 - 4800));
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + 2 * 4800));
    }
}

// Measuring restarts from the start state and puts back what plays: the
// frames read go on as if nothing happened, and the song's heap does not
// grow from one measure to the next.
TEST(ContextMeasure, LeavesThePlayAndTheHeapAsTheyWere) {
    Context reference = open(tune(), 48000);
    const std::vector<int16_t> continuous = read(*reference, 200000, 4096);
    Context context = open(tune(), 48000);
    const uint32_t memory = context_memory(context.get());
    std::vector<int16_t> got = read(*context, 70000);
    for (int k = 0; k < 3; ++k) {
        SongPass passes[2] = {};
        EXPECT_EQ(context_measure(*context, passes, 2), 2u);
        EXPECT_EQ(context_memory(context.get()), memory);
        const std::vector<int16_t> more = read(*context, 40000);
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_TRUE(got == first_frames(continuous, 190000));
}

}  // namespace
