// Which page, and which way up: the lattice and the target leave Letter or
// A4 and eight ways the page can lie (four turns, mirrored or not).  Each
// predicts the picture about the target, the target's filled quarters and
// the labels beside their lines; the best match wins, if clearly.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "page_canvas.h"
#include "patterns.h"
#include "survey_internal.h"

namespace {

// How far about the page's centre the pages are compared, in page pixels:
// the target, and the labels on the row and column through it.
constexpr std::int32_t compared_reach_px = 300;

struct black_pixel {
    std::int32_t u, v;
};

std::vector<black_pixel> black_pixels_about_centre(const page_bits &page_bits_)
{
    std::vector<black_pixel> out;
    const std::int32_t cu = page_bits_.width / 2, cv = page_bits_.height / 2;
    for (std::int32_t v = cv - compared_reach_px; v < cv + compared_reach_px; v++)
        for (std::int32_t u = cu - compared_reach_px; u < cu + compared_reach_px; u++)
            if (page_bits_.black(u, v))
                out.push_back({u, v});
    return out;
}

struct hypothesis {
    paper_kind paper = paper_letter;
    affine map;  // page pixels to scan pixels
    bool mirrored = false;
    double score = -2;
};

// The normalised correlation of the page predicted by map with the
// picture's darkness, at the best shift within half a grid step; map's
// shift is moved there.
void score_hypothesis(const reduced_picture &r, const std::vector<black_pixel> &black, vec2 centre, hypothesis &h,
                      double period_reduced)
{
    const double f = r.factor;
    const std::int32_t shift_reach = static_cast<std::int32_t>(std::ceil(0.5 * period_reduced)) + 1;
    const double reach_scan = compared_reach_px * std::sqrt(2.0) * std::max(length(h.map.c0), length(h.map.c1));
    const std::int32_t half = static_cast<std::int32_t>(std::ceil(reach_scan / f)) + 2;
    const std::int32_t size = 2 * half + 1;
    // The prediction, on reduced pixels about the page's centre.
    const vec2 middle = apply(h.map, centre);
    const auto ox = static_cast<std::int32_t>(std::floor(middle.x / f)) - half;
    const auto oy = static_cast<std::int32_t>(std::floor(middle.y / f)) - half;
    std::vector<double> predicted(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (const black_pixel &b : black) {
        const vec2 p = apply(h.map, {b.u + 0.5, b.v + 0.5});
        const double qx = p.x / f - 0.5 - ox, qy = p.y / f - 0.5 - oy;
        const std::int32_t ix = floor_int(qx), iy = floor_int(qy);
        if (ix < 0 || iy < 0 || ix + 1 >= size || iy + 1 >= size)
            continue;
        const double fx = qx - ix, fy = qy - iy;
        const std::size_t at = static_cast<std::size_t>(iy) * static_cast<std::size_t>(size) + static_cast<std::size_t>(ix);
        predicted[at] += (1 - fx) * (1 - fy);
        predicted[at + 1] += fx * (1 - fy);
        predicted[at + static_cast<std::size_t>(size)] += (1 - fx) * fy;
        predicted[at + static_cast<std::size_t>(size) + 1] += fx * fy;
    }
    double mean_p = 0;
    for (double p : predicted)
        mean_p += p;
    mean_p /= static_cast<double>(predicted.size());
    double var_p = 0;
    for (double p : predicted)
        var_p += (p - mean_p) * (p - mean_p);
    // The correlation at each shift, sum of d (p - mean_p), is the sum of
    // d p over the few cells the page inks, less mean_p times the window's
    // sum of d; the window's sums of d and d squared come from running sums
    // over the square that every shift reaches, darkness 0 off the picture.
    const std::int32_t span = size + 2 * shift_reach;
    const auto stride = static_cast<std::size_t>(span) + 1;
    std::vector<double> local(static_cast<std::size_t>(span) * static_cast<std::size_t>(span));
    std::vector<double> sum_d(stride * stride), sum_dd(stride * stride);
    for (std::int32_t y = 0; y < span; y++) {
        const std::int32_t ry = oy - shift_reach + y;
        double row_d = 0, row_dd = 0;
        for (std::int32_t x = 0; x < span; x++) {
            const std::int32_t rx = ox - shift_reach + x;
            const double d = ry >= 0 && ry < r.height && rx >= 0 && rx < r.width
                                 ? r.darkness[static_cast<std::size_t>(ry) * static_cast<std::size_t>(r.width) +
                                              static_cast<std::size_t>(rx)]
                                 : 0.0;
            local[static_cast<std::size_t>(y) * static_cast<std::size_t>(span) + static_cast<std::size_t>(x)] = d;
            row_d += d;
            row_dd += d * d;
            const std::size_t at = (static_cast<std::size_t>(y) + 1) * stride + static_cast<std::size_t>(x) + 1;
            sum_d[at] = sum_d[at - stride] + row_d;
            sum_dd[at] = sum_dd[at - stride] + row_dd;
        }
    }
    struct inked {
        std::size_t at;  // in local, at no shift less shift_reach each way
        double p;
    };
    std::vector<inked> cells;
    for (std::int32_t y = 0; y < size; y++)
        for (std::int32_t x = 0; x < size; x++) {
            const double p = predicted[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) +
                                       static_cast<std::size_t>(x)];
            if (p != 0)
                cells.push_back({static_cast<std::size_t>(y) * static_cast<std::size_t>(span) +
                                     static_cast<std::size_t>(x),
                                 p});
        }
    auto window = [&](const std::vector<double> &sums, std::int32_t x0, std::int32_t y0) {
        const std::size_t top = static_cast<std::size_t>(y0) * stride, bottom = top + static_cast<std::size_t>(size) * stride;
        const auto left = static_cast<std::size_t>(x0), right = left + static_cast<std::size_t>(size);
        return sums[bottom + right] - sums[bottom + left] - sums[top + right] + sums[top + left];
    };
    const std::int32_t grid = 2 * shift_reach + 1;
    std::vector<double> scores(static_cast<std::size_t>(grid) * static_cast<std::size_t>(grid), -2);
    double best = -2;
    std::int32_t best_dx = 0, best_dy = 0;
    for (std::int32_t dy = -shift_reach; dy <= shift_reach; dy++)
        for (std::int32_t dx = -shift_reach; dx <= shift_reach; dx++) {
            const std::int32_t x0 = dx + shift_reach, y0 = dy + shift_reach;
            const double *shifted = local.data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(span) +
                                    static_cast<std::size_t>(x0);
            double sdp = 0;
            for (const inked &c : cells)
                sdp += shifted[c.at] * c.p;
            const double sd = window(sum_d, x0, y0), sdd = window(sum_dd, x0, y0);
            const double spd = sdp - mean_p * sd;
            const double n = static_cast<double>(size) * size;
            const double var_d = sdd - sd * sd / n;
            // Running sums leave a flat window a rounding's worth of variance.
            const double score = var_d > 1e-6 && var_p > 0 ? spd / std::sqrt(var_d * var_p) : -1;
            scores[static_cast<std::size_t>(dy + shift_reach) * static_cast<std::size_t>(grid) +
                   static_cast<std::size_t>(dx + shift_reach)] = score;
            if (score > best) {
                best = score;
                best_dx = dx;
                best_dy = dy;
            }
        }
    // A fraction of a pixel from a parabola through the best and its
    // neighbours each way.
    auto score_at = [&](std::int32_t dx, std::int32_t dy) {
        if (std::abs(dx) > shift_reach || std::abs(dy) > shift_reach)
            return best;
        return scores[static_cast<std::size_t>(dy + shift_reach) * static_cast<std::size_t>(grid) +
                      static_cast<std::size_t>(dx + shift_reach)];
    };
    auto vertex = [](double a, double b, double c) {
        const double d = a - 2 * b + c;
        return d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    };
    const double fx = vertex(score_at(best_dx - 1, best_dy), best, score_at(best_dx + 1, best_dy));
    const double fy = vertex(score_at(best_dx, best_dy - 1), best, score_at(best_dx, best_dy + 1));
    h.map.t = h.map.t + vec2{(best_dx + fx) * f, (best_dy + fy) * f};
    h.score = best;
}

}  // namespace

