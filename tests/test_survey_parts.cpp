// The survey's coarse look, part by part, on small pictures made here whose
// answers are known: the boxing down and the paper's closing, the lattice
// from the spectrum, and the target's search; and the expected page's rows
// tested for ink a byte at a time.  Quick, so that a fault in them shows in
// the unit tests, before the simulated scans' tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "survey_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The largest (or least) of plane over the (2r + 1) x (2r + 1) square about
// each pixel, the outside left out: along the rows, then down the columns,
// one sample at a time.
std::vector<float> extreme_by_hand(const std::vector<float> &plane, std::int32_t width, std::int32_t height,
                                   std::int32_t r, bool largest)
{
    auto pick = [largest](float a, float b) { return largest ? std::max(a, b) : std::min(a, b); };
    std::vector<float> across(plane.size()), out(plane.size());
    for (std::int32_t y = 0; y < height; y++)
        for (std::int32_t x = 0; x < width; x++) {
            float v = plane[static_cast<std::size_t>(y * width + x)];
            for (std::int32_t i = std::max(0, x - r); i <= std::min(width - 1, x + r); i++)
                v = pick(v, plane[static_cast<std::size_t>(y * width + i)]);
            across[static_cast<std::size_t>(y * width + x)] = v;
        }
    for (std::int32_t y = 0; y < height; y++)
        for (std::int32_t x = 0; x < width; x++) {
            float v = across[static_cast<std::size_t>(y * width + x)];
            for (std::int32_t j = std::max(0, y - r); j <= std::min(height - 1, y + r); j++)
                v = pick(v, across[static_cast<std::size_t>(j * width + x)]);
            out[static_cast<std::size_t>(y * width + x)] = v;
        }
    return out;
}

struct picture_case {
    const char *name;
    std::int32_t width, height;
};

// Sizes about the closing's blocks of 25 samples: fewer rows than a block,
// a whole number of blocks with the padding, one over, and a scan large
// enough to be boxed down by 3.
const picture_case picture_cases[] = {
    {"fewer_rows_than_a_block", 90, 20},
    {"blocks_fill_the_padded_rows", 61, 101},
    {"one_row_past_the_blocks", 77, 102},
    {"boxed_down_by_three", 1503, 1201},
};

class reduced : public testing::TestWithParam<picture_case> {};

TEST_P(reduced, boxes_down_and_closes_as_by_hand)
{
    const picture_case &c = GetParam();
    grey_image image;
    image.width = c.width;
    image.height = c.height;
    image.pixels.resize(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
    // Paper with noise, and dark marks of every size.
    std::mt19937 random(7);
    for (std::uint8_t &p : image.pixels)
        p = static_cast<std::uint8_t>(200 + random() % 40);
    for (int mark = 0; mark < 40; mark++) {
        const auto x0 = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.width));
        const auto y0 = static_cast<std::int32_t>(random() % static_cast<unsigned>(c.height));
        const auto side = static_cast<std::int32_t>(1 + random() % 60);
        for (std::int32_t y = y0; y < std::min(c.height, y0 + side); y++)
            for (std::int32_t x = x0; x < std::min(c.width, x0 + side / 3 + 1); x++)
                image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
                             static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(random() % 90);
    }
    const reduced_picture r = reduce_picture(image);
    const std::int32_t f = std::max(1, (std::max(c.width, c.height) + 999) / 1000);
    ASSERT_EQ(r.factor, f);
    ASSERT_EQ(r.width, c.width / f);
    ASSERT_EQ(r.height, c.height / f);
    // Each reduced pixel the mean of its block.
    std::vector<float> mean(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
    for (std::int32_t j = 0; j < r.height; j++)
        for (std::int32_t i = 0; i < r.width; i++) {
            std::uint32_t sum = 0;
            for (std::int32_t y = j * f; y < (j + 1) * f; y++)
                for (std::int32_t x = i * f; x < (i + 1) * f; x++)
                    sum += image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.width) +
                                        static_cast<std::size_t>(x)];
            mean[static_cast<std::size_t>(j * r.width + i)] = static_cast<float>(sum) / static_cast<float>(f * f);
        }
    for (std::size_t i = 0; i < mean.size(); i++)
        ASSERT_NEAR(r.value[i], mean[i], 1e-3) << "at " << i % static_cast<std::size_t>(r.width) << ", "
                                               << i / static_cast<std::size_t>(r.width);
    // The paper without its marks: the closing over 25 x 25 squares,
    // exactly, as taking the largest and least of floats rounds nothing.
    const std::vector<float> closed =
        extreme_by_hand(extreme_by_hand(r.value, r.width, r.height, 12, true), r.width, r.height, 12, false);
    for (std::size_t i = 0; i < closed.size(); i++)
        ASSERT_EQ(r.background[i], closed[i]) << "at " << i % static_cast<std::size_t>(r.width) << ", "
                                              << i / static_cast<std::size_t>(r.width);
}

