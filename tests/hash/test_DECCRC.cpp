/*
 * Checks the CRC functions in two ways: against fixed check values, and against slow loops written
 * out in the tests. A TCRCDef carries the state: CRCInit fills it from a preset, CRCCode adds
 * bytes and returns the value so far, and CRCDone returns the result and makes the definition
 * ready for the next message. CRCCalc does all of this in one call, while CRC32 needs no
 * definition and takes the previous result instead.
 */
#include "HashTestSupport.h"
#include "hash/DECCRC.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The length 9 is passed along with it, so the terminating zero is never part of the message.
const char kDigits[] = "123456789";

TEST(DECCRC, PresetsGiveTheirCheckValues)
{
    const struct
    {
        TCRCType Type;
        uint32_t Check;
        // What CRCDone gives with no bytes added. CRC_24 returns its start value 0xB704CE as it
        // is, while in CRC_32CCITT the start value of all ones and the final inversion cancel to
        // 0.
        uint32_t Empty;
    } cases[] = {
        {CRC_8, 0x07, 0},
        {CRC_10, 0x391, 0},
        {CRC_12, 0xC61, 0},
        {CRC_16, 0xBB3D, 0},
        {CRC_16CCITT, 0xE5CC, 0x1D0F},
        {CRC_16XModem, 0x0C73, 0},
        {CRC_24, 0x21CF02, 0xB704CE},
        {CRC_32, 0x7DC08C09, 0},
        {CRC_32CCITT, 0xCBF43926, 0},
        {CRC_32ZModem, 0x340BC6D9, 0xFFFFFFFF},
        {CRC_8ATMHEC, 0x20, 0},
        {CRC_8SMBus, 0xF4, 0},
        {CRC_15CAN, 0x3645, 0},
        {CRC_16ZMODEM, 0x31C3, 0},
    };
    ASSERT_EQ(std::size(cases), 14u);
    for (const auto &c : cases) {
        EXPECT_EQ(CRCCalc(c.Type, kDigits, 9), c.Check) << "preset " << int(c.Type);
        TCRCDef def;
        ASSERT_TRUE(CRCInit(def, c.Type));
        EXPECT_EQ(CRCDone(def), c.Empty) << "preset " << int(c.Type) << " on the empty message";
    }
    // These are the presets' zero-based rows in the table above; an enumerator slipped in before
    // them would shift the numbers.
    EXPECT_EQ(int(CRC_16CCITT), 4);
    EXPECT_EQ(int(CRC_32CCITT), 8);
}

// The reflected definitions take sixteen bytes per step: every length and
// alignment around that stride must agree with the byte-wise definition.
TEST(DECCRC, PiecesOfAnySizeGiveTheWholeMessagesValue)
{
    const QByteArray message = hashtest::Bytes(3000, 11);
    for (TCRCType type : {CRC_16, CRC_16CCITT, CRC_24, CRC_32CCITT, CRC_15CAN, CRC_8, CRC_8SMBus, CRC_16ZMODEM}) {
        const uint32_t whole = CRCCalc(type, message.constData(), static_cast<uint32_t>(message.size()));
        for (int piece : {1, 3, 7, 8, 9, 15, 16, 17, 63, 1000}) {
            TCRCDef def;
            CRCInit(def, type);
            // The last piece is cut to what is left: 3000 bytes in pieces of 17 make 176 full ones
            // and one of 8.
            for (qsizetype pos = 0; pos < message.size(); pos += piece)
                CRCCode(def, message.constData() + pos,
                        static_cast<uint32_t>(std::min<qsizetype>(piece, message.size() - pos)));
            EXPECT_EQ(CRCDone(def), whole) << "preset " << int(type) << " piece " << piece;
            // re-armed for the next message
            EXPECT_EQ(CRCCode(def, kDigits, 9), CRCCalc(type, kDigits, 9));
        }
    }
    // A slow, bit-by-bit CRC-32 of an odd-aligned buffer as the reference.
    uint32_t crc = 0xFFFFFFFF;
    for (qsizetype i = 5; i < message.size(); ++i) {
        crc ^= static_cast<uint8_t>(message[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    EXPECT_EQ(CRC32(0, message.constData() + 5, static_cast<uint32_t>(message.size() - 5)), ~crc);

    // And bit by bit, most significant bit first, for the normal order.
    const struct
    {
        TCRCType Type;
        uint32_t Polynomial, Bits, Init;
    } normal[] = {{CRC_16ZMODEM, 0x1021, 16, 0}, {CRC_16CCITT, 0x1021, 16, 0x1D0F}, {CRC_24, 0x864CFB, 24, 0xB704CE}};
    for (const auto &n : normal) {
        uint32_t reg = n.Init;
        // For 24 bits top is 0x800000 and mask 0xFFFFFF; the mask drops the bit shifted out above
        // the register.
        const uint32_t top = 1u << (n.Bits - 1), mask = 0xFFFFFFFFu >> (32 - n.Bits);
        for (qsizetype i = 3; i < message.size(); ++i) {
            // Lines the byte up with the register's top end: a shift by 8 for 16 bits, by 16 for
            // 24.
            reg ^= uint32_t(static_cast<uint8_t>(message[i])) << (n.Bits - 8);
            for (int k = 0; k < 8; ++k)
                reg = ((reg & top) ? (reg << 1) ^ n.Polynomial : reg << 1) & mask;
        }
        EXPECT_EQ(CRCCalc(n.Type, message.constData() + 3, static_cast<uint32_t>(message.size() - 3)), reg)
            << "preset " << int(n.Type);
    }
}

TEST(DECCRC, CodeReportsWithoutResettingAndSetupRefusesNarrowWidths)
{
    TCRCDef def;
    CRCInit(def, CRC_32CCITT);
    CRCCode(def, kDigits, 5);
    // A length of 0 adds nothing and only reads the value, so the pointer may even be null.
    const uint32_t soFar = CRCCode(def, kDigits, 0);
    EXPECT_EQ(soFar, CRCCode(def, nullptr, 0));
    EXPECT_EQ(CRCCode(def, kDigits + 5, 4), 0xCBF43926u);
    EXPECT_EQ(CRCDone(def), 0xCBF43926u);
    // The first CRCDone reset the definition, so this is the value of an empty message.
    EXPECT_EQ(CRCDone(def), 0u);

    TCRCDef before;
    CRCInit(before, CRC_16);
    // A copy to compare with: the refused width of 7 bits must leave the definition byte for byte
    // as it was.
    TCRCDef after = before;
    EXPECT_FALSE(CRCSetup(after, 0x7, 7, 0, 0, false));
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(TCRCDef)), 0);
}

TEST(DECCRC, Crc32ContinuesFromAPreviousResult)
{
    EXPECT_EQ(CRC32(0, kDigits, 9), 0xCBF43926u);
    EXPECT_EQ(CRC32(CRC32(0, kDigits, 5), kDigits + 5, 4), 0xCBF43926u);
    // With no bytes the previous result comes back unchanged.
    EXPECT_EQ(CRC32(0x12345678, kDigits, 0), 0x12345678u);
}

} // namespace
