// Tests of the version-information reader: the PE fixtures in tests/data/pe
// (made by scripts/make-pe-fixtures.sh), exiftool as an independent reader of
// the same files, the file-version split, the program's own executable, and
// broken or hostile input that must give empty properties without a crash.
#include "foundation/CEVersionInfo.h"
#include "platform/nativefs/TLNativeFS.h"

#include "../support/TestSupport.h"
#include "platform/nativefs/TLNativePath.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The name is read as Latin-1, so fixture names must stay plain ASCII. The folder is a string
// literal joined at compile time, so TROVE_TEST_DATA_DIR has to be defined as a quoted string.
QString Fixture(const char *name)
{
    return QStringLiteral(TROVE_TEST_DATA_DIR "/pe/") + QLatin1String(name);
}

// The twelve string properties in the reader's order, then the four parts.
QStringList AllProperties(const TCEVersionInfo &v)
{
    // This order is a contract: FullStrings lists its values the same way, and the exiftool test
    // takes the first twelve by position. A property moved here must move there too.
    return {v.CompanyName(),    v.FileDescription(), v.FileVersion(),      v.Internalname(),
            v.LegalCopyright(), v.LegalTradeMarks(), v.OriginalFilename(), v.ProductName(),
            v.ProductVersion(), v.Comments(),        v.PrivateBuild(),     v.SpecialBuild(),
            v.MajorVersion(),   v.MinorVersion(),    v.Release(),          v.Build()};
}

// True when all sixteen properties are empty, the four version parts included.
bool AllEmpty(const TCEVersionInfo &v)
{
    const QStringList all = AllProperties(v);
    return std::all_of(all.begin(), all.end(), [](const QString &s) { return s.isEmpty(); });
}

// Expected strings of version-full.dll, in the order of AllProperties. The commas and blanks in
// the file version matter, because FullProperties expects parts split from exactly this text.
const QStringList FullStrings = {
    QStringLiteral("Größe GmbH"),
    QStringLiteral("Fixture library for the version reader"),
    QStringLiteral("1, 2, 3, 4"),
    QStringLiteral("versionfull"),
    QStringLiteral("© 2024 Größe GmbH"),
    QStringLiteral("Trovelander™ is a trademark"),
    QStringLiteral("version-full.dll"),
    QStringLiteral("Fixture Suite"),
    QStringLiteral("1.2 beta"),
    QStringLiteral("Ünïcödé test: αβγ, 日本語"),
    QStringLiteral("built by the test fixture script"),
    QStringLiteral("special build for tests"),
};

// "1, 2, 3, 4" has no dot, so it is split at the commas, and the blank after each comma stays in
// the part: "1", " 2", " 3", " 4".
QStringList FullProperties()
{
    return FullStrings +
           QStringList{QStringLiteral("1"), QStringLiteral(" 2"), QStringLiteral(" 3"), QStringLiteral(" 4")};
}

// --- Fixtures read whole ---------------------------------------------------

TEST(CEVersionInfo, FullFixtureGivesEveryString)
{
    const TCEVersionInfo v(Fixture("version-full.dll"));
    EXPECT_EQ(AllProperties(v), FullProperties());
}

TEST(CEVersionInfo, FullFixtureMatchesExiftool)
{
    const QString exiftool = QStringLiteral("/usr/bin/exiftool");
    // A missing exiftool fails the test instead of skipping it, so the independent check cannot
    // drop out unnoticed.
    ASSERT_TRUE(QFile::exists(exiftool)) << "exiftool is installed by scripts/install-deps.sh";
    // exiftool's names for the twelve strings, in the reader's order.
    const QStringList tags = {"CompanyName",    "FileDescription", "FileVersion",      "InternalName",
                              "LegalCopyright", "LegalTrademarks", "OriginalFileName", "ProductName",
                              "ProductVersion", "Comments",        "PrivateBuild",     "SpecialBuild"};
    // With -j exiftool prints a JSON array holding one object for each file, which is why the
    // result is taken from element 0 below.
    QStringList args = {QStringLiteral("-j"), QStringLiteral("-charset"), QStringLiteral("UTF8")};
    for (const QString &tag : tags)
        args << QLatin1Char('-') + tag;
    args << Fixture("version-full.dll");
    const testsupport::TRunResult r = testsupport::Run(exiftool, args);
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    const QJsonDocument doc = QJsonDocument::fromJson(r.StdOut);
    ASSERT_TRUE(doc.isArray()) << r.StdOut.constData();
    const QJsonObject obj = doc.array().at(0).toObject();

    const TCEVersionInfo v(Fixture("version-full.dll"));
    // The last four entries are parts split from the file version and have no tag in the list, so
    // the comparison stops after twelve.
    const QStringList ours = AllProperties(v).mid(0, 12);
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(obj.contains(tags[i])) << tags[i].toStdString();
        // The detour through QVariant turns a JSON number into text as well;
        // QJsonValue::toString() would give an empty string for a value that was not quoted.
        EXPECT_EQ(ours[i], obj.value(tags[i]).toVariant().toString()) << tags[i].toStdString();
        // Two empty strings would also compare equal, so each value must have content for the
        // match to mean anything.
        EXPECT_FALSE(ours[i].isEmpty()) << tags[i].toStdString();
    }
}

