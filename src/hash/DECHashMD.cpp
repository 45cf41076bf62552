/*
 * Block compression and finishing for MD2, MD4, MD5 and the four RIPEMD hashes. DoInit must load
 * FDigest before the first block; DoTransform then folds one block at a time into it, and DoDone
 * pads the last block, compresses it and leaves the digest bytes at the front of FDigest. MD2
 * works on bytes and keeps a running checksum that is hashed as a last block. The other hashes
 * work on little-endian 32-bit words and share the initial values and the ending in THashBaseMD4,
 * apart from RIPEMD-256, which loads its own values. The RIPEMD classes are built from two round
 * templates driven by shared order and rotation tables.
 */
#include "hash/DECHashMD.h"

#include <cstring>

// One line for each class that the header marks with DEC_HASH_CLASS; THashBaseMD4 has no such
// mark, as it is only a base.
DEC_HASH_CLASS_IMPL(THash_MD2)
DEC_HASH_CLASS_IMPL(THash_MD4)
DEC_HASH_CLASS_IMPL(THash_MD5)
DEC_HASH_CLASS_IMPL(THash_RipeMD128)
DEC_HASH_CLASS_IMPL(THash_RipeMD160)
DEC_HASH_CLASS_IMPL(THash_RipeMD256)
DEC_HASH_CLASS_IMPL(THash_RipeMD320)

namespace {

// n must be 1 to 31, because n = 0 would shift right by 32, which is undefined. The rotations used
// below run from 3 to 23. Example: Rol(0x80000001, 4) is 0x10 | 0x8 = 0x18.
inline uint32_t Rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// The sixteen little-endian message words of a block at any alignment.
inline void LoadLE(const void *Buffer, uint32_t X[16])
{
    // memcpy rather than a pointer cast, so that Buffer need not be aligned to four bytes.
    std::memcpy(X, Buffer, 64);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    // The bytes 01 02 03 04 must give 0x04030201 on either kind of host; a big-endian one reads
    // them the other way round.
    for (int i = 0; i < 16; ++i)
        X[i] = __builtin_bswap32(X[i]);
#endif
}

// The substitution table of MD2, the permutation of 0..255 that RFC 1319 draws
// from the digits of pi (a shuffle of 0..255 driven by successive digits);
// produced by that construction, checked by the RFC's test suite.
constexpr uint8_t MD2_PISubst[256] = {
    41,  46,  67,  201, 162, 216, 124, 1,   61,  54,  84,  161, 236, 240, 6,   19,  98,  167, 5,   243, 192, 199,
    115, 140, 152, 147, 43,  217, 188, 76,  130, 202, 30,  155, 87,  60,  253, 212, 224, 22,  103, 66,  111, 24,
    138, 23,  229, 18,  190, 78,  196, 214, 218, 158, 222, 73,  160, 251, 245, 142, 187, 47,  238, 122, 169, 104,
    121, 145, 21,  178, 7,   63,  148, 194, 16,  137, 11,  34,  95,  33,  128, 127, 93,  154, 90,  144, 50,  39,
    53,  62,  204, 231, 191, 247, 151, 3,   255, 25,  48,  179, 72,  165, 181, 209, 215, 94,  146, 42,  172, 86,
    170, 198, 79,  184, 56,  210, 150, 164, 125, 182, 118, 252, 107, 226, 156, 116, 4,   241, 69,  157, 112, 89,
    100, 113, 135, 32,  134, 91,  207, 101, 230, 45,  168, 2,   27,  96,  37,  173, 174, 176, 185, 246, 28,  70,
    97,  105, 52,  64,  126, 15,  85,  71,  163, 35,  221, 81,  175, 58,  195, 92,  249, 206, 186, 197, 234, 38,
    44,  83,  13,  110, 133, 40,  132, 9,   211, 223, 205, 244, 65,  129, 77,  82,  106, 220, 55,  200, 108, 193,
    171, 250, 36,  225, 123, 8,   12,  189, 177, 74,  120, 136, 149, 139, 227, 99,  232, 109, 233, 203, 213, 254,
    59,  0,   29,  57,  242, 239, 183, 14,  102, 88,  208, 228, 166, 119, 114, 248, 235, 117, 75,  10,  49,  68,
    80,  180, 143, 237, 31,  26,  219, 153, 141, 51,  159, 17,  131, 20,
};

} // namespace

