// The survey's run: for each scan, find coarsely, choose the page and its
// way up, refine and fit the grid, find the sheet's edges, settle the
// resolution; then the figures in the sheet's own frame, each with its
// uncertainty, or the reason it cannot be had.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "page_canvas.h"
#include "patterns.h"
#include "survey_internal.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double mm_per_inch = 25.4;
constexpr double page_dpi = 600;

// A real scanner's own geometry is not the simulator's: its sensor and
// carriage are uneven by up to a few tenths of a percent.  The figures'
// uncertainties are never stated below these floors.
constexpr double scale_floor = 0.0002;
constexpr double angle_floor_deg = 0.01;
constexpr double place_floor_mm = 0.05;

const char *const edge_names[edge_count] = {"left", "top", "right", "bottom"};

// One scan, surveyed.
struct scan_survey {
    scan_findings findings;
    paper_kind paper = paper_letter;
    grid_fit fit;
    edge_line edges[edge_count];  // its own, and those pooled from the other scans
    side_figures figures;
    double sheet_w_mm = 0;        // nominal scan mm, 0 where a pair of edges is missing
    double sheet_h_mm = 0;
    bool corner_whole[4] = {};    // the sheet's corners seen whole, in the order of page_corner
};

// The resolution to take on one axis: the file's or --dpi's, checked
// against the grid's, or where none is given a standard one near the
// grid's.
bool settle_dpi(double given, bool from_option, double grid, double &used, std::string &source, std::string &why)
{
    if (given > 0) {
        if (!from_option && std::fabs(given / grid - 1) > 0.15) {
            char line[300];
            std::snprintf(line, sizeof line,
                          "the file gives %.0f dpi, but the grid's spacing says about %.0f dpi: "
                          "give --dpi %.0f to override the file",
                          given, std::round(grid), std::round(grid));
            why = line;
            return false;
        }
        used = given;
        source = from_option ? "--dpi" : "file";
    } else {
        static const double standard[] = {75, 100, 150, 200, 240, 300, 400, 600, 800, 1200};
        double nearest = standard[0];
        for (double s : standard)
            if (std::fabs(s - grid) < std::fabs(nearest - grid))
                nearest = s;
        if (std::fabs(nearest / grid - 1) > 0.15) {
            char line[300];
            std::snprintf(line, sizeof line,
                          "the file gives no resolution, and the grid's spacing (about %.0f dpi) is near no "
                          "standard one: give --dpi N",
                          std::round(grid));
            why = line;
            return false;
        }
        used = nearest;
        source = "grid";
    }
    if (used < 200 || used > 1200) {
        char line[300];
        std::snprintf(line, sizeof line, "a scan at %.0f dpi: scan at 200 to 1200 dpi (600 is best)", used);
        why = line;
        return false;
    }
    return true;
}

vec2 unit(vec2 a) { return (1.0 / length(a)) * a; }

// The sheet's own frame: unit vectors along its top and bottom edges (f1)
// and its side edges (f2), in nominal scan mm.
struct sheet_frame {
    vec2 f1, f2;
    bool across_from_edges = false;  // f1 from the top or bottom edge
    bool down_from_edges = false;    // f2 from a side edge
};

vec2 to_mm(vec2 px, double dpi_x, double dpi_y) { return {px.x * mm_per_inch / dpi_x, px.y * mm_per_inch / dpi_y}; }

sheet_frame frame_of(const scan_survey &s, vec2 page_across_mm, vec2 page_down_mm)
{
    const double dx = s.findings.dpi_across, dy = s.findings.dpi_down;
    auto along_edge = [&](const edge_line &e, vec2 towards) {
        const vec2 t = unit(to_mm({-e.normal.y, e.normal.x}, dx, dy));
        return dot(t, towards) < 0 ? -1.0 * t : t;
    };
    sheet_frame f;
    vec2 sum1, sum2;
    for (int e : {edge_top, edge_bottom})
        if (s.edges[e].seen) {
            sum1 = sum1 + along_edge(s.edges[e], page_across_mm);
            f.across_from_edges = true;
        }
    for (int e : {edge_left, edge_right})
        if (s.edges[e].seen) {
            sum2 = sum2 + along_edge(s.edges[e], page_down_mm);
            f.down_from_edges = true;
        }
    // Where one pair of edges is missing, its direction is square to the
    // other's (anticlockwise turns in y-down coordinates).
    if (f.across_from_edges && f.down_from_edges) {
        f.f1 = unit(sum1);
        f.f2 = unit(sum2);
    } else if (f.across_from_edges) {
        f.f1 = unit(sum1);
        f.f2 = {-f.f1.y, f.f1.x};
    } else if (f.down_from_edges) {
        f.f2 = unit(sum2);
        f.f1 = {f.f2.y, -f.f2.x};
    } else {
        const double w = s.findings.way_up_deg * pi / 180;
        f.f1 = {std::cos(w), -std::sin(w)};
        f.f2 = {std::sin(w), std::cos(w)};
    }
    return f;
}

