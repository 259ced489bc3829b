// Drawing the picture: the scans reduced to panels in grey, the sheet, the
// page and the strays over them in colour, and the legend under them.
#include <algorithm>
#include <utility>
#include <cmath>
#include <cstdio>

#include "patterns.h"
#include "picture.h"

namespace {

constexpr std::int32_t longest_panel_px = 1500;
constexpr std::int32_t border_px = 8;
constexpr std::int32_t gap_px = 16;
constexpr std::int32_t legend_px = 40;
constexpr std::int32_t text_scale = 2;        // font pixels to picture pixels
constexpr std::int32_t text_advance_px = 14;  // from one character to the next
constexpr std::int32_t text_height_px = 7 * text_scale;
// The largest arrow is about this many grid steps long, and the scale bar
// at most this long.
constexpr double longest_arrow_steps = 1.5;
constexpr double longest_bar_px = 100;
constexpr double no_end = 1e7;

// A point in the picture's pixels, x right, y down.
struct point {
    double x = 0;
    double y = 0;
};

point operator+(point a, point b) { return {a.x + b.x, a.y + b.y}; }
point operator-(point a, point b) { return {a.x - b.x, a.y - b.y}; }
point operator*(double k, point a) { return {k * a.x, k * a.y}; }
double length(point a) { return std::hypot(a.x, a.y); }

struct box {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};

struct canvas {
    rgb_picture &picture;
    box clip;  // what may be drawn on

    void set(std::int32_t x, std::int32_t y, picture_colour c)
    {
        if (x < clip.left || y < clip.top || x >= clip.left + clip.width || y >= clip.top + clip.height)
            return;
        std::uint8_t *p = picture.rgb.data() +
                          3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                               static_cast<std::size_t>(x));
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};

// Cuts the segment a-b to the clip box, a pixel wider each way; false where
// none of it is inside.
bool clip_segment(const box &b, point &a, point &e)
{
    const double lo[2] = {b.left - 1.0, b.top - 1.0};
    const double hi[2] = {b.left + b.width + 1.0, b.top + b.height + 1.0};
    const double from[2] = {a.x, a.y}, step[2] = {e.x - a.x, e.y - a.y};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 2; k++) {
        if (step[k] == 0) {
            if (from[k] < lo[k] || from[k] > hi[k])
                return false;
            continue;
        }
        double ta = (lo[k] - from[k]) / step[k], tb = (hi[k] - from[k]) / step[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1)
        return false;
    const point start = a, d = e - a;
    a = start + t0 * d;
    e = start + t1 * d;
    return true;
}

// A line of pixels from a to e, width pixels wide; dashed, 6 on and 4 off.
void draw_line(canvas &c, point a, point e, picture_colour colour, std::int32_t width = 1, bool dashed = false)
{
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(e.x) || !std::isfinite(e.y) ||
        !clip_segment(c.clip, a, e))
        return;
    const double span = std::max(std::fabs(e.x - a.x), std::fabs(e.y - a.y));
    const auto steps = static_cast<std::int32_t>(std::ceil(span));
    for (std::int32_t i = 0; i <= steps; i++) {
        if (dashed && i % 10 >= 6)
            continue;
        const point p = steps == 0 ? a : a + (static_cast<double>(i) / steps) * (e - a);
        const auto x = static_cast<std::int32_t>(std::floor(p.x - (width - 1) / 2.0));
        const auto y = static_cast<std::int32_t>(std::floor(p.y - (width - 1) / 2.0));
        for (std::int32_t dy = 0; dy < width; dy++)
            for (std::int32_t dx = 0; dx < width; dx++)
                c.set(x + dx, y + dy, colour);
    }
}

// The few characters the legend needs besides the generator's digits, in
// its font's form: five columns, bit j row j from the top.
const unsigned char *glyph(char ch)
{
    static const unsigned char point_glyph[5] = {0x00, 0x60, 0x60, 0x00, 0x00};
    static const unsigned char times_glyph[5] = {0x44, 0x28, 0x10, 0x28, 0x44};
    static const unsigned char m_glyph[5] = {0x7C, 0x04, 0x78, 0x04, 0x78};
    switch (ch) {
    case '.':
        return point_glyph;
    case 'x':
        return times_glyph;
    case 'm':
        return m_glyph;
    default:
        return digit_glyph(static_cast<unsigned char>(ch));
    }
}

