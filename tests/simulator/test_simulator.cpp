// The simulator checked against its own model: the ink it lays down, where
// its marks and the sheet's edges land, which way up the page shows, and
// the truth it gives.  The readers of scans are tested against it, so a
// fault here would pass for theirs.
#include <gtest/gtest.h>

#include <tiffio.h>


#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "page_canvas.h"
#include "patterns.h"
#include "simulator.h"
#include "test_support.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// A scan without noise, light fall-off or uneven backing, so that a level
// read back is the model's.
sim_setup quiet_setup(bool a4)
{
    sim_setup setup = default_setup(a4);
    setup.scanner.noise_levels = 0;
    setup.scanner.falloff_levels = 0;
    setup.scanner.unevenness_levels = 0;
    return setup;
}

// Coverage summed, with its first moments.
struct ink_moments {
    double mass = 0, x = 0, y = 0;
};

ink_moments moments(const sim_coverage &ink, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1)
{
    ink_moments m;
    for (std::int32_t j = std::max(0, y0); j < std::min(ink.height, y1); j++)
        for (std::int32_t i = std::max(0, x0); i < std::min(ink.width, x1); i++) {
            const double c = ink.cover[static_cast<std::size_t>(j) * static_cast<std::size_t>(ink.width) +
                                       static_cast<std::size_t>(i)];
            m.mass += c;
            m.x += c * (i + 0.5);
            m.y += c * (j + 0.5);
        }
    return m;
}

// The black pixels' centroid on the canvas, in page coordinates.
sim_point page_centroid()
{
    double n = 0, x = 0, y = 0;
    for (std::int32_t v = 0; v < page.height; v++)
        for (std::int32_t u = 0; u < page.width; u++)
            if (pixel_at(u, v)) {
                n++;
                x += u + 0.5;
                y += v + 0.5;
            }
    return {x / n, y / n};
}

TEST(render_ink, keeps_each_black_pixels_area_and_centroid)
{
    // Whole pages, every mark on the sheet and the glass:
    // the ink equals the black area times the map's Jacobian, worked out
    // here from the model's factors, and its centroid is the page's carried
    // through the model.
    struct {
        const char *name;
        bool a4;
        double dpi_across, dpi_down, k_across, k_down;
        double scale_across, scale_down, skew, squareness;
        int way_up;
        double turn;
    } cases[] = {
        {"Letter, 600 dpi, turned and skewed", false, 600, 600, 1, 1, 1.003, 0.997, 0.4, -0.2, 0, 2.5},
        {"A4, 300 dpi, on its side", true, 300, 300, 1, 1, 0.99, 1.01, -0.3, 0.1, 90, -1},
        {"Letter, 600 x 300 dpi, unequal scanner, upside down", false, 600, 300, 1.01, 0.99, 1, 1, 0, 0.3, 270, 4},
    };
    for (const auto &c : cases) {
        sim_setup setup = quiet_setup(c.a4);
        // A sheet larger than the page, so that none of it falls off.
        setup.sheet_w_mm = 240;
        setup.sheet_h_mm = 310;
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 340;
        setup.scanner.dpi_across = c.dpi_across;
        setup.scanner.dpi_down = c.dpi_down;
        setup.scanner.k_across = c.k_across;
        setup.scanner.k_down = c.k_down;
        setup.printer.scale_across = c.scale_across;
        setup.printer.scale_down = c.scale_down;
        setup.printer.skew_deg = c.skew;
        setup.printer.squareness_deg = c.squareness;
        setup.way_up_deg = c.way_up;
        setup.turn_deg = c.turn;
        place_sheet(setup, 10, 10);
        draw_sim_page(setup);
        const sim_coverage ink = render_ink(setup);
        EXPECT_EQ(ink.black_page_pixels, c.a4 ? a4_grid_black_pixels : letter_grid_black_pixels) << c.name;
        const double jacobian = c.scale_across * c.scale_down * std::cos(c.squareness * pi / 180) *
                                (c.dpi_across * c.k_across / 600) * (c.dpi_down * c.k_down / 600);
        const ink_moments m = moments(ink, 0, 0, ink.width, ink.height);
        const double expected = static_cast<double>(ink.black_page_pixels) * jacobian;
        EXPECT_NEAR(m.mass / expected, 1, 1e-6) << c.name;
        EXPECT_NEAR(ink.mass / expected, 1, 1e-9) << c.name;
        const sim_point centroid = page_centroid();
        const sim_point model = page_to_scan(setup, centroid.x, centroid.y);
        EXPECT_NEAR(m.x / m.mass, model.x, 0.01) << c.name;
        EXPECT_NEAR(m.y / m.mass, model.y, 0.01) << c.name;
    }
}

