// The whole program as a process: arguments, paper, pattern, message, exit
// status and standard output, including outputs that fail.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "page_canvas.h"
#include "test_support.h"

namespace {

enum class output {
    captured,      // a pipe read to the end
    full,          // /dev/full
    closed,        // no descriptor 1 at all
    read_only,     // /dev/null opened for reading
    closes_early,  // a pipe whose reader leaves after 100 bytes
    slow_nonblocking,  // a non-blocking pipe read 4 KiB at a time, each time the run waits for room
    file,          // a regular file, under the file-size limit given
};

struct run_options {
    output mode = output::captured;
    rlim_t address_limit = 0;                   // bytes of address space; 0: no limit
    rlim_t file_size_limit = most_file_bytes;  // bytes a file may grow to
    bool full_nonblocking_stderr = false;       // standard error a full pipe that does not block
};

// A run that has not ended by then is killed: a writer that never ends must
// fail its test in seconds.  Standard output read from a pipe is bounded as
// a file is.
const int most_seconds = 20;

struct run_result {
    int status = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;
    std::string out, err;
    long write_calls = -1;  // write system calls the run made, all streams
    bool killed = false;    // for running too long
    // Times the run was seen waiting for room on a full non-blocking
    // stream before the test read from it, and whether it once was not,
    // within wait_seconds.
    int waits_seen = 0;
    bool never_waited = false;
};

const int wait_seconds = 5;

// Whether this system shows the system call that a blocked process is in,
// which the tests that wait for the run to wait need.
bool system_calls_are_shown()
{
    const std::string call = read_file("/proc/self/syscall");
    return !call.empty() && ((call[0] >= '0' && call[0] <= '9') || call.compare(0, 7, "running") == 0);
}

const char no_system_calls_shown[] =
    "this system has no /proc/PID/syscall (Linux built with CONFIG_HAVE_ARCH_TRACEHOOK has), "
    "which shows when the run waits for room";

// What a new pipe holds before a write to it would block.
std::size_t pipe_capacity()
{
    int ends[2];
    if (pipe(ends) != 0)
        return 0;
    const int bytes = fcntl(ends[1], F_GETPIPE_SZ);
    close(ends[0]);
    close(ends[1]);
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

// True when pid is blocked in poll, as the program is while it waits for
// room on a full non-blocking stream: /proc/PID/syscall begins with the
// number of the system call a blocked process is in ("running" when it
// runs).
bool blocked_in_poll(pid_t pid)
{
    const std::string call = read_file("/proc/" + std::to_string(pid) + "/syscall");
    if (call.empty() || call[0] < '0' || call[0] > '9')
        return false;
    const long number = std::atol(call.c_str());
#if defined(SYS_poll)
    if (number == SYS_poll)
        return true;
#endif
    return number == SYS_ppoll;
}

// Waits until pid is blocked in poll, and counts it in result, or until it
// has ended; marks result when neither comes within wait_seconds, and from
// then on does not wait.
void wait_for_the_run_to_wait(pid_t pid, run_result &result)
{
    if (result.never_waited)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(wait_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (blocked_in_poll(pid)) {
            result.waits_seen++;
            return;
        }
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
            return;
        usleep(100);  // how often to look, not how long to wait
    }
    result.never_waited = true;
}

// Drains the pipes until both are closed; with closes_early, stops reading
// standard output after 100 bytes and closes it, and so it does past
// most_file_bytes; with slow_nonblocking, reads standard output only once
// the run waits for room.  Kills pid when it outlives most_seconds.
void read_pipes(pid_t pid, int out_fd, int err_fd, output mode, run_result &result)
{
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string *sinks[2] = {&result.out, &result.err};
    int open_fds = 2;
    char buffer[65536];
    // Room for a whole page at once, so that it is not copied again and
    // again as the string grows, in huge pages where the system gives them:
    // faulting in a page's worth of small ones took most of the test's time.
    result.out.reserve(8u << 20);
    const std::uintptr_t huge = 2u << 20;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(result.out.data()) + huge - 1) & ~(huge - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(result.out.data()) + result.out.capacity()) & ~(huge - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(most_seconds);
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int ready = poll(fds, 2, result.killed ? -1 : std::max(0, static_cast<int>(left.count())));
        if (ready < 0)
            break;
        if (ready == 0) {
            ADD_FAILURE() << "still running after " << most_seconds << " s: killed";
            kill(pid, SIGKILL);
            result.killed = true;
            continue;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            std::size_t room = sizeof buffer;
            if (i == 0 && mode == output::closes_early)
                room = 100 - result.out.size();
            if (i == 0 && mode == output::slow_nonblocking) {
                // Each read then makes room for one write, and the run has
                // to wait again.
                wait_for_the_run_to_wait(pid, result);
                room = 4096;
            }
            ssize_t n = read(fds[i].fd, buffer, room);
            if (n > 0)
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            const bool enough = i == 0 && ((mode == output::closes_early && result.out.size() == 100) ||
                                           result.out.size() > most_file_bytes);
            if (n <= 0 || enough) {
                close(fds[i].fd);
                fds[i].fd = -1;
                open_fds--;
            }
        }
    }
}

// The write calls of the process pid, which has ended and not yet been
// reaped, from the system's accounting of its I/O.
long write_calls_of(pid_t pid)
{
    std::string io = read_file("/proc/" + std::to_string(pid) + "/io");
    std::size_t at = io.find("syscw: ");
    return at == std::string::npos ? -1 : std::atol(io.c_str() + at + 7);
}

const std::string output_path = scratch_path("process_output.pbm");

run_result run_gridleaf(const std::string &argv0, const std::vector<std::string> &args,
                        const run_options &options = {})
{
    const output mode = options.mode;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        return {};
    if (mode == output::slow_nonblocking)
        fcntl(out_pipe[1], F_SETFL, fcntl(out_pipe[1], F_GETFL) | O_NONBLOCK);
    std::size_t filler = 0;
    if (options.full_nonblocking_stderr) {
        fcntl(err_pipe[1], F_SETFL, fcntl(err_pipe[1], F_GETFL) | O_NONBLOCK);
        const char bytes[4096] = {};
        for (std::size_t chunk : {sizeof bytes, std::size_t{1}})
            for (ssize_t n; (n = write(err_pipe[1], bytes, chunk)) > 0;)
                filler += static_cast<std::size_t>(n);
    }
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);  // as a shell would start it
        signal(SIGXFSZ, SIG_IGN);  // so that a file too large is a failed write
        dup2(err_pipe[1], 2);
        switch (mode) {
        case output::captured:
        case output::closes_early:
        case output::slow_nonblocking:
            dup2(out_pipe[1], 1);
            break;
        case output::full:
            dup2(open("/dev/full", O_WRONLY), 1);
            break;
        case output::closed:
            close(1);
            break;
        case output::read_only:
            dup2(open("/dev/null", O_RDONLY), 1);
            break;
        case output::file:
            dup2(open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            break;
        }
        for (int fd = 3; fd < 256; fd++)
            close(fd);
        if (options.address_limit != 0) {
            rlimit limit{options.address_limit, options.address_limit};
            setrlimit(RLIMIT_AS, &limit);
        }
        rlimit file_limit{options.file_size_limit, options.file_size_limit};
        setrlimit(RLIMIT_FSIZE, &file_limit);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(argv0.c_str()));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        // The program reads no environment.  Under an address-space limit
        // it gets none, so that the stack it starts with, and so the space
        // it needs, is the same whatever the test's own environment holds.
        char *no_environment[] = {nullptr};
        if (options.address_limit != 0)
            execve(GRIDLEAF_EXE, argv.data(), no_environment);
        else
            execv(GRIDLEAF_EXE, argv.data());
        static const char cannot_start[] = "cannot start\n";
        // Exit status 127 tells of it even when this line cannot be written.
        [[maybe_unused]] const ssize_t written = write(2, cannot_start, sizeof cannot_start - 1);
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    run_result result;
    if (options.full_nonblocking_stderr)
        wait_for_the_run_to_wait(pid, result);  // on the full standard error
    read_pipes(pid, out_pipe[0], err_pipe[0], mode, result);
    if (result.err.size() >= filler && result.err.find_first_not_of('\0') >= filler)
        result.err.erase(0, filler);
    siginfo_t ended{};
    waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT);
    result.write_calls = write_calls_of(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    if (mode == output::file) {
        result.out = read_file(output_path);
        std::remove(output_path.c_str());
    }
    return result;
}

