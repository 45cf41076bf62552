// MD2, MD4, MD5 and the RIPEMD family, and THashBaseMD4: the frame of every
// algorithm of the MD4 design (chaining words, initial values, padding and
// length), which leaves only the block compression to each algorithm.
#pragma once

#include "hash/DECHashBase.h"

class THash_MD2 : public TDECHashExtended
{
    DEC_HASH_CLASS(THash_MD2)
    uint8_t *Digest() override { return FDigest; }
    int32_t DigestSize() const override { return 16; }
    int32_t BlockSize() const override { return 16; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    // 0-47 the working state (hash, block, the two XORed), 48-63 the checksum.
    uint8_t FDigest[64] = {};
};

// Little-endian 32-bit words; ten chaining words, room for the largest state
// of the family, loaded with the RIPEMD-320 initial values (whose first four
// are those of MD4, MD5 and RIPEMD-128 and first five those of RIPEMD-160 and
// SHA-1). Never instantiated.
class THashBaseMD4 : public TDECHashExtended
{
public:
    uint8_t *Digest() override { return reinterpret_cast<uint8_t *>(FDigest); }
    int32_t DigestSize() const override { return 16; }
    int32_t BlockSize() const override { return 64; }

protected:
    void DoInit() override;
    void DoDone() override;
    uint32_t FDigest[10] = {};
};

class THash_MD4 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_MD4)

protected:
    void DoTransform(const void *Buffer) override;
};

class THash_MD5 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_MD5)

protected:
    void DoTransform(const void *Buffer) override;
};

class THash_RipeMD128 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_RipeMD128)

protected:
    void DoTransform(const void *Buffer) override;
};

class THash_RipeMD160 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_RipeMD160)
    int32_t DigestSize() const override { return 20; }

protected:
    void DoTransform(const void *Buffer) override;
};

// The double-width RIPEMD-128: two lines with chaining words of their own
// that swap one register after each round.
class THash_RipeMD256 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_RipeMD256)
    int32_t DigestSize() const override { return 32; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
};

// The double-width RIPEMD-160.
class THash_RipeMD320 : public THashBaseMD4
{
    DEC_HASH_CLASS(THash_RipeMD320)
    int32_t DigestSize() const override { return 40; }

protected:
    void DoTransform(const void *Buffer) override;
};
