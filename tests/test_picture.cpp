// The picture of gridleaf-measure --picture: what it draws where, on
// hand-made geometry where a fault shows plainly, and on a simulated scan
// against the simulator's truth; and its PNG, read back with libpng.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "picture.h"
#include "simulator.h"
#include "survey.h"

namespace {

struct xy {
    double x = 0;
    double y = 0;
};

// Whether a pixel of colour c lies within radius pixels (a square) of the
// picture point p.
bool colour_near(const rgb_picture &picture, xy p, picture_colour c, std::int32_t radius)
{
    const auto x0 = static_cast<std::int32_t>(std::floor(p.x)), y0 = static_cast<std::int32_t>(std::floor(p.y));
    for (std::int32_t y = y0 - radius; y <= y0 + radius; y++)
        for (std::int32_t x = x0 - radius; x <= x0 + radius; x++)
            if (picture.at(x, y) == c)
                return true;
    return false;
}

// The pixels of colour c in the box [x0, x1) x [y0, y1).
std::vector<xy> pixels_of(const rgb_picture &picture, picture_colour c, std::int32_t x0, std::int32_t y0,
                          std::int32_t x1, std::int32_t y1)
{
    std::vector<xy> out;
    for (std::int32_t y = y0; y < y1; y++)
        for (std::int32_t x = x0; x < x1; x++)
            if (picture.at(x, y) == c)
                out.push_back({x + 0.5, y + 0.5});
    return out;
}

grey_image flat_scan(std::int32_t width, std::int32_t height)
{
    grey_image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 200);
    return image;
}

// A Letter page drawn at a tenth of its size, page (0, 0) at origin.
scan_geometry tenth_size_page(scan_xy origin, scan_xy across, scan_xy down)
{
    scan_geometry g;
    g.fitted = true;
    g.page_width_px = 5100;
    g.page_height_px = 6600;
    g.origin = origin;
    g.across = across;
    g.down = down;
    g.mm_per_page_px = 25.4 / 600;
    return g;
}

// An arrow points from where the fit puts the crossing towards where its
// marks are, in the scan as the page lies in it, whichever way up, and it
// is the stray times the enlargement long.
TEST(picture, arrows_point_the_way_the_marks_stray)
{
    const scan_xy upright_across{0.1, 0}, upright_down{0, 0.1};
    const scan_xy left_across{0, -0.1}, left_down{0.1, 0};     // the page's top left
    const scan_xy down_across{-0.1, 0}, down_down{0, -0.1};    // the page's top down
    const struct {
        const char *name;
        scan_xy across, down;
        double stray_across_px, stray_down_px;
        xy expected;  // its direction in the scan
    } cases[] = {
        {"upright, right", upright_across, upright_down, 3, 0, {1, 0}},
        {"upright, up", upright_across, upright_down, 0, -3, {0, -1}},
        {"top left, right along the page", left_across, left_down, 3, 0, {0, -1}},
        {"top left, down the page", left_across, left_down, 0, 3, {1, 0}},
        {"top down, right and down", down_across, down_down, 2, 2, {-std::sqrt(0.5), -std::sqrt(0.5)}},
    };
    const grey_image scan = flat_scan(900, 900);
    for (const auto &c : cases) {
        // The crossing at page (2000, 3000) in the scan's middle.
        const scan_xy origin{450 - 2000.5 * c.across.x - 3000.5 * c.down.x, 450 - 2000.5 * c.across.y - 3000.5 * c.down.y};
        picture_panel panel{&scan, tenth_size_page(origin, c.across, c.down)};
        panel.geometry.strays.push_back({2000, 3000, c.stray_across_px, c.stray_down_px});
        const drawn_picture d = draw_picture({panel});
        ASSERT_EQ(d.factor, 1) << c.name;
        const xy start{d.panel_left[0] + 450.0, d.panel_top + 450.0};
        const std::vector<xy> arrow = pixels_of(d.image, stray_colour, d.panel_left[0], d.panel_top,
                                                d.panel_left[0] + 900, d.panel_top + 900);
        ASSERT_FALSE(arrow.empty()) << c.name << ": no arrow";
        xy sum, tip = start;
        double farthest = 0;
        for (const xy &p : arrow) {
            sum = {sum.x + p.x - start.x, sum.y + p.y - start.y};
            const double r = std::hypot(p.x - start.x, p.y - start.y);
            if (r > farthest) {
                farthest = r;
                tip = p;
            }
        }
        const double along = (sum.x * c.expected.x + sum.y * c.expected.y) / std::hypot(sum.x, sum.y);
        EXPECT_GT(along, 0.95) << c.name << ": the arrow's pixels lie "
                               << "(" << sum.x / static_cast<double>(arrow.size()) << ", "
                               << sum.y / static_cast<double>(arrow.size()) << ") from the crossing";
        // 0.1 scan pixels a page pixel: the stray in the scan, enlarged.
        const double expected_length = d.enlargement * 0.1 * std::hypot(c.stray_across_px, c.stray_down_px);
        EXPECT_NEAR(farthest, expected_length, 1.5) << c.name << ": the tip at (" << tip.x << ", " << tip.y << ")";
        EXPECT_GT(expected_length, 8) << c.name << ": too short an arrow to show its way: x" << d.enlargement;
    }
}