// ---- MD2 -----------------------------------------------------------------

void THash_MD2::DoInit()
{
    // Both parts start from zero: the 48-byte state and the checksum in the 16 bytes behind it.
    std::memset(FDigest, 0, sizeof(FDigest));
}

// Updates the checksum with the block, then mixes the block into the state in 18 passes over 48
// bytes. The first 16 bytes of the state carry over to the next block as the hash; the other 32
// are rebuilt for each block.
void THash_MD2::DoTransform(const void *Buffer)
{
    const auto *m = static_cast<const uint8_t *>(Buffer);
    uint8_t *x = FDigest;      // 48-byte working state
    uint8_t *c = FDigest + 48; // checksum
    // The checksum chains across blocks: the last checksum byte of the block before enters the
    // first lookup of this one.
    uint8_t l = c[15];
    for (int j = 0; j < 16; ++j) {
        c[j] ^= MD2_PISubst[m[j] ^ l];
        l = c[j];
    }
    // x[0..15] is still the previous hash here, so the third part becomes the hash XORed with the
    // block. This has to precede the passes, which overwrite all three parts.
    for (int j = 0; j < 16; ++j) {
        x[16 + j] = m[j];
        x[32 + j] = static_cast<uint8_t>(x[j] ^ m[j]);
    }
    uint8_t t = 0;
    for (int round = 0; round < 18; ++round) {
        // Each byte depends on the one just changed, so the order is fixed and the passes cannot
        // run in parallel. t also carries over from byte 47 to byte 0 of the next pass.
        for (int k = 0; k < 48; ++k) {
            x[k] ^= MD2_PISubst[t];
            t = x[k];
        }
        // The pass number is added modulo 256, hence the cast; it makes otherwise identical passes
        // differ.
        t = static_cast<uint8_t>(t + round);
    }
}

void THash_MD2::DoDone()
{
    // n bytes of value n; a whole block of 16s after a message that fills its last block.
    const int32_t n = FBufferSize - FBufferIndex;
    // With 13 bytes buffered, n is 3 and three bytes of value 3 follow. The count is at least 1,
    // so padding is always present.
    std::memset(FBuffer.get() + FBufferIndex, n, static_cast<size_t>(n));
    DoTransform(FBuffer.get());
    // The checksum is copied out first because DoTransform rewrites it while reading its input.
    // Passing FDigest + 48 directly would feed the changed bytes into the state. The checksum must
    // already cover the padded block, so this step comes last.
    std::memcpy(FBuffer.get(), FDigest + 48, 16);
    DoTransform(FBuffer.get());
}

// ---- the MD4 frame -------------------------------------------------------

void THashBaseMD4::DoInit()
{
    // Fills the ten words whatever the algorithm; the four-word and five-word hashes simply leave
    // the rest untouched during compression.
    static const uint32_t iv[10] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0,
                                    0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567, 0x3C2D1E0F};
    std::memcpy(FDigest, iv, sizeof(iv));
}

// Finishes the hash in place: once this has run, FDigest is output and no longer a chaining value,
// so another message needs DoInit first.
void THashBaseMD4::DoDone()
{
    // The length field has room for 8 bytes, so a count that has reached its upper words is
    // refused before the padding is built.
    if (FCount[2] != 0 || FCount[3] != 0)
        RaiseHashOverflowError();
    uint8_t *buf = PadFinalBlock(0x80, 8);
    // The length takes the last 8 bytes of the block. The false here selects the little-endian
    // order of this family; the SHA code passes true for the opposite order.
    WriteBitCount(buf + FBufferSize - 8, 8, false);
    DoTransform(buf);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    // Digest() exposes the words as raw bytes, which must come out least significant first, so
    // big-endian hosts turn each word.
    for (uint32_t &w : FDigest)
        w = __builtin_bswap32(w);
#endif
}

