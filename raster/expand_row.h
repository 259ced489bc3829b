// Expanding a packed canvas row into one element per pixel, for the PBM row
// writer: each byte b gives b AND 0x80, b AND 0x40, ..., b AND 0x01.  The fast
// form is what write_page uses; the portable form is its reference and its
// fallback where no vector unit is known.
#ifndef GRIDLEAF_EXPAND_ROW_H
#define GRIDLEAF_EXPAND_ROW_H

#include <cstddef>

// Expands the n bytes from bytes into the 8 * n elements from elements.
void expand_row(const unsigned char *bytes, std::size_t n, unsigned char *elements);
void expand_row_portable(const unsigned char *bytes, std::size_t n, unsigned char *elements);

#endif
