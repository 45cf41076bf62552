/*
 * Walks the shell namespace from the desktop through its file system, computer, trash and library
 * folders, then drops items onto some of them. A place is named by an ID list; binding the list
 * gives a folder, and enumerating the folder gives children whose names and find data are compared
 * with files the test made. The user's home, the mount table and the transfer handler are set
 * outside the folder objects, so tests replace them and put them back. The commands trash-put and
 * trash-list fill and read the trash independently of the namespace code.
 */
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <map>

using namespace testsupport;

namespace {

using TOwned = testsupport::TOwnedPidl;

// An empty list stands for the desktop itself and has nothing to bind, so it is answered directly.
// A failed bind is recorded and can give a null folder.
TShellFolderPtr Bind(PCItemIDList absolute)
{
    TShellFolderPtr folder;
    if (ILIsEmpty(absolute))
        return SHGetDesktopFolder();
    EXPECT_EQ(SHGetDesktopFolder()->BindToObject(absolute, &folder), S_OK);
    return folder;
}

struct TChild
{
    QString Name;    // normal display name
    QString Parsing; // parsing name
    WIN32_FIND_DATAW FindData;
};

// Collects both names and the find data while the child is still alive, then frees it, so the
// result holds no ID lists that a caller would have to release.
std::vector<TChild> Children(const TShellFolderPtr &folder, uint32_t flags)
{
    std::vector<TChild> out;
    std::unique_ptr<IEnumIDList> e;
    EXPECT_EQ(folder->EnumObjects(flags, &e), S_OK);
    // The EXPECT above does not end the function, so a missing enumerator has to be caught before
    // the loop uses it.
    if (!e)
        return out;
    PItemIDList child;
    WIN32_FIND_DATAW fd;
    while (e->Next(&child, &fd)) {
        TChild c;
        folder->GetDisplayNameOf(child, SHGDN_NORMAL, &c.Name);
        folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &c.Parsing);
        c.FindData = fd;
        out.push_back(c);
        ILFree(child);
    }
    return out;
}

constexpr uint32_t kAll = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;

TEST(ShellFolders, FileSystemFolderListsNamesAndFindData)
{
    QTemporaryDir tmp;
    const QByteArray root = ToNativePath(tmp.path());
    ASSERT_TRUE(WriteFileBytes(root + "/plain.txt", "12345"));
    ASSERT_TRUE(WriteFileBytes(root + "/.hidden", ""));
    // FE occurs nowhere in UTF-8, so this name tests that both display and parsing names carry the
    // raw byte.
    ASSERT_TRUE(WriteFileBytes(root + "/bytes-\xFE", ""));
    ASSERT_TRUE(NativeCreateDir(tmp.path() + QStringLiteral("/dir")));

    TOwned list(ShellParseAbsoluteName(tmp.path()));
    ASSERT_TRUE(list.P);
    const TShellFolderPtr folder = Bind(list.P);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->FileSystemPath(), tmp.path());
    EXPECT_EQ(ShellFolderKind(folder), sfkFileSystem);

    std::map<QByteArray, TChild> byName;
    for (const TChild &c : Children(folder, kAll))
        byName[ToNativePath(c.Name)] = c;
    // Four items with hidden ones included; the counts further down drop to three without .hidden
    // and to one when only folders are asked for.
    ASSERT_EQ(byName.size(), 4u);
    EXPECT_EQ(byName.at("plain.txt").FindData.FileSize(), 5);
    EXPECT_EQ(byName.at("plain.txt").Parsing, tmp.path() + QStringLiteral("/plain.txt"));
    EXPECT_TRUE(byName.at("dir").FindData.IsDirectory());
    EXPECT_EQ(ToNativePath(byName.at("bytes-\xFE").Parsing), root + "/bytes-\xFE");

    EXPECT_EQ(Children(folder, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS).size(), 3u) << "hidden left out";
    EXPECT_EQ(Children(folder, SHCONTF_FOLDERS).size(), 1u);
    // Removed by hand, since QTemporaryDir cannot remove a name that is not UTF-8.
    NativeRemoveTree(tmp.path());
}