// The sheet's outline: an edge the scan shows is solid; one it lacks is
// dashed where another scan gives it, or at the page's size from the
// opposite edge; of a pair with neither, nothing.  All of it stays in its
// own panel.
TEST(picture, draws_each_edge_as_it_is_known)
{
    using src = edge_source;
    const src seen = src::this_scan, other = src::other_scan, none = src::none;
    // The page, 510 x 660 scan pixels, at (50, 50); the sheet's edges a
    // little outside it.
    const double left = 44, top = 40, right = 566, bottom = 720;
    const double width = 5100 * 0.1;  // where a lost right edge goes, from the left one
    enum look { solid, dashed, absent };
    const struct {
        const char *name;
        src sources[edge_count];  // left, top, right, bottom
        look looks[edge_count];
        double right_at;          // where the right edge is drawn
    } cases[] = {
        {"all four seen", {seen, seen, seen, seen}, {solid, solid, solid, solid}, right},
        {"the left from another scan", {other, seen, seen, seen}, {dashed, solid, solid, solid}, right},
        {"the right lost", {seen, seen, none, seen}, {solid, solid, dashed, solid}, left + width},
        {"the sides lost", {none, seen, none, seen}, {absent, solid, absent, solid}, right},
        {"none", {none, none, none, none}, {absent, absent, absent, absent}, right},
    };
    const grey_image scan = flat_scan(620, 780), other_scan = flat_scan(620, 780);
    for (const auto &c : cases) {
        picture_panel panel{&scan, tenth_size_page({50, 50}, {0.1, 0}, {0, 0.1})};
        const scan_xy normals[edge_count] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
        const double offsets[edge_count] = {-left, -top, right, bottom};
        for (int e = 0; e < edge_count; e++)
            panel.geometry.edges[e] = {c.sources[e], normals[e], offsets[e]};
        // A second panel, the scan alone: nothing of the first may reach it.
        const drawn_picture d = draw_picture({panel, {&other_scan, {}}});
        ASSERT_EQ(d.factor, 1) << c.name;
        const double x0 = d.panel_left[0], y0 = d.panel_top;
        // Along each edge's middle four-fifths, where it is drawn.
        const double ends[edge_count][4] = {{left, top, left, bottom},
                                            {left, top, c.right_at, top},
                                            {c.right_at, top, c.right_at, bottom},
                                            {left, bottom, c.right_at, bottom}};
        for (int e = 0; e < edge_count; e++) {
            int on = 0, samples = 0;
            for (double t = 0.1; t <= 0.9; t += 0.005, samples++) {
                const xy p{x0 + ends[e][0] + t * (ends[e][2] - ends[e][0]), y0 + ends[e][1] + t * (ends[e][3] - ends[e][1])};
                on += colour_near(d.image, p, sheet_colour, 0) ? 1 : 0;
            }
            const double share = static_cast<double>(on) / samples;
            if (c.looks[e] == solid)
                EXPECT_EQ(share, 1) << c.name << ", edge " << e;
            else if (c.looks[e] == dashed)
                EXPECT_TRUE(share > 0.4 && share < 0.85) << c.name << ", edge " << e << ": drawn along " << share;
            else
                EXPECT_EQ(share, 0) << c.name << ", edge " << e;
        }
        // The corners, where the edges meet, where both are drawn.
        if (c.looks[edge_left] != absent && c.looks[edge_top] != absent) {
            EXPECT_TRUE(colour_near(d.image, {x0 + left, y0 + top}, sheet_colour, 2)) << c.name;
        }
        const std::int32_t second = d.panel_left[1];
        for (picture_colour colour : {sheet_colour, page_colour, stray_colour})
            EXPECT_TRUE(pixels_of(d.image, colour, second, 0, d.image.width, d.image.height).empty())
                << c.name << ": the first panel's lines reach the second";
    }
}

// The picture's PNG as libpng reads it: 8-bit RGB rows.
struct decoded_png {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0;
    std::vector<std::uint8_t> rgb;
};

