// The figures as one JSON object, for programs: its members are those the
// manual page describes (OUTPUT), in that order, and stay so.  A figure the
// scans cannot give is null, and front.why gives the reason under the
// figure's name.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "measure.h"

namespace {

// A figure and its uncertainty are written with the same number of decimals, so each of these
// constants serves both.
const int scale_decimals = 6;
const int degree_decimals = 4;
const int mm_decimals = 3;
// One decimal more than the other lengths in mm have.
const int stray_decimals = 4;

// Indexed by the edge's number, so the order must be that of the edges in scan_findings and
// margins. The names also appear in the reasons, as in "margins_mm.left".
const char *edge_names[edge_count] = {"left", "top", "right", "bottom"};

// Returns the text with its quotation marks around it, ready to be put in as a value or a name.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;  // UTF-8 passes through as it is
        }
    }
    return out + "\"";
}

std::string number(double value, int decimals)
{
    // JSON has no way to write an infinity or a NaN, so either becomes null.
    return std::isfinite(value) ? fixed(value, decimals) : "null";
}

std::string dpi_number(double dpi)
{
    return std::isfinite(dpi) ? plain_number(dpi) : "null";
}

// The unknown figures' reasons, in the order their names first come.
struct reasons {
    // A list rather than a map, since a map would sort the names and lose the order in which they
    // were added.
    std::vector<std::pair<std::string, std::string>> list;

    void add(const std::string &name, const figure &f)
    {
        // The stock reason also covers a figure that is marked known but is not finite, which may
        // well carry no reason of its own.
        list.emplace_back(name, f.why_not.empty() ? std::string("not given by the scans") : f.why_not);
    }
};

bool known(const figure &f)
{
    // Used here in place of the bare flag, so that a value that number would turn into null is
    // treated as unknown and gets its reason too.
    return f.known && std::isfinite(f.value);
}

// A figure's value, or null with its reason under name.
std::string value_of(const figure &f, int decimals, const std::string &name, reasons &why)
{
    if (known(f))
        return number(f.value, decimals);
    // The null and its reason are produced together here, so that a reader who meets the one can
    // look up the other by name.
    why.add(name, f);
    return "null";
}

// Uncertainties are rounded up, never made to look smaller than they are.
std::string up(double uncertainty, int decimals)
{
    // At three decimals 0.0001 becomes 0.001, where rounding to the nearest would print 0.000 and
    // claim an exact figure.
    return std::isfinite(uncertainty) ? fixed_up(uncertainty, decimals) : "null";
}

std::string uncertainty_of(const figure &f, int decimals)
{
    // No reason is added for a null here, because the figure's own value has already put one in
    // the list.
    return known(f) ? up(f.uncertainty, decimals) : "null";
}

std::string pair(const char *a, const std::string &a_value, const char *b, const std::string &b_value)
{
    // The values are pasted in as finished JSON, so a number, null or a whole object will do. The
    // names are not escaped and must need no escaping.
    return std::string("{\"") + a + "\": " + a_value + ", \"" + b + "\": " + b_value + "}";
}

const char *corner_name(page_corner corner)
{
    // The names carry their quotation marks, so that the null for no corner can be returned bare
    // by the same function.
    switch (corner) {
    case corner_top_left: return "\"top_left\"";
    case corner_top_right: return "\"top_right\"";
    case corner_bottom_right: return "\"bottom_right\"";
    case corner_bottom_left: return "\"bottom_left\"";
    case corner_none: break;
    }
    return "null";
}

