// The multi-archive worker on real archives made by the real tools,
// extracted through the real 7-Zip library, with the user's answers
// scripted in the user-interface thread.
#include "ArchiveCorpus.h"

#include "../support/TestSupport.h"

#include "fileops/frmFileOperationsProgress.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uTrdMultiArc.h"
#include "vfs/uWcxPlugin.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using testsupport::TArchiveCorpus;

namespace {

// One corpus serves all tests of the fixture: SetUpTestSuite makes it, TearDownTestSuite deletes
// it. Each test extracts copies in its own temporary folder, so the shared archives stay as they
// were made.
TArchiveCorpus *gCorpus = nullptr;

// Answers the worker's questions from a script; anything unscripted is
// cancelled and fails the test.
class TMultiScript
{
public:
    QList<TDlgMessModalResult> Answers;
    QStringList Seen;
    // Runs after the question is recorded and before it is answered, so a test can act while the
    // worker is still waiting for the reply.
    std::function<void()> OnQuestion;

    TMultiScript()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        // The timer ticks in the user-interface thread, inside the loop of RunAndWait or that of
        // the dialog itself, so a question can be answered while the test function is blocked.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }
    ~TMultiScript()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }

private:
    void Tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("scripted").toBool())
            return;
        // Marks the dialog as handled, so that a later tick cannot spend a second answer on it
        // while it is still visible.
        modal->setProperty("scripted", true);
        if (auto *confirm = qobject_cast<TfrmConfirmDialog *>(modal)) {
            Seen << confirm->lblText->text();
            if (OnQuestion)
                OnQuestion();
            if (Answers.isEmpty()) {
                ADD_FAILURE() << "unscripted question: " << confirm->lblText->text().toStdString();
                // Cancelling lets the worker carry on to its end, so the test fails with the
                // question's text instead of waiting for the time limit.
                confirm->done(dmmrCancel);
                return;
            }
            confirm->done(Answers.takeFirst());
        } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            dialog->reject();
        }
    }
    QTimer FTimer;
};

// What the end of a run showed, read while the worker still exists.
struct TMultiEnd
{
    bool Ended = false;
    bool OnError = false;
    // Tells that the run came to its end, not that it succeeded: a run with a failed archive has
    // both Done and OnError set.
    bool Done = false;
    QString Log;
    QStringList Problems;
};

class TrdMultiArcTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { gCorpus = new TArchiveCorpus(); }
    static void TearDownTestSuite()
    {
        delete gCorpus;
        gCorpus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(gCorpus && gCorpus->IsValid());
        ASSERT_TRUE(Tmp.isValid());
        Dest = Tmp.path() + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(Dest));
    }

    // A copy of a corpus archive under the name given.
    QString Copy(const QString &kind, const QString &as)
    {
        const QString src = gCorpus->Make(kind);
        EXPECT_FALSE(src.isEmpty());
        const QString dst = Tmp.path() + u'/' + as;
        EXPECT_TRUE(QFile::copy(src, dst));
        return dst;
    }

    // The tree the 7z command extracts from the corpus archive of a kind.
    QString Reference(const QString &kind)
    {
        const QString dir = gCorpus->NewFolder(QStringLiteral("ref-") + kind);
        if (!QDir(dir).isEmpty())
            return dir;
        // The password is passed for every kind, so encrypted and plain archives share this
        // helper. A folder already filled by an earlier call is returned as it is.
        EXPECT_TRUE(testsupport::ExtractWith7z(gCorpus->Make(kind), dir, TArchiveCorpus::Password()));
        return dir;
    }

    // Returns a worker that is set up but not started, so a test can still add a password, change
    // the archive list or cancel it. The tests never delete it and do not touch it after
    // RunAndWait. The end pause and the desktop alert are turned off to keep runs short and quiet.
    static TTrdMultiArc *NewUnpacking(const QStringList &archives, const QString &destination, bool folderEach)
    {
        auto *t = new TTrdMultiArc();
        t->ProgressWindow()->EndPauseMs = 0;
        t->ShowDesktopAlert = false;
        t->Operation = opExtract;
        t->sOperation = QStringLiteral("Extraction");
        t->adstFullPath = destination;
        t->CreateFolderToUnArc = folderEach;
        for (const QString &a : archives)
            t->ArcsToUnPack.append({a, QString(), nwtARCTLX});
        return t;
    }

    static void RunAndWait(TTrdMultiArc *t, TMultiEnd &end)
    {
        // Set before the start, and copies the results out while the worker exists. The callback
        // writes into end, so that object has to outlive the run. Tests read Done, Log and
        // Problems once the loop has quit, so they count on this having been called by then.
        t->OnTerminate = [&end](TTrdNonFS *sender) {
            auto *multi = static_cast<TTrdMultiArc *>(sender);
            end.Done = multi->MultiOpAreDone();
            end.Log = multi->dmLog;
            end.Problems = multi->ProblemItems;
        };
        QEventLoop loop;
        // With the loop as context object the slot runs in the loop's thread, even when the signal
        // comes from the worker's, and the connection goes away with the loop.
        QObject::connect(t, &TTrdNonFS::OperationEnded, &loop, [&](bool onError) {
            end.Ended = true;
            end.OnError = onError;
            loop.quit();
        });
        // A worker that never reports its end would block the test forever. After 60 seconds the
        // loop quits with Ended still false, and the assertion below fails.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        t->start();
        if (!end.Ended)
            loop.exec();
        ASSERT_TRUE(end.Ended) << "the worker did not end";
    }

    QTemporaryDir Tmp;
    QString Dest;
};

} // namespace

// Calls the naming function directly, without a worker. The archives under "/x" do not exist, so
// only their names count. Taken names get the first free number: with "c" and "c[1]" present,
// c.zip goes to "c[2]". Just the last suffix is cut, so d.tar.gz gives "d.tar".
TEST(TrdMultiArcFolders, FirstUnusedNameIsMade)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = tmp.path();
    ASSERT_TRUE(QDir().mkpath(d + "/a"));
    // A plain file takes the name as a folder does, which is why b.7z ends up in "b[1]".
    ASSERT_TRUE(testsupport::WriteFile(d + "/b", "mine"));
    ASSERT_TRUE(QDir().mkpath(d + "/c"));
    ASSERT_TRUE(QDir().mkpath(d + "/c[1]"));
    // A link to nothing still takes the name.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(d + "/e").constData()), 0);
    struct TCase
    {
        QString arc, dest, expected;
    } cases[] = {
        {"/x/a.zip", d, d + "/a[1]"},
        {"/x/b.7z", d + "/", d + "/b[1]"},
        {"/x/c.zip", d, d + "/c[2]"},
        {"/x/d.tar.gz", d, d + "/d.tar"},
        {"/x/e.zip", d, d + "/e[1]"},
        {"/x/noext", d + "/new/deeper", d + "/new/deeper/noext"}, // missing parents are made
    };
    for (const TCase &c : cases) {
        const QString made = TTrdMultiArc::CreateFolderForArchive(c.dest, c.arc);
        EXPECT_EQ(made, c.expected) << c.arc.toStdString();
        EXPECT_TRUE(QFileInfo(made).isDir()) << c.arc.toStdString();
    }
    // A name no folder can be made under answers empty.
    EXPECT_TRUE(TTrdMultiArc::CreateFolderForArchive(d + "/b", "/x/z.zip").isEmpty());
}

