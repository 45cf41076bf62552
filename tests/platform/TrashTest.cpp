// The recycle bin against real folders and the trash-cli tools, which share
// the same trash folders, so both sides must read what the other wrote.
#include "platform/shellns/TLTrash.h"

#include "platform/nativefs/TLNativeFS.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Owner given to the foreign trash folders in VolumeTopFolderRules. Handing a folder to it takes
// root, which is why those cases are marked NeedsRoot. PermissionsApplyToOtherUsers passes the
// same number to setpriv.
constexpr uid_t kOtherUid = 65534;

// Uses lstat, so a symlink reports its own mode and not that of its target. The failure value has
// bits outside the 07777 mask, so it can't be mistaken for a real mode: comparing it with 0600 or
// 0700 fails as it should.
unsigned ModeOf(const QString &path)
{
    struct stat st;
    if (::lstat(ToNativePath(path).constData(), &st) != 0)
        return 0xFFFFFFFF;
    return st.st_mode & 07777;
}

// Follows links, unlike ModeOf, and yields dev_t(-1) for a path that cannot be read.
dev_t DeviceOf(const QString &path)
{
    struct stat st;
    return ::stat(ToNativePath(path).constData(), &st) == 0 ? st.st_dev : dev_t(-1);
}

// The effective id in decimal, as it appears in the folder names .Trash-$uid and .Trash/$uid.
QString Uid()
{
    return QString::number(::geteuid());
}

// mkpath creates missing parents and also succeeds when the folder is already there, so tests may
// call this repeatedly on the same path.
bool MakeDirs(const QString &path)
{
    return QDir().mkpath(path);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole string.
QString NameOfPath(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// Sorted, because the order in which a folder is read is not defined and callers compare whole
// lists. VolumeTopFolderRules also calls it for folders that do not exist and relies on getting an
// empty list.
QStringList Names(const QString &folder)
{
    QStringList out;
    TNativeDirReader reader(folder);
    WIN32_FIND_DATAW fd;
    while (reader.Next(fd))
        out << fd.cFileName;
    out.sort();
    return out;
}

// "relative path -> content" of a tree; symlinks as "-> target", folders as "/".
QMap<QString, QByteArray> Snapshot(const QString &root, const QString &rel = QString())
{
    // Keys are relative to root, so the snapshot of a tree in its old place equals the snapshot of
    // the same tree inside the trash. Modes and dates are not recorded.
    QMap<QString, QByteArray> out;
    for (const QString &name : Names(rel.isEmpty() ? root : root + u'/' + rel)) {
        const QString r = rel.isEmpty() ? name : rel + u'/' + name;
        const QString full = root + u'/' + r;
        // Links are tested first, so a link to a folder is recorded with its target text and not
        // walked into, which would pull outside files into the snapshot.
        if (NativeIsSymlink(full)) {
            out.insert(r, "-> " + ToNativePath(NativeReadLink(full)));
        } else if (NativeDirectoryExists(full)) {
            out.insert(r, "/");
            // The recursive call gets the longer relative path, so its keys already start at root
            // ("a/b/c") and can be merged as they are.
            out.insert(Snapshot(root, r));
        } else {
            out.insert(r, ReadFile(full));
        }
    }
    return out;
}

// trash-list's lines ("date time path") that mention a folder of ours; other
// volumes of this machine may hold trash of their own.
QStringList TrashListLines(const QString &under)
{
    const TRunResult r = testsupport::Run(QStringLiteral("trash-list"), {});
    QStringList out;
    // A failure becomes a line of the result. Tests that expect an exact count or an empty list
    // then fail, and those that compare lists show the tool's message.
    if (r.ExitCode != 0)
        out << QStringLiteral("trash-list failed: ") + QString::fromUtf8(r.StdErr);
    for (const QString &line : QString::fromUtf8(r.StdOut).split(u'\n', Qt::SkipEmptyParts))
        if (line.contains(under))
            out << line;
    out.sort();
    return out;
}

// The line trash-list prints for an entry; it shows bytes that are not UTF-8
// as U+FFFD.
QString ListLine(const TTrashEntry &e)
{
    // ToNativePath turns escaped bytes back into raw ones first; fromUtf8 then replaces the
    // invalid ones just as trash-list's output gets decoded. A result looks like "2024-02-03
    // 04:05:06 /x/a b".
    return e.DeletionDate.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + u' ' +
           QString::fromUtf8(ToNativePath(e.OriginalPath));
}

// Sorted like TrashListLines, so that the two lists can be compared with ==.
QStringList ListLines(const QList<TTrashEntry> &entries)
{
    QStringList out;
    for (const TTrashEntry &e : entries)
        out << ListLine(e);
    out.sort();
    return out;
}

// Returns the first match when several entries share an original path, and a default entry when
// there is none. The checks on the returned entry have to catch that second case.
TTrashEntry EntryFor(const QList<TTrashEntry> &entries, const QString &originalPath)
{
    for (const TTrashEntry &e : entries)
        if (e.OriginalPath == originalPath)
            return e;
    return {};
}

// Each test gets a fresh temporary folder with the XDG home redirected into it, so the user's real
// home trash is not involved. Items to be trashed go below Data(), which also serves as the filter
// for trash-list's output.
class Trash : public ::testing::Test
{
protected:
    // Declared before Home, so it is destroyed after it: the environment is put back before the
    // folder it points into is removed.
    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;

    void SetUp() override
    {
        // Must hold before Home is built from the path. A fatal failure in SetUp makes gtest skip
        // the test body.
        ASSERT_TRUE(Tmp.isValid());
        Home = std::make_unique<TScopedXdgHome>(Tmp.path());
        ASSERT_TRUE(MakeDirs(Data()));
    }
    QString Data() const { return Tmp.path() + QStringLiteral("/data"); }
    // Worked out anew at each call from XdgDataHome(), not stored by the fixture.
    QString HomeTrash() const { return XdgDataHome() + QStringLiteral("/Trash"); }
    QString Item(const QString &name) const { return Data() + u'/' + name; }
};

// Checks the tool chain the other tests lean on: trash-put must be installed, and the child
// process must pick up the redirected home. If this one fails, failures in the comparisons with
// trash-list say little about the program itself.
TEST_F(Trash, TrashCliToolsWork)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("trash-put")).isEmpty())
        << "trash-cli is missing: run scripts/install-deps.sh";
    ASSERT_TRUE(WriteFile(Item("probe.txt"), "x"));
    const TRunResult put = testsupport::Run(QStringLiteral("trash-put"), {Item("probe.txt")});
    ASSERT_EQ(put.ExitCode, 0) << put.StdErr.toStdString();
    EXPECT_TRUE(NativePathExists(HomeTrash() + QStringLiteral("/files/probe.txt")));
    EXPECT_EQ(TrashListLines(Data()).size(), 1);
}

