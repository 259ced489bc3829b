// The model of simulator.h, and the scan rendered from it: the ink splatted
// mark by mark where the model puts it, the sheet's edges from their exact
// distance, so that nothing in the picture strays from the truth by more
// than its noise.
#include "simulator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "page_canvas.h"
#include "page_memory.h"
#include "patterns.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double mm_per_page_px = 25.4 / 600;

double radians(double degrees)
{
    return degrees * pi / 180;
}

double degrees(double radians)
{
    return radians * 180 / pi;
}

// (x, y) -> (a x + b y + e, c x + d y + f).
struct affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

sim_point apply(const affine &m, double x, double y)
{
    return {m.a * x + m.b * y + m.e, m.c * x + m.d * y + m.f};
}

// outer after inner.
affine compose(const affine &outer, const affine &inner)
{
    affine m;
    m.a = outer.a * inner.a + outer.b * inner.c;
    m.b = outer.a * inner.b + outer.b * inner.d;
    m.c = outer.c * inner.a + outer.d * inner.c;
    m.d = outer.c * inner.b + outer.d * inner.d;
    m.e = outer.a * inner.e + outer.b * inner.f + outer.e;
    m.f = outer.c * inner.e + outer.d * inner.f + outer.f;
    return m;
}

affine inverse(const affine &m)
{
    const double det = m.a * m.d - m.b * m.c;
    affine r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.e = -(r.a * m.e + r.b * m.f);
    r.f = -(r.c * m.e + r.d * m.f);
    return r;
}

// The anticlockwise turn by angle degrees, in y-down coordinates.
affine turn(double angle_deg)
{
    const double s = std::sin(radians(angle_deg));
    const double c = std::cos(radians(angle_deg));
    affine m;
    m.a = c;
    m.b = s;
    m.c = -s;
    m.d = c;
    return m;
}

paper_size page_size(const sim_setup &setup)
{
    return setup.a4 ? a4_px : letter_px;
}

// Page pixels to mm in a side's own sheet frame, printed by p.
affine printer_map(const sim_setup &setup, const sim_printer &p)
{
    const paper_size size = page_size(setup);
    const double ar = radians(p.skew_deg + p.squareness_deg);
    const double ac = radians(p.skew_deg);
    affine m;
    m.a = p.scale_across * std::cos(ar) * mm_per_page_px;
    m.c = -p.scale_across * std::sin(ar) * mm_per_page_px;
    m.b = p.scale_down * std::sin(ac) * mm_per_page_px;
    m.d = p.scale_down * std::cos(ac) * mm_per_page_px;
    const double cx = setup.sheet_w_mm / 2 + p.shift_right_mm;
    const double cy = setup.sheet_h_mm / 2 + p.shift_down_mm;
    const double u0 = size.width / 2.0;
    const double v0 = size.height / 2.0;
    m.e = cx - (m.a * u0 + m.b * v0);
    m.f = cy - (m.c * u0 + m.d * v0);
    return m;
}

// Page pixels to sheet mm, on the side scanned.
affine printer_map(const sim_setup &setup)
{
    return printer_map(setup, side_printer(setup));
}

// The back's own sheet frame to the front's: a mirror across the sheet.
affine back_to_front(const sim_setup &setup)
{
    affine m;
    if (setup.back_upside_down) {
        m.d = -1;
        m.f = setup.sheet_h_mm;
    } else {
        m.a = -1;
        m.e = setup.sheet_w_mm;
    }
    return m;
}

// The snip in the scanned side's own frame: the corner cut, and the unit
// vectors along its two legs, into the sheet.
struct snip_corner {
    sim_point corner;
    sim_point leg1, leg2;
};

snip_corner snip_on_side(const sim_setup &setup)
{
    const double w = setup.sheet_w_mm, h = setup.sheet_h_mm;
    if (setup.side == sim_front)
        return {{w, 0}, {-1, 0}, {0, 1}};
    if (setup.back_upside_down)
        return {{w, h}, {-1, 0}, {0, -1}};
    return {{0, 0}, {1, 0}, {0, 1}};
}

// Whether a sheet point of the scanned side was cut off with the snip.
bool snipped(const sim_setup &setup, double x, double y)
{
    if (setup.snip_mm <= 0)
        return false;
    const snip_corner c = snip_on_side(setup);
    const double dx = x - c.corner.x, dy = y - c.corner.y;
    return dx * (c.leg1.x + c.leg2.x) + dy * (c.leg1.y + c.leg2.y) < setup.snip_mm;
}

// Sheet mm to glass mm.
affine placement_map(const sim_setup &setup)
{
    affine m = turn(setup.way_up_deg + setup.turn_deg);
    const double sx = setup.sheet_w_mm / 2;
    const double sy = setup.sheet_h_mm / 2;
    m.e = setup.centre_x_mm - (m.a * sx + m.b * sy);
    m.f = setup.centre_y_mm - (m.c * sx + m.d * sy);
    return m;
}

// Glass mm to scan pixels, before any mirror.
affine scanner_map(const sim_scanner &s)
{
    affine m;
    m.a = s.dpi_across / 25.4 * s.k_across;
    m.d = s.dpi_down / 25.4 * s.k_down;
    return m;
}

