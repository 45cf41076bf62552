/*
 * Feeds message bytes one at a time through a card-shuffling cipher step and reads the digest from
 * the same state. DoInit must run first; Calc and DoDone then share the cards and five index
 * registers. DoDone fills all 64 digest bytes, and DigestAsBytes cuts them to the requested
 * length.
 */
#include "hash/DECHashSapphire.h"

#include <cstring>

DEC_HASH_CLASS_IMPL(THash_Sapphire)

void THash_Sapphire::DoInit()
{
    std::memset(FDigest, 0, sizeof FDigest);
    FRotor = 1;
    FRatchet = 3;
    FAvalanche = 5;
    FPlain = 7;
    FCipher = 11;
    for (uint32_t I = 0; I < 256; ++I) {
        // The cards hold 0..255 once each and Step only moves them around, so any card can serve
        // as an index.
        FCards[I] = 255 - I;
    }
}

void THash_Sapphire::DoTransform(const void *)
{
    // Calc works byte by byte; no block ever reaches here.
}

uint8_t *THash_Sapphire::Digest()
{
    return FDigest;
}

// One encryption step of the cipher; all indices are taken mod 256.
void THash_Sapphire::Step(uint8_t Byte)
{
    uint32_t *Cards = FCards;
    // On a fresh state Cards[1] is 254, so the ratchet becomes (3 + 254) & 0xFF = 1.
    FRatchet = (FRatchet + Cards[FRotor]) & 0xFF;
    FRotor = (FRotor + 1) & 0xFF;
    const uint32_t Swap = Cards[FCipher];
    Cards[FCipher] = Cards[FRatchet];
    Cards[FRatchet] = Cards[FPlain];
    Cards[FPlain] = Cards[FRotor];
    Cards[FRotor] = Swap;
    FAvalanche = (FAvalanche + Cards[Swap]) & 0xFF;
    FCipher = (Byte ^ Cards[Cards[(Cards[FPlain] + Cards[FCipher] + Cards[FAvalanche]) & 0xFF]] ^
               Cards[(Cards[FRatchet] + Swap) & 0xFF]) &
              0xFF;
    FPlain = Byte;
}

void THash_Sapphire::Calc(const void *Data, int32_t DataSize)
{
    // Empty input returns before the check below, so it does not throw even without Init.
    if (DataSize <= 0) {
        return;
    }
    // Before the first Init the cards are no permutation yet.
    if (!FBuffer) {
        throw EDECHashException(QStringLiteral("Hash must be initialized"));
    }
    const auto *Bytes = static_cast<const uint8_t *>(Data);
    for (int32_t I = 0; I < DataSize; ++I) {
        Step(Bytes[I]);
    }
}

void THash_Sapphire::DoDone()
{
    for (int I = 255; I >= 0; --I) {
        Step(uint8_t(I));
    }
    for (int I = 0; I < DigestSize(); ++I) {
        Step(0);
        FDigest[I] = uint8_t(FCipher);
    }
}

void THash_Sapphire::SetDigestSize(uint8_t Value)
{
    FDigestSize = (Value >= 1 && Value <= 64) ? Value : uint8_t(DigestSize());
}

QByteArray THash_Sapphire::DigestAsBytes()
{
    // 0 means SetDigestSize was never called.
    const int Size = FDigestSize == 0 ? DigestSize() : FDigestSize;
    return QByteArray(reinterpret_cast<const char *>(FDigest), Size);
}
