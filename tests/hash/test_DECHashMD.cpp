/*
 * Runs the MD and RIPEMD classes over messages with known digests and compares the results as
 * upper-case hex. The vector tests share one row type and two long messages, and get each digest
 * in a single call. The million-byte case goes through Init, Calc and Done instead, so a digest is
 * also built up from many pieces. Two further tests look at sizes, at the reuse of one object, and
 * at input that starts at odd offsets; the last walks the whole class list, not just this family.
 */
#include "HashTestSupport.h"
#include "hash/DECHashMD.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

// One known answer. Digest is compared with the computed text character by character, so it has to
// be upper-case hex, two digits per digest byte.
struct TVector
{
    TDECHashClass Class;
    QByteArray Message;
    const char *Digest;
};

// 62 bytes. In a 64-byte block the 0x80 byte still fits but the 8-byte length does not, so MD4,
// MD5 and the RIPEMD hashes need a second block for it.
const QByteArray kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 80 bytes: one whole 64-byte block and 16 bytes of rest. For MD2 it is exactly five 16-byte
// blocks, which makes the padding a full block of its own.
const QByteArray kDigits80 = QByteArray("1234567890").repeated(8);

// The test suites of RFC 1319, 1320 and 1321.
TEST(DECHashMD, RfcTestSuites)
{
    // The same seven messages for each class, 0 to 80 bytes long. The 26-letter one already takes
    // MD2 past its first 16-byte block while MD4 and MD5 stay within one.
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
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing row; class
    // name and message identify it.
    for (const TVector &v : vectors)
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of \"" << v.Message.constData() << '"';
}

// The RIPEMD authors' test set.
TEST(DECHashMD, RipemdAuthorsSet)
{
    // Adds a 56-byte message to the seven above. It is the shortest length that spills: 56 + 1
    // padding byte + 8 length bytes = 65, one more than a block holds.
    const TVector vectors[] = {
        {THash_RipeMD128::Class(), "", "CDF26213A150DC3ECB610F18F6B38B46"},
        {THash_RipeMD128::Class(), "a", "86BE7AFA339D0FC7CFC785E72F578D33"},
        {THash_RipeMD128::Class(), "abc", "C14A12199C66E4BA84636B0F69144C77"},
        {THash_RipeMD128::Class(), "message digest", "9E327B3D6E523062AFC1132D7DF9D1B8"},
        {THash_RipeMD128::Class(), "abcdefghijklmnopqrstuvwxyz", "FD2AA607F71DC8F510714922B371834E"},
        {THash_RipeMD128::Class(), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "A1AA0689D0FAFA2DDC22E88B49133A06"},
        {THash_RipeMD128::Class(), kAlnum, "D1E959EB179C911FAEA4624C60C5C702"},
        {THash_RipeMD128::Class(), kDigits80, "3F45EF194732C2DBB2C4A2C769795FA3"},
        {THash_RipeMD160::Class(), "", "9C1185A5C5E9FC54612808977EE8F548B2258D31"},
        {THash_RipeMD160::Class(), "a", "0BDC9D2D256B3EE9DAAE347BE6F4DC835A467FFE"},
        {THash_RipeMD160::Class(), "abc", "8EB208F7E05D987A9B044A8E98C6B087F15A0BFC"},
        {THash_RipeMD160::Class(), "message digest", "5D0689EF49D2FAE572B881B123A85FFA21595F36"},
        {THash_RipeMD160::Class(), "abcdefghijklmnopqrstuvwxyz", "F71C27109C692C1B56BBDCEB5B9D2865B3708DBC"},
        {THash_RipeMD160::Class(), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "12A053384A9C0C88E405A06C27DCF49ADA62EB2B"},
        {THash_RipeMD160::Class(), kAlnum, "B0E20B6E3116640286ED3A87A5713079B21F5189"},
        {THash_RipeMD160::Class(), kDigits80, "9B752E45573D4B39F4DBD3323CAB82BF63326BFB"},
        {THash_RipeMD256::Class(), "", "02BA4C4E5F8ECD1877FC52D64D30E37A2D9774FB1E5D026380AE0168E3C5522D"},
        {THash_RipeMD256::Class(), "a", "F9333E45D857F5D90A91BAB70A1EBA0CFB1BE4B0783C9ACFCD883A9134692925"},
        {THash_RipeMD256::Class(), "abc", "AFBD6E228B9D8CBBCEF5CA2D03E6DBA10AC0BC7DCBE4680E1E42D2E975459B65"},
        {THash_RipeMD256::Class(), "message digest",
         "87E971759A1CE47A514D5C914C392C9018C7C46BC14465554AFCDF54A5070C0E"},
        {THash_RipeMD256::Class(), "abcdefghijklmnopqrstuvwxyz",
         "649D3034751EA216776BF9A18ACC81BC7896118A5197968782DD1FD97D8D5133"},
        {THash_RipeMD256::Class(), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "3843045583AAC6C8C8D9128573E7A9809AFB2A0F34CCC36EA9E72F16F6368E3F"},
        {THash_RipeMD256::Class(), kAlnum, "5740A408AC16B720B84424AE931CBB1FE363D1D0BF4017F1A89F7EA6DE77A0B8"},
        {THash_RipeMD256::Class(), kDigits80, "06FDCC7A409548AAF91368C06A6275B553E3F099BF0EA4EDFD6778DF89A890DD"},
        {THash_RipeMD320::Class(), "",
         "22D65D5661536CDC75C1FDF5C6DE7B41B9F27325EBC61E8557177D705A0EC880151C3A32A00899B8"},
        {THash_RipeMD320::Class(), "a",
         "CE78850638F92658A5A585097579926DDA667A5716562CFCF6FBE77F63542F99B04705D6970DFF5D"},
        {THash_RipeMD320::Class(), "abc",
         "DE4C01B3054F8930A79D09AE738E92301E5A17085BEFFDC1B8D116713E74F82FA942D64CDBC4682D"},
        {THash_RipeMD320::Class(), "message digest",
         "3A8E28502ED45D422F68844F9DD316E7B98533FA3F2A91D29F84D425C88D6B4EFF727DF66A7C0197"},
        {THash_RipeMD320::Class(), "abcdefghijklmnopqrstuvwxyz",
         "CABDB1810B92470A2093AA6BCE05952C28348CF43FF60841975166BB40ED234004B8824463E6B009"},
        {THash_RipeMD320::Class(), "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "D034A7950CF722021BA4B84DF769A5DE2060E259DF4C9BB4A4268C0E935BBC7470A969C9D072A1AC"},
        {THash_RipeMD320::Class(), kAlnum,
         "ED544940C86D67F250D232C30B7B3E5770E0C60C8CB9A4CAFE3B11388AF9920E1B99230B843C86A4"},
        {THash_RipeMD320::Class(), kDigits80,
         "557888AF5F6D8ED62AB66945C6D2A0A47ECD5341E915EB8FEA1D0524955F825DC717E4A008AB2D42"},
    };
    for (const TVector &v : vectors)
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of \"" << v.Message.constData() << '"';

    // A million times "a", fed in 8192-byte pieces like the hash tool does.
    const struct
    {
        TDECHashClass Class;
        const char *Digest;
    } million[] = {
        {THash_RipeMD128::Class(), "4A7F5723F954EBA1216C9D8F6320431F"},
        {THash_RipeMD160::Class(), "52783243C1697BDBE16D37F97F68F08325DC1528"},
        {THash_RipeMD256::Class(), "AC953744E10E31514C150D4D8D7B677342E33399788296E43AE4850CE4F97978"},
        {THash_RipeMD320::Class(), "BDEE37F4371E20646B8B0D862DDA16292AE36F40965E8C8509E63D1DBDDECC503E2B63EB9245BB66"},
    };
    // 1000000 = 122 * 8192 + 576, so the loop below makes 122 full calls and one of 576 bytes. The
    // total is 15625 blocks of 64 bytes with nothing left over, hence the padding falls into a
    // block of its own.
    const QByteArray as(1000000, 'a');
    for (const auto &m : million) {
        auto hash = m.Class->Create();
        // Calc may be called any number of times, but only between Init and Done; the digest is
        // read after Done.
        hash->Init();
        // The last piece is cut to what remains, or Calc would read past the end of the array. The
        // explicit qsizetype gives std::min two arguments of one type.
        for (qsizetype pos = 0; pos < as.size(); pos += 8192)
            hash->Calc(as.constData() + pos, static_cast<int32_t>(std::min<qsizetype>(8192, as.size() - pos)));
        hash->Done();
        EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), m.Digest) << m.Class->ClassName();
    }
}

