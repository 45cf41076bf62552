// Changing archives through the 7-Zip handler's workers, on archives made by
// the 7z command and checked with "7z l -slt": adding (with the collision
// answers), new folders, renaming, deleting, and how the archive file is
// replaced (atomically, beside the resolved file, mode kept, nothing left
// behind on failure).
#include "vfs/uArcSevenZipNonWinFS.h"

#include "ArchiveCorpus.h"
#include "TestSupport.h"

#include "fileops/TLFileSystem.h"
#include "fileops/frmFileOperationsProgress.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <vector>

using namespace testsupport;

namespace {

// Answers the run's questions as a user would: scripted buttons for
// confirmations, scripted names for Rename; errors and notes are recorded
// and acknowledged.
class TScriptedUser
{
public:
    // A modal dialog runs an event loop of its own while the test is still inside the call that
    // opened it. The timer fires in that loop, which is how Act gets to press a button. The dialog
    // hooks are static and hold this object, so two of these must not live at the same time.
    TScriptedUser()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        TfrmConfirmDialog::SetSaveAsDialog([this](QWidget *, const TConfirmSaveAsRequest &r, QString &chosen) {
            // With no name left the hook answers as a user who closes the file dialog without
            // choosing.
            if (RenameTo.isEmpty())
                return false;
            // The name is appended without a separator, so InitialDir has to end with one.
            chosen = r.InitialDir + RenameTo.takeFirst();
            return true;
        });
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start();
    }
    // The hooks hold a pointer to this object and would outlive it, so they are emptied here. The
    // timer stops first, so no dialog is answered halfway through.
    ~TScriptedUser()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSaveAsDialog({});
        TfrmConfirmDialog::SetSoundPlayer({});
    }

    // Taken from the front, one for each question. When the list is empty the answer is Cancel, so
    // a question the test did not expect ends the run instead of blocking it.
    QList<TDlgMessModalResult> Answers;
    QStringList RenameTo;
    QStringList QuestionTexts;
    // Holds the texts of information dialogs too, so a test that expects no errors also expects no
    // notes.
    QStringList Errors;

private:
    void Act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // The timer ticks every 2 ms and can find the same dialog again before it has closed. The
        // property marks it as done, so it gets one answer and uses up one entry of Answers.
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        // Set before the click, because the click may run code that handles events, and a further
        // tick would then answer the dialog a second time.
        modal->setProperty("answered", true);
        if (auto *dlg = qobject_cast<TfrmConfirmDialog *>(modal)) {
            if (dlg->DialogType() == dtError || dlg->DialogType() == dtInformation) {
                Errors << dlg->lblText->text();
                if (dlg->btnOK->isVisible())
                    dlg->btnOK->click();
                else
                    dlg->reject();
                return;
            }
            QuestionTexts << dlg->lblText->text();
            const TDlgMessModalResult a = Answers.isEmpty() ? dmmrCancel : Answers.takeFirst();
            switch (a) {
            case dmmrYes:
                dlg->btnYes->click();
                break;
            case dmmrNo:
                dlg->btnNo->click();
                break;
            case dmmrYesToAll:
                // The box is ticked before the button is pressed, since the click gives the answer
                // and a later change would not count.
                dlg->chkApplytoAll->setChecked(true);
                dlg->btnYes->click();
                break;
            case dmmrNoToAll:
                dlg->chkApplytoAll->setChecked(true);
                dlg->btnNo->click();
                break;
            case dmmrRename:
                // Leads on to the save-as hook, which takes the new name from RenameTo.
                dlg->btnRename->click();
                break;
            default:
                dlg->btnCancel->click();
                break;
            }
            return;
        }
        // Another kind of dialog, such as one asking for a password, fails the test and is closed,
        // so the run can go on to its end.
        ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    }

    QTimer FTimer;
};

QByteArray Sha256(const QString &path)
{
    return QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex();
}

// The time is compared along with the content because an archive written anew with the same bytes
// would have an equal hash. Equality therefore means that the file was not rewritten.
struct TFileStamp
{
    QByteArray Sha;
    int64_t MTimeNs = 0;
    bool operator==(const TFileStamp &o) const { return Sha == o.Sha && MTimeNs == o.MTimeNs; }
};

