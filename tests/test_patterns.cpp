// The marks and the three patterns, checked on the canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "page_canvas.h"
#include "page_memory.h"
#include "patterns.h"
#include "test_support.h"

namespace {

using point = std::pair<std::int32_t, std::int32_t>;

TEST(draw_plus, has_four_arms_of_size_minus_one)
{
    // On a 64 x 64 page; the arms' ends near the least and largest int are
    // past int's range, and past the page.
    struct {
        std::int32_t x, y, size;
        long pixels;
    } cases[] = {
        {30, 20, -3, 0},
        {30, 20, 0, 0},
        {30, 20, 1, 1},
        {30, 20, 2, 5},
        {30, 20, 4, 13},
        {30, 20, INT32_MIN, 0},
        {30, 20, INT32_MAX, 64 + 63},    // a whole row and column
        {-5, 20, INT32_MAX, 64},         // the row only
        {30, INT32_MAX, INT32_MAX, 63},  // the column from row 1
        {INT32_MIN, 20, 4, 0},
        {INT32_MAX, 20, 4, 0},
        {30, INT32_MIN, 4, 0},
        {30, INT32_MAX, 4, 0},
    };
    for (const auto &c : cases) {
        fresh_page(64, 64);
        draw_plus(c.x, c.y, c.size);
        EXPECT_EQ(black_pixels(), c.pixels) << "(" << c.x << ", " << c.y << "), size " << c.size;
    }
    fresh_page(64, 64);
    draw_plus(30, 20, 4);
    for (std::int32_t i = 0; i < 4; i++) {
        EXPECT_TRUE(pixel_at(30 + i, 20) && pixel_at(30 - i, 20) && pixel_at(30, 20 + i) &&
                    pixel_at(30, 20 - i));
    }
}

TEST(draw_plus, at_the_page_corner_keeps_only_the_right_and_lower_arms)
{
    fresh_page(64, 64);
    draw_plus(0, 0, 4);
    EXPECT_EQ(black_points(), (std::vector<point>{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 2}, {0, 3}}));
}

// Each digit as it must look, one character a font pixel, written from the
// font's definition: a reshaped, mirrored or upturned glyph shows here.
const char *const digit_pictures[10][7] = {
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {".###.", "#...#", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "....#", "...#.", "...#.", "..#..", "..#.."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "#...#", ".###."},  // 9
};

// The canvas from (x, y) read back as a picture of font pixels: '#' where
// the 3 x 3 block is all black, '.' where all white, '?' where mixed.
std::string glyph_seen(std::int32_t x, std::int32_t y, std::int32_t rows)
{
    std::string picture;
    for (std::int32_t j = 0; j < rows; j++) {
        for (std::int32_t i = 0; i < 5; i++) {
            int black = 0;
            for (std::int32_t k = 0; k < 3; k++)
                for (std::int32_t l = 0; l < 3; l++)
                    black += pixel_at(x + 3 * i + k, y + 3 * j + l);
            picture += black == 9 ? '#' : black == 0 ? '.' : '?';
        }
        picture += '\n';
    }
    return picture;
}

TEST(draw_digit, every_digit_looks_as_its_picture)
{
    for (int d = 0; d < 10; d++) {
        std::string expected;
        for (const char *row : digit_pictures[d])
            expected += std::string(row) + "\n";
        expected += ".....\n";  // the eighth row, which no glyph uses
        fresh_page(64, 64);
        draw_digit(10, 20, static_cast<unsigned char>('0' + d));
        EXPECT_EQ(glyph_seen(10, 20, 8), expected) << "digit " << d;
        // Nothing outside the picture: 3 x 3 pixels for each of its '#'.
        EXPECT_EQ(black_pixels(), 9 * std::count(expected.begin(), expected.end(), '#')) << "digit " << d;
    }
}

TEST(draw_digit, draws_nothing_for_other_characters)
{
    const unsigned char others[] = {0, ' ', '-', '/', ':', 'A', 'a', 127, 128, '0' + 128, 255};
    fresh_page(64, 64);
    for (unsigned char ch : others)
        draw_digit(10, 20, ch);
    EXPECT_EQ(black_pixels(), 0);
}

