// What extraction writes, through the handler's worker as the user runs it:
// links come out as links (made after every file, never written through),
// names keep their bytes, every entry not extracted as its path reads is
// named in the end report, a damaged archive says which and why, and no
// partial file ever stands under an entry's name (a run killed with SIGKILL,
// a real full disk while overwriting).
#include "ArchiveCorpus.h"
#include "ExtractRunFixture.h"

#include "fileops/TLSafeFileWriter.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;
using namespace extractrun;

namespace {

class ExtractSafety : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Tmp.isValid()); }
    QString Folder(const QString &name)
    {
        const QString p = Tmp.path() + u'/' + name;
        QDir().mkpath(p);
        return p;
    }
    QTemporaryDir Tmp;
};

bool Exists(const QString &path)
{
    struct stat st;
    return ::lstat(ToNativePath(path).constData(), &st) == 0;
}

// Every path below work that is not below dest.
QStringList Outside(const QString &work, const QString &dest)
{
    QStringList all;
    QDirIterator it(work, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        if (p != dest && !p.startsWith(dest + u'/'))
            all << p;
    }
    all.sort();
    return all;
}

} // namespace

// A tree with links (to a file, to a folder, dangling), a name holding a
// line break, an empty folder and folders and files with old times, packed
// by the real tools: extracted as "7z x" extracts it.
TEST_F(ExtractSafety, LinksNewlineNamesAndOldFoldersComeOutAsTheSevenZipCommandMakesThem)
{
    const QString work = Folder(QStringLiteral("tree"));
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && mkdir -p src/full/sub src/empty && cd src && "
                                   "echo data > full/a.txt && printf x > \"full/new$(printf '\\nline').txt\" && "
                                   "ln -s a.txt full/file-link && ln -s full folder-link && ln -s nowhere dangling && "
                                   "ln -s sub full/sub-link && "
                                   "touch -h -d 2001-02-03T04:05:06 full/a.txt full/sub empty full && "
                                   "tar cf ../tree.tar . && 7z a -snl -bd ../tree.zip . >/dev/null && "
                                   "7z a -snl -bd ../tree.7z . >/dev/null")
                        .arg(work))
                  .ExitCode,
              0);
    ASSERT_TRUE(Exists(work + QStringLiteral("/src/full/new\nline.txt")));
    for (const QString &kind : {QStringLiteral("tar"), QStringLiteral("zip"), QStringLiteral("7z")}) {
        SCOPED_TRACE(kind.toStdString());
        const QString arc = work + QStringLiteral("/tree.") + kind;
        const QString ours = Folder(QStringLiteral("ours-") + kind);
        const QString theirs = Folder(QStringLiteral("theirs-") + kind);
        ASSERT_TRUE(ExtractWith7z(arc, theirs));
        TAnsweringUser user;
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        EXPECT_TRUE(Extract(h, ours));
        EXPECT_EQ(user.Errors, QStringList());
        EXPECT_EQ(TreeListing(ours), TreeListing(theirs));
        EXPECT_EQ(ReadFile(ours + QStringLiteral("/full/new\nline.txt")), "x");
        EXPECT_EQ(ReadFile(ours + QStringLiteral("/folder-link/a.txt")), "data\n");
        EXPECT_EQ(TSafeFileWriter::SweepStaleTemporaries(ours + QStringLiteral("/full")), 0);
    }
}

