/*
 * Checks an archive handler that turns a flat listing into a folder tree, using in-memory
 * archives. Most tests open a listing with NewOpenedMemoryArchive, move with SetPath and compare
 * the displayed records, the index and the current path; others call text, path or capability
 * functions on a fresh handler. One fixture covers the file and folder lists prepared for an
 * extraction, including folders made on disk. The handler owns its records, so pointers to them
 * hold only until ClearAllData or its destruction.
 */
#include "MemoryArchiveFixture.h"

#include "vfs/uBaseNonWinFS.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads the current folder through the count and index calls. Sorting makes the result independent
// of display order; it compares with case, so expected lists must put capitals before small
// letters.
QStringList DisplayedNames(TArcBaseNonWinFS &h)
{
    QStringList names;
    for (int i = 0; i < h.ItemCount(); ++i)
        names << h.GetPArcTLItem(i)->DisplayName;
    names.sort();
    return names;
}

// Looks up a record by its full path from the root, without outer delimiters, as in "a/b". Gives
// null for an unknown key. The record still belongs to the handler and must not be deleted.
PFSItem Find(TArcBaseNonWinFS &h, const QString &fullPath)
{
    auto it = h.lItemsListSorted.find(fullPath);
    return it == h.lItemsListSorted.end() ? nullptr : it->second;
}

// Counts beeps for one test.
struct TBeepCounter
{
    int Count = 0;
    TBeepCounter()
    {
        // The hook is static, so one counter at a time can listen. It captures this, which is why
        // the destructor has to clear it before the counter is gone.
        TArcBaseNonWinFS::BeepHook = [this] { ++Count; };
    }
    ~TBeepCounter() { TArcBaseNonWinFS::BeepHook = {}; }
};

} // namespace

// Each row pairs a capability with a word that must grant it and a nearby one that must not, for
// example PK_CAPS_NEW for nwcCanModify. nwcPriorToSystem works the other way round: 0 grants it
// and PK_CAPS_HIDE takes it away.
TEST(ArcBaseNonWinFS, CapabilityTable)
{
    const struct
    {
        TNonWinFSCaps cap;
        int32_t grants;  // a word that grants it
        int32_t refuses; // a word that does not
    } cases[] = {
        {nwcCanGet, 0, -2 /* never refused: checked below */},
        {nwcCanPut, PK_CAPS_MODIFY, PK_CAPS_MULTIPLE | PK_CAPS_DELETE},
        {nwcCanPutMultiple, PK_CAPS_MULTIPLE, PK_CAPS_NEW},
        {nwcCanModify, PK_CAPS_MODIFY, PK_CAPS_NEW},
        {nwcPriorToSystem, 0, PK_CAPS_HIDE},
        {nwcCanCreate, PK_CAPS_NEW, PK_CAPS_MODIFY},
        {nwcHasOptions, PK_CAPS_OPTIONS, PK_CAPS_MEMPACK},
        {nwcCanDetect, PK_CAPS_BY_CONTENT, PK_CAPS_SEARCHTEXT},
        {nwcCanSearchContent, PK_CAPS_SEARCHTEXT, PK_CAPS_BY_CONTENT},
        {nwcCanEncrypt, PK_CAPS_ENCRYPT, PK_CAPS_HIDE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.cap));
        EXPECT_TRUE(CompareCapsToNonFSCaps(c.grants, c.cap));
        if (c.cap != nwcCanGet) {
            EXPECT_FALSE(CompareCapsToNonFSCaps(c.refuses, c.cap));
        }
    }
    EXPECT_TRUE(CompareCapsToNonFSCaps(0, nwcCanGet));
    EXPECT_TRUE(CompareCapsToNonFSCaps(PK_CAPS_NEW, nwcCanPut));
    // The virtual form answers the same.
    TMemoryArchiveNonWinFS h;
    EXPECT_TRUE(h.CompareCapsToNonFSCaps(PK_CAPS_ENCRYPT, nwcCanEncrypt));
    EXPECT_FALSE(h.CompareCapsToNonFSCaps(PK_CAPS_HIDE, nwcPriorToSystem));
}

