// The song's voice walk, which leaves out the voices nobody can hear, against
// the plain mix of every voice that has a sample, tick by tick, on whole
// songs: the embedded tune and every corpus module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/song_data.h"
#include "engine/engine.h"
#include "player/context.h"
#include "player/mixer.h"
#include "song/song.h"
#include "tests/support/fixtures.h"

namespace {

struct Module {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A voice that is not its channel's, has a sample and sounds at no volume.
bool left_silent(const Song& song, int32_t k) {
    const Voice& v = song.voice_table[k];
    return v.sample && &v != song.channel_table[k / 2].voice && v.current_left == 0 && v.current_right == 0;
}

}  // namespace

TEST(VoiceWalk, VoiceWalkEqualsThePlainMixOfEveryVoice) {
    std::vector<Module> modules = {{"embedded tune", std::vector<uint8_t>(song_data, song_data + SONG_DATA_SIZE)}};
    for (const std::string& path : corpus_modules()) modules.push_back({path, read_file_bytes(path)});
    constexpr uint64_t FRAMES = 60ull * OUTPUT_RATE;
    uint64_t left_silent_ticks = 0;  // voice-ticks where a left voice was silent: the case is met
    for (const Module& m : modules) {
        SCOPED_TRACE(m.name);
        SongContext* walked = context_open(SOURCE_MEMORY, m.bytes.data(), m.bytes.size(), 0);
        SongContext* plain = context_open(SOURCE_MEMORY, m.bytes.data(), m.bytes.size(), 0);
        ASSERT_NE(walked, nullptr);
        ASSERT_NE(plain, nullptr);
        Song& a = walked->song;
        Song& b = plain->song;
        std::vector<int32_t> mix_a, mix_b;
        for (uint64_t frames = 0; frames < FRAMES;) {
            const bool more = sequencer_tick(a, false);
            ASSERT_EQ(sequencer_tick(b, false), more);
            if (!more) break;
            ASSERT_EQ(a.tick_samples_left, b.tick_samples_left);
            const uint32_t n = static_cast<uint32_t>(a.tick_samples_left);
            for (int32_t k = 0; k < 2 * a.channel_count; ++k) left_silent_ticks += left_silent(a, k);
            mix_a.assign(2 * size_t(n), 0);
            mix_b.assign(2 * size_t(n), 0);
            mix_voices(a, mix_a.data(), 0, n);
            for (int32_t k = 0; k < 2 * b.channel_count; ++k) mix_voice_reference(&b.voice_table[k], mix_b.data(), n);
            ASSERT_EQ(mix_a, mix_b) << "tick from frame " << frames;
            a.tick_samples_left = b.tick_samples_left = 0;
            frames += n;
        }
        context_close(walked);
        context_close(plain);
    }
    EXPECT_GT(left_silent_ticks, 0u);
    if (modules.size() == 1) GTEST_SKIP() << "the tune checked; no corpus modules (../shared/corpus is absent)";
}
