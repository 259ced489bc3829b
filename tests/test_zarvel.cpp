// The PBM writer: header bytes, packing and bit order, padding, and its
// own failure reports.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pack_elements.h"
#include "test_support.h"
#include "zarvel.h"

namespace {

// Everything written through the library to a file by write, as bytes; the
// library holds its output until pm_close.
template <typename Write>
std::string captured(Write write)
{
    const std::string path = scratch_path("zarvel_output");
    std::FILE *file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    write(file);
    pm_close(file);
    std::string bytes = read_file(path);
    std::remove(path.c_str());
    return bytes;
}

// The definition: eight elements a byte, first element in the top bit,
// nonzero black, a short last byte padded with white.
std::string packed_by_definition(const std::vector<unsigned char> &row, int cols)
{
    std::string bytes(static_cast<std::size_t>((cols + 7) / 8), '\0');
    for (int x = 0; x < cols; x++)
        if (row[static_cast<std::size_t>(x)] != 0)
            bytes[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
    return bytes;
}

std::string written_row(const std::vector<unsigned char> &row, int cols)
{
    return captured([&](std::FILE *f) { pbm_writepbmrow(f, row.data(), cols, 0); });
}

// The size of the library's output buffer, seen from outside: nothing
// reaches the file until the buffer is full and another byte comes, and
// then the buffer goes out whole.  The file is looked at after 1, 2, 4, ...
// bytes rather than after each: for a buffer of B bytes one of those counts
// lies past B and at most at 2B, before the next buffer could go out, so
// the file then holds the first buffer alone.
std::size_t output_buffer_bytes()
{
    std::FILE *file = std::tmpfile();
    if (file == nullptr)
        return 0;
    const unsigned char black[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    struct stat written {};
    for (int bytes = 0, look_at = 0; bytes < 1 << 24; bytes++) {
        if (bytes == look_at) {
            if (fstat(fileno(file), &written) != 0 || written.st_size != 0)
                break;
            look_at = std::max(1, 2 * look_at);
        }
        pbm_writepbmrow(file, black, 8, 0);
    }
    pm_close(file);
    return static_cast<std::size_t>(written.st_size);
}

// Every form of the packing, and the one the run-time choice takes,
// against the definition, at lengths that end inside and just past each
// form's blocks.
using pack_function = void(const unsigned char *, std::size_t, unsigned char *);
using pack_elements_form = testing::TestWithParam<row_form<pack_function>>;

#if defined(GRIDLEAF_PACK_X86)
const row_form<pack_function> pack_forms[] = {
    {"chosen_at_run_time", pack_elements, every_processor, ""},
    {"portable", pack_elements_portable, every_processor, ""},
    {"sse2", pack_elements_sse2, every_processor, ""},
    {"avx2", pack_elements_avx2, [] { return __builtin_cpu_supports("avx2") != 0; }, "AVX2"},
    {"avx512", pack_elements_avx512, [] { return __builtin_cpu_supports("avx512bw") != 0; }, "AVX-512BW"},
};
#else
const row_form<pack_function> pack_forms[] = {
    {"chosen_at_run_time", pack_elements, every_processor, ""},
    {"portable", pack_elements_portable, every_processor, ""},
    {"sse2", nullptr, every_processor, ""},
    {"avx2", nullptr, every_processor, ""},
    {"avx512", nullptr, every_processor, ""},
};
#endif

TEST_P(pack_elements_form, agrees_with_the_definition)
{
    const row_form<pack_function> &f = GetParam();
    const std::string why_not = why_not_here(f);
    if (!why_not.empty())
        GTEST_SKIP() << why_not;
    std::mt19937 random(11);
    for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 20u, 31u, 32u, 33u, 63u, 64u, 65u, 256u, 637u, 638u}) {
        std::vector<unsigned char> row(8 * n);
        for (auto &e : row)
            e = random() % 2 == 0 ? 0 : static_cast<unsigned char>(random());
        std::string packed(n + 1, '\x5A');
        f.run(row.data(), n, reinterpret_cast<unsigned char *>(&packed[0]));
        EXPECT_EQ(packed.substr(0, n), packed_by_definition(row, static_cast<int>(8 * n))) << n << " bytes";
        EXPECT_EQ(packed[n], '\x5A') << "wrote past the row";
    }
    // Every single nonzero value, in every position of a block of 128.
    std::vector<unsigned char> row(128);
    for (int value = 1; value < 256; value++) {
        const std::size_t at = static_cast<std::size_t>(value * 37 % 128);
        row.assign(128, 0);
        row[at] = static_cast<unsigned char>(value);
        unsigned char packed[16];
        f.run(row.data(), 16, packed);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(packed), 16), packed_by_definition(row, 128))
            << "value " << value << " at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(each, pack_elements_form, testing::ValuesIn(pack_forms), name_of_form<pack_function>);

TEST(pbm_header, is_p4_then_width_and_height)
{
    struct {
        int cols, rows;
        const char *expected;
    } cases[] = {
        {5100, 6600, "P4\n5100 6600\n"},
        {4960, 7016, "P4\n4960 7016\n"},
        {1, 1, "P4\n1 1\n"},
    };
    for (const auto &c : cases) {
        std::string bytes = captured([&](std::FILE *f) { pbm_writepbminit(f, c.cols, c.rows, 0); });
        EXPECT_EQ(bytes, c.expected) << c.cols << " x " << c.rows;
    }
}

TEST(pbm_row, every_byte_value_and_every_nonzero_element_packs_as_defined)
{
    // 256 bytes' worth of elements: element 8k + i is black when bit 7 - i
    // of k is set, with a different nonzero value each time.
    std::vector<unsigned char> row(256 * 8);
    for (int k = 0; k < 256; k++)
        for (int i = 0; i < 8; i++)
            if (k & (0x80 >> i))
                row[static_cast<std::size_t>(8 * k + i)] = static_cast<unsigned char>(1 + (k * 8 + i) % 255);
    std::string bytes = written_row(row, 256 * 8);
    ASSERT_EQ(bytes.size(), 256u);
    for (int k = 0; k < 256; k++)
        EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(k)]), k) << "byte " << k;
}

