// The margins the printer cannot reach, one for each edge that shows.  The
// page's black pixels near an edge are predicted in the scan, each a small
// blob of the ink's measured contrast and blur; a boundary is swept from
// the inside out, the pixels beyond it taken as missing, and the boundary
// that best predicts the scan splits the printed from the missing.  Two
// boundaries are tried: square to the sheet's edge (a printer that clips on
// the sheet) and square to the page's (one that clips in the image, whose
// boundary turns with the page); the better fit wins.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "survey_internal.h"

namespace {

constexpr double mm_per_inch = 25.4;
constexpr double page_dpi = 600;
constexpr double mm_per_page_px = mm_per_inch / page_dpi;
// How deep a band along each edge is searched for the printer's boundary.
constexpr double band_mm = 15;
// Where the ink's contrast and blur are measured: a patch this far inside
// the page's edge, surely printed, and this long along it.
constexpr double patch_depth_mm[2] = {25, 35};
constexpr double patch_length_mm = 40;
// Scanners do not place an edge better than this.
constexpr double margin_floor_mm = 0.02;

const char *const edge_names[edge_count] = {"left", "top", "right", "bottom"};

struct scan_frame {
    const grey_image *image = nullptr;
    double dpi_across = 0;
    double dpi_down = 0;
    double value(std::int32_t x, std::int32_t y) const
    {
        return image->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                             static_cast<std::size_t>(x)];
    }
    bool inside(vec2 p, double spare) const
    {
        return p.x >= spare && p.y >= spare && p.x <= image->width - spare && p.y <= image->height - spare;
    }
};

// How far inside the sheet a scan point lies from an edge, in mm square to
// the edge (the scan's two resolutions may differ).
// The scan pixels a mm square to the edge, which hot loops take once.
double pixels_per_mm(const edge_line &e, const scan_frame &f)
{
    const double nx = e.normal.x * f.dpi_across / mm_per_inch, ny = e.normal.y * f.dpi_down / mm_per_inch;
    return std::hypot(nx, ny);
}

double depth_mm(const edge_line &e, double per_mm, vec2 p) { return (e.offset - dot(e.normal, p)) / per_mm; }

double depth_mm(const edge_line &e, const scan_frame &f, vec2 p) { return depth_mm(e, pixels_per_mm(e, f), p); }

// A page pixel's depth from page edge e, in page pixels, at its centre.
double page_depth(int e, const page_bits &page, double u, double v)
{
    switch (e) {
    case edge_left: return u;
    case edge_top: return v;
    case edge_right: return page.width - u;
    default: return page.height - v;
    }
}

// A blob's weights over whole pixels, a Gaussian of sigma that keeps its
// mass: first is the first pixel's index.  Into w, whose room is kept
// from one blob to the next.
void blob_weights(double centre, double sigma, std::int32_t &first, std::vector<double> &w)
{
    const double reach = 3 * sigma;
    first = static_cast<std::int32_t>(std::ceil(centre - 0.5 - reach));
    const auto last = static_cast<std::int32_t>(std::floor(centre - 0.5 + reach));
    w.clear();
    double sum = 0;
    for (std::int32_t i = first; i <= last; i++) {
        const double t = (i + 0.5 - centre) / sigma;
        w.push_back(std::exp(-0.5 * t * t));
        sum += w.back();
    }
    for (double &x : w)
        x /= sum;
}