const page_bits &expected_page(paper_kind paper)
{
    // Drawn once each for the run by the generator's own code.  The canvas
    // it draws on is the process's one page: its memory is taken over, not
    // copied, and the canvas left empty, so that nothing gives the memory
    // back and the next page drawn gets memory of its own.
    static page_bits pages[2];
    page_bits &p = pages[paper == paper_a4 ? 1 : 0];
    if (p.width == 0) {
        const paper_size size = paper == paper_a4 ? a4_px : letter_px;
        create_page(size.width, size.height);
        draw_calibration_grid();
        p.width = page.width;
        p.height = page.height;
        p.stride = page.stride;
        p.bits = page.pixels;
        page = page_canvas{};
    }
    return p;
}

bool choose_page(const reduced_picture &r, const lattice &lat, vec2 target, paper_kind &paper,
                 affine &page_to_scan, std::string &why)
{
    const double period_reduced = 0.5 * (length(lat.step[0]) + length(lat.step[1])) / r.factor;
    std::vector<hypothesis> tried;
    for (paper_kind kind : {paper_letter, paper_a4}) {
        const page_bits &expected = expected_page(kind);
        const std::vector<black_pixel> black = black_pixels_about_centre(expected);
        const vec2 centre{expected.width / 2.0, expected.height / 2.0};
        for (int columns_family = 0; columns_family < 2; columns_family++)
            for (int sign_u : {1, -1})
                for (int sign_v : {1, -1}) {
                    hypothesis h;
                    h.paper = kind;
                    h.map.c0 = (sign_u / double{grid_step_px}) * lat.step[columns_family];
                    h.map.c1 = (sign_v / double{grid_step_px}) * lat.step[1 - columns_family];
                    h.mirrored = h.map.c0.x * h.map.c1.y - h.map.c0.y * h.map.c1.x < 0;
                    h.map.t = target - (centre.x * h.map.c0 + centre.y * h.map.c1);
                    score_hypothesis(r, black, centre, h, period_reduced);
                    tried.push_back(h);
                }
    }
    std::sort(tried.begin(), tried.end(), [](const hypothesis &a, const hypothesis &b) { return a.score > b.score; });
    const hypothesis &best = tried[0];
    const double margin = best.score - tried[1].score;
    if (best.score < 0.3 || margin < 0.05) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "not a gridleaf page: a grid, but no target and labels that match pattern 1 (best match %.2f, "
                      "next %.2f): scan pattern 1, the grid",
                      best.score, tried[1].score);
        why = line;
        return false;
    }
    if (best.mirrored) {
        why = "a mirrored scan: the page reads as in a mirror; scan the sheet face down on the glass, "
              "without flipping the picture";
        return false;
    }
    paper = best.paper;
    page_to_scan = best.map;
    return true;
}
