// Helpers shared by the tests: a fresh canvas, pixel reads, and a parsed PBM.
#ifndef GRIDLEAF_TEST_SUPPORT_H
#define GRIDLEAF_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pbm_reader.h"

// The most any file a test writes may hold (the build sets it for every
// test): set for the test process and for every run of the program, so that
// a writer that never ends fails its test rather than filling the disk.
const unsigned long most_file_bytes = GRIDLEAF_MOST_FILE_KIB * 1024ul;

// The black pixels of pattern 1, the calibration grid, on each paper.
const long letter_grid_black_pixels = 194626;
const long a4_grid_black_pixels = 202904;

// One form of the row code (the forms of pack_elements and expand_row), for
// the tests that check each form as a test of its own: run is null where
// this build has no such form, and runs_here tells whether this processor
// has needs, the instructions it takes.
template <typename Function>
struct row_form {
    const char *name;
    Function *run;
    bool (*runs_here)();
    const char *needs;
};

inline bool every_processor()
{
    return true;
}

// Why form cannot run here, or "" when it can.
template <typename Function>
std::string why_not_here(const row_form<Function> &form)
{
    if (form.run == nullptr)
        return std::string("the ") + form.name + " form is x86-64's, and this build is for another processor";
    if (!form.runs_here())
        return std::string("this processor has no ") + form.needs + ", which the " + form.name + " form needs";
    return "";
}

template <typename Function>
std::string name_of_form(const testing::TestParamInfo<row_form<Function>> &info)
{
    return info.param.name;
}

// Replaces the canvas with a new white one.
void fresh_page(std::int32_t width, std::int32_t height);

bool pixel_at(std::int32_t x, std::int32_t y);
long black_pixels();

// Black pixels of the canvas as (x, y) pairs, in row order.
std::vector<std::pair<std::int32_t, std::int32_t>> black_points();

long count_black(const pbm_image &image);

std::string read_file(const std::string &path);

// A file name in the test's temporary folder that no other test process
// running at the same time uses.
std::string scratch_path(const std::string &name);

#endif
