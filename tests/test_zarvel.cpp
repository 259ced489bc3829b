// The PBM writer: header bytes, packing and bit order, padding, and its
// own failure reports.
#include <gtest/gtest.h>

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

// Every form of the packing this processor can run, and the one the
// run-time choice takes, against the definition, at lengths that end
// inside and just past each form's blocks.
TEST(pack_elements, every_form_agrees_with_the_definition)
{
    struct form {
        const char *name;
        void (*pack)(const unsigned char *, std::size_t, unsigned char *);
    };
    std::vector<form> forms = {{"chosen at run time", pack_elements}, {"portable", pack_elements_portable}};
#if defined(GRIDLEAF_PACK_X86)
    forms.push_back({"SSE2", pack_elements_sse2});
    if (__builtin_cpu_supports("avx2"))
        forms.push_back({"AVX2", pack_elements_avx2});
    if (__builtin_cpu_supports("avx512bw"))
        forms.push_back({"AVX-512", pack_elements_avx512});
#endif
    std::mt19937 random(11);
    for (const form &f : forms) {
        for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 20u, 31u, 32u, 33u, 63u, 64u, 65u, 256u, 637u, 638u}) {
            std::vector<unsigned char> row(8 * n);
            for (auto &e : row)
                e = random() % 2 == 0 ? 0 : static_cast<unsigned char>(random());
            std::string packed(n + 1, '\x5A');
            f.pack(row.data(), n, reinterpret_cast<unsigned char *>(&packed[0]));
            EXPECT_EQ(packed.substr(0, n), packed_by_definition(row, static_cast<int>(8 * n)))
                << f.name << ", " << n << " bytes";
            EXPECT_EQ(packed[n], '\x5A') << f.name << " wrote past the row";
        }
        // Every single nonzero value, in every position of a block of 128.
        std::vector<unsigned char> row(128);
        for (int value = 1; value < 256; value++) {
            const std::size_t at = static_cast<std::size_t>(value * 37 % 128);
            row.assign(128, 0);
            row[at] = static_cast<unsigned char>(value);
            unsigned char packed[16];
            f.pack(row.data(), 16, packed);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(packed), 16), packed_by_definition(row, 128))
                << f.name << ", value " << value << " at " << at;
        }
    }
}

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
    std::mt19937 random(7);
    // Short widths, Letter's, and widths about the point where a row no
    // longer fits the writer's stack buffer in one piece.
    const int widths[] = {1, 2, 3, 7, 8, 9, 15, 16, 17, 4960, 5100, 5104,
                          32759, 32760, 32761, 32765, 32767, 32768, 32769, 32771,
                          65520, 65523, 65536 + 5};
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

unsigned char *volatile kept_row;

// Failures are reported by the library itself, headed by the program name
// that pbm_init remembered, in one line and with status 1: the refusals of
// what it cannot do, a row that cannot be allocated, and a write that fails.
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
    };
    for (const auto &c : cases) {
        EXPECT_EXIT(c.call(), testing::ExitedWithCode(1),
                    std::string("^\\./renamed-tool: ") + c.message + "\n$")
            << c.name;
    }
}

}  // namespace