TEST_F(Trash, EntriesPutByTrashCliAreListed)
{
    // The names hold characters that matter in a percent-encoded Path line: spaces, '&', '#', '?',
    // non-ASCII letters, and a literal '%' that must not be read back as the start of an escape.
    const QStringList names{"plain.txt", "with space & 100%.txt", "ünïcödé #1?.txt", "dir"};
    for (const QString &n : names) {
        if (n == u"dir") {
            ASSERT_TRUE(MakeDirs(Item("dir/sub")));
            ASSERT_TRUE(WriteFile(Item("dir/sub/f"), "in a folder"));
        } else {
            // Each file holds its own name, which gives it a known size for the check on FindData
            // below.
            ASSERT_TRUE(WriteFile(Item(n), n.toUtf8()));
        }
    }
    QStringList args;
    for (const QString &n : names)
        args << Item(n);
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), args).ExitCode, 0);
    // A second "plain.txt": trash-cli names the clash its own way.
    ASSERT_TRUE(WriteFile(Item("plain.txt"), "second"));
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), {Item("plain.txt")}).ExitCode, 0);

    const QList<TTrashEntry> entries = ListTrash({});
    // Four names plus the second plain.txt. Those two share an original path, so EntryFor could
    // return just one of them; the comparison of whole lists covers both.
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(ListLines(entries), TrashListLines(Data()));
    for (const TTrashEntry &e : entries) {
        EXPECT_TRUE(e.DeletionDate.isValid());
        EXPECT_EQ(e.TrashDir, HomeTrash());
        EXPECT_TRUE(NativePathExists(e.FilePath()));
        EXPECT_EQ(e.FindData.cFileName, e.Name);
        // Deleted within this test, by the date as stored.
        EXPECT_LE(qAbs(e.DeletionDate.secsTo(QDateTime::currentDateTime())), 600);
    }
    const TTrashEntry dir = EntryFor(entries, Item("dir"));
    EXPECT_TRUE(dir.FindData.IsDirectory());
    const TTrashEntry odd = EntryFor(entries, Item("with space & 100%.txt"));
    // The content equals the name, so 21 bytes are expected. The size has to come from the trashed
    // file, not from its info file.
    EXPECT_EQ(odd.FindData.FileSize(), QByteArray("with space & 100%.txt").size());
    EXPECT_FALSE(TrashIsEmpty({}));
}

// The round trip in the other direction: the program trashes, trash-list reads, and the program
// restores. Afterwards both the files and their info records must be gone.
TEST_F(Trash, MovedItemsShowInTrashListAndRestoreByteForByte)
{
    const QStringList names{"plain.txt", "with space & 100%.txt", "ünïcödé #1?.txt", ".hidden", "a+b=c;d"};
    // Holds each byte value once, so a NUL, a newline or an invalid UTF-8 byte that got lost or
    // changed on the way would show up.
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(char(i));
    for (const QString &n : names) {
        ASSERT_TRUE(WriteFile(Item(n), binary + n.toUtf8()));
        QString trashed, error;
        ASSERT_TRUE(MoveToTrash(Item(n), &trashed, &error)) << error.toStdString();
        // Without a clash the item keeps its name unchanged in files/. Percent-encoding belongs to
        // the Path line of the info file only.
        EXPECT_EQ(trashed, HomeTrash() + QStringLiteral("/files/") + n);
        EXPECT_FALSE(NativePathExists(Item(n)));
        // The info file reveals where the item used to be, so only its owner may read it.
        EXPECT_EQ(ModeOf(HomeTrash() + QStringLiteral("/info/") + n + QStringLiteral(".trashinfo")), 0600u);
    }
    const QList<TTrashEntry> entries = ListTrash({});
    ASSERT_EQ(entries.size(), names.size());
    EXPECT_EQ(ListLines(entries), TrashListLines(Data()));

    for (const TTrashEntry &e : entries)
        ASSERT_TRUE(RestoreFromTrash(e)) << e.OriginalPath.toStdString();
    for (const QString &n : names)
        EXPECT_EQ(ReadFile(Item(n)), binary + n.toUtf8()) << n.toStdString();
    EXPECT_TRUE(TrashIsEmpty({}));
    EXPECT_TRUE(Names(HomeTrash() + QStringLiteral("/info")).isEmpty());
    EXPECT_TRUE(TrashListLines(Data()).isEmpty());
}

// On a clash a number starting at 2 goes in front of the last extension: archive.tar.gz becomes
// archive.tar.2.gz. A leading dot does not start an extension, so .bashrc becomes .bashrc.2, and a
// folder's name is not split at all, so my.dir becomes my.dir.2.
TEST_F(Trash, NameClashesGetUniqueNames)
{
    struct TCase
    {
        QString Name;
        bool Folder;
        QStringList Expected; // names in files/, in trashing order
    };
    const QList<TCase> cases = {
        {"report.txt", false, {"report.txt", "report.2.txt", "report.3.txt"}},
        {"archive.tar.gz", false, {"archive.tar.gz", "archive.tar.2.gz"}},
        {"Makefile", false, {"Makefile", "Makefile.2"}},
        {".bashrc", false, {".bashrc", ".bashrc.2"}},
        {"my.dir", true, {"my.dir", "my.dir.2"}},
    };
    for (const TCase &c : cases) {
        // Each round creates the item again at the path the previous round emptied. Files get the
        // round number as content, so the three report files hold "0", "1" and "2"; the restore
        // checks below tell them apart by that.
        for (int i = 0; i < c.Expected.size(); ++i) {
            if (c.Folder)
                ASSERT_TRUE(MakeDirs(Item(c.Name)));
            else
                ASSERT_TRUE(WriteFile(Item(c.Name), QByteArray::number(i)));
            QString trashed;
            ASSERT_TRUE(MoveToTrash(Item(c.Name), &trashed));
            EXPECT_EQ(trashed, HomeTrash() + QStringLiteral("/files/") + c.Expected[i]);
        }
    }
    // trash-cli sees every one of them at its original path.
    int total = 0;
    for (const TCase &c : cases)
        total += c.Expected.size();
    // The expected lists add up to 3 + 2 + 2 + 2 + 2 = 11 entries.
    EXPECT_EQ(TrashListLines(Data()).size(), total);

    // Restoring onto an existing item is refused unless asked to overwrite.
    const QList<TTrashEntry> entries = ListTrash({});
    // Looks entries up by their name in the trash, since the original path is the same for all
    // items of a case. It searches the list taken before the restores, which stays usable for
    // entries that are still in the trash.
    auto named = [&](const QString &name) {
        for (const TTrashEntry &e : entries)
            if (e.Name == name)
                return e;
        return TTrashEntry{};
    };
    ASSERT_TRUE(RestoreFromTrash(named("report.txt")));
    EXPECT_EQ(ReadFile(Item("report.txt")), "0");
    // A refused restore must change neither side: the file on disk keeps "0" and the trashed copy
    // remains available for the second attempt.
    EXPECT_FALSE(RestoreFromTrash(named("report.2.txt")));
    EXPECT_EQ(ReadFile(Item("report.txt")), "0");
    EXPECT_TRUE(NativePathExists(named("report.2.txt").FilePath()));
    ASSERT_TRUE(RestoreFromTrash(named("report.2.txt"), true));
    // "1" is the content of the second report.txt, so the overwrite took the requested entry.
    EXPECT_EQ(ReadFile(Item("report.txt")), "1");
    // A folder replaces a file only when asked to, too.
    ASSERT_TRUE(WriteFile(Item("my.dir.x"), "x"));
    // Both my.dir folders are in the trash by now, so the path is free and a plain file can take
    // it.
    ASSERT_TRUE(NativeRename(Item("my.dir.x"), Item("my.dir")));
    EXPECT_FALSE(RestoreFromTrash(named("my.dir")));
    ASSERT_TRUE(RestoreFromTrash(named("my.dir"), true));
    EXPECT_TRUE(NativeDirectoryExists(Item("my.dir")));
}

