#include "hash/DECHashTiger.h"

#include <cstring>

DEC_HASH_CLASS_IMPL(THash_Tiger)

namespace {

using TTigerBoxes = uint64_t[4][256];

inline uint8_t ByteOf(uint64_t Value, int Index)
{
    return uint8_t(Value >> (8 * Index));
}

inline void TigerRound(const TTigerBoxes &T, uint64_t &A, uint64_t &B, uint64_t &C, uint64_t X, uint64_t Mul)
{
    C ^= X;
    A -= T[0][ByteOf(C, 0)] ^ T[1][ByteOf(C, 2)] ^ T[2][ByteOf(C, 4)] ^ T[3][ByteOf(C, 6)];
    B += T[3][ByteOf(C, 1)] ^ T[2][ByteOf(C, 3)] ^ T[1][ByteOf(C, 5)] ^ T[0][ByteOf(C, 7)];
    B *= Mul;
}

inline void TigerPass(const TTigerBoxes &T, uint64_t &A, uint64_t &B, uint64_t &C, const uint64_t *X, uint64_t Mul)
{
    TigerRound(T, A, B, C, X[0], Mul);
    TigerRound(T, B, C, A, X[1], Mul);
    TigerRound(T, C, A, B, X[2], Mul);
    TigerRound(T, A, B, C, X[3], Mul);
    TigerRound(T, B, C, A, X[4], Mul);
    TigerRound(T, C, A, B, X[5], Mul);
    TigerRound(T, A, B, C, X[6], Mul);
    TigerRound(T, B, C, A, X[7], Mul);
}

inline void KeySchedule(uint64_t *X)
{
    X[0] -= X[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
    X[1] ^= X[0];
    X[2] += X[1];
    X[3] -= X[2] ^ ((~X[1]) << 19);
    X[4] ^= X[3];
    X[5] += X[4];
    X[6] -= X[5] ^ ((~X[4]) >> 23);
    X[7] ^= X[6];
    X[0] += X[7];
    X[1] -= X[0] ^ ((~X[7]) << 19);
    X[2] ^= X[1];
    X[3] += X[2];
    X[4] -= X[3] ^ ((~X[2]) >> 23);
    X[5] ^= X[4];
    X[6] += X[5];
    X[7] -= X[6] ^ 0x0123456789ABCDEFULL;
}

// The compression over eight message words; the state is a, b, c.
void TigerCompress(const TTigerBoxes &T, const uint64_t *Message, uint64_t *State, uint32_t Passes)
{
    uint64_t X[8];
    std::memcpy(X, Message, sizeof X);
    uint64_t A = State[0], B = State[1], C = State[2];
    for (uint32_t Pass = 0; Pass < Passes; ++Pass) {
        if (Pass > 0) {
            KeySchedule(X);
        }
        const uint64_t Mul = Pass == 0 ? 5 : Pass == 1 ? 7 : 9;
        TigerPass(T, A, B, C, X, Mul);
        // The next pass starts with the registers turned by one place.
        const uint64_t Old = A;
        A = C;
        C = B;
        B = Old;
    }
    // The registers keep the places of the last turn for the feed-forward, as
    // the designers' reference does (no difference for 3 passes).
    State[0] ^= A;
    State[1] = B - State[1];
    State[2] += C;
}

// The designers' procedure: start from boxes whose every byte column holds its
// index, then for five rounds over every entry swap each byte with the byte in
// the same column of the entry that the running Tiger state picks, the state
// being advanced by compressing the 64-byte text below with the boxes as they
// stand.
struct TTigerTables
{
    TTigerBoxes Boxes;
    TTigerTables()
    {
        auto *Bytes = reinterpret_cast<uint8_t *>(Boxes);
        for (int I = 0; I < 1024; ++I) {
            for (int Col = 0; Col < 8; ++Col) {
                Bytes[I * 8 + Col] = uint8_t(I & 0xFF);
            }
        }
        static const char Seed[65] = "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
        uint64_t Message[8];
        std::memcpy(Message, Seed, 64);
        uint64_t State[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
        int Abc = 2;
        for (int Count = 0; Count < 5; ++Count) {
            for (int I = 0; I < 256; ++I) {
                for (int Box = 0; Box < 1024; Box += 256) {
                    if (++Abc == 3) {
                        Abc = 0;
                        TigerCompress(Boxes, Message, State, 3);
                    }
                    for (int Col = 0; Col < 8; ++Col) {
                        const uint8_t Pick = ByteOf(State[Abc], Col);
                        std::swap(Bytes[(Box + I) * 8 + Col], Bytes[(Box + Pick) * 8 + Col]);
                    }
                }
            }
        }
    }
};

const TTigerTables &Tables()
{
    static const TTigerTables Instance;
    return Instance;
}

} // namespace

const uint64_t (&Tiger_Data())[4][256]
{
    return Tables().Boxes;
}

void THash_Tiger::SetRounds(uint32_t Value)
{
    FRounds = Value < GetMinRounds() ? GetMinRounds() : Value > GetMaxRounds() ? GetMaxRounds() : Value;
}

void THash_Tiger::DoInit()
{
    SetRounds(FRounds);
    if (FPaddingByte == 0) {
        FPaddingByte = 0x01;
    }
    const uint64_t Start[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
    std::memcpy(FDigest, Start, sizeof Start);
}

void THash_Tiger::DoTransform(const void *Buffer)
{
    uint64_t Message[8], State[3];
    std::memcpy(Message, Buffer, sizeof Message);
    std::memcpy(State, FDigest, sizeof State);
    TigerCompress(Tables().Boxes, Message, State, FRounds);
    std::memcpy(FDigest, State, sizeof State);
}
