/*
 * Computes CRCs of 8 to 32 bits from lookup tables, in reflected or normal bit order. A definition
 * is first filled from a preset or from explicit parameters, which builds its tables and loads the
 * initial value. Data then runs through one of two loops, chosen by the bit order, that take 16 or
 * 8 bytes per step and finish the rest byte by byte. The definition keeps the raw register between
 * calls; the final XOR and the mask are applied only to the value handed out. CRC32 bypasses this
 * state and works on one shared definition that is never modified after it is built.
 */
#include "hash/DECCRC.h"

#include <cstring>

namespace {

struct TCRCPreset
{
    uint32_t Polynomial;
    uint32_t Bits;
    // Loaded into the register as it stands: CRCSetup reverses only the polynomial, so a reflected
    // preset needs its initial value in reflected order already.
    uint32_t InitVector;
    uint32_t FinalVector;
    bool Inverse;
};

// In the order of TCRCType.
constexpr TCRCPreset CRCPresets[] = {
    {0xD1, 8, 0, 0, true},                          // CRC_8
    {0x233, 10, 0, 0, true},                        // CRC_10
    {0x80F, 12, 0, 0, true},                        // CRC_12
    {0x8005, 16, 0, 0, true},                       // CRC_16
    {0x1021, 16, 0x1D0F, 0, false},                 // CRC_16CCITT
    {0x8408, 16, 0, 0, true},                       // CRC_16XModem
    {0x864CFB, 24, 0xB704CE, 0, false},             // CRC_24
    {0x9DB11213, 32, 0xFFFFFFFF, 0xFFFFFFFF, true}, // CRC_32
    {0x04C11DB7, 32, 0xFFFFFFFF, 0xFFFFFFFF, true}, // CRC_32CCITT
    {0x04C11DB7, 32, 0xFFFFFFFF, 0, true},          // CRC_32ZModem
    {0x07, 8, 0, 0, true},                          // CRC_8ATMHEC
    {0x07, 8, 0, 0, false},                         // CRC_8SMBus
    {0x4599, 15, 0, 0, true},                       // CRC_15CAN
    {0x1021, 16, 0, 0, false},                      // CRC_16ZMODEM
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(sizeof(CRCPresets) / sizeof(CRCPresets[0]) == CRC_16ZMODEM + 1);

// The reflected register over sixteen bytes at a time: the byte table and
// its fifteen successors (slicing by sixteen), whose look-ups are independent.
uint32_t CodeReflected(const TCRCDef &d, uint32_t r, const uint8_t *p, uint32_t n)
{
    const auto &t = d.SliceTable;
    while (n >= 16) {
        // Copied rather than read through a cast pointer, because p may have any alignment.
        uint32_t w[4];
        std::memcpy(w, p, 16);
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
        // The look-ups below take the first byte of the buffer from the low end of w[0], so a
        // big-endian host has to swap.
        for (uint32_t &v : w)
            v = __builtin_bswap32(v);
#endif
        // The register overlaps the next four bytes of data only, so the other three words go into
        // the tables unchanged.
        w[0] ^= r;
        // Each byte uses the table for the number of bytes that follow it in the group: the first
        // has 15 after it and takes t[14], the last has none and takes Table.
        r = t[14][w[0] & 0xFF] ^ t[13][(w[0] >> 8) & 0xFF] ^ t[12][(w[0] >> 16) & 0xFF] ^ t[11][w[0] >> 24] ^
            t[10][w[1] & 0xFF] ^ t[9][(w[1] >> 8) & 0xFF] ^ t[8][(w[1] >> 16) & 0xFF] ^ t[7][w[1] >> 24] ^
            t[6][w[2] & 0xFF] ^ t[5][(w[2] >> 8) & 0xFF] ^ t[4][(w[2] >> 16) & 0xFF] ^ t[3][w[2] >> 24] ^
            t[2][w[3] & 0xFF] ^ t[1][(w[3] >> 8) & 0xFF] ^ t[0][(w[3] >> 16) & 0xFF] ^ d.Table[w[3] >> 24];
        p += 16;
        n -= 16;
    }
    // Handles the 0 to 15 bytes left over, and the whole of a buffer shorter than 16.
    while (n--)
        r = (r >> 8) ^ d.Table[(*p++ ^ r) & 0xFF];
    return r;
}

// The same for the normal bit order, eight bytes at a time, on the register
// moved to the top of the word (bits above the width never reach the result).
uint32_t CodeNormal(const TCRCDef &d, uint32_t r, const uint8_t *p, uint32_t n)
{
    const auto &t = d.SliceTable;
    const uint32_t up = 32 - d.Bits;
    if (n >= 8) {
        uint32_t a = (r & d.Mask) << up;
        while (n >= 8) {
            uint32_t w0, w1;
            std::memcpy(&w0, p, 4);
            std::memcpy(&w1, p + 4, 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            w0 = __builtin_bswap32(w0);
            w1 = __builtin_bswap32(w1);
#endif
            // With the register at the top of the word, its leading byte lines up with the first
            // data byte, whatever the width.
            w0 ^= a;
            a = t[7][w0 >> 24] ^ t[6][(w0 >> 16) & 0xFF] ^ t[5][(w0 >> 8) & 0xFF] ^ t[4][w0 & 0xFF] ^ t[3][w1 >> 24] ^
                t[2][(w1 >> 16) & 0xFF] ^ t[1][(w1 >> 8) & 0xFF] ^ t[0][w1 & 0xFF];
            p += 8;
            n -= 8;
        }
        // Back to the low end, where the byte loop and the stored register expect it.
        r = a >> up;
    }
    const uint32_t shift = d.Shift;
    // The left shift pushes old bits above the width; they are not cleared here, since the index
    // is cut to eight bits and callers mask the result.
    while (n--)
        r = (r << 8) ^ d.Table[((r >> shift) & 0xFF) ^ *p++];
    return r;
}

// The first call builds the tables, once even when threads race for it. Afterwards they are only
// read, so concurrent CRC32 calls need no lock.
const TCRCDef &SharedCRC32Def()
{
    static const TCRCDef def = [] {
        TCRCDef d;
        CRCInit(d, CRC_32CCITT);
        return d;
    }();
    return def;
}

} // namespace

bool CRCSetup(TCRCDef &CRCDef, uint32_t Polynomial, uint32_t Bits, uint32_t InitVector, uint32_t FinalVector,
              bool Inverse)
{
    // Below 8 bits Shift would wrap around, and above 32 the shift count for Mask would.
    if (Bits < 8 || Bits > 32)
        return false;
    CRCDef.Polynomial = Polynomial;
    CRCDef.Bits = Bits;
    CRCDef.InitVector = InitVector;
    CRCDef.CRC = InitVector;
    CRCDef.FinalVector = FinalVector;
    CRCDef.Inverse = Inverse ? 1 : 0;
    CRCDef.Shift = Bits - 8;
    // For 15 bits this is 0xFFFFFFFF >> 17 = 0x7FFF.
    CRCDef.Mask = 0xFFFFFFFFu >> (32 - Bits);
    if (Inverse) {
        // Mirrors the polynomial within its width: 0x07 at 8 bits has bits 0 to 2 set and becomes
        // 0xE0.
        uint32_t reversed = 0;
        for (uint32_t b = 0; b < Bits; ++b)
            if (Polynomial & (1u << b))
                reversed |= 1u << (Bits - 1 - b);
        for (int i = 255; i >= 0; --i) {
            uint32_t v = static_cast<uint32_t>(i);
            for (int k = 0; k < 8; ++k) {
                const uint32_t bit = v & 1;
                v >>= 1;
                if (bit)
                    v ^= reversed;
            }
            CRCDef.Table[i] = v;
        }
        // Table of byte i followed by k zero bytes.
        for (int i = 0; i < 256; ++i) {
            uint32_t v = CRCDef.Table[i];
            // Row k stands for k + 1 zero bytes, because Table itself is the case with none. Each
            // step feeds one more zero byte into the previous value.
            for (int k = 0; k < 15; ++k) {
                v = (v >> 8) ^ CRCDef.Table[v & 0xFF];
                CRCDef.SliceTable[k][i] = v;
            }
        }
    } else {
        // Aligning the polynomial with bit 31 lets one loop serve every width. For 0x1021 at 16
        // bits p is 0x10210000; entry 1 reaches bit 31 after seven shifts, takes p on the eighth,
        // and Table[1] becomes 0x1021.
        const uint32_t p = (Polynomial & CRCDef.Mask) << (32 - Bits);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t v = i << 24;
            for (int k = 0; k < 8; ++k)
                v = (v & 0x80000000u) ? (v << 1) ^ p : v << 1;
            CRCDef.Table[i] = v >> (32 - Bits);
            CRCDef.SliceTable[0][i] = v;
        }
        for (int i = 0; i < 256; ++i) {
            uint32_t v = CRCDef.SliceTable[0][i];
            for (int k = 1; k < 8; ++k) {
                v = (v << 8) ^ CRCDef.SliceTable[0][v >> 24];
                CRCDef.SliceTable[k][i] = v;
            }
        }
        // The normal loop uses rows 0 to 7 only. Clearing the others keeps no reflected tables
        // from an earlier setup of the same definition.
        std::memset(CRCDef.SliceTable[8], 0, sizeof(CRCDef.SliceTable) - 8 * sizeof(CRCDef.SliceTable[0]));
    }
    return true;
}

bool CRCInit(TCRCDef &CRCDef, TCRCType CRCType)
{
    if (CRCType < CRC_8 || CRCType > CRC_16ZMODEM)
        return false;
    const TCRCPreset &p = CRCPresets[CRCType];
    return CRCSetup(CRCDef, p.Polynomial, p.Bits, p.InitVector, p.FinalVector, p.Inverse);
}

// Calls can be chained over pieces of a message. An empty or null buffer leaves the register alone
// and just returns the value so far.
uint32_t CRCCode(TCRCDef &CRCDef, const void *Buffer, uint32_t Size)
{
    uint32_t r = CRCDef.CRC;
    if (Size != 0 && Buffer) {
        const auto *p = static_cast<const uint8_t *>(Buffer);
        if (CRCDef.Inverse) {
            r = CodeReflected(CRCDef, r, p, Size);
        } else {
            r = CodeNormal(CRCDef, r, p, Size);
        }
        CRCDef.CRC = r;
    }
    return (r ^ CRCDef.FinalVector) & CRCDef.Mask;
}

uint32_t CRCDone(TCRCDef &CRCDef)
{
    const uint32_t result = (CRCDef.CRC ^ CRCDef.FinalVector) & CRCDef.Mask;
    CRCDef.CRC = CRCDef.InitVector;
    return result;
}

uint32_t CRCCalc(TCRCType CRCType, const void *Buffer, uint32_t Size)
{
    TCRCDef def;
    // A type out of range gives 0 before the buffer is looked at.
    if (!CRCInit(def, CRCType))
        return 0;
    CRCCode(def, Buffer, Size);
    return CRCDone(def);
}

uint32_t CRC32(uint32_t CRC, const void *Buffer, uint32_t Size)
{
    if (Size == 0 || !Buffer)
        return CRC;
    // Inverting on entry undoes the inversion of the previous result, so pieces can be chained. A
    // start of 0 becomes 0xFFFFFFFF, the usual initial register; the nine bytes "123456789" then
    // give 0xCBF43926.
    return ~CodeReflected(SharedCRC32Def(), ~CRC, static_cast<const uint8_t *>(Buffer), Size);
}
