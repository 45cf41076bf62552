/*
 * Computes the SHA-3, Keccak and SHAKE digests with one sponge over a 1600-bit state. A concrete
 * DoInit clears the digest and lets InitSponge set the rate. Calc then passes bytes, counted in
 * bits, to Absorb, which XORs rate-sized blocks into the state and permutes it, keeping a
 * remainder in the queue. DoDone adds the last message bits and the variant's domain bits, pads
 * and squeezes the digest into FDigest. Once squeezing has begun, Absorb refuses input until the
 * next DoInit clears the state.
 */
#include "hash/DECHashSHA3.h"
#include "hash/DECUtil.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

DEC_HASH_CLASS_IMPL(THash_SHA3_224)
DEC_HASH_CLASS_IMPL(THash_SHA3_256)
DEC_HASH_CLASS_IMPL(THash_SHA3_384)
DEC_HASH_CLASS_IMPL(THash_SHA3_512)
DEC_HASH_CLASS_IMPL(THash_Keccak_224)
DEC_HASH_CLASS_IMPL(THash_Keccak_256)
DEC_HASH_CLASS_IMPL(THash_Keccak_384)
DEC_HASH_CLASS_IMPL(THash_Keccak_512)
DEC_HASH_CLASS_IMPL(THash_Shake128)
DEC_HASH_CLASS_IMPL(THash_Shake256)

