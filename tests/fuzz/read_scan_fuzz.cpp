// The decoding fuzz target: any bytes through read_scan_bytes.  Besides the
// sanitizers' findings, a reading that breaks the header's contract (a
// picture whose pixels do not fill it, a refusal that is not one line)
// ends the run.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scans.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    scan_file scan;
    std::string why;
    if (read_scan_bytes(bytes, size, scan, why)) {
        const grey_image &image = scan.image;
        if (image.width <= 0 || image.height <= 0 || image.width > scan_most_side_px ||
            image.height > scan_most_side_px ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) ||
            !(scan.dpi_across >= 0) || !(scan.dpi_down >= 0))
            std::abort();
    } else if (why.empty() || why.find('\n') != std::string::npos || !scan.image.pixels.empty()) {
        std::abort();
    }
    return 0;
}
