// The report for a person: a screen, in the measuring guide's words and
// conventions (docs/measuring.md), each figure with its uncertainty or the
// reason it is not known.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "measure.h"

namespace {

// Decimals of each kind of figure: a little finer than what the survey can
// tell on a good scan, and no finer.
const int scale_decimals = 6;
// Two decimals match the hundredths of a percent that add_scale rounds to, so a printed correction
// is exactly the number its one-factor rule compares.
const int percent_decimals = 2;  // as print dialogs take them
const int degree_decimals = 3;
const int mm_decimals = 2;
// Also the measure of whether two figures differ at all: add_bands lists nothing when its least
// and greatest rms read the same at this many decimals.
const int stray_decimals = 4;

// The guide's rule: corrections at most 0.15 percentage points apart can
// share one factor, which leaves each way off by 0.2 mm over a page.
const int one_factor_most_apart_hundredths = 15;

// Indexed by edge number in edges_words and add_margins, so the order here must follow the order
// in which the survey numbers its edges.
const char *edge_names[edge_count] = {"left", "top", "right", "bottom"};

// The report's text, and the reasons it has given: one figure's reason is
// often another's (no edges, no figures that need them), and is given once.
struct report {
    std::string text;
    // Kept for the whole report, front and back alike, so a reason first given for the front is
    // "as above" when the back has the same one. Parts must therefore be added in the order they
    // are read.
    std::vector<std::string> reasons;
};

// Each line's label stands in a column of its own, the text beside it.
void add_line(report &out, const std::string &label, const std::string &text)
{
    // The text starts at column 12: "Scale" is followed by seven spaces, and an empty label gives
    // twelve, which makes a continuation line. A label of 12 characters or more would still be
    // kept apart from its text by one space.
    out.text += label;
    out.text.append(label.size() < 12 ? 12 - label.size() : 1, ' ');
    out.text += text;
    out.text += '\n';
}

std::string plus_minus(const figure &f, int decimals)
{
    return " +/- " + fixed_up(f.uncertainty, decimals);
}

// Besides returning the words, this records the reason in out, so a call whose words are then not
// printed would leave a later "as above" pointing at nothing.
std::string not_known(report &out, const figure &f)
{
    if (f.why_not.empty())
        return "not known";
    // The whole text of the reason is compared, so two reasons that differ in one word are both
    // given in full.
    if (std::find(out.reasons.begin(), out.reasons.end(), f.why_not) != out.reasons.end())
        return "not known: as above";
    out.reasons.push_back(f.why_not);
    return "not known: " + f.why_not;
}

// An angle, anticlockwise as plus, in the guide's words.
std::string turn_words(double degrees)
{
    // The size goes without its sign, as the direction is told in words.
    const std::string size = fixed(std::fabs(degrees), degree_decimals);
    // The test for zero is on the text as shown, not on the value: -0.0004 shows as 0.000, and
    // naming a direction beside it would claim a turn that the figure does not show.
    if (fixed(degrees, degree_decimals) == fixed(0, degree_decimals))
        return size + " degrees";
    return size + (degrees > 0 ? " degrees anticlockwise" : " degrees clockwise");
}

// A distance along one way, in mm, named by its direction.
std::string mm_words(const figure &f, const char *plus, const char *minus)
{
    // What rounds to nothing takes the plus word: -0.004 gives "0.00 mm right", while -0.006 gives
    // "0.01 mm left". The sign is carried by the word alone, hence the absolute value below.
    const bool minus_way = f.value < 0 && fixed(f.value, mm_decimals) != fixed(0, mm_decimals);
    return fixed(std::fabs(f.value), mm_decimals) + " mm " + (minus_way ? minus : plus) + plus_minus(f, mm_decimals);
}

std::string dpi_words(const scan_findings &scan)
{
    // Across and down are compared as they would be printed, so 600 and 600.001 count as one
    // resolution and not as "600 x 600".
    std::string text = plain_number(scan.dpi_across);
    if (plain_number(scan.dpi_down) != text)
        text += " x " + plain_number(scan.dpi_down) + " dpi, across x down";
    else
        text += " dpi";
    if (scan.dpi_source == "file")
        return text + ", from the file";
    if (scan.dpi_source == "--dpi")
        return text + ", from --dpi";
    if (scan.dpi_source == "grid")
        return text + ", from the grid, as the file states none";
    // A source without words of its own above is named as the survey gives it.
    return text + ", from " + scan.dpi_source;
}

std::string way_up_words(const scan_findings &scan)
{
    std::string text;
    // The quarter turns follow the same sense as turn_words, anticlockwise as plus: a page turned
    // 90 degrees anticlockwise has its top to the left. What is left over beyond the quarter turn
    // is told separately, from turn_deg.
    switch (scan.way_up_deg) {
    case 0: text = "the page's top up"; break;
    case 90: text = "the page's top to the left"; break;
    case 180: text = "the page's top down"; break;
    case 270: text = "the page's top to the right"; break;
    default: text = "the page's top turned " + std::to_string(scan.way_up_deg) + " degrees"; break;
    }
    if (fixed(scan.turn_deg, degree_decimals) == fixed(0, degree_decimals))
        return text + ", square on the glass";
    return text + ", turned " + turn_words(scan.turn_deg) + " on the glass";
}

std::string edges_words(const scan_findings &scan)
{
    // Stays empty when no edge was seen, which the return below turns into "none", so the line
    // never ends in a bare colon.
    std::string seen;
    for (int e = 0; e < edge_count; e++)
        if (scan.edge_seen[e])
            seen += std::string(seen.empty() ? "" : ", ") + edge_names[e];
    return "edges seen: " + (seen.empty() ? std::string("none") : seen) + "; " + std::to_string(scan.marks) +
           " marks found";
}

const char *corner_words(page_corner corner)
{
    // There is no default case, so a compiler that warns of unhandled enumerators can point here
    // when a corner is added. side_words deals with corner_none and the bottom left before it
    // calls this.
    switch (corner) {
    case corner_top_left: return "top left";
    case corner_top_right: return "top right";
    case corner_bottom_right: return "bottom right";
    case corner_bottom_left: return "bottom left";
    case corner_none: break;
    }
    return "nowhere";
}

// Which side a scan was taken for, and why.
std::string side_words(const scan_findings &scan)
{
    const std::string side = scan.back ? "the back" : "the front";
    // Tested before the snip, so that a side worked out from another scan is explained by that
    // scan and not reported as merely given.
    if (scan.side_from_whole_corner)
        return side + ": another scan shows the snip, and this one shows whole the corner where " +
               (scan.back ? "the front's" : "the back's") + " would be";
    if (scan.snip == corner_none)
        return side + (scan.back ? ", as given after --back: no snipped corner shows"
                                 : ", as given: no snipped corner shows");
    // A snip at the front's top right appears at the top left of the back, or at its bottom right
    // when the back is printed upside down. The bottom left fits neither side, so the snip decides
    // nothing and the side stays as it was given.
    if (scan.snip == corner_bottom_left)
        return side + ", as given: the corner snipped off is at the page's bottom left, where no side of a sheet "
                      "snipped at the front's top right shows it";
    return side + ", by the snipped corner at the page's " + corner_words(scan.snip);
}

void add_scans(report &out, const survey_result &result)
{
    // Scans are numbered from 1 in the order of result.scans.
    for (std::size_t i = 0; i < result.scans.size(); i++) {
        const scan_findings &scan = result.scans[i];
        add_line(out, "Scan " + std::to_string(i + 1), printable(scan.name) + ": " + dpi_words(scan));
        add_line(out, "", way_up_words(scan));
        add_line(out, "", edges_words(scan));
        // For one side with no snip in sight the line would say nothing new, so it is left out.
        // With two sides each scan gets it, as a scan taken for the wrong side would spoil the
        // comparison.
        if (result.two_sided || scan.snip != corner_none)
            add_line(out, "", side_words(scan));
    }
}

// The resolution the scanner's scales hold at: the scans'.
std::string resolution_words(const survey_result &result)
{
    std::string text;
    for (const scan_findings &scan : result.scans) {
        std::string one = plain_number(scan.dpi_across);
        if (plain_number(scan.dpi_down) != one)
            one += " x " + plain_number(scan.dpi_down);
        // One differing scan is enough to give up naming a number: with 600 and then 300 the
        // general words are returned at once. An empty text means that this is the first scan.
        if (!text.empty() && one != text)
            return "at the scans' resolutions";
        text = one;
    }
    // The text is empty here when there are no scans at all.
    return text.empty() ? "at the scans' resolution" : "at " + text + " dpi";
}

// Where the scale comes from, and the scanner's own scales where they are
// known: a scan alone measures the printer times the scanner.
void add_scale_basis(report &out, const survey_result &result)
{
    const scanner_scales &k = result.scanner;
    // The basis is a plain string: "ruler" and "scanner" are matched here, and anything else falls
    // to the last branch, where the scanner is taken as exact. A new basis needs a branch of its
    // own, or it would be described as that.
    if (result.scale_basis == "ruler") {
        const auto reading = [](const char *lines, const ruler_reading &r) {
            return std::string(lines) + " " + std::to_string(r.from) + " to " + std::to_string(r.to) + " read " +
                   plain_number(r.mm) + " mm";
        };
        add_line(out, "", "the printer's own, from the ruler: " + reading("columns", result.ruler_across) + ",");
        add_line(out, "", reading("rows", result.ruler_down) + ", each within " + plain_number(ruler_bound_mm) +
                              " mm");
        // Both scales are needed for what follows. Returning here keeps the advice below from
        // offering a --scanner-scale value made from an unknown figure; the reason shown is that
        // of the first unknown scale.
        if (!k.across.known || !k.down.known) {
            add_line(out, "Scanner", not_known(out, k.across.known ? k.down : k.across));
            return;
        }
        add_line(out, "Scanner",
                 "across " + fixed(k.across.value, scale_decimals) + plus_minus(k.across, scale_decimals) + ", down " +
                     fixed(k.down.value, scale_decimals) + plus_minus(k.down, scale_decimals));
        add_line(out, "", "its own, along its sensor and its carriage " + resolution_words(result) +
                              ": keep them with");
        add_line(out, "", "the printer's record, and give them next time as");
        // Written as the option is to be typed, across before down with a comma and no space. The
        // uncertainties cannot go along, which is why the "scanner" branch says that its own leave
        // them out.
        add_line(out, "", "--scanner-scale " + fixed(k.across.value, scale_decimals) + "," +
                              fixed(k.down.value, scale_decimals));
    } else if (result.scale_basis == "scanner") {
        add_line(out, "", "the printer's own: the scanner's scales given divided out; the");
        add_line(out, "", "uncertainty leaves out theirs, from the ruler readings that found them");
        // No plus_minus here: the scales came as bare numbers from the option, with no uncertainty
        // to show.
        add_line(out, "Scanner", "across " + fixed(k.across.value, scale_decimals) + ", down " +
                                     fixed(k.down.value, scale_decimals) + ", as given, " +
                                     resolution_words(result));
    } else {
        add_line(out, "", "the scanner taken as exact: a scan measures the printer times the scanner;");
        add_line(out, "", "one ruler reading each way, --ruler-across and --ruler-down, separates them");
    }
}

// One side's scale and corrections.  The basis is told with the front's;
// the back's is the scanner's scales divided out where they are known
// (the ruler readings are the front's), else the scan's.
void add_scale(report &out, const side_figures &front, const survey_result &result, bool is_front)
{
    // Takes out by reference because an unknown scale records its reason there through not_known.
    const auto one_way = [&out](const char *way, const figure &scale) {
        return std::string(way) + " " +
               (scale.known ? fixed(scale.value, scale_decimals) + plus_minus(scale, scale_decimals) : not_known(out, scale));
    };
    add_line(out, "Scale", one_way("across", front.scale_across) + ", " + one_way("down", front.scale_down));
    if (is_front)
        add_scale_basis(out, result);
    else if (result.scale_basis == "scan")
        add_line(out, "", "the scanner taken as exact: a scan measures the printer times the scanner");
    else if (result.scanner.across.known && result.scanner.down.known)
        add_line(out, "", "the printer's own, the scanner's scales divided out as for the front");
    else
        add_line(out, "", "the scanner taken as exact: the ruler readings are the front's");

    // The corrections as a print dialog takes them, in hundredths of a
    // percent, which is also what the guide's rule compares.
    std::string corrections;
    // An unknown way leaves its entry at 0, which is no correction; the return after "One factor"
    // keeps it from being compared.
    long hundredths[2] = {};
    const figure *scales[2] = {&front.scale_across, &front.scale_down};
    for (int way = 0; way < 2; way++) {
        corrections += way == 0 ? "across " : ", down ";
        if (scales[way]->known) {
            // The correction is the inverse of the scale: a print at 0.995 of its size needs 10000
            // / 0.995 = 10050.25, rounded to 10050 and shown as 100.50 %.
            hundredths[way] = std::lround(10000 / scales[way]->value);
            corrections += fixed(static_cast<double>(hundredths[way]) / 100, percent_decimals) + " %";
        } else {
            corrections += "not known";
        }
    }
    add_line(out, "Correction", corrections + ", for a print dialog");
    if (!front.scale_across.known || !front.scale_down.known) {
        // No reason is repeated here, as the "Scale" line has already given it for the scale that
        // is missing.
        add_line(out, "One factor", "not known: it needs both scales");
        return;
    }
    // Taken between the rounded whole numbers, so the verdict agrees with the corrections as
    // printed. Scales 0.995 and 0.9935 give 10050 and 10065, 15 apart, which is enough; a
    // difference of fractions could land just above 0.15 and contradict the line.
    const long apart = std::labs(hundredths[0] - hundredths[1]);
    // The mean is taken from the unrounded corrections, so rounding happens once: 10050.25 and
    // 10065.43 over 200 give 100.58 %. Dividing by 200 does both the halving and the step from
    // hundredths to percent.
    const std::string mean = fixed((10000 / front.scale_across.value + 10000 / front.scale_down.value) / 200,
                                   percent_decimals);
    const std::string apart_words = fixed(static_cast<double>(apart) / 100, percent_decimals) + " points apart";
    if (apart <= one_factor_most_apart_hundredths)
        add_line(out, "One factor", mean + " %, their mean, is enough: they are " + apart_words + ", 0.15 or less");
    else
        add_line(out, "One factor",
                 mean + " %, their mean, is not enough: they are " + apart_words + ", more than 0.15");
}

void add_angles(report &out, const side_figures &front)
{
    if (front.skew_deg.known)
        add_line(out, "Skew", turn_words(front.skew_deg.value) + plus_minus(front.skew_deg, degree_decimals));
    else
        add_line(out, "Skew", not_known(out, front.skew_deg));
    // Zero gets a sentence of its own, judged on the text as shown, because "0.000 degrees of
    // square" would not read as being square.
    const figure &square = front.squareness_deg;
    if (!square.known)
        add_line(out, "Squareness", not_known(out, square));
    else if (fixed(square.value, degree_decimals) == fixed(0, degree_decimals))
        add_line(out, "Squareness", "the rows square to the columns" + plus_minus(square, degree_decimals));
    else
        add_line(out, "Squareness",
                 "the rows " + turn_words(square.value) + " of square to the columns" + plus_minus(square, degree_decimals));
}

void add_place(report &out, const side_figures &front)
{
    const figure &right = front.place_right_mm, &down = front.place_down_mm;
    if (right.known && down.known) {
        add_line(out, "Place", mm_words(right, "right", "left") + ", " + mm_words(down, "down", "up"));
    } else if (!right.known && !down.known && right.why_not == down.why_not) {
        // One reason for both ways is told once and without naming a way, in place of a second
        // line saying "as above".
        add_line(out, "Place", not_known(out, right));
    } else {
        // Across and down take a line each here, so that a known distance is still given when the
        // other is missing.
        add_line(out, "Place", right.known ? mm_words(right, "right", "left") : "across " + not_known(out, right));
        add_line(out, "", down.known ? mm_words(down, "down", "up") : "down " + not_known(out, down));
    }
}

// The known margins two to a line, then the unknown ones, those with the
// same reason together.
void add_margins(report &out, const side_figures &front)
{
    std::vector<std::string> lines;
    // The pointers lead into front.margins, which outlives this function, so they hold after the
    // loop. The reasons are put into words only later, when the lines are made, so "as above"
    // follows the printed order.
    std::vector<std::pair<std::string, const figure *>> unknown;  // edges, and the figure with the reason
    std::string pair;
    for (int e = 0; e < edge_count; e++) {
        const margin_interval &m = front.margins[e];
        if (!m.from.known || !m.to.known) {
            // When both ends are unknown, the reason of the near end, from, stands for the margin.
            const figure *why = m.from.known ? &m.to : &m.from;
            // Compared with the last group alone: if left and right share a reason but top has
            // another, right starts a third group, and not_known shortens its repeated reason to
            // "as above".
            if (!unknown.empty() && unknown.back().second->why_not == why->why_not)
                unknown.back().first += std::string(", ") + edge_names[e];
            else
                unknown.emplace_back(edge_names[e], why);
            continue;
        }
        // One uncertainty stands for both ends of the interval, so it has to be the larger.
        const figure &wider = m.from.uncertainty > m.to.uncertainty ? m.from : m.to;
        const std::string margin = std::string(edge_names[e]) + " " + fixed(m.from.value, mm_decimals) + " to " +
                                   fixed(m.to.value, mm_decimals) + " mm" + plus_minus(wider, mm_decimals);
        // Holds a margin that waits for its partner. With three known margins, two share the first
        // line and the third is added after the loop.
        if (pair.empty()) {
            pair = margin;
        } else {
            lines.push_back(pair + ", " + margin);
            pair.clear();
        }
    }
    if (!pair.empty())
        lines.push_back(pair);
    // No known margin and a single group means that the one reason covers every edge, so listing
    // their names would add nothing.
    const bool all_unknown = lines.empty() && unknown.size() == 1;
    for (const auto &edges : unknown)
        lines.push_back((all_unknown ? "" : edges.first + " ") + not_known(out, *edges.second));
    for (std::size_t i = 0; i < lines.size(); i++)
        add_line(out, i == 0 ? "Margins" : "", lines[i]);
}

// The caller must have checked that both figures are known, as add_strays does; nothing here looks
// at the reasons. The uncertainty shown belongs to the rms, and the largest is given with its
// place instead.
std::string stray_words(const strays &s)
{
    return "largest " + fixed(s.max_mm.value, stray_decimals) + " mm, at column " + std::to_string(s.max_at_column) +
           ", row " + std::to_string(s.max_at_row) + "; rms " + fixed(s.rms_mm.value, stray_decimals) + " mm" +
           plus_minus(s.rms_mm, stray_decimals);
}

// Banding down the page shows as bands of rows whose strays differ: they
// are listed where the bands differ by more than half the rms, and by more
// than the report shows.
void add_bands(report &out, const strays &s)
{
    if (s.rms_by_inch_mm.empty())
        return;
    // Starts from the first entry and not from 0, which would always be the least and make even
    // bands look different.
    double least = s.rms_by_inch_mm[0], most = least;
    for (double rms : s.rms_by_inch_mm) {
        least = std::fmin(least, rms);
        most = std::fmax(most, rms);
    }
    // With an rms of 0.02, bands from 0.015 to 0.024 differ by 0.009, not more than 0.01, and stay
    // unlisted; bands from 0.015 to 0.03 are listed.
    if (most - least <= s.rms_mm.value / 2 || fixed(most, stray_decimals) == fixed(least, stray_decimals))
        return;
    add_line(out, "", "rms by inch of rows, from the top, in mm:");
    std::string numbers;
    for (std::size_t i = 0; i < s.rms_by_inch_mm.size(); i++) {
        numbers += (numbers.empty() ? "" : " ") + fixed(s.rms_by_inch_mm[i], stray_decimals);
        // Eight numbers to a line. Eleven bands give lines of eight and three; with exactly eight,
        // both conditions hold at the same step and no empty line follows.
        if (i % 8 == 7 || i + 1 == s.rms_by_inch_mm.size()) {
            add_line(out, "", numbers);
            numbers.clear();
        }
    }
}

void add_strays(report &out, const side_figures &front)
{
    if (!front.printer.max_mm.known || !front.printer.rms_mm.known) {
        add_line(out, "Strays", not_known(out, front.printer.max_mm.known ? front.printer.rms_mm : front.printer.max_mm));
        return;
    }
    // Where the strays could not be divided between printer and scanner, they are all in
    // front.printer, and the line names no owner for them.
    if (!front.strays_split) {
        add_line(out, "Strays", stray_words(front.printer));
        add_bands(out, front.printer);
        return;
    }
    add_line(out, "Strays", "the printer's: " + stray_words(front.printer));
    add_bands(out, front.printer);
    // An unknown scanner part is left out without a word, as the printer's strays above are
    // complete without it.
    if (front.scanner.max_mm.known && front.scanner.rms_mm.known) {
        add_line(out, "", "the scanner's own: " + stray_words(front.scanner));
        add_bands(out, front.scanner);
    }
}

// Serves both sides with the same out. The order of the calls is the order of reading, which the
// "as above" of not_known relies on.
void add_side(report &out, const side_figures &side, const survey_result &result, bool is_front)
{
    add_scale(out, side, result, is_front);
    add_angles(out, side);
    add_place(out, side);
    add_margins(out, side);
    add_strays(out, side);
}

// How the back stands against the front, in the measuring guide's words,
// and what to do where it stands upside down.
void add_way_round(report &out, const figure &turned)
{
    if (!turned.known) {
        add_line(out, "Way round", not_known(out, turned));
        return;
    }
    // The figure stands for a yes or no, so it is split half way: below 0.5 the back is the right
    // way up, otherwise it is turned half round.
    if (turned.value < 0.5) {
        add_line(out, "Way round", "the back stands the right way up against the front, as a flip on the long "
                                   "edge puts it");
        return;
    }
    add_line(out, "Way round", "the back stands upside down against the front: it is the page turned half round");
    add_line(out, "", "- on a printer that prints one side only, the sheet went in for the back with the other");
    add_line(out, "", "  edge first: next time put it in for page 2 end for end from this time, the edge that");
    add_line(out, "", "  went in last this time going in first, as it did for page 1;");
    add_line(out, "", "- on a printer that prints both sides, it flipped the sheet on the short edge: set the");
    add_line(out, "", "  print dialog's two-sided option to flip on the long edge.");
    add_line(out, "", "The figures below pair each of the front's points with the back's point that lies there");
    add_line(out, "", "on a sheet put back so.");
}

// An offset as the guide reads it: right or left, down or up, from the
// front's line to the back's.
std::string offset_words(report &out, const offset_figures &o)
{
    // An offset needs both distances, so one missing makes the whole unknown, with the reason
    // taken from the one that is missing.
    if (!o.right_mm.known || !o.down_mm.known)
        return not_known(out, o.right_mm.known ? o.down_mm : o.right_mm);
    return mm_words(o.right_mm, "right", "left") + ", " + mm_words(o.down_mm, "down", "up");
}

std::string scale_difference_words(report &out, const figure &d, const char *way)
{
    if (!d.known)
        return std::string(way) + " " + not_known(out, d);
    // The difference is the back's scale less the front's. At six decimals 0.0000004 shows as
    // 0.000000 and is called alike, while -0.00012 becomes "the back's 0.000120 smaller".
    const std::string size = fixed(std::fabs(d.value), scale_decimals);
    if (size == fixed(0, scale_decimals))
        return std::string(way) + " alike" + plus_minus(d, scale_decimals);
    return std::string(way) + " the back's " + size + (d.value > 0 ? " larger" : " smaller") +
           plus_minus(d, scale_decimals);
}

// Which side is off: the corner offsets tell how the sides differ, each
// side's own figures which of them is further from a perfect printer's.
void add_which_side(report &out, const side_figures &front, const side_figures &back)
{
    // Each comparison is added if both sides have its figures, so the list can be empty, and then
    // no "Which side" line is written.
    std::vector<std::string> parts;
    // Where the two differ by less than their uncertainties, neither is
    // further off.
    const auto within = [](double f, double b, double uf, double ub) { return std::fabs(f - b) <= std::hypot(uf, ub); };
    if (front.skew_deg.known && back.skew_deg.known) {
        // Sizes are compared without direction: skews of 0.05 and -0.05 degrees are equally far
        // from straight and count as alike, although the sides are 0.1 degrees apart. That
        // difference is told by "Turn".
        const double f = std::fabs(front.skew_deg.value), b = std::fabs(back.skew_deg.value);
        const std::string sizes = fixed(std::max(f, b), degree_decimals) + " degrees against " +
                                  fixed(std::min(f, b), degree_decimals);
        if (within(f, b, front.skew_deg.uncertainty, back.skew_deg.uncertainty))
            parts.push_back("the two sides are turned on their sheet alike, " + sizes);
        else
            parts.push_back(std::string(f > b ? "the front" : "the back") + " is turned more on its sheet, " + sizes);
    }
    if (front.place_right_mm.known && front.place_down_mm.known && back.place_right_mm.known &&
        back.place_down_mm.known) {
        // The straight distance from the centre, so 3 mm right and 4 mm down count as 5 mm off.
        const double f = std::hypot(front.place_right_mm.value, front.place_down_mm.value);
        const double b = std::hypot(back.place_right_mm.value, back.place_down_mm.value);
        const std::string sizes = fixed(std::max(f, b), mm_decimals) + " mm against " + fixed(std::min(f, b), mm_decimals);
        if (within(f, b, front.place_right_mm.uncertainty, back.place_right_mm.uncertainty))
            parts.push_back("the two sides lie alike off the sheet's centre, " + sizes);
        else
            parts.push_back(std::string(f > b ? "the front" : "the back") + " lies further off the sheet's centre, " +
                            sizes);
    }
    const figure *scales[2][2] = {{&front.scale_across, &front.scale_down}, {&back.scale_across, &back.scale_down}};
    const char *ways[2] = {"across", "down"};
    for (int way = 0; way < 2; way++)
        if (scales[0][way]->known && scales[1][way]->known) {
            // What counts is the distance from 1, a perfect printer's scale: 0.998 and 1.002 are
            // both 0.002 off and so alike.
            const double f = std::fabs(scales[0][way]->value - 1), b = std::fabs(scales[1][way]->value - 1);
            if (within(f, b, scales[0][way]->uncertainty, scales[1][way]->uncertainty))
                parts.push_back(std::string("the two sides' scales ") + ways[way] + " are alike off 1");
            else
                parts.push_back(std::string(f > b ? "the front's" : "the back's") + " scale " + ways[way] +
                                " is further from 1");
        }
    // The parts read as one sentence over several lines, so each but the last ends in a semicolon.
    for (std::size_t i = 0; i < parts.size(); i++)
        add_line(out, i == 0 ? "Which side" : "", parts[i] + (i + 1 < parts.size() ? ";" : ""));
}

// Whether, with the scanner taken as exact, a scan of the front and one of
// the back lay a quarter turn apart on the glass: the page's across then
// lies along the sensor in one and along the carriage in the other, and
// a scanner's two scales pass for a difference between the sides.
bool sides_lay_across_each_other(const survey_result &result)
{
    // With both scanner scales known they have been divided out of both sides, so how the sheets
    // lay no longer matters.
    if (result.scanner.across.known && result.scanner.down.known)
        return false;
    bool on_side[2][2] = {};  // [back][on its side]
    // Half turns leave the page's across along the same axis of the glass, so 0 and 180 give index
    // 0, and 90 and 270 give 1. The index counts on way_up_deg not being negative.
    for (const scan_findings &scan : result.scans)
        on_side[scan.back ? 1 : 0][(scan.way_up_deg / 90) % 2] = true;
    // One such pair is enough, even if other scans of the two sides lay alike.
    return (on_side[0][0] && on_side[1][1]) || (on_side[0][1] && on_side[1][0]);
}

void add_between(report &out, const survey_result &result)
{
    const front_to_back &b = result.between;
    add_line(out, "Both sides", "the back against the front, seen from the front:");
    // Must come before the offsets: for a back upside down it explains which points "the figures
    // below" pair.
    add_way_round(out, b.back_turned);
    add_line(out, "Offset", "at the centre " + offset_words(out, b.centre));
    add_line(out, "", "at the top left " + offset_words(out, b.top_left));
    add_line(out, "", "at the top right " + offset_words(out, b.top_right));
    if (b.turn_deg.known)
        add_line(out, "Turn", "the back's lines " + turn_words(b.turn_deg.value) + " against the front's" +
                                  plus_minus(b.turn_deg, degree_decimals));
    else
        add_line(out, "Turn", not_known(out, b.turn_deg));
    add_line(out, "Scales", scale_difference_words(out, b.scale_across_difference, "across") + ", " +
                                scale_difference_words(out, b.scale_down_difference, "down"));
    // Has to follow the "Scales" line directly, as its words "these take in" refer to that line.
    if (sides_lay_across_each_other(result)) {
        add_line(out, "", "the sides lay a quarter turn apart on the glass, so these take in the scanner's own");
        add_line(out, "", "across and down scales, and the offsets at the corners with them: lay both sides the");
        add_line(out, "", "same way up, or give the scanner's scales (--scanner-scale, or the ruler readings)");
    }
    add_which_side(out, result.front, result.back);
}

}  // namespace

