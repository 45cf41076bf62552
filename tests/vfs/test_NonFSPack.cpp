// Unpacking several archives and packing items into new archives from a
// panel: the controller's commands reach the archive model, which fills
// the (scripted) dialogs and runs the real multi-archive worker on real
// archives.
#include "ArchiveCorpus.h"
#include "ArchiveModelFixture.h"

#include "vfs/uArcSevenZipNonWinFS.h"
#include "vfs/uCompressionInfo.h"

#include <QPlainTextEdit>

using namespace archivemodeltest;
using testsupport::TArchiveCorpus;

namespace {

// Made once for the whole suite and deleted after its last test, so archives and reference trees
// are shared between tests. Tests must treat them as read-only: Copy gives each test its own file
// to work on, and Reference hands out a tree that is only compared against.
TArchiveCorpus *gPackCorpus = nullptr;

// Answers the model's and the worker's questions; records text and memo.
class TPackScript
{
public:
    // Consumed from the front, one answer per confirm dialog. A test may refill it while the
    // script lives, as UnpackingFollowsTheExtractDialog does before its second stage. Running out
    // fails the test.
    QList<TDlgMessModalResult> Answers;
    // Seen and Memos grow together, one entry each per confirm dialog, before the answer is looked
    // up. An unscripted question is therefore recorded too, and equal indexes belong to the same
    // dialog.
    QStringList Seen;
    QStringList Memos;

    TPackScript()
    {
        // The player is a static setting, so it outlives this object until the destructor empties
        // it again. Two scripts alive at once would undo each other's setting; the loop in the
        // mixed-list test makes a new script per round for that reason as well as for fresh lists.
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        // A modal dialog blocks the test inside its own event loop, and the timer still fires
        // there. That makes polling the way to answer a question while the command that asked it
        // has not returned yet.
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }
    ~TPackScript()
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
        // The mark keeps one dialog from using up two answers, should another tick find it still
        // visible and active after it was answered.
        modal->setProperty("scripted", true);
        auto *confirm = qobject_cast<TfrmConfirmDialog *>(modal);
        if (!confirm) {
            // A dialog of another kind has no scripted answer. It is rejected after the failure is
            // noted, so that the test goes on to its end instead of hanging in the dialog's loop.
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            return;
        }
        Seen << confirm->lblText->text();
        Memos << confirm->MemLog->toPlainText();
        if (Answers.isEmpty()) {
            ADD_FAILURE() << "unscripted question: " << confirm->lblText->text().toStdString();
            confirm->done(dmmrCancel);
            return;
        }
        confirm->done(Answers.takeFirst());
    }
    QTimer FTimer;
};

// Item-ID lists freed with the holder.
struct TPidls
{
    // Owned by this holder. The commands get it by const reference, so the holder has to outlive
    // the Unpack or Pack call, and the same list can serve several calls in a row.
    TIDListArray List;
    ~TPidls() { ILFreeArray(List); }
    void Add(const QString &path)
    {
        PItemIDList p = GetPIDLFromPath(path);
        // A fatal assertion leaves only Add, not the test that called it. A failed path is
        // reported and left out of the list, so a null entry never gets in.
        ASSERT_NE(p, nullptr) << path.toStdString();
        List.push_back(p);
    }
};

