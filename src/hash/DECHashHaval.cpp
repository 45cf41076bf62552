/*
 * Hashes 128-byte blocks with HAVAL in three, four or five passes, giving digests of 16 to 32
 * bytes. The starting chain value and the round constants are not tabulated but worked out once
 * from pi in fixed-point arithmetic, then shared by every object. SetRounds settles the pass count
 * together with the matching transform, and DoInit repeats that before loading the chain into
 * FDigest. Each block then updates FDigest, and DoDone pads, adds the trailer and folds FDigest in
 * place. Since folding alters the chain, the next message has to begin with DoInit again.
 */
#include "hash/DECHashHaval.h"

#include <cstring>

DEC_HASH_CLASS_IMPL(THash_Haval128)
DEC_HASH_CLASS_IMPL(THash_Haval160)
DEC_HASH_CLASS_IMPL(THash_Haval192)
DEC_HASH_CLASS_IMPL(THash_Haval224)
DEC_HASH_CLASS_IMPL(THash_Haval256)

namespace {

// Fixed-point numbers of one integer word and Words - 1 fraction words, most
// significant first, enough to compute pi to a few hundred words exactly.
template <size_t Words> struct TFixed
{
    uint32_t W[Words] = {};

    // Divides in place by a small divisor.
    void DivideBy(uint32_t Divisor)
    {
        // Schoolbook long division from the top word down. Rest stays below Divisor, so each
        // quotient fits in 32 bits. Dividing 1.0 by 5 gives integer word 0 with rest 1, then 2^32
        // / 5 = 0x33333333 with rest 1 again, and so on; the last rest is dropped.
        uint64_t Rest = 0;
        for (uint32_t &Word : W) {
            const uint64_t Current = (Rest << 32) | Word;
            Word = uint32_t(Current / Divisor);
            Rest = Current % Divisor;
        }
    }
    // Works from the least significant word up, so that each carry reaches the next higher word. A
    // carry out of W[0] is lost, so the product's integer part must fit in 32 bits.
    void MultiplyBy(uint32_t Factor)
    {
        uint64_t Carry = 0;
        for (size_t I = Words; I-- > 0;) {
            const uint64_t Current = uint64_t(W[I]) * Factor + Carry;
            W[I] = uint32_t(Current);
            Carry = Current >> 32;
        }
    }
    void Add(const TFixed &Other, bool Subtract)
    {
        uint64_t Carry = 0;
        for (size_t I = Words; I-- > 0;) {
            const uint64_t Current =
                Subtract ? uint64_t(W[I]) - Other.W[I] - Carry : uint64_t(W[I]) + Other.W[I] + Carry;
            W[I] = uint32_t(Current);
            // A subtraction that goes below zero wraps in 64 bits and sets bit 63, which is the
            // borrow: 0 - 1 leaves the word 0xFFFFFFFF and borrows 1. A sum needs at most 33 bits,
            // so its carry is bit 32.
            Carry = Subtract ? (Current >> 63) : (Current >> 32);
        }
    }
    bool IsZero() const
    {
        for (uint32_t Word : W) {
            if (Word) {
                return false;
            }
        }
        return true;
    }
};

// arctan(1 / X) by its series 1/X - 1/(3 X^3) + 1/(5 X^5) - ...
template <size_t Words> TFixed<Words> ArcTanInverse(uint32_t X)
{
    TFixed<Words> Sum, Power;
    Power.W[0] = 1;
    Power.DivideBy(X);
    Sum = Power;
    // Power holds 1 / X^(2K+1) after its division, and the loop ends once truncation has brought
    // it to zero. Odd K subtracts: K = 1 takes away 1/(3 X^3), K = 2 adds 1/(5 X^5). X * X must
    // fit in 32 bits; for 239 it is 57121.
    for (uint32_t K = 1; !Power.IsZero(); ++K) {
        Power.DivideBy(X * X);
        TFixed<Words> Term = Power;
        Term.DivideBy(2 * K + 1);
        Sum.Add(Term, K % 2 == 1);
    }
    return Sum;
}

// The first 136 words of pi's fraction: 8 for the initial chaining value,
// then the 128 round constants.
struct TPiWords
{
    uint32_t Words[136];
    TPiWords()
    {
        // Machin's formula, pi = 16 arctan(1/5) - 4 arctan(1/239), with four
        // guard words against the truncation of the series' terms.
        constexpr size_t Precision = 1 + 136 + 4;
        TFixed<Precision> Pi = ArcTanInverse<Precision>(5);
        // The factor 4 is taken out of the formula: 4 arctan(1/5) - arctan(1/239) is pi/4, about
        // 0.785, and the last multiplication makes it pi. The minuend is the larger number, so the
        // unsigned subtraction never goes negative.
        Pi.MultiplyBy(4);
        TFixed<Precision> Second = ArcTanInverse<Precision>(239);
        Pi.Add(Second, true);
        Pi.MultiplyBy(4);
        // Starts at W[1] to leave out the integer word, which is 3; the four guard words at the
        // end are not copied.
        std::memcpy(Words, Pi.W + 1, sizeof Words);
    }
};

const TPiWords &PiWords()
{
    // Built on the first call; the language makes this initialisation happen once even when
    // several threads arrive together.
    static const TPiWords Instance;
    return Instance;
}

// Shift must be 1 to 31, as 0 would shift left by the full word width, which is undefined.
constexpr uint32_t RotR(uint32_t Value, int Shift)
{
    return (Value >> Shift) | (Value << (32 - Shift));
}

// The five Boolean functions, arguments in the order x6 .. x0.
inline uint32_t F1(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1, uint32_t X0)
{
    return (X1 & X4) ^ (X2 & X5) ^ (X3 & X6) ^ (X0 & X1) ^ X0;
}
inline uint32_t F2(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1, uint32_t X0)
{
    return (X1 & X2 & X3) ^ (X2 & X4 & X5) ^ (X1 & X2) ^ (X1 & X4) ^ (X2 & X6) ^ (X3 & X5) ^ (X4 & X5) ^ (X0 & X2) ^ X0;
}
inline uint32_t F3(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1, uint32_t X0)
{
    return (X1 & X2 & X3) ^ (X1 & X4) ^ (X2 & X5) ^ (X3 & X6) ^ (X0 & X3) ^ X0;
}
inline uint32_t F4(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1, uint32_t X0)
{
    return (X1 & X2 & X3) ^ (X2 & X4 & X5) ^ (X3 & X4 & X6) ^ (X1 & X4) ^ (X2 & X6) ^ (X3 & X4) ^ (X3 & X5) ^
           (X3 & X6) ^ (X4 & X5) ^ (X4 & X6) ^ (X0 & X4) ^ X0;
}
inline uint32_t F5(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1, uint32_t X0)
{
    return (X1 & X4) ^ (X2 & X5) ^ (X3 & X6) ^ (X0 & X1 & X2 & X3) ^ (X0 & X5) ^ X0;
}

// The Boolean function of pass Pass (1-based) for a HAVAL of Passes passes,
// with that pass's permutation of the seven inputs.
template <int Passes, int Pass>
inline uint32_t Phi(uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1, uint32_t X0)
{
    // Stored in reverse of the parameter order so that X[i] is xi. In pass 1 of 3, for example, F1
    // receives x1 as its X6 and x4 as its X0.
    const uint32_t X[7] = {X0, X1, X2, X3, X4, X5, X6};
    if constexpr (Passes == 3) {
        switch (Pass) { // a constant: one case is compiled
        case 1:
            return F1(X[1], X[0], X[3], X[5], X[6], X[2], X[4]);
        case 2:
            return F2(X[4], X[2], X[1], X[0], X[5], X[3], X[6]);
        default:
            return F3(X[6], X[1], X[2], X[3], X[4], X[5], X[0]);
        }
    } else if constexpr (Passes == 4) {
        switch (Pass) { // a constant: one case is compiled
        case 1:
            return F1(X[2], X[6], X[1], X[4], X[5], X[3], X[0]);
        case 2:
            return F2(X[3], X[5], X[2], X[0], X[1], X[6], X[4]);
        case 3:
            return F3(X[1], X[4], X[3], X[6], X[0], X[2], X[5]);
        default:
            return F4(X[6], X[4], X[0], X[5], X[2], X[1], X[3]);
        }
    } else {
        switch (Pass) { // a constant: one case is compiled
        case 1:
            return F1(X[3], X[4], X[1], X[0], X[5], X[2], X[6]);
        case 2:
            return F2(X[6], X[2], X[1], X[0], X[3], X[4], X[5]);
        case 3:
            return F3(X[2], X[6], X[0], X[4], X[3], X[1], X[5]);
        case 4:
            return F4(X[1], X[5], X[3], X[2], X[0], X[4], X[6]);
        default:
            return F5(X[2], X[5], X[0], X[6], X[4], X[3], X[1]);
        }
    }
}

template <int Passes, int Pass>
inline void Step(uint32_t &X7, uint32_t X6, uint32_t X5, uint32_t X4, uint32_t X3, uint32_t X2, uint32_t X1,
                 uint32_t X0, uint32_t Word)
{
    // Only X7 changes; the other seven registers are just read. The message word arrives with its
    // round constant already added.
    X7 = RotR(Phi<Passes, Pass>(X6, X5, X4, X3, X2, X1, X0), 7) + RotR(X7, 11) + Word;
}

// One pass of 32 steps; step s works on the registers turned by s places, so
// eight steps written out bring them back to their places.
template <int Passes, int Pass> inline void HavalPass(uint32_t *T, const uint32_t *W, const uint32_t *Constants)
{
    // Pass 2 starts at entry 0 and pass 5 at entry 96, so the four later passes use up all 128
    // entries. Pass 1 takes the words in their natural order without constants; its offset 0
    // merely keeps the pointers valid.
    const uint8_t *Order = Haval_Offset + 32 * (Pass > 1 ? Pass - 2 : 0);
    const uint32_t *K = Constants + 32 * (Pass > 1 ? Pass - 2 : 0);
    auto Word = [&](int I) { return Pass == 1 ? W[I] : W[Order[I]] + K[I]; };
    uint32_t T0 = T[0], T1 = T[1], T2 = T[2], T3 = T[3], T4 = T[4], T5 = T[5], T6 = T[6], T7 = T[7];
    for (int B = 0; B < 32; B += 8) {
        // Instead of moving eight values after each step, the argument list turns: the register
        // just written becomes X0 of the next step, and the oldest one becomes the new X7.
        Step<Passes, Pass>(T7, T6, T5, T4, T3, T2, T1, T0, Word(B));
        Step<Passes, Pass>(T6, T5, T4, T3, T2, T1, T0, T7, Word(B + 1));
        Step<Passes, Pass>(T5, T4, T3, T2, T1, T0, T7, T6, Word(B + 2));
        Step<Passes, Pass>(T4, T3, T2, T1, T0, T7, T6, T5, Word(B + 3));
        Step<Passes, Pass>(T3, T2, T1, T0, T7, T6, T5, T4, Word(B + 4));
        Step<Passes, Pass>(T2, T1, T0, T7, T6, T5, T4, T3, Word(B + 5));
        Step<Passes, Pass>(T1, T0, T7, T6, T5, T4, T3, T2, Word(B + 6));
        Step<Passes, Pass>(T0, T7, T6, T5, T4, T3, T2, T1, Word(B + 7));
    }
    T[0] = T0, T[1] = T1, T[2] = T2, T[3] = T3, T[4] = T4, T[5] = T5, T[6] = T6, T[7] = T7;
}

template <int Passes> void HavalCompress(uint32_t *Chain, const void *Buffer)
{
    const uint32_t *Constants = PiWords().Words + 8;
    uint32_t W[32];
    // The copy allows a caller's block at any alignment, since Calc passes full blocks straight
    // from the caller's memory.
    std::memcpy(W, Buffer, sizeof W);
    uint32_t T[8];
    std::memcpy(T, Chain, sizeof T);
    HavalPass<Passes, 1>(T, W, Constants);
    HavalPass<Passes, 2>(T, W, Constants);
    HavalPass<Passes, 3>(T, W, Constants);
    if constexpr (Passes >= 4) {
        HavalPass<Passes, 4>(T, W, Constants);
    }
    if constexpr (Passes >= 5) {
        HavalPass<Passes, 5>(T, W, Constants);
    }
    // Adds the chain value from before the block to the result of the passes. This is why the
    // passes work on the copy T and leave Chain untouched until here.
    for (int K = 0; K < 8; ++K) {
        Chain[K] += T[K];
    }
}

} // namespace