TFileStamp Stamp(const QString &path)
{
    // Zeroed, so a failing stat gives the time 0 and not a random one.
    struct stat st
    {
    };
    ::stat(ToNativePath(path).constData(), &st);
    return {Sha256(path), int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Keeps the order of the listing, which lets a test check the position of an entry. Folders get a
// closing slash, so "dir/" cannot be mistaken for a file called "dir".
QStringList PathsOf(const QString &archive)
{
    QStringList out;
    for (const TSltEntry &e : ListWith7z(archive))
        // 7z archives mark folders only in the attributes.
        out << (e.Folder || e.Attributes.startsWith(u'D') ? e.Path + u'/' : e.Path);
    return out;
}

// Leftovers of a replacement: any temporary of ours in the folder, and the
// "TL..." names of older versions.
QStringList TempLeftovers(const QString &folder)
{
    // Names that begin with a dot are listed only with QDir::Hidden. QDir::System adds pipes,
    // sockets and broken links, so a leftover of such a kind is found as well.
    return QDir(folder).entryList({QStringLiteral("TL*"), QStringLiteral(".trovelander-part-*")},
                                  QDir::Files | QDir::Hidden | QDir::System);
}

class ArcChange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        TArcBaseNonWinFS::BeepHook = [this] { ++Beeps; };
    }
    void TearDown() override
    {
        // Both are static and outlast the fixture. The hook holds this fixture, and the file
        // system a test sets is one of its local objects, so neither may reach the next test.
        TArcBaseNonWinFS::BeepHook = {};
        TArcSevenZipNonWinFS::UpdateFileSystem = nullptr;
    }

    QString Path(const QString &rel) const { return Tmp.path() + u'/' + rel; }
    void Write(const QString &rel, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(Path(rel)).path());
        ASSERT_TRUE(WriteFile(Path(rel), content));
    }

    // An archive of the fixture tree: folders "dir", "dir/sub", "dirX" with
    // their own entries, "impl/x.txt" whose folder has none, and "top.txt".
    QString MakeArchive(const QString &name, const QString &type = QStringLiteral("7z"))
    {
        // The source folder carries the archive's name, so several archives made in one test do
        // not share or mix their trees.
        const QString src = QStringLiteral("fx-") + name;
        Write(src + QStringLiteral("/dir/a.txt"), "alpha\n");
        Write(src + QStringLiteral("/dir/sub/b.txt"), "beta\n");
        Write(src + QStringLiteral("/dirX/c.txt"), "gamma\n");
        Write(src + QStringLiteral("/impl/x.txt"), "implied\n");
        Write(src + QStringLiteral("/top.txt"), "top\n");
        // An absolute path, because the command below changes into the source folder to have the
        // entries stored relative to it. The result is 8 entries: three folders and five files,
        // where impl/x.txt is named directly and so brings no entry for "impl".
        const QString out = Path(name);
        const TRunResult r =
            Shell(QStringLiteral("cd '%1' && 7z a -bd -t%2 '%3' dir dirX top.txt impl/x.txt >/dev/null")
                      .arg(Path(src), type, out));
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
        return out;
    }

    // Waits (bounded) for a background run's end step.
    bool WaitFor(bool &ended, TArcSevenZipNonWinFS &h)
    {
        QElapsedTimer t;
        t.start();
        // The loop has to handle events while it waits, because the end action and the dialogs the
        // scripted user answers run in this thread. A plain sleep would leave the worker waiting
        // for an answer. The limit is two minutes.
        while (!ended && t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(ended) << "the worker did not end";
        // A few more rounds let what was queued around the end action finish before the count of
        // running threads is checked.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(h.ThreadRunningCount, 0);
        // False for a run that did not end in time as well as for one that ended with an error.
        return ended && !h.LastOperationOnError();
    }

    // Adds sources into folder inArchive ("" for the root) through PutFiles.
    bool Put(const QString &archive, const QStringList &sources, const QString &inArchive = QString())
    {
        // The handler is local and the run goes on in the background, so the function must not
        // return before WaitFor has seen the end.
        TArcSevenZipNonWinFS h;
        h.OpenNonWinFS(archive);
        bool ended = false;
        // A place inside the archive is written as the archive's path followed by the inner path,
        // as in "/tmp/add.7z/dir/sub"; the root is the archive's path alone.
        const QString dst = inArchive.isEmpty() ? archive : archive + u'/' + inArchive;
        EXPECT_TRUE(h.PutFiles(
            &sources, archive, dst, QStringLiteral("*.*"), [&ended] { ended = true; }, true));
        return WaitFor(ended, h);
    }

    bool NewFolder(const QString &archive, const QString &name)
    {
        TArcSevenZipNonWinFS h;
        h.OpenNonWinFS(archive);
        bool ended = false;
        EXPECT_TRUE(h.CreateDir(
            name, [&ended] { ended = true; }, true));
        return WaitFor(ended, h);
    }

    bool Rename(const QString &archive, const QString &oldPath, const QString &newPath)
    {
        TArcSevenZipNonWinFS h;
        h.OpenNonWinFS(archive);
        PFSItem item = nullptr;
        // The handler's list is searched by full path. It also holds folders that have no entry of
        // their own, which is how "impl" can be renamed.
        for (PFSItem i : std::as_const(h.FullArcTLNonWinFSList))
            if (i->FullPath() == oldPath)
                item = i;
        EXPECT_TRUE(item) << oldPath.toStdString();
        // The last argument is false here, so the call waits for the run and its return value is
        // the outcome; no end action is needed.
        return h.RenameItem(item, newPath, {}, false);
    }

    bool Delete(const QString &archive, const QStringList &paths)
    {
        TArcSevenZipNonWinFS h;
        h.OpenNonWinFS(archive);
        QList<PFSItem> items;
        // Goes through the paths in the outer loop, so the items keep the order of the selection.
        // The delete test depends on it when it names a file before and after its folder.
        for (const QString &p : paths)
            for (PFSItem i : std::as_const(h.FullArcTLNonWinFSList))
                if (i->FullPath() == p)
                    items << i;
        // Catches a path that was not found or was found twice, either of which would make the
        // deletion test something else.
        EXPECT_EQ(items.size(), paths.size());
        return h.DeleteItems(items, QString(), {}, false);
    }

    QTemporaryDir Tmp;
    int Beeps = 0;
};

QByteArray ContentIn(const QString &archive, const QString &entry, const QString &scratch)
{
    // Emptied first, so a file from an earlier extraction cannot stand in for one that is missing
    // now. The extracted tree stays afterwards, and some tests read further files from it.
    QDir(scratch).removeRecursively();
    QDir().mkpath(scratch);
    if (!ExtractWith7z(archive, scratch))
        return "<extract failed>";
    return ReadFile(scratch + u'/' + entry);
}

