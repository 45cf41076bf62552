// Square in the Matyas-Meyer-Oseas mode: digests, sizes, the length block and
// feeding in pieces.
#include "HashTestSupport.h"
#include "hash/DECHashSquare.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

class TCountingSquare : public THash_Square
{
public:
    int Transforms = 0;

protected:
    void DoTransform(const void *Buffer) override
    {
        ++Transforms;
        THash_Square::DoTransform(Buffer);
    }
};

// No tool computes this hash; these values were checked against an
// independent implementation of the Square cipher put in the same mode
// (H' = E_H(M) xor M, 0x80 padding, 64-bit big-endian bit count).
TEST(DECHashSquare, DigestsOfTheCipherInHashMode)
{
    const struct
    {
        QByteArray Message;
        const char *Digest;
    } vectors[] = {
        {"", "417B878EAF7D8CA82414E6E4C4A95149"},
        {"abc", "931B73D1A404F6F18880068056F6FC12"},
        {"abcdefg", "90C6190AA5CF1AAD4E7F4B4B003D33F4"},
        {"abcdefgh", "6524CB5866BD6186FDD9762E47F17AFF"},
        {"message digest", "2068598052889EA245B4906F621F398C"},
        {"abcdefghijklmnop", "BE0A17E64B93A1485737DF09184B8D82"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "B8654C7C554F18541BB28794A17F0C09"},
    };
    for (const auto &v : vectors)
        EXPECT_EQ(HexOf(THash_Square::Class(), v.Message), v.Digest) << v.Message.constData();
}

// The length needs 8 bytes: more than 8 bytes in the last block (with the
// padding byte) take a block of their own.
TEST(DECHashSquare, LengthBlockAndPieces)
{
    EXPECT_EQ(THash_Square::Class()->DigestSize(), 16);
    EXPECT_EQ(THash_Square::Class()->BlockSize(), 16);
    const struct
    {
        qsizetype Size;
        int Transforms;
    } cases[] = {{0, 1}, {7, 1}, {8, 2}, {15, 2}, {16, 2}, {23, 2}, {24, 3}, {1000, 64}};
    QStringList digests;
    for (const auto &c : cases) {
        const QByteArray message = hashtest::Bytes(c.Size, 1);
        TCountingSquare square;
        square.CalcBytes(message);
        EXPECT_EQ(square.Transforms, c.Transforms) << c.Size;
        const QString digest = square.DigestAsString(TFormat_HEX::Class());
        EXPECT_EQ(digest.size(), 32);
        EXPECT_EQ(hashtest::HexInPieces(THash_Square::Class(), message, 2), digest) << c.Size;
        EXPECT_FALSE(digests.contains(digest)) << c.Size;
        digests.append(digest);
    }
    // A changed bit anywhere changes the digest.
    QByteArray message = hashtest::Bytes(40, 3);
    const QString before = HexOf(THash_Square::Class(), message);
    message[17] = char(message[17] ^ 0x01);
    EXPECT_NE(HexOf(THash_Square::Class(), message), before);
}

} // namespace