TEST_F(TrdMultiArcTest, FolderPerArchiveSkipsTakenNames)
{
    const QString a = Copy(QStringLiteral("zip"), QStringLiteral("a.zip"));
    const QString b = Copy(QStringLiteral("7z"), QStringLiteral("b.7z"));
    // Both names are taken before the run, one by an empty folder and one by a file. The checks at
    // the end make sure that neither was used or changed.
    ASSERT_TRUE(QDir().mkpath(Dest + "/a"));
    ASSERT_TRUE(testsupport::WriteFile(Dest + "/b", "mine"));
    TMultiScript script;
    TMultiEnd end;
    RunAndWait(NewUnpacking({a, b}, Dest, true), end);
    EXPECT_FALSE(end.OnError);
    EXPECT_TRUE(end.Done);
    EXPECT_TRUE(script.Seen.isEmpty());
    EXPECT_EQ(testsupport::DiffTrees(Reference("zip"), Dest + "/a[1]"), QByteArray());
    EXPECT_EQ(testsupport::DiffTrees(Reference("7z"), Dest + "/b[1]"), QByteArray());
    EXPECT_TRUE(QDir(Dest + "/a").isEmpty());
    QFile mine(Dest + "/b");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), QByteArray("mine"));
}

TEST_F(TrdMultiArcTest, FileDestinationMeansItsFolder)
{
    const QString a = Copy(QStringLiteral("tar"), QStringLiteral("a.tar"));
    ASSERT_TRUE(testsupport::WriteFile(Dest + "/note.txt", "n"));
    TMultiScript script;
    TMultiEnd end;
    // The destination names an existing file and no folder per archive is wanted, so the entries
    // are expected beside note.txt, directly in Dest.
    RunAndWait(NewUnpacking({a}, Dest + "/note.txt", false), end);
    EXPECT_FALSE(end.OnError);
    EXPECT_TRUE(QFileInfo(Dest + "/sub/deeper/c.txt").isFile());
    EXPECT_TRUE(QFileInfo(Dest + "/note.txt").isFile());
}

TEST_F(TrdMultiArcTest, EveryArchiveOpensWithThePasswordOfTheRun)
{
    const QString a = Copy(QStringLiteral("zip-aes"), QStringLiteral("a.zip"));
    const QString b = Copy(QStringLiteral("7z-hdrenc"), QStringLiteral("b.7z"));
    TMultiScript script; // a password question would fail the test
    TMultiEnd end;
    TTrdMultiArc *t = NewUnpacking({a, b}, Dest, true);
    // Has to be set before the start. It is given once for the run, and both the zip and the 7z
    // with its encrypted header must open with it.
    t->SetPassword(TArchiveCorpus::Password());
    RunAndWait(t, end);
    EXPECT_FALSE(end.OnError) << end.Log.toStdString();
    EXPECT_EQ(testsupport::DiffTrees(Reference("zip-aes"), Dest + "/a"), QByteArray());
    EXPECT_EQ(testsupport::DiffTrees(Reference("7z-hdrenc"), Dest + "/b"), QByteArray());
}

