// Scans as files: PNG, JPEG and TIFF through their own libraries, in
// memory, and PNM by hand.
#include "simulator.h"

#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

// libjpeg and libpng report a failure by a jump back to the call that set
// it up; whatever the jump must not lose lives in a job that the caller
// owns, never in the frame that called setjmp.
struct jpeg_job {
    // Must stay the first member: jpeg_failed is handed only a pointer to the manager and casts it
    // to the whole job.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Null makes jpeg_mem_dest allocate the buffer itself; encode_jpeg frees it.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
};

// libjpeg does not expect error_exit to return. The text is formatted before the jump, while the
// codec's state is still there to read.
[[noreturn]] void jpeg_failed(j_common_ptr info)
{
    auto *job = reinterpret_cast<jpeg_job *>(info->err);
    (*info->err->format_message)(info, job->message);
    std::longjmp(job->jump, 1);
}

// JFIF holds a density in 16 bits, so larger values are held at 65535 and fractions are rounded:
// 299.6 is written as 300.
std::uint16_t jfif_density(double dpi)
{
    return static_cast<std::uint16_t>(std::lround(std::min(dpi, 65535.0)));
}

bool compress_jpeg(const grey_image &image, const sim_file &file, jpeg_job &job)
{
    jpeg_compress_struct info;
    info.err = jpeg_std_error(&job.manager);
    // Set after jpeg_std_error, which fills in the whole manager and would put back the default
    // handler that exits the program.
    job.manager.error_exit = jpeg_failed;
    // setjmp gives 0 when first called and 1 when jpeg_failed jumps back, so this branch is the
    // one exit for every later libjpeg failure.
    if (setjmp(job.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job.buffer, &job.size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first; quality and density
    // come after, or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, file.jpeg_quality, TRUE);
    info.write_JFIF_header = TRUE;
    // Both figures are needed; with either missing the file states no resolution, only square
    // pixels.
    if (file.dpi_across > 0 && file.dpi_down > 0) {
        info.density_unit = 1;  // dots per inch
        info.X_density = jfif_density(file.dpi_across);
        info.Y_density = jfif_density(file.dpi_down);
    } else {
        info.density_unit = 0;  // an aspect ratio only
        info.X_density = 1;
        info.Y_density = 1;
    }
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop.
    while (info.next_scanline < info.image_height) {
        // libjpeg's row type is not const although the compressor only reads the rows.
        JSAMPROW row = const_cast<JSAMPLE *>(&image.pixels[static_cast<std::size_t>(info.next_scanline) *
                                                           static_cast<std::size_t>(image.width)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last bytes and sets the job's buffer and size to their final values,
    // so neither is used before this.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// The pixels go straight into the caller's image, so after a failure it may hold a size and only
// some of its rows.
bool decompress_jpeg(const std::vector<std::uint8_t> &bytes, grey_image &image, jpeg_job &job)
{
    jpeg_decompress_struct info;
    info.err = jpeg_std_error(&job.manager);
    job.manager.error_exit = jpeg_failed;
    if (setjmp(job.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Goes between reading the header, which picks a default output colour, and starting, which
    // fixes it. Grey output makes a row exactly width bytes, as the buffer below assumes.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    image.width = static_cast<std::int32_t>(info.output_width);
    image.height = static_cast<std::int32_t>(info.output_height);
    reserve_huge(image.pixels, static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &image.pixels[static_cast<std::size_t>(info.output_scanline) * static_cast<std::size_t>(image.width)];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

// Owns the job, so the message and buffer outlast the jump out of compress_jpeg. The encoded bytes
// are copied out before libjpeg's buffer is freed.
bool encode_jpeg(const grey_image &image, const sim_file &file, std::vector<std::uint8_t> &bytes, std::string &why)
{
    jpeg_job job;
    const bool done = compress_jpeg(image, file, job);
    if (done)
        bytes.assign(job.buffer, job.buffer + job.size);
    else
        why = std::string("libjpeg: ") + job.message;
    // The buffer came from malloc inside libjpeg, so it goes back through free, not delete; free
    // accepts null.
    std::free(job.buffer);
    return done;
}

struct png_job {
    std::vector<std::uint8_t> *bytes;
    char message[200];
};

// Keeps up to 199 characters of the message, then jumps to the setjmp in compress_png; libpng does
// not allow its error handler to return.
[[noreturn]] void png_failed(png_structp png, png_const_charp message)
{
    auto *job = static_cast<png_job *>(png_get_error_ptr(png));
    std::snprintf(job->message, sizeof job->message, "%s", message);
    png_longjmp(png, 1);
}

// Without this handler libpng would print its warnings to stderr.
void png_warned(png_structp, png_const_charp) {}

void png_append(png_structp png, png_bytep data, png_size_t size)
{
    auto *job = static_cast<png_job *>(png_get_io_ptr(png));
    job->bytes->insert(job->bytes->end(), data, data + size);
}

// png_append stores the bytes at once, so there is nothing to flush.
void png_flushed(png_structp) {}

// The pixels of one row as the file has them.
void png_row(const grey_image &image, const sim_file &file, std::int32_t y, std::vector<png_byte> &row)
{
    const std::uint8_t *grey = &image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)];
    std::size_t at = 0;
    for (std::int32_t x = 0; x < image.width; x++) {
        // For RGB the grey level is repeated in all three samples, so the colours stay neutral.
        const int samples = file.png_rgb ? 3 : 1;
        for (int s = 0; s < samples; s++) {
            row[at++] = grey[x];
            // Doubling the byte spreads 0 to 255 over the full 16 bits: 200 becomes 0xC8C8, or
            // 51400, and 255 becomes 65535.
            if (file.png_bits == 16)
                row[at++] = grey[x];  // v * 257, big-endian
        }
    }
}

// The row buffer comes from the caller because a longjmp runs no destructors; a vector made in
// this frame could leak on a failure.
bool compress_png(const grey_image &image, const sim_file &file, png_job &job, std::vector<png_byte> &row)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_failed, png_warned);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    // A null info is caught before setjmp is reached, and png_destroy_write_struct accepts it.
    // Later libpng errors come back here through png_failed.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, png_append, png_flushed);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                 file.png_bits, file.png_rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // PNG states whole pixels per metre, so a resolution does not come back exactly: 300 dpi is
    // stored as 11811, which reads as 299.9994.
    if (file.dpi_across > 0 && file.dpi_down > 0)
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(file.dpi_across / 0.0254)),
                     static_cast<png_uint_32>(std::lround(file.dpi_down / 0.0254)), PNG_RESOLUTION_METER);
    // Quick to write; the tests write many.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < image.height; y++) {
        png_row(image, file, y, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool encode_png(const grey_image &image, const sim_file &file, std::vector<std::uint8_t> &bytes, std::string &why)
{
    // The message is preset for the returns in compress_png that happen without png_failed being
    // called.
    png_job job{&bytes, "cannot allocate"};
    // Sized for what png_row writes, samples times bytes a sample: 100 pixels of 16-bit RGB take
    // 600 bytes.
    std::vector<png_byte> row(static_cast<std::size_t>(image.width) * (file.png_rgb ? 3 : 1) * (file.png_bits == 16 ? 2 : 1));
    if (compress_png(image, file, job, row))
        return true;
    why = std::string("libpng: ") + job.message;
    return false;
}

// A TIFF file in memory, for TIFFClientOpen.
struct tiff_memory {
    // Borrowed, not owned: the vector must live until TIFFClose has returned.
    std::vector<std::uint8_t> *bytes;
    std::uint64_t at = 0;
};

// Gives fewer bytes than asked near the end, and 0 at or past it, where a seek may have left the
// position.
tmsize_t tiff_read(thandle_t handle, void *data, tmsize_t size)
{
    auto *m = static_cast<tiff_memory *>(handle);
    const std::uint64_t left = m->at < m->bytes->size() ? m->bytes->size() - m->at : 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size)));
    if (n > 0)
        std::memcpy(data, m->bytes->data() + m->at, n);
    m->at += n;
    return static_cast<tmsize_t>(n);
}

// Writes over existing bytes as well as appending, since libtiff goes back to fill in offsets.
// After a seek past the end the gap becomes zeros: 4 bytes at 10 in an 8-byte file make it 14
// long, with bytes 8 and 9 zero.
tmsize_t tiff_write(thandle_t handle, void *data, tmsize_t size)
{
    auto *m = static_cast<tiff_memory *>(handle);
    const auto n = static_cast<std::size_t>(size);
    if (m->at + n > m->bytes->size())
        m->bytes->resize(static_cast<std::size_t>(m->at + n));
    std::memcpy(m->bytes->data() + m->at, data, n);
    m->at += n;
    return size;
}

// SEEK_SET takes the offset as it stands. Offsets are unsigned, so a negative one arrives wrapped
// and the addition wraps it back to the right place.
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence)
{
    auto *m = static_cast<tiff_memory *>(handle);
    if (whence == SEEK_CUR)
        offset += m->at;
    else if (whence == SEEK_END)
        offset += m->bytes->size();
    m->at = offset;
    return offset;
}

// The bytes belong to the caller and are the result, so closing leaves them alone.
int tiff_close(thandle_t)
{
    return 0;
}

toff_t tiff_size(thandle_t handle)
{
    return static_cast<tiff_memory *>(handle)->bytes->size();
}

// Zero says that the file cannot be mapped, and libtiff then uses the read and seek functions.
int tiff_map(thandle_t, void **, toff_t *)
{
    return 0;
}

void tiff_unmap(thandle_t, void *, toff_t) {}

bool encode_tiff(const grey_image &image, const sim_file &file, std::vector<std::uint8_t> &bytes, std::string &why)
{
    tiff_memory memory{&bytes};
    TIFF *tiff = TIFFClientOpen("scan", "w", &memory, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                                tiff_map, tiff_unmap);
    if (tiff == nullptr) {
        why = "libtiff cannot open a file in memory";
        return false;
    }
    // The chain stops at the first tag refused. The strip size comes last because
    // TIFFDefaultStripSize works from the length of a row, which the earlier tags settle.
    bool fine = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width)) &&
                TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height)) &&
                TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1) &&
                TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
                TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
                TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) &&
                TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (fine && file.dpi_across > 0 && file.dpi_down > 0)
        fine = TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
               TIFFSetField(tiff, TIFFTAG_XRESOLUTION, file.dpi_across) &&
               TIFFSetField(tiff, TIFFTAG_YRESOLUTION, file.dpi_down);
    // The first row that fails ends the loop, and fine carries the failure to the end.
    for (std::int32_t y = 0; fine && y < image.height; y++) {
        auto *row = const_cast<std::uint8_t *>(&image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width)]);
        fine = TIFFWriteScanline(tiff, row, static_cast<std::uint32_t>(y), 0) == 1;
    }
    // TIFFClose returns nothing, so the flush is where a failure to write the last strip or the
    // directory shows. It stands before fine in the && so that it runs even after an earlier
    // failure.
    fine = TIFFFlush(tiff) == 1 && fine;
    TIFFClose(tiff);
    if (!fine)
        why = "libtiff cannot write the scan";
    return fine;
}

}  // namespace

