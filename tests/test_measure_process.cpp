// gridleaf-measure as a process: its arguments, messages, exit status and
// what it writes.  Most cases run its driver over a fixed survey
// (gridleaf_measure_fixed, with the stand-ins of measure_fixed.cpp, whose
// "scans" are text files that choose what reading and surveying give); the
// cases that only real reading can give run the program itself, where it is
// built.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

const std::string fixed_exe = MEASURE_FIXED_EXE;
const std::string real_exe = MEASURE_EXE;  // "" where it is not built

enum class output { captured, full, closed };

struct run_result {
    int status = -1;  // the exit status, or -1 for a signal
    std::string out, err;
};

const std::string out_path = scratch_path("measure_out");
const std::string err_path = scratch_path("measure_err");

// Runs exe as argv0 with args, standard output as mode has it, in dir; with
// file_bytes, no file it writes may grow past that many bytes (and a write
// past it fails, as on a full disk, rather than ending the process).
run_result run(const std::string &exe, const std::string &argv0, const std::vector<std::string> &args,
               output mode = output::captured, const std::string &dir = testing::TempDir(), rlim_t file_bytes = 0)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        if (file_bytes > 0) {
            const rlimit limit{file_bytes, file_bytes};
            std::signal(SIGXFSZ, SIG_IGN);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        if (mode == output::closed)
            close(1);
        else
            dup2(open(mode == output::full ? "/dev/full" : out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        for (int fd = 3; fd < 256; fd++)
            close(fd);
        std::vector<char *> argv{const_cast<char *>(argv0.c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run_result r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = mode == output::captured ? read_file(out_path) : "";
    r.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
}

run_result run(const std::string &exe, const std::vector<std::string> &args, output mode = output::captured)
{
    return run(exe, exe, args, mode);
}

std::string describe(const std::vector<std::string> &args)
{
    std::string text = "gridleaf-measure";
    for (const std::string &a : args)
        text += " '" + a + "'";
    return text;
}

// A folder of the test's own, holding stand-in scans: each NAME with TEXT.
struct scan_folder {
    std::string path = scratch_path("measure_scans");
    std::vector<std::string> names;

    using scans = std::vector<std::pair<std::string, std::string>>;
    explicit scan_folder(const scans &list)
    {
        mkdir(path.c_str(), 0700);
        for (const auto &scan : list) {
            std::ofstream(path + "/" + scan.first) << scan.second;
            names.push_back(scan.first);
        }
    }
    scan_folder(const scan_folder &) = delete;
    ~scan_folder()
    {
        for (const std::string &name : names)
            unlink((path + "/" + name).c_str());
        rmdir(path.c_str());
    }
    run_result run(const std::vector<std::string> &args, output mode = output::captured, rlim_t file_bytes = 0) const
    {
        return ::run(fixed_exe, "gridleaf-measure", args, mode, path, file_bytes);
    }
    // The folder's entries, in name order, but . and ..
    std::vector<std::string> entries() const
    {
        std::vector<std::string> list;
        if (DIR *dir = opendir(path.c_str())) {
            while (const dirent *entry = readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    list.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(list.begin(), list.end());
        return list;
    }
};

// The programs that the argument cases run: the driver over the fixed
// survey, and the program itself where it is built.
std::vector<std::string> programs()
{
    std::vector<std::string> list{fixed_exe};
    if (!real_exe.empty())
        list.push_back(real_exe);
    return list;
}

const char not_built[] = "gridleaf-measure is not built here: it needs the scans and survey libraries";

// --- arguments ----------------------------------------------------------------

// A usage error: its arguments, and the one line it gives after
// "<argument 0>: ".
struct usage_case {
    std::vector<std::string> args;
    std::string message;
};

// Each case, by every program built, is status 1, its one line, and
// nothing on standard output.
template <std::size_t n>
void expect_usage_errors(const usage_case (&cases)[n])
{
    for (const std::string &exe : programs())
        for (const usage_case &c : cases) {
            const run_result r = run(exe, "./gm", c.args);
            EXPECT_EQ(r.status, 1) << exe << ": " << describe(c.args);
            EXPECT_EQ(r.err, "./gm: " + c.message + "\n") << exe << ": " << describe(c.args);
            EXPECT_EQ(r.out, "") << exe << ": " << describe(c.args);
        }
}

// Usage errors: status 1, one line headed by argument 0, naming what is
// wrong and pointing to --help, and nothing on standard output, before any
// file is looked at ("scan.png" does not exist).
TEST(gridleaf_measure, usage_errors_are_one_line_and_status_1)
{
    const std::string dpi_range = "--dpi takes whole dots per inch from 200 to 1200, as N or ACROSS,DOWN, not '";
    const usage_case cases[] = {
        {{"--frobnicate", "scan.png"}, "unknown option '--frobnicate'; see --help"},
        {{"scan.png", "-j"}, "unknown option '-j'; see --help"},
        {{"--json=yes", "scan.png"}, "unknown option '--json=yes'; see --help"},
        {{}, "no SCAN given: name the scan files of the printout to measure; see --help"},
        {{"--json", "--"}, "no SCAN given: name the scan files of the printout to measure; see --help"},
        {{"--dpi", "72", "scan.png"}, dpi_range + "72'; see --help"},
        {{"--dpi", "2000", "scan.png"}, dpi_range + "2000'; see --help"},
        {{"--dpi", "199", "scan.png"}, dpi_range + "199'; see --help"},
        {{"--dpi", "1201", "scan.png"}, dpi_range + "1201'; see --help"},
        {{"--dpi", "x", "scan.png"}, dpi_range + "x'; see --help"},
        {{"--dpi", "600,", "scan.png"}, dpi_range + "600,'; see --help"},
        {{"--dpi", "600,100", "scan.png"}, dpi_range + "600,100'; see --help"},
        {{"--dpi", "600.5", "scan.png"}, dpi_range + "600.5'; see --help"},
        {{"--dpi", "-600", "scan.png"}, dpi_range + "-600'; see --help"},
        {{"--dpi=60\n0", "scan.png"}, dpi_range + "60?0'; see --help"},
        {{"scan.png", "--dpi"}, "--dpi needs a resolution, N or ACROSS,DOWN; see --help"},
        {{"scan.png", "--back"}, "--back needs the scans of the sheet's back after it; see --help"},
        {{"--back", "back.png"},
         "no scan of the front given: name the front's scans before --back, the back's after it; see --help"},
        {{"scan.png", "--picture"}, "--picture needs the name of the PNG file to write; see --help"},
        {{"--picture=", "scan.png"}, "--picture needs the name of the PNG file to write, not ''; see --help"},
        // A name with a line feed still makes one line.
        {{"--odd\noption", "scan.png"}, "unknown option '--odd?option'; see --help"},
    };
    expect_usage_errors(cases);
}

// The ruler readings and the scanner's scales: each wrong value a usage
// error, found before any file is looked at, as --dpi's are.
TEST(gridleaf_measure, wrong_readings_and_scanner_scales_are_usage_errors)
{
    const std::string down = "100:6500=270.9";
    const std::string across_form = "--ruler-across takes FROM:TO=MM, two grid lines' labels and the span between "
                                    "them in mm, as 100:5000=207.43, not '";
    const std::string down_form = "--ruler-down takes FROM:TO=MM, two grid lines' labels and the span between them "
                                  "in mm, as 100:6500=270.93, not '";
    const std::string scanner_form = "--scanner-scale takes the scanner's two scales as a report gave them, "
                                     "ACROSS,DOWN, each from 0.9 to 1.1, not '";
    const usage_case cases[] = {
        // Malformed.
        {{"--ruler-across", "100-5000=207.4", "--ruler-down", down, "scan.png"}, across_form + "100-5000=207.4'; see --help"},
        {{"--ruler-across", "100:5000", "--ruler-down", down, "scan.png"}, across_form + "100:5000'; see --help"},
        {{"--ruler-across=100:5000=2o7.4", "--ruler-down", down, "scan.png"}, across_form + "100:5000=2o7.4'; see --help"},
        {{"--ruler-across", "100:5000=207.4", "--ruler-down", "100:6500=2.7e2", "scan.png"},
         down_form + "100:6500=2.7e2'; see --help"},
        {{"--ruler-across", "100:5000=207.4", "--ruler-down", "-100:6500=270.9", "scan.png"},
         down_form + "-100:6500=270.9'; see --help"},
        {{"--ruler-across", "=207.4", "--ruler-down", down, "scan.png"}, across_form + "=207.4'; see --help"},
        // Labels that are no grid lines, or off every page.
        {{"--ruler-across", "150:5000=205.3", "--ruler-down", down, "scan.png"},
         "--ruler-across: 150 is no grid line: the columns' labels are multiples of 100; see --help"},
        {{"--ruler-across", "100:5100=211.7", "--ruler-down", down, "scan.png"},
         "--ruler-across: column 5100 is off the page: the columns run 0 to 5000; see --help"},
        {{"--ruler-across", "100:5000=207.4", "--ruler-down", "100:7100=296.3", "scan.png"},
         "--ruler-down: row 7100 is off the page: the rows run 0 to 7000; see --help"},
        {{"--ruler-across", "2500:2500=0", "--ruler-down", down, "scan.png"},
         "--ruler-across: the span is from a column to itself: read from one column to another; see --help"},
        // Zero, negative, or no length the span could have at actual size.
        {{"--ruler-across", "100:5000=0", "--ruler-down", down, "scan.png"},
         "--ruler-across: the span is read as 0 mm: give its length, a positive number of mm; see --help"},
        {{"--ruler-across", "100:5000=207.4", "--ruler-down", "100:6500=-270.9", "scan.png"},
         "--ruler-down: the span is read as -270.9 mm: give its length, a positive number of mm; see --help"},
        {{"--ruler-across", "100:5000=20.74", "--ruler-down", down, "scan.png"},
         "--ruler-across: 20.74 mm is far from the span's true 207.43 mm: read the span between the two lines, "
         "in mm; see --help"},
        {{"--ruler-across", "5000:100=8.17", "--ruler-down", down, "scan.png"},
         "--ruler-across: 8.17 mm is far from the span's true 207.43 mm: read the span between the two lines, "
         "in mm; see --help"},
        // One reading alone, or readings with the scanner's scales.
        {{"--ruler-across", "100:5000=207.4", "scan.png"},
         "--ruler-across needs --ruler-down too: one reading each way separates the printer's scales from the "
         "scanner's; see --help"},
        {{"--ruler-down", down, "scan.png"},
         "--ruler-down needs --ruler-across too: one reading each way separates the printer's scales from the "
         "scanner's; see --help"},
        {{"--ruler-across", "100:5000=207.4", "--ruler-down", down, "--scanner-scale", "1.004,0.997", "scan.png"},
         "give ruler readings or --scanner-scale, not both: the readings find the scanner's scales anew; see --help"},
        {{"scan.png", "--ruler-down"}, "--ruler-down needs a reading, FROM:TO=MM; see --help"},
        // The scanner's scales.
        {{"--scanner-scale", "1.004", "scan.png"}, scanner_form + "1.004'; see --help"},
        {{"--scanner-scale", "1.004;0.997", "scan.png"}, scanner_form + "1.004;0.997'; see --help"},
        {{"--scanner-scale", "1.004,0.997,1", "scan.png"}, scanner_form + "1.004,0.997,1'; see --help"},
        {{"--scanner-scale=1.004,", "scan.png"}, scanner_form + "1.004,'; see --help"},
        {{"--scanner-scale", "0,1", "scan.png"}, scanner_form + "0,1'; see --help"},
        {{"--scanner-scale", "-1.004,0.997", "scan.png"}, scanner_form + "-1.004,0.997'; see --help"},
        {{"--scanner-scale", "1.2,0.997", "scan.png"}, scanner_form + "1.2,0.997'; see --help"},
        {{"scan.png", "--scanner-scale"}, "--scanner-scale needs the scanner's scales, ACROSS,DOWN; see --help"},
    };
    expect_usage_errors(cases);

    // A line that one paper's page has and the other's has not is refused
    // once the scans show the paper: Letter's rows end at 6500.
    const scan_folder scans(scan_folder::scans{{"scan.png", "dpi: 600 600\n"}});
    const run_result r = scans.run({"--ruler-across", "100:5000=207.4", "--ruler-down", "100:6600=274.9", "scan.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "gridleaf-measure: --ruler-down: row 6600 is off the page: a Letter page's rows run 0 to 6500; "
                     "see --help\n");
    EXPECT_EQ(r.out, "");
}

TEST(gridleaf_measure, help_and_version_go_to_standard_output)
{
    for (const std::string &exe : programs()) {
        for (const std::vector<std::string> &args : {std::vector<std::string>{"--help"}, {"scan.png", "--help", "--bad"}}) {
            const run_result r = run(exe, args);
            EXPECT_EQ(r.status, 0) << exe << ": " << describe(args);
            EXPECT_EQ(r.err, "") << exe << ": " << describe(args);
            EXPECT_EQ(r.out.find("Usage: gridleaf-measure [OPTIONS] SCAN... [--back SCAN...]\n"), 0u)
                << exe << ": " << r.out;
            for (const char *option :
                 {"--back SCAN...", "--json", "--dpi N", "--dpi ACROSS,DOWN", "--ruler-across FROM:TO=MM",
                  "--ruler-down FROM:TO=MM", "--scanner-scale ACROSS,DOWN", "--picture FILE", "--help", "--version",
                  "  --  "})
                EXPECT_NE(r.out.find(option), std::string::npos) << exe << ": the usage leaves out " << option;
        }
        const run_result r = run(exe, {"--version", "scan.png"});
        EXPECT_EQ(r.status, 0) << exe;
        EXPECT_EQ(r.out, "gridleaf-measure " GRIDLEAF_VERSION "\n") << exe;
        EXPECT_EQ(r.err, "") << exe;
    }
}

// --- the report and the JSON object, for fixed figures ---------------------------

const char dark_report[] = R"(Paper       Letter
Scan 1      scan.png: 600 dpi, from the file
            the page's top up, turned 0.520 degrees anticlockwise on the glass
            edges seen: left, top, right, bottom; 2150 marks found
Scale       across 0.996310 +/- 0.000020, down 1.004110 +/- 0.000021
            the scanner taken as exact: a scan measures the printer times the scanner;
            one ruler reading each way, --ruler-across and --ruler-down, separates them
Correction  across 100.37 %, down 99.59 %, for a print dialog
One factor  99.98 %, their mean, is not enough: they are 0.78 points apart, more than 0.15
Skew        0.120 degrees clockwise +/- 0.002
Squareness  the rows 0.010 degrees anticlockwise of square to the columns +/- 0.002
Place       1.30 mm right +/- 0.02, 0.70 mm up +/- 0.02
Margins     left 3.71 to 4.02 mm +/- 0.02, top 5.05 to 5.12 mm +/- 0.02
            right 3.21 to 3.43 mm +/- 0.02, bottom 5.83 to 6.21 mm +/- 0.02
Strays      largest 0.0123 mm, at column 4900, row 200; rms 0.0031 mm +/- 0.0004
            rms by inch of rows, from the top, in mm:
            0.0021 0.0022 0.0024 0.0025 0.0027 0.0029 0.0031 0.0034
            0.0038 0.0045 0.0052
)";

const char dark_json[] = R"({
  "paper": "letter",
  "dpi": {"across": 600, "down": 600},
  "scans": [
    {"name": "scan.png", "dpi": {"across": 600, "down": 600}, "dpi_source": "file", "way_up_deg": 0, "turn_deg": 0.5200, "edges_seen": {"left": true, "top": true, "right": true, "bottom": true}, "marks": 2150}
  ],
  "scanner": null,
  "scanner_uncertainty": null,
  "front": {
    "scale": {"across": 0.996310, "down": 1.004110},
    "scale_basis": "scan",
    "correction": {"across": 1.003704, "down": 0.995907, "one": 0.999805, "one_enough": false},
    "skew_deg": -0.1203,
    "squareness_deg": 0.0104,
    "place_mm": {"right": 1.302, "down": -0.698},
    "margins_mm": {"left": [3.712, 4.018], "top": [5.047, 5.122], "right": [3.208, 3.431], "bottom": [5.826, 6.213]},
    "strays_mm": {"max": 0.0123, "rms": 0.0031, "max_at": {"column": 4900, "row": 200}, "rms_by_inch": [0.0021, 0.0022, 0.0024, 0.0025, 0.0027, 0.0029, 0.0031, 0.0034, 0.0038, 0.0045, 0.0052]},
    "scanner_strays_mm": null,
    "uncertainty": {"scale": {"across": 0.000020, "down": 0.000021}, "correction": {"across": 0.000021, "down": 0.000021, "one": 0.000015}, "skew_deg": 0.0019, "squareness_deg": 0.0016, "place_mm": {"right": 0.011, "down": 0.012}, "margins_mm": {"left": [0.013, 0.009], "top": [0.013, 0.009], "right": [0.013, 0.009], "bottom": [0.013, 0.009]}, "strays_mm": {"max": 0.0011, "rms": 0.0004}},
    "why": {
      "scanner_strays_mm": "one scan cannot tell the scanner's strays from the printer's: scan the sheet again turned end for end and give both scans"
    }
  }
}
)";

// Under a white lid the edges do not show: what needs them is not known,
// and says why, once in the report and under each figure's name in the
// JSON; the grid's own figures are still given.
const char lid_reason[] =
    "the sheet's edges do not show against the white lid: scan again with a dark sheet behind the printout";

const std::string lid_report = std::string(R"(Paper       Letter
Scan 1      lid.png: 600 dpi, from the grid, as the file states none
            the page's top up, turned 0.520 degrees anticlockwise on the glass
            edges seen: none; 2150 marks found
Scale       across 0.996310 +/- 0.000020, down 1.004110 +/- 0.000021
            the scanner taken as exact: a scan measures the printer times the scanner;
            one ruler reading each way, --ruler-across and --ruler-down, separates them
Correction  across 100.37 %, down 99.59 %, for a print dialog
One factor  99.98 %, their mean, is not enough: they are 0.78 points apart, more than 0.15
Skew        not known: )") + lid_reason + R"(
Squareness  the rows 0.010 degrees anticlockwise of square to the columns +/- 0.002
Place       not known: as above
Margins     not known: as above
Strays      largest 0.0123 mm, at column 4900, row 200; rms 0.0031 mm +/- 0.0004
            rms by inch of rows, from the top, in mm:
            0.0021 0.0022 0.0024 0.0025 0.0027 0.0029 0.0031 0.0034
            0.0038 0.0045 0.0052
)";

TEST(gridleaf_measure, writes_the_report_and_json_of_the_survey)
{
    const scan_folder scans({{"scan.png", "dpi: 600 600\n"}, {"lid.png", "figures: lid\n"}});
    const std::string lid_why = std::string("\"") + lid_reason + "\"";
    struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"scan.png"}, dark_report},
        {{"--json", "scan.png"}, dark_json},
        {{"lid.png"}, lid_report},
    };
    for (const auto &c : cases) {
        const run_result r = scans.run(c.args);
        EXPECT_EQ(r.status, 0) << describe(c.args);
        EXPECT_EQ(r.err, "") << describe(c.args);
        EXPECT_EQ(r.out, c.expected) << describe(c.args);
    }

    // The JSON of the lid's scan: each figure that needs the edges null,
    // its uncertainty too, and its reason given under its name.
    const run_result r = scans.run({"lid.png", "--json"});
    EXPECT_EQ(r.status, 0);
    for (const char *null_member :
         {"\"skew_deg\": null", "\"place_mm\": {\"right\": null, \"down\": null}",
          "\"margins_mm\": {\"left\": null, \"top\": null, \"right\": null, \"bottom\": null}",
          "\"uncertainty\": {\"scale\": {\"across\": 0.000020, \"down\": 0.000021}, \"correction\": {\"across\": "
          "0.000021, \"down\": 0.000021, \"one\": 0.000015}, \"skew_deg\": null, \"squareness_deg\": 0.0016, "
          "\"place_mm\": {\"right\": null, \"down\": null}, \"margins_mm\": {\"left\": null, \"top\": null, "
          "\"right\": null, \"bottom\": null}"})
        EXPECT_NE(r.out.find(null_member), std::string::npos) << null_member << " is not in\n" << r.out;
    const std::string why = std::string("    \"why\": {\n") + "      \"skew_deg\": " + lid_why + ",\n" +
                            "      \"place_mm.right\": " + lid_why + ",\n" + "      \"place_mm.down\": " + lid_why +
                            ",\n" + "      \"margins_mm.left\": " + lid_why + ",\n" +
                            "      \"margins_mm.top\": " + lid_why + ",\n" + "      \"margins_mm.right\": " + lid_why +
                            ",\n" + "      \"margins_mm.bottom\": " + lid_why + ",\n" +
                            "      \"scanner_strays_mm\": \"one scan cannot tell the scanner's strays from the "
                            "printer's: scan the sheet again turned end for end and give both scans\"\n    }\n  }\n}\n";
    EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
}

// Two scans, the second turned end for end: both are listed, and the
// scanner's strays are told apart from the printer's.
TEST(gridleaf_measure, two_scans_split_the_strays)
{
    const scan_folder scans({{"front.png", "dpi: 600 600\n"}, {"turned.png", "dpi: 600 600\n"}});
    run_result r = scans.run({"front.png", "turned.png"});
    EXPECT_EQ(r.status, 0);
    for (const char *line :
         {"Scan 1      front.png: 600 dpi, from the file\n",
          "Scan 2      turned.png: 600 dpi, from the file\n"
          "            the page's top down, turned 0.314 degrees clockwise on the glass\n"
          "            edges seen: left, top, right, bottom; 2149 marks found\n",
          "Strays      the printer's: largest 0.0123 mm, at column 4900, row 200; rms 0.0031 mm +/- 0.0004\n",
          "            0.0038 0.0045 0.0052\n"
          "            the scanner's own: largest 0.0046 mm, at column 100, row 6500; rms 0.0015 mm +/- 0.0002\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "is not in\n" << r.out;
    r = scans.run({"--json", "front.png", "turned.png"});
    EXPECT_NE(r.out.find("\"scanner_strays_mm\": {\"max\": 0.0046, \"rms\": 0.0015, \"max_at\": {\"column\": 100, "
                         "\"row\": 6500}, \"rms_by_inch\": [0.0015, 0.0015, 0.0015, 0.0015, 0.0015, 0.0015, 0.0015, "
                         "0.0015, 0.0015, 0.0015, 0.0015]},\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"way_up_deg\": 180, \"turn_deg\": -0.3141"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    \"why\": {}\n"), std::string::npos) << r.out;
}

// Both sides of a sheet: each scan's side as its snip shows it, whatever
// the order, or as --back names it; the back's own figures after the
// front's; the two sides against each other, and a back upside down named
// with its two causes and what to do about each.  Without a snip the
// figures that rest on it are null, with the reason and how to snip.
TEST(gridleaf_measure, both_sides_of_a_sheet)
{
    const scan_folder scans({{"front.png", "dpi: 600 600\nsnip: top_right\n"},
                             {"back.png", "dpi: 600 600\nsnip: top_left\n"},
                             {"upside-down.png", "dpi: 600 600\nsnip: bottom_right\n"},
                             {"plain.png", "dpi: 600 600\n"},
                             {"back-on-its-side.png", "dpi: 600 600\nsnip: top_left\nway_up: 90\n"}});
    const std::string quarter_turn =
        "            the sides lay a quarter turn apart on the glass, so these take in the scanner's own\n"
        "            across and down scales, and the offsets at the corners with them: lay both sides the\n"
        "            same way up, or give the scanner's scales (--scanner-scale, or the ruler readings)\n";
    const std::string right_way = R"(Both sides  the back against the front, seen from the front:
Way round   the back stands the right way up against the front, as a flip on the long edge puts it
Offset      at the centre 2.20 mm left +/- 0.02, 1.10 mm down +/- 0.02
            at the top left 2.65 mm left +/- 0.03, 1.45 mm down +/- 0.03
            at the top right 2.65 mm left +/- 0.03, 0.75 mm down +/- 0.03
Turn        the back's lines 0.200 degrees anticlockwise against the front's +/- 0.003
Scales      across the back's 0.000090 larger +/- 0.000029, down the back's 0.000110 smaller +/- 0.000029
Which side  the front is turned more on its sheet, 0.120 degrees against 0.080;
            the front lies further off the sheet's centre, 1.48 mm against 0.99;
            the front's scale across is further from 1;
            the front's scale down is further from 1
)";
    const std::string upside_down =
        "Way round   the back stands upside down against the front: it is the page turned half round\n"
        "            - on a printer that prints one side only, the sheet went in for the back with the other\n"
        "              edge first: next time put it in for page 2 end for end from this time, the edge that\n"
        "              went in last this time going in first, as it did for page 1;\n"
        "            - on a printer that prints both sides, it flipped the sheet on the short edge: set the\n"
        "              print dialog's two-sided option to flip on the long edge.\n";
    const std::string no_snip = "no scan of the back shows the snipped corner: snip the front's top right corner "
                                "off, a triangle about 10 mm along each edge, and scan both sides against a dark "
                                "backing";
    struct {
        std::vector<std::string> args;
        std::vector<std::string> expected;  // each in the report, in this order
    } cases[] = {
        // The back first, without --back: the snip says which is which.
        {{"back.png", "front.png"},
         {"            the back, by the snipped corner at the page's top left\n",
          "            the front, by the snipped corner at the page's top right\n",
          "Front       the front's own figures:\nScale       across 0.996310",
          "Back        the back's own figures, as seen on the back:\nScale       across 0.996400",
          "Skew        0.080 degrees clockwise +/- 0.002\n", "Place       0.90 mm right +/- 0.02, 0.40 mm down",
          right_way}},
        {{"front.png", "upside-down.png"},
         {"            the back, by the snipped corner at the page's bottom right\n", upside_down,
          "Offset      at the centre 2.20 mm left"}},
        // The sides a quarter turn apart on the glass: the scanner's two
        // scales are in the difference, and the report says so.
        {{"front.png", "back-on-its-side.png"},
         {"            the page's top to the left", "Scales      across the back's", quarter_turn, "Which side"}},
        // No snip: --back names the back, and what rests on the snip is
        // not known.
        {{"plain.png", "--back", "plain.png"},
         {"            the front, as given: no snipped corner shows\n",
          "            the back, as given after --back: no snipped corner shows\n",
          "Way round   not known: " + no_snip + "\n",
          "Offset      at the centre not known: as above\n            at the top left not known: as above\n",
          "Turn        not known: as above\n",
          "Scales      across the back's 0.000090 larger +/- 0.000029"}},
    };
    for (const auto &c : cases) {
        const run_result r = scans.run(c.args);
        EXPECT_EQ(r.status, 0) << describe(c.args);
        EXPECT_EQ(r.err, "") << describe(c.args);
        std::size_t from = 0;
        for (const std::string &part : c.expected) {
            const std::size_t at = r.out.find(part, from);
            EXPECT_NE(at, std::string::npos) << describe(c.args) << ": in order, " << part << "\nis not in\n" << r.out;
            if (at != std::string::npos)
                from = at + part.size();
        }
    }

    // The JSON: "back" in the front's form, and the two sides against each
    // other, null with the reason where the snip does not show.
    run_result r = scans.run({"--json", "back.png", "front.png"});
    EXPECT_EQ(r.status, 0);
    for (const std::string &part :
         {std::string(", \"marks\": 2150, \"side\": \"back\", \"snip\": \"top_left\"}"),
          std::string(", \"marks\": 2149, \"side\": \"front\", \"snip\": \"top_right\"}"),
          std::string("\n  },\n  \"back\": {\n    \"scale\": {\"across\": 0.996400, \"down\": 1.004000},\n"),
          std::string("    \"skew_deg\": -0.0797,\n    \"squareness_deg\": 0.0104,\n    \"place_mm\": {\"right\": 0.901, "
                      "\"down\": 0.399},\n"),
          std::string("  \"front_to_back\": {\n"
                      "    \"centre_mm\": {\"right\": -2.204, \"down\": 1.097},\n"
                      "    \"corners_mm\": {\"top_left\": {\"right\": -2.651, \"down\": 1.452}, \"top_right\": "
                      "{\"right\": -2.649, \"down\": 0.748}},\n"
                      "    \"turn_deg\": 0.2000,\n"
                      "    \"scale_difference\": {\"across\": 0.000090, \"down\": -0.000110},\n"
                      "    \"back_turned\": false,\n"
                      "    \"uncertainty\": {\"centre_mm\": {\"right\": 0.016, \"down\": 0.017}, \"corners_mm\": "
                      "{\"top_left\": {\"right\": 0.021, \"down\": 0.022}, \"top_right\": {\"right\": 0.021, "
                      "\"down\": 0.022}}, \"turn_deg\": 0.0027, \"scale_difference\": {\"across\": 0.000029, "
                      "\"down\": 0.000029}},\n"
                      "    \"why\": {}\n  }\n}\n")})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nis not in\n" << r.out;
    r = scans.run({"--json", "front.png", "upside-down.png"});
    EXPECT_NE(r.out.find("    \"back_turned\": true,\n"), std::string::npos) << r.out;
    r = scans.run({"--json", "plain.png", "--back", "plain.png"});
    const std::string why = "\"" + no_snip + "\"";
    for (const std::string &part :
         {std::string("    \"centre_mm\": {\"right\": null, \"down\": null},\n"),
          std::string("    \"turn_deg\": null,\n    \"scale_difference\": {\"across\": 0.000090, \"down\": -0.000110},\n"
                      "    \"back_turned\": null,\n"),
          "      \"centre_mm.right\": " + why + ",\n", "      \"turn_deg\": " + why + ",\n",
          "      \"back_turned\": " + why + "\n    }\n  }\n}\n"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nis not in\n" << r.out;
    // One side alone keeps its JSON as it was: no "back", no "front_to_back".
    r = scans.run({"--json", "plain.png"});
    EXPECT_EQ(r.out.find("\"back\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\"side\""), std::string::npos) << r.out;
}

// The resolution: --dpi over the file's, across and down apart; the
// file's; or, where the file states none, the grid's.
TEST(gridleaf_measure, says_which_resolution_it_took_and_from_where)
{
    const scan_folder scans({{"300.png", "dpi: 300 300\n"}, {"none.pgm", "\n"}, {"uneven.tif", "dpi: 600 1200\n"}});
    struct {
        std::vector<std::string> args;
        std::string report, json;
    } cases[] = {
        {{"300.png"}, "300.png: 300 dpi, from the file\n", "{\"across\": 300, \"down\": 300}, \"dpi_source\": \"file\""},
        {{"uneven.tif"}, "uneven.tif: 600 x 1200 dpi, across x down, from the file\n",
         "{\"across\": 600, \"down\": 1200}, \"dpi_source\": \"file\""},
        {{"none.pgm"}, "none.pgm: 600 dpi, from the grid, as the file states none\n",
         "{\"across\": 600, \"down\": 600}, \"dpi_source\": \"grid\""},
        {{"--dpi", "400", "300.png"}, "300.png: 400 dpi, from --dpi\n",
         "{\"across\": 400, \"down\": 400}, \"dpi_source\": \"--dpi\""},
        {{"--dpi=200,1200", "300.png"}, "300.png: 200 x 1200 dpi, across x down, from --dpi\n",
         "{\"across\": 200, \"down\": 1200}, \"dpi_source\": \"--dpi\""},
    };
    for (const auto &c : cases) {
        run_result r = scans.run(c.args);
        EXPECT_EQ(r.status, 0) << describe(c.args);
        EXPECT_NE(r.out.find("Scan 1      " + c.report), std::string::npos) << describe(c.args) << ":\n" << r.out;
        std::vector<std::string> json_args = c.args;
        json_args.insert(json_args.begin(), "--json");
        r = scans.run(json_args);
        EXPECT_NE(r.out.find("\"dpi\": " + c.json), std::string::npos) << describe(json_args) << ":\n" << r.out;
    }
}

// The guide's rule: one factor is enough when the two corrections, as a
// dialog shows them, are 0.15 percentage points apart or less.
TEST(gridleaf_measure, one_factor_is_enough_within_0_15_points)
{
    struct {
        const char *scales;
        std::string report;  // after "One factor  "
        const char *correction;
    } cases[] = {
        {"1 0.9985", "100.08 %, their mean, is enough: they are 0.15 points apart, 0.15 or less",
         "{\"across\": 1.000000, \"down\": 1.001502, \"one\": 1.000751, \"one_enough\": true}"},
        {"0.9985 1", "100.08 %, their mean, is enough: they are 0.15 points apart, 0.15 or less",
         "{\"across\": 1.001502, \"down\": 1.000000, \"one\": 1.000751, \"one_enough\": true}"},
        {"1 0.9984", "100.08 %, their mean, is not enough: they are 0.16 points apart, more than 0.15",
         "{\"across\": 1.000000, \"down\": 1.001603, \"one\": 1.000801, \"one_enough\": false}"},
        {"1.0015 0.9985", "100.00 %, their mean, is not enough: they are 0.30 points apart, more than 0.15",
         "{\"across\": 0.998502, \"down\": 1.001502, \"one\": 1.000002, \"one_enough\": false}"},
    };
    for (const auto &c : cases) {
        const scan_folder scans(scan_folder::scans{{"scan.png", std::string("scale: ") + c.scales + "\n"}});
        run_result r = scans.run({"scan.png"});
        EXPECT_NE(r.out.find("One factor  " + c.report + "\n"), std::string::npos) << c.scales << ":\n" << r.out;
        r = scans.run({"--json", "scan.png"});
        EXPECT_NE(r.out.find(std::string("\"correction\": ") + c.correction), std::string::npos)
            << c.scales << ":\n" << r.out;
    }
}

// A scan name in the JSON is a string whatever it holds: quotes,
// backslashes and control characters escaped, other bytes (UTF-8) as they
// are; the report shows the control characters as "?".
TEST(gridleaf_measure, escapes_an_odd_scan_name_in_json)
{
    const std::string name = "a \"quoted\" back\\slash\x01\ttab\nline \xc3\xa9t\xc3\xa9.png";
    const scan_folder scans(scan_folder::scans{{name, "dpi: 600 600\n"}});
    run_result r = scans.run({"--json", "--", name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("{\"name\": \"a \\\"quoted\\\" back\\\\slash\\u0001\\ttab\\nline \xc3\xa9t\xc3\xa9.png\", "),
              std::string::npos)
        << r.out;
    r = scans.run({name});
    EXPECT_NE(r.out.find("\nScan 1      a \"quoted\" back\\slash??tab?line \xc3\xa9t\xc3\xa9.png: 600 dpi"),
              std::string::npos)
        << r.out;
}

// The printer's scales apart from the scanner's: from ruler readings, the
// printer's are the readings over the true spans and the scanner's follow,
// to be given next time; from the scanner's scales given, the printer's are
// the scan's divided by them.  The fixed scan lies turned 0.52 degrees, and
// its scales are 0.99631 across and 1.00411 down.
TEST(gridleaf_measure, separates_the_printer_from_the_scanner)
{
    const scan_folder scans(scan_folder::scans{{"scan.png", "dpi: 600 600\n"}});
    const std::vector<std::string> rulers{"--ruler-across", "100:4900=202.05", "--ruler-down=200:6400=264", "scan.png"};
    run_result r = scans.run(rulers);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Scale       across 0.994341 +/- 0.000569, down 1.005842 +/- 0.000440\n"
                         "            the printer's own, from the ruler: columns 100 to 4900 read 202.05 mm,\n"
                         "            rows 200 to 6400 read 264 mm, each within 0.2 mm\n"
                         "Scanner     across 1.001981 +/- 0.000573, down 0.998278 +/- 0.000437\n"
                         "            its own, along its sensor and its carriage at 600 dpi: keep them with\n"
                         "            the printer's record, and give them next time as\n"
                         "            --scanner-scale 1.001981,0.998278\n"
                         "Correction  across 100.57 %, down 99.42 %, for a print dialog\n"),
              std::string::npos)
        << r.out;
    std::vector<std::string> json_args = rulers;
    json_args.insert(json_args.begin(), "--json");
    r = scans.run(json_args);
    EXPECT_NE(r.out.find("  ],\n"
                         "  \"scanner\": {\"across\": 1.001981, \"down\": 0.998278},\n"
                         "  \"scanner_uncertainty\": {\"across\": 0.000573, \"down\": 0.000437},\n"
                         "  \"front\": {\n"
                         "    \"scale\": {\"across\": 0.994341, \"down\": 1.005842},\n"
                         "    \"scale_basis\": \"ruler\",\n"
                         "    \"correction\": {\"across\": 1.005692, \"down\": 0.994192, \"one\": 0.999942, "
                         "\"one_enough\": false},\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"uncertainty\": {\"scale\": {\"across\": 0.000569, \"down\": 0.000440}"), std::string::npos)
        << r.out;

    // What the report said to give next time gives the printer's scales
    // back, to the scan's own uncertainty, which leaves out the scanner's.
    r = scans.run({"--scanner-scale", "1.001981,0.998278", "scan.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Scale       across 0.994341 +/- 0.000020, down 1.005842 +/- 0.000022\n"
                         "            the printer's own: the scanner's scales given divided out; the\n"
                         "            uncertainty leaves out theirs, from the ruler readings that found them\n"
                         "Scanner     across 1.001981, down 0.998278, as given, at 600 dpi\n"),
              std::string::npos)
        << r.out;
    r = scans.run({"--json", "--scanner-scale=1.001981,0.998278", "scan.png"});
    EXPECT_NE(r.out.find("  \"scanner\": {\"across\": 1.001981, \"down\": 0.998278},\n"
                         "  \"scanner_uncertainty\": null,\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    \"scale\": {\"across\": 0.994341, \"down\": 1.005842},\n"
                         "    \"scale_basis\": \"scanner\",\n"),
              std::string::npos)
        << r.out;
}

// --- refusals and failures ------------------------------------------------------

// A scan that cannot be read or surveyed: status 2, one line with the
// reason the reader or the survey gave, naming the scan where the reason is
// one scan's, and nothing on standard output.
TEST(gridleaf_measure, passes_a_refusal_on_in_one_line_and_status_2)
{
    const std::string odd = "odd\nname.pdf";
    const scan_folder scans({{"scan.png", "dpi: 600 600\n"},
                             {"doc.pdf", "read: a PDF, not a scan: scan the printout to PNG, JPEG or TIFF\n"},
                             {odd, "read: a PDF, not a scan: scan the printout to PNG, JPEG or TIFF\n"},
                             {"centre.png", "survey: pattern 2, the centre line: scan pattern 1, the grid\n"}});
    struct {
        std::vector<std::string> args;
        std::string message;  // after "gridleaf-measure: "
    } cases[] = {
        {{"doc.pdf"}, "doc.pdf: a PDF, not a scan: scan the printout to PNG, JPEG or TIFF"},
        {{"--json", "scan.png", "doc.pdf"}, "doc.pdf: a PDF, not a scan: scan the printout to PNG, JPEG or TIFF"},
        {{odd}, "odd?name.pdf: a PDF, not a scan: scan the printout to PNG, JPEG or TIFF"},
        {{"centre.png"}, "centre.png: pattern 2, the centre line: scan pattern 1, the grid"},
        {{"scan.png", "centre.png"}, "pattern 2, the centre line: scan pattern 1, the grid"},
    };
    for (const auto &c : cases) {
        const run_result r = scans.run(c.args);
        EXPECT_EQ(r.status, 2) << describe(c.args);
        EXPECT_EQ(r.err, "gridleaf-measure: " + c.message + "\n") << describe(c.args);
        EXPECT_EQ(r.out, "") << describe(c.args);
    }
}

// Standard output that cannot take what is written: status 1 and the
// system's reason in one line, as gridleaf says it.
TEST(gridleaf_measure, a_failed_write_is_one_line_and_status_1)
{
    const scan_folder scans(scan_folder::scans{{"scan.png", "dpi: 600 600\n"}});
    struct {
        std::vector<std::string> args;
        output mode;
        const char *reason;
    } cases[] = {
        {{"scan.png"}, output::full, "No space left on device"},
        {{"--json", "scan.png"}, output::full, "No space left on device"},
        {{"--help"}, output::full, "No space left on device"},
        {{"--version"}, output::full, "No space left on device"},
        {{"scan.png"}, output::closed, "Bad file descriptor"},
    };
    for (const auto &c : cases) {
        const run_result r = scans.run(c.args, c.mode);
        EXPECT_EQ(r.status, 1) << describe(c.args);
        EXPECT_EQ(r.err, std::string("gridleaf-measure: error writing standard output: ") + c.reason + "\n")
            << describe(c.args);
    }
}

// What only the program's own reading can say: a file that is not there, a
// folder, an empty file.  The reason is the reader's; the driver passes it
// on as one line naming the scan.
TEST(gridleaf_measure, files_that_are_no_scans_are_refused_with_status_2)
{
    if (real_exe.empty())
        GTEST_SKIP() << not_built;
    const scan_folder scans(scan_folder::scans{{"empty.png", ""}});
    for (const std::string name : {"missing.png", ".", "empty.png"}) {
        const run_result r = ::run(real_exe, "gridleaf-measure", {name}, output::captured, scans.path);
        const std::string head = "gridleaf-measure: " + name + ": ";
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err.compare(0, head.size(), head), 0) << name << ": " << r.err;
        EXPECT_GT(r.err.size(), head.size() + 1) << name << ": no reason given";
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << name << ": not one line: " << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
}

// --- the picture -----------------------------------------------------------------

// Whether bytes are a PNG of 8-bit RGB, as its header says.
bool is_rgb_png(const std::string &bytes)
{
    return bytes.size() > 33 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.compare(12, 4, "IHDR") == 0 &&
           bytes[24] == 8 && bytes[25] == 2;
}

// --picture writes a PNG, replacing one of that name, and the report or JSON
// is the one of the run without it; no temporary file is left.
TEST(gridleaf_measure, writes_the_picture_and_the_same_figures)
{
    scan_folder scans({{"scan.png", "dpi: 600 600\n"}, {"turned.png", "dpi: 600 600\n"}});
    struct {
        std::vector<std::string> args;
        std::vector<std::string> with_picture;
    } cases[] = {
        {{"scan.png"}, {"--picture", "picture.png", "scan.png"}},
        {{"--json", "scan.png", "turned.png"}, {"--json", "scan.png", "--picture=picture.png", "turned.png"}},
    };
    for (const auto &c : cases) {
        std::ofstream(scans.path + "/picture.png") << "an earlier picture";
        scans.names.push_back("picture.png");
        const run_result without = scans.run(c.args), with = scans.run(c.with_picture);
        EXPECT_EQ(with.status, 0) << describe(c.with_picture) << ": " << with.err;
        EXPECT_EQ(with.err, "") << describe(c.with_picture);
        EXPECT_EQ(with.out, without.out) << describe(c.with_picture);
        EXPECT_NE(with.out, "") << describe(c.with_picture);
        EXPECT_TRUE(is_rgb_png(read_file(scans.path + "/picture.png"))) << describe(c.with_picture);
        EXPECT_EQ(scans.entries(), (std::vector<std::string>{"picture.png", "scan.png", "turned.png"}))
            << describe(c.with_picture);
    }
}

// A picture that cannot be written: status 1, one line naming it with the
// system's reason, nothing on standard output, and nothing left in the
// folder.  A name that cannot be opened fails before any scan is read
// (missing.png is not there); a write that fails, after the survey.
TEST(gridleaf_measure, a_picture_that_cannot_be_written_is_status_1_and_leaves_nothing)
{
    const scan_folder scans(scan_folder::scans{{"scan.png", "dpi: 600 600\n"}});
    struct {
        std::string picture;
        std::string scan;
        rlim_t file_bytes;
        std::string reason;
    } cases[] = {
        {"no/such/folder/picture.png", "scan.png", 0, "No such file or directory"},
        {"no/such/folder/picture.png", "missing.png", 0, "No such file or directory"},
        {".", "scan.png", 0, "Is a directory"},
        {"scan.png/picture.png", "scan.png", 0, "Not a directory"},
        // Room for the message, not for the picture, some 300 bytes.
        {"picture.png", "scan.png", 200, "File too large"},
        {"odd\nname.png", "scan.png", 200, "File too large"},
    };
    const std::vector<std::string> before = scans.entries();
    for (const auto &c : cases) {
        const std::vector<std::string> args{"--picture", c.picture, c.scan};
        const run_result r = scans.run(args, output::captured, c.file_bytes);
        std::string shown = c.picture;
        std::replace(shown.begin(), shown.end(), '\n', '?');
        EXPECT_EQ(r.status, 1) << describe(args);
        EXPECT_EQ(r.err, "gridleaf-measure: error writing " + shown + ": " + c.reason + "\n") << describe(args);
        EXPECT_EQ(r.out, "") << describe(args);
        EXPECT_EQ(scans.entries(), before) << describe(args);
    }
}

// A picture named as one of the scans would take its place: a usage error,
// and the scan stays as it was.
TEST(gridleaf_measure, refuses_a_picture_named_as_a_scan)
{
    const scan_folder scans({{"scan.png", "dpi: 600 600\n"}, {"turned.png", "dpi: 600 600\n"}});
    const std::vector<std::string> before = scans.entries();
    for (const std::vector<std::string> &args : {std::vector<std::string>{"--picture", "scan.png", "scan.png"},
                                                 {"scan.png", "--picture=./turned.png", "turned.png"}}) {
        const run_result r = scans.run(args);
        EXPECT_EQ(r.status, 1) << describe(args);
        EXPECT_EQ(r.err, "gridleaf-measure: --picture names the scan '" + args.back() +
                             "': give the picture a name of its own; see --help\n")
            << describe(args);
        EXPECT_EQ(r.out, "") << describe(args);
        EXPECT_EQ(scans.entries(), before) << describe(args);
        EXPECT_EQ(read_file(scans.path + "/" + args.back()), "dpi: 600 600\n") << describe(args);
    }
}

// A run that fails on a scan leaves no picture, and an earlier one as it
// was.
TEST(gridleaf_measure, a_scan_that_fails_leaves_no_picture)
{
    const scan_folder scans({{"scan.png", "dpi: 600 600\n"},
                             {"doc.pdf", "read: a PDF, not a scan: scan the printout to PNG, JPEG or TIFF\n"},
                             {"centre.png", "survey: pattern 2, the centre line: scan pattern 1, the grid\n"},
                             {"earlier.png", "an earlier picture"}});
    const std::vector<std::string> before = scans.entries();
    for (const std::string picture : {"new.png", "earlier.png"})
        for (const std::string scan : {"doc.pdf", "centre.png"}) {
            const std::vector<std::string> args{"--picture", picture, "scan.png", scan};
            const run_result r = scans.run(args);
            EXPECT_EQ(r.status, 2) << describe(args);
            EXPECT_EQ(r.out, "") << describe(args);
            EXPECT_EQ(scans.entries(), before) << describe(args);
            EXPECT_EQ(read_file(scans.path + "/earlier.png"), "an earlier picture") << describe(args);
        }
}

}  // namespace