TEST(CEVersionInfo, NoTranslationTableGivesEmptyProperties)
{
    const QString file = Fixture("version-no-varfileinfo.dll");
    // The block and its strings are there; only the translation table is missing.
    const QByteArray block = ReadPEVersionResource(file);
    // Together with the queries below this shows that the empty properties come from the missing
    // table, and not from a block that could not be found or walked.
    ASSERT_FALSE(block.isEmpty());
    QByteArray value;
    bool isText = false;
    EXPECT_TRUE(
        VersionBlockQueryValue(block, QStringLiteral("\\StringFileInfo\\040904b0\\CompanyName"), value, isText));
    EXPECT_TRUE(isText);
    EXPECT_FALSE(VersionBlockQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value, isText));

    // CompanyName was found by its full path just above, yet the property stays empty: the reader
    // does not guess a language when the table is missing.
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(file)));
}

TEST(CEVersionInfo, LibraryWithoutVersionResourceGivesEmptyProperties)
{
    const QString file = Fixture("no-version.dll");
    // Both levels are checked: the raw resource is empty, and so are the properties derived from
    // it.
    EXPECT_TRUE(ReadPEVersionResource(file).isEmpty());
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(file)));
}

TEST(CEVersionInfo, Pe32UsesOnlyTheFirstTranslation)
{
    const TCEVersionInfo v(Fixture("version-pe32.dll"));
    EXPECT_EQ(v.CompanyName(), QStringLiteral("First Translation Ltd"));
    EXPECT_EQ(v.ProductName(), QStringLiteral("Thirty-Two"));
    EXPECT_EQ(v.Comments(), QStringLiteral("beyond the BMP: \U0001F600 (a surrogate pair in UTF-16)"));
    // One separator gives two parts, so "5.6" fills major and minor and leaves release and build
    // empty.
    EXPECT_EQ(v.FileVersion(), QStringLiteral("5.6"));
    EXPECT_EQ(v.MajorVersion(), QStringLiteral("5"));
    EXPECT_EQ(v.MinorVersion(), QStringLiteral("6"));
    EXPECT_TRUE(v.Release().isEmpty());
    EXPECT_TRUE(v.Build().isEmpty());
    EXPECT_TRUE(v.FileDescription().isEmpty());
    EXPECT_TRUE(v.LegalCopyright().isEmpty());
}

TEST(CEVersionInfo, NameThatIsNotUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The bytes 0xFF and 0xFE cannot occur in valid UTF-8, so this path has no plain QString form
    // and is kept as native bytes until FromNativePath converts it.
    const QByteArray native = ToNativePath(dir.path()) + "/lib\xff\xfe.dll";
    ASSERT_TRUE(testsupport::WriteFileBytes(native, ReadFile(Fixture("version-full.dll"))));
    const QString name = FromNativePath(native);
    // Makes sure the name really went through the escaping; otherwise the test would pass without
    // covering such names.
    ASSERT_TRUE(HasEscapedBytes(name));
    EXPECT_EQ(AllProperties(TCEVersionInfo(name)), FullProperties());
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_TRUE(NativeDeleteFile(name));
}

TEST(CEVersionInfo, DetectsPeByContentNotByExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("control.ocx"));
    // The content is that of the full fixture under an .ocx name, so the result must be the same
    // as for the .dll.
    ASSERT_TRUE(WriteFile(file, ReadFile(Fixture("version-full.dll"))));
    EXPECT_EQ(AllProperties(TCEVersionInfo(file)), FullProperties());
}

// --- File version split ----------------------------------------------------

struct TSplitCase
{
    // Input and expected parts are UTF-8 text; an empty string means that the part must come out
    // empty.
    const char *Text;
    const char *Major, *Minor, *Release, *Build;
};

TEST(CEVersionInfo, SplitFileVersion)
{
    // The separator is chosen once for the whole text: "1.2,3" contains a dot, so the comma is
    // ordinary text and minor is "2,3". At most three cuts are made, so "1.2.3.4.5" leaves "4.5"
    // as build. Text without a separator, such as "7", fills no part at all, not even major. An
    // empty part between two separators keeps its place: "1..3" gives "1", "", "3".
    const TSplitCase cases[] = {
        {"1.2.3.4", "1", "2", "3", "4"},
        {"5.6", "5", "6", "", ""},
        {"7", "", "", "", ""},
        {"", "", "", "", ""},
        {"1, 2, 3, 4", "1", " 2", " 3", " 4"},
        {"1.2,3", "1", "2,3", "", ""}, // "." wins over ","
        {"1.2.3", "1", "2", "3", ""},
        {"1.2.3.4.5", "1", "2", "3", "4.5"}, // the rest after the third separator
        {"10,20", "10", "20", "", ""},
        {"1.", "1", "", "", ""},
        {".", "", "", "", ""},
        {"1..3", "1", "", "3", ""},
        {"6.1.7601.17514 (win7sp1_rtm.101119-1850)", "6", "1", "7601", "17514 (win7sp1_rtm.101119-1850)"},
    };
    for (const TSplitCase &c : cases) {
        // Start from garbage: every part is written, also the empty ones.
        QString major = "x", minor = "x", release = "x", build = "x";
        TCEVersionInfo::SplitFileVersion(QString::fromUtf8(c.Text), major, minor, release, build);
        EXPECT_EQ(major, QString::fromUtf8(c.Major)) << c.Text;
        EXPECT_EQ(minor, QString::fromUtf8(c.Minor)) << c.Text;
        EXPECT_EQ(release, QString::fromUtf8(c.Release)) << c.Text;
        EXPECT_EQ(build, QString::fromUtf8(c.Build)) << c.Text;
    }
}

// --- The program's own executable -------------------------------------------

