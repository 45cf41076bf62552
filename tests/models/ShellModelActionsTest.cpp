// The shell folder model's item actions over real folders: opening items
// with the mouse and the keyboard, hints, renaming, new folders and items,
// the context menu's items and own entries, verbs, drag start, folder sizes
// and capabilities.
#include "../support/CountGate.h"
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/libShellExecute.h"
#include "foundation/libShellLink.h"
#include "foundation/libShellNew.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"
#include "foundation/uFileOperationRequest.h"
#include "models/frmLVShellModel.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "shellui/TLLinkDialog.h"
#include "shellui/uShellContextMenu.h"

#include "foundation/uUiThreadPost.h"
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "../support/ShellModelFixture.h"

using namespace testsupport;

namespace {

// Builds an expected text from the same language table the program uses, putting the value in
// place of each "%s". Tests that also want to pin the English wording compare with a literal
// besides.
QString Arg(const char *constName, const QString &value)
{
    QString text = TLText(constName);
    text.replace(QLatin1String("%s"), value);
    return text;
}

// Lets queued answers arrive until the condition holds; the limit only
// guards against a hang.
template <typename F> bool PumpUntil(F condition)
{
    // The limit is 30 seconds. Each round handles waiting events for up to 20 ms and then sleeps 2
    // ms, so worker threads get time to post their answers without this loop spinning.
    QDeadlineTimer guard(30000);
    while (!condition() && !guard.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Asked once more instead of answering false after the loop: a condition that came true in the
    // last round before the limit still counts as met.
    return condition();
}

// Gives each test a fresh real folder, a fake list view and a model listing that folder. The tests
// drive the model directly and then compare its path, its focus and its records with what is
// really on disk. Root is set in SetUp, so the helpers that make files below it may not be used
// earlier.
class ShellModelActionsTest : public ::testing::Test, protected TRootedFiles
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        // Remembered before the model does anything; TearDown compares it, so each test also
        // checks that no action changed the process's current folder.
        FCwd = Cwd();
        ASSERT_TRUE(FTmp.isValid());
        // Root is one level below the temporary folder. Scripts, settings homes and other helper
        // files can then lie beside it without turning up in the listing of Root.
        Root = FTmp.path() + QStringLiteral("/root");
        ASSERT_TRUE(NativeCreateDir(Root));
        Model.InitFS(&Lv, &Window);
        Model.SetAlternativeView(nullptr);
    }
    void TearDown() override
    {
        // Workers are waited for before the events are handled: their answers are queued to this
        // thread, and handling them here delivers them while the model still exists, not in the
        // middle of a later test.
        WaitForDetachedWorkers(30000);
        QCoreApplication::processEvents();
        EXPECT_EQ(Cwd(), FCwd) << "nothing may change the current folder";
    }

