// The bounds within which the survey must find every figure of a simulated
// scan at 600 dpi; at 300 dpi, twice these.  Shared by the tables that hold
// the survey to them, so that a bound is set in one place.
#ifndef GRIDLEAF_ACCURACY_BOUNDS_H
#define GRIDLEAF_ACCURACY_BOUNDS_H

constexpr double scale_bound = 0.00002;
constexpr double angle_bound_deg = 0.002;  // skew and squareness
constexpr double place_bound_mm = 0.02;
constexpr double rms_stray_bound_mm = 0.004;
// How far outside its interval a true margin may lie, and the interval's
// widest, the dot spacing.
constexpr double margin_bound_mm = 0.05;
constexpr double widest_margin_mm = 0.47;
// The two sides of a sheet against each other.
constexpr double offset_bound_mm = 0.03;
constexpr double turn_bound_deg = 0.01;
constexpr double scale_difference_bound = 0.0001;

#endif