TEST(pbm_row, any_width_writes_whole_bytes_with_white_padding)
{
    // Short widths, the papers', and widths whose whole bytes end just
    // before, at and just past the end of the output buffer, once and
    // twice over: a row whose last partial byte comes when the buffer is
    // full must write the buffer out first.
    const auto buffer = static_cast<int>(output_buffer_bytes());
    ASSERT_GT(buffer, 0);
    const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 4960, 5100, 5104,
                          8 * buffer - 1, 8 * buffer, 8 * buffer + 1, 8 * buffer + 7, 8 * buffer + 8, 8 * buffer + 9,
                          16 * buffer + 1};
    std::mt19937 random(7);
    for (int cols : widths) {
        // Random elements, and black elements past the width, which must
        // never reach the image.
        std::vector<unsigned char> row(static_cast<std::size_t>(cols) + 16, 0xFF);
        for (int x = 0; x < cols; x++)
            row[static_cast<std::size_t>(x)] = random() % 3 == 0 ? 0 : static_cast<unsigned char>(random());
        EXPECT_EQ(written_row(row, cols), packed_by_definition(row, cols)) << "width " << cols;
    }
}

TEST(pbm_image, header_then_rows_make_a_complete_image)
{
    // A 6 x 3 image, wide enough to show bit order and short of a byte.
    const unsigned char rows[3][8] = {
        {1, 1, 1, 1, 1, 1, 9, 9},
        {1, 0, 0, 0, 0, 0, 9, 9},
        {1, 1, 1, 0, 0, 0, 9, 9},
    };
    std::string bytes = captured([&](std::FILE *f) {
        pbm_writepbminit(f, 6, 3, 0);
        for (const auto &row : rows)
            pbm_writepbmrow(f, row, 6, 0);
    });
    EXPECT_EQ(bytes, std::string("P4\n6 3\n\xFC\x80\xE0", 10));
}

// What the stream's own stdio buffer held when the library took it comes
// first, as it was written first.
TEST(pbm_image, comes_after_what_the_stream_already_held)
{
    std::string bytes = captured([](std::FILE *f) {
        std::fputs("# written first\n", f);
        pbm_writepbminit(f, 1, 1, 0);
        const unsigned char black = 1;
        pbm_writepbmrow(f, &black, 1, 0);
    });
    EXPECT_EQ(bytes, "# written first\nP4\n1 1\n\x80");
}