// A tar made of "." names its entries "./x": a folder picked inside it comes
// out as it does from any other archive.
TEST_F(ExtractSafety, SelectionInsideADotPrefixedTarLandsDirectlyInTheDestination)
{
    const QString work = Folder(QStringLiteral("dot"));
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && mkdir -p src/top/sub && echo deep > src/top/sub/c.txt && "
                                   "echo up > src/top/b.txt && tar cf dot.tar -C src .")
                        .arg(work))
                  .ExitCode,
              0);
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(work + QStringLiteral("/dot.tar")));
    QString top;
    for (const PFSItem item : std::as_const(h.FullArcTLNonWinFSList))
        if (item->DisplayName == QLatin1String("top"))
            top = item->FullPath();
    ASSERT_FALSE(top.isEmpty());
    const QString root = top.left(top.lastIndexOf(u'/') + 1);
    for (const QString &sel : {top, top + QStringLiteral("/sub")}) {
        SCOPED_TRACE(sel.toStdString());
        const QString dest = Folder(QStringLiteral("dot-out") + QString::number(sel.size()));
        const QString from = sel == top ? root : top + u'/';
        const QStringList selection{sel};
        TAnsweringUser user;
        EXPECT_TRUE(Extract(h, dest, true, &selection, from));
        EXPECT_EQ(user.Errors, QStringList());
        if (sel == top) {
            EXPECT_EQ(ReadFile(dest + QStringLiteral("/top/b.txt")), "up\n");
            EXPECT_EQ(ReadFile(dest + QStringLiteral("/top/sub/c.txt")), "deep\n");
        } else {
            EXPECT_EQ(ReadFile(dest + QStringLiteral("/sub/c.txt")), "deep\n");
            EXPECT_FALSE(Exists(dest + QStringLiteral("/top")));
        }
    }
}

// One rule: an absolute entry and every ".." that climbs out are refused,
// a ".." resolved inside is extracted where it resolves; each of them is
// named in the end report, and nothing (not even a folder) is made for a
// refused one.
TEST_F(ExtractSafety, EveryEntryNotExtractedAsItsPathReadsIsNamedAndRefusedOnesLeaveNothing)
{
    const QString work = Folder(QStringLiteral("hostile"));
    const QString dest = Folder(QStringLiteral("hostile/a/b/dest"));
    ASSERT_TRUE(RunPython(QStringLiteral("import zipfile\n"
                                         "z = zipfile.ZipFile('%1/evil.zip', 'w')\n"
                                         "for n in ['/abs/x', '../../up', 'made/../../climb', 'in/../fine.txt',\n"
                                         "          'good.txt']:\n"
                                         "    z.writestr(zipfile.ZipInfo(n), b'payload ' + n.encode())\n"
                                         "z.close()\n")
                              .arg(work),
                          work));
    const QStringList before = Outside(work, dest);
    TAnsweringUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(work + QStringLiteral("/evil.zip")));
    EXPECT_FALSE(Extract(h, dest));
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/good.txt")), "payload good.txt");
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/fine.txt")), "payload in/../fine.txt");
    for (const char *gone : {"abs", "made", "in", "up", "climb"})
        EXPECT_FALSE(Exists(dest + u'/' + QLatin1String(gone))) << gone;
    ASSERT_EQ(user.Errors.size(), 1);
    for (const char *named : {"/abs/x", "../../up", "made/../../climb", "in/../fine.txt"})
        EXPECT_TRUE(user.Errors.first().contains(QLatin1String(named))) << named << "\n"
                                                                        << user.Errors.first().toStdString();
    EXPECT_FALSE(user.Errors.first().contains(QStringLiteral("good.txt")));
    EXPECT_EQ(Outside(work, dest), before);
}

