// The plain checker's runner: names the mixer paths the processor offers
// (the tests hold each of them to the plain loop), runs every registered
// case in turn, each failure on one line, then prints "N passed, M failed";
// exits with 1 when any case failed.
#include <gtest/gtest.h>
#include <stdio.h>

#include "player/mixer.h"

#include <vector>

namespace check {
namespace {

struct Case {
    const char* suite;
    const char* name;
    void (*run)();
};

std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

bool running_case_failed = false;

}  // namespace

void add_case(const char* suite, const char* name, void (*run)()) { cases().push_back(Case{suite, name, run}); }

void Failure::operator=(const Message& message) const {
    running_case_failed = true;
    printf("%s:%d: failed: %s %s\n", file_, line_, what_, message.str().c_str());
}

}  // namespace check

int main() {
    static const char* const path_names[] = {"plain", "SSE2", "AVX2", "AVX-512"};
    printf("mixer paths tested:");
    for (uint32_t path = MIX_PATH_SCALAR; path <= mix_best_path() && path <= MIX_PATH_AVX512; ++path)
        printf(" %s", path_names[path]);
    printf("\n");
    int passed = 0, failed = 0;
    for (const check::Case& c : check::cases()) {
        check::running_case_failed = false;
        c.run();
        printf("%s %s.%s\n", check::running_case_failed ? "FAILED" : "ok    ", c.suite, c.name);
        if (check::running_case_failed) ++failed;
        else ++passed;
    }
    printf("%d passed, %d failed\n", passed, failed);
    fflush(stdout);
    return failed == 0 ? 0 : 1;
}
