// Both sides of a sheet: the simulator prints a front and a back, each with
// its own printer, the back flipped on the long edge or put back upside
// down, snips the front's top right corner, and scans each side face down
// however it lies.  The survey must tell the sides apart by the snip,
// whatever order the scans come in, and give the two sides against each
// other within their bounds; without the snip, the figures that rest on it
// are unknown, with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "accuracy_bounds.h"
#include "scan_inputs.h"
#include "simulator.h"
#include "survey.h"

namespace {

struct printer_figures {
    double scale_across, scale_down, skew_deg, squareness_deg, shift_right_mm, shift_down_mm;
};

struct two_sided_case {
    const char *name;
    bool a4;
    double dpi;
    printer_figures front, back;
    bool back_upside_down;
    int front_way_up_deg, back_way_up_deg;  // on the glass
    double back_turn_deg;
    double snip_mm;       // 0: none
    bool back_first;      // the back's scan given first
    bool back_named;      // the back's scan given as the back (--back)
};

std::ostream &operator<<(std::ostream &out, const two_sided_case &c) { return out << c.name; }

void set_printer(sim_printer &p, const printer_figures &f)
{
    p.scale_across = f.scale_across;
    p.scale_down = f.scale_down;
    p.skew_deg = f.skew_deg;
    p.squareness_deg = f.squareness_deg;
    p.shift_right_mm = f.shift_right_mm;
    p.shift_down_mm = f.shift_down_mm;
    for (double &m : p.margin_mm)
        m = 4;
}

sim_setup side_setup(const two_sided_case &c, sim_side side)
{
    sim_setup setup = default_setup(c.a4);
    set_printer(setup.printer, c.front);
    set_printer(setup.back_printer, c.back);
    setup.back_upside_down = c.back_upside_down;
    setup.snip_mm = c.snip_mm;
    setup.side = side;
    setup.scanner.dpi_across = setup.scanner.dpi_down = c.dpi;
    setup.scanner.glass_w_mm = setup.scanner.glass_h_mm = 320;
    setup.way_up_deg = side == sim_front ? c.front_way_up_deg : c.back_way_up_deg;
    setup.turn_deg = side == sim_front ? 0.7 : c.back_turn_deg;
    setup.seed = side == sim_front ? 3 : 11;
    place_sheet(setup, 6, 5);
    return setup;
}

class two_sides : public testing::TestWithParam<two_sided_case> {};

void expect_offset(const offset_figures &found, const sim_offset &truth, double bound, const char *where)
{
    SCOPED_TRACE(where);
    ASSERT_TRUE(found.right_mm.known) << found.right_mm.why_not;
    ASSERT_TRUE(found.down_mm.known) << found.down_mm.why_not;
    EXPECT_NEAR(found.right_mm.value, truth.right_mm, bound);
    EXPECT_NEAR(found.down_mm.value, truth.down_mm, bound);
    EXPECT_GT(found.right_mm.uncertainty, 0);
}

TEST_P(two_sides, tells_the_sides_apart_and_measures_them_against_each_other)
{
    const two_sided_case &c = GetParam();
    const sim_setup front = side_setup(c, sim_front), back = side_setup(c, sim_back);
    const grey_image front_image = simulate_scan(front), back_image = simulate_scan(back);
    survey_input front_in, back_in;
    front_in.image = &front_image;
    front_in.name = "front";
    back_in.image = &back_image;
    back_in.name = "back";
    back_in.back = c.back_named;
    for (survey_input *in : {&front_in, &back_in})
        in->dpi_across = in->dpi_down = c.dpi;
    const std::vector<survey_input> inputs =
        c.back_first ? std::vector<survey_input>{back_in, front_in} : std::vector<survey_input>{front_in, back_in};
    survey_result r;
    std::string why;
    ASSERT_TRUE(survey_scans(inputs, r, why)) << why;
    const double times = c.dpi < 450 ? 2 : 1;

    // Each scan is taken for the side it shows, in the order given.
    ASSERT_EQ(r.scans.size(), 2u);
    const scan_findings &front_scan = r.scans[c.back_first ? 1 : 0], &back_scan = r.scans[c.back_first ? 0 : 1];
    EXPECT_EQ(front_scan.name, "front");
    EXPECT_FALSE(front_scan.back);
    EXPECT_EQ(back_scan.way_up_deg, c.back_way_up_deg);
    const bool back_known = c.snip_mm > 0 || c.back_named;
    ASSERT_EQ(back_scan.back, back_known);
    ASSERT_EQ(r.two_sided, back_known);
    if (c.snip_mm > 0) {
        EXPECT_EQ(front_scan.snip, corner_top_right);
        EXPECT_EQ(back_scan.snip, c.back_upside_down ? corner_bottom_right : corner_top_left);
    } else {
        EXPECT_EQ(front_scan.snip, corner_none);
        EXPECT_EQ(back_scan.snip, corner_none);
    }
    if (!back_known)
        return;

    // Each side's own figures, the back's as seen on the back.
    const sim_truth tf = truth_of(front), tb = truth_of(back);
    const struct {
        const char *side;
        const side_figures &found;
        const sim_truth &truth;
    } sides[] = {{"front", r.front, tf}, {"back", r.back, tb}};
    for (const auto &s : sides) {
        SCOPED_TRACE(s.side);
        ASSERT_TRUE(s.found.scale_across.known && s.found.skew_deg.known && s.found.place_right_mm.known &&
                    s.found.place_down_mm.known);
        EXPECT_NEAR(s.found.scale_across.value, s.truth.scale_across, times * scale_bound);
        EXPECT_NEAR(s.found.scale_down.value, s.truth.scale_down, times * scale_bound);
        EXPECT_NEAR(s.found.skew_deg.value, s.truth.skew_deg, times * angle_bound_deg);
        EXPECT_NEAR(s.found.place_right_mm.value, s.truth.place_right_mm, times * place_bound_mm);
        EXPECT_NEAR(s.found.place_down_mm.value, s.truth.place_down_mm, times * place_bound_mm);
    }

    // The two sides against each other.
    const sim_front_to_back t = front_to_back_of(front);
    const front_to_back &b = r.between;
    ASSERT_TRUE(b.scale_across_difference.known && b.scale_down_difference.known);
    EXPECT_NEAR(b.scale_across_difference.value, t.scale_across_difference, times * scale_difference_bound);
    EXPECT_NEAR(b.scale_down_difference.value, t.scale_down_difference, times * scale_difference_bound);
    if (c.snip_mm == 0) {
        // Which of the back's points lies over the front's is not known:
        // each figure that needs it says why, and how to snip.
        for (const figure *f : {&b.back_turned, &b.turn_deg, &b.centre.right_mm, &b.centre.down_mm,
                                &b.top_left.right_mm, &b.top_right.down_mm}) {
            EXPECT_FALSE(f->known);
            EXPECT_NE(f->why_not.find("snip the front's top right corner"), std::string::npos) << f->why_not;
        }
        return;
    }
    ASSERT_TRUE(b.back_turned.known) << b.back_turned.why_not;
    EXPECT_EQ(b.back_turned.value > 0.5, c.back_upside_down);
    ASSERT_TRUE(b.turn_deg.known) << b.turn_deg.why_not;
    EXPECT_NEAR(b.turn_deg.value, t.turn_deg, times * turn_bound_deg);
    expect_offset(b.centre, t.centre, times * offset_bound_mm, "centre");
    expect_offset(b.top_left, t.top_left, times * offset_bound_mm, "top left");
    expect_offset(b.top_right, t.top_right, times * offset_bound_mm, "top right");
}

// Printers as the rows use them.
#define FRONT 1.002, 0.998, 0.15, -0.08, 0.7, -1.1
#define BACK 0.997, 1.004, -0.3, 0.12, -1.6, 0.9
#define BACK_FAR 1.006, 0.995, 0.5, -0.2, 2.3, -1.9

const two_sided_case rows[] = {
    // name, a4, dpi, front, back, back upside down, front way up, back way up, back turn, snip, back first,
    // back named
    // The bounds, at 600 dpi: a duplex printer's back, and one put back
    // upside down, lying another way up on the glass.
    {"letter_600_long_edge", false, 600, {FRONT}, {BACK}, false, 0, 0, -1.1, 10, false, true},
    {"a4_600_upside_down_on_its_side", true, 600, {FRONT}, {BACK_FAR}, true, 180, 90, 0.9, 10, true, false},
    // The sides told apart whatever the order and however the back lies.
    {"letter_300_back_first_top_right", false, 300, {FRONT}, {BACK_FAR}, false, 90, 270, 1.8, 11, true, false},
    {"letter_300_upside_down_top_down", false, 300, {FRONT}, {BACK}, true, 0, 180, -2.2, 9, false, false},
    {"a4_300_long_edge_top_down_named", true, 300, {FRONT}, {BACK}, false, 270, 180, 0.4, 10, false, true},
    // Without the snip: the back's own figures where --back names it, and
    // otherwise two scans of one side, as before.
    {"letter_300_no_snip_back_named", false, 300, {FRONT}, {BACK}, false, 0, 90, 1.0, 0, false, true},
    {"letter_300_no_snip_back_not_named", false, 300, {FRONT}, {BACK}, false, 0, 0, 1.0, 0, true, false},
};

INSTANTIATE_TEST_SUITE_P(table, two_sides, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<two_sided_case> &row) { return std::string(row.param.name); });