// A scan's findings; of both sides, also the side it was taken for and
// where its snip is.
std::string scan_json(const scan_findings &scan, bool two_sided)
{
    std::string edges;
    // The comma goes before each member but the first, which leaves none trailing; JSON does not
    // allow one.
    for (int e = 0; e < edge_count; e++)
        edges += std::string(e == 0 ? "" : ", ") + "\"" + edge_names[e] + "\": " + (scan.edge_seen[e] ? "true" : "false");
    return "{\"name\": " + quoted(scan.name) + ", \"dpi\": " +
           pair("across", dpi_number(scan.dpi_across), "down", dpi_number(scan.dpi_down)) +
           ", \"dpi_source\": " + quoted(scan.dpi_source) + ", \"way_up_deg\": " + std::to_string(scan.way_up_deg) +
           ", \"turn_deg\": " + number(scan.turn_deg, degree_decimals) + ", \"edges_seen\": {" + edges +
           "}, \"marks\": " + std::to_string(scan.marks) +
           (two_sided ? std::string(", \"side\": ") + (scan.back ? "\"back\"" : "\"front\"") +
                            ", \"snip\": " + corner_name(scan.snip)
                      : std::string()) +
           "}";
}

// The corrections, 1 / scale each way, and the one factor, their mean, with
// their uncertainties, and whether one factor is enough by the guide's rule
// (0.15 percentage points apart or less, as a dialog shows them).
struct corrections {
    // Two finished pieces of text, as the values and their uncertainties go to different places in
    // the side's object.
    std::string json, uncertainty;
};

corrections corrections_of(const figure &across, const figure &down, reasons &why)
{
    const figure *scales[2] = {&across, &down};
    const char *names[2] = {"correction.across", "correction.down"};
    std::string values[2], uncertainties[2];
    double c[2] = {}, u[2] = {};
    for (int way = 0; way < 2; way++) {
        // A scale of zero or less has no usable reciprocal and is treated as unknown. One way may
        // fail while the other still gets its value.
        if (!known(*scales[way]) || scales[way]->value <= 0) {
            why.add(names[way], *scales[way]);
            values[way] = uncertainties[way] = "null";
            continue;
        }
        // A print that comes out at 0.98 of its size needs 1 / 0.98 = 1.020408.
        c[way] = 1 / scales[way]->value;
        // The error of 1 / s is that of s divided by s squared: with a scale of 0.98 and an
        // uncertainty of 0.001 this is 0.001 / 0.9604, written as 0.001042.
        u[way] = scales[way]->uncertainty / (scales[way]->value * scales[way]->value);
        values[way] = number(c[way], scale_decimals);
        uncertainties[way] = up(u[way], scale_decimals);
    }
    corrections out;
    if (values[0] == "null" || values[1] == "null") {
        // Stands for no measured figure; it only carries a reason into the list for the two
        // members that depend on both scales.
        figure none;
        none.why_not = "it needs both scales";
        why.add("correction.one", none);
        why.add("correction.one_enough", none);
        // The uncertainty has no one_enough, which is a yes or no and not a quantity.
        out.json = "{\"across\": " + values[0] + ", \"down\": " + values[1] + ", \"one\": null, \"one_enough\": null}";
        out.uncertainty = "{\"across\": " + uncertainties[0] + ", \"down\": " + uncertainties[1] + ", \"one\": null}";
        return out;
    }
    // Each correction is first rounded to hundredths of a percentage point, as a dialog shows it,
    // and only then compared. 1.02044 and 1.01886 become 10204 and 10189, which are 15 apart and
    // so enough, although the unrounded values differ by 0.158 points.
    const bool one_enough = std::labs(std::lround(c[0] * 10000) - std::lround(c[1] * 10000)) <= 15;
    out.json = "{\"across\": " + values[0] + ", \"down\": " + values[1] +
               ", \"one\": " + number((c[0] + c[1]) / 2, scale_decimals) +
               ", \"one_enough\": " + (one_enough ? "true" : "false") + "}";
    // The mean's uncertainty takes the two errors as independent: 0.0003 and 0.0004 give 0.0005 /
    // 2 = 0.00025.
    out.uncertainty = "{\"across\": " + uncertainties[0] + ", \"down\": " + uncertainties[1] +
                      ", \"one\": " + up(std::sqrt(u[0] * u[0] + u[1] * u[1]) / 2, scale_decimals) + "}";
    return out;
}