// ---- MD4 -----------------------------------------------------------------

void THash_MD4::DoTransform(const void *Buffer)
{
    uint32_t x[16];
    LoadLE(Buffer, x);
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
// R1 takes bits of c where b is 1 and bits of d where it is 0. R2 is the majority of b, c and d,
// and R3 their parity. The arguments are not parenthesised, so pass plain names and numbers.
#define R1(a, b, c, d, k, s) a = Rol(a + (d ^ (b & (c ^ d))) + x[k], s)
#define R2(a, b, c, d, k, s) a = Rol(a + ((b & c) | (b & d) | (c & d)) + x[k] + 0x5A827999u, s)
#define R3(a, b, c, d, k, s) a = Rol(a + (b ^ c ^ d) + x[k] + 0x6ED9EBA1u, s)
    // Each step changes only its first argument. The calls rotate the names instead of moving
    // values, so after four steps the order is a, b, c, d again.
    R1(a, b, c, d, 0, 3);
    R1(d, a, b, c, 1, 7);
    R1(c, d, a, b, 2, 11);
    R1(b, c, d, a, 3, 19);
    R1(a, b, c, d, 4, 3);
    R1(d, a, b, c, 5, 7);
    R1(c, d, a, b, 6, 11);
    R1(b, c, d, a, 7, 19);
    R1(a, b, c, d, 8, 3);
    R1(d, a, b, c, 9, 7);
    R1(c, d, a, b, 10, 11);
    R1(b, c, d, a, 11, 19);
    R1(a, b, c, d, 12, 3);
    R1(d, a, b, c, 13, 7);
    R1(c, d, a, b, 14, 11);
    R1(b, c, d, a, 15, 19);
    // The second round takes the words by columns of a 4 by 4 square: 0, 4, 8, 12, then 1, 5, 9,
    // 13 and so on.
    R2(a, b, c, d, 0, 3);
    R2(d, a, b, c, 4, 5);
    R2(c, d, a, b, 8, 9);
    R2(b, c, d, a, 12, 13);
    R2(a, b, c, d, 1, 3);
    R2(d, a, b, c, 5, 5);
    R2(c, d, a, b, 9, 9);
    R2(b, c, d, a, 13, 13);
    R2(a, b, c, d, 2, 3);
    R2(d, a, b, c, 6, 5);
    R2(c, d, a, b, 10, 9);
    R2(b, c, d, a, 14, 13);
    R2(a, b, c, d, 3, 3);
    R2(d, a, b, c, 7, 5);
    R2(c, d, a, b, 11, 9);
    R2(b, c, d, a, 15, 13);
    R3(a, b, c, d, 0, 3);
    R3(d, a, b, c, 8, 9);
    R3(c, d, a, b, 4, 11);
    R3(b, c, d, a, 12, 15);
    R3(a, b, c, d, 2, 3);
    R3(d, a, b, c, 10, 9);
    R3(c, d, a, b, 6, 11);
    R3(b, c, d, a, 14, 15);
    R3(a, b, c, d, 1, 3);
    R3(d, a, b, c, 9, 9);
    R3(c, d, a, b, 5, 11);
    R3(b, c, d, a, 13, 15);
    R3(a, b, c, d, 3, 3);
    R3(d, a, b, c, 11, 9);
    R3(c, d, a, b, 7, 11);
    R3(b, c, d, a, 15, 15);
#undef R1
#undef R2
#undef R3
    // Adding the old chaining value, modulo 2^32, keeps the block step from being simply run
    // backwards.
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
}

