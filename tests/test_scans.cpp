// Reading scans: small pictures written by libpng, libjpeg and libtiff
// themselves (and PNM by hand), in each depth and colour type, read back
// through the file and from memory; and hostile files, each refused with
// one line.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <png.h>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include "scans.h"
#include "test_support.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// A picture to write: channels samples a pixel (1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA), each 0 to most.  Its width is not its height and its
// samples change differently across and down, so that a flip or a swap of
// across and down shows; 16-bit samples have high and low bytes unlike,
// so that a wrong byte order shows; red, green and blue differ, so that a
// wrong grey shows.
struct picture {
    // Pixels across; samples holds width * height * channels values, row by row from the top, with
    // a pixel's channels next to each other.
    int width;
    int height;
    int channels;
    std::uint32_t most;
    std::vector<std::uint32_t> samples;

    // The row and column are joined before the channels are counted: in a picture 37 wide of 3
    // channels, at(2, 1, 1) is sample (37 + 2) * 3 + 1 = 118. Nothing checks the range, so callers
    // keep x, y and c within the picture.
    std::uint32_t at(int x, int y, int c) const
    {
        return samples[static_cast<std::size_t>((y * width + x) * channels + c)];
    }
};

// Each sample is a fixed sum of x, y and c taken modulo most + 1, so the same arguments give the
// same picture. With most 255 a step across adds 3, a step down takes away 11 and the next channel
// adds 43, all modulo 256. With most 1 the picture is a chequerboard. The steep jumps suit
// lossless formats; JPEG needs make_smooth_picture.
picture make_picture(int channels, std::uint32_t most, int width = 37, int height = 21)
{
    picture made{width, height, channels, most, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                made.samples.push_back(static_cast<std::uint32_t>(x * 4099 + y * 9973 + c * 20011 + 123) % (most + 1));
    return made;
}

// A picture that JPEG keeps within a few levels: smooth, and still unlike
// across and down and in each colour.
picture make_smooth_picture(int channels)
{
    picture made{37, 21, channels, 255, {}};
    for (int y = 0; y < made.height; ++y)
        for (int x = 0; x < made.width; ++x) {
            // The slopes keep each colour within a byte at 37 x 21 without clipping: red runs from
            // 10 to 254, green from 240 down to 52, blue from 40 to 232. A larger picture or a
            // steeper slope would pass 255 or fall below 0. A picture of one channel takes the red
            // ramp alone.
            const int rgb[3] = {10 + 4 * x + 5 * y, 240 - 3 * x - 4 * y, 40 + 2 * x + 6 * y};
            for (int c = 0; c < channels; ++c)
                made.samples.push_back(static_cast<std::uint32_t>(rgb[c]));
        }
    return made;
}

// The grey that the reader promises: luma (0.299, 0.587, 0.114) of the
// colour, or the grey sample, over most, as 0 to 255 rounded half up.
std::vector<std::uint8_t> expected_grey(const picture &from)
{
    std::vector<std::uint8_t> grey;
    for (int y = 0; y < from.height; ++y)
        for (int x = 0; x < from.width; ++x) {
            // From three channels on, the first three are weighed; a fourth, or the second of a
            // grey and alpha picture, is alpha and is left out, so the reader must ignore it too.
            const double level = from.channels >= 3
                                     ? (299.0 * from.at(x, y, 0) + 587.0 * from.at(x, y, 1) + 114.0 * from.at(x, y, 2)) / 1000.0
                                     : from.at(x, y, 0);
            // Scaling comes before the one rounding, so 16-bit samples are not cut to 8 bits
            // first. A sample of 500 with most 1000 gives 127.5, and adding 0.5 and taking the
            // floor makes it 128; 7 of 15 gives 119 exactly.
            grey.push_back(static_cast<std::uint8_t>(std::floor(level * 255.0 / from.most + 0.5)));
        }
    return grey;
}

// "" where got is expected within tolerance, or where it first is not.
std::string first_difference(const std::vector<std::uint8_t> &expected, const grey_image &got, int width,
                             int tolerance)
{
    // The sizes are compared first, as the loop below indexes got by the expected picture's
    // length.
    if (got.pixels.size() != expected.size())
        return "the picture has " + std::to_string(got.pixels.size()) + " pixels, not " + std::to_string(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::abs(int{got.pixels[i]} - int{expected[i]}) > tolerance)
            return "at (" + std::to_string(i % static_cast<std::size_t>(width)) + ", " +
                   std::to_string(i / static_cast<std::size_t>(width)) + ") grey " + std::to_string(got.pixels[i]) +
                   ", not " + std::to_string(expected[i]);
    return "";
}

bytes file_bytes(const std::string &path)
{
    const std::string text = read_file(path);
    return bytes(text.begin(), text.end());
}

void write_bytes(const std::string &path, const bytes &content)
{
    // The stream is a temporary, closed at the end of this statement, so the whole content is in
    // the file before a caller opens it for reading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(content.data()),
                                                 static_cast<std::streamsize>(content.size()));
}

// --- writers -------------------------------------------------------------------

struct png_options {
    // One of libpng's PNG_COLOR_TYPE constants; it must agree with the picture's channels, and the
    // palette type needs three, since the colours are collected from triples.
    int colour_type;
    int depth;
    bool interlaced = false;
    // Pixels a metre, the unit of the pHYs chunk. With 0 across, no such chunk is written, and the
    // tests then expect 0 dpi.
    png_uint_32 per_metre_across = 0, per_metre_down = 0;
};

// libpng calls this with the next piece of the file as often as it likes; the pieces arrive in
// order, so appending them builds the file. The destination is the pointer given to
// png_set_write_fn.
void append_png(png_structp png, png_bytep data, size_t size)
{
    auto *into = static_cast<bytes *>(png_get_io_ptr(png));
    into->insert(into->end(), data, data + size);
}

// The palette case's colours: at most 64, so that any picture has a
// palette.
picture quantised(picture from)
{
    // Only the top two bits of a sample survive, and a fixed 0x20 is put below them, so each is
    // 0x20, 0x60, 0xa0 or 0xe0: 0x7b becomes 0x60. Four levels in three colours make the 64.
    for (auto &sample : from.samples)
        sample = (sample & 0xc0) | 0x20;
    return from;
}