TEST(ShellFolders, DesktopRootListsItsVirtualFoldersThenTheDesktopItems)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    const QString desktop = tmp.path() + QStringLiteral("/home/Desktop");
    ASSERT_TRUE(QDir().mkpath(desktop));
    ASSERT_TRUE(WriteFile(desktop + QStringLiteral("/note.txt"), "x"));

    const std::vector<TChild> children = Children(SHGetDesktopFolder(), kAll);
    // Only the first three places and the last one are fixed. What lies between them may vary,
    // hence a lower bound and not an exact count.
    ASSERT_GE(children.size(), 4u);
    EXPECT_EQ(children[0].Parsing, tmp.path() + QStringLiteral("/home"));
    // The well-known class ids of the computer and, after it, the recycle bin: virtual folders
    // have no path, so their parsing name is the id behind two colons.
    EXPECT_EQ(children[1].Parsing, QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    EXPECT_EQ(children[2].Parsing, QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"));
    EXPECT_EQ(children.back().Name, QStringLiteral("note.txt"));
    EXPECT_EQ(children.back().Parsing, desktop + QStringLiteral("/note.txt"));

    QString name;
    // The desktop can name itself from its own ID list, and its parsing name is the real Desktop
    // folder.
    EXPECT_EQ(SHGetDesktopFolder()->GetDisplayNameOf(SHGetDesktopFolder()->GetCurFolder(), SHGDN_FORPARSING, &name), S_OK);
    EXPECT_EQ(name, desktop);
}

TEST(ShellFolders, ComputerListsTheVolumesRootFirst)
{
    TOwned computer(ILCreateVirtualFolder(CLSID_MyComputer));
    const TShellFolderPtr folder = Bind(computer.P);
    ASSERT_TRUE(folder);
    EXPECT_EQ(ShellFolderKind(folder), sfkComputer);
    const std::vector<TChild> children = Children(folder, kAll);
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.front().Parsing, QStringLiteral("/"));
    QStringList parsing;
    for (const TChild &c : children)
        parsing << c.Parsing;
    // Compared as lists, so the folder must give the same volumes as the helper in the same order,
    // whatever this machine has mounted.
    EXPECT_EQ(parsing, ShellVolumeTopDirs());
}

TEST(ShellFolders, APathBelowASecondVolumeParsesUnderIt)
{
    QTemporaryDir tmp;
    const QString mount = tmp.path() + QStringLiteral("/vol");
    ASSERT_TRUE(QDir().mkpath(mount + QStringLiteral("/deep")));
    const QString info = tmp.path() + QStringLiteral("/mountinfo");
    // The second volume is mounted at a folder below the first, so a path under it matches both
    // mount points and the deeper one has to win.
    ASSERT_TRUE(WriteFile(info, "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
                                "22 21 8:17 / " + ToNativePath(mount) + " rw,relatime - ext4 /dev/sdb1 rw\n"));
    TMountTable::Instance().SetSourceForTests(info);
    TMountTable::Instance().Reload();

    TOwned list(ShellParseAbsoluteName(mount + QStringLiteral("/deep")));
    ASSERT_TRUE(list.P);
    ASSERT_EQ(ILGetCount(list.P), 3) << "Computer, the volume, one component";
    // Steps over the first element, Computer, to the one for the volume, whose payload is the
    // whole mount path and not just "vol".
    PCItemIDList volume = ILGetNext(static_cast<PCItemIDList>(list.P));
    EXPECT_EQ(ILElementKind(volume), ikFolderPath);
    EXPECT_EQ(ILElementPayload(volume), ToNativePath(mount));
    // The parent of the mount folder is not below the second volume, so it must be placed under
    // the root.
    TOwned outside(ShellParseAbsoluteName(tmp.path()));
    ASSERT_TRUE(outside.P);
    EXPECT_EQ(ILElementPayload(ILGetNext(static_cast<PCItemIDList>(outside.P))), QByteArray("/"));

    QString name;
    SHGetDesktopFolder()->GetDisplayNameOf(list.P, SHGDN_FORPARSING, &name);
    EXPECT_EQ(name, mount + QStringLiteral("/deep"));

    // The table is shared by the whole process, so the made-up source must not stay behind for
    // later tests.
    TMountTable::Instance().SetSourceForTests(QString());
    TMountTable::Instance().Reload();
}

