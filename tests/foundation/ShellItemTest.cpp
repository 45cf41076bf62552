#include "foundation/ImageExtract.h"
#include "foundation/clsTLShellItem.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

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
        ASSERT_TRUE(WriteFile(Tmp.path() + QStringLiteral("/a.txt"), "12345"));
        ASSERT_TRUE(NativeCreateDir(Tmp.path() + QStringLiteral("/sub")));
    }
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
        PIDLFreeAndNil(abs);
        return item;
    }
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
    EXPECT_EQ(item->LastDropEffect, -1);
    EXPECT_TRUE(item->LastShiftState.IsEmpty());
    EXPECT_FALSE(item->ThumbRqstFrmt) << "made when first asked for";
    EXPECT_TRUE(item->ThumbFormats().AllowIcon);
    EXPECT_FALSE(item->IsFolder);
    EXPECT_TRUE(item->IsFileSystem);
    EXPECT_EQ(item->ID, ILFindLastID(item->FullID)) << "ID points into FullID";
    EXPECT_EQ(GetItemSize(item->FileData, false), 5);
    EXPECT_TRUE(FSItemWantsThumbnail(*item));

    PFSItem folder = Make(QStringLiteral("sub"));
    EXPECT_TRUE(folder->IsFolder);
    EXPECT_EQ(GetItemSize(folder->FileData, false), -1);
    FreeFSItem(item);
    FreeFSItem(folder);
    EXPECT_EQ(item, nullptr);
}

TEST_F(ShellItem, UpDirRecordNeverAsksForAThumbnail)
{
    QImage up(16, 16, QImage::Format_ARGB32);
    up.fill(Qt::blue);
    PItemIDList parent = GetPIDLFromPath(Tmp.path());
    PFSItem item = NewUpDirItem(parent, QStringLiteral("tmp"), &up);
    PIDLFreeAndNil(parent);
    EXPECT_TRUE(item->IsUpDir);
    EXPECT_EQ(item->DisplayName, QStringLiteral(".."));
    EXPECT_EQ(item->Details().TypeName, QStringLiteral("tmp"));
    EXPECT_EQ(item->Details().sInfoTip, QStringLiteral("Go to parent folder"));
    EXPECT_EQ(item->LVSize, -2);
    EXPECT_EQ(item->ThumbExtractionStatus, tesExtractedIfAny);
    EXPECT_TRUE(item->ThumbIsForViewOnly);
    EXPECT_TRUE(item->ThumbRqstFrmt->HasBitmap());
    EXPECT_FALSE(FSItemWantsThumbnail(*item));
    FreeFSItem(item);
}

TEST_F(ShellItem, ModelsFreeOnlyTheirOwnRecords)
{
    PFSItem own = Make(QStringLiteral("a.txt"));
    PFSItem borrowed = Make(QStringLiteral("sub"));
    borrowed->SelfManaged = true;
    QList<PFSItem> list{own, borrowed};
    FreeModelItems(list);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(borrowed->DisplayName, QStringLiteral("sub")) << "still valid";
    EXPECT_TRUE(ILGetCount(borrowed->FullID) > 0);
    FreeFSItem(borrowed);
}

TEST_F(ShellItem, LateAnswersFindNoRecord)
{
    QList<PFSItem> listed{Make(QStringLiteral("a.txt"))};
    PFSItem asked = listed.first();
    PItemIDList request = ILClone(asked->FullID);
    asked->ThumbFormats();
    std::shared_ptr<TThumbRequestFormats> holder = asked->ThumbRqstFrmt; // the request keeps it
    EXPECT_TRUE(FSItemAnswerApplies(listed, asked, request));

    // The folder is re-read: the old record is gone, a new one takes its place.
    FreeModelItems(listed);
    listed << Make(QStringLiteral("sub"));
    EXPECT_FALSE(FSItemAnswerApplies(listed, asked, request));
    EXPECT_FALSE(FSItemAnswerApplies(listed, listed.first(), request)) << "another item's list";
    EXPECT_TRUE(holder->AllowIcon) << "the holder outlives its record";
    ILFree(request);
    FreeModelItems(listed);
}

} // namespace