    // Lists the folder anew, which replaces the records; item pointers taken before it must be
    // fetched again. A failed ASSERT leaves just this helper, not the calling test, so the lines
    // after a failed Open still run.
    void Open(const QString &path)
    {
        ASSERT_TRUE(Model.SetPath(path, true));
        ASSERT_EQ(Model.Path, path);
    }
    // Gives the row of a name in the current listing, or -1. The ".." row is skipped, and the
    // comparison tells letter case apart, which the rename cases with "a.txt" and "A.txt" side by
    // side rely on. Files made after the last Open are not found until the folder is opened again.
    int IndexOf(const QString &name) const
    {
        for (int i = 0; i < Model.Count(); ++i)
            if (!Model.Items(i)->IsUpDir && Model.Items(i)->FileData.cFileName == name)
                return i;
        return -1;
    }
    // The name must be listed: a missing one passes row -1 on to the model. The record belongs to
    // the model and lasts no longer than the listing.
    PFSItem Item(const QString &name) const { return Model.Items(IndexOf(name)); }
    void Focus(const QString &name) { ASSERT_TRUE(Model.SetFocusedItem(IndexOf(name), false)) << name.toStdString(); }
    // An empty text means that nothing is focused, so a comparison with a real name fails cleanly
    // instead of following a null record.
    QString FocusedName()
    {
        PFSItem f = Model.GetFSItemFocused();
        return f ? f->FileData.cFileName : QString();
    }
    // Reads the disk, not the model, so it shows what an action really did. Hidden entries are
    // included, which would reveal leftover temporary names, and so are dangling links. The order
    // is by name with upper case first: "A.txt" comes before "a.txt".
    QStringList Names(const QString &dir) const
    {
        return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // model goes first, while the list view and window it was given by pointer, and the folder on
    // disk, are still there.
    QTemporaryDir FTmp;
    QByteArray FCwd;
    QObject Window;
    TFakeLVSyncsManager Lv;
    TTestShellModel Model;
};

// -- Opening ---------------------------------------------------------------------

TEST_F(ShellModelActionsTest, EnterBackspaceAndDoubleClickMoveThroughFolders)
{
    const QString sub = MakeDir(QStringLiteral("sub"));
    Make(QStringLiteral("sub/inner.txt"));
    Make(QStringLiteral("other.txt"));

    struct TCase
    {
        const char *Name;
        QString StartIn;
        QString Focus; // empty: ".."
        int Key;       // 0: double click
        QString WantPath;
        QString WantFocus; // empty: row 0
    };
    // Going up must focus the folder just left, so each way up from "sub" ends on "sub" in Root;
    // going down must start at row 0. The plain codes 13 and 8 stand next to the Qt keys because
    // the model has to accept both forms.
    const QList<TCase> cases = {
        {"Enter on '..'", sub, {}, Qt::Key_Return, Root, QStringLiteral("sub")},
        {"key 13 on '..'", sub, {}, 13, Root, QStringLiteral("sub")},
        {"double click on '..'", sub, {}, 0, Root, QStringLiteral("sub")},
        {"Backspace on a file", sub, QStringLiteral("inner.txt"), Qt::Key_Backspace, Root, QStringLiteral("sub")},
        {"key 8 on a file", sub, QStringLiteral("inner.txt"), 8, Root, QStringLiteral("sub")},
        {"Enter on a folder", Root, QStringLiteral("sub"), Qt::Key_Enter, sub, {}},
        {"double click on a folder", Root, QStringLiteral("sub"), 0, sub, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Every row starts from its own folder, so the place where the previous row ended has no
        // influence.
        Open(c.StartIn);
        if (c.Focus.isEmpty()) {
            ASSERT_TRUE(Model.SetFocusedItem(0, false));
        } else {
            Focus(c.Focus);
        }
        if (c.Key == 0) {
            Model.ListViewDblClick();
        } else {
            int key = c.Key;
            // Shift is held in all the key cases, so opening and going up must work with that
            // modifier down as well.
            Model.ListViewKeyDown(key, Qt::ShiftModifier);
        }
        EXPECT_EQ(Model.Path, c.WantPath);
        if (c.WantFocus.isEmpty()) {
            EXPECT_EQ(Lv.Focused, 0);
        } else {
            EXPECT_EQ(FocusedName(), c.WantFocus);
        }
    }

    // Other keys do nothing.
    Open(sub);
    int key = Qt::Key_A;
    Model.ListViewKeyDown(key, Qt::NoModifier);
    EXPECT_EQ(Model.Path, sub);

    // At the Desktop root there is nothing to go up to.
    ASSERT_TRUE(Model.SetPath(TLDesktopVirtPIDL, nullptr, 0));
    // Back must leave both the place and the listing alone here. The empty id list checked below
    // is how the Desktop root is told, and the unchanged count shows that the items were not lost.
    const int count = Model.Count();
    Model.Back();
    EXPECT_TRUE(ILIsEmpty(Model.FullPIDL));
    EXPECT_EQ(Model.Count(), count);
}

TEST_F(ShellModelActionsTest, LinksToFoldersOpenInPlace)
{
    const QString target = MakeDir(QStringLiteral("target"));
    Make(QStringLiteral("target/t1.txt"));
    const QString work = MakeDir(QStringLiteral("work"));
    // The two kinds of link are meant to behave differently: the symlink keeps its own path,
    // ".../work/linkdir", while the .desktop link below leads to the path of its target.
    ASSERT_TRUE(NativeCreateSymlink(target, work + QStringLiteral("/linkdir")));

    // A symlinked folder opens where it is, showing the target's items.
    Open(work);
    Focus(QStringLiteral("linkdir"));
    Model.ListViewDblClick();
    EXPECT_EQ(Model.Path, work + QStringLiteral("/linkdir"));
    EXPECT_GE(IndexOf(QStringLiteral("t1.txt")), 0);

    // A desktop link to a folder opens the target itself.
    ASSERT_TRUE(WriteFile(work + QStringLiteral("/to-target.desktop"),
                          "[Desktop Entry]\nType=Link\nName=To target\nURL=file://" + target.toUtf8() + "\n"));
    // The reader is tried by itself first. If it resolves nothing, the test stops with a message
    // that says so, instead of failing later on a path that merely did not change.
    TOwnedPidl read(GetLinkPIDL(work + QStringLiteral("/to-target.desktop")));
    if (!read.P)
        FAIL() << "the shortcut reader answers nothing";
    Open(work);
    Focus(QStringLiteral("to-target.desktop"));
    Model.ListViewDblClick();
    EXPECT_EQ(Model.Path, target);
    EXPECT_EQ(Lv.Focused, 0);
}

// The default application of text files is a script that records its
// arguments: opening a file (or a symlink to one) hands it the one path.
TEST_F(ShellModelActionsTest, DoubleClickOnFilesStartsTheDefaultApplication)
{
    const QString xdg = FTmp.path() + QStringLiteral("/xdg");
    TScopedXdgHome home(xdg);
    // The recorder's output lies beside Root, so it does not appear among the items being opened.
    const QString out = FTmp.path() + QStringLiteral("/args.out");
    const QString script = FTmp.path() + QStringLiteral("/recorder.sh");
    // Each argument is written with a NUL after it, the one byte a path cannot contain, so the
    // borders between arguments stay visible. The text goes to a ".tmp" name and is then moved:
    // the wait below looks for the final name, and must not find it half written.
    ASSERT_TRUE(WriteFile(script, "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out.toUtf8() +
                                      ".tmp' && mv '" + out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n"));
    ASSERT_EQ(::chmod(ToNativePath(script).constData(), 0755), 0);
    const QString apps = xdg + QStringLiteral("/home/.local/share/applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    // "%f" in the Exec line asks for a single file path. This entry and the default set below make
    // the script the application for text/plain inside the temporary home, so the user's own
    // settings play no part.
    ASSERT_TRUE(WriteFile(apps + QStringLiteral("/recorder.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script.toUtf8() +
                              " %f\nMimeType=text/plain;\n"));
    ASSERT_TRUE(WriteFile(xdg + QStringLiteral("/home/.config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=recorder.desktop\n"));

    // The name holds spaces, quotes, a command substitution and a semicolon. If it went through a
    // shell on its way to the application, it would be split or run; handed over as one argument,
    // it arrives byte for byte.
    const QString file = Make(QStringLiteral("a \"b\" $(touch pwned) ;c.txt"));
    ASSERT_TRUE(NativeCreateSymlink(file, Root + QStringLiteral("/link.txt")));
    for (const QString &name : {QStringLiteral("a \"b\" $(touch pwned) ;c.txt"), QStringLiteral("link.txt")}) {
        SCOPED_TRACE(name.toStdString());
        // Takes away the record of the round before. Otherwise the wait for the file would end at
        // once in the second round and compare the first round's path. In the first round there is
        // nothing to delete, so the result is not checked.
        NativeDeleteFile(out);
        Open(Root);
        Focus(name);
        Model.ListViewDblClick();
        ASSERT_TRUE(PumpUntil([&] { return NativeFileExists(out); }));
        // Exactly one path and one NUL are expected; a name split at its spaces would leave
        // several NULs. For "link.txt" the expected path is that of the link, so the target must
        // not be put in its place.
        EXPECT_EQ(ReadFile(out), ToNativePath(Root + QLatin1Char('/') + name) + QByteArray(1, '\0'));
        EXPECT_EQ(Model.Path, Root) << "the folder shown stays";
    }
    EXPECT_FALSE(NativePathExists(Root + QStringLiteral("/pwned")));
}

// -- Hints ---------------------------------------------------------------------

TEST_F(ShellModelActionsTest, Hints)
{
    const QString docs = MakeDir(QStringLiteral("Documents"));
    const QString file = Make(QStringLiteral("Documents/notes.txt"), QByteArray(3000, 'n'));
    const QString gone = Make(QStringLiteral("Documents/gone.bin"), "g");
    Open(docs);

    QString hint;
    Model.GetHintText(0, hint);
    // Checked twice: against the text built from the language table, then against the English
    // literal, which also pins the form with the folder's name in brackets. The name is that of
    // the parent, "root", not of the folder shown.
    EXPECT_EQ(hint,
              TLText("TLListParentFolder") + QStringLiteral(" (") + QFileInfo(Root).fileName() + QLatin1Char(')'));
    EXPECT_EQ(hint, QStringLiteral("Go to parent folder (root)"));

    // The shell's tip, kept in the record.
    PFSItem notes = Item(QStringLiteral("notes.txt"));
    Model.GetHintText(uint32_t(IndexOf(QStringLiteral("notes.txt"))), hint);
    QString tip;
    // The same tip is asked from the shell directly, as the value to compare with, because its
    // wording depends on the system. It is required to be non-empty, or the two comparisons after
    // it would prove nothing.
    GetFileToolTip(notes->ShellFolder(), notes->ID, tip, QStringLiteral("notes.txt"));
    EXPECT_FALSE(tip.isEmpty());
    EXPECT_EQ(hint, tip);
    EXPECT_EQ(notes->Details().sInfoTip, tip);

    // A cached hint is answered as it is ...
    notes->Details().sInfoTip = QStringLiteral("cached");
    Model.GetHintText(uint32_t(IndexOf(QStringLiteral("notes.txt"))), hint);
    EXPECT_EQ(hint, QStringLiteral("cached"));
    // ... unless it was only for a tool tip: then it is built from the
    // record's name, type and size.
    notes->sInfoTipOnlyForToolTip = true;
    notes->Details().TypeName = QStringLiteral("Text");
    // Type and size are set by hand, so the fallback text is known in full: name, type and
    // formatted size, each on its own line.
    notes->LVSize = 3000;
    Model.GetHintText(uint32_t(IndexOf(QStringLiteral("notes.txt"))), hint);
    EXPECT_EQ(hint, QStringLiteral("notes.txt\r\nText\r\n") + GetFormattedSize(3000, sfDynamic));

    // A file the shell can tell nothing about (removed since the listing).
    PFSItem goneItem = Item(QStringLiteral("gone.bin"));
    goneItem->Details().TypeName = QStringLiteral("Binary");
    goneItem->LVSize = 1;
    // Deleted after the folder was listed. The record and its row are still there, but the shell
    // finds no file, which is what leads to the fallback text.
    ASSERT_TRUE(NativeDeleteFile(gone));
    Model.GetHintText(uint32_t(IndexOf(QStringLiteral("gone.bin"))), hint);
    EXPECT_EQ(hint, QStringLiteral("gone.bin\r\nBinary\r\n") + GetFormattedSize(1, sfDynamic));

    // A compressed file gets its size on disk on a line of its own.
    notes->Details().sInfoTip.clear();
    notes->sInfoTipOnlyForToolTip = false;
    // The record's attribute text is what marks the file as compressed here; the file on disk was
    // written in the ordinary way. Its size on disk is therefore asked from the system for the
    // expected line, not written as a number.
    notes->Details().LVAttrs = QStringLiteral("AC");
    Model.GetHintText(uint32_t(IndexOf(QStringLiteral("notes.txt"))), hint);
    const QString line =
        QStringLiteral("\r\n") +
        Arg("TLListCompressedHint", GetFormattedSize(double(GetCompressedFileSize64(file)), sfDynamic));
    EXPECT_EQ(hint, tip + line);
    EXPECT_TRUE(line.startsWith(QStringLiteral("\r\nCompressed (Size on disk is ")));
}

TEST_F(ShellModelActionsTest, HintsOfVirtualItemsListTheirColumns)
{
    ASSERT_TRUE(Model.SetPath(TLMyComputerPIDL, nullptr, 0));
    ASSERT_TRUE(Model.PathIsVirtualFolder);
    TTLColumnHeader *columns = Lv.GetTLColumnHeaders();
    // The columns are replaced by three known ones, because the hint takes its labels from the
    // list's headers.
    columns->ClearList();
    columns->AddColumn(QStringLiteral("Name"), 100, Qt::AlignLeft, 0, 0);
    columns->AddColumn(QStringLiteral("Type"), 100, Qt::AlignLeft, 1, 0);
    columns->AddColumn(QStringLiteral("Free space"), 100, Qt::AlignLeft, 2, 0);

    // A record of the folder that the shell has no tip for.
    auto *item = new TFSItem;
    item->SetShellFolder(Model.FIShellFolder);
    item->DisplayName = QStringLiteral("Volume");
    // Two values for three columns. The hint pairs them by position, "Name" with "Volume" and
    // "Type" with "Local disk", and "Free space", which has no value, must be left out instead of
    // appearing as an empty line.
    item->Details().VirtColDetails = {QStringLiteral("Volume"), QStringLiteral("Local disk")};
    // Set before the append, when the count still equals the row the new record will get: with
    // four items, rows 0 to 3 are taken and this one becomes row 4.
    item->IndexInList = Model.Count();
    Model.ItemList().append(item);

    QString hint;
    Model.GetHintText(uint32_t(item->IndexInList), hint);
    EXPECT_EQ(hint, QStringLiteral("Name: Volume\r\nType: Local disk"));
}

// -- Renaming --------------------------------------------------------------------

TEST_F(ShellModelActionsTest, RenameTable)
{
    TMessageApiDouble dlg;
    struct TCase
    {
        const char *Name;
        QString From;     // created as a file with content "src" unless it ends with "/"
        QString Existing; // created before: a file "old", or a folder when it ends with "/"
        QString NewName;
        int Answer; // scripted answer of the question, 0: no question expected
        // Tells whether the rename call counts as handled, not whether a file was renamed:
        // answering No to the question gives true although both files stay as they were.
        bool Result;
        QStringList After; // names in the folder afterwards (sorted)
        // Content expected under the new name. "src" means the renamed file arrived there, "old"
        // that the existing one was kept; empty skips the check.
        QByteArray TargetContent;
    };
    const QList<TCase> cases = {
        {"same name", "a.txt", {}, "a.txt", 0, true, {"a.txt"}, "src"},
        {"case only", "a.txt", {}, "A.txt", 0, true, {"A.txt"}, "src"},
        {"new name", "a.txt", {}, "b.txt", 0, true, {"b.txt"}, "src"},
        {"onto a file, Yes", "a.txt", "b.txt", "b.txt", mrYes, true, {"b.txt"}, "src"},
        {"onto a file, No", "a.txt", "b.txt", "b.txt", mrNo, true, {"a.txt", "b.txt"}, "old"},
        // On a volume that tells letter case apart, "A.txt" is another file.
        {"case only onto another file, No", "a.txt", "A.txt", "A.txt", mrNo, true, {"A.txt", "a.txt"}, "old"},
        {"onto an empty folder", "a.txt", "d/", "d", 0, false, {"a.txt", "d"}, {}},
        {"folder onto an empty folder", "s/", "d/", "d", 0, false, {"d", "s"}, {}},
        {"onto a folder with items", "a.txt", "d/", "d", 0, false, {"a.txt", "d"}, {}},
        {"empty name", "a.txt", {}, "", 0, false, {"a.txt"}, {}},
        {"dot", "a.txt", {}, ".", 0, false, {"a.txt"}, {}},
        {"dot dot", "a.txt", {}, "..", 0, false, {"a.txt"}, {}},
        {"trailing slash", "a.txt", {}, "b/", 0, false, {"a.txt"}, {}},
        {"NUL", "a.txt", {}, QStringLiteral("b") + QChar(0) + QStringLiteral("c"), 0, false, {"a.txt"}, {}},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case works in a folder of its own, "case1", "case2" and so on, so that leftovers of
        // one cannot collide with the names of the next.
        const QString dir = MakeDir(QStringLiteral("case%1").arg(++n));
        const bool fromFolder = c.From.endsWith(QLatin1Char('/'));
        // Cuts off the slash that marks a folder: "s/" becomes "s", while "a.txt" is cut by 0
        // characters and stays whole.
        const QString from = c.From.chopped(fromFolder ? 1 : 0);
        if (fromFolder) {
            ASSERT_TRUE(NativeCreateDir(dir + QLatin1Char('/') + from));
        } else {
            ASSERT_TRUE(WriteFile(dir + QLatin1Char('/') + from, "src"));
        }
        if (c.Existing.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(NativeCreateDir(dir + QLatin1Char('/') + c.Existing.chopped(1)));
            // The case's label decides here whether the folder gets a file inside, and again at
            // the end of the loop. Rewording "with items" in the table would silently turn the
            // case into that of an empty folder.
            if (QString(c.Name).contains(QLatin1String("with items"))) {
                ASSERT_TRUE(WriteFile(dir + QLatin1Char('/') + c.Existing + QStringLiteral("keep"), "k"));
            }
        } else if (!c.Existing.isEmpty()) {
            ASSERT_TRUE(WriteFile(dir + QLatin1Char('/') + c.Existing, "old"));
        }
        Open(dir);
        // Calls of the case before are forgotten, so the counts below speak of this rename alone.
        // An answer is scripted just for the cases that expect a question.
        dlg.ClearCalls();
        if (c.Answer)
            dlg.Script(c.Answer);
        EXPECT_EQ(Model.RenameItem(uint32_t(IndexOf(from)), c.NewName), c.Result);
        EXPECT_EQ(Names(dir), c.After);
        if (!c.TargetContent.isEmpty()) {
            EXPECT_EQ(ReadFile(dir + QLatin1Char('/') + c.NewName), c.TargetContent);
        }
        if (c.Answer) {
            ASSERT_EQ(dlg.Calls().size(), 1);
            // The question names the full path that would be replaced, for instance
            // ".../case4/b.txt", not the file being renamed.
            EXPECT_EQ(dlg.Calls()[0].Text, Arg("TLOpsTrdErrCreateCollision", dir + QLatin1Char('/') + c.NewName));
            EXPECT_EQ(dlg.Calls()[0].Type, 0x34u);
        } else if (!c.Result) {
            // A refused name is explained, once.
            ASSERT_EQ(dlg.Calls().size(), 1);
            // The mask keeps the icon part of the message type, so the check does not depend on
            // which buttons the message has.
            EXPECT_EQ(dlg.Calls()[0].Type & 0xF0, uint32_t(MB_ICONERROR));
        } else {
            EXPECT_TRUE(dlg.Calls().isEmpty());
        }
        if (c.Existing.endsWith(QLatin1Char('/')) && QString(c.Name).contains(QLatin1String("with items"))) {
            // The refused rename must not have emptied or replaced the folder: its one file is
            // still inside.
            EXPECT_EQ(Names(dir + QStringLiteral("/d")), QStringList{QStringLiteral("keep")});
        }
    }
}

TEST_F(ShellModelActionsTest, RenameMovesWithRelativePartsAndReportsAFailedReplace)
{
    TMessageApiDouble dlg;
    const QString sub = MakeDir(QStringLiteral("sub"));
    Make(QStringLiteral("sub/f.txt"), "f");
    Open(sub);
    // The new name is taken relative to the folder shown: "sub/../moved.txt" is "moved.txt" in
    // Root. The rename thus becomes a move, without any question.
    EXPECT_TRUE(Model.RenameItem(uint32_t(IndexOf(QStringLiteral("f.txt"))), QStringLiteral("../moved.txt")));
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/moved.txt")), QByteArray("f"));
    EXPECT_FALSE(NativePathExists(sub + QStringLiteral("/f.txt")));

    // A folder cannot replace a file: the user said Yes, the replace fails,
    // and both stay.
    MakeDir(QStringLiteral("sub/folder"));
    Make(QStringLiteral("sub/t.txt"), "t");
    // Opened again because "folder" and "t.txt" were made after the last listing, and their rows
    // could not be found without it.
    Open(sub);
    dlg.Script(mrYes);
    EXPECT_FALSE(Model.RenameItem(uint32_t(IndexOf(QStringLiteral("folder"))), QStringLiteral("t.txt")));
    // Call 0 is the question that was answered with Yes, call 1 the error for the replace that
    // failed. The error names the source, "sub/folder", where the question names the target.
    ASSERT_EQ(dlg.Calls().size(), 2);
    EXPECT_EQ(dlg.Calls()[1].Text, Arg("TLOpsTrdErrOverwrite", sub + QStringLiteral("/folder")));
    EXPECT_EQ(dlg.Calls()[1].Type, uint32_t(MB_ICONERROR));
    EXPECT_TRUE(NativeDirectoryExists(sub + QStringLiteral("/folder")));
    EXPECT_EQ(ReadFile(sub + QStringLiteral("/t.txt")), QByteArray("t"));

    // ".." is not renamed from here.
    EXPECT_FALSE(Model.IsItemRenamable(0));
    EXPECT_FALSE(Model.RenameItem(0, QStringLiteral("x")));
}

TEST_F(ShellModelActionsTest, CaseOnlyRenameOnACaseBlindVolumeGoesThroughATemporaryName)
{
    Make(QStringLiteral("readme.md"), "r");
    Open(Root);
    QStringList asked;
    // Makes the model believe that the volume ignores letter case, whatever the test machine has.
    // There the new name seems to exist already, as it is the same file, so the model must neither
    // ask about replacing it nor lose the content.
    Model.CaseInsensitiveVolumeForTests = [&asked](const QString &path) {
        asked << path;
        return true;
    };
    EXPECT_TRUE(Model.RenameItem(uint32_t(IndexOf(QStringLiteral("readme.md"))), QStringLiteral("README.md")));
    EXPECT_EQ(Names(Root), QStringList{QStringLiteral("README.md")}) << "no temporary name left";
    EXPECT_EQ(ReadFile(Root + QStringLiteral("/README.md")), QByteArray("r"));
    // The volume is asked about once, and with the old path, the one that surely exists before the
    // rename.
    EXPECT_EQ(asked, QStringList{Root + QStringLiteral("/readme.md")});
}

TEST_F(ShellModelActionsTest, RenameEditorStartsWithTheFullName)
{
    Make(QStringLiteral("archive.tar.gz"));
    MakeDir(QStringLiteral("folder.d"));
    Open(Root);
    // The whole name is offered, with both parts of ".tar.gz" and the ".d" of the folder, so what
    // the user edits is exactly what RenameItem will take as the new name.
    EXPECT_EQ(Model.GetDisplaynameForRenaming(uint32_t(IndexOf(QStringLiteral("archive.tar.gz")))),
              QStringLiteral("archive.tar.gz"));
    EXPECT_EQ(Model.GetDisplaynameForRenaming(uint32_t(IndexOf(QStringLiteral("folder.d")))),
              QStringLiteral("folder.d"));
    EXPECT_TRUE(Model.IsItemRenamable(uint32_t(IndexOf(QStringLiteral("archive.tar.gz")))));
}

// -- New folders and items ----------------------------------------------------------

TEST_F(ShellModelActionsTest, CreateNewDir)
{
    TMessageApiDouble dlg;
    Make(QStringLiteral("file"));
    Open(Root);
    EXPECT_TRUE(Model.CanCreateDir());

    // An empty first argument means the folder shown. All three levels are made, but only "a" is a
    // row of this listing, so the focus goes to the first part of the path and not to "c".
    EXPECT_TRUE(Model.CreateNewDir(QString(), QStringLiteral("a/b/c")));
    EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/a/b/c")));
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(FocusedName(), QStringLiteral("a"));
    EXPECT_TRUE(dlg.Calls().isEmpty());

    // A new folder of this folder is focused itself.
    EXPECT_TRUE(Model.CreateNewDir(Root + QLatin1Char('/'), QStringLiteral("single")));
    EXPECT_EQ(FocusedName(), QStringLiteral("single"));

    // An absolute name ignores the folder given.
    const QString elsewhere = FTmp.path() + QStringLiteral("/elsewhere");
    EXPECT_TRUE(Model.CreateNewDir(QStringLiteral("/nonexistent/"), elsewhere));
    EXPECT_TRUE(NativeDirectoryExists(elsewhere));

    // "a" exists since the first step, so this is refused with a warning. The count of one also
    // shows that the two creations in between brought up no message.
    EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("a")));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, TLText("TLOpsTrdConfirmDirExists"));
    EXPECT_EQ(dlg.Calls()[0].Type, uint32_t(MB_ICONWARNING));

    dlg.ClearCalls();
    // "file" is a regular file, so nothing can be made below it. This failure is told apart from
    // the existing folder by its text, which carries the full path.
    EXPECT_FALSE(Model.CreateNewDir(QString(), QStringLiteral("file/x")));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, Arg("TLOpsTrdErrCreateDir", Root + QStringLiteral("/file/x")));

    ASSERT_TRUE(Model.SetPath(TLMyComputerPIDL, nullptr, 0));
    EXPECT_FALSE(Model.CanCreateDir());
}

TEST_F(ShellModelActionsTest, CreateShortcutMakesItemsFromTheTemplatesFolder)
{
    TScopedXdgHome home(FTmp.path() + QStringLiteral("/xdg"));
    // Points the templates folder into the temporary home, so the list of new items holds the
    // test's own template whatever the user has installed.
    ASSERT_TRUE(WriteFile(FTmp.path() + QStringLiteral("/xdg/home/.config/user-dirs.dirs"),
                          "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"));
    const QString templates = FTmp.path() + QStringLiteral("/xdg/home/Templates");
    ASSERT_TRUE(QDir().mkpath(templates));
    ASSERT_TRUE(WriteFile(templates + QStringLiteral("/Letter.txt"), "Dear reader,\n"));
    // The list is global and may still be filled from an earlier test. It is emptied before the
    // load so that it is read from the temporary home.
    ResetFileNewListForTests();
    struct TReset
    {
        // Runs on every way out of the test, a failed ASSERT included. Being declared after the
        // home, it is destroyed before it, and later tests do not meet entries that point into a
        // deleted folder.
        ~TReset() { ResetFileNewListForTests(); }
    } reset;
    LoadFileNewList();
    int letter = -1;
    // The position depends on what else is in the list, so the entry is looked up by the end of
    // its path. That index is what CreateShortcut takes to choose the template.
    for (int i = 0; i < FileNewDescription.size(); ++i)
        if (FileNewDescription[i].CreationMedium.endsWith(QLatin1String("/Letter.txt")))
            letter = i;
    ASSERT_GE(letter, 0);
    // Named by the caller: the default name depends on the machine's MIME
    // database.
    const QString base = QStringLiteral("Letter");

    Open(Root);
    const QString first = Model.CreateShortcut(letter, QString(), base);
    EXPECT_EQ(first, Root + QLatin1Char('/') + base + QStringLiteral(".txt"));
    EXPECT_EQ(ReadFile(first), QByteArray("Dear reader,\n"));
    EXPECT_EQ(FocusedName(), base + QStringLiteral(".txt"));

    // The same name again: the first file stays, and the number goes before the extension, "Letter
    // (2).txt", so the file keeps its type. The focus must follow to the new file.
    const QString second = Model.CreateShortcut(letter, QString(), base);
    EXPECT_EQ(second, Root + QLatin1Char('/') + base + QStringLiteral(" (2).txt"));
    EXPECT_EQ(ReadFile(second), QByteArray("Dear reader,\n"));
    EXPECT_EQ(FocusedName(), base + QStringLiteral(" (2).txt"));

    const QString simple = Model.CreateShortcut(ShellNewTagSimpleFile, QString(), QStringLiteral("empty"));
    EXPECT_EQ(simple, Root + QStringLiteral("/empty"));
    EXPECT_TRUE(NativeFileExists(simple));

    // The folder tag makes a folder and answers nothing.
    EXPECT_TRUE(Model.CreateShortcut(ShellNewTagFolder, QString(), QStringLiteral("dir/sub")).isEmpty());
    EXPECT_TRUE(NativeDirectoryExists(Root + QStringLiteral("/dir/sub")));
    EXPECT_EQ(FocusedName(), QStringLiteral("dir"));

    // In a virtual folder without a destination nothing is made.
    ASSERT_TRUE(Model.SetPath(TLMyComputerPIDL, nullptr, 0));
    EXPECT_TRUE(Model.CreateShortcut(letter, QString(), QString()).isEmpty());
}

TEST_F(ShellModelActionsTest, CreateShortcutOpensTheLinkDialog)
{
    const QString target = Make(QStringLiteral("target.txt"));
    QString askedFor;
    // Takes the place of the dialog: it notes the folder it was opened for, fills in target and
    // name through the references, and answers true as if the user had confirmed.
    SetCreateLinkDialogScriptForTests([&](const QString &destFolder, QString &linkTarget, QString &name) {
        askedFor = destFolder;
        linkTarget = target;
        name = QStringLiteral("to target");
        return true;
    });
    struct TReset
    {
        // The script refers to variables of this test. It is removed before they go out of scope,
        // since this object is declared after them and destroyed first.
        ~TReset() { SetCreateLinkDialogScriptForTests({}); }
    } reset;
    Open(Root);
    const QString made = Model.CreateShortcut(ShellNewTagShortcut, QString(), QString());
    // An empty value means that the script was not called at all, which is reported separately
    // from a dialog that ran but made no link.
    if (askedFor.isEmpty())
        FAIL() << "the link dialog does nothing";
    EXPECT_EQ(askedFor, Root);
    ASSERT_FALSE(made.isEmpty());
    EXPECT_TRUE(NativePathExists(made));
    // The file name of the link is not fixed here; the test takes it from the returned path and
    // requires the same item to be focused.
    EXPECT_EQ(FocusedName(), QFileInfo(made).fileName());
}

// -- Context menu, verbs, drag, properties -----------------------------------------

TEST_F(ShellModelActionsTest, ContextMenuCarriesTheItemsAndOwnEntries)
{
    // The test keeps the manager to read from it what the model puts in while the menu is being
    // built.
    TShellCtxtMenuManager *manager = GetShellCtxtMenuManager(&Window, nullptr);
    {
        TOwnedPidl probe(GetPIDLFromPath(Root));
        // Cleared before and after the trial entry: the first keeps older entries from passing as
        // collected, the second keeps this one out of the menus that follow.
        manager->Clear();
        manager->AddFullPidl(probe.P);
        const bool collects = !manager->PidlArray.empty();
        manager->Clear();
        if (!collects)
            FAIL() << "the context-menu manager collects nothing";
    }
    // Answers 0, nothing chosen, in place of a real menu that would wait for the user. That is why
    // each popup below is expected to return 0.
    SetCtxtMenuTrackerForTests([](QMenu &, QPoint) { return 0; });
    struct TReset
    {
        ~TReset() { SetCtxtMenuTrackerForTests({}); }
    } reset;

    const QString sub = MakeDir(QStringLiteral("sub"));
    Make(QStringLiteral("sub/one.txt"));
    Make(QStringLiteral("sub/two.txt"));
    MakeDir(QStringLiteral("sub/inner"));

    struct TSeen
    {
        int Events = 0;
        std::vector<QString> Items;
        QString S0, S1, S2;
        bool NoRename = false;
        int32_t Result = 0;
    };
    const auto show = [&](bool forParent) {
        TSeen seen;
        // The manager is read inside the callback, while the popup is still running, and copied
        // into plain strings. The checks then do not depend on what it holds after the call.
        const int32_t r = Model.ContextMenuPopup(QPoint(5, 5), forParent, [&](QObject *) {
            ++seen.Events;
            for (PItemIDList l : manager->PidlArray)
                seen.Items.push_back(GetPathNameFromAbsoluteID(l));
            seen.S0 = manager->StringToAdd0;
            seen.S1 = manager->StringToAdd1;
            seen.S2 = manager->StringToAdd2;
            seen.NoRename = manager->NoRenameInMenu;
            seen.Result = manager->LastResult;
        });
        EXPECT_EQ(r, 0);
        EXPECT_EQ(seen.Events, 1);
        // No result has been set yet at the moment of the callback, although the popup as a whole
        // answers 0.
        EXPECT_EQ(seen.Result, -1);
        return seen;
    };

    Open(sub);
    {
        SCOPED_TRACE("the folder's own menu");
        const TSeen s = show(true);
        // The menu for the folder itself carries the folder shown and ignores the focused row.
        // Renaming is switched off here, in contrast to the menu of "..".
        EXPECT_EQ(s.Items, std::vector<QString>{sub});
        EXPECT_EQ(s.S0, QString());
        EXPECT_EQ(s.S1, QStringLiteral("Add to Trovelander's favorites"));
        EXPECT_EQ(s.S2, QStringLiteral("Create item"));
        EXPECT_TRUE(s.NoRename);
    }
    {
        SCOPED_TRACE("'..' alone");
        ASSERT_TRUE(Model.SetFocusedItem(0, false));
        const TSeen s = show(false);
        // ".." stands for the folder it leads to, so the menu gets Root and not "sub".
        EXPECT_EQ(s.Items, std::vector<QString>{Root});
        EXPECT_EQ(s.S0, QStringLiteral("View with Trovelander"));
        EXPECT_FALSE(s.NoRename);
    }
    {
        SCOPED_TRACE("one file");
        Focus(QStringLiteral("one.txt"));
        const TSeen s = show(false);
        EXPECT_EQ(s.Items, std::vector<QString>{sub + QStringLiteral("/one.txt")});
        EXPECT_EQ(s.S0, QString()) << "a file's entry would open the viewer, which is not there yet";
        EXPECT_EQ(s.S1, QString());
        EXPECT_EQ(s.S2, QStringLiteral("Hashes and VirusTotal"));
    }
    {
        SCOPED_TRACE("one folder");
        Focus(QStringLiteral("inner"));
        const TSeen s = show(false);
        EXPECT_EQ(s.S0, QStringLiteral("View with Trovelander"));
    }
    {
        SCOPED_TRACE("a selection and the focused folder");
        // Marked directly in the records, with the focus on a third item that is not selected. The
        // menu then carries three items, two selected and one focused.
        Item(QStringLiteral("two.txt"))->Selected = true;
        Item(QStringLiteral("one.txt"))->Selected = true;
        Focus(QStringLiteral("inner"));
        const TSeen s = show(false);
        EXPECT_EQ(s.Items.size(), 3u);
        EXPECT_EQ(s.Items.back(), sub + QStringLiteral("/inner")) << "the unselected focused item comes last";
        // The entry for viewing is offered for one folder alone; with several items it is empty,
        // although the focused one is a folder.
        EXPECT_EQ(s.S0, QString());
        EXPECT_EQ(s.S1, QStringLiteral("Add to Trovelander's favorites"));
    }
}

TEST_F(ShellModelActionsTest, VerbsNeedItems)
{
    TMessageApiDouble dlg;
    const QString sub = MakeDir(QStringLiteral("sub"));
    Open(sub);
    // ".." is focused and nothing is selected, which counts as having no item: copy and cut each
    // show the warning once, giving the two calls.
    ASSERT_TRUE(Model.SetFocusedItem(0, false));
    Model.CopyItemsToClipboard(nullptr);
    Model.CutItemsToClipboard(nullptr);
    ASSERT_EQ(dlg.Calls().size(), 2);
    EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("Please select at least one item"));
    EXPECT_EQ(dlg.Calls()[0].Type, uint32_t(MB_ICONWARNING));
}

// Copy and cut act on the focused item when nothing is selected; paste acts
// on the folder shown and hands the work to the file-operation request.
TEST_F(ShellModelActionsTest, CopyCutAndPasteGoThroughTheClipboard)
{
    const QString file = Make(QStringLiteral("a.txt"));
    const QString dest = MakeDir(QStringLiteral("dest"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    // Reads the files on the clipboard back as paths and reports through the argument whether they
    // were cut. The id lists it receives are its own to free, which it does after taking each
    // path.
    const auto onClipboard = [clipboard](bool &cut) {
        std::vector<QString> paths;
        const QMimeData *data = clipboard->mimeData();
        TIDListArray lists;
        if (data && ReadFilesMimeData(*data, lists, &cut))
            for (PItemIDList l : lists) {
                paths.push_back(GetPathNameFromAbsoluteID(l));
                ILFree(l);
            }
        return paths;
    };

    Open(Root);
    Focus(QStringLiteral("a.txt"));
    Model.CopyItemsToClipboard(nullptr);
    // Starts as true, so the later check for false shows that the copy really wrote the value.
    bool cut = true;
    if (onClipboard(cut).empty())
        FAIL() << "the copy verb does nothing";
    EXPECT_EQ(onClipboard(cut), std::vector<QString>{file});
    EXPECT_FALSE(cut);

    Model.CutItemsToClipboard(nullptr);
    EXPECT_EQ(onClipboard(cut), std::vector<QString>{file});
    EXPECT_TRUE(cut);

    struct TSeen
    {
        TOperationBetweenFrames Operation = opNone;
        std::vector<QString> Sources;
        QString Target;
    };
    std::vector<TSeen> requests;
    const TFileOperationRequestHandler previous =
        SetFileOperationRequestHandler([&requests](const TFileOperationRequest &r) {
            // Target and sources are turned into paths at once, so nothing from the request is
            // kept after the handler returns.
            TSeen seen{r.Operation, {}, GetPathNameFromAbsoluteID(r.Target)};
            for (PItemIDList l : r.Sources)
                seen.Sources.push_back(GetPathNameFromAbsoluteID(l));
            requests.push_back(seen);
            return true;
        });
    struct TRestore
    {
        TFileOperationRequestHandler Previous;
        // Puts the earlier handler back before the list of requests goes away, as the handler set
        // above writes into that list.
        ~TRestore() { SetFileOperationRequestHandler(Previous); }
    } restore{previous};

    Open(dest);
    ASSERT_TRUE(Model.SetFocusedItem(0, false)); // only ".." here: paste needs no item
    Model.PasteItemFromClipboard(nullptr);
    ASSERT_EQ(requests.size(), 1u);
    // A move and not a copy, because the clipboard was last filled by the cut. The target is the
    // folder shown, even though the focus is on "..".
    EXPECT_EQ(requests[0].Operation, opMoveRename);
    EXPECT_EQ(requests[0].Sources, std::vector<QString>{file});
    EXPECT_EQ(requests[0].Target, dest);

    // Nothing on the clipboard: no paste.
    clipboard->clear();
    Model.PasteItemFromClipboard(nullptr);
    // Still the one request from before: an empty clipboard must not send a request with no
    // sources.
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ShellModelActionsTest, PropertiesOfTheFocusedItemOrTheFolder)
{
    const QString file = Make(QStringLiteral("p.txt"));
    std::vector<std::pair<QString, QString>> asked;
    // Stands in for the shell and notes each verb with the path it was asked for, so no properties
    // window opens.
    SetShellVerbHandler([&asked](QWidget *, PCItemIDList absolute, const QString &verb) {
        asked.emplace_back(GetPathNameFromAbsoluteID(absolute), verb);
        return true;
    });
    struct TReset
    {
        ~TReset() { SetShellVerbHandler({}); }
    } reset;
    Open(Root);
    Focus(QStringLiteral("p.txt"));
    Model.ShowProperties(false);
    if (asked.empty())
        FAIL() << "verbs other than open go nowhere";
    Model.ShowProperties(true);
    // In the order of the calls: false asks about the focused item, true about the folder shown.
    const std::vector<std::pair<QString, QString>> want{{file, QStringLiteral("properties")},
                                                        {Root, QStringLiteral("properties")}};
    EXPECT_EQ(asked, want);
}

TEST_F(ShellModelActionsTest, DragCarriesTheSelectionAndMarksTheFocusedItemMeanwhile)
{
    Make(QStringLiteral("a.txt"));
    Make(QStringLiteral("b.txt"));
    Make(QStringLiteral("c.txt"));
    Open(Root);

    std::vector<QString> dragged;
    bool focusedMarked = false;
    int runs = 0;
    // Runs in place of the real drag, which would wait for the mouse. It looks at the records
    // while the drag is on, the one moment when the focused item's temporary mark can be seen.
    Model.DragRunnerForTests = [&](TDropPIDLSource *source) {
        ++runs;
        dragged.clear();
        for (PItemIDList l : source->PIDLs)
            dragged.push_back(GetPathNameFromAbsoluteID(l));
        focusedMarked = Model.GetFSItemFocused()->Selected;
    };

    Focus(QStringLiteral("b.txt"));
    {
        TDropPIDLSource source;
        Model.BeginDrag(&source);
    }
    EXPECT_EQ(dragged, std::vector<QString>{Root + QStringLiteral("/b.txt")});
    EXPECT_TRUE(focusedMarked);
    EXPECT_FALSE(Item(QStringLiteral("b.txt"))->Selected) << "unmarked after the drag";

    Item(QStringLiteral("a.txt"))->Selected = true;
    Item(QStringLiteral("c.txt"))->Selected = true;
    // With "a.txt", "c.txt" and the focused "b.txt", three paths are expected; a fourth would mean
    // that the selected ".." was carried along.
    Model.Items(0)->Selected = true; // ".." never travels
    {
        TDropPIDLSource source;
        Model.BeginDrag(&source);
    }
    EXPECT_EQ(dragged.size(), 3u);
    // Just the mark set for the drag is taken back: the focused "b.txt" loses it, while "a.txt",
    // selected beforehand, keeps its own.
    EXPECT_FALSE(Item(QStringLiteral("b.txt"))->Selected);
    EXPECT_TRUE(Item(QStringLiteral("a.txt"))->Selected);

    // Nothing to drag: no drag.
    for (PFSItem i : Model.ItemList())
        i->Selected = false;
    ASSERT_TRUE(Model.SetFocusedItem(0, false));
    {
        TDropPIDLSource source;
        Model.BeginDrag(&source);
    }
    // Two drags ran, from the first two calls; the third stopped before the runner because ".."
    // alone gives nothing to carry.
    EXPECT_EQ(runs, 2);
}

// -- Capabilities ------------------------------------------------------------------

TEST_F(ShellModelActionsTest, Capabilities)
{
    const QString empty = MakeDir(QStringLiteral("empty"));
    Make(QStringLiteral("file.txt"));
    struct TFlags
    {
        bool R, M, C, Rec, D, P;
    };
    const auto caps = [this](int index) {
        TFlags f{};
        Model.GetItemCapabilities(index, f.R, f.M, f.C, f.Rec, f.D, f.P);
        return f;
    };

    Open(empty);
    // The one row of an empty folder is "..", so index 0 is certain to be that row.
    ASSERT_EQ(Model.Count(), 1);
    TFlags f = caps(0);
    EXPECT_FALSE(f.R || f.M || f.C || f.Rec || f.D);
    EXPECT_TRUE(f.P);

    Open(Root);
    f = caps(0); // ".." with nothing selected
    EXPECT_FALSE(f.R || f.M || f.C || f.Rec || f.D);
    f = caps(IndexOf(QStringLiteral("file.txt")));
    EXPECT_TRUE(f.R && f.M && f.C && f.Rec && f.D && f.P);
}

// -- Folder sizes ------------------------------------------------------------------

class DirSizeTest : public ShellModelActionsTest
{
protected:
    // A tree with hidden items, nested folders and a symlink back up.
    void MakeTree()
    {
        MakeDir(QStringLiteral("tree/a/b/c"));
        MakeDir(QStringLiteral("tree/.hidden"));
        Make(QStringLiteral("tree/one"), QByteArray(1000, '1'));
        Make(QStringLiteral("tree/a/two"), QByteArray(2345, '2'));
        Make(QStringLiteral("tree/a/b/three"), QByteArray(70000, '3'));
        Make(QStringLiteral("tree/a/b/c/four"), QByteArray(1, '4'));
        Make(QStringLiteral("tree/.hidden/five"), QByteArray(555, '5'));
        Make(QStringLiteral("tree/.six"), QByteArray(66, '6'));
        // The link is relative to "tree/a/b", so "../.." leads back to "tree". A count that
        // followed it would go round without end or add the same files again.
        ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("../.."), Root + QStringLiteral("/tree/a/b/loop")));
        Open(Root);
    }
    // The sizes of everything below the tree but its folders, as find reports
    // them: links by their own length, not followed.
    int64_t FindTotal()
    {
        // The arguments go to find as a list without a shell, so "!" needs no quoting. The doubled
        // backslash leaves a backslash and an "n" for find itself, which turns them into the line
        // break.
        const TRunResult r = testsupport::Run(
            QStringLiteral("find"), {Root + QStringLiteral("/tree"), QStringLiteral("!"), QStringLiteral("-type"),
                                     QStringLiteral("d"), QStringLiteral("-printf"), QStringLiteral("%s\\n")});
        EXPECT_EQ(r.ExitCode, 0);
        int64_t total = 0;
        // The output ends with a line break, so splitting leaves an empty last piece, which is
        // skipped.
        for (const QByteArray &line : r.StdOut.split('\n'))
            if (!line.isEmpty())
                total += line.toLongLong();
        return total;
    }
};

TEST_F(DirSizeTest, CountsEveryFileOnAWorkerAndStopsOnTheLoop)
{
    MakeTree();
    std::mutex lock;
    std::vector<std::thread::id> threads;
    Model.DirSizeWorkerHookForTests = [&](int64_t, int64_t) {
        // The hook runs on the worker while the list belongs to the test's thread, so both sides
        // take the lock before touching it.
        std::lock_guard<std::mutex> g(lock);
        threads.push_back(std::this_thread::get_id());
    };
    PFSItem tree = Item(QStringLiteral("tree"));
    const int row = IndexOf(QStringLiteral("tree"));
    EXPECT_TRUE(Model.DirSize(row));
    EXPECT_TRUE(bool(Model.CalcDirSizeContinue));
    // The size stays at the "not computed" value until the answer arrives, and the answer is
    // handled on this thread, so the events have to be pumped for the wait to end.
    ASSERT_TRUE(PumpUntil([&] { return tree->LVSize != kLVSizeNotComputed; }));
    EXPECT_EQ(tree->LVSize, FindTotal());
    // The link "../.." counts its own five bytes.
    EXPECT_EQ(tree->LVSize, 1000 + 2345 + 70000 + 1 + 555 + 66 + 5);
    // The row must be repainted once its size is known, or the list would go on showing the old
    // state.
    EXPECT_NE(std::find(Lv.Repainted.begin(), Lv.Repainted.end(), row), Lv.Repainted.end());
    std::lock_guard<std::mutex> g(lock);
    ASSERT_FALSE(threads.empty());
    for (const std::thread::id &id : threads)
        EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(DirSizeTest, StoppingKeepsThePartialTotal)
{
    MakeTree();
    TCountGate gate;
    Model.DirSizeWorkerHookForTests = [&gate](int64_t entries, int64_t total) {
        // Holds the worker at the fifth entry. The tree has seven entries that are not folders, so
        // at least two sizes are still missing then and the partial total must be smaller than the
        // full one.
        if (entries == 5)
            gate.Hold(total);
    };
    PFSItem tree = Item(QStringLiteral("tree"));
    ASSERT_TRUE(Model.DirSize(IndexOf(QStringLiteral("tree"))));
    ASSERT_TRUE(gate.WaitReached());
    // Cleared while the worker is held and before it is released. In the other order the worker
    // could count on, or even finish, before it sees the stop.
    Model.CalcDirSizeContinue = false;
    gate.Release();
    ASSERT_TRUE(PumpUntil([&] { return tree->LVSize != kLVSizeNotComputed; }));
    // The total must be the one at the moment of the hold: nothing is added after the stop, and
    // what was counted is not thrown away.
    EXPECT_EQ(tree->LVSize, gate.TotalAtHold);
    EXPECT_LT(tree->LVSize, FindTotal());

    // A new count is not stopped by the earlier stop.
    tree->LVSize = kLVSizeNotComputed;
    Model.DirSizeWorkerHookForTests = {};
    ASSERT_TRUE(Model.DirSize(IndexOf(QStringLiteral("tree"))));
    ASSERT_TRUE(PumpUntil([&] { return tree->LVSize != kLVSizeNotComputed; }));
    EXPECT_EQ(tree->LVSize, FindTotal());
}

TEST_F(DirSizeTest, AnAnswerForARecordNoLongerListedIsDropped)
{
    MakeTree();
    MakeDir(QStringLiteral("elsewhere"));
    TCountGate gate;
    Model.DirSizeWorkerHookForTests = [&gate](int64_t entries, int64_t total) {
        // Held at the very first entry, so the count has surely begun but not ended when its
        // record disappears.
        if (entries == 1)
            gate.Hold(total);
    };
    ASSERT_TRUE(Model.DirSize(IndexOf(QStringLiteral("tree"))));
    ASSERT_TRUE(gate.WaitReached());
    Open(Root + QStringLiteral("/elsewhere")); // frees the record being counted
    // Opening the other folder may have repainted rows itself. Those are forgotten, so that
    // whatever is found below can come only from the late answer.
    Lv.Repainted.clear();
    gate.Release();
    // First the worker has to end, then the events are handled: by then its answer, if it sent
    // one, is in the queue, and the empty list shows that it was dropped and not merely late.
    ASSERT_TRUE(WaitForDetachedWorkers(30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(Lv.Repainted.empty());

    // A model freed while it counts: the answer finds nobody.
    auto model = std::make_unique<TTestShellModel>();
    TFakeLVSyncsManager lv;
    model->InitFS(&lv, &Window);
    ASSERT_TRUE(model->SetPath(Root, true));
    TCountGate second;
    model->DirSizeWorkerHookForTests = [&second](int64_t entries, int64_t total) {
        if (entries == 1)
            second.Hold(total);
    };
    // The fixture's helpers work on its own model, so the row is searched here by hand.
    int row = -1;
    for (int i = 0; i < model->Count(); ++i)
        if (model->Items(i)->FileData.cFileName == QLatin1String("tree"))
            row = i;
    ASSERT_TRUE(model->DirSize(row));
    ASSERT_TRUE(second.WaitReached());
    // The model goes while its worker is held. On release the worker must manage without it, and
    // its answer must not reach the list view, which is still alive to be checked.
    model.reset();
    second.Release();
    // The hook refers to the gate in this scope, so the worker has to be finished before the test
    // returns and the gate is destroyed.
    ASSERT_TRUE(WaitForDetachedWorkers(30000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(lv.Repainted.empty());
}

} // namespace
