// The page canvas: the run's one packed raster of the page, one bit per pixel,
// the paper sizes it is made for, and its output as a PBM image on standard
// output.
#ifndef GRIDLEAF_PAGE_CANVAS_H
#define GRIDLEAF_PAGE_CANVAS_H

#include <cstddef>
#include <cstdint>

struct page_canvas {
    std::int32_t width;   // pixels
    std::int32_t height;  // pixels
    std::int32_t stride;  // bytes per row: (width + 7) / 8
    // Row y is stride bytes from y * stride; pixel x is bit 0x80 >> (x % 8)
    // of byte x / 8, set for black.  Bits past the width stay clear.
    unsigned char *pixels;
};

// A sheet of paper as the size of its page at 600 dpi.
struct paper_size {
    std::int32_t width;   // pixels
    std::int32_t height;  // pixels
};

constexpr paper_size letter_px = {5100, 6600};  // 8.5 x 11 inches
constexpr paper_size a4_px = {4960, 7016};      // 210 x 297 mm, to the nearest pixel

// The canvas every drawing routine marks; created once by create_page.
extern page_canvas page;

// Makes page an all-white width x height canvas.  Exits with a message when
// the memory cannot be had.
void create_page(std::int32_t width, std::int32_t height);

// Blackens pixel (x, y); does nothing for a point outside the page.  Inline,
// as it is the innermost step of every drawing routine.
inline void set_pixel(std::int32_t x, std::int32_t y)
{
    if (x < 0 || x >= page.width || y < 0 || y >= page.height)
        return;
    const std::size_t byte = static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride) +
                             static_cast<std::size_t>(x / 8);
    page.pixels[byte] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

// Writes page to standard output as a binary PBM image and closes standard
// output.  Exits with a message on any write error.
void write_page();

#endif
