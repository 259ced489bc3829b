// gridleaf-measure [OPTIONS] SCAN... [--back SCAN...]: measures a printout
// of gridleaf's calibration grid from scans of it, one side or both, and
// writes the figures, as a report or as JSON, on standard output.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "measure.h"
#include "picture.h"
#include "scans.h"
#include "survey.h"

// --- Windows: the one place that differs ---------------------------------
// Arguments come as UTF-16 whatever the language of a name, and are made
// UTF-8, as read_scan takes them.  Scans dropped onto the program in File
// Explorer arrive as its arguments, in a console of its own that closes as
// it ends: there the report is also written beside the first scan, and the
// window waits for a key.
#ifdef _WIN32
#include <windows.h>
#include <conio.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

static std::string utf8_of(const wchar_t *text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return "";
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.pop_back();  // the terminating zero
    return out;
}

static std::wstring wide_of(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (n <= 1)
        return L"";
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    out.pop_back();
    return out;
}

static std::vector<std::string> arguments_of(int, char **)
{
    std::vector<std::string> args;
    int n = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &n);
    for (int i = 0; wide != nullptr && i < n; i++)
        args.push_back(utf8_of(wide[i]));
    LocalFree(wide);
    return args;
}

static void set_binary_streams()
{
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

// Writes text, all of it, on stream: on a console as UTF-16, so that a name
// in any language shows as itself whatever the console's code page (the
// UTF-8 bytes would show as the code page's characters), elsewhere as the
// bytes they are.
static bool write_text(std::FILE *stream, const std::string &text)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    std::fflush(stream);
    const std::wstring wide = wide_of(text);
    std::size_t done = 0;
    while (done < wide.size()) {
        DWORD written = 0;
        const DWORD part = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 8192));
        if (!WriteConsoleW(handle, wide.data() + done, part, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

// Explorer's console holds this process alone; a command prompt's holds the
// prompt too.
static bool started_by_explorer()
{
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

// Writes text beside scan, as SCAN.gridleaf-measure.txt with Windows' line
// ends; false with errno set when it cannot.
static bool write_beside(const std::string &scan, const std::string &text)
{
    std::string lines;
    for (const char c : text) {
        if (c == '\n')
            lines += '\r';
        lines += c;
    }
    std::FILE *file = _wfopen(wide_of(scan + ".gridleaf-measure.txt").c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(lines.data(), 1, lines.size(), file) == lines.size();
    return std::fclose(file) == 0 && written;
}

static void wait_for_a_key()
{
    write_text(stderr, "Press a key to close this window.\n");
    _getch();
}

#else

static bool write_text(std::FILE *stream, const std::string &text)
{
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

static std::vector<std::string> arguments_of(int argc, char **argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

static void set_binary_streams()
{
}

static bool started_by_explorer()
{
    return false;
}

static bool write_beside(const std::string &, const std::string &)
{
    return true;
}

static void wait_for_a_key()
{
}

#endif
// --------------------------------------------------------------------------

// The name that messages begin with: argument 0, as invoked.
static std::string program = "gridleaf-measure";
static bool in_explorer = false;
// Dropped in Explorer, the scan that the report goes beside.
static std::string first_scan;

// Writes "PROGRAM: what\n" on standard error in one call, so that the lines
// of runs sharing it do not tear, and returns status for main to exit with.
// Dropped in Explorer, the line also takes the place of any report beside
// the first scan, so that no figures from an earlier run stand there as
// this one's, and the window waits for the user to read it.
static int fail(const std::string &what, int status)
{
    const std::string line = program + ": " + what + "\n";
    write_text(stderr, line);
    if (in_explorer) {
        if (!first_scan.empty())
            write_beside(first_scan, line);
        wait_for_a_key();
    }
    return status;
}

// Writes text, all of it, on standard output and closes it, or says why it
// could not: a failed write is never lost, as a script reads the status.
// Returns the status to exit with.
static int write_output(const std::string &text)
{
    errno = 0;
    const bool written = write_text(stdout, text);
    const int write_error = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (!written || !closed) {
        const int error = !written ? write_error : errno;
        return fail(std::string("error writing standard output") + (error != 0 ? ": " + std::string(std::strerror(error)) : ""), 1);
    }
    if (in_explorer && !first_scan.empty()) {
        errno = 0;
        if (!write_beside(first_scan, text)) {
            const int error = errno;
            const std::string name = first_scan + ".gridleaf-measure.txt";
            first_scan.clear();  // nothing more to write there
            return fail("error writing " + printable(name) + ": " + std::strerror(error), 1);
        }
        wait_for_a_key();
    }
    return 0;
}

int main(int argc, char **argv)
{
    set_binary_streams();
    const std::vector<std::string> args = arguments_of(argc, argv);
    if (!args.empty())
        program = args[0];
    in_explorer = started_by_explorer();

    // Double-clicked, with nothing dropped: usage's words mean nothing in a
    // window that closes.
    if (in_explorer && args.size() <= 1)
        return fail("no SCAN given: drop the scan files of the printout onto this program's icon", 1);

    // Arguments.
    measure_options options;
    std::string why;
    switch (read_arguments(args, options, why)) {
    case arguments_say::help:
        return write_output(usage_text());
    case arguments_say::version:
        return write_output(version_text());
    case arguments_say::wrong:
        return fail(why, 1);
    case arguments_say::run:
        break;
    }
    if (in_explorer && !options.scans.empty())
        first_scan = options.scans[0];

    // The back's scans after the front's, each marked so.
    const std::size_t front_scans = options.scans.size();
    options.scans.insert(options.scans.end(), options.back_scans.begin(), options.back_scans.end());

    // The picture's file is opened first, so that a name that cannot be
    // written costs no reading; it stays a temporary file, removed on any
    // failure, until the picture is whole.
    picture_file picture;
    int error = 0;
    for (const std::string &scan : options.scans)
        if (!options.picture.empty() && same_file(options.picture, scan))
            return fail("--picture names the scan '" + printable(scan) +
                            "': give the picture a name of its own; see --help",
                        1);
    if (!options.picture.empty() && !open_picture_file(options.picture, picture, error))
        return fail("error writing " + printable(options.picture) + ": " + std::strerror(error), 1);

    // Read every scan before surveying any, so that a file that cannot be
    // read is named before the survey's time is spent.
    std::vector<scan_file> files(options.scans.size());
    for (std::size_t i = 0; i < files.size(); i++)
        if (!read_scan(options.scans[i], files[i], why))
            return fail(printable(options.scans[i]) + ": " + why, 2);

    // Survey them together: the resolution from --dpi, or each file's own.
    std::vector<survey_input> inputs(files.size());
    for (std::size_t i = 0; i < files.size(); i++) {
        const bool dpi_given = options.dpi_across > 0;
        inputs[i].image = &files[i].image;
        inputs[i].name = options.scans[i];
        inputs[i].dpi_across = dpi_given ? options.dpi_across : files[i].dpi_across;
        inputs[i].dpi_down = dpi_given ? options.dpi_down : files[i].dpi_down;
        inputs[i].dpi_from_option = dpi_given;
        inputs[i].back = i >= front_scans;
    }
    survey_result result;
    if (!survey_scans(inputs, result, why))
        // One scan is the one the reason is about; of several, the survey
        // says which where it matters.
        return fail(inputs.size() == 1 ? printable(options.scans[0]) + ": " + why : why, 2);

    // The printer's scales apart from the scanner's, where the options give
    // what it takes; the readings' lines checked on the paper the scans show.
    if (!readings_fit_paper(options, result.paper, why))
        return fail(why, 1);
    if (options.rulers)
        separate_by_ruler(result, options.ruler_across, options.ruler_down);
    else if (options.scanner_across > 0)
        divide_out_scanner(result, options.scanner_across, options.scanner_down);

    // The figures, whole, or nothing: the picture first, as a picture that
    // fails fails the run.
    const std::string text = options.json ? json_text(result) : report_text(result);
    if (!options.picture.empty()) {
        std::vector<picture_panel> panels(files.size());
        for (std::size_t i = 0; i < files.size(); i++) {
            panels[i].scan = &files[i].image;
            if (i < result.scans.size()) {
                panels[i].geometry = result.scans[i].geometry;
                panels[i].seen_through = result.two_sided && result.scans[i].back;
            }
        }
        std::vector<std::uint8_t> png;
        if (!png_of_picture(draw_picture(panels).image, png, why))
            return fail("error writing " + printable(options.picture) + ": " + why, 1);
        if (!finish_picture_file(picture, png, error))
            return fail("error writing " + printable(options.picture) + ": " + std::strerror(error), 1);
    }
    return write_output(text);
}
