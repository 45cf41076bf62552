/*
 * Checks the file and folder helper routines against fixed tables, real temporary trees and
 * outside programs such as find and cmp. The pure text routines for sizes, dates, attributes,
 * paths and rename masks are driven by input and expected output. The rest work on files that the
 * tests create in temporary folders, several with names that are not valid UTF-8, since paths must
 * survive the trip to QString and back byte for byte. Locale, environment and home folder are
 * process-wide, so scope objects change them and put them back when a test ends.
 */
#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLTrash.h"
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The formatting routines read Qt's default locale, which is global. This keeps the old one and
// restores it on leaving the block, also when an assertion returns early.
class LocaleScope
{
public:
    explicit LocaleScope(const QLocale &l) : FOld(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(FOld); }

private:
    QLocale FOld;
};

// ---------------------------------------------------------------------------
// Sizes

TEST(FormattedSize, TableInEnglishAndGermanNumberFormat)
{
    const double pb = 1152921504606846976.0; // 2^60 = 1024 PB
    // The unit is chosen before rounding: 1048575 is one byte short of 1 MB, so it stays in KB and
    // 1023.999 rounds to 1,024. One decimal is kept at most and a zero decimal is dropped: 0.25 TB
    // gives 0.3, while 0.01 TB gives plain 0.
    struct TCase
    {
        double Size;
        TSizeFormat Format;
        const char *English;
        const char *German;
    } cases[] = {
        {0, sfDynamic, "0 B", "0 B"},
        {1023, sfDynamic, "1,023 B", "1.023 B"},
        {1024, sfDynamic, "1 KB", "1 KB"},
        {1536, sfDynamic, "1.5 KB", "1,5 KB"},
        {1048575, sfDynamic, "1,024 KB", "1.024 KB"},
        {pb / 1024, sfDynamic, "1 PB", "1 PB"},
        {pb, sfDynamic, "1,024 PB", "1.024 PB"}, // past the last unit it stays in PB
        {512, sfKilo, "0.5 KB", "0,5 KB"},
        {1023, sfByte, "1,023 B", "1.023 B"},
        {1572864, sfMega, "1.5 MB", "1,5 MB"},
        {3.0 * 1073741824.0, sfGiga, "3 GB", "3 GB"},
        {1099511627776.0 / 4, sfTera, "0.3 TB", "0,3 TB"},
        {1099511627776.0 / 100, sfTera, "0 TB", "0 TB"},
    };
    {
        // Both locales run through the same table: only the separators may differ, the unit names
        // do not come from the locale.
        LocaleScope l(QLocale(QLocale::English, QLocale::UnitedStates));
        for (const TCase &c : cases)
            EXPECT_EQ(GetFormattedSize(c.Size, c.Format), QString::fromLatin1(c.English)) << c.English;
    }
    {
        LocaleScope l(QLocale(QLocale::German, QLocale::Germany));
        for (const TCase &c : cases)
            EXPECT_EQ(GetFormattedSize(c.Size, c.Format), QString::fromLatin1(c.German)) << c.German;
    }
    {
        // Even the C locale groups thousands, as the pattern asks.
        LocaleScope l(QLocale::c());
        EXPECT_EQ(GetFormattedSize(1023, sfDynamic), QStringLiteral("1,023 B"));
    }
}