// Encodes in memory in libpng's order: palette gathered, header chunks set, info written, then all
// rows and the end. A failure is recorded in the test and gives an empty file, which check_read
// stops at.
bytes png_of(const picture &from, const png_options &options)
{
    bytes written;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(from.height));
    // Given no error handlers of its own, libpng reports an error by jumping back here, where
    // setjmp then returns nonzero; the write structures are freed on that way out as well.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the picture";
        return {};
    }
    png_set_write_fn(png, &written, append_png, nullptr);
    if (options.colour_type == PNG_COLOR_TYPE_PALETTE) {
        // The palette is gathered in order of first appearance, by a plain search that is quick
        // enough for at most 64 colours. The step of 3 takes for granted a picture of exactly
        // three channels.
        for (std::size_t i = 0; i < from.samples.size(); i += 3) {
            const png_color colour{static_cast<png_byte>(from.samples[i]), static_cast<png_byte>(from.samples[i + 1]),
                                   static_cast<png_byte>(from.samples[i + 2])};
            bool known = false;
            for (const auto &entry : palette)
                known = known || (entry.red == colour.red && entry.green == colour.green && entry.blue == colour.blue);
            if (!known)
                palette.push_back(colour);
        }
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(from.width), static_cast<png_uint_32>(from.height), options.depth,
                 options.colour_type, options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The resolution goes in before png_write_info, which writes the chunks that stand ahead of
    // the pixels; set later, it would miss its place.
    if (options.per_metre_across != 0)
        png_set_pHYs(png, info, options.per_metre_across, options.per_metre_down, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    // The rows built below hold one sample or palette index a byte at every depth under 8. With
    // packing on, libpng squeezes them to the file's depth, so a 4-bit picture needs no bit
    // handling here.
    if (options.depth < 8)
        png_set_packing(png);
    for (int y = 0; y < from.height; ++y) {
        auto &row = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < from.width; ++x) {
            if (options.colour_type == PNG_COLOR_TYPE_PALETTE) {
                std::size_t index = 0;
                // No end test is needed: the palette was gathered from these same samples, so each
                // pixel's colour is in it. Changing the samples between the two steps would run
                // this past the end.
                while (palette[index].red != from.at(x, y, 0) || palette[index].green != from.at(x, y, 1) ||
                       palette[index].blue != from.at(x, y, 2))
                    ++index;
                row.push_back(static_cast<png_byte>(index));
                continue;
            }
            for (int c = 0; c < from.channels; ++c) {
                // PNG stores 16-bit samples high byte first, and libpng takes rows in that order
                // unless told to swap. A sample of 4222, 0x107e, goes in as 0x10 and then 0x7e.
                if (options.depth == 16)
                    row.push_back(static_cast<png_byte>(from.at(x, y, c) >> 8));
                row.push_back(static_cast<png_byte>(from.at(x, y, c) & 0xff));
            }
        }
    }
    std::vector<png_bytep> pointers;
    for (auto &row : rows)
        pointers.push_back(row.data());
    // Handing over the whole picture lets libpng make the seven passes of an interlaced file
    // itself; this is why all rows are kept rather than written one at a time.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return written;
}

struct jpeg_options {
    bool progressive = false;
    // Where false, the JFIF header is left out altogether, and the density fields below do not
    // reach the file.
    bool jfif = true;
    int density_unit = 0;  // JFIF's: 0 an aspect ratio only, 1 dpi, 2 dots a cm
    int density_across = 1, density_down = 1;
    bytes exif;  // an APP1 block, written where not empty
    // Writes four components from a picture of fewer channels by going round its channels again,
    // which is enough for a file that is only to be refused.
    bool cmyk = false;
};

// A PNG of no pixels whose header says width x height, crafted, as
// libpng writes no such file: IHDR, an empty IDAT, IEND, each with its CRC.
bytes png_header_of(std::uint32_t width, std::uint32_t height)
{
    bytes made = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Appends a 32-bit number high byte first, the order of PNG's lengths, sizes and checksums.
    const auto put = [&](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            made.push_back(static_cast<std::uint8_t>(value >> shift));
    };
    const auto chunk = [&](const char *type, const bytes &data) {
        put(static_cast<std::uint32_t>(data.size()));
        // A chunk's length counts its data only, while its CRC covers the type and the data but
        // not the length. So the start is marked after the length is written, and the CRC is taken
        // from there to the end.
        const std::size_t start = made.size();
        made.insert(made.end(), type, type + 4);
        made.insert(made.end(), data.begin(), data.end());
        put(static_cast<std::uint32_t>(crc32(0, made.data() + start, static_cast<uInt>(made.size() - start))));
    };
    bytes header;
    // The sides go into a vector of their own, not through put, because IHDR's length must be
    // known before its data is appended: 4 + 4 + 5 = 13 bytes.
    for (const std::uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(side >> shift));
    header.insert(header.end(), {8, 0, 0, 0, 0});  // 8-bit grey, not interlaced
    chunk("IHDR", header);
    chunk("IDAT", {});
    chunk("IEND", {});
    return made;
}

// Two colours, black and white.
picture two_colours()
{
    picture made = make_picture(3, 1);
    // Green and blue copy red, which is 0 or 1, so only two different triples are left. The
    // palette that png_of gathers then has two entries, and every index fits in a single bit.
    for (std::size_t i = 0; i < made.samples.size(); i += 3)
        made.samples[i + 1] = made.samples[i + 2] = made.samples[i];
    return made;
}

