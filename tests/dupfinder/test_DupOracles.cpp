// The content groups of the engine against two independent duplicate
// finders, jdupes and rdfind, on one generated tree with the awkward cases:
// equal sizes with different tails, equal first KiB, 1024- and 1025-byte
// files, empty files, names differing in case or not UTF-8, masks, symlinks
// (to a file, to a folder, in a loop), hard links, an unreadable and a
// vanishing file. The other tools see every path; the engine by default
// leaves out links, hard-linked files, masked and unreadable files, so those
// paths are taken out of their groups before the comparison.
#include "DupTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace duptest;

namespace {

struct TTree
{
    QString Root;
    QString Locked, Vanishing, Masked;
};

void Link(const QString &target, const QString &link)
{
    ASSERT_EQ(::symlink(ToNativePath(target).constData(), ToNativePath(link).constData()), 0);
}

void MakeTree(const QString &r)
{
    const QByteArray a5000 = Bytes(5000, 1);
    QByteArray c5000 = a5000;
    c5000[4999] = char(c5000[4999] ^ 1);
    Put(r + "/tails/a", a5000);
    Put(r + "/tails/b", a5000);
    Put(r + "/tails/c", c5000);
    const QByteArray head = Bytes(1024, 2);
    Put(r + "/kib/a", head + Bytes(3000, 3));
    Put(r + "/kib/b", head + Bytes(3000, 4));
    Put(r + "/kib/c", head + Bytes(3000, 3));
    Put(r + "/k1024/a", Bytes(1024, 5));
    Put(r + "/k1024/b", Bytes(1024, 5));
    Put(r + "/k1024/c", Bytes(1024, 6));
    QByteArray k1025 = Bytes(1025, 7);
    Put(r + "/k1025/a", k1025);
    Put(r + "/k1025/b", k1025);
    k1025[1024] = char(k1025[1024] ^ 1);
    Put(r + "/k1025/c", k1025);
    for (const char *z : {"/zero/z1", "/zero/z2", "/zero/deeper/z3"})
        Put(r + z, {});
    Put(r + "/case/A/Data.BIN", Bytes(777, 8));
    Put(r + "/case/B/data.bin", Bytes(777, 8));
    Put(r + "/masks/keep.dat", Bytes(600, 9));
    Put(r + "/masks/keep2.dat", Bytes(600, 9));
    Put(r + "/masks/skip.tmp", Bytes(600, 9));
    Put(r + "/masks/lonely.dat", Bytes(650, 9));
    Put(r + "/masks/lonely.TMP", Bytes(650, 9));
    Put(r + "/links/hard1", Bytes(900, 10));
    ASSERT_EQ(::link(ToNativePath(r + "/links/hard1").constData(), ToNativePath(r + "/links/hard2").constData()), 0);
    Put(r + "/links/copy", Bytes(900, 10));
    Link(r + "/tails/a", r + "/links/sym-file");
    Link(r + "/kib", r + "/links/sym-dir");
    Link(r, r + "/links/loop");
    Put(r + "/locked/l1", Bytes(4000, 11));
    Put(r + "/locked/l2", Bytes(4000, 11));
    Put(r + "/locked/locked", Bytes(4000, 11));
    Put(r + "/vanish/v1", Bytes(4100, 12));
    Put(r + "/vanish/v2", Bytes(4100, 12));
    Put(r + "/vanish/v3", Bytes(4100, 12));
    for (int i = 0; i < 3; ++i)
        Put(r + QStringLiteral("/triple/t%1").arg(i), Bytes(2621440, 13));
    Put(r + "/triple/almost", Bytes(2621439, 13) + "x");
    for (int i = 0; i < 20; ++i)
        Put(r + QStringLiteral("/uniq/u%1").arg(i), Bytes(10000 + i, 14));
    Put(r + "/odd/" + FromNativePath("n\xe4me\xff.bin"), Bytes(1500, 15));
    Put(r + "/odd/plain.bin", Bytes(1500, 15));
    Put(r + "/.hidden/copy.bin", Bytes(1500, 15));
}

// Groups of jdupes' output: paths a line each, a blank line between groups.
TGroupSet ParseJdupes(const QByteArray &out)
{
    TGroupSet groups;
    std::set<QString> group;
    for (const QByteArray &line : out.split('\n')) {
        if (line.isEmpty()) {
            if (!group.empty())
                groups.insert(group);
            group.clear();
        } else {
            group.insert(FromNativePath(line));
        }
    }
    if (!group.empty())
        groups.insert(group);
    return groups;
}

// Groups of rdfind's results file: "duptype id depth size device inode
// priority name"; one group per id without its sign.
TGroupSet ParseRdfind(const QByteArray &results)
{
    std::map<QByteArray, std::set<QString>> byId;
    for (const QByteArray &line : results.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        int pos = 0;
        QByteArray id;
        for (int field = 0; field < 7; ++field) {
            const int next = line.indexOf(' ', pos);
            if (field == 1)
                id = line.mid(pos, next - pos);
            pos = next + 1;
        }
        if (id.startsWith('-'))
            id = id.mid(1);
        byId[id].insert(FromNativePath(line.mid(pos)));
    }
    TGroupSet groups;
    for (auto &[id, g] : byId)
        if (g.size() > 1)
            groups.insert(g);
    return groups;
}

QByteArray RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return p.readAllStandardOutput();
}