// The running process's executable (here: this test program, which is built
// with the same library) answers the build's name and version; any other ELF
// file has no version information.
QStringList ExpectedOwnVersionParts()
{
    // Pads a short version with zeros, so "2.5" would become 2, 5, 0, 0. At least four entries are
    // then present, and callers can index 0 to 3 without a check.
    QStringList parts = QStringLiteral(TROVE_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts;
}

// Checks all sixteen properties: six strings with content, the four version parts, and six strings
// that must stay empty.
void ExpectOwnExecutable(const TCEVersionInfo &v)
{
    const QStringList parts = ExpectedOwnVersionParts();
    EXPECT_EQ(v.ProductName(), QStringLiteral("Trovelander"));
    EXPECT_EQ(v.FileDescription(), QStringLiteral("Trovelander file manager"));
    EXPECT_EQ(v.Internalname(), QStringLiteral("trovelander"));
    EXPECT_EQ(v.OriginalFilename(), QStringLiteral("trovelander"));
    // The joined text contains the padding zeros, so a shorter build version is still expected
    // with four numbers here and in ProductVersion.
    EXPECT_EQ(v.FileVersion(), parts.join(QLatin1Char('.')));
    EXPECT_EQ(v.ProductVersion(), parts.join(QLatin1Char('.')));
    EXPECT_EQ(v.MajorVersion(), parts[0]);
    EXPECT_EQ(v.MinorVersion(), parts[1]);
    EXPECT_EQ(v.Release(), parts[2]);
    EXPECT_EQ(v.Build(), parts[3]);
    EXPECT_TRUE(v.CompanyName().isEmpty());
    EXPECT_TRUE(v.LegalCopyright().isEmpty());
    EXPECT_TRUE(v.LegalTradeMarks().isEmpty());
    EXPECT_TRUE(v.Comments().isEmpty());
    EXPECT_TRUE(v.PrivateBuild().isEmpty());
    EXPECT_TRUE(v.SpecialBuild().isEmpty());
}

TEST(CEVersionInfo, OwnExecutableAnswersTheBuildVersion)
{
    ExpectOwnExecutable(TCEVersionInfo(QCoreApplication::applicationFilePath()));
}

TEST(CEVersionInfo, OwnExecutableThroughSymlinkAndHardLink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString self = QCoreApplication::applicationFilePath();
    const QString link = dir.filePath(QStringLiteral("link-to-self"));
    // applicationFilePath() is absolute, so the link resolves although it lies in another folder.
    ASSERT_EQ(::symlink(ToNativePath(self).constData(), ToNativePath(link).constData()), 0);
    ExpectOwnExecutable(TCEVersionInfo(link));

    // A hard link is the same file; it may fail across file systems.
    const QString hard = dir.filePath(QStringLiteral("hard-link-to-self"));
    // link() fails when the temporary folder is on another file system than the build; this part
    // is then left out without failing the test.
    if (::link(ToNativePath(self).constData(), ToNativePath(hard).constData()) == 0)
        ExpectOwnExecutable(TCEVersionInfo(hard));
}

TEST(CEVersionInfo, OtherElfFilesHaveNoVersion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A byte-for-byte copy of this program is another file.
    const QString copy = dir.filePath(QStringLiteral("copy-of-self"));
    // The copy has the same content but is a different file, so the own executable must be
    // recognised by file identity and not by its bytes.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(copy)));
    // Even for the running program there is no PE resource; its version is supplied by another
    // path than ReadPEVersionResource.
    EXPECT_TRUE(ReadPEVersionResource(QCoreApplication::applicationFilePath()).isEmpty());

    // The product executable, seen from another process, is just an ELF file.
    const QString product = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    // The product may not have been built when this test runs, so its absence is not a failure.
    if (QFile::exists(product)) {
        EXPECT_TRUE(AllEmpty(TCEVersionInfo(product)));
    }
}

// --- Files that are not PE files ----------------------------------------------

TEST(CEVersionInfo, NonPeFilesGiveEmptyProperties)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("readme.txt"));
    // The text holds the word FileVersion and a number on purpose: a reader that merely searched
    // for strings would report a version here.
    ASSERT_TRUE(WriteFile(text, "Just some text.\nFileVersion 1.2.3.4\n"));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(text)));

    const QString empty = dir.filePath(QStringLiteral("empty.exe"));
    ASSERT_TRUE(WriteFile(empty, QByteArray()));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(empty)));

    const QString mzOnly = dir.filePath(QStringLiteral("mz.exe"));
    // Two bytes carry the right magic, but the file ends long before offset 0x3C, where the
    // position of the PE header would be read.
    ASSERT_TRUE(WriteFile(mzOnly, "MZ"));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(mzOnly)));

    EXPECT_TRUE(AllEmpty(TCEVersionInfo(dir.filePath(QStringLiteral("missing.dll")))));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(QString())));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(dir.path()))); // a folder
    EXPECT_TRUE(ReadPEVersionResource(dir.filePath(QStringLiteral("missing.dll"))).isEmpty());
}

TEST(CEVersionInfo, SpecialFilesAreNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening a FIFO for reading would wait for a writer; a device never ends.
    const QString fifo = dir.filePath(QStringLiteral("pipe.exe"));
    // Nothing opens the pipe for writing, so a plain blocking open for reading would wait here for
    // good.
    ASSERT_EQ(::mkfifo(ToNativePath(fifo).constData(), 0600), 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(fifo)));
    EXPECT_TRUE(AllEmpty(TCEVersionInfo(QStringLiteral("/dev/zero"))));
    // The bound is wide for a slow machine; it catches a reader that does return, but only after
    // pulling a lot of data from the device.
    EXPECT_LT(timer.elapsed(), 5000);
}

