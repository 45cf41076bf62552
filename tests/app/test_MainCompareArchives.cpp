// The compare commands with an archive pane in the real main window, over
// real archives made with the 7z command: an archived item is compared as a
// real copy, an archive folder as a temporary folder holding its items, and
// an extraction that fails starts nothing.
#include "test_archive_panes_fixture.h"

#include "compare/window/frmDiffs.h"
#include "foundation/libFileFolderFcts.h"
#include "panel/frmLV.h"
#include "platform/lang/TLLanguage.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QApplication>
#include <QProcess>

using namespace archivemodeltest;

namespace {

class MainCompareArchivesTest : public testsupport::ArchivePanesTest
{
protected:
    void SetUp() override
    {
        ArchivePanesTest::SetUp();
        if (HasFatalFailure())
            return;

        Src = W + QStringLiteral("/src");
        ASSERT_TRUE(QDir().mkpath(Src));
        ASSERT_TRUE(testsupport::WriteFile(Src + QStringLiteral("/one.txt"), "one"));
        Arc = W + QStringLiteral("/a.7z");
        const QString dir = W + QStringLiteral("/make");
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/inner")));
        ASSERT_TRUE(testsupport::WriteFile(dir + QStringLiteral("/in-a.txt"), "archived"));
        ASSERT_TRUE(testsupport::WriteFile(dir + QStringLiteral("/inner/deep.txt"), "deep"));
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-bd"), Arc, QStringLiteral("in-a.txt"), QStringLiteral("inner")});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0);

        MakeWindow();
        Win->CreateCompareActions();
        Win->OnStartDetachedForTests = [this](const QString &, const QStringList &a) {
            Started.push_back(a);
            return true;
        };
        Left = Win->Frame21;
        Right = Win->Frame22;
        Left->ChangePath(Arc);
        Right->ChangePath(Src);
        ASSERT_NE(dynamic_cast<TNonFSArchiveFolderList *>(Left->Controler()->ModelInUse()), nullptr);
        ASSERT_TRUE(testsupport::WaitFor([&] { return Index(Right, "one.txt") >= 0; }));
        Win->FrmLVFocused = Left;
    }
    void TearDown() override { ArchivePanesTest::TearDown(); }
    static int Index(TFrame2 *pane, const char *name)
    {
        TFrmLVControler &c = *pane->Controler();
        for (int i = 0; i < c.Count(); ++i)
            if (!c.ItemIsUpDirDotDot(i) && c.ItemFileName(i, false) == QLatin1String(name))
                return i;
        return -1;
    }
    static void Select(TFrame2 *pane, const char *name)
    {
        TFrmLVControler &c = *pane->Controler();
        c.DeselectAll();
        const int i = Index(pane, name);
        ASSERT_GE(i, 0) << name;
        c.SetItemSelected(i, true);
    }

    QString Src, Arc;
    TFrame2 *Left = nullptr;
    TFrame2 *Right = nullptr;
    std::vector<QStringList> Started;
};

} // namespace

TEST_F(MainCompareArchivesTest, AnArchivedItemIsComparedAsARealCopy)
{
    Select(Left, "in-a.txt");
    Select(Right, "one.txt");
    Win->ActDiffExecute();
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    ASSERT_EQ(Started.size(), 1u);
    const QStringList &args = Started[0];
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[0], QStringLiteral("-TLDiff"));
    EXPECT_TRUE(args[1].startsWith(GetTLTempFolder())) << args[1].toStdString();
    EXPECT_EQ(QFileInfo(args[1]).fileName(), QStringLiteral("in-a.txt"));
    EXPECT_EQ(testsupport::ReadFile(args[1]), QByteArray("archived"));
    EXPECT_EQ(args[2], Src + QStringLiteral("/one.txt"));
}

TEST_F(MainCompareArchivesTest, AnArchiveFolderIsComparedAsAFolderOfItsItems)
{
    // From the right pane: the archive's side still comes first.
    Win->FrmLVFocused = Right;
    Win->ActDiffPathsExecute();
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    ASSERT_EQ(Started.size(), 1u);
    const QStringList &args = Started[0];
    ASSERT_EQ(args.size(), 3);
    EXPECT_TRUE(args[1].startsWith(GetTLTempFolder())) << args[1].toStdString();
    EXPECT_TRUE(args[1].endsWith(u'/'));
    EXPECT_EQ(testsupport::ReadFile(args[1] + QStringLiteral("in-a.txt")), QByteArray("archived"));
    EXPECT_EQ(testsupport::ReadFile(args[1] + QStringLiteral("inner/deep.txt")), QByteArray("deep"));
    EXPECT_EQ(QDir::cleanPath(args[2]), Src);
}

