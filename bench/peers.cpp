// peers [SECONDS [XM_RENDER [RUNS [--process-only]]]]: renders every module for SECONDS of
// music (default 120) with our renderer and with two general-purpose module
// players used as opponents (libxmp with linear interpolation, libopenmpt
// with a two-tap, i.e. linear, interpolation filter), all to 48000 Hz 16-bit
// stereo in the same run.
//
// The first table is in-process: each one's times real time per module, the
// medians over the modules, and our ratio to the fastest peer, each figure the
// best of a few runs to keep the machine's noise out.
//
// Given XM_RENDER, a second table measures us as a user runs us: the whole
// xm-render process (start, load, render and writing to /dev/null) against
// the peers' render calls alone, RUNS times each (default 5), as the median
// and the minimum of the CPU time (user + system; the child's from wait4).
// --process-only prints that table alone.
#include <libopenmpt/libopenmpt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmp.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <algorithm>
#include <vector>

#include "bench/bench_support.h"
#include "song/clock.h"  // OUTPUT_RATE

namespace {

constexpr int RUNS = 3;
constexpr uint32_t CHUNK_FRAMES = 1024;

double cpu_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// CPU seconds of each of runs renders of one renderer, or an empty list when
// it cannot play the module. render() renders one chunk and returns false on
// failure; a run that stops early is scaled to the full length.
template <typename Open, typename Render, typename Close>
std::vector<double> render_times(double seconds, int runs, Open open, Render render, Close close) {
    const uint64_t chunks = static_cast<uint64_t>(seconds * OUTPUT_RATE / CHUNK_FRAMES);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        if (!open()) return {};
        const double start = cpu_seconds();
        uint64_t done = 0;
        while (done < chunks && render()) ++done;
        const double elapsed = cpu_seconds() - start;
        close();
        if (done == 0 || elapsed <= 0) return {};
        times.push_back(elapsed * double(chunks) / double(done));
    }
    return times;
}

// Times real time of the best of the runs, or 0 when there is none.
double speed_of_best(const std::vector<double>& times, double seconds) {
    return times.empty() ? 0 : seconds / *std::min_element(times.begin(), times.end());
}

double ours(const BenchModule& m, double seconds) {
    return speed_of_best(render_times(
                             seconds, RUNS, [&] { return bench_start(m.bytes); }, [] { return bench_render_block(); },
                             [] { bench_stop(); }),
                         seconds);
}

std::vector<double> libxmp_times(const BenchModule& m, double seconds, int runs) {
    xmp_context ctx = xmp_create_context();
    static int16_t buffer[CHUNK_FRAMES * 2];
    std::vector<double> times = render_times(
        seconds, runs,
        [&] {
            if (xmp_load_module_from_memory(ctx, m.bytes.data(), static_cast<long>(m.bytes.size())) != 0) return false;
            if (xmp_start_player(ctx, OUTPUT_RATE, 0) != 0) return false;
            xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
            return true;
        },
        [&] { return xmp_play_buffer(ctx, buffer, sizeof buffer, 0) == 0; },
        [&] {
            xmp_end_player(ctx);
            xmp_release_module(ctx);
        });
    xmp_free_context(ctx);
    return times;
}

std::vector<double> libopenmpt_times(const BenchModule& m, double seconds, int runs) {
    openmpt_module* mod = nullptr;
    static int16_t buffer[CHUNK_FRAMES * 2];
    return render_times(
        seconds, runs,
        [&] {
            mod = openmpt_module_create_from_memory2(m.bytes.data(), m.bytes.size(), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr);
            if (!mod) return false;
            openmpt_module_set_repeat_count(mod, -1);  // loop for ever, as ours does
            openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
            return true;
        },
        [&] { return openmpt_module_read_interleaved_stereo(mod, OUTPUT_RATE, CHUNK_FRAMES, buffer) == CHUNK_FRAMES; },
        [&] {
            openmpt_module_destroy(mod);
            mod = nullptr;
        });
}