// A handler that has opened nothing must answer with neutral values. Null lists and empty
// arguments are passed too, and the calls return empty or false.
TEST(ArcBaseNonWinFS, FreshHandlerDefaults)
{
    TMemoryArchiveNonWinFS h;
    EXPECT_EQ(h.Delimiter(), QStringLiteral("/"));
    EXPECT_TRUE(h.RefreshNeedsReopening());
    EXPECT_EQ(h.SizeDisp(), sdB);
    EXPECT_TRUE(h.Path().isEmpty());
    EXPECT_EQ(h.GetPluginName(), QStringLiteral("Plugin/Memory"));
    EXPECT_FALSE(h.CanYouHandleThis(QStringLiteral("/bin/true")));
    EXPECT_TRUE(h.GetItemsProperties(true, nullptr).isEmpty());
    EXPECT_FALSE(h.GetFiles(nullptr, {}, {}, {}, {}, {}, true, true));
    EXPECT_FALSE(h.CreateDir(QStringLiteral("x"), {}, false));
}

// The listing has one file and no folder entries, so one entry yields three records: a, a/b and
// the file. The implied folders take over the file's host system, method, version and time.
TEST(ArcBaseNonWinFS, ImpliedFoldersCarryTheFilesDetails)
{
    TMemoryEntry c = MemFile(QStringLiteral("a/b/c.txt"), 100, 40);
    c.HostOS = QStringLiteral("FAT");
    c.Method = QStringLiteral("LZMA2:24");
    c.UnpVer = 63;
    c.Time.dwLowDateTime = 0x12345678;
    c.Time.dwHighDateTime = 0x01D00000;
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive({c}));
    ASSERT_EQ(h->FullArcTLNonWinFSList.size(), 3);
    EXPECT_EQ(h->lItemsListSorted.size(), 3u);
    EXPECT_EQ(DisplayedNames(*h), QStringList{"a"});
    for (const char *path : {"a", "a/b"}) {
        SCOPED_TRACE(path);
        PFSItem f = Find(*h, QString::fromUtf8(path));
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->IsFolder);
        EXPECT_EQ(f->FileData.dwFileAttributes, kNonFSAttrDirectory);
        EXPECT_EQ(f->Details().HostOS, QStringLiteral("FAT"));
        EXPECT_EQ(f->Details().Method, QStringLiteral("LZMA2:24"));
        EXPECT_EQ(f->Details().UnpVer, 63);
        EXPECT_EQ(f->Details().FileTime.dwLowDateTime, 0x12345678u);
        EXPECT_EQ(f->Details().FileTime.dwHighDateTime, 0x01D00000u);
        // The file's 100 and 40 bytes are not copied, as they would pass for the folder's own
        // totals. The sizes stay 0 until CalcDirSize adds up the contents.
        EXPECT_EQ(f->Details().UnpSize, 0);
        EXPECT_EQ(f->Details().PackSize, 0);
        EXPECT_EQ(f->LVSize, -1);
        EXPECT_TRUE(f->SelfManaged);
        EXPECT_EQ(f->TextColor, kTextColorNone);
        EXPECT_TRUE(f->ThumbRqstFrmt() != nullptr);
    }
    EXPECT_EQ(Find(*h, "a")->DisplayName, QStringLiteral("a"));
    EXPECT_EQ(Find(*h, "a/b")->DisplayName, QStringLiteral("b"));
    h->SetPath(QStringLiteral("a"));
    EXPECT_EQ(h->Path(), QStringLiteral("a/"));
    EXPECT_EQ(DisplayedNames(*h), QStringList{"b"});
    h->SetPath(QStringLiteral("a/b"));
    EXPECT_EQ(DisplayedNames(*h), QStringList{"c.txt"});
}

// d and d/e have entries of their own, so the files below them must reuse those records. x and x/y
// have none and are added once each.
TEST(ArcBaseNonWinFS, ListedFoldersAreNotImpliedTwiceAndManyFilesShareOne)
{
    QList<TMemoryEntry> entries{MemFolder("d"), MemFolder("d/e")};
    for (int i = 0; i < 50; ++i)
        entries << MemFile(QStringLiteral("d/e/f%1").arg(i, 2, 10, QChar(u'0')));
    entries << MemFile("x/y/z") << MemFile("x/w");
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive(entries));
    // Listed: 2 folders and 52 files; implied: x and x/y.
    EXPECT_EQ(h->FullArcTLNonWinFSList.size(), 56);
    EXPECT_EQ(DisplayedNames(*h), (QStringList{"d", "x"}));
    h->SetPath("x");
    EXPECT_EQ(DisplayedNames(*h), (QStringList{"w", "y"}));
}

// Paths are compared with case throughout. Folding case in the index would merge the two folders
// and show y under Foo.
TEST(ArcBaseNonWinFS, NamesDifferingInCaseAreTwoFolders)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive({MemFile("Foo/x"), MemFile("foo/y")}));
    EXPECT_EQ(h->ItemCount(), 2);
    h->SetPath("Foo");
    EXPECT_EQ(DisplayedNames(*h), QStringList{"x"});
    h->SetPath("foo");
    EXPECT_EQ(DisplayedNames(*h), QStringList{"y"});
    EXPECT_TRUE(h->FileExistsInArc("Foo/x"));
    EXPECT_FALSE(h->FileExistsInArc("foo/x"));
    EXPECT_TRUE(h->FolderExistsInArc("foo"));
    EXPECT_FALSE(h->FolderExistsInArc("FOO"));
}