TEST(render_ink, puts_a_marks_centroid_where_the_model_does)
{
    // Pattern 2's line alone, pixels (W/2, H/2 - 299) to (W/2, H/2): its
    // centroid is (W/2 + 0.5, H/2 - 149) on the page.
    struct {
        const char *name;
        double dpi, k_across, k_down, blur, skew;
        int way_up;
        double turn;
    } cases[] = {
        {"600 dpi, turned", 600, 1, 1, 0.8, 0.3, 0, 1.7},
        {"300 dpi, little blur, on its side", 300, 1, 1, 0.5, -0.5, 90, -2.2},
        {"1200 dpi, unequal scanner, upside down", 1200, 1.004, 0.996, 1.5, 0.1, 180, 0.6},
    };
    for (const auto &c : cases) {
        sim_setup setup = quiet_setup(false);
        setup.pattern = sim_centre_line;
        setup.scanner.dpi_across = setup.scanner.dpi_down = c.dpi;
        setup.scanner.k_across = c.k_across;
        setup.scanner.k_down = c.k_down;
        setup.scanner.blur_px = c.blur;
        setup.printer.skew_deg = c.skew;
        setup.printer.shift_right_mm = 0.7;
        setup.way_up_deg = c.way_up;
        setup.turn_deg = c.turn;
        // A small glass under the line: 1200 dpi makes large images.
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 60;
        setup.centre_x_mm = setup.centre_y_mm = 30;
        draw_sim_page(setup);
        const sim_coverage ink = render_ink(setup);
        const sim_point model = page_to_scan(setup, letter_px.width / 2 + 0.5, letter_px.height / 2 - 149.0);
        const auto x = static_cast<std::int32_t>(model.x);
        const auto y = static_cast<std::int32_t>(model.y);
        const std::int32_t half = static_cast<std::int32_t>(c.dpi / 600 * 160) + 20;
        const ink_moments m = moments(ink, x - half, y - half, x + half, y + half);
        EXPECT_NEAR(m.x / m.mass, model.x, 0.02) << c.name;
        EXPECT_NEAR(m.y / m.mass, model.y, 0.02) << c.name;
    }
}

TEST(render_ink, stops_at_the_margins_that_the_truth_gives)
{
    // No ink nearer an edge than its true margin, less the blur's reach, and
    // some within a dot spacing or so of it, whether the printer clips on
    // the sheet or in the image (where the truth is worked out from the
    // printable area).
    struct {
        const char *name;
        sim_clip clip;
        double skew, shift_right, shift_down;
    } cases[] = {
        {"on the sheet", clip_on_sheet, 0.6, 1.5, -1},
        {"in the image, square", clip_in_image, 0, 1, -2},
        {"in the image, skewed", clip_in_image, 0.8, -0.4, 0.6},
    };
    for (const auto &c : cases) {
        sim_setup setup = quiet_setup(false);
        setup.scanner.dpi_across = setup.scanner.dpi_down = 300;
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 300;
        setup.printer.clip = c.clip;
        setup.printer.skew_deg = c.skew;
        setup.printer.shift_right_mm = c.shift_right;
        setup.printer.shift_down_mm = c.shift_down;
        const double margins[4] = {3, 4.5, 5, 6};
        std::copy(margins, margins + 4, setup.printer.margin_mm);
        setup.turn_deg = 1.2;
        place_sheet(setup, 10, 10);
        const sim_truth truth = truth_of(setup);
        draw_sim_page(setup);
        const sim_coverage ink = render_ink(setup);
        double nearest[4] = {1e9, 1e9, 1e9, 1e9};
        for (std::int32_t j = 0; j < ink.height; j++)
            for (std::int32_t i = 0; i < ink.width; i++) {
                if (ink.cover[static_cast<std::size_t>(j) * static_cast<std::size_t>(ink.width) +
                              static_cast<std::size_t>(i)] < 0.01f)
                    continue;
                const sim_point s = scan_to_sheet(setup, i + 0.5, j + 0.5);
                const double from_edge[4] = {s.x, s.y, setup.sheet_w_mm - s.x, setup.sheet_h_mm - s.y};
                for (int e = 0; e < 4; e++)
                    nearest[e] = std::min(nearest[e], from_edge[e]);
            }
        for (int e = 0; e < 4; e++) {
            EXPECT_GT(nearest[e], truth.margin_mm[e] - 0.25) << c.name << ", edge " << e;
            EXPECT_LT(nearest[e], truth.margin_mm[e] + 0.7) << c.name << ", edge " << e;
        }
    }
}

