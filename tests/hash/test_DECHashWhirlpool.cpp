// Whirlpool: the final ISO version and the revised Whirlpool-T against the
// designers' values; the two share S-box and round constants and differ only
// in the diffusion matrix.
#include "HashTestSupport.h"
#include "hash/DECHashWhirlpool.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

const QByteArray kFox = "The quick brown fox jumps over the lazy dog";

TEST(DECHashWhirlpool, PublishedVectors)
{
    const struct
    {
        TDECHashClass Class;
        QByteArray Message;
        const char *Digest;
    } vectors[] = {
        {THash_Whirlpool1::Class(), "",
         "19FA61D75522A4669B44E39C1D2E1726C530232130D407F89AFEE0964997F7A73E83BE698B288FEBCF88E3E03C4F0757EA8964E59B63D"
         "93708B138CC42A66EB3"},
        {THash_Whirlpool1::Class(), "abc",
         "4E2448A4C6F486BB16B6562C73B4020BF3043E3A731BCE721AE1B303D97E6D4C7181EEBDB6C57E277D0E34957114CBD6C797FC9D95D8B"
         "582D225292076D4EEF5"},
        {THash_Whirlpool1::Class(), "message digest",
         "378C84A4126E2DC6E56DCC7458377AAC838D00032230F53CE1F5700C0FFB4D3B8421557659EF55C106B4B52AC5A4AAA692ED920052838"
         "F3362E86DBD37A8903E"},
        {THash_Whirlpool1::Class(), kFox,
         "B97DE512E91E3828B40D2B0FDCE9CEB3C4A71F9BEA8D88E75C4FA854DF36725FD2B52EB6544EDCACD6F8BEDDFEA403CB55AE31F03AD62"
         "A5EF54E42EE82C3FB35"},
        {THash_WhirlpoolT::Class(), "",
         "470F0409ABAA446E49667D4EBE12A14387CEDBD10DD17B8243CAD550A089DC0FEEA7AA40F6C2AAAB71C6EBD076E43C7CFCA0AD3256789"
         "7DCB5969861049A0F5A"},
        {THash_WhirlpoolT::Class(), kFox,
         "3CCF8252D8BBB258460D9AA999C06EE38E67CB546CFFCF48E91F700F6FC7C183AC8CC3D3096DD30A35B01F4620A1E3A20D79CD5168544"
         "D9E1B7CDF49970E87F1"},
    };
    for (const auto &v : vectors) {
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of \"" << v.Message.constData() << '"';
        EXPECT_EQ(hashtest::HexInPieces(v.Class, v.Message, 5), v.Digest) << v.Class->ClassName();
    }
    EXPECT_EQ(THash_WhirlpoolT::Class()->DigestSize(), 64);
    EXPECT_EQ(THash_Whirlpool1::Class()->BlockSize(), 64);
}

// The two versions differ on every input, also where the length field needs a
// block of its own (more than 32 bytes in the last block), and pieces of any
// size give the same digest as one piece.
TEST(DECHashWhirlpool, VersionsDifferAndPiecesAgree)
{
    for (qsizetype size : {0, 1, 31, 32, 33, 63, 64, 65, 96, 97, 1000}) {
        const QByteArray message = hashtest::Bytes(size, unsigned(size) + 1);
        const QString iso = HexOf(THash_Whirlpool1::Class(), message);
        const QString revised = HexOf(THash_WhirlpoolT::Class(), message);
        EXPECT_NE(iso, revised) << size;
        EXPECT_EQ(hashtest::HexInPieces(THash_Whirlpool1::Class(), message, 9), iso) << size;
        EXPECT_EQ(hashtest::HexInPieces(THash_WhirlpoolT::Class(), message, 9), revised) << size;
    }
}

} // namespace