// Sizes, the digest's own storage and padding facts of the frame.
TEST(DECHashMD, SizesAndPadding)
{
    // Both sizes are in bytes: RIPEMD-320 has 40, which are the 80 hex digits of its vectors. MD2
    // is the one with 16-byte blocks.
    const struct
    {
        TDECHashClass Class;
        int32_t Digest, Block;
    } sizes[] = {{THash_MD2::Class(), 16, 16},       {THash_MD4::Class(), 16, 64},
                 {THash_MD5::Class(), 16, 64},       {THash_RipeMD128::Class(), 16, 64},
                 {THash_RipeMD160::Class(), 20, 64}, {THash_RipeMD256::Class(), 32, 64},
                 {THash_RipeMD320::Class(), 40, 64}};
    for (const auto &s : sizes) {
        // Asked of the class value, without creating a hash object.
        EXPECT_EQ(s.Class->DigestSize(), s.Digest) << s.Class->ClassName();
        EXPECT_EQ(s.Class->BlockSize(), s.Block) << s.Class->ClassName();
    }
    // The padding byte the frame chose stays for later messages of the object.
    THash_MD5 md5;
    // A new object reports 0 until its first calculation has set the byte.
    EXPECT_EQ(md5.PaddingByte(), 0);
    md5.CalcBytes("abc");
    EXPECT_EQ(md5.PaddingByte(), 0x80);
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::Class()), "900150983CD24FB0D6963F7D28E17F72");
    // The second run on the same object must start from a fresh chaining value and still pad with
    // 0x80. State left over from the first message would change this digest.
    md5.CalcBytes("abc");
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::Class()), "900150983CD24FB0D6963F7D28E17F72");
}

// Whole blocks are compressed in the caller's memory, at any alignment,
// which they leave as it was.
TEST(DECHashMD, BlocksAreReadInPlaceAtAnyAlignment)
{
    // Classes come from the list at run time, so one added to it is tested here without a change
    // to this loop.
    for (TDECHashClass c : TDECHash::ClassList().Classes()) {
        const QByteArray message = hashtest::Bytes(1000, 4);
        // The reference is the class's own digest of the unshifted message. This shows that the
        // position in memory does not matter, while the correctness of the value rests on the
        // vector tests.
        const QString expected = HexOf(c, message);
        // Offsets 1 to 7 cover every other position of the start within an 8-byte word. With
        // offset 3, for example, three 'x' bytes come first and hashing begins at the fourth byte.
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
