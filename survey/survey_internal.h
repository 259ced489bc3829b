// The survey's own parts, shared by its files and seen by no one else.
#ifndef GRIDLEAF_SURVEY_INTERNAL_H
#define GRIDLEAF_SURVEY_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "survey.h"

// floor as an int32, for values well inside its range, without the call
// to the library's floor that the baseline x86-64 makes: the same integer.
inline std::int32_t floor_int(double x)
{
    const auto t = static_cast<std::int32_t>(x);
    return x < t ? t - 1 : t;
}

struct vec2 {
    double x = 0;
    double y = 0;
};

inline vec2 operator+(vec2 a, vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline vec2 operator-(vec2 a, vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline vec2 operator*(double k, vec2 a) { return {k * a.x, k * a.y}; }
inline double dot(vec2 a, vec2 b) { return a.x * b.x + a.y * b.y; }
double length(vec2 a);

// An affine map: out = m * in + t, m's columns c0 and c1.
struct affine {
    vec2 c0{1, 0};
    vec2 c1{0, 1};
    vec2 t;
};

inline vec2 apply(const affine &a, vec2 p) { return a.t + p.x * a.c0 + p.y * a.c1; }
affine inverse(const affine &a);

// The generator's page for one paper, one bit a pixel as the canvas keeps
// it, drawn once for the run; bits are the canvas's own, kept to the end.
struct page_bits {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    const unsigned char *bits = nullptr;
    bool black(std::int32_t x, std::int32_t y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        return (bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                     static_cast<std::size_t>(x / 8)] >>
                (7 - x % 8) & 1) != 0;
    }
    // Whether row y has a black pixel from x0 to x1, both included: a byte
    // at a time, as the page keeps them.
    bool any_black_in_row(std::int32_t y, std::int32_t x0, std::int32_t x1) const
    {
        x0 = x0 < 0 ? 0 : x0;
        x1 = x1 > width - 1 ? width - 1 : x1;
        if (y < 0 || y >= height || x0 > x1)
            return false;
        const unsigned char *row = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        const std::int32_t b0 = x0 / 8, b1 = x1 / 8;
        // The row's first pixel is a byte's highest bit.
        const unsigned first = 0xffu >> (x0 % 8), last = (0xffu << (7 - x1 % 8)) & 0xffu;
        if (b0 == b1)
            return (row[b0] & first & last) != 0;
        if ((row[b0] & first) != 0 || (row[b1] & last) != 0)
            return true;
        for (std::int32_t b = b0 + 1; b < b1; b++)
            if (row[b] != 0)
                return true;
        return false;
    }
};

// Calls visit(u, v) for each black page pixel at depth d0 to d1 - 1 from
// page edge e and a0 to a1 - 1 along it, a along the edge the outer order
// and d the inner, as a loop over every pixel would meet them; but a byte
// at a time where the page has no ink, which is nearly everywhere.
template <typename Visit>
void for_black_in_strip(const page_bits &drawn, int e, std::int32_t a0, std::int32_t a1, std::int32_t d0,
                        std::int32_t d1, Visit visit)
{
    const bool side = e == edge_left || e == edge_right;
    const auto stride = static_cast<std::size_t>(drawn.stride);
    if (side) {
        // Along a row: a byte without ink is passed over whole.
        for (std::int32_t a = a0; a < a1; a++) {
            if (a < 0 || a >= drawn.height)
                continue;
            const unsigned char *row = drawn.bits + static_cast<std::size_t>(a) * stride;
            for (std::int32_t d = d0; d < d1; d++) {
                const std::int32_t u = e == edge_right ? drawn.width - 1 - d : d;
                if (u < 0 || u >= drawn.width)
                    continue;
                if (row[u / 8] == 0) {
                    d += e == edge_right ? u % 8 : 7 - u % 8;
                    continue;
                }
                if (drawn.black(u, a))
                    visit(u, a);
            }
        }
        return;
    }
    // Down eight columns at once: the rows where their byte has ink, and
    // then each column's pixels on those rows alone.
    std::vector<std::int32_t> rows;
    for (std::int32_t a = a0; a < a1;) {
        if (a < 0 || a >= drawn.width) {
            a++;
            continue;
        }
        const std::int32_t byte = a / 8;
        const std::int32_t end = a1 < (byte + 1) * 8 ? a1 : (byte + 1) * 8;
        rows.clear();
        for (std::int32_t d = d0; d < d1; d++) {
            const std::int32_t v = e == edge_bottom ? drawn.height - 1 - d : d;
            if (v >= 0 && v < drawn.height &&
                drawn.bits[static_cast<std::size_t>(v) * stride + static_cast<std::size_t>(byte)] != 0)
                rows.push_back(d);
        }
        for (; a < end; a++)
            for (const std::int32_t d : rows) {
                const std::int32_t v = e == edge_bottom ? drawn.height - 1 - d : d;
                if (drawn.black(a, v))
                    visit(a, v);
            }
    }
}
const page_bits &expected_page(paper_kind paper);

// The scan boxed down to about a thousand pixels on its longer side.
struct reduced_picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t factor = 1;       // scan pixels a reduced pixel's side
    std::vector<float> value;      // the mean grey
    std::vector<float> background; // paper where the sheet is, backing elsewhere
    std::vector<float> darkness;   // background less value on the sheet, 0 off it
    std::vector<std::uint8_t> off_sheet;  // 1 where the backing shows
    float paper = 0;               // the paper's grey level
    float backing = 0;             // the backing's, or the paper's under a white lid
    bool dark_backing = false;
    float at(const std::vector<float> &plane, double x, double y) const;
    // Whether the backing shows at scan pixel (x, y).
    bool backing_at(double x, double y) const;
};