// A request resolves to its deepest existing part: a/b/missing/deeper ends at a/b/. A leading or
// trailing delimiter makes no difference, and a backslash or colon in a name is an ordinary
// character. Falling back to a parent counts as success, so no beep is allowed.
TEST(ArcBaseNonWinFS, SetPathFindsTheDeepestExistingFolder)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive(
        {MemFile("a/b/c.txt"), MemFile("a/top.txt"), MemFile("r.txt"), MemFile("sp ace/\\odd:name/n")}));
    const struct
    {
        const char *request;
        const char *path; // FPath afterwards
        int count;
    } cases[] = {
        {"", "", 3},
        {"a", "a/", 2},
        {"/a", "a/", 2},
        {"a/", "a/", 2},
        {"/a/b", "a/b/", 1},
        {"a/b/missing/deeper", "a/b/", 1},
        {"a/missing", "a/", 2},
        {"a/top.txt", "a/top.txt/", 0}, // a file is an entry of the index too
        {"sp ace/\\odd:name", "sp ace/\\odd:name/", 1},
        {"sp ace/\\odd:name/gone", "sp ace/\\odd:name/", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request);
        TBeepCounter beeps;
        h->SetPath(QString::fromUtf8(c.request));
        EXPECT_EQ(h->Path(), QString::fromUtf8(c.path));
        EXPECT_EQ(h->ItemCount(), c.count);
        EXPECT_EQ(h->DisplayedArcTLNonWinFSList.size(), c.count);
        EXPECT_EQ(beeps.Count, 0);
    }
}

// When even the first part of the request is unknown, the handler does not fall back to the root
// but stays where it is and beeps once. "B" must match neither the nested folder b nor a top-level
// folder.
TEST(ArcBaseNonWinFS, UnknownTopLevelNameBeepsAndKeepsTheFolder)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive({MemFile("a/b/c.txt"), MemFile("A/d")}));
    h->SetPath("a/b");
    // Keeping the record pointers makes the later comparison strict: equal names in newly made
    // records would not pass.
    const QList<PFSItem> before = h->DisplayedArcTLNonWinFSList;
    for (const char *request : {"nothere", "/nothere/x/y", "B"}) {
        SCOPED_TRACE(request);
        TBeepCounter beeps;
        h->SetPath(QString::fromUtf8(request));
        EXPECT_EQ(beeps.Count, 1);
        EXPECT_EQ(h->Path(), QStringLiteral("a/b/"));
        EXPECT_EQ(h->DisplayedArcTLNonWinFSList, before);
        EXPECT_EQ(h->ItemCount(), 1);
    }
}

// The marks are set on the whole listing, not just on the folder about to be entered. Clearing
// only the displayed records would leave stale marks behind in other folders.
TEST(ArcBaseNonWinFS, EnteringAFolderClearsEveryMark)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive({MemFile("a/x"), MemFile("b/y"), MemFile("z")}));
    for (PFSItem item : std::as_const(h->FullArcTLNonWinFSList))
        item->Selected = item->Focused = item->Bolded = true;
    h->SetPath("a");
    for (PFSItem item : std::as_const(h->FullArcTLNonWinFSList)) {
        SCOPED_TRACE(item->FullPath().toStdString());
        EXPECT_FALSE(item->Selected);
        EXPECT_FALSE(item->Focused);
        EXPECT_FALSE(item->Bolded);
    }
}