TEST(draw_number, puts_digits_21_pixels_apart)
{
    struct {
        std::int32_t value;
        long pixels;
    } cases[] = {{0, 144}, {7, 99}, {10, 90 + 144}, {4900, 126 + 153 + 144 + 144}};
    for (const auto &c : cases) {
        fresh_page(200, 64);
        draw_number(5, 6, c.value);
        EXPECT_EQ(black_pixels(), c.pixels) << c.value;
    }
    // "10": the "1" (00 42 7F 40 00) fills its middle column; the "0" starts
    // 21 pixels on, six white pixels after the "1" ends.
    fresh_page(200, 64);
    draw_number(5, 6, 10);
    EXPECT_TRUE(pixel_at(5 + 6, 6) && pixel_at(5 + 8, 6 + 20));
    EXPECT_TRUE(pixel_at(5 + 21, 6 + 3));
    EXPECT_FALSE(pixel_at(5 + 20, 6 + 3));
}

std::set<point> target_points(std::int32_t cx, std::int32_t cy)
{
    draw_target(cx, cy);
    auto points = black_points();
    return {points.begin(), points.end()};
}

TEST(draw_target, is_4166_pixels_within_its_box_with_two_quarters_filled)
{
    const std::int32_t cx = 100, cy = 90;
    fresh_page(200, 200);
    auto points = target_points(cx, cy);
    EXPECT_EQ(points.size(), 4166u);
    for (point p : points)
        EXPECT_TRUE(p.first >= cx - 51 && p.first <= cx + 50 && p.second >= cy - 51 && p.second <= cy + 50);
    // Upper-right and lower-left quarters are solid, the other two are rings.
    EXPECT_TRUE(pixel_at(cx + 20, cy - 20) && pixel_at(cx - 21, cy + 19));
    EXPECT_FALSE(pixel_at(cx + 20, cy + 20) || pixel_at(cx - 21, cy - 21));
    // The extreme points of the outline.
    EXPECT_TRUE(pixel_at(cx, cy + 50) && pixel_at(cx + 50, cy) && pixel_at(cx - 51, cy - 1) &&
                pixel_at(cx - 1, cy - 51));
    // The rings mirror each other: (x, y) and (2cx - 1 - x, 2cy - 1 - y).
    for (point p : points) {
        if (p.first >= cx && p.second >= cy) {
            EXPECT_TRUE(points.count({2 * cx - 1 - p.first, 2 * cy - 1 - p.second}));
        }
    }
}

TEST(draw_target, near_a_corner_is_clipped_pixel_by_pixel)
{
    fresh_page(300, 300);
    auto whole = target_points(150, 150);
    // Centres near each corner of a page 13 pixels wide, whose rows have
    // padding bits that must stay clear.
    const point centres[] = {{0, 0}, {5, 3}, {12, 20}, {13, 20}, {40, 60}};
    for (point c : centres) {
        fresh_page(13, 21);
        auto clipped = target_points(c.first, c.second);
        std::set<point> expected;
        for (point p : whole) {
            point q{p.first - 150 + c.first, p.second - 150 + c.second};
            if (q.first >= 0 && q.first < 13 && q.second >= 0 && q.second < 21)
                expected.insert(q);
        }
        EXPECT_EQ(clipped, expected) << "centre (" << c.first << ", " << c.second << ")";
        EXPECT_EQ(static_cast<long>(clipped.size()), black_pixels());  // nothing in the padding
    }
}

TEST(patterns, set_the_expected_number_of_pixels_on_each_page)
{
    struct {
        paper_size paper;
        void (*draw)();
        const char *name;
        long pixels;
    } cases[] = {
        {letter_px, draw_calibration_grid, "grid on Letter", letter_grid_black_pixels},
        {a4_px, draw_calibration_grid, "grid on A4", a4_grid_black_pixels},
        // Both sides end half a grid step past a grid line, where a loop of
        // the halfway marks that ran one step too far would draw a plus
        // whose arm reaches back onto the page.
        {{250, 150}, draw_calibration_grid, "grid on 250 x 150", 5546},
        {letter_px, draw_centre_line, "centre line on Letter", 300},
        {a4_px, draw_centre_line, "centre line on A4", 300},
        {letter_px, draw_corner_diagonals, "diagonals on Letter", 600},
        {a4_px, draw_corner_diagonals, "diagonals on A4", 600},
    };
    for (const auto &c : cases) {
        fresh_page(c.paper.width, c.paper.height);
        c.draw();
        EXPECT_EQ(black_pixels(), c.pixels) << c.name;
    }
}

