// Small helpers shared by the tests.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

// Little-endian fields of a byte image; a field that runs past the end
// reads as 0.
inline uint32_t le16(const std::vector<uint8_t>& b, size_t at) {
    return at + 2 <= b.size() ? uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 : 0;
}
inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return at + 4 <= b.size() ? le16(b, at) | le16(b, at + 2) << 16 : 0;
}

// Reads a whole file; an empty vector when it cannot be read.
std::vector<uint8_t> read_file_bytes(const std::string& path);

// The real modules under shared/corpus/xm (sorted paths), possibly none.
std::vector<std::string> corpus_modules();

// Ends the running test as skipped, with a message, when there are no corpus
// modules: a test over the corpus never passes on nothing. A test that
// checks the tune as well says so at its end, after the tune's checks (a
// failure before it still fails the test).
#define SKIP_IF_NO_CORPUS() \
    if (corpus_modules().empty()) GTEST_SKIP() << "no modules in " << ORNA_CORPUS_DIR << " (../shared/corpus is absent)"

// Polls done every millisecond until it holds (true) or timeout_ms pass
// (false): for what another thread brings about.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

// The entries of a folder, "." and ".." aside: with /proc/self/task the
// threads of the process, with /proc/self/fd its open files.
int entries_in(const char* dir);

// A path for a scratch file of the running test program: in a folder of its
// own under the test temporary folder, made (mkdtemp) at the first call and
// removed with what is in it when the program exits, so that test programs
// running side by side, of one build or of two, never share a file.
std::string temp_path(const std::string& name);

// What a program of build/bin answered: its exit status (-1 when it did not
// exit by itself) and what it wrote on stdout and on stderr, kept apart.
struct ToolRun {
    int status;
    std::string out, err;
};

// Runs build/bin/TOOL with an argument string, through the shell (quote
// paths with spaces), its input from /dev/null.
ToolRun run_tool(const std::string& tool, const std::string& arguments);
