// The Square block cipher (128-bit block and key, 8 rounds) as a hash in the
// Matyas-Meyer-Oseas mode: the chaining value is the key, the block the text.
#pragma once

#include "hash/DECHashBase.h"

#include <cstdint>

class THash_Square : public TDECHashExtended
{
    DEC_HASH_CLASS(THash_Square)
    int32_t DigestSize() const override { return 16; }
    int32_t BlockSize() const override { return 16; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint8_t *Digest() override;

    uint32_t FDigest[4] = {};
};
