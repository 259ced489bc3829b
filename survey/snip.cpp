// The snipped corner: the guide asks for the front's top right corner to be
// cut off, a triangle about 10 mm along each edge, so that a scan tells
// which side of the sheet it shows and which way round.  Against a dark
// backing the cut shows as backing inside the corner that the sheet's two
// edges make.
#include <cmath>

#include "survey_internal.h"

namespace {

constexpr double mm_per_inch = 25.4;

// Where the samples lie along the corner's bisector, in mm from the corner
// into the sheet: inside a cut whose legs are 6 mm or more (its edge lies
// 0.71 legs from the corner), and clear of the blur of the edges.
constexpr double inside_mm[] = {1.5, 2.5, 3.5};
// And one outside the corner, which must show the backing too where it
// lies on the scan: a corner on anything light tells nothing.  A sheet
// laid into the glass's corner has its own corner at the scan's border,
// and the one outside off it: the samples inside still tell.
constexpr double outside_mm = 1.5;
// The half side of the square each sample averages, in mm: wide enough that
// a dot or a plus mark of ink does not pass for backing.
constexpr double sample_half_mm = 0.5;

// The corner where two edge lines meet; false where they are all but
// parallel.
bool meet(const edge_line &a, const edge_line &b, vec2 &at)
{
    const double det = a.normal.x * b.normal.y - a.normal.y * b.normal.x;
    if (std::fabs(det) < 0.5)
        return false;
    at = {(a.offset * b.normal.y - b.offset * a.normal.y) / det, (a.normal.x * b.offset - b.normal.x * a.offset) / det};
    return true;
}

// The mean grey of the square about p, half a side of half_x by half_y
// pixels; false where it does not lie on the scan whole.
bool mean_about(const grey_image &image, vec2 p, double half_x, double half_y, double &mean)
{
    const auto x0 = static_cast<std::int32_t>(std::floor(p.x - half_x));
    const auto x1 = static_cast<std::int32_t>(std::ceil(p.x + half_x));
    const auto y0 = static_cast<std::int32_t>(std::floor(p.y - half_y));
    const auto y1 = static_cast<std::int32_t>(std::ceil(p.y + half_y));
    if (x0 < 0 || y0 < 0 || x1 > image.width || y1 > image.height || x1 <= x0 || y1 <= y0)
        return false;
    double sum = 0;
    for (std::int32_t y = y0; y < y1; y++)
        for (std::int32_t x = x0; x < x1; x++)
            sum += image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                static_cast<std::size_t>(x)];
    mean = sum / (static_cast<double>(x1 - x0) * (y1 - y0));
    return true;
}

}  // namespace

page_corner find_snip(const grey_image &image, const reduced_picture &r, const edge_line edges[edge_count],
                      double dpi_across, double dpi_down, bool whole[4])
{
    for (int c = 0; c < 4; c++)
        whole[c] = false;
    if (!r.dark_backing)
        return corner_none;
    // Each corner's two edges, in the guide's order of edges.
    const int sides[4][2] = {{edge_left, edge_top}, {edge_top, edge_right}, {edge_right, edge_bottom},
                             {edge_bottom, edge_left}};
    const double px_x = dpi_across / mm_per_inch, px_y = dpi_down / mm_per_inch;
    const double dark_below = r.backing + 0.4 * (r.paper - r.backing);
    page_corner found = corner_none;
    int snips = 0;
    for (int c = 0; c < 4; c++) {
        const edge_line &a = edges[sides[c][0]], &b = edges[sides[c][1]];
        vec2 corner;
        if (!a.seen || !b.seen || !meet(a, b, corner))
            continue;
        // Into the sheet along the bisector, in mm on the glass.
        const vec2 out_mm{a.normal.x / px_x + b.normal.x / px_x, a.normal.y / px_y + b.normal.y / px_y};
        const double out_length = length(out_mm);
        if (out_length == 0)
            continue;
        const vec2 out = (1 / out_length) * out_mm;
        auto at = [&](double mm) { return vec2{corner.x + mm * out.x * px_x, corner.y + mm * out.y * px_y}; };
        double mean = 0;
        if (mean_about(image, at(outside_mm), sample_half_mm * px_x, sample_half_mm * px_y, mean) &&
            mean > dark_below)
            continue;
        int dark = 0;
        bool on_scan = true;
        for (double mm : inside_mm) {
            if (!mean_about(image, at(-mm), sample_half_mm * px_x, sample_half_mm * px_y, mean)) {
                on_scan = false;
                break;
            }
            dark += mean <= dark_below ? 1 : 0;
        }
        if (!on_scan)
            continue;
        if (dark == static_cast<int>(sizeof inside_mm / sizeof inside_mm[0])) {
            found = static_cast<page_corner>(c);
            snips++;
        } else if (dark == 0) {
            whole[c] = true;
        }
    }
    // Two corners cut is no snip that tells the sides apart.
    return snips == 1 ? found : corner_none;
}