INSTANTIATE_TEST_SUITE_P(table, reduced, testing::ValuesIn(picture_cases),
                         [](const testing::TestParamInfo<picture_case> &row) { return row.param.name; });

// A reduced picture of paper, darkness 0 everywhere but where a test puts it.
reduced_picture blank_picture(std::int32_t width, std::int32_t height, std::int32_t factor)
{
    reduced_picture r;
    r.width = width;
    r.height = height;
    r.factor = factor;
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    r.value.assign(size, 220);
    r.background.assign(size, 220);
    r.darkness.assign(size, 0);
    r.off_sheet.assign(size, 0);
    r.paper = r.backing = 220;
    return r;
}

struct lattice_case {
    const char *name;
    double period;  // reduced pixels between lines
    double turn_deg;
};

// Steps near both ends of the range looked for, and grids turned either way,
// whose frequencies lie on both sides of the spectrum's axes.
const lattice_case lattice_cases[] = {
    {"square_on", 13, 0},
    {"fine_turned_clockwise", 7, -17},
    {"coarse_turned_anticlockwise", 31, 28},
    {"turned_by_half_a_right_angle", 13, 45},
};

class lattice_from_spectrum : public testing::TestWithParam<lattice_case> {};

TEST_P(lattice_from_spectrum, finds_the_grid_drawn)
{
    const lattice_case &c = GetParam();
    const std::int32_t factor = 6;
    reduced_picture r = blank_picture(700, 900, factor);
    const double turn = c.turn_deg * pi / 180;
    const vec2 along{std::cos(turn), std::sin(turn)}, across{-std::sin(turn), std::cos(turn)};
    // Both families of lines as the boxing down leaves them, blurred to
    // their fundamental.
    for (std::int32_t y = 0; y < r.height; y++)
        for (std::int32_t x = 0; x < r.width; x++) {
            const vec2 p{x + 0.5, y + 0.5};
            double dark = 0;
            for (const vec2 &n : {along, across})
                dark += 10 * (1 + std::cos(2 * pi * dot(n, p) / c.period));
            r.darkness[static_cast<std::size_t>(y) * 700 + static_cast<std::size_t>(x)] = static_cast<float>(dark);
        }
    lattice lat;
    ASSERT_TRUE(find_lattice(r, lat));
    // Each family's frequency, in cycles a scan pixel, lies along one of the
    // grid's normals, either way, at one over the period.
    const double expected = 1 / (c.period * factor);
    for (const vec2 &k : lat.k) {
        EXPECT_NEAR(length(k), expected, 0.02 * expected);
        const double along_part = std::fabs(dot(k, along)), across_part = std::fabs(dot(k, across));
        EXPECT_LT(std::min(along_part, across_part), 0.03 * expected) << k.x << ", " << k.y;
    }
    // Square to each other: the two families, not one found twice.
    EXPECT_NEAR(dot(lat.k[0], lat.k[1]), 0, 0.05 * expected * expected);
}

INSTANTIATE_TEST_SUITE_P(table, lattice_from_spectrum, testing::ValuesIn(lattice_cases),
                         [](const testing::TestParamInfo<lattice_case> &row) { return row.param.name; });

// The target: the darkest square a grid step across, wherever it lies, the
// picture's first and last rows among them, where the search's sums begin
// and end; a fainter square elsewhere is passed over.
TEST(target, is_the_darkest_step_square_wherever_it_lies)
{
    const std::int32_t factor = 4, step = 13;
    lattice lat;
    lat.step[0] = {step * factor, 0};
    lat.step[1] = {0, step * factor};
    const struct {
        std::int32_t x, y;
    } places[] = {{0, 0}, {300, 0}, {5, 487}, {386, 487}, {150, 240}};
    for (const auto &place : places) {
        reduced_picture r = blank_picture(400, 501, factor);
        auto fill = [&](std::int32_t x0, std::int32_t y0, float dark) {
            for (std::int32_t y = y0; y < y0 + step; y++)
                for (std::int32_t x = x0; x < x0 + step; x++)
                    r.darkness[static_cast<std::size_t>(y) * 400 + static_cast<std::size_t>(x)] = dark;
        };
        fill(place.x, place.y, 50);
        fill(place.x < 200 ? 250 : 50, place.y < 250 ? 300 : 100, 30);
        const vec2 found = find_target(r, lat);
        EXPECT_NEAR(found.x, (place.x + 0.5 * step) * factor, 1e-9) << place.x << ", " << place.y;
        EXPECT_NEAR(found.y, (place.y + 0.5 * step) * factor, 1e-9) << place.x << ", " << place.y;
    }
}