// A link to outside, then a file through it; and a link the user already has
// in the destination: nothing is written through either.
TEST_F(ExtractSafety, NothingIsWrittenThroughALinkOfTheArchiveOrOfTheDestination)
{
    const QString work = Folder(QStringLiteral("links"));
    const QString outside = Folder(QStringLiteral("links/outside"));
    const QString dest = Folder(QStringLiteral("links/dest"));
    ASSERT_TRUE(NativeCreateSymlink(outside, dest + QStringLiteral("/userlink")));
    ASSERT_TRUE(RunPython(QStringLiteral("import tarfile, io\n"
                                         "t = tarfile.open('%1/evil.tar', 'w', format=tarfile.GNU_FORMAT)\n"
                                         "def add(info, data=b''):\n"
                                         "    info.size = len(data); info.mtime = 1600000000\n"
                                         "    t.addfile(info, io.BytesIO(data))\n"
                                         "l = tarfile.TarInfo('lnk'); l.type = tarfile.SYMTYPE; l.linkname = '%2'\n"
                                         "add(l)\n"
                                         "add(tarfile.TarInfo('lnk/through'), b'through the archive link')\n"
                                         "add(tarfile.TarInfo('userlink/x'), b'through the user link')\n"
                                         "r = tarfile.TarInfo('rel'); r.type = tarfile.SYMTYPE; r.linkname = 'ok.txt'\n"
                                         "add(r)\n"
                                         "add(tarfile.TarInfo('ok.txt'), b'fine')\n"
                                         "t.close()\n")
                              .arg(work, outside),
                          work));
    TAnsweringUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(work + QStringLiteral("/evil.tar")));
    EXPECT_FALSE(Extract(h, dest));
    EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    // The file met first made a real folder; the link that wanted its name
    // is reported, as is the entry below the user's link.
    struct stat st;
    ASSERT_EQ(::lstat(ToNativePath(dest + QStringLiteral("/lnk")).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/lnk/through")), "through the archive link");
    ASSERT_EQ(::lstat(ToNativePath(dest + QStringLiteral("/rel")).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/rel")), "fine");
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("userlink/x")));
    EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("lnk - ")));
}

// A damaged archive: the end report names the archive and the library's
// reason, not only "Function aborted"; the damaged entry leaves nothing.
TEST_F(ExtractSafety, DamagedArchiveSaysWhichArchiveAndWhy)
{
    TArchiveCorpus corpus;
    const QString arc = corpus.Make(QStringLiteral("zip-damaged"));
    ASSERT_FALSE(arc.isEmpty());
    const QString dest = Folder(QStringLiteral("damaged"));
    TAnsweringUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    EXPECT_FALSE(Extract(h, dest));
    ASSERT_EQ(user.Errors.size(), 1);
    const QString report = user.Errors.first();
    EXPECT_TRUE(report.contains(arc)) << report.toStdString();
    EXPECT_TRUE(report.contains(TLText("TLArcErrBadArchive")) || report.contains(TLText("TLArcErrBadData")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("sub/b.bin"))) << report.toStdString();
    EXPECT_FALSE(Exists(dest + QStringLiteral("/sub/b.bin")));
}

// ---- A run killed with SIGKILL in the middle of an entry ------------------

// The child extracts TROVE_EXTRACT_ARC into TROVE_EXTRACT_DEST, replacing
// what is there without a question, until it is killed.
int KilledExtractionScenario()
{
    TArcSevenZipNonWinFS h;
    h.OpenNonWinFS(qEnvironmentVariable("TROVE_EXTRACT_ARC"));
    Extract(h, qEnvironmentVariable("TROVE_EXTRACT_DEST"));
    std::fprintf(stderr, "the extraction ended instead of being killed\n");
    return 3;
}
TROVE_CHILD_SCENARIO("vfs-extract-killed", KilledExtractionScenario);

TEST_F(ExtractSafety, KilledMidEntryLeavesNoPartialFileUnderItsName)
{
    const QString work = Folder(QStringLiteral("killed"));
    // PPMd decodes slowly enough for the kill to land inside the entry.
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && seq 1 2000000 > big.txt && "
                                   "7z a -bd -tzip -mm=PPMd big.zip big.txt >/dev/null")
                        .arg(work),
                    300000)
                  .ExitCode,
              0);
    const QByteArray whole = ReadFile(work + QStringLiteral("/big.txt"));
    const QString dest = Folder(QStringLiteral("killed/dest"));
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "over an existing file" : "a new file");
        const QString target = dest + QStringLiteral("/big.txt");
        NativeDeleteFile(target);
        if (overwrite) {
            ASSERT_TRUE(WriteFile(target, "the old content"));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("vfs-extract-killed"));
        env.insert(QStringLiteral("TROVE_EXTRACT_ARC"), work + QStringLiteral("/big.zip"));
        env.insert(QStringLiteral("TROVE_EXTRACT_DEST"), dest);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted());
        const pid_t pid = pid_t(child.processId());
        const bool midway = WaitFor(
            [&] { return FileBeingWrittenSize(pid, dest) > (1 << 20) || child.state() == QProcess::NotRunning; },
            120000);
        ASSERT_TRUE(midway && child.state() == QProcess::Running) << child.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(child.waitForFinished(30000));
        if (overwrite) {
            const QByteArray now = ReadFile(target);
            EXPECT_TRUE(now == "the old content") << "a file of " << now.size() << " bytes under the name";
        } else {
            EXPECT_FALSE(Exists(target));
        }
        EXPECT_EQ(QDir(dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  overwrite ? QStringList{QStringLiteral("big.txt")} : QStringList());
    }
    // A run left alone writes it whole, and takes away what a run killed
    // where the file system makes no file without a name left behind.
    const QString stale =
        dest + u'/' + QLatin1String(TSafeFileWriter::kTemporaryPrefix) + QStringLiteral("0123456789abcdef");
    ASSERT_TRUE(WriteFile(stale, "part of an entry"));
    TAnsweringUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(work + QStringLiteral("/big.zip")));
    EXPECT_TRUE(Extract(h, dest));
    EXPECT_TRUE(ReadFile(dest + QStringLiteral("/big.txt")) == whole);
    EXPECT_FALSE(Exists(stale));
}

