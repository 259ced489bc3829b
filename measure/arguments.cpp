// The command line: gridleaf-measure [OPTIONS] SCAN... [--back SCAN...]
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "measure.h"

namespace {

// Begins with its own semicolon so that it closes a message as it stands. Where a message is
// otherwise all literal text, that text is wrapped in std::string first, since two character
// arrays cannot be added.
const char see_help[] = "; see --help";

// A whole number of dots per inch within the range, from text that is
// nothing else; -1 for anything other.
int dpi_from(const std::string &text)
{
    // The emptiness test is needed because find_first_not_of finds nothing wrong in an empty
    // string. Five digits at most keep atoi far inside an int. "600" passes; "+600", "600.5" and "
    // 600" do not.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int dpi = std::atoi(text.c_str());
    return dpi >= least_dpi && dpi <= most_dpi ? dpi : -1;
}

// --dpi's value, N or ACROSS,DOWN, into options; false when it is neither.
bool read_dpi(const std::string &value, measure_options &options)
{
    // Without a comma, substr takes the whole text and the one value serves both ways. "600,300"
    // gives 600 across and 300 down; "600," fails on its empty second half, and "600,300,1" on the
    // comma left in "300,1".
    const std::size_t comma = value.find(',');
    const int across = dpi_from(value.substr(0, comma));
    const int down = comma == std::string::npos ? across : dpi_from(value.substr(comma + 1));
    if (across < 0 || down < 0)
        return false;
    // Both values are stored only once both have passed, so a refused value leaves the options as
    // they were.
    options.dpi_across = across;
    options.dpi_down = down;
    return true;
}

// A number as a person writes one: digits with at most one point among
// them, after a minus sign or none; false for anything other.
bool decimal_from(const std::string &text, double &value)
{
    // The minus sign is set aside only for the check of the digits; strtod below reads the whole
    // text, sign included.
    const std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    const std::string digits = text.substr(start);
    const std::size_t point = digits.find('.');
    // Letters are refused here, so strtod sees no exponent, hexadecimal, "inf" or "nan". ".5" and
    // "5." pass; "", "-", "." and "1.2.3" do not. The limit of 12 characters counts the point but
    // not the sign.
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789.") != std::string::npos ||
        (point != std::string::npos && digits.find('.', point + 1) != std::string::npos) || digits == ".")
        return false;
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

// A grid line's label: a whole number alone, or -1.
std::int32_t label_from(const std::string &text)
{
    // Six digits, at most 999999, fit an int32_t with room to spare. Whether such a line is on the
    // page is left to reading_on_page.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return static_cast<std::int32_t>(std::atol(text.c_str()));
}

// A printer at actual size misses the true length of a span by far less:
// a reading beyond is of another span, or in other units.
constexpr double least_ruler_scale = 0.85;
// Both bounds are themselves allowed: a span whose true length is 200 mm may be read as anything
// from 170 to 230 mm.
constexpr double most_ruler_scale = 1.15;

// --ruler-across's or --ruler-down's value, FROM:TO=MM, into reading; false
// with why (the option's name first) where it is not one.
bool read_ruler(const std::string &option, const std::string &value, bool across, ruler_reading &reading,
                std::string &why)
{
    const std::size_t colon = value.find(':'), equals = value.find('=');
    double mm = 0;
    // The separators' places are tested first, because the later operands cut the text by them. In
    // "100:5000=207.43" the colon is at 3 and the equals sign at 8, so the second label is the 8 -
    // 3 - 1 = 4 characters from 4, "5000", and the length is "207.43".
    if (colon == std::string::npos || equals == std::string::npos || equals < colon ||
        label_from(value.substr(0, colon)) < 0 || label_from(value.substr(colon + 1, equals - colon - 1)) < 0 ||
        !decimal_from(value.substr(equals + 1), mm)) {
        why = option + " takes FROM:TO=MM, two grid lines' labels and the span between them in mm, as " +
              (across ? "100:5000=207.43" : "100:6500=270.93") + ", not '" + printable(value) + "'" + see_help;
        return false;
    }
    // From here on the caller's reading is filled in even if a later check refuses it;
    // read_arguments stops at once on false, so such a reading goes no further.
    reading.from = label_from(value.substr(0, colon));
    reading.to = label_from(value.substr(colon + 1, equals - colon - 1));
    reading.mm = mm;
    // The paper is not known while the arguments are read, hence the false with paper_letter.
    // readings_fit_paper asks again with true and the paper its caller passes.
    if (!reading_on_page(reading, across, false, paper_letter, why)) {
        why = option + ": " + why + see_help;
        return false;
    }
    // decimal_from lets a minus sign through so that "-5" gets this message about the length
    // rather than the one about the form. Zero ends here too.
    if (!(mm > 0)) {
        why = option + ": the span is read as " + printable(value.substr(equals + 1)) +
              " mm: give its length, a positive number of mm" + see_help;
        return false;
    }
    // The ratio serves as a check only and is not kept. Against a true 207.43 mm, a reading of 210
    // gives 1.012 and passes, while the same span given in centimetres, 20.743, gives 0.1 and is
    // refused.
    const double scale = mm / span_mm(reading);
    if (scale < least_ruler_scale || scale > most_ruler_scale) {
        why = option + ": " + printable(value.substr(equals + 1)) + " mm is far from the span's true " +
              fixed(span_mm(reading), 2) + " mm: read the span between the two lines, in mm" + see_help;
        return false;
    }
    return true;
}

// A scanner's scales are a few tenths of a percent from 1: beyond these
// bounds the value is no scale a report gave.
constexpr double least_scanner_scale = 0.9;
// read_arguments spells out "from 0.9 to 1.1" in its message as plain text, so a change to either
// bound has to be made there as well.
constexpr double most_scanner_scale = 1.1;

// --scanner-scale's value, ACROSS,DOWN, into options; false when it is not.
bool read_scanner_scale(const std::string &value, measure_options &options)
{
    // Unlike --dpi, one number alone is not enough: a missing comma is refused, as the two
    // directions have scales of their own.
    const std::size_t comma = value.find(',');
    double k[2] = {};
    if (comma == std::string::npos || !decimal_from(value.substr(0, comma), k[0]) ||
        !decimal_from(value.substr(comma + 1), k[1]))
        return false;
    // Both numbers are checked before either is stored. The bounds also keep a stored scale above
    // zero, which read_arguments relies on when it tests scanner_across > 0 to see that the option
    // was given.
    for (const double one : k)
        if (one < least_scanner_scale || one > most_scanner_scale)
            return false;
    options.scanner_across = k[0];
    options.scanner_down = k[1];
    return true;
}

}  // namespace

