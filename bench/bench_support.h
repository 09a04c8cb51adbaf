// What both benchmarks share: the modules to render and our renderer set up
// the way the player starts a song.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

struct BenchModule {
    std::string name;            // file name, or "embedded tune"
    std::string path;            // the file it was read from; empty for the embedded tune
    std::vector<uint8_t> bytes;
};

// The embedded tune (when the build has it) followed by the corpus modules.
std::vector<BenchModule> bench_modules();

// Opens a song context of bytes through the memory source (looping, unity
// volume, not paused). Returns false when the module does not load.
bool bench_start(const std::vector<uint8_t>& bytes);
// Renders the next block of the song bench_start opened into bench_block().
bool bench_render_block();
const int16_t* bench_block();
// Closes the context.
void bench_stop();
