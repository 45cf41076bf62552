// SHA-0, SHA-1 and the SHA-2 functions. The 32-bit ones sit on the MD4 frame
// and turn its byte order round (big-endian words, length and digest); the
// 64-bit ones have a frame of their own. SHA-1 and SHA-256 use the CPU's SHA
// instructions when it has them.
#pragma once

#include "hash/DECHashMD.h"

// SHA-0 (FIPS 180, 1993): SHA-1 without the one-bit rotation in the message
// schedule. Base of SHA-1 and SHA-256.
class THash_SHA0 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_SHA0)
    int32_t DigestSize() const override { return 20; }

protected:
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
};

// Declares nothing of its own: the schedule rotates for this class only.
class THash_SHA1 : public THash_SHA0
{
    DEC_HASH_CLASS(THash_SHA1)
};

class THash_SHA256 : public THash_SHA0
{
    DEC_HASH_CLASS(THash_SHA256)
    int32_t DigestSize() const override { return 32; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
};

class THash_SHA224 : public THash_SHA256
{
    DEC_HASH_CLASS(THash_SHA224)
    int32_t DigestSize() const override { return 28; }
    int32_t BlockSize() const override { return 64; }

protected:
    void DoInit() override;
};

// The frame of the 64-bit functions: 128-byte blocks, a 128-bit length.
class THash_SHA384 : public TDECHashExtended
{
    DEC_HASH_CLASS(THash_SHA384)
    uint8_t *Digest() override { return reinterpret_cast<uint8_t *>(FDigest); }
    int32_t DigestSize() const override { return 48; }
    int32_t BlockSize() const override { return 128; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint64_t FDigest[8] = {};
};

class THash_SHA512 : public THash_SHA384
{
    DEC_HASH_CLASS(THash_SHA512)
    int32_t DigestSize() const override { return 64; }

protected:
    void DoInit() override;
};

// Whether SHA-1 and SHA-256 run on the CPU's SHA instructions: true when the
// CPU has them, unless switched off (the portable code then serves, as on
// CPUs without them; tests compare the two).
bool SHAExtensionsAvailable();
bool SHAExtensionsEnabled();
void SetSHAExtensionsEnabled(bool Enabled);