// A page of WIDTH x HEIGHT bits, white, for the byte-at-a-time ink tests.
struct bit_page {
    std::vector<unsigned char> bytes;
    page_bits page;
};

bit_page white_bit_page(std::int32_t width, std::int32_t height)
{
    bit_page p;
    const std::int32_t stride = (width + 7) / 8;
    p.bytes.assign(static_cast<std::size_t>(stride * height), 0);
    p.page.width = width;
    p.page.height = height;
    p.page.stride = stride;
    p.page.bits = p.bytes.data();
    return p;
}

// Whitens the page, blackens COUNT pixels at random, and sets the bits past
// the width on every EVERY-th row, which are no pixels.
void scatter_black(bit_page& p, int count, int every, std::mt19937& random)
{
    const std::int32_t width = p.page.width, height = p.page.height, stride = p.page.stride;
    std::fill(p.bytes.begin(), p.bytes.end(), 0);
    for (int k = 0; k < count; k++) {
        const auto x = static_cast<std::int32_t>(random() % static_cast<unsigned>(width));
        const auto y = static_cast<std::int32_t>(random() % static_cast<unsigned>(height));
        p.bytes[static_cast<std::size_t>(y * stride + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
    for (std::int32_t y = 0; y < height; y += every)
        p.bytes[static_cast<std::size_t>(y * stride + stride - 1)] |= 0x07;
}

// A row's ink found a byte at a time, against the page's pixels one by
// one: ranges within a byte, across byte edges, past the page's sides, on
// a page whose width leaves its last byte part full.
TEST(page_bits, finds_ink_in_a_row_as_pixel_by_pixel)
{
    const std::int32_t width = 45, height = 3;
    bit_page p = white_bit_page(width, height);
    const page_bits& page = p.page;
    std::mt19937 random(11);
    for (int trial = 0; trial < 300; trial++) {
        // A few black pixels, and set bits past the width, which are none.
        scatter_black(p, 2, 1, random);
        for (std::int32_t y = -1; y <= height; y++)
            for (std::int32_t x0 = -3; x0 <= width + 1; x0 += 2)
                for (std::int32_t x1 = x0 - 1; x1 <= width + 3; x1 += 3) {
                    bool any = false;
                    for (std::int32_t x = x0; x <= x1; x++)
                        any = any || page.black(x, y);
                    ASSERT_EQ(page.any_black_in_row(y, x0, x1), any) << "row " << y << ", " << x0 << " to " << x1;
                }
    }
}

// The black pixels of a strip along each page edge, found a byte at a
// time, against every pixel's in the same order: depth from the edge the
// inner order, along it the outer, with strips that start before the page
// and end past it, on a page whose last byte is part full and whose bits
// past the width are set, which are no pixels.
TEST(page_bits, finds_a_strips_ink_in_the_order_pixel_by_pixel)
{
    const std::int32_t width = 45, height = 37;
    bit_page p = white_bit_page(width, height);
    const page_bits& page = p.page;
    std::mt19937 random(5);
    using pixels = std::vector<std::pair<std::int32_t, std::int32_t>>;
    for (int trial = 0; trial < 40; trial++) {
        scatter_black(p, 30, 3, random);
        for (int e = 0; e < edge_count; e++) {
            const bool side = e == edge_left || e == edge_right;
            const std::int32_t along = side ? height : width;
            for (const std::int32_t a0 : {-2, 0, 5})
                for (const std::int32_t a1 : {3, along, along + 4})
                    for (const std::int32_t d0 : {-1, 0, 9})
                        for (const std::int32_t d1 : {d0 + 1, 17, 50}) {
                            pixels expected, found;
                            for (std::int32_t a = a0; a < a1; a++)
                                for (std::int32_t d = d0; d < d1; d++) {
                                    const std::int32_t u = e == edge_right ? width - 1 - d : side ? d : a;
                                    const std::int32_t v = e == edge_bottom ? height - 1 - d : side ? a : d;
                                    if (page.black(u, v))
                                        expected.emplace_back(u, v);
                                }
                            for_black_in_strip(page, e, a0, a1, d0, d1,
                                               [&](std::int32_t u, std::int32_t v) { found.emplace_back(u, v); });
                            ASSERT_EQ(found, expected) << "edge " << e << ", along " << a0 << " to " << a1
                                                       << ", deep " << d0 << " to " << d1;
                        }
        }
    }
}

}  // namespace