// text from (x, y), its top-left; returns the column after it.
std::int32_t draw_text(canvas &c, std::int32_t x, std::int32_t y, const std::string &text)
{
    for (const char ch : text) {
        if (const unsigned char *columns = glyph(ch))
            for (std::int32_t i = 0; i < 5; i++)
                for (std::int32_t j = 0; j < 7; j++)
                    if ((columns[i] >> j & 1) != 0)
                        for (std::int32_t k = 0; k < text_scale * text_scale; k++)
                            c.set(x + text_scale * i + k % text_scale, y + text_scale * j + k / text_scale,
                                  text_colour);
        x += text_advance_px;
    }
    return x;
}

// The largest of 1, 2 and 5 times a power of ten, from least up, that is
// at most most; least where none is.
double nice_at_most(double most, double least)
{
    // A hair over most, so that most itself is not lost to rounding.
    const double within = most * (1 + 1e-9);
    double best = least;
    for (double decade = least; decade <= within; decade *= 10)
        for (double k : {1.0, 2.0, 5.0})
            if (k * decade <= within)
                best = k * decade;
    return best;
}

// One panel's page and sheet, in the picture's pixels.
struct panel_map {
    const scan_geometry &g;
    point at;       // the panel's top-left
    double factor;  // scan pixels a picture pixel

    point of_scan(double x, double y) const { return at + (1 / factor) * point{x, y}; }
    point of_page(double u, double v) const
    {
        return of_scan(g.origin.x + u * g.across.x + v * g.down.x, g.origin.y + u * g.across.y + v * g.down.y);
    }
    // A stray in page pixels as a step in the picture.
    point of_stray(double across_px, double down_px) const
    {
        return (1 / factor) * point{across_px * g.across.x + down_px * g.down.x,
                                    across_px * g.across.y + down_px * g.down.y};
    }
};

// The sheet's outline: each edge the scan shows, solid, between its
// neighbours where they are known; an edge it does not show, dashed, where
// another scan shows it, or else at the page's size from the opposite edge.
// Of a pair of which neither is known, nothing.
void draw_sheet(canvas &c, const panel_map &m)
{
    const scan_geometry &g = m.g;
    scan_edge edges[edge_count];
    std::copy(g.edges, g.edges + edge_count, edges);
    const double size[edge_count] = {g.page_width_px * std::hypot(g.across.x, g.across.y),
                                     g.page_height_px * std::hypot(g.down.x, g.down.y),
                                     g.page_width_px * std::hypot(g.across.x, g.across.y),
                                     g.page_height_px * std::hypot(g.down.x, g.down.y)};
    bool dashed[edge_count] = {};
    for (int e = 0; e < edge_count; e++) {
        const scan_edge &opposite = g.edges[(e + 2) % edge_count];
        if (edges[e].source == edge_source::none && opposite.source != edge_source::none) {
            edges[e].source = edge_source::other_scan;
            edges[e].normal = {-opposite.normal.x, -opposite.normal.y};
            edges[e].offset = size[e] - opposite.offset;
        }
        dashed[e] = edges[e].source != edge_source::this_scan;
    }
    for (int e = 0; e < edge_count; e++) {
        const scan_edge &line = edges[e];
        if (line.source == edge_source::none)
            continue;
        const point base{line.normal.x * line.offset, line.normal.y * line.offset};
        const point along{-line.normal.y, line.normal.x};
        // Where the line meets each neighbour, along it from base.
        double from = -no_end, to = no_end;
        for (int side : {(e + 3) % edge_count, (e + 1) % edge_count}) {
            const scan_edge &n = edges[side];
            const double across = n.normal.x * along.x + n.normal.y * along.y;
            if (n.source == edge_source::none || std::fabs(across) < 1e-9)
                continue;
            const double s = (n.offset - (n.normal.x * base.x + n.normal.y * base.y)) / across;
            // The sheet lies on the neighbour's inner side.
            if (across > 0)
                to = std::min(to, s);
            else
                from = std::max(from, s);
        }
        const point a = base + from * along, b = base + to * along;
        draw_line(c, m.of_scan(a.x, a.y), m.of_scan(b.x, b.y), sheet_colour, 2, dashed[e]);
    }
}

