// Expanding a packed canvas row into one element per pixel, for the PBM row
// writer: each byte b gives b AND 0x80, b AND 0x40, ..., b AND 0x01.
// expand_row is what write_page uses: the fastest form this processor has.
// The portable form is the reference and the fallback on other machines.
#ifndef GRIDLEAF_EXPAND_ROW_H
#define GRIDLEAF_EXPAND_ROW_H

#include <cstddef>

// Each expands the n bytes from bytes into the 8 * n elements from elements.
void expand_row(const unsigned char *bytes, std::size_t n, unsigned char *elements);
void expand_row_portable(const unsigned char *bytes, std::size_t n, unsigned char *elements);

#if defined(__SSE2__) && defined(__GNUC__)
#define GRIDLEAF_EXPAND_X86 1
void expand_row_sse2(const unsigned char *bytes, std::size_t n, unsigned char *elements);
// Only on a processor with AVX2, and with AVX-512BW, as
// __builtin_cpu_supports tells.
void expand_row_avx2(const unsigned char *bytes, std::size_t n, unsigned char *elements);
void expand_row_avx512(const unsigned char *bytes, std::size_t n, unsigned char *elements);
#endif

#endif
