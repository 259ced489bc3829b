#include "pack_elements.h"

#include <cstdint>
#include <cstring>

#if defined(GRIDLEAF_PACK_X86)
#include <immintrin.h>
#endif

// Eight elements into one byte with no branch per element.
static unsigned char pack_eight(const unsigned char *e)
{
    return static_cast<unsigned char>(
        (e[0] != 0) << 7 | (e[1] != 0) << 6 | (e[2] != 0) << 5 | (e[3] != 0) << 4 |
        (e[4] != 0) << 3 | (e[5] != 0) << 2 | (e[6] != 0) << 1 | (e[7] != 0));
}

void pack_elements_portable(const unsigned char *elements, std::size_t n, unsigned char *packed)
{
    for (std::size_t i = 0; i < n; i++)
        packed[i] = pack_eight(elements + 8 * i);
}

#if defined(GRIDLEAF_PACK_X86)

// Packs 16 elements into two bytes, left in the low byte of each 64-bit lane:
// every nonzero element is replaced by its bit's weight, 0x80 for the first
// of eight down to 0x01, and the weights of each eight are summed.
static __m128i pack_sixteen(const unsigned char *e)
{
    const __m128i weights = _mm_setr_epi8(
        static_cast<char>(0x80), 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
        static_cast<char>(0x80), 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(e));
    const __m128i white = _mm_cmpeq_epi8(v, _mm_setzero_si128());
    return _mm_sad_epu8(_mm_andnot_si128(white, weights), _mm_setzero_si128());
}

void pack_elements_sse2(const unsigned char *elements, std::size_t n, unsigned char *packed)
{
    // 64 elements make eight bytes.  The four partial results hold bytes
    // (0, 1), (2, 3), (4, 5) and (6, 7), one in each 64-bit lane; shifts
    // gather the even bytes in lane 0 and the odd ones in lane 1, and an
    // interleave puts all eight in order.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const unsigned char *e = elements + 8 * i;
        const __m128i b01 = pack_sixteen(e);
        const __m128i b23 = pack_sixteen(e + 16);
        const __m128i b45 = pack_sixteen(e + 32);
        const __m128i b67 = pack_sixteen(e + 48);
        const __m128i b0123 = _mm_or_si128(b01, _mm_slli_epi64(b23, 8));
        const __m128i b4567 = _mm_or_si128(b45, _mm_slli_epi64(b67, 8));
        const __m128i lanes = _mm_or_si128(b0123, _mm_slli_epi64(b4567, 16));
        const __m128i bytes = _mm_unpacklo_epi8(lanes, _mm_srli_si128(lanes, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(packed + i), bytes);
    }
    pack_elements_portable(elements + 8 * i, n - i, packed + i);
}

// 32 elements packed into four bytes.  A saturating add of 0x7F sets the
// top bit of exactly the nonzero elements, and movemask gathers the top
// bits; it takes the first element to the lowest bit, so a shuffle first
// reverses each eight to bring the first of each to its byte's top bit.
// The bytes come out in x86's order, the lowest first.
__attribute__((target("avx2"))) static void pack_32(const unsigned char *e, unsigned char *packed)
{
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,
                                             7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(e));
    const __m256i black = _mm256_adds_epu8(v, _mm256_set1_epi8(0x7F));
    const auto bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_shuffle_epi8(black, reverse)));
    std::memcpy(packed, &bits, 4);
}

__attribute__((target("avx2"))) void pack_elements_avx2(const unsigned char *elements, std::size_t n,
                                                        unsigned char *packed)
{
    std::size_t i = 0;
    // The loop's bound once rather than i + 16 each time: one compare a
    // block with clang++ too.
    for (const std::size_t whole = n - n % 16; i < whole; i += 16) {
        const unsigned char *e = elements + 8 * i;
        pack_32(e, packed + i);
        pack_32(e + 32, packed + i + 4);
        pack_32(e + 64, packed + i + 8);
        pack_32(e + 96, packed + i + 12);
    }
    for (; i + 4 <= n; i += 4)
        pack_32(elements + 8 * i, packed + i);
    pack_elements_portable(elements + 8 * i, n - i, packed + i);
}

// 64 elements packed into eight bytes: a shuffle reverses each eight, as
// for AVX2, and a test of each element against itself gives its bit in a
// 64-bit mask, the first element lowest.  The broadcast is the zeroing form
// with every lane kept: GCC's plain form starts from an undefined vector,
// which g++ -O2 warns of, and both compile to the same instruction.
__attribute__((target("avx512bw"))) static void pack_64(const unsigned char *e, unsigned char *packed)
{
    const __m512i reverse = _mm512_maskz_broadcast_i32x4(
        0xFFFF, _mm_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8));
    const __m512i v = _mm512_shuffle_epi8(_mm512_loadu_si512(e), reverse);
    const std::uint64_t bits = _mm512_test_epi8_mask(v, v);
    std::memcpy(packed, &bits, 8);
}

__attribute__((target("avx512bw"))) void pack_elements_avx512(const unsigned char *elements, std::size_t n,
                                                              unsigned char *packed)
{
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        pack_64(elements + 8 * i, packed + i);
        pack_64(elements + 8 * i + 64, packed + i + 8);
    }
    pack_elements_avx2(elements + 8 * i, n - i, packed + i);
}

void pack_elements(const unsigned char *elements, std::size_t n, unsigned char *packed)
{
    if (__builtin_cpu_supports("avx512bw"))
        pack_elements_avx512(elements, n, packed);
    else if (__builtin_cpu_supports("avx2"))
        pack_elements_avx2(elements, n, packed);
    else
        pack_elements_sse2(elements, n, packed);
}

#else

void pack_elements(const unsigned char *elements, std::size_t n, unsigned char *packed)
{
    pack_elements_portable(elements, n, packed);
}

#endif
