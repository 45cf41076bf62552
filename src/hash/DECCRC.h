// A table-driven CRC engine for widths of 8 to 32 bits with any polynomial,
// initial value and final XOR, in either bit order.
#pragma once

#include <cstdint>

// The state of one CRC computation; a plain value owned by its user.
struct TCRCDef
{
    uint32_t Table[256];
    uint32_t CRC;
    uint32_t Inverse; // non-zero for the reflected (least significant bit first) variant
    uint32_t Shift;   // Bits - 8
    uint32_t InitVector;
    uint32_t FinalVector;
    uint32_t Mask; // the lowest Bits bits
    uint32_t Bits;
    uint32_t Polynomial; // normal form, highest power omitted
    // Tables of a byte followed by zero bytes, so a long buffer is consumed
    // several bytes per step (same result as Table alone): reflected
    // definitions hold the successors 1 to 15 of Table, the others Table
    // moved to the top of the word (row 0) and its successors 1 to 7.
    uint32_t SliceTable[15][256];
};

// The presets; the ordinals are fixed (CRC_16CCITT is 4, CRC_32CCITT is 8).
enum TCRCType : int
{
    CRC_8,
    CRC_10,
    CRC_12,
    CRC_16,
    CRC_16CCITT,
    CRC_16XModem,
    CRC_24,
    CRC_32,
    CRC_32CCITT,
    CRC_32ZModem,
    CRC_8ATMHEC,
    CRC_8SMBus,
    CRC_15CAN,
    CRC_16ZMODEM
};

// Fills a definition; false (the definition untouched) when Bits is below 8.
bool CRCSetup(TCRCDef &CRCDef, uint32_t Polynomial, uint32_t Bits, uint32_t InitVector, uint32_t FinalVector,
              bool Inverse);
bool CRCInit(TCRCDef &CRCDef, TCRCType CRCType);
// Processes Size bytes and returns the finished value of everything so far;
// the computation goes on with the next call.
uint32_t CRCCode(TCRCDef &CRCDef, const void *Buffer, uint32_t Size);
// The finished value; the register returns to InitVector for a new message.
uint32_t CRCDone(TCRCDef &CRCDef);
uint32_t CRCCalc(TCRCType CRCType, const void *Buffer, uint32_t Size);
// The standard CRC-32 continued from a previous result (0 to start).
uint32_t CRC32(uint32_t CRC, const void *Buffer, uint32_t Size);
