// The fast mixer reads nothing outside a sample's values: every sample here
// sits against a page the process may not touch, right after its last spare
// value or right before its first value, and every path mixes it on random
// voices (a read outside ends the test program with a fault). What they mix
// is held to the plain reference as well.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <random>
#include <vector>

#include "player/mixer.h"
#include "song/song.h"

namespace {

enum Guard { GUARD_AFTER, GUARD_BEFORE };

// length values and the three spare ones, against a page without access.
class GuardedSample {
public:
    GuardedSample(const std::vector<int16_t>& values, Guard guard) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = values.size() * sizeof(int16_t);
        size_ = (bytes + page - 1) / page * page + page;
        base_ = static_cast<uint8_t*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base_ == MAP_FAILED) return;
        uint8_t* values_at;
        if (guard == GUARD_AFTER) {
            values_at = base_ + size_ - page - bytes;
            mprotect(base_ + size_ - page, page, PROT_NONE);
        } else {
            values_at = base_ + page;
            mprotect(base_, page, PROT_NONE);
        }
        memcpy(values_at, values.data(), bytes);
        data_ = reinterpret_cast<int16_t*>(values_at);
    }
    ~GuardedSample() {
        if (base_ != MAP_FAILED) munmap(base_, size_);
    }
    GuardedSample(const GuardedSample&) = delete;
    GuardedSample& operator=(const GuardedSample&) = delete;
    int16_t* data() const { return data_; }

private:
    uint8_t* base_ = static_cast<uint8_t*>(MAP_FAILED);
    size_t size_ = 0;
    int16_t* data_ = nullptr;
};

}  // namespace

TEST(MixerBounds, FastLoopsReadOnlyTheSamplesValues) {
    std::mt19937 rng(777);
    const uint32_t best = mix_best_path();
    for (Guard guard : {GUARD_AFTER, GUARD_BEFORE}) {
        for (int trial = 0; trial < 1500; ++trial) {
            const uint32_t length = 1 + rng() % 200;
            std::vector<int16_t> values(length + 3);
            for (int16_t& v : values) v = static_cast<int16_t>(rng());
            GuardedSample storage(values, guard);
            ASSERT_NE(storage.data(), nullptr);
            Sample sample{};
            sample.data = storage.data();
            sample.length = length;
            sample.loop_type = static_cast<uint8_t>(rng() % 3);  // none, forward, ping-pong
            sample.loop_start = sample.loop_type == LOOP_NONE ? 0 : rng() % length;
            sample.loop_length = sample.loop_type == LOOP_NONE ? length : 1 + rng() % (length - sample.loop_start);
            Voice v{};
            v.sample = &sample;
            // Around the windows' limit of two samples per frame, and far beyond it (the gather).
            v.step = rng() % 4 ? (static_cast<uint64_t>(rng() % 3) << 32) | rng()
                               : (static_cast<uint64_t>(rng() % 64) << 32) | rng();
            v.position = static_cast<int32_t>(rng() % length);
            v.fraction = rng();
            if (sample.loop_type == LOOP_PINGPONG && rng() % 2) {
                v.direction = 1;
                v.position = static_cast<int32_t>(sample.loop_start + rng() % sample.loop_length);
            }
            v.left_volume = v.right_volume = static_cast<int32_t>(rng() % 128);
            v.current_left = rng() % 2 ? v.left_volume * 128 : static_cast<int32_t>(rng() % 16384);
            v.current_right = v.right_volume * 128;
            const uint32_t frames = 1 + rng() % 600;
            std::vector<int32_t> expected(2 * frames, 0);
            Voice reference = v;
            mix_voice_reference(&reference, expected.data(), frames);
            for (uint32_t path = MIX_PATH_SCALAR; path <= best; ++path) {
                mix_select_path(path);
                Voice fast = v;
                std::vector<int32_t> got(2 * frames, 0);
                mix_voice(&fast, got.data(), frames);
                ASSERT_EQ(got, expected) << "guard " << guard << " trial " << trial << " path " << path;
            }
            mix_select_path(best);
        }
    }
}
