// A flatbed scan of a printed gridleaf page whose truth is known, for
// testing a reader of scans as a measuring instrument is tested.  The page
// is the generator's own, printed by a uniform printer onto a sheet, laid
// on the glass and scanned; every mark lands exactly where the model below
// puts it, and the figures a survey should find come with the scan.
//
// Conventions, which the survey reports in too:
// - Page: page pixels, 600 an inch; pixel (i, j) covers [i, i+1) x [j, j+1),
//   x right, y down.  The target's centre is (W/2, H/2), a pixel corner.
// - Sheet: mm from its top-left corner as seen on the printed side, x
//   right, y down.
// - Anticlockwise is as seen on the printed side.  In y-down coordinates a
//   turn by a anticlockwise takes (1, 0) to (cos a, -sin a) and (0, 1) to
//   (sin a, cos a): R(a) below.
// - Printer: page point (u, v) goes to sheet point c + M q, where
//   q = (u - W/2, v - H/2) * 25.4/600 mm, c = (Sw/2 + shift_right_mm,
//   Sh/2 + shift_down_mm), and M's columns are scale_across (cos ar, -sin ar)
//   and scale_down (sin ac, cos ac), ac = skew_deg (the columns' turn),
//   ar = skew_deg + squareness_deg (the rows').  The target's offset from
//   the sheet's centre is so exactly (shift_right_mm, shift_down_mm).
// - Margins the printer cannot reach, left, top, right, bottom in mm,
//   clipped on the sheet (no ink nearer a sheet edge than its margin) or in
//   the image (no ink from page points outside the rectangle the margins
//   leave of the page, measured from the page's edges; it turns with the
//   page).  The true margin of an edge is the distance from that sheet edge
//   to the nearest point of the printable area on the sheet.
// - Glass: mm from the scanned area's top-left, x across (along the sensor),
//   y down (along the carriage).  The sheet lies face down and the scan
//   shows its printed side: sheet point s goes to glass point
//   (gx, gy) + R(way_up_deg + turn_deg) (s - (Sw/2, Sh/2)).  way_up_deg is
//   0 (the page's top up in the scan), 90 (top left), 180 or 270 (top
//   right); turn_deg is small.
// - Scanner: glass point (x, y) mm is at scan pixel coordinates
//   (x dpi_across/25.4 k_across, y dpi_down/25.4 k_down), pixel (i, j)
//   covering [i, i+1) x [j, j+1); k_across and k_down are the scanner's
//   own scales, 1 for an exact one.  The scan is the glass,
//   round(glass_w dpi_across/25.4) x round(glass_h dpi_down/25.4) pixels.
//   A mirrored scan is that image flipped left to right.
// - Distortions, each fixed to what makes it: the printer's banding moves
//   the ink down the sheet by a sine of the sheet's y, so it turns with the
//   sheet; the scanner's wobble (its carriage's stepping, a sine of the
//   glass's y) and bow (its sensor's line curved, a parabola across the
//   glass, nil at the glass's middle and bow_mm at its sides) move it down
//   the glass, so they stay put when the sheet is turned.  The sheet's
//   edges are drawn straight: hundredths of a mm is below their fit.
// - Two sides: the back is printed by a printer of its own, in its own
//   sheet frame, mm from its top-left as seen on the back.  Flipped on the
//   long edge, as a duplex printer does, back point (x, y) is front point
//   (Sw - x, y); put back upside down against the front (the other edge
//   first on a one-sided printer, or a flip on the short edge), it is
//   (x, Sh - y).  A scan of the back lays the back's frame on the glass
//   as a scan of the front lays the front's.
// - The snip: a right triangle cut from the front's top-right corner, its
//   legs snip_mm along the two edges; the backing shows through it.
#ifndef GRIDLEAF_SIMULATOR_H
#define GRIDLEAF_SIMULATOR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scans.h"

// What is printed: the generator's three patterns, a blank sheet, or a
// picture that is no gridleaf page (blocks and lines of text-like blobs).
enum sim_pattern { sim_grid = 1, sim_centre_line = 2, sim_corner_diagonals = 3, sim_blank, sim_other };

enum sim_clip { clip_on_sheet, clip_in_image };

