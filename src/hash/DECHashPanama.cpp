#include "hash/DECHashPanama.h"

#include <cstring>

DEC_HASH_CLASS_IMPL(THash_Panama)

namespace {

constexpr uint32_t RotL(uint32_t Value, uint32_t Shift)
{
    return Shift == 0 ? Value : (Value << Shift) | (Value >> (32 - Shift));
}

} // namespace

void THash_Panama::DoInit()
{
    std::memset(FLFSRBuffer, 0, sizeof FLFSRBuffer);
    std::memset(FDigest, 0, sizeof FDigest);
    FTap = 0;
}

uint8_t *THash_Panama::Digest()
{
    return reinterpret_cast<uint8_t *>(FDigest);
}

void THash_Panama::Iterate(const uint32_t *Input)
{
    uint32_t *A = FDigest;
    // Stage j of the buffer lives at FTap + j; the stages the state reads are
    // taken before the buffer moves.
    const uint32_t *Stage4 = FLFSRBuffer[(FTap + 4) & 31];
    const uint32_t *Stage16 = FLFSRBuffer[(FTap + 16) & 31];
    uint32_t Inject[8], Tap16[8];
    std::memcpy(Tap16, Stage16, sizeof Tap16);
    if (Input) {
        std::memcpy(Inject, Input, sizeof Inject);
    } else {
        std::memcpy(Inject, Stage4, sizeof Inject);
    }

    // The buffer: every stage moves up one place; the new stage 0 is the old
    // stage 31 plus the input (the state's words 1..8 in a pull), and the new
    // stage 25 takes in the old stage 31 with its words turned by two.
    FTap = (FTap - 1) & 31;
    uint32_t *Stage0 = FLFSRBuffer[FTap];
    uint32_t *Stage25 = FLFSRBuffer[(FTap + 25) & 31];
    for (int I = 0; I < 8; ++I) {
        const uint32_t Old = Stage0[I];
        Stage0[I] = Old ^ (Input ? Input[I] : A[I + 1]);
        Stage25[(I + 6) & 7] ^= Old;
    }

    // The state: gamma and pi together, then theta and sigma.
    uint32_t C[17];
    for (int I = 0; I < 17; ++I) {
        const int J = (5 * I) % 17;
        C[J] = RotL(A[I] ^ (A[(I + 1) % 17] | ~A[(I + 2) % 17]), uint32_t(J * (J + 1) / 2) % 32);
    }
    for (int I = 0; I < 17; ++I) {
        A[I] = C[I] ^ C[(I + 1) % 17] ^ C[(I + 4) % 17];
    }
    A[0] ^= 1;
    for (int I = 0; I < 8; ++I) {
        A[I + 1] ^= Inject[I];
        A[I + 9] ^= Tap16[I];
    }
}

void THash_Panama::DoTransform(const void *Buffer)
{
    uint32_t Words[8];
    std::memcpy(Words, Buffer, sizeof Words);
    Iterate(Words);
}

void THash_Panama::DoDone()
{
    if (FPaddingByte == 0) {
        FPaddingByte = 0x01;
    }
    // The padding always makes a block of its own when the message filled the last one.
    FBuffer[FBufferIndex++] = FPaddingByte;
    std::memset(FBuffer.get() + FBufferIndex, 0, 32 - FBufferIndex);
    DoTransform(FBuffer.get());
    for (int I = 0; I < 32; ++I) {
        Iterate(nullptr);
    }
    std::memmove(FDigest, FDigest + 9, 8 * sizeof(uint32_t));
    std::memset(FLFSRBuffer, 0, sizeof FLFSRBuffer);
    FTap = 0;
}
