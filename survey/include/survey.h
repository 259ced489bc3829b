// Surveying scans of a printed grid: finding the sheet, the page and every
// mark of the grid in each scan, fitting them, and the figures a ruler
// would give, each with its uncertainty.  The page's geometry is the
// generator's own (patterns.h, page_canvas.h).
#ifndef GRIDLEAF_SURVEY_H
#define GRIDLEAF_SURVEY_H

#include <cstdint>
#include <string>
#include <vector>

#include "scans.h"

// A figure that the scans may not give.  An unknown one says why, and how
// to get it, in one sentence.
struct figure {
    bool known = false;
    double value = 0;
    double uncertainty = 0;  // one standard uncertainty, in the figure's unit
    std::string why_not;
};

// The sheet's edges, in the guide's order.
enum sheet_edge { edge_left, edge_top, edge_right, edge_bottom, edge_count };

// How far from an edge the printer cannot print, in mm from the sheet's
// edge: at least from, at most to.
struct margin_interval {
    figure from;
    figure to;
};

// Where the marks stray from the fitted uniform scale.
struct strays {
    figure max_mm;
    figure rms_mm;
    // The grid crossing, in page pixels, where the largest stray is.
    std::int32_t max_at_column = 0;
    std::int32_t max_at_row = 0;
    // The rms stray of each band of rows an inch tall, from the top: banding
    // down the page shows here as strays that change with the row.
    std::vector<double> rms_by_inch_mm;
};

// One side's figures, as seen on that side, angles anticlockwise as plus.
struct side_figures {
    figure scale_across;     // the page's size on paper over its true size
    figure scale_down;
    figure skew_deg;         // the columns' turn against the sheet's side edges
    figure squareness_deg;   // the rows' turn less the columns'
    figure place_right_mm;   // the target's offset from the sheet's centre
    figure place_down_mm;
    margin_interval margins[edge_count];
    strays printer;          // the printer's, or the printer's times the scanner's
    strays scanner;          // the scanner's own, split off where two scans allow
    bool strays_split = false;
};

// The sheet's corners, as the page in a scan shows them.
enum page_corner { corner_none = -1, corner_top_left, corner_top_right, corner_bottom_right, corner_bottom_left };

// A point, or a step, in a scan's pixels: x right, y down; pixel (i, j)
// covers i to i + 1 and j to j + 1.
struct scan_xy {
    double x = 0;
    double y = 0;
};

// Where a sheet edge is known from: the scan itself, another scan of the
// same side (through both fitted maps), or nowhere.
enum class edge_source { none, this_scan, other_scan };

// A sheet edge as a line in scan pixels: the points p with
// normal . p = offset, the normal a unit vector pointing out of the sheet.
struct scan_edge {
    edge_source source = edge_source::none;
    scan_xy normal;
    double offset = 0;
};

// A grid crossing and how far its marks lie from where the fitted map puts
// them, in page pixels along the page's rows and columns.
struct crossing_stray {
    std::int32_t column_px = 0;  // the crossing's page pixel: its column line
    std::int32_t row_px = 0;     // and its row line
    double across_px = 0;
    double down_px = 0;
};

// How the page lies in one scan, for a picture of it: the fitted
// page-to-scan map, the sheet's edges and the strays at the crossings.
struct scan_geometry {
    bool fitted = false;
    std::int32_t page_width_px = 0;  // the page, 600 pixels an inch
    std::int32_t page_height_px = 0;
    // Page point (u, v) lies at origin + u * across + v * down.
    scan_xy origin;
    scan_xy across;
    scan_xy down;
    scan_edge edges[edge_count];
    std::vector<crossing_stray> strays;  // where measured both ways
    double mm_per_page_px = 0;  // a stray's page pixels as mm on the sheet
};

// What was found in one scan, for the report.
struct scan_findings {
    std::string name;
    double dpi_across = 0;       // the resolution used
    double dpi_down = 0;
    std::string dpi_source;      // "file", "--dpi" or "grid"
    int way_up_deg = 0;          // the page's top: 0 up, 90 left, 180 down, 270 right
    double turn_deg = 0;         // the sheet's turn on the glass, anticlockwise as plus
    bool edge_seen[edge_count] = {};
    std::int32_t marks = 0;      // grid crossings found and fitted
    // This scan's own scales, the printer's times the scanner's, before the
    // scans are pooled: a sheet that lies on its side has the page's across
    // along the carriage, so each scan's are kept apart.
    figure scale_across;
    figure scale_down;
    scan_geometry geometry;
    // The corner found snipped off, where the scan shows one corner cut;
    // and the side the scan was taken for: the snip's, else as it was given.
    page_corner snip = corner_none;
    bool back = false;
    // Without a snip of its own: taken for its side as another scan shows
    // the snip, and this one shows whole the corner where the other side's
    // would be.
    bool side_from_whole_corner = false;
};

