/*
 * Checks the lookup of the XDG user folders against the xdg-user-dir tool, and the resolving of
 * folder GUIDs that builds on it. The tests set up a temporary home, and most of them write a
 * user-dirs.dirs file into it, before the first lookup. The catalogue of known folders is read
 * once per process, so its checks run in a second copy of this test program, which inherits that
 * home and reports back through its exit code.
 */
#include "foundation/TLKnownFolders.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdgUserDirs.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

// Covers the awkward entries: a comment line, a folder that is the home itself, an absolute path
// with blanks, and a key given twice with different values.
const QByteArray kUserDirs = "# written by hand\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                             "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                             "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
                             "XDG_DOCUMENTS_DIR=\"/srv/docs with blank\"\n"
                             "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                             "XDG_MUSIC_DIR=\"$HOME/Musik\"\n";

// The tool echoes "$HOME/" with its slash; we keep folder paths without one.
QString ToolDir(const QString &name)
{
    QString out = QString::fromUtf8(Run(QStringLiteral("xdg-user-dir"), {name}).StdOut).trimmed();
    // The size test keeps the root folder "/" from being cut down to an empty string.
    while (out.size() > 1 && out.endsWith(u'/'))
        out.chop(1);
    return out;
}

TEST(UserDirs, AgreeWithXdgUserDir)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/home/.config/user-dirs.dirs"), kUserDirs));
    for (const QString &name : XdgUserDirNames())
        EXPECT_EQ(XdgUserDir(name), ToolDir(name)) << name.toStdString();
    // Names are matched without regard to case, and an unknown name gives an empty path.
    EXPECT_EQ(XdgUserDir(QStringLiteral("desktop")), tmp.path() + QStringLiteral("/home/Schreibtisch"));
    EXPECT_EQ(XdgUserDir(QStringLiteral("NOSUCH")), QString());
}

TEST(UserDirs, WithoutAFileDefaultsApply)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    for (const QString &name : XdgUserDirNames())
        EXPECT_EQ(XdgUserDir(name), ToolDir(name)) << name.toStdString();
}

TEST(KnownFolders, ResolverReplacesGuidPartsAndKeepsTheRoot)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/home/.config/user-dirs.dirs"), kUserDirs));
    const QString downloads = tmp.path() + QStringLiteral("/home/Downloads");
    const QString guid = FOLDERID_Downloads.toString(QUuid::WithBraces);
    // A GUID is replaced at the start or later in the path, as plain text: after "/x/" the
    // absolute download path keeps its own leading slash. Braced text that is no GUID, an unknown
    // GUID and a virtual folder without a file path stay as they are.
    const std::pair<QString, QString> cases[] = {
        {guid + QStringLiteral("/sub"), downloads + QStringLiteral("/sub")},
        {QStringLiteral("/x/") + guid, QStringLiteral("/x/") + downloads},
        {QStringLiteral("/{not-a-guid}/y"), QStringLiteral("/{not-a-guid}/y")},
        {QStringLiteral("/{00000000-0000-0000-0000-000000000001}"), QStringLiteral("/{00000000-0000-0000-0000-000000000001}")},
        {QStringLiteral("/home/plain"), QStringLiteral("/home/plain")},
        {FOLDERID_ComputerFolder.toString(QUuid::WithBraces), FOLDERID_ComputerFolder.toString(QUuid::WithBraces)},
        {QString(), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveKnowFolderGuidPath(c.first), c.second) << c.first.toStdString();
    EXPECT_EQ(GetPathNameFromFOLDERID(FOLDERID_Downloads), downloads);
    EXPECT_EQ(GetPathNameFromFOLDERID(FOLDERID_ComputerFolder), QString());
}

// The catalogue is read once per process: check it in a process of its own
// with the fixture environment.
int CatalogueScenario()
{
    int failures = 0;
    // Prints each failed check and goes on, so one run reports them all; the count becomes the
    // result, where 0 means success.
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    const QList<TTLKnownFolder> all = TTLKnownFoldersManager::Instance().GetAllKnownFolders(false);
    check(all.size() == 18, "18 entries");
    TTLKnownFolder f;
    check(TTLKnownFoldersManager::Instance().Find(FOLDERID_Downloads, &f), "downloads listed");
    check(f.PIDL && f.Path == qEnvironmentVariable("HOME") + QStringLiteral("/Downloads"), "downloads path");
    check(f.DisplayName == QStringLiteral("Downloads"), "downloads name");
    check(f.Category == kfCatPerUser, "per-user");
    // f still holds the Downloads entry, so this passes only if Find overwrites PIDL and Path. The
    // fixture names a music folder, but the parent test creates only Downloads on disk.
    check(TTLKnownFoldersManager::Instance().Find(FOLDERID_Music, &f) && !f.PIDL && f.Path.isEmpty(),
          "a missing folder has no list, path or name");
    check(TTLKnownFoldersManager::Instance().Find(FOLDERID_ComputerFolder, &f) &&
              f.Path == QStringLiteral("shell:MyComputerFolder") && ILIsEqual(f.PIDL, TLMyComputerPIDL),
          "virtual folders use shell: names");
    const QList<TTLKnownFolder> sorted = TTLKnownFoldersManager::Instance().GetAllKnownFolders(true);
    for (qsizetype i = 1; i < sorted.size(); ++i)
        check(sorted[i - 1].DisplayName.toUpper() <= sorted[i].DisplayName.toUpper(), "sorted by name");
    const auto virtuals = TTLKnownFoldersManager::Instance().GetAllKnownFoldersByCategory(kfCatVirtual, false);
    check(virtuals.size() == 4, "four virtual folders");
    // The list belongs to the caller, who frees it below; starting from null makes an untouched
    // result fail the check.
    PItemIDList p = nullptr;
    GetPIDLFromFOLDERID(p, FOLDERID_Downloads);
    check(p && GetPathNameFromAbsoluteID(p) == qEnvironmentVariable("HOME") + QStringLiteral("/Downloads"),
          "list of a known folder");
    PIDLFreeAndNil(p);
    return failures;
}
TROVE_CHILD_SCENARIO("known-folders", CatalogueScenario);

TEST(KnownFolders, CatalogueInAFreshProcess)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/home/.config/user-dirs.dirs"), kUserDirs));
    // Only a folder that exists gets a path in the catalogue; Musik is left uncreated for the
    // opposite case.
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/home/Downloads")));
    QProcess child;
    // Taken after the fixture home is set, so the child sees the same HOME. The value added below
    // must match the name given to TROVE_CHILD_SCENARIO.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("known-folders"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

} // namespace