TEST_F(ArcChange, AddsFilesAndFolderTreesInEveryMultiFileFormat)
{
    Write(QStringLiteral("in/new.txt"), "new file\n");
    Write(QStringLiteral("in/tree/t1.txt"), "tree one\n");
    // A name with a leading dot and the empty folder below are easily passed over when a tree is
    // walked, so both are part of the source.
    Write(QStringLiteral("in/tree/.hidden/h.txt"), "hidden\n");
    QDir().mkpath(Path(QStringLiteral("in/tree/empty")));
    for (const QString &type : {QStringLiteral("7z"), QStringLiteral("zip"), QStringLiteral("tar")}) {
        SCOPED_TRACE(type.toStdString());
        TScriptedUser user;
        const QString arc = MakeArchive(QStringLiteral("add.") + type, type);
        const QStringList before = PathsOf(arc);
        ASSERT_TRUE(
            Put(arc, {Path(QStringLiteral("in/new.txt")), Path(QStringLiteral("in/tree"))}, QStringLiteral("dir/sub")));
        const QStringList after = PathsOf(arc);
        for (const QString &p : before)
            EXPECT_TRUE(after.contains(p)) << p.toStdString();
        // Every folder added gets an entry of its own (its time and mode),
        // not only an empty one.
        for (const char *p : {"dir/sub/new.txt", "dir/sub/tree/", "dir/sub/tree/t1.txt", "dir/sub/tree/.hidden/",
                              "dir/sub/tree/.hidden/h.txt", "dir/sub/tree/empty/"})
            EXPECT_TRUE(after.contains(QLatin1String(p))) << p << " in " << after.join(u' ').toStdString();
        // The six are new.txt, the folders tree, .hidden and empty, and the files t1.txt and
        // h.txt. With the 8 of the fixture that makes 14, so nothing was stored twice.
        EXPECT_EQ(after.size(), before.size() + 6);
        EXPECT_EQ(ContentIn(arc, QStringLiteral("dir/sub/tree/.hidden/h.txt"), Path(QStringLiteral("x"))),
                  QByteArray("hidden\n"));
        EXPECT_TRUE(user.QuestionTexts.isEmpty());
        EXPECT_TRUE(TempLeftovers(Tmp.path()).isEmpty());
    }
}

// The progress counts what a change writes, not what the archive keeps:
// one file added to, renamed in or deleted from an archive of several
// entries is one item to do.
TEST_F(ArcChange, OneChangedEntryIsOneItemToDo)
{
    Write(QStringLiteral("in/one.txt"), "one\n");
    const struct
    {
        TThreadOperation Op;
        QString Source;
        QString Destination; // empty: the archive's root
    } cases[] = {
        {opAddToExisting, Path(QStringLiteral("in/one.txt")), QString()},
        {opRenameItems, QStringLiteral("top.txt"), QStringLiteral("renamed.txt")},
        {opDeleteItems, QStringLiteral("top.txt"), QString()},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Op);
        const QString arc = MakeArchive(QStringLiteral("count%1.7z").arg(++n));
        TScriptedUser user;
        auto *h = new TArcSevenZipNonWinFS;
        h->OpenNonWinFS(arc);
        auto *t = new TTrdNonFS();
        // Takes out the wait at the end of the progress window, which would only slow down the
        // test.
        t->ProgressWindow()->EndPauseMs = 0;
        t->ShowDesktopAlert = false;
        t->Operation = c.Op;
        t->NonWinFSObject = h;
        t->aSrcFullPath = std::make_unique<QStringList>(QStringList{c.Source});
        t->aContainerPath = arc;
        t->adstFullPath = c.Destination.isEmpty() ? arc : c.Destination;
        // No run gives a negative count, so -1 shows that OnTerminate was not called.
        int64_t toDo = -1;
        t->OnTerminate = [&toDo](TTrdNonFS *w) { toDo = w->NbFilesToHandle; };
        // Starts as true, so the check below passes only if the signal arrived and reported no
        // error.
        bool ended = false, onError = true;
        QObject::connect(t, &TTrdNonFS::OperationEnded, [&](bool e) {
            ended = true;
            onError = e;
        });
        // Operation, paths and callbacks are set before this line, since the worker may read them
        // as soon as it runs.
        t->start();
        // Handles events while it waits, so the dialogs and the queued end of the run get their
        // turn.
        QTRY_VERIFY_WITH_TIMEOUT(ended, 60000);
        EXPECT_FALSE(onError);
        // The archive holds 8 entries, and a count of what is merely copied over would give at
        // least that many.
        EXPECT_EQ(toDo, 1);
        EXPECT_TRUE(user.QuestionTexts.isEmpty());
    }
}

TEST_F(ArcChange, CollidingFileYesReplacesInPlaceNoLeavesTheFileUntouched)
{
    Write(QStringLiteral("in/top.txt"), "a newer top\n");
    const QString arc = MakeArchive(QStringLiteral("yes.7z"));
    const int position = int(PathsOf(arc).indexOf(QStringLiteral("top.txt")));
    {
        TScriptedUser user;
        user.Answers << dmmrYes;
        ASSERT_TRUE(Put(arc, {Path(QStringLiteral("in/top.txt"))}));
        EXPECT_EQ(user.QuestionTexts.size(), 1);
    }
    const QStringList after = PathsOf(arc);
    // The entry keeps its index, and the count of one below shows that the new file took its place
    // and was not appended beside it.
    EXPECT_EQ(after.indexOf(QStringLiteral("top.txt")), position);
    EXPECT_EQ(after.count(QStringLiteral("top.txt")), 1);
    EXPECT_EQ(ContentIn(arc, QStringLiteral("top.txt"), Path(QStringLiteral("x"))), QByteArray("a newer top\n"));

    const QString untouched = MakeArchive(QStringLiteral("no.7z"));
    const TFileStamp was = Stamp(untouched);
    {
        TScriptedUser user;
        user.Answers << dmmrNo;
        // The result is not checked here; what matters is that the one file was declined and the
        // archive was not written.
        Put(untouched, {Path(QStringLiteral("in/top.txt"))});
        EXPECT_EQ(user.QuestionTexts.size(), 1);
    }
    EXPECT_TRUE(Stamp(untouched) == was);
    EXPECT_TRUE(TempLeftovers(Tmp.path()).isEmpty());
}

