// The Keccak sponge and the hashes built on it: SHA-3 with its domain bits,
// the original Keccak submission's padding without them, and the two SHAKE
// functions with an output length chosen by the caller.
#pragma once

#include "hash/DECHashBase.h"

#include <QByteArray>

#include <cstdint>

// The whole sponge: the 1600-bit state (25 lanes, least significant byte
// first) and a queue for message bits that do not fill a rate yet, which
// doubles as the buffer of squeezed output not taken yet.
struct TSpongeState
{
    uint64_t State[25]; // little-endian lanes: byte for byte the standard's state
    uint8_t DataQueue[192];
    uint16_t Rate;
    uint16_t Capacity;
    uint16_t BitsInQueue;
    uint16_t FixedOutputLength;
    uint16_t bitsAvailableForSqueezing;
    bool SqueezeActive;
};

// Keccak-f[1600] on 25 lanes in place.
void KeccakPermutation(uint64_t *Lanes);

class THash_SHA3Base : public TDECHashBit
{
public:
    THash_SHA3Base();
    ~THash_SHA3Base() override;

    // The sponge keeps its own queue: data goes straight to Absorb in pieces
    // whose bit count stays far from any overflow.
    void Calc(const void *Data, int32_t DataSize) override;

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint8_t *Digest() override;

    void InitSponge(uint16_t Rate, uint16_t Capacity);
    void Absorb(const uint8_t *Data, uint64_t DatabitLen);
    void AbsorbQueue();
    void KeccakAbsorb(const uint8_t *Data);
    void XORIntoState(const uint8_t *Data, uint32_t LaneCount);
    void PadAndSwitchToSqueezingPhase();
    void Squeeze(uint8_t *Output, uint32_t OutputLength);
    void ExtractFromState(uint8_t *Output, uint32_t LaneCount);
    // Bit strings whose last partial byte keeps its bits at the high end.
    void DoUpdate(const uint8_t *Data, uint64_t DataBitLen);
    void FinalBit_LSB(uint8_t Bits, uint16_t Bitlen, uint8_t *HashValue);
    // The domain bits appended before the padding, least significant first.
    virtual void DomainBits(uint16_t &Bits, uint16_t &Length) const;

    TSpongeState FSpongeState;
    QByteArray FDigest;
    bool FOutpLengSet = false;
    bool FIsKeccack = false;
};

class THash_SHA3_224 : public THash_SHA3Base
{
    DEC_HASH_CLASS(THash_SHA3_224)
    int32_t DigestSize() const override { return 28; }
    int32_t BlockSize() const override { return 144; }

protected:
    void DoInit() override;
};

class THash_SHA3_256 : public THash_SHA3Base
{
    DEC_HASH_CLASS(THash_SHA3_256)
    int32_t DigestSize() const override { return 32; }
    int32_t BlockSize() const override { return 136; }

protected:
    void DoInit() override;
};

class THash_SHA3_384 : public THash_SHA3Base
{
    DEC_HASH_CLASS(THash_SHA3_384)
    int32_t DigestSize() const override { return 48; }
    int32_t BlockSize() const override { return 104; }

protected:
    void DoInit() override;
};

class THash_SHA3_512 : public THash_SHA3Base
{
    DEC_HASH_CLASS(THash_SHA3_512)
    int32_t DigestSize() const override { return 64; }
    int32_t BlockSize() const override { return 72; }

protected:
    void DoInit() override;
};

// Keccak as submitted: the SHA-3 sizes without the domain bits.
class THash_Keccak_224 : public THash_SHA3_224
{
    DEC_HASH_CLASS(THash_Keccak_224)

protected:
    void DoInit() override;
};

class THash_Keccak_256 : public THash_SHA3_256
{
    DEC_HASH_CLASS(THash_Keccak_256)

protected:
    void DoInit() override;
};

class THash_Keccak_384 : public THash_SHA3_384
{
    DEC_HASH_CLASS(THash_Keccak_384)

protected:
    void DoInit() override;
};

class THash_Keccak_512 : public THash_SHA3_512
{
    DEC_HASH_CLASS(THash_Keccak_512)

protected:
    void DoInit() override;
};

// The extendable-output functions: no digest until HashSize is set.
class THash_ShakeBase : public THash_SHA3Base
{
public:
    int32_t DigestSize() const override { return 0; }
    QByteArray DigestAsBytes() override;
    // Output length in bytes; 0 is refused, so is a length of 8192 bytes or more.
    void SetHashSize(uint16_t Value);
    uint16_t GetHashSize() const { return FSpongeState.FixedOutputLength / 8; }
    uint16_t HashSize() const { return GetHashSize(); }

protected:
    void DomainBits(uint16_t &Bits, uint16_t &Length) const override;
};

class THash_Shake128 : public THash_ShakeBase
{
    DEC_HASH_CLASS(THash_Shake128)
    int32_t BlockSize() const override { return 168; }

protected:
    void DoInit() override;
};

class THash_Shake256 : public THash_ShakeBase
{
    DEC_HASH_CLASS(THash_Shake256)
    int32_t BlockSize() const override { return 136; }

protected:
    void DoInit() override;
};
