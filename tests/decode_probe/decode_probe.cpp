// decode_probe write DIR
// decode_probe read FILE...
//
// Proves a build of the image decoders, such as the Windows one made from
// Debian's sources (third_party/debian), linked statically into a program:
// write makes probe.png, probe.jpg and probe.tif in DIR, one small grey
// picture stated at 300 dpi across and 600 down; read decodes each FILE
// from memory, as a reader of scans does, and checks its size, resolution
// and pixels against that picture, exactly but for JPEG's loss.  Prints a
// line for each file; exits 0 when all are right, 1 when one is wrong and
// 2 when a decoder refuses one, with its message.
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace {

// The picture: wider than high and a ramp steeper across than down, so
// that a turn, a flip or a swap of the two resolutions shows, with a black
// bar off its centre.
constexpr int probe_width = 37;
constexpr int probe_height = 23;
// Both resolutions are whole numbers on purpose of the check in compare, which wants them back
// exactly: JPEG stores them as 16-bit integers, and the PNG reader rounds to whole dpi.
constexpr int probe_dpi_across = 300;
constexpr int probe_dpi_down = 600;
// What JPEG may change a pixel by, at the quality written, in grey.
constexpr int jpeg_most_error = 12;
// jpeg_most_error goes with this quality; lowering the one calls for looking again at the other.
constexpr int jpeg_quality = 95;

// The bar covers x from 5 to 9 and y from 3 to 15. Just left of it, (4, 3) gives 40 + 20 + 6 = 66,
// while (5, 3) gives 0.
int probe_pixel(int x, int y)
{
    if (x >= 5 && x < 10 && y >= 3 && y < 16)
        return 0;
    return 40 + 5 * x + 2 * y;
}

// Pixels lie row by row from the top, a byte each and no padding, so (x, y) is at y * width + x. A
// resolution stays 0 where a file states none in a unit its reader takes, and compare then reports
// the difference.
struct picture {
    int width = 0;
    int height = 0;
    double dpi_across = 0;
    double dpi_down = 0;
    std::vector<std::uint8_t> pixels;
};

// Writing and checking both build the picture here, so a file written by one run can be checked by
// another with no reference stored.
picture probe_picture()
{
    picture p{probe_width, probe_height, probe_dpi_across, probe_dpi_down, {}};
    for (int y = 0; y < probe_height; y++)
        for (int x = 0; x < probe_width; x++)
            p.pixels.push_back(static_cast<std::uint8_t>(probe_pixel(x, y)));
    return p;
}

constexpr double metres_per_inch = 0.0254;

// unique_ptr does not call this for a null handle, so a failed fopen needs no care here. The
// result of fclose is dropped, which is why the writers flush and look for errors before they
// return.
struct file_closer {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// --- PNG ----------------------------------------------------------------------
// libpng reports an error by calling this, which must not return: the
// message is kept and the decoder's setjmp point takes over.
void png_failed(png_structp png, png_const_charp message)
{
    // The error pointer is the address of why that read_png or write_png gave when it created the
    // struct.
    auto *why = static_cast<std::string *>(png_get_error_ptr(png));
    *why = message;
    png_longjmp(png, 1);
}

// Warnings, unlike errors, may return to libpng, so dropping them lets decoding go on.
void png_quiet(png_structp, png_const_charp) {}

// at never passes the end of bytes: png_take checks before it advances, and so its subtraction
// cannot wrap.
struct png_source {
    const std::vector<std::uint8_t> *bytes;
    std::size_t at;
};

// libpng counts on getting all the bytes it asks for, so a short source has to end in png_error,
// which does not return, and not in a partial copy.
void png_take(png_structp png, png_bytep out, png_size_t count)
{
    auto *source = static_cast<png_source *>(png_get_io_ptr(png));
    if (count > source->bytes->size() - source->at)
        png_error(png, "the file ends early");
    std::memcpy(out, source->bytes->data() + source->at, count);
    source->at += count;
}

bool read_png(const std::vector<std::uint8_t> &bytes, picture &out, std::string &why)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &why, png_failed, png_quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_source source{&bytes, 0};
    // Declared ahead of the setjmp, as is source, so that a jump back to it passes over neither
    // one's construction.
    std::vector<png_bytep> rows;
    // info is null if either creation failed, so one test covers both. The destroy call accepts a
    // null png and frees one that was made without its info.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "libpng could not start";
        return false;
    }
    // Returns 0 when first called and 1 when png_failed jumps here, with why already filled in.
    // png and info are set before this point and not assigned again until they are destroyed, so
    // their values hold after the jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &source, png_take);
    png_read_info(png, info);
    // No conversion is asked of libpng, so only this format gives the one byte a pixel that the
    // row pointers below are spaced for.
    if (png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY || png_get_bit_depth(png, info) != 8)
        png_error(png, "not 8-bit grey");
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_uint_32 across = 0, down = 0;
    int unit = 0;
    // pHYs may also give just a ratio, with no unit; then the resolution is left at 0.
    if (png_get_pHYs(png, info, &across, &down, &unit) && unit == PNG_RESOLUTION_METER) {
        // Whole pixels per metre cannot hold 300 dpi exactly: it is stored as 11811, which comes
        // back as 299.9994 and rounds to 300.
        out.dpi_across = std::round(across * metres_per_inch);
        out.dpi_down = std::round(down * metres_per_inch);
    }
    // The pixels get their full size before any row pointer is taken, since a later resize could
    // move them.
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    for (int y = 0; y < out.height; y++)
        rows.push_back(out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width));
    png_read_image(png, rows.data());
    // Reads on to the closing chunk, so a file cut off after its pixels is refused too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool write_png(const std::string &path, const picture &p)
{
    file_handle f(std::fopen(path.c_str(), "wb"));
    std::string why;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &why, png_failed, png_quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Either failure ends here, before f is handed to libpng; f closes itself if it was opened.
    if (!f || !info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // 300 / 0.0254 is 11811.02 and 600 / 0.0254 is 23622.05, stored as 11811 and 23622.
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(p.dpi_across / metres_per_inch)),
                 static_cast<png_uint_32>(std::lround(p.dpi_down / metres_per_inch)), PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < p.height; y++)
        png_write_row(png, p.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // The flush brings out a write that fails only when the buffer empties, such as on a full
    // disk, while it can still be returned.
    return std::fflush(f.get()) == 0 && !std::ferror(f.get());
}

