// Packing a row of one-byte elements into PBM's eight pixels a byte: the
// first element in the top bit, a nonzero element black.  pack_elements is
// what the row writer uses: the fastest form this processor has.  The
// portable form is the reference and the fallback on other machines.
#ifndef GRIDLEAF_PACK_ELEMENTS_H
#define GRIDLEAF_PACK_ELEMENTS_H

#include <cstddef>

// Each packs the 8 * n elements from elements into the n bytes from packed.
void pack_elements(const unsigned char *elements, std::size_t n, unsigned char *packed);
void pack_elements_portable(const unsigned char *elements, std::size_t n, unsigned char *packed);

#if defined(__SSE2__) && defined(__GNUC__)
#define GRIDLEAF_PACK_X86 1
void pack_elements_sse2(const unsigned char *elements, std::size_t n, unsigned char *packed);
// Only on a processor with AVX2, and with AVX-512BW, as
// __builtin_cpu_supports tells.
void pack_elements_avx2(const unsigned char *elements, std::size_t n, unsigned char *packed);
void pack_elements_avx512(const unsigned char *elements, std::size_t n, unsigned char *packed);
#endif

#endif