// The figures from the scan-to-page map's coefficients about the fit's
// centre: scale across and down, skew, squareness, place right and down.
struct figure_values {
    double v[6] = {};
    bool place_right = false, place_down = false;
    double sheet_w_mm = 0, sheet_h_mm = 0;  // where both edges of the pair show
};

figure_values figures_from(const scan_survey &s, const double cu[3], const double cv[3])
{
    affine scan_to_page;
    scan_to_page.c0 = {cu[1], cv[1]};
    scan_to_page.c1 = {cu[2], cv[2]};
    const vec2 c = s.fit.centre;
    scan_to_page.t = {cu[0] - cu[1] * c.x - cu[2] * c.y, cv[0] - cv[1] * c.x - cv[2] * c.y};
    const affine forward = inverse(scan_to_page);
    const double dx = s.findings.dpi_across, dy = s.findings.dpi_down;
    const double mm_per_page_px = mm_per_inch / page_dpi;
    // The page's mm to nominal scan mm.
    const vec2 across = (1 / mm_per_page_px) * to_mm(forward.c0, dx, dy);
    const vec2 down = (1 / mm_per_page_px) * to_mm(forward.c1, dx, dy);
    const sheet_frame f = frame_of(s, across, down);
    const double det = f.f1.x * f.f2.y - f.f2.x * f.f1.y;
    auto in_sheet = [&](vec2 a) -> vec2 {
        return {(f.f2.y * a.x - f.f2.x * a.y) / det, (-f.f1.y * a.x + f.f1.x * a.y) / det};
    };
    const vec2 p1 = in_sheet(across), p2 = in_sheet(down);
    figure_values out;
    out.v[0] = length(p1);
    out.v[1] = length(p2);
    out.v[2] = std::atan2(p2.x, p2.y) * 180 / pi;
    out.v[3] = std::atan2(-p1.y, p1.x) * 180 / pi - out.v[2];
    // The place: the page's centre against the middle between two opposite
    // edges, along the sheet's own axes through it.
    const page_bits &page = expected_page(s.paper);
    const vec2 centre = apply(forward, {page.width / 2.0, page.height / 2.0});
    auto offset_between = [&](const edge_line &lo, const edge_line &hi, vec2 axis_mm) {
        const vec2 d{axis_mm.x * dx / mm_per_inch, axis_mm.y * dy / mm_per_inch};
        const double to_lo = (lo.offset - dot(lo.normal, centre)) / dot(lo.normal, d);
        const double to_hi = (hi.offset - dot(hi.normal, centre)) / dot(hi.normal, d);
        return vec2{-0.5 * (to_lo + to_hi), to_hi - to_lo};
    };
    if (s.edges[edge_left].seen && s.edges[edge_right].seen) {
        const vec2 between = offset_between(s.edges[edge_left], s.edges[edge_right], f.f1);
        out.v[4] = between.x;
        out.sheet_w_mm = between.y;
        out.place_right = true;
    }
    if (s.edges[edge_top].seen && s.edges[edge_bottom].seen) {
        const vec2 between = offset_between(s.edges[edge_top], s.edges[edge_bottom], f.f2);
        out.v[5] = between.x;
        out.sheet_h_mm = between.y;
        out.place_down = true;
    }
    return out;
}