// A failing archive is logged, the run goes on with the next one and ends
// on error: an archive that cannot be opened silently, a damaged one with
// the extraction's own error question, whose OK goes on.
TEST_F(TrdMultiArcTest, FailingArchiveIsLoggedAndTheRestExtracted)
{
    struct TCase
    {
        QString kind, name;
        QList<TDlgMessModalResult> answers;
    } cases[] = {
        {"7z-truncated", "bad.7z", {}},
        {"zip-damaged", "bad.zip", {dmmrOK}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // Clears the previous round. Without it the good archive would go to "good[1]", and Copy
        // would fail because QFile::copy does not overwrite good.zip. The worker makes the missing
        // Dest again along with the archive's folder.
        QDir(Dest).removeRecursively();
        QFile::remove(Tmp.path() + "/good.zip");
        const QString bad = Copy(c.kind, c.name);
        const QString good = Copy(QStringLiteral("zip"), QStringLiteral("good.zip"));
        TMultiScript script;
        script.Answers = c.answers;
        TMultiEnd end;
        RunAndWait(NewUnpacking({bad, good}, Dest, true), end);
        EXPECT_TRUE(end.OnError);
        EXPECT_TRUE(end.Done);
        // The damaged zip must have used its OK, while the truncated 7z had none to give and would
        // have failed on any question.
        EXPECT_TRUE(script.Answers.isEmpty());
        EXPECT_TRUE(end.Log.contains(bad)) << end.Log.toStdString();
        EXPECT_EQ(end.Problems, QStringList{bad});
        EXPECT_EQ(testsupport::DiffTrees(Reference("zip"), Dest + "/good"), QByteArray());
        QFile::remove(bad);
    }
}

TEST_F(TrdMultiArcTest, CancelOnTheErrorQuestionEndsTheRun)
{
    const QString bad = Copy(QStringLiteral("zip-damaged"), QStringLiteral("bad.zip"));
    const QString good = Copy(QStringLiteral("zip"), QStringLiteral("good.zip"));
    TMultiScript script;
    // The same damaged archive as in the test before, answered with Cancel instead of OK. The run
    // still ends properly, but the folder for the good archive is never made.
    script.Answers = {dmmrCancel};
    TMultiEnd end;
    RunAndWait(NewUnpacking({bad, good}, Dest, true), end);
    EXPECT_TRUE(end.OnError);
    EXPECT_TRUE(end.Done);
    EXPECT_FALSE(QFileInfo::exists(Dest + "/good"));
}

// The user cancels while the first archive is being extracted, in one of
// its questions or with the window's button: the second archive is never
// started (it would ask about the same existing file again).
TEST_F(TrdMultiArcTest, CancelEndsTheRunAfterTheCurrentArchive)
{
    const QString a = Copy(QStringLiteral("zip"), QStringLiteral("a.zip"));
    const QString b = Copy(QStringLiteral("7z"), QStringLiteral("b.7z"));
    for (const bool byButton : {false, true}) {
        SCOPED_TRACE(byButton);
        // Written anew for each round, because the file is what makes the first archive ask. In
        // the button round the answer Yes allows it to be replaced.
        ASSERT_TRUE(testsupport::WriteFile(Dest + "/a.txt", "mine"));
        TMultiScript script;
        TTrdMultiArc *t = NewUnpacking({a, b}, Dest, false);
        if (byButton) {
            // Two answers are given though one question is expected. If the second archive were
            // started, its question would be answered and show up as a Seen count of 2.
            script.Answers = {dmmrYes, dmmrYes};
            script.OnQuestion = [t] {
                // As the window does once the user confirmed the cancel.
                t->ProgressWindow()->SetCancel(true);
                emit t->ProgressWindow()->btnCancel->clicked();
            };
        } else {
            script.Answers = {dmmrCancel, dmmrCancel};
        }
        TMultiEnd end;
        RunAndWait(t, end);
        EXPECT_TRUE(end.Done);
        EXPECT_TRUE(end.OnError);
        EXPECT_EQ(script.Seen.size(), 1);
        // The archive that was being extracted when the user cancelled is not counted among the
        // problem items.
        EXPECT_TRUE(end.Problems.isEmpty());
    }
}

TEST_F(TrdMultiArcTest, CancelledBeforeTheStartRunsNothingAndStillEnds)
{
    const QString a = Copy(QStringLiteral("zip"), QStringLiteral("a.zip"));
    TTrdMultiArc *t = NewUnpacking({a}, Dest, true);
    // Cancels before the thread runs. The worker must still signal its end once it is started, or
    // RunAndWait would wait out its time limit and fail.
    t->TerminateThread();
    TMultiEnd end;
    RunAndWait(t, end);
    EXPECT_TRUE(end.Done);
    EXPECT_TRUE(QDir(Dest).isEmpty());
}

TEST_F(TrdMultiArcTest, PackerPluginCreationIsRefused)
{
    const QString src = gCorpus->SourceTree();
    TMultiScript script;
    script.Answers = {dmmrOK};
    // Built by hand because NewUnpacking prepares extractions only. The sources are the corpus's
    // own tree, which an insertion only has to read, and the refusal must leave Dest empty.
    auto *t = new TTrdMultiArc();
    t->ProgressWindow()->EndPauseMs = 0;
    t->ShowDesktopAlert = false;
    t->Operation = opInsert;
    t->FCompressionInfos.OriginalItems = {src + "/a.txt", src + "/sub"};
    t->FCompressionInfos.DestMask = Dest + "/*.zip";
    t->FCompressionInfos.ArcType = nwtARCWCX;
    TMultiEnd end;
    RunAndWait(t, end);
    EXPECT_TRUE(end.OnError);
    EXPECT_TRUE(end.Done);
    EXPECT_EQ(script.Seen, QStringList{"Plugin defined in Trovelander's settings is not supported"});
    EXPECT_TRUE(QDir(Dest).isEmpty());
}

// A packer plug-in's archive and a 7-Zip one in the same run, each through
// its own kind of handler.
TEST_F(TrdMultiArcTest, PluginAndBuiltInArchivesInOneRun)
{
    const QString fake = Tmp.path() + "/p.fake";
    ASSERT_TRUE(testsupport::WriteFile(fake, "FAKEWCX\nhello.txt|5|32|0|\ndir/deep.txt|8|32|0|\n"));
    const QString b = Copy(QStringLiteral("7z"), QStringLiteral("b.7z"));
    TMultiScript script;
    TTrdMultiArc *t = NewUnpacking({}, Dest, true);
    // NewUnpacking marks every archive as built-in, so it gets an empty list here and the mixed
    // one is assigned afterwards. Only the plug-in's entry names a library.
    t->ArcsToUnPack = {{fake, QStringLiteral(TROVE_FAKE_WCX), nwtARCWCX}, {b, QString(), nwtARCTLX}};
    TMultiEnd end;
    RunAndWait(t, end);
    EXPECT_FALSE(end.OnError) << end.Log.toStdString();
    EXPECT_TRUE(QFileInfo(Dest + "/p/hello.txt").isFile());
    EXPECT_TRUE(QFileInfo(Dest + "/p/dir/deep.txt").isFile());
    EXPECT_EQ(testsupport::DiffTrees(Reference("7z"), Dest + "/b"), QByteArray());

    // The run gave the plug-in back. While another extraction holds it, the
    // plug-in's archive is skipped and named; the rest is still extracted.
    ASSERT_TRUE(TArcWCXNonWinFS::ClaimPluginForRun(QStringLiteral(TROVE_FAKE_WCX)));
    // Frees the names "p" and "b" again; otherwise the 7z would be extracted to "b[1]" and the
    // check for a missing "p" would find the first run's folder.
    QDir(Dest).removeRecursively();
    TTrdMultiArc *busy = NewUnpacking({}, Dest, true);
    busy->ArcsToUnPack = {{fake, QStringLiteral(TROVE_FAKE_WCX), nwtARCWCX}, {b, QString(), nwtARCTLX}};
    TMultiEnd busyEnd;
    RunAndWait(busy, busyEnd);
    // The claim belongs to the test, so a run that was turned away must not release it. It is
    // given back right after this check, before the results are compared.
    EXPECT_TRUE(TArcWCXNonWinFS::PluginIsBusy(QStringLiteral(TROVE_FAKE_WCX)));
    TArcWCXNonWinFS::ReleasePluginForRun(QStringLiteral(TROVE_FAKE_WCX));
    EXPECT_TRUE(busyEnd.OnError);
    EXPECT_EQ(busyEnd.Problems, QStringList{fake});
    EXPECT_TRUE(busyEnd.Log.contains(TLText("TLArcErrPluginBusy"))) << busyEnd.Log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dest + "/p"));
    EXPECT_EQ(testsupport::DiffTrees(Reference("7z"), Dest + "/b"), QByteArray());
}
