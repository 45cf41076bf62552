/*
 * Tests what the hash classes share: the Init, Calc, Done sequence, the bit counter, the class
 * registry, stream reading with progress reports, and a last byte kept apart. MD5 and the
 * registered classes are checked against known digests, md5sum, or themselves fed in another way.
 * Two small classes defined here record what the base class hands to DoTransform and what it
 * leaves in its buffer for DoDone, so the tests can look at the feeding itself and not just at a
 * digest.
 */
#include "HashTestSupport.h"
#include "hash/DECCRC.h"
#include "hash/DECHashMD.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

using hashtest::HexOf;

// The order in which the hash classes are registered (the password hash and
// the first Whirlpool are left out of the library): 36 classes.
const QStringList kRegistryOrder = {"THash_MD2",        "THash_MD4",        "THash_MD5",        "THash_RipeMD128",
                                    "THash_RipeMD160",  "THash_RipeMD256",  "THash_RipeMD320",  "THash_SHA0",
                                    "THash_SHA1",       "THash_SHA224",     "THash_SHA256",     "THash_SHA384",
                                    "THash_SHA512",     "THash_SHA3_224",   "THash_SHA3_256",   "THash_SHA3_384",
                                    "THash_SHA3_512",   "THash_Keccak_224", "THash_Keccak_256", "THash_Keccak_384",
                                    "THash_Keccak_512", "THash_Shake128",   "THash_Shake256",   "THash_Haval128",
                                    "THash_Haval160",   "THash_Haval192",   "THash_Haval224",   "THash_Haval256",
                                    "THash_Tiger",      "THash_Panama",     "THash_Whirlpool1", "THash_WhirlpoolT",
                                    "THash_Square",     "THash_Snefru128",  "THash_Snefru256",  "THash_Sapphire"};

// MD5 with its bit counter in reach of the test.
class TCountedMD5 : public THash_MD5
{
public:
    // The tests keep this pointer across later Init calls, so the counter has to stay at the same
    // address for the object's lifetime.
    uint32_t *Count() { return FCount; }
};

// A class of the framework's own: 48-byte blocks (which do not divide the
// stream chunk), counting its transforms; and a bit-sized one.
class THash_Test48 : public TDECHashExtended
{
    DEC_HASH_CLASS(THash_Test48)
    uint8_t *Digest() override { return FDigest; }
    int32_t DigestSize() const override { return 4; }
    int32_t BlockSize() const override { return 48; }
    int Transforms = 0;
    // The message bytes in order of arrival: whole blocks from DoTransform, then the tail from
    // DoDone. After a calculation it must equal the input.
    QByteArray Seen;

protected:
    void DoInit() override
    {
        Transforms = 0;
        Seen.clear();
    }
    void DoTransform(const void *Buffer) override
    {
        ++Transforms;
        Seen.append(static_cast<const char *>(Buffer), 48);
    }
    // The tail shorter than a block never reaches DoTransform; it waits in FBuffer with
    // FBufferIndex as its length. For 29990 bytes, 624 blocks are transformed and 38 bytes are
    // picked up here. The digest is then the CRC-32 of the whole message.
    void DoDone() override
    {
        Seen.append(reinterpret_cast<const char *>(FBuffer.get()), FBufferIndex);
        const uint32_t crc = CRC32(0, Seen.constData(), static_cast<uint32_t>(Seen.size()));
        std::memcpy(FDigest, &crc, 4);
    }
    uint8_t FDigest[4] = {};
};
// The class must not show up in TDECHash::ClassList(): RegistryKeepsThePublishedOrder fails on a
// name that kRegistryOrder does not hold.
DEC_HASH_CLASS_IMPL(THash_Test48)

