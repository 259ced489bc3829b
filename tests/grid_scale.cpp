// grid_scale REFERENCE.pbm RENDERED
//
// Measures where the grid lines of a calibration page (pattern 1) came out in
// a picture of it, such as a PDF rendered back at 600 dpi, against the page
// gridleaf wrote: the scale and offset in each direction, fitted to the
// lines found.  Prints them, and exits 0 when both directions are within
// scale 1 +- 0.001 and 2 pixels of offset, 1 when not, 2 on unreadable input.
// A picture with the very pixels of the page passes at once, and says so:
// its size, or a white column or row more where the paper is a fraction
// of a pixel larger than the page.
// A page without a grid (the centre line, the corner strokes) passes when
// every mark lies within 2 pixels of its place, both ways: each black pixel
// of the picture near one of the page's, and each of the page's near one of
// the picture's, but where the picture's edge may have cut it off.
//
// The picture is a binary PBM, or an uncompressed one-bit TIFF as
// pdftocairo -mono -tiff -tiffcompression none writes it: read as it is, a
// rendering needs no conversion, which took longer than the rendering.
//
// A grid line is the column (or row) with the most black pixels near where
// it should be.  Only lines that are the strongest feature of their own
// neighbourhood in the reference are used: the labels beside the middle
// line are heavier than it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "pbm_reader.h"

namespace {

// The bytes of the file at path, read whole in one read (a character at a
// time, or through a growing buffer, took longer than the checks), or none.
std::string file_bytes(const char *path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(&bytes[0], size))
        return {};
    return bytes;
}

// The image in the file at path, or one that is not valid.
pbm_image read_pbm(const char *path)
{
    return parse_pbm(file_bytes(path));
}

// An uncompressed bilevel TIFF: its first image, strips in order, rows
// padded to whole bytes as in a PBM; white-is-zero or black-is-zero.  Not
// valid when the file is anything else.
pbm_image read_tiff(const char *path)
{
    pbm_image image;
    const std::string contents = file_bytes(path);
    const auto *file_data = reinterpret_cast<const unsigned char *>(contents.data());
    struct {
        const unsigned char *data;
        std::size_t length;
        std::size_t size() const { return length; }
        unsigned char operator[](std::size_t at) const { return data[at]; }
    } const file{file_data, contents.size()};
    if (file.size() < 8 || file[0] != file[1] || (file[0] != 'I' && file[0] != 'M'))
        return image;
    const bool little = file[0] == 'I';
    auto number = [&](std::size_t at, int bytes, std::uint32_t &value) {
        if (at + static_cast<std::size_t>(bytes) > file.size())
            return false;
        value = 0;
        for (int k = 0; k < bytes; k++)
            value |= static_cast<std::uint32_t>(file[at + static_cast<std::size_t>(little ? k : bytes - 1 - k)])
                     << (8 * k);
        return true;
    };
    std::uint32_t magic, ifd, entries;
    if (!number(2, 2, magic) || magic != 42 || !number(4, 4, ifd) || !number(ifd, 2, entries))
        return image;
    // Each tag's values, SHORT or LONG, wherever the entry keeps them.
    std::vector<std::uint32_t> width, height, bits{1}, compression{1}, photometric, samples{1}, fill{1}, offsets,
        counts;
    for (std::uint32_t e = 0; e < entries; e++) {
        const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(e);
        std::uint32_t tag, type, count;
        if (!number(entry, 2, tag) || !number(entry + 2, 2, type) || !number(entry + 4, 4, count))
            return image;
        std::vector<std::uint32_t> *values = tag == 256   ? &width
                                             : tag == 257 ? &height
                                             : tag == 258 ? &bits
                                             : tag == 259 ? &compression
                                             : tag == 262 ? &photometric
                                             : tag == 266 ? &fill
                                             : tag == 273 ? &offsets
                                             : tag == 277 ? &samples
                                             : tag == 279 ? &counts
                                                          : nullptr;
        if (!values)
            continue;
        if ((type != 3 && type != 4) || count == 0 || count > file.size())
            return image;
        // Values that fit in the entry's four bytes are kept there.
        const int size = type == 3 ? 2 : 4;
        std::uint32_t at = static_cast<std::uint32_t>(entry + 8);
        if (static_cast<std::size_t>(size) * count > 4 && !number(entry + 8, 4, at))
            return image;
        values->assign(count, 0);
        for (std::uint32_t k = 0; k < count; k++)
            if (!number(at + static_cast<std::size_t>(size) * k, size, (*values)[k]))
                return image;
    }
    if (width.size() != 1 || height.size() != 1 || bits.front() != 1 || compression.front() != 1 ||
        photometric.size() != 1 || photometric.front() > 1 || samples.front() != 1 || fill.front() != 1 ||
        offsets.empty() || offsets.size() != counts.size())
        return image;
    image.width = width.front();
    image.height = height.front();
    image.bits.clear();
    for (std::size_t k = 0; k < offsets.size(); k++) {
        if (offsets[k] > file.size() || counts[k] > file.size() - offsets[k])
            return image;
        image.bits.append(contents, offsets[k], counts[k]);
    }
    if (image.width <= 0 || image.height <= 0 ||
        image.bits.size() != static_cast<std::size_t>((image.width + 7) / 8 * image.height))
        return image;
    if (photometric.front() == 1)  // black is zero; a PBM has black as one
        for (auto &byte : image.bits)
            byte = static_cast<char>(~byte);
    image.valid = true;
    return image;
}

