// xm-render end to end: the WAV header, the block count, the default length
// of one pass, the end of a no-loop song, the bytes against the renderer
// itself, and the error exit.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/context.h"
#include "player/render.h"
#include "player/song_length.h"
#include "song/song.h"
#include "tests/support/fixtures.h"
#include "tests/support/xm_builder.h"
#include "tools/tool_common.h"

namespace {

std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_path(name);
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}


// A short module that sounds: one note on a looped square wave.
std::vector<uint8_t> tone_module(uint16_t rows) {
    XmModule m;
    m.channels = 2;
    m.speed = 1;
    XmSample s;
    for (int k = 0; k < 32; ++k) s.values.push_back(k < 16 ? 100 : -100);
    s.loop_type = LOOP_FORWARD;
    s.loop_length = 32;
    XmInstrument instrument;
    instrument.samples.push_back(s);
    m.instruments.push_back(instrument);
    XmPattern p;
    p.rows = rows;
    p.cells.resize(rows * 2);
    p.cells[0].note = 49;
    p.cells[0].instrument = 1;
    m.patterns.push_back(p);
    return build_xm(m);
}

TEST(XmRender, WavHeaderAndBlockCount) {
    const std::string module = write_temp("tone.xm", tone_module(64));
    const std::string out = temp_path("tone.wav");
    ASSERT_EQ(run_tool("xm-render", module + " -o " + out + " --blocks 5").status, 0);
    const std::vector<uint8_t> wav = read_file_bytes(out);
    ASSERT_EQ(wav.size(), 44u + 5 * 4096);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    EXPECT_EQ(le32(wav, 4), 36u + 5 * 4096);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1u);      // PCM
    EXPECT_EQ(le16(wav, 22), 2u);      // stereo
    EXPECT_EQ(le32(wav, 24), 48000u);
    EXPECT_EQ(le32(wav, 28), 192000u);
    EXPECT_EQ(le16(wav, 32), 4u);
    EXPECT_EQ(le16(wav, 34), 16u);
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(le32(wav, 40), 5u * 4096);

    // One second covers 47 blocks; the default is one pass: 64 rows of one
    // 960-frame tick, to the frame, in the WAV header too.
    const std::string raw = temp_path("tone.raw");
    ASSERT_EQ(run_tool("xm-render", module + " -o " + raw + " --seconds 1").status, 0);
    EXPECT_EQ(read_file_bytes(raw).size(), 47u * 4096);
    ASSERT_EQ(run_tool("xm-render", module + " -o " + out).status, 0);
    EXPECT_EQ(le32(read_file_bytes(out), 40), 64u * 960 * 4);
    EXPECT_EQ(read_file_bytes(out).size(), 44u + 64 * 960 * 4);
}

TEST(XmRender, WritesWhatTheRendererRenders) {
    const std::vector<uint8_t> bytes = tone_module(64);
    const std::string module = write_temp("tone2.xm", bytes);
    const std::string raw = temp_path("tone2.raw");
    ASSERT_EQ(run_tool("xm-render", module + " -o " + raw + " --blocks 20 --volume 22").status, 0);
    const std::vector<uint8_t> got = read_file_bytes(raw);
    ASSERT_EQ(got.size(), 20u * 4096);

    ASSERT_NE(load_module(bytes), 0);
    context_set_volume(*loaded_context(), 22);
    std::vector<uint8_t> expected;
    for (int b = 0; b < 20; ++b) {
        int16_t block[2048];
        ASSERT_TRUE(context_render_block(*loaded_context(), block));
        const uint8_t* p = reinterpret_cast<const uint8_t*>(block);
        expected.insert(expected.end(), p, p + 4096);  // the host is little-endian
    }
    unload_module();
    EXPECT_EQ(got, expected);
    EXPECT_NE(std::count(got.begin(), got.end(), 0), static_cast<long>(got.size()));  // the note sounds
}

TEST(XmRender, NoLoopEndsWhereTheSongEnds) {
    // Four rows of one 960-frame tick: the song is 3840 frames, the last row
    // whole, and --no-loop writes those frames and no more: the same bytes
    // as the default render of one pass.
    const std::string module = write_temp("short.xm", tone_module(4));
    const std::string out = temp_path("short.wav"), pass = temp_path("short-pass.wav");
    ASSERT_EQ(run_tool("xm-render", module + " -o " + out + " --no-loop --blocks 100").status, 0);
    ASSERT_EQ(run_tool("xm-render", module + " -o " + pass).status, 0);
    const std::vector<uint8_t> wav = read_file_bytes(out);
    ASSERT_EQ(wav.size(), 44u + 4 * 3840);
    EXPECT_EQ(le32(wav, 40), 4u * 3840);
    EXPECT_TRUE(wav == read_file_bytes(pass));
}

