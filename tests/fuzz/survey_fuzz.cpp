// The finder's fuzz target: a picture made from any bytes through
// survey_scans.  The first byte chooses the picture: even, a picture of
// the bytes themselves (a width, a height and a resolution, then pixels
// repeated to fill it); odd, a simulated 200 dpi scan of the grid, spoilt
// by the rest of the bytes, eight at a time (a rectangle filled, darkened
// or lightened), so that the finder's later stages see hostile pictures
// that still look like a page.  A survey must end in figures or in one
// line that says why not; never in a crash or a figure that is not a
// number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "simulator.h"
#include "survey.h"

static const grey_image &simulated_page()
{
    static const grey_image scan = [] {
        sim_setup setup = default_setup(false);
        setup.scanner.dpi_across = setup.scanner.dpi_down = 200;
        return simulate_scan(setup);
    }();
    return scan;
}

// The simulated scan is made before the first input, so that its making
// does not count against that input's time.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    simulated_page();
    return 0;
}

static std::uint32_t at(const std::uint8_t *bytes, std::size_t size, std::size_t i)
{
    return i < size ? bytes[i] : 0;
}

static void check(const figure &f)
{
    if (f.known ? !std::isfinite(f.value) || !std::isfinite(f.uncertainty) || f.uncertainty < 0
                : f.why_not.empty() || f.why_not.find('\n') != std::string::npos)
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size)
{
    grey_image image;
    double dpi = 200;
    if (at(bytes, size, 0) % 2 == 0) {
        image.width = static_cast<std::int32_t>(8 + 4 * at(bytes, size, 1));
        image.height = static_cast<std::int32_t>(8 + 4 * at(bytes, size, 2));
        dpi = 150 + 5 * at(bytes, size, 3);
        image.pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 255);
        if (size > 4)
            for (std::size_t i = 0; i < image.pixels.size(); i++)
                image.pixels[i] = bytes[4 + i % (size - 4)];
    } else {
        image = simulated_page();
        for (std::size_t i = 1; i + 8 <= size; i += 8) {
            const auto width = static_cast<std::uint32_t>(image.width);
            const auto height = static_cast<std::uint32_t>(image.height);
            const auto x0 = static_cast<std::int32_t>((at(bytes, size, i) << 8 | at(bytes, size, i + 1)) % width);
            const auto y0 = static_cast<std::int32_t>((at(bytes, size, i + 2) << 8 | at(bytes, size, i + 3)) % height);
            const std::int32_t w = static_cast<std::int32_t>(1 + 4 * at(bytes, size, i + 4));
            const std::int32_t h = static_cast<std::int32_t>(1 + 4 * at(bytes, size, i + 5));
            const std::uint32_t value = at(bytes, size, i + 6);
            const std::uint32_t how = at(bytes, size, i + 7) % 3;
            for (std::int32_t y = y0; y < y0 + h && y < image.height; y++)
                for (std::int32_t x = x0; x < x0 + w && x < image.width; x++) {
                    std::uint8_t &p = image.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                                   static_cast<std::size_t>(x)];
                    p = static_cast<std::uint8_t>(how == 0 ? value : how == 1 ? p * value / 255 : 255 - (255 - p) * value / 255);
                }
        }
    }
    survey_input input;
    input.image = &image;
    input.name = "fuzzed";
    input.dpi_across = input.dpi_down = dpi;
    survey_result result;
    std::string why;
    if (survey_scans({input}, result, why)) {
        const side_figures &f = result.front;
        for (const figure *each : {&f.scale_across, &f.scale_down, &f.skew_deg, &f.squareness_deg, &f.place_right_mm,
                                   &f.place_down_mm, &f.printer.max_mm, &f.printer.rms_mm})
            check(*each);
        for (const margin_interval &m : f.margins) {
            check(m.from);
            check(m.to);
        }
    } else if (why.empty() || why.find('\n') != std::string::npos) {
        std::abort();
    }
    return 0;
}
