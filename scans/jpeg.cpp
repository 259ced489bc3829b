// JPEG through libjpeg-turbo: grey or colour, baseline or progressive, its
// luma decoded straight to grey.  The resolution from the JFIF density or
// else from the EXIF block.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "scan_reader.h"

namespace {

// libjpeg's error manager, with where to jump back to; plain data, as it
// lives across setjmp.
struct jpeg_reading {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char words[JMSG_LENGTH_MAX];
    jpeg_source_mgr input;
    scan_source *source;
    JOCTET buffer[16384];
};

[[noreturn]] void on_error(j_common_ptr jpeg)
{
    auto *reading = reinterpret_cast<jpeg_reading *>(jpeg->err);
    if (reading->words[0] == '\0')
        (*jpeg->err->format_message)(jpeg, reading->words);
    std::longjmp(reading->back, 1);
}

// A warning means corrupt data that libjpeg would patch over (a missing
// end among them): a scan so patched would measure wrong, so it ends the
// reading.  Trace messages, level 1 and up, are dropped: nothing is printed.
void on_message(j_common_ptr jpeg, int level)
{
    if (level < 0)
        on_error(jpeg);
}

void start_input(j_decompress_ptr) {}

boolean fill_input(j_decompress_ptr jpeg)
{
    auto *reading = reinterpret_cast<jpeg_reading *>(jpeg->err);
    const std::size_t got = source_read(*reading->source, reading->buffer, sizeof reading->buffer);
    if (got == 0) {
        jpeg->err->msg_code = JERR_INPUT_EOF;
        on_error(reinterpret_cast<j_common_ptr>(jpeg));
    }
    reading->input.next_input_byte = reading->buffer;
    reading->input.bytes_in_buffer = got;
    return TRUE;
}

void skip_input(j_decompress_ptr jpeg, long count)
{
    auto *reading = reinterpret_cast<jpeg_reading *>(jpeg->err);
    while (count > 0) {
        if (reading->input.bytes_in_buffer == 0)
            fill_input(jpeg);
        const std::size_t step = static_cast<std::size_t>(count) < reading->input.bytes_in_buffer
                                     ? static_cast<std::size_t>(count)
                                     : reading->input.bytes_in_buffer;
        reading->input.next_input_byte += step;
        reading->input.bytes_in_buffer -= step;
        count -= static_cast<long>(step);
    }
}

void end_input(j_decompress_ptr) {}

// A progressive file of thousands of scans would take minutes to read:
// scanners write ten or so.
void watch_progress(j_common_ptr jpeg)
{
    const auto *decoding = reinterpret_cast<j_decompress_ptr>(jpeg);
    if (decoding->input_scan_number > 200) {
        std::snprintf(reinterpret_cast<jpeg_reading *>(jpeg->err)->words, JMSG_LENGTH_MAX,
                      "more than 200 progressive scans");
        on_error(jpeg);
    }
}

// The EXIF block's resolution: XResolution and YResolution with their
// ResolutionUnit in its first directory, a TIFF structure in either byte
// order.  Every offset is checked against the block's end; anything amiss
// leaves no resolution.
void exif_resolution(const std::uint8_t *block, std::size_t size, double &across, double &down)
{
    if (size < 6 || std::memcmp(block, "Exif\0\0", 6) != 0)
        return;
    const std::uint8_t *tiff = block + 6;
    const std::size_t length = size - 6;
    if (length < 8 || !(std::memcmp(tiff, "II", 2) == 0 || std::memcmp(tiff, "MM", 2) == 0))
        return;
    const bool big = tiff[0] == 'M';
    const auto number = [&](std::size_t at, int bytes) -> std::uint32_t {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint32_t byte = tiff[at + static_cast<std::size_t>(big ? i : bytes - 1 - i)];
            value = value << 8 | byte;
        }
        return value;
    };
    if (number(2, 2) != 42)
        return;
    const std::size_t directory = number(4, 4);
    if (directory > length - 2)
        return;
    const std::size_t entries = number(directory, 2);
    double x = 0, y = 0;
    std::uint32_t unit = 2;  // inches, where the file does not say
    for (std::size_t e = 0; e < entries; ++e) {
        const std::size_t entry = directory + 2 + 12 * e;
        if (entry > length - 12)
            return;
        const std::uint32_t tag = number(entry, 2), type = number(entry + 2, 2), count = number(entry + 4, 4);
        if ((tag == 0x011a || tag == 0x011b) && type == 5 && count == 1) {
            const std::size_t at = number(entry + 8, 4);
            if (at > length - 8)
                return;
            const std::uint32_t over = number(at, 4), under = number(at + 4, 4);
            const double value = under == 0 ? 0 : static_cast<double>(over) / under;
            (tag == 0x011a ? x : y) = value;
        } else if (tag == 0x0128 && type == 3 && count == 1) {
            unit = number(entry + 8, 2);
        }
    }
    if (x <= 0 || y <= 0 || (unit != 2 && unit != 3))
        return;
    across = unit == 3 ? dpi_from_metric(x, 2.54) : x;
    down = unit == 3 ? dpi_from_metric(y, 2.54) : y;
}