// --- Broken and hostile PE files ------------------------------------------------

// Where the interesting fields of a fixture are. The fixture is ours, so this
// walk trusts it.
struct TPeLayout
{
    // These are byte offsets from the start of the file, not RVAs, so the damage tests can write
    // to them directly.
    qsizetype PeOffset = 0, OptOffset = 0, ResourceDirEntry = 0, SectionTable = 0;
    int NumberOfSections = 0;
    qsizetype ResourceRoot = 0; // file offset of the root resource directory
    qsizetype DataEntry = 0;    // file offset of the version's data entry
    qsizetype Block = 0;        // file offset of the version block
    qsizetype BlockSize = 0;

    // Walks from the DOS header through the PE headers to the section table, then down the
    // resource tree to the version block. The file bytes are needed only during construction;
    // afterwards the offsets fit every copy of the same size and layout.
    explicit TPeLayout(const QByteArray &f)
    {
        // The offset is not checked against the size of the file, so this walk may be used on an
        // intact fixture only, not on a damaged copy.
        auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(f.constData() + at); };
        auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(f.constData() + at); };
        // The 32-bit value at 0x3C of the DOS header gives the position of the "PE" signature.
        PeOffset = u32(0x3C);
        // The signature takes 4 bytes and the COFF file header 20, so the optional header starts
        // 24 bytes on.
        OptOffset = PeOffset + 24;
        NumberOfSections = u16(PeOffset + 6);
        // The magic is 0x20b for PE32+ and 0x10b for PE32. It decides where the data directories
        // begin.
        const bool pe32plus = u16(OptOffset) == 0x20b;
        // The directories start at 112 in PE32+ and at 96 in PE32. Each takes 8 bytes and the
        // resource directory has index 2, so in PE32+ its entry lies at 112 + 16 = 128.
        ResourceDirEntry = OptOffset + (pe32plus ? 112 : 96) + 2 * 8;
        // The section table follows the optional header, whose size is stored at offset 20 from
        // the signature. Using the stored size avoids assuming a fixed number of directories.
        SectionTable = OptOffset + u16(PeOffset + 20);
        // Maps an RVA to a file offset through the section that holds it. In a 40-byte section
        // header, +12 is the virtual address, +16 the raw size and +20 the raw data pointer. With
        // a section at RVA 0x3000 and raw data at 0x800, RVA 0x3010 becomes 0x810.
        auto toFile = [&](quint32 rva) -> qsizetype {
            for (int i = 0; i < NumberOfSections; ++i) {
                const qsizetype s = SectionTable + i * 40;
                // The range uses the raw size and not the virtual size, so a hit has bytes in the
                // file behind it.
                if (rva >= u32(s + 12) && rva < u32(s + 12) + u32(s + 16))
                    return u32(s + 20) + (rva - u32(s + 12));
            }
            // No section covers the address. For the version block this shows up as Block being
            // -1, which FixtureLayoutIsWhatTheDamageTestsExpect rejects.
            return -1;
        };
        const quint32 resRva = u32(ResourceDirEntry);
        ResourceRoot = toFile(resRva);
        // Type 16 is the last id entry at the root; then first name, first language.
        const int rootCount = u16(ResourceRoot + 12) + u16(ResourceRoot + 14);
        // A directory has a 16-byte header, with the counts of named and id entries at +12 and
        // +14, followed by 8-byte entries of id and offset. The high bit of the offset marks a
        // subdirectory and is masked off; the rest counts from the resource root, not from the
        // current directory.
        qsizetype dir = -1;
        for (int i = 0; i < rootCount; ++i)
            if (u32(ResourceRoot + 16 + i * 8) == 16)
                dir = ResourceRoot + (u32(ResourceRoot + 16 + i * 8 + 4) & 0x7fffffff);
        const qsizetype lang = ResourceRoot + (u32(dir + 16 + 4) & 0x7fffffff);
        // At the language level the entry points to a data entry, so the high bit is clear and no
        // mask is needed. The offset still counts from the resource root.
        DataEntry = ResourceRoot + u32(lang + 16 + 4);
        // Unlike the offsets inside the tree, the data entry stores an RVA, so it must go through
        // the section table again. The size follows it at +4.
        Block = toFile(u32(DataEntry));
        BlockSize = u32(DataEntry + 4);
    }
};

// Overwrites two bytes in place, low byte first. The caller must make sure that at + 2 is within
// the array. data() detaches a shared array, so writing to a copy leaves the original fixture
// bytes alone.
void Put16(QByteArray &f, qsizetype at, quint16 v)
{
    qToLittleEndian(v, f.data() + at);
}

void Put32(QByteArray &f, qsizetype at, quint32 v)
{
    qToLittleEndian(v, f.data() + at);
}

// A broken file either gives nothing or, when the damage is in a part the
// reader does not use, the full result; never something in between.
void ExpectEmptyOrFull(const TCEVersionInfo &v, const std::string &what)
{
    // An empty result passes silently. As soon as one property has content, all sixteen must match
    // the intact fixture.
    if (!AllEmpty(v)) {
        EXPECT_EQ(AllProperties(v), FullProperties()) << what;
    }
}