// The margins, each [from, to] or null, and their uncertainties likewise.
void margins_of(const side_figures &front, reasons &why, std::string &json, std::string &uncertainty)
{
    // The two objects are built side by side in one loop, so an edge that is null in the one is
    // null in the other.
    json = uncertainty = "{";
    for (int e = 0; e < edge_count; e++) {
        const margin_interval &m = front.margins[e];
        const std::string name = std::string("\"") + edge_names[e] + "\": ";
        const std::string comma = e == 0 ? "" : ", ";
        if (known(m.from) && known(m.to)) {
            json += comma + name + "[" + number(m.from.value, mm_decimals) + ", " + number(m.to.value, mm_decimals) + "]";
            uncertainty += comma + name + "[" + up(m.from.uncertainty, mm_decimals) + ", " +
                           up(m.to.uncertainty, mm_decimals) + "]";
        } else {
            // One unknown end makes the whole margin null. The reason is that of the lower end,
            // unless that end is known and the upper one is to blame.
            why.add(std::string("margins_mm.") + edge_names[e], known(m.from) ? m.to : m.from);
            json += comma + name + "null";
            uncertainty += comma + name + "null";
        }
    }
    json += "}";
    uncertainty += "}";
}

// Strays as an object, or null with the reason under name.
std::string strays_of(const strays &s, const std::string &name, reasons &why)
{
    // The largest stray and the rms are needed together; if either is unknown the whole object is
    // null, with the reason of the first that is missing.
    if (!known(s.max_mm) || !known(s.rms_mm)) {
        why.add(name, known(s.max_mm) ? s.rms_mm : s.max_mm);
        return "null";
    }
    std::string bands;
    // A value here that is not finite becomes null in its place, so the later ones keep their
    // positions. Such a null has no entry among the reasons.
    for (double rms : s.rms_by_inch_mm)
        bands += (bands.empty() ? "" : ", ") + number(rms, stray_decimals);
    return "{\"max\": " + number(s.max_mm.value, stray_decimals) + ", \"rms\": " + number(s.rms_mm.value, stray_decimals) +
           ", \"max_at\": " + pair("column", std::to_string(s.max_at_column), "row", std::to_string(s.max_at_row)) +
           ", \"rms_by_inch\": [" + bands + "]}";
}