// ---- MD5 -----------------------------------------------------------------

void THash_MD5::DoTransform(const void *Buffer)
{
    const auto *p = static_cast<const uint8_t *>(Buffer);
    // Message words are read from the block where they are used: the compiler
    // takes them as memory operands instead of spilling sixteen registers.
    auto x = [p](int k) {
        uint32_t v;
        std::memcpy(&v, p + 4 * k, 4);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap32(v);
#endif
        return v;
    };
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
#define F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
#define H(x, y, z) ((x) ^ (y) ^ (z))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))
// Unlike MD4, each step also adds b after the rotation. Four calls bring the names back into place
// as they do there.
#define STEP(f, a, b, c, d, k, t, s) a = b + Rol(a + f(b, c, d) + x(k) + t, s)
// G as two disjoint halves added one after the other, which shortens the
// dependency chain on b.
#define GSTEP(a, b, c, d, k, t, s)                                                                                     \
    a += x(k) + t + (~d & c);                                                                                          \
    a += d & b;                                                                                                        \
    a = b + Rol(a, s)
    STEP(F, a, b, c, d, 0, 0xd76aa478u, 7);
    STEP(F, d, a, b, c, 1, 0xe8c7b756u, 12);
    STEP(F, c, d, a, b, 2, 0x242070dbu, 17);
    STEP(F, b, c, d, a, 3, 0xc1bdceeeu, 22);
    STEP(F, a, b, c, d, 4, 0xf57c0fafu, 7);
    STEP(F, d, a, b, c, 5, 0x4787c62au, 12);
    STEP(F, c, d, a, b, 6, 0xa8304613u, 17);
    STEP(F, b, c, d, a, 7, 0xfd469501u, 22);
    STEP(F, a, b, c, d, 8, 0x698098d8u, 7);
    STEP(F, d, a, b, c, 9, 0x8b44f7afu, 12);
    STEP(F, c, d, a, b, 10, 0xffff5bb1u, 17);
    STEP(F, b, c, d, a, 11, 0x895cd7beu, 22);
    STEP(F, a, b, c, d, 12, 0x6b901122u, 7);
    STEP(F, d, a, b, c, 13, 0xfd987193u, 12);
    STEP(F, c, d, a, b, 14, 0xa679438eu, 17);
    STEP(F, b, c, d, a, 15, 0x49b40821u, 22);

    // The two halves of G never have a 1 in the same bit, so adding them equals ORing them. On low
    // bytes d = F0, b = AB, c = CD they are 0D and A0, and both ways give AD. Word order is (1 +
    // 5i) mod 16.
    GSTEP(a, b, c, d, 1, 0xf61e2562u, 5);
    GSTEP(d, a, b, c, 6, 0xc040b340u, 9);
    GSTEP(c, d, a, b, 11, 0x265e5a51u, 14);
    GSTEP(b, c, d, a, 0, 0xe9b6c7aau, 20);
    GSTEP(a, b, c, d, 5, 0xd62f105du, 5);
    GSTEP(d, a, b, c, 10, 0x02441453u, 9);
    GSTEP(c, d, a, b, 15, 0xd8a1e681u, 14);
    GSTEP(b, c, d, a, 4, 0xe7d3fbc8u, 20);
    GSTEP(a, b, c, d, 9, 0x21e1cde6u, 5);
    GSTEP(d, a, b, c, 14, 0xc33707d6u, 9);
    GSTEP(c, d, a, b, 3, 0xf4d50d87u, 14);
    GSTEP(b, c, d, a, 8, 0x455a14edu, 20);
    GSTEP(a, b, c, d, 13, 0xa9e3e905u, 5);
    GSTEP(d, a, b, c, 2, 0xfcefa3f8u, 9);
    GSTEP(c, d, a, b, 7, 0x676f02d9u, 14);
    GSTEP(b, c, d, a, 12, 0x8d2a4c8au, 20);

    // Word order is (5 + 3i) mod 16 in this round and 7i mod 16 in the next, so each round still
    // uses each word once.
    STEP(H, a, b, c, d, 5, 0xfffa3942u, 4);
    STEP(H, d, a, b, c, 8, 0x8771f681u, 11);
    STEP(H, c, d, a, b, 11, 0x6d9d6122u, 16);
    STEP(H, b, c, d, a, 14, 0xfde5380cu, 23);
    STEP(H, a, b, c, d, 1, 0xa4beea44u, 4);
    STEP(H, d, a, b, c, 4, 0x4bdecfa9u, 11);
    STEP(H, c, d, a, b, 7, 0xf6bb4b60u, 16);
    STEP(H, b, c, d, a, 10, 0xbebfbc70u, 23);
    STEP(H, a, b, c, d, 13, 0x289b7ec6u, 4);
    STEP(H, d, a, b, c, 0, 0xeaa127fau, 11);
    STEP(H, c, d, a, b, 3, 0xd4ef3085u, 16);
    STEP(H, b, c, d, a, 6, 0x04881d05u, 23);
    STEP(H, a, b, c, d, 9, 0xd9d4d039u, 4);
    STEP(H, d, a, b, c, 12, 0xe6db99e5u, 11);
    STEP(H, c, d, a, b, 15, 0x1fa27cf8u, 16);
    STEP(H, b, c, d, a, 2, 0xc4ac5665u, 23);

    STEP(I, a, b, c, d, 0, 0xf4292244u, 6);
    STEP(I, d, a, b, c, 7, 0x432aff97u, 10);
    STEP(I, c, d, a, b, 14, 0xab9423a7u, 15);
    STEP(I, b, c, d, a, 5, 0xfc93a039u, 21);
    STEP(I, a, b, c, d, 12, 0x655b59c3u, 6);
    STEP(I, d, a, b, c, 3, 0x8f0ccc92u, 10);
    STEP(I, c, d, a, b, 10, 0xffeff47du, 15);
    STEP(I, b, c, d, a, 1, 0x85845dd1u, 21);
    STEP(I, a, b, c, d, 8, 0x6fa87e4fu, 6);
    STEP(I, d, a, b, c, 15, 0xfe2ce6e0u, 10);
    STEP(I, c, d, a, b, 6, 0xa3014314u, 15);
    STEP(I, b, c, d, a, 13, 0x4e0811a1u, 21);
    STEP(I, a, b, c, d, 4, 0xf7537e82u, 6);
    STEP(I, d, a, b, c, 11, 0xbd3af235u, 10);
    STEP(I, c, d, a, b, 2, 0x2ad7d2bbu, 15);
    STEP(I, b, c, d, a, 9, 0xeb86d391u, 21);
#undef F
#undef H
#undef I
#undef STEP
#undef GSTEP
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
}

