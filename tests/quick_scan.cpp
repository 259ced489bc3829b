/*
 * Builds a grey scan of a generated page by pushing each black page pixel through a printer matrix
 * onto the sheet, then through the sheet's turn and the scanner's scales onto the glass. The ink
 * first gathers in a float layer, which is then laid over paper and backing with blurred sheet
 * edges and noise. The expected figures come from the same model as the image, so a change to the
 * model's matrices moves both together. Drawing goes through the generator's global page, which is
 * created, read and released within one call.
 */
#include "quick_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "page_canvas.h"
#include "page_memory.h"
#include "patterns.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct v2 {
    double x, y;
};

// In both matrices a column is where an axis goes: column 0 is the across direction, column 1 the
// down direction. With y running down, a positive angle turns anticlockwise as seen, so across
// tips up (-sin) and down tips right (+sin).
struct model {
    double sheet_w, sheet_h;  // mm
    double page_w, page_h;    // page pixels
    double m[2][2];           // page mm to sheet mm
    double g[2][2];           // sheet mm to glass mm, turned
    double glass_w, glass_h;  // mm
    double px_x, px_y;        // scan pixels a glass mm
    std::int32_t width, height;
    bool mirrored;
};

model model_of(const quick_scan &q)
{
    model md{};
    md.sheet_w = q.paper == paper_a4 ? 210 : 215.9;
    md.sheet_h = q.paper == paper_a4 ? 297 : 279.4;
    const paper_size size = q.paper == paper_a4 ? a4_px : letter_px;
    md.page_w = size.width;
    md.page_h = size.height;
    // Skew turns the down axis, and squareness is what the across axis turns beyond that: skew
    // 0.15 and squareness -0.08 put across at 0.07 degrees.
    const double ac = q.skew_deg * pi / 180, ar = (q.skew_deg + q.squareness_deg) * pi / 180;
    md.m[0][0] = q.scale_across * std::cos(ar);
    md.m[1][0] = -q.scale_across * std::sin(ar);
    md.m[0][1] = q.scale_down * std::sin(ac);
    md.m[1][1] = q.scale_down * std::cos(ac);
    const double a = (q.way_up_deg + q.turn_deg) * pi / 180;
    md.g[0][0] = std::cos(a);
    md.g[1][0] = -std::sin(a);
    md.g[0][1] = std::sin(a);
    md.g[1][1] = std::cos(a);
    // A glass with room about the sheet whichever way it lies.
    const bool upright = q.way_up_deg % 180 == 0;
    // This leaves 12 mm on each side of the sheet, and width and height change places when the
    // page lies sideways.
    md.glass_w = upright ? md.sheet_w + 24 : md.sheet_h + 24;
    md.glass_h = upright ? md.sheet_h + 24 : md.sheet_w + 24;
    // The scanner's scales stretch the content but not the image size below, which stays nominal:
    // an upright letter sheet at 300 dpi gives 239.9 mm, or 2833 pixels, whatever k_across is.
    md.px_x = q.dpi / 25.4 * q.k_across;
    md.px_y = q.dpi / 25.4 * q.k_down;
    md.width = static_cast<std::int32_t>(std::lround(md.glass_w * q.dpi / 25.4));
    md.height = static_cast<std::int32_t>(std::lround(md.glass_h * q.dpi / 25.4));
    md.mirrored = q.mirrored;
    return md;
}

// The sheet turns about the centre of the glass, but the scanner's scales work from the glass's
// top left. Results are continuous, so pixel x covers x to x + 1 and has its centre at x + 0.5.
v2 sheet_to_scan(const model &md, v2 s)
{
    const double dx = s.x - md.sheet_w / 2, dy = s.y - md.sheet_h / 2;
    const double gx = md.glass_w / 2 + md.g[0][0] * dx + md.g[0][1] * dy;
    const double gy = md.glass_h / 2 + md.g[1][0] * dx + md.g[1][1] * dy;
    return {gx * md.px_x, gy * md.px_y};
}

v2 scan_to_sheet(const model &md, v2 p)
{
    const double gx = p.x / md.px_x - md.glass_w / 2, gy = p.y / md.px_y - md.glass_h / 2;
    // The turn's inverse is its transpose.
    return {md.sheet_w / 2 + md.g[0][0] * gx + md.g[1][0] * gy, md.sheet_h / 2 + md.g[0][1] * gx + md.g[1][1] * gy};
}

// Used as the coverage of a blurred straight edge: 0.5 on the edge itself, nearing 1 inside and 0
// outside.
double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace

