// The routes between a folder pane and archive panes in the real main
// window, over real archives written through the 7-Zip library and checked
// with the 7z command: a copy and a move (a copy the user agreed to) into an
// archive, and a copy from one archive into another through a work folder
// that is always removed.
#include "test_archive_panes_fixture.h"

#include "app/Frame2OperationManager.h"
#include "foundation/libFileFolderFcts.h"
#include "models/frmLVControler.h"
#include "models/uDragDropAdapters.h"
#include "panel/frmLV.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QProcess>

using namespace archivemodeltest;

namespace {

class ArchiveRoutesTest : public testsupport::ArchivePanesTest
{
protected:
    void SetUp() override
    {
        ArchivePanesTest::SetUp();
        if (HasFatalFailure())
            return;

        Src = W + QStringLiteral("/src");
        ASSERT_TRUE(QDir().mkpath(Src + QStringLiteral("/d")));
        ASSERT_TRUE(testsupport::WriteFile(Src + QStringLiteral("/one.txt"), "one"));
        ASSERT_TRUE(testsupport::WriteFile(Src + QStringLiteral("/two.txt"), "two"));
        ASSERT_TRUE(testsupport::WriteFile(Src + QStringLiteral("/d/three.txt"), "three"));
        A = MakeArchive(QStringLiteral("a.7z"), QStringLiteral("in-a.txt"));
        B = MakeArchive(QStringLiteral("b.zip"), QStringLiteral("in-b.txt"));
        WorkBefore = WorkFolders();

        MakeWindow();
        Left = Win->Frame21;
        Right = Win->Frame22;
        Dlg.SetFallbackAnswer(mrYes);
    }
    void TearDown() override
    {
        // Every route removed its work folder, whatever it did.
        EXPECT_EQ(WorkFolders(), WorkBefore);
        ArchivePanesTest::TearDown();
    }

    QString MakeArchive(const QString &name, const QString &file)
    {
        const QString dir = W + QStringLiteral("/make-") + name;
        QDir().mkpath(dir);
        EXPECT_TRUE(testsupport::WriteFile(dir + u'/' + file, file.toUtf8()));
        const QString arc = W + u'/' + name;
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), arc, file});
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        return arc;
    }
    static QStringList WorkFolders()
    {
        return QDir(GetTLTempFolder())
            .entryList({QStringLiteral("Tmp*")}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    // The entries "7z l -slt" lists, sorted.
    static QStringList Entries(const QString &arc)
    {
        QProcess p;
        p.start(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), arc});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {QStringLiteral("<7z failed>")};
        QStringList out;
        bool entries = false;
        for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
            if (line.startsWith("----------"))
                entries = true;
            else if (entries && line.startsWith("Path = "))
                out << QString::fromUtf8(line.mid(7)).trimmed();
        }
        out.sort();
        return out;
    }
    void SelectIn(TFrame2 *pane, const QStringList &names)
    {
        TFrmLVControler &c = *pane->Controler();
        c.DeselectAll();
        for (int i = 0; i < c.Count(); ++i)
            if (!c.ItemIsUpDirDotDot(i) && names.contains(c.ItemFileName(i, false)))
                c.SetItemSelected(i, true);
    }

    QString Src, A, B;
    QStringList WorkBefore;
    TFrame2 *Left = nullptr;
    TFrame2 *Right = nullptr;
    TOperationRouteEnv Env;
};