TEST(ShellFolders, TrashShowsWhatTrashPutPutThere)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    // The data folder has to exist in the temporary home before trash-put runs there.
    QDir().mkpath(tmp.path() + QStringLiteral("/home/.local/share"));
    const QString doomed = tmp.path() + QStringLiteral("/home/report.txt");
    ASSERT_TRUE(WriteFile(doomed, "bye"));
    // An outside command fills the trash, so the folder has to understand an entry that this code
    // did not write.
    const TRunResult r = testsupport::Run(QStringLiteral("trash-put"), {doomed});
    ASSERT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
    ASSERT_FALSE(NativePathExists(doomed));

    TOwned trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    const TShellFolderPtr folder = Bind(trash.P);
    ASSERT_TRUE(folder);
    EXPECT_EQ(ShellFolderKind(folder), sfkTrash);
    std::unique_ptr<IEnumIDList> e;
    ASSERT_EQ(folder->EnumObjects(kAll, &e), S_OK);
    PItemIDList child = nullptr;
    WIN32_FIND_DATAW fd;
    bool found = false;
    while (e->Next(&child, &fd)) {
        QString name, parsing;
        folder->GetDisplayNameOf(child, SHGDN_NORMAL, &name);
        folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &parsing);
        if (name == QStringLiteral("report.txt")) {
            found = true;
            SHELLDETAILS where, when;
            // Columns 1 and 2 are the original location and the deletion date. The location is the
            // folder the file came from, without the file name.
            EXPECT_EQ(folder->GetDetailsOf(child, 1, &where), S_OK);
            EXPECT_EQ(where.Text, tmp.path() + QStringLiteral("/home"));
            EXPECT_EQ(folder->GetDetailsOf(child, 2, &when), S_OK);
            EXPECT_FALSE(when.Text.isEmpty());
            // The parsing name of an entry is the path of the stored file, so its content can be
            // read through it.
            EXPECT_EQ(ReadFile(parsing), QByteArray("bye"));
            // The mask goes in with the attributes asked about and comes out with those that hold:
            // the folder bit must be cleared and the delete bit kept.
            uint32_t a = SFGAO_FOLDER | SFGAO_CANDELETE;
            const PCItemIDList items[1] = {child};
            folder->GetAttributesOf(1, items, &a);
            EXPECT_EQ(a, SFGAO_CANDELETE);
            // The absolute list of the entry leads back to the trash entry.
            TOwned absolute(ILCombine(trash.P, child));
            TTrashEntry entry;
            ASSERT_TRUE(ShellTrashEntryOf(absolute.P, &entry));
            EXPECT_EQ(entry.OriginalPath, doomed);
            // The list of the trash folder itself names no entry, so the look-up must refuse it.
            EXPECT_FALSE(ShellTrashEntryOf(trash.P, &entry));
        }
        ILFree(child);
    }
    EXPECT_TRUE(found);
    SHELLDETAILS header;
    // A null item asks for the column's header instead of a row's text.
    EXPECT_EQ(folder->GetDetailsOf(nullptr, 1, &header), S_OK);
    EXPECT_EQ(header.Text, QStringLiteral("Original Location"));
}

TEST(ShellFolders, LibrariesListTheUserFolders)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    QDir().mkpath(tmp.path() + QStringLiteral("/home/Docs"));
    // Docs exists and NoSuch does not, so only the first of the two may be listed.
    ASSERT_TRUE(WriteFile(tmp.path() + QStringLiteral("/home/.config/user-dirs.dirs"),
                          "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/NoSuch\"\n"));
    TOwned libraries(ILCreateVirtualFolder(CLSID_Libraries));
    const TShellFolderPtr folder = Bind(libraries.P);
    ASSERT_TRUE(folder);
    const std::vector<TChild> children = Children(folder, kAll);
    ASSERT_EQ(children.size(), 1u) << "only existing folders other than home";
    EXPECT_EQ(children[0].Name, QStringLiteral("Docs"));
    EXPECT_EQ(children[0].Parsing, tmp.path() + QStringLiteral("/home/Docs"));
}

} // namespace

// ---- Drops onto the namespace's drop targets -------------------------------------