// Follows bytes that are not valid UTF-8 through the whole way: escaped in a QString,
// percent-encoded in the info file, and raw again on disk after the restore.
TEST_F(Trash, NamesThatAreNotUtf8Survive)
{
    // The '-' and the '.' also end the hex escapes. A digit or a letter from a to f directly
    // behind one would be read as part of it.
    const QByteArray raw = ToNativePath(Data()) + "/caf\xe9-\xff.bin";
    ASSERT_TRUE(WriteFileBytes(raw, "latin-1 name"));
    const QString path = FromNativePath(raw);
    // Makes sure that the path really went through the escaping; otherwise the rest would test an
    // ordinary name.
    ASSERT_TRUE(HasEscapedBytes(path));

    QString trashed;
    ASSERT_TRUE(MoveToTrash(path, &trashed));
    EXPECT_EQ(trashed, HomeTrash() + QStringLiteral("/files/") + FromNativePath(QByteArray("caf\xe9-\xff.bin")));
    const QByteArray info = ReadFile(HomeTrash() + QStringLiteral("/info/") + NameOfPath(trashed) + ".trashinfo");
    // The original bytes are encoded, not their escaped QString form: 0xE9 is written as %E9. The
    // newline in the pattern makes sure nothing follows the name.
    EXPECT_TRUE(info.contains("/caf%E9-%FF.bin\n")) << info.toStdString();

    const QList<TTrashEntry> entries = ListTrash({});
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].OriginalPath, path);
    EXPECT_EQ(ListLines(entries), TrashListLines(Data()));
    ASSERT_TRUE(RestoreFromTrash(entries[0]));
    EXPECT_EQ(ReadFile(path), "latin-1 name");
    // Looks the file up by its raw bytes, without the path conversion, so an error that
    // ToNativePath and FromNativePath share could not hide a wrong name on disk.
    struct stat st;
    EXPECT_EQ(::lstat(raw.constData(), &st), 0);
    // QTemporaryDir cannot remove a name that is not UTF-8.
    EXPECT_EQ(::unlink(raw.constData()), 0);
}

// Moving, restoring and deleting must act on the link and not on what it points to.
TEST_F(Trash, SymlinksAreTrashedAsLinks)
{
    ASSERT_TRUE(WriteFile(Item("target.txt"), "target"));
    ASSERT_TRUE(MakeDirs(Item("tdir")));
    ASSERT_TRUE(WriteFile(Item("tdir/inside"), "inside"));
    struct TCase
    {
        QString Link;
        QString Target;
    };
    // Covers a relative target, an absolute one to a folder, and one that does not exist. The
    // relative link no longer resolves from inside files/, so its stored text has to survive
    // unchanged for it to work again after the restore.
    const QList<TCase> cases = {
        {"to-file", "target.txt"},
        {"to-dir", Item("tdir")},
        {"dangling", "nowhere"},
    };
    for (const TCase &c : cases) {
        ASSERT_TRUE(NativeCreateSymlink(c.Target, Item(c.Link)));
        QString trashed;
        ASSERT_TRUE(MoveToTrash(Item(c.Link), &trashed)) << c.Link.toStdString();
        EXPECT_TRUE(NativeIsSymlink(trashed));
        EXPECT_EQ(NativeReadLink(trashed), c.Target);
        EXPECT_FALSE(NativePathExists(Item(c.Link)));
    }
    EXPECT_EQ(ReadFile(Item("target.txt")), "target");
    EXPECT_EQ(ReadFile(Item("tdir/inside")), "inside");

    const QList<TTrashEntry> entries = ListTrash({});
    // The dangling link must be counted too, so the listing may not depend on the target being
    // there.
    ASSERT_EQ(entries.size(), cases.size());
    EXPECT_EQ(ListLines(entries), TrashListLines(Data()));
    for (const TCase &c : cases) {
        const TTrashEntry e = EntryFor(entries, Item(c.Link));
        EXPECT_TRUE(e.FindData.IsSymlink());
        ASSERT_TRUE(RestoreFromTrash(e));
        EXPECT_EQ(NativeReadLink(Item(c.Link)), c.Target);
    }
    // Deleting a trashed link for good leaves its target alone.
    ASSERT_TRUE(MoveToTrash(Item("to-dir")));
    // The loop above restored the three links, so to-dir is the only entry left. value(0) gives a
    // default entry if the list is empty, and the delete is then expected to fail instead of
    // reading past the end.
    ASSERT_TRUE(DeleteFromTrash(ListTrash({}).value(0)));
    EXPECT_EQ(ReadFile(Item("tdir/inside")), "inside");
}

// A tree travels as a single entry, with its nested and empty folders, a read-only folder and a
// link that leads outside.
TEST_F(Trash, FolderTreesAreTrashedWhole)
{
    const QString root = Item("tree");
    ASSERT_TRUE(MakeDirs(root + QStringLiteral("/a/b/c")));
    ASSERT_TRUE(MakeDirs(root + QStringLiteral("/empty")));
    ASSERT_TRUE(MakeDirs(root + QStringLiteral("/locked")));
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/top.txt"), "top"));
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/a/b/c/deep.bin"), QByteArray(100000, 'd')));
    ASSERT_TRUE(WriteFile(root + QStringLiteral("/locked/keep"), "keep"));
    ASSERT_TRUE(WriteFile(Item("outside.txt"), "outside"));
    ASSERT_TRUE(NativeCreateSymlink(Item("outside.txt"), root + QStringLiteral("/a/link-out")));
    // Comes after the file inside was written, because a user other than root could no longer
    // create it afterwards.
    ASSERT_EQ(::chmod(ToNativePath(root + QStringLiteral("/locked")).constData(), 0555), 0);
    const QMap<QString, QByteArray> before = Snapshot(root);

    QString trashed;
    ASSERT_TRUE(MoveToTrash(root, &trashed));
    EXPECT_FALSE(NativePathExists(root));
    // Snapshot does not follow links, so link-out is compared by its target text.
    EXPECT_EQ(Snapshot(trashed), before);
    // One line for the whole tree: the files inside get no info records of their own.
    EXPECT_EQ(TrashListLines(Data()).size(), 1);
    const QList<TTrashEntry> entries = ListTrash({});
    ASSERT_EQ(entries.size(), 1);
    ASSERT_TRUE(RestoreFromTrash(entries[0]));
    EXPECT_EQ(Snapshot(root), before);

    // Deleted for good: the whole tree, read-only folder too, but not what
    // a link inside points to.
    ASSERT_TRUE(MoveToTrash(root));
    ASSERT_TRUE(DeleteFromTrash(ListTrash({}).value(0)));
    EXPECT_TRUE(Names(HomeTrash() + QStringLiteral("/files")).isEmpty());
    EXPECT_TRUE(Names(HomeTrash() + QStringLiteral("/info")).isEmpty());
    EXPECT_EQ(ReadFile(Item("outside.txt")), "outside");
}

TEST_F(Trash, RestoreRecreatesMissingParents)
{
    ASSERT_TRUE(MakeDirs(Item("x/y")));
    ASSERT_TRUE(WriteFile(Item("x/y/z.txt"), "z"));
    ASSERT_TRUE(MoveToTrash(Item("x/y/z.txt")));
    // Takes away both parent folders, so the restore has to create x and then x/y before it can
    // put the file back.
    ASSERT_TRUE(NativeRemoveTree(Item("x")));
    ASSERT_TRUE(RestoreFromTrash(ListTrash({}).value(0)));
    EXPECT_EQ(ReadFile(Item("x/y/z.txt")), "z");
}

TEST_F(Trash, LongNamesAreShortenedInTheTrash)
{
    // 246 + 4 = 250 bytes is a valid file name, but the info file adds the 10 bytes of
    // ".trashinfo", and 260 exceeds the usual limit of 255. At most 245 bytes can be kept.
    const QString ascii = QString(246, u'x') + QStringLiteral(".txt"); // 250 bytes
    // Two bytes for each character, so a plain cut at 245 bytes would fall in the middle of one
    // and leave half a sequence.
    const QString wide = QString(125, QChar(0xE9));                    // 250 bytes in UTF-8
    // The same long name is trashed twice, so the shortened names clash as well, and the number
    // that tells them apart has to fit within the limit.
    for (const QString &n : {ascii, ascii, wide}) {
        ASSERT_TRUE(WriteFile(Item(n), n.toUtf8()));
        QString trashed, error;
        ASSERT_TRUE(MoveToTrash(Item(n), &trashed, &error)) << error.toStdString();
        const QString name = trashed.mid(trashed.lastIndexOf(u'/') + 1);
        // 10 is the length of ".trashinfo", which has to fit behind the name in the info folder.
        EXPECT_LE(ToNativePath(name).size() + 10, 255);
        EXPECT_FALSE(HasEscapedBytes(name)) << "a UTF-8 sequence was cut";
    }
    const QList<TTrashEntry> entries = ListTrash({});
    ASSERT_EQ(entries.size(), 3);
    // The full name comes back from the Path line; the shortened one is used only inside the
    // trash.
    ASSERT_TRUE(RestoreFromTrash(EntryFor(entries, Item(wide))));
    EXPECT_EQ(ReadFile(Item(wide)), wide.toUtf8());
    EXPECT_EQ(TrashListLines(Data()).size(), 2);
}