// The first flag limits the result to folders and the last one admits ghosted entries such as r/c.
// A path that exists in part, like r/missing, is listed from its deepest existing folder.
TEST(ArcBaseNonWinFS, EnumerateSubFolders)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive(
        {MemFile("r/b/1"), MemFile("r/A/2"), MemFile("r/c/3"), MemFile("r/file"), MemFile("r/Zfile")}));
    Find(*h, "r/c")->IsGhosted = true;
    QStringList list{"keep"};
    // An unknown first part gives false and leaves the caller's list alone. The successful calls
    // below replace its content, so "keep" disappears and results do not pile up.
    EXPECT_FALSE(h->EnumerateSubFolders("nothere/x", true, true, true, list));
    EXPECT_EQ(list, QStringList{"keep"});

    ASSERT_TRUE(h->EnumerateSubFolders("/r", true, true, false, list));
    EXPECT_EQ(list, (QStringList{"r/A", "r/b"}));
    ASSERT_TRUE(h->EnumerateSubFolders("r/missing", true, true, true, list));
    EXPECT_EQ(list, (QStringList{"r/A", "r/b", "r/c"}));
    // With the first flag false, files follow the folders. Zfile comes after file, so the order
    // ignores case; a comparison with case would put the capital first.
    ASSERT_TRUE(h->EnumerateSubFolders("r", false, true, true, list));
    EXPECT_EQ(list, (QStringList{"r/A", "r/b", "r/c", "r/file", "r/Zfile"}));
    ASSERT_TRUE(h->EnumerateSubFolders("", true, false, true, list));
    EXPECT_EQ(list, QStringList{"r"});
}

TEST(ArcBaseNonWinFS, ExistenceAndSubfolderQuestions)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(
        NewOpenedMemoryArchive({MemFile("a/b/c.txt"), MemFile("flat.txt"), MemFolder("empty")}));
    EXPECT_TRUE(h->HasSubFolder(""));
    EXPECT_TRUE(h->HasSubFolder("a"));
    EXPECT_TRUE(h->HasSubFolder("/a/"));
    EXPECT_FALSE(h->HasSubFolder("a/b"));
    EXPECT_FALSE(h->HasSubFolder("empty"));
    EXPECT_TRUE(h->FileExistsInArc("a/b/c.txt"));
    EXPECT_FALSE(h->FileExistsInArc("a/b"));
    EXPECT_TRUE(h->FolderExistsInArc("a/b"));
    // This lookup takes the key as written, so a trailing delimiter makes it miss, although
    // HasSubFolder accepts "/a/".
    EXPECT_FALSE(h->FolderExistsInArc("a/b/"));
    EXPECT_FALSE(h->FolderExistsInArc("flat.txt"));

    // From here on b means a/b. Dot parts are resolved before the lookup, so b/../b gives a/b and
    // ../empty climbs to the root. A file such as b/c.txt also counts, because files share the
    // index with folders.
    h->SetPath("a");
    EXPECT_TRUE(h->FolderIsSubfolderOfThisPath("b"));
    EXPECT_TRUE(h->FolderIsSubfolderOfThisPath("b/"));
    EXPECT_TRUE(h->FolderIsSubfolderOfThisPath("b/c.txt"));
    EXPECT_TRUE(h->FolderIsSubfolderOfThisPath("b/../b"));
    EXPECT_TRUE(h->FolderIsSubfolderOfThisPath("../empty"));
    EXPECT_FALSE(h->FolderIsSubfolderOfThisPath("c"));
    // This form starts at the root whatever folder is open, so b alone fails here although it
    // succeeded above.
    EXPECT_TRUE(h->FolderIsSubfolderOfThisArc("a/b"));
    EXPECT_TRUE(h->FolderIsSubfolderOfThisArc("a/./b/"));
    EXPECT_FALSE(h->FolderIsSubfolderOfThisArc("b"));
    EXPECT_FALSE(h->FolderIsSubfolderOfThisArc("A/b"));
}

// Surrounding white space is trimmed first, so " x/ " becomes x/, x or /x/. Adding does not double
// a delimiter that is present, and removing takes off one at most: a// becomes a/. A backslash is
// no delimiter.
TEST(ArcBaseNonWinFS, DelimiterOperations)
{
    TMemoryArchiveNonWinFS h;
    const struct
    {
        const char *in;
        const char *addEnd;
        const char *removeEnd;
        const char *addRoot;
    } cases[] = {
        {"", "/", "", "/"},
        {" x/ ", "x/", "x", "/x/"},
        {"x", "x/", "x", "/x"},
        {"\t/a/b\n", "/a/b/", "/a/b", "/a/b"},
        {"a\\b", "a\\b/", "a\\b", "/a\\b"},
        {"a//", "a//", "a/", "/a//"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(h.AddEndPathDelim(QString::fromUtf8(c.in)), QString::fromUtf8(c.addEnd));
        EXPECT_EQ(h.RemoveEndPathDelim(QString::fromUtf8(c.in)), QString::fromUtf8(c.removeEnd));
        EXPECT_EQ(h.AddRootDelimiter(QString::fromUtf8(c.in)), QString::fromUtf8(c.addRoot));
    }
}

// The origin root is cut from the item path and the rest goes under the destination. Dot parts are
// resolved, so a/./b/../c gives /dst/a/c, and a path that ends up outside, or is absolute, comes
// back empty. Callers must treat an empty result as a refusal.
TEST(ArcBaseNonWinFS, CreateDestPathStaysInsideTheDestination)
{
    TMemoryArchiveNonWinFS h;
    const struct
    {
        const char *root;
        const char *item;
        const char *expected; // "" = refused
    } cases[] = {
        {"dir", "dir/sub/f?.txt", "/dst/sub/f?.txt"},
        {"dir/", "dir/sub/f?.txt", "/dst/sub/f?.txt"},
        {"", "a/b\\c:d*.txt", "/dst/a/b\\c:d*.txt"},
        {"", "a/b.txt", "/dst/a/b.txt"},
        {"", "../../evil", ""},
        {"", "a/../../evil", ""},
        {"", "/etc/passwd", ""},
        {"dir", "dir/../../x", ""},
        {"", "a/./b/../c", "/dst/a/c"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.root) + " | " + c.item);
        h.RootDirOfOrigin = QString::fromUtf8(c.root);
        EXPECT_EQ(h.CreateDestPath(QString::fromUtf8(c.item), QStringLiteral("/dst")), QString::fromUtf8(c.expected));
    }
    // The origin root keeps its delimiter once given one.
    h.RootDirOfOrigin = "dir";
    h.CreateDestPath("dir/x", "/dst");
    EXPECT_EQ(h.RootDirOfOrigin, QStringLiteral("dir/"));
}

