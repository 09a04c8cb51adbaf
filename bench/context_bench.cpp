// context_bench: song contexts side by side.
//   context_bench [SECONDS [RUNS]]
// - The memory each context holds once open (context_memory), for the
//   embedded tune and every corpus module, beside the module's size.
// - Frames per second of one context rendering on one thread against two
//   contexts rendering on two threads at once, each the same SECONDS of
//   music of the tune (default an hour), best of RUNS (default 3) wall-clock
//   runs; then the same over the corpus, each thread going through all the
//   modules (SECONDS of music in all, shared among them). On two free cores the two threads should render
//   at least 1.8 times the frames per second of one.
// Nothing is pinned: the threads need a core each. Where other programs
// hold the cores the wall-clock ratio falls short by itself; the CPU time
// each thread spent per frame, two threads against one, tells whether the
// contexts slowed each other down.
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "player/context.h"
#include "player/render.h"

namespace {

constexpr double TWO_THREAD_GOAL = 1.8;

// Renders `blocks` blocks of each module in turn on a context of its own.
// Returns false when a module does not load.
bool render_modules(const std::vector<const BenchModule*>& modules, uint32_t blocks) {
    static thread_local int16_t out[BLOCK_FRAMES * 2];
    for (const BenchModule* module : modules) {
        SongContext* context = context_open(SOURCE_MEMORY, module->bytes.data(), module->bytes.size(), 0);
        if (context == nullptr) return false;
        for (uint32_t b = 0; b < blocks; ++b) context_render_block(*context, out);
        context_close(context);
    }
    return true;
}

double thread_cpu_seconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

struct Timing {
    double wall;  // seconds from the start of all threads to the end of the last
    double cpu;   // the CPU seconds of the threads, added up
};

// `threads` threads, started together, each rendering the modules; the run
// of least wall-clock time of `runs`. Negative times when a module fails.
Timing best_timing(const std::vector<const BenchModule*>& modules, uint32_t blocks, int threads, int runs) {
    Timing best = {1e30, 0};
    for (int run = 0; run < runs; ++run) {
        std::atomic<int> ready{0};
        std::atomic<bool> failed{false};
        std::vector<double> cpu(threads, 0);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < threads + 1) std::this_thread::yield();
                const double start = thread_cpu_seconds();
                if (!render_modules(modules, blocks)) failed = true;
                cpu[t] = thread_cpu_seconds() - start;
            });
        while (ready.load() < threads) std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        ready.fetch_add(1);
        for (std::thread& worker : workers) worker.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (failed) return {-1, -1};
        double total = 0;
        for (double c : cpu) total += c;
        if (wall < best.wall) best = {wall, total};
    }
    return best;
}

// One thread against two on the same work per thread; prints both and the ratio.
void compare(const char* what, const std::vector<const BenchModule*>& modules, uint32_t blocks, int runs) {
    const double frames = double(blocks) * BLOCK_FRAMES * modules.size();
    const Timing one = best_timing(modules, blocks, 1, runs);
    const Timing two = best_timing(modules, blocks, 2, runs);
    if (one.wall < 0 || two.wall < 0) {
        printf("%s: a module does not load\n", what);
        return;
    }
    const double ratio = (2 * frames / two.wall) / (frames / one.wall);
    printf("%s, %.0f s of music per context, best of %d runs:\n", what, frames / OUTPUT_RATE, runs);
    printf("  one context, one thread:    %12.0f frames/s\n", frames / one.wall);
    printf("  two contexts, two threads:  %12.0f frames/s  (%.2fx one; goal at least %.1fx: %s)\n",
           2 * frames / two.wall, ratio, TWO_THREAD_GOAL, ratio >= TWO_THREAD_GOAL ? "met" : "missed");
    printf("  CPU time per frame, two threads against one: %.1f %%\n", 100 * (two.cpu / 2) / one.cpu);
}

}  // namespace

int main(int argc, char** argv) {
    const long seconds = argc > 1 ? atol(argv[1]) : 3600;
    const int runs = argc > 2 ? atoi(argv[2]) : 3;
    if (seconds <= 0 || runs <= 0) {
        fprintf(stderr, "usage: context_bench [SECONDS [RUNS]]\n");
        return 2;
    }
    const uint32_t blocks = uint32_t((seconds * OUTPUT_RATE + BLOCK_FRAMES - 1) / BLOCK_FRAMES);

    std::vector<BenchModule> modules = bench_modules();
    std::vector<const BenchModule*> loading;
    printf("memory of one open context (context_memory):\n");
    for (const BenchModule& module : modules) {
        SongContext* context = context_open(SOURCE_MEMORY, module.bytes.data(), module.bytes.size(), 0);
        if (context == nullptr) {
            printf("  %-44s does not load\n", module.name.c_str());
            continue;
        }
        printf("  %-44s %8u bytes (module %zu bytes)\n", module.name.c_str(), context_memory(context),
               module.bytes.size());
        context_close(context);
        loading.push_back(&module);
    }
    if (loading.empty()) return 1;

    cpu_set_t cpus;
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
    double load[1] = {0};
    getloadavg(load, 1);
    printf("\n%d cores available; load average %.2f before the runs\n", cores, load[0]);
    // The tune comes first when the build has it.
    compare(loading.front()->name.c_str(), {loading.front()}, blocks, runs);
    if (loading.size() > 1) {
        std::vector<const BenchModule*> corpus(loading.begin() + 1, loading.end());
        compare("the corpus, each module in turn", corpus, std::max<uint32_t>(1, blocks / uint32_t(corpus.size())),
                runs);
    }
    return 0;
}
