// The page canvas: its size, bit layout and clipping, and write_page's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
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

}  // namespace
