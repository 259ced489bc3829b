// gridleaf [-a4] [pattern]: writes a printer test page as a PBM image on
// standard output.
#include <climits>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "page_canvas.h"
#include "patterns.h"
#include "zarvel.h"

// The image goes out byte for byte: no line-end translation on any stream.
static void set_binary_streams()
{
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
}

// Reads a pattern number the way atoi does, but a number too large for an
// int is held at the nearest limit instead of wrapping into a valid pattern.
static int parse_pattern_number(const char *text)
{
    long long value = std::strtoll(text, nullptr, 10);
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

int main(int argc, char **argv)
{
    set_binary_streams();
    // The library keeps argument 0, as invoked, for every message.
    pbm_init(&argc, argv);

    // Paper: "-a4" counts only as the first argument, and is used up.
    paper_size paper = letter_px;
    if (argc > 1 && std::strcmp(argv[1], "-a4") == 0) {
        paper = a4_px;
        argc--;
        argv++;
    }
    create_page(paper.width, paper.height);

    // Pattern: the next argument, if any; an unknown one ends the run
    // before anything is written, its message written as the library's are.
    int pattern = 1;
    if (argc > 1)
        pattern = parse_pattern_number(argv[1]);
    switch (pattern) {
    case 1:
        draw_calibration_grid();
        break;
    case 2:
        draw_centre_line();
        break;
    case 3:
        draw_corner_diagonals();
        break;
    default:
        pm_error("unknown test pattern (%d)", pattern);
    }

    write_page();
    return 0;
}
