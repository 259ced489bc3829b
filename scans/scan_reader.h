// What the decoders share: the bytes they read, whether from a file or from
// memory, the grey conversion and the checks and words of a refusal.
#ifndef GRIDLEAF_SCAN_READER_H
#define GRIDLEAF_SCAN_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "scans.h"

// The bytes of a scan: a file that stays open, or bytes in memory.
struct scan_source {
    std::FILE *file = nullptr;
    const std::uint8_t *bytes = nullptr;
    std::uint64_t size = 0;  // the file's or the bytes' size
    std::uint64_t at = 0;    // where the next read starts
    bool read_failed = false;  // a file's read failed, not just ended
};

// Reads up to count bytes at the source's place; fewer only at its end or
// on a read error.
std::size_t source_read(scan_source &source, void *into, std::size_t count);
// One byte, or -1 at the end.
int source_byte(scan_source &source);
// Puts the place at offset; false past the end.
bool source_seek(scan_source &source, std::uint64_t offset);

// A resolution that a file states per centimetre (units_per_inch 2.54) or
// per metre (0.0254), in dots per inch.  A scanner set to a whole number of
// dots per inch writes the whole number per unit nearest to it, a few parts
// in ten thousand off: the whole dpi that rounds to what the file holds is
// what it was set to (the roundest, where several do, as 600 rather than
// 599 for 236 per centimetre).  A figure that is not a whole number per
// unit is taken as it is.
double dpi_from_metric(double dots_per_unit, double units_per_inch);

// Sizes image's pixels for n bytes, all zero.  On Linux a large picture is
// asked for on 2 MiB pages before its first touch, which is much of the
// time a scan takes to read: a huge page is one fault where small ones are
// 512.
void size_pixels(grey_image &image, std::size_t n);

// The decoders: each reads the whole source, whose first bytes said its
// format, and on failure sets why as read_scan does.
bool read_png(scan_source &source, scan_file &out, std::string &why);
bool read_jpeg(scan_source &source, scan_file &out, std::string &why);
bool read_tiff(scan_source &source, scan_file &out, std::string &why);
bool read_pnm(scan_source &source, scan_file &out, std::string &why);

// "" when a picture of width x height pixels may be read, or else the
// refusal, saying the limits.
std::string size_refusal(std::int64_t width, std::int64_t height);

// The refusal of a file that a decoder found broken, with the decoder's
// own words made one short line.
std::string corrupt_refusal(const char *format, const char *decoder_words);

// The refusal of a one-bit scan.
std::string one_bit_refusal(const char *format);

// Grey from a sample of 0 to most, rounded, half up.
inline std::uint8_t grey_of_sample(std::uint32_t sample, std::uint32_t most)
{
    return static_cast<std::uint8_t>((2ull * sample * 255 + most) / (2ull * most));
}

// Grey from red, green and blue of 0 to most, with the weights of
// television's luma (0.299, 0.587, 0.114), rounded once, half up.
inline std::uint8_t grey_of_colour(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                                   std::uint32_t most)
{
    const std::uint64_t luma_thousandths = 299ull * red + 587ull * green + 114ull * blue;
    return static_cast<std::uint8_t>((2 * luma_thousandths * 255 + 1000ull * most) / (2000ull * most));
}

// A row of samples made grey: channels samples a pixel (1 or 2 grey, 3 or
// more colour; the rest, alpha, ignored), 8 bits each or 16 in the
// machine's byte order.
void grey_row_8(const std::uint8_t *samples, std::int32_t width, int channels, std::uint8_t *grey);
void grey_row_16(const std::uint16_t *samples, std::int32_t width, int channels, std::uint8_t *grey);

#endif