// The figures and their uncertainties: the fit's covariance carried
// through by differences, with the floors above.
void work_out_figures(scan_survey &s)
{
    const affine &m = s.fit.scan_to_page;
    const vec2 at_centre = apply(m, s.fit.centre);
    double cu[3] = {at_centre.x, m.c0.x, m.c1.x}, cv[3] = {at_centre.y, m.c0.y, m.c1.y};
    const figure_values base = figures_from(s, cu, cv);
    s.sheet_w_mm = base.sheet_w_mm;
    s.sheet_h_mm = base.sheet_h_mm;
    double variance[6] = {};
    for (int which = 0; which < 2; which++) {
        double *coef = which == 0 ? cu : cv;
        const auto &cov = which == 0 ? s.fit.cov_u : s.fit.cov_v;
        double jac[3][6] = {};
        for (int i = 0; i < 3; i++) {
            const double step = std::max(std::sqrt(cov[i][i]), 1e-15);
            const double kept = coef[i];
            coef[i] = kept + step;
            const figure_values moved = figures_from(s, cu, cv);
            coef[i] = kept;
            for (int k = 0; k < 6; k++)
                jac[i][k] = (moved.v[k] - base.v[k]) / step;
        }
        for (int k = 0; k < 6; k++)
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    variance[k] += jac[i][k] * jac[j][k] * cov[i][j];
    }
    // An edge's own direction is known to its points' scatter over its
    // length; the place to the scatter of its line.
    double edge_angle_var = 0, edge_place_var = 0;
    for (const edge_line &e : s.edges)
        if (e.seen) {
            const double px_per_mm = s.findings.dpi_across / mm_per_inch;
            const double span = std::max(1.0, e.points / 1.0);
            edge_angle_var += std::pow(e.rms / std::sqrt(e.points) * std::sqrt(12.0) / span * 180 / pi, 2);
            edge_place_var += std::pow(e.rms / std::sqrt(e.points) / px_per_mm, 2);
        }
    const double floors[6] = {scale_floor, scale_floor, angle_floor_deg, angle_floor_deg, place_floor_mm, place_floor_mm};
    const double extra[6] = {0, 0, edge_angle_var, 0, edge_place_var, edge_place_var};
    figure *targets[6] = {&s.figures.scale_across, &s.figures.scale_down, &s.figures.skew_deg,
                          &s.figures.squareness_deg, &s.figures.place_right_mm, &s.figures.place_down_mm};
    for (int k = 0; k < 6; k++) {
        const double u = std::sqrt(variance[k] + extra[k] + floors[k] * floors[k]);
        *targets[k] = {true, base.v[k], u, ""};
    }
    const bool any_edge = s.edges[edge_left].seen || s.edges[edge_top].seen || s.edges[edge_right].seen ||
                          s.edges[edge_bottom].seen;
    if (!any_edge)
        s.figures.skew_deg = {false, 0, 0,
                              "the sheet's edges do not show: scan with a dark sheet behind the page, or the lid open "
                              "in a dim room"};
    auto pair_missing = [&](int a, int b) {
        std::string why = "the sheet's ";
        why += s.edges[a].seen ? edge_names[b] : edge_names[a];
        if (!s.edges[a].seen && !s.edges[b].seen)
            why = std::string("the sheet's ") + edge_names[a] + " and " + edge_names[b];
        return why + (any_edge ? " edge does not show: scan again with the sheet turned end for end"
                               : " edges do not show: scan with a dark sheet behind the page");
    };
    if (!base.place_right)
        s.figures.place_right_mm = {false, 0, 0, pair_missing(edge_left, edge_right)};
    if (!base.place_down)
        s.figures.place_down_mm = {false, 0, 0, pair_missing(edge_top, edge_bottom)};
    for (int e = 0; e < edge_count; e++) {
        const std::string why =
            s.edges[e].seen ? "the margins are not measured yet"
                            : std::string("the sheet's ") + edge_names[e] + " edge does not show";
        s.figures.margins[e].from = {false, 0, 0, why};
        s.figures.margins[e].to = {false, 0, 0, why};
    }
    // The turn on the glass and the way up, from the sheet's side edges
    // where they show, else from the page's columns.
    const affine forward = inverse(s.fit.scan_to_page);
    const vec2 down_mm = to_mm(forward.c1, s.findings.dpi_across, s.findings.dpi_down);
    const double page_turn = std::atan2(down_mm.x, down_mm.y) * 180 / pi;
    const int way_up = static_cast<int>(std::lround(page_turn / 90)) * 90;
    s.findings.way_up_deg = (way_up % 360 + 360) % 360;
    const sheet_frame f = frame_of(s, to_mm(forward.c0, 1, 1), down_mm);
    // With a scanner's unequal scales the sheet's corners are not square in
    // the scan: its turn is the mean of its edges' two turns.
    const double side_turn = std::atan2(f.f2.x, f.f2.y);
    const double end_turn = side_turn + std::remainder(std::atan2(-f.f1.y, f.f1.x) - side_turn, 2 * pi);
    const double sheet_turn = any_edge ? (side_turn + end_turn) / 2 * 180 / pi : page_turn;
    double turn = std::fmod(sheet_turn - way_up + 540.0, 360.0) - 180;
    s.findings.turn_deg = turn;
    const double mm_per_page_px = mm_per_inch / page_dpi * 0.5 * (base.v[0] + base.v[1]);
    s.findings.marks = summarise_strays(strays_at_crossings(s.fit), mm_per_page_px, s.figures.printer);
    s.figures.scanner.rms_mm.why_not = "one scan cannot tell the scanner's strays from the printer's: scan again with "
                                       "the sheet turned end for end";
    s.figures.scanner.max_mm.why_not = s.figures.scanner.rms_mm.why_not;
}