TEST_F(ArcChange, FolderTreeAddAsksPerFileUntilAToAllAnswer)
{
    Write(QStringLiteral("in/dir/a.txt"), "new alpha\n");
    Write(QStringLiteral("in/dir/sub/b.txt"), "new beta\n");
    Write(QStringLiteral("in/dir/fresh.txt"), "fresh\n");
    struct Case
    {
        TDlgMessModalResult Answer;
        QByteArray A, B;
    };
    // Both answers add fresh.txt, which collides with nothing, and differ only in the content the
    // two existing files end up with.
    const Case cases[] = {{dmmrYesToAll, "new alpha\n", "new beta\n"}, {dmmrNoToAll, "alpha\n", "beta\n"}};
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QString arc = MakeArchive(QStringLiteral("tree%1.7z").arg(n++));
        const qsizetype before = PathsOf(arc).size();
        TScriptedUser user;
        user.Answers << c.Answer;
        ASSERT_TRUE(Put(arc, {Path(QStringLiteral("in/dir"))}));
        // Two files collide; the first answer covers both, the existing
        // folders "dir" and "dir/sub" are dropped without a question.
        EXPECT_EQ(user.QuestionTexts.size(), 1);
        const QStringList after = PathsOf(arc);
        // From 8 entries to 9: fresh.txt is the one addition, whichever answer was given.
        EXPECT_EQ(after.size(), before + 1);
        EXPECT_TRUE(after.contains(QStringLiteral("dir/fresh.txt")));
        EXPECT_EQ(after.count(QStringLiteral("dir/")), 1);
        // ContentIn extracts the archive again, and the next line reads from that same tree, so
        // these two have to stay in this order.
        EXPECT_EQ(ContentIn(arc, QStringLiteral("dir/a.txt"), Path(QStringLiteral("x"))), c.A);
        EXPECT_EQ(ReadFile(Path(QStringLiteral("x/dir/sub/b.txt"))), c.B);
    }
}

TEST_F(ArcChange, RenameAnswerIsCheckedAgainAndStoredInTheSameFolder)
{
    Write(QStringLiteral("in/a.txt"), "renamed alpha\n");
    const QString arc = MakeArchive(QStringLiteral("ren.7z"));
    TScriptedUser user;
    // The first name chosen exists too, so the question comes again.
    user.Answers << dmmrRename << dmmrRename;
    // "a.txt" is taken in "dir" and brings the question back; "a2.txt" is free and ends it. Two
    // questions use up two answers and two names.
    user.RenameTo << QStringLiteral("a.txt") << QStringLiteral("a2.txt");
    ASSERT_TRUE(Put(arc, {Path(QStringLiteral("in/a.txt"))}, QStringLiteral("dir")));
    EXPECT_EQ(user.QuestionTexts.size(), 2);
    const QStringList after = PathsOf(arc);
    EXPECT_TRUE(after.contains(QStringLiteral("dir/a2.txt")));
    // The entry that caused the collision must keep its old content, since the new file went in
    // under another name.
    EXPECT_EQ(ContentIn(arc, QStringLiteral("dir/a.txt"), Path(QStringLiteral("x"))), QByteArray("alpha\n"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("x/dir/a2.txt"))), QByteArray("renamed alpha\n"));
}

TEST_F(ArcChange, CancelAnswerWritesNothing)
{
    Write(QStringLiteral("in/top.txt"), "x\n");
    const QString arc = MakeArchive(QStringLiteral("cancel.7z"));
    const TFileStamp was = Stamp(arc);
    TScriptedUser user;
    user.Answers << dmmrCancel;
    // A cancelled run does not count as a success, unlike a run that finished with its files
    // declined by an answer for all.
    EXPECT_FALSE(Put(arc, {Path(QStringLiteral("in/top.txt"))}));
    EXPECT_TRUE(Stamp(arc) == was);
    EXPECT_TRUE(TempLeftovers(Tmp.path()).isEmpty());
}

TEST_F(ArcChange, SingleFileFormatTakesNoSecondFileButItsOwnReplaced)
{
    Write(QStringLiteral("gz/file.txt"), "original\n");
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && gzip -k file.txt").arg(Path(QStringLiteral("gz")))).ExitCode, 0);
    const QString gz = Path(QStringLiteral("gz/file.txt.gz"));
    Write(QStringLiteral("in/other.txt"), "other\n");
    // Has the name stored in the archive, so adding it is a collision that can be answered with
    // Yes. The file other.txt would be a second entry, and the format has no room for it.
    Write(QStringLiteral("in/file.txt"), "replacement\n");
    const TFileStamp was = Stamp(gz);
    {
        TScriptedUser user;
        EXPECT_FALSE(Put(gz, {Path(QStringLiteral("in/other.txt"))}));
        // ASSERT, because first() on an empty list in the next check is not allowed.
        ASSERT_EQ(user.Errors.size(), 1);
        EXPECT_EQ(user.Errors.first(),
                  QStringLiteral("The format of the destination archive can only contain one single file."));
    }
    {
        TScriptedUser user;
        EXPECT_FALSE(NewFolder(gz, QStringLiteral("folder")));
        EXPECT_EQ(user.Errors.size(), 1);
    }
    // Taken after both refusals, so neither the second file nor the new folder may have led to a
    // rewrite.
    EXPECT_TRUE(Stamp(gz) == was);
    {
        TScriptedUser user;
        user.Answers << dmmrYes;
        ASSERT_TRUE(Put(gz, {Path(QStringLiteral("in/file.txt"))}));
        EXPECT_TRUE(user.Errors.isEmpty());
    }
    // Read back with gzip itself, so the result does not depend on the library that wrote it.
    const TRunResult out = Shell(QStringLiteral("gzip -dc '%1'").arg(gz));
    EXPECT_EQ(out.StdOut, QByteArray("replacement\n"));
}