// What lies behind the sheet: a dark sheet (or the lid open in a dim
// room), or the lid, as white as the paper.
enum sim_backing { backing_dark, backing_lid };

enum sim_edge { sim_left, sim_top, sim_right, sim_bottom };

struct sim_printer {
    double scale_across = 1;
    double scale_down = 1;
    double skew_deg = 0;
    double squareness_deg = 0;
    double shift_right_mm = 0;
    double shift_down_mm = 0;
    sim_clip clip = clip_on_sheet;
    double margin_mm[4] = {0, 0, 0, 0};  // left, top, right, bottom
    // Banding: the ink moved down the sheet by banding_mm sin(2 pi y /
    // banding_period_mm), y in sheet mm.
    double banding_mm = 0;
    double banding_period_mm = 20;
};

struct sim_scanner {
    double dpi_across = 600;
    double dpi_down = 600;
    double k_across = 1;  // the scanner's own scales
    double k_down = 1;
    double glass_w_mm = 216;
    double glass_h_mm = 297;
    double blur_px = 0.8;           // the optics' blur, a Gaussian's sigma in scan pixels, at most 10
    double noise_levels = 1.5;      // a Gaussian's sigma
    double paper_level = 235;
    double ink_level = 25;
    sim_backing backing = backing_dark;
    double backing_level = 30;      // dark backing only; the lid is the paper's level
    double unevenness_levels = 3;   // of the dark backing, smooth, up and down
    double falloff_levels = 4;      // the light's fall toward the glass's sides
    int jpeg_quality = 0;           // compressed and decompressed at this quality; 0 none
    bool mirrored = false;
    // The carriage's wobble: glass point (x, y) seen wobble_mm
    // cos(2 pi (y - wobble_crest_mm) / wobble_period_mm) further down.
    double wobble_mm = 0;
    double wobble_period_mm = 30;
    double wobble_crest_mm = 0;
    // The sensor's bow: seen bow_mm t^2 further down, t from -1 at the
    // glass's left to 1 at its right.
    double bow_mm = 0;
};

// Which side of the sheet lies face down on the glass.
enum sim_side { sim_front, sim_back };

struct sim_setup {
    sim_pattern pattern = sim_grid;
    bool a4 = false;
    double sheet_w_mm = 215.9;  // the sheet as cut: set it for paper cut off size
    double sheet_h_mm = 279.4;
    sim_printer printer;
    double centre_x_mm = 0;  // the sheet's centre on the glass
    double centre_y_mm = 0;
    int way_up_deg = 0;      // 0, 90, 180 or 270
    double turn_deg = 0;
    sim_scanner scanner;
    std::uint64_t seed = 1;  // the noise, the backing and the other picture
    // Two sides: the one scanned, the back's own printer, how the back
    // stands against the front, and the snip (0: none).
    sim_side side = sim_front;
    sim_printer back_printer;
    bool back_upside_down = false;
    double snip_mm = 0;
};

// The printer of the side the setup scans.
const sim_printer &side_printer(const sim_setup &setup);

// A setup with every default and the sheet for the paper: Letter, or A4,
// its centre so that its turned outline starts 3 mm from the glass's top
// and left.
sim_setup default_setup(bool a4);

// Puts the sheet's turned outline left mm and top mm from the glass's
// top-left corner (after way_up_deg, turn_deg and the sheet's size are set).
void place_sheet(sim_setup &setup, double left_mm, double top_mm);

// The strays that a distortion leaves at the grid's crossings, in mm on the
// sheet, once the fitted uniform scale has taken up what of it is uniform
// (its best affine fit, over the crossings the printer prints).
struct sim_strays {
    double rms_mm = 0;
    double max_mm = 0;
};