// One side's figures, the front's or the back's, each as seen on its side.
std::string side_json(const side_figures &f, const std::string &scale_basis)
{
    // Each side has a list of its own, so the same figure's name may stand under the front's "why"
    // and the back's without a clash.
    reasons why;
    std::string out = "{\n";
    // Ends each member with a comma, which holds only because "why" is written after them all
    // without it.
    const auto member = [&out](const char *name, const std::string &value) {
        out += std::string("    \"") + name + "\": " + value + ",\n";
    };
    // Each value before the next, so that the reasons come in the members' order.
    const std::string scale_across = value_of(f.scale_across, scale_decimals, "scale.across", why);
    member("scale", pair("across", scale_across, "down", value_of(f.scale_down, scale_decimals, "scale.down", why)));
    member("scale_basis", quoted(scale_basis));
    // Called right after the scales so that its reasons follow theirs. Its uncertainty is kept for
    // the "uncertainty" object further down.
    const corrections c = corrections_of(f.scale_across, f.scale_down, why);
    member("correction", c.json);
    member("skew_deg", value_of(f.skew_deg, degree_decimals, "skew_deg", why));
    member("squareness_deg", value_of(f.squareness_deg, degree_decimals, "squareness_deg", why));
    const std::string place_right = value_of(f.place_right_mm, mm_decimals, "place_mm.right", why);
    member("place_mm", pair("right", place_right, "down", value_of(f.place_down_mm, mm_decimals, "place_mm.down", why)));
    std::string margins, margins_uncertainty;
    margins_of(f, why, margins, margins_uncertainty);
    member("margins_mm", margins);
    member("strays_mm", strays_of(f.printer, "strays_mm", why));
    if (f.strays_split) {
        member("scanner_strays_mm", strays_of(f.scanner, "scanner_strays_mm", why));
    } else {
        // A copy is made unknown by force, so that the member comes out as null whatever the
        // figure holds. A reason it already has is kept; the advice to scan again fills in only
        // when there is none.
        figure not_split = f.scanner.max_mm;
        not_split.known = false;
        if (not_split.why_not.empty())
            not_split.why_not = "one scan cannot tell the scanner's strays from the printer's: scan the sheet again "
                                "turned end for end and give both scans";
        // The same figure stands for both the largest stray and the rms. As it is unknown,
        // strays_of returns before it reads the zeros or the empty list.
        member("scanner_strays_mm", strays_of({not_split, not_split, 0, 0, {}}, "scanner_strays_mm", why));
    }
    member("uncertainty",
           "{\"scale\": " + pair("across", uncertainty_of(f.scale_across, scale_decimals), "down",
                                 uncertainty_of(f.scale_down, scale_decimals)) +
               ", \"correction\": " + c.uncertainty +
               ", \"skew_deg\": " + uncertainty_of(f.skew_deg, degree_decimals) +
               ", \"squareness_deg\": " + uncertainty_of(f.squareness_deg, degree_decimals) + ", \"place_mm\": " +
               pair("right", uncertainty_of(f.place_right_mm, mm_decimals), "down",
                    uncertainty_of(f.place_down_mm, mm_decimals)) +
               ", \"margins_mm\": " + margins_uncertainty + ", \"strays_mm\": " +
               pair("max", uncertainty_of(f.printer.max_mm, stray_decimals), "rms",
                    uncertainty_of(f.printer.rms_mm, stray_decimals)) +
               "}");
    out += "    \"why\": {";
    for (std::size_t i = 0; i < why.list.size(); i++)
        out += std::string(i == 0 ? "\n" : ",\n") + "      " + quoted(why.list[i].first) + ": " + quoted(why.list[i].second);
    // With no reasons the object closes on its own line as {}. Neither a comma nor a line break
    // follows, as the caller adds what comes next.
    out += why.list.empty() ? "}\n  }" : "\n    }\n  }";
    return out;
}

