// Every algorithm that an independent tool computes, and the CRC-32, against
// that tool, on files of the sizes around their block boundaries.
#include "HashTestSupport.h"
#include "hash/DECCRC.h"
#include "hash/DECHashHaval.h"
#include "hash/DECHashMD.h"
#include "hash/DECHashSHA.h"
#include "hash/DECHashSHA3.h"
#include "hash/DECHashSnefru.h"
#include "hash/DECHashTiger.h"
#include "hash/DECHashWhirlpool.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the input files shared by the tests. Ours and Peer both walk Files in the same order, so
// entry f of either result belongs to Files[f].
class DECHashPeers : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(Dir->isValid());
        // The list is static and outlives a run of the suite; with repeated runs the paths of the
        // deleted directory would otherwise stay in front.
        Files.clear();
        // 55 + 1 + 8 = 64 still fits one block and 56 does not; 111 + 1 + 16 = 128 is the same
        // limit for 128-byte blocks. 8191 to 8193 surround the read size, and the last file gives
        // 128 full reads and 7 bytes.
        for (qsizetype size : {0, 1, 55, 56, 63, 64, 65, 111, 112, 127, 128, 8191, 8192, 8193, 1024 * 1024 + 7}) {
            const QString path = Dir->filePath(QStringLiteral("size-%1.bin").arg(size));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(hashtest::Bytes(size, static_cast<unsigned>(size))), size);
            Files.append(path);
        }
    }
    // Destroying the QTemporaryDir removes the directory with its files.
    static void TearDownTestSuite() { Dir.reset(); }

    // The digests of every file, as the hash tool computes them: each file
    // read once in 8192-byte blocks, every block given to every algorithm.
    static QStringList Ours(const std::function<void()> &init, const std::function<void(const QByteArray &)> &feed,
                            const std::function<QString()> &done)
    {
        QStringList result;
        for (const QString &path : Files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            init();
            // An empty file is at its end at once, so feed is not called and the digest comes from
            // init and done alone.
            while (!file.atEnd())
                feed(file.read(8192));
            result.append(done());
        }
        return result;
    }

    // The peer's digests, one per file in the order given, in upper case.
    static QStringList Peer(const QString &program, QStringList args, int digits)
    {
        // args is a copy, so the caller's table row keeps its options. The paths go last, and one
        // process handles all files.
        args += Files;
        const testsupport::TRunResult run = testsupport::Run(program, args);
        EXPECT_EQ(run.ExitCode, 0) << program.toStdString() << ": " << run.StdErr.toStdString();
        // Requires exactly the given number of digits between delimiters, so a longer digest is
        // not cut to fit. It accepts a bare digest, one followed by a path, and one after "= ".
        const QRegularExpression hex(QStringLiteral("(?:^|[\\s=])([0-9a-fA-F]{%1})(?:$|\\s)").arg(digits));
        QStringList result;
        for (const QString &line : QString::fromUtf8(run.StdOut).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch m = hex.match(line);
            // Lines without a digest are dropped, so the result can be shorter than Files; callers
            // have to compare the count.
            if (m.hasMatch())
                result.append(m.captured(1).toUpper());
        }
        return result;
    }

    static std::unique_ptr<QTemporaryDir> Dir;
    static QStringList Files;
};
std::unique_ptr<QTemporaryDir> DECHashPeers::Dir;
QStringList DECHashPeers::Files;

// $argv[1] is the algorithm and the paths start at $argv[2]. The "--" in the argument lists ends
// php's own options.
const QString kPhp = QStringLiteral("for($i=2;$i<$argc;$i++) echo hash_file($argv[1],$argv[$i]),\"\\n\";");

