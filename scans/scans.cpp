// Reading a scan: the file opened and checked, its format told by its first
// bytes (never by its name), and the decoder of that format run.
#include "scans.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/stat.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "scan_reader.h"

#ifdef _WIN32
#include <windows.h>
#endif

std::size_t source_read(scan_source &source, void *into, std::size_t count)
{
    if (source.file != nullptr) {
        const std::size_t got = std::fread(into, 1, count, source.file);
        // A short count may be just the end of the file, so ferror decides whether it was a
        // failure; read_by_first_bytes reports that apart from a wrong format.
        if (got < count && std::ferror(source.file))
            source.read_failed = true;
        source.at += got;
        return got;
    }
    // The sizes are unsigned: without the test, a place past the end would wrap to a huge
    // remainder.
    const std::uint64_t left = source.at < source.size ? source.size - source.at : 0;
    const std::size_t got = left < count ? static_cast<std::size_t>(left) : count;
    if (got > 0)
        std::memcpy(into, source.bytes + source.at, got);
    source.at += got;
    return got;
}

// A byte of 0xff comes back as 255, so it cannot be taken for the -1, which a failed read gives
// too.
int source_byte(scan_source &source)
{
    std::uint8_t read = 0;
    return source_read(source, &read, 1) == 1 ? read : -1;
}

bool source_seek(scan_source &source, std::uint64_t offset)
{
    if (offset > source.size)
        return false;
    if (source.file != nullptr) {
#ifdef _WIN32
        if (_fseeki64(source.file, static_cast<__int64>(offset), SEEK_SET) != 0)
            return false;
#else
        if (fseeko(source.file, static_cast<off_t>(offset), SEEK_SET) != 0)
            return false;
#endif
    }
    // Set only once the file has moved, so that the two agree: read_pnm takes size less at for the
    // bytes still to come.
    source.at = offset;
    return true;
}

std::string size_refusal(std::int64_t width, std::int64_t height)
{
    // The sides are tested first, which keeps the product within 400 million and so clear of
    // overflow. 20000 x 7500 is just allowed; 20000 x 7501 is not.
    if (width <= scan_most_side_px && height <= scan_most_side_px && width * height <= scan_most_pixels)
        return "";
    char line[240];
    std::snprintf(line, sizeof line,
                  "a picture of %lld x %lld pixels, more than this program reads (%ld pixels a side, "
                  "%lld million in all): scan the sheet alone at 1200 dpi or less",
                  static_cast<long long>(width), static_cast<long long>(height),
                  static_cast<long>(scan_most_side_px), static_cast<long long>(scan_most_pixels / 1'000'000));
    return line;
}

