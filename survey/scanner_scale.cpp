// The printer's scale apart from the scanner's.  A scanner stretches the
// glass by k_across along its sensor and k_down along its carriage.  A
// length on the sheet that lies at angle t to the sensor is stretched by
// sqrt(k_across^2 cos^2 t + k_down^2 sin^2 t): the page's across lies at
// the sheet's way up plus its turn on the glass, its down a right angle
// on.  Each scan so gives two equations in the squares of the scanner's
// scales, which the printer's from a ruler turn into numbers, and the
// scans pool by least squares.  A sheet's turn of 5 degrees moves a factor
// by 0.8 % of the scales' difference: 5e-5 on a scanner whose scales are
// 0.7 % apart, more than a scan at 600 dpi misses by, so the turn is taken
// into account, not left out.
//
// The survey's scales are taken in the sheet's own frame, found from its
// edges as the scan shows them, so a printer's skew mixes in the other
// scale by the square of its angle only: under 1e-7 for half a degree.
#include <cmath>
#include <string>
#include <vector>

#include "page_canvas.h"
#include "patterns.h"
#include "survey.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double mm_per_page_px = 25.4 / 600;

// One scan's scales, and the angles at which the page's across and down lie
// on the glass.
struct scan_scales {
    double across = 0, across_u = 0;
    double down = 0, down_u = 0;
    double angle_deg = 0;  // the page's across, from the sensor
};

std::vector<scan_scales> scales_of(const survey_result &result)
{
    std::vector<scan_scales> out;
    // The front's scans alone: the ruler readings are the front's, and the
    // back's printer scales differ.
    for (const scan_findings &scan : result.scans)
        if (!scan.back && scan.scale_across.known && scan.scale_down.known)
            out.push_back({scan.scale_across.value, scan.scale_across.uncertainty, scan.scale_down.value,
                           scan.scale_down.uncertainty, scan.way_up_deg + scan.turn_deg});
    return out;
}

// The scanner's scales that the printer's explain the scans by, least
// squares in their squares; false where the scans cannot tell them apart
// (sheets that all lie near 45 degrees, which the survey does not take).
bool scanner_of(const double printer[2], const std::vector<scan_scales> &scans, double k[2])
{
    double n00 = 0, n01 = 0, n11 = 0, b0 = 0, b1 = 0;
    for (const scan_scales &s : scans) {
        const double c = std::cos(s.angle_deg * pi / 180), sn = std::sin(s.angle_deg * pi / 180);
        const double c2 = c * c, s2 = sn * sn;
        const double ga = s.across / printer[0], gd = s.down / printer[1];
        // across: k_across^2 c2 + k_down^2 s2 = ga^2; down: k_across^2 s2 + k_down^2 c2 = gd^2.
        n00 += c2 * c2 + s2 * s2;
        n01 += 2 * c2 * s2;
        n11 += s2 * s2 + c2 * c2;
        b0 += c2 * ga * ga + s2 * gd * gd;
        b1 += s2 * ga * ga + c2 * gd * gd;
    }
    const double det = n00 * n11 - n01 * n01;
    if (scans.empty() || det < 0.1 * n00 * n11)
        return false;
    const double x = (n11 * b0 - n01 * b1) / det, y = (n00 * b1 - n01 * b0) / det;
    if (x <= 0 || y <= 0)
        return false;
    k[0] = std::sqrt(x);
    k[1] = std::sqrt(y);
    return true;
}

}  // namespace

double span_mm(const ruler_reading &reading)
{
    return std::fabs(static_cast<double>(reading.to) - reading.from) * mm_per_page_px;
}

std::int32_t last_grid_line(paper_kind paper, bool across)
{
    const paper_size size = paper == paper_a4 ? a4_px : letter_px;
    return ((across ? size.width : size.height) - 1) / grid_step_px * grid_step_px;
}

