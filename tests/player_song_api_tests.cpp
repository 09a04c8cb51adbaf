// The public song interface (orna/song.h) as a program meets it: the
// failure reasons an open hands back, the module's facts and names, and the
// state a song reports as it is paused, sought and played to its end.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <string>
#include <vector>

#include "orna/song.h"
#include "tests/support/xm_builder.h"

namespace {

struct Opened {
    OrnaSong* song;
    OrnaError error;
};

Opened open_bytes(const std::vector<uint8_t>& bytes, uint32_t rate = 44100, uint32_t flags = 0) {
    Opened opened{};
    memset(&opened.error, 0x5A, sizeof opened.error);  // every field must be written
    opened.song = orna_song_open_memory(bytes.data(), bytes.size(), rate, flags, &opened.error);
    return opened;
}

XmModule named_module() {
    XmModule module;
    module.channels = 2;
    module.name = "twenty characters!!!";  // the whole field, no terminating zero in the file
    module.tracker = "tracker";
    module.patterns.push_back(XmPattern{});
    XmInstrument lead = square_wave_instrument(100);
    lead.name = "lead: twenty-two chars";
    lead.samples[0].name = "square";
    XmSample second = lead.samples[0];
    second.name = "second";
    lead.samples.push_back(second);
    XmInstrument bass = square_wave_instrument(50);
    bass.name = "bass";
    bass.samples[0].name = "";
    module.instruments = {lead, bass};
    return module;
}

TEST(SongApi, AFailedOpenSaysWhyToItsCaller) {
    const std::vector<uint8_t> good = build_xm(named_module());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
    std::vector<uint8_t> old_truncated = truncated;  // an older layout reads as a broken module
    old_truncated[58] = 0x02, old_truncated[59] = 0x01;
    XmModule wide = named_module();
    wide.channels = 65;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t rate;
        uint32_t code;
        uint32_t limit;
        uint32_t value;
    } cases[] = {
        {"too low a rate", good, ORNA_MIN_RATE - 1, ORNA_ERROR_BAD_ARGUMENT, ORNA_LIMIT_NONE, 0},
        {"too high a rate", good, ORNA_MAX_RATE + 1, ORNA_ERROR_BAD_ARGUMENT, ORNA_LIMIT_NONE, 0},
        {"text", {'h', 'e', 'l', 'l', 'o'}, 44100, ORNA_ERROR_NOT_XM, ORNA_LIMIT_NONE, 0},
        {"half a module", truncated, 44100, ORNA_ERROR_TRUNCATED, ORNA_LIMIT_NONE, 0},
        {"half a module of 1.02", old_truncated, 44100, ORNA_ERROR_UNSUPPORTED_VERSION, ORNA_LIMIT_NONE, 0x0102},
        {"65 channels", build_xm(wide), 44100, ORNA_ERROR_LIMIT, ORNA_LIMIT_CHANNELS, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = open_bytes(c.bytes, c.rate);
        EXPECT_EQ(opened.song, nullptr);
        EXPECT_EQ(opened.error.code, c.code);
        EXPECT_EQ(opened.error.limit, c.limit);
        EXPECT_EQ(opened.error.value, c.value);
        EXPECT_EQ(opened.error.offset, c.code == ORNA_ERROR_TRUNCATED ? truncated.size() : 0u);
        const size_t length = strnlen(opened.error.message, sizeof opened.error.message);
        EXPECT_GT(length, 0u);
        EXPECT_LT(length, sizeof opened.error.message);
        EXPECT_EQ(strchr(opened.error.message, '\n'), nullptr);
        orna_song_close(opened.song);
    }

    OrnaError error;
    EXPECT_EQ(orna_song_open_memory(nullptr, 100, 44100, 0, &error), nullptr);
    EXPECT_EQ(error.code, uint32_t(ORNA_ERROR_BAD_ARGUMENT));
    EXPECT_EQ(orna_song_open_file(nullptr, 44100, 0, &error), nullptr);
    EXPECT_EQ(error.code, uint32_t(ORNA_ERROR_BAD_ARGUMENT));
    EXPECT_EQ(orna_song_open_file(ORNA_BINARY_DIR "/no such module.xm", 44100, 0, &error), nullptr);
    EXPECT_EQ(error.code, uint32_t(ORNA_ERROR_CANNOT_READ));
    OrnaSong* unasked = orna_song_open_memory(good.data(), good.size(), 44100, 0, nullptr);
    EXPECT_NE(unasked, nullptr) << "no error record is needed";
    orna_song_close(unasked);

    const Opened fine = open_bytes(good);
    ASSERT_NE(fine.song, nullptr);
    EXPECT_EQ(fine.error.code, uint32_t(ORNA_OK));
    EXPECT_STREQ(fine.error.message, "");
    orna_song_close(fine.song);
}

TEST(SongApi, FactsAndNamesAreTheFilesOwn) {
    const Opened opened = open_bytes(build_xm(named_module()), 22050);
    ASSERT_NE(opened.song, nullptr);
    OrnaSongInfo info;
    orna_song_get_info(opened.song, &info);
    EXPECT_STREQ(info.title, "twenty characters!!!");
    EXPECT_STREQ(info.tracker, "tracker");
    EXPECT_EQ(info.version, 0x0104u);
    EXPECT_EQ(info.rate, 22050u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.orders, 1u);
    EXPECT_EQ(info.patterns, 1u);
    EXPECT_EQ(info.instruments, 2u);
    EXPECT_EQ(info.samples, 3u);
    EXPECT_EQ(info.linear_frequencies, 1u);
    EXPECT_EQ(info.initial_speed, 6u);
    EXPECT_EQ(info.initial_bpm, 125u);

    EXPECT_STREQ(orna_song_instrument_name(opened.song, 0), "lead: twenty-two chars");
    EXPECT_STREQ(orna_song_instrument_name(opened.song, 1), "bass");
    EXPECT_EQ(orna_song_instrument_name(opened.song, 2), nullptr);
    EXPECT_EQ(orna_song_sample_count(opened.song, 0), 2u);
    EXPECT_EQ(orna_song_sample_count(opened.song, 1), 1u);
    EXPECT_EQ(orna_song_sample_count(opened.song, 2), 0u);
    EXPECT_STREQ(orna_song_sample_name(opened.song, 0, 0), "square");
    EXPECT_STREQ(orna_song_sample_name(opened.song, 0, 1), "second");
    EXPECT_STREQ(orna_song_sample_name(opened.song, 1, 0), "");
    EXPECT_EQ(orna_song_sample_name(opened.song, 1, 1), nullptr);
    orna_song_close(opened.song);
}

// The structure as the file gives it: the order list, a pattern's cells and
// the pattern made up for an ordered number the file lacks, an instrument's
// envelopes and a sample's header; 0 past every end.
TEST(SongApi, TheStructureIsTheFilesOwn) {
    XmModule module = named_module();
    module.song_length = 3;
    module.order = {0, 2, 0};  // pattern 2 is not in the file: 1 is made up too
    module.patterns[0].rows = 4;
    module.patterns[0].cells.resize(4 * 2);
    module.patterns[0].cells[5] = XmCell{49, 1, 0x30, 0x0F, 0x03};
    XmInstrument& lead = module.instruments[0];
    lead.volume.points = {{0, 64}, {10, 32}, {20, 0}};
    lead.volume.type = 1 | 2;
    lead.volume.sustain = 1;
    lead.sample_map.assign(96, 0);
    lead.sample_map[60] = 1;
    lead.vibrato_depth = 7;
    lead.fadeout = 300;
    lead.samples[1].finetune = -16;
    lead.samples[1].relative_note = 12;
    lead.samples[1].loop_type = 2;
    const Opened opened = open_bytes(build_xm(module));
    ASSERT_NE(opened.song, nullptr);
    OrnaSong* song = opened.song;

    uint32_t pattern = 99;
    EXPECT_TRUE(orna_song_get_order(song, 1, &pattern));
    EXPECT_EQ(pattern, 2u);
    EXPECT_FALSE(orna_song_get_order(song, 3, &pattern));

    OrnaPatternInfo info;
    ASSERT_TRUE(orna_song_get_pattern(song, 0, &info));
    EXPECT_EQ(info.rows, 4u);
    EXPECT_GT(info.packed_bytes, 0u);
    EXPECT_EQ(info.has_cells, 1u);
    ASSERT_TRUE(orna_song_get_pattern(song, 2, &info));  // made up: 64 empty rows
    EXPECT_EQ(info.rows, 64u);
    EXPECT_EQ(info.packed_bytes, 0u);
    EXPECT_EQ(info.has_cells, 1u);
    EXPECT_FALSE(orna_song_get_pattern(song, 3, &info));

    OrnaCell cell{};
    ASSERT_TRUE(orna_song_get_cell(song, 0, 2, 1, &cell));
    EXPECT_EQ(cell.note, 49);
    EXPECT_EQ(cell.instrument, 1);
    EXPECT_EQ(cell.volume, 0x30);
    EXPECT_EQ(cell.effect, 0x0F);
    EXPECT_EQ(cell.param, 0x03);
    EXPECT_FALSE(orna_song_get_cell(song, 0, 4, 0, &cell));  // past the rows
    EXPECT_FALSE(orna_song_get_cell(song, 0, 0, 2, &cell));  // past the channels

    OrnaInstrumentInfo ins;
    ASSERT_TRUE(orna_song_get_instrument(song, 0, &ins));
    EXPECT_EQ(ins.sample_map[60], 1);
    EXPECT_EQ(ins.volume.flags, uint32_t(ORNA_ENVELOPE_ON | ORNA_ENVELOPE_SUSTAIN));
    EXPECT_EQ(ins.volume.points, 3u);
    EXPECT_EQ(ins.volume.sustain, 1u);
    EXPECT_EQ(ins.volume.x[1], 10);
    EXPECT_EQ(ins.volume.y[1], 32);
    EXPECT_EQ(ins.panning.flags, 0u);
    EXPECT_EQ(ins.vibrato_depth, 7u);
    EXPECT_EQ(ins.fadeout, 600u);  // in 1/65536: twice the file's value
    EXPECT_FALSE(orna_song_get_instrument(song, 2, &ins));

    OrnaSampleInfo sample;
    ASSERT_TRUE(orna_song_get_sample(song, 0, 1, &sample));
    EXPECT_EQ(sample.finetune, -16);
    EXPECT_EQ(sample.relative_note, 12);
    EXPECT_EQ(sample.loop_type, 2u);
    EXPECT_EQ(sample.bits, 8u);
    EXPECT_EQ(sample.volume, 64u);
    EXPECT_FALSE(orna_song_get_sample(song, 0, 2, &sample));
    EXPECT_FALSE(orna_song_get_sample(nullptr, 0, 0, &sample));
    orna_song_close(song);
}

// A song's state through pause, a seek and its end, and the queries beside.
TEST(SongApi, StateFollowsPauseSeekAndTheEnd) {
    const std::vector<uint8_t> bytes = tone_song(2, 16, 3, 125);  // 2 x 16 rows x 3 ticks
    const Opened opened = open_bytes(bytes, 44100, ORNA_SONG_NO_LOOP | ORNA_SONG_PAUSED);
    ASSERT_NE(opened.song, nullptr);
    OrnaSong* song = opened.song;
    std::vector<int16_t> frames(2 * 4096, 1);
    EXPECT_EQ(orna_song_get_state(song), uint32_t(PLAYER_STATE_PAUSED));
    EXPECT_EQ(orna_song_read(song, frames.data(), 1000), 1000u);
    EXPECT_EQ(std::vector<int16_t>(frames.begin(), frames.begin() + 2000), std::vector<int16_t>(2000, 0));
    EXPECT_EQ(orna_song_get_time(song), 0u);

    orna_song_resume(song);
    EXPECT_EQ(orna_song_get_state(song), uint32_t(PLAYER_STATE_PLAYING));
    orna_song_seek(song, 500);
    EXPECT_EQ(orna_song_get_time(song), 500u);

    // 32 rows of 3 ticks of (5 x 44100) / (2 x 125) = 882 frames.
    PlayerSongLength length;
    ASSERT_EQ(orna_song_get_length(song, &length), 1);
    EXPECT_EQ(length.pass_frames, 32u * 3 * 882);
    EXPECT_EQ(length.pass_end, uint32_t(PLAYER_PASS_ENDS));
    uint64_t total = 500 * 44100 / 1000;
    for (uint32_t got; (got = orna_song_read(song, frames.data(), 4096)) > 0;) total += got;
    EXPECT_EQ(total, length.pass_frames);
    EXPECT_EQ(orna_song_get_state(song), uint32_t(PLAYER_STATE_ENDED));
    EXPECT_EQ(orna_song_get_position(song) >> 16, 1u) << "the last block was played at order 1";
    orna_song_close(song);
}

// The levels are those of the block last handed out: a block rendered at
// level 0 after a loud one reads 0, and the loud one after it its own mean.
TEST(SongApi, LevelsAreThoseOfTheBlockLastRead) {
    const std::vector<uint8_t> bytes = tone_song(2, 16, 3, 125);
    const Opened opened = open_bytes(bytes, 44100);
    ASSERT_NE(opened.song, nullptr);
    OrnaSong* song = opened.song;
    const auto mean_levels = [](const std::vector<int16_t>& block) {
        uint32_t left = 0, right = 0;
        for (size_t k = 0; k < block.size(); k += 2) {
            left += uint32_t(abs(block[k]));
            right += uint32_t(abs(block[k + 1]));
        }
        return ((left >> 10) << 16) | (right >> 10);  // 1024 frames
    };
    std::vector<int16_t> block(2 * 1024);
    for (const uint32_t level : {25u, 0u, 25u, 12u}) {
        orna_song_set_volume(song, level);
        ASSERT_EQ(orna_song_read(song, block.data(), 1024), 1024u);
        EXPECT_EQ(orna_song_get_levels(song), mean_levels(block)) << "level " << level;
        EXPECT_EQ(mean_levels(block) == 0, level == 0) << "level " << level;
    }
    orna_song_close(song);
}

}  // namespace