pbm_image read_picture(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    const int first = in.get();
    return first == 'P' ? read_pbm(path) : read_tiff(path);
}

// Black pixels in each column and in each row.
void profiles(const pbm_image &image, std::vector<long> &columns, std::vector<long> &rows)
{
    const long stride = (image.width + 7) / 8;
    columns.assign(static_cast<std::size_t>(image.width), 0);
    rows.assign(static_cast<std::size_t>(image.height), 0);
    // The page is mostly white: whole white bytes are passed over.
    for (long y = 0; y < image.height; y++)
        for (long byte = 0; byte < stride; byte++) {
            const unsigned bits = static_cast<unsigned char>(image.bits[static_cast<std::size_t>(y * stride + byte)]);
            if (bits == 0)
                continue;
            for (long x = 8 * byte; x < std::min(8 * byte + 8, image.width); x++)
                if (bits & (0x80U >> (x % 8))) {
                    columns[static_cast<std::size_t>(x)]++;
                    rows[static_cast<std::size_t>(y)]++;
                }
        }
}

// The index of the largest count in [from, to), clipped to the profile;
// -1 when that is empty.
long strongest(const std::vector<long> &profile, long from, long to)
{
    long best = -1;
    for (long i = std::max(from, 0L); i < std::min(to, static_cast<long>(profile.size())); i++)
        if (best < 0 || profile[static_cast<std::size_t>(i)] > profile[static_cast<std::size_t>(best)])
            best = i;
    return best;
}

struct fit {
    double scale = 0, offset = 0;
    long lines = 0;
    long first = -1, last = -1;  // the grid's extent in the picture
};

// Finds the grid lines of one direction in the picture, near where a scale
// and offset put them, and fits found = scale * expected + offset.
fit measure(const std::vector<long> &reference, const std::vector<long> &picture, double scale, double offset,
            long window)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    long n = 0;
    for (long line = 0; line < static_cast<long>(reference.size()); line += 100) {
        if (strongest(reference, line - 50, line + 50) != line)
            continue;
        const auto guess = std::lround(scale * static_cast<double>(line) + offset);
        const long found = strongest(picture, guess - window, guess + window + 1);
        if (found < 0)
            continue;
        const auto x = static_cast<double>(line), y = static_cast<double>(found);
        sx += x, sy += y, sxx += x * x, sxy += x * y, n++;
    }
    fit result;
    result.lines = n;
    const double d = static_cast<double>(n) * sxx - sx * sx;
    if (n >= 2 && d != 0) {
        result.scale = (static_cast<double>(n) * sxy - sx * sy) / d;
        result.offset = (sy - result.scale * sx) / static_cast<double>(n);
    }
    return result;
}

// The places where a line stands out: each run of counts of at least half
// a typical line's gives the strongest place of the run.
std::vector<long> peaks(const std::vector<long> &profile, long line_count)
{
    std::vector<long> found;
    for (long i = 0; i < static_cast<long>(profile.size());) {
        if (2 * profile[static_cast<std::size_t>(i)] < line_count) {
            i++;
            continue;
        }
        long end = i;
        while (end < static_cast<long>(profile.size()) && 2 * profile[static_cast<std::size_t>(end)] >= line_count)
            end++;
        found.push_back(strongest(profile, i, end));
        i = end;
    }
    return found;
}