std::string describe(const std::vector<std::string> &args)
{
    std::string text = "gridleaf";
    for (const std::string &a : args)
        text += " '" + a + "'";
    return text;
}

const std::string exe = GRIDLEAF_EXE;

// Pages that are written: the paper is read from the header and the pattern
// from the number of black pixels, which differs for each.
TEST(gridleaf_process, writes_the_page_the_arguments_choose)
{
    struct {
        std::vector<std::string> args;
        paper_size paper;
        long black;
    } cases[] = {
        {{}, letter_px, letter_grid_black_pixels},
        {{"1"}, letter_px, letter_grid_black_pixels},
        {{"2"}, letter_px, 300},
        {{"3"}, letter_px, 600},
        {{"-a4"}, a4_px, a4_grid_black_pixels},
        {{"-a4", "1"}, a4_px, a4_grid_black_pixels},
        {{"-a4", "2"}, a4_px, 300},
        {{"-a4", "3"}, a4_px, 600},
        {{"3", "-a4"}, letter_px, 600},         // the option counts only first
        {{"2abc"}, letter_px, 300},             // digits then letters
        {{" 2"}, letter_px, 300},               // a leading blank
        {{"+2"}, letter_px, 300},               // a plus sign
        {{"\t\n 02"}, letter_px, 300},          // white space, a leading zero
        {{"1", "extra", "words"}, letter_px, letter_grid_black_pixels},  // the rest is ignored
        {{"-a4", "2", "-a4"}, a4_px, 300},
    };
    for (const auto &c : cases) {
        run_result r = run_gridleaf(exe, c.args);
        pbm_image image = parse_pbm(r.out);
        EXPECT_EQ(r.status, 0) << describe(c.args);
        EXPECT_EQ(r.err, "") << describe(c.args);
        ASSERT_TRUE(image.valid) << describe(c.args) << ": " << r.out.size() << " bytes";
        EXPECT_EQ(image.header, "P4\n" + std::to_string(c.paper.width) + " " + std::to_string(c.paper.height) + "\n")
            << describe(c.args);
        EXPECT_EQ(count_black(image), c.black) << describe(c.args);
    }
}

