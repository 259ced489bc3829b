// The page canvas: its size, bit layout and clipping, and write_page's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "expand_row.h"
#include "page_canvas.h"
#include "test_support.h"

namespace {

TEST(create_page, makes_a_white_canvas_of_the_paper_size)
{
    struct {
        paper_size size;
        std::int32_t stride;
    } cases[] = {{letter_px, 638}, {a4_px, 620}, {{1, 1}, 1}, {{9, 2}, 2}};
    for (const auto &c : cases) {
        fresh_page(c.size.width, c.size.height);
        EXPECT_EQ(page.width, c.size.width);
        EXPECT_EQ(page.height, c.size.height);
        EXPECT_EQ(page.stride, c.stride) << c.size.width << " x " << c.size.height;
        EXPECT_EQ(black_pixels(), 0);
    }
}

TEST(set_pixel, sets_the_bit_of_the_pixel_leftmost_in_the_top_bit)
{
    struct {
        std::int32_t x, y;
        long byte;
        int bit;
    } cases[] = {
        {0, 0, 0, 0x80},
        {7, 0, 0, 0x01},
        {8, 0, 1, 0x80},
        {13, 0, 1, 0x04},
        {0, 1, 638, 0x80},
        {5099, 0, 637, 0x10},                 // last pixel of a Letter row
        {5099, 6599, 638L * 6600 - 1, 0x10},  // last pixel of the page
    };
    for (const auto &c : cases) {
        fresh_page(letter_px.width, letter_px.height);
        set_pixel(c.x, c.y);
        EXPECT_EQ(page.pixels[c.byte], c.bit) << "(" << c.x << ", " << c.y << ")";
        EXPECT_EQ(black_pixels(), 1);
        set_pixel(c.x, c.y);  // black stays black
        EXPECT_EQ(black_pixels(), 1);
    }
}

TEST(set_pixel, ignores_points_outside_the_page)
{
    for (paper_size size : {letter_px, a4_px}) {
        fresh_page(size.width, size.height);
        const std::int32_t w = page.width, h = page.height;
        const std::pair<std::int32_t, std::int32_t> outside[] = {
            {-1, 0}, {0, -1}, {w, 0}, {0, h}, {w, h - 1}, {w - 1, h}, {-1, -1}, {w + 3, 5},
            {INT32_MIN, 0}, {0, INT32_MAX},
        };
        for (auto p : outside)
            set_pixel(p.first, p.second);
        EXPECT_EQ(black_pixels(), 0) << w << " x " << h;
    }
}

// Every form of the expansion, and the one the run-time choice takes,
// against the definition: each byte b gives b AND 0x80, b AND 0x40, ...,
// b AND 0x01.  The rows hold every byte value, and their lengths end inside
// and just past each form's blocks.
using expand_function = void(const unsigned char *, std::size_t, unsigned char *);
using expand_row_form = testing::TestWithParam<row_form<expand_function>>;

#if defined(GRIDLEAF_EXPAND_X86)
const row_form<expand_function> expand_forms[] = {
    {"chosen_at_run_time", expand_row, every_processor, ""},
    {"portable", expand_row_portable, every_processor, ""},
    {"sse2", expand_row_sse2, every_processor, ""},
    {"avx2", expand_row_avx2, [] { return __builtin_cpu_supports("avx2") != 0; }, "AVX2"},
    {"avx512", expand_row_avx512, [] { return __builtin_cpu_supports("avx512bw") != 0; }, "AVX-512BW"},
};
#else
const row_form<expand_function> expand_forms[] = {
    {"chosen_at_run_time", expand_row, every_processor, ""},
    {"portable", expand_row_portable, every_processor, ""},
    {"sse2", nullptr, every_processor, ""},
    {"avx2", nullptr, every_processor, ""},
    {"avx512", nullptr, every_processor, ""},
};
#endif

TEST_P(expand_row_form, gives_each_bit_of_each_byte)
{
    const row_form<expand_function> &f = GetParam();
    const std::string why_not = why_not_here(f);
    if (!why_not.empty())
        GTEST_SKIP() << why_not;
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 20u, 31u, 32u, 33u, 256u, 256u + 14u, 638u}) {
        std::vector<unsigned char> bytes(n);
        for (std::size_t b = 0; b < n; b++)
            bytes[b] = static_cast<unsigned char>(b * 7 + 3);
        std::vector<unsigned char> expected(8 * n), elements(8 * n + 1, 0xEE);
        for (std::size_t b = 0; b < n; b++)
            for (int k = 0; k < 8; k++)
                expected[8 * b + static_cast<std::size_t>(k)] = static_cast<unsigned char>(bytes[b] & (0x80 >> k));
        f.run(bytes.data(), n, elements.data());
        EXPECT_EQ(std::vector<unsigned char>(elements.begin(), elements.end() - 1), expected) << n << " bytes";
        EXPECT_EQ(elements.back(), 0xEE) << "wrote past the row";
    }
}