affine sheet_to_scan_map(const sim_setup &setup)
{
    return compose(scanner_map(setup.scanner), placement_map(setup));
}

affine page_to_scan_map(const sim_setup &setup)
{
    return compose(sheet_to_scan_map(setup), printer_map(setup));
}

bool distorted(const sim_setup &setup)
{
    return side_printer(setup).banding_mm != 0 || setup.scanner.wobble_mm != 0 || setup.scanner.bow_mm != 0;
}

// A page point on the sheet, in mm, with the printer's banding, and on the
// glass with the scanner's wobble and bow too.
struct landing {
    sim_point sheet;
    sim_point glass;
};

landing land(const sim_setup &setup, double u, double v)
{
    landing at;
    at.sheet = apply(printer_map(setup), u, v);
    const sim_point banding = printer_displacement(side_printer(setup), at.sheet.x, at.sheet.y);
    at.glass = apply(placement_map(setup), at.sheet.x + banding.x, at.sheet.y + banding.y);
    const sim_point scanner = scanner_displacement(setup.scanner, at.glass.x, at.glass.y);
    at.glass.x += scanner.x;
    at.glass.y += scanner.y;
    return at;
}

// The page point in the scan before any mirror, the distortions included.
sim_point page_to_scan_distorted(const sim_setup &setup, double u, double v)
{
    if (!distorted(setup))
        return apply(page_to_scan_map(setup), u, v);
    const sim_point g = land(setup, u, v).glass;
    return apply(scanner_map(setup.scanner), g.x, g.y);
}

std::int32_t scan_width(const sim_scanner &s)
{
    return static_cast<std::int32_t>(std::lround(s.glass_w_mm * s.dpi_across / 25.4));
}

std::int32_t scan_height(const sim_scanner &s)
{
    return static_cast<std::int32_t>(std::lround(s.glass_h_mm * s.dpi_down / 25.4));
}

// The polygon's part on the inner side of a x + b y + c >= 0.
std::vector<sim_point> clip_polygon(const std::vector<sim_point> &polygon, double a, double b, double c)
{
    std::vector<sim_point> kept;
    for (std::size_t i = 0; i < polygon.size(); i++) {
        const sim_point p = polygon[i];
        const sim_point q = polygon[(i + 1) % polygon.size()];
        const double dp = a * p.x + b * p.y + c;
        const double dq = a * q.x + b * q.y + c;
        if (dp >= 0)
            kept.push_back(p);
        if ((dp >= 0) != (dq >= 0)) {
            const double t = dp / (dp - dq);
            kept.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y)});
        }
    }
    return kept;
}

// The margins that the printable area leaves on the sheet, where the
// printer clips in the image: the clip rectangle printed, then cut by the
// sheet.
void margins_in_image(const sim_setup &setup, double margin[4])
{
    const affine printer = printer_map(setup);
    const paper_size size = page_size(setup);
    const sim_printer &p = side_printer(setup);
    const double left = p.margin_mm[sim_left] / mm_per_page_px;
    const double top = p.margin_mm[sim_top] / mm_per_page_px;
    const double right = size.width - p.margin_mm[sim_right] / mm_per_page_px;
    const double bottom = size.height - p.margin_mm[sim_bottom] / mm_per_page_px;
    std::vector<sim_point> area = {apply(printer, left, top), apply(printer, right, top),
                                   apply(printer, right, bottom), apply(printer, left, bottom)};
    area = clip_polygon(area, 1, 0, 0);
    area = clip_polygon(area, 0, 1, 0);
    area = clip_polygon(area, -1, 0, setup.sheet_w_mm);
    area = clip_polygon(area, 0, -1, setup.sheet_h_mm);
    if (area.empty()) {
        // Nothing printable at all: each margin is the whole sheet.
        margin[sim_left] = margin[sim_right] = setup.sheet_w_mm;
        margin[sim_top] = margin[sim_bottom] = setup.sheet_h_mm;
        return;
    }
    double min_x = area[0].x, max_x = area[0].x, min_y = area[0].y, max_y = area[0].y;
    for (const sim_point &q : area) {
        min_x = std::min(min_x, q.x);
        max_x = std::max(max_x, q.x);
        min_y = std::min(min_y, q.y);
        max_y = std::max(max_y, q.y);
    }
    margin[sim_left] = min_x;
    margin[sim_top] = min_y;
    margin[sim_right] = setup.sheet_w_mm - max_x;
    margin[sim_bottom] = setup.sheet_h_mm - max_y;
}

// An angle in degrees brought into (-180, 180].
double wrapped(double angle)
{
    while (angle > 180)
        angle -= 360;
    while (angle <= -180)
        angle += 360;
    return angle;
}

}  // namespace

