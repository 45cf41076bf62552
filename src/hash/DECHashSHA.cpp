/*
 * Compression and finishing for SHA-0, SHA-1 and the SHA-2 hashes. A class loads its initial
 * values in DoInit, DoTransform folds one big-endian block into FDigest, and DoDone adds the
 * padding and bit count, compresses the last block and turns the words into output bytes. SHA-1
 * and SHA-224/256 blocks go to the processor's SHA instructions when these are present and
 * switched on, otherwise to portable code; SHA-0 and the 64-bit hashes use the portable code
 * throughout. Both routes read and write the state in the same layout, so the choice can change
 * between blocks without changing the digest.
 */
#include "hash/DECHashSHA.h"

#include <atomic>
#include <cstring>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Means only that the instruction-based code can be compiled; whether the processor has the
// instructions is found out at run time by DetectShaNi.
#define TROVE_HAVE_SHA_NI 1
#endif

DEC_HASH_CLASS_IMPL(THash_SHA0)
DEC_HASH_CLASS_IMPL(THash_SHA1)
DEC_HASH_CLASS_IMPL(THash_SHA224)
DEC_HASH_CLASS_IMPL(THash_SHA256)
DEC_HASH_CLASS_IMPL(THash_SHA384)
DEC_HASH_CLASS_IMPL(THash_SHA512)

