// PNG through libpng: any bit depth but one, any colour type, interlaced or
// not, made grey a row at a time.
#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

#include "scan_reader.h"

namespace {

// What libpng's callbacks leave for the reader: plain data only, as it
// lives across setjmp.
struct png_reading {
    scan_source *source;
    char words[160];      // libpng's first error
    bool over_limit;      // libpng refused the sizes against our limits
};

void read_bytes(png_structp png, png_bytep into, size_t count)
{
    auto *reading = static_cast<png_reading *>(png_get_io_ptr(png));
    if (source_read(*reading->source, into, count) != count)
        png_error(png, "the file ends early");
}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto *reading = static_cast<png_reading *>(png_get_error_ptr(png));
    if (reading->words[0] == '\0')
        std::snprintf(reading->words, sizeof reading->words, "%s", message);
    png_longjmp(png, 1);
}

// Silent: the program prints one line only.  A warning that the sizes pass
// the user limits comes before the error that ends the reading.
void on_warning(png_structp png, png_const_charp message)
{
    auto *reading = static_cast<png_reading *>(png_get_error_ptr(png));
    if (std::strstr(message, "user limit") != nullptr)
        reading->over_limit = true;
}

// The decoding itself, between setjmp and the libpng calls that may jump
// back to it: no object with a destructor lives in this function, and what
// it changes after setjmp lives in the caller (out, row, reading).
bool decode_png(png_structp png, png_infop info, png_reading &reading, scan_file &out,
                std::vector<std::uint16_t> &row, std::string &why)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &reading, read_bytes);
    png_set_user_limits(png, scan_most_side_px, scan_most_side_px);
    // Text and other ancillary chunks are no part of a scan's measure.
    png_set_chunk_malloc_max(png, 1u << 20);
    png_set_chunk_cache_max(png, 128);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    if (depth == 1) {
        why = one_bit_refusal("PNG");
        return false;
    }
    why = size_refusal(width, height);
    if (!why.empty())
        return false;

    png_uint_32 per_metre_across = 0, per_metre_down = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &per_metre_across, &per_metre_down, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        out.dpi_across = dpi_from_metric(per_metre_across, 0.0254);
        out.dpi_down = dpi_from_metric(per_metre_down, 0.0254);
    }

    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    // Sixteen-bit samples come big-endian: in the machine's order for
    // grey_row_16.
    const std::uint16_t probe = 1;
    std::uint8_t first_byte = 0;
    std::memcpy(&first_byte, &probe, 1);
    if (depth == 16 && first_byte == 1)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const int channels = png_get_channels(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;

    const auto across = static_cast<std::int32_t>(width);
    const auto down = static_cast<std::int32_t>(height);
    // Sixteen-bit storage, read as bytes where the samples are 8 bits.
    row.resize(png_get_rowbytes(png, info) / 2 + 1);
    auto *row_bytes = reinterpret_cast<png_bytep>(row.data());
    size_pixels(out.image, static_cast<std::size_t>(across) * static_cast<std::size_t>(down));
    out.image.width = across;
    out.image.height = down;
    for (int pass = 0; pass < passes; ++pass) {
        for (std::int32_t y = 0; y < down; ++y) {
            png_read_row(png, row_bytes, nullptr);
            std::uint8_t *grey = out.image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(across);
            if (passes == 1) {
                if (wide)
                    grey_row_16(row.data(), across, channels, grey);
                else
                    grey_row_8(row_bytes, across, channels, grey);
                continue;
            }
            // An interlaced pass brings some pixels of some rows: only
            // those are new in the row.
            if (!PNG_ROW_IN_INTERLACE_PASS(static_cast<png_uint_32>(y), pass))
                continue;
            std::uint8_t one[1];
            for (std::int32_t x = static_cast<std::int32_t>(PNG_PASS_START_COL(pass)); x < across;
                 x += 1 << PNG_PASS_COL_SHIFT(pass)) {
                const auto at = static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
                if (wide)
                    grey_row_16(row.data() + at, 1, channels, one);
                else
                    grey_row_8(row_bytes + at, 1, channels, one);
                grey[x] = one[0];
            }
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

bool read_png(scan_source &source, scan_file &out, std::string &why)
{
    png_reading reading{};
    reading.source = &source;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "not enough memory to read a PNG";
        return false;
    }
    struct png_owner {
        png_structp png;
        png_infop info;
        ~png_owner() { png_destroy_read_struct(&png, &info, nullptr); }
    } owner{png, info};
    std::vector<std::uint16_t> row;
    if (decode_png(png, info, reading, out, row, why))
        return true;
    // libpng refuses sizes past its limits before telling them: they are
    // in IHDR, the first chunk, at 16.
    std::uint8_t sizes[8];
    if (reading.over_limit && source_seek(source, 16) && source_read(source, sizes, 8) == 8)
        why = size_refusal(png_get_uint_32(sizes), png_get_uint_32(sizes + 4));
    if (why.empty())
        why = corrupt_refusal("PNG", reading.words);
    return false;
}
