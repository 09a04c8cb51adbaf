/*
 * Implements the shared test helpers: reading a whole file into bytes, listing the corpus's .xm
 * modules, polling a condition with a deadline, counting folder entries, and handing out scratch
 * paths. temp_path makes its private folder lazily on the first call and registers its removal at
 * exit. run_tool builds on temp_path by sending a tool's stdout and stderr to two fixed scratch
 * files and reading them back, so each call overwrites the files of the one before.
 */
#include "tests/support/fixtures.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <thread>

std::vector<uint8_t> read_file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A path that cannot be opened gives an empty vector, the same as an empty file.
    if (!in) return {};
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> corpus_modules() {
    std::vector<std::string> paths;
    const std::string dir = ORNA_CORPUS_DIR;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The size check keeps a bare ".xm" out and keeps compare in range; the match is
            // case-sensitive, so ".XM" files are skipped.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".xm") == 0) paths.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    // readdir returns entries in no set order; sorting keeps the list the same from run to run.
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        // done is checked before the deadline, so it is evaluated at least once even with a
        // timeout of 0.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Any name starting with '.' is skipped, hidden files as well as "." and "..".
int entries_in(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

namespace {

std::string scratch_folder;

void remove_scratch_folder() {
    // Only entries directly inside are unlinked before rmdir; the folder is removed only when
    // nothing else is left in it.
    if (DIR* d = opendir(scratch_folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') unlink((scratch_folder + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(scratch_folder.c_str());
}

}  // namespace

std::string temp_path(const std::string& name) {
    if (scratch_folder.empty()) {
        std::string pattern = testing::TempDir() + "orna-tests-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so pattern becomes the new folder's path; on
        // failure scratch_folder stays empty and the next call tries again.
        if (mkdtemp(&pattern[0]) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
            return testing::TempDir() + name;
        }
        scratch_folder = pattern;
        atexit(remove_scratch_folder);
    }
    return scratch_folder + "/" + name;
}

ToolRun run_tool(const std::string& tool, const std::string& arguments) {
    const std::string out = temp_path("tool_out.txt"), err = temp_path("tool_err.txt");
    const std::string command =
        std::string(ORNA_BINARY_DIR) + "/bin/" + tool + " " + arguments + " >" + out + " 2>" + err + " </dev/null";
    const int raw = system(command.c_str());
    const std::vector<uint8_t> o = read_file_bytes(out), e = read_file_bytes(err);
    // A tool killed by a signal is not WIFEXITED and reports -1.
    return ToolRun{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
}
