// Square in the Matyas-Meyer-Oseas mode: sizes, the length block and
// feeding in pieces. No independent implementation of this hash exists to
// compare with; the cipher's S-box is checked by its published first values.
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