namespace {

// For this and the two functions below, n must be at least 1 and less than the word width, since
// shifting by the full width is undefined. Example: Ror(1, 7) is 0x02000000.
inline uint32_t Rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}
inline uint32_t Ror(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}
inline uint64_t Ror64(uint64_t x, int n)
{
    return (x >> n) | (x << (64 - n));
}
// Reads at any alignment. The bytes 61 62 63 80 give 0x61626380 on either kind of host.
inline uint32_t LoadBE32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}
inline uint64_t LoadBE64(const uint8_t *p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

// The first 32 bits of the fractional parts of the cube roots of the first 64 primes.
constexpr uint32_t SHA_256K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The first 64 bits of the fractional parts of the cube roots of the first 80 primes.
constexpr uint64_t SHA_512K[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// ---- portable compressions -----------------------------------------------

// SHA-0 and SHA-1: the schedule kept in sixteen words, renewed as it goes.
template <bool Rotate> void Sha1Portable(uint32_t *State, const uint8_t *Block)
{
    // Sixteen words are enough, because a new word reaches back no further than sixteen places.
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE32(Block + 4 * i);
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4];
    // Adding 13, 8 and 2 modulo 16 is the same as going back 3, 8 and 14. For t = 16 it XORs
    // w[13], w[8], w[2] and w[0] and stores the result in w[0]. Since it overwrites the oldest
    // word, it must be called once for each t, in rising order.
    auto next = [&w](int t) {
        const uint32_t x = w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15];
        return w[t & 15] = Rotate ? Rol(x, 1) : x;
    };
// Changes only e and b; the callers rotate the five names instead of moving values, so the order
// is restored after five steps. wt must appear just once in the expansion, as next() has a side
// effect.
#define SHA1_STEP(f, k, a, b, c, d, e, wt)                                                                             \
    e += Rol(a, 5) + (f) + (k) + (wt);                                                                                 \
    b = Rol(b, 30);
// F1 picks c or d by the bits of b, F2 is parity and F3 the majority.
#define F1(b, c, d) (d ^ (b & (c ^ d)))
#define F2(b, c, d) (b ^ c ^ d)
#define F3(b, c, d) ((b & c) | (d & (b | c)))
#pragma GCC unroll 4
    for (int t = 0; t < 15; t += 5) {
        SHA1_STEP(F1(b, c, d), 0x5A827999u, a, b, c, d, e, w[t]);
        SHA1_STEP(F1(a, b, c), 0x5A827999u, e, a, b, c, d, w[t + 1]);
        SHA1_STEP(F1(e, a, b), 0x5A827999u, d, e, a, b, c, w[t + 2]);
        SHA1_STEP(F1(d, e, a), 0x5A827999u, c, d, e, a, b, w[t + 3]);
        SHA1_STEP(F1(c, d, e), 0x5A827999u, b, c, d, e, a, w[t + 4]);
    }
    // Step 15 is the last to use a word of the block as it stands. Steps 16 to 19 keep the first
    // function and constant but already need renewed words, so this group of five is written out.
    SHA1_STEP(F1(b, c, d), 0x5A827999u, a, b, c, d, e, w[15]);
    SHA1_STEP(F1(a, b, c), 0x5A827999u, e, a, b, c, d, next(16));
    SHA1_STEP(F1(e, a, b), 0x5A827999u, d, e, a, b, c, next(17));
    SHA1_STEP(F1(d, e, a), 0x5A827999u, c, d, e, a, b, next(18));
    SHA1_STEP(F1(c, d, e), 0x5A827999u, b, c, d, e, a, next(19));
#pragma GCC unroll 4
    for (int t = 20; t < 40; t += 5) {
        SHA1_STEP(F2(b, c, d), 0x6ED9EBA1u, a, b, c, d, e, next(t));
        SHA1_STEP(F2(a, b, c), 0x6ED9EBA1u, e, a, b, c, d, next(t + 1));
        SHA1_STEP(F2(e, a, b), 0x6ED9EBA1u, d, e, a, b, c, next(t + 2));
        SHA1_STEP(F2(d, e, a), 0x6ED9EBA1u, c, d, e, a, b, next(t + 3));
        SHA1_STEP(F2(c, d, e), 0x6ED9EBA1u, b, c, d, e, a, next(t + 4));
    }
#pragma GCC unroll 4
    for (int t = 40; t < 60; t += 5) {
        SHA1_STEP(F3(b, c, d), 0x8F1BBCDCu, a, b, c, d, e, next(t));
        SHA1_STEP(F3(a, b, c), 0x8F1BBCDCu, e, a, b, c, d, next(t + 1));
        SHA1_STEP(F3(e, a, b), 0x8F1BBCDCu, d, e, a, b, c, next(t + 2));
        SHA1_STEP(F3(d, e, a), 0x8F1BBCDCu, c, d, e, a, b, next(t + 3));
        SHA1_STEP(F3(c, d, e), 0x8F1BBCDCu, b, c, d, e, a, next(t + 4));
    }
#pragma GCC unroll 4
    for (int t = 60; t < 80; t += 5) {
        SHA1_STEP(F2(b, c, d), 0xCA62C1D6u, a, b, c, d, e, next(t));
        SHA1_STEP(F2(a, b, c), 0xCA62C1D6u, e, a, b, c, d, next(t + 1));
        SHA1_STEP(F2(e, a, b), 0xCA62C1D6u, d, e, a, b, c, next(t + 2));
        SHA1_STEP(F2(d, e, a), 0xCA62C1D6u, c, d, e, a, b, next(t + 3));
        SHA1_STEP(F2(c, d, e), 0xCA62C1D6u, b, c, d, e, a, next(t + 4));
    }
#undef SHA1_STEP
#undef F1
#undef F2
#undef F3
    // The old state is added back modulo 2^32. Five words are touched, whatever the size of the
    // array behind State.
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
}

void Sha256Portable(uint32_t *State, const uint8_t *Block)
{
    uint32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE32(Block + 4 * i);
    uint32_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4], f = State[5], g = State[6],
             h = State[7];
    // The slot for t still holds word t-16, so += supplies that term. For t = 16 the others come
    // from w[1], w[14] and w[9]. As with SHA-1, each t must be asked for once and in order.
    auto schedule = [&w](int t) {
        const uint32_t w15 = w[(t + 1) & 15], w2 = w[(t + 14) & 15];
        const uint32_t s0 = Ror(w15, 7) ^ Ror(w15, 18) ^ (w15 >> 3);
        const uint32_t s1 = Ror(w2, 17) ^ Ror(w2, 19) ^ (w2 >> 10);
        return w[t & 15] += s0 + s1 + w[(t + 9) & 15];
    };
