/*
 * Checks the hexadecimal and copy formats, the registry that finds formats by name or identity,
 * and the free helpers that wipe, swap and XOR buffers. Encoding and decoding run through the
 * class objects that Class() returns, while the character-table checks build a temporary instance.
 * Each test makes its own buffers, so they can run in any order. The registry test expects exactly
 * two formats in a fixed order, so registering another one in this executable changes its result.
 */
#include "HashTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DECFormat, HexEncodesUpperCaseTwoCharactersPerByte)
{
    // Inputs holding a zero byte carry an explicit length, since a QByteArray made from a plain
    // literal ends at the first zero.
    const struct
    {
        QByteArray Bytes;
        QByteArray Text;
    } cases[] = {
        {QByteArray(), QByteArray()},
        {QByteArray::fromRawData("\x00\x9F\xE2", 3), "009FE2"},
        {QByteArray::fromRawData("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 16),
         "000102030405060708090A0B0C0D0E0F"},
        {QByteArray("\xFF\xab", 2), "FFAB"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(TFormat_HEX::Class()->Encode(c.Bytes), c.Text);
    }
    const QByteArray all = hashtest::Bytes(1000);
    const QByteArray text = TFormat_HEX::Class()->Encode(all);
    EXPECT_EQ(text.size(), 2 * all.size());
    // Qt's toHex gives lower case, hence the toUpper before the comparison.
    EXPECT_EQ(text, all.toHex().toUpper());
}

TEST(DECFormat, HexValidityFollowsTheCharacterTable)
{
    // Separators count towards the length, which is even in every accepted text: "$FF" fails with
    // three characters, "$ FF" passes with four. "GG" is even but fails because G is not in the
    // table.
    const struct
    {
        QByteArray Text;
        bool Valid;
    } cases[] = {
        {"", true},          {"0a", true},     {"123", false}, {"0x", true},  {"$FF", false},
        {"$ FF", true},      {"(1F);", false}, {"(1F)", true}, {"GG", false}, {"\t\r\n0", true},
        {"\t\r\n0A", false}, {"zz", false},    {"'\"", true},  {"h ", true},  {"AB\x80\x80", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFormat_HEX::Class()->IsValid(c.Text), c.Valid) << c.Text.constData();
    EXPECT_EQ(TFormat_HEX().CharTableBinary().size(), 48);
    EXPECT_EQ(TFormat_HEX::Class()->FilterChars(), QStringLiteral("0123456789ABCDEF"));
}

TEST(DECFormat, HexDecodesAndRejectsForeignCharacters)
{
    EXPECT_EQ(TFormat_HEX::Class()->Decode(QByteArray("009fE2")), QByteArray::fromRawData("\x00\x9F\xE2", 3));
    // The message is compared word for word, which EXPECT_THROW could not do because it checks the
    // type alone.
    try {
        TFormat_HEX::Class()->Decode(QByteArray("0G"));
        FAIL() << "no error";
    } catch (const EDECFormatException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Input is not an valid HEX format"));
    }
}

TEST(DECFormat, MissingFormatMeansCopyAndAbstractOperationsRaise)
{
    EXPECT_EQ(TDECFormat::ValidFormat(nullptr), TFormat_Copy::Class());
    EXPECT_EQ(TDECFormat::ValidFormat(TFormat_HEX::Class()), TFormat_HEX::Class());
    EXPECT_EQ(TFormat_Copy::Class()->Encode(QByteArray("\x01\xFF", 2)), QByteArray("\x01\xFF", 2));

    // Overrides nothing but the name, so encoding ends in the base class's abstract operation. The
    // error text shows the name without its prefix: TFormat_Bare becomes Bare.
    class TFormat_Bare : public TDECFormat
    {
    public:
        const char *ClassName() const override { return "TFormat_Bare"; }
    } bare;
    try {
        bare.Encode(QByteArray("x"));
        FAIL() << "no error";
    } catch (const EDECAbstractError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Abstract Error: Bare is not implemented"));
    }
    EXPECT_EQ(bare.Encode(QByteArray()), QByteArray()); // empty input never reaches DoEncode
}

TEST(DECFormat, RegistryAndBinaryHelpers)
{
    EXPECT_EQ(TDECFormat::ClassList().GetClassList(), QStringList({"TFormat_Copy", "TFormat_HEX"}));
    EXPECT_EQ(TDECFormat::ClassByName("hex"), TFormat_HEX::Class());
    EXPECT_EQ(TDECFormat::ClassByIdentity(TFormat_Copy::Class()->Identity()), TFormat_Copy::Class());
    EXPECT_EQ(TDECFormat::UpCaseBinary('a'), 'A');
    EXPECT_EQ(TDECFormat::UpCaseBinary('z'), 'Z');
    // Only a to z change: 0xE4 lies outside ASCII, and '{' is the character right after 'z'.
    EXPECT_EQ(TDECFormat::UpCaseBinary(0xE4), 0xE4);
    EXPECT_EQ(TDECFormat::UpCaseBinary('{'), '{');
    const QByteArray table = TFormat_HEX().CharTableBinary();
    EXPECT_EQ(TDECFormat::TableFindBinary('F', table, 15), 15);
    EXPECT_EQ(TDECFormat::TableFindBinary('X', table, 15), -1);
    EXPECT_EQ(TDECFormat::TableFindBinary('X', table, 16), 16); // the bound is inclusive
    // A bound of 1000 is past the 48 entries, so the search has to stop at the table's end; '\r'
    // is the last entry, index 47.
    EXPECT_EQ(TDECFormat::TableFindBinary('\r', table, 1000), 47);
}

TEST(DECUtil, ProtectWipesOnlyTheGivenStorage)
{
    QByteArray mine("secret digest");
    // Both arrays point at one buffer here, so wiping it in place would also destroy the text that
    // other still holds.
    const QByteArray other = mine; // shares the text
    ProtectString(mine);
    EXPECT_TRUE(mine.isEmpty());
    EXPECT_EQ(other, QByteArray("secret digest"));

    QByteArray bytes("\x01\x02\x03", 3);
    // constData does not detach, and bytes is the sole holder of this buffer, so the zeros written
    // through the pointer show up in bytes.
    const char *storage = bytes.constData();
    ProtectBuffer(const_cast<char *>(storage), 3);
    EXPECT_EQ(bytes, QByteArray(3, '\0'));
    ProtectBytes(bytes);
    EXPECT_TRUE(bytes.isEmpty());

    char untouched[2] = {'a', 'b'};
    ProtectBuffer(untouched, 0);
    EXPECT_EQ(untouched[0], 'a');
    EXPECT_EQ(untouched[1], 'b');
}

TEST(DECUtil, SwapAndXorHelpers)
{
    char text[] = "abcde";
    SwapBytes(text, 5);
    EXPECT_STREQ(text, "edcba");
    EXPECT_EQ(SwapUInt32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapInt64(0x0102030405060708LL), 0x0807060504030201LL);
    const uint8_t words[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t out[8] = {};
    // The count is in words, not bytes: two 32-bit words or one 64-bit word cover the same eight
    // bytes.
    SwapUInt32Buffer(words, out, 2);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 8), QByteArray("\x04\x03\x02\x01\x08\x07\x06\x05", 8));
    SwapInt64Buffer(words, out, 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 8), QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    uint8_t unchanged[4] = {9, 9, 9, 9};
    SwapUInt32Buffer(words, unchanged, 0);
    EXPECT_EQ(unchanged[0], 9);
    const uint8_t left[3] = {0xFF, 0x0F, 0x00}, right[3] = {0x0F, 0x0F, 0xA5};
    uint8_t x[3];
    XORBuffers(left, right, 3, x);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(x), 3), QByteArray("\xF0\x00\xA5", 3));
}

} // namespace