// The paper's grey level about a scan point: the median of a cell of the
// scan, kept for the next point in the same cell.  Cells are mostly paper,
// and the light falls off across the glass, so the level is local.
struct paper_levels {
    const scan_frame *frame = nullptr;
    const edge_line *edge = nullptr;
    double per_mm = 1;         // pixels_per_mm of the edge
    double keep_clear_mm = 0;  // pixels nearer the edge than this are not paper
    std::int32_t cell = 64;
    std::unordered_map<std::int64_t, double> known;
    // The last cell asked for: the next point is nearly always in it.
    std::int64_t last_key = -1;
    double last_level = 0;
    double at(vec2 p)
    {
        const std::int32_t cx = static_cast<std::int32_t>(p.x) / cell, cy = static_cast<std::int32_t>(p.y) / cell;
        const std::int64_t key = static_cast<std::int64_t>(cy) * 1000000 + cx;
        if (key == last_key)
            return last_level;
        last_key = key;
        const auto found = known.find(key);
        if (found != known.end())
            return last_level = found->second;
        // The median grey, from the counts of each level.
        std::size_t counts[256] = {};
        std::size_t total = 0;
        const grey_image &image = *frame->image;
        const std::int32_t x0 = cx * cell, x1 = std::min(image.width, (cx + 1) * cell);
        const std::int32_t y0 = cy * cell, y1 = std::min(image.height, (cy + 1) * cell);
        // Depth is linear across the cell: where all four corner pixels are
        // clear of the edge by more than rounding, every pixel is.
        const bool all_clear = x0 < x1 && y0 < y1 &&
                               std::min(std::min(depth_mm(*edge, per_mm, {x0 + 0.5, y0 + 0.5}),
                                                 depth_mm(*edge, per_mm, {x1 - 0.5, y0 + 0.5})),
                                        std::min(depth_mm(*edge, per_mm, {x0 + 0.5, y1 - 0.5}),
                                                 depth_mm(*edge, per_mm, {x1 - 0.5, y1 - 0.5}))) >
                                   keep_clear_mm + 1e-6;
        for (std::int32_t y = y0; y < y1; y++) {
            const std::uint8_t *row = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
            for (std::int32_t x = x0; x < x1; x++)
                if (all_clear || depth_mm(*edge, per_mm, {x + 0.5, y + 0.5}) > keep_clear_mm) {
                    counts[row[x]]++;
                    total++;
                }
        }
        double level = 0;
        if (total != 0) {
            std::size_t below = 0;
            int grey = 0;
            while (below + counts[grey] <= total / 2)
                below += counts[grey++];
            level = grey;
        }
        known[key] = level;
        return last_level = level;
    }
};