class NonFSPackTest : public ArchiveModelTest
{
protected:
    static void SetUpTestSuite() { gPackCorpus = new TArchiveCorpus(); }
    static void TearDownTestSuite()
    {
        delete gPackCorpus;
        gPackCorpus = nullptr;
    }
    // The base SetUp comes first because Dest is built from Root. The settings record and the
    // three hooks are in place before MakeController, so the controller and its model never meet
    // the real dialogs.
    void SetUp() override
    {
        ArchiveModelTest::SetUp();
        ASSERT_TRUE(gPackCorpus && gPackCorpus->IsValid());
        TrovelanderSetting::arrNonWinFSIniRec = {BuiltIn(QStringLiteral("7z;zip;tar;gz"))};
        TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
            return piType == 2 ? std::make_unique<TArcSevenZipNonWinFS>() : nullptr;
        });
        // Stands in for the extract dialog. What the model offered is recorded before the answer
        // is considered, so a cancelled dialog is recorded too. A null DialogDestination leaves
        // the offered folder alone, while an empty or blank one is written back as if the user had
        // cleared the field.
        TNonFSArchiveFolderList::SetExtractDialogRunner([this](TNonFSExtractChoice &c) {
            ExtractShownWith << c.Destination;
            ExtractBaseFolders << c.BaseFolder;
            if (!DialogAnswer)
                return false;
            if (!DialogDestination.isNull())
                c.Destination = DialogDestination;
            c.OneFolderPerArchive = FolderEach;
            return true;
        });
        TNonFSArchiveFolderList::SetCreateDialogRunner(
            [this](TNonFSArchiveFolderList::TNonFSCreateChoice &c, TCompressionInfo &info) {
                CreateShownWith.push_back(c);
                if (!DialogAnswer)
                    return false;
                // The whole order replaces what the model put into info, so a test has to set each
                // field of Order that it relies on, the mask included.
                info = Order;
                if (!DialogDestination.isNull())
                    c.Destination = DialogDestination;
                return true;
            });
        Dest = Root + QStringLiteral("/dest");
        ASSERT_TRUE(QDir().mkpath(Dest));
        MakeController();
    }
    void TearDown() override
    {
        // The static hook holds a lambda that captures this fixture, so it is emptied before the
        // fixture is destroyed.
        TNonFSArchiveFolderList::SetCreateDialogRunner({});
        ArchiveModelTest::TearDown();
    }

    QString Copy(const QString &kind, const QString &as)
    {
        const QString src = gPackCorpus->Make(kind);
        EXPECT_FALSE(src.isEmpty());
        const QString dst = Root + u'/' + as;
        // QFile::copy does not overwrite, so a name already present under Root fails the test
        // here.
        EXPECT_TRUE(QFile::copy(src, dst));
        return dst;
    }
    QString Reference(const QString &kind)
    {
        const QString dir = gPackCorpus->NewFolder(QStringLiteral("ref-") + kind);
        // A folder with content was extracted by an earlier call and is reused; only an empty one
        // is filled with the 7z command.
        if (!QDir(dir).isEmpty())
            return dir;
        EXPECT_TRUE(testsupport::ExtractWith7z(gPackCorpus->Make(kind), dir));
        return dir;
    }

    // The target's item-ID list is made and freed here, the items stay the caller's. Tests look at
    // the disk right after the return, so they count on the command having finished its work by
    // then. Pack follows the same pattern.
    bool Unpack(const TIDListArray &items, const QString &target)
    {
        PItemIDList t = GetPIDLFromPath(target);
        const bool ok = Ctl->UnArchiveSelected(t, items, false, false);
        ILFree(t);
        return ok;
    }
    bool Pack(const TIDListArray &items, const QString &target)
    {
        PItemIDList t = GetPIDLFromPath(target);
        const bool ok = Ctl->DoArchiveSelected(t, items, false, false);
        ILFree(t);
        return ok;
    }

    QString Dest;
    bool FolderEach = true;
    QStringList ExtractShownWith;
    QStringList ExtractBaseFolders;
    std::vector<TNonFSArchiveFolderList::TNonFSCreateChoice> CreateShownWith;
    TCompressionInfo Order;
};

} // namespace

// One archive, a folder, a text file and a file gone since it was selected:
// the three are listed, and the archive is unpacked only on OK.
TEST_F(NonFSPackTest, MixedListIsListedAndTheArchiveUnpackedOnOK)
{
    const QString arc = Copy(QStringLiteral("zip"), QStringLiteral("a.zip"));
    ASSERT_TRUE(QDir().mkpath(Root + "/somedir"));
    ASSERT_TRUE(testsupport::WriteFile(Root + "/notes.txt", "just text"));
    ASSERT_TRUE(testsupport::WriteFile(Root + "/gone.zip", "x"));
    TPidls items;
    for (const char *n : {"a.zip", "somedir", "notes.txt", "gone.zip"})
        items.Add(Root + u'/' + QLatin1String(n));
    // Removed only after its item-ID list was made, which gives a selected item whose file has
    // vanished.
    ASSERT_TRUE(QFile::remove(Root + "/gone.zip"));
    const QString expectedMemo = QStringLiteral("somedir -- The item is not an archive, it's a folder\n"
                                                "notes.txt -- The file is not a known archive format\n"
                                                "gone.zip -- File or folder not found\n");

    // Cancel has to come first: it must leave Dest empty, and the OK round then unpacks into a
    // folder named exactly "a". In the other order the emptiness check would find the files of the
    // OK round.
    for (const TDlgMessModalResult answer : {dmmrCancel, dmmrOK}) {
        SCOPED_TRACE(int(answer));
        TPackScript script;
        script.Answers = {answer};
        const bool ok = Unpack(items.List, Dest);
        EXPECT_EQ(script.Seen, QStringList{"Some items failed. Do you want to continue anyway?"});
        ASSERT_EQ(script.Memos.size(), 1);
        EXPECT_EQ(script.Memos.first(), expectedMemo);
        EXPECT_EQ(ok, answer == dmmrOK);
        if (answer == dmmrCancel)
            EXPECT_TRUE(QDir(Dest).isEmpty());
        else
            EXPECT_EQ(testsupport::DiffTrees(Reference("zip"), Dest + "/a"), QByteArray());
    }
    // Two entries mean that the extract dialog was shown in the cancelled round as well.
    EXPECT_EQ(ExtractShownWith, (QStringList{Dest, Dest}));
    EXPECT_EQ(Dlg.Calls().size(), 0);
}