// The whole xm-render process rendering SECONDS of the module to /dev/null,
// runs times: its CPU seconds (user + system) each time, or an empty list
// when it fails.
std::vector<double> process_times(const std::string& tool, const std::string& module, double seconds, int runs) {
    const std::string length = std::to_string(seconds);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const pid_t child = fork();
        if (child < 0) return {};
        if (child == 0) {
            execl(tool.c_str(), tool.c_str(), module.c_str(), "--seconds", length.c_str(), "-o", "/dev/null",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
        times.push_back(usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                        usage.ru_stime.tv_usec * 1e-6);
    }
    return times;
}

double median(std::vector<double> v) {
    v.erase(std::remove(v.begin(), v.end(), 0.0), v.end());
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(std::vector<double> v) {
    v.erase(std::remove(v.begin(), v.end(), 0.0), v.end());
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

double ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

void in_process_table(const std::vector<BenchModule>& modules, double seconds) {
    std::vector<double> ours_x, xmp_x, mpt_x, ratios;
    printf("%-44s %10s %10s %10s %8s\n", "module (x real time)", "ours", "libxmp", "openmpt", "ratio");
    for (const BenchModule& m : modules) {
        const double a = ours(m, seconds);
        const double b = speed_of_best(libxmp_times(m, seconds, RUNS), seconds);
        const double c = speed_of_best(libopenmpt_times(m, seconds, RUNS), seconds);
        const double r = ratio(a, std::max(b, c));
        printf("%-44.44s %10.0f %10.0f %10.0f %8.2f\n", m.name.c_str(), a, b, c, r);
        ours_x.push_back(a);
        xmp_x.push_back(b);
        mpt_x.push_back(c);
        ratios.push_back(r);
    }
    const double mo = median(ours_x), mx = median(xmp_x), mm = median(mpt_x);
    printf("%-44s %10.0f %10.0f %10.0f %8.2f\n", "median", mo, mx, mm, median(ratios));
    const double fastest = std::max(mx, mm);
    printf("our median / fastest peer's median (%s): %.2f (goal: 3)\n", mx >= mm ? "libxmp" : "libopenmpt",
           ratio(mo, fastest));
}

// Ratios are peer time / our time, so above 1 means we are faster. Per
// module: from the medians of the runs, and from their minimums.
void whole_process_table(const std::vector<BenchModule>& modules, double seconds, const std::string& tool,
                         int runs) {
    printf("whole process: xm-render MODULE --seconds %.0f -o /dev/null against the peers' render calls, "
           "%d runs, CPU seconds\n", seconds, runs);
    printf("%-40s %13s %13s %13s %13s %13s\n", "module", "ours med/min", "libxmp", "openmpt", "xmp/ours",
           "mpt/ours");
    std::vector<double> xmp_med, xmp_min, mpt_med, mpt_min;
    for (const BenchModule& m : modules) {
        if (m.path.empty()) continue;  // only modules with a file can be given to the tool
        const std::vector<double> o = process_times(tool, m.path, seconds, runs);
        const std::vector<double> x = libxmp_times(m, seconds, runs);
        const std::vector<double> t = libopenmpt_times(m, seconds, runs);
        const double rx_med = ratio(median(x), median(o)), rx_min = ratio(minimum(x), minimum(o));
        const double rt_med = ratio(median(t), median(o)), rt_min = ratio(minimum(t), minimum(o));
        printf("%-40.40s %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f %6.2f %6.2f %6.2f %6.2f\n", m.name.c_str(), median(o),
               minimum(o), median(x), minimum(x), median(t), minimum(t), rx_med, rx_min, rt_med, rt_min);
        xmp_med.push_back(rx_med);
        xmp_min.push_back(rx_min);
        mpt_med.push_back(rt_med);
        mpt_min.push_back(rt_min);
    }
    printf("%-40s %41s %6.2f %6.2f %6.2f %6.2f\n", "median per module", "", median(xmp_med), median(xmp_min),
           median(mpt_med), median(mpt_min));
    printf("%-40s %41s %6.2f %6.2f %6.2f %6.2f\n", "slowest module (lowest ratio)", "", minimum(xmp_med),
           minimum(xmp_min), minimum(mpt_med), minimum(mpt_min));
    printf("goal against libxmp: median per module at least 3, no module below 2\n");
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 120.0;
    const int runs = argc > 3 ? atoi(argv[3]) : 5;
    const bool process_only = argc > 4 && strcmp(argv[4], "--process-only") == 0;
    if (!(seconds > 0) || runs < 1 || (argc > 4 && !process_only)) {
        fprintf(stderr, "usage: peers [SECONDS [XM_RENDER [RUNS [--process-only]]]]\n");
        return 2;
    }
    const std::vector<BenchModule> modules = bench_modules();
    if (!process_only) in_process_table(modules, seconds);
    if (argc > 2) {
        if (!process_only) printf("\n");
        whole_process_table(modules, seconds, argv[2], runs);
    }
    return 0;
}
