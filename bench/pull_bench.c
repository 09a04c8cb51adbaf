/* pull_bench: a pull-mode program against xm-render, each a whole process.
 *   pull_bench --render MODULE SECONDS   renders SECONDS of MODULE with
 *                                        player_read to standard output
 *   pull_bench MODULE SECONDS XM_RENDER RUNS
 *                                        runs both RUNS times with the output
 *                                        to /dev/null and prints the least
 *                                        CPU time and the peak resident memory
 * The program itself is the pull-mode program measured: C, linked with the
 * static liborna-player only. Everything runs pinned to the last core. */
#define _GNU_SOURCE
#include <orna/player.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static int render(const char* module, long seconds) {
    static int16_t frames[4096 * 2];
    if (!player_start(module, 0, PLAY_FROM_FILE | PLAY_NO_DEVICE)) return 1;
    for (long left = seconds * PLAYER_OUTPUT_RATE; left > 0;) {
        uint32_t n = left < 4096 ? (uint32_t)left : 4096;
        uint32_t got = player_read(frames, n);
        if (fwrite(frames, 4, got, stdout) != got || got < n) break;
        left -= got;
    }
    player_stop();
    return 0;
}

/* Runs argv with its output to /dev/null; the child's CPU seconds and peak
 * resident kilobytes. */
static int measure(char* const argv[], double* cpu, long* rss_kb) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1), dup2(null, 2);
        execv(argv[0], argv);
        _exit(127);
    }
    int status;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    *cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    *rss_kb = usage.ru_maxrss;
    return 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && argv[1][0] == '-') return render(argv[2], atol(argv[3]));
    if (argc != 5) {
        fprintf(stderr, "usage: pull_bench MODULE SECONDS XM_RENDER RUNS\n");
        return 2;
    }
    cpu_set_t last;
    CPU_ZERO(&last);
    CPU_SET(sysconf(_SC_NPROCESSORS_ONLN) - 1, &last);
    sched_setaffinity(0, sizeof last, &last); /* not examined: unpinned runs are only noisier */
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = 0;
    char* pull[] = {self, "--render", argv[1], argv[2], NULL};
    char* tool[] = {argv[3], argv[1], "--seconds", argv[2], "-o", "/dev/null", NULL};
    double best[2] = {1e30, 1e30};
    long rss[2] = {0, 0};
    for (int run = 0; run < atoi(argv[4]); run++) {
        for (int k = 0; k < 2; k++) {
            double cpu;
            long kb;
            if (!measure(k == 0 ? pull : tool, &cpu, &kb)) return fprintf(stderr, "pull_bench: a run failed\n"), 1;
            if (cpu < best[k]) best[k] = cpu;
            if (kb > rss[k]) rss[k] = kb;
        }
    }
    struct stat module;
    long module_kb = stat(argv[1], &module) == 0 ? (long)(module.st_size / 1024) : 0;
    printf("%s, %s s of music, least CPU time of %s runs:\n", argv[1], argv[2], argv[4]);
    printf("  pull mode (player_read, static library): %.3f s, peak resident %ld KiB (module %ld KiB)\n", best[0],
           rss[0], module_kb);
    printf("  pull mode's peak resident memory: %s the goal of 2 MiB plus the module (%ld KiB)\n",
           rss[0] <= 2048 + module_kb ? "within" : "over", 2048 + module_kb);
    printf("  xm-render:                                %.3f s, peak resident %ld KiB\n", best[1], rss[1]);
    printf("  pull mode takes %.1f %% of xm-render's time\n", 100.0 * best[0] / best[1]);
    return 0;
}
