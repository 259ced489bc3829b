// The printer's scale apart from the scanner's, on the simulator's scans: a
// scanner whose own scales are well away from 1 and unequal, the sheet each
// way up and turned on the glass, and ruler readings made from the
// printer's true spans with an error of the ruler's own.  From the
// readings, the printer's scales and the scanner's must come within what
// the readings allow; from the scanner's true scales given, the printer's
// within the survey's own bounds.  One test a row, as in test_survey.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "accuracy_bounds.h"
#include "scan_inputs.h"
#include "simulator.h"
#include "survey.h"

namespace {

// The printer and the scanner of every row.
constexpr double printer_across = 0.9965, printer_down = 1.0041;
constexpr double k_across = 1.004, k_down = 0.997;

struct placed {
    int way_up_deg;
    double turn_deg;
};

struct separation_case {
    const char *name;
    bool a4;
    double dpi;
    std::vector<placed> scans;  // how each scan's sheet lay on the glass
    // What the ruler read less the printer's true span, in mm.
    double error_across_mm, error_down_mm;
};

std::ostream &operator<<(std::ostream &out, const separation_case &c) { return out << c.name; }

sim_setup setup_of(const separation_case &c, const placed &p, std::uint64_t seed)
{
    sim_setup setup = default_setup(c.a4);
    setup.printer.scale_across = printer_across;
    setup.printer.scale_down = printer_down;
    setup.printer.skew_deg = 0.12;
    setup.printer.squareness_deg = -0.05;
    setup.scanner.dpi_across = setup.scanner.dpi_down = c.dpi;
    setup.scanner.k_across = k_across;
    setup.scanner.k_down = k_down;
    // A glass that takes the sheet any way up.
    setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 320;
    setup.way_up_deg = p.way_up_deg;
    setup.turn_deg = p.turn_deg;
    setup.seed = seed;
    place_sheet(setup, 6, 4);
    return setup;
}

// The longest spans, as the guide has the reader take them.
ruler_reading reading_of(const separation_case &c, bool across)
{
    ruler_reading r;
    r.from = 100;
    r.to = across ? (c.a4 ? 4900 : 5000) : (c.a4 ? 6900 : 6500);
    r.mm = span_mm(r) * (across ? printer_across : printer_down) + (across ? c.error_across_mm : c.error_down_mm);
    return r;
}

class separation : public testing::TestWithParam<separation_case> {};

TEST_P(separation, printer_and_scanner_within_what_the_readings_allow)
{
    const separation_case &c = GetParam();
    std::vector<grey_image> images;
    for (std::size_t i = 0; i < c.scans.size(); i++)
        images.push_back(simulate_scan(setup_of(c, c.scans[i], 1 + 6 * i)));
    const std::vector<survey_input> inputs = inputs_of(images, c.dpi);
    survey_result surveyed;
    std::string why;
    ASSERT_TRUE(survey_scans(inputs, surveyed, why)) << why;
    for (std::size_t i = 0; i < c.scans.size(); i++)
        ASSERT_EQ(surveyed.scans[i].way_up_deg, c.scans[i].way_up_deg) << "scan " << i + 1;
    const double times = c.dpi < 450 ? 2 : 1;

    // From the ruler readings.
    const ruler_reading across = reading_of(c, true), down = reading_of(c, false);
    survey_result r = surveyed;
    separate_by_ruler(r, across, down);
    EXPECT_EQ(r.scale_basis, "ruler");
    const double true_printer[2] = {printer_across, printer_down};
    const figure *printer[2] = {&r.front.scale_across, &r.front.scale_down};
    const ruler_reading *readings[2] = {&across, &down};
    double read_over_true[2];
    for (int way = 0; way < 2; way++) {
        SCOPED_TRACE(way == 0 ? "the printer's across" : "the printer's down");
        ASSERT_TRUE(printer[way]->known);
        read_over_true[way] = printer[way]->value / true_printer[way];
        // Off by no more than the reading's own error allows, which its
        // standard uncertainty, as an even spread within the bound, covers.
        const double allowed = ruler_bound_mm / span_mm(*readings[way]);
        EXPECT_LE(std::fabs(printer[way]->value - true_printer[way]), allowed + 1e-12);
        EXPECT_NEAR(printer[way]->uncertainty * std::sqrt(3.0), allowed, 1e-9);
    }

    // The scanner's, in the glass's directions.  Each is what the scans
    // measure over the printer's scale along the page's axis that lay along
    // it, so a reading's error carries into it: over the scans, the mean of
    // their readings' errors.
    const double true_k[2] = {k_across, k_down};
    const figure *k[2] = {&r.scanner.across, &r.scanner.down};
    for (int axis = 0; axis < 2; axis++) {
        SCOPED_TRACE(axis == 0 ? "the scanner's across" : "the scanner's down");
        ASSERT_TRUE(k[axis]->known) << k[axis]->why_not;
        double carried = 0, allowed = 0;
        for (const placed &p : c.scans) {
            const bool on_its_side = p.way_up_deg % 180 != 0;
            const int page_way = (axis == 1) != on_its_side ? 1 : 0;
            carried += 1 / read_over_true[page_way] / static_cast<double>(c.scans.size());
            allowed = std::fmax(allowed, ruler_bound_mm / span_mm(*readings[page_way]));
        }
        EXPECT_NEAR(k[axis]->value, true_k[axis] * carried, times * scale_bound);
        EXPECT_LE(std::fabs(k[axis]->value - true_k[axis]), true_k[axis] * allowed + times * scale_bound);
        EXPECT_LE(std::fabs(k[axis]->value - true_k[axis]),
                  std::sqrt(3.0) * k[axis]->uncertainty + times * scale_bound);
    }

    // From the scanner's true scales, given as --scanner-scale gives them.
    r = surveyed;
    divide_out_scanner(r, k_across, k_down);
    EXPECT_EQ(r.scale_basis, "scanner");
    EXPECT_NEAR(r.front.scale_across.value, printer_across, times * scale_bound);
    EXPECT_NEAR(r.front.scale_down.value, printer_down, times * scale_bound);
}

const separation_case rows[] = {
    // name, a4, dpi, scans (way up, turn), the readings' errors across and down
    {"letter_300_upright", false, 300, {{0, 0.4}}, 0.15, -0.1},
    {"letter_300_on_its_side", false, 300, {{90, 3}}, -0.18, 0.12},
    {"letter_300_upside_down_turned_4_5", false, 300, {{180, -4.5}}, 0, 0.19},
    {"letter_300_on_its_other_side_turned_5", false, 300, {{270, 5}}, 0.05, -0.2},
    {"a4_300_on_its_side", true, 300, {{90, -2}}, 0.2, 0},
    // Two scans of one side, one upright and one on its side: the
    // scanner's scales from both, pooled.
    {"letter_300_upright_and_on_its_side", false, 300, {{0, 1}, {90, -2}}, -0.1, 0.1},
    {"letter_600_on_its_other_side_turned_5", false, 600, {{270, -5}}, 0.1, 0.1},
};

INSTANTIATE_TEST_SUITE_P(table, separation, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<separation_case> &row) { return std::string(row.param.name); });

}  // namespace
