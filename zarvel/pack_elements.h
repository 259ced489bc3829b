// Packing a row of one-byte elements into PBM's eight pixels a byte: the
// first element in the top bit, a nonzero element black.  The fast form is
// what the row writer uses; the portable form is its reference and its
// fallback where no vector unit is known.
#ifndef GRIDLEAF_PACK_ELEMENTS_H
#define GRIDLEAF_PACK_ELEMENTS_H

#include <cstddef>

// Packs the 8 * n elements from elements into the n bytes from packed.
void pack_elements(const unsigned char *elements, std::size_t n, unsigned char *packed);
void pack_elements_portable(const unsigned char *elements, std::size_t n, unsigned char *packed);

#endif