// The 128 round constants, past the eight words that serve as the starting chain value. The
// pointer stays valid because the table is a static object.
const uint32_t *Haval_Data()
{
    return PiWords().Words + 8;
}

// One row of 32 entries for each pass from 2 on, naming the message word each step takes: the
// first step of pass 2 uses W[5]. A row holds each index 0 to 31 once, so every pass reads the
// whole block.
const uint8_t Haval_Offset[128] = {
    5,  14, 26, 18, 11, 28, 7,  16, 0,  23, 20, 22, 1,  10, 4,  8,
    30, 3,  21, 9,  17, 24, 29, 6,  19, 12, 15, 13, 2,  25, 31, 27, // pass 2
    19, 9,  4,  20, 28, 17, 8,  22, 29, 14, 25, 12, 24, 30, 16, 26,
    31, 15, 7,  3,  1,  0,  18, 27, 13, 6,  21, 10, 23, 11, 5,  2, // pass 3
    24, 4,  0,  14, 2,  7,  28, 23, 26, 6,  30, 20, 18, 25, 19, 3,
    22, 11, 31, 21, 8,  27, 12, 9,  1,  29, 5,  15, 17, 10, 16, 13, // pass 4
    27, 3,  21, 26, 17, 11, 20, 29, 19, 0,  12, 7,  13, 8,  31, 10,
    5,  9,  14, 30, 18, 6,  28, 24, 2,  23, 16, 22, 4,  1,  25, 15, // pass 5
};