TEST(CEVersionInfo, FixtureLayoutIsWhatTheDamageTestsExpect)
{
    const QByteArray full = ReadFile(Fixture("version-full.dll"));
    const TPeLayout l(full);
    // The offset is -1 when the walk finds no section for the block; the damage tests would then
    // write to wrong places.
    ASSERT_GT(l.Block, 0);
    // The hand-written walk and the reader must find the same bytes. Without this, a damage test
    // could hit an unrelated part of the file and prove nothing.
    EXPECT_EQ(full.mid(l.Block, l.BlockSize), ReadPEVersionResource(Fixture("version-full.dll")));
}

TEST(CEVersionInfo, TruncatedFilesGiveEmptyProperties)
{
    const QByteArray full = ReadFile(Fixture("version-full.dll"));
    const TPeLayout l(full);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("cut.dll"));
    // Tries every length from an empty file up to one byte short of the whole.
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        ASSERT_TRUE(WriteFile(file, full.left(cut)));
        const TCEVersionInfo v(file);
        // left(cut) keeps the bytes before cut. For a block at 0x800 of size 0x300, a cut at 0xAFF
        // loses its last byte and must give nothing, while 0xB00 keeps the block whole. Beyond
        // that point only bytes behind the block are missing, so a full result is allowed too.
        if (cut < l.Block + l.BlockSize)
            EXPECT_TRUE(AllEmpty(v)) << "cut at " << cut;
        else
            ExpectEmptyOrFull(v, "cut at " + std::to_string(cut));
    }
}

TEST(CEVersionInfo, CorruptedOffsetsGiveEmptyProperties)
{
    const QByteArray full = ReadFile(Fixture("version-full.dll"));
    const TPeLayout l(full);
    struct TDamage
    {
        // Names the case in failure messages, since all cases share one loop.
        const char *What;
        // Changes bytes in place and must keep the size of the file; the loop below checks this.
        std::function<void(QByteArray &)> Apply;
        // False where the reader may ignore the damaged field or limit it to the file; the case
        // then accepts an empty or a complete result.
        bool MustBeEmpty;
    };
    const quint32 size = quint32(full.size());
    // The offsets suit a PE32+ fixture: the directory count is at +108 there, right before the
    // directories at +112, but at +92 in PE32. A count of two covers the indexes 0 and 1 only, so
    // the resource directory at index 2 does not exist. An e_lfanew of size - 4 leaves room for a
    // signature but none for the headers behind it.
    const TDamage damages[] = {
        {"e_lfanew past the end", [&](QByteArray &f) { Put32(f, 0x3C, size + 100); }, true},
        {"e_lfanew at the very end", [&](QByteArray &f) { Put32(f, 0x3C, size - 4); }, true},
        {"e_lfanew huge", [](QByteArray &f) { Put32(f, 0x3C, 0xFFFFFFFFu); }, true},
        {"no PE signature", [&](QByteArray &f) { f[l.PeOffset + 1] = 'X'; }, true},
        {"unknown optional header", [&](QByteArray &f) { Put16(f, l.OptOffset, 0x10c); }, true},
        {"optional header too small", [&](QByteArray &f) { Put16(f, l.PeOffset + 20, 16); }, true},
        {"optional header huge", [&](QByteArray &f) { Put16(f, l.PeOffset + 20, 0xFFFF); }, true},
        {"two data directories", [&](QByteArray &f) { Put32(f, l.OptOffset + 108, 2); }, true},
        {"data directory count huge", [&](QByteArray &f) { Put32(f, l.OptOffset + 108, 0xFFFFFFFFu); }, false},
        {"resource RVA huge", [&](QByteArray &f) { Put32(f, l.ResourceDirEntry, 0xFFFFFFF0u); }, true},
        {"resource RVA zero", [&](QByteArray &f) { Put32(f, l.ResourceDirEntry, 0); }, true},
        {"resource RVA in the headers", [&](QByteArray &f) { Put32(f, l.ResourceDirEntry, 0x10); }, true},
        {"no sections", [&](QByteArray &f) { Put16(f, l.PeOffset + 6, 0); }, true},
        {"sections 65535", [&](QByteArray &f) { Put16(f, l.PeOffset + 6, 0xFFFF); }, true},
        {"raw data pointers huge",
         [&](QByteArray &f) {
             // All sections are damaged, so the case does not depend on which one holds the
             // resources.
             for (int i = 0; i < l.NumberOfSections; ++i)
                 Put32(f, l.SectionTable + i * 40 + 20, 0xFFFFFF00u);
         },
         true},
        {"raw data sizes huge",
         [&](QByteArray &f) {
             // Only the size is wrong here; address and file position still lead to the block, so
             // a full result is acceptable.
             for (int i = 0; i < l.NumberOfSections; ++i)
                 Put32(f, l.SectionTable + i * 40 + 16, 0xFFFFFFFFu);
         },
         false},
        {"virtual addresses huge",
         [&](QByteArray &f) {
             // Near the top of the range, address plus size overflows 32 bits: 0xFFFFFFF0 + 0x10
             // is 0. A range check must not match the resource RVA because of that wrap.
             for (int i = 0; i < l.NumberOfSections; ++i)
                 Put32(f, l.SectionTable + i * 40 + 12, 0xFFFFFFF0u);
         },
         true},
        {"root entry counts huge",
         [&](QByteArray &f) {
             // Both counts together make 131070 entries, more than 16 bits hold and about 1 MB of
             // directory at 8 bytes each.
             Put16(f, l.ResourceRoot + 12, 0xFFFF);
             Put16(f, l.ResourceRoot + 14, 0xFFFF);
         },
         true},
        {"root entry points to itself",
         [&](QByteArray &f) {
             // Every level then reads the root again: no version leaf is ever reached.
             const int count = qFromLittleEndian<quint16>(f.constData() + l.ResourceRoot + 14);
             // The high bit says subdirectory and the other 31 bits are the offset, here 0, which
             // is the root itself.
             for (int i = 0; i < count; ++i)
                 Put32(f, l.ResourceRoot + 16 + i * 8 + 4, 0x80000000u);
         },
         true},
        {"subdirectory offset huge",
         [&](QByteArray &f) {
             const int count = qFromLittleEndian<quint16>(f.constData() + l.ResourceRoot + 14);
             // Without the subdirectory bit this is the offset 0x7FFFFFFF, about 2 GB behind the
             // resource root.
             for (int i = 0; i < count; ++i)
                 Put32(f, l.ResourceRoot + 16 + i * 8 + 4, 0xFFFFFFFFu);
         },
         true},
        {"data entry RVA huge", [&](QByteArray &f) { Put32(f, l.DataEntry, 0xFFFFFFFFu); }, true},
        {"data entry size huge", [&](QByteArray &f) { Put32(f, l.DataEntry + 4, 0xFFFFFFFFu); }, true},
        {"data entry size 64 MB", [&](QByteArray &f) { Put32(f, l.DataEntry + 4, 64u << 20); }, true},
        {"data entry size tiny", [&](QByteArray &f) { Put32(f, l.DataEntry + 4, 5); }, true},
        {"block root length zero", [&](QByteArray &f) { Put16(f, l.Block, 0); }, true},
        {"block root length 0xFFFF", [&](QByteArray &f) { Put16(f, l.Block, 0xFFFF); }, false},
        {"block root key unterminated",
         [&](QByteArray &f) {
             // Starts behind the three 16-bit header words, so lengths and type stay valid. Each
             // 16-bit unit becomes 0x4141, and the search for the end of the key finds no NUL in
             // the whole block.
             for (qsizetype at = l.Block + 6; at < l.Block + l.BlockSize; ++at)
                 f[at] = 'A';
         },
         true},
        {"block children zeroed",
         [&](QByteArray &f) {
             // 0x5C is where the children start: 6 bytes of header and 32 for "VS_VERSION_INFO"
             // with its NUL make 38, padded to 40, plus the 52-byte fixed value gives 92. The root
             // stays intact, and its first child has length zero.
             for (qsizetype at = l.Block + 0x5C; at < l.Block + l.BlockSize; ++at)
                 f[at] = 0;
         },
         true},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("damaged.dll"));
    for (const TDamage &d : damages) {
        // Each case starts again from the intact bytes, so damage does not add up from one case to
        // the next.
        QByteArray f = full;
        d.Apply(f);
        ASSERT_EQ(f.size(), full.size()) << d.What;
        ASSERT_TRUE(WriteFile(file, f));
        const TCEVersionInfo v(file);
        if (d.MustBeEmpty) {
            EXPECT_TRUE(AllEmpty(v)) << d.What;
        } else {
            ExpectEmptyOrFull(v, d.What);
        }
        // Also checked where the properties must be empty, because the reader could still have
        // returned a huge buffer. The case that claims 64 MB must stay under this limit of 4 MB as
        // well.
        EXPECT_LE(ReadPEVersionResource(file).size(), 4 << 20) << d.What;
    }
}