// A second image on the same stream, begun with no room left in the output
// buffer, one byte short of room for its header, just room and a byte more:
// the header waits for the buffer to go out when it does not fit.
TEST(pbm_image, second_image_on_the_stream_follows_the_first_however_full_the_buffer)
{
    const std::size_t buffer = output_buffer_bytes();
    ASSERT_GT(buffer, 64u);
    const std::string second = "P4\n1 1\n\x80";
    const std::size_t second_header = second.size() - 1;
    for (std::size_t bytes_free : {std::size_t{0}, second_header - 1, second_header, second_header + 1}) {
        // The first image is one row, as long as its header and row need
        // to leave bytes_free bytes of the buffer.
        std::string first_header;
        std::size_t row_bytes = 0;
        for (int tries = 0; tries < 4 && first_header.size() + row_bytes != buffer - bytes_free; tries++) {
            row_bytes = buffer - bytes_free - first_header.size();
            first_header = "P4\n" + std::to_string(8 * row_bytes) + " 1\n";
        }
        ASSERT_EQ(first_header.size() + row_bytes, buffer - bytes_free);
        const int cols = static_cast<int>(8 * row_bytes);
        std::vector<unsigned char> row(8 * row_bytes);
        for (std::size_t x = 0; x < row.size(); x++)
            row[x] = x % 3 == 0 ? 1 : 0;
        std::string bytes = captured([&](std::FILE *f) {
            pbm_writepbminit(f, cols, 1, 0);
            pbm_writepbmrow(f, row.data(), cols, 0);
            const unsigned char black = 1;
            pbm_writepbminit(f, 1, 1, 0);
            pbm_writepbmrow(f, &black, 1, 0);
        });
        EXPECT_TRUE(bytes == first_header + packed_by_definition(row, cols) + second)
            << bytes_free << " bytes free: " << bytes.size() << " bytes, ending '"
            << bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), second.size())) << "'";
    }
}

unsigned char *volatile kept_row;

// Failures are reported by the library itself, headed by the program name
// that pbm_init remembered, in one line and with status 1: the refusals of
// what it cannot do, a row that cannot be allocated, and a write or close
// that fails.
TEST(pbm_failures, are_one_line_with_the_program_name_and_status_1)
{
    char a0[] = "./renamed-tool";
    char *argv[] = {a0, nullptr};
    int argc = 1;
    pbm_init(&argc, argv);

    struct {
        const char *name;
        void (*call)();
        const char *message;  // after the program name and ": "
    } cases[] = {
        {"plain header", [] { pbm_writepbminit(stdout, 8, 1, 1); }, "plain PBM output is not supported"},
        {"plain row", [] { pbm_writepbmrow(stdout, nullptr, 8, 1); }, "plain PBM output is not supported"},
        {"negative width", [] { pbm_writepbminit(stdout, -1, 5, 0); }, "invalid image size -1 x 5"},
        {"negative height", [] { pbm_writepbminit(stdout, 5, -2, 0); }, "invalid image size 5 x -2"},
        {"negative row", [] { pbm_writepbmrow(stdout, nullptr, -8, 0); }, "invalid row width -8"},
        {"negative row size", [] { pm_allocrow(-1, 1); }, "invalid row size -1 x 1"},
        {"element size 0", [] { pm_allocrow(5, 0); }, "invalid row size 5 x 0"},
#if !defined(GRIDLEAF_SANITIZE)
        // More than any machine has: the allocation itself fails.  (Not
        // under AddressSanitizer, which adds a warning line of its own.)
        // The row is kept where the compiler must see it made: an unused
        // allocation may be left out, and its failure with it.
        {"row too large", [] { kept_row = pm_allocrow(INT_MAX, INT_MAX); },
         "cannot allocate 4611686014132420609 bytes for a row"},
#endif
        // One stream at a time: a second one before pm_close of the first.
        {"second stream",
         [] {
             pbm_writepbminit(std::tmpfile(), 8, 1, 0);
             pbm_writepbminit(std::tmpfile(), 8, 1, 0);
         },
         "a second output stream is not supported"},
        {"full disk",
         [] {
             std::FILE *full = std::fopen("/dev/full", "w");
             pbm_writepbminit(full, 8, 1, 0);
             pm_close(full);
             std::exit(0);
         },
         "error writing output file: No space left on device"},
        // What the stream lost on its own, which pm_close must not let
        // pass: its error flag set (here by a read from a write-only
        // stream), its own bytes that cannot be flushed, and a close that
        // fails (a descriptor closed beneath the stream).
        {"error flag set",
         [] {
             std::FILE *file = std::fopen("/dev/null", "w");
             std::fgetc(file);
             pm_close(file);
             std::exit(0);
         },
         "error writing output file"},
        {"unflushed bytes on a full disk",
         [] {
             std::FILE *full = std::fopen("/dev/full", "w");
             std::fputs("P4\n", full);
             pm_close(full);
             std::exit(0);
         },
         "error writing output file: No space left on device"},
        {"close fails",
         [] {
             std::FILE *file = std::fopen("/dev/null", "w");
             close(fileno(file));
             pm_close(file);
             std::exit(0);
         },
         "error writing output file: Bad file descriptor"},
    };
    for (const auto &c : cases) {
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(1),
                    std::string("^\\./renamed-tool: ") + c.message + "\n$")
            << c.name;
    }
}

}  // namespace