// Shares one listing between the tests of the extraction lists. dirx and Dir are near misses of
// dir: matching by bare prefix would take in the first, matching without case the second.
class ArcBaseLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        H.reset(NewOpenedMemoryArchive({MemFile("top.txt", 1), MemFile("dir/a.txt", 10), MemFile("dir/sub/b.txt", 100),
                                        MemFile("dir/sub/deep/c.txt", 1000), MemFolder("dir/emptysub"),
                                        MemFile("dirx/no.txt", 7), MemFile("Dir/other.txt", 5)}));
    }
    QTemporaryDir Tmp;
    std::unique_ptr<TMemoryArchiveNonWinFS> H;
};

// The folder list includes dir itself and dir/emptysub, which no file path would bring in. Both
// lists hold full archive paths, not paths relative to the selected folder.
TEST_F(ArcBaseLists, AFolderTakesEverythingBelowItAtEveryDepth)
{
    const QStringList src{"dir"};
    H->CreateFilesAndFoldersLists(nullptr, false, &src, "/tmp/memory.zip", Tmp.path(), "");
    EXPECT_EQ(H->lFileList, (QStringList{"dir/a.txt", "dir/sub/b.txt", "dir/sub/deep/c.txt"}));
    EXPECT_EQ(H->lFolderList, (QStringList{"dir", "dir/emptysub", "dir/sub", "dir/sub/deep"}));
}

// A null source pointer selects the whole archive: all six files and six folders, the implied ones
// included.
TEST_F(ArcBaseLists, NoSourceListTakesTheWholeContainer)
{
    H->CreateFilesAndFoldersLists(nullptr, false, nullptr, "/tmp/memory.zip", Tmp.path(), "");
    EXPECT_EQ(H->lFileList.size(), 6);
    EXPECT_EQ(H->lFolderList, (QStringList{"Dir", "dir", "dir/emptysub", "dir/sub", "dir/sub/deep", "dirx"}));
}

// A name missing from the listing raises an error even though top.txt before it is valid. The
// message gives the item first and the reason on a second line.
TEST_F(ArcBaseLists, MissingItemStopsThePreparation)
{
    const QStringList src{"top.txt", "dir/nothere"};
    try {
        H->CreateFilesAndFoldersLists(nullptr, false, &src, "", Tmp.path(), "");
        FAIL() << "no exception";
    } catch (const ENonWinFSError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("dir/nothere\r\nFile or folder not found"));
        EXPECT_EQ(H->GetLastErrorMsg(), e.Message());
    }
}

// With dir as origin root, dir/sub lands as sub in the destination. Neither new nor new/dest
// exists beforehand, so missing parents must be created too.
TEST_F(ArcBaseLists, FoldersAreCreatedOnDiskUnderTheOriginRoot)
{
    const QString dst = Tmp.path() + QStringLiteral("/new/dest");
    const QStringList src{"dir/sub"};
    H->CreateFilesAndFoldersLists(nullptr, true, &src, "", dst, "dir");
    EXPECT_TRUE(QFileInfo(dst + "/sub/deep").isDir());
    EXPECT_FALSE(QFileInfo(dst + "/dir").exists());
    EXPECT_EQ(H->lFileList, (QStringList{"dir/sub/b.txt", "dir/sub/deep/c.txt"}));
}