// Random damage to the headers, the resource tree and the version block.
// Damage inside a string may change that string, so there is nothing to
// check but that the reader comes back (run it under the address sanitizer
// build too: `make test-asan`).
TEST(CEVersionInfo, RandomDamageIsSurvived)
{
    const QByteArray full = ReadFile(Fixture("version-full.dll"));
    const TPeLayout l(full);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("fuzzed.dll"));
    // The seed is fixed and the standard defines the output of mt19937, so a failing round comes
    // back on each run.
    std::mt19937 rng(20240611);
    // Each pair is a start and a length. The second runs from the resource root up to the block,
    // so it relies on the block lying behind the tree. A length of zero would make the modulo
    // below divide by zero.
    const qsizetype regions[][2] = {{0, 0x200}, {l.ResourceRoot, l.Block - l.ResourceRoot}, {l.Block, l.BlockSize}};
    for (int round = 0; round < 1500; ++round) {
        QByteArray f = full;
        // One to six changes, so single faults and combinations of them both occur.
        const int changes = 1 + int(rng() % 6);
        for (int c = 0; c < changes; ++c) {
            const auto &r = regions[rng() % 3];
            const qsizetype at = r[0] + qsizetype(rng() % quint32(r[1]));
            // Besides random values, 0xFF and 0 are written often, since they push lengths, counts
            // and offsets to their extremes.
            switch (rng() % 3) {
            case 0:
                f[at] = char(rng());
                break;
            case 1:
                f[at] = char(0xFF);
                break;
            default:
                f[at] = 0;
                break;
            }
        }
        ASSERT_TRUE(WriteFile(file, f));
        const TCEVersionInfo v(file);
        (void)v; // any result is fine, as long as it comes back
    }
}

// --- The block walker on hand-made blocks ------------------------------------------

// Builds a version-block node: header, key, padding, value, padding, children.
struct TNode
{
    // Type is 1 for text and 0 for binary data, and it also decides the unit in which the value
    // length is counted.
    QString Key;
    quint16 Type = 1;
    QByteArray Value;
    // Setting this lets a test state a length that does not match the value.
    int ValueLength = -1; // -1: computed from Value
    QList<TNode> Children;