bytes jpeg_of(const picture &from, const jpeg_options &options)
{
    jpeg_compress_struct jpeg;
    jpeg_error_mgr errors;
    // The error handler is set before jpeg_create_compress, which may already need it. The
    // standard one ends the process on an error, so a failed write stops the test program and is
    // not returned.
    jpeg.err = jpeg_std_error(&errors);
    jpeg_create_compress(&jpeg);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer with malloc and enlarges it as needed; the final pointer and
    // size are valid after jpeg_finish_compress, and freeing it is left to the caller.
    jpeg_mem_dest(&jpeg, &buffer, &size);
    jpeg.image_width = static_cast<JDIMENSION>(from.width);
    jpeg.image_height = static_cast<JDIMENSION>(from.height);
    jpeg.input_components = options.cmyk ? 4 : from.channels;
    jpeg.in_color_space = options.cmyk ? JCS_CMYK : from.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on the input colour space and component count set above, and they
    // overwrite the quality, sampling, JFIF and density settings, so all of those have to follow.
    jpeg_set_defaults(&jpeg);
    // At quality 100 every quantiser is 1, so what is lost comes from rounding alone. That is what
    // lets the tests ask for agreement within 2 grey levels.
    jpeg_set_quality(&jpeg, 100, TRUE);
    // Every component is kept at full resolution. By default libjpeg would halve the colour planes
    // across and down, and the averaged colours would stray from the expected grey.
    for (int c = 0; c < jpeg.num_components; ++c)
        jpeg.comp_info[c].h_samp_factor = jpeg.comp_info[c].v_samp_factor = 1;
    if (options.progressive)
        jpeg_simple_progression(&jpeg);
    jpeg.write_JFIF_header = options.jfif ? TRUE : FALSE;
    jpeg.density_unit = static_cast<UINT8>(options.density_unit);
    jpeg.X_density = static_cast<UINT16>(options.density_across);
    jpeg.Y_density = static_cast<UINT16>(options.density_down);
    jpeg_start_compress(&jpeg, TRUE);
    // A marker may be written only after jpeg_start_compress and before the first row, which
    // places the EXIF block ahead of the picture data.
    if (!options.exif.empty())
        jpeg_write_marker(&jpeg, JPEG_APP0 + 1, options.exif.data(), static_cast<unsigned>(options.exif.size()));
    std::vector<JSAMPLE> row(static_cast<std::size_t>(from.width * jpeg.input_components));
    for (int y = 0; y < from.height; ++y) {
        for (int x = 0; x < from.width; ++x)
            for (int c = 0; c < jpeg.input_components; ++c)
                row[static_cast<std::size_t>(x * jpeg.input_components + c)] =
                    static_cast<JSAMPLE>(from.at(x, y, c % from.channels));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    // The bytes are copied out before the buffer is freed; destroying the compressor does not free
    // memory that jpeg_mem_dest handed over.
    bytes written(buffer, buffer + size);
    jpeg_destroy_compress(&jpeg);
    std::free(buffer);
    return written;
}

// An EXIF block whose first directory gives XResolution and YResolution
// as fractions, and ResolutionUnit, in either byte order.
bytes exif_of(bool big_endian, std::uint32_t across_over, std::uint32_t across_under, std::uint32_t down_over,
              std::uint32_t down_under, std::uint16_t unit)
{
    // These six bytes introduce the block. The TIFF structure starts after them, and its offsets
    // count from there, so offset 50 is byte 56 of the block.
    bytes block = {'E', 'x', 'i', 'f', 0, 0};
    const auto put = [&](std::uint32_t value, int size) {
        // Writes the low size bytes of the value in the chosen order: 300 in two bytes is 01 2c
        // for big-endian and 2c 01 for little-endian.
        for (int i = 0; i < size; ++i)
            block.push_back(static_cast<std::uint8_t>(value >> (8 * (big_endian ? size - 1 - i : i))));
    };
    block.push_back(big_endian ? 'M' : 'I');
    block.push_back(big_endian ? 'M' : 'I');
    put(42, 2);
    // The first directory follows the 8-byte header at once. It takes 2 bytes of count, 3 * 12 of
    // entries and 4 for the next directory, ending at 8 + 42 = 50, where the first fraction lies;
    // a further entry would move both fractions by 12.
    put(8, 4);
    // Three entries, then the next directory's place (none), then the two
    // fractions at 50 and 58.
    put(3, 2);
    put(0x011a, 2), put(5, 2), put(1, 4), put(50, 4);
    put(0x011b, 2), put(5, 2), put(1, 4), put(58, 4);
    // A 16-bit value sits in the first two bytes of its four-byte field in either byte order, so
    // the padding always follows it. Written as one 32-bit number, it would land in the wrong half
    // of a big-endian file.
    put(0x0128, 2), put(3, 2), put(1, 4), put(unit, 2), put(0, 2);
    put(0, 4);
    put(across_over, 4), put(across_under, 4), put(down_over, 4), put(down_under, 4);
    return block;
}

struct tiff_options {
    std::uint16_t compression = COMPRESSION_NONE;
    // Any negative value leaves the choice to write_tiff_page, which goes by the number of
    // channels.
    int photometric = -1;  // MinIsBlack for grey, RGB for colour
    bool big_endian = false;
    bool tiled = false;
    // With 0 across, none of the three resolution tags is written, whatever the other two fields
    // say.
    float dpi_across = 0, dpi_down = 0;
    std::uint16_t unit = RESUNIT_INCH;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    // Borrowed, not owned: the picture must live until tiff_of has run, which may be later than
    // the options are made, since the cases hold their writers as functions. It is written with
    // the same options as the first page.
    const picture *second_page = nullptr;
};

// Writes one page into the open file: the tags first, since libtiff fixes the layout of the data
// when the first tile or row is written, then the pixels, then the directory that closes the page.
void write_tiff_page(TIFF *tiff, const picture &from, const tiff_options &options)
{
    // The depth follows from the largest value: 65535 gives 16 bits, 255 gives 8 and 1 gives a
    // one-bit picture. Any other value up to 255 is stored in 8 bits unscaled.
    const int bits = from.most > 255 ? 16 : from.most == 1 ? 1 : 8;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, from.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, from.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, from.channels);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, options.sample_format);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, options.compression);
    const int photometric = options.photometric >= 0 ? options.photometric
                            : from.channels >= 3     ? PHOTOMETRIC_RGB
                                                     : PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    // Samples beyond what the photometric kind accounts for have to be declared, and the last of
    // two or four is marked as alpha not multiplied into the colours.
    if (from.channels == 2 || from.channels == 4) {
        const std::uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha);
    }
    if (photometric == PHOTOMETRIC_PALETTE) {
        // One entry for each value of an 8-bit sample, 256 in all, which is the length libtiff
        // reads for that depth; a palette picture of 16 bits would need 65536.
        std::vector<std::uint16_t> map(256, 0);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    }
    // The quality and colour mode are tags of libtiff's JPEG codec, known to it only once the
    // compression has been set, so this has to come after that.
    if (options.compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
        if (photometric == PHOTOMETRIC_YCBCR) {
            TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
            // Lets the rows be handed over as RGB, with the codec turning them into YCbCr as it
            // compresses. Without it the packed RGB samples would be stored as though they were
            // YCbCr.
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
    }
    if (options.dpi_across > 0) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, options.dpi_across);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, options.dpi_down);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, options.unit);
    }
    // One pixel's samples, packed as the file has them.
    const auto pack = [&](int x, int y, std::vector<std::uint8_t> &into, std::size_t at) {
        // The meaning of at depends on the depth: a byte offset into the buffer for 8 and 16 bits,
        // but a pixel's number in the row for one bit, where a pixel has no byte of its own.
        for (int c = 0; c < from.channels; ++c) {
            const std::uint32_t sample = from.at(x, y, c);
            if (bits == 16) {
                const auto wide = static_cast<std::uint16_t>(sample);
                // Copied in the machine's own byte order; libtiff swaps it where the file's order
                // differs, so swapping here too would undo that.
                std::memcpy(&into[at + static_cast<std::size_t>(c) * 2], &wide, 2);
            } else if (bits == 8) {
                into[at + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(sample);
            } else if (sample != 0) {
                // The leftmost pixel is the highest bit: pixel 10 is bit 0x20 of byte 1. Bits are
                // only ever set, so the buffer must be cleared before each row.
                into[at / 8] = static_cast<std::uint8_t>(into[at / 8] | (0x80 >> (at % 8)));
            }
        }
    };
    // For a one-bit picture this is 1 / 8 = 0, so the tiled branch, which places pixels by it,
    // serves 8 and 16 bits only; the row branch passes x itself instead.
    const std::size_t pixel_bytes = static_cast<std::size_t>(from.channels * bits / 8);
    if (options.tiled) {
        // TIFF asks for tile sides that are multiples of 16. A picture of 37 x 21 then takes three
        // tiles across and two down, and those at the right and bottom edges are partly filled.
        const int side = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(side * side) * pixel_bytes);
        for (int top = 0; top < from.height; top += side)
            for (int left = 0; left < from.width; left += side) {
                // Tiles are written at full size even where the picture ends inside them; clearing
                // keeps the last tile's pixels out of that padding.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = top; y < std::min(top + side, from.height); ++y)
                    for (int x = left; x < std::min(left + side, from.width); ++x)
                        pack(x, y, tile, static_cast<std::size_t>((y - top) * side + (x - left)) * pixel_bytes);
                TIFFWriteTile(tiff, tile.data(), static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top), 0, 0);
            }
    } else {
        // JPEG codes blocks of 8 rows, so its strips must hold a multiple of 8. Other files get 4
        // rows, which cuts 21 rows into six strips, the last of one row, so the reader has to join
        // strips and meet a short one.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, options.compression == COMPRESSION_JPEG ? 8 : 4);
        // Rounded up to whole bytes: 37 one-bit pixels need (37 + 7) / 8 = 5.
        std::vector<std::uint8_t> row(static_cast<std::size_t>((from.width * from.channels * bits + 7) / 8));
        for (int y = 0; y < from.height; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (int x = 0; x < from.width; ++x)
                pack(x, y, row, bits == 1 ? static_cast<std::size_t>(x) : static_cast<std::size_t>(x) * pixel_bytes);
            TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0);
        }
    }
    // Ends the page, so that fields set afterwards belong to a new one; this is what makes the
    // second page possible.
    TIFFWriteDirectory(tiff);
}