// Where the edge through sheet points a and b crosses scan row y (across
// true) or column x.
double edge_crossing(const sim_setup &setup, sim_point a, sim_point b, double at, bool across)
{
    const sim_point p = sheet_to_scan(setup, a.x, a.y);
    const sim_point q = sheet_to_scan(setup, b.x, b.y);
    if (across)
        return p.x + (q.x - p.x) * (at - p.y) / (q.y - p.y);
    return p.y + (q.y - p.y) * (at - p.x) / (q.x - p.x);
}

TEST(simulate_scan, puts_the_sheets_edges_where_the_model_does)
{
    // Along rows and columns that cross each edge, the sheet's share of a
    // pixel summed over the edge's whole profile gives the edge's place;
    // the ink is kept 5 mm away by the margins.
    struct {
        const char *name;
        double dpi, blur;
        int way_up;
        double turn;
    } cases[] = {
        {"600 dpi, turned", 600, 0.8, 0, 1.5},
        {"300 dpi, on its side", 300, 0.6, 90, -3},
        {"600 dpi, upside down, blurred", 600, 2, 180, 0.4},
    };
    for (const auto &c : cases) {
        sim_setup setup = quiet_setup(false);
        setup.scanner.dpi_across = setup.scanner.dpi_down = c.dpi;
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 300;
        setup.scanner.blur_px = c.blur;
        for (double &m : setup.printer.margin_mm)
            m = 5;
        setup.way_up_deg = c.way_up;
        setup.turn_deg = c.turn;
        place_sheet(setup, 8, 6);
        const grey_image scan = simulate_scan(setup);
        const double back = setup.scanner.backing_level;
        const double paper = setup.scanner.paper_level;
        auto level = [&](std::int32_t i, std::int32_t j) {
            return (scan.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(scan.width) +
                                static_cast<std::size_t>(i)] - back) / (paper - back);
        };
        const double w = setup.sheet_w_mm, h = setup.sheet_h_mm;
        const sim_point corner[4] = {{0, h}, {0, 0}, {w, 0}, {w, h}};  // each edge from one to the next
        for (int e = 0; e < 4; e++) {
            const sim_point a = corner[e], b = corner[(e + 1) % 4];
            const sim_point p = sheet_to_scan(setup, a.x, a.y), q = sheet_to_scan(setup, b.x, b.y);
            // Rows cross an edge that runs more down than across.
            const bool across = std::abs(q.y - p.y) > std::abs(q.x - p.x);
            double worst = 0;
            for (double t = 0.2; t < 0.85; t += 0.1) {
                const double at = across ? p.y + t * (q.y - p.y) : p.x + t * (q.x - p.x);
                const auto line = static_cast<std::int32_t>(at);
                const double edge = edge_crossing(setup, a, b, line + 0.5, across);
                // The window's far end is on the sheet where the sheet's
                // middle is that way.
                const sim_point middle = sheet_to_scan(setup, w / 2, h / 2);
                const bool sheet_after = across ? middle.x > edge : middle.y > edge;
                const auto start = static_cast<std::int32_t>(edge) - 15;
                double sum = 0;
                for (std::int32_t k = start; k < start + 30; k++)
                    sum += across ? level(k, line) : level(line, k);
                const double found = sheet_after ? start + 30 - sum : start + sum;
                worst = std::max(worst, std::abs(found - edge));
            }
            EXPECT_LT(worst, 0.02) << c.name << ", edge " << e;
        }
    }
}

TEST(simulate_scan, lays_down_the_ink_that_render_ink_does)
{
    // Under a white lid without noise, each pixel is the paper darkened by
    // its ink: the scan, made a band of rows at a time, must be the whole
    // coverage's picture, pixel for pixel, across every band's edge.  The
    // margins keep the ink off the sheet's edges, where the sheet's own
    // coverage would weaken it.
    sim_setup setup = quiet_setup(false);
    setup.scanner.backing = backing_lid;
    for (double &m : setup.printer.margin_mm)
        m = 2;
    setup.turn_deg = 2.2;
    setup.printer.skew_deg = 0.4;
    place_sheet(setup, 3, 3);
    const grey_image scan = simulate_scan(setup);
    const sim_coverage ink = render_ink(setup);
    ASSERT_EQ(scan.width, ink.width);
    ASSERT_EQ(scan.height, ink.height);
    const double paper = setup.scanner.paper_level, dark = setup.scanner.ink_level;
    long differ = 0;
    for (std::size_t n = 0; n < scan.pixels.size(); n++) {
        const double value = paper - (paper - dark) * std::min(1.0, static_cast<double>(ink.cover[n]));
        differ += scan.pixels[n] != static_cast<std::uint8_t>(std::floor(value + 0.5));
    }
    EXPECT_EQ(differ, 0);
}

