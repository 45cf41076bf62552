// HAVAL with 3, 4 or 5 passes and 128 to 256 bits of output.
#pragma once

#include "hash/DECHashBase.h"

#include <cstdint>

// The round constants of passes 2 to 5: the hexadecimal digits of pi that
// follow the eight words of the initial chaining value.
const uint32_t *Haval_Data();
// The order in which passes 2 to 5 take the 32 message words.
extern const uint8_t Haval_Offset[128];

class THashBaseHaval : public TDECHashExtended
{
public:
    int32_t BlockSize() const override { return 128; }

    // Pass count; a value outside GetMinRounds()..5 means the default of the
    // digest length (3 up to 160 bits, 4 up to 224, else 5).
    uint32_t Rounds() const { return FRounds; }
    void SetRounds(uint32_t Value);
    uint32_t GetMinRounds() const;
    static uint32_t GetMaxRounds() { return 5; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint8_t *Digest() override;

    void DoTransform3(const void *Buffer);
    void DoTransform4(const void *Buffer);
    void DoTransform5(const void *Buffer);

    uint32_t FDigest[8] = {};
    uint32_t FRounds = 0;
    void (THashBaseHaval::*FTransform)(const void *) = &THashBaseHaval::DoTransform3;
};

class THash_Haval128 : public THashBaseHaval
{
    DEC_HASH_CLASS(THash_Haval128)
    int32_t DigestSize() const override { return 16; }
};

class THash_Haval160 : public THashBaseHaval
{
    DEC_HASH_CLASS(THash_Haval160)
    int32_t DigestSize() const override { return 20; }
};

class THash_Haval192 : public THashBaseHaval
{
    DEC_HASH_CLASS(THash_Haval192)
    int32_t DigestSize() const override { return 24; }
};

class THash_Haval224 : public THashBaseHaval
{
    DEC_HASH_CLASS(THash_Haval224)
    int32_t DigestSize() const override { return 28; }
};

class THash_Haval256 : public THashBaseHaval
{
    DEC_HASH_CLASS(THash_Haval256)
    int32_t DigestSize() const override { return 32; }
};