reduced_picture reduce_picture(const grey_image &image);

// The grid's two families of lines: their frequencies in cycles per scan
// pixel, and the steps between lines (columns of the inverse).
struct lattice {
    vec2 k[2];
    vec2 step[2];  // step[i]: one line of family i on, along the other's lines
    double contrast = 0;
};

// Finds the grid's lattice; false where the picture shows none.
bool find_lattice(const reduced_picture &r, lattice &out);

// The darkest blob about a grid step across, in scan pixels.
vec2 find_target(const reduced_picture &r, const lattice &lat);

// Names what a picture without a grid shows: "a blank sheet", pattern 2 or 3,
// or "not a gridleaf page".
std::string name_gridless_picture(const reduced_picture &r);

// Which page and which way up: the page-to-scan map that best predicts the
// picture about the target.  False, with why, when none stands out or the
// best is mirrored.
bool choose_page(const reduced_picture &r, const lattice &lat, vec2 target, paper_kind &paper,
                 affine &page_to_scan, std::string &why);

// One grid line's segment between two crossings, measured in the scan.
struct segment_point {
    bool column = false;       // on a column (u constant), else on a row
    std::int32_t line = 0;     // the column's u or the row's v, page pixels
    std::int32_t from = 0;     // the crossing it starts at, along the line
    vec2 at;                   // scan pixels: a point the page line passes through
    double darkness = 0;       // over the ink the page has there
    double residual = 0;       // page pixels, after the fit
    bool used = false;
};

// The fitted scan-to-page map and what it rests on.
struct grid_fit {
    affine scan_to_page;
    double cov_u[3][3] = {};  // of u's coefficients: constant, x, y (about centre)
    double cov_v[3][3] = {};
    vec2 centre;              // scan pixels the coefficients are taken about
    double sigma_u = 0;       // rms residual, page pixels
    double sigma_v = 0;
    std::vector<segment_point> points;
};

// Measures every usable segment and fits the map, from the centre outwards.
bool fit_grid(const grey_image &image, const reduced_picture &r, const page_bits &expected,
              const affine &page_to_scan, grid_fit &out, std::string &why);

// A sheet edge as a line in scan pixels: the points p with dot(normal, p) =
// offset, the normal pointing out of the sheet.
struct edge_line {
    bool seen = false;
    vec2 normal;
    double offset = 0;
    double rms = 0;  // of the points about the line, scan pixels
    std::int32_t points = 0;
};

// Finds the sheet's edges against a dark backing, in the guide's order
// (the page's left, top, right, bottom).
void find_edges(const grey_image &image, const reduced_picture &r, const affine &page_to_scan,
                const page_bits &expected, edge_line edges[edge_count]);

// The one corner of the sheet that is cut off, as the page shows it: both
// its edges show, and the backing shows inside the corner as well as
// beyond it.  corner_none where no corner, or more than one, is.  whole,
// in the order of page_corner: the corners seen whole, paper inside them.
page_corner find_snip(const grey_image &image, const reduced_picture &r, const edge_line edges[edge_count],
                      double dpi_across, double dpi_down, bool whole[4]);

// The two sides against each other, from each side's own figures: the
// front's page and the back's, each in its sheet's frame, brought into the
// front's by the flip that back_turned names.
void compare_sides(paper_kind paper, const side_figures &front, const side_figures &back, const figure &back_turned,
                   front_to_back &out);

// The margins the printer cannot reach, for each edge that shows, from the
// ink near it against the page predicted by page_to_scan; an edge that
// does not show, or shows no ink near it, gets unknown ones with the reason.
void measure_margins(const grey_image &image, const page_bits &page, const affine &page_to_scan,
                     const edge_line edges[edge_count], double dpi_across, double dpi_down,
                     margin_interval margins[edge_count]);

// Each grid crossing's stray from the fitted map, in page pixels, where it
// was measured both ways.
struct crossing_strays {
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<vec2> stray;
    std::vector<std::uint8_t> measured;
    std::size_t index(std::int32_t c, std::int32_t r) const
    {
        return static_cast<std::size_t>(r) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c);
    }
};
crossing_strays strays_at_crossings(const grid_fit &fit);

// The strays' summary, in mm on the sheet; returns how many crossings were
// measured both ways.
std::int32_t summarise_strays(const crossing_strays &crossings, double mm_per_page_px, strays &out);

#endif