INSTANTIATE_TEST_SUITE_P(each, expand_row_form, testing::ValuesIn(expand_forms), name_of_form<expand_function>);

// write_page closes standard output, so it runs in a child process that
// sends standard output to a file.
std::string written_page(void (*draw)())
{
    const std::string path = scratch_path("write_page.pbm");
    EXPECT_EXIT(
        {
            if (std::freopen(path.c_str(), "wb", stdout) == nullptr)
                std::exit(2);
            draw();
            write_page();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    std::string bytes = read_file(path);
    std::remove(path.c_str());
    return bytes;
}

TEST(write_page, blank_letter_page_is_all_white_at_full_size)
{
    std::string bytes = written_page([] { fresh_page(letter_px.width, letter_px.height); });
    pbm_image image = parse_pbm(bytes);
    ASSERT_TRUE(image.valid);
    EXPECT_EQ(image.header, "P4\n5100 6600\n");
    EXPECT_EQ(bytes.size(), 13u + 638u * 6600u);
    EXPECT_EQ(count_black(image), 0);
}

TEST(write_page, small_asymmetric_figure_comes_out_bit_for_bit)
{
    // An "F" on a 13 x 5 page: a flip or a shifted bit would show, and the
    // last byte of each row holds five page pixels and three padding bits.
    std::string bytes = written_page([] {
        fresh_page(13, 5);
        for (std::int32_t x = 0; x < 13; x++)
            set_pixel(x, 0);
        for (std::int32_t y = 0; y < 5; y++)
            set_pixel(1, y);
        for (std::int32_t x = 1; x < 9; x++)
            set_pixel(x, 2);
        set_pixel(12, 4);
    });
    const unsigned char expected_rows[] = {
        0xFF, 0xF8,  // ############# : all 13
        0x40, 0x00,  // .#
        0x7F, 0x80,  // .########
        0x40, 0x00,
        0x40, 0x08,  // .#..........# : the last pixel
    };
    EXPECT_EQ(bytes, "P4\n13 5\n" + std::string(reinterpret_cast<const char *>(expected_rows),
                                                 sizeof expected_rows));
}

// The spans, blocks and rows of dots, each case on a 21 x 11 page, whose
// rows end three padding bits short of a byte.  What a mark must blacken is
// said pixel by pixel from its definition, with no clipping: every pixel of
// the page that lies on the mark, and nothing else, padding included.
const std::int32_t mark_page_width = 21, mark_page_height = 11;

using pixel_test = bool (*)(std::int64_t x, std::int64_t y, const std::int32_t *args);
using point = std::pair<std::int32_t, std::int32_t>;

// Draws a case twice and checks it against on_mark: on a white page, where
// it must blacken the mark's pixels and no other; and over every other
// pixel already black, where it must leave them black, whatever shares a
// byte with its ends.  The page's bytes lie between two guards as long as
// the page, which must stay white: a write past the page's memory, which
// a Release build's allocation would take unseen, shows there.  count is
// the case's own figure of the pixels that show, so that no case passes by
// drawing nothing.
void expect_mark(const char *name, const std::int32_t *args, long count, void (*draw)(const std::int32_t *),
                 pixel_test on_mark)
{
    fresh_page(mark_page_width, mark_page_height);
    const auto length = static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height);
    std::vector<unsigned char> guarded(3 * length);
    unsigned char *const own_pixels = page.pixels;
    page.pixels = guarded.data() + length;
    std::vector<point> on, off, all;
    for (std::int32_t y = 0; y < mark_page_height; y++)
        for (std::int32_t x = 0; x < mark_page_width; x++) {
            (on_mark(x, y, args) ? on : off).emplace_back(x, y);
            all.emplace_back(x, y);
        }
    EXPECT_EQ(static_cast<long>(on.size()), count) << name << ": the case's own count";
    for (bool over_the_rest : {false, true}) {
        const char *const where = over_the_rest ? " (over the other pixels)" : " (on a white page)";
        std::fill(guarded.begin(), guarded.end(), 0);
        if (over_the_rest)
            for (point p : off)
                set_pixel(p.first, p.second);
        draw(args);
        const std::vector<point> seen = black_points();
        EXPECT_EQ(seen, over_the_rest ? all : on) << name << where;
        EXPECT_EQ(black_pixels(), static_cast<long>(seen.size())) << name << where << ": a bit set in the padding";
        const auto white = [](unsigned char b) { return b == 0; };
        EXPECT_TRUE(std::all_of(guarded.begin(), guarded.begin() + static_cast<std::ptrdiff_t>(length), white))
            << name << where << ": wrote before the page's memory";
        EXPECT_TRUE(std::all_of(guarded.end() - static_cast<std::ptrdiff_t>(length), guarded.end(), white))
            << name << where << ": wrote past the page's memory";
    }
    page.pixels = own_pixels;
}

TEST(set_row_span, blackens_x0_to_x1_of_its_row_on_the_page)
{
    struct {
        const char *name;
        std::int32_t args[3];  // x0, x1, y
        long count;
    } cases[] = {
        {"length 0", {5, 4, 3}, 0},
        {"ends the wrong way round", {9, 2, 3}, 0},
        {"length 1", {5, 5, 3}, 1},
        {"length 8 in one byte", {8, 15, 3}, 8},
        {"length 8 across a byte boundary", {3, 10, 3}, 8},
        {"length 9", {7, 15, 3}, 9},
        {"across two boundaries, a whole byte between", {6, 17, 3}, 12},
        {"last pixel before a boundary", {7, 7, 3}, 1},
        {"first pixel after a boundary", {16, 16, 3}, 1},
        {"the whole row", {0, 20, 3}, 21},
        {"top row", {2, 4, 0}, 3},
        {"bottom row", {2, 4, 10}, 3},
        {"past the left edge", {-5, 2, 3}, 3},
        {"to the last pixel", {18, 20, 3}, 3},
        {"to one past the last pixel, the first padding bit", {18, 21, 3}, 3},
        {"to one past the last pixel of the bottom row", {9, 21, 10}, 12},
        {"past the right edge, into the padding", {18, 30, 3}, 3},
        {"past both edges", {-100, 100, 3}, 21},
        {"left of the page", {-9, -1, 3}, 0},
        {"right of the page", {21, 30, 3}, 0},
        {"above the page", {0, 20, -1}, 0},
        {"below the page", {0, 20, 11}, 0},
        {"from the least int to the largest", {INT32_MIN, INT32_MAX, 5}, 21},
    };
    for (const auto &c : cases)
        expect_mark(
            c.name, c.args, c.count, [](const std::int32_t *a) { set_row_span(a[0], a[1], a[2]); },
            [](std::int64_t x, std::int64_t y, const std::int32_t *a) { return y == a[2] && a[0] <= x && x <= a[1]; });
}

TEST(set_column_span, blackens_y0_to_y1_of_its_column_on_the_page)
{
    struct {
        const char *name;
        std::int32_t args[3];  // x, y0, y1
        long count;
    } cases[] = {
        {"length 0", {5, 4, 3}, 0},
        {"length 1", {5, 4, 4}, 1},
        {"length 8", {5, 1, 8}, 8},
        {"length 9", {5, 1, 9}, 9},
        {"the whole column", {13, 0, 10}, 11},
        {"first column", {0, 2, 4}, 3},
        {"last column, beside the padding", {20, 2, 4}, 3},
        {"last pixel of a byte", {7, 2, 4}, 3},
        {"past the top", {6, -4, 1}, 2},
        {"to the last row", {6, 8, 10}, 3},
        {"to one past the last row", {6, 8, 11}, 3},
        {"past the bottom", {6, 9, 40}, 2},
        {"past both ends", {6, INT32_MIN, INT32_MAX}, 11},
        {"above the page", {6, -5, -1}, 0},
        {"below the page", {6, 11, 15}, 0},
        {"left of the page", {-1, 0, 10}, 0},
        {"right of the page", {21, 0, 10}, 0},
    };
    for (const auto &c : cases)
        expect_mark(
            c.name, c.args, c.count, [](const std::int32_t *a) { set_column_span(a[0], a[1], a[2]); },
            [](std::int64_t x, std::int64_t y, const std::int32_t *a) { return x == a[0] && a[1] <= y && y <= a[2]; });
}

TEST(set_block, blackens_its_rectangle_on_the_page)
{
    struct {
        const char *name;
        std::int32_t args[4];  // x0, y0, x1, y1
        long count;
    } cases[] = {
        {"3 x 3", {4, 4, 6, 6}, 9},
        {"no width", {4, 4, 3, 6}, 0},
        {"no height", {4, 4, 6, 3}, 0},
        {"one pixel", {9, 2, 9, 2}, 1},
        {"8 wide in one byte", {8, 1, 15, 2}, 16},
        {"9 wide across a boundary", {7, 1, 15, 2}, 18},
        {"across two boundaries", {6, 3, 17, 5}, 36},
        {"the whole page", {0, 0, 20, 10}, 231},
        {"over the top-left corner", {-2, -3, 1, 1}, 4},
        {"over the top-right corner", {19, -3, 25, 1}, 4},
        {"over the bottom-left corner", {-2, 9, 1, 14}, 4},
        {"over the bottom-right corner, into the padding", {19, 9, 25, 14}, 4},
        {"to the last column", {18, 2, 20, 4}, 9},
        {"to one past the last column, the first padding bit", {18, 2, 21, 4}, 9},
        {"to the last row", {2, 8, 5, 10}, 12},
        {"to one past the last row", {2, 8, 5, 11}, 12},
        {"the bottom-right pixel to one past it each way", {20, 10, 21, 11}, 1},
        {"over every edge", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 231},
        {"left of the page", {-6, 0, -1, 10}, 0},
        {"right of the page", {21, 0, 26, 10}, 0},
        {"above the page", {0, -6, 20, -1}, 0},
        {"below the page", {0, 11, 20, 16}, 0},
    };
    for (const auto &c : cases)
        expect_mark(
            c.name, c.args, c.count, [](const std::int32_t *a) { set_block(a[0], a[1], a[2], a[3]); },
            [](std::int64_t x, std::int64_t y, const std::int32_t *a) {
                return a[0] <= x && x <= a[2] && a[1] <= y && y <= a[3];
            });
}

TEST(set_row_dots, blackens_every_step_th_pixel_from_x0_to_x1_on_the_page)
{
    struct {
        const char *name;
        std::int32_t args[4];  // x0, x1, y, step
        long count;
    } cases[] = {
        {"step 1 is a span", {3, 10, 4, 1}, 8},
        {"step 10 across the row", {0, 20, 4, 10}, 3},
        {"step 3 across byte boundaries", {1, 20, 4, 3}, 7},
        {"x1 on a dot", {2, 17, 4, 5}, 4},
        {"x1 between dots", {2, 16, 4, 5}, 3},
        {"one dot", {6, 6, 4, 4}, 1},
        {"x1 before x0", {6, 5, 4, 1}, 0},
        {"step larger than the page", {4, 100, 4, 50}, 1},
        {"step 0", {0, 20, 4, 0}, 0},
        {"a step below 0", {0, 20, 4, -2}, 0},
        {"from left of the page, first dot on it at 2", {-7, 20, 4, 3}, 7},
        {"from left of the page, a dot on the edge", {-6, 20, 4, 3}, 7},
        {"to the last pixel, a dot on it", {0, 20, 4, 5}, 5},
        {"to one past the last pixel, a dot on it", {1, 21, 4, 5}, 4},
        {"to one past the last pixel of the bottom row", {8, 21, 10, 1}, 13},
        {"past the right edge, into the padding", {14, 40, 4, 3}, 3},
        {"from the least int", {INT32_MIN, INT32_MAX, 4, 7}, 3},
        {"from the least int, the largest step", {INT32_MIN, INT32_MAX, 4, INT32_MAX}, 0},
        {"from one past the least int, the largest step onto 0", {INT32_MIN + 1, INT32_MAX, 4, INT32_MAX}, 1},
        {"largest step", {20, INT32_MAX, 4, INT32_MAX}, 1},
        {"bottom row", {0, 20, 10, 4}, 6},
        {"above the page", {0, 20, -1, 1}, 0},
        {"below the page", {0, 20, 11, 1}, 0},
    };
    for (const auto &c : cases)
        expect_mark(
            c.name, c.args, c.count, [](const std::int32_t *a) { set_row_dots(a[0], a[1], a[2], a[3]); },
            [](std::int64_t x, std::int64_t y, const std::int32_t *a) {
                return y == a[2] && a[3] >= 1 && a[0] <= x && x <= a[1] && (x - a[0]) % a[3] == 0;
            });
}

TEST(set_column_dots, blackens_every_step_th_pixel_from_y0_to_y1_on_the_page)
{
    struct {
        const char *name;
        std::int32_t args[4];  // x, y0, y1, step
        long count;
    } cases[] = {
        {"step 1 is a span", {9, 1, 9, 1}, 9},
        {"step 3", {9, 1, 10, 3}, 4},
        {"y1 between dots", {9, 1, 9, 3}, 3},
        {"one dot", {9, 5, 5, 2}, 1},
        {"y1 before y0", {9, 5, 4, 1}, 0},
        {"step 0", {9, 0, 10, 0}, 0},
        {"a step below 0", {9, 0, 10, -1}, 0},
        {"from above the page, first dot on it at 1", {9, -8, 10, 3}, 4},
        {"to the last row, a dot on it", {9, 0, 10, 5}, 3},
        {"to one past the last row, a dot on it", {9, 1, 11, 5}, 2},
        {"past the bottom", {9, 7, 30, 2}, 2},
        {"from the least int", {9, INT32_MIN, INT32_MAX, 4}, 3},
        {"from the least int, a step that does not divide the distance", {9, INT32_MIN, INT32_MAX, 3}, 4},
        {"largest step", {9, 10, INT32_MAX, INT32_MAX}, 1},
        // A step of the page's height or more leaves one dot on a column
        // that spans the page: neither every row nor the last one as well.
        {"a step of the page's height, down the whole column", {9, 0, 10, 11}, 1},
        {"a step of one more than the height, down the whole column", {9, 0, 10, 12}, 1},
        {"a step of the height, from above the page onto its top row", {9, -11, 10, 11}, 1},
        {"a step of more than the height, from the least int", {9, INT32_MIN, INT32_MAX, 12}, 1},
        {"last column, beside the padding", {20, 0, 10, 5}, 3},
        {"left of the page", {-1, 0, 10, 1}, 0},
        {"right of the page", {21, 0, 10, 1}, 0},
        {"above the page", {9, -9, -1, 2}, 0},
        {"below the page", {9, 11, 20, 1}, 0},
    };
    for (const auto &c : cases)
        expect_mark(
            c.name, c.args, c.count, [](const std::int32_t *a) { set_column_dots(a[0], a[1], a[2], a[3]); },
            [](std::int64_t x, std::int64_t y, const std::int32_t *a) {
                return x == a[0] && a[3] >= 1 && a[1] <= y && y <= a[2] && (y - a[1]) % a[3] == 0;
            });
}

TEST(set_row_span, sets_the_bits_of_its_bytes_leftmost_pixel_in_the_top_bit)
{
    // Pixels 3 to 17 of row 1: the end of byte 0, all of byte 1, the start
    // of byte 2; the row's other bytes, and row 0, stay white.
    fresh_page(mark_page_width, mark_page_height);
    set_row_span(3, 17, 1);
    const unsigned char expected[] = {0x00, 0x00, 0x00, 0x1F, 0xFF, 0xC0, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<unsigned char>(page.pixels, page.pixels + 9),
              std::vector<unsigned char>(expected, expected + 9));
}

}  // namespace
