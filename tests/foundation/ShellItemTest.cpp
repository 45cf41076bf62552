/*
 * Exercises the records a folder listing keeps for its entries: their starting values, who frees
 * them, how a late answer is matched to one, and how they give back their item list and path. The
 * fixture puts real entries in a temporary folder, so lists and find data come from the disk. A
 * record made with a TFSItemFolderRef may lean on that shared block for its list, yet must answer
 * like a record holding a whole list. Records are freed with FreeFSItem or FreeModelItems; loose
 * lists are freed by hand or by TPidlGuard.
 */
#include "foundation/ImageExtract.h"
#include "foundation/clsTLShellItem.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

class ShellItem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        // Five bytes, which the size check in the first test counts on. A fatal failure in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/a.txt"), "12345"));
        ASSERT_TRUE(NativeCreateDir(Tmp.path() + QStringLiteral("/sub")));
    }
    // Builds a record for an entry of Tmp from its absolute list, parent folder and find data. No
    // folder block is passed, so the record holds its whole list. The caller must free the result.
    PFSItem Make(const QString &name)
    {
        PItemIDList abs = GetPIDLFromPath(Tmp.path() + u'/' + name);
        EXPECT_TRUE(abs);
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        SHBindToParent(abs, nullptr, &parent, &last);
        WIN32_FIND_DATAW fd;
        NativeFindFirst(Tmp.path() + u'/' + name, fd);
        PFSItem item = NewFSItem(parent, abs, fd, name, Tmp.path() + u'/' + name);
        // The record must not point into abs after this, since the tests go on to read ID and
        // FullID.
        PIDLFreeAndNil(abs);
        return item;
    }
    // Each test gets a new fixture object and so a fresh folder, which is removed along with it.
    QTemporaryDir Tmp;
};

TEST_F(ShellItem, NewRecordStartsWithItsInitialValues)
{
    PFSItem item = Make(QStringLiteral("a.txt"));
    EXPECT_FALSE(item->IsUpDir);
    EXPECT_TRUE(item->Empty);
    EXPECT_EQ(item->LVSize, -10);
    EXPECT_EQ(item->TextColor, 0x1FFFFFFF);
    EXPECT_EQ(item->OnlineStorageStatus, 255);
    EXPECT_EQ(item->ThumbExtractionStatus, tesNothing);
    EXPECT_EQ(item->ImageIndex, -1);
    EXPECT_EQ(item->LastDropEffect(), -1);
    EXPECT_TRUE(item->LastShiftState().IsEmpty());
    EXPECT_FALSE(item->ThumbRqstFrmt()) << "made when first asked for";
    // ThumbFormats makes the holder on its first call, so this has to follow the check that
    // ThumbRqstFrmt is still empty.
    EXPECT_TRUE(item->ThumbFormats().AllowIcon);
    EXPECT_FALSE(item->IsFolder);
    EXPECT_TRUE(item->IsFileSystem);
    // Compares addresses, not contents: ID must lie inside the record's own list.
    EXPECT_EQ(item->ID, ILFindLastID(item->FullID())) << "ID points into FullID";
    EXPECT_EQ(GetItemSize(item->FileData, false), 5);
    EXPECT_TRUE(FSItemWantsThumbnail(*item));

    PFSItem folder = Make(QStringLiteral("sub"));
    EXPECT_TRUE(folder->IsFolder);
    EXPECT_EQ(GetItemSize(folder->FileData, false), -1);
    FreeFSItem(item);
    FreeFSItem(folder);
    // FreeFSItem also clears the caller's pointer, which is what makes this comparison valid.
    EXPECT_EQ(item, nullptr);
}

TEST_F(ShellItem, UpDirRecordNeverAsksForAThumbnail)
{
    QImage up(16, 16, QImage::Format_ARGB32);
    up.fill(Qt::blue);
    PItemIDList parent = GetPIDLFromPath(Tmp.path());
    // The second argument comes back as the type name, while the display name is fixed to "..".
    // The picture serves as a finished thumbnail, so the status starts as extracted and no request
    // is wanted.
    PFSItem item = NewUpDirItem(parent, QStringLiteral("tmp"), &up);
    PIDLFreeAndNil(parent);
    EXPECT_TRUE(item->IsUpDir);
    EXPECT_EQ(item->DisplayName, QStringLiteral(".."));
    EXPECT_EQ(item->Details().TypeName, QStringLiteral("tmp"));
    EXPECT_EQ(item->Details().sInfoTip, QStringLiteral("Go to parent folder"));
    EXPECT_EQ(item->LVSize, -2);
    EXPECT_EQ(item->ThumbExtractionStatus, tesExtractedIfAny);
    EXPECT_TRUE(item->ThumbIsForViewOnly);
    EXPECT_TRUE(item->ThumbRqstFrmt()->HasBitmap());
    EXPECT_FALSE(FSItemWantsThumbnail(*item));
    FreeFSItem(item);
}

