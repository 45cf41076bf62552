/*
 * Hashes 16-byte blocks by encrypting each one under the current chaining value and XORing the
 * plaintext back in. The substitution box and the lookup tables are computed at compile time from
 * field arithmetic, so DoTransform needs only lookups, shifts and XORs. DoInit zeroes the chaining
 * value, DoTransform replaces it block by block, and DoDone adds the padded block with the bit
 * count.
 */
#include "hash/DECHashSquare.h"

#include <array>
#include <cstring>

DEC_HASH_CLASS_IMPL(THash_Square)

namespace {

// Multiplication in GF(2^8) modulo Square's x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr uint8_t GFMul(uint8_t A, uint8_t B)
{
    uint8_t Result = 0;
    while (B) {
        if (B & 1) {
            Result ^= A;
        }
        // Doubles A; a bit shifted out of the top is reduced with 0xF5, so 0x80 times 2 gives
        // 0xF5.
        A = uint8_t((A << 1) ^ ((A & 0x80) ? 0xF5 : 0));
        B >>= 1;
    }
    return Result;
}

constexpr uint8_t GFInverse(uint8_t A)
{
    // Zero has no inverse and maps to itself.
    if (A == 0) {
        return 0;
    }
    for (int B = 1; B < 256; ++B) {
        if (GFMul(A, uint8_t(B)) == 1) {
            return uint8_t(B);
        }
    }
    return 0;
}

constexpr int Parity(uint8_t Value)
{
    int Result = 0;
    while (Value) {
        Result ^= Value & 1;
        Value >>= 1;
    }
    return Result;
}

// The substitution of the design: the multiplicative inverse, then an affine
// map whose bit i is the parity of the inverse under mask i, plus 0xB1.
constexpr std::array<uint8_t, 256> MakeSBox()
{
    constexpr uint8_t Affine[8] = {0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6};
    std::array<uint8_t, 256> S{};
    for (int X = 0; X < 256; ++X) {
        const uint8_t Inverse = GFInverse(uint8_t(X));
        uint8_t Value = 0;
        for (int Bit = 0; Bit < 8; ++Bit) {
            // For X = 1 the inverse is 1, and every mask but the last has bit 0 set, so Value is
            // 0x7F and the entry 0x7F ^ 0xB1 = 0xCE.
            Value |= uint8_t(Parity(uint8_t(Affine[Bit] & Inverse)) << Bit);
        }
        S[X] = Value ^ 0xB1;
    }
    return S;
}

constexpr std::array<uint8_t, 256> SBox = MakeSBox();
static_assert(SBox[0] == 0xB1 && SBox[1] == 0xCE && SBox[2] == 0xC3 && SBox[3] == 0x95);

// theta multiplies every row by c(x) = 2 + x + x^2 + 3x^3 modulo x^4 + 1: a
// byte at place i of a row adds c[(k - i) mod 4] times itself to place k.
constexpr uint8_t ThetaCoefficient[4] = {2, 1, 1, 3};

constexpr uint32_t ThetaOfByte(uint8_t Value, int Place)
{
    uint32_t Word = 0;
    for (int K = 0; K < 4; ++K) {
        // Adding 4 keeps the index from going negative. Value 1 at place 1 picks coefficients 3,
        // 2, 1, 1 and gives 0x01010203.
        Word |= uint32_t(GFMul(Value, ThetaCoefficient[(K - Place + 4) % 4])) << (8 * K);
    }
    return Word;
}

struct TSquareTables
{
    uint32_t SEint[256];
    uint32_t TE[4][256];
    uint32_t PHIr[4][256];
};

constexpr TSquareTables MakeTables()
{
    TSquareTables T{};
    for (int X = 0; X < 256; ++X) {
        T.SEint[X] = SBox[X];
        for (int Place = 0; Place < 4; ++Place) {
            // TE joins substitution and theta for the rounds; PHIr is theta alone, for the round
            // keys.
            T.TE[Place][X] = ThetaOfByte(SBox[X], Place);
            T.PHIr[Place][X] = ThetaOfByte(uint8_t(X), Place);
        }
    }
    return T;
}

constexpr TSquareTables Tables = MakeTables();

constexpr uint32_t Theta(uint32_t Word)
{
    // Theta is linear over XOR, so the four bytes can be looked up separately and combined.
    return Tables.PHIr[0][Word & 0xFF] ^ Tables.PHIr[1][(Word >> 8) & 0xFF] ^ Tables.PHIr[2][(Word >> 16) & 0xFF] ^
           Tables.PHIr[3][Word >> 24];
}

inline uint8_t ByteOf(uint32_t Word, int Index)
{
    return uint8_t(Word >> (8 * Index));
}

} // namespace

void THash_Square::DoInit()
{
    std::memset(FDigest, 0, sizeof FDigest);
}

uint8_t *THash_Square::Digest()
{
    return reinterpret_cast<uint8_t *>(FDigest);
}

void THash_Square::DoTransform(const void *Buffer)
{
    uint32_t M[4];
    std::memcpy(M, Buffer, sizeof M);

    // The key schedule from the chaining value; keys 0..7 are used through theta.
    uint32_t Keys[9][4];
    std::memcpy(Keys[0], FDigest, sizeof Keys[0]);
    for (int T = 1; T <= 8; ++T) {
        const uint32_t *Prev = Keys[T - 1];
        uint32_t *Key = Keys[T];
        // The last word turned right by 8 bits, plus a one-bit round constant running from 0x01 to
        // 0x80.
        Key[0] = Prev[0] ^ ((Prev[3] >> 8) | (Prev[3] << 24)) ^ (uint32_t(1) << (T - 1));
        Key[1] = Prev[1] ^ Key[0];
        Key[2] = Prev[2] ^ Key[1];
        Key[3] = Prev[3] ^ Key[2];
    }
    // This waits until the schedule is complete, because each key derives from its predecessor
    // before theta.
    for (int T = 0; T < 8; ++T) {
        for (int J = 0; J < 4; ++J) {
            Keys[T][J] = Theta(Keys[T][J]);
        }
    }

    uint32_t State[4], Next[4];
    for (int J = 0; J < 4; ++J) {
        State[J] = M[J] ^ Keys[0][J];
    }
    for (int Round = 1; Round <= 7; ++Round) {
        for (int J = 0; J < 4; ++J) {
            // Word J gathers byte J of all four state words, so the results go to Next while State
            // is still being read.
            Next[J] = Tables.TE[0][ByteOf(State[0], J)] ^ Tables.TE[1][ByteOf(State[1], J)] ^
                      Tables.TE[2][ByteOf(State[2], J)] ^ Tables.TE[3][ByteOf(State[3], J)] ^ Keys[Round][J];
        }
        std::memcpy(State, Next, sizeof State);
    }
    for (int J = 0; J < 4; ++J) {
        // The last round has no theta, which is why it uses the plain box and Keys[8] was left
        // untransformed.
        Next[J] = (Tables.SEint[ByteOf(State[0], J)] | (Tables.SEint[ByteOf(State[1], J)] << 8) |
                   (Tables.SEint[ByteOf(State[2], J)] << 16) | (Tables.SEint[ByteOf(State[3], J)] << 24)) ^
                  Keys[8][J];
    }
    for (int J = 0; J < 4; ++J) {
        FDigest[J] = Next[J] ^ M[J];
    }
}

void THash_Square::DoDone()
{
    uint8_t *buf = PadFinalBlock(0x80, 8);
    // The bit count fills the second half of the 16-byte block, so it must be written before the
    // last transform.
    WriteBitCount(buf + 8, 8, true);
    DoTransform(buf);
}