bytes tiff_of(const picture &from, const tiff_options &options)
{
    const std::string path = scratch_path("written.tif");
    // The letter after w is the byte order here, b for big-endian and l for little-endian; it does
    // not mean binary as it does for fopen.
    TIFF *tiff = TIFFOpen(path.c_str(), options.big_endian ? "wb" : "wl");
    if (tiff == nullptr) {
        ADD_FAILURE() << "libtiff could not open " << path;
        return {};
    }
    write_tiff_page(tiff, from, options);
    if (options.second_page != nullptr)
        write_tiff_page(tiff, *options.second_page, options);
    // Closing writes out whatever libtiff still holds, so the file is read back only after it.
    TIFFClose(tiff);
    bytes written = file_bytes(path);
    std::remove(path.c_str());
    return written;
}

bytes pnm_of(const picture &from, bool plain)
{
    // Grey is 2 and RGB is 3 in the plain form, and the raw form adds 3: raw RGB gives P6.
    // Pictures with alpha have no kind here.
    const char kind = static_cast<char>('0' + (from.channels == 3 ? 3 : 2) + (plain ? 0 : 3));
    std::string text = std::string("P") + kind + "\n# a comment\n" + std::to_string(from.width) + " " +
                       std::to_string(from.height) + "\n" + std::to_string(from.most) + "\n";
    for (const std::uint32_t sample : from.samples) {
        if (plain) {
            text += std::to_string(sample) + " ";
        } else {
            // A largest value above 255 makes every raw sample two bytes, high byte first, even
            // where the sample itself would fit in one.
            if (from.most > 255)
                text += static_cast<char>(sample >> 8);
            text += static_cast<char>(sample & 0xff);
        }
    }
    return bytes(text.begin(), text.end());
}

// --- pictures that are read ----------------------------------------------------------------

struct readable_case {
    const char *name;
    // Called only when the case is checked, so a failing writer is reported under that case's
    // name.
    std::function<bytes()> write;
    picture written;
    const char *format;
    int tolerance;  // grey levels: 0 for the lossless formats
    // 0 where the file gives no resolution that can be used.
    double dpi_across, dpi_down;
    bool inverted = false;  // 0 is white in the file
};

// A whole number of dots per inch, as a scanner is set to, comes back
// exactly, even from a file that states it per metre or per centimetre: a
// 200 dpi scan read as 199.99996 would fall below the least resolution.
void expect_dpi(double got, double expected)
{
    // 11811 pixels a metre is 299.9994 dpi by plain arithmetic, and 300 is demanded of it, with no
    // tolerance. 0 counts as whole too, so a missing resolution must come back as exactly 0. Only
    // a fraction such as 599.948 is compared loosely.
    if (expected == std::floor(expected))
        EXPECT_EQ(got, expected);
    else
        EXPECT_NEAR(got, expected, 0.01);
}