namespace {

// A drop target is asked of the parent folder, with the item's last ID, so the list is split into
// head and last element. An item directly below the desktop leaves an empty head, and the desktop
// is then the parent. The result is null when there is no target.
std::shared_ptr<IDropTarget> DropTargetOf(PCItemIDList absolute)
{
    TShellFolderPtr parent = SHGetDesktopFolder();
    // Cut on a clone, because ILRemoveLastID shortens the list in place and the caller's list must
    // stay whole.
    TOwned head(ILClone(absolute));
    ILRemoveLastID(head.P);
    if (!ILIsEmpty(head.P))
        parent = Bind(head.P);
    std::shared_ptr<IDropTarget> target;
    if (parent)
        parent->GetDropTarget(ILFindLastID(absolute), &target);
    return target;
}

// Finds the trash entry that came from the given path and returns its absolute list, which the
// caller must free, or null when there is none.
PItemIDList TrashEntryList(const QString &originalPath)
{
    TOwned trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    const TShellFolderPtr folder = Bind(trash.P);
    std::unique_ptr<IEnumIDList> e;
    if (!folder || folder->EnumObjects(kAll, &e) != S_OK)
        return nullptr;
    PItemIDList child = nullptr, found = nullptr;
    // Goes on to the end after a match, so that each child is freed. The first match is kept and
    // the other combined lists are released at once.
    while (e->Next(&child, nullptr)) {
        PItemIDList full = ILCombine(trash.P, child);
        TTrashEntry entry;
        if (!found && ShellTrashEntryOf(full, &entry) && entry.OriginalPath == originalPath)
            found = full;
        else
            ILFree(full);
        ILFree(child);
    }
    return found;
}

// Setting a handler returns the one before it, which the destructor puts back. Scopes can
// therefore be nested or follow one another within a test.
struct TScopedTransferHandler
{
    explicit TScopedTransferHandler(TShellTransferHandler h) : Previous(SetShellTransferHandler(std::move(h))) {}
    ~TScopedTransferHandler() { SetShellTransferHandler(Previous); }
    TShellTransferHandler Previous;
};

class ShellDrops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        // The home's data folder is made before the home is switched to it, so it is in place for
        // the trash commands.
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/home/.local/share")));
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/dest")));
        Home = std::make_unique<TScopedXdgHome>(Root);
    }
    // Puts the home back before the temporary folder behind it is removed along with the fixture.
    void TearDown() override { Home.reset(); }

    // Makes a file in the temporary home and trashes it at once. The returned path no longer
    // exists; it serves to find the entry by its original place.
    QString Trash(const QString &name, const QByteArray &content)
    {
        const QString path = Root + QStringLiteral("/home/") + name;
        EXPECT_TRUE(WriteFile(path, content));
        const TRunResult r = testsupport::Run(QStringLiteral("trash-put"), {path});
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
        return path;
    }
    QString TrashList() const
    {
        return QString::fromUtf8(testsupport::Run(QStringLiteral("trash-list"), {}).StdOut);
    }

    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<TScopedXdgHome> Home;
};

} // namespace