// Goes through refused moves one after the other. Each must leave the item where it was, and the
// refused move of the data folder must leave nothing behind in info/ or files/.
TEST_F(Trash, FailuresLeaveTheItemInPlace)
{
    QString error;
    EXPECT_FALSE(MoveToTrash(QStringLiteral("relative.txt"), nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(MoveToTrash(Item("missing.txt"), nullptr, &error));
    // A missing item gets a different message from an item that exists but cannot go into the
    // trash, so callers can tell the two apart by the start of the text.
    EXPECT_FALSE(error.startsWith(QString::fromUtf16(kTrashCannotRecycle)));
    EXPECT_FALSE(MoveToTrash(QStringLiteral("/")));
    // A folder holding the trash cannot go into it.
    ASSERT_TRUE(MakeDirs(HomeTrash()));
    // The data folder contains the Trash folder, so this would move a folder into its own
    // subfolder.
    EXPECT_FALSE(MoveToTrash(XdgDataHome(), nullptr, &error));
    EXPECT_TRUE(NativeDirectoryExists(HomeTrash()));
    EXPECT_TRUE(Names(HomeTrash() + QStringLiteral("/info")).isEmpty());
    EXPECT_TRUE(Names(HomeTrash() + QStringLiteral("/files")).isEmpty());
    // The refused move has left an empty info folder, and it must go before a plain file can take
    // its name below.
    ASSERT_TRUE(NativeRemoveDir(HomeTrash() + QStringLiteral("/info")));

    // An info folder we cannot write to: nothing moves.
    ASSERT_TRUE(WriteFile(Item("stay.txt"), "stay"));
    ASSERT_TRUE(MakeDirs(HomeTrash() + QStringLiteral("/files")));
    // A file in place of the folder makes writing the info record fail for root too, which mere
    // permission bits would not.
    ASSERT_TRUE(WriteFile(HomeTrash() + QStringLiteral("/info"), "not a folder"));
    EXPECT_FALSE(MoveToTrash(Item("stay.txt"), nullptr, &error));
    EXPECT_TRUE(error.startsWith(QString::fromUtf16(kTrashCannotRecycle))) << error.toStdString();
    EXPECT_EQ(ReadFile(Item("stay.txt")), "stay");
}

// RestoreFromTrash and DeleteFromTrash take an entry from the caller, so they have to check its
// folder and name before touching the disk. These entries are built by hand instead of coming from
// ListTrash.
TEST_F(Trash, ForgedEntriesAreRefused)
{
    ASSERT_TRUE(MakeDirs(Item("victim/files")));
    ASSERT_TRUE(MakeDirs(Item("victim/info")));
    ASSERT_TRUE(WriteFile(Item("victim/files/x"), "precious"));
    ASSERT_TRUE(WriteFile(Item("victim/info/x.trashinfo"), "[Trash Info]\nPath=/tmp/x\n"));
    ASSERT_TRUE(MakeDirs(HomeTrash() + QStringLiteral("/files")));
    ASSERT_TRUE(WriteFile(Item("y"), "y"));

    // In order: a folder laid out like a trash that is not one of the user's; a name with slashes
    // that climbs out of files/ towards data/y; "..", which would mean the Trash folder itself; an
    // empty name, which would mean files/ itself; and a relative trash folder.
    const QList<TTrashEntry> forged = {
        {Item("victim"), "x", "/tmp/x", {}, {}},
        {HomeTrash(), "../../../../data/y", Item("z"), {}, {}},
        {HomeTrash(), "..", Item("z"), {}, {}},
        {HomeTrash(), "", Item("z"), {}, {}},
        {QStringLiteral("Trash"), "x", Item("z"), {}, {}},
    };
    for (const TTrashEntry &e : forged) {
        EXPECT_FALSE(DeleteFromTrash(e)) << e.TrashDir.toStdString() << " " << e.Name.toStdString();
        // Overwriting is allowed here, so a refusal cannot be put down to an existing file at the
        // destination.
        EXPECT_FALSE(RestoreFromTrash(e, true));
    }
    EXPECT_EQ(ReadFile(Item("victim/files/x")), "precious");
    EXPECT_EQ(ReadFile(Item("y")), "y");
    EXPECT_FALSE(NativePathExists(Item("z")));
}

// Writes one item with one info file for each case. A bad info file costs the entry its path or
// its date, but the item must stay in the listing so that it can still be deleted.
TEST_F(Trash, MalformedInfoFilesAreHandled)
{
    const QString share = XdgDataHome();
    struct TCase
    {
        const char *Name;
        // A QByteArray and not a C string, because the binary case contains NUL bytes.
        QByteArray Info;
        QString Path; // expected original path; empty: none usable
        // Separate from Path, because the two are judged independently: bad-date keeps its path
        // without a date, while no-path ends up with neither.
        bool HasDate;
    };
    const QByteArray date = "DeletionDate=2024-02-03T04:05:06\n";
    // Contains NUL bytes, so its length is taken from sizeof, less the terminator; a constructor
    // taking just the pointer would stop at the first byte.
    static const char kBinary[] = "\0\xff[Trash Info\x01\nPath\0=/x\n";
    // The usable paths are decoded and tidied: "/x/a%20b%2f" gives "/x/a b", as the trailing slash
    // is dropped, and "//x/./e" gives "/x/e". A relative path starts at the folder that holds
    // Trash. A ".." part, an encoded NUL, a broken escape, the bare root or an overlong path makes
    // the origin unusable, and the date is then expected to be invalid too.
    const QList<TCase> cases = {
        {"valid", "[Trash Info]\nPath=/x/a%20b%2f\n" + date, "/x/a b", true},
        {"crlf-spaces", "[Trash Info]\r\nPath = /x/c\r\nDeletionDate = 2024-02-03T04:05:06\r\n", "/x/c", true},
        {"comment-first", "# made by hand\n\n[Trash Info]\nPath=/x/d\n" + date, "/x/d", true},
        {"raw-utf8", "[Trash Info]\nPath=/x/\xc3\xa9t\xc3\xa9\n", QString::fromUtf8("/x/été"), false},
        {"dot-parts", "[Trash Info]\nPath=//x/./e\n" + date, "/x/e", true},
        {"first-key-wins", "[Trash Info]\nPath=/x/f\nPath=/x/g\n" + date, "/x/f", true},
        {"other-group", "[Other]\nPath=/evil\n[Trash Info]\nPath=/x/h\n", "/x/h", false},
        {"relative", "[Trash Info]\nPath=rel/i\n" + date, share + "/rel/i", true},
        {"bad-date", "[Trash Info]\nPath=/x/j\nDeletionDate=2024-13-45T99:00:00\n", "/x/j", false},
        {"word-date", "[Trash Info]\nPath=/x/k\nDeletionDate=yesterday\n", "/x/k", false},
        {"no-header", "Path=/x/a\n" + date, "", false},
        {"no-path", "[Trash Info]\n" + date, "", false},
        {"empty-path", "[Trash Info]\nPath=\n" + date, "", false},
        {"root-path", "[Trash Info]\nPath=/\n" + date, "", false},
        {"bad-hex", "[Trash Info]\nPath=/x/%G1\n" + date, "", false},
        {"short-escape", "[Trash Info]\nPath=/x/%4\n" + date, "", false},
        {"lone-percent", "[Trash Info]\nPath=/x/%\n" + date, "", false},
        {"nul-byte", "[Trash Info]\nPath=/x/a%00b\n" + date, "", false},
        {"climbs-out", "[Trash Info]\nPath=../../etc/passwd\n" + date, "", false},
        {"climbs-out-absolute", "[Trash Info]\nPath=/x/../etc/passwd\n" + date, "", false},
        {"huge-line", "[Trash Info]\nPath=/" + QByteArray(1 << 20, 'a') + "\n" + date, "", false},
        {"long-path", "[Trash Info]\nPath=/" + QByteArray(5000, 'a') + "\n" + date, "", false},
        {"empty", "", "", false},
        {"binary", QByteArray(kBinary, sizeof(kBinary) - 1), "", false},
    };
    const QString files = HomeTrash() + QStringLiteral("/files/");
    const QString info = HomeTrash() + QStringLiteral("/info/");
    ASSERT_TRUE(MakeDirs(files));
    ASSERT_TRUE(MakeDirs(info));
    for (const TCase &c : cases) {
        ASSERT_TRUE(WriteFile(files + c.Name, c.Name));
        ASSERT_TRUE(WriteFile(info + c.Name + ".trashinfo", c.Info));
    }
    // An info file that is a FIFO must not hang the listing; an item with no
    // info at all is listed too; an info without its item is not.
    ASSERT_TRUE(WriteFile(files + "fifo", "fifo"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here.
    ASSERT_EQ(::mkfifo(ToNativePath(info + "fifo.trashinfo").constData(), 0600), 0);
    ASSERT_TRUE(WriteFile(files + "no-info", "no-info"));
    ASSERT_TRUE(WriteFile(info + "no-item.trashinfo", "[Trash Info]\nPath=/x/no-item\n" + date));

    const QList<TTrashEntry> entries = ListTrash({});
    // The two extra entries are fifo and no-info; no-item must not be counted.
    EXPECT_EQ(entries.size(), cases.size() + 2);
    QMap<QString, TTrashEntry> byName;
    for (const TTrashEntry &e : entries)
        byName.insert(e.Name, e);
    for (const TCase &c : cases) {
        // Names the case in the failure messages of this round.
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(byName.contains(c.Name));
        const TTrashEntry &e = byName[c.Name];
        EXPECT_EQ(e.OriginalPath, c.Path);
        EXPECT_EQ(e.DeletionDate.isValid(), c.HasDate);
        if (c.HasDate) {
            // The stored date carries no time zone and is read as local time, which is also what
            // this QDateTime constructor uses.
            EXPECT_EQ(e.DeletionDate, QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)));
        }
    }
    for (const char *name : {"fifo", "no-info"}) {
        ASSERT_TRUE(byName.contains(name));
        EXPECT_TRUE(byName[name].OriginalPath.isEmpty());
    }

    // An entry without a usable origin cannot be restored, but can be deleted.
    const TTrashEntry orphan = byName["no-header"];
    // Refused for want of a destination, not because something is in the way, as overwriting is
    // allowed.
    EXPECT_FALSE(RestoreFromTrash(orphan, true));
    EXPECT_TRUE(NativePathExists(orphan.FilePath()));
    EXPECT_TRUE(DeleteFromTrash(orphan));
    EXPECT_FALSE(NativePathExists(orphan.FilePath()));
    EXPECT_FALSE(NativePathExists(orphan.InfoPath()));
    // Deleting must not fail just because there is no info file to remove.
    EXPECT_TRUE(DeleteFromTrash(byName["no-info"]));

    ASSERT_TRUE(EmptyTrash({}));
    EXPECT_TRUE(TrashIsEmpty({}));
    EXPECT_TRUE(Names(files).isEmpty());
    // The info folder has to be empty as well, so emptying also removes the FIFO and the record
    // whose item is missing, although the latter was never listed.
    EXPECT_TRUE(Names(info).isEmpty());
}

// Entries made by either side are mixed in one trash, and the program deletes one that trash-put
// made. trash-list then has to agree with what is left.
TEST_F(Trash, DeleteAndEmptyWorkWithTrashCli)
{
    ASSERT_TRUE(WriteFile(Item("ours.txt"), "ours"));
    ASSERT_TRUE(WriteFile(Item("theirs.txt"), "theirs"));
    ASSERT_TRUE(MakeDirs(Item("folder/sub")));
    // Asked before anything has been trashed: that must count as empty and not as an error.
    EXPECT_TRUE(TrashIsEmpty({}));
    ASSERT_TRUE(MoveToTrash(Item("ours.txt")));
    ASSERT_TRUE(MoveToTrash(Item("folder")));
    ASSERT_EQ(testsupport::Run(QStringLiteral("trash-put"), {Item("theirs.txt")}).ExitCode, 0);
    EXPECT_FALSE(TrashIsEmpty({}));
    ASSERT_EQ(TrashListLines(Data()).size(), 3);

    ASSERT_TRUE(DeleteFromTrash(EntryFor(ListTrash({}), Item("theirs.txt"))));
    const QStringList left = TrashListLines(Data());
    ASSERT_EQ(left.size(), 2);
    EXPECT_FALSE(left.join(u'\n').contains(QStringLiteral("theirs")));

    ASSERT_TRUE(EmptyTrash({}));
    EXPECT_TRUE(TrashIsEmpty({}));
    EXPECT_TRUE(ListTrash({}).isEmpty());
    EXPECT_TRUE(TrashListLines(Data()).isEmpty());
}

TEST_F(Trash, HomeTrashIsCreatedPrivateAndNeverInTheCurrentFolder)
{
    // Compared again at the end. A relative data home taken literally would have left a folder
    // here.
    const QStringList cwdBefore = Names(QDir::currentPath());
    // None of these three folders exists yet, so the move has to create the whole chain.
    const QString share = Tmp.path() + QStringLiteral("/fresh/a/share");
    {
        // Holds until the end of the block, where the fixture's own setting comes back.
        TScopedEnv env("XDG_DATA_HOME", ToNativePath(share));
        ASSERT_TRUE(WriteFile(Item("f.txt"), "f"));
        QString trashed, error;
        ASSERT_TRUE(MoveToTrash(Item("f.txt"), &trashed, &error)) << error.toStdString();
        EXPECT_EQ(trashed, share + QStringLiteral("/Trash/files/f.txt"));
        // The parents made along the way must be private as well, not only the trash folders.
        for (const QString &dir :
             {QStringLiteral("/fresh"), QStringLiteral("/fresh/a"), QStringLiteral("/fresh/a/share"),
              QStringLiteral("/fresh/a/share/Trash"), QStringLiteral("/fresh/a/share/Trash/files"),
              QStringLiteral("/fresh/a/share/Trash/info")})
            EXPECT_EQ(ModeOf(Tmp.path() + dir), 0700u) << dir.toStdString();
    }
    {
        // A relative XDG_DATA_HOME is ignored in favour of $HOME/.local/share.
        TScopedEnv env("XDG_DATA_HOME", "relative/share");
        ASSERT_TRUE(WriteFile(Item("g.txt"), "g"));
        QString trashed;
        ASSERT_TRUE(MoveToTrash(Item("g.txt"), &trashed));
        EXPECT_EQ(trashed, Tmp.path() + QStringLiteral("/home/.local/share/Trash/files/g.txt"));
    }
    {
        // With no home at all there is no home trash rather than one in "/".
        TScopedEnv env("XDG_DATA_HOME", "");
        // HOME has to be emptied too, since it is the fallback used in the block above.
        TScopedEnv home("HOME", "");
        EXPECT_TRUE(trashinternal::HomeTrashDir().isEmpty());
    }
    EXPECT_EQ(Names(QDir::currentPath()), cwdBefore);
}

// The volume rules with the device boundary injected: a fake top folder on
// the test's own file system.
TEST_F(Trash, VolumeTopFolderRules)
{
    // The items here are on the same file system as the home trash, so MoveToTrash would not
    // choose a volume trash for them. The test therefore calls VolumeTrashDir and MoveToTrashDir
    // itself and passes the top folder along.
    const bool root = ::geteuid() == 0;
    struct TCase
    {
        const char *Name;
        std::function<bool(const QString &top)> Setup;
        QString Expected; // trash folder below the top; empty: refused
        // Cases that give a folder to another owner. They are passed over without a message when
        // the test does not run as root.
        bool NeedsRoot;
    };
    const QString own = QStringLiteral(".Trash-") + Uid();
    const QString shared = QStringLiteral(".Trash/") + Uid();
    // lchown changes a link itself, not its target.
    auto chown = [](const QString &p) { return ::lchown(ToNativePath(p).constData(), kOtherUid, kOtherUid) == 0; };
    // mkpath takes no mode and the umask would trim one anyway, so the exact bits are set
    // afterwards. Only the last folder of the path gets them.
    auto mkdirMode = [](const QString &p, unsigned mode) {
        return MakeDirs(p) && ::chmod(ToNativePath(p).constData(), mode) == 0;
    };
    // The shared .Trash is used only if it is a real folder with the sticky bit and the user's
    // subfolder in it is not someone else's; otherwise the choice falls back to .Trash-$uid. If
    // that is a link, a file or another user's folder, there is nothing left to fall back to and
    // the volume is refused.
    const QList<TCase> cases = {
        {"fresh", [](const QString &) { return true; }, own, false},
        {"shared-sticky", [&](const QString &t) { return mkdirMode(t + "/.Trash", 01777); }, shared, false},
        {"shared-not-sticky", [&](const QString &t) { return mkdirMode(t + "/.Trash", 0777); }, own, false},
        {"shared-symlink",
         [&](const QString &t) {
             return mkdirMode(t + "/elsewhere", 01777) && NativeCreateSymlink(t + "/elsewhere", t + "/.Trash");
         },
         own, false},
        {"shared-uid-foreign",
         [&](const QString &t) {
             // mkdirMode sets 0700 on the inner folder only, so .Trash gets its sticky mode in a
             // separate step. The ownership of the inner folder is then all that is wrong with
             // this case.
             return mkdirMode(t + "/.Trash/" + Uid(), 0700) &&
                    ::chmod(ToNativePath(t + "/.Trash").constData(), 01777) == 0 && chown(t + "/.Trash/" + Uid());
         },
         own, true},
        {"own-symlink",
         [&](const QString &t) {
             return MakeDirs(t + "/elsewhere") && NativeCreateSymlink(t + "/elsewhere", t + "/" + own);
         },
         "", false},
        {"own-foreign", [&](const QString &t) { return MakeDirs(t + "/" + own) && chown(t + "/" + own); }, "", true},
        {"own-is-file", [&](const QString &t) { return WriteFile(t + "/" + own, "file"); }, "", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsRoot && !root)
            continue;
        // Each case has a top folder of its own, so the leftovers of one cannot affect the next.
        const QString top = Tmp.path() + QStringLiteral("/vol-") + QString::fromLatin1(c.Name);
        ASSERT_TRUE(MakeDirs(top + QStringLiteral("/docs")));
        ASSERT_TRUE(c.Setup(top));
        const QString elsewhere = top + QStringLiteral("/elsewhere");
        const QString item = top + QStringLiteral("/docs/note.txt");
        ASSERT_TRUE(WriteFile(item, "note"));

        QString error;
        const QString trashDir = trashinternal::VolumeTrashDir(top, &error);
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(trashDir.isEmpty());
            EXPECT_TRUE(error.startsWith(QString::fromUtf16(kTrashCannotRecycle))) << error.toStdString();
            EXPECT_EQ(ReadFile(item), "note");
            // Nothing may have been created through the link. In cases that set up no such folder
            // the list is empty anyway.
            EXPECT_TRUE(Names(elsewhere).isEmpty());
            // The result is filtered by the top folder, so the home trash does not matter here if
            // it is listed too.
            EXPECT_TRUE(TrashDirectories({top}).filter(top).isEmpty());
            continue;
        }
        ASSERT_EQ(trashDir, top + u'/' + c.Expected) << error.toStdString();
        // Private even inside a shared .Trash that everybody can write to.
        EXPECT_EQ(ModeOf(trashDir), 0700u);
        QString trashed;
        ASSERT_TRUE(trashinternal::MoveToTrashDir(item, trashDir, top, &trashed, &error)) << error.toStdString();
        EXPECT_EQ(trashed, trashDir + QStringLiteral("/files/note.txt"));
        // Volume trashes store the path relative to the top folder.
        const QByteArray info = ReadFile(trashDir + QStringLiteral("/info/note.txt.trashinfo"));
        // The leading newline and "Path=" pin the start of the value, so an absolute path ending
        // in docs/note.txt would not match.
        EXPECT_TRUE(info.contains("\nPath=docs/note.txt\n")) << info.toStdString();
        EXPECT_EQ(TrashDirectories({top}).filter(top), QStringList{trashDir});
        const QList<TTrashEntry> entries = ListTrash({top});
        const TTrashEntry e = EntryFor(entries, item);
        // Stops here if the item was not found, as EntryFor then returns a default entry.
        ASSERT_EQ(e.TrashDir, trashDir);
        ASSERT_TRUE(RestoreFromTrash(e));
        EXPECT_EQ(ReadFile(item), "note");
        EXPECT_TRUE(TrashIsEmpty({top}));
        EXPECT_TRUE(Names(elsewhere).isEmpty());
    }
}

// A real second file system: a tmpfs mounted in a private mount namespace
// that only the child process sees.
int VolumeScenario()
{
    int failures = 0;
    // Runs in a child process outside gtest, so failures are counted and printed to stderr, which
    // the parent test shows. A failed check does not stop the run; later steps use value(0) so
    // that an empty list does no harm.
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    const QString vol = qEnvironmentVariable("TROVE_TRASH_VOLUME");
    const QString uid = Uid();
    const QString homeTrash = trashinternal::HomeTrashDir();
    // The precondition for the rest: on the same device the home trash would be the right choice.
    check(DeviceOf(vol) != DeviceOf(XdgDataHome()), "the volume is a file system of its own");

    MakeDirs(vol + QStringLiteral("/sub"));
    WriteFile(vol + QStringLiteral("/sub/doc.txt"), "volume data");
    QString trashed, error;
    check(MoveToTrash(vol + QStringLiteral("/sub/doc.txt"), &trashed, &error), "trashed on the volume");
    check(trashed == vol + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/doc.txt"),
          "in $topdir/.Trash-$uid");
    check(ModeOf(vol + QStringLiteral("/.Trash-") + uid) == 0700, ".Trash-$uid is private");
    // It must not even have been created.
    check(!NativePathExists(homeTrash), "the home trash is not used across devices");
    const QByteArray info =
        ReadFile(vol + QStringLiteral("/.Trash-") + uid + QStringLiteral("/info/doc.txt.trashinfo"));
    check(info.contains("\nPath=sub/doc.txt\n"), "the path is relative to the top folder");
    const QStringList listed = TrashListLines(vol);
    check(listed.size() == 1 && listed.value(0).endsWith(vol + QStringLiteral("/sub/doc.txt")), "trash-list sees it");

    check(ListTrash({}).isEmpty(), "a volume trash is only read when its volume is named");
    QList<TTrashEntry> entries = ListTrash({vol});
    // Compared with the lines trash-list gave before, so that path and date both have to match.
    check(entries.size() == 1 && ListLines(entries) == listed, "listed like trash-list lists it");
    check(RestoreFromTrash(entries.value(0)) && ReadFile(vol + QStringLiteral("/sub/doc.txt")) == "volume data",
          "restored");

    // The item is back in place after the restore, so the other tool can now trash the same file.
    check(testsupport::Run(QStringLiteral("trash-put"), {vol + QStringLiteral("/sub/doc.txt")}).ExitCode == 0,
          "trash-put");
    entries = ListTrash({vol});
    check(entries.size() == 1 && entries.value(0).OriginalPath == vol + QStringLiteral("/sub/doc.txt"),
          "trash-put's volume entry is listed");

    // An administrator's sticky .Trash is preferred.
    check(NativeCreateDir(vol + QStringLiteral("/.Trash"), 0777) &&
              ::chmod(ToNativePath(vol + QStringLiteral("/.Trash")).constData(), 01777) == 0,
          "made .Trash");
    WriteFile(vol + QStringLiteral("/b.txt"), "b");
    check(MoveToTrash(vol + QStringLiteral("/b.txt"), &trashed, &error), "trashed into .Trash");
    check(trashed == vol + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/b.txt"), "in $topdir/.Trash/$uid");
    // .Trash-$uid still holds the entry from trash-put, and .Trash/$uid now holds b.txt. The old
    // folder must stay in view after the shared one appears.
    check(TrashDirectories({vol}).filter(vol).size() == 2, "both volume trashes are listed");
    check(TrashListLines(vol).size() == 2, "trash-list sees both");
    check(EmptyTrash({vol}) && TrashIsEmpty({vol}), "emptied");
    check(TrashListLines(vol).isEmpty(), "trash-list sees them gone");
    return failures == 0 ? 0 : 1;
}
// SecondFileSystemGetsItsOwnTrash starts this same binary with TROVE_TEST_CHILD set to this name,
// so the two strings must match.
TROVE_CHILD_SCENARIO("trash-volume", VolumeScenario);

TEST_F(Trash, SecondFileSystemGetsItsOwnTrash)
{
    const QString vol = Tmp.path() + QStringLiteral("/vol");
    ASSERT_TRUE(MakeDirs(vol));
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        GTEST_SKIP() << "no unshare: the volume rules are covered by VolumeTopFolderRules";
    // A trial mount in a namespace that ends with the command. It separates a machine where
    // mounting is not allowed, which skips the test, from a real failure in the scenario.
    const TRunResult probe = testsupport::Run(
        QStringLiteral("unshare"), {"-m", "--propagation", "private", "mount", "-t", "tmpfs", "trovetrash", vol});
    if (probe.ExitCode != 0)
        GTEST_SKIP() << "cannot mount a private tmpfs here: " << probe.StdErr.toStdString();

    // Both variables are inherited by the processes started below and are put back when the test
    // ends.
    TScopedEnv child("TROVE_TEST_CHILD", "trash-volume");
    TScopedEnv where("TROVE_TRASH_VOLUME", ToNativePath(vol));
    // With sh -c the first argument after the script becomes $0, here the mount point, and the
    // second $1, here this test binary. exec replaces the shell, so the exit code is that of the
    // scenario.
    const TRunResult r = testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "sh", "-c",
                                                                      "mount -t tmpfs trovetrash \"$0\" && exec \"$1\"",
                                                                      vol, QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    // The mount never left the child's namespace.
    EXPECT_TRUE(Names(vol).isEmpty());
}

// Run as another user than root, where permissions apply.
int UnprivilegedScenario()
{
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    // A temporary folder of its own, because the one of the parent test belongs to root and is
    // closed to this user.
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    const QString data = tmp.path() + QStringLiteral("/data");
    const QString files = XdgDataHome() + QStringLiteral("/Trash/files");
    const QString info = XdgDataHome() + QStringLiteral("/Trash/info");

    // A read-only tree can still be deleted for good.
    MakeDirs(data + QStringLiteral("/tree/ro/deeper"));
    // Written before the modes are tightened. Only folders below tree become read-only: moving a
    // folder to another parent needs write access to that folder itself, so a read-only tree could
    // not be moved.
    WriteFile(data + QStringLiteral("/tree/ro/deeper/f"), "f");
    ::chmod(ToNativePath(data + QStringLiteral("/tree/ro/deeper")).constData(), 0555);
    ::chmod(ToNativePath(data + QStringLiteral("/tree/ro")).constData(), 0500);
    check(MoveToTrash(data + QStringLiteral("/tree")), "trashed a read-only tree");
    // Removing f needs write access to deeper, and removing deeper needs it to ro, so the delete
    // has to get past both modes.
    check(DeleteFromTrash(ListTrash({}).value(0)), "deleted it for good");
    check(Names(files).isEmpty() && Names(info).isEmpty(), "nothing left of it");

    MakeDirs(data + QStringLiteral("/tree2/ro"));
    ::chmod(ToNativePath(data + QStringLiteral("/tree2/ro")).constData(), 0500);
    check(MoveToTrash(data + QStringLiteral("/tree2")), "trashed another");
    // The same obstacle as above, but met by EmptyTrash.
    check(EmptyTrash({}) && TrashIsEmpty({}), "emptied");

    // An item whose folder we may not change stays, and leaves no info behind.
    MakeDirs(data + QStringLiteral("/locked"));
    // Must come before the folder is closed. The folder is opened again at the end, so that the
    // temporary folder can be removed.
    WriteFile(data + QStringLiteral("/locked/stay.txt"), "stay");
    ::chmod(ToNativePath(data + QStringLiteral("/locked")).constData(), 0555);
    QString error;
    // Taking a file out of a folder needs write access to that folder, even if the file is the
    // user's own.
    check(!MoveToTrash(data + QStringLiteral("/locked/stay.txt"), nullptr, &error), "refused");
    check(error.startsWith(QString::fromUtf16(kTrashCannotRecycle)), "cannot recycle");
    check(ReadFile(data + QStringLiteral("/locked/stay.txt")) == "stay", "still in place");
    check(Names(info).isEmpty(), "no info file left");
    ::chmod(ToNativePath(data + QStringLiteral("/locked")).constData(), 0755);
    return failures == 0 ? 0 : 1;
}
// The name under which PermissionsApplyToOtherUsers starts this scenario.
TROVE_CHILD_SCENARIO("trash-unprivileged", UnprivilegedScenario);

// Runs in a private mount namespace: an ext4 image and a tmpfs mounted below
// TROVE_TRASH_MOUNTS, items trashed there by trash-put, and the program's
// own Trash view compared with what trash-list sees.
int AllMountsScenario()
{
    int failures = 0;
    auto check = [&](bool ok, const QString &what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", qPrintable(what));
            ++failures;
        }
    };
    // Prints the whole command line together with the tool's message. The parent test depends on
    // this to recognise a failed loop mount.
    auto run = [](const QStringList &args) {
        const TRunResult r = testsupport::Run(args.first(), args.mid(1));
        if (r.ExitCode != 0)
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(args.join(u' ')), r.StdErr.constData());
        return r.ExitCode == 0;
    };
    const QString d = qEnvironmentVariable("TROVE_TRASH_MOUNTS");
    const QString ext = d + QStringLiteral("/ext");
    const QString mem = d + QStringLiteral("/mem");
    const QString uid = Uid();
    TScopedXdgHome home(d + QStringLiteral("/xdg"));
    // Exit codes 3 and 4 stand for a failed set-up, apart from 1 for failed checks. The parent may
    // turn a 4 into a skip.
    if (!MakeDirs(ext) || !MakeDirs(mem) || !MakeDirs(d + QStringLiteral("/xdg/home/.local/share")))
        return 3;
    if (!run({"mount", "-o", "loop", d + "/ext.img", ext}) || !run({"mount", "-t", "tmpfs", "trovemem", mem}))
        return 4;
    // The mounts were made after this process started, so the shared table is read again to be
    // sure it includes them.
    TMountTable::Instance().Reload();

    // On the ext4 volume .Trash is a link to a sticky folder: not to be
    // trusted, so its entries are nobody's trash and trash-put uses .Trash-$uid.
    const QString decoy = ext + QStringLiteral("/decoy");
    check(NativeCreateDir(decoy, 0777) && ::chmod(ToNativePath(decoy).constData(), 01777) == 0, "made the decoy");
    check(::symlink("decoy", ToNativePath(ext + QStringLiteral("/.Trash")).constData()) == 0, "linked .Trash");
    check(MakeDirs(decoy + u'/' + uid + QStringLiteral("/files")) && MakeDirs(decoy + u'/' + uid + QStringLiteral("/info")),
          "decoy trash folders");
    // A complete, well-formed entry: only the link in front of it can be the reason for leaving it
    // out.
    check(WriteFile(decoy + u'/' + uid + QStringLiteral("/files/planted.txt"), "p") &&
              WriteFile(decoy + u'/' + uid + QStringLiteral("/info/planted.txt.trashinfo"),
                        "[Trash Info]\nPath=planted.txt\nDeletionDate=2020-01-01T00:00:00\n"),
          "planted an entry behind the link");
    // On the tmpfs an administrator's sticky .Trash takes the user's entries.
    check(NativeCreateDir(mem + QStringLiteral("/.Trash"), 0777) &&
              ::chmod(ToNativePath(mem + QStringLiteral("/.Trash")).constData(), 01777) == 0,
          "made the sticky .Trash");

    const QString onExt = ext + QStringLiteral("/sub/on ext.txt");
    const QString onMem = mem + QStringLiteral("/on mem.txt");
    const QString atHome = d + QStringLiteral("/at home.txt");
    check(MakeDirs(ext + QStringLiteral("/sub")), "sub folder");
    // Each file holds its own path, so a restored file can be checked without keeping its content
    // elsewhere. The names have spaces, which tests the splitting of trash-list's lines as well.
    for (const QString &f : {onExt, onMem, atHome}) {
        check(WriteFile(f, ToNativePath(f)), "wrote " + f);
        check(run({"trash-put", f}), "trash-put " + f);
    }
    check(NativePathExists(ext + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files/on ext.txt")),
          "trash-put used $topdir/.Trash-$uid on ext4");
    check(NativePathExists(mem + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/on mem.txt")),
          "trash-put used $topdir/.Trash/$uid on the tmpfs");
    // The program trashes into the same place.
    const QString ours = mem + QStringLiteral("/ours.txt");
    check(WriteFile(ours, "ours"), "wrote ours");
    QString trashed, error;
    check(MoveToTrash(ours, &trashed, &error), "MoveToTrash on the tmpfs: " + error);
    check(trashed == mem + QStringLiteral("/.Trash/") + uid + QStringLiteral("/files/ours.txt"), "into .Trash/$uid");

    // What the Trash view shows, as original paths; and the entries behind it.
    auto shown = [&](QMap<QString, TTrashEntry> *entries) {
        // Walks the recycle bin as a shell folder: bind to it, enumerate its children, and map
        // each one back to its trash entry. Failures are returned as marker strings, so that they
        // spoil the comparison and appear in its message.
        QStringList out;
        TOwnedPidl trash(ILCreateVirtualFolder(CLSID_RecycleBin));
        TShellFolderPtr folder;
        if (SHGetDesktopFolder()->BindToObject(trash.P, &folder) != S_OK || !folder)
            return QStringList{QStringLiteral("<no trash folder>")};
        std::unique_ptr<IEnumIDList> e;
        if (folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &e) != S_OK)
            return QStringList{QStringLiteral("<no listing>")};
        PItemIDList child = nullptr;
        WIN32_FIND_DATAW fd;
        while (e->Next(&child, &fd)) {
            TOwnedPidl absolute(ILCombine(trash.P, child));
            // ILCombine has made a new list, so the child's can be freed at once; the combined one
            // belongs to absolute.
            ILFree(child);
            TTrashEntry entry;
            if (!ShellTrashEntryOf(absolute.P, &entry)) {
                out << QStringLiteral("<entry without its trash entry>");
                continue;
            }
            // The view covers other mounts too, and the machine may have trash there that is not
            // part of this test.
            if (!entry.OriginalPath.startsWith(d + u'/'))
                continue;
            out << entry.OriginalPath;
            if (entries)
                entries->insert(entry.OriginalPath, entry);
        }
        out.sort();
        return out;
    };
    auto listed = [&] {
        QStringList out;
        // Skips the first two fields, date and time, and keeps the rest whole: "2024-02-03
        // 04:05:06 /d/at home.txt" gives "/d/at home.txt" despite its space.
        for (const QString &line : TrashListLines(d + u'/'))
            out << line.section(u' ', 2, -1);
        out.sort();
        return out;
    };

    QMap<QString, TTrashEntry> entries;
    const QStringList viewed = shown(&entries);
    // Written in sorted order to match the two lambdas: "at home", "ext", "mem/on mem",
    // "mem/ours". The planted entry is absent, so its appearance in either list fails the checks.
    const QStringList expected = QStringList{atHome, onExt, onMem, ours};
    check(listed() == expected, "trash-list sees the three trashes: " + listed().join(u'|'));
    check(viewed == listed(), "the Trash view lists what trash-list lists: " + viewed.join(u'|'));

    // Restore and delete act on entries of the volume trashes too.
    check(RestoreFromTrash(entries.value(onMem)) && ReadFile(onMem) == ToNativePath(onMem), "restored from .Trash/$uid");
    check(DeleteFromTrash(entries.value(onExt)), "deleted from .Trash-$uid");
    check(Names(ext + QStringLiteral("/.Trash-") + uid + QStringLiteral("/files")).isEmpty(), "nothing left of it");
    check(listed() == QStringList({atHome, ours}), "trash-list sees them gone: " + listed().join(u'|'));
    // Only the paths matter this time, so no map is passed.
    check(shown(nullptr) == listed(), "and so does the Trash view");
    check(NativePathExists(decoy + u'/' + uid + QStringLiteral("/files/planted.txt")), "the decoy was never touched");
    return failures == 0 ? 0 : 1;
}
TROVE_CHILD_SCENARIO("trash-all-mounts", AllMountsScenario);

TEST_F(Trash, EveryMountsTrashIsInTheTrashView)
{
    if (testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private", "true"}).ExitCode != 0)
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    const QString d = Tmp.path() + QStringLiteral("/mounts");
    ASSERT_TRUE(MakeDirs(d));
    ASSERT_EQ(testsupport::Run(QStringLiteral("truncate"), {"-s", "4M", d + QStringLiteral("/ext.img")}).ExitCode, 0);
    // -F lets mkfs.ext4 format a regular file, which it would otherwise question. The image is
    // made here, while the scenario mounts it inside its namespace.
    const TRunResult mk = testsupport::Run(QStringLiteral("mkfs.ext4"), {"-q", "-F", d + QStringLiteral("/ext.img")});
    ASSERT_EQ(mk.ExitCode, 0) << mk.StdErr.toStdString();

    TScopedEnv child("TROVE_TEST_CHILD", "trash-all-mounts");
    TScopedEnv where("TROVE_TRASH_MOUNTS", ToNativePath(d));
    // No shell is needed in between, as the scenario does its own mounting.
    const TRunResult r = testsupport::Run(QStringLiteral("unshare"), {"-m", "--propagation", "private",
                                                                      QCoreApplication::applicationFilePath()});
    // Code 4 also covers the tmpfs mount. "loop" in the output points to the ext4 one, whose
    // command line contains "-o loop"; other failures fall through to the check below.
    if (r.ExitCode == 4 && r.StdErr.contains("loop"))
        GTEST_SKIP() << "loop devices are not available: " << r.StdErr.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

TEST_F(Trash, PermissionsApplyToOtherUsers)
{
    // Only root can switch to another user, and root itself would pass the permission checks that
    // the scenario is about.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the check as another user";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "no setpriv";
    TScopedEnv child("TROVE_TEST_CHILD", "trash-unprivileged");
    // Drops the user, the group and the supplementary groups before starting this binary again, so
    // no membership of root's can open a folder that should be closed.
    const TRunResult r =
        testsupport::Run(QStringLiteral("setpriv"),
                         {"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath()});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}

} // namespace
