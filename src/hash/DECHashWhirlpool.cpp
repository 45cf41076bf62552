#include "hash/DECHashWhirlpool.h"

#include <array>
#include <cstring>

DEC_HASH_CLASS_IMPL(THash_WhirlpoolT)
DEC_HASH_CLASS_IMPL(THash_Whirlpool1_)
DEC_HASH_CLASS_IMPL(THash_Whirlpool1)

namespace {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
constexpr uint8_t GFMul(uint8_t A, uint8_t B)
{
    uint8_t Result = 0;
    while (B) {
        if (B & 1) {
            Result ^= A;
        }
        A = uint8_t((A << 1) ^ ((A & 0x80) ? 0x1D : 0));
        B >>= 1;
    }
    return Result;
}

using TSBox = std::array<uint8_t, 256>;

// The S-box of the revised versions, built from its two 4-bit mini-boxes E
// and R in the three-layer structure of the design paper.
constexpr TSBox MakeNewSBox()
{
    constexpr uint8_t E[16] = {0x1, 0xB, 0x9, 0xC, 0xD, 0x6, 0xF, 0x3, 0xE, 0x8, 0x7, 0x4, 0xA, 0x2, 0x5, 0x0};
    constexpr uint8_t R[16] = {0x7, 0xC, 0xB, 0xD, 0xE, 0x4, 0x9, 0xF, 0x6, 0x3, 0x8, 0xA, 0x2, 0x5, 0x1, 0x0};
    uint8_t EInv[16] = {};
    for (uint8_t I = 0; I < 16; ++I) {
        EInv[E[I]] = I;
    }
    TSBox S{};
    for (int X = 0; X < 256; ++X) {
        const uint8_t U = E[X >> 4];
        const uint8_t L = EInv[X & 0xF];
        const uint8_t T = R[U ^ L];
        S[X] = uint8_t((E[U ^ T] << 4) | EInv[L ^ T]);
    }
    return S;
}

constexpr TWhirlpoolTables MakeTables(const TSBox &S, const std::array<uint8_t, 8> &Circulant)
{
    TWhirlpoolTables T{};
    for (int X = 0; X < 256; ++X) {
        uint64_t Row = 0;
        for (int J = 0; J < 8; ++J) {
            Row = (Row << 8) | GFMul(S[X], Circulant[J]);
        }
        for (int K = 0; K < 8; ++K) {
            T.C[K][X] = K == 0 ? Row : (Row >> (8 * K)) | (Row << (64 - 8 * K));
        }
    }
    // Round r's constant: the S-box entries 8(r-1) .. 8r-1 in the first row.
    for (int Round = 0; Round < 10; ++Round) {
        uint64_t Row = 0;
        for (int J = 0; J < 8; ++J) {
            Row = (Row << 8) | S[8 * Round + J];
        }
        T.RC[Round] = Row;
    }
    return T;
}

constexpr TSBox NewSBox = MakeNewSBox();
static_assert(NewSBox[0] == 0x18 && NewSBox[1] == 0x23 && NewSBox[2] == 0xC6 && NewSBox[3] == 0xE8);

constexpr std::array<uint8_t, 8> OldCirculant = {1, 1, 3, 1, 5, 8, 9, 5};
constexpr std::array<uint8_t, 8> IsoCirculant = {1, 1, 4, 1, 8, 5, 2, 9};

constexpr TWhirlpoolTables Whirlpool_T = MakeTables(NewSBox, OldCirculant);
constexpr TWhirlpoolTables Whirlpool_1 = MakeTables(NewSBox, IsoCirculant);

// theta, pi and gamma of one round: y[i] = xor over k of C[k][byte k of x[(i - k) mod 8]].
inline void Round(const uint64_t (*C)[256], const uint64_t *In, uint64_t *Out)
{
#pragma GCC unroll 8
    for (int I = 0; I < 8; ++I) {
        Out[I] = C[0][In[I] >> 56] ^ C[1][(In[(I + 7) & 7] >> 48) & 0xFF] ^ C[2][(In[(I + 6) & 7] >> 40) & 0xFF] ^
                 C[3][(In[(I + 5) & 7] >> 32) & 0xFF] ^ C[4][(In[(I + 4) & 7] >> 24) & 0xFF] ^
                 C[5][(In[(I + 3) & 7] >> 16) & 0xFF] ^ C[6][(In[(I + 2) & 7] >> 8) & 0xFF] ^
                 C[7][In[(I + 1) & 7] & 0xFF];
    }
}

} // namespace

void THashBaseWhirlpool::SelectTables(const TWhirlpoolTables &Tables)
{
    std::memset(FDigest, 0, sizeof FDigest);
    FTableC = Tables.C;
    FTableR = Tables.RC;
}

void THash_WhirlpoolT::DoInit()
{
    SelectTables(Whirlpool_T);
}

void THash_Whirlpool1_::DoInit()
{
    SelectTables(Whirlpool_1);
}

uint8_t *THashBaseWhirlpool::Digest()
{
    return reinterpret_cast<uint8_t *>(FDigest);
}

void THashBaseWhirlpool::DoTransform(const void *Buffer)
{
    // Miyaguchi-Preneel: the chaining value is the key of the block cipher W.
    uint64_t Block[8], Key[8], State[8], Next[8];
    for (int I = 0; I < 8; ++I) {
        std::memcpy(&Block[I], reinterpret_cast<const uint8_t *>(Buffer) + 8 * I, 8);
        Block[I] = __builtin_bswap64(Block[I]);
        Key[I] = FDigest[I];
        State[I] = Block[I] ^ Key[I];
    }
    for (int R = 0; R < 10; ++R) {
        Round(FTableC, Key, Next);
        Next[0] ^= FTableR[R];
        std::memcpy(Key, Next, sizeof Key);
        Round(FTableC, State, Next);
#pragma GCC unroll 8
        for (int I = 0; I < 8; ++I) {
            State[I] = Next[I] ^ Key[I];
        }
    }
    for (int I = 0; I < 8; ++I) {
        FDigest[I] ^= State[I] ^ Block[I];
    }
}

void THashBaseWhirlpool::DoDone()
{
    uint8_t *buf = PadFinalBlock(0x80, 32);
    // The whole 256-bit count, most significant byte first.
    WriteBitCount(buf + 32, 32, true);
    DoTransform(buf);
    for (int I = 0; I < 8; ++I) {
        FDigest[I] = __builtin_bswap64(FDigest[I]);
    }
}
