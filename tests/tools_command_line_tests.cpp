// What every tool answers on its command line (--help, --version, a bad
// argument, a module that does not load), and the title, tracker and
// duration lines of xm-info.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/song_script.h"

namespace {

long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(ToolCommandLine, HelpVersionAndBadArguments) {
    struct Tool {
        std::string name, usage;          // the usage's first words
        std::vector<const char*> bad;     // argument lists each refused with exit status 2
    };
    const std::vector<Tool> tools = {
        {"xm-info", "usage: xm-info MODULE.xm", {"", "--bogus", "a.xm b.xm", "a.xm --volume"}},
        {"xm-render", "usage: xm-render MODULE.xm", {"", "--bogus", "a.xm b.xm", "a.xm --volume"}},
        {"xm-play", "usage: xm-play MODULE.xm", {"", "--bogus", "a.xm b.xm", "a.xm --volume"}},
        {"xm-compose", "usage: xm-compose SCORE OUT.xm", {"", "--bogus", "a.score", "a b c", "a.score --x b.xm"}},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        for (const char* help : {"--help", "-h", "x.xm --help"}) {
            const ToolRun r = run_tool(tool.name, help);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.rfind(tool.usage, 0), 0u) << r.out;
            EXPECT_GT(lines(r.out), 2);
            EXPECT_EQ(r.err, "");
        }
        const ToolRun version = run_tool(tool.name, "--version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, tool.name + " " + ORNA_VERSION + "\n");
        for (const char* bad : tool.bad) {
            const ToolRun r = run_tool(tool.name, bad);
            EXPECT_EQ(r.status, 2) << bad;
            EXPECT_EQ(r.out, "") << bad;
            EXPECT_EQ(lines(r.err), 1) << bad << ": " << r.err;
            EXPECT_NE(r.err.find("(" + tool.usage), std::string::npos) << bad << ": " << r.err;
        }
    }
}

std::string write_module(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

TEST(ToolCommandLine, XmInfoPrintsTitleTrackerAndDuration) {
    // Three orders of two 5760-frame rows; restart position 1.
    XmModule ends = script_module({{"", ""}, {"", ""}, {"", ""}});
    ends.restart_position = 1;
    std::vector<uint8_t> bytes = build_xm(ends);
    memcpy(&bytes[17], "Caf\xe9 \x01tune\0\0\0\0\0\0\0\0\0\0", 20);  // bytes outside ASCII, zeros at the end
    ToolRun r = run_tool("xm-info", write_module("ends.xm", bytes));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ntitle: Caf? ?tune\ntracker: xm builder\n"
                         "duration: 0:00.720 (34560 frames), ends at the end of the order list "
                         "(a looping play goes on at order 1 row 0, looping part 0:00.480)\n"),
              std::string::npos)
        << r.out;

    // B01 on the last row: the same length, but the song loops.
    XmModule loops = script_module({{"", ""}, {"", ""}, {"", "... .. .. B01"}});
    r = run_tool("xm-info", write_module("loops.xm", build_xm(loops)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\ntitle: test module\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nduration: 0:00.720 (34560 frames), loops back to order 1 row 0, looping part 0:00.480\n"),
              std::string::npos)
        << r.out;
}

// A module that does not load: each tool exits with 2 and says why in one
// line, "TOOL: PATH: REASON", and writes nothing on standard output.
TEST(ToolCommandLine, EveryToolSaysWhyAModuleDoesNotLoad) {
    const std::vector<uint8_t> whole = build_xm(script_module({{"", ""}}));
    const std::string text = write_module("text.xm", std::vector<uint8_t>(100, 'x'));
    const std::string cut = write_module("cut.xm", std::vector<uint8_t>(whole.begin(), whole.begin() + 300));
    std::vector<uint8_t> old_bytes = whole;
    old_bytes[58] = 0x02;  // version 1.02 ...
    old_bytes.resize(300);  // ... and a load that fails
    const std::string old = write_module("old.xm", old_bytes);
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {text, "not an XM module"},
        {cut, "truncated at byte 300"},
        {old, "unsupported XM version 1.02"},
    };
    for (const char* tool : {"xm-info", "xm-render", "xm-play"}) {
        for (const Case& c : cases) {
            const std::string arguments = std::string(tool) == "xm-render" ? c.path + " -o -" : c.path;
            const ToolRun r = run_tool(tool, arguments);
            EXPECT_EQ(r.status, 2) << tool << " " << c.path;
            EXPECT_EQ(r.out, "") << tool << " " << c.path;
            const std::string line = std::string(tool) + ": " + c.path + ": " + c.reason + "\n";
            // xm-play starts the player before it knows, and the sound
            // library may write lines of its own before the tool's
            if (std::string(tool) == "xm-play")
                EXPECT_TRUE(r.err.size() >= line.size() && r.err.compare(r.err.size() - line.size(), line.size(), line) == 0)
                    << r.err;
            else
                EXPECT_EQ(r.err, line);
        }
    }
}

}  // namespace