// Ink and noise are worked out unmirrored and only the final store is flipped, so a mirrored scan
// is the exact reflection of the plain one.
grey_image make_quick_scan(const quick_scan &q)
{
    const model md = model_of(q);
    grey_image out;
    out.width = md.width;
    out.height = md.height;
    const auto count = static_cast<std::size_t>(md.width) * static_cast<std::size_t>(md.height);
    std::vector<float> ink(count, 0.0f);
    // The page, drawn by the generator, splatted sub-square by sub-square.
    create_page(static_cast<std::int32_t>(md.page_w), static_cast<std::int32_t>(md.page_h));
    if (q.pattern == 1)
        draw_calibration_grid();
    else if (q.pattern == 2)
        draw_centre_line();
    else if (q.pattern == 3)
        draw_corner_diagonals();
    // Above 450 dpi a page pixel spans more than 0.75 of a scan pixel, so it is split into 2 by 2
    // sub-squares to keep its shape.
    const int k = q.dpi > 450 ? 2 : 1;
    const double page_mm = 25.4 / 600;
    const double scan_px_per_page_px = q.dpi / 600;
    const double sub = scan_px_per_page_px / k;
    // Variances add: the blur, the scan pixel's own box (1/12) and the sub-square's box. At 300
    // dpi with blur 0.8 that is 0.64 + 0.083 + 0.021, so sigma is 0.863, reach is 3 and the window
    // is 7 by 7.
    const double sigma = std::sqrt(q.blur_px * q.blur_px + 1.0 / 12 + sub * sub / 12);
    const auto reach = static_cast<std::int32_t>(std::ceil(3 * sigma));
    // The area a sub-square covers in scan pixels is the ink it deposits, 0.25 at 300 dpi with
    // unit scales, so solid black adds up to about 1 a pixel. The turn keeps areas and is left
    // out.
    const double det = std::fabs(md.m[0][0] * md.m[1][1] - md.m[0][1] * md.m[1][0]) * q.k_across * q.k_down;
    const double area = det * scan_px_per_page_px * scan_px_per_page_px / (k * k);
    const double cx = md.sheet_w / 2 + q.shift_right_mm, cy = md.sheet_h / 2 + q.shift_down_mm;
    std::vector<double> weights;
    for (std::int32_t v = 0; v < page.height; v++)
        for (std::int32_t u = 0; u < page.width; u++) {
            // Rows are packed with the leftmost pixel in the high bit: u = 10 is bit 5 of byte 1.
            if ((page.pixels[static_cast<std::size_t>(v) * static_cast<std::size_t>(page.stride) +
                             static_cast<std::size_t>(u / 8)] >>
                 (7 - u % 8) & 1) == 0)
                continue;
            for (int a = 0; a < k; a++)
                for (int b = 0; b < k; b++) {
                    // Measured from the page's centre, which lands on (cx, cy); the shifts
                    // therefore place the centre, whatever the skew and scales.
                    const double pu = (u + (a + 0.5) / k - md.page_w / 2) * page_mm;
                    const double pv = (v + (b + 0.5) / k - md.page_h / 2) * page_mm;
                    const v2 s{cx + md.m[0][0] * pu + md.m[0][1] * pv, cy + md.m[1][0] * pu + md.m[1][1] * pv};
                    // Clipping goes by the sub-square's centre and comes before the blur, so ink
                    // may still spread a little into the margin.
                    if (s.x < q.margin_mm || s.y < q.margin_mm || s.x > md.sheet_w - q.margin_mm ||
                        s.y > md.sheet_h - q.margin_mm)
                        continue;
                    const v2 p = sheet_to_scan(md, s);
                    const auto ix = static_cast<std::int32_t>(std::floor(p.x));
                    const auto iy = static_cast<std::int32_t>(std::floor(p.y));
                    weights.clear();
                    double total = 0;
                    // The total counts window pixels outside the image too, so a splat cut by the
                    // image's edge loses that ink instead of crowding it into the rest.
                    for (std::int32_t y = iy - reach; y <= iy + reach; y++)
                        for (std::int32_t x = ix - reach; x <= ix + reach; x++) {
                            const double dx = x + 0.5 - p.x, dy = y + 0.5 - p.y;
                            const double w = std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
                            weights.push_back(w);
                            total += w;
                        }
                    std::size_t at = 0;
                    // Same order as the loop that filled the weights; at advances on skipped
                    // pixels as well, or the weights would slip.
                    for (std::int32_t y = iy - reach; y <= iy + reach; y++)
                        for (std::int32_t x = ix - reach; x <= ix + reach; x++, at++)
                            if (x >= 0 && y >= 0 && x < md.width && y < md.height)
                                ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(md.width) +
                                    static_cast<std::size_t>(x)] += static_cast<float>(area * weights[at] / total);
                }
        }
    release_page_bytes(page.pixels, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    page.pixels = nullptr;
    // The sheet on its backing, its edges blurred; then the ink and noise.
    const double paper = 235, ink_level = 25, backing = q.dark_backing ? 30 : paper;
    // The sheet's edge is exact, not made of sub-squares, so only the blur and the scan pixel's
    // box widen it.
    const double sigma_edge = std::sqrt(q.blur_px * q.blur_px + 1.0 / 12);
    const double px_per_mm = q.dpi / 25.4;
    // A fixed seed makes the noise repeat from call to call. The top 53 bits over 2^53 give a
    // uniform in [0, 1); four of them have variance 1/3, hence the factor sqrt(3) below.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto uniform = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    out.pixels.resize(count);
    for (std::int32_t y = 0; y < md.height; y++)
        for (std::int32_t x = 0; x < md.width; x++) {
            const v2 s = scan_to_sheet(md, {x + 0.5, y + 0.5});
            // Distances inside the left, top, right and bottom edges, negative beyond them. Their
            // coverages multiply, so a corner of the sheet gets 0.25.
            const double d[4] = {s.x, s.y, md.sheet_w - s.x, md.sheet_h - s.y};
            double sheet = 1;
            for (double e : d)
                sheet *= normal_cdf(e * px_per_mm / sigma_edge);
            const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(md.width) +
                                   static_cast<std::size_t>(x);
            double value = backing + (paper - backing) * sheet;
            // Overlapping splats can sum past 1, so ink is capped: full ink takes paper 235 down
            // to 25. The sheet factor keeps ink off the backing.
            value -= (paper - ink_level) * std::min(1.0f, ink[at]) * sheet;
            // The sum of four uniforms is near enough a Gaussian.
            value += q.noise * (uniform() + uniform() + uniform() + uniform() - 2) * std::sqrt(3.0);
            const std::int32_t target_x = md.mirrored ? md.width - 1 - x : x;
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(md.width) +
                       static_cast<std::size_t>(target_x)] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
        }
    return out;
}

