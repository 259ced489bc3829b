// Micro-benchmarks of drawing each pattern and of writing a page's rows, with
// the forms of the row expansion and packing side by side (the one chosen at
// run time, AVX2 where the processor has it, then SSE2 and portable).
// The whole-run figures come from compare.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "expand_row.h"
#include "pack_elements.h"
#include "page_canvas.h"
#include "patterns.h"
#include "zarvel.h"

namespace {

void letter_page()
{
    if (page.pixels == nullptr)
        create_page(letter_px.width, letter_px.height);
}

template <void (*draw)()>
void draw_pattern(benchmark::State &state)
{
    letter_page();
    for (auto _ : state) {
        state.PauseTiming();
        std::memset(page.pixels, 0, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
        state.ResumeTiming();
        draw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK_TEMPLATE(draw_pattern, draw_calibration_grid);
BENCHMARK_TEMPLATE(draw_pattern, draw_centre_line);
BENCHMARK_TEMPLATE(draw_pattern, draw_corner_diagonals);

// A Letter page of pattern 1 through the same calls as write_page, to
// /dev/null; write_page itself closes standard output and so runs only once.
void write_page_rows(benchmark::State &state)
{
    letter_page();
    std::memset(page.pixels, 0, static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(page.height));
    draw_calibration_grid();
    std::FILE *sink = std::fopen("/dev/null", "wb");
    const auto stride = static_cast<std::size_t>(page.stride);
    unsigned char *row = pm_allocrow(page.stride * 8, 1);
    for (auto _ : state) {
        pbm_writepbminit(sink, page.width, page.height, 0);
        for (std::int32_t y = 0; y < page.height; y++) {
            expand_row(page.pixels + static_cast<std::size_t>(y) * stride, stride, row);
            pbm_writepbmrow(sink, row, page.width, 0);
        }
    }
    pm_freerow(row);
    std::fclose(sink);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stride) * page.height);
}
BENCHMARK(write_page_rows)->Unit(benchmark::kMillisecond);

template <void (*expand)(const unsigned char *, std::size_t, unsigned char *)>
void expand_rows(benchmark::State &state)
{
    std::vector<unsigned char> bytes(638), elements(638 * 8);
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 37);
    for (auto _ : state) {
        expand(bytes.data(), bytes.size(), elements.data());
        benchmark::DoNotOptimize(elements.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK_TEMPLATE(expand_rows, expand_row);
BENCHMARK_TEMPLATE(expand_rows, expand_row_portable);
#if defined(GRIDLEAF_EXPAND_X86)
BENCHMARK_TEMPLATE(expand_rows, expand_row_sse2);
#endif

template <void (*pack)(const unsigned char *, std::size_t, unsigned char *)>
void pack_rows(benchmark::State &state)
{
    std::vector<unsigned char> elements(638 * 8), packed(638);
    for (std::size_t i = 0; i < elements.size(); i++)
        elements[i] = static_cast<unsigned char>(i * 37 % 3 == 0 ? 0 : i);
    for (auto _ : state) {
        pack(elements.data(), packed.size(), packed.data());
        benchmark::DoNotOptimize(packed.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(packed.size()));
}
BENCHMARK_TEMPLATE(pack_rows, pack_elements);
BENCHMARK_TEMPLATE(pack_rows, pack_elements_portable);
#if defined(GRIDLEAF_PACK_X86)
BENCHMARK_TEMPLATE(pack_rows, pack_elements_sse2);
#endif

}  // namespace

BENCHMARK_MAIN();