// The second check of the ruler readings, for when the paper is known. It needs options.rulers as
// read_arguments left it; without readings it returns true and leaves why alone. Across is checked
// first, so if both fail, why tells of that one.
bool readings_fit_paper(const measure_options &options, paper_kind paper, std::string &why)
{
    if (!options.rulers)
        return true;
    if (!reading_on_page(options.ruler_across, true, true, paper, why)) {
        why = "--ruler-across: " + why + see_help;
        return false;
    }
    if (!reading_on_page(options.ruler_down, false, true, paper, why)) {
        why = "--ruler-down: " + why + see_help;
        return false;
    }
    return true;
}

// Options are stored as they are met, so a repeated one overrides the earlier: "--dpi 300 --dpi
// 600" leaves 600. --help and --version return at once, before later arguments are looked at.
// Rules that tie several arguments together wait until after the loop, so that the order of the
// options does not matter.
arguments_say read_arguments(const std::vector<std::string> &args, measure_options &options, std::string &why)
{
    bool options_end = false;
    bool back = false;  // the scans from here on are the back's
    bool given_across = false, given_down = false;
    // Argument 0 is the program's name and is skipped.
    for (std::size_t i = 1; i < args.size(); i++) {
        const std::string &arg = args[i];
        // "-" alone is a name, as it is to most tools that take files.
        if (options_end || arg.size() < 2 || arg[0] != '-') {
            (back ? options.back_scans : options.scans).push_back(arg);
        } else if (arg == "--back") {
            // A switch that takes no value: it stays on for the scans that follow, with other
            // options allowed between, and a second --back changes nothing.
            back = true;
        } else if (arg == "--") {
            // After this even "--back" is taken as a file name, so a --back that is meant as an
            // option has to come before it.
            options_end = true;
        } else if (arg == "--help") {
            return arguments_say::help;
        } else if (arg == "--version") {
            return arguments_say::version;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--picture" || arg.compare(0, 10, "--picture=") == 0) {
            // Each option with a value has two forms, "--picture FILE" and "--picture=FILE".
            // compare looks at no more characters than the argument has, so a short one simply
            // does not match. The test for a last argument must come before the ++i below, which
            // would otherwise step past the end.
            if (arg == "--picture" && i + 1 == args.size()) {
                why = std::string("--picture needs the name of the PNG file to write") + see_help;
                return arguments_say::wrong;
            }
            options.picture = arg == "--picture" ? args[++i] : arg.substr(10);
            // Reached by "--picture=" with nothing after it, or by an empty argument of its own.
            if (options.picture.empty()) {
                why = std::string("--picture needs the name of the PNG file to write, not ''") + see_help;
                return arguments_say::wrong;
            }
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
        } else if (arg == "--ruler-across" || arg.compare(0, 15, "--ruler-across=") == 0 || arg == "--ruler-down" ||
                   arg.compare(0, 13, "--ruler-down=") == 0) {
            // Both forms, with and without the equals sign, share these 14 characters, so this one
            // test tells across from down.
            const bool across = arg.compare(0, 14, "--ruler-across") == 0;
            const std::string option = across ? "--ruler-across" : "--ruler-down";
            if (arg == option && i + 1 == args.size()) {
                why = option + " needs a reading, FROM:TO=MM" + see_help;
                return arguments_say::wrong;
            }
            const std::string value = arg == option ? args[++i] : arg.substr(option.size() + 1);
            // The conditional yields a reference to one of the two members, so read_ruler writes
            // straight into the options.
            if (!read_ruler(option, value, across, across ? options.ruler_across : options.ruler_down, why))
                return arguments_say::wrong;
            (across ? given_across : given_down) = true;
        } else if (arg == "--scanner-scale" || arg.compare(0, 16, "--scanner-scale=") == 0) {
            if (arg == "--scanner-scale" && i + 1 == args.size()) {
                why = std::string("--scanner-scale needs the scanner's scales, ACROSS,DOWN") + see_help;
                return arguments_say::wrong;
            }
            const std::string value = arg == "--scanner-scale" ? args[++i] : arg.substr(16);
            if (!read_scanner_scale(value, options)) {
                why = "--scanner-scale takes the scanner's two scales as a report gave them, ACROSS,DOWN, each "
                      "from 0.9 to 1.1, not '" +
                      printable(value) + "'" + see_help;
                return arguments_say::wrong;
            }
        } else {
            why = "unknown option '" + printable(arg) + "'" + see_help;
            return arguments_say::wrong;
        }
    }
    // Either both readings are given or neither, so given_across alone can stand for the pair when
    // options.rulers is set below.
    if (given_across != given_down) {
        why = std::string(given_across ? "--ruler-across needs --ruler-down" : "--ruler-down needs --ruler-across") +
              " too: one reading each way separates the printer's scales from the scanner's" + see_help;
        return arguments_say::wrong;
    }
    options.rulers = given_across;
    if (options.rulers && options.scanner_across > 0) {
        why = std::string("give ruler readings or --scanner-scale, not both: the readings find the scanner's "
                          "scales anew") +
              see_help;
        return arguments_say::wrong;
    }
    // Tested before the plain lack of scans, so that "--back b.png" is told what to do about the
    // order of the names rather than that no SCAN was given.
    if (options.scans.empty() && !options.back_scans.empty()) {
        why = std::string("no scan of the front given: name the front's scans before --back, the back's after it") +
              see_help;
        return arguments_say::wrong;
    }
    if (options.scans.empty()) {
        why = std::string("no SCAN given: name the scan files of the printout to measure") + see_help;
        return arguments_say::wrong;
    }
    // Catches "a.png --back", where the front has its scan and nothing follows the switch.
    if (back && options.back_scans.empty()) {
        why = std::string("--back needs the scans of the sheet's back after it") + see_help;
        return arguments_say::wrong;
    }
    return arguments_say::run;
}