// ---- RIPEMD --------------------------------------------------------------

namespace {

// Message word order and rotations of the left and right lines, round by round.
constexpr uint8_t RL[80] = {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                            10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                            2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                            14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// Sixteen entries make a round, but the source rows hold twenty: round 1 starts at the seventeenth
// entry. The four-round hashes stop after entry 63.
constexpr uint8_t RR[80] = {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
                            0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
                            11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
                            9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
constexpr uint8_t SL[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                            11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                            14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                            8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
constexpr uint8_t SR[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                            12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                            12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                            12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// F is a template argument, so the choice costs nothing at run time. The left line takes the
// functions in rising order and the right line in falling order.
template <int F> inline uint32_t RF(uint32_t x, uint32_t y, uint32_t z)
{
    if constexpr (F == 0)
        return x ^ y ^ z;
    else if constexpr (F == 1)
        return z ^ (x & (y ^ z));
    else if constexpr (F == 2)
        return (x | ~y) ^ z;
    else if constexpr (F == 3)
        return y ^ (z & (x ^ y));
    else
        return x ^ (y | ~z);
}

// One round (16 steps) of a four-word line: RIPEMD-128 and -256.
template <int Round, int F, bool Right>
inline void Line4(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t *x, uint32_t k)
{
#pragma GCC unroll 16
    // The values are moved so that each name keeps its role when the round ends.
    for (int i = 0; i < 16; ++i) {
        const int j = Round * 16 + i;
        const uint32_t t = Rol(a + RF<F>(b, c, d) + x[Right ? RR[j] : RL[j]] + k, Right ? SR[j] : SL[j]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
}

// One round of a five-word line: RIPEMD-160 and -320.
template <int Round, int F, bool Right>
inline void Line5(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, uint32_t &e, const uint32_t *x, uint32_t k)
{
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        const int j = Round * 16 + i;
        // Here e is added after the rotation, and c is turned by 10 as it moves on to d.
        const uint32_t t = Rol(a + RF<F>(b, c, d) + x[Right ? RR[j] : RL[j]] + k, Right ? SR[j] : SL[j]) + e;
        a = e;
        e = d;
        d = Rol(c, 10);
        c = b;
        b = t;
    }
}

constexpr uint32_t KL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr uint32_t KR160[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};
// Not a prefix of KR160: the last right-hand round adds zero, and in the four-round hashes that is
// the fourth.
constexpr uint32_t KR128[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

} // namespace

// Both lines start from the same chaining value and read the same block, but with different word
// orders, rotations and constants.
void THash_RipeMD128::DoTransform(const void *Buffer)
{
    uint32_t x[16];
    LoadLE(Buffer, x);
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
    uint32_t a2 = a, b2 = b, c2 = c, d2 = d;
    Line4<0, 0, false>(a, b, c, d, x, KL[0]);
    Line4<1, 1, false>(a, b, c, d, x, KL[1]);
    Line4<2, 2, false>(a, b, c, d, x, KL[2]);
    Line4<3, 3, false>(a, b, c, d, x, KL[3]);
    Line4<0, 3, true>(a2, b2, c2, d2, x, KR128[0]);
    Line4<1, 2, true>(a2, b2, c2, d2, x, KR128[1]);
    Line4<2, 1, true>(a2, b2, c2, d2, x, KR128[2]);
    Line4<3, 0, true>(a2, b2, c2, d2, x, KR128[3]);
    // Each new word adds an old word, a left word and a right word, from shifted positions. t
    // holds the new word 0 back because the old FDigest[0] is still needed for the last sum.
    const uint32_t t = FDigest[1] + c + d2;
    FDigest[1] = FDigest[2] + d + a2;
    FDigest[2] = FDigest[3] + a + b2;
    FDigest[3] = FDigest[0] + b + c2;
    FDigest[0] = t;
}

void THash_RipeMD160::DoTransform(const void *Buffer)
{
    uint32_t x[16];
    LoadLE(Buffer, x);
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3], e = FDigest[4];
    uint32_t a2 = a, b2 = b, c2 = c, d2 = d, e2 = e;
    Line5<0, 0, false>(a, b, c, d, e, x, KL[0]);
    Line5<1, 1, false>(a, b, c, d, e, x, KL[1]);
    Line5<2, 2, false>(a, b, c, d, e, x, KL[2]);
    Line5<3, 3, false>(a, b, c, d, e, x, KL[3]);
    Line5<4, 4, false>(a, b, c, d, e, x, KL[4]);
    Line5<0, 4, true>(a2, b2, c2, d2, e2, x, KR160[0]);
    Line5<1, 3, true>(a2, b2, c2, d2, e2, x, KR160[1]);
    Line5<2, 2, true>(a2, b2, c2, d2, e2, x, KR160[2]);
    Line5<3, 1, true>(a2, b2, c2, d2, e2, x, KR160[3]);
    Line5<4, 0, true>(a2, b2, c2, d2, e2, x, KR160[4]);
    const uint32_t t = FDigest[1] + c + d2;
    FDigest[1] = FDigest[2] + d + e2;
    FDigest[2] = FDigest[3] + e + a2;
    FDigest[3] = FDigest[4] + a + b2;
    FDigest[4] = FDigest[0] + b + c2;
    FDigest[0] = t;
}

void THash_RipeMD256::DoInit()
{
    // The shared table has a fifth RIPEMD-160 word at index 4, where the second line of this hash
    // must start, so that word is left out here.
    static const uint32_t iv[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                   0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};
    std::memcpy(FDigest, iv, sizeof(iv));
    FDigest[8] = FDigest[9] = 0;
}

void THash_RipeMD256::DoTransform(const void *Buffer)
{
    uint32_t x[16];
    LoadLE(Buffer, x);
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
    uint32_t a2 = FDigest[4], b2 = FDigest[5], c2 = FDigest[6], d2 = FDigest[7];
    // The lines exchange one word after each round.
    Line4<0, 0, false>(a, b, c, d, x, KL[0]);
    Line4<0, 3, true>(a2, b2, c2, d2, x, KR128[0]);
    // A swap must wait until both lines have finished the round. These swaps are what ties the two
    // halves of the digest together, as nothing else mixes them.
    std::swap(a, a2);
    Line4<1, 1, false>(a, b, c, d, x, KL[1]);
    Line4<1, 2, true>(a2, b2, c2, d2, x, KR128[1]);
    std::swap(b, b2);
    Line4<2, 2, false>(a, b, c, d, x, KL[2]);
    Line4<2, 1, true>(a2, b2, c2, d2, x, KR128[2]);
    std::swap(c, c2);
    Line4<3, 3, false>(a, b, c, d, x, KL[3]);
    Line4<3, 0, true>(a2, b2, c2, d2, x, KR128[3]);
    std::swap(d, d2);
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
    FDigest[4] += a2;
    FDigest[5] += b2;
    FDigest[6] += c2;
    FDigest[7] += d2;
}

void THash_RipeMD320::DoTransform(const void *Buffer)
{
    uint32_t x[16];
    LoadLE(Buffer, x);
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3], e = FDigest[4];
    uint32_t a2 = FDigest[5], b2 = FDigest[6], c2 = FDigest[7], d2 = FDigest[8], e2 = FDigest[9];
    Line5<0, 0, false>(a, b, c, d, e, x, KL[0]);
    Line5<0, 4, true>(a2, b2, c2, d2, e2, x, KR160[0]);
    // The swaps go b, d, a, c, e. Sixteen steps move a value one place round the five roles, so
    // fixed registers a, b, c, d, e sit in those roles after one to five rounds.
    std::swap(b, b2);
    Line5<1, 1, false>(a, b, c, d, e, x, KL[1]);
    Line5<1, 3, true>(a2, b2, c2, d2, e2, x, KR160[1]);
    std::swap(d, d2);
    Line5<2, 2, false>(a, b, c, d, e, x, KL[2]);
    Line5<2, 2, true>(a2, b2, c2, d2, e2, x, KR160[2]);
    std::swap(a, a2);
    Line5<3, 3, false>(a, b, c, d, e, x, KL[3]);
    Line5<3, 1, true>(a2, b2, c2, d2, e2, x, KR160[3]);
    std::swap(c, c2);
    Line5<4, 4, false>(a, b, c, d, e, x, KL[4]);
    Line5<4, 0, true>(a2, b2, c2, d2, e2, x, KR160[4]);
    std::swap(e, e2);
    // The lines are not combined as in RIPEMD-160: each of the ten words is added to its own
    // chaining word.
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
    FDigest[4] += e;
    FDigest[5] += a2;
    FDigest[6] += b2;
    FDigest[7] += c2;
    FDigest[8] += d2;
    FDigest[9] += e2;
}