// DigestSize counts bytes: 16 and 20 need at least 3 passes, 24 and 28 need 4, and 32 needs 5.
uint32_t THashBaseHaval::GetMinRounds() const
{
    return DigestSize() <= 20 ? 3 : DigestSize() <= 28 ? 4 : 5;
}

void THashBaseHaval::SetRounds(uint32_t Value)
{
    // A value outside the range becomes the minimum, not the nearest limit, and raises nothing.
    // Asking for 3 passes with a 24-byte digest gives 4.
    if (Value < GetMinRounds() || Value > GetMaxRounds()) {
        Value = GetMinRounds();
    }
    FRounds = Value;
    // FTransform and FRounds must change together: the trailer in DoDone records FRounds, while
    // the blocks run through FTransform.
    FTransform = Value == 3   ? &THashBaseHaval::DoTransform3
                 : Value == 4 ? &THashBaseHaval::DoTransform4
                              : &THashBaseHaval::DoTransform5;
}

void THashBaseHaval::DoInit()
{
    // Checks the stored count against this digest size and sets FTransform, which DoTransform
    // calls through and so needs before the first block.
    SetRounds(FRounds);
    std::memcpy(FDigest, PiWords().Words, sizeof FDigest);
}

// Exposes the chain words themselves, all eight of them. Only the first DigestSize bytes are the
// result, and only after DoDone has folded the rest in.
uint8_t *THashBaseHaval::Digest()
{
    return reinterpret_cast<uint8_t *>(FDigest);
}

