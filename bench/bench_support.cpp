/*
 * Collects the benchmark modules (the embedded tune when built in, then the corpus .xm files by
 * name) and keeps one song context open at a time in file-level state. It renders into one shared
 * block buffer; bench_start must succeed before bench_render_block, and bench_stop ends the song.
 */
#include "bench/bench_support.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "player/context.h"
#include "player/render.h"
#ifdef ORNA_HAVE_TUNE
#include "assets/song_data.h"
#endif

namespace {

SongContext* context = nullptr;  // the song bench_start opened
int16_t block[BLOCK_FRAMES * 2];

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

std::vector<BenchModule> bench_modules() {
    std::vector<BenchModule> modules;
#ifdef ORNA_HAVE_TUNE
    modules.push_back(
        BenchModule{"embedded tune", std::string(), std::vector<uint8_t>(song_data, song_data + song_data_size)});
#endif
    std::vector<std::string> names;
    if (DIR* d = opendir(ORNA_CORPUS_DIR)) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            // The size check skips a bare ".xm"; the suffix match is case-sensitive.
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".xm") == 0) names.push_back(name);
        }
        closedir(d);
    }
    // readdir gives no fixed order, so sorting keeps runs comparable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = std::string(ORNA_CORPUS_DIR) + "/" + name;
        modules.push_back(BenchModule{name, path, read_bytes(path)});
    }
    return modules;
}

bool bench_start(const std::vector<uint8_t>& bytes) {
    // Closes any earlier song first, so only the new context stays open.
    bench_stop();
    context = context_open(SOURCE_MEMORY, bytes.data(), bytes.size(), 0);
    return context != nullptr;
}

// Dereferences the context, so bench_start must have returned true.
bool bench_render_block() { return context_render_block(*context, block); }

const int16_t* bench_block() { return block; }

void bench_stop() {
    context_close(context);
    context = nullptr;
}
