#include "patterns.h"

#include <cmath>
#include <cstdio>

#include "page_canvas.h"

static_assert(sizeof(int) == 4, "page arithmetic assumes a 32-bit int");

// Column bytes of the digits 0 to 9, five per digit, leftmost column first;
// bit j of a column is glyph row j, counted from the top.
static const unsigned char digit_font[50] = {
    0x3E, 0x41, 0x41, 0x41, 0x3E,  // 0
    0x00, 0x42, 0x7F, 0x40, 0x00,  // 1
    0x42, 0x61, 0x51, 0x49, 0x46,  // 2
    0x22, 0x41, 0x49, 0x49, 0x36,  // 3
    0x18, 0x14, 0x12, 0x7F, 0x10,  // 4
    0x27, 0x45, 0x45, 0x45, 0x39,  // 5
    0x3E, 0x49, 0x49, 0x49, 0x32,  // 6
    0x01, 0x01, 0x61, 0x19, 0x07,  // 7
    0x36, 0x49, 0x49, 0x49, 0x36,  // 8
    0x26, 0x49, 0x49, 0x49, 0x3E,  // 9
};

static const std::int32_t glyph_columns = 5;
static const std::int32_t stroke_length_px = 300;

// An arm's end, worked out in 64 bits, as a coordinate: past int's range it
// is past any page, and the range's own end clips the same.
static std::int32_t clamped_coordinate(std::int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(v);
}

void draw_plus(std::int32_t x, std::int32_t y, std::int32_t size)
{
    if (size <= 0)
        return;
    const std::int64_t arm = std::int64_t{size} - 1;
    set_row_span(clamped_coordinate(x - arm), clamped_coordinate(x + arm), y);
    set_column_span(x, clamped_coordinate(y - arm), clamped_coordinate(y + arm));
}

const unsigned char *digit_glyph(unsigned char ch)
{
    const unsigned char digit = static_cast<unsigned char>(ch - '0');
    return digit > 9 ? nullptr : digit_font + glyph_columns * digit;
}

void draw_digit(std::int32_t x, std::int32_t y, unsigned char ch)
{
    const unsigned char *columns = digit_glyph(ch);
    if (columns == nullptr)
        return;
    // Equal columns side by side make one band, and each run of black font
    // pixels down a band one block: a digit is a few blocks.
    std::int32_t i = 0;
    while (i < glyph_columns) {
        const unsigned char column = columns[i];
        std::int32_t end = i + 1;
        while (end < glyph_columns && columns[end] == column)
            end++;
        std::int32_t j = 0;
        while (j < 8) {
            if ((column >> j & 1) == 0) {
                j++;
                continue;
            }
            const std::int32_t top = j;
            while (j < 8 && (column >> j & 1) != 0)
                j++;
            set_block(x + glyph_scale * i, y + glyph_scale * top, x + glyph_scale * end - 1,
                      y + glyph_scale * j - 1);
        }
        i = end;
    }
}

void draw_number(std::int32_t x, std::int32_t y, std::int32_t value)
{
    char text[16];
    int length = std::snprintf(text, sizeof text, "%d", value);
    for (std::int32_t k = 0; k < length; k++)
        draw_digit(x + glyph_advance_px * k, y, static_cast<unsigned char>(text[k]));
}

void draw_target(std::int32_t cx, std::int32_t cy)
{
    for (std::int32_t a = 0; a <= target_radius_px; a++) {
        std::int32_t r = static_cast<std::int32_t>(
            std::sqrt(static_cast<double>(target_radius_px * target_radius_px - a * a)));
        set_pixel(cx + a, cy + r);
        set_pixel(cx + r, cy + a);
        set_pixel(cx - a - 1, cy - r - 1);
        set_pixel(cx - r - 1, cy - a - 1);
        set_pixel(cx + a, cy - r - 1);
        set_pixel(cx - a - 1, cy + r);
        set_column_span(cx + a, cy - r, cy - 1);
        set_column_span(cx - a - 1, cy, cy + r - 1);
    }
}

void draw_calibration_grid()
{
    const std::int32_t width = page.width;
    const std::int32_t height = page.height;
    // Labels go on the grid row and column at or before the page's middle.
    const std::int32_t labels_y = label_row(height);
    const std::int32_t labels_x = label_column(width);

    for (std::int32_t x = 0; x < width; x += grid_step_px)
        for (std::int32_t y = 0; y < height; y += grid_step_px)
            draw_plus(x, y, 4);
    for (std::int32_t x = 0; x < width; x += grid_step_px)
        draw_number(x + label_offset_px, labels_y + label_offset_px, x);
    for (std::int32_t y = 0; y < height; y += grid_step_px)
        draw_number(labels_x + label_offset_px, y + label_offset_px, y);
    // Dotted grid lines, a small plus halfway between crossings.
    for (std::int32_t y = 0; y < height; y += grid_step_px) {
        set_row_dots(0, width - 1, y, dot_step_px);
        for (std::int32_t x = grid_step_px / 2; x < width; x += grid_step_px)
            draw_plus(x, y, 2);
    }
    for (std::int32_t x = 0; x < width; x += grid_step_px) {
        set_column_dots(x, 0, height - 1, dot_step_px);
        for (std::int32_t y = grid_step_px / 2; y < height; y += grid_step_px)
            draw_plus(x, y, 2);
    }
    draw_target(width / 2, height / 2);
}

void draw_centre_line()
{
    set_column_span(page.width / 2, page.height / 2 - (stroke_length_px - 1), page.height / 2);
}

void draw_corner_diagonals()
{
    for (std::int32_t i = 0; i < stroke_length_px; i++) {
        set_pixel(i, i);
        set_pixel(page.width - 1 - i, page.height - 1 - i);
    }
}
