// Panama as a hash: the designers' values, the padding block and the state
// left after Done.
#include "HashTestSupport.h"
#include "hash/DECHashPanama.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using hashtest::HexOf;

class TCountingPanama : public THash_Panama
{
public:
    int Pushes = 0;
    bool BufferIsClear() const
    {
        return FTap == 0 &&
               std::all_of(&FLFSRBuffer[0][0], &FLFSRBuffer[0][0] + 256, [](uint32_t w) { return w == 0; });
    }

protected:
    void DoTransform(const void *Buffer) override
    {
        ++Pushes;
        THash_Panama::DoTransform(Buffer);
    }
};

TEST(DECHashPanama, PublishedVectors)
{
    EXPECT_EQ(HexOf(THash_Panama::Class(), ""), "AA0CC954D757D7AC7779CA3342334CA471ABD47D5952AC91ED837ECD5B16922B");
    EXPECT_EQ(HexOf(THash_Panama::Class(), "The quick brown fox jumps over the lazy dog"),
              "5F5CA355B90AC622B0AA7E654EF5F27E9E75111415B48B8AFE3ADD1C6B89CBA1");
    EXPECT_EQ(THash_Panama::Class()->DigestSize(), 32);
    EXPECT_EQ(THash_Panama::Class()->BlockSize(), 32);
}

// The padding always takes a push of its own: a message that fills its last
// block is followed by a whole padding block. Buffer and tap are cleared after
// Done, and pieces give the digest of the whole.
TEST(DECHashPanama, PaddingBlockAndClearedBuffer)
{
    const struct
    {
        qsizetype Size;
        int Pushes;
    } cases[] = {{0, 1}, {1, 1}, {31, 1}, {32, 2}, {33, 2}, {64, 3}, {1000, 32}};
    for (const auto &c : cases) {
        const QByteArray message = hashtest::Bytes(c.Size, 2);
        TCountingPanama panama;
        panama.CalcBytes(message);
        EXPECT_EQ(panama.Pushes, c.Pushes) << c.Size;
        EXPECT_TRUE(panama.BufferIsClear()) << c.Size;
        EXPECT_EQ(hashtest::HexInPieces(THash_Panama::Class(), message, 4),
                  panama.DigestAsString(TFormat_HEX::Class()));
    }
}

} // namespace
