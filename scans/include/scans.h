// Reading a scan: PNG, JPEG, TIFF and PNM files as scanners write them,
// into one grey picture and the resolution the file states.  Files come
// from outside and are read as hostile: every size is checked before
// anything is allocated for it, and a file that is not a scan this program
// can measure is refused with the reason and what to do instead.
#ifndef GRIDLEAF_SCANS_H
#define GRIDLEAF_SCANS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most pixels a scan may have: a 216 x 297 mm glass at 1200 dpi is
// 143 million.  A file that declares more is refused before its pixels
// are allocated.
constexpr std::int64_t scan_most_pixels = 150'000'000;
// The most either side may have, in pixels.
constexpr std::int32_t scan_most_side_px = 20'000;

// A grey picture, row after row from the top, one byte a pixel, 0 black
// and 255 white.  Colour scans are made grey as they are read.
struct grey_image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height bytes
};

struct scan_file {
    grey_image image;
    // Dots per inch across (along a row) and down, as the file states
    // them; 0 where it states none (PNM never does).
    double dpi_across = 0;
    double dpi_down = 0;
    const char *format = "";  // "PNG", "JPEG", "TIFF" or "PNM"
};

// Reads the scan at path (UTF-8) into out.  On failure returns false and
// sets why to one line without a final full stop, naming no path, that
// says what is wrong and what to do instead ("a PDF, not a scan: scan the
// printout to PNG, JPEG or TIFF" and the like).
bool read_scan(const std::string &path, scan_file &out, std::string &why);

// The same, from bytes in memory (for the fuzz targets and the tests).
bool read_scan_bytes(const std::uint8_t *bytes, std::size_t size, scan_file &out, std::string &why);

#endif
