/*
 * Lets a test start from a white canvas, read its pixels back and compare them with a parsed PBM,
 * and provides the test program's main. The canvas is the global page, so one must exist before
 * the pixel readers run. main limits the size of written files before any test starts.
 */
#include "test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "page_canvas.h"
#include "page_memory.h"

namespace {

// The set bits of n bytes, eight at a time: without a popcount instruction
// in the build's target, __builtin_popcount is a library call a byte, which
// made counting a page's pixels the most of a process test's time.
long set_bits(const unsigned char *bytes, std::size_t n)
{
    long count = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        // Counts build up in place, in fields of 2, 4, then 8 bits: a byte 0xff becomes 0xaa,
        // 0x44, then 0x08.
        word = word - ((word >> 1) & 0x5555555555555555u);
        word = (word & 0x3333333333333333u) + ((word >> 2) & 0x3333333333333333u);
        word = (word + (word >> 4)) & 0x0f0f0f0f0f0f0f0fu;
        // The product's top byte is the sum of all eight counts, at most 64, so it cannot
        // overflow.
        count += static_cast<long>((word * 0x0101010101010101u) >> 56);
    }
    for (; i < n; i++)
        count += __builtin_popcount(bytes[i]);
    return count;
}

}  // namespace

void fresh_page(std::int32_t width, std::int32_t height)
{
    // The size comes from the old page's stride and height, so the release must precede
    // create_page.
    if (page.pixels != nullptr)
        release_page_bytes(page.pixels, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    create_page(width, height);
}

bool pixel_at(std::int32_t x, std::int32_t y)
{
    // The leftmost pixel is the byte's top bit: x = 10 tests byte 1 with 0x20.
    return (page.pixels[y * page.stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

long black_pixels()
{
    // Whole rows of stride bytes are counted, so bits past the width must be clear.
    return set_bits(page.pixels, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
}

std::vector<std::pair<std::int32_t, std::int32_t>> black_points()
{
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    for (std::int32_t y = 0; y < page.height; y++)
        for (std::int32_t x = 0; x < page.width; x++)
            if (pixel_at(x, y))
                points.emplace_back(x, y);
    return points;
}

long count_black(const pbm_image &image)
{
    return set_bits(reinterpret_cast<const unsigned char *>(image.bits.data()), image.bits.size());
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string scratch_path(const std::string &name)
{
    return testing::TempDir() + "gridleaf_" + name + "." + std::to_string(getpid());
}

int main(int argc, char **argv)
{
    // Soft and hard limit alike, so a child process, which inherits both, cannot raise its own
    // without privilege.
    rlimit limit{most_file_bytes, most_file_bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