// Takes out of every group the paths the engine leaves out, and drops the
// groups left with fewer than two paths.
TGroupSet Without(const TGroupSet &groups, const std::function<bool(const QString &)> &leftOut)
{
    TGroupSet out;
    for (const auto &g : groups) {
        std::set<QString> kept;
        for (const QString &p : g)
            if (!leftOut(p))
                kept.insert(p);
        if (kept.size() > 1)
            out.insert(kept);
    }
    return out;
}

bool IsLinkOrHardLinked(const QString &path)
{
    struct stat st;
    if (::lstat(ToNativePath(path).constData(), &st) != 0)
        return true;
    return S_ISLNK(st.st_mode) || (!S_ISDIR(st.st_mode) && st.st_nlink > 1);
}

class DupOracles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("jdupes")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("rdfind")).isEmpty())
            GTEST_SKIP() << "jdupes and rdfind are needed (scripts/install-deps.sh)";
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path() + QStringLiteral("/tree");
        // The worker reads as nobody (see below): the tree must be open to it.
        ::chmod(ToNativePath(Tmp.path()).constData(), 0755);
        MakeTree(Root);
        ::chmod(ToNativePath(Root + "/locked/locked").constData(), 0);
    }

    // Scan and content listing; the vanishing file goes once the scan has
    // recorded it. The worker is made with the file-system identity of nobody
    // when this runs as root, so the locked file really cannot be read.
    TGroupSet EngineGroups(TDuplicateFinder &engine)
    {
        TEngineDriver driver(engine);
        EXPECT_TRUE(driver.Scan({Root}));
        driver.OnProgress = [&](PDupScanInfo info) {
            if (info->Stage == fcsFindDupSizes)
                QFile::remove(Root + "/vanish/v2");
        };
        EXPECT_TRUE(RunAsNobody(driver, [&] { engine.ListDuplicatesByContent(); }));
        EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated) << driver.LastEnd.ErrorMsg.toStdString();
        EXPECT_EQ(driver.LastEnd.UnreadableFiles, 2u); // the locked one and the vanished one
        return GroupsOf(engine.ResultList);
    }

    void TearDown() override
    {
        // The odd name is beyond QDir's removal.
        RemoveTreeNative(Root);
    }

    QTemporaryDir Tmp;
    QString Root;
};

TEST_F(DupOracles, DefaultOptionsAgreeWithJdupesAndRdfind)
{
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    engine.SetMaskToExclude(QStringLiteral("nothing; *.TMP"));
    const TGroupSet ours = EngineGroups(engine);

    auto leftOut = [&](const QString &p) {
        return IsLinkOrHardLinked(p) || p.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive) ||
               p == Root + "/locked/locked";
    };
    const TGroupSet jdupes = Without(ParseJdupes(RunTool(QStringLiteral("jdupes"), {"-r", "-q", Root})), leftOut);
    const QString results = Tmp.path() + QStringLiteral("/rdfind.txt");
    RunTool(QStringLiteral("rdfind"), {"-dryrun", "true", "-outputname", results, Root});
    QFile f(results);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const TGroupSet rdfind = Without(ParseRdfind(f.readAll()), leftOut);

    EXPECT_EQ(ours, jdupes) << "ours:\n" << Describe(ours) << "jdupes:\n" << Describe(jdupes);
    EXPECT_EQ(ours, rdfind) << "ours:\n" << Describe(ours) << "rdfind:\n" << Describe(rdfind);
    // The cases the tree was made for are all there.
    EXPECT_EQ(ours.size(), 10u) << Describe(ours);
}

TEST_F(DupOracles, WithHardLinksAgreesWithJdupesTreatingLinksAsDuplicates)
{
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    engine.SetIgnoreHardLinks(false);
    const TGroupSet ours = EngineGroups(engine);
    auto leftOut = [&](const QString &p) {
        struct stat st;
        return ::lstat(ToNativePath(p).constData(), &st) != 0 || S_ISLNK(st.st_mode) || p == Root + "/locked/locked";
    };
    const TGroupSet jdupes = Without(ParseJdupes(RunTool(QStringLiteral("jdupes"), {"-r", "-q", "-H", Root})), leftOut);
    EXPECT_EQ(ours, jdupes) << "ours:\n" << Describe(ours) << "jdupes:\n" << Describe(jdupes);
    EXPECT_TRUE(ours.count({Root + "/links/hard1", Root + "/links/hard2", Root + "/links/copy"}));
}

// Followed links to folders may lead back above: the walk still ends, and
// every folder is entered once.
TEST_F(DupOracles, FollowedSymlinkLoopEnds)
{
    TDuplicateFinder engine(QStringLiteral(":memory:"));
    engine.SetIgnoreReparsePoints(false);
    engine.SetIgnoreHardLinks(false);
    TEngineDriver driver(engine);
    ASSERT_TRUE(driver.Scan({Root}));
    EXPECT_EQ(driver.LastEnd.Stage, fcsThreadTerminated);
    // Every regular file below the root once, plus the file behind the link to a file.
    const QByteArray all = RunTool(QStringLiteral("find"), {Root, "-type", "f"});
    const int64_t files = all.count('\n');
    EXPECT_EQ(int64_t(engine.ScanInfo().TotalFilesFound), files + 1);
}

} // namespace