TEST(simulate_scan, shows_the_page_the_right_way_up)
{
    // The target's filled quarters are the page's upper-right and
    // lower-left, and its upper-left is empty paper.  Where each shows in
    // the scan, as quarters about the target: 0 upper-left, 1 upper-right,
    // 2 lower-left, 3 lower-right.  The page sits at the sheet's centre,
    // untouched by the turn, so the target's place does not hide a turn the
    // wrong way.
    struct {
        int way_up;
        bool mirrored;
        int upper_right, lower_left, upper_left;
    } cases[] = {
        {0, false, 1, 2, 0},   {90, false, 0, 3, 2}, {180, false, 2, 1, 3},
        {270, false, 3, 0, 1}, {0, true, 0, 3, 1},   {90, true, 1, 2, 3},
    };
    for (const auto &c : cases) {
        sim_setup setup = quiet_setup(false);
        setup.scanner.dpi_across = setup.scanner.dpi_down = 300;
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 300;
        setup.way_up_deg = c.way_up;
        setup.scanner.mirrored = c.mirrored;
        place_sheet(setup, 10, 10);
        const grey_image scan = simulate_scan(setup);
        const sim_point centre = sheet_to_scan(setup, setup.sheet_w_mm / 2, setup.sheet_h_mm / 2);
        double mean[4];
        for (int quarter = 0; quarter < 4; quarter++) {
            // A 6 x 6 block 12 scan pixels (24 page pixels) out each way.
            const auto x0 = static_cast<std::int32_t>(centre.x + (quarter % 2 ? 9 : -15));
            const auto y0 = static_cast<std::int32_t>(centre.y + (quarter / 2 ? 9 : -15));
            double sum = 0;
            for (std::int32_t j = y0; j < y0 + 6; j++)
                for (std::int32_t i = x0; i < x0 + 6; i++)
                    sum += scan.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(scan.width) +
                                       static_cast<std::size_t>(i)];
            mean[quarter] = sum / 36;
        }
        const std::string name = "way up " + std::to_string(c.way_up) + (c.mirrored ? ", mirrored" : "");
        EXPECT_LT(mean[c.upper_right], 40) << name;
        EXPECT_LT(mean[c.lower_left], 40) << name;
        EXPECT_GT(mean[c.upper_left], 225) << name;
    }
}

TEST(truth_of, an_exact_scanner_of_equal_scales_gives_the_printers_figures)
{
    // Times the scanner's one scale; however the sheet lies.
    struct {
        double k;
        int way_up;
        double turn, scale_across, scale_down, skew, squareness;
    } cases[] = {
        {1, 0, 0, 1.002, 0.998, 0.1, 0.05},
        {1.003, 90, 2.5, 0.995, 1.004, -0.3, 0.2},
        {0.997, 180, -4.5, 1, 1, 0, -0.15},
        {1, 270, 5, 1.01, 0.99, 0.7, 0},
    };
    for (const auto &c : cases) {
        sim_setup setup = default_setup(true);
        setup.scanner.k_across = setup.scanner.k_down = c.k;
        setup.way_up_deg = c.way_up;
        setup.turn_deg = c.turn;
        setup.printer.scale_across = c.scale_across;
        setup.printer.scale_down = c.scale_down;
        setup.printer.skew_deg = c.skew;
        setup.printer.squareness_deg = c.squareness;
        setup.printer.shift_right_mm = -1.25;
        setup.printer.shift_down_mm = 0.75;
        const sim_truth t = truth_of(setup);
        const std::string name = "way up " + std::to_string(c.way_up) + ", turn " + std::to_string(c.turn);
        EXPECT_NEAR(t.scale_across, c.scale_across * c.k, 1e-12) << name;
        EXPECT_NEAR(t.scale_down, c.scale_down * c.k, 1e-12) << name;
        EXPECT_NEAR(t.skew_deg, c.skew, 1e-10) << name;
        EXPECT_NEAR(t.squareness_deg, c.squareness, 1e-10) << name;
        EXPECT_NEAR(t.place_right_mm, -1.25 * c.k, 1e-12) << name;
        EXPECT_NEAR(t.place_down_mm, 0.75 * c.k, 1e-12) << name;
        EXPECT_EQ(t.way_up_deg, c.way_up) << name;
        EXPECT_NEAR(t.turn_deg, c.turn, 1e-10) << name;
    }
}