class THash_TestBits : public TDECHashBit
{
    DEC_HASH_CLASS(THash_TestBits)
    uint8_t *Digest() override { return &FLast; }
    int32_t DigestSize() const override { return 1; }
    int32_t BlockSize() const override { return 8; }
    // Counts the message bytes that arrive as data; a last byte kept apart is not among them.
    int64_t Bytes = 0;

protected:
    void DoInit() override { Bytes = 0; }
    void DoTransform(const void *) override { Bytes += 8; }
    void DoDone() override
    {
        Bytes += FBufferIndex;
        // Makes the byte kept apart by the base class readable as the one-byte digest.
        FLast = FPaddingByte;
    }
    uint8_t FLast = 0;
};
DEC_HASH_CLASS_IMPL(THash_TestBits)

TEST(DECHash, CalcBeforeInitRaisesAndEmptyCalcsChangeNothing)
{
    THash_MD5 md5;
    md5.Calc("abc", 0); // nothing to add: no error even before Init
    try {
        md5.Calc("abc", 3);
        FAIL() << "no error";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Hash must be initialized"));
    }

    TCountedMD5 counted;
    counted.Init();
    counted.Calc("abcd", 4);
    // A snapshot of all eight counter words. Sizes of 0 and below must change neither them nor the
    // buffered bytes, which the digest of "abcd" at the end confirms.
    const std::vector<uint32_t> before(counted.Count(), counted.Count() + 8);
    counted.Calc("x", 0);
    counted.Calc("x", -5);
    EXPECT_EQ(std::vector<uint32_t>(counted.Count(), counted.Count() + 8), before);
    counted.Done();
    EXPECT_EQ(counted.DigestAsString(TFormat_HEX::Class()), HexOf(THash_MD5::Class(), "abcd"));
}

TEST(DECHash, CounterCarriesThroughAllWordsAndOverflowsAtTheTop)
{
    TCountedMD5 md5;
    md5.Init();
    uint32_t *count = md5.Count();
    // The counter counts bits, lowest word first. One byte adds 8, so 0xFFFFFFF8 wraps to 0 and
    // the carry runs through the two full words into count[3].
    count[0] = 0xFFFFFFF8u; // one byte short of a carry
    count[1] = 0xFFFFFFFFu;
    count[2] = 0xFFFFFFFFu;
    md5.Calc("a", 1);
    EXPECT_EQ(count[0], 0u);
    EXPECT_EQ(count[1], 0u);
    EXPECT_EQ(count[2], 0u);
    EXPECT_EQ(count[3], 1u);

    md5.Init();
    // Four bytes add 32 bits: 0xFFFFFFF0 + 0x20 is 0x100000010, which leaves 0x10 here and carries
    // 1.
    count[0] = 0xFFFFFFF0u;
    md5.Calc("abcd", 4);
    EXPECT_EQ(count[0], 0x10u);
    EXPECT_EQ(count[1], 1u);
    EXPECT_EQ(count[2], 0u);

    md5.Init();
    // With all eight words full, the carry has no word left to go to, and Calc must throw instead
    // of starting again at zero.
    for (int i = 0; i < 8; ++i)
        count[i] = 0xFFFFFFFFu;
    count[0] = 0xFFFFFFF8u;
    try {
        md5.Calc("a", 1);
        FAIL() << "no overflow";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Hash Overflow: Too many bits processed"));
    }
    // Usable again after the error.
    EXPECT_EQ(HexOf(THash_MD5::Class(), "abc"), "900150983CD24FB0D6963F7D28E17F72");
    // HexOf worked on a new object; this is the one that threw. MD5 includes the message length in
    // its digest, so the result is right only if Init clears the full counter.
    md5.Init();
    md5.Calc("abc", 3);
    md5.Done();
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::Class()), "900150983CD24FB0D6963F7D28E17F72");
}

