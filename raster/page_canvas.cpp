/*
 * Holds the one page bitmap, a bit a pixel with each row padded to whole bytes. create_page sizes
 * and allocates it, and must run before write_page, which sends it row by row to standard output
 * as a PBM.
 */
#include "page_canvas.h"

#include <cstdio>

#include "expand_row.h"
#include "page_memory.h"
#include "zarvel.h"

page_canvas page;

void create_page(std::int32_t width, std::int32_t height)
{
    page.width = width;
    page.height = height;
    page.stride = (width + 7) / 8;
    std::size_t bytes = static_cast<std::size_t>(page.stride) * static_cast<std::size_t>(height);
    page.pixels = allocate_page_bytes(bytes);
    if (page.pixels == nullptr)
        pm_error("cannot allocate %llu bytes for the page", static_cast<unsigned long long>(bytes));
}

void write_page()
{
    pbm_writepbminit(stdout, page.width, page.height, 0);
    // Room for the padding bits too, as expand_row is given the whole stride: a width of 10 has a
    // stride of 2, so 16 pixels here, of which 10 are written.
    unsigned char *row = pm_allocrow(page.stride * 8, 1);
    const auto stride = static_cast<std::size_t>(page.stride);
    for (std::int32_t y = 0; y < page.height; y++) {
        const unsigned char *bytes = page.pixels + static_cast<std::size_t>(y) * stride;
        expand_row(bytes, stride, row);
        pbm_writepbmrow(stdout, row, page.width, 0);
    }
    pm_freerow(row);
    pm_close(stdout);
}