TEST_F(NonFSPackTest, UnpackingFollowsTheExtractDialog)
{
    const QString a = Copy(QStringLiteral("zip"), QStringLiteral("a.zip"));
    const QString b = Copy(QStringLiteral("tar"), QStringLiteral("b.tar"));
    TPidls items;
    items.Add(a);
    items.Add(b);
    TPackScript script;

    // Cancelled: nothing happens.
    DialogAnswer = false;
    EXPECT_FALSE(Unpack(items.List, Dest));
    EXPECT_TRUE(QDir(Dest).isEmpty());
    // A relative destination would be typed from the archives' folder.
    EXPECT_EQ(ExtractBaseFolders, QStringList{Root});

    // Another destination, everything in it without a folder per archive:
    // what the second archive brings again is asked about.
    script.Answers = {dmmrYesToAll};
    // Both archives now go into one folder. The single YesToAll has to cover every clash of the
    // run, since a second question would find no answer. The result equals the zip's tree, so the
    // tar adds nothing beyond it.
    DialogAnswer = true;
    FolderEach = false;
    DialogDestination = Root + "/chosen";
    EXPECT_TRUE(Unpack(items.List, Dest));
    EXPECT_EQ(testsupport::DiffTrees(Reference("zip"), Root + "/chosen"), QByteArray());
    EXPECT_TRUE(QDir(Dest).isEmpty());

    // An emptied destination means the folder the command was given for.
    DialogDestination = QStringLiteral("  ");
    FolderEach = true;
    EXPECT_TRUE(Unpack(items.List, Dest));
    EXPECT_EQ(testsupport::DiffTrees(Reference("zip"), Dest + "/a"), QByteArray());
    EXPECT_EQ(testsupport::DiffTrees(Reference("tar"), Dest + "/b"), QByteArray());
    // Counted over all three stages: only the shared folder led to a question, the cancelled stage
    // and the one with separate folders asked nothing.
    EXPECT_EQ(script.Seen.size(), 1);
    EXPECT_TRUE(script.Answers.isEmpty());
}

TEST_F(NonFSPackTest, CreateDialogIsFilledFromTheItems)
{
    const QString src = Root + "/project";
    ASSERT_TRUE(QDir().mkpath(src + "/docs"));
    ASSERT_TRUE(testsupport::WriteFile(src + "/readme.md", "r"));
    // Refusing the dialog makes both Pack calls return false and write nothing, yet the runner has
    // already stored what it was shown.
    DialogAnswer = false;

    TPidls two;
    two.Add(src + "/readme.md");
    two.Add(src + "/docs");
    EXPECT_FALSE(Pack(two.List, Dest));
    TPidls one;
    one.Add(src + "/readme.md");
    EXPECT_FALSE(Pack(one.List, Dest));

    ASSERT_EQ(CreateShownWith.size(), 2u);
    const auto &m = CreateShownWith[0];
    EXPECT_EQ(m.Destination, Dest + "/");
    // A relative destination would be typed from the items' folder.
    EXPECT_EQ(m.BaseFolder, src);
    EXPECT_EQ(m.GroupedNameBody, QStringLiteral("project"));
    EXPECT_EQ(m.DstFilenameMask, QStringLiteral("project.*"));
    EXPECT_EQ(m.Filter, QStringLiteral("*.*"));
    EXPECT_TRUE(m.EnableOneArcByItem);
    EXPECT_TRUE(m.ForMultipleItems);
    EXPECT_TRUE(m.ForAtLeastOneFolder);
    const auto &s = CreateShownWith[1];
    // A single item gives its own full name, "readme.md", where two items took the name of their
    // parent folder, "project.*".
    EXPECT_EQ(s.DstFilenameMask, QStringLiteral("readme.md"));
    EXPECT_FALSE(s.EnableOneArcByItem);
    EXPECT_FALSE(s.ForMultipleItems);
    EXPECT_FALSE(s.ForAtLeastOneFolder);
    EXPECT_TRUE(QDir(Dest).isEmpty());
}