// ---- Overwriting on a disk that fills -------------------------------------

// Runs in a private mount namespace with a 1 MiB tmpfs at
// TROVE_FULL_VOLUME: extracts TROVE_FULL_ARC (an entry larger than the
// volume) over an old file there. Exit code 0 when the old file is whole
// and nothing else is left.
int FullDiskExtractionScenario()
{
    const QString vol = qEnvironmentVariable("TROVE_FULL_VOLUME");
    const QString target = vol + QStringLiteral("/big.bin");
    const QByteArray old(300000, 'o');
    if (!WriteFile(target, old))
        return 2;
    TAnsweringUser user;
    TArcSevenZipNonWinFS h;
    h.OpenNonWinFS(qEnvironmentVariable("TROVE_FULL_ARC"));
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    check(!Extract(h, vol), "the run reports the full disk");
    check(ReadFile(target) == old, "the old file is whole");
    check(QDir(vol).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
              QStringList{QStringLiteral("big.bin")},
          "nothing else is left");
    check(user.Errors.size() == 1 && user.Errors.first().contains(qEnvironmentVariable("TROVE_FULL_ARC")),
          "the report names the archive");
    if (!user.Errors.isEmpty())
        std::fprintf(stderr, "report: %s\n", qPrintable(user.Errors.first()));
    return failures == 0 ? 0 : 1;
}
TROVE_CHILD_SCENARIO("vfs-extract-full-tmpfs", FullDiskExtractionScenario);

TEST_F(ExtractSafety, OverwriteOnARealFullDiskKeepsTheOldFile)
{
    const QString work = Folder(QStringLiteral("full"));
    const QString vol = Folder(QStringLiteral("full/vol"));
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && head -c 2000000 /dev/urandom > big.bin && "
                                   "7z a -bd -mx0 -tzip big.zip big.bin >/dev/null")
                        .arg(work))
                  .ExitCode,
              0);
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "no unshare";
    const TRunResult probe =
        testsupport::Run(QStringLiteral("unshare"),
                         {"-m", "--propagation", "private", "mount", "-t", "tmpfs", "-o", "size=1m", "trovefull", vol});
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "cannot mount a private tmpfs here: " << probe.StdErr.toStdString();
    TScopedEnv child("TROVE_TEST_CHILD", "vfs-extract-full-tmpfs");
    TScopedEnv where("TROVE_FULL_VOLUME", ToNativePath(vol));
    TScopedEnv arc("TROVE_FULL_ARC", ToNativePath(work + QStringLiteral("/big.zip")));
    const TRunResult r = testsupport::Run(QStringLiteral("unshare"),
                                          {"-m", "--propagation", "private", "sh", "-c",
                                           "mount -t tmpfs -o size=1m trovefull \"$0\" && exec \"$1\"", vol,
                                           QCoreApplication::applicationFilePath()},
                                          120000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}
