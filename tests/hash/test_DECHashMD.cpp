#include "HashTestSupport.h"
#include "hash/DECHashMD.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

struct TVector
{
    TDECHashClass Class;
    QByteArray Message;
    const char *Digest;
};

const QByteArray kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const QByteArray kDigits80 = QByteArray("1234567890").repeated(8);

// The test suites of RFC 1319, 1320 and 1321.
TEST(DECHashMD, RfcTestSuites)
{
    const TVector vectors[] = {
        {THash_MD2::Class(), "", "8350E5A3E24C153DF2275C9F80692773"},
        {THash_MD2::Class(), "a", "32EC01EC4A6DAC72C0AB96FB34C0B5D1"},
        {THash_MD2::Class(), "abc", "DA853B0D3F88D99B30283A69E6DED6BB"},
        {THash_MD2::Class(), "message digest", "AB4F496BFB2A530B219FF33031FE06B0"},
        {THash_MD2::Class(), "abcdefghijklmnopqrstuvwxyz", "4E8DDFF3650292AB5A4108C3AA47940B"},
        {THash_MD2::Class(), kAlnum, "DA33DEF2A42DF13975352846C30338CD"},
        {THash_MD2::Class(), kDigits80, "D5976F79D83D3A0DC9806C3C66F3EFD8"},
        {THash_MD4::Class(), "", "31D6CFE0D16AE931B73C59D7E0C089C0"},
        {THash_MD4::Class(), "a", "BDE52CB31DE33E46245E05FBDBD6FB24"},
        {THash_MD4::Class(), "abc", "A448017AAF21D8525FC10AE87AA6729D"},
        {THash_MD4::Class(), "message digest", "D9130A8164549FE818874806E1C7014B"},
        {THash_MD4::Class(), "abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9"},
        {THash_MD4::Class(), kAlnum, "043F8582F241DB351CE627E153E7F0E4"},
        {THash_MD4::Class(), kDigits80, "E33B4DDC9C38F2199C3E7B164FCC0536"},
        {THash_MD5::Class(), "", "D41D8CD98F00B204E9800998ECF8427E"},
        {THash_MD5::Class(), "a", "0CC175B9C0F1B6A831C399E269772661"},
        {THash_MD5::Class(), "abc", "900150983CD24FB0D6963F7D28E17F72"},
        {THash_MD5::Class(), "message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {THash_MD5::Class(), "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {THash_MD5::Class(), kAlnum, "D174AB98D277D9F5A5611C2C9F419D9F"},
        {THash_MD5::Class(), kDigits80, "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const TVector &v : vectors)
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of \"" << v.Message.constData() << '"';
}

// Sizes, the digest's own storage and padding facts of the frame.
TEST(DECHashMD, SizesAndPadding)
{
    const struct
    {
        TDECHashClass Class;
        int32_t Digest, Block;
    } sizes[] = {{THash_MD2::Class(), 16, 16}, {THash_MD4::Class(), 16, 64}, {THash_MD5::Class(), 16, 64}};
    for (const auto &s : sizes) {
        EXPECT_EQ(s.Class->DigestSize(), s.Digest) << s.Class->ClassName();
        EXPECT_EQ(s.Class->BlockSize(), s.Block) << s.Class->ClassName();
    }
    // The padding byte the frame chose stays for later messages of the object.
    THash_MD5 md5;
    EXPECT_EQ(md5.PaddingByte(), 0);
    md5.CalcBytes("abc");
    EXPECT_EQ(md5.PaddingByte(), 0x80);
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::Class()), "900150983CD24FB0D6963F7D28E17F72");
    md5.CalcBytes("abc");
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::Class()), "900150983CD24FB0D6963F7D28E17F72");
}

// Whole blocks are compressed in the caller's memory, at any alignment,
// which they leave as it was.
TEST(DECHashMD, BlocksAreReadInPlaceAtAnyAlignment)
{
    for (TDECHashClass c : {THash_MD2::Class(), THash_MD4::Class(), THash_MD5::Class()}) {
        const QByteArray message = hashtest::Bytes(1000, 4);
        const QString expected = HexOf(c, message);
        for (int offset = 1; offset < 8; ++offset) {
            QByteArray shifted = QByteArray(offset, 'x') + message;
            const QByteArray copy = shifted;
            auto hash = c->Create();
            hash->CalcBuffer(shifted.constData() + offset, static_cast<int32_t>(message.size()));
            EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), expected) << c->ClassName() << " offset " << offset;
            EXPECT_EQ(shifted, copy);
        }
    }
}

} // namespace
