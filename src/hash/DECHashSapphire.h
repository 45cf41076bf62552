// The hash mode of the Sapphire II stream cipher: every byte runs one
// encryption step of the card shuffle; the digest is the cipher output of a
// run of zero bytes after a fixed 256-byte tail.
#pragma once

#include "hash/DECHashBase.h"

#include <QByteArray>

#include <cstdint>

class THash_Sapphire : public TDECHashExtended
{
    DEC_HASH_CLASS(THash_Sapphire)
    int32_t DigestSize() const override { return 64; }
    int32_t BlockSize() const override { return 1; }

    // The shuffle takes the bytes one by one; the framework's buffer and bit
    // counter are not used.
    void Calc(const void *Data, int32_t DataSize) override;
    // The first RequestedDigestSize bytes (all 64 when none was requested).
    QByteArray DigestAsBytes() override;
    // 1..64 bytes; any other value asks for all 64.
    void SetDigestSize(uint8_t Value);
    uint8_t RequestedDigestSize() const { return FDigestSize; }

protected:
    void DoInit() override;
    void DoTransform(const void *Buffer) override;
    void DoDone() override;
    uint8_t *Digest() override;

    void Step(uint8_t Byte);

    uint32_t FCards[256] = {};
    uint8_t FDigest[64] = {};
    uint32_t FRotor = 0;
    uint32_t FRatchet = 0;
    uint32_t FAvalanche = 0;
    uint32_t FPlain = 0;
    uint32_t FCipher = 0;
    uint8_t FDigestSize = 0;
};