// Refusals and failures: one line on standard error headed by argument 0,
// status 1, and nothing on standard output.
TEST(gridleaf_process, refuses_or_fails_with_one_line_and_status_1)
{
    struct {
        std::vector<std::string> args;
        output mode;
        std::string message;  // after "<argument 0>: "
    } cases[] = {
        {{"-a4", "-a4"}, output::captured, "unknown test pattern (0)"},
        {{"word"}, output::captured, "unknown test pattern (0)"},
        {{""}, output::captured, "unknown test pattern (0)"},
        {{"0"}, output::captured, "unknown test pattern (0)"},
        {{"4"}, output::captured, "unknown test pattern (4)"},
        {{"-1"}, output::captured, "unknown test pattern (-1)"},
        {{"-A4"}, output::captured, "unknown test pattern (0)"},
        {{"-a4x"}, output::captured, "unknown test pattern (0)"},
        {{"-a4", "0x2"}, output::captured, "unknown test pattern (0)"},
        {{"- 2"}, output::captured, "unknown test pattern (0)"},
        // Numbers past 32 bits are held at the limit, not wrapped into a pattern.
        {{"4294967297"}, output::captured, "unknown test pattern (2147483647)"},
        {{"4294967298"}, output::captured, "unknown test pattern (2147483647)"},
        {{"-4294967297"}, output::captured, "unknown test pattern (-2147483648)"},
        {{"99999999999999999999"}, output::captured, "unknown test pattern (2147483647)"},
        {{"-99999999999999999999"}, output::captured, "unknown test pattern (-2147483648)"},
        {{"2147483647"}, output::captured, "unknown test pattern (2147483647)"},
        {{"-2147483648"}, output::captured, "unknown test pattern (-2147483648)"},
        // Standard output that cannot take the page.
        {{}, output::full, "error writing standard output: No space left on device"},
        {{"-a4", "3"}, output::full, "error writing standard output: No space left on device"},
        {{}, output::closed, "error writing standard output: Bad file descriptor"},
        {{}, output::read_only, "error writing standard output: Bad file descriptor"},
    };
    for (const auto &c : cases) {
        run_result r = run_gridleaf(exe, c.args, {c.mode});
        EXPECT_EQ(r.status, 1) << describe(c.args);
        EXPECT_EQ(r.err, exe + ": " + c.message + "\n") << describe(c.args);
        EXPECT_EQ(r.out.size(), 0u) << describe(c.args);
    }
}