    // Builds the node recursively, children included. For key "A" and text "bytes", header, letter
    // and NUL take 10 bytes, padded to 12; the 12 bytes of text make the node 24 long, with a
    // value length of 6.
    QByteArray Bytes() const
    {
        // The header is reserved first and filled in last, because the total length is known only
        // after the children are in place.
        QByteArray b(6, '\0');
        for (QChar ch : Key)
            b.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
        b.append(2, '\0');
        // Padding counts from the start of this node. It also fits in the finished block, because
        // a parent places each child at a multiple of four.
        while (b.size() % 4)
            b.append('\0');
        b.append(Value);
        for (const TNode &child : Children) {
            // This padding belongs to the parent: it counts in the parent's length but not in that
            // of the child before it.
            while (b.size() % 4)
                b.append('\0');
            b.append(child.Bytes());
        }
        // The length covers the header, key, value and all children. It is a 16-bit field, so a
        // test tree must stay below 64 KB.
        Put16(b, 0, quint16(b.size()));
        // Text is counted in 16-bit units and binary data in bytes, so "Acme" with its NUL counts
        // 5 for 10 bytes.
        const int vl = ValueLength >= 0 ? ValueLength : (Type ? int(Value.size() / 2) : int(Value.size()));
        Put16(b, 2, quint16(vl));
        Put16(b, 4, Type);
        return b;
    }
};

// Writes the UTF-16 units low byte first and ends with a two-byte NUL. A character beyond the BMP
// comes out as its two surrogates.
QByteArray Utf16z(const QString &s)
{
    QByteArray b;
    for (QChar ch : s)
        b.append(char(ch.unicode() & 0xFF)).append(char(ch.unicode() >> 8));
    return b.append(2, '\0');
}

TNode StringNode(const QString &key, const QString &text)
{
    return TNode{key, 1, Utf16z(text), -1, {}};
}

// A small valid block with a string table and a translation table. StringFileInfo comes before
// VarFileInfo on purpose of use: MalformedBlocksFailCleanly damages the first child and then asks
// for the second, which can be reached only past the damage.
QByteArray SampleBlock()
{
    TNode strings{QStringLiteral("040904b0"),
                  1,
                  {},
                  0,
                  {StringNode(QStringLiteral("CompanyName"), QStringLiteral("Acme")),
                   StringNode(QStringLiteral("FileVersion"), QStringLiteral("3.1"))}};
    TNode sfi{QStringLiteral("StringFileInfo"), 1, {}, 0, {strings}};
    // The table holds language 0x0409 and code page 0x04b0 as two little-endian words. Written as
    // hex digits they give "040904b0", the key of the string table above.
    QByteArray translation(4, '\0');
    Put16(translation, 0, 0x0409);
    Put16(translation, 2, 0x04b0);
    TNode vfi{QStringLiteral("VarFileInfo"), 1, {}, 0, {TNode{QStringLiteral("Translation"), 0, translation, -1, {}}}};
    // The root value is binary and 52 bytes long, the size of VS_FIXEDFILEINFO. The repeated 0x11
    // makes it easy to compare after a query.
    TNode root{QStringLiteral("VS_VERSION_INFO"), 0, QByteArray(52, '\x11'), -1, {sfi, vfi}};
    return root.Bytes();
}

// Decodes the value as UTF-16 whatever isText says, and passes on whether the path was found if ok
// is given. Nothing is trimmed, so a NUL left in the value would make the comparisons in the tests
// fail.
QString QueryText(const QByteArray &block, const QString &path, bool *ok = nullptr)
{
    QByteArray value;
    bool isText = false;
    const bool found = VersionBlockQueryValue(block, path, value, isText);
    if (ok)
        *ok = found;
    QString s;
    for (qsizetype i = 0; i + 1 < value.size(); i += 2)
        s.append(QChar(qFromLittleEndian<quint16>(value.constData() + i)));
    return s;
}

TEST(CEVersionBlock, QueriesLikeVerQueryValue)
{
    const QByteArray block = SampleBlock();
    QByteArray value;
    // Starts with the opposite of the expected answer, so the check shows that the query really
    // set it.
    bool isText = true;
    ASSERT_TRUE(VersionBlockQueryValue(block, QStringLiteral("\\"), value, isText));
    EXPECT_FALSE(isText);
    EXPECT_EQ(value, QByteArray(52, '\x11'));

    ASSERT_TRUE(VersionBlockQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), value, isText));
    EXPECT_FALSE(isText);
    EXPECT_EQ(value, QByteArray("\x09\x04\xb0\x04", 4));

    EXPECT_EQ(QueryText(block, QStringLiteral("\\StringFileInfo\\040904b0\\CompanyName")), QStringLiteral("Acme"));
    // Keys compare without regard to case; repeated separators are skipped.
    EXPECT_EQ(QueryText(block, QStringLiteral("\\stringfileinfo\\040904B0\\COMPANYNAME")), QStringLiteral("Acme"));
    // A separator at the end of the path is skipped like the doubled ones.
    EXPECT_EQ(QueryText(block, QStringLiteral("\\\\StringFileInfo\\040904b0\\\\FileVersion\\")), QStringLiteral("3.1"));

    bool ok = true;
    // Three ways to miss: an unknown string in a table that exists, an unknown table, and a path
    // that goes on below a string without children.
    QueryText(block, QStringLiteral("\\StringFileInfo\\040904b0\\ProductName"), &ok);
    EXPECT_FALSE(ok);
    QueryText(block, QStringLiteral("\\StringFileInfo\\040704b0\\CompanyName"), &ok);
    EXPECT_FALSE(ok);
    QueryText(block, QStringLiteral("\\StringFileInfo\\040904b0\\CompanyName\\Deeper"), &ok);
    EXPECT_FALSE(ok);
}