enum paper_kind { paper_letter, paper_a4 };

// Where the back's page point lies from the front's point it pairs with,
// seen from the front, in mm: plus right and down.
struct offset_figures {
    figure right_mm;
    figure down_mm;
};

// The two sides of a sheet against each other, seen from the front.  The
// front's page point (u, v) pairs with the back's (W - u, v), where a flip
// on the long edge puts it; on a back upside down against the front, with
// the back's (u, H - v), where it lies instead.
struct front_to_back {
    offset_figures centre;     // at the targets
    offset_figures top_left;   // at the front's (200, 200)
    offset_figures top_right;  // at the front's (W - 200, 200)
    figure turn_deg;           // the back's skew, seen from the front, less the front's
    figure scale_across_difference;  // the back's scale less the front's
    figure scale_down_difference;
    figure back_turned;        // 1: the back stands upside down against the front; 0: the right way
};

// A ruler's reading of the span between two grid lines of the page, as the
// measuring guide takes it: the lines' labels in page pixels (columns for a
// span across, rows for one down) and the span's length on the printout.
struct ruler_reading {
    std::int32_t from = 0;
    std::int32_t to = 0;
    double mm = 0;
};

// The scanner's own scales, at the scans' resolution: across is along its
// sensor, down along its carriage, whichever way the sheet lay.
struct scanner_scales {
    figure across;
    figure down;
};

struct survey_result {
    paper_kind paper = paper_letter;
    std::vector<scan_findings> scans;
    side_figures front;
    // "scan": the scanner taken as exact.  "ruler" or "scanner": the
    // printer's own scales, from ruler readings or the scanner's scales
    // given (scanner_scale.cpp).
    std::string scale_basis = "scan";
    scanner_scales scanner;                  // known where the basis is not "scan"
    ruler_reading ruler_across, ruler_down;  // where the basis is "ruler"
    // The back, as seen on the back, where a scan shows it, and the two
    // sides against each other.
    bool two_sided = false;
    side_figures back;
    front_to_back between;
};

// One scan to survey: its picture and the resolution to take, in dots per
// inch (from the file, or --dpi; 0 where neither gives one).
struct survey_input {
    const grey_image *image = nullptr;
    std::string name;
    double dpi_across = 0;
    double dpi_down = 0;
    bool dpi_from_option = false;
    bool back = false;  // given as a scan of the back
};

// Surveys scans of one side, or of both sides of a sheet whose front's top
// right corner is snipped off: a scan that shows the snip at the page's top
// right is of the front, at its top left of the back flipped on the long
// edge, at its bottom right of a back upside down against the front; a
// scan that shows no snip, where another does, is of the side whose snip
// it does not show whole; otherwise of the side it was given as.  On failure
// returns false with one line in why that says what is wrong and what to
// do ("not a gridleaf page", "pattern 2, the centre line: scan pattern 1,
// the grid", "a mirrored scan", a resolution that the grid disagrees with,
// and the like).
bool survey_scans(const std::vector<survey_input> &inputs, survey_result &out, std::string &why);

// --- The printer's scale apart from the scanner's (scanner_scale.cpp) -------
// A scan's scale is the printer's times the scanner's.  A ruler reading each
// way gives the printer's, and so the scanner's; the scanner's, once known,
// give the printer's from any later scan.

// A ruler reads a span to within this either way, a bound.  Taken as an even
// spread within it, its standard uncertainty is this over the square root
// of 3, as every figure's uncertainty is one standard uncertainty.
constexpr double ruler_bound_mm = 0.2;

// The span's true length in mm, its labels' difference at 600 to the inch.
double span_mm(const ruler_reading &reading);

// The last grid line of a paper's page, the column (across) or the row.
std::int32_t last_grid_line(paper_kind paper, bool across);

// Whether both labels are grid lines of the page of paper (or of either
// paper's, where paper_known is false): false with one line in why that
// names the label that is not.
bool reading_on_page(const ruler_reading &reading, bool across, bool paper_known, paper_kind paper,
                     std::string &why);

// What a scanner with scales k_across and k_down makes of a length on the
// glass that lies angle_deg from its across, either way round.
double scanner_factor(double k_across, double k_down, double angle_deg);

// The printer's own scales from a ruler reading each way, and the
// scanner's from those and the scans, pooled: result's scale becomes the
// printer's, its basis "ruler".
void separate_by_ruler(survey_result &result, const ruler_reading &across, const ruler_reading &down);

// The printer's own scales from the scans, the scanner's scales given
// (taken as exact) divided out of each scan's: the basis "scanner".
void divide_out_scanner(survey_result &result, double k_across, double k_down);

#endif