TEST(gridleaf_process, message_begins_with_argument_0_as_invoked)
{
    for (std::string argv0 : {"gridleaf", "./tools/../gridleaf", "/opt/odd name/gl", ""}) {
        run_result r = run_gridleaf(argv0, {"7"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, argv0 + ": unknown test pattern (7)\n");
    }
}

// Every message arrives whole, the name, the reason and the line feed:
// however long the name, and on a full standard error that does not block
// (as some parents leave it), which the run waits out, going on from
// wherever a write that took only part of the line ended.
TEST(gridleaf_process, every_message_arrives_whole)
{
    const std::string long_name = "/opt/" + std::string(10000, 'n') + "/gridleaf";
    // Once the test drains the full pipe, the first write takes as much as
    // the pipe holds: with this name, all of it and 10 bytes of the reason.
    const std::string pipe_long_name = std::string(pipe_capacity() - 10, 'p');
    const std::string refused = "unknown test pattern (9)";
    const std::string no_space = "error writing standard output: No space left on device";
    struct {
        const std::string &argv0;
        std::vector<std::string> args;
        output mode;
        bool full_stderr;
        const std::string &message;  // after "<argument 0>: "
    } cases[] = {
        {long_name, {"9"}, output::captured, false, refused},
        {long_name, {}, output::full, false, no_space},
        {exe, {"9"}, output::captured, true, refused},
        {exe, {}, output::full, true, no_space},
        {long_name, {"9"}, output::captured, true, refused},
        {long_name, {}, output::full, true, no_space},
        {pipe_long_name, {"9"}, output::captured, true, refused},
    };
    const bool waits_shown = system_calls_are_shown();
    int rows_left_out = 0;
    for (const auto &c : cases) {
        if (c.full_stderr && !waits_shown) {
            rows_left_out++;
            continue;
        }
        run_result r = run_gridleaf(c.argv0, c.args, {c.mode, 0, most_file_bytes, c.full_stderr});
        const std::string at = describe(c.args) + ", a name of " + std::to_string(c.argv0.size()) +
                               " bytes" + (c.full_stderr ? ", standard error full" : "");
        if (c.full_stderr) {
            EXPECT_EQ(r.waits_seen, 1) << at << ": the run was never seen waiting for room";
        }
        EXPECT_EQ(r.status, 1) << at;
        EXPECT_EQ(r.out.size(), 0u) << at;
        EXPECT_TRUE(r.err == c.argv0 + ": " + c.message + "\n")
            << at << ": " << r.err.size() << " bytes, ending '"
            << r.err.substr(r.err.size() - std::min<std::size_t>(r.err.size(), 80)) << "'";
    }
    if (rows_left_out > 0)
        GTEST_SKIP() << rows_left_out << " rows with a full standard error left out: " << no_system_calls_shown;
}

TEST(gridleaf_process, reader_leaving_early_ends_it_by_sigpipe)
{
    run_result r = run_gridleaf(exe, {}, {output::closes_early});
    EXPECT_EQ(r.signal, SIGPIPE);
    EXPECT_EQ(r.out.substr(0, 13), "P4\n5100 6600\n");
    EXPECT_EQ(r.err, "");
}

// A file that cannot take the whole page: the run ends at the first write
// that fails, with the system's reason, whether that comes in the first
// buffer or with the page's last bytes, which only the final flush writes.
// What did reach the file is the page's beginning.
TEST(gridleaf_process, file_size_limit_fails_at_the_first_write_past_it)
{
    const std::string page = run_gridleaf(exe, {}).out;
    ASSERT_EQ(page.size(), 4210813u);
    const std::string too_large = exe + ": error writing standard output: File too large\n";
    struct {
        rlim_t limit;
        int status;
        std::string err;
        long max_write_calls;  // 0: not counted
    } cases[] = {
        // One write fills the limit, the next fails, and the message is
        // the third: nothing more is tried after the failure.
        {4096, 1, too_large, 3},
        {page.size() - 1, 1, too_large, 0},
        {page.size(), 0, "", 0},
    };
    for (const auto &c : cases) {
        run_result r = run_gridleaf(exe, {}, {output::file, 0, c.limit});
        const std::string at = "limit " + std::to_string(c.limit);
        EXPECT_EQ(r.signal, 0) << at;
        EXPECT_EQ(r.status, c.status) << at;
        EXPECT_EQ(r.err, c.err) << at;
        EXPECT_EQ(r.out.size(), c.limit) << at;
        EXPECT_TRUE(r.out == page.substr(0, r.out.size())) << at;
        if (c.max_write_calls != 0) {
            EXPECT_GT(r.write_calls, 0) << at;
            EXPECT_LE(r.write_calls, c.max_write_calls) << at;
        }
    }
}

// Some parents leave standard output non-blocking; a reader slower than
// the program must still get the whole page, and the program must wait for
// it rather than try again and again.
TEST(gridleaf_process, non_blocking_output_to_a_slow_reader_gets_the_whole_page)
{
    if (!system_calls_are_shown())
        GTEST_SKIP() << no_system_calls_shown;
    // Into a blocking pipe each write takes a whole buffer: the writes of
    // that run are the page's flushes.
    const run_result whole = run_gridleaf(exe, {"-a4"});
    const std::string &page = whole.out;
    const long flushes = whole.write_calls;
    ASSERT_GT(flushes, 0);
    run_result r = run_gridleaf(exe, {"-a4"}, {output::slow_nonblocking});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.size(), page.size());
    EXPECT_TRUE(r.out == page);
    EXPECT_GT(r.waits_seen, 0);
    EXPECT_FALSE(r.never_waited) << "the run did not wait for room within " << wait_seconds << " s";
    // The reader takes 4 KiB, and only while the run waits, so each wait
    // ends with room for one write of 4 KiB (or less) and the next write is
    // refused: about 2 writes for each 4 KiB of the page and 2 more for
    // each flush.  Twice that is the bound; a run that tried again instead
    // of waiting made millions.
    const long most_writes = 4 * (static_cast<long>(page.size()) / 4096 + flushes);
    EXPECT_GT(r.write_calls, 0);
    EXPECT_LE(r.write_calls, most_writes);
}