TEST_F(ArcChange, NewFolderIsAddedOnceAndAnExistingOneRefused)
{
    for (const QString &type : {QStringLiteral("7z"), QStringLiteral("zip"), QStringLiteral("tar")}) {
        SCOPED_TRACE(type.toStdString());
        const QString made = MakeArchive(QStringLiteral("mkdir.") + type, type);
        TScriptedUser user;
        ASSERT_TRUE(NewFolder(made, QStringLiteral("dir/made")));
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(u' ').toStdString();
        EXPECT_TRUE(PathsOf(made).contains(QStringLiteral("dir/made/")));
    }
    const QString arc = MakeArchive(QStringLiteral("mkdir2.7z"));

    const TFileStamp was = Stamp(arc);
    TScriptedUser user;
    // The refusal reaches the user as a message, and the check below is on its text; the return
    // value plays no part.
    NewFolder(arc, QStringLiteral("dirX"));
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_EQ(user.Errors.first(), QStringLiteral("The folder already exists"));
    EXPECT_TRUE(Stamp(arc) == was);
}

TEST_F(ArcChange, RenamesFilesFoldersAndImpliedFolders)
{
    struct Case
    {
        // Gone lists what must have vanished and Present what must be there. In the folder case
        // "dirX/" is among the latter, because a comparison by the bare prefix "dir" would catch
        // it too, whereas "dir/sub/b.txt" has to become "moved/sub/b.txt".
        const char *Old, *New;
        QStringList Gone, Present;
    };
    const Case cases[] = {
        {"top.txt", "renamed.txt", {"top.txt"}, {"renamed.txt", "dir/a.txt"}},
        {"dir",
         "moved",
         {"dir/", "dir/a.txt", "dir/sub/", "dir/sub/b.txt"},
         {"moved/", "moved/a.txt", "moved/sub/", "moved/sub/b.txt", "dirX/", "dirX/c.txt"}},
        {"impl", "implicit", {"impl/x.txt"}, {"implicit/x.txt"}},
        // Names differ by case only: two names on this system.
        {"top.txt", "Top.txt", {"top.txt"}, {"Top.txt"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Old);
        for (const QString &type : {QStringLiteral("7z"), QStringLiteral("zip")}) {
            SCOPED_TRACE(type.toStdString());
            // The number goes up with each archive and not with each case, so the names run
            // rn0.7z, rn1.zip, rn2.7z and no archive is made on top of another.
            const QString arc = MakeArchive(QStringLiteral("rn%1.").arg(n++) + type, type);
            const qsizetype before = PathsOf(arc).size();
            TScriptedUser user;
            ASSERT_TRUE(Rename(arc, QLatin1String(c.Old), QLatin1String(c.New)));
            const QStringList after = PathsOf(arc);
            // A rename neither adds nor drops entries; for "impl" this also means that no folder
            // entry is created on the way.
            EXPECT_EQ(after.size(), before);
            for (const QString &p : c.Gone)
                EXPECT_FALSE(after.contains(p)) << p.toStdString();
            for (const QString &p : c.Present)
                EXPECT_TRUE(after.contains(p)) << p.toStdString() << " in " << after.join(u' ').toStdString();
        }
    }
    const QString arc = MakeArchive(QStringLiteral("rnc.7z"));
    EXPECT_EQ(ContentIn(arc, QStringLiteral("dir/sub/b.txt"), Path(QStringLiteral("x"))), QByteArray("beta\n"));
}

TEST_F(ArcChange, RenameOntoExistingEntries)
{
    {
        const QString arc = MakeArchive(QStringLiteral("onto-yes.7z"));
        TScriptedUser user;
        user.Answers << dmmrYes;
        ASSERT_TRUE(Rename(arc, QStringLiteral("top.txt"), QStringLiteral("dirX/c.txt")));
        EXPECT_EQ(user.QuestionTexts.size(), 1);
        const QStringList after = PathsOf(arc);
        // The entry that had the name is gone, and the renamed one has taken it. The archive must
        // not hold the name twice, which these formats would allow.
        EXPECT_EQ(after.count(QStringLiteral("dirX/c.txt")), 1);
        EXPECT_FALSE(after.contains(QStringLiteral("top.txt")));
        EXPECT_EQ(ContentIn(arc, QStringLiteral("dirX/c.txt"), Path(QStringLiteral("x"))), QByteArray("top\n"));
    }
    {
        const QString arc = MakeArchive(QStringLiteral("onto-no.7z"));
        const TFileStamp was = Stamp(arc);
        TScriptedUser user;
        user.Answers << dmmrNo;
        // Declining gives false, but the user chose it, so no error may be shown.
        EXPECT_FALSE(Rename(arc, QStringLiteral("top.txt"), QStringLiteral("dirX/c.txt")));
        EXPECT_TRUE(user.Errors.isEmpty());
        EXPECT_TRUE(Stamp(arc) == was);
    }
    {
        const QString arc = MakeArchive(QStringLiteral("onto-dir.7z"));
        const TFileStamp was = Stamp(arc);
        TScriptedUser user;
        // A file cannot replace a folder, so there is no question to answer, just the message.
        EXPECT_FALSE(Rename(arc, QStringLiteral("top.txt"), QStringLiteral("dirX")));
        ASSERT_EQ(user.Errors.size(), 1);
        EXPECT_TRUE(user.Errors.first().startsWith(QStringLiteral("A folder already exists with the name")));
        EXPECT_TRUE(Stamp(arc) == was);
    }
    {
        // The same name is no rename: refused with a beep.
        const QString arc = MakeArchive(QStringLiteral("same.7z"));
        TScriptedUser user;
        EXPECT_FALSE(Rename(arc, QStringLiteral("top.txt"), QStringLiteral("top.txt")));
        // The counter belongs to the fixture, which is built anew for each test, so it starts at 0
        // here.
        EXPECT_EQ(Beeps, 1);
    }
}

TEST_F(ArcChange, DeletesAFolderWithEverythingBelowButNotItsSibling)
{
    const QStringList keep = {QStringLiteral("dirX/"), QStringLiteral("dirX/c.txt"), QStringLiteral("top.txt"),
                              QStringLiteral("impl/x.txt")};
    // The second and third selections name a file that also lies below the selected folder. Its
    // entry is reached twice, in either order, and must be left out once without taking a
    // neighbour along.
    const QList<QStringList> selections = {{QStringLiteral("dir")},
                                           {QStringLiteral("dir"), QStringLiteral("dir/sub/b.txt")},
                                           {QStringLiteral("dir/sub/b.txt"), QStringLiteral("dir")}};
    for (const QString &type : {QStringLiteral("7z"), QStringLiteral("zip"), QStringLiteral("tar")}) {
        for (qsizetype s = 0; s < selections.size(); ++s) {
            SCOPED_TRACE((type + QString::number(s)).toStdString());
            const QString arc = MakeArchive(QStringLiteral("del%1.").arg(s) + type, type);
            TScriptedUser user;
            ASSERT_TRUE(Delete(arc, selections.at(s)));
            QStringList after = PathsOf(arc);
            // Both lists are sorted because the test is about which entries remain, not about
            // their order.
            after.sort();
            QStringList expected = keep;
            expected.sort();
            EXPECT_EQ(after, expected);
        }
    }
    // An implied folder: everything below it goes.
    const QString arc = MakeArchive(QStringLiteral("del-impl.7z"));
    TScriptedUser user;
    // There is no entry called "impl" in the archive, so the deletion has to work from the paths
    // below it.
    ASSERT_TRUE(Delete(arc, {QStringLiteral("impl")}));
    EXPECT_FALSE(PathsOf(arc).contains(QStringLiteral("impl/x.txt")));
}

TEST_F(ArcChange, FailedReplacementLeavesTheArchiveByteIdenticalAndNoTemporaryFile)
{
    Write(QStringLiteral("in/new.txt"), "new\n");
    const QString arc = MakeArchive(QStringLiteral("fail.7z"));
    const TFileStamp was = Stamp(arc);
    TFaultyFileSystem fs;
    int calls = 0;
    // The hook is called for other operations too, hence the filter. The rename is the step that
    // puts the new archive in place of the old one, so failing there tests the latest point at
    // which the old one must still be whole.
    fs.SetHook([&calls](TFsOp op, const QByteArray &from) {
        if (op != TFsOp::Rename)
            return;
        ++calls;
        // The new archive is complete at this point.
        EXPECT_TRUE(QFileInfo(FromNativePath(from)).size() > 0);
    });
    fs.FailOn(TFsOp::Rename, QByteArray(), EIO);
    // Has to be set before the run starts, and TearDown takes it back.
    TArcSevenZipNonWinFS::UpdateFileSystem = &fs;
    TScriptedUser user;
    EXPECT_FALSE(Put(arc, {Path(QStringLiteral("in/new.txt"))}));
    // One attempt: a failed replacement is not tried again or made in some other way.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(Stamp(arc) == was);
    EXPECT_TRUE(TempLeftovers(Tmp.path()).isEmpty());
}

TEST_F(ArcChange, ReplacementFollowsALinkKeepsTheModeAndNeverTakesAnotherFile)
{
    Write(QStringLiteral("in/new.txt"), "new\n");
    QDir().mkpath(Path(QStringLiteral("real")));
    const QString target = MakeArchive(QStringLiteral("real/linked.7z"));
    ASSERT_EQ(::chmod(ToNativePath(target).constData(), 0640), 0);
    const QString link = Path(QStringLiteral("link.7z"));
    // The target is relative and is resolved from the folder of the link, not from the current
    // one.
    ASSERT_EQ(::symlink("real/linked.7z", ToNativePath(link).constData()), 0);
    const QByteArray before = Sha256(target);

    // A user's "TL#", and a file named like a temporary of ours that a
    // running writer holds, are never taken over or removed.
    Write(QStringLiteral("real/TL#"), "a user's file\n");
    const QString held = Path(QStringLiteral("real/.trovelander-part-0123456789abcdef"));
    Write(QStringLiteral("real/.trovelander-part-0123456789abcdef"), "being written\n");
    const int holder = ::open(ToNativePath(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // The lock stays for as long as the descriptor is open, so it covers both changes below. With
    // LOCK_NB a lock that cannot be had fails the test at once instead of blocking it.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    // Two changes through the link, so the second one starts from a file that has already been
    // replaced once.
    for (const char *added : {"in/new.txt", "in/newer.txt"}) {
        Write(QLatin1String(added), "added\n");
        TScriptedUser user;
        ASSERT_TRUE(Put(link, {Path(QLatin1String(added))}));
    }
    struct stat st;
    // lstat looks at the link itself. If the replacement had been renamed over the link, a regular
    // file would be found here.
    ASSERT_EQ(::lstat(ToNativePath(link).constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // stat gives the mode of the new file behind the link, which had to be carried over from the
    // old one.
    ASSERT_EQ(::stat(ToNativePath(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(Sha256(target), before);
    EXPECT_TRUE(PathsOf(target).contains(QStringLiteral("new.txt")));
    EXPECT_TRUE(PathsOf(target).contains(QStringLiteral("newer.txt")));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("real/TL#"))), QByteArray("a user's file\n"));
    EXPECT_EQ(ReadFile(held), QByteArray("being written\n"));
    // An exact list: the two files the test put there and no temporary from either change.
    EXPECT_EQ(TempLeftovers(Path(QStringLiteral("real"))),
              QStringList({QStringLiteral(".trovelander-part-0123456789abcdef"), QStringLiteral("TL#")}));
    // The temporary belongs beside the file the link resolves to, so nothing may appear beside the
    // link.
    EXPECT_TRUE(TempLeftovers(Tmp.path()).isEmpty());
    ::close(holder);
}

TEST_F(ArcChange, TheTemporaryIsLockedWhileWrittenAndWhatAKilledRunLeftIsSweptAtTheNextChange)
{
    const QString arc = MakeArchive(QStringLiteral("swept.7z"));
    // What killed runs left beside the archive (an update and a copy).
    const QString stale1 = Path(QStringLiteral(".trovelander-part-00112233445566ff"));
    // Like the first one, the prefix followed by sixteen lowercase hex digits. Nobody holds a lock
    // on either file, which tells them from one still being written.
    const QString stale2 = Path(QStringLiteral(".trovelander-part-a0b1c2d3e4f50617"));
    ASSERT_TRUE(WriteFile(stale1, QByteArray(48, 'x')));
    ASSERT_TRUE(WriteFile(stale2, QByteArray(70000, 'y')));
    // Names that only look alike are the user's.
    const QString alike1 = Path(QStringLiteral(".trovelander-part-notours"));
    // Sixteen hex digits again, but with capital letters at the end, so it does not fit the
    // pattern. The name above has the prefix and no hex number after it.
    const QString alike2 = Path(QStringLiteral(".trovelander-part-00112233445566FF"));
    ASSERT_TRUE(WriteFile(alike1, "mine"));
    ASSERT_TRUE(WriteFile(alike2, "mine too"));

    QString written;
    bool lockedWhileWritten = false;
    TFaultyFileSystem fs;
    fs.SetHook([&](TFsOp op, const QByteArray &from) {
        if (op != TFsOp::Rename)
            return;
        written = FromNativePath(from);
        // A sweep running now would find it held.
        const int probe = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        // The probe opens the file anew, and flock treats that as a separate holder even within
        // one process, so a lock held by the writer makes it fail. EWOULDBLOCK tells a held lock
        // from other failures, and errno is read before close could change it.
        lockedWhileWritten = probe >= 0 && ::flock(probe, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (probe >= 0)
            ::close(probe);
    });
    TArcSevenZipNonWinFS::UpdateFileSystem = &fs;
    Write(QStringLiteral("in/new.txt"), "new\n");
    {
        TScriptedUser user;
        ASSERT_TRUE(Put(arc, {Path(QStringLiteral("in/new.txt"))}));
    }
    // A rename is atomic only within one file system, so the temporary has to be written in the
    // archive's own folder.
    EXPECT_EQ(QFileInfo(written).path(), Tmp.path());
    EXPECT_TRUE(QFileInfo(written).fileName().startsWith(QStringLiteral(".trovelander-part-")))
        << written.toStdString();
    EXPECT_TRUE(lockedWhileWritten);
    EXPECT_FALSE(QFileInfo::exists(stale1));
    EXPECT_FALSE(QFileInfo::exists(stale2));
    EXPECT_EQ(ReadFile(alike1), QByteArray("mine"));
    EXPECT_EQ(ReadFile(alike2), QByteArray("mine too"));
    EXPECT_TRUE(PathsOf(arc).contains(QStringLiteral("new.txt")));
    // The 7z command tests the replaced archive as a whole, its checksums included.
    EXPECT_EQ(Shell(QStringLiteral("7z t '%1' >/dev/null").arg(arc)).ExitCode, 0);
}

// Adding a folder whose tree holds a pipe and a socket: the files and the
// links go in (a link as the link), the rest is named and left out, and the
// run does not count as a success (a move would delete what was not packed).
TEST_F(ArcChange, OnlyFilesLinksAndFoldersAreAddedAndTheRestIsNamed)
{
    const QString arc = MakeArchive(QStringLiteral("special.7z"));
    Write(QStringLiteral("tree/d/file.txt"), "file\n");
    const QString d = Path(QStringLiteral("tree/d"));
    // Opening a pipe for reading blocks until someone writes to it, so a run that tried to pack
    // this one would hang.
    ASSERT_EQ(::mkfifo(ToNativePath(d + QStringLiteral("/pipe")).constData(), 0644), 0);
    ASSERT_EQ(::symlink("file.txt", ToNativePath(d + QStringLiteral("/link")).constData()), 0);
    // Points back to the folder it lies in, so a walk that followed links would go round in
    // circles.
    ASSERT_EQ(::symlink("../d", ToNativePath(d + QStringLiteral("/uplink")).constData()), 0);
    // Binding creates the socket's file, and it stays after the process has ended, so the folder
    // holds it when the run starts.
    const TRunResult sock = Shell(QStringLiteral("python3 -c \"import socket; s=socket.socket(socket.AF_UNIX); "
                                                 "s.bind('%1')\"")
                                      .arg(d + QStringLiteral("/sock")));
    ASSERT_EQ(sock.ExitCode, 0) << sock.StdErr.constData();
    TScriptedUser user;
    EXPECT_FALSE(Put(arc, {d}));
    // Both names are expected in one message, not in a dialog for each file left out.
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().contains(d + QStringLiteral("/pipe"))) << user.Errors.first().toStdString();
    EXPECT_TRUE(user.Errors.first().contains(d + QStringLiteral("/sock"))) << user.Errors.first().toStdString();
    const QList<TSltEntry> entries = ListWith7z(arc);
    QMap<QString, TSltEntry> byPath;
    for (const TSltEntry &e : entries)
        byPath.insert(e.Path, e);
    EXPECT_TRUE(byPath.contains(QStringLiteral("d/file.txt")));
    EXPECT_FALSE(byPath.contains(QStringLiteral("d/pipe")));
    EXPECT_FALSE(byPath.contains(QStringLiteral("d/sock")));
    ASSERT_TRUE(byPath.contains(QStringLiteral("d/link")));
    EXPECT_TRUE(byPath[QStringLiteral("d/link")].Attributes.contains(QStringLiteral(" l"))) << "stored as a link";
    // The length of the link's target, "file.txt". The file it points to has 5 bytes, so a
    // followed link would show.
    EXPECT_EQ(byPath[QStringLiteral("d/link")].Size, 8);
    ASSERT_TRUE(byPath.contains(QStringLiteral("d/uplink")));
    EXPECT_TRUE(byPath[QStringLiteral("d/uplink")].Attributes.contains(QStringLiteral(" l")));
    EXPECT_EQ(Shell(QStringLiteral("7z t '%1' >/dev/null").arg(arc)).ExitCode, 0);
}

// The panel lets its handler go when it reads the archive again at the end
// of a run; a caller that waited gets the run's answer all the same.
TEST_F(ArcChange, AWaitedChangeWhoseHandlerGoesInItsEndActionAnswersFromTheWorker)
{
    const QString arc = MakeArchive(QStringLiteral("gone.7z"));
    Write(QStringLiteral("in/new.txt"), "new\n");
    Write(QStringLiteral("in/other.txt"), "other\n");
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing);
        TFaultyFileSystem fs;
        // Prepared in both rounds, but it takes effect only in the failing one, where the object
        // is installed.
        fs.FailOn(TFsOp::Rename, QByteArray(), EIO);
        if (failing)
            TArcSevenZipNonWinFS::UpdateFileSystem = &fs;
        TScriptedUser user;
        // On the heap, because the end action deletes it while PutFiles is still waiting. After
        // that action PutFiles may not touch a member of the handler and has to take its answer
        // from the worker.
        auto *h = new TArcSevenZipNonWinFS();
        h->OpenNonWinFS(arc);
        const QStringList sources{Path(failing ? QStringLiteral("in/other.txt") : QStringLiteral("in/new.txt"))};
        bool freed = false;
        const bool ok = h->PutFiles(
            &sources, arc, arc + QStringLiteral("/sub"), QStringLiteral("*.*"),
            [&h, &freed] {
                delete h;
                h = nullptr;
                freed = true;
            },
            false);
        EXPECT_TRUE(freed);
        EXPECT_EQ(ok, !failing);
        // The end action has set the pointer to null, so this does nothing unless the action was
        // not run.
        delete h;
    }
    // The object it points to was local to the last round of the loop, so it is cleared right
    // after.
    TArcSevenZipNonWinFS::UpdateFileSystem = nullptr;
    EXPECT_TRUE(PathsOf(arc).contains(QStringLiteral("sub/new.txt")));
    EXPECT_FALSE(PathsOf(arc).contains(QStringLiteral("sub/other.txt")));
}

TEST_F(ArcChange, WhatIsAddedToAProtectedArchiveIsProtectedToo)
{
    TArchiveCorpus corpus;
    const QString arc = corpus.Make(QStringLiteral("7z-hdrenc"));
    ASSERT_FALSE(arc.isEmpty());
    Write(QStringLiteral("in/secret.txt"), "secret\n");
    {
        TScriptedUser user;
        TArcSevenZipNonWinFS h;
        // Set before opening, because this archive encrypts its list of names too and cannot be
        // read without it. The Put helper opens with no password, so the steps are written out
        // here.
        h.Password = TArchiveCorpus::Password();
        h.OpenNonWinFS(arc);
        bool ended = false;
        const QStringList sources{Path(QStringLiteral("in/secret.txt"))};
        ASSERT_TRUE(h.PutFiles(
            &sources, arc, arc, QStringLiteral("*.*"), [&ended] { ended = true; }, true));
        ASSERT_TRUE(WaitFor(ended, h));
    }
    const TRunResult listed = Shell(QStringLiteral("7z l -slt -p%1 '%2'").arg(TArchiveCorpus::Password(), arc));
    ASSERT_EQ(listed.ExitCode, 0);
    const qsizetype at = listed.StdOut.indexOf("Path = secret.txt");
    ASSERT_GE(at, 0);
    // A blank line ends the block of an entry in the listing. Without this limit the "Encrypted =
    // +" of a later entry would satisfy the check.
    const qsizetype end = listed.StdOut.indexOf("\n\n", at);
    EXPECT_TRUE(listed.StdOut.mid(at, end - at).contains("Encrypted = +"))
        << listed.StdOut.mid(at, end - at).constData();
    // A wrong password is given on purpose: without any, 7z would stop and ask for one.
    const TRunResult bare = Shell(QStringLiteral("7z l -slt -pwrong '%1'").arg(arc));
    EXPECT_FALSE(bare.StdOut.contains("secret.txt")) << "the names are readable without the password";
}

TEST(ArcChangeSort, QuickSortSortsTheGivenRangeOnly)
{
    struct Case
    {
        std::vector<uint32_t> In;
        int64_t Lo, Hi;
        std::vector<uint32_t> Out;
    };
    // Both bounds are inclusive, so 0 and -1 describe an empty range. In the last case the range 1
    // to 3 turns 3, 2, 1 into 1, 2, 3 and leaves the 9 before it and the 0 after it. The case with
    // 0x80000000 fails if values are compared as signed.
    const Case cases[] = {
        {{}, 0, -1, {}},
        {{5}, 0, 0, {5}},
        {{3, 1, 2}, 0, 2, {1, 2, 3}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 0, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{4, 4, 1, 4, 1}, 0, 4, {1, 1, 4, 4, 4}},
        {{0xFFFFFFFFu, 0, 0x80000000u}, 0, 2, {0, 0x80000000u, 0xFFFFFFFFu}},
        {{9, 3, 2, 1, 0}, 1, 3, {9, 1, 2, 3, 0}},
    };
    for (const Case &c : cases) {
        // A copy, since the sort works in place and the cases are constant.
        std::vector<uint32_t> a = c.In;
        QuickSort(a, c.Lo, c.Hi);
        EXPECT_EQ(a, c.Out);
    }
}

} // namespace