// On a 216 mm glass each side is scanned twice, turned end for end, and one
// scan of each pair has its snip off the glass: that one is told by the
// corner it shows whole where the other side's snip would be.  The four
// come mixed, none named as the back.
TEST(two_sides, four_scans_on_a_216_glass_in_any_order)
{
    const two_sided_case c = {"", false, 300, {FRONT}, {BACK}, false, 0, 0, 0.5, 10, false, false};
    struct {
        sim_side side;
        bool turned;  // end for end
        bool snip_shows;
    } scans[] = {{sim_back, true, false}, {sim_front, false, false}, {sim_back, false, true}, {sim_front, true, true}};
    std::vector<sim_setup> setups;
    std::vector<grey_image> images;
    for (const auto &scan : scans) {
        sim_setup setup = side_setup(c, scan.side);
        setup.scanner.glass_w_mm = 216;
        setup.scanner.glass_h_mm = 297;
        setup.way_up_deg = scan.turned ? 180 : 0;
        setup.turn_deg = scan.turned ? -0.4 : 0.6;
        setup.centre_x_mm = 216 / 2.0 + 2;  // off the middle: one side edge lies off the glass
        setup.centre_y_mm = 297 / 2.0;
        setups.push_back(setup);
        images.push_back(simulate_scan(setup));
    }
    const std::vector<survey_input> inputs = inputs_of(images, 300);
    survey_result r;
    std::string why;
    ASSERT_TRUE(survey_scans(inputs, r, why)) << why;
    ASSERT_EQ(r.scans.size(), 4u);
    for (std::size_t i = 0; i < 4; i++) {
        SCOPED_TRACE(r.scans[i].name);
        EXPECT_EQ(r.scans[i].back, scans[i].side == sim_back);
        EXPECT_EQ(r.scans[i].snip != corner_none, scans[i].snip_shows);
        EXPECT_EQ(r.scans[i].side_from_whole_corner, !scans[i].snip_shows);
    }
    // Each side's place rests on both its scans' edges.
    ASSERT_TRUE(r.two_sided);
    const sim_front_to_back t = front_to_back_of(setups[0]);
    ASSERT_TRUE(r.between.back_turned.known);
    EXPECT_EQ(r.between.back_turned.value, 0);
    expect_offset(r.between.centre, t.centre, 2 * offset_bound_mm, "centre");
    expect_offset(r.between.top_right, t.top_right, 2 * offset_bound_mm, "top right");
    ASSERT_TRUE(r.between.turn_deg.known);
    EXPECT_NEAR(r.between.turn_deg.value, t.turn_deg, 2 * turn_bound_deg);
}

