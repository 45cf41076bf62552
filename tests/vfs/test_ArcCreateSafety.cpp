// How a new archive reaches its name, with the real library and real
// processes: a full disk (a small tmpfs of a private mount namespace) and a
// creation killed with SIGKILL while it writes. The old archive stays whole,
// or there is no file at all under the new name, and nothing of ours stays
// in the folder once the next archive is written there.
#include "ArcCreationRun.h"
#include "ArchiveCorpus.h"
#include "TestSupport.h"

#include "fileops/TLFileSystem.h"
#include "platform/nativefs/TLNativePath.h"
#include "vfs/uArchiveType.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

using namespace testsupport;

namespace {

QStringList Temporaries(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".trovelander-part-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// An archive made by the 7z command from one file.
bool MakeWith7z(const QString &archive, const QString &source, const QString &type)
{
    const TRunResult r =
        Run(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t") + type,
                                   QStringLiteral("-mx=0"), archive, source});
    return r.ExitCode == 0;
}

TCompressionInfo Order(const QString &source, const QString &mask, TArchiveType format, bool tarFirst)
{
    TCompressionInfo info;
    info.OriginalItems = {source};
    info.DestMask = mask;
    info.ArcFormat = format;
    info.ArcPrecedeByTar = tarFirst;
    return info;
}

// ---- A full disk -------------------------------------------------------

// The volume holds 8 MiB, the old archive 2 MiB. The source of the tar-first
// row fits once (its tar), not twice (the tar and the archive made of it).
struct TFullDiskRow
{
    const char *Name;
    const char *Type; // for the 7z command
    TArchiveType Format;
    bool TarFirst;
    const char *Source;
};
const TFullDiskRow kFullDiskRows[] = {
    {"two.7z", "7z", at7z, false, "big.bin"},
    {"two.tgz", "gzip", atGz, true, "mid.bin"},
};

// Runs in a private mount namespace with an 8 MiB tmpfs at
// TROVE_FULL_VOLUME: over a valid old archive there, creates one from a
// source the room left cannot hold, the user agreeing to replace it. Prints
// what failed; exit code 0 when all held.
int FullDiskScenario()
{
    int failures = 0;
    auto check = [&](bool ok, const std::string &what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what.c_str());
            ++failures;
        }
    };
    const QString vol = qEnvironmentVariable("TROVE_FULL_VOLUME");
    const QString sources = qEnvironmentVariable("TROVE_FULL_SOURCES");
    struct statvfs fs;
    check(::statvfs(ToNativePath(vol).constData(), &fs) == 0 && fs.f_blocks * fs.f_frsize <= (16 << 20),
          "the volume is the small tmpfs");
    for (const TFullDiskRow &row : kFullDiskRows) {
        const std::string name = row.Name;
        const QString archive = vol + u'/' + QLatin1String(row.Name);
        if (!MakeWith7z(archive, sources + QStringLiteral("/old.bin"), QLatin1String(row.Type))) {
            check(false, name + ": the old archive made by 7z");
            continue;
        }
        const QByteArray before = Sha256(archive);
        const QStringList names = NamesIn(vol);
        TCompressionInfo info = Order(sources + u'/' + QLatin1String(row.Source), archive, row.Format, row.TarFirst);
        info.optComprLvl = 0;
        TCreateUser user;
        user.Answers = {dmmrYes};
        check(!RunCreation(info), name + ": the creation fails");
        check(user.Questions == 1, name + ": asked about the old archive");
        check(user.Errors.size() == 1 && user.Errors.first().contains(QStringLiteral("No space left on device")),
              name + ": the full disk is said (" + user.Errors.join(u'|').toStdString() + ")");
        check(Sha256(archive) == before, name + ": the old archive is byte for byte what it was");
        check(TestsOk(archive), name + ": the old archive tests whole");
        check(NamesIn(vol) == names,
              name + ": nothing else in the folder (" + NamesIn(vol).join(u' ').toStdString() + ")");
        QFile::remove(archive);
    }
    return failures == 0 ? 0 : 1;
}
TROVE_CHILD_SCENARIO("vfs-arc-full-tmpfs", FullDiskScenario);

// ---- A creation killed ---------------------------------------------------

// Creates TROVE_KILL_ARCHIVE from TROVE_KILL_SOURCE, answering yes to a
// replacement, slowly enough to be killed on the way. With
// TROVE_KILL_NAMED the folder makes no unnamed files, so the archive is
// written under a temporary name of ours. Never ends by itself in time.
int KilledCreationScenario()
{
    const QString archive = qEnvironmentVariable("TROVE_KILL_ARCHIVE");
    TFaultyFileSystem fs;
    if (qEnvironmentVariableIsSet("TROVE_KILL_NAMED"))
        fs.FailOn(TFsOp::Open, ToNativePath(QFileInfo(archive).path()), EOPNOTSUPP);
    TArcSevenZipNonWinFS::UpdateFileSystem = &fs;
    TCompressionInfo info = Order(qEnvironmentVariable("TROVE_KILL_SOURCE"), archive, at7z, false);
    info.optComprLvl = 1;
    info.optNbrThread = 1;
    RunCreation(info, aqSilent);
    return 3;
}
TROVE_CHILD_SCENARIO("vfs-arc-killed-creation", KilledCreationScenario);