// The ink's contrast (grey levels a scan pixel fully covered loses) and its
// blob's sigma in scan pixels, from a patch of the page well inside edge e
// about along_px, where every mark is printed.  False where the patch is
// off the scan or shows no ink.
bool measure_ink(int e, const page_bits &page, const affine &to_scan, const scan_frame &frame, paper_levels &paper,
                 double along_px, double &contrast, double &sigma)
{
    const double d0 = patch_depth_mm[0] / mm_per_page_px, d1 = patch_depth_mm[1] / mm_per_page_px;
    const double a0 = along_px - 0.5 * patch_length_mm / mm_per_page_px, a1 = a0 + patch_length_mm / mm_per_page_px;
    std::vector<vec2> centres;
    for_black_in_strip(page, e, static_cast<std::int32_t>(a0), static_cast<std::int32_t>(a1),
                       static_cast<std::int32_t>(d0), static_cast<std::int32_t>(d1),
                       [&](std::int32_t u, std::int32_t v) { centres.push_back(apply(to_scan, {u + 0.5, v + 0.5})); });
    if (centres.size() < 50)
        return false;
    double x0 = centres[0].x, x1 = x0, y0 = centres[0].y, y1 = y0;
    for (vec2 c : centres) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    const auto bx = static_cast<std::int32_t>(std::floor(x0)) - 12, by = static_cast<std::int32_t>(std::floor(y0)) - 12;
    const auto bw = static_cast<std::int32_t>(std::ceil(x1)) + 12 - bx, bh = static_cast<std::int32_t>(std::ceil(y1)) + 12 - by;
    if (!frame.inside({static_cast<double>(bx), static_cast<double>(by)}, 0) ||
        !frame.inside({static_cast<double>(bx + bw), static_cast<double>(by + bh)}, 0))
        return false;
    const std::size_t size = static_cast<std::size_t>(bw) * static_cast<std::size_t>(bh);
    std::vector<double> observed(size);
    for (std::int32_t y = 0; y < bh; y++)
        for (std::int32_t x = 0; x < bw; x++) {
            const vec2 p{bx + x + 0.5, by + y + 0.5};
            observed[static_cast<std::size_t>(y) * static_cast<std::size_t>(bw) + static_cast<std::size_t>(x)] =
                paper.at(p) - frame.value(bx + x, by + y);
        }
    const double mass = std::fabs(to_scan.c0.x * to_scan.c1.y - to_scan.c0.y * to_scan.c1.x);
    // The residual and the contrast that fit best for one sigma.
    std::vector<double> predicted, wx, wy;
    auto fit_sigma = [&](double s, double &k) {
        predicted.assign(size, 0.0);
        for (vec2 c : centres) {
            std::int32_t fx = 0, fy = 0;
            blob_weights(c.x, s, fx, wx);
            blob_weights(c.y, s, fy, wy);
            // The blob's part inside the patch, found once rather than
            // tested pixel by pixel.
            const std::int32_t left = fx - bx, top = fy - by;
            const auto i0 = static_cast<std::size_t>(std::max(0, -left));
            const auto i1 = static_cast<std::size_t>(std::clamp(bw - left, 0, static_cast<std::int32_t>(wx.size())));
            const auto j0 = static_cast<std::size_t>(std::max(0, -top));
            const auto j1 = static_cast<std::size_t>(std::clamp(bh - top, 0, static_cast<std::int32_t>(wy.size())));
            for (std::size_t j = j0; j < j1; j++) {
                const double mass_y = mass * wy[j];
                double *line = predicted.data() +
                               static_cast<std::size_t>(top + static_cast<std::int32_t>(j)) * static_cast<std::size_t>(bw);
                for (std::size_t i = i0; i < i1; i++)
                    line[left + static_cast<std::int32_t>(i)] += mass_y * wx[i];
            }
        }
        double op = 0, pp = 0, oo = 0;
        for (std::size_t i = 0; i < size; i++) {
            op += observed[i] * predicted[i];
            pp += predicted[i] * predicted[i];
            oo += observed[i] * observed[i];
        }
        k = op / pp;
        return oo - op * op / pp;
    };
    // Coarsely over the blurs scanners have, then finely about the best.
    double best = -1;
    auto try_sigma = [&](double s) {
        double k = 0;
        const double residual = fit_sigma(s, k);
        if (best < 0 || residual < best) {
            best = residual;
            sigma = s;
            contrast = k;
        }
    };
    for (double s = 0.4; s <= 3.5; s += 0.25)
        try_sigma(s);
    const double coarse = sigma;
    for (double s = std::max(0.3, coarse - 0.2); s <= coarse + 0.2; s += 0.05)
        try_sigma(s);
    return contrast > 0;
}

// A black page pixel in an edge's band, and its blob in the scan.
struct band_pixel {
    double sheet_depth = 0;  // mm from the sheet's edge, at its centre
    double page_depth = 0;   // page pixels from the page's edge, at its centre
    std::size_t first = 0;   // its blob's entries
    std::size_t count = 0;
};

struct blob_entry {
    std::uint32_t slot = 0;  // the scan pixel's place in the band's pixels
    double weight = 0;       // grey levels
};

struct sweep_result {
    bool any_printed = false;
    bool any_missing = false;
    double least = 0;      // the sum of squares at the best boundary, less that with nothing printed
    double printed = 0;    // the nearest printed pixel's depth, at its centre
    double missing = 0;    // the farthest missing pixel's depth, at its centre
    std::vector<std::uint8_t> printed_set;  // each pixel's place at the best boundary
};