// Only d and h change; after eight calls with rotated names each variable is back in its place,
// hence the loops in steps of 8. The braces keep t1 and t2 local to each step.
#define SHA256_STEP(a, b, c, d, e, f, g, h, t, wt)                                                                     \
    {                                                                                                                  \
        const uint32_t t1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + (g ^ (e & (f ^ g))) + SHA_256K[t] + (wt);      \
        const uint32_t t2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) | (c & (a | b)));                         \
        d += t1;                                                                                                       \
        h = t1 + t2;                                                                                                   \
    }
#pragma GCC unroll 2
    for (int t = 0; t < 16; t += 8) {
        SHA256_STEP(a, b, c, d, e, f, g, h, t, w[t]);
        SHA256_STEP(h, a, b, c, d, e, f, g, t + 1, w[t + 1]);
        SHA256_STEP(g, h, a, b, c, d, e, f, t + 2, w[t + 2]);
        SHA256_STEP(f, g, h, a, b, c, d, e, t + 3, w[t + 3]);
        SHA256_STEP(e, f, g, h, a, b, c, d, t + 4, w[t + 4]);
        SHA256_STEP(d, e, f, g, h, a, b, c, t + 5, w[t + 5]);
        SHA256_STEP(c, d, e, f, g, h, a, b, t + 6, w[t + 6]);
        SHA256_STEP(b, c, d, e, f, g, h, a, t + 7, w[t + 7]);
    }
#pragma GCC unroll 6
    // The same steps as above, with the words renewed just before they are used.
    for (int t = 16; t < 64; t += 8) {
        SHA256_STEP(a, b, c, d, e, f, g, h, t, schedule(t));
        SHA256_STEP(h, a, b, c, d, e, f, g, t + 1, schedule(t + 1));
        SHA256_STEP(g, h, a, b, c, d, e, f, t + 2, schedule(t + 2));
        SHA256_STEP(f, g, h, a, b, c, d, e, t + 3, schedule(t + 3));
        SHA256_STEP(e, f, g, h, a, b, c, d, t + 4, schedule(t + 4));
        SHA256_STEP(d, e, f, g, h, a, b, c, t + 5, schedule(t + 5));
        SHA256_STEP(c, d, e, f, g, h, a, b, t + 6, schedule(t + 6));
        SHA256_STEP(b, c, d, e, f, g, h, a, t + 7, schedule(t + 7));
    }
#undef SHA256_STEP
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
    State[5] += f;
    State[6] += g;
    State[7] += h;
}

void Sha512Portable(uint64_t *State, const uint8_t *Block)
{
    // The whole schedule first: its words do not depend on the rounds, so
    // this loop runs ahead on its own and the rounds only read memory.
    uint64_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = LoadBE64(Block + 8 * i);
    // Words 16 to 79 each need the words 2, 7, 15 and 16 places back, so the loop must run
    // upwards.
    for (int t = 16; t < 80; ++t) {
        const uint64_t w15 = w[t - 15], w2 = w[t - 2];
        w[t] = w[t - 16] + w[t - 7] + (Ror64(w15, 1) ^ Ror64(w15, 8) ^ (w15 >> 7)) +
               (Ror64(w2, 19) ^ Ror64(w2, 61) ^ (w2 >> 6));
    }
    uint64_t a = State[0], b = State[1], c = State[2], d = State[3], e = State[4], f = State[5], g = State[6],
             h = State[7];
#define SHA512_STEP(a, b, c, d, e, f, g, h, t)                                                                         \
    {                                                                                                                  \
        const uint64_t t1 =                                                                                            \
            h + (Ror64(e, 14) ^ Ror64(e, 18) ^ Ror64(e, 41)) + (g ^ (e & (f ^ g))) + SHA_512K[t] + w[t];               \
        const uint64_t t2 = (Ror64(a, 28) ^ Ror64(a, 34) ^ Ror64(a, 39)) + (((a | b) & c) | (a & b));                  \
        d += t1;                                                                                                       \
        h = t1 + t2;                                                                                                   \
    }
    // Each pass does eight rounds and brings the eight names back into their starting order.
    for (int t = 0; t < 80; t += 8) {
        SHA512_STEP(a, b, c, d, e, f, g, h, t);
        SHA512_STEP(h, a, b, c, d, e, f, g, t + 1);
        SHA512_STEP(g, h, a, b, c, d, e, f, t + 2);
        SHA512_STEP(f, g, h, a, b, c, d, e, t + 3);
        SHA512_STEP(e, f, g, h, a, b, c, d, t + 4);
        SHA512_STEP(d, e, f, g, h, a, b, c, t + 5);
        SHA512_STEP(c, d, e, f, g, h, a, b, t + 6);
        SHA512_STEP(b, c, d, e, f, g, h, a, t + 7);
    }
#undef SHA512_STEP
    State[0] += a;
    State[1] += b;
    State[2] += c;
    State[3] += d;
    State[4] += e;
    State[5] += f;
    State[6] += g;
    State[7] += h;
}

