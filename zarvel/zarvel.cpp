#include "zarvel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "pack_elements.h"

// The library's state: the name its messages begin with, and the one output
// buffer with the stream its bytes belong to.  Writing from our own buffer
// with the system's write, rather than through stdio, is what lets a write
// that would block be waited for and retried: stdio drops what it had
// buffered once a write fails.  64 KiB makes 65 writes of a Letter page.
static const char *program_name = "gridleaf";
static unsigned char output[65536];
static std::size_t output_used;
static std::FILE *output_file;

void pbm_init(int *argc, char **argv)
{
    if (*argc > 0 && argv[0] != nullptr)
        program_name = argv[0];
}

#ifdef _WIN32

static int descriptor_of(std::FILE *file)
{
    return _fileno(file);
}

// Windows has no writev: the first run of bytes, then the second.
static long write_some(int fd, const unsigned char *first, std::size_t first_n, const unsigned char *second,
                       std::size_t second_n)
{
    if (first_n == 0) {
        first = second;
        first_n = second_n;
    }
    return _write(fd, first, static_cast<unsigned>(std::min<std::size_t>(first_n, INT_MAX)));
}

static void wait_until_writable(int)
{
}

#else

static int descriptor_of(std::FILE *file)
{
    return fileno(file);
}

static long write_some(int fd, const unsigned char *first, std::size_t first_n, const unsigned char *second,
                       std::size_t second_n)
{
    iovec runs[2] = {{const_cast<unsigned char *>(first), first_n}, {const_cast<unsigned char *>(second), second_n}};
    return static_cast<long>(writev(fd, runs, 2));
}

// For a descriptor left non-blocking by whoever started us; a failed poll
// only means the next write tells what is wrong.
static void wait_until_writable(int fd)
{
    pollfd writable = {fd, POLLOUT, 0};
    while (poll(&writable, 1, -1) < 0 && errno == EINTR) {
    }
}

#endif

// Writes the first_n bytes from first and then the second_n from second to
// fd, in one system call where the system takes them all, waiting out a
// full non-blocking descriptor and interrupted calls, and going on from
// where a partial write stopped.  Returns 0, or the errno of the write that
// failed (EIO when the system wrote nothing and gave no reason).
static int write_all(int fd, const unsigned char *first, std::size_t first_n, const unsigned char *second,
                     std::size_t second_n)
{
    while (first_n + second_n > 0) {
        const long written = write_some(fd, first, first_n, second, second_n);
        if (written > 0) {
            const std::size_t n = static_cast<std::size_t>(written);
            const std::size_t from_first = std::min(n, first_n);
            first += from_first;
            first_n -= from_first;
            second += n - from_first;
            second_n -= n - from_first;
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_until_writable(fd);
        } else {
            return written < 0 ? errno : EIO;
        }
    }
    return 0;
}

// Writes "<program>: <message>\n" to standard error as one system call, so
// that the lines of runs sharing one standard error do not tear (a line
// longer than the pipe's atomic size, PIPE_BUF, may still mix with another
// run's).  The line is written whole, however long the program name: the
// reason is what a user needs.
static void write_message(const char *format, va_list args)
{
    // The library's messages are short; only the name can be long, and it
    // goes out from where it is.
    char rest[1024];
    const int n = std::snprintf(rest, sizeof rest, ": ");
    std::vsnprintf(rest + n, sizeof rest - 1 - static_cast<std::size_t>(n), format, args);
    const std::size_t rest_length = std::strlen(rest) + 1;
    rest[rest_length - 1] = '\n';
    write_all(2, reinterpret_cast<const unsigned char *>(program_name), std::strlen(program_name),
              reinterpret_cast<const unsigned char *>(rest), rest_length);
}

void pm_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    write_message(format, args);
    va_end(args);
    std::exit(1);
}

static const char *stream_name(std::FILE *file)
{
    return file == stdout ? "standard output" : "output file";
}

// Reports a failed write on the stream called name, with the reason the
// system gave, and exits.
[[noreturn]] static void write_failed(const char *name, int error)
{
    if (error != 0)
        pm_error("error writing %s: %s", name, std::strerror(error));
    pm_error("error writing %s", name);
}

// Writes out the buffer or exits.
static void flush_output()
{
    const int error = write_all(descriptor_of(output_file), output, output_used, nullptr, 0);
    if (error != 0)
        write_failed(stream_name(output_file), error);
    output_used = 0;
}

// Makes the buffer file's, which it stays until pm_close.  Whatever file's
// own stdio buffer already holds goes out first, so that it comes before
// the image.
static void use_output(std::FILE *file)
{
    if (file == output_file)
        return;
    if (output_file != nullptr)
        pm_error("a second output stream is not supported");
    errno = 0;
    if (std::fflush(file) != 0)
        write_failed(stream_name(file), errno);
    output_file = file;
}

// Room for at least one byte at output + output_used; exits when the
// buffer cannot be written out.
static std::size_t output_room()
{
    if (output_used == sizeof output)
        flush_output();
    return sizeof output - output_used;
}

void pbm_writepbminit(std::FILE *file, int cols, int rows, int forceplain)
{
    if (forceplain != 0)
        pm_error("plain PBM output is not supported");
    if (cols < 0 || rows < 0)
        pm_error("invalid image size %d x %d", cols, rows);
    use_output(file);
    char header[32];
    const auto n = static_cast<std::size_t>(std::snprintf(header, sizeof header, "P4\n%d %d\n", cols, rows));
    if (sizeof output - output_used < n)
        flush_output();
    std::memcpy(output + output_used, header, n);
    output_used += n;
}

unsigned char *pm_allocrow(int cols, int size)
{
    if (cols < 0 || size <= 0)
        pm_error("invalid row size %d x %d", cols, size);
    std::size_t n = static_cast<std::size_t>(cols) * static_cast<std::size_t>(size);
    void *row = std::malloc(n > 0 ? n : 1);
    if (row == nullptr)
        pm_error("cannot allocate %llu bytes for a row", static_cast<unsigned long long>(n));
    return static_cast<unsigned char *>(row);
}

void pm_freerow(unsigned char *row)
{
    std::free(row);
}

void pbm_writepbmrow(std::FILE *file, const unsigned char *row, int cols, int forceplain)
{
    if (forceplain != 0)
        pm_error("plain PBM output is not supported");
    if (cols < 0)
        pm_error("invalid row width %d", cols);
    use_output(file);
    // Packed straight into the output buffer, as much as fits each time.
    const std::size_t whole = static_cast<std::size_t>(cols) / 8;
    const std::size_t tail_pixels = static_cast<std::size_t>(cols) % 8;
    for (std::size_t done = 0; done < whole;) {
        const std::size_t n = std::min(whole - done, output_room());
        pack_elements(row + 8 * done, n, output + output_used);
        output_used += n;
        done += n;
    }
    if (tail_pixels > 0) {
        // The last few pixels; the padding bits stay white.
        unsigned char tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(tail, row + 8 * whole, tail_pixels);
        output_room();
        pack_elements(tail, 1, output + output_used++);
    }
}

void pm_close(std::FILE *file)
{
    // The name is taken now: the stream is gone once closed.
    const char *name = stream_name(file);
    if (file == output_file) {
        if (output_used > 0)
            flush_output();
        output_file = nullptr;
    }
    errno = 0;
    int error = 0;
    bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
    if (failed)
        error = errno;
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed)
        write_failed(name, error);
}
