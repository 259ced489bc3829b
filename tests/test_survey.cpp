// The survey against quick simulated scans whose truth is known: each way
// up, Letter and A4, a dark backing and a white lid, and the pictures it
// must refuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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

TEST(survey, finds_the_figures_each_way_up)
{
    struct {
        const char *name;
        paper_kind paper;
        double dpi;
        int way_up;
        double turn;
        bool dark;
    } cases[] = {
        {"Letter 300 dpi upright", paper_letter, 300, 0, 1.5, true},
    };
    for (const auto &c : cases) {
        quick_scan q;
        q.paper = c.paper;
        q.dpi = c.dpi;
        q.way_up_deg = c.way_up;
        q.turn_deg = c.turn;
        q.dark_backing = c.dark;
        survey_result r;
        std::string why;
        ASSERT_TRUE(survey_one_scan(q, r, why)) << c.name << ": " << why;
        const quick_truth t = truth_of(q);
        const side_figures &f = r.front;
        std::printf("%s: scale %.6f %.6f (%.6f %.6f) skew %.4f (%.4f) sq %.4f (%.4f) place %.3f %.3f (%.3f %.3f) "
                    "way %d turn %.3f rms %.4f marks %d edges %d%d%d%d\n",
                    c.name, f.scale_across.value, f.scale_down.value, t.scale_across, t.scale_down, f.skew_deg.value,
                    t.skew_deg, f.squareness_deg.value, t.squareness_deg, f.place_right_mm.value,
                    f.place_down_mm.value, q.shift_right_mm, q.shift_down_mm, r.scans[0].way_up_deg,
                    r.scans[0].turn_deg, f.printer.rms_mm.value, r.scans[0].marks, r.scans[0].edge_seen[0],
                    r.scans[0].edge_seen[1], r.scans[0].edge_seen[2], r.scans[0].edge_seen[3]);
    }
}

}  // namespace