// ---- the CPU's SHA instructions --------------------------------------------

#ifdef TROVE_HAVE_SHA_NI

bool DetectShaNi()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    // These bits are saved now because the second query overwrites c. SSSE3 supplies the byte
    // shuffles and SSE4.1 the blend and the extract used below, so the SHA bit alone is not
    // enough.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    // The SHA bit is in leaf 7, subleaf 0. Processors without that leaf make the call return 0 and
    // are treated as having no SHA instructions.
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return ssse3 && sse41 && (b & (1u << 29));
}

#pragma GCC push_options
#pragma GCC target("sha,sse4.1,ssse3")

// Does rounds 4G to 4G+3. m is a ring of four vectors, so m[G % 4] holds the words sixteen places
// back until it is replaced. G is a template argument because the round instruction needs its
// selector as a constant.
template <int G> inline void Sha1Group(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *m)
{
    if constexpr (G >= 4) {
        // Words 4G..4G+3 from the four groups before.
        __m128i x = _mm_sha1msg1_epu32(m[G % 4], m[(G + 1) % 4]);
        x = _mm_xor_si128(x, m[(G + 2) % 4]);
        // This instruction supplies the term three places back and also rotates by one. That
        // rotation is built in, which is why SHA-0 cannot take this route.
        m[G % 4] = _mm_sha1msg2_epu32(x, m[(G + 3) % 4]);
    }
    if constexpr (G == 0)
        e0 = _mm_add_epi32(e0, m[0]);
    else
        e0 = _mm_sha1nexte_epu32(e1, m[G % 4]);
    // Must be saved before the rounds: the next group takes its e from this value.
    e1 = abcd;
    // G / 5 selects the function and constant, changing every five groups, that is every 20
    // rounds.
    abcd = _mm_sha1rnds4_epu32(abcd, e0, G / 5);
}

// The fold over the comma operator runs the groups strictly from left to right, which they need
// since each one uses the state and words left by the one before.
template <int... G>
inline void Sha1Groups(__m128i &abcd, __m128i &e0, __m128i &e1, __m128i *m, std::integer_sequence<int, G...>)
{
    (Sha1Group<G>(abcd, e0, e1, m), ...);
}