bool reading_on_page(const ruler_reading &reading, bool across, bool paper_known, paper_kind paper,
                     std::string &why)
{
    const char *lines = across ? "columns" : "rows";
    const char *line = across ? "column" : "row";
    std::int32_t last = last_grid_line(paper, across);
    if (!paper_known) {
        const std::int32_t other = last_grid_line(paper == paper_a4 ? paper_letter : paper_a4, across);
        last = other > last ? other : last;
    }
    for (const std::int32_t label : {reading.from, reading.to}) {
        if (label % grid_step_px != 0) {
            why = std::to_string(label) + " is no grid line: the " + lines + "' labels are multiples of " +
                  std::to_string(grid_step_px);
            return false;
        }
        if (label < 0 || label > last) {
            why = std::string(line) + " " + std::to_string(label) + " is off the page: " +
                  (paper_known ? std::string(paper == paper_a4 ? "an A4" : "a Letter") + " page's " : "the ") +
                  lines + " run 0 to " + std::to_string(last);
            return false;
        }
    }
    if (reading.from == reading.to) {
        why = std::string("the span is from a ") + line + " to itself: read from one " + line + " to another";
        return false;
    }
    return true;
}

double scanner_factor(double k_across, double k_down, double angle_deg)
{
    const double c = std::cos(angle_deg * pi / 180), s = std::sin(angle_deg * pi / 180);
    return std::sqrt(k_across * k_across * c * c + k_down * k_down * s * s);
}

void separate_by_ruler(survey_result &result, const ruler_reading &across, const ruler_reading &down)
{
    const double spans[2] = {span_mm(across), span_mm(down)};
    const double readings[2] = {across.mm, down.mm};
    double printer[2], printer_u[2];
    for (int way = 0; way < 2; way++) {
        printer[way] = readings[way] / spans[way];
        printer_u[way] = ruler_bound_mm / std::sqrt(3.0) / spans[way];
    }
    result.front.scale_across = {true, printer[0], printer_u[0], ""};
    result.front.scale_down = {true, printer[1], printer_u[1], ""};
    result.scale_basis = "ruler";
    result.ruler_across = across;
    result.ruler_down = down;

    std::vector<scan_scales> scans = scales_of(result);
    double k[2];
    if (!scanner_of(printer, scans, k)) {
        const std::string why = "the scans do not tell the scanner's two scales apart";
        result.scanner.across = {false, 0, 0, why};
        result.scanner.down = {false, 0, 0, why};
        return;
    }
    // Each input moved by its standard uncertainty in turn: the ruler's
    // errors are shared by every scan, and so are not pooled away.
    double variance[2] = {};
    const auto add_change = [&](const double moved_printer[2], const std::vector<scan_scales> &moved_scans) {
        double moved[2];
        if (!scanner_of(moved_printer, moved_scans, moved))
            return;
        for (int way = 0; way < 2; way++)
            variance[way] += (moved[way] - k[way]) * (moved[way] - k[way]);
    };
    for (int way = 0; way < 2; way++) {
        double moved[2] = {printer[0], printer[1]};
        moved[way] += printer_u[way];
        add_change(moved, scans);
    }
    for (scan_scales &s : scans) {
        const scan_scales kept = s;
        s.across += s.across_u;
        add_change(printer, scans);
        s = kept;
        s.down += s.down_u;
        add_change(printer, scans);
        s = kept;
    }
    result.scanner.across = {true, k[0], std::sqrt(variance[0]), ""};
    result.scanner.down = {true, k[1], std::sqrt(variance[1]), ""};
}

void divide_out_scanner(survey_result &result, double k_across, double k_down)
{
    // Each scan's own, divided by what the scanner made of the page's
    // across and down as that sheet lay, then their mean, as the survey
    // pools the scans' scales.
    const std::vector<scan_scales> scans = scales_of(result);
    if (scans.empty())
        return;
    {
        double sum[2] = {}, most_u[2] = {};
        for (const scan_scales &s : scans) {
            const double across = scanner_factor(k_across, k_down, s.angle_deg);
            const double down = scanner_factor(k_across, k_down, s.angle_deg + 90);
            sum[0] += s.across / across;
            sum[1] += s.down / down;
            most_u[0] = std::fmax(most_u[0], s.across_u / across);
            most_u[1] = std::fmax(most_u[1], s.down_u / down);
        }
        const double n = static_cast<double>(scans.size());
        result.front.scale_across = {true, sum[0] / n, most_u[0], ""};
        result.front.scale_down = {true, sum[1] / n, most_u[1], ""};
    }
    result.scale_basis = "scanner";
    // As given: their own uncertainty, from the ruler readings that found
    // them, is not known here.
    result.scanner.across = {true, k_across, 0, ""};
    result.scanner.down = {true, k_down, 0, ""};
}
