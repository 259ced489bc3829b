// The picture as a PNG, through libpng, in memory: 8-bit RGB, and nothing
// that changes from run to run (no time chunk; libpng's defaults fixed).
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "picture.h"

namespace {

// What libpng's callbacks leave for the writer: plain data only, as it
// lives across setjmp.
struct png_writing {
    std::vector<std::uint8_t> *bytes;
    char words[160];  // libpng's first error
};

void write_bytes(png_structp png, png_bytep data, size_t count)
{
    auto *writing = static_cast<png_writing *>(png_get_io_ptr(png));
    writing->bytes->insert(writing->bytes->end(), data, data + count);
}

void flush_bytes(png_structp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    auto *writing = static_cast<png_writing *>(png_get_error_ptr(png));
    if (writing->words[0] == '\0')
        std::snprintf(writing->words, sizeof writing->words, "%s", message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// The encoding, between setjmp and the libpng calls that may jump back to
// it: no object with a destructor lives here.
bool encode(png_structp png, png_infop info, png_writing &writing, const rgb_picture &picture)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &writing, write_bytes, flush_bytes);
    png_set_compression_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < picture.height; y++)
        png_write_row(png, picture.rgb.data() + 3 * static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool png_of_picture(const rgb_picture &picture, std::vector<std::uint8_t> &bytes, std::string &why)
{
    bytes.clear();
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgb.size() != 3 * static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        why = "an empty picture";
        return false;
    }
    png_writing writing{};
    writing.bytes = &bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, on_error, on_warning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        why = "not enough memory to write a PNG";
        return false;
    }
    struct png_owner {
        png_structp png;
        png_infop info;
        ~png_owner() { png_destroy_write_struct(&png, &info); }
    } owner{png, info};
    if (encode(png, info, writing, picture))
        return true;
    bytes.clear();
    why = writing.words[0] != '\0' ? writing.words : "libpng failed";
    return false;
}