std::string fixed(double value, int decimals)
{
    char text[64];
    // The decimal point comes from the C locale, which is "." unless a program sets another;
    // plain_number and the test below look for that character. The buffer bounds the length, so a
    // huge value would be cut short and not overrun it.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown = text;
    // Nothing but a minus, zeros and a point means that the value rounded to zero: "-0.00" loses
    // its sign and "-0.01" keeps it. The comparisons with fixed(0, ...) elsewhere depend on this,
    // as "-0.000" would not equal "0.000".
    if (shown[0] == '-' && shown.find_first_not_of("-0.") == std::string::npos)
        shown.erase(0, 1);
    return shown;
}

std::string fixed_up(double value, int decimals)
{
    // Scales the value so that the last decimal shown becomes the unit: 0.0012 at two decimals is
    // 0.12, raised to 1 and shown as 0.01. Without the hair taken off below, a product a rounding
    // error above 20 would be raised to 21.
    const double unit = std::pow(10.0, decimals);
    // Less a hair, so that 0.00002 at 6 decimals stays 0.000020.
    return fixed(std::ceil(value * unit * (1 - 1e-9)) / unit, decimals);
}

std::string plain_number(double value)
{
    std::string text = fixed(value, 2);
    // Zeros are removed only after a point, so "600.00" becomes "600." and then "600" and never
    // "6"; "599.50" becomes "599.5".
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string report_text(const survey_result &result)
{
    // One report gathers both sides, so reasons given for the front are already known when the
    // back and the comparison are written.
    report out;
    add_line(out, "Paper", result.paper == paper_a4 ? "A4" : "Letter");
    add_scans(out, result);
    if (result.two_sided)
        add_line(out, "Front", "the front's own figures:");
    add_side(out, result.front, result, true);
    if (result.two_sided) {
        add_line(out, "Back", "the back's own figures, as seen on the back:");
        add_side(out, result.back, result, false);
        // Comes last, as it weighs the two sides' own figures, which the reader has seen by then,
        // and needs both to have been surveyed.
        add_between(out, result);
    }
    return out.text;
}
