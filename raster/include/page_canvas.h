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
// 210 x 297 mm: 4960.6 x 7015.7 pixels, the width rounded down and the
// height to the nearest.
constexpr paper_size a4_px = {4960, 7016};

// The canvas every drawing routine marks; created once by create_page.
extern page_canvas page;

// Makes page an all-white width x height canvas.  Exits with a message when
// the memory cannot be had.
void create_page(std::int32_t width, std::int32_t height);

// Blackens pixel (x, y); does nothing for a point outside the page.  Inline,
// as the marks' single pixels are many.
inline void set_pixel(std::int32_t x, std::int32_t y)
{
    if (x < 0 || x >= page.width || y < 0 || y >= page.height)
        return;
    const std::size_t byte = static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride) +
                             static_cast<std::size_t>(x / 8);
    page.pixels[byte] |= static_cast<unsigned char>(0x80 >> (x % 8));
}

// Spans, blocks and rows of dots, for the marks made of them.  Each
// blackens the pixels that set_pixel would for each of its points, and so
// leaves alone those outside the page, but clips once rather than pixel by
// pixel.  Their extents are given by both ends, included, rather than by a
// length, so that they need no coordinate that the mark's own ends do not;
// an end before its start draws nothing, and so does a step below 1.
// Each coordinate and step may be any int32_t, INT32_MIN and INT32_MAX too:
// their own sums, a dot's x + step among them, cannot overflow; a caller
// keeps its own, such as a plus mark's x - arm, within range.
// Inline, as set_pixel is: the marks are small, and there are thousands.

// Pixels x0 to x1 of row y.
inline void set_row_span(std::int32_t x0, std::int32_t x1, std::int32_t y)
{
    if (y < 0 || y >= page.height)
        return;
    const std::int32_t first = x0 < 0 ? 0 : x0;
    const std::int32_t last = x1 >= page.width ? page.width - 1 : x1;
    if (first > last)
        return;
    unsigned char *row = page.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride);
    const auto first_bit = static_cast<std::uint32_t>(first);
    const auto last_bit = static_cast<std::uint32_t>(last);
    // The first pixel's bit and those after it in its byte; the last pixel's
    // bit and those before it in its.
    const auto head = static_cast<unsigned char>(0xFFu >> first_bit % 8);
    const auto tail = static_cast<unsigned char>(0xFF00u >> (last_bit % 8 + 1));
    if (first_bit / 8 == last_bit / 8) {
        row[first_bit / 8] |= head & tail;
        return;
    }
    row[first_bit / 8] |= head;
    for (std::uint32_t b = first_bit / 8 + 1; b < last_bit / 8; b++)
        row[b] = 0xFF;
    row[last_bit / 8] |= tail;
}

// Pixels x0 to x1 of each of rows y0 to y1.
inline void set_block(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    const std::int32_t first = x0 < 0 ? 0 : x0;
    const std::int32_t last = x1 >= page.width ? page.width - 1 : x1;
    const std::int32_t top = y0 < 0 ? 0 : y0;
    const std::int32_t bottom = y1 >= page.height ? page.height - 1 : y1;
    if (first > last || top > bottom)
        return;
    const auto stride = static_cast<std::size_t>(page.stride);
    unsigned char *row = page.pixels + static_cast<std::size_t>(top) * stride;
    const auto first_bit = static_cast<std::uint32_t>(first);
    const auto last_bit = static_cast<std::uint32_t>(last);
    const auto head = static_cast<unsigned char>(0xFFu >> first_bit % 8);
    const auto tail = static_cast<unsigned char>(0xFF00u >> (last_bit % 8 + 1));
    if (first_bit / 8 == last_bit / 8) {
        for (std::int32_t y = top; y <= bottom; y++, row += stride)
            row[first_bit / 8] |= head & tail;
        return;
    }
    for (std::int32_t y = top; y <= bottom; y++, row += stride) {
        row[first_bit / 8] |= head;
        for (std::uint32_t b = first_bit / 8 + 1; b < last_bit / 8; b++)
            row[b] = 0xFF;
        row[last_bit / 8] |= tail;
    }
}

// For the rows of dots below: the first of start, start + step, ... that is
// not below 0, the first dot on the page.
inline std::int32_t first_dot_on_page(std::int32_t start, std::int32_t step)
{
    if (start >= 0)
        return start;
    return static_cast<std::int32_t>(start + (step - 1 - std::int64_t{start}) / step * step);
}

// Pixels x0, x0 + step, x0 + 2 step, ... up to x1 of row y.
inline void set_row_dots(std::int32_t x0, std::int32_t x1, std::int32_t y, std::int32_t step)
{
    if (y < 0 || y >= page.height || step < 1)
        return;
    const std::int32_t first = first_dot_on_page(x0, step);
    const std::int32_t last = x1 >= page.width ? page.width - 1 : x1;
    if (first > last)
        return;
    unsigned char *row = page.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.stride);
    // Unsigned, as x + step can pass the largest int however far the page is.
    for (auto x = static_cast<std::uint32_t>(first); x <= static_cast<std::uint32_t>(last);
         x += static_cast<std::uint32_t>(step))
        row[x / 8] |= static_cast<unsigned char>(0x80u >> x % 8);
}

// Pixels y0, y0 + step, y0 + 2 step, ... up to y1 of column x.
inline void set_column_dots(std::int32_t x, std::int32_t y0, std::int32_t y1, std::int32_t step)
{
    if (x < 0 || x >= page.width || step < 1)
        return;
    const std::int32_t first = first_dot_on_page(y0, step);
    const std::int32_t last = y1 >= page.height ? page.height - 1 : y1;
    if (first > last)
        return;
    const auto stride = static_cast<std::size_t>(page.stride);
    const auto column = static_cast<std::uint32_t>(x);
    unsigned char *pixels = page.pixels + column / 8;
    const auto bit = static_cast<unsigned char>(0x80u >> column % 8);
    const std::size_t last_at = static_cast<std::size_t>(last) * stride;
    // A step of the page's height or more leaves the page after one dot:
    // taken as the height, step * stride stays within the page's size,
    // which a 32-bit size_t holds, as it holds the page.
    const std::int32_t rows = step > page.height ? page.height : step;
    for (std::size_t at = static_cast<std::size_t>(first) * stride; at <= last_at;
         at += static_cast<std::size_t>(rows) * stride)
        pixels[at] |= bit;
}

// Pixels y0 to y1 of column x.
inline void set_column_span(std::int32_t x, std::int32_t y0, std::int32_t y1)
{
    set_column_dots(x, y0, y1, 1);
}

// Writes page to standard output as a binary PBM image and closes standard
// output.  Exits with a message on any write error.
void write_page();

#endif
