// The survey against quick simulated scans whose truth is known: each way
// up, Letter and A4, a dark backing and a white lid, a scanner whose two
// scales differ, and the pictures it must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quick_scan.h"
#include "survey.h"

namespace {

bool survey_one_scan(const quick_scan &q, survey_result &result, std::string &why, double dpi = -1,
                     bool from_option = false)
{
    const grey_image image = make_quick_scan(q);
    survey_input in;
    in.image = &image;
    in.name = "scan";
    in.dpi_across = in.dpi_down = dpi < 0 ? q.dpi : dpi;
    in.dpi_from_option = from_option;
    return survey_scans({in}, result, why);
}

// The bounds at 600 dpi; twice these at 300.
constexpr double scale_bound = 0.00002;
constexpr double angle_bound_deg = 0.002;
constexpr double place_bound_mm = 0.02;
constexpr double rms_stray_bound_mm = 0.004;

TEST(survey, finds_the_figures_within_their_bounds)
{
    struct {
        const char *name;
        paper_kind paper;
        double dpi;
        int way_up;
        double turn;
        bool dark;
        double k_across, k_down;
    } cases[] = {
        {"Letter 300 dpi upright", paper_letter, 300, 0, 1.5, true, 1, 1},
        {"Letter 300 dpi top left", paper_letter, 300, 90, -3, true, 1, 1},
        {"A4 300 dpi upside down", paper_a4, 300, 180, 4.5, true, 1, 1},
        {"A4 300 dpi top right", paper_a4, 300, 270, -5, true, 1, 1},
        {"Letter 300 dpi under a white lid", paper_letter, 300, 0, -2, false, 1, 1},
        // Unequal scales on a turned sheet shear the grid: the sheet's own
        // frame keeps that out of the skew and the squareness.
        {"A4 300 dpi scanner 1.004 x 0.997", paper_a4, 300, 0, 4, true, 1.004, 0.997},
        {"Letter 600 dpi upright", paper_letter, 600, 0, 2.5, true, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        quick_scan q;
        q.paper = c.paper;
        q.dpi = c.dpi;
        q.way_up_deg = c.way_up;
        q.turn_deg = c.turn;
        q.dark_backing = c.dark;
        q.k_across = c.k_across;
        q.k_down = c.k_down;
        survey_result r;
        std::string why;
        ASSERT_TRUE(survey_one_scan(q, r, why)) << why;
        const quick_truth t = truth_of(q);
        const side_figures &f = r.front;
        const double times = c.dpi < 450 ? 2 : 1;
        EXPECT_EQ(r.paper, c.paper);
        ASSERT_EQ(r.scans.size(), 1u);
        EXPECT_EQ(r.scans[0].way_up_deg, c.way_up);
        EXPECT_EQ(r.scans[0].dpi_source, "file");
        EXPECT_NEAR(f.scale_across.value, t.scale_across, times * scale_bound);
        EXPECT_NEAR(f.scale_down.value, t.scale_down, times * scale_bound);
        EXPECT_NEAR(f.squareness_deg.value, t.squareness_deg, times * angle_bound_deg);
        EXPECT_TRUE(f.printer.rms_mm.known);
        EXPECT_LE(f.printer.rms_mm.value, times * rms_stray_bound_mm);
        if (c.dark) {
            for (bool seen : r.scans[0].edge_seen)
                EXPECT_TRUE(seen);
            // The turn as the scan shows the side edges, its scales and all.
            const double turn = c.turn * 3.14159265358979323846 / 180;
            const double seen_turn = std::atan2(c.k_across * std::sin(turn), c.k_down * std::cos(turn));
            EXPECT_NEAR(r.scans[0].turn_deg, seen_turn * 180 / 3.14159265358979323846, 0.01);
            ASSERT_TRUE(f.skew_deg.known);
            EXPECT_NEAR(f.skew_deg.value, t.skew_deg, times * angle_bound_deg);
            ASSERT_TRUE(f.place_right_mm.known && f.place_down_mm.known);
            // The place in scan mm: the scanner's scale is taken as exact.
            EXPECT_NEAR(f.place_right_mm.value, q.shift_right_mm * c.k_across, times * place_bound_mm);
            EXPECT_NEAR(f.place_down_mm.value, q.shift_down_mm * c.k_down, times * place_bound_mm);
        } else {
            for (bool seen : r.scans[0].edge_seen)
                EXPECT_FALSE(seen);
            EXPECT_FALSE(f.skew_deg.known);
            EXPECT_FALSE(f.place_right_mm.known);
            EXPECT_FALSE(f.place_down_mm.known);
            EXPECT_NE(f.skew_deg.why_not.find("edges do not show"), std::string::npos) << f.skew_deg.why_not;
        }
        // Each figure's uncertainty covers at least the scanner's floor.
        EXPECT_GE(f.scale_across.uncertainty, 0.0002);
    }
}

TEST(survey, refuses_what_it_cannot_measure)
{
    struct {
        const char *name;
        int pattern;
        bool mirrored;
        double dpi_given;
        const char *says;
    } cases[] = {
        {"a blank sheet", 0, false, 300, "a blank sheet"},
        {"pattern 2", 2, false, 300, "pattern 2, the centre line"},
        {"pattern 3", 3, false, 300, "pattern 3, the corner diagonals"},
        {"a mirrored scan", 1, true, 300, "a mirrored scan"},
        // The grid's estimate carries the printer's scale, 1.002 across.
        {"a file that says 72 dpi", 1, false, 72, "says about 301 dpi: give --dpi 301"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        quick_scan q;
        q.pattern = c.pattern;
        q.mirrored = c.mirrored;
        survey_result r;
        std::string why;
        EXPECT_FALSE(survey_one_scan(q, r, why, c.dpi_given)) << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        if (c.pattern != 1) {
            EXPECT_NE(why.find("scan pattern 1, the grid"), std::string::npos) << why;
        }
    }
}

TEST(survey, takes_the_resolution_from_the_grid_or_the_option)
{
    struct {
        double given;
        bool option;
        double used;
        const char *source;
    } cases[] = {
        {0, false, 300, "grid"},     // no resolution in the file
        {72, true, 0, nullptr},      // --dpi 72 is below the range
        {310, true, 310, "--dpi"},   // --dpi overrides, unchecked
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        quick_scan q;
        survey_result r;
        std::string why;
        const bool ok = survey_one_scan(q, r, why, c.given, c.option);
        if (c.source == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_NE(why.find("scan at 200 to 1200 dpi"), std::string::npos) << why;
            continue;
        }
        ASSERT_TRUE(ok) << why;
        EXPECT_EQ(r.scans[0].dpi_across, c.used);
        EXPECT_EQ(r.scans[0].dpi_source, c.source);
    }
}

}  // namespace