TEST_F(MainCompareArchivesTest, AFailedExtractionStartsNothing)
{
    // The archive goes away after it was listed: nothing can be extracted.
    Select(Left, "in-a.txt");
    Select(Right, "one.txt");
    ASSERT_TRUE(QFile::remove(Arc));
    Dlg.SetFallbackAnswer(mrOk);
    // The extraction's own error boxes are acknowledged.
    TConfirmScript confirm;
    confirm.Answers = {dmmrOK, dmmrOK, dmmrOK, dmmrOK, dmmrOK, dmmrOK};
    for (const char *command : {"actDiff", "actDiffPaths"}) {
        SCOPED_TRACE(command);
        Dlg.ClearCalls();
        if (qstrcmp(command, "actDiff") == 0)
            Win->ActDiffExecute();
        else
            Win->ActDiffPathsExecute();
        EXPECT_TRUE(Started.empty());
        ASSERT_FALSE(Dlg.Calls().isEmpty());
        EXPECT_EQ(Dlg.Calls().constLast().Text, TLText("TLOpsEndError"));
        EXPECT_EQ(Dlg.Calls().constLast().Icon, tiError);
    }
    // The work folders of the failed extractions hold nothing.
    for (const QString &work :
         QDir(GetTLTempFolder()).entryList({QStringLiteral("Tmp*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(QDir(GetTLTempFolder() + u'/' + work).isEmpty()) << work.toStdString();
}

namespace {

QStringList WorkFolders()
{
    return QDir(GetTLTempFolder()).entryList({QStringLiteral("Tmp*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// The archive's items go into a work folder for the compare window; closing
// that window removes it, and only it (the folder of the other pane stays).
TEST_F(MainCompareArchivesTest, TheWorkFolderGoesWhenTheCompareWindowCloses)
{
    const QString savedFolder = TrovelanderSetting::TLIniFolderPath;
    TrovelanderSetting::TLIniFolderPath = W + QStringLiteral("/ini/");
    ASSERT_TRUE(QDir().mkpath(TrovelanderSetting::TLIniFolderPath));
    Win->ActDiffPathsExecute();
    ASSERT_EQ(Started.size(), 1u);
    const QStringList args = Started[0];
    ASSERT_EQ(args.size(), 3);
    const QString work = args[1];
    ASSERT_TRUE(QFileInfo(work + QStringLiteral("in-a.txt")).isFile());
    {
        // The process the command starts: "trovelander -TLDiff A B".
        TFormDiffs window(QStringList{QCoreApplication::applicationFilePath()} + args);
        window.show();
        QApplication::processEvents();
        ASSERT_EQ(window.DiffMode(), dmFolders);
        EXPECT_TRUE(QFileInfo(work).isDir()); // in use while the window is open
        window.close();
    }
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(QFileInfo(Src + QStringLiteral("/one.txt")).isFile());
    TrovelanderSetting::TLIniFolderPath = savedFolder;
}

// When the second side cannot be extracted, nothing starts and the first
// side's work folder, already filled, is removed too.
TEST_F(MainCompareArchivesTest, ASideThatFailsTakesTheOtherSidesWorkFolderWithIt)
{
    const QString other = W + QStringLiteral("/b.7z");
    ASSERT_TRUE(QFile::copy(Arc, other));
    Right->ChangePath(other);
    ASSERT_NE(dynamic_cast<TNonFSArchiveFolderList *>(Right->Controler()->ModelInUse()), nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return Index(Right, "in-a.txt") >= 0; }));
    ASSERT_TRUE(QFile::remove(other));
    Dlg.SetFallbackAnswer(mrOk);
    TConfirmScript confirm;
    confirm.Answers = {dmmrOK, dmmrOK, dmmrOK, dmmrOK, dmmrOK, dmmrOK};
    const QStringList before = WorkFolders();
    Win->FrmLVFocused = Left; // the good side is extracted first
    Win->ActDiffPathsExecute();
    EXPECT_TRUE(Started.empty());
    ASSERT_FALSE(Dlg.Calls().isEmpty());
    EXPECT_EQ(Dlg.Calls().constLast().Text, TLText("TLOpsEndError"));
    EXPECT_EQ(WorkFolders(), before);
}
