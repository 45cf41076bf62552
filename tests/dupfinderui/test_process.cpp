// The "-TLDupFinder" start of the real program: the main executable becomes
// the finder's, which shows its window on the folder, scans it, lists the
// duplicate content, reports the groups on the screen and ends.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>

namespace {

// The clock of the report line.
int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

TEST(DupFinderProcess, TheProgramsStartShowsTheFoldersGroups)
{
    const QString program = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");
    ASSERT_TRUE(QFile::exists(program));
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    testsupport::TScopedXdgHome home(root);
    QDir().mkpath(root + QStringLiteral("/run"));
    QFile::setPermissions(root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testsupport::TScopedEnv run("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/run")));
    const QString w = root + QStringLiteral("/folder with blanks");
    ASSERT_TRUE(QDir().mkpath(w + "/deep"));
    ASSERT_TRUE(testsupport::WriteFile(w + "/one.txt", "twin"));
    ASSERT_TRUE(testsupport::WriteFile(w + "/deep/two.txt", "twin"));
    ASSERT_TRUE(testsupport::WriteFile(w + "/other.txt", "tw1n"));
    const QString report = root + QStringLiteral("/first-paint");
    testsupport::TScopedEnv reportTo("TROVE_FIRST_PAINT_REPORT", QFile::encodeName(report));
    testsupport::TScopedEnv quit("TROVE_FIRST_PAINT_QUIT", "1");

    const int64_t before = MonotonicNs();
    const testsupport::TRunResult r = testsupport::Run(program, {QStringLiteral("-TLDupFinder"), w}, 120000);
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    const QByteArray line = testsupport::ReadFile(report);
    ASSERT_FALSE(line.isEmpty()) << r.StdErr.constData();
    EXPECT_GT(line.mid(15).split(' ').value(0).toLongLong(), before);
    EXPECT_TRUE(line.contains(" left_rows=1 ")) << line.constData();
    // The group as it stands in the tree.
    QStringList group = QString::fromUtf8(r.StdOut).trimmed().split(u'\t');
    ASSERT_EQ(group.value(0), QStringLiteral("group")) << r.StdOut.constData();
    group.removeFirst();
    group.sort();
    EXPECT_EQ(group, (QStringList{w + "/deep/two.txt", w + "/one.txt"}));
}
