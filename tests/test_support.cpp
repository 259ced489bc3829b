#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "page_canvas.h"
#include "page_memory.h"

void fresh_page(std::int32_t width, std::int32_t height)
{
    if (page.pixels != nullptr)
        release_page_bytes(page.pixels, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    create_page(width, height);
}

bool pixel_at(std::int32_t x, std::int32_t y)
{
    return (page.pixels[y * page.stride + x / 8] & (0x80 >> (x % 8))) != 0;
}

long black_pixels()
{
    long n = 0;
    for (long i = 0; i < static_cast<long>(page.stride) * page.height; i++)
        n += __builtin_popcount(page.pixels[i]);
    return n;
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
    long n = 0;
    for (char c : image.bits)
        n += __builtin_popcount(static_cast<unsigned char>(c));
    return n;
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
    rlimit limit{most_file_bytes, most_file_bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
