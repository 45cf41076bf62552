// HAVAL: every digest length with every pass count it allows against PHP's
// implementation, the fall-back of forbidden pass counts, the trailer's extra
// block and the overflow check.
#include "HashTestSupport.h"
#include "hash/DECHashHaval.h"

#include <gtest/gtest.h>

namespace {

using hashtest::HexOf;

// HAVAL-128 that counts its block transforms and lets the test reach its bit counter.
class TCountingHaval128 : public THash_Haval128
{
public:
    int Transforms = 0;
    uint32_t *Count() { return FCount; }

protected:
    void DoTransform(const void *Buffer) override
    {
        ++Transforms;
        THash_Haval128::DoTransform(Buffer);
    }
};

TEST(DECHashHaval, PublishedVectors)
{
    EXPECT_EQ(HexOf(THash_Haval128::Class(), ""), "C68F39913F901F3DDF44C707357A7D70");
    EXPECT_EQ(HexOf(THash_Haval256::Class(), ""), "BE417BB4DD5CFB76C7126F4F8EEB1553A449039307B1A3CD451DBFDC0FBBE330");
    // The constants are the digits of pi after the initial chaining value.
    EXPECT_EQ(Haval_Data()[0], 0x452821E6u);
    EXPECT_EQ(Haval_Data()[1], 0x38D01377u);
}

// Each allowed (length, passes) pair, a pass count outside the allowed range
// falling back to the length's default, on messages around the trailer's
// boundary (118 bytes in the last block need a second block).
TEST(DECHashHaval, EveryLengthAndPassCountAgreesWithPhp)
{
    const struct
    {
        TDECHashClass Class;
        uint32_t Set, Passes;
    } cases[] = {
        {THash_Haval128::Class(), 0, 3}, {THash_Haval128::Class(), 4, 4}, {THash_Haval128::Class(), 5, 5},
        {THash_Haval160::Class(), 3, 3}, {THash_Haval160::Class(), 4, 4}, {THash_Haval160::Class(), 5, 5},
        {THash_Haval192::Class(), 0, 4}, {THash_Haval192::Class(), 3, 4}, {THash_Haval192::Class(), 5, 5},
        {THash_Haval224::Class(), 4, 4}, {THash_Haval224::Class(), 6, 4}, {THash_Haval224::Class(), 5, 5},
        {THash_Haval256::Class(), 3, 5}, {THash_Haval256::Class(), 4, 5}, {THash_Haval256::Class(), 5, 5},
    };
    const QList<qsizetype> sizes = {0, 1, 117, 118, 119, 127, 128, 129, 245, 246, 1000};
    QStringList messages;
    for (qsizetype size : sizes)
        messages.append(QString::fromLatin1(hashtest::Bytes(size, unsigned(size)).toBase64()));
    const QString script = QStringLiteral(
        "for($i=3;$i<$argc;$i++) echo hash('haval'.$argv[1].','.$argv[2], base64_decode($argv[$i])),\"\\n\";");
    for (const auto &c : cases) {
        const int bits = c.Class->DigestSize() * 8;
        const testsupport::TRunResult php = testsupport::Run(
            "php", QStringList{"-r", script, "--", QString::number(bits), QString::number(c.Passes)} + messages);
        ASSERT_EQ(php.ExitCode, 0) << php.StdErr.toStdString();
        const QStringList theirs = QString::fromLatin1(php.StdOut).toUpper().split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(theirs.size(), sizes.size());
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            auto hash = c.Class->Create();
            auto &haval = static_cast<THashBaseHaval &>(*hash);
            haval.SetRounds(c.Set);
            EXPECT_EQ(haval.Rounds(), c.Passes);
            hash->CalcBytes(QByteArray::fromBase64(messages[i].toLatin1()));
            EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), theirs[i])
                << c.Class->ClassName() << " rounds " << c.Set << ", " << sizes[i] << " bytes";
        }
    }
}

TEST(DECHashHaval, TrailerBlockAndOverflow)
{
    const struct
    {
        qsizetype Size;
        int Transforms;
    } cases[] = {{0, 1}, {117, 1}, {118, 2}, {127, 2}, {128, 2}, {245, 2}, {246, 3}};
    for (const auto &c : cases) {
        TCountingHaval128 haval;
        haval.CalcBytes(hashtest::Bytes(c.Size));
        EXPECT_EQ(haval.Transforms, c.Transforms) << c.Size;
    }
    // More than 2^64 - 1 bits cannot be written into the trailer.
    TCountingHaval128 haval;
    haval.Init();
    haval.Count()[2] = 1;
    try {
        haval.Done();
        ADD_FAILURE() << "no overflow error";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), "Hash Overflow: Too many bits processed");
    }
}

} // namespace
