#include "expand_row.h"

#include <cstdint>
#include <cstring>

#if defined(GRIDLEAF_EXPAND_X86)
#include <immintrin.h>
#endif

// The eight elements of every byte value, so that a byte is expanded by one
// 8-byte copy rather than bit by bit.
struct byte_elements {
    unsigned char of[256][8];
};

static constexpr byte_elements make_byte_elements()
{
    byte_elements table{};
    for (int b = 0; b < 256; b++)
        for (int k = 0; k < 8; k++)
            table.of[b][k] = static_cast<unsigned char>(b & (0x80 >> k));
    return table;
}

static constexpr byte_elements row_elements = make_byte_elements();

void expand_row_portable(const unsigned char *bytes, std::size_t n, unsigned char *elements)
{
    for (std::size_t b = 0; b < n; b++)
        std::memcpy(elements + 8 * b, row_elements.of[bytes[b]], 8);
}

#if defined(GRIDLEAF_EXPAND_X86)

static const char bit0 = static_cast<char>(0x80);

// Two bytes already spread to eight copies each become their 16 elements.
static void store_elements(unsigned char *elements, __m128i copies)
{
    const __m128i bits = _mm_setr_epi8(bit0, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                                       bit0, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(elements), _mm_and_si128(copies, bits));
}

// Four bytes spread to four copies each become their 32 elements.
static void store_elements4(unsigned char *elements, __m128i copies4)
{
    store_elements(elements, _mm_unpacklo_epi32(copies4, copies4));
    store_elements(elements + 16, _mm_unpackhi_epi32(copies4, copies4));
}

void expand_row_sse2(const unsigned char *bytes, std::size_t n, unsigned char *elements)
{
    // Sixteen bytes at a time: each unpack of a vector with itself doubles
    // its bytes, three of them make eight copies, and a mask keeps one bit
    // of each copy.
    std::size_t b = 0;
    for (; b + 16 <= n; b += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + b));
        const __m128i lo = _mm_unpacklo_epi8(v, v);
        const __m128i hi = _mm_unpackhi_epi8(v, v);
        unsigned char *e = elements + 8 * b;
        store_elements4(e, _mm_unpacklo_epi16(lo, lo));
        store_elements4(e + 32, _mm_unpackhi_epi16(lo, lo));
        store_elements4(e + 64, _mm_unpacklo_epi16(hi, hi));
        store_elements4(e + 96, _mm_unpackhi_epi16(hi, hi));
    }
    expand_row_portable(bytes + b, n - b, elements + 8 * b);
}

// The 32 elements of bytes first to first + 3 of v, whose two halves are
// the same 16 bytes: a shuffle makes eight copies of each byte (a shuffle
// stays within its half, so each half picks two of the four bytes) and a
// mask keeps one bit of each copy.
__attribute__((target("avx2"))) static void store_elements_avx2(unsigned char *elements, __m256i v,
                                                                 char first)
{
    const char a = first, b = static_cast<char>(first + 1), c = static_cast<char>(first + 2),
               d = static_cast<char>(first + 3);
    const __m256i copies = _mm256_setr_epi8(a, a, a, a, a, a, a, a, b, b, b, b, b, b, b, b,
                                            c, c, c, c, c, c, c, c, d, d, d, d, d, d, d, d);
    const __m256i bits = _mm256_setr_epi8(bit0, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                                          bit0, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                                          bit0, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01,
                                          bit0, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(elements),
                        _mm256_and_si256(_mm256_shuffle_epi8(v, copies), bits));
}

__attribute__((target("avx2"))) void expand_row_avx2(const unsigned char *bytes, std::size_t n,
                                                     unsigned char *elements)
{
    std::size_t b = 0;
    // The loop's bound once rather than b + 16 each time: one compare a
    // block with clang++ too.
    for (const std::size_t whole = n - n % 16; b < whole; b += 16) {
        const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + b)));
        unsigned char *e = elements + 8 * b;
        store_elements_avx2(e, v, 0);
        store_elements_avx2(e + 32, v, 4);
        store_elements_avx2(e + 64, v, 8);
        store_elements_avx2(e + 96, v, 12);
    }
    for (; b + 4 <= n; b += 4) {
        std::int32_t four;
        std::memcpy(&four, bytes + b, 4);
        store_elements_avx2(elements + 8 * b, _mm256_set1_epi32(four), 0);
    }
    expand_row_portable(bytes + b, n - b, elements + 8 * b);
}

// For 64 elements from 8 of 16 bytes: each 128-bit quarter of a vector
// takes two bytes, eight copies of each, since a shuffle stays within its
// quarter; the first table picks bytes 0 to 7, the second 8 to 15.
struct byte_copies {
    char of[2][64];
};

static constexpr byte_copies make_byte_copies()
{
    byte_copies table{};
    for (int half = 0; half < 2; half++)
        for (int e = 0; e < 64; e++)
            table.of[half][e] = static_cast<char>(8 * half + e / 8);
    return table;
}

alignas(64) static constexpr byte_copies copies_of_16 = make_byte_copies();

__attribute__((target("avx512bw"))) void expand_row_avx512(const unsigned char *bytes, std::size_t n,
                                                           unsigned char *elements)
{
    const __m512i copies_lo = _mm512_load_si512(copies_of_16.of[0]);
    const __m512i copies_hi = _mm512_load_si512(copies_of_16.of[1]);
    const __m512i bits = _mm512_set1_epi64(0x0102040810204080);
    std::size_t b = 0;
    for (; b + 16 <= n; b += 16) {
        // The zeroing broadcast with every lane kept: GCC's plain form starts
        // from an undefined vector, which g++ -O2 warns of.
        const __m512i v =
            _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + b)));
        unsigned char *e = elements + 8 * b;
        _mm512_storeu_si512(e, _mm512_and_si512(_mm512_shuffle_epi8(v, copies_lo), bits));
        _mm512_storeu_si512(e + 64, _mm512_and_si512(_mm512_shuffle_epi8(v, copies_hi), bits));
    }
    expand_row_avx2(bytes + b, n - b, elements + 8 * b);
}

void expand_row(const unsigned char *bytes, std::size_t n, unsigned char *elements)
{
    if (__builtin_cpu_supports("avx512bw"))
        expand_row_avx512(bytes, n, elements);
    else if (__builtin_cpu_supports("avx2"))
        expand_row_avx2(bytes, n, elements);
    else
        expand_row_sse2(bytes, n, elements);
}

#else

void expand_row(const unsigned char *bytes, std::size_t n, unsigned char *elements)
{
    expand_row_portable(bytes, n, elements);
}

#endif