// Sweeps the boundary from the inside out over the pixels ordered by depth
// (sheet or page), keeping the sum of squared differences between the scan
// and the prediction as each pixel is added.
sweep_result sweep(const std::vector<band_pixel> &pixels, const std::vector<blob_entry> &entries,
                   const std::vector<double> &observed, bool by_sheet)
{
    // Each pixel's depth in one array, for the sort's many comparisons.
    std::vector<double> depths(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); i++)
        depths[i] = by_sheet ? pixels[i].sheet_depth : pixels[i].page_depth;
    auto depth = [&](std::size_t i) { return depths[i]; };
    std::vector<std::size_t> order(pixels.size());
    for (std::size_t i = 0; i < order.size(); i++)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return depths[a] > depths[b]; });
    std::vector<double> predicted(observed.size());
    double sum = 0, least = 0;
    std::size_t best_count = 0;
    for (std::size_t k = 0; k < order.size();) {
        // Pixels at one depth (a column of the page) go together.
        std::size_t end = k;
        while (end < order.size() && depth(order[end]) > depth(order[k]) - 1e-9) {
            const band_pixel &p = pixels[order[end]];
            for (std::size_t j = p.first; j < p.first + p.count; j++) {
                const blob_entry &b = entries[j];
                const double before = observed[b.slot] - predicted[b.slot];
                predicted[b.slot] += b.weight;
                const double after = before - b.weight;
                sum += after * after - before * before;
            }
            end++;
        }
        k = end;
        if (sum < least) {
            least = sum;
            best_count = k;
        }
    }
    sweep_result r;
    r.least = least;
    r.any_printed = best_count > 0;
    r.any_missing = best_count < order.size();
    if (r.any_printed)
        r.printed = depth(order[best_count - 1]);
    if (r.any_missing)
        r.missing = depth(order[best_count]);
    r.printed_set.assign(pixels.size(), 0);
    for (std::size_t k = 0; k < best_count; k++)
        r.printed_set[order[k]] = 1;
    return r;
}

// Whether the scan tells the two clips apart.  Where the grid's ink is
// sparse along an edge (its dots ten pixels apart, and the labels), both
// boundaries may split its pixels alike, or all but alike, and then the
// better fit is chosen by the noise: it differs from the other only over
// the pixels they split differently, and it must stand out there by more
// than the scan's noise can make it (four of its standard deviations).
bool clips_differ(const std::vector<band_pixel> &pixels, const std::vector<blob_entry> &entries,
                  const std::vector<double> &observed, const sweep_result &on_sheet, const sweep_result &in_image)
{
    std::vector<double> apart(observed.size());
    for (std::size_t i = 0; i < pixels.size(); i++) {
        if (on_sheet.printed_set[i] == in_image.printed_set[i])
            continue;
        const double sign = on_sheet.printed_set[i] != 0 ? 1 : -1;
        for (std::size_t j = pixels[i].first; j < pixels[i].first + pixels[i].count; j++)
            apart[entries[j].slot] += sign * entries[j].weight;
    }
    double spread = 0, observed_sum = 0;
    for (std::size_t i = 0; i < observed.size(); i++) {
        spread += apart[i] * apart[i];
        observed_sum += observed[i] * observed[i];
    }
    if (spread <= 0)
        return false;
    const double noise = std::max(0.0, observed_sum + std::min(on_sheet.least, in_image.least)) /
                         static_cast<double>(observed.size());
    const double gain = on_sheet.least - in_image.least;
    return gain * gain > 16 * noise * spread;
}