namespace {

// A seek after a jump lands where the song from its start would stand: the
// jump is forgotten, forward as well as back.
TEST(SongApi, ASeekForgetsTheJumpsBeforeIt) {
    const std::vector<uint8_t> bytes = tone_song(4, 8, 2, 150);  // four orders of their own notes
    const Opened reference = open_bytes(bytes);
    ASSERT_NE(reference.song, nullptr);
    std::vector<int16_t> continuous(2 * 44100);
    ASSERT_EQ(orna_song_read(reference.song, continuous.data(), 44100), 44100u);
    orna_song_close(reference.song);

    for (uint32_t target_ms : {100u, 700u}) {  // behind and ahead of where the jump left the song
        SCOPED_TRACE(target_ms);
        const Opened opened = open_bytes(bytes);
        ASSERT_NE(opened.song, nullptr);
        std::vector<int16_t> frames(2 * 10000);
        orna_song_read(opened.song, frames.data(), 10000);
        orna_song_jump_to_order(opened.song, 3);
        orna_song_read(opened.song, frames.data(), 5000);
        orna_song_seek(opened.song, target_ms);
        ASSERT_EQ(orna_song_read(opened.song, frames.data(), 10000), 10000u);
        const size_t first = size_t(target_ms) * 44100 / 1000;
        EXPECT_TRUE(std::equal(frames.begin(), frames.end(), continuous.begin() + 2 * first));
        orna_song_close(opened.song);
    }
}

}  // namespace