TEST(DECHash, EveryRegisteredClassIsIndependentOfHowItIsFed)
{
    const QByteArray message = hashtest::Bytes(5000, 3);
    for (TDECHashClass c : TDECHash::ClassList().Classes()) {
        const QString whole = HexOf(c, message);
        // Each seed cuts the message differently, into pieces of up to 3 or up to 700 bytes. Empty
        // pieces occur too and must not disturb the result.
        for (unsigned seed : {1u, 2u, 3u})
            EXPECT_EQ(hashtest::HexInPieces(c, message, seed), whole) << c->ClassName() << " seed " << seed;

        // Nothing, an empty array and an empty string are the same message.
        auto hash = c->Create();
        // Init followed directly by Done is the reference for the empty message.
        hash->Init();
        hash->Done();
        const QString empty = hash->DigestAsString(TFormat_HEX::Class());
        EXPECT_EQ(HexOf(c, QByteArray()), empty) << c->ClassName();
        EXPECT_EQ(hash->CalcString(QString(), TFormat_HEX::Class()), empty) << c->ClassName();

        // A second Init forgets the first message.
        hash->CalcBytes(hashtest::Bytes(777, 9));
        hash->Init();
        hash->Calc(message.constData(), static_cast<int32_t>(message.size()));
        hash->Done();
        EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), whole) << c->ClassName();
        // The digest can be read any number of times.
        EXPECT_EQ(hash->DigestAsString(TFormat_HEX::Class()), whole) << c->ClassName();
    }
}

