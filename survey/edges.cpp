// The sheet's edges against a dark backing.  Each is found along its whole
// length: row by row (or column by column), its place from the whole
// profile across it, as the area of the step between the backing's and the
// paper's plateaus, and a straight line fitted to all of those places.
#include <algorithm>
#include <cmath>

#include "survey_internal.h"

namespace {

struct line_fit {
    double p = 0, q = 0, rms = 0;  // across = p + q * along
    std::int32_t n = 0;
};

// across = p + q along over the points, dropping those beyond limit (or 4
// sigma) twice.
line_fit fit_line(const std::vector<vec2> &points, double limit)
{
    std::vector<bool> used(points.size(), true);
    line_fit f;
    for (int round = 0; round < 3; round++) {
        double n = 0, sa = 0, sc = 0, saa = 0, sac = 0;
        for (std::size_t i = 0; i < points.size(); i++)
            if (used[i]) {
                n++;
                sa += points[i].x;
                sc += points[i].y;
                saa += points[i].x * points[i].x;
                sac += points[i].x * points[i].y;
            }
        if (n < 3)
            return {};
        const double ma = sa / n, mc = sc / n;
        const double var = saa / n - ma * ma;
        f.q = var > 0 ? (sac / n - ma * mc) / var : 0;
        f.p = mc - f.q * ma;
        double ss = 0;
        for (std::size_t i = 0; i < points.size(); i++)
            if (used[i]) {
                const double d = points[i].y - (f.p + f.q * points[i].x);
                ss += d * d;
            }
        f.rms = std::sqrt(ss / n);
        f.n = static_cast<std::int32_t>(n);
        const double cut = std::max(limit, 4 * f.rms);
        if (round < 2)
            for (std::size_t i = 0; i < points.size(); i++)
                used[i] = std::fabs(points[i].y - (f.p + f.q * points[i].x)) <= cut;
        limit = 0.1;
    }
    return f;
}

}  // namespace