// --- JPEG ---------------------------------------------------------------------
// libjpeg's error manager with a way out: its message is kept and the
// decoder's setjmp point takes over.
struct jpeg_failure {
    // Has to stay the first member: jpeg_failed gets a pointer to the manager alone and casts it
    // to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// error_exit must not return to libjpeg. The text is formatted before the jump, while info still
// holds the error's code and parameters.
void jpeg_failed(j_common_ptr info)
{
    auto *failure = reinterpret_cast<jpeg_failure *>(info->err);
    info->err->format_message(info, failure->message);
    std::longjmp(failure->back, 1);
}

// Takes libjpeg's warnings and trace messages. Data that decodes with no more than a warning is
// therefore judged by its pixels, in compare.
void jpeg_quiet(j_common_ptr, int) {}

bool read_jpeg(const std::vector<std::uint8_t> &bytes, picture &out, std::string &why)
{
    jpeg_decompress_struct info;
    jpeg_failure failure;
    // The error manager is in place, and the setjmp armed, before jpeg_create_decompress, because
    // creation itself can fail through it.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_failed;
    failure.manager.emit_message = jpeg_quiet;
    if (setjmp(failure.back)) {
        why = failure.message;
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set between the header, which chooses a default, and the start, which fixes the output. It
    // makes a row one byte a pixel, as the buffer below is sized, even for a colour JPEG.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    // Unit 1 is dots per inch; with another unit the resolution stays 0.
    if (info.density_unit == 1) {
        out.dpi_across = info.X_density;
        out.dpi_down = info.Y_density;
    }
    out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    // jpeg_read_scanlines advances output_scanline itself, so the loop's condition and the row's
    // address both follow it.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool write_jpeg(const std::string &path, const picture &p)
{
    file_handle f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;
    jpeg_compress_struct info;
    jpeg_failure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = jpeg_failed;
    if (setjmp(failure.back)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f.get());
    info.image_width = static_cast<JDIMENSION>(p.width);
    info.image_height = static_cast<JDIMENSION>(p.height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // Needs in_color_space already set, and resets quality and density, so those are given after
    // it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, jpeg_quality, TRUE);
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(p.dpi_across);
    info.Y_density = static_cast<UINT16>(p.dpi_down);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const, though compressing only reads the row.
        auto row = const_cast<JSAMPROW>(p.pixels.data() + static_cast<std::size_t>(info.next_scanline) * info.image_width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Writes out what the compressor still holds, so it has to come before the flush of the file.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fflush(f.get()) == 0 && !std::ferror(f.get());
}

// --- TIFF ---------------------------------------------------------------------
// libtiff reports through a handler of the whole process; the last error is
// kept for the file being read.
std::string tiff_why;

// Each error replaces the one before, and a message longer than 255 characters is cut.
void tiff_failed(const char *, const char *format, va_list arguments)
{
    char message[256];
    std::vsnprintf(message, sizeof message, format, arguments);
    tiff_why = message;
}

struct tiff_source {
    const std::vector<std::uint8_t> *bytes;
    toff_t at;
};

// Gives what is left when less than count remains; libtiff compares the result with what it asked
// for. A seek can put at beyond the end, so it is capped before the subtraction: with 100 bytes
// and at 120, left is 0, not a huge unsigned number.
tmsize_t tiff_take(thandle_t handle, void *out, tmsize_t count)
{
    auto *source = static_cast<tiff_source *>(handle);
    const toff_t left = source->bytes->size() - std::min<toff_t>(source->at, source->bytes->size());
    const toff_t taken = std::min<toff_t>(static_cast<toff_t>(count), left);
    std::memcpy(out, source->bytes->data() + source->at, taken);
    source->at += taken;
    return static_cast<tmsize_t>(taken);
}

// The source is only read, so a write is answered with libtiff's failure value.
tmsize_t tiff_refuse_write(thandle_t, void *, tmsize_t)
{
    return -1;
}

// toff_t is unsigned, so a step backwards arrives as a huge offset and the addition wraps round to
// the right place. The position is not held to the file's size; tiff_take deals with that.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence)
{
    auto *source = static_cast<tiff_source *>(handle);
    const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->bytes->size() : 0;
    source->at = base + offset;
    return source->at;
}

// The bytes belong to the caller, so closing has nothing to release.
int tiff_close(thandle_t)
{
    return 0;
}

toff_t tiff_size(thandle_t handle)
{
    return static_cast<tiff_source *>(handle)->bytes->size();
}

// 0 says that the file cannot be mapped, which leaves libtiff to fetch everything through
// tiff_take.
int tiff_no_map(thandle_t, void **, toff_t *)
{
    return 0;
}

void tiff_no_unmap(thandle_t, void *, toff_t) {}

struct tiff_closer {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using tiff_handle = std::unique_ptr<TIFF, tiff_closer>;

bool read_tiff(const std::vector<std::uint8_t> &bytes, picture &out, std::string &why)
{
    // tiff_why outlives a single file, so it is reset here; otherwise a failure that reports
    // nothing, such as a missing tag, would show an earlier file's message.
    tiff_why = "libtiff refused it";
    tiff_source source{&bytes, 0};
    // t is declared after source and so is destroyed first: TIFFClose still has a source to call
    // on.
    tiff_handle t(TIFFClientOpen("probe", "rm", &source, tiff_take, tiff_refuse_write, tiff_seek, tiff_close,
                                 tiff_size, tiff_no_map, tiff_no_unmap));
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, unit = 0;
    float across = 0, down = 0;
    // The defaulted calls supply the standard's value for an absent tag. A file without
    // BitsPerSample counts as 1 bit and is turned away below.
    if (!t || !TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples)) {
        why = tiff_why;
        return false;
    }
    // Checked before the buffer is sized: it caps the allocation at 1,000,000 bytes and makes a
    // decoded row exactly width bytes.
    if (bits != 8 || samples != 1 || width > 1000 || height > 1000) {
        why = "not a small 8-bit grey picture";
        return false;
    }
    // An absent unit tag defaults to inches; centimetres, or no unit, leave the resolution at 0.
    if (TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &across) && TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &down) &&
        TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit) && unit == RESUNIT_INCH) {
        out.dpi_across = across;
        out.dpi_down = down;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.pixels.resize(static_cast<std::size_t>(width) * height);
    // Rows are asked for in order from the top, as a compressed strip decodes from its start
    // onwards.
    for (std::uint32_t y = 0; y < height; y++)
        if (TIFFReadScanline(t.get(), out.pixels.data() + static_cast<std::size_t>(y) * width, y, 0) < 0) {
            why = tiff_why;
            return false;
        }
    return true;
}

bool write_tiff(const std::string &path, const picture &p)
{
    tiff_handle t(TIFFOpen(path.c_str(), "w"));
    if (!t)
        return false;
    TIFFSetField(t.get(), TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(p.width));
    TIFFSetField(t.get(), TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(p.height));
    TIFFSetField(t.get(), TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Deflate, so that the TIFF goes through zlib as a scanner's may.
    TIFFSetField(t.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // The whole picture goes into one strip.
    TIFFSetField(t.get(), TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(p.height));
    TIFFSetField(t.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t.get(), TIFFTAG_XRESOLUTION, static_cast<float>(p.dpi_across));
    TIFFSetField(t.get(), TIFFTAG_YRESOLUTION, static_cast<float>(p.dpi_down));
    // TIFFWriteScanline takes a buffer it may alter, so each row is copied and p stays as it was.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(p.width));
    for (int y = 0; y < p.height; y++) {
        std::memcpy(row.data(), p.pixels.data() + static_cast<std::size_t>(y) * row.size(), row.size());
        if (TIFFWriteScanline(t.get(), row.data(), static_cast<std::uint32_t>(y), 0) < 0)
            return false;
    }
    // Writes the tags and any pending data. Called here for its result, since TIFFClose returns
    // none.
    return TIFFWriteDirectory(t.get()) != 0;
}

// --- the run ------------------------------------------------------------------
// Says what differs between a decoded picture and the probe, or "" when
// nothing does beyond most_error a pixel.
std::string compare(const picture &got, const picture &want, int most_error)
{
    char line[200];
    // Size comes first because the pixel loop uses want's dimensions to index both pictures.
    if (got.width != want.width || got.height != want.height) {
        std::snprintf(line, sizeof line, "%d x %d pixels, not %d x %d", got.width, got.height, want.width, want.height);
        return line;
    }
    // Exact equality works here because 300 and 600 survive each format: rounded from PNG,
    // integers in JPEG, and exact as floats in TIFF.
    if (got.dpi_across != want.dpi_across || got.dpi_down != want.dpi_down) {
        std::snprintf(line, sizeof line, "%g x %g dpi, not %g x %g", got.dpi_across, got.dpi_down, want.dpi_across,
                      want.dpi_down);
        return line;
    }
    for (int y = 0; y < want.height; y++)
        for (int x = 0; x < want.width; x++) {
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(want.width) + static_cast<std::size_t>(x);
            // The bytes are widened to int, so the difference can go negative. With a most_error
            // of 12, 100 against 112 passes and 100 against 113 does not; with 0 the pixels must
            // be equal.
            if (std::abs(got.pixels[at] - want.pixels[at]) > most_error) {
                std::snprintf(line, sizeof line, "pixel (%d, %d) is %d, not %d", x, y, got.pixels[at], want.pixels[at]);
                return line;
            }
        }
    return "";
}

// Prints one line to standard error, built whole.
void say(const std::string &what)
{
    const std::string line = "decode_probe: " + what + "\n";
    std::fputs(line.c_str(), stderr);
}

// Each writer runs whatever became of the one before, so a failure may leave some of the files in
// place. dir has to exist already.
int write_all(const std::string &dir)
{
    const picture p = probe_picture();
    const bool png = write_png(dir + "/probe.png", p);
    const bool jpeg = write_jpeg(dir + "/probe.jpg", p);
    const bool tiff = write_tiff(dir + "/probe.tif", p);
    if (png && jpeg && tiff)
        return 0;
    say("could not write the probes in " + dir);
    return 2;
}

int read_all(int count, char **paths)
{
    const picture want = probe_picture();
    int status = 0;
    for (int k = 0; k < count; k++) {
        // A path that cannot be opened gives no bytes, matches no signature and is refused like an
        // unknown format.
        std::ifstream in(paths[k], std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The length is passed in because the TIFF signatures contain a zero byte, where a string
        // comparison would stop.
        const auto starts = [&](const char *magic, std::size_t length) {
            return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
        };
        // Fresh for each file, so no size or resolution carries over from the last one.
        picture got;
        std::string why;
        const char *format = "";
        int most_error = 0;
        bool read = false;
        // The opening bytes choose the decoder, not the file's name. TIFF has two signatures, one
        // for each byte order.
        if (starts("\x89PNG", 4)) {
            format = "PNG";
            read = read_png(bytes, got, why);
        } else if (starts("\xff\xd8", 2)) {
            format = "JPEG";
            most_error = jpeg_most_error;
            read = read_jpeg(bytes, got, why);
        } else if (starts("II*\0", 4) || starts("MM\0*", 4)) {
            format = "TIFF";
            read = read_tiff(bytes, got, why);
        } else {
            why = "not a PNG, JPEG or TIFF file";
        }
        if (!read) {
            say(std::string(paths[k]) + ": " + format + (*format ? " " : "") + "refused: " + why);
            status = 2;
            continue;
        }
        const std::string wrong = compare(got, want, most_error);
        if (!wrong.empty()) {
            say(std::string(paths[k]) + ": " + format + ": " + wrong);
            // A refusal outranks a wrong picture: 2 stays 2, and 1 is set only over 0. The loop
            // goes on, so every file gets its line.
            status = status ? status : 1;
            continue;
        }
        std::printf("%s: %s %d x %d, %g x %g dpi, the probe's pixels\n", paths[k], format, got.width, got.height,
                    got.dpi_across, got.dpi_down);
    }
    return status;
}

}  // namespace

int main(int argc, char **argv)
{
    // These handlers serve the whole process, so they are set before any TIFF is opened; the null
    // one silences warnings.
    TIFFSetErrorHandler(tiff_failed);
    TIFFSetWarningHandler(nullptr);
    // write takes exactly one directory, read one file or more; anything else prints the usage and
    // exits 2.
    if (argc == 3 && std::strcmp(argv[1], "write") == 0)
        return write_all(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "read") == 0)
        return read_all(argc - 2, argv + 2);
    say("usage: decode_probe write DIR | decode_probe read FILE...");
    return 2;
}