namespace {

// The header's thread promises: every any-thread operation from a second
// thread while the song's own thread reads and seeks; and two songs rendered
// by two threads at once give what each gives alone. Run under
// ThreadSanitizer by make test-tsan.
TEST(SongApi, OperationsFromAnotherThreadAndSongsOnTwoThreads) {
    const std::vector<uint8_t> bytes = tone_song(4, 16, 3, 125);
    const Opened opened = open_bytes(bytes);
    ASSERT_NE(opened.song, nullptr);
    OrnaSong* song = opened.song;
    std::atomic<bool> done{false};
    std::thread other([&] {
        OrnaSongInfo info;
        for (uint32_t i = 0; !done.load(); ++i) {
            orna_song_set_volume(song, i % 26);
            if (i % 7 == 0) orna_song_pause(song);
            if (i % 7 == 3) orna_song_resume(song);
            if (i % 50 == 0) orna_song_jump_to_order(song, i / 50);
            (void)orna_song_get_levels(song), (void)orna_song_get_position(song), (void)orna_song_get_time(song);
            (void)orna_song_get_state(song), (void)orna_song_instrument_name(song, 0);
            orna_song_get_info(song, &info);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        orna_song_resume(song);
    });
    std::vector<int16_t> frames(2 * 4096);
    for (int round = 0; round < 60; ++round) {
        orna_song_read(song, frames.data(), 1 + 577 * uint32_t(round) % 4096);
        if (round % 20 == 19) orna_song_seek(song, uint32_t(round) * 10);
    }
    done.store(true);
    other.join();
    orna_song_close(song);

    // Two songs, each alone, then both at once on two threads.
    const std::vector<uint8_t> second = tone_song(2, 8, 1, 99);
    auto render = [](const std::vector<uint8_t>& module, std::vector<int16_t>& out) {
        OrnaSong* s = orna_song_open_memory(module.data(), module.size(), 22050, 0, nullptr);
        for (size_t done_frames = 0; s && done_frames < out.size() / 2; done_frames += 1000)
            orna_song_read(s, out.data() + 2 * done_frames, 1000);
        orna_song_close(s);
    };
    std::vector<int16_t> alone_a(2 * 50000), alone_b(2 * 50000), both_a(2 * 50000), both_b(2 * 50000);
    render(bytes, alone_a);
    render(second, alone_b);
    std::thread first_thread([&] { render(bytes, both_a); });
    render(second, both_b);
    first_thread.join();
    EXPECT_EQ(both_a, alone_a);
    EXPECT_EQ(both_b, alone_b);
}

}  // namespace

namespace {

// Passes set behind what was read end the song at once; taken away, the
// song goes on from the frame read last.
TEST(SongApi, PassesEndingBehindTheReadsEndTheSongAtOnce) {
    const std::vector<uint8_t> bytes = tone_song(1, 4, 1, 125);  // a pass of 4 ticks of 882 frames
    const Opened reference = open_bytes(bytes);
    const Opened opened = open_bytes(bytes);
    ASSERT_NE(reference.song, nullptr);
    ASSERT_NE(opened.song, nullptr);
    std::vector<int16_t> expected(2 * 20000), frames(2 * 20000);
    ASSERT_EQ(orna_song_read(reference.song, expected.data(), 20000), 20000u);
    ASSERT_EQ(orna_song_read(opened.song, frames.data(), 10000), 10000u);
    ASSERT_EQ(orna_song_play_passes(opened.song, 2), 1);  // 7056 frames: already passed
    EXPECT_EQ(orna_song_read(opened.song, frames.data(), 100), 0u);
    EXPECT_EQ(orna_song_get_state(opened.song), uint32_t(PLAYER_STATE_ENDED));
    ASSERT_EQ(orna_song_play_passes(opened.song, 0), 1);
    ASSERT_EQ(orna_song_read(opened.song, frames.data(), 10000), 10000u);
    EXPECT_TRUE(std::equal(frames.begin(), frames.begin() + 20000, expected.begin() + 20000));
    orna_song_close(reference.song);
    orna_song_close(opened.song);
}

}  // namespace