TEST(truth_of, unequal_scanner_scales_show_in_the_scales_but_not_as_skew)
{
    // A square printer: whatever the scanner's scales and the sheet's turn,
    // the grid is square in the sheet's frame.  The page's across runs
    // along the scanner's across when the page is up or upside down, along
    // its down when on its side; turned by t, across sees
    // sqrt((ka cos t)^2 + (kd sin t)^2).
    const double ka = 1.01, kd = 0.99;
    const double t = 3 * pi / 180;
    struct {
        int way_up;
        double turn, scale_across, scale_down;
    } cases[] = {
        {0, 0, ka, kd},
        {90, 0, kd, ka},
        {180, 0, ka, kd},
        {270, 0, kd, ka},
        {0, 3, std::hypot(ka * std::cos(t), kd * std::sin(t)), std::hypot(ka * std::sin(t), kd * std::cos(t))},
        {90, 3, std::hypot(kd * std::cos(t), ka * std::sin(t)), std::hypot(kd * std::sin(t), ka * std::cos(t))},
    };
    for (const auto &c : cases) {
        sim_setup setup = default_setup(false);
        setup.scanner.k_across = ka;
        setup.scanner.k_down = kd;
        setup.way_up_deg = c.way_up;
        setup.turn_deg = c.turn;
        setup.printer.shift_right_mm = 2;
        setup.printer.shift_down_mm = -3;
        const sim_truth truth = truth_of(setup);
        const std::string name = "way up " + std::to_string(c.way_up) + ", turn " + std::to_string(c.turn);
        EXPECT_NEAR(truth.scale_across, c.scale_across, 1e-12) << name;
        EXPECT_NEAR(truth.scale_down, c.scale_down, 1e-12) << name;
        // The place read in scan mm, as the scales are.
        EXPECT_NEAR(truth.place_right_mm, 2 * c.scale_across, 1e-12) << name;
        EXPECT_NEAR(truth.place_down_mm, -3 * c.scale_down, 1e-12) << name;
        EXPECT_NEAR(truth.skew_deg, 0, 1e-10) << name;
        EXPECT_NEAR(truth.squareness_deg, 0, 1e-10) << name;
    }
}

TEST(truth_of, margins_in_the_image_are_the_printable_areas_distance_from_each_edge)
{
    // Letter, margins 3, 4, 5, 6 mm of the page (left, top, right, bottom);
    // the figures worked out by hand from the printed clip rectangle's
    // corners.  On the sheet the margins are the printer's own, however the
    // page is placed.
    struct {
        const char *name;
        sim_clip clip;
        double scale_across, skew, squareness, shift_right, shift_down;
        double left, top, right, bottom;
    } cases[] = {
        {"square, shifted", clip_in_image, 1, 0, 0, 1, -2, 4, 2, 4, 8},
        {"scaled across", clip_in_image, 1.01, 0, 0, 0, 0, 1.9505, 4, 3.9705, 6},
        {"skewed: a corner is nearest", clip_in_image, 1, 1, 0, 0, 0, 0.6476928398, 2.2239425246, 2.6822930430,
         4.1887331020},
        {"cut by the sheet's right edge", clip_in_image, 1, 0, 0, 7, 0, 10, 4, 0, 6},
        {"on the sheet", clip_on_sheet, 1.01, 1, 0.5, 7, -3, 3, 4, 5, 6},
    };
    for (const auto &c : cases) {
        sim_setup setup = default_setup(false);
        setup.printer.clip = c.clip;
        setup.printer.scale_across = c.scale_across;
        setup.printer.skew_deg = c.skew;
        setup.printer.squareness_deg = c.squareness;
        setup.printer.shift_right_mm = c.shift_right;
        setup.printer.shift_down_mm = c.shift_down;
        const double margins[4] = {3, 4, 5, 6};
        std::copy(margins, margins + 4, setup.printer.margin_mm);
        const sim_truth t = truth_of(setup);
        EXPECT_NEAR(t.margin_mm[sim_left], c.left, 1e-9) << c.name;
        EXPECT_NEAR(t.margin_mm[sim_top], c.top, 1e-9) << c.name;
        EXPECT_NEAR(t.margin_mm[sim_right], c.right, 1e-9) << c.name;
        EXPECT_NEAR(t.margin_mm[sim_bottom], c.bottom, 1e-9) << c.name;
    }
}