TEST_F(NonFSPackTest, PackerPluginOrderIsRefusedByTheWorker)
{
    const QString src = Root + "/project";
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(testsupport::WriteFile(src + "/readme.md", "r"));
    Order.ArcType = nwtARCWCX;
    Order.DestMask = Dest + "/*.zip";
    TPidls items;
    items.Add(src + "/readme.md");
    TPackScript script;
    // The OK only acknowledges the message; the command still returns false.
    script.Answers = {dmmrOK};
    EXPECT_FALSE(Pack(items.List, Dest));
    EXPECT_EQ(script.Seen, QStringList{"Plugin defined in Trovelander's settings is not supported"});
    EXPECT_TRUE(QDir(Dest).isEmpty());
}

// Two folders, one archive per item: each archive is named by the mask
// after its folder and holds that folder's files, as the 7z command lists
// them.
TEST_F(NonFSPackTest, PackingTwoFoldersMakesOneArchivePerItemNamedByTheMask)
{
    const QString src = Root + "/project";
    ASSERT_TRUE(QDir().mkpath(src + "/docs"));
    ASSERT_TRUE(QDir().mkpath(src + "/pics/deep"));
    ASSERT_TRUE(testsupport::WriteFile(src + "/docs/a.txt", "alpha"));
    ASSERT_TRUE(testsupport::WriteFile(src + "/pics/deep/p.png", "png"));
    Order.ArcFormat = at7z;
    Order.ArcType = nwtARCTLX;
    Order.OneArcByItem = true;
    // The star stands for the item's name: "docs" gives docs.7z and "pics" gives pics.7z.
    Order.DestMask = Dest + "/*.7z";
    TPidls items;
    items.Add(src + "/docs");
    items.Add(src + "/pics");
    TPackScript script;
    EXPECT_TRUE(Pack(items.List, Dest));
    EXPECT_TRUE(script.Seen.isEmpty());
    // Hidden entries are listed too, so a leftover work file beside the two archives would fail
    // the comparison.
    EXPECT_EQ(QDir(Dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"docs.7z", "pics.7z"}));
    auto paths = [](const QString &arc) {
        QStringList p;
        for (const testsupport::TSltEntry &e : testsupport::ListWith7z(arc))
            p << e.Path;
        p.sort();
        return p;
    };
    // Every folder has an entry of its own, with its time.
    EXPECT_EQ(paths(Dest + "/docs.7z"), (QStringList{"docs", "docs/a.txt"}));
    EXPECT_EQ(paths(Dest + "/pics.7z"), (QStringList{"pics", "pics/deep", "pics/deep/p.png"}));
}

// With the dialog's destination emptied the order holds a bare name: the
// archive goes to the folder the command was given for.
TEST_F(NonFSPackTest, EmptiedCreateDestinationMeansTheTargetFolder)
{
    const QString src = Root + "/project";
    ASSERT_TRUE(QDir().mkpath(src));
    ASSERT_TRUE(testsupport::WriteFile(src + "/a.txt", "alpha"));
    ASSERT_TRUE(testsupport::WriteFile(src + "/b.txt", "beta"));
    Order.ArcFormat = atZip;
    Order.ArcType = nwtARCTLX;
    Order.DestMask = QStringLiteral("bundle.zip");
    DialogDestination = QStringLiteral(""); // emptied, not untouched
    TPidls items;
    items.Add(src + "/a.txt");
    items.Add(src + "/b.txt");
    TPackScript script;
    EXPECT_TRUE(Pack(items.List, Dest));
    QStringList names;
    for (const testsupport::TSltEntry &e : testsupport::ListWith7z(Dest + "/bundle.zip"))
        names << e.Path;
    // Compared without sorting, so the entries must also be listed in this order.
    EXPECT_EQ(names, (QStringList{"a.txt", "b.txt"}));
}