// Reads content through the file and from memory, and checks each against
// the case.
void check_read(const readable_case &row)
{
    SCOPED_TRACE(row.name);
    const bytes content = row.write();
    ASSERT_FALSE(content.empty());
    const std::string path = scratch_path(std::string("scan_") + row.name);
    write_bytes(path, content);
    std::vector<std::uint8_t> expected = expected_grey(row.written);
    // The inversion is done on the finished 8-bit grey, where it is exact: a stored 0 is expected
    // as 255.
    if (row.inverted)
        for (auto &grey : expected)
            grey = static_cast<std::uint8_t>(255 - grey);
    for (const bool from_file : {true, false}) {
        SCOPED_TRACE(from_file ? "from the file" : "from memory");
        scan_file scan;
        std::string why;
        const bool read = from_file ? read_scan(path, scan, why) : read_scan_bytes(content.data(), content.size(), scan, why);
        ASSERT_TRUE(read) << why;
        EXPECT_STREQ(scan.format, row.format);
        EXPECT_EQ(scan.image.width, row.written.width);
        EXPECT_EQ(scan.image.height, row.written.height);
        EXPECT_EQ(first_difference(expected, scan.image, row.written.width, row.tolerance), "");
        expect_dpi(scan.dpi_across, row.dpi_across);
        expect_dpi(scan.dpi_down, row.dpi_down);
    }
    std::remove(path.c_str());
}

// 7874, 11811 and 23622 pixels a metre: 200, 300 and 600 dpi, to 0.001.
const png_uint_32 ppm_200 = 7874, ppm_300 = 11811, ppm_600 = 23622;

TEST(ReadScan, ReadsEachPngDepthAndColourType)
{
    const picture grey8 = make_picture(1, 255), grey16 = make_picture(1, 65535), grey4 = make_picture(1, 15);
    const picture grey_alpha8 = make_picture(2, 255), grey_alpha16 = make_picture(2, 65535);
    const picture rgb8 = make_picture(3, 255), rgb16 = make_picture(3, 65535);
    const picture rgba8 = make_picture(4, 255), rgba16 = make_picture(4, 65535);
    const picture few_colours = quantised(rgb8);
    // The inner function captures by value, so each case keeps its own copy of the picture and
    // options and can encode them after this call has returned.
    const auto png = [](const picture &from, png_options options) { return [=] { return png_of(from, options); }; };
    const readable_case cases[] = {
        {"grey 8", png(grey8, {PNG_COLOR_TYPE_GRAY, 8, false, ppm_300, ppm_600}), grey8, "PNG", 0, 300, 600},
        {"grey 16", png(grey16, {PNG_COLOR_TYPE_GRAY, 16, false, ppm_600, ppm_300}), grey16, "PNG", 0, 600, 300},
        {"grey 8 at 200 dpi", png(grey8, {PNG_COLOR_TYPE_GRAY, 8, false, ppm_200, ppm_200}), grey8, "PNG", 0, 200, 200},
        {"grey 4", png(grey4, {PNG_COLOR_TYPE_GRAY, 4}), grey4, "PNG", 0, 0, 0},
        {"grey and alpha 8", png(grey_alpha8, {PNG_COLOR_TYPE_GRAY_ALPHA, 8}), grey_alpha8, "PNG", 0, 0, 0},
        {"grey and alpha 16", png(grey_alpha16, {PNG_COLOR_TYPE_GRAY_ALPHA, 16}), grey_alpha16, "PNG", 0, 0, 0},
        {"RGB 8", png(rgb8, {PNG_COLOR_TYPE_RGB, 8, false, ppm_300, ppm_600}), rgb8, "PNG", 0, 300, 600},
        {"RGB 16", png(rgb16, {PNG_COLOR_TYPE_RGB, 16, false, ppm_300, ppm_600}), rgb16, "PNG", 0, 300, 600},
        {"RGBA 8", png(rgba8, {PNG_COLOR_TYPE_RGB_ALPHA, 8}), rgba8, "PNG", 0, 0, 0},
        {"RGBA 16", png(rgba16, {PNG_COLOR_TYPE_RGB_ALPHA, 16}), rgba16, "PNG", 0, 0, 0},
        {"palette", png(few_colours, {PNG_COLOR_TYPE_PALETTE, 8}), few_colours, "PNG", 0, 0, 0},
        {"interlaced RGB 8", png(rgb8, {PNG_COLOR_TYPE_RGB, 8, true}), rgb8, "PNG", 0, 0, 0},
        {"interlaced grey 16", png(grey16, {PNG_COLOR_TYPE_GRAY, 16, true}), grey16, "PNG", 0, 0, 0},
    };
    for (const auto &row : cases)
        check_read(row);
}

TEST(ReadScan, ReadsJpegGreyAndColourBaselineAndProgressive)
{
    const picture grey = make_smooth_picture(1), colour = make_smooth_picture(3);
    const auto jpeg = [](const picture &from, jpeg_options options) { return [=] { return jpeg_of(from, options); }; };
    jpeg_options dpi;
    dpi.density_unit = 1, dpi.density_across = 300, dpi.density_down = 600;
    jpeg_options progressive = dpi;
    progressive.progressive = true;
    const readable_case cases[] = {
        {"grey baseline", jpeg(grey, dpi), grey, "JPEG", 2, 300, 600},
        {"colour baseline", jpeg(colour, dpi), colour, "JPEG", 2, 300, 600},
        {"grey progressive", jpeg(grey, progressive), grey, "JPEG", 2, 300, 600},
        {"colour progressive", jpeg(colour, progressive), colour, "JPEG", 2, 300, 600},
    };
    for (const auto &row : cases)
        check_read(row);
}

