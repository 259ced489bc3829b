// Stand-ins for read_scan and survey_scans that give fixed results, for
// testing gridleaf-measure's driver (its arguments, messages, report and
// JSON) apart from reading and surveying real scans.  A "scan" is a text
// file of lines "key: value" that choose what the stand-ins do:
//   read: WHY        read_scan refuses the file, with WHY
//   survey: WHY      survey_scans refuses the scans, with WHY
//   dpi: ACROSS DOWN the resolution the file states (none without it)
//   figures: lid     the figures of a scan under a white lid, without the
//                    sheet's edges (the default: a dark backing, every edge)
//   scale: ACROSS DOWN  the scales, in place of the fixed ones
//   snip: CORNER     the snipped corner the scan shows, top_left, top_right
//                    or bottom_right: the scan's side, as the survey takes
//                    it; a scan of the back gives the back's fixed figures
//                    and the two sides' against each other
//   way_up: DEGREES  the page's way up on the glass, 0, 90, 180 or 270 (by
//                    default 0 for the first scan, 180 for the second...)
// The file's text goes through as the picture's bytes.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "scans.h"
#include "survey.h"

namespace {

// The value of key in a stand-in scan's text, or "".
std::string value_of(const std::string &text, const std::string &key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, key.size() + 2, key + ": ") == 0)
            return line.substr(key.size() + 2);
    return "";
}

std::string text_of(const grey_image &image)
{
    return std::string(image.pixels.begin(), image.pixels.end());
}

figure known(double value, double uncertainty)
{
    figure f;
    f.known = true;
    f.value = value;
    f.uncertainty = uncertainty;
    return f;
}

figure unknown(const std::string &why)
{
    figure f;
    f.why_not = why;
    return f;
}

const char no_edges[] =
    "the sheet's edges do not show against the white lid: scan again with a dark sheet behind the printout";

}  // namespace

bool read_scan_bytes(const std::uint8_t *bytes, std::size_t size, scan_file &out, std::string &why)
{
    const std::string text(reinterpret_cast<const char *>(bytes), size);
    why = value_of(text, "read");
    if (!why.empty())
        return false;
    out.image.width = static_cast<std::int32_t>(size);
    out.image.height = 1;
    out.image.pixels.assign(bytes, bytes + size);
    std::istringstream dpi(value_of(text, "dpi"));
    double across = 0, down = 0;
    if (dpi >> across >> down) {
        out.dpi_across = across;
        out.dpi_down = down;
    }
    out.format = "PNM";
    return true;
}

bool read_scan(const std::string &path, scan_file &out, std::string &why)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf())) {
        why = "the stand-in cannot read it";
        return false;
    }
    const std::string bytes = text.str();
    return read_scan_bytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), out, why);
}

