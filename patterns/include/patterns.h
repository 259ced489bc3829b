// The test patterns and the marks they are made of.  Everything is drawn on
// the page canvas in page coordinates, clipped pixel by pixel at its edges.
#ifndef GRIDLEAF_PATTERNS_H
#define GRIDLEAF_PATTERNS_H

#include <cstdint>

// The grid's geometry, in the page's pixels, for whoever draws it and for
// whoever finds it again in a scan of the printout.
constexpr std::int32_t grid_step_px = 100;    // between grid lines
constexpr std::int32_t dot_step_px = 10;      // between the dots of a line
constexpr std::int32_t target_radius_px = 50;
constexpr std::int32_t glyph_scale = 3;       // font pixels to page pixels
constexpr std::int32_t glyph_advance_px = 21; // from one digit to the next
constexpr std::int32_t label_offset_px = 3;   // a label's corner from its grid point

// The grid row and column that carry the labels: the ones at or before the
// page's middle.
constexpr std::int32_t label_row(std::int32_t height) { return height / 200 * grid_step_px; }
constexpr std::int32_t label_column(std::int32_t width) { return width / 200 * grid_step_px; }

// The target's centre is the corner between the page's two middle pixels
// each way: (width / 2, height / 2) in coordinates whose pixel (x, y)
// covers x to x + 1 and y to y + 1.

// A plus centred on (x, y) with arms reaching size - 1 pixels beyond it;
// any centre and size will do, however near int's ends.
void draw_plus(std::int32_t x, std::int32_t y, std::int32_t size);

// One digit at three times the font's size, top-left corner at (x, y); any
// other character draws nothing.
void draw_digit(std::int32_t x, std::int32_t y, unsigned char ch);

// The font of the digits, for other pictures: the five columns of ch's
// glyph, leftmost first, bit j of a column its row j from the top (of
// seven); nullptr for any other character.
const unsigned char *digit_glyph(unsigned char ch);

// The decimal digits of value, 21 pixels apart, from (x, y).
void draw_number(std::int32_t x, std::int32_t y, std::int32_t value);

// A disc of radius 50 about (cx, cy), two opposite quarters filled and the
// other two outlined.
void draw_target(std::int32_t cx, std::int32_t cy);

// Pattern 1: grid marks every 100 pixels, dotted lines, labels and target.
void draw_calibration_grid();

// Pattern 2: a 300-pixel line up from the page centre.
void draw_centre_line();

// Pattern 3: 300-pixel diagonals in from the top-left and bottom-right.
void draw_corner_diagonals();

#endif