// Each scan pixel's slot among the observed ones, by its index in the
// picture, in the order the pixels are first met: open addressing, as a
// band's blobs meet a hundred thousand pixels many times over.
struct pixel_slots {
    struct cell {
        std::uint32_t key = 0;  // the index + 1 (a scan has fewer pixels); 0 where free
        std::uint32_t slot = 0;
    };
    std::vector<cell> cells;
    std::uint32_t used = 0;
    // The slot of pixel at; a new one, the next, where it is met first.
    std::uint32_t of(std::size_t at, bool &added)
    {
        if (4 * (static_cast<std::size_t>(used) + 1) > 3 * cells.size())
            grow();
        const auto key = static_cast<std::uint32_t>(at + 1);
        const std::size_t mask = cells.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (cells[i].key == key) {
                added = false;
                return cells[i].slot;
            }
            if (cells[i].key == 0) {
                cells[i] = {key, used++};
                added = true;
                return cells[i].slot;
            }
        }
    }
    static std::size_t hash(std::uint32_t key)
    {
        return static_cast<std::size_t>((static_cast<std::uint64_t>(key) * 0x9e3779b97f4a7c15u) >> 32);
    }
    void grow()
    {
        std::vector<cell> old(std::max<std::size_t>(1u << 14, 2 * cells.size()));
        old.swap(cells);
        const std::size_t mask = cells.size() - 1;
        for (const cell &c : old) {
            if (c.key == 0)
                continue;
            std::size_t i = hash(c.key) & mask;
            while (cells[i].key != 0)
                i = (i + 1) & mask;
            cells[i] = c;
        }
    }
};

struct edge_reading {
    bool measured = false;
    std::string why_not;
    sweep_result on_sheet, in_image;
    bool clips_differ = false;
    // The nearest pixel that both clips take as printed, mm from the
    // sheet's edge at its centre; -1 where there is none.
    double surely_printed = -1;
};