// The fitted page: its outline, its middle lines dashed and the target's
// circle.
void draw_page(canvas &c, const panel_map &m)
{
    const double w = m.g.page_width_px, h = m.g.page_height_px;
    const point corners[4] = {m.of_page(0, 0), m.of_page(w, 0), m.of_page(w, h), m.of_page(0, h)};
    for (int k = 0; k < 4; k++)
        draw_line(c, corners[k], corners[(k + 1) % 4], page_colour);
    draw_line(c, m.of_page(w / 2, 0), m.of_page(w / 2, h), page_colour, 1, true);
    draw_line(c, m.of_page(0, h / 2), m.of_page(w, h / 2), page_colour, 1, true);
    constexpr int sides = 48;
    constexpr double turn = 6.283185307179586 / sides;
    for (int k = 0; k < sides; k++)
        draw_line(c,
                  m.of_page(w / 2 + target_radius_px * std::cos(k * turn), h / 2 + target_radius_px * std::sin(k * turn)),
                  m.of_page(w / 2 + target_radius_px * std::cos((k + 1) * turn),
                            h / 2 + target_radius_px * std::sin((k + 1) * turn)),
                  page_colour);
}

// An arrow from a to e, with a head where it is long enough to show one.
void draw_arrow(canvas &c, point a, point e)
{
    draw_line(c, a, e, stray_colour);
    const point d = e - a;
    const double n = length(d);
    if (n < 3)
        return;
    const double head = std::min(5.0, n / 2) / n;
    // Back from the tip, 30 degrees either side.
    const double cs = 0.8660254037844386, sn = 0.5;
    const point back{-d.x, -d.y};
    draw_line(c, e, e + head * point{cs * back.x - sn * back.y, sn * back.x + cs * back.y}, stray_colour);
    draw_line(c, e, e + head * point{cs * back.x + sn * back.y, -sn * back.x + cs * back.y}, stray_colour);
}

// The mean grey of each factor x factor box of the scan, at the panel's
// place.
void draw_scan(rgb_picture &p, const grey_image &scan, std::int32_t factor, std::int32_t left, std::int32_t top)
{
    const std::int32_t w = (scan.width + factor - 1) / factor, h = (scan.height + factor - 1) / factor;
    std::vector<std::uint32_t> sum(static_cast<std::size_t>(w)), count(static_cast<std::size_t>(w));
    for (std::int32_t j = 0; j < h; j++) {
        std::fill(sum.begin(), sum.end(), 0u);
        std::fill(count.begin(), count.end(), 0u);
        for (std::int32_t y = j * factor; y < std::min(scan.height, (j + 1) * factor); y++) {
            const std::uint8_t *row = scan.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scan.width);
            for (std::int32_t x = 0; x < scan.width; x++) {
                sum[static_cast<std::size_t>(x / factor)] += row[x];
                count[static_cast<std::size_t>(x / factor)]++;
            }
        }
        for (std::int32_t i = 0; i < w; i++) {
            const auto grey = static_cast<std::uint8_t>((sum[static_cast<std::size_t>(i)] +
                                                         count[static_cast<std::size_t>(i)] / 2) /
                                                        count[static_cast<std::size_t>(i)]);
            std::uint8_t *out = p.rgb.data() + 3 * (static_cast<std::size_t>(top + j) * static_cast<std::size_t>(p.width) +
                                                    static_cast<std::size_t>(left + i));
            out[0] = out[1] = out[2] = grey;
        }
    }
}

// The box's pixels mirrored left to right, drawing and all.
void mirror_left_right(rgb_picture &p, const box &b)
{
    for (std::int32_t y = b.top; y < b.top + b.height; y++) {
        std::uint8_t *row = p.rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                            static_cast<std::size_t>(b.left)) * 3;
        for (std::int32_t l = 0, r = b.width - 1; l < r; l++, r--)
            for (std::size_t k = 0; k < 3; k++)
                std::swap(row[static_cast<std::size_t>(l) * 3 + k], row[static_cast<std::size_t>(r) * 3 + k]);
    }
}

}  // namespace

picture_colour rgb_picture::at(std::int32_t x, std::int32_t y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    const std::uint8_t *p =
        rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    return {p[0], p[1], p[2]};
}

