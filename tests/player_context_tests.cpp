// Song contexts side by side: each context is a song of its own, so what
// one renders never depends on what others are open or on the thread that
// reads it.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "assets/song_data.h"
#include "player/context.h"
#include "player/render.h"
#include "player/player.h"
#include "tests/support/fixtures.h"
#include "tests/support/xm_builder.h"

namespace {

struct TestModule {
    std::string name;
    std::vector<uint8_t> bytes;
};

TestModule tune() { return {"embedded tune", std::vector<uint8_t>(song_data, song_data + SONG_DATA_SIZE)}; }

// Modules of different shapes built here, for when the corpus is absent.
std::vector<TestModule> built_modules() {
    return {
        {"tones 4x16 speed 3", tone_song(4, 16, 3, 125)},
        {"tones 2x64 speed 6", tone_song(2, 64, 6, 140)},
        {"tones 7x8 speed 1", tone_song(7, 8, 1, 99)},
        {"tones 1x32 speed 2", tone_song(1, 32, 2, 255)},
    };
}

// The corpus modules that load when the corpus is there, else the built ones.
std::vector<TestModule> modules_for_many() {
    std::vector<TestModule> modules;
    for (const std::string& path : corpus_modules()) {
        std::vector<uint8_t> bytes = read_file_bytes(path);
        SongContext* probe = context_open(SOURCE_MEMORY, bytes.data(), bytes.size(), 0);
        if (probe == nullptr) continue;
        context_close(probe);
        modules.push_back({path, std::move(bytes)});
    }
    if (modules.empty()) modules = built_modules();
    return modules;
}

// Reads `frames` frames from the context in pieces of the given sizes, in
// turn; stops early (a shorter result) when the song ends.
std::vector<int16_t> read_frames(SongContext& context, uint32_t frames, const std::vector<uint32_t>& pieces) {
    std::vector<int16_t> out(size_t(frames) * 2);
    uint32_t done = 0;
    for (size_t k = 0; done < frames; ++k) {
        uint32_t want = std::min(pieces[k % pieces.size()], frames - done);
        uint32_t got = context_read(context, out.data() + size_t(done) * 2, want);
        done += got;
        if (got < want) break;
    }
    out.resize(size_t(done) * 2);
    return out;
}

// Opens a context of the module alone, reads `frames` frames and closes it.
std::vector<int16_t> single_render(const TestModule& module, uint32_t frames) {
    SongContext* context = context_open(SOURCE_MEMORY, module.bytes.data(), module.bytes.size(), 0);
    EXPECT_NE(context, nullptr) << module.name;
    if (context == nullptr) return {};
    std::vector<int16_t> out = read_frames(*context, frames, {4096});
    context_close(context);
    return out;
}

bool has_sound(const std::vector<int16_t>& samples) {
    for (int16_t s : samples)
        if (s != 0) return true;
    return false;
}

// Two seconds of music each, read on two threads that start together, in
// pieces of sizes that cross the block boundaries differently.
TEST(Context, TwoContextsOnTwoThreadsEqualTheirSingleRenders) {
    constexpr uint32_t FRAMES = 2 * PLAYER_OUTPUT_RATE;
    const TestModule first = tune();
    std::vector<int16_t> expected[2] = {single_render(first, FRAMES), {}};
    ASSERT_EQ(expected[0].size(), size_t(FRAMES) * 2);
    ASSERT_TRUE(has_sound(expected[0]));
    // The second song: the first other module that sounds in that time, or
    // the comparison would show nothing.
    TestModule second;
    for (TestModule& module : modules_for_many()) {
        expected[1] = single_render(module, FRAMES);
        if (expected[1].size() == size_t(FRAMES) * 2 && has_sound(expected[1]) && expected[1] != expected[0]) {
            second = std::move(module);
            break;
        }
    }
    ASSERT_FALSE(second.bytes.empty()) << "no module but the tune sounds in its first two seconds";

    SongContext* contexts[2] = {
        context_open(SOURCE_MEMORY, first.bytes.data(), first.bytes.size(), 0),
        context_open(SOURCE_MEMORY, second.bytes.data(), second.bytes.size(), 0),
    };
    ASSERT_NE(contexts[0], nullptr);
    ASSERT_NE(contexts[1], nullptr);
    std::vector<int16_t> got[2];
    std::atomic<int> ready{0};
    auto reader = [&](int k, std::vector<uint32_t> pieces) {
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        got[k] = read_frames(*contexts[k], FRAMES, pieces);
    };
    std::thread a(reader, 0, std::vector<uint32_t>{1000, 1, 3000, 77});
    std::thread b(reader, 1, std::vector<uint32_t>{513, 2048, 5});
    a.join();
    b.join();
    context_close(contexts[0]);
    context_close(contexts[1]);

    EXPECT_TRUE(got[0] == expected[0]) << first.name << " differs when read beside " << second.name;
    EXPECT_TRUE(got[1] == expected[1]) << second.name << " differs when read beside " << first.name;
}

// A hundred contexts open at once, each a module of its own in turn, read a
// piece at a time round the hundred: each reads what its module reads alone.
TEST(Context, AHundredContextsOpenAtOnce) {
    constexpr int CONTEXTS = 100;
    constexpr uint32_t BLOCKS = 4;
    std::vector<TestModule> modules = modules_for_many();
    modules.push_back(tune());

    std::vector<std::vector<int16_t>> expected;
    for (const TestModule& module : modules) {
        expected.push_back(single_render(module, BLOCKS * BLOCK_FRAMES));
        ASSERT_EQ(expected.back().size(), size_t(BLOCKS) * BLOCK_FRAMES * 2) << module.name;
    }

    std::vector<SongContext*> contexts;
    for (int k = 0; k < CONTEXTS; ++k) {
        const TestModule& module = modules[k % modules.size()];
        SongContext* context = context_open(SOURCE_MEMORY, module.bytes.data(), module.bytes.size(), 0);
        ASSERT_NE(context, nullptr) << "context " << k << " (" << module.name << ")";
        EXPECT_GT(context_memory(context), 0u) << module.name;
        contexts.push_back(context);
    }

    // Pieces that end inside blocks, so each context is left holding part
    // of a block while the others render theirs.
    constexpr uint32_t PIECE = 1000;
    std::vector<std::vector<int16_t>> got(CONTEXTS, std::vector<int16_t>(size_t(BLOCKS) * BLOCK_FRAMES * 2));
    for (uint32_t done = 0; done < BLOCKS * BLOCK_FRAMES; done += PIECE) {
        const uint32_t piece = std::min(PIECE, BLOCKS * BLOCK_FRAMES - done);
        for (int k = 0; k < CONTEXTS; ++k)
            ASSERT_EQ(context_read(*contexts[k], got[k].data() + size_t(done) * 2, piece), piece);
    }
    for (SongContext* context : contexts) context_close(context);

    for (int k = 0; k < CONTEXTS; ++k)
        EXPECT_TRUE(got[k] == expected[k % modules.size()])
            << "context " << k << " (" << modules[k % modules.size()].name << ") differs from its module alone";
}

}  // namespace