TEST(DECHash, DigestTextsAndStringForms)
{
    THash_MD5 md5;
    EXPECT_EQ(md5.CalcString(QByteArray("abc"), TFormat_HEX::Class()), QByteArray("900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_EQ(md5.DigestAsString(TFormat_HEX::Class()), "900150983CD24FB0D6963F7D28E17F72");
    // No format: the raw digest bytes, one character each.
    const QByteArray raw = QByteArray::fromHex("900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(md5.DigestAsBytes(), raw);
    EXPECT_EQ(md5.DigestAsRawByteString(), raw);
    // Latin-1 maps each byte to the character of the same number, so 0x90 becomes U+0090 and no
    // byte is lost or merged.
    EXPECT_EQ(md5.DigestAsString(), QString::fromLatin1(raw));
    // A UTF-16 string hashes its code units, little-endian.
    EXPECT_EQ(md5.CalcString(QStringLiteral("a\u00E9\u20AC"), TFormat_HEX::Class()),
              HexOf(THash_MD5::Class(), QByteArray("a\0\xE9\0\xAC\x20", 6)));
}

TEST(DECHash, IdentityAndRegistryLookUps)
{
    EXPECT_EQ(THash_MD5::Class()->Identity(), 0x4DC4B8ACLL);
    EXPECT_EQ(THash_MD5().Identity(), 0x4DC4B8ACLL);
    EXPECT_EQ(TDECHash::ClassByIdentity(0x4DC4B8AC), THash_MD5::Class());
    EXPECT_EQ(THash_MD5::Class()->GetShortClassName(), "MD5");
    // Only the part up to the first underscore is cut off, so the one inside SHA3_256 stays.
    EXPECT_EQ(TDECObject::GetShortClassNameFromName("THash_SHA3_256"), "SHA3_256");
    EXPECT_EQ(TDECObject::GetShortClassNameFromName("Plain"), "Plain");

    // Short and full names are both found, in upper or lower case. TFoo_MD5 is not: a foreign
    // prefix is not simply stripped to reach MD5.
    const struct
    {
        const char *Name;
        const char *Found; // null: not registered
    } lookUps[] = {
        {"MD5", "THash_MD5"},  {"md5", "THash_MD5"}, {"THash_MD5", "THash_MD5"}, {"thash_md2", "THash_MD2"},
        {"TFoo_MD5", nullptr}, {"", nullptr},        {"NoSuch", nullptr},
    };
    for (const auto &l : lookUps) {
        if (l.Found) {
            EXPECT_STREQ(TDECHash::ClassByName(l.Name)->ClassName(), l.Found) << l.Name;
        } else {
            try {
                TDECHash::ClassByName(l.Name);
                ADD_FAILURE() << "found " << l.Name;
            } catch (const EDECClassNotRegisteredException &e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Class %1 is not registered").arg(l.Name));
            }
        }
    }
    try {
        TDECHash::ClassByIdentity(0xABC);
        FAIL() << "found";
    } catch (const EDECClassNotRegisteredException &e) {
        // The identity is written as eight hexadecimal digits with leading zeros, so 0xABC reads
        // 00000ABC.
        EXPECT_EQ(e.Message(), QStringLiteral("Class 00000ABC is not registered"));
    }

    // A second class of the same identity is refused.
    TDECClassList<TDECHashClassRef> list;
    // A list of its own, so the registrations here leave the shared registry alone.
    list.RegisterClass(THash_MD5::Class());
    // It has only the name in common with the real class, and that is enough for the same
    // identity. No object is made from it here, so its factory may return null.
    const TDECHashClassRef twin("THash_MD5", []() -> std::unique_ptr<TDECHash> { return nullptr; });
    EXPECT_THROW(list.RegisterClass(&twin), EDECException);
    EXPECT_EQ(list.Count(), 1);
    list.UnregisterClass(THash_MD5::Class());
    EXPECT_EQ(list.Count(), 0);
}

TEST(DECHash, RegistryKeepsThePublishedOrder)
{
    const QStringList registered = TDECHash::ClassList().GetClassList();
    // Every registered class in its place of the published order, each identity distinct.
    qsizetype next = 0;
    for (const QString &name : registered) {
        // The search starts behind the previous hit, so gaps are accepted but steps back are not.
        // After THash_MD5 at index 2 it starts at 3, and a THash_MD4 coming then would give -1.
        const qsizetype at = kRegistryOrder.indexOf(name, next);
        ASSERT_GE(at, 0) << name.toStdString() << " out of order or unknown";
        next = at + 1;
        // Were two classes to share an identity, the look-up would return the same class for both
        // and one of the names would differ.
        EXPECT_EQ(TDECHash::ClassByIdentity(TDECHash::ClassByName(name)->Identity())->ClassName(), name);
    }
    // An incomplete registry has been checked for order only; the comparison with the full list
    // needs all the classes.
    if (registered.size() < kRegistryOrder.size())
        GTEST_SKIP() << registered.size() << " of 36 classes built so far";
    EXPECT_EQ(registered, kRegistryOrder);
}

TEST(DECHash, StreamsAreReadInWholeBlockChunksWithProgress)
{
    struct TStep
    {
        int64_t Max, Pos;
        TDECProgressState State;
        // Compares all three members, which lets the recorded and the expected steps be compared
        // as whole vectors.
        bool operator==(const TStep &) const = default;
    };
    const QByteArray data = hashtest::Bytes(30000, 5);
    const struct
    {
        qint64 Start;
        // A negative size means from the current position to the end of the stream.
        int64_t Size;
        std::vector<int64_t> Positions; // of the Processing steps
    } cases[] = {
        // Chunks of 8208 bytes: 8192 rounded up to whole 48-byte blocks.
        {0, -1, {8208, 16416, 24624, 30000}},
        {10, -1, {8218, 16426, 24634, 30000}},
        {100, 8208, {8308}},
        {0, 0, {}},
    };
    for (const auto &c : cases) {
        // QBuffer wants a pointer to an array that is not const, and the array has to outlive it.
        QByteArray copy = data;
        QBuffer stream(&copy);
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        stream.seek(c.Start);
        THash_Test48 hash;
        std::vector<TStep> steps;
        QByteArray result;
        hash.CalcStream(&stream, c.Size, result, [&](int64_t max, int64_t pos, TDECProgressState state) {
            steps.push_back({max, pos, state});
        });
        const int64_t size = c.Size < 0 ? data.size() - c.Start : c.Size;
        // Progress counts in stream positions, not in bytes hashed: starting at 10 with 29990
        // bytes left, the maximum is 30000 and the first chunk ends at 10 + 8208 = 8218.
        const int64_t max = c.Start + size;
        // The Started step reports position 0 even when reading begins further into the stream.
        std::vector<TStep> expected{{max, 0, TDECProgressState::Started}};
        for (int64_t pos : c.Positions)
            expected.push_back({max, pos, TDECProgressState::Processing});
        expected.push_back({max, max, TDECProgressState::Finished});
        EXPECT_EQ(steps, expected) << "start " << c.Start;
        EXPECT_EQ(hash.Seen, data.mid(c.Start, size));
        // A chunk of 8208 bytes holds exactly 171 blocks, so no block straddles two chunks. The
        // division drops the tail, which goes to DoDone.
        EXPECT_EQ(hash.Transforms, size / 48) << "every whole block straight from the read chunk";
        EXPECT_EQ(result, hash.DigestAsBytes());
    }
}

TEST(DECHash, StreamErrorsStillReportTheEnd)
{
    QByteArray data = hashtest::Bytes(100, 5);
    QBuffer stream(&data);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    std::vector<TDECProgressState> states;
    int64_t lastMax = -1, lastPos = -1;
    THash_MD5 md5;
    QByteArray result;
    // One byte more is asked for than the stream holds. The call throws, but the callback still
    // gets its Finished step, so a progress display can close.
    EXPECT_THROW(md5.CalcStream(&stream, 101, result,
                                [&](int64_t max, int64_t pos, TDECProgressState state) {
                                    states.push_back(state);
                                    lastMax = max;
                                    lastPos = pos;
                                }),
                 std::runtime_error);
    EXPECT_EQ(states, (std::vector<TDECProgressState>{TDECProgressState::Started, TDECProgressState::Finished}));
    EXPECT_EQ(lastMax, 101);
    // The closing step reports the maximum as its position, although the stream has only 100
    // bytes.
    EXPECT_EQ(lastPos, 101);

    states.clear();
    try {
        // A null stream is refused before the Started step, so here the callback must not run at
        // all.
        md5.CalcStream(nullptr, -1, result, [&](int64_t, int64_t, TDECProgressState s) { states.push_back(s); });
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Stream to calculate hash on is not assigned");
    }
    EXPECT_TRUE(states.empty());
}

TEST(DECHash, ContinuingStreamFormAndFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.bin");
    const QByteArray data = hashtest::Bytes(20000, 8);
    {
        // The inner scope closes the file, so the data is written out before md5sum reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    const testsupport::TRunResult peer = testsupport::Run("md5sum", {path});
    ASSERT_EQ(peer.ExitCode, 0);
    // md5sum prints 32 lower-case digits before the file name, while TFormat_HEX gives upper case.
    const QByteArray expected = peer.StdOut.left(32).toUpper();

    THash_MD5 md5;
    EXPECT_EQ(md5.CalcFile(path, TFormat_HEX::Class()), expected);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    md5.Init();
    // With false the hash stays open, and the next call goes on from stream position 5000. That is
    // 78 MD5 blocks of 64 bytes and 8 bytes over, so the buffered rest must survive between the
    // calls.
    md5.CalcStream(&file, 5000, {}, false);
    md5.CalcStream(&file, -1, {}, true);
    EXPECT_EQ(md5.DigestAsRawByteString(TFormat_HEX::Class()), expected);
    EXPECT_THROW(md5.CalcFile(dir.filePath("missing"), TFormat_HEX::Class()), std::runtime_error);
}

TEST(DECHash, FinalByteLengthKeepsTheLastByteApart)
{
    THash_TestBits bits;
    try {
        bits.SetFinalByteLength(8);
        FAIL() << "accepted 8";
    } catch (const EDECHashException &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Final byte length too big (8) must be 0..7"));
    }
    // The refused value was not stored.
    EXPECT_EQ(bits.FinalByteLength(), 0);
    bits.SetFinalByteLength(3);
    bits.CalcBuffer("abcdefghij", 10);
    // Of the ten bytes eight go through DoTransform and "i" is left in the buffer, which makes 9;
    // "j" is held back and turns up as the digest.
    EXPECT_EQ(bits.Bytes, 9);
    EXPECT_EQ(bits.DigestAsBytes(), QByteArray("j"));

    QByteArray data("0123456789xyz");
    QBuffer stream(&data);
    ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
    QByteArray result;
    // The length of 3 set above still applies. Of 13 bytes 12 are counted, 8 as a block and 4 from
    // the buffer, and "z" is kept apart.
    bits.CalcStream(&stream, -1, result);
    EXPECT_EQ(bits.Bytes, 12);
    EXPECT_EQ(result, QByteArray("z"));
}

} // namespace
