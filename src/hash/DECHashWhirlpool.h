// Whirlpool in the two versions with the generated S-box: the revision
// Whirlpool-T and the final version of ISO/IEC 10118-3, which differs from
// Whirlpool-T only in its diffusion matrix. (The first version, Whirlpool-0,
// used a random S-box that cannot be generated; it is not offered.)
#pragma once

#include "hash/DECHashBase.h"

#include <cstdint>

// Eight 256-entry round tables (S-box and diffusion combined, row k rotated
// by k bytes) and the ten round constants of one version.
struct TWhirlpoolTables
{
    uint64_t C[8][256];
    uint64_t RC[10];
};

class THashBaseWhirlpool : public TDECHashExtended
{
public:
    int32_t DigestSize() const override { return 64; }
    int32_t BlockSize() const override { return 64; }

protected:
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint8_t *Digest() override;

    // The chaining value, rows of eight bytes, most significant byte first.
    uint64_t FDigest[8] = {};
    const uint64_t (*FTableC)[256] = nullptr;
    const uint64_t *FTableR = nullptr;

    void SelectTables(const TWhirlpoolTables &Tables);
};

class THash_WhirlpoolT : public THashBaseWhirlpool
{
    DEC_HASH_CLASS(THash_WhirlpoolT)

protected:
    void DoInit() override;
};

class THash_Whirlpool1_ : public THashBaseWhirlpool
{
    DEC_HASH_CLASS(THash_Whirlpool1_)

protected:
    void DoInit() override;
};

class THash_Whirlpool1 : public THash_Whirlpool1_
{
    DEC_HASH_CLASS(THash_Whirlpool1)
};