TEST_F(ArcBaseLists, DestinationThatCannotBeCreatedIsReported)
{
    // A file stands where the destination folder should go.
    QFile blocker(Tmp.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder can be made below a regular file, so this fails even for a user with full rights,
    // whom a read-only folder would not stop.
    const QString dst = Tmp.path() + "/blocker/dest";
    try {
        H->CreateFilesAndFoldersLists(nullptr, true, nullptr, "", dst, "");
        FAIL() << "no exception";
    } catch (const ENonWinFSError &e) {
        EXPECT_EQ(e.Message(), "Cannot create the folder\r\n" + dst);
    }
}

// Folders that climb out of the destination are skipped and noted in the last error message, while
// fine is still created. No exception is expected, unlike for a missing item.
TEST(ArcBaseNonWinFS, HostileFolderEntriesAreNeverCreatedOutside)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dst = tmp.path() + "/dest";
    std::unique_ptr<TMemoryArchiveNonWinFS> h(
        NewOpenedMemoryArchive({MemFolder("../escaped"), MemFolder("ok/../../escaped2"), MemFolder("fine")}));
    h->CreateFilesAndFoldersLists(nullptr, true, nullptr, "", dst, "");
    EXPECT_TRUE(QFileInfo(dst + "/fine").isDir());
    // Seen from dest, ../escaped is tmp/escaped and ok/../../escaped2 is tmp/escaped2, so these
    // are the places to look.
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/escaped"));
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/escaped2"));
    EXPECT_TRUE(h->GetLastErrorMsg().contains("escaped"));
}

// Records are shared with whoever displays them, but the handler alone frees them. The rounds show
// the root, then a, then the root again.
TEST(ArcBaseNonWinFS, RecordsAreFreedOnceByTheHandler)
{
    auto *h = NewOpenedMemoryArchive({MemFile("a/b"), MemFile("c")});
    // A model copies the records into its own list and frees that list the
    // way it frees its own rows, several times over.
    for (int round = 0; round < 3; ++round) {
        h->SetPath(round == 1 ? "a" : "");
        QList<PFSItem> modelRows = h->DisplayedArcTLNonWinFSList;
        // Empties the copied list without destroying the records behind it. If they were deleted
        // here, the next SetPath would work on freed memory.
        FreeModelItems(modelRows);
        EXPECT_TRUE(modelRows.isEmpty());
    }
    h->SetPath("");
    ASSERT_EQ(h->ItemCount(), 2);
    EXPECT_FALSE(h->GetPArcTLItem(0)->DisplayName.isEmpty()); // still alive
    EXPECT_EQ(h->GetPArcTLItem(2), nullptr);
    // The displayed list and the index point at the same records, so clearing has to empty them
    // together with the full list.
    h->ClearAllData();
    EXPECT_TRUE(h->FullArcTLNonWinFSList.isEmpty());
    EXPECT_TRUE(h->lItemsListSorted.empty());
    EXPECT_EQ(h->ItemCount(), 0);
    delete h; // frees nothing twice (the sanitizer build checks)
}

// With no worker there is no error to take over, so null must be accepted and the flag stays
// false.
TEST(ArcBaseNonWinFS, OnThreadTerminatesTakesTheWorkersError)
{
    TMemoryArchiveNonWinFS h;
    EXPECT_FALSE(h.LastOperationOnError());
    h.OnThreadTerminates(nullptr);
    EXPECT_FALSE(h.LastOperationOnError());
}

// Presentation