bool survey_one(const survey_input &in, scan_survey &s, std::string &why)
{
    const grey_image *image = in.image;
    if (image == nullptr || image->width < 200 || image->height < 200 ||
        image->pixels.size() != static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height)) {
        why = "too small a picture to be a scan of a page: scan the whole sheet";
        return false;
    }
    s.findings.name = in.name;
    const reduced_picture r = reduce_picture(*image);
    lattice lat;
    if (!find_lattice(r, lat)) {
        why = name_gridless_picture(r);
        return false;
    }
    const vec2 target = find_target(r, lat);
    affine page_to_scan;
    if (!choose_page(r, lat, target, s.paper, page_to_scan, why)) {
        // A lattice of noise or stray marks, and nothing of the page: say
        // what the picture shows, where it is another pattern or none.
        const std::string shows = name_gridless_picture(r);
        if (why.rfind("not a gridleaf page", 0) == 0 && shows.rfind("not a gridleaf page", 0) != 0)
            why = shows;
        return false;
    }
    const page_bits &expected = expected_page(s.paper);
    if (!fit_grid(*image, r, expected, page_to_scan, s.fit, why))
        return false;
    // The resolution: a grid step is a sixth of an inch at the printer's
    // scale, which no printer misses by 15 %.
    const affine forward = inverse(s.fit.scan_to_page);
    const double grid_across = page_dpi * std::hypot(forward.c0.x, forward.c1.x);
    const double grid_down = page_dpi * std::hypot(forward.c0.y, forward.c1.y);
    std::string source_across, source_down;
    if (!settle_dpi(in.dpi_across, in.dpi_from_option, grid_across, s.findings.dpi_across, source_across, why) ||
        !settle_dpi(in.dpi_down, in.dpi_from_option, grid_down, s.findings.dpi_down, source_down, why))
        return false;
    s.findings.dpi_source = source_across;
    find_edges(*image, r, forward, expected, s.edges);
    for (int e = 0; e < edge_count; e++)
        s.findings.edge_seen[e] = s.edges[e].seen;
    work_out_figures(s);
    measure_margins(*image, expected, forward, s.edges, s.findings.dpi_across, s.findings.dpi_down, s.figures.margins);
    s.findings.snip = find_snip(*image, r, s.edges, s.findings.dpi_across, s.findings.dpi_down, s.corner_whole);
    return true;
}