TEST(CEVersionBlock, TextLengthInBytesOrWithoutNul)
{
    // Some resource compilers count bytes instead of characters, or leave the
    // NUL out; the text ends at the first NUL or the end of its node.
    TNode bytes = StringNode(QStringLiteral("A"), QStringLiteral("bytes"));
    // "bytes" and its NUL are 6 units, so 12 is the count in bytes. Taken as units it would mean
    // 24 bytes, twice what the value has.
    bytes.ValueLength = 12;
    // The length 10 must be given, because the literal would otherwise end at its first zero byte.
    // The five letters fill the value, so the text can end only at the end of the node.
    TNode noNul{QStringLiteral("B"), 1, QByteArray("n\0o\0n\0u\0l\0", 10), 5, {}};
    TNode root{QStringLiteral("R"), 0, {}, 0, {bytes, noNul}};
    const QByteArray block = root.Bytes();
    // A path without a leading backslash also starts at the root.
    EXPECT_EQ(QueryText(block, QStringLiteral("A")), QStringLiteral("bytes"));
    EXPECT_EQ(QueryText(block, QStringLiteral("B")), QStringLiteral("nonul"));
}

TEST(CEVersionBlock, MalformedBlocksFailCleanly)
{
    QByteArray value;
    bool isText = false;
    EXPECT_FALSE(VersionBlockQueryValue(QByteArray(), QStringLiteral("\\"), value, isText));
    // Five bytes are one short of the three 16-bit words of a node header.
    EXPECT_FALSE(VersionBlockQueryValue(QByteArray(5, '\0'), QStringLiteral("\\"), value, isText));

    // A child of length zero must not stall the walk.
    QByteArray zeroChild = SampleBlock();
    // The search finds the key, which lies 6 bytes behind the start of its node. If the key were
    // not found, the result would be negative and the check below would stop the test.
    const qsizetype sfi = zeroChild.indexOf(Utf16z(QStringLiteral("StringFileInfo"))) - 6;
    ASSERT_GT(sfi, 0);
    // A walk moves on by the length of each child, so zero would leave it on the same child.
    // VarFileInfo behind it is intact, but the query has to give up before reaching it.
    Put16(zeroChild, sfi, 0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(VersionBlockQueryValue(zeroChild, QStringLiteral("\\VarFileInfo\\Translation"), value, isText));
    EXPECT_LT(timer.elapsed(), 1000);

    // Lengths beyond the parent are cut to the parent.
    QByteArray tooLong = SampleBlock();
    // The block is built the same way each time, so the offset found in the other copy is valid
    // here too.
    Put16(tooLong, sfi, 0xFFFF);
    EXPECT_EQ(QueryText(tooLong, QStringLiteral("\\StringFileInfo\\040904b0\\CompanyName")), QStringLiteral("Acme"));

    // A binary value longer than its node is not handed out.
    TNode root{QStringLiteral("R"), 0, {}, 0, {TNode{QStringLiteral("Bin"), 0, QByteArray(4, 'x'), 400, {}}}};
    EXPECT_FALSE(VersionBlockQueryValue(root.Bytes(), QStringLiteral("Bin"), value, isText));

    // A key without its NUL.
    QByteArray unterminated = TNode{QStringLiteral("ABCD"), 0, {}, 0, {}}.Bytes();
    // The node is 6 + 8 + 2 = 16 bytes long and needs no padding, so 12 bytes remain: the header
    // and "ABC".
    unterminated.chop(4); // drops the last letter and the NUL
    // The stated length is brought in line with the shorter block, which leaves the missing NUL as
    // the only fault.
    Put16(unterminated, 0, quint16(unterminated.size()));
    EXPECT_FALSE(VersionBlockQueryValue(unterminated, QStringLiteral("\\"), value, isText));

    // Random bytes and random damage: no crash, no hang.
    std::mt19937 rng(7);
    const QByteArray sample = SampleBlock();
    // The paths cover a binary value, a text value and the root itself.
    const QString paths[] = {QStringLiteral("\\VarFileInfo\\Translation"),
                             QStringLiteral("\\StringFileInfo\\040904b0\\CompanyName"), QStringLiteral("\\")};
    for (int round = 0; round < 20000; ++round) {
        QByteArray b = sample;
        // Odd rounds damage a valid block, which gets deep into the walk; even rounds use random
        // bytes, which mostly test the first header.
        if (round % 2) {
            // Makes one to four changes. The limit is drawn again on each pass, so changing this
            // condition also changes all random data that follows.
            for (int c = 0; c < 1 + int(rng() % 4); ++c)
                b[rng() % quint32(b.size())] = char(rng());
        } else {
            // Sizes run from 0 to 299, so empty blocks and blocks shorter than a header occur as
            // well.
            b.resize(qsizetype(rng() % 300));
            // About three of four bytes are between 0 and 7, which makes small lengths, types and
            // NULs common; the others can have any value.
            for (char &ch : b)
                ch = char(rng() % 4 ? rng() % 8 : rng());
        }
        for (const QString &p : paths)
            VersionBlockQueryValue(b, p, value, isText);
    }
}

} // namespace