decoded_png decode(const std::vector<std::uint8_t> &bytes)
{
    decoded_png out;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0)
        return out;
    out.width = image.width;
    out.height = image.height;
    out.depth = PNG_IMAGE_SAMPLE_COMPONENT_SIZE(image.format) * 8;
    out.colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0 ? 3 : 1;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
    return out;
}

// The chunks' names, in order.
std::vector<std::string> chunks_of(const std::vector<std::uint8_t> &bytes)
{
    std::vector<std::string> names;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::size_t size = static_cast<std::size_t>(bytes[at]) << 24 | static_cast<std::size_t>(bytes[at + 1]) << 16 |
                                 static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        names.emplace_back(reinterpret_cast<const char *>(&bytes[at + 4]), 4);
        at += 12 + size;
    }
    return names;
}

// On a simulated 300 dpi scan, surveyed: the sheet's outline and the page's
// lie where the simulator put them, an arrow starts at each crossing, the
// strays of marks moved on purpose point their way, the scale bar is as
// long as it says, and the same scan gives the same bytes.
TEST(picture, shows_the_simulated_sheet_page_and_strays_where_they_are)
{
    sim_setup setup = default_setup(false);
    setup.scanner.dpi_across = setup.scanner.dpi_down = 300;
    setup.scanner.glass_w_mm = 240;
    setup.scanner.glass_h_mm = 300;
    setup.turn_deg = 1.2;
    // The page off the sheet's middle, so that its outline and the sheet's
    // lie apart.
    setup.printer.shift_right_mm = 3;
    setup.printer.shift_down_mm = -2.5;
    place_sheet(setup, 6, 5);
    grey_image scan = simulate_scan(setup);
    // The marks about sixteen crossings moved half a scan pixel right: a
    // stray of known way, small enough for the fit to keep, which their
    // mean shows through the scan's noise.
    std::vector<std::pair<std::int32_t, std::int32_t>> moved;
    for (std::int32_t u : {1000, 2000, 3000, 4000})
        for (std::int32_t v : {1000, 2500, 4000, 5500})
            moved.emplace_back(u, v);
    for (const auto &crossing : moved) {
        const sim_point at = page_to_scan(setup, crossing.first + 0.5, crossing.second + 0.5);
        const auto cx = static_cast<std::int32_t>(at.x), cy = static_cast<std::int32_t>(at.y);
        for (std::int32_t y = cy - 20; y <= cy + 20; y++) {
            std::uint8_t *row = scan.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(scan.width);
            for (std::int32_t x = cx + 20; x >= cx - 20; x--)
                row[x] = static_cast<std::uint8_t>((row[x] + row[x - 1] + 1) / 2);
        }
    }
    survey_input in;
    in.image = &scan;
    in.name = "scan.png";
    in.dpi_across = in.dpi_down = 300;
    survey_result result;
    std::string why;
    ASSERT_TRUE(survey_scans({in}, result, why)) << why;
    const scan_geometry &g = result.scans[0].geometry;
    ASSERT_TRUE(g.fitted);
    for (int e = 0; e < edge_count; e++)
        ASSERT_EQ(g.edges[e].source, edge_source::this_scan) << "edge " << e;
    const drawn_picture d = draw_picture({{&scan, g}});

    // Reduced to 1000 to 1500 pixels on the longer side.
    const std::int32_t longest = std::max(scan.width, scan.height);
    EXPECT_EQ(d.factor, (longest + 1499) / 1500);
    const double f = d.factor;
    auto in_picture = [&](sim_point p) { return xy{d.panel_left[0] + p.x / f, d.panel_top + p.y / f}; };

    // The sheet's corners and the page's, and the middles of their sides.
    const double sw = setup.sheet_w_mm, sh = setup.sheet_h_mm, pw = 5100, ph = 6600;
    const double at[8][2] = {{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}};
    for (const auto &a : at) {
        const sim_point sheet = sheet_to_scan(setup, a[0] * sw, a[1] * sh);
        EXPECT_TRUE(colour_near(d.image, in_picture(sheet), sheet_colour, 2))
            << "no sheet edge near sheet point (" << a[0] * sw << ", " << a[1] * sh << " mm)";
        const sim_point page = page_to_scan(setup, a[0] * pw, a[1] * ph);
        EXPECT_TRUE(colour_near(d.image, in_picture(page), page_colour, 2))
            << "no page outline near page point (" << a[0] * pw << ", " << a[1] * ph << ")";
    }

    // An arrow from each crossing measured, where the simulator put it.
    ASSERT_GT(g.strays.size(), 2000u);
    std::size_t started = 0;
    for (const crossing_stray &s : g.strays)
        started += colour_near(d.image, in_picture(page_to_scan(setup, s.column_px + 0.5, s.row_px + 0.5)), stray_colour, 1);
    EXPECT_GT(started, g.strays.size() * 98 / 100) << "of " << g.strays.size();

    // Their strays point right in the scan, on the whole.
    xy way;
    std::size_t found = 0;
    for (const crossing_stray &s : g.strays)
        if (std::find(moved.begin(), moved.end(), std::make_pair(s.column_px, s.row_px)) != moved.end()) {
            way = {way.x + s.across_px * g.across.x + s.down_px * g.down.x,
                   way.y + s.across_px * g.across.y + s.down_px * g.down.y};
            found++;
        }
    ASSERT_EQ(found, moved.size()) << "the fit dropped a moved crossing";
    way = {way.x / static_cast<double>(found), way.y / static_cast<double>(found)};
    EXPECT_GT(way.x, 0.06) << "the moved crossings' mean stray, in scan pixels: (" << way.x << ", " << way.y << ")";
    EXPECT_LT(std::fabs(way.y), way.x / 3) << "the moved crossings' mean stray: (" << way.x << ", " << way.y << ")";

    // The scale bar: bar_mm of stray, enlarged, at the scan's 300 dpi.
    ASSERT_GT(d.enlargement, 0);
    ASSERT_GT(d.bar_mm, 0);
    const double bar_px = d.bar_mm * d.enlargement * 300 / 25.4 / f;
    EXPECT_NEAR(d.bar_right - d.bar_left, bar_px, 2) << d.bar_mm << " mm at x" << d.enlargement;
    EXPECT_GT(d.bar_right - d.bar_left, 20);
    for (std::int32_t x = d.bar_left; x <= d.bar_right; x++)
        ASSERT_EQ(d.image.at(x, d.bar_row), stray_colour) << "the bar is broken at " << x;
    EXPECT_GE(d.bar_row, d.panel_top + scan.height / d.factor) << "the bar lies on the panel";
    // Its figures: the enlargement before it, the stray after it.
    EXPECT_FALSE(pixels_of(d.image, text_colour, 0, d.bar_row - 10, d.bar_left, d.bar_row + 10).empty());
    EXPECT_FALSE(pixels_of(d.image, text_colour, d.bar_right + 1, d.bar_row - 10, d.image.width, d.bar_row + 10).empty());

    // The PNG: 8-bit RGB, the picture's own pixels, and no chunk that
    // would differ between two runs; the same bytes again.
    std::vector<std::uint8_t> bytes, again;
    ASSERT_TRUE(png_of_picture(d.image, bytes, why)) << why;
    const decoded_png png = decode(bytes);
    ASSERT_TRUE(png.ok);
    EXPECT_EQ(png.width, static_cast<std::uint32_t>(d.image.width));
    EXPECT_EQ(png.height, static_cast<std::uint32_t>(d.image.height));
    EXPECT_EQ(png.depth, 8);
    EXPECT_EQ(png.colour, 3);
    EXPECT_TRUE(png.rgb == d.image.rgb) << "the PNG's pixels are not the picture's";
    std::vector<std::string> chunks = chunks_of(bytes);
    chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    ASSERT_TRUE(png_of_picture(draw_picture({{&scan, g}}).image, again, why)) << why;
    EXPECT_TRUE(bytes == again) << "two pictures of one survey differ";
}

