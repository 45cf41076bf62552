/*
 * Checks the SHA-0, SHA-1 and SHA-2 classes against fixed digests, and checks the block-level
 * behaviour behind those digests. The parameterized fixture drives a process-wide switch, so the
 * same vectors run on the CPU's SHA instructions and on the portable code, and the fixture turns
 * the switch back on after each run. The plain tests that follow cover CPU detection, sizes,
 * padding, length overflow and the default hash class. The padding and overflow tests use probe
 * classes that expose the blocks and the bit counter, and they take in some MD-family hashes for
 * contrast.
 */
#include "HashTestSupport.h"
#include "hash/DECHashSHA.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

// 56 bytes, the shortest message that no longer fits one 64-byte block: 56 + 1 padding byte + 8
// length bytes = 65, so the padding spills into a second block.
const QByteArray k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, the same edge for 128-byte blocks: 112 + 1 + 16 length bytes = 129.
const QByteArray k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrst"
    "nopqrstu";

// One known answer. Digest is upper-case hex because it is compared as text with what HexOf
// returns.
struct TVector
{
    TDECHashClass Class;
    QByteArray Message;
    const char *Digest;
};

// The examples of FIPS 180-4 (and of the first FIPS 180 for SHA-0).
const TVector kVectors[] = {
    {THash_SHA0::Class(), "abc", "0164B8A914CD2A5E74C4F7FF082C4D97F1EDF880"},
    {THash_SHA1::Class(), "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {THash_SHA1::Class(), "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {THash_SHA1::Class(), k448, "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
    {THash_SHA224::Class(), "", "D14A028C2A3A2BC9476102BB288234C415A2B01F828EA62AC5B3E42F"},
    {THash_SHA224::Class(), "abc", "23097D223405D8228642A477BDA255B32AADBCE4BDA0B3F7E36C9DA7"},
    {THash_SHA224::Class(), k448, "75388B16512776CC5DBA5DA1FD890150B0C6455CB4F58B1952522525"},
    {THash_SHA256::Class(), "", "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"},
    {THash_SHA256::Class(), "abc", "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
    {THash_SHA256::Class(), k448, "248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"},
    {THash_SHA384::Class(), "",
     "38B060A751AC96384CD9327EB1B1E36A21FDB71114BE07434C0CC7BF63F6E1DA274EDEBFE76F65FBD51AD2F14898B95B"},
    {THash_SHA384::Class(), "abc",
     "CB00753F45A35E8BB5A03D699AC65007272C32AB0EDED1631A8B605A43FF5BED8086072BA1E7CC2358BAECA134C825A7"},
    {THash_SHA384::Class(), k896,
     "09330C33F71147E83D192FC782CD1B4753111B173B3B05D22FA08086E3B0F712FCC7C71A557E2DB966C3E9FA91746039"},
    {THash_SHA512::Class(), "",
     "CF83E1357EEFB8BDF1542850D66D8007D620E4050B5715DC83F4A921D36CE9CE47D0D13C5D85F2B0FF8318D2877EEC2F63B931BD47417A81"
     "A538327AF927DA3E"},
    {THash_SHA512::Class(), "abc",
     "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E"
     "2A9AC94FA54CA49F"},
    {THash_SHA512::Class(), k896,
     "8E959B75DAE313DA8CF4F72814FC143F8F7779C6EB9F7FA17299AEADB6889018501D289E4900F7E4331B99DEC4B5433AC7D329EEB6DD2654"
     "5E96E55B874BE909"},
};

// Digests of one million letters "a". For 64-byte blocks that is exactly 15625 blocks, so the
// padding fills a block of its own; for 128-byte blocks 64 bytes are left over.
const struct
{
    TDECHashClass Class;
    const char *Digest;
} kMillionA[] = {
    {THash_SHA1::Class(), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
    {THash_SHA224::Class(), "20794655980C91D8BBB4C1EA97618A4BF03F42581948B2EE4EE7AD67"},
    {THash_SHA256::Class(), "CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"},
    {THash_SHA384::Class(),
     "9D0E1809716474CB086E834E310A4A1CED149E9C00F248527972CEC5704C2A5B07B8B3DC38ECC4EBAE97DDD87F3D8985"},
    {THash_SHA512::Class(),
     "E718483D0CE769644E2E42C7BC15B4638E1F98B13B2044285632A803AFA973EBDE0FF244877EA60A4CB0432CE57"
     "7C31BEB009C5C2C49AA2E4EADB217AD8CC09B"},
};

// Runs a check with the CPU's SHA instructions and again with the portable code.
class DECHashSHA : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        // The skip leaves SetUp before the switch is touched, and the test body does not run.
        // Without it the CpuInstructions run would fail on a CPU that lacks the instructions.
        if (GetParam() && !SHAExtensionsAvailable())
            GTEST_SKIP() << "this CPU has no SHA instructions";
        SetSHAExtensionsEnabled(GetParam());
    }
    // The switch outlives the fixture, so a portable run that left it off would change what later
    // tests in this process see. DispatchFollowsTheCpu relies on this reset.
    void TearDown() override { SetSHAExtensionsEnabled(true); }
};

TEST_P(DECHashSHA, FipsExamples)
{
    // Proves that the switch took effect; otherwise both runs could take the same road unnoticed.
    EXPECT_EQ(SHAExtensionsEnabled(), GetParam());
    for (const TVector &v : kVectors)
        EXPECT_EQ(HexOf(v.Class, v.Message), v.Digest)
            << v.Class->ClassName() << " of \"" << v.Message.constData() << '"';
    const QByteArray as(1000000, 'a');
    for (const auto &m : kMillionA)
        EXPECT_EQ(hashtest::HexInPieces(m.Class, as, 42), m.Digest) << m.Class->ClassName();
}

// Both roads give the same digest for every length around the block
// boundaries and for unaligned whole blocks in the caller's memory.
TEST_P(DECHashSHA, SameDigestOnBothRoads)
{
    // Must cover the largest offset plus size, 3 + 65543 = 65546 bytes, because CalcBuffer below
    // reads straight from this memory.
    const QByteArray data = hashtest::Bytes(70000, 21);
    for (TDECHashClass c : {THash_SHA1::Class(), THash_SHA224::Class(), THash_SHA256::Class()}) {
        // 55 is the last length padded within one block and 56 the first that needs two; 63 to 65
        // and 127 to 129 straddle whole blocks, and the large sizes give long runs of blocks plus
        // a remainder.
        for (int size : {0, 1, 55, 56, 63, 64, 65, 127, 128, 129, 1000, 8192, 65536 + 7}) {
            for (int offset : {0, 3}) {
                // mid copies the bytes, so the portable reference reads from the start of its own
                // array, while CalcBuffer reads the same bytes in place, at offset 3 from an odd
                // position.
                const QByteArray message = data.mid(offset, size);
                SetSHAExtensionsEnabled(false);
                const QString portable = HexOf(c, message);
                // Has to come before the second hash is computed. In the Portable run it leaves
                // the switch off, and the comparison is then between copied and in-place input.
                SetSHAExtensionsEnabled(GetParam());
                auto hash = c->Create();
                hash->CalcBuffer(data.constData() + offset, size);
                EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), portable)
                    << c->ClassName() << " size " << size << " offset " << offset;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, DECHashSHA, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("CpuInstructions") : std::string("Portable");
                         });

TEST(DECHashSHAFacts, DispatchFollowsTheCpu)
{
    // Linux lists the CPU's flags here, which gives an answer independent of the library's own
    // detection.
    QFile cpuinfo("/proc/cpuinfo");
    ASSERT_TRUE(cpuinfo.open(QIODevice::ReadOnly));
    const QByteArray text = cpuinfo.readAll();
    // All three flags are required. The leading space ties each match to the start of a flag name.
    const bool listed = text.contains(" sha_ni") && text.contains(" sse4_1") && text.contains(" ssse3");
    EXPECT_EQ(SHAExtensionsAvailable(), listed);
    EXPECT_EQ(SHAExtensionsEnabled(), listed);
}

TEST(DECHashSHAFacts, SizesAndTheRotationOfSha1)
{
    const struct
    {
        TDECHashClass Class;
        int32_t Digest, Block;
    } sizes[] = {{THash_SHA0::Class(), 20, 64},   {THash_SHA1::Class(), 20, 64},    {THash_SHA224::Class(), 28, 64},
                 {THash_SHA256::Class(), 32, 64}, {THash_SHA384::Class(), 48, 128}, {THash_SHA512::Class(), 64, 128}};
    for (const auto &s : sizes) {
        EXPECT_EQ(s.Class->DigestSize(), s.Digest) << s.Class->ClassName();
        EXPECT_EQ(s.Class->BlockSize(), s.Block) << s.Class->ClassName();
        EXPECT_EQ(HexOf(s.Class, "abc").size(), 2 * s.Digest) << s.Class->ClassName();
    }
    for (const QByteArray &m : {QByteArray("abc"), k448, hashtest::Bytes(300)})
        EXPECT_NE(HexOf(THash_SHA0::Class(), m), HexOf(THash_SHA1::Class(), m));
    // SHA-224 is the first seven words of its own computation, SHA-384 the first six.
    EXPECT_NE(HexOf(THash_SHA224::Class(), "abc"), HexOf(THash_SHA256::Class(), "abc").left(56));
    // Both sides are 96 hex digits, so the contents decide. They would be equal if SHA-384 were
    // SHA-512 merely cut to 48 bytes, without starting values of its own.
    EXPECT_NE(HexOf(THash_SHA384::Class(), "abc"), HexOf(THash_SHA512::Class(), "abc").left(96));
}

// Where the padding goes: the last partial block finishes in place up to 55
// (111) bytes and needs an extra block from 56 (112); the bit count ends the
// last block, big-endian here and little-endian on the MD4 frame.
TEST(DECHashSHAFacts, PaddingAndLengthPlacement)
{
    struct TCase
    {
        int Length;
        int FinalBlocks; // compressed by Done
    };
    // Hashes c.Length bytes and inspects the blocks the probe recorded. It takes auto&& so that
    // one body serves a temporary of every probe class.
    auto check = [](auto &&probe, int blockSize, int lengthBytes, bool bigEndian, const TCase &c) {
        const QByteArray message = hashtest::Bytes(c.Length, 2);
        probe.CalcBytes(message);
        // Blocks filled by the message alone. Length 119 with 64-byte blocks gives 1 full block
        // and a tail of 55, and 55 + 1 + 8 = 64 closes in one final block; length 120 leaves 56
        // and needs two.
        const int full = c.Length / blockSize;
        // An assertion, not an expectation, so that the lambda returns before the block list is
        // indexed with a wrong count.
        ASSERT_EQ(probe.Blocks.size(), full + c.FinalBlocks) << probe.ClassName() << " length " << c.Length;
        const QByteArray last = probe.Blocks.last();
        QByteArray length(lengthBytes, '\0');
        const quint64 bits = quint64(c.Length) * 8;
        // Writes the low byte of the bit count first, at the end of the field for big-endian and
        // at its start for little-endian. Length 3 is 24 bits, so 0x18 lands in the last or the
        // first byte. In a 16-byte field the upper eight bytes stay zero.
        for (int i = 0; i < 8; ++i)
            length[bigEndian ? lengthBytes - 1 - i : i] = static_cast<char>(bits >> (8 * i));
        EXPECT_EQ(last.right(lengthBytes).toHex(), length.toHex()) << probe.ClassName() << " length " << c.Length;
        const QByteArray tail = message.mid(full * blockSize);
        // Joins the final blocks, so the 0x80 byte is found right after the tail whether one or
        // two blocks were used. At length 64 the tail is empty and the block opens with 0x80.
        const QByteArray padded = probe.Blocks.mid(full).join();
        EXPECT_EQ(padded.left(tail.size() + 1), tail + '\x80') << probe.ClassName();
    };
    for (const TCase &c : {TCase{0, 1}, TCase{3, 1}, TCase{55, 1}, TCase{56, 2}, TCase{63, 2}, TCase{64, 1},
                           TCase{119, 1}, TCase{120, 2}}) {
        check(hashtest::TBlockProbe<THash_SHA1>(), 64, 8, true, c);
        check(hashtest::TBlockProbe<THash_SHA0>(), 64, 8, true, c);
        check(hashtest::TBlockProbe<THash_SHA224>(), 64, 8, true, c);
        check(hashtest::TBlockProbe<THash_SHA256>(), 64, 8, true, c);
        check(hashtest::TBlockProbe<THash_MD5>(), 64, 8, false, c);
        check(hashtest::TBlockProbe<THash_MD4>(), 64, 8, false, c);
        check(hashtest::TBlockProbe<THash_RipeMD160>(), 64, 8, false, c);
    }
    for (const TCase &c : {TCase{0, 1}, TCase{3, 1}, TCase{111, 1}, TCase{112, 2}, TCase{127, 2}, TCase{128, 1},
                           TCase{239, 1}, TCase{240, 2}}) {
        check(hashtest::TBlockProbe<THash_SHA384>(), 128, 16, true, c);
        check(hashtest::TBlockProbe<THash_SHA512>(), 128, 16, true, c);
    }
}

// A length that does not fit the 64-bit length field is refused by the
// 32-bit families; MD2 writes no length and the 64-bit SHA-2 family a 128-bit one.
TEST(DECHashSHAFacts, LengthBeyondTheLengthFieldIsRefused)
{
    // Returns the exception's message, or "finished" when Done succeeds. The counter is raised
    // after Calc and before Done, so a huge message is simulated without feeding one.
    auto finish = [](auto &&hash) -> QString {
        hash.Init();
        hash.Calc("abc", 3);
        hash.Count()[2] = 1; // 2^64 more bits
        try {
            hash.Done();
        } catch (const EDECHashException &e) {
            return e.Message();
        }
        return QStringLiteral("finished");
    };
    const QString overflow = QStringLiteral("Hash Overflow: Too many bits processed");
    EXPECT_EQ(finish(hashtest::TCounted<THash_MD4>()), overflow);
    EXPECT_EQ(finish(hashtest::TCounted<THash_MD5>()), overflow);
    EXPECT_EQ(finish(hashtest::TCounted<THash_RipeMD320>()), overflow);
    EXPECT_EQ(finish(hashtest::TCounted<THash_SHA0>()), overflow);
    EXPECT_EQ(finish(hashtest::TCounted<THash_SHA1>()), overflow);
    EXPECT_EQ(finish(hashtest::TCounted<THash_SHA256>()), overflow);
    EXPECT_EQ(finish(hashtest::TCounted<THash_MD2>()), QStringLiteral("finished"));
    EXPECT_EQ(finish(hashtest::TCounted<THash_SHA512>()), QStringLiteral("finished"));
}

TEST(DECHashSHAFacts, DefaultHashClassIsSha256)
{
    EXPECT_EQ(TDECHash::DefaultHashClass(), THash_SHA256::Class());
    try {
        // The default is shared by the whole process, so the last check confirms that the refused
        // call left it unchanged.
        TDECHash::SetDefaultHashClass(nullptr);
        FAIL() << "accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Do not set a nil default hash class!");
    }
    EXPECT_EQ(TDECHash::DefaultHashClass(), THash_SHA256::Class());
}

} // namespace