// The figures a survey of the scan should find, in the survey's terms: the
// sheet's own frame as the scan shows its edges, the scanner taken as exact
// (so its unequal scales on a turned sheet are in the figures, but do not
// pass for skew).
struct sim_truth {
    double scale_across = 0;
    double scale_down = 0;
    double skew_deg = 0;
    double squareness_deg = 0;
    double place_right_mm = 0;   // the shift as the scanner reads it: k times
    double place_down_mm = 0;    // for a scanner that stretches by k
    double margin_mm[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int way_up_deg = 0;
    double turn_deg = 0;         // the sheet's turn as the scan shows it
    double edge_shown[4] = {};   // the share of each edge's length inside the scan
    std::int32_t width_px = 0;   // the scan's size
    std::int32_t height_px = 0;
    double target_x_px = 0;      // the target's centre in the scan
    double target_y_px = 0;
    // The strays of the printer's banding alone, of the scanner's wobble
    // and bow alone, and of all together, as this one scan has them.
    sim_strays printer_strays;
    sim_strays scanner_strays;
    sim_strays all_strays;
};

sim_truth truth_of(const sim_setup &setup);

// The two sides against each other, seen from the front, in sheet mm: where
// the back's page point lies from the front's page point it is paired with.
// The pairing is the one the sheet's flip makes: the front's (u, v) with the
// back's (W - u, v) on a long-edge flip, with (u, H - v) on a back upside
// down.  Taken at the targets and at the front's (200, 200) and
// (W - 200, 200).
struct sim_offset {
    double right_mm = 0;
    double down_mm = 0;
};

struct sim_front_to_back {
    sim_offset centre;
    sim_offset top_left;
    sim_offset top_right;
    double turn_deg = 0;  // the back's columns against the front's, anticlockwise as plus
    double scale_across_difference = 0;  // the back's less the front's
    double scale_down_difference = 0;
    bool back_turned = false;
};

sim_front_to_back front_to_back_of(const sim_setup &setup);

struct sim_point {
    double x = 0;
    double y = 0;
};

// The distortions' fields, in mm down: the printer's at sheet point (x, y)
// mm, and the scanner's at glass point (x, y) mm.
sim_point printer_displacement(const sim_printer &printer, double x_mm, double y_mm);
sim_point scanner_displacement(const sim_scanner &scanner, double x_mm, double y_mm);

// Where the model puts a page point (the distortions included), or a sheet
// point (without them), in the scan (pixel coordinates, the mirror
// included), and the sheet point under a scan point (without them).
sim_point page_to_scan(const sim_setup &setup, double u, double v);
sim_point sheet_to_scan(const sim_setup &setup, double x_mm, double y_mm);
sim_point scan_to_sheet(const sim_setup &setup, double x_px, double y_px);

// The scan's ink, before the mirror: each pixel's share covered by ink,
// which may pass 1 where marks overlap.
struct sim_coverage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> cover;
    // The ink put down, in scan pixels squared, and how many page pixels
    // were black.
    double mass = 0;
    long black_page_pixels = 0;
};

// Draws the setup's page on the generator's canvas (the global page).
void draw_sim_page(const sim_setup &setup);

// The ink of the page on the canvas, printed and scanned.
sim_coverage render_ink(const sim_setup &setup);

// The whole scan: the page drawn, printed, scanned, and JPEG's loss where
// the setup asks for it.  Exits with a message where libjpeg fails.
grey_image simulate_scan(const sim_setup &setup);

// Asks for huge pages for the block's whole 2 MiB pages, before it is first
// touched: a scan's first touch of its memory is much of the time it takes
// to make, and a huge page is one fault where small ones are 512.
void reserve_in_huge_pages(void *start, std::size_t bytes);

// Gives v room for n elements, on huge pages where that room is large.
template <typename T>
void reserve_huge(std::vector<T> &v, std::size_t n)
{
    if (n <= v.capacity())
        return;
    v.reserve(n);
    reserve_in_huge_pages(v.data(), n * sizeof(T));
}

// Files as scanners write them.
enum sim_format { format_png, format_jpeg, format_tiff, format_pnm };

struct sim_file {
    sim_format format = format_png;
    int png_bits = 8;         // 8 or 16
    bool png_rgb = false;     // three equal channels
    int jpeg_quality = 90;
    // The resolution the file states; 0 states none (PNM never does).
    double dpi_across = 0;
    double dpi_down = 0;
};

// The bytes of image as such a file; false with a reason where the library
// fails.
bool encode_scan(const grey_image &image, const sim_file &file, std::vector<std::uint8_t> &bytes,
                 std::string &why);

// image as a JPEG file of that quality would give it back.  Exits with a
// message where libjpeg fails.
grey_image jpeg_round_trip(const grey_image &image, int quality);

#endif