TEST(FormattedSize, UnitNamesFollowTheLanguage)
{
    QTemporaryDir lang;
    // The file name says nothing about the language; the LanguageID line is what agrees with the
    // number passed to TLSetLanguage.
    ASSERT_TRUE(WriteFile(lang.path() + QStringLiteral("/x.lng"), "[Language]\nLanguageID=1036\n[Texts]\nTLUnitKB=Ko\n"));
    ASSERT_TRUE(TLSetLanguage(1036, lang.path()));
    // The texts are loaded again after each change of language, here and after the reset, so that
    // later tests find the English ones.
    LoadFileFolderFctsTexts();
    LocaleScope l(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(GetFormattedSize(2048, sfDynamic), QStringLiteral("2 Ko"));
    // The language file has no entry for this text, so the English one remains.
    EXPECT_EQ(TLOpsTrdRename, QStringLiteral("Renaming"));
    TLResetToEnglish();
    LoadFileFolderFctsTexts();
    EXPECT_EQ(GetFormattedSize(2048, sfDynamic), QStringLiteral("2 KB"));
}

TEST(ItemSize, FoldersMissingDataAndLargeSizes)
{
    // A fresh record counts as having no data and gives -2, a folder gives -1. With the second
    // argument true, both markers become 0, so that callers can add sizes up.
    WIN32_FIND_DATAW fd;
    EXPECT_EQ(GetItemSize(fd, false), -2);
    EXPECT_EQ(GetItemSize(fd, true), 0);
    fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    EXPECT_EQ(GetItemSize(fd, false), -1);
    EXPECT_EQ(GetItemSize(fd, true), 0);
    fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    // The size is put together from two 32-bit halves: 2 * 2^32 + 5 = 8589934597, which a 32-bit
    // result could not hold.
    fd.nFileSizeHigh = 2;
    fd.nFileSizeLow = 5;
    EXPECT_EQ(GetItemSize(fd, false), 2 * 4294967296LL + 5);
}

// ---------------------------------------------------------------------------
// Column texts

TEST(Attributes, LetterOrder)
{
    EXPECT_EQ(GetAttributes(0u), QString());
    // Letters come out in a fixed order whatever the flags: 0x2 gives H, 0x20 gives A and 0x800
    // gives C.
    EXPECT_EQ(GetAttributes(0x2u | 0x20u | 0x800u), QStringLiteral("HAC"));
    EXPECT_EQ(GetAttributes(0x1u | 0x2u | 0x4u | 0x10u | 0x20u | 0x40u | 0x80u | 0x100u | 0x200u | 0x400u | 0x800u |
                            0x1000u | 0x2000u | 0x4000u | 0x80000u | 0x100000u | 0x400000u),
              QStringLiteral("RHSDAXNTPLCOIE(P)(U)(M)"));
    EXPECT_EQ(GetAttributes(0x8u | 0x8000u), QString()) << "bits without a letter";
}

TEST(TypeNames, ExtensionInBracketsAndGenericTypes)
{
    // The expected text comes from the installed MIME database, so the test does not depend on its
    // wording or language.
    const QString text = XdgMimeTypeComment(QStringLiteral("text/plain"));
    ASSERT_FALSE(text.isEmpty());
    WIN32_FIND_DATAW fd;
    fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    fd.cFileName = QStringLiteral("Notes.TXT");
    // The extension is shown in lower case whatever the name uses. This routine puts two spaces
    // after the bracket, and one leading space when there is no bracket; GetFileType below uses a
    // single space and no leading one.
    EXPECT_EQ(GetItemType(fd, true), QStringLiteral("[.txt]  ") + text);
    EXPECT_EQ(GetItemType(fd, false), u' ' + text);
    fd.cFileName = QStringLiteral(".bashrc");
    EXPECT_FALSE(GetItemType(fd, true).startsWith(u'[')) << "a hidden name has no extension";
    fd.cFileName = QStringLiteral("sub");
    fd.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    EXPECT_EQ(GetItemType(fd, true), u' ' + XdgFolderTypeName());

    // The extension may come with or without its dot and in either case.
    EXPECT_EQ(GetFileType(QStringLiteral("TXT"), 0), QStringLiteral("[.txt] ") + text);
    EXPECT_EQ(GetFileType(QStringLiteral(".txt"), 0), QStringLiteral("[.txt] ") + text);
    // A lone dot is no extension, so a generic type name without brackets is expected.
    const QString generic = GetFileType(QStringLiteral("."), 0);
    EXPECT_FALSE(generic.isEmpty());
    EXPECT_FALSE(generic.startsWith(u'['));
    EXPECT_EQ(GetFileType(QString(), FILE_ATTRIBUTE_DIRECTORY), XdgFolderTypeName());
}

TEST(DateTexts, ShortDateLongTimeAndMidnight)
{
    LocaleScope l(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const QDate d(2024, 5, 6);
    // A time of exactly midnight is left out and only the date remains. The British locale puts
    // the day first, so 6 May reads 06/05.
    EXPECT_EQ(FormatDateTimeText(QDateTime(d, QTime(0, 0))), QStringLiteral("06/05/2024"));
    EXPECT_EQ(FormatDateTimeText(QDateTime(d, QTime(7, 8, 9))), QStringLiteral("06/05/2024 07:08:09"));
    WIN32_FIND_DATAW fd;
    // A record whose write time was never set gives an empty text, not the earliest date the type
    // can hold.
    EXPECT_EQ(GetModDate(fd), QString());
    fd.ftLastWriteTime = QDateTimeToFileTime(QDateTime(d, QTime(7, 8, 9)));
    EXPECT_EQ(GetModDate(fd), QStringLiteral("06/05/2024 07:08:09"));
    // Only a time with both halves zero is invalid; one nonzero half, low or high, is enough.
    EXPECT_FALSE(ValidFileTime(FILETIME{}));
    EXPECT_TRUE(ValidFileTime(FILETIME{0, 1}));
    EXPECT_TRUE(ValidFileTime(FILETIME{1, 0}));
}

// ---------------------------------------------------------------------------
// Paths and names

TEST(PathRoutines, Normalise)
{
    // The result is worked out from the text alone. Each ".." cancels the part before it; in
    // "a/../../b" the first cancels "a" and the second has nothing left, so it stays and gives
    // "../b". Under a root there is nothing above, so "/a/../../b" gives "/b". Backslash paths
    // follow the same rule, and a pair of quotes or blanks alone gives an empty path.
    const std::pair<const char *, const char *> cases[] = {
        {"/a/./b", "/a/b"},
        {"/a/b/../c", "/a/c"},
        {"../a/b", "../a/b"},
        {"a/../../b", "../b"},
        {"./x", "x"},
        {"/../etc", "/etc"},
        {"/a/../../b", "/b"},
        {"/a/b/..", "/a"},
        {"/.", "/"},
        {"/..", "/"},
        {"no/dots/here", "no/dots/here"},
        {"name.ext", "name.ext"},
        {"\"\"", ""},
        {"   ", ""},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GetabsolutePath(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

TEST(PathRoutines, AbsoluteNamesAndEnvironment)
{
    EXPECT_TRUE(IsPathAbsolute(QStringLiteral("/x")));
    EXPECT_FALSE(IsPathAbsolute(QStringLiteral("x/y")));
    EXPECT_FALSE(IsPathAbsolute(QString()));
    EXPECT_FALSE(IsPathAbsolute(QStringLiteral("C:")));

    // Only the slash and NUL are replaced, the two characters a Unix file name cannot hold. The
    // colon, star, question mark and backslash stay. The NUL is joined in as a QChar because it
    // would end a plain literal.
    EXPECT_EQ(RemoveInvalidCharFromName(QStringLiteral("a/b") + QChar(0) + QStringLiteral("c:d*?\\"), u'_'),
              QStringLiteral("a_b_c:d*?\\"));
    EXPECT_EQ(RemoveInvalideCharsForPath(QStringLiteral("x/y")), QStringLiteral("x_y"));

    TScopedEnv env("TROVE_T", "val");
    // Three spellings are expanded: %NAME%, $NAME and ${NAME}. The braces mark where a name ends,
    // as in "${TROVE_T}y". Unknown names and unclosed forms stay as written, and blanks around the
    // whole text are trimmed.
    const std::pair<const char *, const char *> cases[] = {
        {"%TROVE_T%/x", "val/x"}, {"$TROVE_T/x", "val/x"},   {"${TROVE_T}y", "valy"},
        {"%NOPE_X_1%", "%NOPE_X_1%"}, {"$NOPE_X_1/a", "$NOPE_X_1/a"}, {"  plain  ", "plain"},
        {"100%", "100%"},         {"a$", "a$"},              {"${TROVE_T", "${TROVE_T"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExpandEnvironmentStrings(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;

    // A dot in a folder name does not start an extension.
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/a.b/c")), QString());
    // The leading dot of a hidden name does not count here; the last one does.
    EXPECT_EQ(ExtractFileExt(QStringLiteral("/x/.config.bak")), QStringLiteral(".bak"));
    EXPECT_EQ(ExtractFilePath(QStringLiteral("/x/y.txt")), QStringLiteral("/x/"));
    EXPECT_EQ(ExtractFileName(QStringLiteral("/x/y.txt")), QStringLiteral("y.txt"));
}

TEST(RenameMask, Examples)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/dst/*_old.*", "/dst/report_old.txt"},
        {"/dst/?" "?-*.bak", "/dst/re-report.bak"},
        {"/dst/?????????x", "/dst/reportx"},
        {"/dst/*.*", "/dst/report.txt"},
        {"/dst/new", "/dst/new"},
        {"/dst/*.*.gz", "/dst/report.txt.gz"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ApplyMaskToFileName(QStringLiteral("/src/report.txt"), QString::fromLatin1(c.first)),
                  QString::fromLatin1(c.second))
            << c.first;
    // With no extension in the source, "*.*" must not leave a dot at the end.
    EXPECT_EQ(ApplyMaskToFileName(QStringLiteral("/src/README"), QStringLiteral("/d/*.*")), QStringLiteral("/d/README"));
}

// ---------------------------------------------------------------------------
// Folders, temporary folders

class TempFolders : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    // Declared after Tmp, so it is destroyed first: TMPDIR gets its old value back before the
    // folder it names is removed.
    std::unique_ptr<TScopedEnv> Env;
    void SetUp() override { Env = std::make_unique<TScopedEnv>("TMPDIR", Tmp.path().toUtf8()); }
    // The folder name carries the user ID, so users who share a temporary folder do not meet in
    // the same one.
    QString Expected() const { return Tmp.path() + QStringLiteral("/TLTmp-") + QString::number(::getuid()); }
};

TEST_F(TempFolders, WorkFoldersCountUpAndArePrivate)
{
    // The two folder getters end in a slash and TLTempDir does not, which matters to callers that
    // append a name.
    EXPECT_EQ(GetTempFolder(), Tmp.path() + u'/');
    EXPECT_EQ(GetTLTempFolder(), Expected() + u'/');
    EXPECT_EQ(TLTempDir(), Expected());
    // The first call leaves Tmp0 on disk, so the second has to move on to Tmp1.
    const QString a = CreateFolderInTemp();
    const QString b = CreateFolderInTemp();
    EXPECT_EQ(a, Expected() + QStringLiteral("/Tmp0"));
    EXPECT_EQ(b, Expected() + QStringLiteral("/Tmp1"));
    struct stat st;
    ASSERT_EQ(::stat(ToNativePath(Expected()).constData(), &st), 0);
    // The mask keeps the permission bits only; 0700 means that the owner alone may list, enter or
    // write the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The file itself is created, which reserves the name, so a second call with the same prefix
    // must give another one.
    const QString f1 = GetTempFileName(a, QStringLiteral("TLO"));
    const QString f2 = GetTempFileName(a, QStringLiteral("TLO"));
    EXPECT_TRUE(f1.startsWith(a + QStringLiteral("/TLO")));
    EXPECT_TRUE(f1.endsWith(QStringLiteral(".tmp")));
    EXPECT_NE(f1, f2);
    EXPECT_TRUE(NativeFileExists(f1));
    EXPECT_TRUE(GetTempFileName(a + QStringLiteral("/missing"), QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(GetTempFileName(QString(), QStringLiteral("x")).isEmpty()) << "never a bare name in the cwd";
}

TEST_F(TempFolders, PermissiveModeIsTightened)
{
    // The umask can take bits away from the mode given to mkdir, so the chmod that follows is
    // needed to get a folder that is really open to everyone.
    ASSERT_EQ(::mkdir(ToNativePath(Expected()).constData(), 0777), 0);
    ::chmod(ToNativePath(Expected()).constData(), 0777);
    EXPECT_EQ(GetTLTempFolder(), Expected() + u'/');
    struct stat st;
    ASSERT_EQ(::stat(ToNativePath(Expected()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempFolders, ASymlinkOrForeignFolderIsRefusedWithoutFallback)
{
    QTemporaryDir elsewhere;
    // The link stands where the private folder is expected. Following it would put temporary files
    // in a place of somebody else's choosing, so the routines must answer with an empty path.
    ASSERT_TRUE(NativeCreateSymlink(elsewhere.path(), Expected()));
    EXPECT_TRUE(GetTLTempFolder().isEmpty());
    EXPECT_TRUE(CreateFolderInTemp().isEmpty());
    // The empty answer is passed straight on, as a caller might do, and must again give an empty
    // name.
    EXPECT_TRUE(GetTempFileName(GetTLTempFolder(), QStringLiteral("x")).isEmpty());
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing was created through the link";
    // Removes the link itself, not the folder behind it, since the name is needed again for the
    // second half.
    ASSERT_TRUE(NativeDeleteFile(Expected()));

    // The checks on the link have already run at this point; only the ownership part is skipped
    // for ordinary users.
    if (::getuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    // The mode is already 0700, so the foreign owner is the only reason left to refuse the folder.
    ASSERT_EQ(::mkdir(ToNativePath(Expected()).constData(), 0700), 0);
    ASSERT_EQ(::chown(ToNativePath(Expected()).constData(), 65534, 65534), 0);
    EXPECT_TRUE(GetTLTempFolder().isEmpty());
    EXPECT_TRUE(CreateFolderInTemp().isEmpty());
}

TEST_F(TempFolders, BoundedAttempts)
{
    // Every candidate taken: the routine gives up with an empty answer.
    const QString base = GetTLTempFolder();
    ASSERT_FALSE(base.isEmpty());
    // Takes the names Tmp0 to Tmp9999. A routine that went on to Tmp10000 would find it free and
    // fail this test, so a higher limit there needs a higher count here.
    for (int n = 0; n < 10000; ++n)
        ASSERT_TRUE(NativeCreateDir(base + QStringLiteral("Tmp") + QString::number(n)));
    EXPECT_TRUE(CreateFolderInTemp().isEmpty());
}

TEST(ForceDirectories, ResultsInOrder)
{
    QTemporaryDir tmp;
    const QString nested = tmp.path() + QStringLiteral("/a/b/c");
    EXPECT_EQ(TLForceDirectories(nested), cdrDone);
    // The closing slash must not make an existing folder look like a new one.
    EXPECT_EQ(TLForceDirectories(nested + u'/'), cdrAlreadyExists);
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/file"), "x"));
    EXPECT_EQ(TLForceDirectories(tmp.path() + QStringLiteral("/file")), cdrErrorFileExists);
    // Here the file sits in the middle of the path, where a folder is needed, which gives a
    // different result from a file at its end.
    EXPECT_EQ(TLForceDirectories(tmp.path() + QStringLiteral("/file/sub")), cdrErrorAccessDenied);
    EXPECT_EQ(GetFileSize(tmp.path() + QStringLiteral("/file"), false), 1);
    // The last argument chooses the answer for failure: -1 when false, 0 when true. A folder has
    // no file size and counts as a failure too.
    EXPECT_EQ(GetFileSize(tmp.path() + QStringLiteral("/none"), false), -1);
    EXPECT_EQ(GetFileSize(tmp.path() + QStringLiteral("/none"), true), 0);
    EXPECT_EQ(GetFileSize(nested, false), -1);
    EXPECT_NE(GetCompressedFileSize64(tmp.path() + QStringLiteral("/file")), kCompressedFileSizeFailed);
    EXPECT_EQ(GetCompressedFileSize64(tmp.path() + QStringLiteral("/none")), kCompressedFileSizeFailed);
}

// ---------------------------------------------------------------------------
// Listings

std::set<QByteArray> FindNames(const QString &dir, bool hidden)
{
    // A minimum depth of 1 leaves out the folder itself and a maximum of 1 keeps find from going
    // deeper, which matches a listing of one level.
    QStringList args{dir, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-maxdepth"),
                     QStringLiteral("1")};
    if (!hidden)
        args << QStringLiteral("!") << QStringLiteral("-name") << QStringLiteral(".*");
    // Names are ended by NUL because a file name may contain a line break. The doubled backslash
    // hands the escape to find, which writes the NUL itself.
    args << QStringLiteral("-printf") << QStringLiteral("%f\\0");
    const TRunResult r = Run(QStringLiteral("find"), args);
    EXPECT_EQ(r.ExitCode, 0);
    std::set<QByteArray> out;
    // The output ends in a NUL, so the split leaves an empty last piece that is not a name.
    for (const QByteArray &n : r.StdOut.split('\0'))
        if (!n.isEmpty())
            out.insert(n);
    return out;
}

// Brings a listing into the form FindNames returns, raw bytes without order. Duplicates vanish in
// the set, so a comparison of sets alone would not notice a name listed twice.
std::set<QByteArray> NativeSet(const QStringList &names)
{
    std::set<QByteArray> out;
    for (const QString &n : names)
        out.insert(ToNativePath(n));
    return out;
}

// Gives each test a fresh tree with mixed case, hidden names, nested folders and one name that is
// not UTF-8. The folder notes.txt looks like a text file on purpose: it matches "*.txt" while sub
// does not, which tells masks on folders from masks on files.
class Listings : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    QString R;
    // QTemporaryDir cannot remove names that are not UTF-8.
    void TearDown() override { NativeRemoveTree(R); }
    void SetUp() override
    {
        R = Tmp.path();
        const QByteArray nr = ToNativePath(R);
        for (const char *f : {"/a.txt", "/B.doc", "/Makefile", "/.hidden", "/sub/c.txt", "/sub/deeper/d.txt",
                              "/notes.txt/inner.txt", "/.hdir/e.txt", "/sub/.f.txt", "/z.TXT"}) {
            // Creates the parent folders first, since the tree is described only by the files in
            // it.
            QDir().mkpath(QFileInfo(R + QString::fromLatin1(f)).path());
            ASSERT_TRUE(WriteFile(R + QString::fromLatin1(f), "x"));
        }
        ASSERT_TRUE(WriteFileBytes(nr + "/raw-\xE9\xFF.txt", "raw"));
    }
};

TEST_F(Listings, OneLevelEqualsFind)
{
    // The flags stand for folders, files, full paths and hidden names, in that order. The mask
    // "*.*" must also match names without a dot, such as Makefile and sub, or the sets would
    // differ.
    EXPECT_EQ(NativeSet(ListFolderContent(R, QStringLiteral("*.*"), true, true, false, false)), FindNames(R, false));
    EXPECT_EQ(NativeSet(ListFolderContent(R, QStringLiteral("*"), true, true, false, true)), FindNames(R, true));
}

TEST_F(Listings, FoldersFirstThenFilesEachSorted)
{
    const QStringList names = ListFolderContent(R, QStringLiteral("*.*"), true, true, false, false);
    // Two folders and five files; the hidden names are left out.
    ASSERT_EQ(names.size(), 7);
    EXPECT_EQ(names.mid(0, 2), (QStringList{"notes.txt", "sub"}));
    // Sorting ignores case: by byte value, B.doc and Makefile would come before a.txt. The raw
    // name follows at index 5 and is not checked here.
    EXPECT_EQ(names.mid(2, 3), (QStringList{"a.txt", "B.doc", "Makefile"}));
    EXPECT_EQ(names.last(), QStringLiteral("z.TXT"));
    // masks apply to folders too; full paths on request
    EXPECT_EQ(ListFolderContent(R, QStringLiteral("*.txt"), true, false, true, false),
              (QStringList{R + QStringLiteral("/notes.txt")}));
    // The three are a.txt, z.TXT and the raw name, so the mask ignores case; the folder notes.txt
    // is left out because only files are wanted.
    EXPECT_EQ(ListFolderContent(R, QStringLiteral("*.txt"), false, true, false, false).size(), 3);
    EXPECT_TRUE(ListFolderContent(R + QStringLiteral("/missing"), QStringLiteral("*"), true, true, false, false).isEmpty());
}

TEST_F(Listings, RecursiveIsBreadthFirstAndEntersOnlyMatchingFolders)
{
    const QStringList all = ListFolderContentRecursively(R, QStringLiteral("*"), true, true, false);
    QStringList expected;
    for (const char *f : {"/a.txt", "/B.doc", "/Makefile", "/notes.txt", "/notes.txt/inner.txt", "/sub", "/sub/c.txt",
                          "/sub/deeper", "/sub/deeper/d.txt", "/z.TXT"})
        expected << R + QString::fromLatin1(f);
    expected << R + u'/' + FromNativePath(QByteArray("raw-\xE9\xFF.txt"));
    // The result is expected in order of the full path without regard to case, with a
    // case-sensitive comparison to settle ties. A folder is thus followed by its own content,
    // whatever order the walk took.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    EXPECT_EQ(all, expected);

    // Folders are not listed here, yet the mask still decides which ones are entered: notes.txt
    // is, so its inner.txt appears, while sub/c.txt stays out.
    const QStringList txt = ListFolderContentRecursively(R, QStringLiteral("*.txt"), false, true, false);
    QStringList expectedTxt{R + QStringLiteral("/a.txt"), R + QStringLiteral("/notes.txt/inner.txt"),
                            R + u'/' + FromNativePath(QByteArray("raw-\xE9\xFF.txt")), R + QStringLiteral("/z.TXT")};
    EXPECT_EQ(NativeSet(txt), NativeSet(expectedTxt)) << "sub is not entered: its name does not match";

    // With hidden names on, both a hidden folder is entered and a hidden file in a visible folder
    // is found.
    const QStringList hidden = ListFolderContentRecursively(R, QStringLiteral("*"), false, true, true);
    EXPECT_TRUE(hidden.contains(R + QStringLiteral("/.hdir/e.txt")));
    EXPECT_TRUE(hidden.contains(R + QStringLiteral("/sub/.f.txt")));
}

TEST_F(Listings, ProgressSeesFoldersAndCanAbort)
{
    QStringList folders;
    int calls = 0;
    const QStringList some = ListFolderContentRecursively(
        R, QStringLiteral("*"), true, true, false, [&](const QString &folder, int, int, bool &abort) {
            // The callback runs more than once for a folder, so a name is noted only when it
            // changes.
            if (folders.isEmpty() || folders.last() != folder)
                folders << folder;
            if (++calls == 3)
                abort = true;
        });
    // The third call still belongs to the root, so an abort there must keep the walk from reaching
    // another folder.
    EXPECT_EQ(folders, QStringList{R});
    EXPECT_LT(some.size(), 5);

    int seen = 0;
    const QStringList one = ListFolderContent(R, QStringLiteral("*"), true, true, false, false,
                                              [&](const QString &, int d, int f, bool &abort) {
                                                  // The two counters are running totals of folders and
                                                  // files, so their sum grows by one with each call.
                                                  // The abort at 2 keeps the entry just reported,
                                                  // which gives two names.
                                                  EXPECT_EQ(d + f, ++seen);
                                                  abort = seen == 2;
                                              });
    EXPECT_EQ(one.size(), 2);
}

TEST_F(Listings, LinkedFolderLoopEnds)
{
    // The link leads back to the root, so a walk that followed it would meet sub/loop again and
    // again. The link is listed as a folder but not entered.
    ASSERT_TRUE(NativeCreateSymlink(R, R + QStringLiteral("/sub/loop")));
    const QStringList all = ListFolderContentRecursively(R, QStringLiteral("*"), true, false, false);
    EXPECT_TRUE(all.contains(R + QStringLiteral("/sub/loop")));
    EXPECT_FALSE(all.contains(R + QStringLiteral("/sub/loop/sub")));
}

// ---------------------------------------------------------------------------
// Links

TEST(Links, SymbolicAndHardLinks)
{
    QTemporaryDir tmp;
    const QString f = tmp.path() + QStringLiteral("/f");
    ASSERT_TRUE(WriteFile(f, "x"));
    ASSERT_TRUE(NativeCreateSymlink(f, tmp.path() + QStringLiteral("/sym")));
    EXPECT_TRUE(IsLinkReparsePoint(tmp.path() + QStringLiteral("/sym")));
    EXPECT_EQ(GetReparseTag(tmp.path() + QStringLiteral("/sym")), IO_REPARSE_TAG_SYMLINK);
    EXPECT_TRUE(IsLinkSymbolicLink(tmp.path() + QStringLiteral("/sym")));
    EXPECT_FALSE(IsLinkJunction(tmp.path() + QStringLiteral("/sym")));
    EXPECT_FALSE(IsLinkReparsePoint(f));
    // A missing path gives tag 0, the same as no link, and raises nothing.
    EXPECT_EQ(GetReparseTag(tmp.path() + QStringLiteral("/none")), 0u);

    // A new file has one name, so its link count is 1. After the link call it is 2, and the first
    // name then counts as a hard link as well.
    EXPECT_FALSE(IsLinkHardLink(f));
    ASSERT_EQ(::link(ToNativePath(f).constData(), ToNativePath(tmp.path() + QStringLiteral("/hard")).constData()), 0);
    EXPECT_TRUE(IsLinkHardLink(f));
    EXPECT_FALSE(IsLinkHardLink(tmp.path())) << "a folder's link count is no hard link";
    EXPECT_FALSE(IsLinkHardLink(tmp.path() + QStringLiteral("/none")));
}

// ---------------------------------------------------------------------------
// Content comparison

class FailingDevice : public QIODevice
{
public:
    // A device that delivers the first failAt bytes of data and then reports a read error, which a
    // real file cannot be made to do on demand.
    FailingDevice(QByteArray data, qint64 failAt) : FData(std::move(data)), FFailAt(failAt) {}

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // A return of -1 means an error to QIODevice; 0 would look like the end of the data and
        // hide the failure.
        if (FPos >= FFailAt) {
            setErrorString(QStringLiteral("injected failure"));
            return -1;
        }
        // Serves the smallest of what is asked for, what is left and what remains before the
        // failure. With failAt at 1048576, reads succeed up to exactly that byte and the next one
        // fails.
        const qint64 n = std::min({maxSize, qint64(FData.size()) - FPos, FFailAt - FPos});
        memcpy(data, FData.constData() + FPos, size_t(n));
        FPos += n;
        return n;
    }
    // QIODevice declares this as pure virtual, so it has to exist even for a device that is only
    // read.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FFailAt;
    // Counts the bytes served on its own, so seeking on the device does not set it back.
    qint64 FPos = 0;
};

TEST(ContentCompare, AgreesWithCmp)
{
    QTemporaryDir tmp;
    const QByteArray big(3 * 1048576, 'q');
    QByteArray bigLastDiffers = big;
    bigLastDiffers[bigLastDiffers.size() - 1] = 'r';
    // Exactly 1 MiB and equal to the start of big, so the difference shows only where one file
    // ends.
    QByteArray blockPrefix = big.left(1048576);
    struct TPair
    {
        const char *Label;
        QByteArray A, B;
    } pairs[] = {
        {"equal", "same", "same"},
        {"last byte differs", big, bigLastDiffers},
        {"prefix", "abc", "abcd"},
        {"prefix reversed", "abcd", "abc"},
        {"block prefix", big, blockPrefix},
        {"empty", "", ""},
        {"empty and not", "", "x"},
        {"3 MiB equal", big, big},
    };
    for (const TPair &p : pairs) {
        const QString a = tmp.path() + QStringLiteral("/a"), b = tmp.path() + QStringLiteral("/b");
        ASSERT_TRUE(WriteFile(a, p.A));
        ASSERT_TRUE(WriteFile(b, p.B));
        // With -s, cmp prints nothing and answers through its exit code, 0 for equal. Any other
        // code, an error included, counts as different.
        const bool cmpSame = testsupport::Run(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}).ExitCode == 0;
        EXPECT_EQ(FilesHashesAreSame(a, b), cmpSame) << p.Label;
    }
}

TEST(ContentCompare, OpenAndReadFailuresRaise)
{
    QTemporaryDir tmp;
    const QString a = tmp.path() + QStringLiteral("/a");
    ASSERT_TRUE(WriteFile(a, "data"));
    EXPECT_THROW(FilesHashesAreSame(a, tmp.path() + QStringLiteral("/missing")), EFOpenError);
    EXPECT_THROW(FilesHashesAreSame(tmp.path() + QStringLiteral("/missing"), a), EFOpenError);
    // A folder opens but cannot be read.
    EXPECT_THROW(FilesHashesAreSame(tmp.path(), a), EReadError);

    // A read failing after the first (equal) block must not report "equal".
    const QByteArray data(2 * 1048576 + 10, 'z');
    FailingDevice failing(data, 1048576);
    QBuffer good;
    good.setData(data);
    ASSERT_TRUE(failing.open(QIODevice::ReadOnly));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    EXPECT_THROW(DevicesHoldSameContent(failing, good, QStringLiteral("f"), QStringLiteral("g")), EReadError);
    // EXPECT_THROW discards the exception, so a catch block is needed to read the message. The
    // devices are swapped this time, to cover a failure on the second side and to see that the
    // message names the one that failed.
    try {
        // The first device has used up its bytes and cannot be rewound, so a new one is made; the
        // buffer only needs to seek back to the start.
        FailingDevice again(data, 1048576);
        again.open(QIODevice::ReadOnly);
        good.seek(0);
        DevicesHoldSameContent(good, again, QStringLiteral("g"), QStringLiteral("f"));
        ADD_FAILURE() << "no exception";
    } catch (const EReadError &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"f\""))) << e.Message().toStdString();
    }
}

// ---------------------------------------------------------------------------
// A name that is not UTF-8, through every routine

TEST(NonUtf8Names, ListedOpenedComparedAndDeleted)
{
    QTemporaryDir tmp;
    // EF would have to be followed by continuation bytes and FE never occurs in UTF-8, so no
    // decoder can take this name as it stands.
    const QByteArray raw = "na\xEFve-\xFE.bin";
    ASSERT_TRUE(WriteFileBytes(ToNativePath(tmp.path()) + '/' + raw, "content"));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/copy.bin"), "content"));

    const QStringList listed = ListFolderContent(tmp.path(), QStringLiteral("*.bin"), false, true, true, false);
    ASSERT_EQ(listed.size(), 2);
    // The order of the two names is not what is tested, so the raw one is found by ruling out the
    // other.
    const QString path = listed.at(0).endsWith(QStringLiteral("copy.bin")) ? listed.at(1) : listed.at(0);
    EXPECT_EQ(ToNativePath(path), ToNativePath(tmp.path()) + '/' + raw) << "byte for byte";

    auto f = NativeOpenFile(path, QIODevice::ReadOnly);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->readAll(), QByteArray("content"));
    // Closes the file before its path is used for comparing and deleting.
    f.reset();
    EXPECT_TRUE(FilesHashesAreSame(path, tmp.path() + QStringLiteral("/copy.bin")));

    // The name is new. After the copy and the delete, the raw name must be gone and only copy.bin
    // and sub may remain.
    const QString copied = tmp.path() + QStringLiteral("/sub");
    ASSERT_TRUE(TLFileOperation(path, copied, FO_COPY, FOF_SILENT | FOF_NOCONFIRMATION));
    ASSERT_TRUE(TLFileOperation(path, QString(), FO_DELETE, FOF_SILENT | FOF_NOCONFIRMATION));
    EXPECT_EQ(FindNames(tmp.path(), false), (std::set<QByteArray>{"copy.bin", "sub"}));
}

// ---------------------------------------------------------------------------
// One-call file operations

TEST(FileOperation, CopyMoveRenameDeleteAndCollisions)
{
    QTemporaryDir tmp;
    const QString t = tmp.path();
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/a.txt"), "A"));
    ASSERT_TRUE(TLForceDirectories(t + QStringLiteral("/dst")) == cdrDone);
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/dst/a.txt"), "old"));

    // An existing target is never replaced unasked.
    EXPECT_FALSE(TLFileOperation(t + QStringLiteral("/a.txt"), t + QStringLiteral("/dst"), FO_COPY, FOF_SILENT));
    EXPECT_EQ(ReadFile(t + QStringLiteral("/dst/a.txt")), QByteArray("old"));
    // A collision is solved by a new name, with the number put before the extension, so both files
    // are kept.
    EXPECT_TRUE(TLFileOperation(t + QStringLiteral("/a.txt"), t + QStringLiteral("/dst"), FO_COPY,
                                FOF_SILENT | FOF_RENAMEONCOLLISION));
    EXPECT_EQ(ReadFile(t + QStringLiteral("/dst/a (2).txt")), QByteArray("A"));
    // As in the Windows shell API, 0x14 is FOF_SILENT (0x4) plus FOF_NOCONFIRMATION (0x10), so
    // this time the target is replaced.
    EXPECT_TRUE(TLFileOperation(t + QStringLiteral("/a.txt"), t + QStringLiteral("/dst"), FO_COPY, 0x14));
    EXPECT_EQ(ReadFile(t + QStringLiteral("/dst/a.txt")), QByteArray("A"));

    // Several sources (NUL-separated) into a folder made on the way.
    ASSERT_TRUE(WriteFile(t + QStringLiteral("/b.txt"), "B"));
    const QString two = t + QStringLiteral("/a.txt") + QChar(0) + t + QStringLiteral("/b.txt");
    EXPECT_TRUE(TLFileOperation(two, t + QStringLiteral("/multi"), FO_MOVE, 0x14));
    EXPECT_EQ(ReadFile(t + QStringLiteral("/multi/b.txt")), QByteArray("B"));
    EXPECT_FALSE(NativePathExists(t + QStringLiteral("/a.txt")));

    // A rename target may be a bare name, which is taken to lie in the folder of the source.
    EXPECT_TRUE(TLFileOperation(t + QStringLiteral("/multi/b.txt"), QStringLiteral("c.txt"), FO_RENAME, 0x14));
    EXPECT_EQ(ReadFile(t + QStringLiteral("/multi/c.txt")), QByteArray("B"));
    // The folder multi also holds a.txt from the move above, so this name is taken.
    EXPECT_FALSE(TLFileOperation(t + QStringLiteral("/multi/c.txt"), QStringLiteral("a.txt"), FO_RENAME, FOF_SILENT))
        << "rename onto an existing name needs consent";

    // Copying to a new name, and a folder tree.
    EXPECT_TRUE(TLFileOperation(t + QStringLiteral("/multi"), t + QStringLiteral("/multi2"), FO_COPY, 0x14));
    EXPECT_EQ(ReadFile(t + QStringLiteral("/multi2/c.txt")), QByteArray("B"));
    EXPECT_TRUE(TLFileOperation(t + QStringLiteral("/multi2"), QString(), FO_DELETE, 0x14));
    EXPECT_FALSE(NativePathExists(t + QStringLiteral("/multi2")));
    EXPECT_FALSE(TLFileOperation(t + QStringLiteral("/none"), t + QStringLiteral("/x"), FO_COPY, 0x14));
    // 9 is none of the four operation codes used here; an unknown one fails even though the source
    // exists.
    EXPECT_FALSE(TLFileOperation(t + QStringLiteral("/multi"), t + QStringLiteral("/x"), 9, 0x14));
}

TEST(FileOperation, RecyclingMovesToTheTrash)
{
    QTemporaryDir tmp;
    // The Trash lies below the home folder, so a home inside tmp keeps the user's own Trash out of
    // the test.
    TScopedXdgHome home(tmp.path());
    const QString f = tmp.path() + QStringLiteral("/home/f.txt");
    ASSERT_TRUE(WriteFile(f, "x"));
    EXPECT_TRUE(TLFileOperation(f, QString(), FO_DELETE, FOF_ALLOWUNDO | 0x14));
    EXPECT_FALSE(NativePathExists(f));
    // No volume folders are passed, so the entry must come from the Trash of the home folder.
    const QList<TTrashEntry> trashed = ListTrash({});
    ASSERT_EQ(trashed.size(), 1);
    EXPECT_EQ(trashed.first().OriginalPath, f);

    EXPECT_FALSE(TLFileOperation(f, QString(), FO_DELETE, FOF_ALLOWUNDO | 0x14)) << "already gone";
}

// ---------------------------------------------------------------------------
// Associated program and description

TEST(AssociatedProgram, FromMimeappsAndDesktopEntries)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    const QString apps = tmp.path() + QStringLiteral("/home/.local/share/applications");
    QDir().mkpath(apps);
    // The %f in the Exec line is a placeholder for the file and must not end up in the executable
    // path.
    ASSERT_TRUE(WriteFile(apps + QStringLiteral("/org.trove.Viewer.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Trove Viewer\nExec=/bin/true %f\nIcon=trove-viewer\n"));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/home/.config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=org.trove.Viewer.desktop;\n"));

    TAssociatedExececutable info;
    info.GetFriendlyAppName = info.GetFriendlyDocName = info.GetProg_ID = info.GetApp_ID = info.GetApp_IconRef = true;
    // The file need not exist: the type comes from the name, and the upper-case extension must
    // still lead to text/plain.
    FindAssocExecutableInfo(QStringLiteral("/x/readme.TXT"), info);
    EXPECT_EQ(info.ExecutablePath, QStringLiteral("/bin/true"));
    EXPECT_EQ(info.FriendlyAppName, QStringLiteral("Trove Viewer"));
    EXPECT_EQ(info.FriendlyDocName, XdgMimeTypeComment(QStringLiteral("text/plain")));
    EXPECT_EQ(info.Prog_ID, QStringLiteral("org.trove.Viewer.desktop"));
    EXPECT_EQ(info.App_IconRef, QStringLiteral("trove-viewer"));

    // Starts as a copy of the filled record, so empty fields afterwards prove that the old values
    // were cleared.
    TAssociatedExececutable none = info;
    FindAssocExecutableInfo(QStringLiteral("/x/file.trove-unknown-ext"), none);
    EXPECT_TRUE(none.ExecutablePath.isEmpty());
    EXPECT_TRUE(none.FriendlyAppName.isEmpty());
    EXPECT_TRUE(none.Prog_ID.isEmpty());

    // The executable path is filled in even when no flag is set.
    TAssociatedExececutable unflagged;
    FindAssocExecutableInfo(QStringLiteral("/x/readme.txt"), unflagged);
    EXPECT_EQ(unflagged.ExecutablePath, QStringLiteral("/bin/true"));
    EXPECT_TRUE(unflagged.FriendlyAppName.isEmpty()) << "only flagged fields are asked";
}

TEST(FileDescription, PlainFilesGiveTheirName)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/notes.txt"), "just text"));
    EXPECT_EQ(GetFileDescription(tmp.path() + QStringLiteral("/notes.txt")), QStringLiteral("notes.txt"));
    // The file does not exist, yet the answer is its name and not an empty text.
    EXPECT_EQ(GetFileDescription(tmp.path() + QStringLiteral("/gone.exe")), QStringLiteral("gone.exe"));
}

TEST(FileDescription, ProgramsGiveTheirVersionDescription)
{
    // The first library carries a version description, which is preferred; the second has none and
    // falls back to its file name.
    const QString dll = QStringLiteral(TROVE_TEST_DATA_DIR "/pe/version-full.dll");
    EXPECT_EQ(GetFileDescription(dll), QStringLiteral("Fixture library for the version reader"));
    EXPECT_EQ(GetFileDescription(QStringLiteral(TROVE_TEST_DATA_DIR "/pe/no-version.dll")),
              QStringLiteral("no-version.dll"));
}

} // namespace
