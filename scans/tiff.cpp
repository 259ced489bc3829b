// TIFF through libtiff, as scanners write it: 8 or 16 bits, grey or RGB,
// in strips or tiles, with any compression this libtiff has.  A scanline
// (or a tile) at a time, so that no colour picture is ever whole; the
// first page of many.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include <tiffio.h>

#include "scan_reader.h"

namespace {

tmsize_t read_proc(thandle_t handle, void *into, tmsize_t count)
{
    // A negative count is turned away before the cast to std::size_t, which would make an enormous
    // length of it.
    if (count < 0)
        return -1;
    auto *source = static_cast<scan_source *>(handle);
    return static_cast<tmsize_t>(source_read(*source, into, static_cast<std::size_t>(count)));
}

tmsize_t write_proc(thandle_t, void *, tmsize_t)
{
    // The picture is opened with "r", so a call here could only be a mistake, and -1 reports a
    // failed write.
    return -1;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<scan_source *>(handle);
    // Unsigned arithmetic wraps, so a step backwards still lands right: at position 100, an offset
    // of -20 arrives as a huge number and the sum comes out as 80.
    std::uint64_t to = offset;
    if (whence == SEEK_CUR)
        to = source->at + offset;
    else if (whence == SEEK_END)
        to = source->size + offset;
    // All bits set is how libtiff is told that a seek failed.
    return source_seek(*source, to) ? to : static_cast<toff_t>(-1);
}

int close_proc(thandle_t)
{
    // The source belongs to read_tiff's caller. TIFFClose calls this from tiff_owner's destructor,
    // and 0 tells it that all went well.
    return 0;
}

toff_t size_proc(thandle_t handle)
{
    return static_cast<scan_source *>(handle)->size;
}

// Bytes in memory are lent to libtiff as they are; a file is read.
int map_proc(thandle_t handle, void **base, toff_t *size)
{
    auto *source = static_cast<scan_source *>(handle);
    // Returning 0 makes libtiff fall back on read_proc and seek_proc.
    if (source->bytes == nullptr)
        return 0;
    *base = const_cast<std::uint8_t *>(source->bytes);
    *size = source->size;
    return 1;
}

// The bytes were only lent by map_proc, so there is nothing to release.
void unmap_proc(thandle_t, void *, toff_t) {}

// libtiff's first error kept for the refusal, its warnings dropped: the
// program prints one line only.
int on_error(TIFF *, void *words, const char *, const char *format, va_list arguments)
{
    auto *kept = static_cast<std::string *>(words);
    if (kept->empty()) {
        char line[200];
        // A longer message is cut to 199 characters and its closing null.
        std::vsnprintf(line, sizeof line, format, arguments);
        *kept = line;
    }
    // Anything but 0 tells libtiff that the message is dealt with, so that it does not go on to
    // the global handler.
    return 1;
}

int on_warning(TIFF *, void *, const char *, const char *, va_list)
{
    return 1;
}

// Closes the picture and frees the options on each way out of read_tiff, refusals included. Either
// may still be null if opening stopped early.
struct tiff_owner {
    TIFF *tiff = nullptr;
    TIFFOpenOptions *options = nullptr;
    ~tiff_owner()
    {
        if (tiff != nullptr)
            TIFFClose(tiff);
        if (options != nullptr)
            TIFFOpenOptionsFree(options);
    }
};

constexpr int tiff_most_samples = 8;

// The picture's kind, or why it is refused.
struct tiff_kind {
    int channels = 0;    // samples a pixel, 1 or more grey, 3 or more RGB
    bool wide = false;   // 16 bits a sample, else 8
    bool inverted = false;  // 0 is white
};

// Fills kind only when it returns true; otherwise why holds the refusal. It must run before
// read_tiff asks for tile or row sizes, since the JPEG colour mode set here changes them.
bool tiff_kind_of(TIFF *tiff, tiff_kind &kind, std::string &why)
{
    std::uint16_t bits = 1, samples = 1, photometric = 0, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Unlike the tags above, this one has no default in libtiff, so a file without it is refused
    // rather than guessed at.
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        why = corrupt_refusal("TIFF", "no PhotometricInterpretation");
        return false;
    }
    // Comes before the general test of depth so that one-bit scans get their own advice. A file
    // with no BitsPerSample lands here too, the default being 1.
    if (bits == 1) {
        why = one_bit_refusal("TIFF");
        return false;
    }
    if ((bits != 8 && bits != 16) || format != SAMPLEFORMAT_UINT) {
        char line[160];
        std::snprintf(line, sizeof line, "a TIFF of %u-bit %s samples: scan in grey or colour, 8 or 16 bits", bits,
                      format == SAMPLEFORMAT_UINT ? "whole" : "signed or floating-point");
        why = line;
        return false;
    }
    if (TIFFIsCODECConfigured(compression) != 1) {
        // A scheme libtiff knows by name but was built without still has an entry here; one it has
        // never heard of gives null.
        const TIFFCodec *codec = TIFFFindCODEC(compression);
        why = std::string("a TIFF compressed as ") + (codec != nullptr ? codec->name : "an unknown kind") +
              ", which this program cannot read: save it uncompressed, or with LZW or Deflate";
        return false;
    }
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG) {
        // libjpeg makes the RGB.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        photometric = PHOTOMETRIC_RGB;
    }
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Samples beyond those needed are let through: grey with alpha has 2 and passes, while RGB
    // claiming 2 is refused.
    if (!(grey || photometric == PHOTOMETRIC_RGB) || samples < (grey ? 1 : 3)) {
        why = "a TIFF in palette, CMYK or another colour space than grey or RGB: scan in grey or in colour";
        return false;
    }
    // A scanner writes one or three samples a pixel, with perhaps an alpha
    // or two beside them; a header claiming thousands would have a row of
    // gigabytes allocated for it.
    if (samples > tiff_most_samples) {
        char line[160];
        std::snprintf(line, sizeof line, "a TIFF of %u samples a pixel: scan in grey or colour, up to %d samples",
                      samples, tiff_most_samples);
        why = line;
        return false;
    }
    // With a single sample a pixel the two layouts are the same, so only several samples are
    // refused.
    if (planar != PLANARCONFIG_CONTIG && samples > 1) {
        why = "a TIFF with its colours in separate planes: save it again with them together (contiguous)";
        return false;
    }
    // Extra samples such as alpha are counted too, because this is the step from one pixel to the
    // next.
    kind.channels = samples;
    kind.wide = bits == 16;
    kind.inverted = photometric == PHOTOMETRIC_MINISWHITE;
    return true;
}