// The grid repeats every 100 pixels, so a fit near the expected places
// alone could take a page scaled to 0.909 for one at full size whose every
// line sits near a place of the grid.  The first guess of the scale comes
// from the spacing of the lines instead (the median, so that labels heavy
// enough to stand out do not count), and the first line found is taken for
// the grid line nearest to it, which holds for any offset under 50 pixels;
// then the lines are fitted near where each fit puts them.
fit measure_direction(const std::vector<long> &reference, const std::vector<long> &picture)
{
    std::vector<long> counts;
    for (long line = 0; line < static_cast<long>(reference.size()); line += 100)
        if (strongest(reference, line - 50, line + 50) == line)
            counts.push_back(reference[static_cast<std::size_t>(line)]);
    if (counts.empty())
        return {};
    std::nth_element(counts.begin(), counts.begin() + static_cast<long>(counts.size() / 2), counts.end());
    const std::vector<long> found = peaks(picture, counts[counts.size() / 2]);
    std::vector<long> spacings;
    for (std::size_t k = 1; k < found.size(); k++)
        spacings.push_back(found[k] - found[k - 1]);
    if (spacings.empty())
        return {};
    std::nth_element(spacings.begin(), spacings.begin() + static_cast<long>(spacings.size() / 2), spacings.end());
    fit f;
    f.scale = static_cast<double>(spacings[spacings.size() / 2]) / 100;
    const double first_line = 100 * std::round(static_cast<double>(found.front()) / (100 * f.scale));
    f.offset = static_cast<double>(found.front()) - f.scale * first_line;
    f = measure(reference, picture, f.scale, f.offset, 10);
    f = measure(reference, picture, f.scale, f.offset, 5);
    f.first = found.front();
    f.last = found.back();
    return f;
}

bool within(const fit &f)
{
    return f.lines >= 10 && std::fabs(f.scale - 1) <= 0.001 && std::fabs(f.offset) <= 2;
}

// The picture as rows of 64-bit words, pixel x of a row in bit x % 64 of
// word x / 64, each row `words` long and white past the picture's width:
// the mark-by-mark checks below then take 64 pixels at a time, whatever
// the padding bits of the file's rows hold.
std::vector<std::uint64_t> as_words(const pbm_image &image, long words)
{
    const long stride = (image.width + 7) / 8;
    std::vector<std::uint64_t> rows(static_cast<std::size_t>(words * image.height), 0);
    for (long y = 0; y < image.height; y++) {
        std::uint64_t *row = &rows[static_cast<std::size_t>(y * words)];
        for (long byte = 0; byte < stride; byte++) {
            const unsigned bits = static_cast<unsigned char>(image.bits[static_cast<std::size_t>(y * stride + byte)]);
            if (bits == 0)
                continue;
            // A PBM's leftmost pixel is its byte's top bit.
            unsigned reversed = 0;
            for (int k = 0; k < 8; k++)
                reversed |= ((bits >> k) & 1U) << (7 - k);
            row[byte / 8] |= static_cast<std::uint64_t>(reversed) << (8 * (byte % 8));
        }
        if (image.width % 64 != 0)
            row[image.width / 64] &= (std::uint64_t{1} << (image.width % 64)) - 1;
    }
    return rows;
}

// Every pixel within reach (either way, across and down) of a black one,
// inside the picture's width and height.
std::vector<std::uint64_t> widened(const std::vector<std::uint64_t> &rows, long width, long height, long words,
                                   long reach)
{
    std::vector<std::uint64_t> across(rows.size(), 0), result(rows.size(), 0);
    for (long y = 0; y < height; y++) {
        const std::uint64_t *row = &rows[static_cast<std::size_t>(y * words)];
        std::uint64_t *out = &across[static_cast<std::size_t>(y * words)];
        for (long w = 0; w < words; w++) {
            const std::uint64_t before = w > 0 ? row[w - 1] : 0, here = row[w], after = w + 1 < words ? row[w + 1] : 0;
            std::uint64_t near = here;
            for (long d = 1; d <= reach; d++)
                near |= here << d | before >> (64 - d) | here >> d | after << (64 - d);
            out[w] = near;
        }
        if (width % 64 != 0)
            out[width / 64] &= (std::uint64_t{1} << (width % 64)) - 1;
    }
    for (long y = 0; y < height; y++)
        for (long from = std::max(0L, y - reach); from <= std::min(height - 1, y + reach); from++)
            for (long w = 0; w < words; w++)
                result[static_cast<std::size_t>(y * words + w)] |= across[static_cast<std::size_t>(from * words + w)];
    return result;
}

// Pixels from..to-1 of a row of `words` words.
std::vector<std::uint64_t> span_mask(long from, long to, long words)
{
    std::vector<std::uint64_t> mask(static_cast<std::size_t>(words), 0);
    for (long x = from; x < to; x++)
        mask[static_cast<std::size_t>(x / 64)] |= std::uint64_t{1} << (x % 64);
    return mask;
}