// A scan of the back is shown as the back is seen through the sheet from
// the front: its panel, drawing and all, mirrored left to right.
TEST(picture, shows_a_back_seen_through_the_sheet)
{
    grey_image scan = flat_scan(300, 200);
    for (std::int32_t y = 0; y < 200; y++)
        for (std::int32_t x = 0; x < 300; x++)
            scan.pixels[static_cast<std::size_t>(y) * 300 + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(x < 100 ? 40 : 200 - y / 2);
    picture_panel panel{&scan, tenth_size_page({100, 20}, {0.02, 0}, {0, 0.02})};
    panel.geometry.strays.push_back({2000, 3000, 3, 1});
    const drawn_picture front = draw_picture({panel});
    panel.seen_through = true;
    const drawn_picture back = draw_picture({panel});
    ASSERT_EQ(front.image.width, back.image.width);
    ASSERT_EQ(front.image.height, back.image.height);
    const std::int32_t left = front.panel_left[0], top = front.panel_top;
    for (std::int32_t y = top; y < top + 200; y++)
        for (std::int32_t x = 0; x < 300; x++)
            ASSERT_TRUE(back.image.at(left + x, y) == front.image.at(left + 299 - x, y)) << "at (" << x << ", " << y << ")";
    // Mirrored, it is another picture: the scan's dark third on the right.
    EXPECT_FALSE(back.image.at(left + 10, top + 100) == front.image.at(left + 10, top + 100));
}

}  // namespace