TEST(truth_of, places_the_target_and_tells_how_much_of_each_edge_the_glass_shows)
{
    // The page shifted 2 mm right and 1 mm up on the sheet, at 600 dpi:
    // 25.4 mm is 600 pixels.
    struct {
        bool a4;
        int way_up;
        double glass, centre_x, centre_y;  // the glass, square where not 0, and the sheet's centre on it, mm
        double x_mm, y_mm;                 // the target on the glass
        double left, top, right, bottom;
    } cases[] = {
        // Letter, 215.9 mm wide, from 2.05 to 217.95 mm across a 216 mm glass.
        {false, 0, 0, 110, 150, 112, 149, 1, 213.95 / 215.9, 0, 213.95 / 215.9},
        // On its side: the sheet's right edge runs along the glass's top,
        // its left along the bottom, its top and bottom past the sides.
        {false, 90, 0, 110, 150, 110 - 1, 150 - 2, 216 / 279.4, 0, 216 / 279.4, 0},
        // Upside down, the sheet's top 1.5 mm past the glass's bottom.
        {true, 180, 0, 110, 150, 108, 151, 295.5 / 297, 0, 295.5 / 297, 1},
        {true, 270, 330, 165, 165, 166, 167, 1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        sim_setup setup = default_setup(c.a4);
        if (c.glass > 0)
            setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = c.glass;
        setup.printer.shift_right_mm = 2;
        setup.printer.shift_down_mm = -1;
        setup.way_up_deg = c.way_up;
        setup.centre_x_mm = c.centre_x;
        setup.centre_y_mm = c.centre_y;
        const sim_truth t = truth_of(setup);
        const std::string name = std::string(c.a4 ? "A4" : "Letter") + ", way up " + std::to_string(c.way_up);
        EXPECT_NEAR(t.target_x_px, c.x_mm / 25.4 * 600, 1e-9) << name;
        EXPECT_NEAR(t.target_y_px, c.y_mm / 25.4 * 600, 1e-9) << name;
        const double shown[4] = {c.left, c.top, c.right, c.bottom};
        for (int e = 0; e < 4; e++)
            EXPECT_NEAR(t.edge_shown[e], shown[e], 1e-4) << name << ", edge " << e;
    }
}

// A big-endian number of n bytes at bytes[at].
unsigned long big_endian(const std::vector<std::uint8_t> &bytes, std::size_t at, int n)
{
    unsigned long value = 0;
    for (int i = 0; i < n; i++)
        value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
    return value;
}

// Where a PNG chunk's data starts, or 0 where the file has none.
std::size_t png_chunk(const std::vector<std::uint8_t> &bytes, const char *type)
{
    for (std::size_t at = 8; at + 8 <= bytes.size(); at += 12 + big_endian(bytes, at, 4))
        if (std::memcmp(&bytes[at + 4], type, 4) == 0)
            return at + 8;
    return 0;
}

TEST(encode_scan, states_the_resolution_it_is_given_or_none)
{
    // A small picture whose rows and columns differ; each file's own
    // fields, read from its bytes: PNG's pHYs in dots a metre, JFIF's
    // density in dots an inch, TIFF's tags read back by libtiff, with the
    // pixels.
    grey_image image;
    image.width = 37;
    image.height = 23;
    for (std::int32_t y = 0; y < image.height; y++)
        for (std::int32_t x = 0; x < image.width; x++)
            image.pixels.push_back(static_cast<std::uint8_t>(x * 6 + y));
    struct {
        const char *name;
        sim_format format;
        int png_bits;
        bool png_rgb;
        double dpi_across, dpi_down;
    } cases[] = {
        {"PNG, grey", format_png, 8, false, 600, 600},
        {"PNG, 16 bits, across and down apart", format_png, 16, false, 600, 1200},
        {"PNG, RGB, none stated", format_png, 8, true, 0, 0},
        {"JPEG", format_jpeg, 8, false, 300, 300},
        {"JPEG, 72 as after a re-save", format_jpeg, 8, false, 72, 72},
        {"JPEG, none stated", format_jpeg, 8, false, 0, 0},
        {"TIFF", format_tiff, 8, false, 600, 300},
        {"TIFF, none stated", format_tiff, 8, false, 0, 0},
        {"PNM", format_pnm, 8, false, 600, 600},
    };
    for (const auto &c : cases) {
        sim_file file;
        file.format = c.format;
        file.png_bits = c.png_bits;
        file.png_rgb = c.png_rgb;
        file.dpi_across = c.dpi_across;
        file.dpi_down = c.dpi_down;
        std::vector<std::uint8_t> bytes;
        std::string why;
        ASSERT_TRUE(encode_scan(image, file, bytes, why)) << c.name << ": " << why;
        const bool stated = c.dpi_across > 0;
        switch (c.format) {
        case format_png: {
            ASSERT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0) << c.name;
            const std::size_t header = png_chunk(bytes, "IHDR");
            EXPECT_EQ(big_endian(bytes, header, 4), 37u) << c.name;
            EXPECT_EQ(big_endian(bytes, header + 4, 4), 23u) << c.name;
            EXPECT_EQ(bytes[header + 8], c.png_bits) << c.name;
            EXPECT_EQ(bytes[header + 9], c.png_rgb ? 2 : 0) << c.name;
            const std::size_t phys = png_chunk(bytes, "pHYs");
            ASSERT_EQ(phys != 0, stated) << c.name;
            if (stated) {
                EXPECT_EQ(big_endian(bytes, phys, 4), std::lround(c.dpi_across / 0.0254)) << c.name;
                EXPECT_EQ(big_endian(bytes, phys + 4, 4), std::lround(c.dpi_down / 0.0254)) << c.name;
                EXPECT_EQ(bytes[phys + 8], 1) << c.name;
            }
            break;
        }
        case format_jpeg:
            ASSERT_EQ(std::memcmp(&bytes[6], "JFIF", 5), 0) << c.name;
            EXPECT_EQ(bytes[13], stated ? 1 : 0) << c.name;
            EXPECT_EQ(big_endian(bytes, 14, 2), stated ? c.dpi_across : 1) << c.name;
            EXPECT_EQ(big_endian(bytes, 16, 2), stated ? c.dpi_down : 1) << c.name;
            EXPECT_EQ(jpeg_round_trip(image, 90).pixels.size(), image.pixels.size()) << c.name;
            break;
        case format_tiff: {
            char path[] = "/tmp/gridleaf-simulator-XXXXXX";
            const int descriptor = mkstemp(path);
            ASSERT_GE(descriptor, 0);
            std::FILE *stream = fdopen(descriptor, "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), stream);
            std::fclose(stream);
            TIFF *tiff = TIFFOpen(path, "r");
            ASSERT_NE(tiff, nullptr) << c.name;
            float x = 0, y = 0;
            EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &x) == 1, stated) << c.name;
            EXPECT_EQ(TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &y) == 1, stated) << c.name;
            if (stated) {
                EXPECT_EQ(x, c.dpi_across) << c.name;
                EXPECT_EQ(y, c.dpi_down) << c.name;
                std::uint16_t unit = 0;
                EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) == 1 && unit == RESUNIT_INCH) << c.name;
            }
            std::vector<std::uint8_t> row(37);
            bool same = true;
            for (std::uint32_t j = 0; j < 23; j++) {
                same = same && TIFFReadScanline(tiff, row.data(), j, 0) == 1 &&
                       std::equal(row.begin(), row.end(), image.pixels.begin() + j * 37);
            }
            EXPECT_TRUE(same) << c.name;
            TIFFClose(tiff);
            std::remove(path);
            break;
        }
        case format_pnm:
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 13), "P5\n37 23\n255\n") << c.name;
            EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), bytes.begin() + 13)) << c.name;
            break;
        }
    }
}