// Blur, noise, shift, margin, dpi and mirroring do not enter here. With both scanner scales at 1
// the result is the printer's own settings.
quick_truth truth_of(const quick_scan &q)
{
    const model md = model_of(q);
    // N^-1 S: the sheet's mm to nominal scan mm, the scanner's own scales
    // and the turn; the sheet's frame is its edges' directions there.
    double a[2][2];
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            a[i][j] = md.g[i][j] * (i == 0 ? q.k_across : q.k_down);
    // The columns are the sheet's edge directions as the scan shows them. Normalising drops their
    // lengths, so the scanner's scales stay in the measured figures and are not divided out.
    double f1[2] = {a[0][0], a[1][0]}, f2[2] = {a[0][1], a[1][1]};
    const double l1 = std::hypot(f1[0], f1[1]), l2 = std::hypot(f2[0], f2[1]);
    for (int i = 0; i < 2; i++) {
        f1[i] /= l1;
        f2[i] /= l2;
    }
    const double det = f1[0] * f2[1] - f2[0] * f1[1];
    // Unequal scanner scales can leave a turned sheet's edges out of square, so this needs a true
    // inverse; a transpose would not do.
    const double fi[2][2] = {{f2[1] / det, -f2[0] / det}, {-f1[1] / det, f1[0] / det}};
    double am[2][2] = {}, p[2][2] = {};
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 2; k++)
                am[i][j] += a[i][k] * md.m[k][j];
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++)
            for (int k = 0; k < 2; k++)
                p[i][j] += fi[i][k] * am[k][j];
    quick_truth t{};
    // Undoes the way model_of composes the columns: defaults give back 1.002, 0.998, 0.15 and 0.07
    // - 0.15 = -0.08.
    t.scale_across = std::hypot(p[0][0], p[1][0]);
    t.scale_down = std::hypot(p[0][1], p[1][1]);
    t.skew_deg = std::atan2(p[0][1], p[1][1]) * 180 / pi;
    t.squareness_deg = std::atan2(-p[1][0], p[0][0]) * 180 / pi - t.skew_deg;
    return t;
}