TEST_F(DECHashPeers, DigestsEqualTheIndependentTools)
{
    // MD4 is in OpenSSL's legacy provider, and naming a provider stops the default one from
    // loading by itself, so both are listed. The HAVAL names carry the pass counts the classes use
    // without SetRounds.
    const struct
    {
        TDECHashClass Class;
        QString Program;
        QStringList Args;
    } peers[] = {
        {THash_MD2::Class(), "php", {"-r", kPhp, "--", "md2"}},
        {THash_MD4::Class(), "openssl", {"dgst", "-md4", "-provider", "legacy", "-provider", "default"}},
        {THash_MD5::Class(), "md5sum", {}},
        {THash_RipeMD128::Class(), "php", {"-r", kPhp, "--", "ripemd128"}},
        {THash_RipeMD160::Class(), "rhash", {"--ripemd160"}},
        {THash_RipeMD256::Class(), "php", {"-r", kPhp, "--", "ripemd256"}},
        {THash_RipeMD320::Class(), "php", {"-r", kPhp, "--", "ripemd320"}},
        {THash_SHA1::Class(), "sha1sum", {}},
        {THash_SHA224::Class(), "sha224sum", {}},
        {THash_SHA256::Class(), "sha256sum", {}},
        {THash_SHA384::Class(), "sha384sum", {}},
        {THash_SHA512::Class(), "sha512sum", {}},
        {THash_SHA3_224::Class(), "openssl", {"dgst", "-sha3-224"}},
        {THash_SHA3_256::Class(), "rhash", {"--sha3-256"}},
        {THash_SHA3_384::Class(), "openssl", {"dgst", "-sha3-384"}},
        {THash_SHA3_512::Class(), "openssl", {"dgst", "-sha3-512"}},
        {THash_Haval128::Class(), "php", {"-r", kPhp, "--", "haval128,3"}},
        {THash_Haval160::Class(), "php", {"-r", kPhp, "--", "haval160,3"}},
        {THash_Haval192::Class(), "php", {"-r", kPhp, "--", "haval192,4"}},
        {THash_Haval224::Class(), "php", {"-r", kPhp, "--", "haval224,4"}},
        {THash_Haval256::Class(), "php", {"-r", kPhp, "--", "haval256,5"}},
        {THash_Tiger::Class(), "php", {"-r", kPhp, "--", "tiger192,3"}},
        {THash_Whirlpool1::Class(), "rhash", {"--whirlpool"}},
        {THash_Snefru128::Class(), "rhash", {"--snefru128"}},
        {THash_Snefru256::Class(), "php", {"-r", kPhp, "--", "snefru"}},
    };
    std::vector<std::unique_ptr<TDECHash>> hashes;
    for (const auto &p : peers)
        hashes.push_back(p.Class->Create());
    // Indexed by algorithm, then by file; the first index matches peers and hashes.
    std::vector<QStringList> ours(hashes.size());
    Ours(
        [&] {
            for (auto &h : hashes)
                h->Init();
        },
        [&](const QByteArray &block) {
            for (auto &h : hashes)
                h->Calc(block.constData(), static_cast<int32_t>(block.size()));
        },
        [&] {
            for (size_t i = 0; i < hashes.size(); ++i) {
                hashes[i]->Done();
                ours[i].append(hashes[i]->DigestAsString(TFormat_HEX::Class()));
            }
            // Ours expects one string per file, but here the digests go straight into ours, so
            // this value is a filler.
            return QString();
        });
    for (size_t i = 0; i < hashes.size(); ++i) {
        const auto &p = peers[i];
        // Two hex digits per byte: a 16-byte digest is searched as 32 digits.
        const QStringList theirs = Peer(p.Program, p.Args, 2 * p.Class->DigestSize());
        // Stops before theirs is indexed with fewer entries than files.
        ASSERT_EQ(theirs.size(), Files.size()) << p.Program.toStdString() << " for " << p.Class->ClassName();
        for (qsizetype f = 0; f < Files.size(); ++f)
            EXPECT_EQ(ours[i][f], theirs[f]) << p.Class->ClassName() << " of " << Files[f].toStdString();
    }
}

TEST_F(DECHashPeers, Crc32EqualsTheIndependentTool)
{
    TCRCDef crc;
    // Padded to eight digits with zeros, as Peer accepts no shorter run: the empty file's CRC of 0
    // becomes "00000000".
    const QStringList ours =
        Ours([&] { CRCInit(crc, CRC_32CCITT); },
             [&](const QByteArray &block) { CRCCode(crc, block.constData(), static_cast<uint32_t>(block.size())); },
             [&] { return QStringLiteral("%1").arg(CRCDone(crc), 8, 16, QLatin1Char('0')).toUpper(); });
    // Comparing whole lists also checks the number and order of the results. rhash itself turns
    // the \n in its format into a line break.
    EXPECT_EQ(ours, Peer("rhash", {"--printf=%{crc32}\\n"}, 8));
}

} // namespace