// An edge that another scan shows, in this scan's pixels: through that
// scan's fitted map to the page, and through this one's back.  An affine
// map takes a line to a line exactly, and keeps its outward side.
edge_line edge_from(const scan_survey &to, const scan_survey &from, const edge_line &e)
{
    const affine forward_from = inverse(from.fit.scan_to_page);
    const affine &to_page = to.fit.scan_to_page;
    // This scan's pixel p lands at m(p) = A p + t in the other's.
    affine m;
    m.c0 = apply(forward_from, to_page.c0) - forward_from.t;
    m.c1 = apply(forward_from, to_page.c1) - forward_from.t;
    m.t = apply(forward_from, to_page.t);
    const vec2 normal{dot(e.normal, m.c0), dot(e.normal, m.c1)};
    const double k = length(normal);
    edge_line out = e;
    out.normal = (1 / k) * normal;
    out.offset = (e.offset - dot(e.normal, m.t)) / k;
    out.rms = e.rms / k;
    return out;
}

// Each scan gets the edges it lost from a scan that shows them, so that its
// sheet frame, place and size rest on all the edges the scans show.
void pool_edges(std::vector<scan_survey> &surveys)
{
    std::vector<scan_survey> own = surveys;
    for (std::size_t i = 0; i < surveys.size(); i++) {
        bool pooled = false;
        for (int e = 0; e < edge_count; e++) {
            if (own[i].edges[e].seen)
                continue;
            for (std::size_t j = 0; j < own.size(); j++)
                if (j != i && own[j].edges[e].seen) {
                    surveys[i].edges[e] = edge_from(own[i], own[j], own[j].edges[e]);
                    pooled = true;
                    break;
                }
        }
        if (pooled) {
            // The margins rest on the scan's own edges and ink alone.
            margin_interval margins[edge_count];
            std::copy(surveys[i].figures.margins, surveys[i].figures.margins + edge_count, margins);
            work_out_figures(surveys[i]);
            std::copy(margins, margins + edge_count, surveys[i].figures.margins);
        }
    }
}

// Two scans turned end for end: the printer's strays turn with the sheet and
// so stay put on the page, the scanner's stay with the glass and so turn on
// it.  At each crossing the mean of the two is the printer's, the
// half-difference the scanner's, as it is where the first scan lay.  A part
// of the scanner's that half a turn about the sheet's centre takes to
// itself (a wobble with a node there) looks the same as a printer's stray
// in both scans: no pair of scans tells them apart, and it is counted in
// the printer's.
void split_strays(const scan_survey &a, const scan_survey &b, side_figures &front)
{
    crossing_strays sa = strays_at_crossings(a.fit), sb = strays_at_crossings(b.fit);
    if (sa.columns != sb.columns || sa.rows != sb.rows)
        return;
    crossing_strays printer = sa, scanner = sa;
    for (std::size_t i = 0; i < sa.stray.size(); i++) {
        const bool both = sa.measured[i] != 0 && sb.measured[i] != 0;
        printer.measured[i] = scanner.measured[i] = both ? 1 : 0;
        printer.stray[i] = 0.5 * (sa.stray[i] + sb.stray[i]);
        scanner.stray[i] = 0.5 * (sa.stray[i] - sb.stray[i]);
    }
    const double mm_per_page_px =
        mm_per_inch / page_dpi * 0.25 * (a.figures.scale_across.value + a.figures.scale_down.value +
                                         b.figures.scale_across.value + b.figures.scale_down.value);
    strays p, k;
    if (summarise_strays(printer, mm_per_page_px, p) == 0 || summarise_strays(scanner, mm_per_page_px, k) == 0)
        return;
    front.printer = p;
    front.scanner = k;
    front.strays_split = true;
}

// Whether the page's paper is the sheet's, where the scans show both edges
// of a pair: false with why where the sheet measures as the other paper, a
// page printed for A4 on Letter or the other way round.  A sheet of
// neither size passes: it may be cut so on purpose.
bool paper_fits_sheet(const scan_survey &s, std::string &why)
{
    // Wider than a sheet's cut and a scanner's scale could account for.
    constexpr double tolerance_mm = 3;
    const paper_size letter = letter_px, a4 = a4_px;
    auto mm = [](std::int32_t px) { return px * mm_per_inch / page_dpi; };
    const paper_size own = s.paper == paper_a4 ? a4 : letter;
    auto off = [&](double measured, std::int32_t nominal_px) {
        return measured > 0 && std::fabs(measured - mm(nominal_px)) > tolerance_mm;
    };
    if (!off(s.sheet_w_mm, own.width) && !off(s.sheet_h_mm, own.height))
        return true;
    const paper_size other = s.paper == paper_a4 ? letter : a4;
    if (off(s.sheet_w_mm, other.width) || off(s.sheet_h_mm, other.height))
        return true;
    char w[32] = "?", h[32] = "?";
    if (s.sheet_w_mm > 0)
        std::snprintf(w, sizeof w, "%.1f", s.sheet_w_mm);
    if (s.sheet_h_mm > 0)
        std::snprintf(h, sizeof h, "%.1f", s.sheet_h_mm);
    char line[300];
    std::snprintf(line, sizeof line,
                  "%s page, but the sheet measures %s x %s mm (%s): print the page for the paper in the printer",
                  s.paper == paper_a4 ? "an A4" : "a Letter", w, h, s.paper == paper_a4 ? "Letter" : "A4");
    why = line;
    return false;
}

