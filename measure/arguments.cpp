// The command line: gridleaf-measure [OPTIONS] SCAN... [--back SCAN...]
#include <cstdlib>
#include <string>
#include <vector>

#include "measure.h"

namespace {

const char see_help[] = "; see --help";

// A whole number of dots per inch within the range, from text that is
// nothing else; -1 for anything other.
int dpi_from(const std::string &text)
{
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int dpi = std::atoi(text.c_str());
    return dpi >= least_dpi && dpi <= most_dpi ? dpi : -1;
}

// --dpi's value, N or ACROSS,DOWN, into options; false when it is neither.
bool read_dpi(const std::string &value, measure_options &options)
{
    const std::size_t comma = value.find(',');
    const int across = dpi_from(value.substr(0, comma));
    const int down = comma == std::string::npos ? across : dpi_from(value.substr(comma + 1));
    if (across < 0 || down < 0)
        return false;
    options.dpi_across = across;
    options.dpi_down = down;
    return true;
}

}  // namespace

arguments_say read_arguments(const std::vector<std::string> &args, measure_options &options, std::string &why)
{
    bool options_end = false;
    bool back = false;  // the scans from here on are the back's
    for (std::size_t i = 1; i < args.size(); i++) {
        const std::string &arg = args[i];
        // "-" alone is a name, as it is to most tools that take files.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            (back ? options.back_scans : options.scans).push_back(arg);
        } else if (arg == "--back") {
            back = true;
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help") {
            return arguments_say::help;
        } else if (arg == "--version") {
            return arguments_say::version;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--dpi" || arg.compare(0, 6, "--dpi=") == 0) {
            if (arg == "--dpi" && i + 1 == args.size()) {
                why = std::string("--dpi needs a resolution, N or ACROSS,DOWN") + see_help;
                return arguments_say::wrong;
            }
            const std::string value = arg == "--dpi" ? args[++i] : arg.substr(6);
            if (!read_dpi(value, options)) {
                why = "--dpi takes whole dots per inch from " + std::to_string(least_dpi) + " to " +
                      std::to_string(most_dpi) + ", as N or ACROSS,DOWN, not '" + printable(value) + "'" + see_help;
                return arguments_say::wrong;
            }
        } else {
            why = "unknown option '" + printable(arg) + "'" + see_help;
            return arguments_say::wrong;
        }
    }
    if (options.scans.empty() && !options.back_scans.empty()) {
        why = std::string("no scan of the front given: name the front's scans before --back, the back's after it") +
              see_help;
        return arguments_say::wrong;
    }
    if (options.scans.empty()) {
        why = std::string("no SCAN given: name the scan files of the printout to measure") + see_help;
        return arguments_say::wrong;
    }
    if (back && options.back_scans.empty()) {
        why = std::string("--back needs the scans of the sheet's back after it") + see_help;
        return arguments_say::wrong;
    }
    return arguments_say::run;
}

std::string usage_text()
{
    return "Usage: gridleaf-measure [OPTIONS] SCAN... [--back SCAN...]\n"
           "Measures a printout of gridleaf's calibration grid (pattern 1) from scans of\n"
           "it: the printer's scale across and down, the correction for a print dialog,\n"
           "skew, squareness, the page's place on the sheet, the margins and the strays.\n"
           "Each SCAN is a scan of the same side, PNG, JPEG, TIFF or PNM, at 200 to\n"
           "1200 dpi; a second scan, the sheet turned end for end, shows the edges that\n"
           "the glass cut off in the first.\n"
           "Both sides of a sheet whose front's top right corner is snipped off: the\n"
           "snip tells each scan's side, in any order, and the report gives the back's\n"
           "figures and the two sides against each other.  Without a snip, the scans\n"
           "after --back are the back's.\n"
           "\n"
           "  --back SCAN...     the scans after it are of the sheet's back\n"
           "  --json             the figures as one JSON object instead of the report\n"
           "  --dpi N            N dots per inch across and down, whatever the files say\n"
           "  --dpi ACROSS,DOWN  the same, across and down apart\n"
           "  --help             this help\n"
           "  --version          the version\n"
           "  --                 the end of the options: each argument after it is a SCAN\n"
           "\n"
           "Exit status: 0 measured, 1 a usage error, 2 a scan that cannot be read or\n"
           "measured.  The manual page, gridleaf-measure(1), says it all.\n";
}

std::string version_text()
{
    return "gridleaf-measure " GRIDLEAF_VERSION "\n";
}

std::string printable(const std::string &name)
{
    std::string shown = name;
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return shown;
}