// At another rate the WAV header says it, a tick lasts 5 x rate / (2 x 125)
// frames, and --seconds counts at the rate.
TEST(XmRender, RendersAtTheRateAsked) {
    const std::string module = write_temp("rate.xm", tone_module(4));
    const std::string out = temp_path("rate.wav");
    const struct {
        uint32_t rate;
        const char* length;
        uint32_t frames;
    } cases[] = {
        {44100, "", 4 * 882},
        {22050, " --no-loop", 4 * 441},
        {96000, "", 4 * 1920},
        {8000, " --seconds 1", 8 * 1024},       // 8000 frames in whole blocks
        {192000, " --seconds 0.01", 2 * 1024},  // 1920 frames in whole blocks
    };
    for (const auto& c : cases) {
        const std::string args = module + " -o " + out + " --rate " + std::to_string(c.rate) + c.length;
        ASSERT_EQ(run_tool("xm-render", args).status, 0) << args;
        const std::vector<uint8_t> wav = read_file_bytes(out);
        ASSERT_EQ(wav.size(), 44u + 4 * c.frames) << args;
        EXPECT_EQ(le32(wav, 24), c.rate) << args;
        EXPECT_EQ(le32(wav, 28), 4 * c.rate) << args;
    }
    for (const char* bad : {"7999", "192001", "x", ""})
        EXPECT_EQ(run_tool("xm-render", module + " -o " + out + " --rate " + bad).status, 2) << bad;
}

TEST(XmRender, ModuleThatDoesNotLoadExitsWithTwo) {
    const std::string bad = write_temp("bad.xm", std::vector<uint8_t>(100, 'x'));
    const std::string out = temp_path("bad.raw");
    for (const std::string& module : {bad, temp_path("missing.xm")}) {
        const ToolRun r = run_tool("xm-render", module + " -o " + out);
        EXPECT_EQ(r.status, 2) << module;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(run_tool("xm-render", bad).status, 2);  // no output named
}

TEST(XmRender, RendersTheEmbeddedTune) {
    const std::string tune = std::string(ORNA_SOURCE_DIR) + "/assets/tune.xm";
    if (read_file_bytes(tune).empty()) GTEST_SKIP() << "no assets/tune.xm in this tree";
    const std::string out = temp_path("tune.raw");
    ASSERT_EQ(run_tool("xm-render", tune + " -o " + out + " --seconds 10").status, 0);
    const std::vector<uint8_t> bytes = read_file_bytes(out);
    EXPECT_EQ(bytes.size(), 469u * 4096);
    EXPECT_NE(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
}

// The default output is one pass, cut at the frame where it ends; --loops 1
// goes on for exactly the looping part, and starts with the same pass.
TEST(XmRender, DefaultLengthIsOnePassOfTheTuneAndEveryCorpusModule) {
    std::vector<std::string> modules = corpus_modules();
    modules.insert(modules.begin(), std::string(ORNA_SOURCE_DIR) + "/assets/tune.xm");
    const std::string once = temp_path("once.raw"), twice = temp_path("twice.raw");
    for (const std::string& module : modules) {
        SCOPED_TRACE(module);
        const std::vector<SongPass> passes = measure_song(SOURCE_FILE, module.c_str(), 0, 2);
        ASSERT_EQ(passes.size(), 2u);
        ASSERT_NE(passes[0].end, PASS_CAPPED);
        ASSERT_EQ(run_tool("xm-render", "'" + module + "' -o " + once).status, 0);
        ASSERT_EQ(run_tool("xm-render", "'" + module + "' -o " + twice + " --loops 1").status, 0);
        const std::vector<uint8_t> one = read_file_bytes(once), two = read_file_bytes(twice);
        EXPECT_EQ(one.size(), passes[0].frames * 4);
        EXPECT_EQ(two.size(), (passes[0].frames + passes[1].frames) * 4);
        ASSERT_LE(one.size(), two.size());
        EXPECT_TRUE(std::equal(one.begin(), one.end(), two.begin()));
    }
    SKIP_IF_NO_CORPUS() << "; the tune alone was checked";
}

TEST(XmRender, RendersEveryCorpusModule) {
    SKIP_IF_NO_CORPUS();
    const std::string out = temp_path("corpus.raw");
    for (const std::string& module : corpus_modules()) {
        EXPECT_EQ(run_tool("xm-render", "'" + module + "' -o " + out + " --blocks 400").status, 0) << module;
        EXPECT_EQ(read_file_bytes(out).size(), 400u * 4096) << module;
    }
}

}  // namespace