std::string usage_text()
{
    // Nothing ties this text to the branches of read_arguments: an option added, renamed or given
    // another form there has to be changed here too.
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
           "  --ruler-across FROM:TO=MM\n"
           "                     a ruler's reading of the span from column FROM to\n"
           "                     column TO (their labels), in mm on the printout\n"
           "  --ruler-down FROM:TO=MM\n"
           "                     the same down, from row FROM to row TO: the two\n"
           "                     readings give the printer's own scales, and the\n"
           "                     scanner's, which hold for its later scans\n"
           "  --scanner-scale ACROSS,DOWN\n"
           "                     the scanner's own scales, as a report with ruler\n"
           "                     readings gave them: the printer's own scales follow\n"
           "  --picture FILE     also writes FILE, a PNG of the scans with the sheet's\n"
           "                     edges, the fitted page and the strays drawn over them\n"
           "  --help             this help\n"
           "  --version          the version\n"
           "  --                 the end of the options: each argument after it is a SCAN\n"
           "\n"
           "Exit status: 0 measured, 1 a usage error or a picture that cannot be\n"
           "written, 2 a scan that cannot be read or measured.  The manual page,\n"
           "gridleaf-measure(1), says it all.\n";
}

std::string version_text()
{
    // GRIDLEAF_VERSION has to be a string literal, as the three pieces are joined by the compiler
    // and not at run time.
    return "gridleaf-measure " GRIDLEAF_VERSION "\n";
}

std::string printable(const std::string &name)
{
    std::string shown = name;
    // The cast matters where char is signed: without it the bytes of a UTF-8 name would count as
    // negative and become question marks. Each control byte gives one '?', so a line break in a
    // name cannot split a message.
    for (char &c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return shown;
}