// JPEG's resolution: JFIF's density where it gives one, else EXIF's.
TEST(ReadScan, TakesJpegResolutionFromJfifElseExif)
{
    struct resolution_case {
        const char *name;
        jpeg_options options;
        double across, down;
    };
    const auto jfif = [](int unit, int across, int down) {
        jpeg_options options;
        options.density_unit = unit, options.density_across = across, options.density_down = down;
        return options;
    };
    const auto exif = [](bool jfif_too, bytes block) {
        jpeg_options options;
        options.jfif = jfif_too;
        options.exif = std::move(block);
        return options;
    };
    // Keeps the 6 introducing bytes and 49 of the TIFF part. All three entries survive, but both
    // fractions, from offset 50 on, are gone.
    bytes cut_short = exif_of(true, 300, 1, 600, 1, 2);
    cut_short.resize(55);
    bytes pointing_out = exif_of(false, 300, 1, 600, 1, 2);
    // Past the introduction, the header, the count and the entry's tag, type and count: byte 24 is
    // the lowest byte of XResolution's offset in little-endian order. The offset turns from 50
    // into 240, beyond the 66 bytes there are.
    pointing_out[6 + 8 + 2 + 8] = 0xf0;  // XResolution's fraction far past the end
    // Whole dots a centimetre are taken as rounded: 118 is 299.72 dpi, but 300 dpi is 118.11 a
    // centimetre, which rounds to 118, so 300 is expected. The fraction 2362/10 is not whole and
    // stays 236.2 * 2.54 = 599.948.
    const resolution_case cases[] = {
        {"JFIF dots an inch", jfif(1, 300, 600), 300, 600},
        {"JFIF dots a centimetre: the whole dpi that rounds to them", jfif(2, 118, 236), 300, 600},
        {"JFIF an aspect ratio only", jfif(0, 1, 2), 0, 0},
        {"EXIF after JFIF's aspect ratio, big-endian", exif(true, exif_of(true, 600, 1, 1200, 2, 2)), 600, 600},
        {"EXIF without JFIF, little-endian, centimetres", exif(false, exif_of(false, 2362, 10, 4724, 20, 3)), 599.948, 599.948},
        {"EXIF of whole dots a centimetre", exif(false, exif_of(false, 236, 1, 118, 1, 3)), 600, 300},
        {"EXIF of unit none", exif(false, exif_of(false, 300, 1, 600, 1, 1)), 0, 0},
        {"EXIF across and down apart", exif(false, exif_of(false, 300, 1, 600, 1, 2)), 300, 600},
        {"EXIF cut short", exif(false, cut_short), 0, 0},
        {"EXIF pointing past its end", exif(false, pointing_out), 0, 0},
        {"JFIF dots an inch before EXIF", [&] { auto o = jfif(1, 150, 75); o.exif = exif_of(false, 300, 1, 600, 1, 2); return o; }(), 150, 75},
    };
    const picture grey = make_smooth_picture(1);
    for (const auto &row : cases) {
        SCOPED_TRACE(row.name);
        const bytes content = jpeg_of(grey, row.options);
        scan_file scan;
        std::string why;
        ASSERT_TRUE(read_scan_bytes(content.data(), content.size(), scan, why)) << why;
        expect_dpi(scan.dpi_across, row.across);
        expect_dpi(scan.dpi_down, row.down);
    }
}

TEST(ReadScan, ReadsTiffAsScannersWriteIt)
{
    const picture grey8 = make_picture(1, 255), grey16 = make_picture(1, 65535);
    const picture rgb8 = make_picture(3, 255), rgb16 = make_picture(3, 65535), rgba8 = make_picture(4, 255);
    const picture smooth = make_smooth_picture(3);
    const auto tiff = [](const picture &from, tiff_options options) { return [=] { return tiff_of(from, options); }; };
    const auto with = [](std::uint16_t compression, bool big_endian, bool tiled) {
        tiff_options options;
        options.compression = compression, options.big_endian = big_endian, options.tiled = tiled;
        options.dpi_across = 300, options.dpi_down = 600;
        return options;
    };
    tiff_options centimetres = with(COMPRESSION_NONE, false, false);
    // 118.11 * 2.54 = 299.9994 and 236.22 * 2.54 = 599.9988; these are the values expected below,
    // within 0.01 and not rounded to whole dpi.
    centimetres.dpi_across = 118.11f, centimetres.dpi_down = 236.22f, centimetres.unit = RESUNIT_CENTIMETER;
    tiff_options unit_none = with(COMPRESSION_NONE, false, false);
    unit_none.unit = RESUNIT_NONE;
    tiff_options white_is_0 = with(COMPRESSION_LZW, false, false);
    white_is_0.photometric = PHOTOMETRIC_MINISWHITE;
    tiff_options jpeg_ycbcr = with(COMPRESSION_JPEG, false, false);
    jpeg_ycbcr.photometric = PHOTOMETRIC_YCBCR;
    tiff_options two_pages = with(COMPRESSION_NONE, false, false);
    // The sides are swapped, so the second page has as many pixels as the first, 777; it is the
    // width and height checks that tell the two apart.
    const picture other = make_picture(1, 255, 21, 37);
    two_pages.second_page = &other;
    readable_case cases[] = {
        {"grey 8 uncompressed", tiff(grey8, with(COMPRESSION_NONE, false, false)), grey8, "TIFF", 0, 300, 600},
        {"grey 16 LZW big-endian", tiff(grey16, with(COMPRESSION_LZW, true, false)), grey16, "TIFF", 0, 300, 600},
        {"grey 16 Deflate little-endian", tiff(grey16, with(COMPRESSION_ADOBE_DEFLATE, false, false)), grey16, "TIFF", 0, 300, 600},
        {"RGB 8 PackBits", tiff(rgb8, with(COMPRESSION_PACKBITS, false, false)), rgb8, "TIFF", 0, 300, 600},
        {"RGB 16 Deflate big-endian", tiff(rgb16, with(COMPRESSION_ADOBE_DEFLATE, true, false)), rgb16, "TIFF", 0, 300, 600},
        {"RGBA 8 uncompressed", tiff(rgba8, with(COMPRESSION_NONE, false, false)), rgba8, "TIFF", 0, 300, 600},
        {"grey 8 tiled", tiff(grey8, with(COMPRESSION_NONE, false, true)), grey8, "TIFF", 0, 300, 600},
        {"RGB 16 tiled LZW big-endian", tiff(rgb16, with(COMPRESSION_LZW, true, true)), rgb16, "TIFF", 0, 300, 600},
        {"grey 8 white is 0", tiff(grey8, white_is_0), grey8, "TIFF", 0, 300, 600, true},
        {"JPEG in TIFF, YCbCr", tiff(smooth, jpeg_ycbcr), smooth, "TIFF", 3, 300, 600},
        {"resolution in centimetres", tiff(grey8, centimetres), grey8, "TIFF", 0, 299.9994, 599.9988},
        {"resolution of unit none", tiff(grey8, unit_none), grey8, "TIFF", 0, 0, 0},
        {"the first of two pages", tiff(grey8, two_pages), grey8, "TIFF", 0, 300, 600},
    };
    for (const auto &row : cases)
        check_read(row);
}