TEST(NonWinFSPresentation, SizeTexts)
{
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    const QChar enGroup = en.groupSeparator().at(0), enDec = en.decimalPoint().at(0);
    const QChar deGroup = de.groupSeparator().at(0), deDec = de.decimalPoint().at(0);
    const struct
    {
        double size;
        TSizeDisp disp;
        const char *en;
        const char *de;
    } cases[] = {
        {1024, sdDynamic, "1,024 B", "1.024 B"},
        {1536, sdDynamic, "1.5 KB", "1,5 KB"},
        {0, sdDynamic, "0 B", "0 B"},
        {0, sdB, "0 B", "0 B"},
        {5000000000.0, sdGB, "4.7 GB", "4,7 GB"},
        {5000000000.0, sdB, "5,000,000,000 B", "5.000.000.000 B"},
        {1048576.0 * 3, sdDynamic, "3 MB", "3 MB"},
        {1099511627776.0 * 2, sdDynamic, "2,048 GB", "2.048 GB"}, // three divisions at most
        {1024, sdKB, "1 KB", "1 KB"},
        {1572864, sdMB, "1.5 MB", "1,5 MB"},
        {1000, sdKB, "1 KB", "1 KB"}, // 0.977 rounds to one decimal
        {100, sdKB, "0.1 KB", "0,1 KB"},
    };
    // A dynamic unit leaves 1024 in bytes but divides 1536 once, giving 1.5 KB. It stops at GB, so
    // 2 TB reads 2,048 GB. A fixed unit divides whatever the size: 5000000000 / 1024^3 is 4.66,
    // shown as 4.7 GB. A zero decimal is dropped, as in 3 MB.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.en);
        EXPECT_EQ(ConvertSizeToStringWith(c.size, c.disp, enGroup, enDec), QString::fromUtf8(c.en));
        EXPECT_EQ(ConvertSizeToStringWith(c.size, c.disp, deGroup, deDec), QString::fromUtf8(c.de));
    }
    // The system form uses the system locale's own separators.
    const QLocale sys = QLocale::system();
    // A locale may have an empty group separator, which has no first character to take, so a null
    // QChar is passed instead.
    EXPECT_EQ(ConvertSizeToString(1536, sdDynamic),
              ConvertSizeToStringWith(1536, sdDynamic,
                                      sys.groupSeparator().isEmpty() ? QChar() : sys.groupSeparator().at(0),
                                      sys.decimalPoint().at(0)));
}

// 0x1, 0x2 and 0x20 give RHA, while 0x1, 0x4 and 0x800 give RSC. The folder bit 0x10 adds no
// letter. Error codes just outside 10 to 24 give an empty text.
TEST(NonWinFSPresentation, AttributeAndErrorTexts)
{
    EXPECT_EQ(ConvertAttributesToString(0x1 | 0x2 | 0x20), QStringLiteral("RHA"));
    EXPECT_EQ(ConvertAttributesToString(0x800 | 0x4 | 0x1 | 0x10), QStringLiteral("RSC"));
    EXPECT_EQ(ConvertAttributesToString(0), QString());
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {9, ""},
        {10, "No more files in archive"},
        {12, "Data is corrupted"},
        {13, "CRC error in archive data"},
        {16, "Cannot create file"},
        {21, "Function aborted"},
        {24, "Function not supported"},
        {25, ""},
        {-1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TArcBaseNonWinFS::ErrorMessage(c.code), QString::fromUtf8(c.text));
    }
}

// A column's position is the number used by GetItemText and SortList, so the order matters: 1 is
// Size, 3 is Packed size, 5 is Date, 7 is Attributes.
TEST(NonWinFSPresentation, HeaderColumns)
{
    TMemoryArchiveNonWinFS h;
    nonwinfs::THeaderCol cols;
    h.GetHeaders(cols);
    const struct
    {
        const char *caption;
        Qt::Alignment align;
        int width;
    } expected[] = {
        {"Name", Qt::AlignLeft, 120},         {"Size", Qt::AlignRight, 100},      {"Type", Qt::AlignLeft, 120},
        {"Packed size", Qt::AlignRight, 100}, {"CRC", Qt::AlignRight, 100},       {"Date", Qt::AlignRight, 100},
        {"Method", Qt::AlignLeft, 120},       {"Attributes", Qt::AlignLeft, 120},
    };
    ASSERT_EQ(cols.size(), 8);
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cols[i].Caption, QString::fromUtf8(expected[i].caption));
        EXPECT_EQ(cols[i].Alignment, expected[i].align);
        EXPECT_EQ(cols[i].Width, expected[i].width);
    }
}

// The ratio is the share saved: 1 - 30/90 is shown as 67%. With an unpacked size of 0 the line is
// left out, since the division has no result. Data that grew gives a negative figure: 120 for 100
// is -20%.
TEST(NonWinFSPresentation, HintTexts)
{
    TMemoryArchiveNonWinFS h;
    TFSItem item;
    item.DisplayName = "n.txt";
    item.Details().TypeName = "Text";
    item.Details().PackSize = 30;
    item.Details().UnpSize = 0;
    EXPECT_EQ(h.GetHintText(&item), QStringLiteral("n.txt\r\nPacked size: 30 B\r\nUnpacked size: 0 B\r\nText"));
    item.Details().UnpSize = 90;
    EXPECT_EQ(h.GetHintText(&item),
              QStringLiteral("n.txt\r\nPacked size: 30 B\r\nUnpacked size: 90 B\r\nRatio: 67%\r\nText"));
    item.Details().PackSize = 120; // stored data that grew
    item.Details().UnpSize = 100;
    EXPECT_TRUE(h.GetHintText(&item).contains(QStringLiteral("Ratio: -20%\r\n")));
}

