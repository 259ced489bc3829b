// Where the canvas's bytes come from.  A page is written once and read once,
// so its first touch of each memory page is much of a run's time: on Linux
// it is mapped on 2 MiB pages, whose faults come a huge page at a time
// rather than 4 KiB at a time; small canvases, and other systems, use
// calloc.
#ifndef GRIDLEAF_PAGE_MEMORY_H
#define GRIDLEAF_PAGE_MEMORY_H

#include <cstddef>

// n bytes, all zero, or null when the memory cannot be had.
unsigned char *allocate_page_bytes(std::size_t n);

// Gives back what allocate_page_bytes(n) returned.  The program never does:
// its one canvas lasts until it exits.  Tests that make many canvases do.
void release_page_bytes(unsigned char *bytes, std::size_t n);

#endif