// True when each black pixel of the picture lies within reach of one of
// the reference's, and each of the reference's, away from the picture's
// edges, within reach of one of the picture's.
bool marks_near(const pbm_image &reference, const pbm_image &picture, long reach)
{
    const long words = (std::max(reference.width, picture.width) + 63) / 64;
    const std::vector<std::uint64_t> ref = as_words(reference, words), pic = as_words(picture, words);
    const std::vector<std::uint64_t> near_ref = widened(ref, reference.width, reference.height, words, reach);
    const std::vector<std::uint64_t> near_pic = widened(pic, picture.width, picture.height, words, reach);
    for (long y = 0; y < picture.height; y++)
        for (long w = 0; w < words; w++) {
            const std::uint64_t near = y < reference.height ? near_ref[static_cast<std::size_t>(y * words + w)] : 0;
            if (pic[static_cast<std::size_t>(y * words + w)] & ~near)
                return false;
        }
    const std::vector<std::uint64_t> inner = span_mask(reach, std::min(reference.width, picture.width - reach), words);
    for (long y = reach; y < std::min(reference.height, picture.height - reach); y++)
        for (long w = 0; w < words; w++) {
            const auto at = static_cast<std::size_t>(y * words + w);
            if (ref[at] & inner[static_cast<std::size_t>(w)] & ~near_pic[at])
                return false;
        }
    return true;
}

// True when the picture has the page's pixels: its size, or one more column
// or row of white where the paper is a fraction of a pixel larger than the
// page (A4 at 600 dpi is 4960.6 x 7015.7 pixels, and a renderer rounds up).
// Compared a row of bytes at a time, the padding bits of either left out.
bool same_pixels(const pbm_image &reference, const pbm_image &picture)
{
    const long extra_x = picture.width - reference.width, extra_y = picture.height - reference.height;
    if (extra_x < 0 || extra_x > 1 || extra_y < 0 || extra_y > 1)
        return false;
    const auto ref_stride = static_cast<std::size_t>((reference.width + 7) / 8);
    const auto pic_stride = static_cast<std::size_t>((picture.width + 7) / 8);
    const auto whole = static_cast<std::size_t>(reference.width / 8);
    const auto rest = static_cast<unsigned>(reference.width % 8);
    const unsigned rest_mask = (0xFF00U >> rest) & 0xFFU;  // the rest's pixels, from the top bit
    auto byte = [](const pbm_image &image, std::size_t at) { return static_cast<unsigned char>(image.bits[at]); };
    auto black = [&](const pbm_image &image, std::size_t stride, long x, long y) {
        return (byte(image, static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)) &
                (0x80U >> (x % 8))) != 0;
    };
    for (long y = 0; y < reference.height; y++) {
        const std::size_t ref_row = static_cast<std::size_t>(y) * ref_stride;
        const std::size_t pic_row = static_cast<std::size_t>(y) * pic_stride;
        if (picture.bits.compare(pic_row, whole, reference.bits, ref_row, whole) != 0)
            return false;
        if (rest != 0 && ((byte(picture, pic_row + whole) ^ byte(reference, ref_row + whole)) & rest_mask) != 0)
            return false;
        for (long x = reference.width; x < picture.width; x++)
            if (black(picture, pic_stride, x, y))
                return false;
    }
    for (long y = reference.height; y < picture.height; y++)
        for (long x = 0; x < picture.width; x++)
            if (black(picture, pic_stride, x, y))
                return false;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    pbm_image reference, picture;
    if (argc == 3) {
        reference = read_pbm(argv[1]);
        picture = read_picture(argv[2]);
    }
    if (!reference.valid || !picture.valid) {
        std::cerr << "usage: grid_scale REFERENCE.pbm RENDERED (a binary PBM, or an uncompressed one-bit TIFF)\n";
        return 2;
    }
    if (same_pixels(reference, picture)) {
        std::printf("%ldx%ld: the same pixels as the page\n", picture.width, picture.height);
        return 0;
    }
    std::vector<long> ref_columns, ref_rows, columns, rows;
    profiles(reference, ref_columns, ref_rows);
    profiles(picture, columns, rows);
    const fit across = measure_direction(ref_columns, columns);
    const fit down = measure_direction(ref_rows, rows);
    std::printf("%ldx%ld: across scale %.5f offset %.2f (%ld lines from %ld to %ld), "
                "down scale %.5f offset %.2f (%ld lines from %ld to %ld)\n",
                picture.width, picture.height, across.scale, across.offset, across.lines, across.first, across.last,
                down.scale, down.offset, down.lines, down.first, down.last);
    if (within(across) && within(down))
        return 0;
    const bool near = marks_near(reference, picture, 2);
    std::printf("  every mark within 2 pixels of its place: %s\n", near ? "yes" : "no");
    return near ? 0 : 1;
}
