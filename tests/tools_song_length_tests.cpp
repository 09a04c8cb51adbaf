// The length of one pass: every way a song ends or loops, on small modules
// whose timing is worked out by hand (speed 6 at BPM 125: 960-frame ticks,
// 5760-frame rows), and the pass that follows it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/song_length.h"
#include "tests/support/song_script.h"

namespace {

using Rows = std::vector<std::string>;

constexpr uint64_t ROW = 5760;  // frames of a row at speed 6, BPM 125

// A pass as a line: "frames end order.row"; end is ends, loops or capped.
std::string describe(const SongPass& pass) {
    const char* const end = pass.end == PASS_ENDS ? "ends" : pass.end == PASS_LOOPS ? "loops" : "capped";
    return std::to_string(pass.frames) + " " + end + " " + std::to_string(pass.next_order) + "." +
           std::to_string(pass.next_row);
}

struct PassCase {
    const char* name;
    std::function<XmModule()> module;
    std::vector<std::string> passes;  // the first pass, then the ones after it
};

XmModule with_restart(XmModule module, uint16_t restart) {
    module.restart_position = restart;
    return module;
}

// Two rows of the script per pattern, n patterns in order.
XmModule two_row_patterns(int n, const std::string& last_row_of_last = "") {
    std::vector<Rows> patterns(size_t(n), Rows{"", ""});
    patterns.back()[1] = last_row_of_last;
    return script_module(patterns);
}

std::string r(uint64_t rows, const char* rest) { return std::to_string(rows * ROW) + " " + rest; }

TEST(SongLength, EveryWayASongEndsOrLoops) {
    const std::vector<PassCase> cases = {
        {"the order list runs out; restart position 0",
         [] { return two_row_patterns(3); },
         {r(6, "ends 0.0"), r(6, "ends 0.0")}},
        {"restart position 1: the looping part starts at order 1",
         [] { return with_restart(two_row_patterns(3), 1); },
         {r(6, "ends 1.0"), r(4, "ends 1.0")}},
        {"restart position past the order list goes on at order 0",
         [] { return with_restart(two_row_patterns(3), 3); },
         {r(6, "ends 0.0")}},
        {"restart position at an order the pass skipped: the pass still ends there",
         [] { return with_restart(script_module({{"", "... .. .. B02"}, {"", ""}, {"", ""}}), 1); },
         {r(4, "ends 1.0"), r(4, "ends 1.0")}},
        {"B01 on the last row: the song loops, it does not end",
         [] { return two_row_patterns(3, "... .. .. B01"); },
         {r(6, "loops 1.0"), r(4, "loops 1.0")}},
        {"B00 halfway: the rest of the order list is never reached",
         [] { return script_module({{"", ""}, {"... .. .. B00", ""}, {"", ""}}); },
         {r(3, "loops 0.0"), r(3, "loops 0.0")}},
        {"D01 on the last order goes to order 0, row 1",
         [] { return script_module({{"", "", ""}, {"", "... .. .. D01", ""}}); },
         {r(5, "loops 0.1"), r(4, "loops 0.1")}},
        {"B00 and D02 on one row: order 0, row 2",
         [] { return script_module({{"|", "|", "|", "|"}, {"... .. .. B00|... .. .. D02", "|"}}); },
         {r(5, "loops 0.2")}},
        {"E6y: the rows of a pattern loop are no repeats",
         [] { return script_module({{"... .. .. E60", "", "... .. .. E62", ""}}); },
         {r(10, "ends 0.0"), r(10, "ends 0.0")}},
        {"E6y on two channels: a round is told apart by both counts",
         [] { return script_module({{"... .. .. E60|... .. .. E60", "... .. .. E61|... .. .. E62"}}); },
         {r(12, "ends 0.0")}},
        {"EEy: a row of 6 x (1 + 2) ticks",
         [] { return script_module({{"... .. .. EE2", ""}}); },
         {r(4, "ends 0.0")}},
        {"speed and BPM changes mid-song carry into the next pass",
         [] { return script_module({{"... .. .. F03", "... .. .. F96", ""}}); },
         {"7680 ends 0.0", "7200 ends 0.0"}},
        {"speed 0 rows last one tick",
         [] { return script_module({{"... .. .. F00", "", ""}}); },
         {"2880 ends 0.0"}},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        load_script(c.module());
        for (const std::string& expected : c.passes) EXPECT_EQ(describe(measure_pass(loaded_song())), expected);
    }
}

TEST(SongLength, ASongThatNeverRepeatsStopsAtTheCap) {
    // Rows of 31 ticks of 3750 frames (BPM 32): 256 of them last 620 s, so
    // seven order positions of that pattern run past the hour.
    XmModule slow = script_module({Rows(256, "")});
    slow.speed = 31;
    slow.bpm = 32;
    slow.order.assign(7, 0);
    slow.song_length = 7;
    load_script(slow);
    SongPass pass = measure_pass(loaded_song());
    EXPECT_EQ(pass.end, PASS_CAPPED);
    EXPECT_EQ(pass.frames, PASS_CAP_FRAMES);
    EXPECT_EQ(pass.next_order, 5);  // 3600 s fall in the sixth order position

    // A file BPM of 65535 gives one-frame ticks: the work stops at the tick cap.
    XmModule fast = slow;
    fast.bpm = 65535;
    fast.order.assign(256, 0);
    fast.song_length = 256;
    load_script(fast);
    pass = measure_pass(loaded_song());
    EXPECT_EQ(pass.end, PASS_CAPPED);
    EXPECT_EQ(pass.frames, PASS_CAP_TICKS);
}

}  // namespace