TEST_F(ShellDrops, MovingIntoTheTrashRecyclesAndNothingElseIsTaken)
{
    const QString doomed = Root + QStringLiteral("/home/doomed.txt");
    ASSERT_TRUE(WriteFile(doomed, "d"));
    TOwned item(ShellParseAbsoluteName(doomed));
    TOwned trash(ILCreateVirtualFolder(CLSID_RecycleBin));
    const std::shared_ptr<IDropTarget> target = DropTargetOf(trash.P);
    ASSERT_TRUE(target);

    uint32_t effect = DROPEFFECT_COPY; // the trash takes moves only
    // The effect goes in as what the source allows and comes out as what was done. S_FALSE with no
    // effect means the drop was refused and the item left alone.
    EXPECT_EQ(target->Drop({item.P}, MK_LBUTTON, &effect), S_FALSE);
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_TRUE(NativePathExists(doomed));

    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop({item.P}, MK_LBUTTON, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_FALSE(NativePathExists(doomed));
    EXPECT_TRUE(TrashList().contains(doomed));

    // A volume's top folder is never recycled; virtual items have nothing to recycle.
    TOwned rootVolume(ShellParseAbsoluteName(QStringLiteral("/")));
    TOwned computer(ILCreateVirtualFolder(CLSID_MyComputer));
    // Both are offered as moves, which the trash does accept, so the refusal can only come from
    // the items themselves.
    for (PCItemIDList refused : {PCItemIDList(rootVolume.P), PCItemIDList(computer.P)}) {
        effect = DROPEFFECT_MOVE;
        EXPECT_EQ(target->Drop({refused}, MK_LBUTTON, &effect), S_FALSE);
    }
    EXPECT_TRUE(NativeDirectoryExists(QStringLiteral("/")));
}

TEST_F(ShellDrops, ATrashEntryMovedIntoAFolderIsRestoredThereUnderItsName)
{
    const QString original = Trash(QStringLiteral("back.txt"), "first");
    TOwned entry(TrashEntryList(original));
    ASSERT_NE(entry.P, nullptr);
    TOwned dest(ShellParseAbsoluteName(Root + QStringLiteral("/dest")));
    const std::shared_ptr<IDropTarget> target = DropTargetOf(dest.P);
    ASSERT_TRUE(target);
    // Counts the calls to the copy engine. Restoring an entry has to manage without it, so the
    // count must stay 0.
    int handed = 0;
    TScopedTransferHandler handler([&](uint32_t, const std::vector<PCItemIDList> &, PCItemIDList) {
        ++handed;
        return true;
    });

    uint32_t effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop({entry.P}, MK_LBUTTON, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/dest/back.txt")), QByteArray("first"));
    EXPECT_FALSE(NativePathExists(original)) << "restored into the drop folder, not its old place";
    EXPECT_FALSE(TrashList().contains(QStringLiteral("back.txt")));
    EXPECT_EQ(handed, 0) << "no copy engine needed";

    // Never over an item of the same name.
    const QString second = Trash(QStringLiteral("back.txt"), "second");
    TOwned again(TrashEntryList(second));
    ASSERT_NE(again.P, nullptr);
    // Set again because the drop before it has written its result into the same variable.
    effect = DROPEFFECT_MOVE;
    EXPECT_EQ(target->Drop({again.P}, MK_LBUTTON, &effect), S_FALSE);
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/dest/back.txt")), QByteArray("first"));
    // A refused restore must leave the second entry in the trash, or its content would be lost.
    EXPECT_TRUE(TrashList().contains(second));
}

TEST_F(ShellDrops, CopiesIntoAFolderGoToTheTransferHandler)
{
    const QString original = Trash(QStringLiteral("kept.txt"), "k");
    TOwned entry(TrashEntryList(original));
    ASSERT_NE(entry.P, nullptr);
    // Read before the drop, to know the path of the stored file that the handler should be given
    // later.
    TTrashEntry trashEntry;
    ASSERT_TRUE(ShellTrashEntryOf(entry.P, &trashEntry));
    const QString plain = Root + QStringLiteral("/plain.txt");
    ASSERT_TRUE(WriteFile(plain, "p"));
    TOwned plainItem(ShellParseAbsoluteName(plain));
    TOwned dest(ShellParseAbsoluteName(Root + QStringLiteral("/dest")));
    const std::shared_ptr<IDropTarget> target = DropTargetOf(dest.P);
    ASSERT_TRUE(target);

    {
        // Replaces the handler with none for this block only; the real one is installed after the
        // block ends.
        TScopedTransferHandler none(nullptr);
        uint32_t effect = DROPEFFECT_COPY;
        EXPECT_EQ(target->Drop({plainItem.P}, MK_LBUTTON, &effect), S_FALSE) << "no copy engine, no copy";
        EXPECT_EQ(effect, DROPEFFECT_NONE);
    }

    uint32_t seenEffect = 0;
    QStringList seenItems;
    QString seenTarget;
    // Runs inside Drop. The lists belong to the caller, so they are turned into path texts here
    // and only those are kept for the checks.
    TScopedTransferHandler handler([&](uint32_t e, const std::vector<PCItemIDList> &items, PCItemIDList t) {
        seenEffect = e;
        for (PCItemIDList i : items) {
            QString name;
            SHGetDesktopFolder()->GetDisplayNameOf(i, SHGDN_FORPARSING, &name);
            seenItems << name;
        }
        SHGetDesktopFolder()->GetDisplayNameOf(t, SHGDN_FORPARSING, &seenTarget);
        // Reporting success is what lets Drop answer S_OK with the copy effect.
        return true;
    });
    uint32_t effect = DROPEFFECT_COPY;
    // One drop mixes a trash entry with an ordinary file. Both must reach the handler in a single
    // list and in the order given.
    EXPECT_EQ(target->Drop({entry.P, plainItem.P}, MK_LBUTTON, &effect), S_OK);
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    EXPECT_EQ(seenEffect, DROPEFFECT_COPY);
    EXPECT_EQ(seenItems, (QStringList{trashEntry.FilePath(), plain})) << "a trash entry is copied from its file";
    EXPECT_EQ(seenTarget, Root + QStringLiteral("/dest"));
    EXPECT_TRUE(TrashList().contains(original)) << "a copy leaves the entry in the trash";
}
