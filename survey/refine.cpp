// Refining and fitting: each grid line's segment between two crossings is
// found to a small fraction of a pixel by the centroid of its darkness in
// a window that follows it, and the scan-to-page map is fitted to all of
// them by least squares, from the centre outwards.
#include <algorithm>
#include <cmath>
#include <limits>

#include "patterns.h"
#include "survey_internal.h"

namespace {

// Page pixels left out of a segment at each crossing: the crossing's plus
// reaches 3, and the blur a little beyond.
constexpr std::int32_t crossing_clearance_px = 10;
// The widest window looked through, page pixels each side of the line.
constexpr std::int32_t widest_reach_px = 45;

struct segment {
    bool column = false;
    std::int32_t line = 0;
    std::int32_t from = 0;
    double ink = 0;            // the page's black pixels on it
    double clear_reach = 0;    // page pixels from the line to other ink
    vec2 middle;               // page pixels
};

// How far from the line other ink is, within a rectangle of the page about
// the segment: labels and the target make a segment useless.  Nearest
// first, and no farther than the nearest found so far.
double nearest_other_ink(const page_bits &p, const segment &s, std::int32_t lo, std::int32_t hi)
{
    std::int32_t nearest = widest_reach_px + 1;
    if (!s.column) {
        for (std::int32_t off = 2; off < nearest; off++)
            if (p.any_black_in_row(s.line - off, lo, hi) || p.any_black_in_row(s.line + off, lo, hi))
                nearest = off;
        return nearest;
    }
    for (std::int32_t along = lo; along <= hi; along++) {
        if (!p.any_black_in_row(along, s.line - (nearest - 1), s.line - 2) &&
            !p.any_black_in_row(along, s.line + 2, s.line + (nearest - 1)))
            continue;
        for (std::int32_t off = 2; off < nearest; off++)
            if (p.black(s.line - off, along) || p.black(s.line + off, along)) {
                nearest = off;
                break;
            }
    }
    return nearest;
}

// The same for every scan of a paper: worked out once for the run.
const std::vector<segment> &list_segments(const page_bits &p)
{
    static std::vector<segment> cached[2];
    std::vector<segment> &out = cached[p.width == expected_page(paper_a4).width ? 1 : 0];
    if (!out.empty())
        return out;
    for (int column = 1; column >= 0; column--) {
        const std::int32_t lines_to = column != 0 ? p.width : p.height;
        const std::int32_t along_to = column != 0 ? p.height : p.width;
        for (std::int32_t line = 0; line < lines_to; line += grid_step_px)
            for (std::int32_t from = 0; from + grid_step_px < along_to; from += grid_step_px) {
                segment s;
                s.column = column != 0;
                s.line = line;
                s.from = from;
                const std::int32_t lo = from + crossing_clearance_px, hi = from + grid_step_px - crossing_clearance_px;
                for (std::int32_t along = lo; along <= hi; along++)
                    for (std::int32_t off = -1; off <= 1; off++)
                        if (s.column ? p.black(line + off, along) : p.black(along, line + off))
                            s.ink++;
                s.clear_reach = nearest_other_ink(p, s, lo - 2, hi + 2);
                const double mid_along = from + 0.5 * grid_step_px, mid_line = line + 0.5;
                s.middle = s.column ? vec2{mid_line, mid_along} : vec2{mid_along, mid_line};
                out.push_back(s);
            }
    }
    return out;
}

// The centroid of darkness across a line in the scan, from a to b (scan
// pixels, on the predicted line), in a window of half-width reach that is
// re-centred on it until it settles.  Rows of the scan for a line that runs
// down it, columns for one that runs across.
bool measure_segment(const grey_image &image, vec2 a, vec2 b, double reach, double white, vec2 &point,
                     double &darkness)
{
    const bool by_rows = std::fabs(b.y - a.y) >= std::fabs(b.x - a.x);
    // Coordinates along and across the scan lines that are read.
    const double a_along = by_rows ? a.y : a.x, b_along = by_rows ? b.y : b.x;
    const double a_across = by_rows ? a.x : a.y, b_across = by_rows ? b.x : b.y;
    const std::int32_t along_size = by_rows ? image.height : image.width;
    const std::int32_t across_size = by_rows ? image.width : image.height;
    const std::size_t along_stride = by_rows ? static_cast<std::size_t>(image.width) : 1;
    const std::size_t across_stride = by_rows ? 1 : static_cast<std::size_t>(image.width);
    const double slope = (b_across - a_across) / (b_along - a_along);
    const auto first = static_cast<std::int32_t>(std::ceil(std::min(a_along, b_along) - 0.5));
    const auto last = static_cast<std::int32_t>(std::floor(std::max(a_along, b_along) - 0.5));
    if (first < 0 || last >= along_size || last < first)
        return false;
    double shift = 0, sum = 0, sum_along = 0;
    for (int round = 0; round < 4; round++) {
        double s = 0, s_shift = 0, s_along = 0;
        for (std::int32_t j = first; j <= last; j++) {
            const double centre_along = j + 0.5;
            const double predicted = a_across + (centre_along - a_along) * slope;
            const double lo = predicted + shift - reach, hi = predicted + shift + reach;
            const std::int32_t i0 = floor_int(lo), i1 = floor_int(hi);
            if (i0 < 0 || i1 >= across_size)
                return false;
            const std::uint8_t *line = image.pixels.data() + static_cast<std::size_t>(j) * along_stride;
            auto add = [&](std::int32_t i, double d) {
                s += d;
                s_shift += d * (i + 0.5 - predicted);
                s_along += d * centre_along;
            };
            // Only the window's two end pixels are partly in it.
            auto end_weight = [&](std::int32_t i) { return std::min(i + 1.0, hi) - std::max(double(i), lo); };
            add(i0, end_weight(i0) * (white - line[static_cast<std::size_t>(i0) * across_stride]));
            for (std::int32_t i = i0 + 1; i < i1; i++)
                add(i, white - line[static_cast<std::size_t>(i) * across_stride]);
            if (i1 > i0)
                add(i1, end_weight(i1) * (white - line[static_cast<std::size_t>(i1) * across_stride]));
        }
        if (s <= 0)
            return false;
        const double next = s_shift / s;
        const double moved = std::fabs(next - shift);
        shift = next;
        sum = s;
        sum_along = s_along;
        if (std::fabs(shift) > reach)
            return false;
        if (moved < 0.005)
            break;
    }
    const double along = sum_along / sum;
    const double across = a_across + (along - a_along) * slope + shift;
    point = by_rows ? vec2{across, along} : vec2{along, across};
    darkness = sum;
    return true;
}

bool invert3(const double m[3][3], double out[3][3])
{
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!(std::fabs(det) > 1e-300))
        return false;
    out[0][0] = c00 / det;
    out[1][0] = c01 / det;
    out[2][0] = c02 / det;
    out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

// One of the two fits: a page coordinate as c0 + c1 (x - cx) + c2 (y - cy)
// over the used points of one kind; residuals are set, and the rms given.
bool fit_one(std::vector<segment_point> &points, bool column, vec2 centre, double coef[3], double cov[3][3],
             double &rms)
{
    double m[3][3] = {}, rhs[3] = {};
    std::int32_t n = 0;
    for (const segment_point &p : points) {
        if (!p.used || p.column != column)
            continue;
        const double row[3] = {1, p.at.x - centre.x, p.at.y - centre.y};
        const double target = p.line + 0.5;
        for (int i = 0; i < 3; i++) {
            rhs[i] += row[i] * target;
            for (int j = 0; j < 3; j++)
                m[i][j] += row[i] * row[j];
        }
        n++;
    }
    double inv[3][3];
    if (n < 6 || !invert3(m, inv))
        return false;
    for (int i = 0; i < 3; i++)
        coef[i] = inv[i][0] * rhs[0] + inv[i][1] * rhs[1] + inv[i][2] * rhs[2];
    double ss = 0;
    for (segment_point &p : points) {
        if (p.column != column)
            continue;
        p.residual = coef[0] + coef[1] * (p.at.x - centre.x) + coef[2] * (p.at.y - centre.y) - (p.line + 0.5);
        if (p.used)
            ss += p.residual * p.residual;
    }
    rms = std::sqrt(ss / n);
    const double variance = ss / std::max(1, n - 3);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            cov[i][j] = inv[i][j] * variance;
    return true;
}

// Both fits, dropping points more than 4 sigma off, twice.
bool fit_both(grid_fit &fit)
{
    double cu[3] = {}, cv[3] = {};
    for (int round = 0; round < 3; round++) {
        if (!fit_one(fit.points, true, fit.centre, cu, fit.cov_u, fit.sigma_u) ||
            !fit_one(fit.points, false, fit.centre, cv, fit.cov_v, fit.sigma_v))
            return false;
        if (round == 2)
            break;
        // The floor keeps a near-perfect fit from dropping good points.
        const double limit_u = 4 * std::max(fit.sigma_u, 0.02), limit_v = 4 * std::max(fit.sigma_v, 0.02);
        for (segment_point &p : fit.points)
            if (p.used && std::fabs(p.residual) > (p.column ? limit_u : limit_v))
                p.used = false;
    }
    // page = c0 + c1 (x - cx) + c2 (y - cy).
    affine &a = fit.scan_to_page;
    a.c0 = {cu[1], cv[1]};
    a.c1 = {cu[2], cv[2]};
    a.t = {cu[0] - cu[1] * fit.centre.x - cu[2] * fit.centre.y, cv[0] - cv[1] * fit.centre.x - cv[2] * fit.centre.y};
    return true;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

}  // namespace

bool fit_grid(const grey_image &image, const reduced_picture &r, const page_bits &expected,
              const affine &page_to_scan, grid_fit &out, std::string &why)
{
    static_assert(widest_reach_px * 2 < grid_step_px, "a window stays between two lines");
    const std::vector<segment> &segments = list_segments(expected);
    affine forward = page_to_scan;
    // Scan pixels a page pixel, for the windows' widths.
    const double scale = std::sqrt(std::fabs(forward.c0.x * forward.c1.y - forward.c0.y * forward.c1.x));
    const vec2 page_centre{expected.width / 2.0, expected.height / 2.0};
    struct stage {
        double reach_steps;  // how far from the centre, in grid steps
        double half_width;   // the window's, in page pixels
    };
    // From the centre outwards: the first windows are wide enough for the
    // coarse map's error, the last narrow enough for the noise; the map from
    // each stage predicts the next, farther out.
    const stage stages[] = {{4, 30}, {10, 10}, {25, 4}, {1e9, 4}};
    grid_fit fit;
    fit.centre = apply(forward, page_centre);
    for (const stage &st : stages) {
        const double reach_px = std::max(st.half_width * scale, 2.5);
        fit.points.clear();
        for (const segment &s : segments) {
            if (std::max(std::fabs(s.middle.x - page_centre.x), std::fabs(s.middle.y - page_centre.y)) >
                st.reach_steps * grid_step_px)
                continue;
            if (s.ink < 3 || s.clear_reach < reach_px / scale + 4)
                continue;
            const double line = s.line + 0.5;
            const double lo = s.from + crossing_clearance_px, hi = s.from + grid_step_px - crossing_clearance_px;
            const vec2 a = apply(forward, s.column ? vec2{line, lo} : vec2{lo, line});
            const vec2 b = apply(forward, s.column ? vec2{line, hi} : vec2{hi, line});
            const vec2 mid = 0.5 * (a + b);
            if (mid.x < 0 || mid.y < 0 || mid.x >= image.width || mid.y >= image.height)
                continue;
            const double white = r.at(r.background, mid.x, mid.y);
            if (r.backing_at(mid.x, mid.y))
                continue;
            segment_point p;
            p.column = s.column;
            p.line = s.line;
            p.from = s.from;
            double darkness = 0;
            if (!measure_segment(image, a, b, reach_px, white, p.at, darkness))
                continue;
            p.darkness = darkness / s.ink;
            p.used = true;
            fit.points.push_back(p);
        }
        // A segment's darkness is its ink's: one that is cut, missing or
        // darkened by the backing at the sheet's edge is no measure.
        std::vector<double> darkness;
        for (const segment_point &p : fit.points)
            darkness.push_back(p.darkness);
        const double typical = median(darkness);
        for (segment_point &p : fit.points)
            if (!(p.darkness > 0.6 * typical && p.darkness < 1.5 * typical))
                p.used = false;
        if (!fit_both(fit)) {
            why = "not a gridleaf page: too few grid lines found to fit: scan pattern 1, the grid";
            return false;
        }
        forward = inverse(fit.scan_to_page);
    }
    out = std::move(fit);
    return true;
}

crossing_strays strays_at_crossings(const grid_fit &fit)
{
    // A crossing's stray from the segments on either side of it each way.
    struct sums {
        double su = 0, sv = 0;
        std::int32_t nu = 0, nv = 0;
    };
    crossing_strays out;
    for (const segment_point &p : fit.points) {
        const std::int32_t along_end = p.from / grid_step_px + 2;
        const std::int32_t line = p.line / grid_step_px + 1;
        out.columns = std::max(out.columns, p.column ? line : along_end);
        out.rows = std::max(out.rows, p.column ? along_end : line);
    }
    const auto count = static_cast<std::size_t>(out.columns) * static_cast<std::size_t>(out.rows);
    std::vector<sums> crossings(count);
    for (const segment_point &p : fit.points) {
        if (!p.used)
            continue;
        const std::int32_t line = p.line / grid_step_px, from = p.from / grid_step_px;
        for (std::int32_t end = from; end <= from + 1; end++) {
            const std::int32_t c = p.column ? line : end, r = p.column ? end : line;
            if (c < 0 || r < 0 || c >= out.columns || r >= out.rows)
                continue;
            sums &x = crossings[out.index(c, r)];
            if (p.column) {
                x.su += p.residual;
                x.nu++;
            } else {
                x.sv += p.residual;
                x.nv++;
            }
        }
    }
    out.stray.resize(count);
    out.measured.assign(count, 0);
    for (std::size_t i = 0; i < count; i++)
        if (crossings[i].nu > 0 && crossings[i].nv > 0) {
            out.stray[i] = {crossings[i].su / crossings[i].nu, crossings[i].sv / crossings[i].nv};
            out.measured[i] = 1;
        }
    return out;
}

std::int32_t summarise_strays(const crossing_strays &crossings, double mm_per_page_px, strays &out)
{
    double ss = 0, largest = -1;
    std::int32_t n = 0;
    std::vector<double> band_ss, band_n;
    for (std::int32_t r = 0; r < crossings.rows; r++)
        for (std::int32_t c = 0; c < crossings.columns; c++) {
            const std::size_t i = crossings.index(c, r);
            if (crossings.measured[i] == 0)
                continue;
            const double mm = length(crossings.stray[i]) * mm_per_page_px;
            ss += mm * mm;
            n++;
            if (mm > largest) {
                largest = mm;
                out.max_at_column = c * grid_step_px;
                out.max_at_row = r * grid_step_px;
            }
            // Bands an inch tall: 600 page pixels.
            const auto band = static_cast<std::size_t>(r * grid_step_px / 600);
            if (band_ss.size() <= band) {
                band_ss.resize(band + 1);
                band_n.resize(band + 1);
            }
            band_ss[band] += mm * mm;
            band_n[band]++;
        }
    if (n == 0) {
        out.rms_mm.why_not = "no grid crossing was measured both ways";
        out.max_mm.why_not = out.rms_mm.why_not;
        return 0;
    }
    const double rms = std::sqrt(ss / n);
    out.rms_mm = {true, rms, rms / std::sqrt(2.0 * n), ""};
    out.max_mm = {true, largest, rms, ""};
    out.rms_by_inch_mm.clear();
    for (std::size_t b = 0; b < band_ss.size(); b++)
        out.rms_by_inch_mm.push_back(band_n[b] > 0 ? std::sqrt(band_ss[b] / band_n[b]) : 0.0);
    return n;
}