TEST(draw_sim_page, draws_each_pattern_or_none)
{
    struct {
        sim_pattern pattern;
        long black;
    } cases[] = {
        {sim_grid, letter_grid_black_pixels}, {sim_centre_line, 300}, {sim_corner_diagonals, 600}, {sim_blank, 0},
    };
    for (const auto &c : cases) {
        sim_setup setup = default_setup(false);
        setup.pattern = c.pattern;
        draw_sim_page(setup);
        EXPECT_EQ(black_pixels(), c.black) << "pattern " << c.pattern;
    }
    // Something else: much ink, and not the grid's.
    sim_setup setup = default_setup(false);
    setup.pattern = sim_other;
    draw_sim_page(setup);
    EXPECT_GT(black_pixels(), 100000);
    int crossings = 0;
    for (std::int32_t y = 0; y < page.height; y += grid_step_px)
        for (std::int32_t x = 0; x < page.width; x += grid_step_px)
            crossings += pixel_at(x, y);
    EXPECT_LT(crossings, 51 * 66 / 2);
}
}  // namespace

namespace {

TEST(simulate_scan, cuts_the_snip_from_the_corner_each_side_shows)
{
    // The front's top right corner, seen on the back at its top left after a
    // flip on the long edge, at its bottom right upside down: backing shows
    // 2 mm in along the corner's diagonal there, paper at the other corners.
    struct {
        const char *name;
        sim_side side;
        bool upside_down;
        int cut;  // the corner cut, in the scanned side's own frame: 0 top left, 1 top right, 2 bottom right
    } cases[] = {
        {"the front", sim_front, false, 1},
        {"the back, flipped on the long edge", sim_back, false, 0},
        {"the back, upside down", sim_back, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = quiet_setup(false);
        setup.scanner.dpi_across = setup.scanner.dpi_down = 100;
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 300;
        setup.side = c.side;
        setup.back_upside_down = c.upside_down;
        setup.snip_mm = 10;
        setup.way_up_deg = 90;
        place_sheet(setup, 8, 6);
        const grey_image scan = simulate_scan(setup);
        const double w = setup.sheet_w_mm, h = setup.sheet_h_mm;
        const sim_point corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        for (int k = 0; k < 4; k++) {
            // 2 mm in from the corner along each edge.
            const double x = corners[k].x + (corners[k].x > 0 ? -2 : 2);
            const double y = corners[k].y + (corners[k].y > 0 ? -2 : 2);
            const sim_point p = sheet_to_scan(setup, x, y);
            const double level = scan.pixels[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(scan.width) +
                                             static_cast<std::size_t>(p.x)];
            if (k == c.cut)
                EXPECT_NEAR(level, setup.scanner.backing_level, 5) << "corner " << k;
            else
                EXPECT_NEAR(level, setup.scanner.paper_level, 5) << "corner " << k;
        }
    }
}

TEST(front_to_back_of, agrees_with_the_guides_reading_of_the_offsets)
{
    // The guide's definitions: at the centre, across, minus the back's shift
    // less the front's, and down, the back's less the front's (a back upside
    // down turns the down one round instead); the turn, the back's skew
    // seen from the front (its sign turned) less the front's, is also the
    // top corners' down offsets' difference over the width; the scale
    // difference across, the corners' across offsets' over it.
    struct {
        const char *name;
        bool upside_down;
        double front_skew, back_skew, front_right, front_down, back_right, back_down, back_scale_across;
    } cases[] = {
        {"the guide's example", false, -0.12, -0.08, 1.3, -0.7, 0.9, 0.4, 1},
        {"a back upside down", true, 0.05, 0.2, -0.4, 1.1, 0.6, -0.3, 1},
        {"a back wider than the front", false, 0, 0, 0.2, 0.1, -0.5, 0.3, 1.0015},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = default_setup(false);
        setup.back_upside_down = c.upside_down;
        setup.printer.skew_deg = c.front_skew;
        setup.printer.shift_right_mm = c.front_right;
        setup.printer.shift_down_mm = c.front_down;
        setup.back_printer.skew_deg = c.back_skew;
        setup.back_printer.shift_right_mm = c.back_right;
        setup.back_printer.shift_down_mm = c.back_down;
        setup.back_printer.scale_across = c.back_scale_across;
        const sim_front_to_back t = front_to_back_of(setup);
        EXPECT_EQ(t.back_turned, c.upside_down);
        if (c.upside_down) {
            EXPECT_NEAR(t.centre.right_mm, c.back_right - c.front_right, 1e-9);
            EXPECT_NEAR(t.centre.down_mm, -c.back_down - c.front_down, 1e-9);
        } else {
            EXPECT_NEAR(t.centre.right_mm, -c.back_right - c.front_right, 1e-9);
            EXPECT_NEAR(t.centre.down_mm, c.back_down - c.front_down, 1e-9);
        }
        EXPECT_NEAR(t.turn_deg, -c.back_skew - c.front_skew, 1e-9);
        EXPECT_NEAR(t.scale_across_difference, c.back_scale_across - 1, 1e-12);
        const double width_mm = (5100 - 400) * 25.4 / 600;
        EXPECT_NEAR((t.top_left.down_mm - t.top_right.down_mm) / width_mm * 180 / pi, t.turn_deg, 0.002);
        EXPECT_NEAR((t.top_right.right_mm - t.top_left.right_mm) / width_mm, t.scale_across_difference, 0.00002);
    }
}

}  // namespace
