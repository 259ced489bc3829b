#include "zarvel.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "pack_elements.h"

// The one piece of state the library keeps: the name its messages begin with.
static const char *program_name = "gridleaf";

void pbm_init(int *argc, char **argv)
{
    if (*argc > 0 && argv[0] != nullptr)
        program_name = argv[0];
}

void pm_error(const char *format, ...)
{
    std::fprintf(stderr, "%s: ", program_name);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::exit(1);
}

static const char *stream_name(std::FILE *file)
{
    return file == stdout ? "standard output" : "output file";
}

// Reports a failed write with the reason the system gave, and exits.
[[noreturn]] static void write_failed(std::FILE *file, int error)
{
    if (error != 0)
        pm_error("error writing %s: %s", stream_name(file), std::strerror(error));
    pm_error("error writing %s", stream_name(file));
}

// Writes all n bytes or exits.
static void write_or_exit(std::FILE *file, const void *bytes, std::size_t n)
{
    errno = 0;
    if (std::fwrite(bytes, 1, n, file) != n)
        write_failed(file, errno);
}

void pbm_writepbminit(std::FILE *file, int cols, int rows, int forceplain)
{
    if (forceplain != 0)
        pm_error("plain PBM output is not supported");
    if (cols < 0 || rows < 0)
        pm_error("invalid image size %d x %d", cols, rows);
    char header[32];
    int n = std::snprintf(header, sizeof header, "P4\n%d %d\n", cols, rows);
    write_or_exit(file, header, static_cast<std::size_t>(n));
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
    // Packed a chunk at a time on the stack, so that no row of any width
    // needs an allocation; the chunk keeps a byte free for the row's end.
    unsigned char packed[4096];
    const std::size_t whole = cols > 0 ? static_cast<std::size_t>(cols) / 8 : 0;
    const std::size_t tail_pixels = cols > 0 ? static_cast<std::size_t>(cols) % 8 : 0;
    std::size_t done = 0;
    do {
        std::size_t n = std::min(whole - done, sizeof packed - 1);
        pack_elements(row + 8 * done, n, packed);
        done += n;
        if (done == whole && tail_pixels > 0) {
            // The last few pixels; the padding bits stay white.
            unsigned char tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            std::memcpy(tail, row + 8 * whole, tail_pixels);
            pack_elements(tail, 1, packed + n++);
        }
        write_or_exit(file, packed, n);
    } while (done < whole);
}

void pm_close(std::FILE *file)
{
    errno = 0;
    bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
    int error = errno;
    if (std::fclose(file) != 0 && !failed) {
        failed = true;
        error = errno;
    }
    if (failed)
        write_failed(file, error);
}