// Where several scans give a figure, their mean; unknown only where none
// does.
void combine(figure &into, const figure &from, int &count)
{
    if (!from.known)
        return;
    if (count == 0)
        into = from;
    else {
        into.value = (into.value * count + from.value) / (count + 1);
        into.uncertainty = std::max(into.uncertainty, from.uncertainty);
    }
    count++;
}

// What a picture of the scan needs, from its fit and its edges (its own,
// and those pooled from the other scans).
scan_geometry geometry_of(const scan_survey &s)
{
    scan_geometry g;
    const page_bits &page = expected_page(s.paper);
    const affine forward = inverse(s.fit.scan_to_page);
    g.fitted = true;
    g.page_width_px = page.width;
    g.page_height_px = page.height;
    g.origin = {forward.t.x, forward.t.y};
    g.across = {forward.c0.x, forward.c0.y};
    g.down = {forward.c1.x, forward.c1.y};
    for (int e = 0; e < edge_count; e++) {
        const edge_line &line = s.edges[e];
        if (!line.seen)
            continue;
        g.edges[e].source = s.findings.edge_seen[e] ? edge_source::this_scan : edge_source::other_scan;
        g.edges[e].normal = {line.normal.x, line.normal.y};
        g.edges[e].offset = line.offset;
    }
    const crossing_strays crossings = strays_at_crossings(s.fit);
    for (std::int32_t r = 0; r < crossings.rows; r++)
        for (std::int32_t c = 0; c < crossings.columns; c++) {
            const std::size_t i = crossings.index(c, r);
            if (crossings.measured[i] != 0)
                g.strays.push_back({c * grid_step_px, r * grid_step_px, crossings.stray[i].x, crossings.stray[i].y});
        }
    g.mm_per_page_px =
        mm_per_inch / page_dpi * 0.5 * (s.figures.scale_across.value + s.figures.scale_down.value);
    return g;
}

// One side's figures from its scans: edges pooled among them, the paper
// checked against the sheet, each figure the mean of the scans', each
// margin from the first scan that shows its edge, and the strays split
// where two scans lie end for end.  several: whether the reasons name the
// scan.
bool survey_side(std::vector<scan_survey> &surveys, bool several, side_figures &side, std::string &why)
{
    pool_edges(surveys);
    for (const scan_survey &s : surveys)
        if (!paper_fits_sheet(s, why)) {
            if (several)
                why = s.findings.name + ": " + why;
            return false;
        }
    side = surveys[0].figures;
    figure side_figures::*each[] = {&side_figures::scale_across, &side_figures::scale_down,
                                    &side_figures::skew_deg,     &side_figures::squareness_deg,
                                    &side_figures::place_right_mm, &side_figures::place_down_mm};
    for (auto member : each) {
        int count = 0;
        for (const scan_survey &s : surveys)
            combine(side.*member, s.figures.*member, count);
    }
    for (int e = 0; e < edge_count; e++)
        for (const scan_survey &s : surveys)
            if (s.findings.edge_seen[e]) {
                side.margins[e] = s.figures.margins[e];
                break;
            }
    if (surveys.size() == 2 && surveys[0].findings.way_up_deg != surveys[1].findings.way_up_deg &&
        (surveys[0].findings.way_up_deg - surveys[1].findings.way_up_deg + 360) % 180 == 0)
        split_strays(surveys[0], surveys[1], side);
    return true;
}