std::string corrupt_refusal(const char *format, const char *decoder_words)
{
    // The decoder's words as one short line of plain characters.
    std::string words;
    for (const char *c = decoder_words; *c != '\0' && words.size() < 120; ++c)
        words += (*c >= ' ' && *c <= '~') ? *c : ' ';
    // Words that were nothing but spaces and full stops end up empty here, and then no brackets
    // are added below.
    while (!words.empty() && (words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    std::string line = std::string("a truncated or corrupt ") + format;
    if (!words.empty())
        line += " (" + words + ")";
    return line + ": scan the printout again, or save the scan again";
}

std::string one_bit_refusal(const char *format)
{
    return std::string("a one-bit scan (") + format + "), black and white only: scan in grey, 8 bits or more";
}

void grey_row_8(const std::uint8_t *samples, std::int32_t width, int channels, std::uint8_t *grey)
{
    if (channels == 1) {
        std::memcpy(grey, samples, static_cast<std::size_t>(width));
        return;
    }
    const std::size_t step = static_cast<std::size_t>(channels);
    // The step passes over alpha: with 2 channels only the first sample counts, with 4 the first
    // three.
    for (std::int32_t x = 0; x < width; ++x, samples += step)
        grey[x] = channels < 3 ? samples[0] : grey_of_colour(samples[0], samples[1], samples[2], 255);
}

void grey_row_16(const std::uint16_t *samples, std::int32_t width, int channels, std::uint8_t *grey)
{
    // No plain copy for one channel here, as each sample must come down to 8 bits: 32768 of 65535
    // becomes 128.
    const std::size_t step = static_cast<std::size_t>(channels);
    for (std::int32_t x = 0; x < width; ++x, samples += step)
        grey[x] = channels < 3 ? grey_of_sample(samples[0], 65535)
                               : grey_of_colour(samples[0], samples[1], samples[2], 65535);
}

// Reads the source with the decoder its first bytes name, or says why
// none does.
static bool read_by_first_bytes(scan_source &source, scan_file &out, std::string &why)
{
    if (source.size == 0) {
        why = "an empty file, not a scan: scan the printout again";
        return false;
    }
    std::uint8_t first[8] = {};
    const std::size_t got = source_read(source, first, sizeof first);
    // Back to the start, since each decoder reads the signature again for itself.
    if (source.read_failed || !source_seek(source, 0)) {
        why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    // Lengths are given because some signatures hold a zero byte. The test of got matters as first
    // is filled with zeros: a three-byte file "II*" would otherwise match "II*\0".
    const auto starts = [&](const char *magic, std::size_t length) {
        return got >= length && std::memcmp(first, magic, length) == 0;
    };
    // The decoders count on this blank start: decode_jpeg looks for an EXIF resolution only while
    // dpi_across is 0.
    out = scan_file{};
    try {
        if (starts("\x89PNG\r\n\x1a\n", 8)) {
            out.format = "PNG";
            return read_png(source, out, why);
        }
        if (starts("\xff\xd8\xff", 3)) {
            out.format = "JPEG";
            return read_jpeg(source, out, why);
        }
        // Classic TIFF (42, an asterisk) and BigTIFF (43, a plus sign), each in little-endian and
        // big-endian order.
        if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4)) {
            out.format = "TIFF";
            return read_tiff(source, out, why);
        }
        if (starts("P1", 2) || starts("P4", 2)) {
            why = one_bit_refusal("PBM");
            return false;
        }
        if (starts("P2", 2) || starts("P3", 2) || starts("P5", 2) || starts("P6", 2)) {
            out.format = "PNM";
            return read_pnm(source, out, why);
        }
    } catch (const std::bad_alloc &) {
        out = scan_file{};
        why = "not enough memory for this picture: scan a smaller area, or at a lower resolution";
        return false;
    }
    if (starts("%PDF", 4))
        why = "a PDF, not a scan: scan the printout to PNG, JPEG or TIFF";
    else
        why = "not a scan in a format this program reads: save it as PNG, JPEG, TIFF or PNM";
    return false;
}

bool read_scan_bytes(const std::uint8_t *bytes, std::size_t size, scan_file &out, std::string &why)
{
    scan_source source;
    source.bytes = bytes;
    // A null pointer counts as an empty file, whatever size was passed with it.
    source.size = bytes == nullptr ? 0 : size;
    // A decoder may fail with part of the picture and the resolution already stored, so a failure
    // blanks out again.
    const bool read = read_by_first_bytes(source, out, why);
    if (!read)
        out = scan_file{};
    return read;
}

// Opens path, UTF-8, for reading; on Windows through its UTF-16 name, so
// that a name in any language opens.
static std::FILE *open_for_reading(const std::string &path)
{
#ifdef _WIN32
    // With a length of -1 the terminating null is converted and counted too, so a valid name gives
    // at least 1, and 0 means failure, such as bytes that are not UTF-8.
    const int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (wide_size <= 0) {
        // read_scan words its reason from errno, which MultiByteToWideChar does not set.
        errno = EINVAL;
        return nullptr;
    }
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, &wide[0], wide_size) <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wide.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

bool read_scan(const std::string &path, scan_file &out, std::string &why)
{
    out = scan_file{};
    std::FILE *file = open_for_reading(path);
    if (file == nullptr) {
        why = std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
#ifdef _WIN32
    struct _stat64 status;
    const bool stated = _fstat64(_fileno(file), &status) == 0;
    const bool folder = stated && (status.st_mode & _S_IFMT) == _S_IFDIR;
#else
    // Asked of the open file and not of the path, so the answer is about the very file that will
    // be read.
    struct stat status;
    const bool stated = fstat(fileno(file), &status) == 0;
    // On Linux fopen opens a folder for reading and only the reads fail, so it is told apart here
    // to give a clearer reason.
    const bool folder = stated && S_ISDIR(status.st_mode);
#endif
    bool read = false;
    if (!stated) {
        why = std::string("cannot be read: ") + std::strerror(errno);
    } else if (folder) {
        why = "a folder, not a scan: name a scan file";
    } else {
        scan_source source;
        source.file = file;
        // Whatever reports no size, as a pipe does, is then refused as an empty file.
        source.size = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
        read = read_by_first_bytes(source, out, why);
    }
    std::fclose(file);
    if (!read)
        out = scan_file{};
    return read;
}

double dpi_from_metric(double dots_per_unit, double units_per_inch)
{
    const double dpi = dots_per_unit * units_per_inch;
    // The limit also turns away infinity and figures so large that adding 1 to a double changes
    // nothing, where the loop below would never end.
    if (dots_per_unit != std::floor(dots_per_unit) || !(dpi < 1e6))
        return dpi;
    // Stands when no whole dpi rounds to the figure: 11800 per metre lies between 299 dpi (11772)
    // and 300 dpi (11811), so 299.72 is returned.
    double best = dpi;
    int best_roundness = -1;
    // One unit's worth either side covers every whole dpi that could round to the figure. For 236
    // per centimetre, dpi is 599.44 and 596 to 602 are tried; only 599 and 600 round back to 236.
    for (double whole = std::floor(dpi - units_per_inch); whole <= std::ceil(dpi + units_per_inch); whole += 1) {
        if (whole <= 0 || std::round(whole / units_per_inch) != dots_per_unit)
            continue;
        // The count of these steps that divide it: 600 scores 5, 599 scores 0.
        int roundness = 0;
        for (double step : {5.0, 10.0, 25.0, 50.0, 100.0})
            if (std::fmod(whole, step) == 0)
                roundness++;
        // Strictly greater, so of equally round candidates the lowest is kept.
        if (roundness > best_roundness) {
            best = whole;
            best_roundness = roundness;
        }
    }
    return best;
}

void size_pixels(grey_image &image, std::size_t n)
{
    if (n > image.pixels.capacity()) {
        // Reserving gets the block without writing to its elements, so the advice below still
        // comes before the first touch.
        image.pixels.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        // Only the whole 2 MiB pages within the block.
        const std::uintptr_t huge = std::uintptr_t{2} << 20;
        const auto begin = reinterpret_cast<std::uintptr_t>(image.pixels.data());
        // Rounds the start up and the end down: a block from 5 MiB to 11 MiB gives 6 MiB to 10
        // MiB.
        const std::uintptr_t from = (begin + huge - 1) / huge * huge;
        const std::uintptr_t to = (begin + n) / huge * huge;
        // A small block may hold no whole huge page, and to can then lie below from, where the
        // subtraction would wrap.
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#endif
    }
    // This writes the zeros, and so is the first touch. Only added elements are zeroed, so the
    // all-zero result needs an image that comes in empty, as read_by_first_bytes hands it to the
    // decoders.
    image.pixels.resize(n);
}
