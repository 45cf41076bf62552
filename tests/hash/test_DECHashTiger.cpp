// Tiger with its 0x01 padding: the designers' values, the pass count and its
// limits (more passes checked against an independent tool), the 24-byte digest.
#include "HashTestSupport.h"
#include "hash/DECHashTiger.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

TEST(DECHashTiger, PublishedVectorsAndSizes)
{
    const struct
    {
        QByteArray Message;
        const char *Digest;
    } vectors[] = {
        {"", "3293AC630C13F0245F92BBB1766E16167A4E58492DDE73F3"},
        {"abc", "2AAB1484E8C158F2BFB8C5FF41B57A525129131C957B5F93"},
        {"Tiger", "DD00230799F5009FEC6DEBC838BB6A27DF2B9D6F110C7937"},
    };
    for (const auto &v : vectors)
        EXPECT_EQ(HexOf(THash_Tiger::Class(), v.Message), v.Digest) << v.Message.constData();
    // The S-boxes come from the designers' generation procedure: its first entry.
    EXPECT_EQ(Tiger_Data()[0][0], 0x02AAB17CF7E90C5EULL);
    // 24 bytes whatever label a caller shows.
    EXPECT_EQ(THash_Tiger::Class()->DigestSize(), 24);
    EXPECT_EQ(HexOf(THash_Tiger::Class(), "x").size(), 48);
    // The 0x01 padding is chosen at Init and kept.
    THash_Tiger tiger;
    tiger.Init();
    EXPECT_EQ(tiger.PaddingByte(), 0x01);
}

// Rounds: 3 by default, clamped to 3..32; four passes agree with PHP's tiger192,4.
TEST(DECHashTiger, PassCount)
{
    const struct
    {
        uint32_t Set, Stored;
    } clamps[] = {{0, 3}, {2, 3}, {3, 3}, {4, 4}, {32, 32}, {33, 32}, {1000, 32}};
    for (const auto &c : clamps) {
        THash_Tiger tiger;
        tiger.SetRounds(c.Set);
        EXPECT_EQ(tiger.Rounds(), c.Stored) << c.Set;
    }
    const QString script = QStringLiteral("echo hash('tiger192,4', base64_decode($argv[1]));");
    for (qsizetype size : {0, 1, 55, 56, 63, 64, 65, 200}) {
        const QByteArray message = hashtest::Bytes(size, unsigned(size) + 3);
        THash_Tiger tiger;
        tiger.SetRounds(4);
        tiger.CalcBytes(message);
        const testsupport::TRunResult php =
            testsupport::Run("php", {"-r", script, "--", QString::fromLatin1(message.toBase64())});
        ASSERT_EQ(php.ExitCode, 0) << php.StdErr.toStdString();
        EXPECT_EQ(tiger.DigestAsString(TFormat_HEX::Class()), QString::fromLatin1(php.StdOut).trimmed().toUpper())
            << size;
        // The setting survives Init.
        tiger.CalcBytes(message);
        EXPECT_EQ(tiger.Rounds(), 4u);
        EXPECT_NE(tiger.DigestAsString(TFormat_HEX::Class()), HexOf(THash_Tiger::Class(), message));
    }
}

} // namespace