// How to snip, for the reasons of the figures that need it.
const char snip_advice[] =
    "snip the front's top right corner off, a triangle about 10 mm along each edge, and scan both sides "
    "against a dark backing";

// Whether the back stands upside down against the front, from where the
// back's scans show the snip: 1 at the page's bottom right, 0 at its top
// left.
figure back_turned_of(const std::vector<scan_survey> &back)
{
    bool right_way = false, upside_down = false;
    for (const scan_survey &s : back) {
        right_way = right_way || s.findings.snip == corner_top_left;
        upside_down = upside_down || s.findings.snip == corner_bottom_right;
    }
    if (right_way && upside_down)
        return {false, 0, 0,
                "the back's scans show the snip at different corners, the page's top left and its bottom right: "
                "give scans of one sheet"};
    if (!right_way && !upside_down)
        return {false, 0, 0, std::string("no scan of the back shows the snipped corner: ") + snip_advice};
    return {true, upside_down ? 1.0 : 0.0, 0, ""};
}

}  // namespace

bool survey_scans(const std::vector<survey_input> &inputs, survey_result &out, std::string &why)
{
    if (inputs.empty()) {
        why = "no scan to survey";
        return false;
    }
    std::vector<scan_survey> surveys(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); i++) {
        if (!survey_one(inputs[i], surveys[i], why)) {
            if (inputs.size() > 1)
                why = inputs[i].name + ": " + why;
            return false;
        }
        if (surveys[i].paper != surveys[0].paper) {
            why = "the scans show different papers, Letter and A4: give scans of one sheet";
            return false;
        }
    }
    // Each scan's side: the snip's where it shows one.  Where another scan
    // shows it, a scan that shows whole the corner where one side's snip
    // would be is of the other side.  Else as given.
    bool snipped = false, right_way = false, upside_down = false;
    for (const scan_survey &s : surveys) {
        snipped = snipped || s.findings.snip == corner_top_right;
        right_way = right_way || s.findings.snip == corner_top_left;
        upside_down = upside_down || s.findings.snip == corner_bottom_right;
    }
    snipped = snipped || right_way || upside_down;
    std::vector<scan_survey> front, back;
    std::vector<std::size_t> front_at, back_at;  // where each came from in surveys
    for (std::size_t i = 0; i < surveys.size(); i++) {
        scan_findings &f = surveys[i].findings;
        const bool *whole = surveys[i].corner_whole;
        f.back = inputs[i].back;
        if (f.snip == corner_top_right) {
            f.back = false;
        } else if (f.snip == corner_top_left || f.snip == corner_bottom_right) {
            f.back = true;
        } else if (snipped) {
            const bool can_be_front = !whole[corner_top_right];
            const bool can_be_back = right_way != upside_down ? !whole[right_way ? corner_top_left : corner_bottom_right]
                                                              : !whole[corner_top_left] || !whole[corner_bottom_right];
            if (can_be_front != can_be_back) {
                f.back = can_be_back;
                f.side_from_whole_corner = true;
            }
        }
        (f.back ? back : front).push_back(surveys[i]);
        (f.back ? back_at : front_at).push_back(i);
    }
    if (front.empty()) {
        why = "no scan shows the front: the snipped corner shows the back in each; give a scan of the front too";
        return false;
    }
    out = {};
    out.paper = surveys[0].paper;
    if (!survey_side(front, inputs.size() > 1, out.front, why))
        return false;
    if (!back.empty()) {
        if (!survey_side(back, inputs.size() > 1, out.back, why))
            return false;
        out.two_sided = true;
        compare_sides(out.paper, out.front, out.back, back_turned_of(back), out.between);
    }
    // Each scan as its side left it, with the edges pooled from the others.
    for (std::size_t k = 0; k < front.size(); k++)
        surveys[front_at[k]] = front[k];
    for (std::size_t k = 0; k < back.size(); k++)
        surveys[back_at[k]] = back[k];
    for (const scan_survey &s : surveys) {
        out.scans.push_back(s.findings);
        out.scans.back().scale_across = s.figures.scale_across;
        out.scans.back().scale_down = s.figures.scale_down;
        out.scans.back().geometry = geometry_of(s);
    }
    out.scale_basis = "scan";
    return true;
}
