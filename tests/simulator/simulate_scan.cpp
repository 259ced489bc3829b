// simulate_scan [options] OUT.(png|jpg|tif|pgm): one simulated scan of a
// printed gridleaf page, written as a file, and the figures a survey of it
// should find as JSON on standard output.  Every option takes one value;
// pairs are written A,B and the margins L,T,R,B.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simulator.h"

namespace {

// Turns a command line into a sim_setup, renders one scan from it, writes the image and then
// prints the truth for the same setup. main starts from built-in defaults and lets the options
// overwrite them one at a time; values that depend on several options (sheet size, placement, file
// format, stated resolution) are settled after the last one is read, so the options may come in
// any order. The scan is encoded in memory before the output file is opened, and the JSON is
// printed only once that file is closed. The small parsers return a usable value or leave through
// fail, so their callers check no error codes.
const char usage[] =
    "usage: simulate_scan [options] OUT.(png|jpg|tif|pgm)\n"
    "  --paper letter|a4       --sheet W,H (mm)          --pattern 1|2|3|blank|other\n"
    "  --scale A,D             --skew DEG                --squareness DEG\n"
    "  --shift RIGHT,DOWN (mm) --margins L,T,R,B (mm)    --clip sheet|image\n"
    "  --way-up 0|90|180|270   --turn DEG                --at LEFT,TOP (mm, the sheet's outline)\n"
    "  --centre X,Y (mm)       --glass W,H (mm)          --dpi N or A,D\n"
    "  --scanner-scale A,D     --blur PX                 --noise LEVELS\n"
    "  --levels PAPER,INK      --backing dark|lid        --backing-level N\n"
    "  --unevenness LEVELS     --falloff LEVELS          --jpeg-quality Q (0: none)\n"
    "  --mirror yes|no         --png-bits 8|16           --png-rgb yes|no\n"
    "  --file-dpi N, A,D or none (the resolution the file states)   --seed N\n"
    "Two sides: --side front|back (the side face down on the glass), --snip MM (the\n"
    "front's top right corner cut, its legs MM), --back-way long-edge|upside-down,\n"
    "and the back's printer as the front's: --back-scale, --back-skew,\n"
    "--back-squareness, --back-shift, --back-margins, --back-clip.";

// Prints one line on standard error, in one write, and exits with status 1.
[[noreturn]] void fail(const char *format, ...)
{
    // The prefix takes 15 bytes and the formatted text is given one byte less than what remains.
    // That byte is for the newline strcat adds, so even a message cut to fit ends in a newline and
    // stays within the buffer.
    char line[2048] = "simulate_scan: ";
    const std::size_t start = std::strlen(line);
    va_list args;
    va_start(args, format);
    std::vsnprintf(line + start, sizeof line - start - 1, format, args);
    va_end(args);
    std::strcat(line, "\n");
    std::fputs(line, stderr);
    std::exit(1);
}

// strtod does the parsing and the four tests refuse what it lets through: no number at all (empty
// text), trailing characters as in "12mm", a range error as in "1e999", and "nan", the one value
// unequal to itself. errno must be cleared first because strtod sets it on an error but does not
// reset it on success.
double number_or_exit(const char *option, const char *text)
{
    char *end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value == value))
        fail("%s takes a number, not '%s'", option, text);
    return value;
}

// The numbers of a list "A,B,...", exactly count of them.
void numbers_or_exit(const char *option, const char *text, double *out, int count)
{
    std::string rest = text;
    for (int i = 0; i < count; i++) {
        const std::size_t comma = rest.find(',');
        // A comma must be missing at the last number and only there. For a count of 2, "3" fails
        // at i = 0 (no comma, yet not the last) and "1,2,3" fails at i = 1 (a comma after the
        // last).
        if ((comma == std::string::npos) != (i == count - 1))
            fail("%s takes %d numbers with commas between, not '%s'", option, count, text);
        // With no comma left, substr(0, npos) is the whole rest. An empty item, as in "3,",
        // reaches number_or_exit as "" and is refused there.
        out[i] = number_or_exit(option, rest.substr(0, comma).c_str());
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
    }
}

bool yes_or_exit(const char *option, const char *text)
{
    if (std::strcmp(text, "yes") == 0)
        return true;
    if (std::strcmp(text, "no") != 0)
        fail("%s takes yes or no, not '%s'", option, text);
    return false;
}