// Clears bytes first because the PNG writer appends to them. On false, why is set and bytes may
// hold part of a file.
bool encode_scan(const grey_image &image, const sim_file &file, std::vector<std::uint8_t> &bytes, std::string &why)
{
    bytes.clear();
    switch (file.format) {
    case format_png:
        return encode_png(image, file, bytes, why);
    case format_jpeg:
        return encode_jpeg(image, file, bytes, why);
    case format_tiff:
        return encode_tiff(image, file, bytes, why);
    // A raw PGM file, which has no field for the resolution, so the dpi figures are not written.
    case format_pnm: {
        char header[64];
        // The count leaves out the terminating null, so the pixels follow the last newline
        // directly: 2833 by 3583 gives a 17-byte header.
        const int n = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", image.width, image.height);
        bytes.assign(header, header + n);
        bytes.insert(bytes.end(), image.pixels.begin(), image.pixels.end());
        return true;
    }
    }
    // Reached only when the format matches none of the cases.
    why = "no such format";
    return false;
}

// Gives the image the losses of JPEG at this quality without touching a file. A failure prints a
// line and ends the program, so callers have no error to check.
grey_image jpeg_round_trip(const grey_image &image, int quality)
{
    sim_file file;
    file.format = format_jpeg;
    file.jpeg_quality = quality;
    std::vector<std::uint8_t> bytes;
    std::string why;
    grey_image back;
    jpeg_job job;
    if (!encode_jpeg(image, file, bytes, why) || !decompress_jpeg(bytes, back, job)) {
        char line[300];
        // An empty why means that encoding succeeded and decoding failed, and the decoder's
        // message is in this job; encode_jpeg uses a job of its own.
        std::snprintf(line, sizeof line, "simulator: %s\n", why.empty() ? job.message : why.c_str());
        std::fputs(line, stderr);
        std::exit(1);
    }
    return back;
}