edge_reading read_edge(int e, const page_bits &page, const affine &to_scan, const scan_frame &frame,
                       const edge_line edges[edge_count])
{
    edge_reading out;
    const edge_line &edge = edges[e];
    const bool side = e == edge_left || e == edge_right;
    const double band_px = band_mm / mm_per_page_px;
    const double scan_px_per_page_px = std::sqrt(std::fabs(to_scan.c0.x * to_scan.c1.y - to_scan.c0.y * to_scan.c1.x));
    // The page's strip along the edge that can reach the band: the page
    // may lie a few mm off the sheet's centre.
    const auto strip = static_cast<std::int32_t>(band_px + 20 / mm_per_page_px);
    const std::int32_t along_size = side ? page.height : page.width;
    double per_mm[edge_count];
    for (int o = 0; o < edge_count; o++)
        per_mm[o] = pixels_per_mm(edges[o], frame);
    std::vector<vec2> centres;
    std::vector<band_pixel> pixels;
    for_black_in_strip(page, e, 0, along_size, 0, strip, [&](std::int32_t u, std::int32_t v) {
            const vec2 c = apply(to_scan, {u + 0.5, v + 0.5});
            band_pixel p;
            p.sheet_depth = depth_mm(edge, per_mm[e], c);
            p.page_depth = page_depth(e, page, u + 0.5, v + 0.5);
            if (p.sheet_depth <= 0 || p.sheet_depth > band_mm)
                return;
            // Away from the other edges' bands, where the other margins cut.
            bool near_other = false;
            for (int o = 0; o < edge_count; o++)
                if (o != e && (o + 2) % edge_count != e)
                    near_other = near_other || (edges[o].seen ? depth_mm(edges[o], per_mm[o], c) < band_mm
                                                               : page_depth(o, page, u + 0.5, v + 0.5) < band_px);
            if (near_other)
                return;
            centres.push_back(c);
            pixels.push_back(p);
        });
    if (pixels.size() < 100) {
        out.why_not = std::string("too little of the grid shows along the sheet's ") + edge_names[e] + " edge";
        return out;
    }
    // The ink's contrast and blur, beside the middle of the band.
    double along_mean = 0;
    const affine to_page = inverse(to_scan);
    for (std::size_t i = 0; i < pixels.size(); i++) {
        const vec2 q = apply(to_page, centres[i]);
        along_mean += side ? q.y : q.x;
    }
    along_mean /= static_cast<double>(pixels.size());
    paper_levels paper;
    paper.frame = &frame;
    paper.edge = &edge;
    paper.per_mm = per_mm[e];
    paper.cell = std::max(32, static_cast<std::int32_t>(5 * frame.dpi_across / mm_per_inch));
    double contrast = 0, sigma = 0;
    if (!measure_ink(e, page, to_scan, frame, paper, along_mean, contrast, sigma)) {
        out.why_not = std::string("the grid inside the sheet's ") + edge_names[e] + " edge does not show clearly";
        return out;
    }
    // Scan pixels this near the sheet's edge see the backing's blur, and
    // ink there cannot be judged.
    const double clear_px = 3 * sigma + 4;
    const double clear_mm = clear_px * mm_per_inch / std::min(frame.dpi_across, frame.dpi_down);
    paper.keep_clear_mm = clear_mm;
    std::vector<band_pixel> kept;
    std::vector<blob_entry> entries;
    std::vector<double> observed;
    pixel_slots slots;
    const double mass = contrast * scan_px_per_page_px * scan_px_per_page_px;
    std::vector<double> wx, wy;
    // The pixels to keep, and room for their blobs' entries at once: they
    // come to about a million, which growing would copy and fault in twice.
    std::vector<std::size_t> keep;
    std::size_t entry_count = 0;
    for (std::size_t i = 0; i < pixels.size(); i++) {
        const vec2 c = centres[i];
        if (pixels[i].sheet_depth < clear_mm + 3 * sigma * mm_per_inch / frame.dpi_across ||
            !frame.inside(c, 3 * sigma + 3))
            continue;
        keep.push_back(i);
        auto span = [&](double centre) {
            return static_cast<std::size_t>(std::max(0.0, std::floor(centre - 0.5 + 3 * sigma) -
                                                               std::ceil(centre - 0.5 - 3 * sigma) + 1));
        };
        entry_count += span(c.x) * span(c.y);
    }
    entries.reserve(entry_count);
    kept.reserve(keep.size());
    for (const std::size_t i : keep) {
        const vec2 c = centres[i];
        band_pixel p = pixels[i];
        p.first = entries.size();
        std::int32_t fx = 0, fy = 0;
        blob_weights(c.x, sigma, fx, wx);
        blob_weights(c.y, sigma, fy, wy);
        for (std::size_t j = 0; j < wy.size(); j++) {
            const double mass_y = mass * wy[j];
            for (std::size_t k = 0; k < wx.size(); k++) {
                const std::int32_t x = fx + static_cast<std::int32_t>(k), y = fy + static_cast<std::int32_t>(j);
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.image->width) +
                                       static_cast<std::size_t>(x);
                bool added = false;
                const std::uint32_t slot = slots.of(at, added);
                if (added)
                    observed.push_back(paper.at({x + 0.5, y + 0.5}) - frame.value(x, y));
                entries.push_back({slot, mass_y * wx[k]});
            }
        }
        p.count = entries.size() - p.first;
        kept.push_back(p);
    }
    if (kept.size() < 100) {
        out.why_not = std::string("too little of the grid shows along the sheet's ") + edge_names[e] + " edge";
        return out;
    }
    out.on_sheet = sweep(kept, entries, observed, true);
    out.in_image = sweep(kept, entries, observed, false);
    out.clips_differ = clips_differ(kept, entries, observed, out.on_sheet, out.in_image);
    for (std::size_t i = 0; i < kept.size(); i++)
        if (out.on_sheet.printed_set[i] != 0 && out.in_image.printed_set[i] != 0 &&
            (out.surely_printed < 0 || kept[i].sheet_depth < out.surely_printed))
            out.surely_printed = kept[i].sheet_depth;
    if (!out.on_sheet.any_printed || !out.in_image.any_printed) {
        char line[200];
        std::snprintf(line, sizeof line, "no ink within %.0f mm of the sheet's %s edge", band_mm, edge_names[e]);
        out.why_not = line;
        return out;
    }
    out.measured = true;
    return out;
}

// The page point at depth d from page edge e and at a along it.
vec2 page_point(int e, const page_bits &page, double d, double a)
{
    switch (e) {
    case edge_left: return {d, a};
    case edge_top: return {a, d};
    case edge_right: return {page.width - d, a};
    default: return {a, page.height - d};
    }
}

}  // namespace