TEST(ReadScan, ReadsPnmAsScanimageWritesIt)
{
    // A largest value of 1000 is neither 255 nor 65535, so a reader that merely dropped low bits
    // instead of scaling by the stated maximum would give the wrong grey.
    const picture grey8 = make_picture(1, 255), grey16 = make_picture(1, 65535), grey_1000 = make_picture(1, 1000);
    const picture rgb8 = make_picture(3, 255), rgb16 = make_picture(3, 65535), rgb_1000 = make_picture(3, 1000);
    const auto pnm = [](const picture &from, bool plain) { return [=] { return pnm_of(from, plain); }; };
    const readable_case cases[] = {
        {"P5 8", pnm(grey8, false), grey8, "PNM", 0, 0, 0},
        {"P5 16", pnm(grey16, false), grey16, "PNM", 0, 0, 0},
        {"P6 8", pnm(rgb8, false), rgb8, "PNM", 0, 0, 0},
        {"P6 16", pnm(rgb16, false), rgb16, "PNM", 0, 0, 0},
        {"P2", pnm(grey_1000, true), grey_1000, "PNM", 0, 0, 0},
        {"P3", pnm(rgb_1000, true), rgb_1000, "PNM", 0, 0, 0},
    };
    for (const auto &row : cases)
        check_read(row);
}

// --- hostile files -----------------------------------------------------------------

// Reads content and expects a refusal of one line that says what it must.
void expect_refusal(const std::string &name, const bytes &content, const std::string &says)
{
    SCOPED_TRACE(name);
    scan_file scan;
    // Made nonzero on purpose, so that the check for 0 below shows that a refusal clears the
    // caller's scan.
    scan.image.width = 1;
    std::string why;
    EXPECT_FALSE(read_scan_bytes(content.data(), content.size(), scan, why));
    EXPECT_NE(why.find(says), std::string::npos) << "the refusal: " << why << "\nnot saying: " << says;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_NE(why.back(), '.') << why;
    EXPECT_EQ(scan.image.width, 0);
    EXPECT_TRUE(scan.image.pixels.empty());
}

bytes text_bytes(const std::string &text)
{
    return bytes(text.begin(), text.end());
}

// A JPEG whose data lacks its second half and still ends as a JPEG ends:
// libjpeg would fill the rest with grey.
bytes jpeg_with_a_gap()
{
    bytes made = jpeg_of(make_smooth_picture(3), {});
    // Two bytes are spared at the end, the end-of-image marker. With it in place libjpeg meets no
    // early end of file, only missing data, which it treats as a warning; the reader must turn
    // that into a refusal.
    made.erase(made.begin() + static_cast<std::ptrdiff_t>(made.size() / 2), made.end() - 2);
    return made;
}

TEST(ReadScan, RefusesWhatIsNotAScanItCanMeasure)
{
    tiff_options palette;
    palette.photometric = PHOTOMETRIC_PALETTE;
    tiff_options floating;
    floating.sample_format = SAMPLEFORMAT_IEEEFP;
    jpeg_options cmyk;
    cmyk.cmyk = true;
    const struct {
        const char *name;
        bytes content;
        // Only a part of the message, looked for anywhere in it, so the advice around it may be
        // reworded without touching the table.
        const char *says;
    } cases[] = {
        {"empty", {}, "an empty file"},
        {"a PDF", text_bytes("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"), "a PDF, not a scan: scan the printout to PNG, JPEG or TIFF"},
        {"a raw PBM", text_bytes("P4\n8 2\n\xf0\x0f"), "one-bit scan (PBM)"},
        {"a plain PBM", text_bytes("P1\n2 2\n0 1\n1 0\n"), "one-bit scan (PBM)"},
        {"a PGM of largest value 1", text_bytes("P5\n2 2\n1\n\x00\x01\x01\x00"), "one-bit scan"},
        {"a one-bit PNG", png_of(make_picture(1, 1), {PNG_COLOR_TYPE_GRAY, 1}), "one-bit scan (PNG)"},
        {"a one-bit palette PNG", png_of(two_colours(), {PNG_COLOR_TYPE_PALETTE, 1}), "one-bit scan (PNG)"},
        {"a one-bit TIFF", tiff_of(make_picture(1, 1), {}), "one-bit scan (TIFF)"},
        {"a GIF", text_bytes("GIF89a\x01\x00\x01\x00"), "save it as PNG, JPEG, TIFF or PNM"},
        {"text", text_bytes("hello"), "save it as PNG, JPEG, TIFF or PNM"},
        {"a PAM", text_bytes("P7\nWIDTH 1\n"), "save it as PNG, JPEG, TIFF or PNM"},
        {"a CMYK JPEG", jpeg_of(make_smooth_picture(3), cmyk), "CMYK"},
        {"a palette TIFF", tiff_of(make_picture(1, 255), palette), "palette"},
        {"a floating-point TIFF", tiff_of(make_picture(1, 65535), floating), "floating-point"},
        {"a JPEG with a gap in its data", jpeg_with_a_gap(), "truncated or corrupt JPEG"},
        {"a PNM sample past its largest value", text_bytes("P2\n2 1\n100\n50 101\n"), "truncated or corrupt PNM"},
        {"a PNM header without its largest value", text_bytes("P5\n2 1\n"), "truncated or corrupt PNM"},
    };
    for (const auto &row : cases)
        expect_refusal(row.name, row.content, row.says);
}