void reserve_in_huge_pages(void *start, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only the whole 2 MiB pages within the block.
    const std::uintptr_t huge = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t from = (begin + huge - 1) / huge * huge;
    const std::uintptr_t to = (begin + bytes) / huge * huge;
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

namespace {

// A fast seeded generator, so that each case is the same every run.
struct splitmix {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // A whole number from 0 to n - 1.
    std::int32_t below(std::int32_t n) { return static_cast<std::int32_t>(next() % static_cast<std::uint64_t>(n)); }
};

// Blocks and lines of text-like blobs, not a gridleaf page.
void draw_other_picture(std::uint64_t seed)
{
    splitmix random{seed};
    for (int i = 0; i < 12; i++) {
        const std::int32_t x = random.below(page.width - 400);
        const std::int32_t y = random.below(page.height - 400);
        set_block(x, y, x + 40 + random.below(360), y + 40 + random.below(360));
    }
    for (std::int32_t y = 300; y < page.height - 300; y += 90) {
        std::int32_t x = 300 + random.below(100);
        while (x < page.width - 400) {
            const std::int32_t word = 30 + random.below(200);
            for (std::int32_t letter = x; letter < x + word; letter += 18)
                set_block(letter, y + random.below(12), letter + 12, y + 40);
            x += word + 25;
        }
    }
}

// The share of the segment from p to q that lies within [0, w] x [0, h].
double share_inside(sim_point p, sim_point q, double w, double h)
{
    double from = 0, to = 1;
    // Each side as the segment's run toward it and the room it has.
    const double run[4] = {-(q.x - p.x), q.x - p.x, -(q.y - p.y), q.y - p.y};
    const double room[4] = {p.x, w - p.x, p.y, h - p.y};
    for (int side = 0; side < 4; side++) {
        if (run[side] == 0) {
            if (room[side] < 0)
                return 0;
            continue;
        }
        const double t = room[side] / run[side];
        if (run[side] < 0)
            from = std::max(from, t);
        else
            to = std::min(to, t);
    }
    return std::max(0.0, to - from);
}

double phi(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// Where the sheet's four edges are in the scan: each a line n . p + d, in
// scan pixels, positive on the sheet's side.
struct edge_line {
    double nx, ny, d;
};

// The sheet's four edges, and the snip's cut as a fifth where there is
// one; gives how many.
int sheet_edges(const sim_setup &setup, edge_line edges[5])
{
    const affine m = sheet_to_scan_map(setup);
    const double w = setup.sheet_w_mm;
    const double h = setup.sheet_h_mm;
    // Each edge from one corner to the next, and a corner on its inner side.
    const sim_point corner[4] = {apply(m, 0, h), apply(m, 0, 0), apply(m, w, 0), apply(m, w, h)};
    for (int e = 0; e < 4; e++) {
        const sim_point p = corner[e];
        const sim_point q = corner[(e + 1) % 4];
        const sim_point inner = corner[(e + 2) % 4];
        double nx = -(q.y - p.y);
        double ny = q.x - p.x;
        const double length = std::hypot(nx, ny);
        nx /= length;
        ny /= length;
        if (nx * (inner.x - p.x) + ny * (inner.y - p.y) < 0) {
            nx = -nx;
            ny = -ny;
        }
        edges[e] = {nx, ny, -(nx * p.x + ny * p.y)};
    }
    if (setup.snip_mm <= 0)
        return 4;
    // The cut runs between the points snip_mm along each leg; the sheet
    // keeps the side away from the corner.
    const snip_corner c = snip_on_side(setup);
    const double l = setup.snip_mm;
    const sim_point p = apply(m, c.corner.x + l * c.leg1.x, c.corner.y + l * c.leg1.y);
    const sim_point q = apply(m, c.corner.x + l * c.leg2.x, c.corner.y + l * c.leg2.y);
    const sim_point cut = apply(m, c.corner.x, c.corner.y);
    double nx = -(q.y - p.y);
    double ny = q.x - p.x;
    const double length = std::hypot(nx, ny);
    nx /= length;
    ny /= length;
    if (nx * (cut.x - p.x) + ny * (cut.y - p.y) > 0) {
        nx = -nx;
        ny = -ny;
    }
    edges[4] = {nx, ny, -(nx * p.x + ny * p.y)};
    return 5;
}

// The most weights a splat has each way: its blur is at most 10 pixels.
constexpr std::size_t most_weights = 80;

// The page's ink as the scanner sees it: the centre of each printed
// sub-square of each black page pixel, in scan pixels before any mirror,
// and the Gaussian each is spread by.
struct ink_splats {
    std::vector<sim_point> centres;
    double mass = 0;    // each splat's, in scan pixels squared
    double sigma = 0;   // in scan pixels
    double reach = 0;   // 3 sigma
    double step = 0;    // exp(-1 / sigma^2), for the weights' ratios
    long black_page_pixels = 0;
};

// Whether the printer puts ink at page point (u, v): on the sheet, and
// inside the margins it cannot reach.
// to_sheet is printer_map's.
bool printed_at(const sim_setup &setup, const affine &to_sheet, double u, double v)
{
    const sim_printer &p = side_printer(setup);
    const paper_size size = page_size(setup);
    const sim_point q = apply(to_sheet, u, v);
    if (q.x < 0 || q.y < 0 || q.x > setup.sheet_w_mm || q.y > setup.sheet_h_mm || snipped(setup, q.x, q.y))
        return false;
    if (p.clip == clip_on_sheet)
        return q.x >= p.margin_mm[sim_left] && q.y >= p.margin_mm[sim_top] &&
               q.x <= setup.sheet_w_mm - p.margin_mm[sim_right] && q.y <= setup.sheet_h_mm - p.margin_mm[sim_bottom];
    const double x = u * mm_per_page_px;
    const double y = v * mm_per_page_px;
    return x >= p.margin_mm[sim_left] && y >= p.margin_mm[sim_top] &&
           x <= size.width * mm_per_page_px - p.margin_mm[sim_right] &&
           y <= size.height * mm_per_page_px - p.margin_mm[sim_bottom];
}

ink_splats printed_ink(const sim_setup &setup)
{
    const sim_scanner &s = setup.scanner;
    ink_splats ink;
    const affine to_scan = page_to_scan_map(setup);
    const affine to_sheet = printer_map(setup);
    const double jacobian = std::abs(to_scan.a * to_scan.d - to_scan.b * to_scan.c);
    // Sub-squares of at most half a scan pixel at the nominal resolution:
    // 2 a side at 600 dpi, 1 at 300, 4 at 1200.
    const int k = std::max(1, static_cast<int>(std::ceil(2 * std::max(s.dpi_across, s.dpi_down) / 600 - 1e-9)));
    const double sub_px = std::sqrt(jacobian) / k;
    ink.sigma = std::sqrt(s.blur_px * s.blur_px + 1.0 / 12 + sub_px * sub_px / 12);
    ink.reach = 3 * ink.sigma;
    ink.step = std::exp(-1 / (ink.sigma * ink.sigma));
    ink.mass = jacobian / (k * k);
    if (2 * ink.reach + 2 > most_weights) {
        std::fputs("simulator: a blur of more than 10 pixels\n", stderr);
        std::exit(1);
    }

    const bool bent = distorted(setup);
    const auto stride = static_cast<std::size_t>(page.stride);
    // Room for every sub-square at once: at 600 dpi they are close to a
    // million, and growing to that many copies them over and over.
    std::size_t black = 0;
    for (std::size_t n = 0; n < stride * static_cast<std::size_t>(page.height); n++)
        if (page.pixels[n] != 0)
            black += static_cast<std::size_t>(__builtin_popcount(page.pixels[n]));
    reserve_huge(ink.centres, black * static_cast<std::size_t>(k * k));
    for (std::int32_t v = 0; v < page.height; v++) {
        const unsigned char *row = page.pixels + static_cast<std::size_t>(v) * stride;
        for (std::size_t byte = 0; byte < stride; byte++) {
            if (row[byte] == 0)
                continue;
            for (std::int32_t bit = 0; bit < 8; bit++) {
                if ((row[byte] & (0x80 >> bit)) == 0)
                    continue;
                const auto u = static_cast<std::int32_t>(byte * 8) + bit;
                ink.black_page_pixels++;
                for (int a = 0; a < k; a++)
                    for (int b = 0; b < k; b++) {
                        const double su = u + (a + 0.5) / k;
                        const double sv = v + (b + 0.5) / k;
                        if (printed_at(setup, to_sheet, su, sv))
                            ink.centres.push_back(bent ? page_to_scan_distorted(setup, su, sv)
                                                       : apply(to_scan, su, sv));
                    }
            }
        }
    }
    return ink;
}

// Gaussian weights at the pixel centres i + 0.5 from first on, normalised
// so that each splat keeps its mass.  Each is the last times a ratio that
// falls by step each pixel: two exponentials a splat rather than one a
// pixel.  Gives how many.
std::size_t splat_weights(const ink_splats &ink, double centre, double *w, std::int32_t &first)
{
    first = static_cast<std::int32_t>(std::ceil(centre - 0.5 - ink.reach));
    const auto last = static_cast<std::int32_t>(std::floor(centre - 0.5 + ink.reach));
    const double t = (first + 0.5 - centre) / ink.sigma;
    double weight = std::exp(-0.5 * t * t);
    double ratio = std::exp(-(t / ink.sigma + 0.5 / (ink.sigma * ink.sigma)));
    double sum = 0;
    std::size_t n = 0;
    for (std::int32_t i = first; i <= last; i++, n++) {
        w[n] = weight;
        sum += weight;
        weight *= ratio;
        ratio *= ink.step;
    }
    for (std::size_t j = 0; j < n; j++)
        w[j] /= sum;
    return n;
}

// Adds one splat's share to rows top to bottom - 1 of the scan, which
// cover holds from top on, width floats a row.
void splat(const ink_splats &ink, sim_point c, float *cover, std::int32_t width, std::int32_t top, std::int32_t bottom)
{
    double wx[most_weights], wy[most_weights];
    std::int32_t x0 = 0, y0 = 0;
    const std::size_t nx = splat_weights(ink, c.x, wx, x0);
    const std::size_t ny = splat_weights(ink, c.y, wy, y0);
    // What of the splat lies on the scan.
    const auto i0 = static_cast<std::size_t>(std::max(0, -x0));
    const auto i1 = static_cast<std::size_t>(std::clamp(width - x0, 0, static_cast<std::int32_t>(nx)));
    for (std::size_t j = 0; j < ny; j++) {
        const std::int32_t y = y0 + static_cast<std::int32_t>(j);
        if (y < top || y >= bottom)
            continue;
        float *line = cover + static_cast<std::size_t>(y - top) * static_cast<std::size_t>(width);
        const double mass_y = ink.mass * wy[j];
        for (std::size_t i = i0; i < i1; i++)
            line[x0 + static_cast<std::int32_t>(i)] += static_cast<float>(mass_y * wx[i]);
    }
}

// The columns of a row where the edges need no look, as pixel i's centre
// i + 0.5 lies from them (with room to spare for the rounding of the
// distances): up to off_to and from off_from, band or more outside some
// edge, where the sheet's share is exactly 0; from on_from up to on_to,
// band or more inside every edge, where it is exactly 1.
struct row_spans {
    std::int32_t off_to = 0;
    std::int32_t on_from = 0;
    std::int32_t on_to = 0;
    std::int32_t off_from = 0;
};

// The columns whose centres lie within [lo, hi], a pixel's worth of room
// taken off each side, as from and up to to.
void columns_within(double lo, double hi, std::int32_t width, std::int32_t &from, std::int32_t &to)
{
    lo = std::ceil(lo - 0.5) + 1;
    hi = std::floor(hi - 0.5) - 1;
    from = to = 0;
    if (!(lo <= hi))
        return;
    from = static_cast<std::int32_t>(std::clamp(lo, 0.0, static_cast<double>(width)));
    to = std::max(from, static_cast<std::int32_t>(std::clamp(hi + 1, 0.0, static_cast<double>(width))));
}

// The columns of [lo, hi] where nx x + c >= needed for each edge; empty
// where there are none.
void narrow(double nx, double c, double needed, double &lo, double &hi)
{
    if (nx > 0)
        lo = std::max(lo, (needed - c) / nx);
    else if (nx < 0)
        hi = std::min(hi, (needed - c) / nx);
    else if (c < needed)
        hi = lo - 1;
}

row_spans spans_of(const std::vector<edge_line> &edges, double y, double band, std::int32_t width)
{
    constexpr double room = 1e-6;
    row_spans spans;
    double lo = 0, hi = width;
    for (const edge_line &e : edges)
        narrow(e.nx, e.ny * y + e.d, band + room, lo, hi);
    columns_within(lo, hi, width, spans.on_from, spans.on_to);
    // Outside [lo, hi] some edge is at least band + room outside; the
    // room goes the other way here, so the columns kept are widened.
    lo = -1e9;
    hi = 1e9;
    for (const edge_line &e : edges)
        narrow(e.nx, e.ny * y + e.d, -band - room, lo, hi);
    std::int32_t from = 0, to = 0;
    columns_within(lo - 2, hi + 2, width, from, to);
    if (from >= to) {
        // Wholly off the sheet.
        spans.off_to = spans.on_from = spans.on_to = spans.off_from = width;
        return spans;
    }
    spans.off_to = from;
    spans.off_from = to;
    if (spans.on_from >= spans.on_to)
        spans.on_from = spans.on_to = from;
    return spans;
}

// The strays that a field of displacements at sheet points leaves once its
// best affine fit is taken away: least squares, each axis on its own.
sim_strays strays_left(const std::vector<sim_point> &at, const std::vector<sim_point> &moved)
{
    sim_strays out;
    const std::size_t n = at.size();
    if (n < 3)
        return out;
    // The normal equations of f = a + b x + c y, solved by Cramer's rule
    // about the points' mean, which keeps them well conditioned.
    double mx = 0, my = 0;
    for (const sim_point &q : at) {
        mx += q.x / static_cast<double>(n);
        my += q.y / static_cast<double>(n);
    }
    double sxx = 0, sxy = 0, syy = 0;
    for (const sim_point &q : at) {
        sxx += (q.x - mx) * (q.x - mx);
        sxy += (q.x - mx) * (q.y - my);
        syy += (q.y - my) * (q.y - my);
    }
    const double det = sxx * syy - sxy * sxy;
    std::vector<sim_point> left(n);
    for (int axis = 0; axis < 2; axis++) {
        double mean = 0, sfx = 0, sfy = 0;
        for (std::size_t i = 0; i < n; i++)
            mean += (axis == 0 ? moved[i].x : moved[i].y) / static_cast<double>(n);
        for (std::size_t i = 0; i < n; i++) {
            const double f = (axis == 0 ? moved[i].x : moved[i].y) - mean;
            sfx += f * (at[i].x - mx);
            sfy += f * (at[i].y - my);
        }
        const double b = (sfx * syy - sfy * sxy) / det;
        const double c = (sfy * sxx - sfx * sxy) / det;
        for (std::size_t i = 0; i < n; i++) {
            const double f = (axis == 0 ? moved[i].x : moved[i].y) - mean - b * (at[i].x - mx) - c * (at[i].y - my);
            (axis == 0 ? left[i].x : left[i].y) = f;
        }
    }
    double ss = 0;
    for (const sim_point &d : left) {
        const double length = std::hypot(d.x, d.y);
        ss += length * length;
        out.max_mm = std::max(out.max_mm, length);
    }
    out.rms_mm = std::sqrt(ss / static_cast<double>(n));
    return out;
}

// The truth's strays: the fields at the grid's crossings that are printed,
// the scanner's brought into the sheet's frame.
void strays_of(const sim_setup &setup, sim_truth &truth)
{
    const paper_size size = page_size(setup);
    const affine to_sheet = printer_map(setup);
    const affine placement = placement_map(setup);
    std::vector<sim_point> at, printer, scanner, all;
    for (std::int32_t v = grid_step_px; v < size.height; v += grid_step_px)
        for (std::int32_t u = grid_step_px; u < size.width; u += grid_step_px) {
            if (!printed_at(setup, to_sheet, u, v))
                continue;
            const landing l = land(setup, u, v);
            const sim_point e = printer_displacement(side_printer(setup), l.sheet.x, l.sheet.y);
            const sim_point d = scanner_displacement(setup.scanner, l.glass.x, l.glass.y);
            // The turn's inverse, its transpose.
            const sim_point d_sheet{placement.a * d.x + placement.c * d.y, placement.b * d.x + placement.d * d.y};
            at.push_back(l.sheet);
            printer.push_back(e);
            scanner.push_back(d_sheet);
            all.push_back({e.x + d_sheet.x, e.y + d_sheet.y});
        }
    truth.printer_strays = strays_left(at, printer);
    truth.scanner_strays = strays_left(at, scanner);
    truth.all_strays = strays_left(at, all);
}

}  // namespace

sim_point printer_displacement(const sim_printer &printer, double, double y_mm)
{
    if (printer.banding_mm == 0)
        return {0, 0};
    return {0, printer.banding_mm * std::sin(2 * pi * y_mm / printer.banding_period_mm)};
}

sim_point scanner_displacement(const sim_scanner &scanner, double x_mm, double y_mm)
{
    double down = 0;
    if (scanner.wobble_mm != 0)
        down += scanner.wobble_mm * std::cos(2 * pi * (y_mm - scanner.wobble_crest_mm) / scanner.wobble_period_mm);
    if (scanner.bow_mm != 0) {
        const double t = (x_mm - scanner.glass_w_mm / 2) / (scanner.glass_w_mm / 2);
        down += scanner.bow_mm * t * t;
    }
    return {0, down};
}

sim_setup default_setup(bool a4)
{
    sim_setup setup;
    setup.a4 = a4;
    setup.sheet_w_mm = a4 ? 210 : 215.9;
    setup.sheet_h_mm = a4 ? 297 : 279.4;
    place_sheet(setup, 3, 3);
    return setup;
}

void place_sheet(sim_setup &setup, double left_mm, double top_mm)
{
    const affine m = turn(setup.way_up_deg + setup.turn_deg);
    const double w = setup.sheet_w_mm / 2;
    const double h = setup.sheet_h_mm / 2;
    // The turned outline's half extents about the centre.
    const double half_w = std::abs(m.a * w) + std::abs(m.b * h);
    const double half_h = std::abs(m.c * w) + std::abs(m.d * h);
    setup.centre_x_mm = left_mm + half_w;
    setup.centre_y_mm = top_mm + half_h;
}

sim_truth truth_of(const sim_setup &setup)
{
    sim_truth truth;
    const sim_scanner &s = setup.scanner;
    // The sheet in nominal scan mm: the scanner's own scales times the turn.
    affine seen = turn(setup.way_up_deg + setup.turn_deg);
    seen.a *= s.k_across;
    seen.b *= s.k_across;
    seen.c *= s.k_down;
    seen.d *= s.k_down;
    // The sheet's edges' directions there, and the frame they make.
    const double l1 = std::hypot(seen.a, seen.c);
    const double l2 = std::hypot(seen.b, seen.d);
    affine frame;
    frame.a = seen.a / l1;
    frame.c = seen.c / l1;
    frame.b = seen.b / l2;
    frame.d = seen.d / l2;
    // The page as the survey sees it on the sheet, in mm a page mm.
    affine page_mm = printer_map(setup);
    page_mm.e = page_mm.f = 0;
    for (double *entry : {&page_mm.a, &page_mm.b, &page_mm.c, &page_mm.d})
        *entry /= mm_per_page_px;
    affine linear = seen;
    linear.e = linear.f = 0;
    const affine p = compose(inverse(frame), compose(linear, page_mm));
    truth.scale_across = std::hypot(p.a, p.c);
    truth.scale_down = std::hypot(p.b, p.d);
    truth.skew_deg = degrees(std::atan2(p.b, p.d));
    truth.squareness_deg = degrees(std::atan2(-p.c, p.a)) - truth.skew_deg;
    // The place on the same basis as the scales, the scanner taken as
    // exact: a scanner that stretches the sheet by k reads the shift k times
    // longer too, along each of the sheet's axes as the scan shows them.  A
    // user checks it against a ruler the same way as the scales, and the
    // sheet's cut is no better a gauge than the scanner (issue 33).
    const sim_printer &printer = side_printer(setup);
    truth.place_right_mm = printer.shift_right_mm * l1;
    truth.place_down_mm = printer.shift_down_mm * l2;
    if (printer.clip == clip_on_sheet)
        std::copy(printer.margin_mm, printer.margin_mm + 4, truth.margin_mm);
    else
        margins_in_image(setup, truth.margin_mm);
    truth.way_up_deg = setup.way_up_deg;
    const double rows_turn = wrapped(degrees(std::atan2(-frame.c, frame.a)) - setup.way_up_deg);
    const double columns_turn = wrapped(degrees(std::atan2(frame.b, frame.d)) - setup.way_up_deg);
    truth.turn_deg = (rows_turn + columns_turn) / 2;

    truth.width_px = scan_width(s);
    truth.height_px = scan_height(s);
    const affine m = sheet_to_scan_map(setup);
    const double w = setup.sheet_w_mm;
    const double h = setup.sheet_h_mm;
    const sim_point corner[4] = {apply(m, 0, h), apply(m, 0, 0), apply(m, w, 0), apply(m, w, h)};
    for (int e = 0; e < 4; e++)
        truth.edge_shown[e] = share_inside(corner[e], corner[(e + 1) % 4], truth.width_px, truth.height_px);
    const paper_size size = page_size(setup);
    const sim_point target = page_to_scan(setup, size.width / 2.0, size.height / 2.0);
    truth.target_x_px = target.x;
    truth.target_y_px = target.y;
    strays_of(setup, truth);
    return truth;
}

const sim_printer &side_printer(const sim_setup &setup)
{
    return setup.side == sim_back ? setup.back_printer : setup.printer;
}

sim_front_to_back front_to_back_of(const sim_setup &setup)
{
    const affine front = printer_map(setup, setup.printer);
    const affine back = compose(back_to_front(setup), printer_map(setup, setup.back_printer));
    const paper_size size = page_size(setup);
    const double w = size.width, h = size.height;
    // The back's page point paired with the front's (u, v).
    auto paired = [&](double u, double v) {
        return setup.back_upside_down ? sim_point{u, h - v} : sim_point{w - u, v};
    };
    auto offset_at = [&](double u, double v) {
        const sim_point f = apply(front, u, v);
        const sim_point q = paired(u, v);
        const sim_point b = apply(back, q.x, q.y);
        return sim_offset{b.x - f.x, b.y - f.y};
    };
    sim_front_to_back out;
    out.centre = offset_at(w / 2, h / 2);
    out.top_left = offset_at(200, 200);
    out.top_right = offset_at(w - 200, 200);
    // A column's direction on each side, the back's as paired, seen from
    // the front: its turn from straight down, anticlockwise as plus.
    const sim_point down_front = {front.b, front.d};
    const double sign = setup.back_upside_down ? -1 : 1;
    const sim_point down_back = {sign * back.b, sign * back.d};
    out.turn_deg = wrapped(degrees(std::atan2(down_back.x, down_back.y)) - degrees(std::atan2(down_front.x, down_front.y)));
    out.scale_across_difference = (std::hypot(back.a, back.c) - std::hypot(front.a, front.c)) / mm_per_page_px;
    out.scale_down_difference = (std::hypot(back.b, back.d) - std::hypot(front.b, front.d)) / mm_per_page_px;
    out.back_turned = setup.back_upside_down;
    return out;
}

sim_point sheet_to_scan(const sim_setup &setup, double x_mm, double y_mm)
{
    sim_point p = apply(sheet_to_scan_map(setup), x_mm, y_mm);
    if (setup.scanner.mirrored)
        p.x = scan_width(setup.scanner) - p.x;
    return p;
}

sim_point page_to_scan(const sim_setup &setup, double u, double v)
{
    sim_point p = page_to_scan_distorted(setup, u, v);
    if (setup.scanner.mirrored)
        p.x = scan_width(setup.scanner) - p.x;
    return p;
}

sim_point scan_to_sheet(const sim_setup &setup, double x_px, double y_px)
{
    if (setup.scanner.mirrored)
        x_px = scan_width(setup.scanner) - x_px;
    return apply(inverse(sheet_to_scan_map(setup)), x_px, y_px);
}

void draw_sim_page(const sim_setup &setup)
{
    // The tests make many pages in one process: give the last one back.
    if (page.pixels != nullptr)
        release_page_bytes(page.pixels, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    const paper_size size = page_size(setup);
    create_page(size.width, size.height);
    switch (setup.pattern) {
    case sim_grid:
        draw_calibration_grid();
        break;
    case sim_centre_line:
        draw_centre_line();
        break;
    case sim_corner_diagonals:
        draw_corner_diagonals();
        break;
    case sim_blank:
        break;
    case sim_other:
        draw_other_picture(setup.seed);
        break;
    }
}

sim_coverage render_ink(const sim_setup &setup)
{
    const ink_splats ink = printed_ink(setup);
    sim_coverage out;
    out.width = scan_width(setup.scanner);
    out.height = scan_height(setup.scanner);
    reserve_huge(out.cover, static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
    out.cover.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0.0f);
    out.black_page_pixels = ink.black_page_pixels;
    out.mass = ink.mass * static_cast<double>(ink.centres.size());
    for (const sim_point &c : ink.centres)
        splat(ink, c, out.cover.data(), out.width, 0, out.height);
    return out;
}

grey_image simulate_scan(const sim_setup &setup)
{
    draw_sim_page(setup);
    const ink_splats ink = printed_ink(setup);
    const sim_scanner &s = setup.scanner;
    grey_image image;
    image.width = scan_width(s);
    image.height = scan_height(s);
    reserve_huge(image.pixels, static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));

    // The ink a band of rows at a time, so that its coverage stays small
    // enough to stay in the processor's cache: each splat goes to the bands
    // it reaches.
    const std::int32_t band_rows = 32;
    const std::int32_t bands = (image.height + band_rows - 1) / band_rows;
    std::vector<std::vector<std::uint32_t>> in_band(static_cast<std::size_t>(bands));
    for (std::size_t n = 0; n < ink.centres.size(); n++) {
        const double y = ink.centres[n].y - 0.5;
        const auto first = static_cast<std::int32_t>(std::floor((y - ink.reach) / band_rows));
        const auto last = static_cast<std::int32_t>(std::floor((y + ink.reach) / band_rows));
        for (std::int32_t b = std::max(first, 0); b <= std::min(last, bands - 1); b++)
            in_band[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(n));
    }
    std::vector<float> cover(static_cast<std::size_t>(band_rows) * static_cast<std::size_t>(image.width));

    // The light, falling off toward the glass's sides, and what lies behind
    // the sheet: smooth, a column's part and a row's.
    splitmix random{setup.seed};
    const double phase_x = static_cast<double>(random.next() % 1000) / 1000;
    const double phase_y = static_cast<double>(random.next() % 1000) / 1000;
    std::vector<double> paper_at(static_cast<std::size_t>(image.width));
    std::vector<double> back_x(static_cast<std::size_t>(image.width));
    std::vector<double> back_y(static_cast<std::size_t>(image.height));
    for (std::int32_t i = 0; i < image.width; i++) {
        const double t = (i + 0.5 - image.width / 2.0) / (image.width / 2.0);
        paper_at[static_cast<std::size_t>(i)] = s.paper_level - s.falloff_levels * t * t;
        back_x[static_cast<std::size_t>(i)] =
            s.unevenness_levels / 2 * std::sin(2 * pi * (1.3 * i / image.width + phase_x));
    }
    for (std::int32_t j = 0; j < image.height; j++)
        back_y[static_cast<std::size_t>(j)] =
            s.unevenness_levels / 2 * std::sin(2 * pi * (0.9 * j / image.height + phase_y));

    edge_line edge_array[5];
    const int edge_count = sheet_edges(setup, edge_array);
    const std::vector<edge_line> edges(edge_array, edge_array + edge_count);
    const double sigma_edge = std::sqrt(s.blur_px * s.blur_px + 1.0 / 12);
    const double band = 5 * sigma_edge;
    // The sum of four uniforms, whose variance is 1/3, made a Gaussian's sigma.
    const double noise_scale = s.noise_levels * std::sqrt(3.0);

    const bool lid = s.backing == backing_lid;
    for (std::int32_t j = 0; j < image.height; j++) {
        const std::int32_t top = j / band_rows * band_rows;
        if (j == top) {
            std::fill(cover.begin(), cover.end(), 0.0f);
            for (const std::uint32_t n : in_band[static_cast<std::size_t>(j / band_rows)])
                splat(ink, ink.centres[n], cover.data(), image.width, top, top + band_rows);
        }
        const float *ink_row = &cover[static_cast<std::size_t>(j - top) * static_cast<std::size_t>(image.width)];
        const double y = j + 0.5;
        const double back_row = back_y[static_cast<std::size_t>(j)];
        std::uint8_t *out = &image.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(image.width)];
        // One pixel, sheet its share of the sheet; the noise is drawn in
        // pixel order, so the scan stays the same for its seed.
        auto shade = [&](std::int32_t i, double sheet) {
            const auto ui = static_cast<std::size_t>(i);
            const double paper = paper_at[ui];
            const double back = lid ? paper : s.backing_level + back_x[ui] + back_row;
            double value = back + (paper - back) * sheet;
            const double ink_share = std::min(1.0, static_cast<double>(ink_row[ui]));
            value -= (paper - s.ink_level) * ink_share * sheet;
            if (noise_scale > 0) {
                const std::uint64_t r = random.next();
                const double sum = static_cast<double>((r & 0xFFFF) + (r >> 16 & 0xFFFF) + (r >> 32 & 0xFFFF) + (r >> 48)) / 65536.0;
                value += (sum - 2) * noise_scale;
            }
            // Rounded to the nearest level and clamped: for a non-negative
            // value truncation is the floor.
            out[ui] = static_cast<std::uint8_t>(std::min(std::max(value + 0.5, 0.0), 255.0));
        };
        // The sheet's share from the edges' exact distances.
        auto shade_at_edges = [&](std::int32_t i) {
            const double x = i + 0.5;
            double sheet = 1;
            for (const edge_line &e : edges) {
                const double d = e.nx * x + e.ny * y + e.d;
                if (d <= -band) {
                    sheet = 0;
                    break;
                }
                if (d < band)
                    sheet *= phi(d / sigma_edge);
            }
            shade(i, sheet);
        };
        const row_spans spans = spans_of(edges, y, band, image.width);
        for (std::int32_t i = 0; i < spans.off_to; i++)
            shade(i, 0);
        for (std::int32_t i = spans.off_to; i < spans.on_from; i++)
            shade_at_edges(i);
        for (std::int32_t i = spans.on_from; i < spans.on_to; i++)
            shade(i, 1);
        for (std::int32_t i = spans.on_to; i < spans.off_from; i++)
            shade_at_edges(i);
        for (std::int32_t i = spans.off_from; i < image.width; i++)
            shade(i, 0);
    }

    if (s.mirrored) {
        for (std::int32_t j = 0; j < image.height; j++) {
            auto row = image.pixels.begin() + static_cast<std::ptrdiff_t>(j) * image.width;
            std::reverse(row, row + image.width);
        }
    }
    if (s.jpeg_quality > 0)
        image = jpeg_round_trip(image, s.jpeg_quality);
    return image;
}