// The two sides against each other, as the manual page gives them.
std::string between_json(const front_to_back &b)
{
    reasons why;
    auto offset = [&why](const offset_figures &o, const std::string &name) {
        // Taken before the call because C++ does not fix the order in which arguments are
        // evaluated; inside pair's list, the reason for "down" might be added first.
        const std::string right = value_of(o.right_mm, mm_decimals, name + ".right", why);
        return pair("right", right, "down", value_of(o.down_mm, mm_decimals, name + ".down", why));
    };
    auto offset_uncertainty = [](const offset_figures &o) {
        return pair("right", uncertainty_of(o.right_mm, mm_decimals), "down", uncertainty_of(o.down_mm, mm_decimals));
    };
    std::string out = "{\n";
    out += "    \"centre_mm\": " + offset(b.centre, "centre_mm") + ",\n";
    // Worked out ahead of the string below for the same reason: two calls in one expression could
    // add their reasons in either order.
    const std::string top_left = offset(b.top_left, "corners_mm.top_left");
    out += "    \"corners_mm\": {\"top_left\": " + top_left +
           ", \"top_right\": " + offset(b.top_right, "corners_mm.top_right") + "},\n";
    out += "    \"turn_deg\": " + value_of(b.turn_deg, degree_decimals, "turn_deg", why) + ",\n";
    const std::string across = value_of(b.scale_across_difference, scale_decimals, "scale_difference.across", why);
    out += "    \"scale_difference\": " +
           pair("across", across, "down",
                value_of(b.scale_down_difference, scale_decimals, "scale_difference.down", why)) +
           ",\n";
    // The answer travels as a figure so that it can be unknown and carry a reason. Above 0.5 means
    // turned, and it has no entry in the uncertainties.
    std::string turned = "null";
    if (known(b.back_turned))
        turned = b.back_turned.value > 0.5 ? "true" : "false";
    else
        why.add("back_turned", b.back_turned);
    out += "    \"back_turned\": " + turned + ",\n";
    out += "    \"uncertainty\": {\"centre_mm\": " + offset_uncertainty(b.centre) +
           ", \"corners_mm\": {\"top_left\": " + offset_uncertainty(b.top_left) +
           ", \"top_right\": " + offset_uncertainty(b.top_right) +
           "}, \"turn_deg\": " + uncertainty_of(b.turn_deg, degree_decimals) + ", \"scale_difference\": " +
           pair("across", uncertainty_of(b.scale_across_difference, scale_decimals), "down",
                uncertainty_of(b.scale_down_difference, scale_decimals)) +
           "},\n";
    out += "    \"why\": {";
    for (std::size_t i = 0; i < why.list.size(); i++)
        out += std::string(i == 0 ? "\n" : ",\n") + "      " + quoted(why.list[i].first) + ": " + quoted(why.list[i].second);
    out += why.list.empty() ? "}\n  }" : "\n    }\n  }";
    return out;
}

}  // namespace

// Joins ready-made pieces into the whole object. The members have to be added in the order written
// here, since the text is only ever appended to.
std::string json_text(const survey_result &result)
{
    std::string out = "{\n  \"paper\": ";
    out += result.paper == paper_a4 ? "\"a4\"" : "\"letter\"";
    // The resolution of the first scan, which the others' is most often.
    out += ",\n  \"dpi\": ";
    // A result without scans still gives valid JSON: null here and an empty list below.
    out += result.scans.empty() ? "null"
                                : pair("across", dpi_number(result.scans[0].dpi_across), "down",
                                       dpi_number(result.scans[0].dpi_down));
    out += ",\n  \"scans\": [";
    for (std::size_t i = 0; i < result.scans.size(); i++)
        out += std::string(i == 0 ? "\n    " : ",\n    ") + scan_json(result.scans[i], result.two_sided);
    out += result.scans.empty() ? "],\n" : "\n  ],\n";
    // The scanner's own scales, in the glass's directions, where ruler
    // readings found them or --scanner-scale gave them; their uncertainty
    // where the readings found them.
    const scanner_scales &k = result.scanner;
    // The two scales are given together or not at all; one alone makes the whole member null.
    const bool scanner_known = known(k.across) && known(k.down);
    out += "  \"scanner\": " +
           (scanner_known ? pair("across", number(k.across.value, scale_decimals), "down",
                                 number(k.down.value, scale_decimals))
                          : std::string("null")) +
           ",\n";
    // Scales that did not come from ruler readings leave this null even though "scanner" above has
    // values.
    out += "  \"scanner_uncertainty\": " +
           (scanner_known && result.scale_basis == "ruler"
                ? pair("across", up(k.across.uncertainty, scale_decimals), "down", up(k.down.uncertainty, scale_decimals))
                : std::string("null")) +
           ",\n";
    out += "  \"front\": " + side_json(result.front, result.scale_basis);
    // The back and the two sides against each other, where a scan shows
    // the back.
    if (result.two_sided) {
        // The back's basis is written as "scan" whatever the front's is, so ruler readings show in
        // the front's scale_basis alone.
        out += ",\n  \"back\": " + side_json(result.back, "scan");
        out += ",\n  \"front_to_back\": " + between_json(result.between);
    }
    // The two members above bring their own leading commas, so this ending fits whether or not
    // they were added.
    out += "\n}\n";
    return out;
}
