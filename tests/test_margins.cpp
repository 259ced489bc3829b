// The margins on the real simulator's scans: clipped on the sheet and in
// the image, the page square and skewed, each way up, 300 and 600 dpi, a
// JPEG, and edges that do not show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "simulator.h"
#include "survey.h"

namespace {

// The tests use one index for an edge throughout: margins, known, truth.margin_mm and
// result.front.margins are all read in this order, so reordering one means reordering them all.
const char *const edge_names[4] = {"left", "top", "right", "bottom"};

// The dot spacing the interval may span, and how far outside it a true
// margin may lie at 600 dpi (twice that at 300).
constexpr double widest_mm = 0.47;
constexpr double tolerance_600_mm = 0.05;

// Simulates one scan and surveys it alone. The input holds a pointer to the local image, so the
// image must stay alive until survey_scans returns. The resolution is handed over from the setup,
// so these tests do not depend on finding it from the scan. On failure the caller prints why.
bool survey_setup(const sim_setup &setup, survey_result &result, std::string &why)
{
    const grey_image scan = simulate_scan(setup);
    survey_input in;
    in.image = &scan;
    in.name = "scan";
    in.dpi_across = setup.scanner.dpi_across;
    in.dpi_down = setup.scanner.dpi_down;
    return survey_scans({in}, result, why);
}

TEST(margins, each_true_margin_lies_in_its_interval)
{
    struct {
        const char *name;
        bool a4;
        sim_clip clip;
        double skew_deg;
        int way_up;
        double turn_deg;
        double dpi;
        int jpeg_quality;
        // In edge_names order, what the printer is set to, not what the survey is checked against.
        double margins[4];
    } cases[] = {
        {"A4, on the sheet, square, upright, 300 dpi", true, clip_on_sheet, 0, 0, 0, 300, 0, {4.0, 5.1, 3.4, 6.2}},
        {"A4, on the sheet, skewed, top left, 300 dpi", true, clip_on_sheet, 0.3, 90, 1.2, 300, 0, {3.17, 4.52, 5.03, 3.81}},
        {"A4, in the image, square, upside down, 300 dpi", true, clip_in_image, 0, 180, -0.8, 300, 0, {4.0, 5.1, 3.4, 6.2}},
        {"A4, in the image, skewed, top right, 300 dpi", true, clip_in_image, 0.3, 270, 2.5, 300, 0, {6.33, 3.02, 4.41, 5.55}},
        {"A4, in the image, skewed, upright, 300 dpi JPEG 90", true, clip_in_image, -0.3, 0, -1.5, 300, 90, {3.9, 4.26, 4.83, 5.7}},
        {"Letter, on the sheet, skewed, top left, 300 dpi", false, clip_on_sheet, 0.3, 90, -0.6, 300, 0, {3.52, 6.11, 4.47, 5.26}},
        {"A4, on the sheet, skewed, upright, 600 dpi", true, clip_on_sheet, -0.3, 0, 0.7, 600, 0, {4.21, 3.33, 6.08, 4.95}},
        {"A4, in the image, skewed, upside down, 600 dpi", true, clip_in_image, 0.3, 180, -2, 600, 0, {5.12, 4.4, 3.66, 6.01}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = default_setup(c.a4);
        setup.way_up_deg = c.way_up;
        setup.turn_deg = c.turn_deg;
        // Both directions share one resolution, which lets the tolerance below be worked out from
        // c.dpi alone.
        setup.scanner.dpi_across = setup.scanner.dpi_down = c.dpi;
        setup.scanner.jpeg_quality = c.jpeg_quality;
        setup.scanner.blur_px = 0.8;
        setup.scanner.noise_levels = 2;
        // A glass with room all round, so that every edge shows.
        setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 320;
        setup.printer.clip = c.clip;
        setup.printer.skew_deg = c.skew_deg;
        setup.printer.shift_right_mm = 0.6;
        setup.printer.shift_down_mm = -0.9;
        std::copy(c.margins, c.margins + 4, setup.printer.margin_mm);
        place_sheet(setup, 6, 6);
        // Taken once the setup is complete, so that the truth and the scan describe the same
        // sheet; a setting changed after this would reach only the scan.
        const sim_truth truth = truth_of(setup);
        survey_result result;
        std::string why;
        ASSERT_TRUE(survey_setup(setup, result, why)) << why;
        // 0.05 mm at 600 dpi becomes 0.05 * 600 / 300 = 0.1 mm at 300.
        const double tolerance = tolerance_600_mm * 600 / c.dpi;
        for (int e = 0; e < 4; e++) {
            const margin_interval &m = result.front.margins[e];
            // An unknown margin has no values to compare, so this ends the whole test, later cases
            // included.
            ASSERT_TRUE(m.from.known && m.to.known) << edge_names[e] << ": " << m.from.why_not;
            const double t = truth.margin_mm[e];
            // At 300 dpi an interval of 3.9 to 4.1 mm accepts a true margin from 3.8 to 4.2.
            EXPECT_GE(t, m.from.value - tolerance) << edge_names[e] << " [" << m.from.value << ", " << m.to.value << "]";
            EXPECT_LE(t, m.to.value + tolerance) << edge_names[e] << " [" << m.from.value << ", " << m.to.value << "]";
            // Without this limit, an interval wide enough to hold any margin would pass the two
            // checks above. It does not grow at 300 dpi as the tolerance does.
            EXPECT_LE(m.to.value - m.from.value, widest_mm) << edge_names[e];
        }
    }
}

// A margin needs its edge to show, and ink near it: else it is unknown,
// with what to do.
TEST(margins, are_unknown_with_the_reason_where_the_scan_cannot_give_them)
{
    struct {
        const char *name;
        sim_backing backing;
        // A4 is 297 mm long, so a glass of 297 leaves no room to spare, while 320 leaves 23 mm.
        double glass_h_mm;
        // 18 mm lies beyond the 15 mm that the expected reason names; the other three edges stay
        // at 4.
        double top_margin_mm;
        bool known[4];
        const char *why;  // of the unknown ones
    } cases[] = {
        {"under a white lid", backing_lid, 320, 5, {false, false, false, false}, "dark sheet behind the page"},
        {"the bottom edge off the glass", backing_dark, 297, 5, {true, true, true, false}, "turned end for end"},
        {"no ink within the top's band", backing_dark, 320, 18, {true, false, true, true}, "no ink within 15 mm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = default_setup(true);
        setup.scanner.dpi_across = setup.scanner.dpi_down = 300;
        setup.scanner.glass_w_mm = 320;
        setup.scanner.glass_h_mm = c.glass_h_mm;
        setup.scanner.backing = c.backing;
        const double margins[4] = {4, c.top_margin_mm, 4, 4};
        std::copy(margins, margins + 4, setup.printer.margin_mm);
        place_sheet(setup, 6, 6);
        survey_result result;
        std::string why;
        // A margin that cannot be given is no failure of the survey: it must still succeed and
        // report each edge by itself.
        ASSERT_TRUE(survey_setup(setup, result, why)) << why;
        for (int e = 0; e < 4; e++) {
            const margin_interval &m = result.front.margins[e];
            EXPECT_EQ(m.from.known, c.known[e]) << edge_names[e] << ": " << m.from.why_not;
            // Both ends of an interval are known or unknown together, and below they must give the
            // same reason.
            EXPECT_EQ(m.to.known, c.known[e]) << edge_names[e];
            if (!c.known[e]) {
                EXPECT_NE(m.from.why_not.find(c.why), std::string::npos) << edge_names[e] << ": " << m.from.why_not;
                EXPECT_EQ(m.to.why_not, m.from.why_not) << edge_names[e];
            }
        }
    }
}

}  // namespace
