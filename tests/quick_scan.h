// A quick simulated scan of a printed page, for the survey's own tests: the
// generator's page through a known printer and a known scanner, with blur
// and noise.  Each black page pixel is splatted as a small normalised
// Gaussian where the model puts it, so its marks' centroids are exact.
#ifndef GRIDLEAF_QUICK_SCAN_H
#define GRIDLEAF_QUICK_SCAN_H

#include "scans.h"
#include "survey.h"

struct quick_scan {
    paper_kind paper = paper_letter;
    int pattern = 1;              // 1, 2, 3, or 0 for a blank sheet
    double dpi = 300;
    // The printer: a page point goes to c + M q on the sheet (survey.h's
    // conventions).
    double scale_across = 1.002, scale_down = 0.998;
    double skew_deg = 0.15, squareness_deg = -0.08;
    double shift_right_mm = 0.7, shift_down_mm = -1.1;
    // The glass and the scanner.
    int way_up_deg = 0;
    double turn_deg = 1.5;
    double k_across = 1, k_down = 1;
    bool dark_backing = true;
    bool mirrored = false;
    double blur_px = 0.8;     // the scanner's, sigma in scan pixels
    double noise = 2;         // levels, sigma
    double margin_mm = 4;     // clipped on the sheet, every edge
};

// The figures as the survey should find them in the sheet's frame.
struct quick_truth {
    double scale_across, scale_down, skew_deg, squareness_deg;
};

grey_image make_quick_scan(const quick_scan &q);
quick_truth truth_of(const quick_scan &q);

#endif