void Sha1ShaNi(uint32_t *State, const uint8_t *Block)
{
    // Reverses all 16 bytes: this makes each word big-endian and also puts the first word in the
    // highest lane, where the SHA-1 instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1B reverses the four words, so a moves to the highest lane; e likewise goes into the
    // highest lane of its own vector.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(State)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(State[4]), 0, 0, 0);
    const __m128i abcdSave = abcd, e0Save = e0;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Block + 16 * i)), mask);
    __m128i e1 = _mm_setzero_si128();
    Sha1Groups(abcd, e0, e1, m, std::make_integer_sequence<int, 20>());
    // One last step does two jobs: it rotates the a from before the last group into the final e,
    // and it adds the saved e.
    e0 = _mm_sha1nexte_epu32(e1, e0Save);
    abcd = _mm_add_epi32(abcd, abcdSave);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(State), _mm_shuffle_epi32(abcd, 0x1B));
    State[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// Does rounds 4G to 4G+3 in two pairs. Each instruction returns the new ABEF, while the old ABEF
// serves as the new CDGH, so the two variables trade roles and are back in them after the second
// call.
template <int G> inline void Sha256Group(__m128i &state0, __m128i &state1, __m128i *m)
{
    __m128i msg = _mm_add_epi32(m[G % 4], _mm_loadu_si128(reinterpret_cast<const __m128i *>(SHA_256K + 4 * G)));
    state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
    // The round instruction reads only the two lower words, so the upper two are moved down for
    // the second pair.
    msg = _mm_shuffle_epi32(msg, 0x0E);
    state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    // The last four groups prepare nothing, as there are no words beyond 63. Unlike in SHA-1, a
    // group here makes words for later use, after its own rounds.
    if constexpr (G < 12) {
        // Words 4(G+4)..4(G+4)+3 replace those of group G.
        __m128i x = _mm_sha256msg1_epu32(m[G % 4], m[(G + 1) % 4]);
        // Shifting the joined vectors by one word gives the words seven places back. For G = 0,
        // which makes words 16 to 19, these are words 9 to 12.
        x = _mm_add_epi32(x, _mm_alignr_epi8(m[(G + 3) % 4], m[(G + 2) % 4], 4));
        m[G % 4] = _mm_sha256msg2_epu32(x, m[(G + 3) % 4]);
    }
}

template <int... G>
inline void Sha256Groups(__m128i &state0, __m128i &state1, __m128i *m, std::integer_sequence<int, G...>)
{
    (Sha256Group<G>(state0, state1, m), ...);
}

void Sha256ShaNi(uint32_t *State, const uint8_t *Block)
{
    // Turns the bytes within each word but leaves the word order alone, so this mask is not
    // interchangeable with the SHA-1 one.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as ABEF and CDGH.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i *>(State));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i *>(State + 4));
    // The variable names list the words from the highest lane to the lowest. State[0] is loaded
    // into the lowest lane, which is why the first vector is called dcba.
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    // Joins the lower half of cdab to the upper half of efgh, giving ABEF; the blend below takes
    // the other two halves and gives CDGH.
    __m128i state0 = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i state1 = _mm_blend_epi16(efgh, cdab, 0xF0);
    const __m128i save0 = state0, save1 = state1;
    __m128i m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(Block + 16 * i)), mask);
    Sha256Groups(state0, state1, m, std::make_integer_sequence<int, 16>());
    state0 = _mm_add_epi32(state0, save0);
    state1 = _mm_add_epi32(state1, save1);
    // Undoes the rearrangement so that State is again a to h in plain order, as the portable code
    // and DoDone need it.
    const __m128i feba = _mm_shuffle_epi32(state0, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(state1, 0xB1);
    dcba = _mm_blend_epi16(feba, dchg, 0xF0);
    hgfe = _mm_alignr_epi8(dchg, feba, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(State), dcba);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(State + 4), hgfe);
}

#pragma GCC pop_options

#else

bool DetectShaNi()
{
    return false;
}

#endif

// Set during static initialisation and false before that, so a hash computed by an earlier static
// initialiser takes the portable code and gets the same digest.
const bool ShaNiPresent = DetectShaNi();
std::atomic<bool> ShaNiEnabled{true};

inline bool UseShaNi()
{
    // Relaxed order is enough because the flag guards no other data; a thread that sees an old
    // value merely uses the other implementation.
    return ShaNiPresent && ShaNiEnabled.load(std::memory_order_relaxed);
}

} // namespace

bool SHAExtensionsAvailable()
{
    return ShaNiPresent;
}

bool SHAExtensionsEnabled()
{
    return UseShaNi();
}

