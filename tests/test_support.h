// Helpers shared by the tests: a fresh canvas, pixel reads, and a parsed PBM.
#ifndef GRIDLEAF_TEST_SUPPORT_H
#define GRIDLEAF_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "pbm_reader.h"

// The most any file a test writes may hold (the build sets it for every
// test): set for the test process and for every run of the program, so that
// a writer that never ends fails its test rather than filling the disk.
const unsigned long most_file_bytes = GRIDLEAF_MOST_FILE_KIB * 1024ul;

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