void THashBaseHaval::DoTransform(const void *Buffer)
{
    (this->*FTransform)(Buffer);
}

void THashBaseHaval::DoTransform3(const void *Buffer)
{
    HavalCompress<3>(FDigest, Buffer);
}

void THashBaseHaval::DoTransform4(const void *Buffer)
{
    HavalCompress<4>(FDigest, Buffer);
}

void THashBaseHaval::DoTransform5(const void *Buffer)
{
    HavalCompress<5>(FDigest, Buffer);
}

void THashBaseHaval::DoDone()
{
    // The trailer has room for a 64-bit length only, so a count reaching into FCount[2] or above,
    // 2^64 bits or more, is refused before anything is padded.
    for (int I = 2; I < 8; ++I) {
        if (FCount[I] != 0) {
            RaiseHashOverflowError();
        }
    }
    // The ten trailer bytes take up 118 to 127 of the block. With 117 bytes waiting, the padding
    // byte lands at 117 and all fits; with 118, a further block is needed.
    uint8_t *buf = PadFinalBlock(0x01, 10);
    // Version 1, the pass count and the output length in bits, then the bit count.
    const uint32_t Trailer = uint32_t(DigestSize() * 8) * 64 + FRounds * 8 + 1;
    // Low byte first. Version sits in bits 0 to 2, passes in 3 to 5, length from bit 6: 128 bits
    // with 3 passes give 8192 + 24 + 1 = 0x2019, stored as 0x19, 0x20.
    buf[118] = uint8_t(Trailer);
    buf[119] = uint8_t(Trailer >> 8);
    WriteBitCount(buf + 120, 8, false);
    DoTransform(buf);

    // Fold the 256-bit result to the digest length.
    uint32_t *H = FDigest;
    // Each case adds bit fields of the words beyond the digest to the words that are kept. Only
    // kept words are written, so the source words stay intact throughout.
    switch (DigestSize()) {
    case 16:
        // H[4] to H[7] give one byte each to every kept word. The rotations line them up so that
        // H[7]'s byte is always on top and H[4]'s at the bottom.
        H[0] += RotR((H[7] & 0x000000FF) | (H[6] & 0xFF000000) | (H[5] & 0x00FF0000) | (H[4] & 0x0000FF00), 8);
        H[1] += RotR((H[7] & 0x0000FF00) | (H[6] & 0x000000FF) | (H[5] & 0xFF000000) | (H[4] & 0x00FF0000), 16);
        H[2] += RotR((H[7] & 0x00FF0000) | (H[6] & 0x0000FF00) | (H[5] & 0x000000FF) | (H[4] & 0xFF000000), 24);
        H[3] += (H[7] & 0xFF000000) | (H[6] & 0x00FF0000) | (H[5] & 0x0000FF00) | (H[4] & 0x000000FF);
        break;
    case 20:
        // H[5] to H[7] are cut into fields of 6, 6, 7, 6 and 7 bits from the bottom up, and each
        // kept word gets one field of each. Rotation is needed where fields wrap past bit 31: in
        // H[0], H[5]'s field lands at bit 0, H[6]'s at 6 and H[7]'s at 13.
        H[0] += RotR((H[7] & 0x3F) | (H[6] & (0x7Fu << 25)) | (H[5] & (0x3Fu << 19)), 19);
        H[1] += RotR((H[7] & (0x3Fu << 6)) | (H[6] & 0x3F) | (H[5] & (0x7Fu << 25)), 25);
        H[2] += (H[7] & (0x7Fu << 12)) | (H[6] & (0x3Fu << 6)) | (H[5] & 0x3F);
        H[3] += ((H[7] & (0x3Fu << 19)) | (H[6] & (0x7Fu << 12)) | (H[5] & (0x3Fu << 6))) >> 6;
        H[4] += ((H[7] & (0x7Fu << 25)) | (H[6] & (0x3Fu << 19)) | (H[5] & (0x7Fu << 12))) >> 12;
        break;
    case 24:
        // H[6] and H[7] are cut into fields of 5, 5, 6, 5, 5 and 6 bits from the bottom up. Here
        // H[6]'s top six bits move to bit 0 and H[7]'s low five to bit 6.
        H[0] += RotR((H[7] & 0x1F) | (H[6] & (0x3Fu << 26)), 26);
        H[1] += (H[7] & (0x1Fu << 5)) | (H[6] & 0x1F);
        H[2] += ((H[7] & (0x3Fu << 10)) | (H[6] & (0x1Fu << 5))) >> 5;
        H[3] += ((H[7] & (0x1Fu << 16)) | (H[6] & (0x3Fu << 10))) >> 10;
        H[4] += ((H[7] & (0x1Fu << 21)) | (H[6] & (0x1Fu << 16))) >> 16;
        H[5] += ((H[7] & (0x3Fu << 26)) | (H[6] & (0x1Fu << 21))) >> 21;
        break;
    case 28:
        // H[7] alone is spread over seven words, from its top down in fields of 5, 5, 4, 5, 4, 5
        // and 4 bits, 32 in all.
        H[0] += (H[7] >> 27) & 0x1F;
        H[1] += (H[7] >> 22) & 0x1F;
        H[2] += (H[7] >> 18) & 0x0F;
        H[3] += (H[7] >> 13) & 0x1F;
        H[4] += (H[7] >> 9) & 0x0F;
        H[5] += (H[7] >> 4) & 0x1F;
        H[6] += H[7] & 0x0F;
        break;
    // A 32-byte digest uses all eight words, so nothing is folded.
    default:
        break;
    }
}