// The size of the biggest regular file in folder that process pid holds
// open: the archive it is writing, named or not.
int64_t SizeWrittenBy(pid_t pid, const QString &folder)
{
    int64_t biggest = -1;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFile::symLinkTarget(fds + u'/' + fd);
        struct stat st;
        if (link.startsWith(folder + u'/') && ::stat(ToNativePath(fds + u'/' + fd).constData(), &st) == 0 &&
            S_ISREG(st.st_mode))
            biggest = std::max<int64_t>(biggest, st.st_size);
    }
    return biggest;
}

pid_t SpawnSelf()
{
    const QByteArray self = ToNativePath(QCoreApplication::applicationFilePath());
    char *argv[] = {const_cast<char *>(self.constData()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, self.constData(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

} // namespace

TEST(ArcCreateSafety, AFullDiskLeavesTheOldArchiveWholeAndNothingOfTheNewOne)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString vol = tmp.path() + QStringLiteral("/vol");
    ASSERT_TRUE(QDir().mkpath(vol));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/old.bin"), NoiseBytes(2 << 20, 1)));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/big.bin"), NoiseBytes(12 << 20, 2)));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/mid.bin"), NoiseBytes(5 << 20, 3)));
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "no unshare here";
    const TRunResult probe =
        testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "mount", "-t", "tmpfs", "-o",
                                                     "size=8m", "trovearcfull", vol});
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "cannot mount a private tmpfs here: " << probe.StdErr.toStdString();

    TScopedEnv child("TROVE_TEST_CHILD", "vfs-arc-full-tmpfs");
    TScopedEnv where("TROVE_FULL_VOLUME", ToNativePath(vol));
    TScopedEnv sources("TROVE_FULL_SOURCES", ToNativePath(tmp.path()));
    const TRunResult r = testsupport::Run(QStringLiteral("unshare"),
                                          {"-m", "--propagation", "private", "sh", "-c",
                                           "mount -t tmpfs -o size=8m trovearcfull \"$0\" && exec \"$1\"", vol,
                                           QCoreApplication::applicationFilePath()},
                                          180000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

TEST(ArcCreateSafety, AKilledCreationLeavesNoArchiveUnderItsNameAndTheNextOneSweepsItsTemporary)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString source = tmp.path() + QStringLiteral("/big.bin");
    ASSERT_TRUE(WriteFile(source, NoiseBytes(8 << 20, 4)));
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/small.txt"), "small\n"));

    struct TRow
    {
        const char *Name;
        bool Old;   // a valid archive is there already
        bool Named; // the folder makes no unnamed files
    };
    const TRow rows[] = {
        {"new name, named temporary", false, true},
        {"old archive, named temporary", true, true},
        {"old archive, unnamed file", true, false},
    };
    int n = 0;
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Name);
        const QString out = tmp.path() + QStringLiteral("/out%1").arg(n++);
        ASSERT_TRUE(QDir().mkpath(out));
        const QString archive = out + QStringLiteral("/two.7z");
        QByteArray before;
        if (row.Old) {
            ASSERT_TRUE(MakeWith7z(archive, tmp.path() + QStringLiteral("/small.txt"), QStringLiteral("7z")));
            before = Sha256(archive);
        }

        pid_t pid = -1;
        {
            TScopedEnv child("TROVE_TEST_CHILD", "vfs-arc-killed-creation");
            TScopedEnv target("TROVE_KILL_ARCHIVE", ToNativePath(archive));
            TScopedEnv from("TROVE_KILL_SOURCE", ToNativePath(source));
            std::unique_ptr<TScopedEnv> named;
            if (row.Named)
                named = std::make_unique<TScopedEnv>("TROVE_KILL_NAMED", "1");
            pid = SpawnSelf();
        }
        ASSERT_GT(pid, 0);
        // Killed once the new archive has grown past its first blocks.
        QElapsedTimer t;
        t.start();
        int64_t written = -1;
        int status = 0;
        bool exited = false;
        while (t.elapsed() < 120000) {
            written = SizeWrittenBy(pid, out);
            if (written > 256 * 1024)
                break;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            ::usleep(2000);
        }
        if (!exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_FALSE(exited) << "the creation ended by itself (" << WEXITSTATUS(status) << ")";
        ASSERT_GT(written, 256 * 1024) << "the archive never grew";
        ASSERT_TRUE(WIFSIGNALED(status));

        if (row.Old) {
            EXPECT_EQ(Sha256(archive), before);
            EXPECT_TRUE(TestsOk(archive));
        } else {
            EXPECT_FALSE(QFileInfo::exists(archive));
        }
        // What the killed run left: a temporary of ours, or nothing at all.
        EXPECT_EQ(Temporaries(out).size(), row.Named ? 1 : 0) << NamesIn(out).join(u' ').toStdString();
        EXPECT_EQ(NamesIn(out).size(), (row.Old ? 1 : 0) + (row.Named ? 1 : 0))
            << NamesIn(out).join(u' ').toStdString();

        // The next archive written there takes it away.
        TCreateUser user;
        ASSERT_TRUE(RunCreation(
            Order(tmp.path() + QStringLiteral("/small.txt"), out + QStringLiteral("/next.7z"), at7z, false)))
            << user.Errors.join(u'\n').toStdString();
        EXPECT_TRUE(TestsOk(out + QStringLiteral("/next.7z")));
        EXPECT_TRUE(Temporaries(out).isEmpty()) << NamesIn(out).join(u' ').toStdString();
    }
}
