// The Sapphire II hash: the requested digest size, byte-wise feeding that
// bypasses the framework's buffer.
#include "HashTestSupport.h"
#include "hash/DECHashSapphire.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

// A shorter digest is a prefix of the full 64-byte one. Requests of 0 or above 64 give the full
// size, so 65 and 255 both yield 64 bytes.
TEST(DECHashSapphire, RequestedDigestSize)
{
    const QByteArray message = hashtest::Bytes(300, 5);
    THash_Sapphire full;
    const QByteArray all = full.CalcBytes(message);
    // Stops here on a wrong size, because left() would quietly return fewer bytes and weaken the
    // comparisons below.
    ASSERT_EQ(all.size(), 64);
    EXPECT_EQ(HexOf(THash_Sapphire::Class(), message).size(), 128);
    const struct
    {
        uint8_t Requested;
        int Size;
    } cases[] = {{0, 64}, {1, 1}, {16, 16}, {63, 63}, {64, 64}, {65, 64}, {255, 64}};
    for (const auto &c : cases) {
        THash_Sapphire sapphire;
        sapphire.SetDigestSize(c.Requested);
        const QByteArray digest = sapphire.CalcBytes(message);
        EXPECT_EQ(digest, all.left(c.Size)) << int(c.Requested);
        // The request survives Init.
        EXPECT_EQ(sapphire.CalcBytes(message), digest);
    }
}

TEST(DECHashSapphire, BytesAreTakenOneByOne)
{
    EXPECT_EQ(THash_Sapphire::Class()->BlockSize(), 1);
    THash_Sapphire fresh;
    try {
        fresh.Calc("abc", 3);
        ADD_FAILURE() << "Calc before Init was accepted";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Hash must be initialized");
    }
    // Covers the empty message, both sides of 256 and one byte more than 8192.
    for (qsizetype size : {0, 1, 2, 255, 256, 8193}) {
        const QByteArray message = hashtest::Bytes(size, 6);
        const QString whole = HexOf(THash_Sapphire::Class(), message);
        EXPECT_EQ(hashtest::HexInPieces(THash_Sapphire::Class(), message, 1), whole) << size;
        // The empty message has no last byte to change. Flipping the top bit of the final byte in
        // the others shows that the end of the input reaches the digest.
        if (size > 0) {
            QByteArray changed = message;
            changed[size - 1] = char(changed[size - 1] ^ 0x80);
            EXPECT_NE(HexOf(THash_Sapphire::Class(), changed), whole) << size;
        }
    }
}

} // namespace