// Switches the instructions for the whole process. Passing true on a processor without them has no
// effect, because UseShaNi also requires ShaNiPresent.
void SetSHAExtensionsEnabled(bool Enabled)
{
    ShaNiEnabled.store(Enabled);
}

// ---- SHA-0 and SHA-1 ---------------------------------------------------------

void THash_SHA0::DoTransform(const void *Buffer)
{
    const auto *block = static_cast<const uint8_t *>(Buffer);
    // This method serves SHA-1 as well, so the class is checked at run time for each block. A
    // class other than THash_SHA1 gets the schedule without rotation, which exists only in the
    // portable code.
    if (ClassType() != THash_SHA1::Class()) {
        Sha1Portable<false>(FDigest, block);
        return;
    }
#ifdef TROVE_HAVE_SHA_NI
    if (UseShaNi()) {
        Sha1ShaNi(FDigest, block);
        return;
    }
#endif
    Sha1Portable<true>(FDigest, block);
}

void THash_SHA0::DoDone()
{
    // The length field is 8 bytes long, so a count that needs its upper words is refused before
    // anything is padded.
    if (FCount[2] != 0 || FCount[3] != 0)
        RaiseHashOverflowError();
    uint8_t *buf = PadFinalBlock(0x80, 8);
    // The bit count most significant byte first.
    WriteBitCount(buf + FBufferSize - 8, 8, true);
    DoTransform(buf);
    // The state's bytes become the digest in output order.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (uint32_t &w : FDigest)
        w = __builtin_bswap32(w);
#endif
}

// ---- SHA-224 and SHA-256 -----------------------------------------------------

void THash_SHA256::DoInit()
{
    // These are the upper halves of the SHA-512 initial values below, which gives a quick check on
    // both tables.
    static const uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(FDigest, iv, sizeof(iv));
    // The state is eight words long; the two behind it are cleared so that nothing from an earlier
    // use remains there.
    FDigest[8] = FDigest[9] = 0;
}

void THash_SHA224::DoInit()
{
    // These equal the lower halves of the SHA-384 initial values. Starting from values of its own
    // keeps SHA-224 from being just a shortened SHA-256.
    static const uint32_t iv[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                   0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    std::memcpy(FDigest, iv, sizeof(iv));
    FDigest[8] = FDigest[9] = 0;
}

void THash_SHA256::DoTransform(const void *Buffer)
{
#ifdef TROVE_HAVE_SHA_NI
    // Asked anew for each block, so a change of the switch takes effect even in the middle of a
    // message.
    if (UseShaNi()) {
        Sha256ShaNi(FDigest, static_cast<const uint8_t *>(Buffer));
        return;
    }
#endif
    Sha256Portable(FDigest, static_cast<const uint8_t *>(Buffer));
}

// ---- SHA-384 and SHA-512 -----------------------------------------------------

void THash_SHA384::DoInit()
{
    static const uint64_t iv[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
                                   0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
    std::memcpy(FDigest, iv, sizeof(iv));
}

void THash_SHA512::DoInit()
{
    static const uint64_t iv[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
                                   0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
    std::memcpy(FDigest, iv, sizeof(iv));
}

void THash_SHA384::DoTransform(const void *Buffer)
{
    Sha512Portable(FDigest, static_cast<const uint8_t *>(Buffer));
}

void THash_SHA384::DoDone()
{
    // The length field is 16 bytes here, and the upper words of the count are not refused as they
    // are in the 32-bit hashes.
    uint8_t *buf = PadFinalBlock(0x80, 16);
    // The low 128 bits of the bit count, most significant byte first.
    WriteBitCount(buf + FBufferSize - 16, 16, true);
    DoTransform(buf);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Turns whole 64-bit words; swapping in 32-bit units would leave the two halves of each word
    // in the wrong order. Afterwards FDigest holds output bytes, so DoInit must run before the
    // next message.
    for (uint64_t &w : FDigest)
        w = __builtin_bswap64(w);
#endif
}