// Turns one run of width pixels into 8-bit grey, starting first_pixel pixels into the buffer. The
// buffer is made of 16-bit words so that wide samples are aligned; 8-bit ones are read from it as
// bytes.
void grey_samples(const std::vector<std::uint16_t> &samples, std::size_t first_pixel, std::int32_t width,
                  const tiff_kind &kind, std::uint8_t *grey)
{
    // Counted in samples, not bytes: row 1 of a tile 256 wide in RGB starts at 768, in either
    // depth.
    const std::size_t at = first_pixel * static_cast<std::size_t>(kind.channels);
    if (kind.wide)
        grey_row_16(samples.data() + at, width, kind.channels, grey);
    else
        grey_row_8(reinterpret_cast<const std::uint8_t *>(samples.data()) + at, width, kind.channels, grey);
    // Done on the finished grey, so one loop serves both depths: 0, which is white here, becomes
    // 255.
    if (kind.inverted)
        for (std::int32_t x = 0; x < width; ++x)
            grey[x] = static_cast<std::uint8_t>(255 - grey[x]);
}

}  // namespace

bool read_tiff(scan_source &source, scan_file &out, std::string &why)
{
    // Whatever libtiff would print, nothing reaches standard error.
    static const bool silenced = [] {
        // These handlers are the whole process's, so they are set once, on the first call. Errors
        // with this picture still reach on_error through the options below.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;

    // Declared before owner, so destroyed after it: TIFFClose may still report an error into this
    // string.
    std::string words;
    tiff_owner owner;
    owner.options = TIFFOpenOptionsAlloc();
    if (owner.options == nullptr) {
        why = "not enough memory to read a TIFF";
        return false;
    }
    // No one thing that libtiff allocates for a picture this program reads
    // is larger than the grey picture.
    TIFFOpenOptionsSetMaxSingleMemAlloc(owner.options, static_cast<tmsize_t>(scan_most_pixels));
    TIFFOpenOptionsSetErrorHandlerExtR(owner.options, on_error, &words);
    TIFFOpenOptionsSetWarningHandlerExtR(owner.options, on_warning, nullptr);
    owner.tiff = TIFFClientOpenExt("scan", "r", &source, read_proc, write_proc, seek_proc, close_proc, size_proc,
                                   map_proc, unmap_proc, owner.options);
    TIFF *tiff = owner.tiff;
    if (tiff == nullptr) {
        why = corrupt_refusal("TIFF", words.c_str());
        return false;
    }

    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 ||
        width == 0 || height == 0) {
        why = corrupt_refusal("TIFF", "no width or height");
        return false;
    }
    // An empty answer means the size is accepted. It is asked before the casts to signed numbers
    // and before memory is taken for pixels.
    why = size_refusal(width, height);
    if (!why.empty())
        return false;
    tiff_kind kind;
    if (!tiff_kind_of(tiff, kind, why))
        return false;

    float across = 0, down = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    // Resolution is optional: if either way is missing or not above 0, or the unit is neither of
    // these two, out's values stay as they came.
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &across) == 1 && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &down) == 1 &&
        across > 0 && down > 0 && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        const bool per_cm = unit == RESUNIT_CENTIMETER;
        out.dpi_across = per_cm ? dpi_from_metric(across, 2.54) : across;
        out.dpi_down = per_cm ? dpi_from_metric(down, 2.54) : down;
    }

    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    // For 16-bit RGB this is 6, for 8-bit grey 1.
    const std::size_t pixel_bytes = static_cast<std::size_t>(kind.channels) * (kind.wide ? 2 : 1);
    std::vector<std::uint16_t> samples;
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tile_width = 0, tile_height = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tile_height);
        const std::uint64_t tile_bytes = TIFFTileSize64(tiff);
        // A step of 0 would keep the loops below from ever ending, and grey_samples finds its rows
        // by this plain product: a 256 x 256 tile of 8-bit RGB must be 196608 bytes.
        if (tile_width == 0 || tile_height == 0 ||
            tile_bytes != std::uint64_t{tile_width} * tile_height * pixel_bytes ||
            tile_bytes > static_cast<std::uint64_t>(scan_most_pixels)) {
            why = corrupt_refusal("TIFF", "its tiles' sizes do not agree");
            return false;
        }
        // The extra word covers an odd count: 75 bytes need 38 words, where 75 / 2 gives 37.
        samples.resize(static_cast<std::size_t>(tile_bytes / 2 + 1));
        size_pixels(out.image, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (std::uint32_t top = 0; top < height; top += tile_height)
            for (std::uint32_t left = 0; left < width; left += tile_width) {
                if (TIFFReadTile(tiff, samples.data(), left, top, 0, 0) < 0) {
                    why = corrupt_refusal("TIFF", words.c_str());
                    return false;
                }
                // Tiles at the right and bottom overhang the picture, and only the part inside is
                // copied: at width 1000 with tiles of 256, the last starts at 768 and gives 232
                // columns.
                const std::uint32_t rows = std::min(tile_height, height - top);
                const auto columns = static_cast<std::int32_t>(std::min(tile_width, width - left));
                // Rows lie tile_width pixels apart in the tile but width apart in the picture.
                for (std::uint32_t y = 0; y < rows; ++y)
                    grey_samples(samples, std::size_t{y} * tile_width, columns, kind,
                                 out.image.pixels.data() + std::size_t{top + y} * width + left);
            }
    } else {
        const std::uint64_t row_bytes = TIFFScanlineSize64(tiff);
        // The buffer is sized from libtiff's figure but read by width and channels, so the two
        // must agree.
        if (row_bytes != std::uint64_t{width} * pixel_bytes) {
            why = corrupt_refusal("TIFF", "its rows' sizes do not agree");
            return false;
        }
        samples.resize(static_cast<std::size_t>(row_bytes / 2 + 1));
        size_pixels(out.image, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // Rows are asked for from the top down, since within a compressed strip each can be
        // reached only through those before it.
        for (std::uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, samples.data(), y, 0) != 1) {
                why = corrupt_refusal("TIFF", words.c_str());
                return false;
            }
            grey_samples(samples, 0, w, kind, out.image.pixels.data() + std::size_t{y} * width);
        }
    }
    // Set only once all the pixels are in; a failure halfway returns before this.
    out.image.width = w;
    out.image.height = h;
    return true;
}
