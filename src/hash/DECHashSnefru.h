// Merkle's Snefru: Snefru-128 (48-byte blocks) and Snefru-256 (32-byte
// blocks) with 2 to 8 passes, 8 by default.
#pragma once

#include "hash/DECHashBase.h"

#include <cstdint>

extern const uint32_t Snefru_Data[16][256];

class THashBaseSnefru : public TDECHashExtended
{
public:
    // Pass count; anything outside 2..8 means 8.
    uint32_t Rounds() const { return FRounds; }
    void SetRounds(uint32_t Value);
    static uint32_t GetMinRounds() { return 2; }
    static uint32_t GetMaxRounds() { return 8; }

protected:
    void DoInit() override;
    void DoDone() override;
    uint8_t *Digest() override;
    // Runs the passes over the 16-word working block whose first ChainWords
    // words hold the chaining value, and folds the result back into it.
    void Compress(uint32_t ChainWords);

    // The 16-word working block, then room for the saved chaining value.
    uint32_t FDigest[24] = {};
    uint32_t FRounds = 0;
};

class THash_Snefru128 : public THashBaseSnefru
{
    DEC_HASH_CLASS(THash_Snefru128)
    int32_t DigestSize() const override { return 16; }
    int32_t BlockSize() const override { return 48; }

protected:
    void DoTransform(const void *Buffer) override;
};

class THash_Snefru256 : public THashBaseSnefru
{
    DEC_HASH_CLASS(THash_Snefru256)
    int32_t DigestSize() const override { return 32; }
    int32_t BlockSize() const override { return 32; }

protected:
    void DoTransform(const void *Buffer) override;
};