void find_edges(const grey_image &image, const reduced_picture &r, const affine &page_to_scan,
                const page_bits &expected, edge_line edges[edge_count])
{
    for (int e = 0; e < edge_count; e++)
        edges[e] = {};
    if (!r.dark_backing)
        return;
    const double w = expected.width, h = expected.height;
    // Each page edge's ends, and the way out of the page, in page pixels.
    const vec2 ends[edge_count][2] = {{{0, 0}, {0, h}}, {{0, 0}, {w, 0}}, {{w, 0}, {w, h}}, {{0, h}, {w, h}}};
    const vec2 outward_page[edge_count] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    const double scale = std::sqrt(std::fabs(page_to_scan.c0.x * page_to_scan.c1.y - page_to_scan.c0.y * page_to_scan.c1.x));
    const double f = r.factor;
    for (int e = 0; e < edge_count; e++) {
        const vec2 a = apply(page_to_scan, ends[e][0]), b = apply(page_to_scan, ends[e][1]);
        const bool by_rows = std::fabs(b.y - a.y) >= std::fabs(b.x - a.x);
        const vec2 out_scan = outward_page[e].x * page_to_scan.c0 + outward_page[e].y * page_to_scan.c1;
        const double out_sign = (by_rows ? out_scan.x : out_scan.y) > 0 ? 1 : -1;
        const double a_along = by_rows ? a.y : a.x, b_along = by_rows ? b.y : b.x;
        const double a_across = by_rows ? a.x : a.y, b_across = by_rows ? b.x : b.y;
        const std::int32_t along_size = by_rows ? image.height : image.width;
        const std::int32_t across_size = by_rows ? image.width : image.height;
        const double lo_along = std::max(std::min(a_along, b_along) + 0.03 * std::fabs(b_along - a_along), 0.0);
        const double hi_along = std::min(std::max(a_along, b_along) - 0.03 * std::fabs(b_along - a_along),
                                         along_size - 1.0);
        auto page_edge_at = [&](double along) { return a_across + (along - a_along) * (b_across - a_across) / (b_along - a_along); };
        auto backing_at = [&](double along, double across) {
            return by_rows ? r.backing_at(across, along) : r.backing_at(along, across);
        };
        // Coarsely, on the boxed-down picture: from 10 mm inside the page's
        // edge outwards to 20 mm beyond it, the first place off the paper.
        const double inside = 236 * scale, beyond = 472 * scale;
        std::vector<vec2> coarse;
        for (double along = lo_along; along <= hi_along; along += f) {
            const double start = page_edge_at(along) - out_sign * inside;
            for (double d = 0; d <= inside + beyond; d += 0.5 * f) {
                const double across = start + out_sign * d;
                if (across < 0 || across >= across_size)
                    break;
                if (backing_at(along, across)) {
                    if (d > 0)
                        coarse.push_back({along, across});
                    break;
                }
            }
        }
        if (coarse.size() < 10)
            continue;
        line_fit rough = fit_line(coarse, 2 * f);
        // Finely, on the scan: the step's area between its plateaus, twice,
        // the second time in a narrower window about the first line.
        const double spans[2] = {2 * f + 6, std::max(6.0, 6 * scale)};
        line_fit fine;
        for (double span : spans) {
            const double plateau = std::max(4.0, 4 * scale);
            std::vector<vec2> places;
            for (auto j = static_cast<std::int32_t>(std::ceil(lo_along)); j <= static_cast<std::int32_t>(hi_along); j++) {
                const double along = j + 0.5;
                const double guess = rough.p + rough.q * along;
                // The window [lo, hi) in whole pixels, the plateaus beyond it.
                const auto lo = static_cast<std::int32_t>(std::floor(guess - span));
                const auto hi = static_cast<std::int32_t>(std::floor(guess + span)) + 1;
                const auto p = static_cast<std::int32_t>(plateau);
                if (lo - p < 3 || hi + p > across_size - 3)
                    continue;
                auto value = [&](std::int32_t i) -> double {
                    return by_rows ? image.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(image.width) +
                                                  static_cast<std::size_t>(i)]
                                   : image.pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(image.width) +
                                                  static_cast<std::size_t>(j)];
                };
                double low_mean = 0, high_mean = 0, low_spread = 0, high_spread = 0;
                for (std::int32_t k = 0; k < p; k++) {
                    low_mean += value(lo - 1 - k);
                    high_mean += value(hi + k);
                }
                low_mean /= p;
                high_mean /= p;
                for (std::int32_t k = 0; k < p; k++) {
                    low_spread = std::max(low_spread, std::fabs(value(lo - 1 - k) - low_mean));
                    high_spread = std::max(high_spread, std::fabs(value(hi + k) - high_mean));
                }
                const double dark = out_sign > 0 ? high_mean : low_mean;
                const double white = out_sign > 0 ? low_mean : high_mean;
                // Ink, the scan's border or another edge near: no clean step.
                if (white - dark < 0.5 * (r.paper - r.backing) || std::max(low_spread, high_spread) > 0.25 * (white - dark))
                    continue;
                double paper_length = 0;
                for (std::int32_t i = lo; i < hi; i++)
                    paper_length += std::clamp((value(i) - dark) / (white - dark), -0.5, 1.5);
                const double place = out_sign > 0 ? lo + paper_length : hi - paper_length;
                places.push_back({along, place});
            }
            if (places.size() < 10)
                break;
            fine = fit_line(places, 1.0);
            rough = fine;
        }
        // Enough of it to be an edge: a fifth of the page's side.
        if (fine.n < std::max(50.0, 0.2 * std::fabs(b_along - a_along)))
            continue;
        // across = p + q along as n . point = offset, n pointing out.
        vec2 normal = by_rows ? vec2{1, -fine.q} : vec2{-fine.q, 1};
        const double len = length(normal);
        normal = (out_sign / len) * normal;
        edge_line &line = edges[e];
        line.seen = true;
        line.normal = normal;
        line.offset = out_sign * fine.p / len;
        line.rms = fine.rms;
        line.points = fine.n;
    }
}
