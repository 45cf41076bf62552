// Tiger (the version padded with 0x01), on the MD4 frame: 64-byte blocks,
// 3 to 32 passes, a 24-byte digest.
#pragma once

#include "hash/DECHashMD.h"

#include <cstdint>

// The four Tiger S-boxes, made once by the designers' generation procedure.
const uint64_t (&Tiger_Data())[4][256];

class THash_Tiger : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_Tiger)
    int32_t DigestSize() const override { return 24; }

    // Pass count, clamped to 3..32.
    uint32_t Rounds() const { return FRounds; }
    void SetRounds(uint32_t Value);
    static uint32_t GetMinRounds() { return 3; }
    static uint32_t GetMaxRounds() { return 32; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;

    uint32_t FRounds = 3;
};