// Many runs failing at once into one shared standard error, as under a
// print farm or make -j, half of them on a full disk and half refusing the
// pattern: every line arrives whole.
TEST(gridleaf_process, messages_of_runs_sharing_standard_error_stay_whole)
{
    const int runs = 200;
    int err_pipe[2], gate[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < runs; i++) {
        const pid_t pid = fork();
        const int fork_error = errno;
        if (pid == -1)
            close(gate[1]);  // the runs already started go on and end
        ASSERT_NE(pid, -1) << "fork failed at run " << i << ": " << std::strerror(fork_error);
        if (pid == 0) {
            dup2(err_pipe[1], 2);
            dup2(open("/dev/full", O_WRONLY), 1);
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // every run starts at once
            for (int fd = 3; fd < 256; fd++)
                close(fd);
            execl(GRIDLEAF_EXE, GRIDLEAF_EXE, i % 2 == 0 ? "1" : "9", static_cast<char *>(nullptr));
            _exit(127);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    close(err_pipe[1]);
    std::string err;
    char buffer[65536];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;)
        err.append(buffer, static_cast<std::size_t>(n));
    close(err_pipe[0]);
    int failed_runs = 0;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed_runs += WIFEXITED(status) && WEXITSTATUS(status) == 1;
    }
    EXPECT_EQ(failed_runs, runs);
    const std::string full = exe + ": error writing standard output: No space left on device";
    const std::string refused = exe + ": unknown test pattern (9)";
    int whole = 0, torn = 0;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        if (end == std::string::npos)
            end = err.size();
        if (err.compare(at, end - at, full) == 0 || err.compare(at, end - at, refused) == 0)
            whole++;
        else if (torn++ == 0)
            ADD_FAILURE() << "torn line: " << err.substr(at, end - at);
        at = end + 1;
    }
    EXPECT_EQ(whole, runs);
    EXPECT_EQ(torn, 0);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(GRIDLEAF_SANITIZE)