void measure_margins(const grey_image &image, const page_bits &page, const affine &page_to_scan,
                     const edge_line edges[edge_count], double dpi_across, double dpi_down,
                     margin_interval margins[edge_count])
{
    const scan_frame frame{&image, dpi_across, dpi_down};
    const bool any_edge = edges[edge_left].seen || edges[edge_top].seen || edges[edge_right].seen ||
                          edges[edge_bottom].seen;
    edge_reading readings[edge_count];
    for (int e = 0; e < edge_count; e++) {
        if (edges[e].seen)
            readings[e] = read_edge(e, page, page_to_scan, frame, edges);
        else
            readings[e].why_not = std::string("the sheet's ") + edge_names[e] + " edge does not show: " +
                                  (any_edge ? "scan again with the sheet turned end for end"
                                            : "scan with a dark sheet behind the page");
    }
    const double half_px_mm = 0.5 * mm_per_page_px;
    for (int e = 0; e < edge_count; e++) {
        const edge_reading &r = readings[e];
        if (!r.measured) {
            margins[e].from = margins[e].to = {false, 0, 0, r.why_not};
            continue;
        }
        // from: the farthest missing pixel's centre; to: the nearest
        // printed one's near side, where the ink begins, or its centre
        // where the two overlap: that pixel was cut, by less than half.
        auto on_sheet = [&](double &from, double &to) {
            from = r.on_sheet.any_missing ? r.on_sheet.missing : 0;
            to = r.on_sheet.printed - half_px_mm;
            if (from > to)
                to = r.on_sheet.printed;
        };
        // Clipped in the image, the boundary turns with the page: the
        // printable area comes nearest the edge at one end of it, where
        // the neighbouring edges' boundaries cut it.
        auto in_image = [&](double &from, double &to) {
            const bool side = e == edge_left || e == edge_right;
            const int before = side ? edge_top : edge_left, after = side ? edge_bottom : edge_right;
            const double extent = side ? page.height : page.width;
            auto end_of = [&](int n) {
                return readings[n].measured ? readings[n].in_image.printed - 0.5 : 0.0;
            };
            const double a0 = end_of(before), a1 = extent - end_of(after);
            auto nearest = [&](double d) {
                return std::min(depth_mm(edges[e], frame, apply(page_to_scan, page_point(e, page, d, a0))),
                                depth_mm(edges[e], frame, apply(page_to_scan, page_point(e, page, d, a1))));
            };
            from = r.in_image.any_missing ? std::max(0.0, nearest(r.in_image.missing)) : 0;
            to = nearest(r.in_image.printed - 0.5);
            if (from > to)
                to = nearest(r.in_image.printed);
        };
        double from = 0, to = 0;
        if (!r.clips_differ) {
            // Either clip explains the scan, and neither can be ruled out:
            // the margin lies within what either says, and no farther
            // than a pixel that both take as printed.
            double sheet_from = 0, sheet_to = 0, image_from = 0, image_to = 0;
            on_sheet(sheet_from, sheet_to);
            in_image(image_from, image_to);
            from = std::min(sheet_from, image_from);
            to = std::max(sheet_to, image_to);
            if (r.surely_printed >= 0)
                to = std::min(to, from > r.surely_printed - half_px_mm ? r.surely_printed
                                                                       : r.surely_printed - half_px_mm);
        } else if (r.on_sheet.least <= r.in_image.least) {
            on_sheet(from, to);
        } else {
            in_image(from, to);
        }
        // The edge's place, as its points' scatter knows it.
        const double px_mm = mm_per_inch / std::min(dpi_across, dpi_down);
        const double place = edges[e].rms / std::sqrt(std::max(1, edges[e].points)) * px_mm;
        const double u = std::sqrt(place * place + margin_floor_mm * margin_floor_mm);
        from = std::min(std::max(0.0, from), to);
        margins[e].from = {true, from, u, ""};
        margins[e].to = {true, to, u, ""};
    }
}