TEST_F(ShellItem, ModelsFreeOnlyTheirOwnRecords)
{
    PFSItem own = Make(QStringLiteral("a.txt"));
    PFSItem borrowed = Make(QStringLiteral("sub"));
    // Marks a record the model must not free: FreeModelItems drops it from the list but leaves it
    // alive, so the test frees it itself at the end.
    borrowed->SelfManaged = true;
    QList<PFSItem> list{own, borrowed};
    FreeModelItems(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(borrowed->DisplayName, QStringLiteral("sub")) << "still valid";
    EXPECT_TRUE(ILGetCount(borrowed->FullID()) > 0);
    FreeFSItem(borrowed);
}

TEST_F(ShellItem, LateAnswersFindNoRecord)
{
    QList<PFSItem> listed{Make(QStringLiteral("a.txt"))};
    // Kept as a bare address. Once the model has freed the record this pointer may be compared
    // with others but not followed.
    PFSItem asked = listed.first();
    PItemIDList request = asked->CloneFullID();
    // Called for its side effect: without it there would be no holder for the next line to share.
    asked->ThumbFormats();
    std::shared_ptr<TThumbRequestFormats> holder = asked->ThumbRqstFrmt(); // the request keeps it
    EXPECT_TRUE(FSItemAnswerApplies(listed, asked, request));

    // The folder is re-read: the old record is gone, a new one takes its place.
    FreeModelItems(listed);
    // The new record may land on the freed record's address. It stands for sub while the request
    // names a.txt, so the answer is refused whether or not the addresses match.
    listed << Make(QStringLiteral("sub"));
    EXPECT_FALSE(FSItemAnswerApplies(listed, asked, request));
    EXPECT_FALSE(FSItemAnswerApplies(listed, listed.first(), request)) << "another item's list";
    EXPECT_TRUE(holder->AllowIcon) << "the holder outlives its record";
    ILFree(request);
    FreeModelItems(listed);
}

// The entries of a listed folder share the folder's list and path; every
// kind of record must still answer with exactly the list and path it was
// made with, whether it shares or keeps its own.
TEST_F(ShellItem, SharedAndOwnListsAnswerTheSameAsTheListGiven)
{
    const QString root = Tmp.path();
    TPidlGuard rootList(GetPIDLFromPath(root));
    TPidlGuard file(GetPIDLFromPath(root + QStringLiteral("/a.txt")));
    TPidlGuard above(GetPIDLFromPath(QFileInfo(root).path()));
    TPidlGuard other(GetPIDLFromPath(root + QStringLiteral("/sub")));
    // The inner guard lives until the end of the full expression, so the element is still valid
    // while ILCombine reads it and is freed afterwards.
    TPidlGuard mount(ILCombine(TLMyComputerPIDL, TPidlGuard(ILCreateElement(ikFolderPath, "/")).P));
    // The length is given because the data holds a zero byte: nine characters of path, the zero
    // and the x make 11.
    TPidlGuard trashed(
        ILCombine(TLRecyclePIDL, TPidlGuard(ILCreateElement(ikTrashEntry, QByteArray("/t/.Trash\0x", 11))).P));
    ASSERT_TRUE(rootList.P && file.P && above.P && other.P && mount.P && trashed.P);
    // The Desktop root case below shares only if Computer is a single element, directly below the
    // Desktop.
    ASSERT_EQ(ILGetCount(TLMyComputerPIDL), 1);

    struct TCase
    {
        const char *Kind;
        PCItemIDList Folder; // the listing's block; nil: none
        PCItemIDList Absolute;
        // True just where Folder is the immediate parent of Absolute. The same folder, a
        // grandparent or an unrelated folder must make the record keep a whole list.
        bool Shares;
    };
    const TCase cases[] = {
        {"file directly below the listed folder", rootList.P, file.P, true},
        {"the listed folder itself", rootList.P, rootList.P, false},
        {"two levels below", above.P, file.P, false},
        {"another folder's block", other.P, file.P, false},
        {"a mount point below Computer", TLMyComputerPIDL, mount.P, true},
        {"a trash entry", TLRecyclePIDL, trashed.P, true},
        {"a child of the Desktop root", TLDesktopVirtPIDL, TLMyComputerPIDL, true},
        {"no block", nullptr, file.P, false},
        {"no list", rootList.P, nullptr, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Kind);
        const TFSItemFolderRef block =
            c.Folder ? TFSItemFolderRef::Make(c.Folder, GetPathNameFromAbsoluteID(c.Folder)) : TFSItemFolderRef();
        WIN32_FIND_DATAW fd;
        fd.cFileName = QStringLiteral("a.txt");
        PFSItem item = NewFSItem(nullptr, c.Absolute, fd, fd.cFileName, QString(), block);

        EXPECT_EQ(item->HasFullID(), c.Absolute != nullptr);
        {
            const TFullIDList full = item->FullID();
            // In the "no list" case both sides are nil, and two nil lists have to count as equal.
            EXPECT_TRUE(ILIsEqual(full, c.Absolute));
            // For a sharing record the last ID of the joined list lies at another address than
            // item->ID; for a record with its own list they are the same pointer.
            EXPECT_EQ(c.Absolute && ILFindLastID(full) != item->ID, c.Shares);
        }
        TPidlGuard clone(item->CloneFullID());
        EXPECT_TRUE(ILIsEqual(clone.P, c.Absolute));
        EXPECT_TRUE(ILIsEqual(item->ID, ILFindLastID(c.Absolute)));
        EXPECT_TRUE(item->FullIDIs(c.Absolute));
        EXPECT_EQ(item->FullIDIs(nullptr), c.Absolute == nullptr);
        EXPECT_FALSE(item->FullIDIs(other.P));
        EXPECT_FALSE(item->FullIDIs(TLDesktopVirtPIDL)) << "a prefix of the list is not the list";
        if (c.Absolute) {
            // The opposite of the prefix check: here the record's list is the prefix of a longer
            // one.
            TPidlGuard longer(ILCombine(c.Absolute, TPidlGuard(ILCreateElement(ikName, "x")).P));
            EXPECT_FALSE(item->FullIDIs(longer.P));
        }
        const QList<PFSItem> listed{item};
        EXPECT_TRUE(FSItemAnswerApplies(listed, item, c.Absolute));

        // Paths: below the block's folder, below another folder, whole.
        item->SetFullPathBelow(block.Path());
        EXPECT_EQ(item->FullPath(), PathBelowFolder(block.Path(), QStringLiteral("a.txt")));
        // The closing slash must not be doubled when the name is added.
        item->SetFullPathBelow(QStringLiteral("/elsewhere/"));
        EXPECT_EQ(item->FullPath(), QStringLiteral("/elsewhere/a.txt"));
        // This path does not end in the record's name, so it has to be stored whole instead of
        // being rebuilt from folder and name.
        item->SetFullPath(QStringLiteral("/whole/path"));
        EXPECT_EQ(item->FullPath(), QStringLiteral("/whole/path"));

        // A search result takes over the list its walk made.
        item->SetFullID(ILClone(other.P));
        EXPECT_TRUE(ILIsEqual(item->FullID(), other.P));
        EXPECT_TRUE(item->FullIDIs(other.P));
        // Same address again: after the takeover even a record that shared a block uses a whole
        // list of its own.
        EXPECT_EQ(item->ID, ILFindLastID(item->FullID()));
        EXPECT_EQ(item->FullPath(), QStringLiteral("/whole/path")) << "the path stays";
        FreeFSItem(item);
    }
}

// The record and its shared block are freed in any order: a listing's block
// outlives its first records and dies with its last.
TEST_F(ShellItem, FolderBlockLivesWhileARecordUsesIt)
{
    TPidlGuard rootList(GetPIDLFromPath(Tmp.path()));
    TPidlGuard file(GetPIDLFromPath(Tmp.path() + QStringLiteral("/a.txt")));
    WIN32_FIND_DATAW fd;
    fd.cFileName = QStringLiteral("a.txt");
    PFSItem item = nullptr;
    {
        // The test's own reference ends with this scope, leaving the record as the one holder of
        // the block for the checks below.
        const TFSItemFolderRef block = TFSItemFolderRef::Make(rootList.P, Tmp.path());
        item = NewFSItem(nullptr, file.P, fd, fd.cFileName, QString(), block);
        item->SetFullPathBelow(Tmp.path());
    }
    EXPECT_TRUE(ILIsEqual(item->FullID(), file.P));
    EXPECT_EQ(item->FullPath(), Tmp.path() + QStringLiteral("/a.txt"));
    FreeFSItem(item);
}

} // namespace