// Under an address-space limit, at every size, the run either writes the
// whole page or fails with one line and status 1; it never crashes.  At and
// above the space the manual page gives (LIMITS) for a program linked as
// this one is, it writes the page.  Below some size the system cannot start
// it at all, which is not the program's doing: the dynamic loader says so
// with status 127, or the kernel, unable to map a static program, kills it
// with SIGSEGV before it runs.  That is let pass only below every limit at
// which the program did run, and some limit must be tight enough for the
// canvas alone to be refused, so a program that crashes when the canvas
// cannot be had still fails here.
TEST(gridleaf_process, any_address_space_limit_gives_a_page_or_one_line)
{
    const rlim_t mib = 1 << 20;
    struct {
        std::vector<std::string> args;
        rlim_t fits;  // bytes, as the manual gives them
        long black;
        std::string refused;  // after "<argument 0>: ", when only the canvas is refused
    } papers[] = {
        {{}, GRIDLEAF_SPACE_LETTER_TENTHS_MIB * mib / 10, letter_grid_black_pixels, "cannot allocate 4210800 bytes for the page"},
        {{"-a4"}, GRIDLEAF_SPACE_A4_TENTHS_MIB * mib / 10, a4_grid_black_pixels, "cannot allocate 4349920 bytes for the page"},
    };
    for (const auto &paper : papers) {
        std::vector<rlim_t> limits = {paper.fits};
        for (rlim_t n = 1; n <= 24; n++)
            limits.push_back(n * mib);
        std::sort(limits.begin(), limits.end());
        bool started = false, refused_for_page = false;
        for (rlim_t limit : limits) {
            run_result r = run_gridleaf(exe, paper.args, {output::captured, limit});
            const std::string at = describe(paper.args) + " in " + std::to_string(limit >> 10) + " KiB";
            const bool loader_refused =
                r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos;
            const bool not_loaded = loader_refused || (r.status == 127 && r.err == "cannot start\n") ||
                                    (r.signal == SIGSEGV && r.out.empty() && r.err.empty());
            if (not_loaded && !started)
                continue;
            started = true;
            EXPECT_EQ(r.signal, 0) << at;
            if (limit >= paper.fits) {
                EXPECT_EQ(r.status, 0) << at << ", where the manual says the page fits: " << r.err;
            }
            if (r.status == 0) {
                pbm_image image = parse_pbm(r.out);
                EXPECT_TRUE(image.valid && count_black(image) == paper.black) << at;
                continue;
            }
            EXPECT_EQ(r.status, 1) << at;
            EXPECT_EQ(r.out.size(), 0u) << at;
            EXPECT_EQ(r.err.find(exe + ": "), 0u) << at << ": " << r.err;
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << at << ": " << r.err;
            if (r.err == exe + ": " + paper.refused + "\n")
                refused_for_page = true;
        }
        EXPECT_TRUE(refused_for_page) << describe(paper.args) << ": no limit was tight enough to refuse the canvas alone";
    }
}
#endif

}  // namespace