// The decoding itself, between setjmp and the libjpeg calls that may jump
// back to it: no object with a destructor lives in this function, and what
// it changes after setjmp lives in the caller (out).
bool decode_jpeg(jpeg_decompress_struct &jpeg, jpeg_progress_mgr &progress, jpeg_reading &reading,
                 scan_file &out, std::string &why)
{
    if (setjmp(reading.back))
        return false;
    jpeg_create_decompress(&jpeg);
    jpeg.src = &reading.input;
    jpeg.progress = &progress;
    jpeg_save_markers(&jpeg, JPEG_APP0 + 1, 0xffff);
    jpeg_read_header(&jpeg, TRUE);

    why = size_refusal(jpeg.image_width, jpeg.image_height);
    if (!why.empty())
        return false;
    if (jpeg.jpeg_color_space != JCS_GRAYSCALE && jpeg.jpeg_color_space != JCS_YCbCr &&
        jpeg.jpeg_color_space != JCS_RGB) {
        why = "a JPEG in CMYK or another print colour space, not a scan: scan in grey or in colour";
        return false;
    }
    // The coefficients of a progressive file are kept whole, up to two
    // bytes for each of three samples a pixel; a file that asks for more is
    // not a scan.
    const auto pixels = static_cast<long>(jpeg.image_width) * static_cast<long>(jpeg.image_height);
    jpeg.mem->max_memory_to_use = 7 * pixels + (64L << 20);

    if (jpeg.saw_JFIF_marker && (jpeg.density_unit == 1 || jpeg.density_unit == 2) && jpeg.X_density > 0 &&
        jpeg.Y_density > 0) {
        const bool per_cm = jpeg.density_unit == 2;
        out.dpi_across = per_cm ? dpi_from_metric(jpeg.X_density, 2.54) : jpeg.X_density;
        out.dpi_down = per_cm ? dpi_from_metric(jpeg.Y_density, 2.54) : jpeg.Y_density;
    } else {
        for (jpeg_saved_marker_ptr marker = jpeg.marker_list; marker != nullptr; marker = marker->next)
            if (marker->marker == JPEG_APP0 + 1 && out.dpi_across == 0)
                exif_resolution(marker->data, marker->data_length, out.dpi_across, out.dpi_down);
    }

    jpeg.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&jpeg);
    const auto width = static_cast<std::int32_t>(jpeg.output_width);
    const auto height = static_cast<std::int32_t>(jpeg.output_height);
    size_pixels(out.image, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.image.width = width;
    out.image.height = height;
    while (jpeg.output_scanline < jpeg.output_height) {
        JSAMPROW rows[1] = {out.image.pixels.data() + static_cast<std::size_t>(jpeg.output_scanline) * static_cast<std::size_t>(width)};
        jpeg_read_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_decompress(&jpeg);
    return true;
}

}  // namespace

bool read_jpeg(scan_source &source, scan_file &out, std::string &why)
{
    // Large (its buffer), so on the heap; plain, so made as C makes it.
    std::vector<jpeg_reading> kept(1);
    jpeg_reading &reading = kept[0];
    std::memset(&reading, 0, sizeof reading);
    jpeg_decompress_struct jpeg;
    std::memset(&jpeg, 0, sizeof jpeg);
    jpeg.err = jpeg_std_error(&reading.manager);
    reading.manager.error_exit = on_error;
    reading.manager.emit_message = on_message;
    reading.source = &source;
    reading.input.init_source = start_input;
    reading.input.fill_input_buffer = fill_input;
    reading.input.skip_input_data = skip_input;
    reading.input.resync_to_restart = jpeg_resync_to_restart;
    reading.input.term_source = end_input;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = watch_progress;

    const bool read = decode_jpeg(jpeg, progress, reading, out, why);
    jpeg_destroy_decompress(&jpeg);
    if (!read && why.empty())
        why = corrupt_refusal("JPEG", reading.words);
    return read;
}