namespace {

constexpr uint64_t RotL64(uint64_t Value, unsigned Shift)
{
    // Shift 0 occurs for lane 0 in the permutation; without the test it would shift right by 64,
    // which is undefined for a 64-bit value.
    return Shift == 0 ? Value : (Value << Shift) | (Value >> (64 - Shift));
}

// The 24 round constants come from the standard's degree-8 LFSR
// (x^8 + x^6 + x^5 + x^4 + 1): bit 2^j - 1 of round i is output number j + 7i.
constexpr std::array<uint64_t, 24> MakeRoundConstants()
{
    std::array<uint64_t, 24> Result{};
    // R runs on across rounds and must not be reset. Round 0 outputs 1 and six zeros, so its
    // constant is 1. Round 1 starts with R = 0x80 and outputs 0, 1, 0, 1, 1, 0, 0, which sets bits
    // 1, 7 and 15: 0x8082.
    uint8_t R = 1;
    for (int Round = 0; Round < 24; ++Round) {
        uint64_t C = 0;
        for (int J = 0; J < 7; ++J) {
            if (R & 1) {
                C |= uint64_t(1) << ((1u << J) - 1);
            }
            R = (R & 0x80) ? uint8_t((R << 1) ^ 0x71) : uint8_t(R << 1);
        }
        Result[Round] = C;
    }
    return Result;
}

constexpr std::array<uint64_t, 24> cRoundConstants = MakeRoundConstants();
// A slip in the generator stops the build here instead of changing digests.
static_assert(cRoundConstants[0] == 1 && cRoundConstants[1] == 0x8082 && cRoundConstants[2] == 0x800000000000808A &&
              cRoundConstants[23] == 0x8000000080008008);

QString BoolText(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

// Squeeze raises this too, for an output length that is not whole bytes; Bits is then that length
// and not the fill of the queue.
[[noreturn]] void RaiseAbsorbError(uint64_t Bits, const QString &Squeezing)
{
    throw EDECHashException(
        QStringLiteral("Absorb: number of bits mod 8 <> 0 or squeezing active. Bits: %1, Squeezing: %2")
            .arg(Bits)
            .arg(Squeezing));
}

[[noreturn]] void RaiseInitError(const QString &Algorithm, const QString &Detail)
{
    throw EDECHashException(
        QStringLiteral("Invalid %1 algorithm initialization parameters specified: %2").arg(Algorithm, Detail));
}

} // namespace

// A second copy built for processors with BMI (and-not, rotate without
// flags) is picked at load time. Not in sanitizer builds: the picking
// routine runs while the program is still being loaded, before the
// sanitizer's run-time exists, and its instrumentation would crash there.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
#define KECCAK_CLONES __attribute__((target_clones("default", "arch=x86-64-v3")))
#else
#define KECCAK_CLONES
#endif

// The five steps of a round written out lane by lane, so that the lanes live
// in registers for all 24 rounds (a loop over an array is a third slower).
// Two rounds per pass swap the roles of the A and E lanes, so no lane is
// copied; every plane is finished (rho, pi, chi) as soon as its five inputs
// exist, which keeps few values alive at once. Lane Ann is lane (x, y) with
// nn = x + 5y; the Bs of output plane y are the lanes that pi moves there,
// rotated by the standard's offsets ((t + 1)(t + 2) / 2 along the walk
// (x, y) -> (y, 2x + 3y) from (1, 0)).
KECCAK_CLONES void KeccakPermutation(uint64_t *Lanes)
{
    uint64_t A00 = Lanes[0], A01 = Lanes[1], A02 = Lanes[2], A03 = Lanes[3], A04 = Lanes[4], A05 = Lanes[5],
             A06 = Lanes[6], A07 = Lanes[7], A08 = Lanes[8], A09 = Lanes[9], A10 = Lanes[10], A11 = Lanes[11],
             A12 = Lanes[12], A13 = Lanes[13], A14 = Lanes[14], A15 = Lanes[15], A16 = Lanes[16], A17 = Lanes[17],
             A18 = Lanes[18], A19 = Lanes[19], A20 = Lanes[20], A21 = Lanes[21], A22 = Lanes[22], A23 = Lanes[23],
             A24 = Lanes[24];
    uint64_t E00, E01, E02, E03, E04, E05, E06, E07, E08, E09, E10, E11, E12, E13, E14, E15, E16, E17, E18, E19, E20,
        E21, E22, E23, E24;
    uint64_t C0, C1, C2, C3, C4, D0, D1, D2, D3, D4, B0, B1, B2, B3, B4;
    // The first half of a pass reads A and writes E, the second reads E and writes A. As 24 is
    // even, the result ends up in A.
    for (int Round = 0; Round < 24; Round += 2) {
        // Theta: C holds the parity of the five columns, and D is what a column's lanes are XORed
        // with. D is applied as lanes are read below, so the A lanes keep their old values until
        // all of E is built.
        C0 = A00 ^ A05 ^ A10 ^ A15 ^ A20;
        C1 = A01 ^ A06 ^ A11 ^ A16 ^ A21;
        C2 = A02 ^ A07 ^ A12 ^ A17 ^ A22;
        C3 = A03 ^ A08 ^ A13 ^ A18 ^ A23;
        C4 = A04 ^ A09 ^ A14 ^ A19 ^ A24;
        D0 = C4 ^ RotL64(C1, 1);
        D1 = C0 ^ RotL64(C2, 1);
        D2 = C1 ^ RotL64(C3, 1);
        D3 = C2 ^ RotL64(C4, 1);
        D4 = C3 ^ RotL64(C0, 1);
        // Output plane 0. Lane A06 is (1, 1), which pi moves to (1, 0), hence B1; it is the last
        // of the walk, t = 23, so its offset is 300 mod 64 = 44.
        B0 = RotL64(A00 ^ D0, 0);
        B1 = RotL64(A06 ^ D1, 44);
        B2 = RotL64(A12 ^ D2, 43);
        B3 = RotL64(A18 ^ D3, 21);
        B4 = RotL64(A24 ^ D4, 14);
        // Chi mixes a lane with the next two of its plane. The Bs stay unchanged meanwhile, so all
        // five results use the values from before the step.
        E00 = B0 ^ (~B1 & B2);
        E01 = B1 ^ (~B2 & B3);
        E02 = B2 ^ (~B3 & B4);
        E03 = B3 ^ (~B4 & B0);
        E04 = B4 ^ (~B0 & B1);
        // Output plane 1. Lane A10 is (0, 2), with t = 1 and offset 3; pi moves it to (2, 1), so
        // it becomes B2.
        B0 = RotL64(A03 ^ D3, 28);
        B1 = RotL64(A09 ^ D4, 20);
        B2 = RotL64(A10 ^ D0, 3);
        B3 = RotL64(A16 ^ D1, 45);
        B4 = RotL64(A22 ^ D2, 61);
        E05 = B0 ^ (~B1 & B2);
        E06 = B1 ^ (~B2 & B3);
        E07 = B2 ^ (~B3 & B4);
        E08 = B3 ^ (~B4 & B0);
        E09 = B4 ^ (~B0 & B1);
        B0 = RotL64(A01 ^ D1, 1);
        B1 = RotL64(A07 ^ D2, 6);
        B2 = RotL64(A13 ^ D3, 25);
        B3 = RotL64(A19 ^ D4, 8);
        B4 = RotL64(A20 ^ D0, 18);
        E10 = B0 ^ (~B1 & B2);
        E11 = B1 ^ (~B2 & B3);
        E12 = B2 ^ (~B3 & B4);
        E13 = B3 ^ (~B4 & B0);
        E14 = B4 ^ (~B0 & B1);
        B0 = RotL64(A04 ^ D4, 27);
        B1 = RotL64(A05 ^ D0, 36);
        B2 = RotL64(A11 ^ D1, 10);
        B3 = RotL64(A17 ^ D2, 15);
        B4 = RotL64(A23 ^ D3, 56);
        E15 = B0 ^ (~B1 & B2);
        E16 = B1 ^ (~B2 & B3);
        E17 = B2 ^ (~B3 & B4);
        E18 = B3 ^ (~B4 & B0);
        E19 = B4 ^ (~B0 & B1);
        B0 = RotL64(A02 ^ D2, 62);
        B1 = RotL64(A08 ^ D3, 55);
        B2 = RotL64(A14 ^ D4, 39);
        B3 = RotL64(A15 ^ D0, 41);
        B4 = RotL64(A21 ^ D1, 2);
        E20 = B0 ^ (~B1 & B2);
        E21 = B1 ^ (~B2 & B3);
        E22 = B2 ^ (~B3 & B4);
        E23 = B3 ^ (~B4 & B0);
        E24 = B4 ^ (~B0 & B1);
        // Iota touches lane 0 only. It has to come before the parities below, since C0 of the next
        // round reads E00.
        E00 ^= cRoundConstants[Round];
        C0 = E00 ^ E05 ^ E10 ^ E15 ^ E20;
        C1 = E01 ^ E06 ^ E11 ^ E16 ^ E21;
        C2 = E02 ^ E07 ^ E12 ^ E17 ^ E22;
        C3 = E03 ^ E08 ^ E13 ^ E18 ^ E23;
        C4 = E04 ^ E09 ^ E14 ^ E19 ^ E24;
        D0 = C4 ^ RotL64(C1, 1);
        D1 = C0 ^ RotL64(C2, 1);
        D2 = C1 ^ RotL64(C3, 1);
        D3 = C2 ^ RotL64(C4, 1);
        D4 = C3 ^ RotL64(C0, 1);
        B0 = RotL64(E00 ^ D0, 0);
        B1 = RotL64(E06 ^ D1, 44);
        B2 = RotL64(E12 ^ D2, 43);
        B3 = RotL64(E18 ^ D3, 21);
        B4 = RotL64(E24 ^ D4, 14);
        A00 = B0 ^ (~B1 & B2);
        A01 = B1 ^ (~B2 & B3);
        A02 = B2 ^ (~B3 & B4);
        A03 = B3 ^ (~B4 & B0);
        A04 = B4 ^ (~B0 & B1);
        B0 = RotL64(E03 ^ D3, 28);
        B1 = RotL64(E09 ^ D4, 20);
        B2 = RotL64(E10 ^ D0, 3);
        B3 = RotL64(E16 ^ D1, 45);
        B4 = RotL64(E22 ^ D2, 61);
        A05 = B0 ^ (~B1 & B2);
        A06 = B1 ^ (~B2 & B3);
        A07 = B2 ^ (~B3 & B4);
        A08 = B3 ^ (~B4 & B0);
        A09 = B4 ^ (~B0 & B1);
        B0 = RotL64(E01 ^ D1, 1);
        B1 = RotL64(E07 ^ D2, 6);
        B2 = RotL64(E13 ^ D3, 25);
        B3 = RotL64(E19 ^ D4, 8);
        B4 = RotL64(E20 ^ D0, 18);
        A10 = B0 ^ (~B1 & B2);
        A11 = B1 ^ (~B2 & B3);
        A12 = B2 ^ (~B3 & B4);
        A13 = B3 ^ (~B4 & B0);
        A14 = B4 ^ (~B0 & B1);
        B0 = RotL64(E04 ^ D4, 27);
        B1 = RotL64(E05 ^ D0, 36);
        B2 = RotL64(E11 ^ D1, 10);
        B3 = RotL64(E17 ^ D2, 15);
        B4 = RotL64(E23 ^ D3, 56);
        A15 = B0 ^ (~B1 & B2);
        A16 = B1 ^ (~B2 & B3);
        A17 = B2 ^ (~B3 & B4);
        A18 = B3 ^ (~B4 & B0);
        A19 = B4 ^ (~B0 & B1);
        B0 = RotL64(E02 ^ D2, 62);
        B1 = RotL64(E08 ^ D3, 55);
        B2 = RotL64(E14 ^ D4, 39);
        B3 = RotL64(E15 ^ D0, 41);
        B4 = RotL64(E21 ^ D1, 2);
        A20 = B0 ^ (~B1 & B2);
        A21 = B1 ^ (~B2 & B3);
        A22 = B2 ^ (~B3 & B4);
        A23 = B3 ^ (~B4 & B0);
        A24 = B4 ^ (~B0 & B1);
        A00 ^= cRoundConstants[Round + 1];
    }
    Lanes[0] = A00;
    Lanes[1] = A01;
    Lanes[2] = A02;
    Lanes[3] = A03;
    Lanes[4] = A04;
    Lanes[5] = A05;
    Lanes[6] = A06;
    Lanes[7] = A07;
    Lanes[8] = A08;
    Lanes[9] = A09;
    Lanes[10] = A10;
    Lanes[11] = A11;
    Lanes[12] = A12;
    Lanes[13] = A13;
    Lanes[14] = A14;
    Lanes[15] = A15;
    Lanes[16] = A16;
    Lanes[17] = A17;
    Lanes[18] = A18;
    Lanes[19] = A19;
    Lanes[20] = A20;
    Lanes[21] = A21;
    Lanes[22] = A22;
    Lanes[23] = A23;
    Lanes[24] = A24;
}

// 64 bytes hold the longest fixed digest, 512 bits. SetHashSize replaces the buffer for the SHAKE
// classes.
THash_SHA3Base::THash_SHA3Base() : FDigest(64, '\0')
{
    std::memset(&FSpongeState, 0, sizeof FSpongeState);
}

THash_SHA3Base::~THash_SHA3Base()
{
    // The state includes the queue, which can still hold message bytes, so it is treated like the
    // digest before the memory is released.
    ProtectBuffer(&FSpongeState, sizeof FSpongeState);
    ProtectBytes(FDigest);
}

void THash_SHA3Base::DoInit()
{
    // The Keccak classes set this flag again after calling down to here, so an object's flag
    // depends on the order of the DoInit chain.
    FIsKeccack = false;
    // Fill without a size keeps the present length, so a buffer sized by SetHashSize survives a
    // new Init.
    FDigest.fill('\0');
}

void THash_SHA3Base::DoTransform(const void *)
{
    // Every block goes through Absorb; the framework never hands one here.
}

uint8_t *THash_SHA3Base::Digest()
{
    // The non-const data() detaches the array from any copy that shares its bytes, so writing a
    // digest here leaves earlier copies alone. SetHashSize makes the pointer stale.
    return reinterpret_cast<uint8_t *>(FDigest.data());
}

void THash_SHA3Base::Calc(const void *Data, int32_t DataSize)
{
    // Empty input returns before the check below, so it raises no error even on an object that was
    // not initialized.
    if (DataSize <= 0) {
        return;
    }
    // Before the first Init the sponge has no rate yet.
    if (!FBuffer) {
        throw EDECHashException(QStringLiteral("Hash must be initialized"));
    }
    const auto *Pos = static_cast<const uint8_t *>(Data);
    // Keeps a piece's bit count at or below 0x7FFFFFF8, inside 31 bits. Pieces are whole bytes, so
    // the split does not affect the digest; the largest DataSize takes nine, the last of 7 bytes.
    constexpr int32_t MaxPiece = 0x0FFFFFFF;
    while (DataSize > 0) {
        const int32_t Piece = std::min(DataSize, MaxPiece);
        Absorb(Pos, uint64_t(Piece) * 8);
        Pos += Piece;
        DataSize -= Piece;
    }
}

void THash_SHA3Base::InitSponge(uint16_t Rate, uint16_t Capacity)
{
    // The clearing below would also wipe an output length chosen through SetHashSize before Init,
    // so it is saved and put back. The fixed-size classes write their own length afterwards.
    const bool KeepLength = FOutpLengSet;
    const uint16_t Length = FSpongeState.FixedOutputLength;
    std::memset(&FSpongeState, 0, sizeof FSpongeState);
    // Blocks are absorbed as whole 64-bit lanes, so the rate must be a multiple of 64, and rate
    // and capacity together fill the 25 lanes. 1088 + 512 passes, with 17 lanes of rate.
    if (Rate + Capacity != 1600 || Rate == 0 || Rate >= 1600 || Rate % 64 != 0) {
        RaiseInitError(QStringLiteral("SHA3"), QStringLiteral("rate: %1 capacity: %2").arg(Rate).arg(Capacity));
    }
    FSpongeState.Rate = Rate;
    FSpongeState.Capacity = Capacity;
    if (KeepLength) {
        FSpongeState.FixedOutputLength = Length;
    }
}

void THash_SHA3Base::XORIntoState(const uint8_t *Data, uint32_t LaneCount)
{
    for (uint32_t I = 0; I < LaneCount; ++I) {
        uint64_t Lane;
        // Copying allows Data at any alignment. The bytes are taken in the CPU's own order, which
        // equals Keccak's lane order on little-endian machines.
        std::memcpy(&Lane, Data + 8 * I, 8);
        FSpongeState.State[I] ^= Lane;
    }
}

void THash_SHA3Base::KeccakAbsorb(const uint8_t *Data)
{
    // Only the rate lanes take input; the capacity lanes change through the permutation alone.
    XORIntoState(Data, FSpongeState.Rate / 64);
    KeccakPermutation(FSpongeState.State);
}

void THash_SHA3Base::AbsorbQueue()
{
    // Expects a full block in the queue. The bytes stay there afterwards and only the count drops
    // to 0, so padding must clear what it does not use.
    KeccakAbsorb(FSpongeState.DataQueue);
    FSpongeState.BitsInQueue = 0;
}

void THash_SHA3Base::ExtractFromState(uint8_t *Output, uint32_t LaneCount)
{
    std::memcpy(Output, FSpongeState.State, 8 * LaneCount);
}

void THash_SHA3Base::Absorb(const uint8_t *Data, uint64_t DatabitLen)
{
    TSpongeState &S = FSpongeState;
    // Loose bits can only be the end of a message: once they are queued, the count is no longer a
    // multiple of 8 and a further call throws.
    if (S.BitsInQueue % 8 != 0 || S.SqueezeActive) {
        RaiseAbsorbError(S.BitsInQueue, BoolText(S.SqueezeActive));
    }
    uint64_t I = 0;
    while (I < DatabitLen) {
        // With an empty queue, whole blocks are absorbed straight from the caller's memory. At
        // rate 1088, 200 bytes (1600 bits) give one block here and leave 512 bits for the queue.
        if (S.BitsInQueue == 0 && DatabitLen - I >= S.Rate) {
            const uint64_t WholeBlocks = (DatabitLen - I) / S.Rate;
            const uint8_t *Block = Data + I / 8;
            for (uint64_t J = 0; J < WholeBlocks; ++J, Block += S.Rate / 8) {
                KeccakAbsorb(Block);
            }
            I += WholeBlocks * S.Rate;
        } else {
            // Takes what the data offers or the queue has room for, whichever is less. With 512
            // bits queued at rate 1088, another 800 bits first add 576, which completes the block,
            // and the other 224 start the next.
            uint64_t PartialBlock = std::min<uint64_t>(DatabitLen - I, S.Rate - S.BitsInQueue);
            const uint32_t PartialByte = PartialBlock % 8;
            PartialBlock -= PartialByte;
            std::memcpy(S.DataQueue + S.BitsInQueue / 8, Data + I / 8, PartialBlock / 8);
            S.BitsInQueue += uint16_t(PartialBlock);
            I += PartialBlock;
            // A full queue is absorbed at once, so the count stays below the rate between calls;
            // the padding relies on having at least one free bit.
            if (S.BitsInQueue == S.Rate) {
                AbsorbQueue();
            }
            if (PartialByte > 0) {
                // Keeps the low bits, for example 0x07 for three, and zeroes the rest, because
                // padding ORs its bits into this byte.
                const uint8_t Mask = uint8_t((1u << PartialByte) - 1);
                S.DataQueue[S.BitsInQueue / 8] = Data[I / 8] & Mask;
                S.BitsInQueue += uint16_t(PartialByte);
                I += PartialByte;
            }
        }
    }
}

void THash_SHA3Base::PadAndSwitchToSqueezingPhase()
{
    TSpongeState &S = FSpongeState;
    const uint32_t RateBytes = S.Rate / 8;
    // With one free bit left, the first padding 1 completes this block and the closing 1 needs a
    // block of its own. Whole-byte messages do not get here; five extra bits plus the two SHA-3
    // domain bits can.
    if (S.BitsInQueue + 1 == S.Rate) {
        S.DataQueue[S.BitsInQueue / 8] |= uint8_t(1u << (S.BitsInQueue % 8));
        AbsorbQueue();
        std::memset(S.DataQueue, 0, RateBytes);
    } else {
        // Rounds up so that a partly filled byte is kept. For an empty SHA3-256 message the queue
        // holds the value 2 in two bits: Used is 1, byte 0 becomes 2 | 4 = 6, and byte 135 gets
        // 0x80 below.
        const uint32_t Used = (S.BitsInQueue + 7u) / 8;
        std::memset(S.DataQueue + Used, 0, RateBytes - Used);
        S.DataQueue[S.BitsInQueue / 8] |= uint8_t(1u << (S.BitsInQueue % 8));
    }
    S.DataQueue[(S.Rate - 1) / 8] |= uint8_t(1u << ((S.Rate - 1) % 8));
    AbsorbQueue();
    // From here on the queue serves as the output buffer, filled with the first block of output.
    ExtractFromState(S.DataQueue, S.Rate / 64);
    S.bitsAvailableForSqueezing = S.Rate;
    S.SqueezeActive = true;
}

void THash_SHA3Base::Squeeze(uint8_t *Output, uint32_t OutputLength)
{
    TSpongeState &S = FSpongeState;
    if (!S.SqueezeActive) {
        PadAndSwitchToSqueezingPhase();
    }
    if (OutputLength % 8 != 0) {
        RaiseAbsorbError(OutputLength, QStringLiteral("true"));
    }
    uint32_t I = 0;
    while (I < OutputLength) {
        // Permutes only when more output is wanted and the block is used up, so successive calls
        // continue one stream. 200 bytes at rate 1344 take 168 from the first block and 32 from
        // the second.
        if (S.bitsAvailableForSqueezing == 0) {
            KeccakPermutation(S.State);
            ExtractFromState(S.DataQueue, S.Rate / 64);
            S.bitsAvailableForSqueezing = S.Rate;
        }
        const uint32_t PartialBlock = std::min<uint32_t>(S.bitsAvailableForSqueezing, OutputLength - I);
        std::memcpy(Output + I / 8, S.DataQueue + (S.Rate - S.bitsAvailableForSqueezing) / 8, PartialBlock / 8);
        S.bitsAvailableForSqueezing -= uint16_t(PartialBlock);
        I += PartialBlock;
    }
}

void THash_SHA3Base::DoUpdate(const uint8_t *Data, uint64_t DataBitLen)
{
    const uint64_t WholeBytes = DataBitLen / 8;
    if (WholeBytes > 0) {
        Absorb(Data, WholeBytes * 8);
    }
    const uint32_t Rest = DataBitLen % 8;
    if (Rest > 0) {
        // Here loose bits sit at the high end of the last byte, while Absorb wants them at the low
        // end: 0x80 with two bits becomes 2.
        const uint8_t Last = uint8_t(Data[WholeBytes] >> (8 - Rest));
        Absorb(&Last, Rest);
    }
}

void THash_SHA3Base::DomainBits(uint16_t &Bits, uint16_t &Length) const
{
    if (FIsKeccack) {
        Bits = 0;
        Length = 0;
    } else {
        // The lowest bit goes into the sponge first.
        Bits = 2; // the bits 0 then 1
        Length = 2;
    }
}

void THash_SHA3Base::FinalBit_LSB(uint8_t Bits, uint16_t Bitlen, uint8_t *HashValue)
{
    // Only the count modulo 8 matters; at 0 the value of Bits is ignored.
    const uint16_t N = Bitlen % 8;
    uint16_t W = N == 0 ? 0 : uint16_t(Bits & ((1u << N) - 1));
    uint16_t Domain = 0, DomainLength = 0;
    DomainBits(Domain, DomainLength);
    // The domain bits follow directly after the message's last bits, before any padding.
    W |= uint16_t(Domain << N);
    uint16_t Length = N + DomainLength;
    // Seven message bits and two domain bits make nine: eight are absorbed now, and the ninth
    // moves to bit 7 for DoUpdate. With no message bits, SHA-3 gives 2 << 6 = 0x80, which DoUpdate
    // shifts back to 2.
    if (Length > 8) {
        const uint8_t Low = uint8_t(W & 0xFF);
        Absorb(&Low, 8);
        Length -= 8;
        // What is left moves to the high end of the low byte, where DoUpdate expects it.
        W = uint16_t((W >> 8) << (8 - Length));
    } else {
        W = uint16_t(W << (8 - Length));
    }
    const uint8_t Last = uint8_t(W & 0xFF);
    DoUpdate(&Last, Length);
    Squeeze(HashValue, FSpongeState.FixedOutputLength);
}

void THash_SHA3Base::DoDone()
{
    // A second Done keeps the digest of the first.
    if (!FSpongeState.SqueezeActive) {
        // Squeezing writes FixedOutputLength bits straight into FDigest, so the buffer must be at
        // least that long. Without the test above, a second call would end in Absorb's exception.
        FinalBit_LSB(FPaddingByte, FFinalByteLength, Digest());
    }
}

void THash_SHA3_224::DoInit()
{
    THash_SHA3Base::DoInit();
    InitSponge(1152, 448);
    // Must follow InitSponge, which clears the length. The capacity is twice the digest length,
    // here 448 for 224 bits, and the rate is what remains of 1600.
    FSpongeState.FixedOutputLength = 224;
}

void THash_SHA3_256::DoInit()
{
    THash_SHA3Base::DoInit();
    InitSponge(1088, 512);
    FSpongeState.FixedOutputLength = 256;
}

void THash_SHA3_384::DoInit()
{
    THash_SHA3Base::DoInit();
    InitSponge(832, 768);
    FSpongeState.FixedOutputLength = 384;
}

void THash_SHA3_512::DoInit()
{
    THash_SHA3Base::DoInit();
    InitSponge(576, 1024);
    FSpongeState.FixedOutputLength = 512;
}

void THash_Keccak_224::DoInit()
{
    THash_SHA3_224::DoInit();
    // Set after the inherited DoInit, which resets it. The sponge is that of SHA3-224; only the
    // missing domain bits make the digest differ.
    FIsKeccack = true;
}

void THash_Keccak_256::DoInit()
{
    THash_SHA3_256::DoInit();
    FIsKeccack = true;
}

void THash_Keccak_384::DoInit()
{
    THash_SHA3_384::DoInit();
    FIsKeccack = true;
}

void THash_Keccak_512::DoInit()
{
    THash_SHA3_512::DoInit();
    FIsKeccack = true;
}

void THash_ShakeBase::DomainBits(uint16_t &Bits, uint16_t &Length) const
{
    // Replaces the base's choice altogether, so FIsKeccack has no effect on these classes. On a
    // whole-byte message, these bits and the first padding bit form 0x1F.
    Bits = 0xF; // the bits 1111
    Length = 4;
}

void THash_ShakeBase::SetHashSize(uint16_t Value)
{
    if (Value == 0) {
        RaiseInitError(GetShortClassName(), QStringLiteral("HashSize must not be 0"));
    }
    // Value is in bytes but the length is stored as 16-bit bits, so 8191 (65528 bits) is the
    // largest size accepted. Both checks come before any change to the object.
    if (uint32_t(Value) * 8 > 0xFFFF) {
        throw std::out_of_range("Range check error");
    }
    FSpongeState.FixedOutputLength = uint16_t(Value * 8);
    FOutpLengSet = true;
    // Makes the buffer exactly as long as the output to be squeezed, dropping any digest it held.
    FDigest = QByteArray(Value, '\0');
}

QByteArray THash_ShakeBase::DigestAsBytes()
{
    // The buffer can be longer than the output: until SetHashSize is called it has 64 bytes while
    // the length is 0, and the result is empty.
    return FDigest.left(FSpongeState.FixedOutputLength / 8);
}

void THash_Shake128::DoInit()
{
    THash_SHA3Base::DoInit();
    // Sets no output length, so the one from SetHashSize, restored by InitSponge, stays in force.
    InitSponge(1344, 256);
}

void THash_Shake256::DoInit()
{
    THash_SHA3Base::DoInit();
    // Same rate and capacity as SHA3-256; the domain bits keep the two functions' outputs apart.
    InitSponge(1088, 512);
}