TEST(NonWinFSPresentation, CellTextsAndFolderSizes)
{
    TMemoryEntry f = MemFile("d/sub/x.txt", 1000, 400);
    f.Attributes = 0x1 | 0x20;
    f.CRC = 305419896;
    f.Method = "Store";
    std::unique_ptr<TMemoryArchiveNonWinFS> h(
        NewOpenedMemoryArchive({f, MemFile("d/y.txt", 24, 10), MemFile("D/z.txt", 5000, 5000)}));
    PFSItem d = Find(*h, "d");
    PFSItem x = Find(*h, "d/sub/x.txt");
    EXPECT_EQ(h->GetItemText(d, 0), QStringLiteral("d"));
    EXPECT_TRUE(h->GetItemText(d, 1).isEmpty());
    EXPECT_TRUE(h->GetItemText(d, 3).isEmpty());
    // Until this runs the folder's size cells are empty. It adds up the files at every depth below
    // d: 1000 + 24 unpacked and 400 + 10 packed.
    h->CalcDirSize(d);
    EXPECT_TRUE(d->DirSizeComputed);
    EXPECT_EQ(d->Details().UnpSize, 1024); // "D/z.txt" is another folder
    EXPECT_EQ(d->Details().PackSize, 410);
    EXPECT_EQ(h->GetItemText(d, 1), ConvertSizeToString(1024, sdB));
    EXPECT_EQ(h->GetItemText(x, 1), ConvertSizeToString(1000, sdB));
    EXPECT_EQ(h->GetItemText(x, 3), ConvertSizeToString(400, sdB));
    EXPECT_EQ(h->GetItemText(x, 4), QStringLiteral("305419896"));
    EXPECT_EQ(h->GetItemText(x, 6), QStringLiteral("Store"));
    EXPECT_EQ(h->GetItemText(x, 7), QStringLiteral("RA"));
    EXPECT_EQ(x->Details().LVAttrs, QStringLiteral("RA"));
    // The first read stored RA in LVAttrs and later reads return the stored text. Code that
    // changes the attributes must therefore reset this field to see the new letters.
    x->Details().LVAttrs = "kept";
    EXPECT_EQ(h->GetItemText(x, 7), QStringLiteral("kept"));
    EXPECT_TRUE(h->GetItemText(x, 8).isEmpty());
    EXPECT_TRUE(h->GetItemText(x, 5).isEmpty()); // no time in the listing
    x->Details().FileTime = DateTimeToFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    // Comparing the date as a prefix keeps the test independent of how the time after it is
    // written.
    const QString date = h->GetItemText(x, 5);
    EXPECT_TRUE(date.startsWith(QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat)))
        << qPrintable(date);
    // A file is not a folder: nothing computed for it.
    h->CalcDirSize(x);
    EXPECT_FALSE(x->DirSizeComputed);
}

// Folders stay ahead of files in both directions; reversing the sort turns round the order inside
// each group, not the groups.
TEST(NonWinFSPresentation, SortListPutsFoldersFirstInBothDirections)
{
    std::unique_ptr<TMemoryArchiveNonWinFS> h(NewOpenedMemoryArchive(
        {MemFile("b.txt", 5), MemFile("A.doc", 50), MemFile("c.txt", 5), MemFile("zdir/x"), MemFile("Adir/y")}));
    auto names = [&] {
        QStringList n;
        for (PFSItem i : std::as_const(h->DisplayedArcTLNonWinFSList))
            n << i->DisplayName;
        return n;
    };
    h->SortList(0, true);
    EXPECT_EQ(names(), (QStringList{"Adir", "zdir", "A.doc", "b.txt", "c.txt"}));
    h->SortList(0, false);
    EXPECT_EQ(names(), (QStringList{"zdir", "Adir", "c.txt", "b.txt", "A.doc"}));
    // The files have 50, 5 and 5 bytes. The tie is broken by name in the same descending
    // direction, so c.txt precedes b.txt.
    h->SortList(1, false); // size, names break ties
    EXPECT_EQ(names(), (QStringList{"zdir", "Adir", "A.doc", "c.txt", "b.txt"}));
    h->SortList(2, true); // type (extension)
    EXPECT_EQ(names(), (QStringList{"Adir", "zdir", "A.doc", "b.txt", "c.txt"}));
    EXPECT_EQ(h->ColumnSortType(1), stNumeric);
    EXPECT_EQ(h->ColumnSortType(0), stString);
    EXPECT_EQ(h->ColumnFormatType(5), ftFileTime);
    EXPECT_EQ(h->ColumnFormatType(3), ftNumeric);
}
