// grid_scale REFERENCE.pbm RENDERED.pbm
//
// Measures where the grid lines of a calibration page (pattern 1) came out in
// a picture of it, such as a PDF rendered back at 600 dpi, against the page
// gridleaf wrote: the scale and offset in each direction, fitted to the
// lines found.  Prints them, and exits 0 when both directions are within
// scale 1 +- 0.001 and 2 pixels of offset, 1 when not, 2 on unreadable input.
//
// A grid line is the column (or row) with the most black pixels near where
// it should be.  Only lines that are the strongest feature of their own
// neighbourhood in the reference are used: the labels beside the middle
// line are heavier than it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "pbm_reader.h"

namespace {

// The image in the file at path, or one that is not valid.
pbm_image read_pbm(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return parse_pbm(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

// Black pixels in each column and in each row.
void profiles(const pbm_image &image, std::vector<long> &columns, std::vector<long> &rows)
{
    const long stride = (image.width + 7) / 8;
    columns.assign(static_cast<std::size_t>(image.width), 0);
    rows.assign(static_cast<std::size_t>(image.height), 0);
    for (long y = 0; y < image.height; y++)
        for (long x = 0; x < image.width; x++)
            if (static_cast<unsigned char>(image.bits[static_cast<std::size_t>(y * stride + x / 8)]) & (0x80 >> (x % 8))) {
                columns[static_cast<std::size_t>(x)]++;
                rows[static_cast<std::size_t>(y)]++;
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

}  // namespace

int main(int argc, char **argv)
{
    pbm_image reference, picture;
    if (argc == 3) {
        reference = read_pbm(argv[1]);
        picture = read_pbm(argv[2]);
    }
    if (!reference.valid || !picture.valid) {
        std::cerr << "usage: grid_scale REFERENCE.pbm RENDERED.pbm (binary PBM files)\n";
        return 2;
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
    return within(across) && within(down) ? 0 : 1;
}
