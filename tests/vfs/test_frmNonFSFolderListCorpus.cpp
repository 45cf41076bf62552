// The archive panel model on real archives made by the real tools, read
// through the 7-Zip library: what the panel shows, and what leaves the
// archive, compared with the tree the archives were made from.
#include "ArchiveModelCorpusFixture.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/uClipboardFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

using namespace archivemodeltest;

namespace {

// Takes prepared archives through the panel controller: browsing them, copying to a second pane,
// cutting and dragging out, and re-reading after a replacement. A test usually begins with Copy,
// which puts an archive into Root under a given or default name, and then leads Ctl into it by a
// double click or a path, after which Model is the model in use. Extracted files are compared with
// the source tree, and a hash of the archive taken before and after shows that taking files out
// left it unchanged.
TEST_F(ArchiveModelCorpusTest, BrowsesRealArchivesOfEveryCommonKind)
{
    for (const QString &kind : {QStringLiteral("zip"), QStringLiteral("7z"), QStringLiteral("tar")}) {
        const QString arc = Copy(kind);
        // Back to the plain folder, where the new copy is a row that can be double-clicked; the
        // previous round's archive sits there too.
        Ctl->SetPath(Root, false);
        const int row = Row(QFileInfo(arc).fileName());
        ASSERT_GE(row, 0);
        Ctl->SetFocusedItem(row);
        Ctl->EnterOrDblClickPressed(row);
        ASSERT_EQ(Ctl->ModelInUse(), Model) << kind.toStdString();
        // The up row comes first, then folders, then files.
        EXPECT_EQ(Names(), (QStringList{"..", "emptydir", "Foo", "foo", "sub", "a.txt", "empty.txt", "script.sh"}))
            << kind.toStdString();
        // Names that differ by case are two folders with their own content.
        Ctl->SetPath(QStringLiteral("Foo"), false);
        EXPECT_EQ(Names(), (QStringList{"..", "x.txt"})) << kind.toStdString();
        // Resolved from inside "Foo", so it climbs to the root and enters the sibling.
        Ctl->SetPath(QStringLiteral("../foo"), false);
        EXPECT_EQ(Names(), (QStringList{"..", "y.txt"})) << kind.toStdString();
        // The leading slash starts at the archive's root, not at the folder shown.
        Ctl->SetPath(QStringLiteral("/sub/deeper"), false);
        EXPECT_EQ(Names(), (QStringList{"..", "c.txt"})) << kind.toStdString();
        QString size;
        Ctl->GetNodeText(Row(QStringLiteral("c.txt")), 1, size, sfByte);
        EXPECT_EQ(size, GetFormattedSize(3000, sfByte));
        // Up twice, then out: the folder with the archive focused.
        Ctl->Back();
        Ctl->Back();
        // From "sub/deeper" the first Back() shows "sub" and the second the root, which focuses
        // the folder just left.
        EXPECT_EQ(Focused(), QStringLiteral("sub"));
        Ctl->Back();
        EXPECT_EQ(Ctl->ModelInUse(), Ctl->ModelInUseForThisFS()) << kind.toStdString();
        EXPECT_EQ(Focused(), QFileInfo(arc).fileName());
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());

    // A compressed tar opens on its one compressed stream, the tar itself.
    Copy(QStringLiteral("tar.gz"));
    Ctl->SetPath(Root, false);
    Ctl->SetFocusedItem(Row(QStringLiteral("corpus.tar.gz")));
    Ctl->EnterOrDblClickPressed(Row(QStringLiteral("corpus.tar.gz")));
    ASSERT_EQ(Ctl->ModelInUse(), Model);
    // The inner tar is listed as a file and not opened any further.
    EXPECT_EQ(Names(), (QStringList{"..", "corpus.tar"}));
}

TEST_F(ArchiveModelCorpusTest, EmptyAndUnknownFiles)
{
    const QString empty = Copy(QStringLiteral("zip-empty"));
    Ctl->SetPath(empty, false);
    ASSERT_EQ(Ctl->ModelInUse(), Model);
    EXPECT_EQ(Names(), QStringList{".."});
    // The up row is shown but counted neither as a file nor as a folder.
    EXPECT_EQ(Model->NbrOfFiles + Model->NbrOfFolders, 0);

    // A file that is no archive, reached through a path (tested by content):
    // the folder, with the file focused.
    const QString text = Root + QStringLiteral("/notes.zip");
    ASSERT_TRUE(testsupport::WriteFile(text, "just text"));
    Ctl->ForceInArchive();
    Ctl->SetPath(text, false);
    EXPECT_NE(Ctl->ModelInUse(), Model);
}

TEST_F(ArchiveModelCorpusTest, CopyToTheOtherPaneEqualsTheSourceTree)
{
    const QString arc = Copy(QStringLiteral("7z"));
    // Compared again at the end, to show that copying out did not change the archive.
    const QByteArray sha = Sha256Of(arc);
    const QString dest = Root + QStringLiteral("/dest");
    ASSERT_TRUE(QDir().mkpath(dest));
    // The second pane only supplies the target folder; it shares the fake view with Ctl.
    TFrmLVControler other(&Lv, &Window);
    other.SetPath(dest, false);
    Ctl->SetPath(arc, false);
    Ctl->SetItemSelected(Row(QStringLiteral("sub")), true);
    Ctl->SetItemSelected(Row(QStringLiteral("a.txt")), true);
    ASSERT_TRUE(Ctl->QueryFileOpFromOuterFrame(&other, opCopy, nullptr, nullptr, nullptr, false, false, false));
    EXPECT_EQ(DialogShownWith, QStringList{dest});
    // The worker runs in the background: wait (bounded) for its files.
    QElapsedTimer t;
    t.start();
    // Events are processed while waiting, so that anything the worker sends to this thread gets
    // handled.
    while (!QFileInfo::exists(dest + QStringLiteral("/sub/deeper/c.txt")) && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The file can exist before it is completely written, so the worker thread gets up to 50 more
    // rounds to finish before the trees are compared.
    for (int i = 0; i < 50 && Model->NonWinFSHandler->IsOperationThreadRunning(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An empty result means the two trees are the same.
    EXPECT_EQ(testsupport::DiffTrees(Source(QStringLiteral("sub")), dest + QStringLiteral("/sub")), QByteArray());
    EXPECT_EQ(ReadAll(dest + QStringLiteral("/a.txt")), QByteArray("alpha\n"));
    EXPECT_EQ(Sha256Of(arc), sha);
}

TEST_F(ArchiveModelCorpusTest, ClipboardAndDragLeaveTheArchiveByteIdentical)
{
    const QString arc = Copy(QStringLiteral("zip"));
    const QByteArray sha = Sha256Of(arc);
    Ctl->SetPath(arc + QStringLiteral("/sub"), false);
    ASSERT_EQ(Ctl->ModelInUse(), Model);

    // Queued beforehand, so a question raised during the cut is answered with Yes.
    Dlg.Script(mrYes);
    Ctl->SetItemSelected(Row(QString::fromUtf8("Größe.txt")), true);
    Ctl->CutItemsToClipboard(nullptr);
    TIDListArray lists;
    // Starts as false, so a true value below must come from the clipboard data.
    bool cut = false;
    ASSERT_TRUE(ReadFilesMimeData(*QGuiApplication::clipboard()->mimeData(), lists, &cut));
    EXPECT_TRUE(cut);
    ASSERT_EQ(lists.size(), 1u);
    const QString copied = GetPathNameFromAbsoluteID(lists[0]);
    // The lists handed out belong to the caller; the path is read before this one is freed.
    ILFree(lists[0]);
    // The clipboard names an extracted copy in the temporary folder, since a path inside the
    // archive would mean nothing to other programs.
    EXPECT_TRUE(copied.startsWith(GetTLTempFolder()));
    EXPECT_EQ(ReadAll(copied), QByteArray("umlaut\n"));

    // With the selection cleared, the drag takes the focused folder alone, hence the single URL
    // below.
    Ctl->DeselectAll();
    Ctl->SetFocusedItem(Row(QStringLiteral("deeper")));
    TDropPIDLSource source;
    Ctl->BeginDrag(&source);
    ASSERT_NE(Dragged, nullptr);
    const QList<QUrl> urls = Dragged->urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(testsupport::DiffTrees(Source(QStringLiteral("sub/deeper")), urls[0].toLocalFile()), QByteArray());
    // Holds even though the items were cut and not copied.
    EXPECT_EQ(Sha256Of(arc), sha);
}

TEST_F(ArchiveModelCorpusTest, ReReadAfterTheArchiveIsReplaced)
{
    const QString arc = Copy(QStringLiteral("zip"), QStringLiteral("swap.zip"));
    Ctl->SetPath(arc + QStringLiteral("/sub"), false);
    ASSERT_EQ(Ctl->ModelInUse(), Model);
    // Both kinds of archive hold this file, so the focus can be found again after the swap.
    Ctl->SetFocusedItem(Row(QStringLiteral("b.bin")));
    // Replaced by an archive of another kind under the same name.
    Copy(QStringLiteral("7z"), QStringLiteral("swap.zip"));
    Ctl->ReReadSource();
    EXPECT_EQ(Ctl->ModelInUse(), Model);
    EXPECT_EQ(Model->InternalPath(), QStringLiteral("sub"));
    EXPECT_EQ(Focused(), QStringLiteral("b.bin"));
    // The name still ends in "zip", so the handler must have been chosen by content and not by
    // extension.
    EXPECT_EQ(Model->NonWinFSHandler->GetPluginName().contains(QStringLiteral("7z")), true)
        << Model->NonWinFSHandler->GetPluginName().toStdString();
}

} // namespace
