// A picture of the scans for a person to look at before the figures: each
// scan reduced and in grey, a panel of its own, with the sheet's edges, the
// fitted page and the strays at the grid's crossings drawn over it in
// colour, and a legend under the panels.  Written as an 8-bit RGB PNG whose
// bytes follow from the picture alone.
#ifndef GRIDLEAF_PICTURE_H
#define GRIDLEAF_PICTURE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "scans.h"
#include "survey.h"

// One panel: a scan, and how the page lies in it (without a fit, the scan
// alone is shown).
struct picture_panel {
    const grey_image *scan = nullptr;
    scan_geometry geometry;
    // A scan of a sheet's back, shown mirrored, as the back is seen through
    // the sheet from the front, so that its lines lie beside the front's.
    bool seen_through = false;
};

struct picture_colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

inline bool operator==(picture_colour a, picture_colour b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// What is drawn in which colour; none of them is a grey.
constexpr picture_colour sheet_colour{0, 190, 0};     // the sheet's edges, dashed where the scan lacks one
constexpr picture_colour page_colour{230, 0, 0};      // the fitted page: outline, middle lines, target
constexpr picture_colour stray_colour{0, 90, 255};    // the strays' arrows and the scale bar
constexpr picture_colour text_colour{0, 0, 0};        // the legend's figures, on white

// Rows from the top, three bytes a pixel, red, green, blue.
struct rgb_picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;
    picture_colour at(std::int32_t x, std::int32_t y) const;
};

// The picture and where things went in it, for its legend and its tests.
struct drawn_picture {
    rgb_picture image;
    std::int32_t factor = 1;             // scan pixels a panel pixel's side
    std::vector<std::int32_t> panel_left;  // each panel's left column
    std::int32_t panel_top = 0;          // the panels' top row
    // The arrows are the strays times enlargement at the panels' scale; the
    // scale bar, from bar_left to bar_right on row bar_row, is bar_mm of
    // stray so enlarged.  Both 0 where no panel has a fit.
    double enlargement = 0;
    double bar_mm = 0;
    std::int32_t bar_left = 0;
    std::int32_t bar_right = 0;
    std::int32_t bar_row = 0;
};

// The scans side by side, in the order given, each reduced by one factor
// to at most 1500 pixels on its longer side.
drawn_picture draw_picture(const std::vector<picture_panel> &panels);

// The picture as PNG bytes: 8-bit RGB, no time or other chunk that would
// make two runs differ.  False with why where libpng fails.
bool png_of_picture(const rgb_picture &picture, std::vector<std::uint8_t> &bytes, std::string &why);

// A picture file being written: a temporary file beside path until it is
// whole, then renamed to path, so that a run that fails leaves no part of
// a picture.  The temporary file is removed if the picture is not finished.
struct picture_file {
    std::string path;       // UTF-8
    std::string temporary;
    std::FILE *file = nullptr;
    picture_file() = default;
    picture_file(const picture_file &) = delete;
    picture_file &operator=(const picture_file &) = delete;
    ~picture_file();
};

// Whether the names a and b (UTF-8) are one file that exists: a picture
// named as one of the scans would take its place.
bool same_file(const std::string &a, const std::string &b);

// Opens the temporary file for path, so that a picture that cannot be
// written is known before the scans are read.  False with the system's
// error number where it cannot be (EISDIR where path is a folder).
bool open_picture_file(const std::string &path, picture_file &out, int &error);

// Writes bytes, closes the file and renames it to its path.  False with the
// system's error number where any step fails; the temporary file is gone.
bool finish_picture_file(picture_file &file, const std::vector<std::uint8_t> &bytes, int &error);

#endif