bool survey_scans(const std::vector<survey_input> &inputs, survey_result &out, std::string &why)
{
    for (const survey_input &input : inputs) {
        why = value_of(text_of(*input.image), "survey");
        if (!why.empty())
            return false;
    }
    const std::string first = text_of(*inputs[0].image);
    const bool lid = value_of(first, "figures") == "lid";

    out.paper = paper_letter;
    bool right_way = false, upside_down = false;
    for (std::size_t i = 0; i < inputs.size(); i++) {
        scan_findings scan;
        scan.name = inputs[i].name;
        const std::string snip = value_of(text_of(*inputs[i].image), "snip");
        scan.snip = snip == "top_left"       ? corner_top_left
                    : snip == "top_right"    ? corner_top_right
                    : snip == "bottom_right" ? corner_bottom_right
                                             : corner_none;
        scan.back = scan.snip == corner_none ? inputs[i].back : scan.snip != corner_top_right;
        right_way = right_way || scan.snip == corner_top_left;
        upside_down = upside_down || scan.snip == corner_bottom_right;
        out.two_sided = out.two_sided || scan.back;
        scan.dpi_across = inputs[i].dpi_across > 0 ? inputs[i].dpi_across : 600;
        scan.dpi_down = inputs[i].dpi_down > 0 ? inputs[i].dpi_down : 600;
        scan.dpi_source = inputs[i].dpi_from_option ? "--dpi" : inputs[i].dpi_across > 0 ? "file" : "grid";
        // The second scan, the sheet turned end for end.
        scan.way_up_deg = i % 2 == 0 ? 0 : 180;
        const std::string way_up = value_of(text_of(*inputs[i].image), "way_up");
        if (!way_up.empty())
            scan.way_up_deg = std::atoi(way_up.c_str());
        scan.turn_deg = i % 2 == 0 ? 0.52 : -0.3141;
        for (bool &seen : scan.edge_seen)
            seen = !lid;
        scan.marks = 2150 - static_cast<std::int32_t>(i);
        out.scans.push_back(scan);
    }

    side_figures &f = out.front;
    f.scale_across = known(0.99631, 0.00002);
    f.scale_down = known(1.00411, 0.000021);
    std::istringstream scales(value_of(first, "scale"));
    double across = 0, down = 0;
    if (scales >> across >> down) {
        f.scale_across.value = across;
        f.scale_down.value = down;
    }
    // Each scan's own scales are the pooled ones.
    for (scan_findings &scan : out.scans) {
        scan.scale_across = f.scale_across;
        scan.scale_down = f.scale_down;
    }
    f.squareness_deg = known(0.0104, 0.0016);
    if (lid) {
        f.skew_deg = unknown(no_edges);
        f.place_right_mm = unknown(no_edges);
        f.place_down_mm = unknown(no_edges);
        for (margin_interval &m : f.margins)
            m.from = m.to = unknown(no_edges);
    } else {
        f.skew_deg = known(-0.1203, 0.0019);
        f.place_right_mm = known(1.3024, 0.011);
        f.place_down_mm = known(-0.6981, 0.012);
        const double margins[edge_count][2] = {{3.712, 4.018}, {5.047, 5.122}, {3.208, 3.431}, {5.826, 6.213}};
        for (int e = 0; e < edge_count; e++) {
            f.margins[e].from = known(margins[e][0], 0.013);
            f.margins[e].to = known(margins[e][1], 0.009);
        }
    }
    f.printer.max_mm = known(0.01234, 0.0011);
    f.printer.rms_mm = known(0.00312, 0.00035);
    f.printer.max_at_column = 4900;
    f.printer.max_at_row = 200;
    // Banding: the rows' strays grow down the page.
    f.printer.rms_by_inch_mm = {0.0021, 0.0022, 0.0024, 0.0025, 0.0027, 0.0029,
                                0.0031, 0.0034, 0.0038, 0.0045, 0.0052};
    f.strays_split = inputs.size() > 1;
    if (f.strays_split) {
        f.scanner.max_mm = known(0.00456, 0.0009);
        f.scanner.rms_mm = known(0.00151, 0.0002);
        f.scanner.max_at_column = 100;
        f.scanner.max_at_row = 6500;
        f.scanner.rms_by_inch_mm = std::vector<double>(11, 0.0015);
    } else {
        f.scanner.max_mm = f.scanner.rms_mm =
            unknown("one scan cannot tell the scanner's strays from the printer's: scan the sheet again turned end "
                    "for end and give both scans");
    }

    // The back: the guide's example, the back turned 0.08 degrees
    // clockwise and 0.90 mm right of and 0.40 mm below the centre, as seen
    // on the back.
    if (!out.two_sided)
        return true;
    side_figures &b = out.back;
    b = f;
    b.scale_across = known(0.99640, 0.00002);
    b.scale_down = known(1.00400, 0.000021);
    b.skew_deg = known(-0.0797, 0.0019);
    b.place_right_mm = known(0.9011, 0.011);
    b.place_down_mm = known(0.3987, 0.012);
    front_to_back &between = out.between;
    between.scale_across_difference = known(0.00009, 0.000029);
    between.scale_down_difference = known(-0.00011, 0.000029);
    if (!right_way && !upside_down) {
        const figure no_snip = unknown("no scan of the back shows the snipped corner: snip the front's top right "
                                   "corner off, a triangle about 10 mm along each edge, and scan both sides "
                                   "against a dark backing");
        between.back_turned = between.turn_deg = no_snip;
        for (offset_figures *o : {&between.centre, &between.top_left, &between.top_right})
            o->right_mm = o->down_mm = no_snip;
        return true;
    }
    between.back_turned = known(upside_down ? 1 : 0, 0);
    between.turn_deg = known(0.2, 0.0027);
    between.centre.right_mm = known(-2.2035, 0.0156);
    between.centre.down_mm = known(1.0968, 0.017);
    between.top_left.right_mm = known(-2.6512, 0.021);
    between.top_left.down_mm = known(1.4523, 0.022);
    between.top_right.right_mm = known(-2.6488, 0.021);
    between.top_right.down_mm = known(0.7479, 0.022);
    return true;
}