TEST(ReadScan, RefusesFoldersAndFilesItCannotOpen)
{
    scan_file scan;
    std::string why;
    const std::string folder = scratch_path("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_FALSE(read_scan(folder, scan, why));
    // Here and below the whole message is compared, not a part of it, so any change of wording in
    // the reader has to be made here as well.
    EXPECT_EQ(why, "a folder, not a scan: name a scan file");
    rmdir(folder.c_str());
    EXPECT_FALSE(read_scan(scratch_path("no such scan.png"), scan, why));
    EXPECT_EQ(why, "cannot be opened: No such file or directory");
    const std::string empty = scratch_path("empty.png");
    write_bytes(empty, {});
    EXPECT_FALSE(read_scan(empty, scan, why));
    EXPECT_EQ(why, "an empty file, not a scan: scan the printout again");
    std::remove(empty.c_str());
}

// Every good file of each format, cut short at several places.
TEST(ReadScan, RefusesTruncatedFilesOfEachFormat)
{
    jpeg_options progressive;
    progressive.progressive = true;
    tiff_options lzw;
    lzw.compression = COMPRESSION_LZW;
    tiff_options tiled;
    tiled.tiled = true;
    const struct {
        const char *name;
        bytes content;
        const char *format;
        // A plain PNM ends in a space that it can do without, so losing one byte leaves a complete
        // file. Three are cut instead: the last sample of this picture is 97, so its two digits
        // and the space go and a sample is truly missing. A last sample of three digits would
        // leave one digit, still a valid number.
        bool ends_in_a_space = false;  // so the last byte may go
    } files[] = {
        {"PNG RGB 16", png_of(make_picture(3, 65535), {PNG_COLOR_TYPE_RGB, 16}), "PNG"},
        {"PNG interlaced", png_of(make_picture(1, 255), {PNG_COLOR_TYPE_GRAY, 8, true}), "PNG"},
        {"JPEG baseline", jpeg_of(make_smooth_picture(3), {}), "JPEG"},
        {"JPEG progressive", jpeg_of(make_smooth_picture(3), progressive), "JPEG"},
        {"TIFF LZW", tiff_of(make_picture(3, 255), lzw), "TIFF"},
        {"TIFF tiled", tiff_of(make_picture(1, 65535), tiled), "TIFF"},
        {"PNM P6", pnm_of(make_picture(3, 65535), false), "PNM"},
        {"PNM P3", pnm_of(make_picture(3, 255), true), "PNM", true},
    };
    for (const auto &file : files) {
        const std::size_t size = file.content.size();
        // Twelve bytes are enough to tell the format but not to finish its header; the other cuts
        // fall through the file, down to the loss of the last byte or so.
        for (const std::size_t kept : {std::size_t{12}, size / 4, size / 2, size * 3 / 4, size - 3,
                                       size - (file.ends_in_a_space ? 3 : 1)}) {
            const bytes cut(file.content.begin(), file.content.begin() + static_cast<std::ptrdiff_t>(kept));
            expect_refusal(std::string(file.name) + " cut to " + std::to_string(kept) + " of " + std::to_string(size) + " bytes",
                           cut, std::string("a truncated or corrupt ") + file.format);
        }
    }
}

// A TIFF of one grey strip, all header: its first directory and nothing
// else, in either byte order.
bytes tiff_header_of(bool big_endian, std::uint32_t width, std::uint32_t height, std::uint16_t samples = 1)
{
    bytes made;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            made.push_back(static_cast<std::uint8_t>(value >> (8 * (big_endian ? size - 1 - i : i))));
    };
    // Writes a 12-byte directory entry of one value. Type 3 is a 16-bit number, put in the first
    // half of the field, and type 4 a 32-bit one that fills it.
    const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put(tag, 2), put(type, 2), put(1, 4);
        if (type == 3)
            put(value, 2), put(0, 2);
        else
            put(value, 4);
    };
    made.push_back(big_endian ? 'M' : 'I'), made.push_back(big_endian ? 'M' : 'I');
    put(42, 2), put(8, 4);
    // The number of entries, which has to match the calls below; their tags must also stay in
    // ascending order, as TIFF requires.
    put(9, 2);
    entry(256, 4, width), entry(257, 4, height), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1);
    // The single strip is said to start at offset 8, which is the directory itself, as the file
    // holds no pixels. Its length, 15000 * 15000 = 225,000,000 at most in the tests, still fits in
    // 32 bits.
    entry(273, 4, 8), entry(277, 3, samples), entry(278, 4, height), entry(279, 4, width * height);
    put(0, 4);
    return made;
}

// A JPEG whose frame header says width x height.
bytes jpeg_claiming(std::uint16_t width, std::uint16_t height)
{
    bytes made = jpeg_of(make_smooth_picture(1), {});
    for (std::size_t i = 0; i + 8 < made.size(); ++i)
        if (made[i] == 0xff && made[i + 1] == 0xc0) {
            // From the marker on come two bytes of marker, two of length and one of precision, so
            // the height is at 5 and the width, which follows it, at 7. Both are 16 bits, high
            // byte first: 20001 goes in as 0x4e and 0x21.
            made[i + 5] = static_cast<std::uint8_t>(height >> 8), made[i + 6] = static_cast<std::uint8_t>(height);
            made[i + 7] = static_cast<std::uint8_t>(width >> 8), made[i + 8] = static_cast<std::uint8_t>(width);
            return made;
        }
    ADD_FAILURE() << "libjpeg wrote no baseline frame header";
    return made;
}

// Each format's header declaring a picture past the limits: refused for
// its size before anything is allocated for it, and so before the missing
// pixels are missed.
TEST(ReadScan, RefusesHugeDeclaredSizesBeforeAllocating)
{
    const std::string over = "more than this program reads (20000 pixels a side, 150 million in all)";
    const auto png_header = png_header_of;
    // Each limit is tried alone: 20001 x 8 passes the side with few pixels, while 15000 x 15000
    // keeps both sides within 20000 but makes 225 million pixels.
    const struct {
        const char *name;
        bytes content;
    } cases[] = {
        {"PNG too wide", png_header(20001, 8)},
        {"PNG too high", png_header(8, 20001)},
        {"PNG too many pixels", png_header(15000, 15000)},
        {"PNG far too wide", png_header(0x7fffffff, 1)},
        {"JPEG too wide", jpeg_claiming(20001, 8)},
        {"JPEG too many pixels", jpeg_claiming(15000, 15000)},
        {"TIFF too wide, little-endian", tiff_header_of(false, 20001, 8)},
        {"TIFF too many pixels, big-endian", tiff_header_of(true, 15000, 15000)},
        {"PNM too wide", text_bytes("P5\n20001 8\n255\n")},
        {"PNM too many pixels", text_bytes("P6 15000 15000 65535\n")},
        {"plain PNM too many pixels", text_bytes("P2 15000 15000 255\n0 0 0")},
    };
    for (const auto &row : cases)
        expect_refusal(row.name, row.content, over);
    // Twenty nines do not fit even in 64 bits. The reader must notice the overflow while reading
    // the digits and call the file corrupt, rather than wrap round to some size that looks
    // possible.
    expect_refusal("PNM of a side past any number", text_bytes("P5 99999999999999999999 1 255\n"),
                   "truncated or corrupt PNM");
    // Within the limits in pixels, yet a gigabyte a row in samples.
    expect_refusal("TIFF of 62977 samples a pixel", tiff_header_of(false, 16393, 244, 62977),
                   "a TIFF of 62977 samples a pixel: scan in grey or colour, up to 8 samples");
}

}  // namespace