drawn_picture draw_picture(const std::vector<picture_panel> &panels)
{
    drawn_picture out;
    std::int32_t longest = 1;
    for (const picture_panel &panel : panels)
        if (panel.scan != nullptr)
            longest = std::max({longest, panel.scan->width, panel.scan->height});
    out.factor = (longest + longest_panel_px - 1) / longest_panel_px;
    const std::int32_t f = out.factor;

    // The layout: the panels side by side, the legend under them.
    std::vector<box> boxes;
    std::int32_t x = border_px, tallest = 0;
    for (const picture_panel &panel : panels) {
        box b;
        b.left = x;
        b.top = border_px;
        if (panel.scan != nullptr) {
            b.width = (panel.scan->width + f - 1) / f;
            b.height = (panel.scan->height + f - 1) / f;
        }
        boxes.push_back(b);
        out.panel_left.push_back(b.left);
        x += b.width + gap_px;
        tallest = std::max(tallest, b.height);
    }
    out.panel_top = border_px;
    rgb_picture &p = out.image;
    p.width = std::max(x - gap_px + border_px, 2 * border_px + 20 * text_advance_px + static_cast<std::int32_t>(longest_bar_px));
    p.height = border_px + tallest + legend_px + border_px;
    p.rgb.assign(3 * static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height), 255);

    // The arrows' enlargement, one for all panels: the largest arrow about
    // longest_arrow_steps grid steps long.
    double largest = 0, step = 0, px_per_mm = 0;
    for (std::size_t i = 0; i < panels.size(); i++) {
        const scan_geometry &g = panels[i].geometry;
        if (panels[i].scan == nullptr || !g.fitted)
            continue;
        const panel_map m{g, {}, static_cast<double>(f)};
        for (const crossing_stray &s : g.strays)
            largest = std::max(largest, length(m.of_stray(s.across_px, s.down_px)));
        const double across = length(m.of_page(1, 0) - m.of_page(0, 0));
        if (step == 0) {
            step = grid_step_px * across;
            px_per_mm = g.mm_per_page_px > 0 ? across / g.mm_per_page_px : 0;
        }
    }
    const bool any_fit = step > 0;
    if (any_fit)
        out.enlargement = largest > 0 ? nice_at_most(longest_arrow_steps * step / largest, 1) : 100;

    for (std::size_t i = 0; i < panels.size(); i++) {
        if (panels[i].scan == nullptr)
            continue;
        draw_scan(p, *panels[i].scan, f, boxes[i].left, boxes[i].top);
        const scan_geometry &g = panels[i].geometry;
        if (!g.fitted)
            continue;
        canvas c{p, boxes[i]};
        const panel_map m{g, {static_cast<double>(boxes[i].left), static_cast<double>(boxes[i].top)}, static_cast<double>(f)};
        draw_page(c, m);
        draw_sheet(c, m);
        for (const crossing_stray &s : g.strays) {
            const point at = m.of_page(s.column_px + 0.5, s.row_px + 0.5);
            draw_arrow(c, at, at + out.enlargement * m.of_stray(s.across_px, s.down_px));
        }
    }
    for (std::size_t i = 0; i < panels.size(); i++)
        if (panels[i].scan != nullptr && panels[i].seen_through)
            mirror_left_right(p, boxes[i]);

    // The legend: the enlargement, then the scale bar and the stray it
    // stands for.
    if (any_fit && px_per_mm > 0) {
        canvas c{p, {0, 0, p.width, p.height}};
        const std::int32_t top = border_px + tallest + (legend_px - text_height_px) / 2;
        char text[32];
        std::snprintf(text, sizeof text, "x%.0f", out.enlargement);
        std::int32_t at = draw_text(c, border_px, top, text) + 2 * text_advance_px;
        const double per_mm = out.enlargement * px_per_mm;
        out.bar_mm = nice_at_most(longest_bar_px / per_mm, 0.0001);
        const auto bar = static_cast<std::int32_t>(std::lround(out.bar_mm * per_mm));
        out.bar_left = at;
        out.bar_right = at + bar;
        out.bar_row = top + text_height_px / 2;
        for (std::int32_t k = -1; k <= 1; k++)
            draw_line(c, {static_cast<double>(out.bar_left), static_cast<double>(out.bar_row + k)},
                      {static_cast<double>(out.bar_right), static_cast<double>(out.bar_row + k)}, stray_colour);
        for (std::int32_t end : {out.bar_left, out.bar_right})
            draw_line(c, {static_cast<double>(end), static_cast<double>(top)},
                      {static_cast<double>(end), static_cast<double>(top + text_height_px - 1)}, stray_colour);
        std::snprintf(text, sizeof text, "%g mm", out.bar_mm);
        draw_text(c, out.bar_right + text_advance_px, top, text);
    }
    return out;
}
