// The Panama module of Daemen and Clapp used as a hash: blocks of 32 bytes
// are pushed into a 17-word state and a 32-stage buffer, 32 blank pulls
// follow, and the digest is eight words of the state.
#pragma once

#include "hash/DECHashBase.h"

#include <cstdint>

class THash_Panama : public TDECHashExtended
{
    DEC_HASH_CLASS(THash_Panama)
    int32_t DigestSize() const override { return 32; }
    int32_t BlockSize() const override { return 32; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint8_t *Digest() override;

    // One iteration: a push with Input, or a pull when Input is null.
    void Iterate(const uint32_t *Input);

    uint32_t FLFSRBuffer[32][8] = {};
    uint32_t FDigest[17] = {};
    uint32_t FTap = 0;
};