TEST(draw_centre_line, rises_300_pixels_from_the_centre)
{
    for (paper_size size : {letter_px, a4_px}) {
        fresh_page(size.width, size.height);
        draw_centre_line();
        const std::int32_t x = size.width / 2, y = size.height / 2;
        for (std::int32_t i = 0; i < 300; i++)
            EXPECT_TRUE(pixel_at(x, y - i)) << i;
        EXPECT_FALSE(pixel_at(x, y + 1) || pixel_at(x, y - 300));
    }
}

TEST(draw_corner_diagonals, run_in_from_the_two_corner_pixels)
{
    for (paper_size size : {letter_px, a4_px}) {
        fresh_page(size.width, size.height);
        draw_corner_diagonals();
        const std::int32_t w = size.width, h = size.height;
        for (std::int32_t i = 0; i < 300; i++)
            EXPECT_TRUE(pixel_at(i, i) && pixel_at(w - 1 - i, h - 1 - i)) << i;
        EXPECT_FALSE(pixel_at(300, 300) || pixel_at(w - 301, h - 301));
    }
}

// True when every pixel that draw_number(x, y, value) sets on a blank page of
// the current size is black on the current page.
bool label_shown(std::int32_t x, std::int32_t y, std::int32_t value)
{
    unsigned char *drawn = page.pixels;
    page.pixels = nullptr;
    fresh_page(page.width, page.height);
    draw_number(x, y, value);
    std::vector<point> label;
    for (std::int32_t j = y; j < std::min(y + 21, page.height); j++)
        for (std::int32_t i = x; i < std::min(x + 21 * 4, page.width); i++)
            if (pixel_at(i, j))
                label.emplace_back(i, j);
    release_page_bytes(page.pixels, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    page.pixels = drawn;
    return !label.empty() && std::all_of(label.begin(), label.end(),
                                         [](point p) { return pixel_at(p.first, p.second); });
}

TEST(draw_calibration_grid, labels_every_grid_line_along_the_middle)
{
    struct {
        paper_size size;
        std::int32_t label_row, label_column;
    } papers[] = {{letter_px, 3300, 2500}, {a4_px, 3500, 2400}};
    for (const auto &p : papers) {
        fresh_page(p.size.width, p.size.height);
        draw_calibration_grid();
        for (std::int32_t x = 0; x < p.size.width; x += 100)
            EXPECT_TRUE(label_shown(x + 3, p.label_row + 3, x)) << "column label " << x;
        for (std::int32_t y = 0; y < p.size.height; y += 100)
            EXPECT_TRUE(label_shown(p.label_column + 3, y + 3, y)) << "row label " << y;
        // No label one grid row above or one grid column left: only the dots
        // of the grid lines are there.
        EXPECT_FALSE(pixel_at(100 + 3 + 6, p.label_row - 100 + 3 + 3));
        EXPECT_FALSE(pixel_at(p.label_column - 100 + 3 + 6, 100 + 3 + 3));
    }
}

TEST(draw_calibration_grid, clips_the_last_labels_on_a4)
{
    fresh_page(a4_px.width, a4_px.height);
    draw_calibration_grid();
    // "4900": the third digit's last column is the page's last column.
    EXPECT_TRUE(pixel_at(a4_px.width - 1, 3503 + 3));
    // "7000" starts 3 rows below row 7000 and shows 13 of its 21 rows: the
    // "7"'s top row is across it and the bottom row of the page is reached.
    EXPECT_TRUE(pixel_at(2403 + 14, 7003));
    EXPECT_TRUE(pixel_at(2403 + 21, a4_px.height - 1));
}

TEST(draw_calibration_grid, puts_a_plus_on_every_crossing_and_dots_between)
{
    fresh_page(letter_px.width, letter_px.height);
    draw_calibration_grid();
    // A crossing away from labels and target: a size-4 plus.
    EXPECT_TRUE(pixel_at(1003, 1000) && pixel_at(1000, 997) && pixel_at(997, 1000));
    // Dots every 10 pixels along grid lines, and a small plus halfway.
    EXPECT_TRUE(pixel_at(1010, 1000) && pixel_at(1000, 1020));
    EXPECT_FALSE(pixel_at(1011, 1000) || pixel_at(1010, 1001));
    EXPECT_TRUE(pixel_at(1051, 1000) && pixel_at(1050, 999) && pixel_at(1000, 1049));
    // The corner plus shows only its right and lower arms.
    EXPECT_TRUE(pixel_at(3, 0) && pixel_at(0, 3));
    EXPECT_FALSE(pixel_at(4, 0) || pixel_at(1, 1));
}

}  // namespace
