// Snefru-128 and Snefru-256: pass counts, the length block and the 48-byte
// blocks that do not divide the tool's 8192-byte pieces.
#include "HashTestSupport.h"
#include "hash/DECHashSnefru.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

TEST(DECHashSnefru, VectorsAndSizes)
{
    const struct
    {
        TDECHashClass Class;
        QByteArray Message;
        const char *Digest;
    } vectors[] = {
        {THash_Snefru128::Class(), "", "8617F366566A011837F4FB4BA5BEDEA2"},
        {THash_Snefru128::Class(), "abc", "553D0648928299A0F22A275A02C83B10"},
        {THash_Snefru256::Class(), "", "8617F366566A011837F4FB4BA5BEDEA2B892F3ED8B894023D16AE344B2BE5881"},
        {THash_Snefru256::Class(), "abc", "7D033205647A2AF3DC8339F6CB25643C33EBC622D32979C4B612B02C4903031B"},
    };
    for (const auto &v : vectors)
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of \"" << v.Message.constData() << '"';
    EXPECT_EQ(Snefru_Data[0][0], 0x64F9001Bu);
    // Block and digest add up to 64 bytes in both variants, 48 + 16 and 32 + 32, so the shorter
    // digest goes with the larger block.
    EXPECT_EQ(THash_Snefru128::Class()->BlockSize(), 48);
    EXPECT_EQ(THash_Snefru256::Class()->BlockSize(), 32);
}

// Rounds outside 2..8 mean 8; fewer passes give another digest; the setting
// survives Init.
TEST(DECHashSnefru, PassCount)
{
    const QByteArray message = hashtest::Bytes(100);
    for (TDECHashClass c : {THash_Snefru128::Class(), THash_Snefru256::Class()}) {
        // The reference comes from an object whose rounds were never set, so matching it at 8 also
        // shows that 8 is the default.
        const QString eight = HexOf(c, message);
        const struct
        {
            uint32_t Set, Stored;
        } cases[] = {{0, 8}, {1, 8}, {2, 2}, {4, 4}, {8, 8}, {9, 8}};
        for (const auto &r : cases) {
            auto hash = c->Create();
            // The cast is unchecked and holds because both classes in the loop derive from
            // THashBaseSnefru, which carries the rounds setting.
            auto &snefru = static_cast<THashBaseSnefru &>(*hash);
            snefru.SetRounds(r.Set);
            EXPECT_EQ(snefru.Rounds(), r.Stored);
            hash->CalcBytes(message);
            // The second run starts the hash again, so the digest compared below comes from an
            // object that has already been used once with this setting.
            hash->CalcBytes(message);
            EXPECT_EQ(snefru.Rounds(), r.Stored);
            if (r.Stored == 8)
                EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), eight) << c->ClassName() << " " << r.Set;
            else
                EXPECT_NE(hash->DigestAsString(TFormat_HEX::Class()), eight) << c->ClassName() << " " << r.Set;
        }
    }
}

// 48-byte blocks go through the framework's buffer when pieces of 8192 bytes
// arrive; any split gives the digest of the whole.
TEST(DECHashSnefru, PiecesAgree)
{
    // 8192 = 170 * 48 + 32, so a 48-byte-block hash carries 32 bytes into the second piece, 16
    // into the third and none after it. With 32-byte blocks each full piece divides evenly. 47 to
    // 49 straddle a single 48-byte block.
    for (qsizetype size : {47, 48, 49, 8191, 8192, 8193, 3 * 8192 + 5}) {
        const QByteArray message = hashtest::Bytes(size, 8);
        for (TDECHashClass c : {THash_Snefru128::Class(), THash_Snefru256::Class()}) {
            const QString whole = HexOf(c, message);
            EXPECT_EQ(hashtest::HexInPieces(c, message, 6), whole) << c->ClassName() << " " << size;
            auto hash = c->Create();
            hash->Init();
            // The last piece is cut to what remains: 8193 bytes go in as 8192 and 1, and 8191 as a
            // single short piece.
            for (qsizetype pos = 0; pos < message.size(); pos += 8192)
                hash->Calc(message.constData() + pos, int32_t(std::min<qsizetype>(8192, message.size() - pos)));
            hash->Done();
            EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), whole) << c->ClassName() << " " << size;
        }
    }
}

} // namespace