bool ends_with(const std::string &text, const char *end)
{
    // The length is compared first because the sizes are unsigned: for a text shorter than the
    // ending, the subtraction would wrap and compare would throw.
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Builds the JSON piece by piece in one reused buffer, so each piece has to be appended before the
// next snprintf overwrites it. The values come from setup for what was asked and from t for what
// the scan should show; both must describe the same setup.
void print_truth(const sim_setup &setup, const sim_truth &t)
{
    // The order has to match the indices of margin_mm and edge_shown, which run left, top, right,
    // bottom.
    static const char *const edge_names[4] = {"left", "top", "right", "bottom"};
    std::string json = "{";
    char part[400];
    std::snprintf(part, sizeof part,
                  "\"paper\": \"%s\", \"pattern\": %d, \"dpi\": {\"across\": %.10g, \"down\": %.10g}, "
                  "\"image_px\": {\"width\": %d, \"height\": %d}, \"mirrored\": %s,\n",
                  setup.a4 ? "a4" : "letter", static_cast<int>(setup.pattern), setup.scanner.dpi_across,
                  setup.scanner.dpi_down, t.width_px, t.height_px, setup.scanner.mirrored ? "true" : "false");
    json += part;
    std::snprintf(part, sizeof part,
                  " \"way_up_deg\": %d, \"turn_deg\": %.10g, \"target_px\": {\"x\": %.10g, \"y\": %.10g},\n",
                  t.way_up_deg, t.turn_deg, t.target_x_px, t.target_y_px);
    json += part;
    std::snprintf(part, sizeof part,
                  " \"scale\": {\"across\": %.12g, \"down\": %.12g}, \"skew_deg\": %.10g, "
                  "\"squareness_deg\": %.10g,\n \"place_mm\": {\"right\": %.10g, \"down\": %.10g},\n",
                  t.scale_across, t.scale_down, t.skew_deg, t.squareness_deg, t.place_right_mm, t.place_down_mm);
    json += part;
    json += " \"margins_mm\": {";
    for (int e = 0; e < 4; e++) {
        std::snprintf(part, sizeof part, "%s\"%s\": %.10g", e ? ", " : "", edge_names[e], t.margin_mm[e]);
        json += part;
    }
    json += "},\n \"edge_shown\": {";
    for (int e = 0; e < 4; e++) {
        // A share of the edge's length, from 0 (wholly off the image) to 1 (wholly on it).
        std::snprintf(part, sizeof part, "%s\"%s\": %.6g", e ? ", " : "", edge_names[e], t.edge_shown[e]);
        json += part;
    }
    json += "},\n";
    // Taken from both printers whichever side is scanned, so these figures are printed for a front
    // scan too.
    const sim_front_to_back b = front_to_back_of(setup);
    std::snprintf(part, sizeof part,
                  " \"side\": \"%s\", \"snip_mm\": %.10g, \"front_to_back\": {\"centre_mm\": {\"right\": %.10g, "
                  "\"down\": %.10g}, \"corners_mm\": {\"top_left\": {\"right\": %.10g, \"down\": %.10g}, ",
                  setup.side == sim_back ? "back" : "front", setup.snip_mm, b.centre.right_mm, b.centre.down_mm,
                  b.top_left.right_mm, b.top_left.down_mm);
    json += part;
    std::snprintf(part, sizeof part,
                  "\"top_right\": {\"right\": %.10g, \"down\": %.10g}}, \"turn_deg\": %.10g, "
                  "\"scale_difference\": {\"across\": %.12g, \"down\": %.12g}, \"back_turned\": %s}}\n",
                  b.top_right.right_mm, b.top_right.down_mm, b.turn_deg, b.scale_across_difference,
                  b.scale_down_difference, b.back_turned ? "true" : "false");
    json += part;
    std::fputs(json.c_str(), stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    // Arguments.
    sim_setup setup = default_setup(false);
    setup.printer.scale_across = 1.002;
    setup.printer.scale_down = 0.998;
    setup.printer.skew_deg = 0.1;
    setup.printer.squareness_deg = 0.05;
    setup.printer.shift_right_mm = 0.5;
    setup.printer.shift_down_mm = -0.3;
    for (double &m : setup.printer.margin_mm)
        m = 4;
    setup.turn_deg = 0.3;
    // The back, flipped on the long edge, a little off the front's way.
    setup.back_printer = setup.printer;
    // The back began as a copy of the front's defaults, so whatever is not replaced here, such as
    // the down scale, the squareness and the margins, stays equal. The copy is made before the
    // options are read: a later --scale changes the front alone.
    setup.back_printer.scale_across = 1.001;
    setup.back_printer.skew_deg = -0.08;
    setup.back_printer.shift_right_mm = 0.9;
    setup.back_printer.shift_down_mm = 0.4;
    double at[2] = {3, 3};
    // These record what was given, so that defaults can be filled in after the loop without
    // overwriting an explicit choice.
    bool at_given = false, centre_given = false, sheet_given = false;
    double file_dpi[2] = {-1, -1};  // -1: the scan's own
    sim_file file;
    std::string out;
    for (int i = 1; i < argc; i++) {
        const char *option = argv[i];
        // Only arguments in option position get here, since each option consumes its value below.
        // A value that starts with a minus, as in "--shift -1,2", is therefore not mistaken for an
        // option or a file.
        if (std::strncmp(option, "--", 2) != 0) {
            if (!out.empty())
                fail("one output file only, not '%s' too\n%s", option, usage);
            out = option;
            continue;
        }
        if (i + 1 == argc)
            fail("%s needs a value", option);
        const char *value = argv[++i];
        double pair[2];
        // The back's printer takes the front's options after "--back-".
        const bool for_back = std::strncmp(option, "--back-", 7) == 0 && std::strcmp(option, "--back-way") != 0;
        // The printer options below write through this reference, so one branch serves both sides.
        sim_printer &printer = for_back ? setup.back_printer : setup.printer;
        // "--back-scale" becomes "--scale". The string must live as long as the loop body, because
        // option is pointed into it.
        const std::string front_option = for_back ? std::string("--") + (option + 7) : std::string(option);
        if (for_back)
            option = front_option.c_str();
        if (std::strcmp(option, "--paper") == 0) {
            if (std::strcmp(value, "letter") != 0 && std::strcmp(value, "a4") != 0)
                fail("--paper takes letter or a4, not '%s'", value);
            // Only the paper is noted here. The sheet's size follows after the loop, so --sheet
            // wins whether it comes before or after --paper.
            setup.a4 = std::strcmp(value, "a4") == 0;
        } else if (std::strcmp(option, "--sheet") == 0) {
            numbers_or_exit(option, value, pair, 2);
            setup.sheet_w_mm = pair[0];
            setup.sheet_h_mm = pair[1];
            sheet_given = true;
        } else if (std::strcmp(option, "--pattern") == 0) {
            if (std::strcmp(value, "blank") == 0)
                setup.pattern = sim_blank;
            else if (std::strcmp(value, "other") == 0)
                setup.pattern = sim_other;
            else if (std::strlen(value) == 1 && value[0] >= '1' && value[0] <= '3')
                setup.pattern = static_cast<sim_pattern>(value[0] - '0');
            else
                fail("--pattern takes 1, 2, 3, blank or other, not '%s'", value);
        } else if (std::strcmp(option, "--scale") == 0) {
            numbers_or_exit(option, value, pair, 2);
            printer.scale_across = pair[0];
            printer.scale_down = pair[1];
        } else if (std::strcmp(option, "--skew") == 0) {
            printer.skew_deg = number_or_exit(option, value);
        } else if (std::strcmp(option, "--squareness") == 0) {
            // Skew turns the page's rows and columns together; squareness is added to the rows'
            // angle alone.
            printer.squareness_deg = number_or_exit(option, value);
        } else if (std::strcmp(option, "--shift") == 0) {
            numbers_or_exit(option, value, pair, 2);
            printer.shift_right_mm = pair[0];
            printer.shift_down_mm = pair[1];
        } else if (std::strcmp(option, "--margins") == 0) {
            // Fills the printer's array directly, in the order left, top, right, bottom.
            numbers_or_exit(option, value, printer.margin_mm, 4);
        } else if (std::strcmp(option, "--clip") == 0) {
            if (std::strcmp(value, "sheet") != 0 && std::strcmp(value, "image") != 0)
                fail("--clip takes sheet or image, not '%s'", value);
            // Decides what the margins are measured from: the sheet's edges, or the page image's
            // own, in which case the unprinted border moves and turns with the print.
            printer.clip = std::strcmp(value, "image") == 0 ? clip_in_image : clip_on_sheet;
        } else if (for_back) {
            // The branches from here on are not the printer's, so a name such as "--back-turn"
            // ends here instead of being taken for "--turn". option has been rewritten by now;
            // argv[i - 1] is the option as typed, i having moved on to its value.
            fail("no such option as '%s'\n%s", argv[i - 1], usage);
        } else if (std::strcmp(option, "--side") == 0) {
            if (std::strcmp(value, "front") != 0 && std::strcmp(value, "back") != 0)
                fail("--side takes front or back, not '%s'", value);
            // Also selects which printer's settings the scan and most of the truth are computed
            // from.
            setup.side = std::strcmp(value, "back") == 0 ? sim_back : sim_front;
        } else if (std::strcmp(option, "--back-way") == 0) {
            if (std::strcmp(value, "long-edge") != 0 && std::strcmp(value, "upside-down") != 0)
                fail("--back-way takes long-edge or upside-down, not '%s'", value);
            setup.back_upside_down = std::strcmp(value, "upside-down") == 0;
        } else if (std::strcmp(option, "--snip") == 0) {
            setup.snip_mm = number_or_exit(option, value);
            if (setup.snip_mm < 0 || setup.snip_mm > 50)
                fail("--snip takes 0 to 50 mm, not '%s'", value);
        } else if (std::strcmp(option, "--way-up") == 0) {
            const double way = number_or_exit(option, value);
            // Exact comparison is sound here: these whole numbers are exact in a double, so "90"
            // and "90.0" both pass.
            if (way != 0 && way != 90 && way != 180 && way != 270)
                fail("--way-up takes 0, 90, 180 or 270, not '%s'", value);
            setup.way_up_deg = static_cast<int>(way);
        } else if (std::strcmp(option, "--turn") == 0) {
            setup.turn_deg = number_or_exit(option, value);
        } else if (std::strcmp(option, "--at") == 0) {
            numbers_or_exit(option, value, at, 2);
            at_given = true;
        } else if (std::strcmp(option, "--centre") == 0) {
            numbers_or_exit(option, value, pair, 2);
            setup.centre_x_mm = pair[0];
            setup.centre_y_mm = pair[1];
            centre_given = true;
        } else if (std::strcmp(option, "--glass") == 0) {
            numbers_or_exit(option, value, pair, 2);
            // The glass sets the image's size: 216 mm at 300 dpi gives 2551 pixels (2551.18
            // rounded).
            setup.scanner.glass_w_mm = pair[0];
            setup.scanner.glass_h_mm = pair[1];
        } else if (std::strcmp(option, "--dpi") == 0) {
            // One number serves both directions.
            if (std::strchr(value, ',') == nullptr)
                pair[0] = pair[1] = number_or_exit(option, value);
            else
                numbers_or_exit(option, value, pair, 2);
            if (pair[0] < 50 || pair[1] < 50 || pair[0] > 2400 || pair[1] > 2400)
                fail("--dpi takes 50 to 2400, not '%s'", value);
            setup.scanner.dpi_across = pair[0];
            setup.scanner.dpi_down = pair[1];
        } else if (std::strcmp(option, "--scanner-scale") == 0) {
            numbers_or_exit(option, value, pair, 2);
            // Stretches the picture within the image, but changes neither the image's size in
            // pixels nor the resolution the file states.
            setup.scanner.k_across = pair[0];
            setup.scanner.k_down = pair[1];
        } else if (std::strcmp(option, "--blur") == 0) {
            setup.scanner.blur_px = number_or_exit(option, value);
            // The renderer keeps at most 80 weights each way for a blurred mark and exits beyond
            // that. A blur of 10 needs about 62 at scales near 1.
            if (setup.scanner.blur_px < 0 || setup.scanner.blur_px > 10)
                fail("--blur takes 0 to 10 pixels, not '%s'", value);
        } else if (std::strcmp(option, "--noise") == 0) {
            setup.scanner.noise_levels = number_or_exit(option, value);
        } else if (std::strcmp(option, "--levels") == 0) {
            numbers_or_exit(option, value, pair, 2);
            setup.scanner.paper_level = pair[0];
            setup.scanner.ink_level = pair[1];
        } else if (std::strcmp(option, "--backing") == 0) {
            if (std::strcmp(value, "dark") != 0 && std::strcmp(value, "lid") != 0)
                fail("--backing takes dark or lid, not '%s'", value);
            setup.scanner.backing = std::strcmp(value, "lid") == 0 ? backing_lid : backing_dark;
        } else if (std::strcmp(option, "--backing-level") == 0) {
            // Has an effect with the dark backing only: with the lid, the surroundings take the
            // paper's own level.
            setup.scanner.backing_level = number_or_exit(option, value);
        } else if (std::strcmp(option, "--unevenness") == 0) {
            setup.scanner.unevenness_levels = number_or_exit(option, value);
        } else if (std::strcmp(option, "--falloff") == 0) {
            setup.scanner.falloff_levels = number_or_exit(option, value);
        } else if (std::strcmp(option, "--jpeg-quality") == 0) {
            const double q = number_or_exit(option, value);
            // The range is tested first, so the cast is made only on a value that fits an int; the
            // last test then refuses fractions such as 85.5.
            if (q < 0 || q > 100 || q != static_cast<int>(q))
                fail("--jpeg-quality takes 0 to 100, not '%s'", value);
            setup.scanner.jpeg_quality = static_cast<int>(q);
        } else if (std::strcmp(option, "--mirror") == 0) {
            setup.scanner.mirrored = yes_or_exit(option, value);
        } else if (std::strcmp(option, "--png-bits") == 0) {
            if (std::strcmp(value, "8") != 0 && std::strcmp(value, "16") != 0)
                fail("--png-bits takes 8 or 16, not '%s'", value);
            file.png_bits = std::atoi(value);
        } else if (std::strcmp(option, "--png-rgb") == 0) {
            file.png_rgb = yes_or_exit(option, value);
        } else if (std::strcmp(option, "--file-dpi") == 0) {
            if (std::strcmp(value, "none") == 0)
                file_dpi[0] = file_dpi[1] = 0;
            else if (std::strchr(value, ',') == nullptr)
                file_dpi[0] = file_dpi[1] = number_or_exit(option, value);
            else
                numbers_or_exit(option, value, file_dpi, 2);
        } else if (std::strcmp(option, "--seed") == 0) {
            // Read as a double, so a fraction is dropped and whole numbers are exact up to 2^53.
            setup.seed = static_cast<std::uint64_t>(number_or_exit(option, value));
        } else {
            fail("no such option as '%s'\n%s", option, usage);
        }
    }
    if (out.empty())
        fail("no output file\n%s", usage);
    // The ending alone picks the format, and its case matters. It is settled before the scan, so a
    // bad name is refused without rendering anything.
    if (ends_with(out, ".png"))
        file.format = format_png;
    else if (ends_with(out, ".jpg") || ends_with(out, ".jpeg"))
        file.format = format_jpeg;
    else if (ends_with(out, ".tif") || ends_with(out, ".tiff"))
        file.format = format_tiff;
    else if (ends_with(out, ".pgm") || ends_with(out, ".pnm"))
        file.format = format_pnm;
    else
        fail("'%s' ends in none of .png, .jpg, .tif, .pgm", out.c_str());
    // Has to come before place_sheet, which works from the sheet's size.
    if (!sheet_given) {
        setup.sheet_w_mm = setup.a4 ? 210 : 215.9;
        setup.sheet_h_mm = setup.a4 ? 297 : 279.4;
    }
    if (centre_given && at_given)
        fail("--at and --centre both place the sheet: give one");
    if (!centre_given)
        place_sheet(setup, at[0], at[1]);

    // The scan.  A JPEG file is compressed once, as the scanner would.
    if (file.format == format_jpeg) {
        // The quality moves from the scanner to the file, with 90 where none was asked for.
        // Zeroing the scanner's stops simulate_scan from making its own JPEG round trip, which
        // would add a second loss. For the other formats the scanner's quality stays, and the file
        // holds the pixels after that round trip.
        file.jpeg_quality = setup.scanner.jpeg_quality > 0 ? setup.scanner.jpeg_quality : 90;
        setup.scanner.jpeg_quality = 0;
    }
    const grey_image image = simulate_scan(setup);
    // Any negative entry means the scan's nominal resolution; each direction is decided on its
    // own.
    file.dpi_across = file_dpi[0] < 0 ? setup.scanner.dpi_across : file_dpi[0];
    file.dpi_down = file_dpi[1] < 0 ? setup.scanner.dpi_down : file_dpi[1];
    std::vector<std::uint8_t> bytes;
    std::string why;
    // Encoding comes before fopen, so a failure here leaves an existing output file untouched.
    if (!encode_scan(image, file, bytes, why))
        fail("%s", why.c_str());

    // The file, then the truth.
    std::FILE *stream = std::fopen(out.c_str(), "wb");
    if (stream == nullptr)
        fail("cannot write %s: %s", out.c_str(), std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    // fclose is part of the test because buffered bytes may reach the disk only then, and a full
    // disk may show up only there. After a short write it is skipped, so errno still tells of the
    // write.
    if (!written || std::fclose(stream) != 0)
        fail("cannot write %s: %s", out.c_str(), std::strerror(errno));
    // Printed last, so that figures on standard output mean the image was written in full.
    print_truth(setup, truth_of(setup));
    // Output is buffered, so a closed pipe or a full disk may show only at the flush or the close;
    // without these checks the program could return 0 with the JSON cut short.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::fclose(stdout) != 0)
        fail("error writing standard output: %s", std::strerror(errno));
    return 0;
}
