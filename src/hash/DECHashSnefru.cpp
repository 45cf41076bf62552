#include "hash/DECHashSnefru.h"

#include <cstring>

DEC_HASH_CLASS_IMPL(THash_Snefru128)
DEC_HASH_CLASS_IMPL(THash_Snefru256)

namespace {

// Rotation of the whole working block after each of the four byte positions.
constexpr uint32_t ShiftTable[4] = {16, 8, 16, 24};

uint32_t ReadBE32(const uint8_t *Bytes)
{
    uint32_t Value;
    std::memcpy(&Value, Bytes, 4);
    return __builtin_bswap32(Value);
}

constexpr uint32_t RotR32(uint32_t Value, uint32_t Shift)
{
    return (Value >> Shift) | (Value << (32 - Shift));
}

} // namespace

void THashBaseSnefru::SetRounds(uint32_t Value)
{
    FRounds = (Value < GetMinRounds() || Value > GetMaxRounds()) ? 8 : Value;
}

void THashBaseSnefru::DoInit()
{
    std::memset(FDigest, 0, sizeof FDigest);
    SetRounds(FRounds);
}

uint8_t *THashBaseSnefru::Digest()
{
    return reinterpret_cast<uint8_t *>(FDigest);
}

void THashBaseSnefru::Compress(uint32_t ChainWords)
{
    // The working block in a local array, which the compiler need not reload
    // after every write for fear it shares memory with the S-boxes.
    uint32_t W[16];
    std::memcpy(W, FDigest, sizeof W);
    std::memcpy(FDigest + 16, FDigest, ChainWords * 4);
    for (uint32_t Pass = 0; Pass < FRounds; ++Pass) {
        const uint32_t *Box0 = Snefru_Data[2 * Pass];
        const uint32_t *Box1 = Snefru_Data[2 * Pass + 1];
        for (uint32_t Position = 0; Position < 4; ++Position) {
#pragma GCC unroll 16
            for (uint32_t I = 0; I < 16; ++I) {
                // Words 0, 1 use the pass's first box, 2, 3 its second, and so on.
                const uint32_t Entry = (((I >> 1) & 1) ? Box1 : Box0)[W[I] & 0xFF];
                W[(I - 1) & 15] ^= Entry;
                W[(I + 1) & 15] ^= Entry;
            }
            const uint32_t Shift = ShiftTable[Position];
#pragma GCC unroll 16
            for (uint32_t I = 0; I < 16; ++I) {
                W[I] = RotR32(W[I], Shift);
            }
        }
    }
    for (uint32_t I = 0; I < ChainWords; ++I) {
        FDigest[I] = FDigest[16 + I] ^ W[15 - I];
    }
}

void THash_Snefru128::DoTransform(const void *Buffer)
{
    const auto *Bytes = reinterpret_cast<const uint8_t *>(Buffer);
    for (int I = 0; I < 12; ++I) {
        FDigest[4 + I] = ReadBE32(Bytes + 4 * I);
    }
    Compress(4);
}

void THash_Snefru256::DoTransform(const void *Buffer)
{
    const auto *Bytes = reinterpret_cast<const uint8_t *>(Buffer);
    for (int I = 0; I < 8; ++I) {
        FDigest[8 + I] = ReadBE32(Bytes + 4 * I);
    }
    Compress(8);
}

void THashBaseSnefru::DoDone()
{
    if (FBufferIndex > 0) {
        std::memset(FBuffer.get() + FBufferIndex, 0, FBufferSize - FBufferIndex);
        DoTransform(FBuffer.get());
    }
    // The length block: zeros and the bit count, most significant byte first.
    std::memset(FBuffer.get(), 0, FBufferSize);
    for (int I = 0; I < 8; ++I) {
        FBuffer[FBufferSize - 1 - I] = uint8_t(FCount[I / 4] >> (8 * (I % 4)));
    }
    DoTransform(FBuffer.get());
    for (int I = 0; I < 8; ++I) {
        FDigest[I] = __builtin_bswap32(FDigest[I]);
    }
}
