// run_pairs PAIRS PROGRAM [ARG...] --vs OTHER [ARG...]
//
// Times two commands as whole processes, from spawning to reaping, with
// their standard output on /dev/null: PAIRS pairs, interleaved so that
// whatever else the machine does falls on both alike, each command going
// first in every other pair.  Prints one line a pair: the first command's
// time over the other's, then both times in milliseconds, then both runs'
// peak resident memory in KiB, as the system counts it for a process it
// reaps (what /usr/bin/time's %M reports).  A small process spawning with
// posix_spawn adds far less to each time than a shell's fork would, so the
// ratio is that of the commands themselves.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char **environ;

namespace {

struct run_figures {
    double ms;     // negative when it could not be run or did not exit with status 0
    long peak_kib; // peak resident memory
};

// Runs argv to its end: the milliseconds it took and its peak memory.
run_figures run(std::vector<char *> &argv)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return {-1, 0};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, 0};
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::milli>(end - start).count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char **argv)
{
    std::vector<char *> first, other;
    std::vector<char *> *into = &first;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--vs") == 0 && into == &first)
            into = &other;
        else
            into->push_back(argv[i]);
    }
    const long pairs = argc > 1 ? std::atol(argv[1]) : 0;
    if (pairs <= 0 || first.empty() || other.empty()) {
        std::fprintf(stderr, "usage: run_pairs PAIRS PROGRAM [ARG...] --vs OTHER [ARG...]\n");
        return 2;
    }
    first.push_back(nullptr);
    other.push_back(nullptr);
    for (long pair = 0; pair < pairs; pair++) {
        run_figures a, b;
        if (pair % 2 == 0) {
            a = run(first);
            b = run(other);
        } else {
            b = run(other);
            a = run(first);
        }
        if (a.ms < 0 || b.ms < 0) {
            std::fprintf(stderr, "run_pairs: %s did not run to a successful end\n", a.ms < 0 ? first[0] : other[0]);
            return 1;
        }
        std::printf("%.4f %.4f %.4f %ld %ld\n", a.ms / b.ms, a.ms, b.ms, a.peak_kib, b.peak_kib);
    }
    return 0;
}
