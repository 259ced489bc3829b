// The test patterns and the marks they are made of.  Everything is drawn on
// the page canvas in page coordinates, clipped pixel by pixel at its edges.
#ifndef GRIDLEAF_PATTERNS_H
#define GRIDLEAF_PATTERNS_H

#include <cstdint>

// A plus centred on (x, y) with arms reaching size - 1 pixels beyond it;
// any centre and size will do, however near int's ends.
void draw_plus(std::int32_t x, std::int32_t y, std::int32_t size);

// One digit at three times the font's size, top-left corner at (x, y); any
// other character draws nothing.
void draw_digit(std::int32_t x, std::int32_t y, unsigned char ch);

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
