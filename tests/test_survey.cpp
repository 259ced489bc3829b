// The survey as a measuring instrument: the simulator prints the generator's
// page with known figures and scans it, and every figure the survey gives
// must come within its bound of the truth.  One test a row, so that ctest
// spreads the rows over the cores; most rows at 300 dpi, as a 600 dpi
// scan costs four times as much to simulate and to survey.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "simulator.h"
#include "accuracy_bounds.h"
#include "scan_inputs.h"
#include "survey.h"

namespace {

constexpr double letter_glass_w_mm = 216;
constexpr double letter_glass_h_mm = 297;

// One row of the table: the sheet as printed, and how it is scanned.
struct accuracy_case {
    const char *name;
    bool a4;
    double dpi;
    int way_up_deg;
    double turn_deg;
    sim_backing backing;
    // The printer.
    double scale_across, scale_down, skew_deg, squareness_deg, shift_right_mm, shift_down_mm;
    sim_clip clip;
    double margin_mm;
    // The scanner.
    double k_across, k_down;
    double blur_px, noise_levels;
    int jpeg_quality;
    double glass_w_mm, glass_h_mm;  // 0: large enough for the sheet any way up
    // A second scan with the sheet turned end for end on the glass.
    bool end_for_end;
};

std::ostream &operator<<(std::ostream &out, const accuracy_case &c) { return out << c.name; }

sim_setup setup_of(const accuracy_case &c, bool turned_end_for_end)
{
    sim_setup setup = default_setup(c.a4);
    setup.printer.scale_across = c.scale_across;
    setup.printer.scale_down = c.scale_down;
    setup.printer.skew_deg = c.skew_deg;
    setup.printer.squareness_deg = c.squareness_deg;
    setup.printer.shift_right_mm = c.shift_right_mm;
    setup.printer.shift_down_mm = c.shift_down_mm;
    setup.printer.clip = c.clip;
    for (double &m : setup.printer.margin_mm)
        m = c.margin_mm;
    sim_scanner &s = setup.scanner;
    s.dpi_across = s.dpi_down = c.dpi;
    s.k_across = c.k_across;
    s.k_down = c.k_down;
    s.blur_px = c.blur_px;
    s.noise_levels = c.noise_levels;
    s.jpeg_quality = c.jpeg_quality;
    s.backing = c.backing;
    s.glass_w_mm = c.glass_w_mm > 0 ? c.glass_w_mm : 320;
    s.glass_h_mm = c.glass_h_mm > 0 ? c.glass_h_mm : 320;
    setup.way_up_deg = (c.way_up_deg + (turned_end_for_end ? 180 : 0)) % 360;
    setup.turn_deg = turned_end_for_end ? -0.6 * c.turn_deg : c.turn_deg;
    setup.seed = turned_end_for_end ? 7 : 1;
    if (c.glass_w_mm > 0) {
        // On a glass that barely takes the sheet, off its middle by 2 mm
        // along the sheet's longer fit: one edge lies off the glass, and
        // turned end for end the other.
        const bool across_is_tight = c.glass_w_mm - setup.sheet_w_mm < c.glass_h_mm - setup.sheet_h_mm;
        setup.centre_x_mm = c.glass_w_mm / 2 + (across_is_tight ? 2 : 0);
        setup.centre_y_mm = c.glass_h_mm / 2 + (across_is_tight ? 0 : 2);
    } else {
        place_sheet(setup, 6, 4);
    }
    return setup;
}

class accuracy : public testing::TestWithParam<accuracy_case> {};

TEST_P(accuracy, every_figure_within_its_bound)
{
    const accuracy_case &c = GetParam();
    std::vector<sim_setup> setups{setup_of(c, false)};
    if (c.end_for_end)
        setups.push_back(setup_of(c, true));
    std::vector<grey_image> images;
    std::vector<survey_input> inputs;
    for (const sim_setup &setup : setups)
        images.push_back(simulate_scan(setup));
    for (std::size_t i = 0; i < images.size(); i++) {
        survey_input in;
        in.image = &images[i];
        in.name = "scan " + std::to_string(i + 1);
        in.dpi_across = in.dpi_down = c.dpi;
        inputs.push_back(in);
    }
    survey_result r;
    std::string why;
    ASSERT_TRUE(survey_scans(inputs, r, why)) << why;
    const sim_truth t = truth_of(setups[0]);
    const double times = c.dpi < 450 ? 2 : 1;
    const side_figures &f = r.front;

    EXPECT_EQ(r.paper, c.a4 ? paper_a4 : paper_letter);
    ASSERT_EQ(r.scans.size(), setups.size());
    for (std::size_t i = 0; i < setups.size(); i++) {
        const sim_truth ti = truth_of(setups[i]);
        EXPECT_EQ(r.scans[i].way_up_deg, ti.way_up_deg) << "scan " << i + 1;
        for (int e = 0; e < edge_count; e++) {
            const bool shown = c.backing == backing_dark && ti.edge_shown[e] > 0.9;
            const bool lost = c.backing == backing_lid || ti.edge_shown[e] < 0.1;
            if (shown || lost) {
                EXPECT_EQ(r.scans[i].edge_seen[e], shown)
                    << "scan " << i + 1 << ", edge " << e << ", shown " << ti.edge_shown[e];
            }
        }
        if (c.backing == backing_dark) {
            EXPECT_NEAR(r.scans[i].turn_deg, ti.turn_deg, 0.01) << "scan " << i + 1;
        }
    }
    if (c.end_for_end) {
        // Neither scan alone shows all four edges; the two do.
        for (std::size_t i = 0; i < setups.size(); i++) {
            const sim_truth ti = truth_of(setups[i]);
            EXPECT_LT(std::min({ti.edge_shown[0], ti.edge_shown[1], ti.edge_shown[2], ti.edge_shown[3]}), 0.1)
                << "scan " << i + 1 << " shows every edge: the row tests nothing of the pooling";
        }
    }

    // The grid's own figures, whatever the backing.
    ASSERT_TRUE(f.scale_across.known && f.scale_down.known && f.squareness_deg.known);
    EXPECT_NEAR(f.scale_across.value, t.scale_across, times * scale_bound);
    EXPECT_NEAR(f.scale_down.value, t.scale_down, times * scale_bound);
    EXPECT_NEAR(f.squareness_deg.value, t.squareness_deg, times * angle_bound_deg);
    ASSERT_TRUE(f.printer.rms_mm.known);
    EXPECT_LE(f.printer.rms_mm.value, times * rms_stray_bound_mm);
    // Each figure's uncertainty covers at least the floor for a real
    // scanner's own geometry.
    EXPECT_GE(f.scale_across.uncertainty, 0.0002);

    if (c.backing == backing_dark) {
        ASSERT_TRUE(f.skew_deg.known) << f.skew_deg.why_not;
        EXPECT_NEAR(f.skew_deg.value, t.skew_deg, times * angle_bound_deg);
        ASSERT_TRUE(f.place_right_mm.known) << f.place_right_mm.why_not;
        ASSERT_TRUE(f.place_down_mm.known) << f.place_down_mm.why_not;
        EXPECT_NEAR(f.place_right_mm.value, t.place_right_mm, times * place_bound_mm);
        EXPECT_NEAR(f.place_down_mm.value, t.place_down_mm, times * place_bound_mm);
    } else {
        // Under a white lid the edges do not show: each figure that needs
        // them is left out, with the reason and what to do.
        for (const figure *needs_edges : {&f.skew_deg, &f.place_right_mm, &f.place_down_mm}) {
            EXPECT_FALSE(needs_edges->known);
            EXPECT_NE(needs_edges->why_not.find("do not show"), std::string::npos) << needs_edges->why_not;
            EXPECT_NE(needs_edges->why_not.find("dark sheet behind"), std::string::npos) << needs_edges->why_not;
        }
    }

    // Each margin wherever a scan shows its edge, the truth within its
    // interval, and none where no scan does.
    for (int e = 0; e < edge_count; e++) {
        double shown = 0;
        for (const sim_setup &setup : setups)
            shown = std::max(shown, truth_of(setup).edge_shown[e]);
        const margin_interval &m = f.margins[e];
        SCOPED_TRACE("margin " + std::to_string(e) + ", [" + std::to_string(m.from.value) + ", " +
                     std::to_string(m.to.value) + "] mm, truth " + std::to_string(t.margin_mm[e]) + " mm");
        if (c.backing == backing_lid || shown < 0.1) {
            EXPECT_FALSE(m.from.known || m.to.known);
            continue;
        }
        if (shown < 0.9)
            continue;
        ASSERT_TRUE(m.from.known && m.to.known) << m.from.why_not;
        EXPECT_GE(t.margin_mm[e], m.from.value - times * margin_bound_mm);
        EXPECT_LE(t.margin_mm[e], m.to.value + times * margin_bound_mm);
        EXPECT_LE(m.to.value - m.from.value, widest_margin_mm);
    }

    if (c.end_for_end) {
        // The scanner is uniform: its own strays are nil, and the printer's
        // within the bound.
        EXPECT_TRUE(f.strays_split);
        ASSERT_TRUE(f.scanner.rms_mm.known) << f.scanner.rms_mm.why_not;
        EXPECT_LE(f.scanner.rms_mm.value, times * rms_stray_bound_mm);
    } else {
        EXPECT_FALSE(f.strays_split);
        EXPECT_FALSE(f.scanner.rms_mm.known);
    }
}

// Printers as the rows use them: a typical one, and one far out.
#define TYPICAL 1.002, 0.998, 0.15, -0.08, 0.7, -1.1
#define FAR_OUT 0.993, 1.006, -0.6, 0.35, -2.4, 1.8

const accuracy_case table_rows[] = {
    // name, a4, dpi, way up, turn, backing, printer, clip, margin, k across, k down, blur, noise, jpeg,
    // glass, two scans
    // Each way up, Letter and A4, under a dark backing.
    {"letter_300_upright", false, 300, 0, 1.5, backing_dark, TYPICAL, clip_on_sheet, 4, 1, 1, 0.8, 1.5, 0, 0, 0,
     false},
    {"letter_300_top_left", false, 300, 90, -3, backing_dark, FAR_OUT, clip_in_image, 5, 1, 1, 0.8, 1.5, 0, 0, 0,
     false},
    {"a4_300_upside_down", true, 300, 180, 4.5, backing_dark, TYPICAL, clip_in_image, 3, 1, 1, 1.2, 2, 0, 0, 0,
     false},
    // Clipped in the image on a page all but square to the sheet: the two
    // clips' fits split the top's pixels all but alike.
    {"a4_300_upside_down_clips_all_but_alike", true, 300, 180, 3.5, backing_dark, TYPICAL, clip_in_image, 3, 1, 1,
     1.2, 2, 0, 0, 0, false},
    {"a4_300_top_right", true, 300, 270, -5, backing_dark, FAR_OUT, clip_on_sheet, 6, 1, 1, 0.8, 1.5, 0, 0, 0,
     false},
    // Unequal scanner scales on a turned sheet shear the grid: the sheet's
    // own frame keeps that out of the skew and the squareness.
    {"a4_300_unequal_scanner", true, 300, 0, 4, backing_dark, TYPICAL, clip_on_sheet, 4, 1.004, 0.997, 0.8, 1.5,
     0, 0, 0, false},
    {"letter_300_unequal_scanner_on_its_side", false, 300, 90, 2, backing_dark, FAR_OUT, clip_on_sheet, 4, 0.996,
     1.003, 0.8, 1.5, 0, 0, 0, false},
    // JPEG's loss and a blurrier, noisier scanner.
    {"letter_300_jpeg_85", false, 300, 0, -2.5, backing_dark, TYPICAL, clip_on_sheet, 4, 1, 1, 1, 2, 85, 0, 0,
     false},
    // Under a white lid as white as the paper, a scanner of equal scales.
    {"letter_300_white_lid", false, 300, 0, -2, backing_lid, TYPICAL, clip_on_sheet, 4, 1, 1, 0.8, 1.5, 0, 0, 0,
     false},
    {"a4_300_white_lid_upside_down", true, 300, 180, 3, backing_lid, FAR_OUT, clip_in_image, 5, 1.002, 1.002,
     0.8, 1.5, 0, 0, 0, false},
    // On a 216 x 297 mm glass, two scans turned end for end: each shows
    // three edges, the two together all four.
    {"letter_300_two_scans_on_a_216_glass", false, 300, 0, 1.2, backing_dark, TYPICAL, clip_on_sheet, 4, 1.002,
     0.998, 0.8, 1.5, 0, letter_glass_w_mm, letter_glass_h_mm, true},
    {"a4_300_two_scans_on_a_216_glass", true, 300, 0, -0.9, backing_dark, TYPICAL, clip_in_image, 4, 1, 1, 0.8, 1.5,
     0, letter_glass_w_mm, letter_glass_h_mm, true},
    // 600 dpi, few as they are slow.
    {"letter_600_upright", false, 600, 0, 2.5, backing_dark, TYPICAL, clip_on_sheet, 4, 1, 1, 1, 1.5, 0, 0, 0, false},
    {"a4_600_two_scans_on_a_216_glass", true, 600, 180, 0.8, backing_dark, TYPICAL, clip_on_sheet, 4, 1.001, 0.999,
     1, 1.5, 90, letter_glass_w_mm, letter_glass_h_mm, true},
};

INSTANTIATE_TEST_SUITE_P(table, accuracy, testing::ValuesIn(table_rows),
                         [](const testing::TestParamInfo<accuracy_case> &row) { return std::string(row.param.name); });

// The printer's strays and the scanner's own, told apart by two scans
// turned end for end.  Letter at 300 dpi on a 216 x 297 mm glass, as the
// two-scan rows above: the printer's banding is fixed to the sheet, the
// scanner's wobble and bow to the glass.  A wobble whose crest is at the
// sheet's centre lands on itself when the sheet is turned end for end; one
// whose crest is a quarter period off is turned into its own negative,
// which looks the same as strays that turn with the sheet: no pair of
// scans can tell it from the printer's, and the survey counts it as the
// printer's.
struct split_case {
    const char *name;
    double banding_mm;
    double wobble_mm;
    double wobble_crest_off_mm;  // from the sheet's centre, along the carriage
    double bow_mm;
    bool wobble_is_printers;     // as the survey must count it
};

std::ostream &operator<<(std::ostream &out, const split_case &c) { return out << c.name; }

class strays_split : public testing::TestWithParam<split_case> {};

// The bound on an rms stray, in mm.  The truth is what the crossings stray
// by; the measured rms has on top, in quadrature, what the uniform
// scanner's rows above allow a stray at 300 dpi, 0.008 mm: the noise of
// the crossings' measurement, and here also the two scans' different turns
// on the glass (1.2 and -0.7 degrees), which land the glass's field up to
// 3.6 mm apart at the sheet's sides, an eighth of the wobble's period, and
// so leave 0.007 mm of a 0.04 mm wobble in the printer's share.  Where the
// truth is well above that, the measured rms is within 10 % of it: the
// crossings sample sines of 25 and 30 mm period every 4.2 mm and average
// each over a grid step, which flattens them by a few per cent.
bool near_rms(double measured, double truth)
{
    constexpr double floor_mm = 0.008;
    return measured >= 0.9 * truth - 0.002 && measured <= std::hypot(1.1 * truth, floor_mm);
}

TEST_P(strays_split, each_near_its_own_amplitude)
{
    const split_case &c = GetParam();
    const accuracy_case base{"", false, 300, 0, 1.2, backing_dark, TYPICAL, clip_on_sheet, 4, 1.002, 0.998,
                             0.8, 1.5, 0, letter_glass_w_mm, letter_glass_h_mm, true};
    sim_setup setups[2] = {setup_of(base, false), setup_of(base, true)};
    for (sim_setup &setup : setups) {
        setup.printer.banding_mm = c.banding_mm;
        setup.printer.banding_period_mm = 25;
        setup.scanner.wobble_mm = c.wobble_mm;
        setup.scanner.wobble_period_mm = 30;
        setup.scanner.wobble_crest_mm = setups[0].centre_y_mm + c.wobble_crest_off_mm;
        setup.scanner.bow_mm = c.bow_mm;
    }
    // The truth of the first scan, which the split reports in, and of the
    // wobble and the bow alone, to count each where the survey must.
    const sim_truth t = truth_of(setups[0]);
    sim_setup wobble_alone = setups[0], bow_alone = setups[0];
    wobble_alone.printer.banding_mm = bow_alone.printer.banding_mm = 0;
    wobble_alone.scanner.bow_mm = 0;
    bow_alone.scanner.wobble_mm = 0;
    const double wobble = truth_of(wobble_alone).scanner_strays.rms_mm;
    const double bow = truth_of(bow_alone).scanner_strays.rms_mm;
    const double printers = c.wobble_is_printers ? std::hypot(t.printer_strays.rms_mm, wobble) : t.printer_strays.rms_mm;
    const double scanners = c.wobble_is_printers ? bow : t.scanner_strays.rms_mm;

    std::vector<grey_image> images;
    for (const sim_setup &setup : setups)
        images.push_back(simulate_scan(setup));
    std::vector<survey_input> inputs = inputs_of(images, 300);

    survey_result r;
    std::string why;
    ASSERT_TRUE(survey_scans(inputs, r, why)) << why;
    ASSERT_TRUE(r.front.strays_split);
    ASSERT_TRUE(r.front.printer.rms_mm.known && r.front.scanner.rms_mm.known);
    EXPECT_PRED2(near_rms, r.front.printer.rms_mm.value, printers) << "the printer's";
    EXPECT_PRED2(near_rms, r.front.scanner.rms_mm.value, scanners) << "the scanner's";

    // One scan cannot split them: its strays are the two together.
    inputs.pop_back();
    ASSERT_TRUE(survey_scans(inputs, r, why)) << why;
    EXPECT_FALSE(r.front.strays_split);
    EXPECT_FALSE(r.front.scanner.rms_mm.known);
    ASSERT_TRUE(r.front.printer.rms_mm.known);
    EXPECT_PRED2(near_rms, r.front.printer.rms_mm.value, t.all_strays.rms_mm) << "both, in one scan";
}

const split_case split_rows[] = {
    // name, banding, wobble, its crest off the centre, bow, the wobble counted as the printer's
    {"banding_and_wobble", 0.05, 0.03, 0, 0, false},
    {"banding_and_bow", 0.04, 0, 0, 0.04, false},
    {"wobble_and_bow_alone", 0, 0.04, 0, 0.03, false},
    {"banding_alone", 0.05, 0, 0, 0, false},
    {"wobble_a_quarter_period_off", 0.03, 0.04, 7.5, 0.04, true},
};

INSTANTIATE_TEST_SUITE_P(table, strays_split, testing::ValuesIn(split_rows),
                         [](const testing::TestParamInfo<split_case> &row) { return std::string(row.param.name); });

// What the survey refuses, each with its reason.
bool survey_setup(const sim_setup &setup, double dpi_given, bool from_option, survey_result &r, std::string &why)
{
    const grey_image image = simulate_scan(setup);
    survey_input in;
    in.image = &image;
    in.name = "scan";
    in.dpi_across = in.dpi_down = dpi_given;
    in.dpi_from_option = from_option;
    return survey_scans({in}, r, why);
}

sim_setup quick_setup()
{
    sim_setup setup = default_setup(false);
    setup.scanner.dpi_across = setup.scanner.dpi_down = 300;
    setup.scanner.glass_w_mm = 230;
    setup.scanner.glass_h_mm = 300;
    setup.printer.scale_across = 1.002;
    setup.turn_deg = 1.5;
    place_sheet(setup, 5, 5);
    return setup;
}

TEST(survey, refuses_what_it_cannot_measure)
{
    struct {
        const char *name;
        sim_pattern pattern;
        bool mirrored;
        double dpi_given;
        const char *says;
    } cases[] = {
        {"a blank sheet", sim_blank, false, 300, "a blank sheet"},
        {"a picture of something else", sim_other, false, 300, "not a gridleaf page"},
        {"pattern 2", sim_centre_line, false, 300, "pattern 2, the centre line"},
        {"pattern 3", sim_corner_diagonals, false, 300, "pattern 3, the corner diagonals"},
        {"a mirrored scan", sim_grid, true, 300, "a mirrored scan"},
        // The grid's estimate carries the printer's scale, 1.002 across.
        {"a file that says 72 dpi", sim_grid, false, 72, "says about 301 dpi: give --dpi 301"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = quick_setup();
        setup.pattern = c.pattern;
        setup.scanner.mirrored = c.mirrored;
        survey_result r;
        std::string why;
        EXPECT_FALSE(survey_setup(setup, c.dpi_given, false, r, why));
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        if (c.pattern == sim_centre_line || c.pattern == sim_corner_diagonals || c.pattern == sim_blank) {
            EXPECT_NE(why.find("scan pattern 1, the grid"), std::string::npos) << why;
        }
    }
}

TEST(survey, finds_the_paper_and_way_up_wherever_the_sheet_lies)
{
    // Placements and turns where the grid's step falls between the
    // spectrum's bins and its half step's harmonic on one: taken for the
    // step, the half step leaves every page and way up matching alike.
    struct {
        const char *name;
        bool a4;
        int way_up_deg;
        double turn_deg;
        double glass_w_mm, glass_h_mm, left_mm, top_mm;
    } cases[] = {
        {"Letter on a Letter-sized glass", false, 0, 0.3, 215.9, 279.4, 0.5, 0.5},
        {"Letter 2 mm in on a small glass", false, 0, 0.3, 220, 285, 2, 2},
        {"Letter at 0,0", false, 0, 0.3, 230, 300, 0, 0},
        {"Letter turned 5", false, 0, 5, 250, 310, 3, 3},
        {"Letter upside down turned -5", false, 180, -5, 250, 310, 7, 1},
        {"Letter on its side turned 2", false, 90, 2, 310, 250, 4, 9},
        {"Letter on its other side turned -0.9", false, 270, -0.9, 300, 240, 1.3, 2.7},
        {"A4 turned -0.9", true, 0, -0.9, 220, 310, 1, 2},
        {"A4 turned 0.54", true, 0, 0.54, 220, 310, 3.3, 0.8},
        {"A4 upside down turned 0.54", true, 180, 0.54, 220, 310, 2.1, 4.4},
        {"A4 on its side turned 0.54", true, 90, 0.54, 310, 220, 5, 1.5},
        {"A4 on its other side turned 0.54", true, 270, 0.54, 310, 220, 2, 3},
        {"A4 on its other side turned 4", true, 270, 4, 320, 240, 0.5, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = default_setup(c.a4);
        setup.scanner.dpi_across = setup.scanner.dpi_down = 300;
        setup.scanner.glass_w_mm = c.glass_w_mm;
        setup.scanner.glass_h_mm = c.glass_h_mm;
        setup.printer.scale_across = 0.996;
        setup.printer.scale_down = 1.004;
        setup.printer.skew_deg = -0.3;
        setup.printer.squareness_deg = 0.2;
        setup.printer.shift_right_mm = -2.4;
        setup.way_up_deg = c.way_up_deg;
        setup.turn_deg = c.turn_deg;
        place_sheet(setup, c.left_mm, c.top_mm);
        survey_result r;
        std::string why;
        const bool ok = survey_setup(setup, 300, false, r, why);
        EXPECT_TRUE(ok) << why;
        if (!ok)
            continue;
        EXPECT_EQ(r.paper, c.a4 ? paper_a4 : paper_letter);
        EXPECT_EQ(r.scans[0].way_up_deg, c.way_up_deg);
    }
}

TEST(survey, checks_the_paper_against_the_sheet_where_its_edges_show)
{
    // A page for one paper printed on the other: the grid names one paper,
    // the sheet's edges measure the other.
    struct {
        const char *name;
        bool page_a4;
        double sheet_w_mm, sheet_h_mm;
    } cases[] = {
        {"an A4 page on a Letter sheet", true, 215.9, 279.4},
        {"a Letter page on an A4 sheet", false, 210, 297},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim_setup setup = quick_setup();
        setup.a4 = c.page_a4;
        setup.sheet_w_mm = c.sheet_w_mm;
        setup.sheet_h_mm = c.sheet_h_mm;
        setup.scanner.glass_w_mm = 240;
        setup.scanner.glass_h_mm = 320;
        place_sheet(setup, 5, 5);
        survey_result r;
        std::string why;
        EXPECT_FALSE(survey_setup(setup, 300, false, r, why));
        EXPECT_NE(why.find(c.page_a4 ? "an A4 page" : "a Letter page"), std::string::npos) << why;
        EXPECT_NE(why.find(c.page_a4 ? "(Letter)" : "(A4)"), std::string::npos) << why;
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
        {0, false, 300, "grid"},    // no resolution in the file
        {72, true, 0, nullptr},     // --dpi 72 is below the range
        {310, true, 310, "--dpi"},  // --dpi overrides, unchecked
    };
    const grey_image image = simulate_scan(quick_setup());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        survey_input in;
        in.image = &image;
        in.name = "scan";
        in.dpi_across = in.dpi_down = c.given;
        in.dpi_from_option = c.option;
        survey_result r;
        std::string why;
        const bool ok = survey_scans({in}, r, why);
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