// An unequal scanner, the front upright and the back on its side: on the
// scans' basis each side's across carries a different scanner scale, and
// their difference passes for the printer's.  With the scanner's scales
// given, both sides are the printer's own, and so is their difference.
TEST(two_sides, the_scanners_scales_come_out_of_both_sides)
{
    const two_sided_case c = {"", false, 300, {FRONT}, {BACK}, false, 0, 90, 0.6, 10, false, false};
    const double k_across = 1.004, k_down = 0.997;
    sim_setup setups[2] = {side_setup(c, sim_front), side_setup(c, sim_back)};
    std::vector<grey_image> images;
    for (sim_setup &setup : setups) {
        setup.scanner.k_across = k_across;
        setup.scanner.k_down = k_down;
        images.push_back(simulate_scan(setup));
    }
    const std::vector<survey_input> inputs = inputs_of(images, 300);
    survey_result r;
    std::string why;
    ASSERT_TRUE(survey_scans(inputs, r, why)) << why;
    ASSERT_TRUE(r.two_sided);
    divide_out_scanner(r, k_across, k_down);

    const printer_figures front = {FRONT}, back = {BACK};
    EXPECT_NEAR(r.front.scale_across.value, front.scale_across, 2 * scale_bound);
    EXPECT_NEAR(r.front.scale_down.value, front.scale_down, 2 * scale_bound);
    EXPECT_NEAR(r.back.scale_across.value, back.scale_across, 2 * scale_bound);
    EXPECT_NEAR(r.back.scale_down.value, back.scale_down, 2 * scale_bound);
    const sim_front_to_back t = front_to_back_of(setups[0]);
    ASSERT_TRUE(r.between.scale_across_difference.known && r.between.scale_down_difference.known);
    EXPECT_NEAR(r.between.scale_across_difference.value, t.scale_across_difference, 2 * scale_difference_bound);
    EXPECT_NEAR(r.between.scale_down_difference.value, t.scale_down_difference, 2 * scale_difference_bound);
    expect_offset(r.between.top_right, t.top_right, 2 * offset_bound_mm, "top right");
}

}  // namespace
