// gridleaf-measure's own parts apart from main: its arguments and what it
// writes, the report for a person and the JSON object for programs.  Each
// text is made whole before anything is written, so that a run that fails
// writes nothing on standard output.
#ifndef GRIDLEAF_MEASURE_H
#define GRIDLEAF_MEASURE_H

#include <string>
#include <vector>

#include "survey.h"

// The resolutions --dpi takes, in dots per inch.
constexpr int least_dpi = 200;
constexpr int most_dpi = 1200;

struct measure_options {
    bool json = false;
    // From --dpi; 0 where it was not given, and the files' own are taken.
    double dpi_across = 0;
    double dpi_down = 0;
    std::vector<std::string> scans;  // as given, UTF-8
    // From --ruler-across and --ruler-down, which come together.
    bool rulers = false;
    ruler_reading ruler_across, ruler_down;
    // From --scanner-scale; 0 where it was not given.
    double scanner_across = 0;
    double scanner_down = 0;
    std::string picture;             // from --picture, UTF-8; "" for none
    std::vector<std::string> back_scans;  // those after --back: the sheet's back
};

enum class arguments_say { run, help, version, wrong };

// Reads args (args[0] the program as invoked) into options.  For wrong, why
// is the one line to give, without the program's name.
arguments_say read_arguments(const std::vector<std::string> &args, measure_options &options, std::string &why);

// Whether the ruler readings' lines are on the page of the paper that the
// scans show, which the arguments alone cannot tell; why as above.
bool readings_fit_paper(const measure_options &options, paper_kind paper, std::string &why);

std::string usage_text();
std::string version_text();

// A name from outside, fit for one line of a message or the report: each
// control character becomes "?", so that a name cannot start a line of its
// own or move the terminal's cursor.
std::string printable(const std::string &name);

// value with decimals digits after the point, as both texts write numbers:
// never "-0.00", which would give a sign to what rounds to nothing.
std::string fixed(double value, int decimals);
// An uncertainty, rounded up: never made to look smaller than it is.
std::string fixed_up(double value, int decimals);
// value to two decimals, less the zeros at the end: 600, 599.5.
std::string plain_number(double value);

std::string report_text(const survey_result &result);
std::string json_text(const survey_result &result);

#endif