TEST_F(ArchiveRoutesTest, CopyAndMoveFromAFolderPaneIntoAnArchivePane)
{
    Left->ChangePath(Src);
    Right->ChangePath(A);
    ASSERT_NE(dynamic_cast<TNonFSArchiveFolderList *>(Right->Controler()->ModelInUse()), nullptr);
    TFrame2OperationSide folder(Left), archive(Right);

    // Copy: asked once, inserted in the background, the sources stay.
    SelectIn(Left, {QStringLiteral("one.txt")});
    Frame2OperationManager::Dispatch(folder, archive, opCopy, false, Env);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, Frame2OperationManager::QuestionText("TLOpsMngrCopyFS2NonFS", archive.FPath()));
    EXPECT_TRUE(WaitFor([&] { return Entries(A).contains(QStringLiteral("one.txt")); }, 30000));
    EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/one.txt")));

    // Move: the user agrees to a copy instead; it runs in the foreground
    // and the sources stay.
    Dlg.ClearCalls();
    SelectIn(Left, {QStringLiteral("two.txt"), QStringLiteral("d")});
    Frame2OperationManager::Dispatch(folder, archive, opMoveRename, false, Env);
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, Frame2OperationManager::QuestionText("TLOpsMngrNoMove2NonFS", archive.FPath()));
    const QStringList entries = Entries(A);
    EXPECT_TRUE(entries.contains(QStringLiteral("two.txt")));
    EXPECT_TRUE(entries.contains(QStringLiteral("d/three.txt")));
    EXPECT_TRUE(entries.contains(QStringLiteral("in-a.txt")));
    EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/two.txt")));
    EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/d/three.txt")));
    EXPECT_TRUE(QFileInfo::exists(Src + QStringLiteral("/one.txt")));
}

TEST_F(ArchiveRoutesTest, CopyBetweenTwoArchivePanesGoesThroughAWorkFolder)
{
    Left->ChangePath(A);
    Right->ChangePath(B);
    TFrame2OperationSide from(Left), into(Right);
    SelectIn(Left, {QStringLiteral("in-a.txt")});
    Dlg.SetFallbackAnswer(mrOk);
    Frame2OperationManager::Dispatch(from, into, opCopy, false, Env);
    ASSERT_GE(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, Frame2OperationManager::QuestionText("TLOpsMngrCopyNonFS2NonFS", into.FPath()));
    EXPECT_EQ(Entries(B), (QStringList{QStringLiteral("in-a.txt"), QStringLiteral("in-b.txt")}));
    // The source archive is as it was.
    EXPECT_EQ(Entries(A), QStringList{QStringLiteral("in-a.txt")});
}

TEST_F(ArchiveRoutesTest, ItemsDraggedFromAnArchivePaneOntoAFolderPaneAreExtractedThere)
{
    const QString into = W + QStringLiteral("/into");
    ASSERT_TRUE(QDir().mkpath(into));
    Left->ChangePath(into);
    Right->ChangePath(A);
    auto *archive = dynamic_cast<TNonFSArchiveFolderList *>(Right->Controler()->ModelInUse());
    ASSERT_NE(archive, nullptr);
    SelectIn(Right, {QStringLiteral("in-a.txt")});

    // The drag ends on the left pane's list: what the window's drag loop
    // would deliver there.
    QWidget *list = Left->findChild<QAbstractItemView *>(QStringLiteral("VirtualTree"))->viewport();
    bool dropAccepted = false;
    Qt::DropAction action = Qt::CopyAction;
    TNonFSArchiveFolderList::SetDragRunner([&](QMimeData *data) {
        std::unique_ptr<QMimeData> owned(data);
        const QPoint at(5, 5);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &drop);
        dropAccepted = drop.isAccepted();
        action = drop.dropAction();
    });
    TDropPIDLSource source;
    source.SourcePane = Right;
    Right->Controler()->BeginDrag(&source);
    TNonFSArchiveFolderList::SetDragRunner({});

    // The drop itself was cancelled (a copy of the drag's stand-in files
    // would have been a copy action): the pane extracts in the background.
    EXPECT_TRUE(dropAccepted);
    EXPECT_EQ(action, Qt::IgnoreAction);
    EXPECT_TRUE(testsupport::WaitFor([&] { return QFileInfo(into + QStringLiteral("/in-a.txt")).size() == 8; }, 20000));
    QFile f(into + QStringLiteral("/in-a.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("in-a.txt"));
    NativeRemoveTree(archive->LastTmpFolderForDD);
}

} // namespace
