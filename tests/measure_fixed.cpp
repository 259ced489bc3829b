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
    for (std::size_t i = 0; i < inputs.size(); i++) {
        scan_findings scan;
        scan.name = inputs[i].name;
        scan.dpi_across = inputs[i].dpi_across > 0 ? inputs[i].dpi_across : 600;
        scan.dpi_down = inputs[i].dpi_down > 0 ? inputs[i].dpi_down : 600;
        scan.dpi_source = inputs[i].dpi_from_option ? "--dpi" : inputs[i].dpi_across > 0 ? "file" : "grid";
        // The second scan, the sheet turned end for end.
        scan.way_up_deg = i % 2 == 0 ? 0 : 180;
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
    return true;
}
