// The routes of an operation between two panes, driven with recording panes
// (the archive and FTP panes do not exist yet) over a real temporary folder.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "app/Frame2OperationManager.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <unistd.h>

namespace {

using namespace Frame2OperationManager;
using testsupport::TMessageApiDouble;

// A pane that records every call as one line and answers from its fields.
class TFakePane : public TOperationPane
{
public:
    // Each pane shows a real folder named after it under PanesRoot, so a
    // step's target reads as the pane whose folder it is, or "work".
    TFakePane(QString name, bool fs, QStringList &log) : Name(std::move(name)), FS(fs), Log(log)
    {
        // PanesRoot must be set before a pane is built, as SetUp does; with an empty root, pane
        // "C" would be given the folder "/C". The folder is created first, so that the PIDL taken
        // from it stands for a folder that exists.
        const QString folder = PanesRoot() + u'/' + Name;
        QDir().mkpath(folder);
        Folder = GetPIDLFromPath(folder);
    }
    // The pane owns Folder and releases it here. That is why copying is deleted below: two panes
    // holding the same pointer would free it twice.
    ~TFakePane() override { PIDLFreeAndNil(Folder); }
    TFakePane(const TFakePane &) = delete;
    TFakePane &operator=(const TFakePane &) = delete;

    // Returns a reference to one static string, so SetUp can assign a new root for the test and
    // Target can compare paths against the same value.
    static QString &PanesRoot()
    {
        static QString root;
        return root;
    }

    QString Name;
    bool FS;
    // Both panes of a test, and the Env callbacks, write to the same list, so a comparison with
    // the expected lines checks the order across panes and not just within one. The list belongs
    // to the fixture and has to outlive the pane.
    QStringList &Log;
    bool Hidden = false;
    bool Result = true;       // what every operation answers
    bool CanCreate = true;    // CanCreateDir
    bool Renamable = false;   // IsItemRenamable
    uint32_t Files = 0;       // GetNbrOfFiles
    QStringList Selection;    // CaptureItemsForOperation
    QStringList ReportedDone; // ExtractItems: what it says it extracted (default: all)
    // Runs when the pane is asked to put something into a folder (work folder).
    std::function<void(const QString &folder)> OnFill;
    // Per step, in order, before Result and OnFill apply.
    QList<bool> Results;
    // An entry is used up only by a step whose target is a work folder, whereas Results gives up
    // one entry at any step that reaches its return. The two lists can therefore advance at
    // different rates: a step into pane "R" takes a result but no fill.
    QList<std::function<void(const QString &folder)>> Fills;
    // Makes each call that goes through Step raise after it has been logged and has filled its
    // folder, so the route is left with a work folder that already has content.
    bool Throw = false;
    // Set by Target to the last path it saw outside PanesRoot. It keeps the full path, which the
    // log hides behind the word "work".
    QString SeenWorkFolder;
    PItemIDList Folder = nullptr;

    bool IsWindowsFS() const override { return FS; }
    QString FPath() const override { return QStringLiteral("/pane/") + Name; }
    PCItemIDList GetPIDL() const override { return Folder; }
    bool FShowSystemAndHidden() const override { return Hidden; }
    void RefreshListIfChangeInFolder() override { Log << Name + QStringLiteral(".Refresh"); }

    // Turns a target into a stable word for the log. PanesRoot/R gives "R", a null target gives
    // "none", and a path elsewhere, such as Tmp2 in the temporary folder, gives "work" and is
    // remembered. The slash added to the prefix keeps a sibling folder whose name merely begins
    // like the root from matching.
    QString Target(PCItemIDList target)
    {
        if (!target)
            return QStringLiteral("none");
        const QString path = GetPathNameFromAbsoluteID(target);
        if (path.startsWith(PanesRoot() + u'/'))
            return QFileInfo(path).fileName();
        SeenWorkFolder = path;
        return QStringLiteral("work");
    }
    // The common path of the logged operations, and its order matters. The line is logged first,
    // so a fill can tell from Log.size() which step it serves. The fill runs before the throw and
    // before the answer, so a failing step can still leave files behind. Operations that aim at a
    // pane pass a null target, which skips the fill.
    bool Step(const QString &line, PCItemIDList target)
    {
        Log << line;
        if (target && Target(target) == QLatin1String("work")) {
            // Once Fills is used up, OnFill serves the remaining steps. Either may be an empty
            // function, and calling an empty std::function would throw, hence the test before the
            // call.
            const auto fill = Fills.isEmpty() ? OnFill : Fills.takeFirst();
            if (fill)
                fill(GetPathNameFromAbsoluteID(target));
        }
        if (Throw)
            throw std::runtime_error("step failed");
        // A scripted answer is consumed here, after the throw, so a raising step takes none. With
        // Results {true, false} the first step succeeds, the second fails, and later ones fall
        // back to Result.
        return Results.isEmpty() ? Result : Results.takeFirst();
    }
    // Gives "bg" or "fg", followed by "+serie" when the flag is set: bg=false with serie=true
    // reads "fg+serie".
    static QString Flags(bool bg, bool serie)
    {
        return QStringLiteral("%1%2").arg(bg ? "bg" : "fg", serie ? "+serie" : "");
    }

    // The cast is valid because these tests hand only TFakePane objects to the routes. The pane is
    // logged by its Name and no folder is filled.
    bool QueryFileOpFromOuterFrame(TOperationPane *target, TOperationBetweenFrames op, bool bg, bool serie,
                                   bool parent) override
    {
        // The chained arg calls replace the lowest remaining markers, so they must stay in the
        // order of the placeholders: names, number, flags. The operation is logged as its integer,
        // which is why the expected lines show 1 for opCopy, 2 for opMoveRename and 5 for opLink.
        return Step(QStringLiteral("%1.Op(%2,%3,%4%5)")
                        .arg(Name, static_cast<TFakePane *>(target)->Name)
                        .arg(int(op))
                        .arg(Flags(bg, serie), parent ? ",parent" : ""),
                    nullptr);
    }
    bool QueryFileOpFromOuterFrame(PCItemIDList target, TOperationBetweenFrames op, bool bg, bool serie,
                                   bool parent) override
    {
        const QString t = Target(target);
        return Step(QStringLiteral("%1.Op(%2,%3,%4%5)")
                        .arg(Name, t)
                        .arg(int(op))
                        .arg(Flags(bg, serie), parent ? ",parent" : ""),
                    target);
    }
    bool DoArchiveSelected(PCItemIDList target, bool bg, bool serie, bool parent) override
    {
        const QString t = Target(target);
        return Step(QStringLiteral("%1.Arc(%2,%3%4)").arg(Name, t, Flags(bg, serie), parent ? ",parent" : ""), target);
    }
    bool DoArchiveSelected(PCItemIDList target, const QStringList &items, bool bg, bool serie) override
    {
        // The items arrive as paths but are logged through Names by file name only, joined with a
        // bar, so an expected line such as "C.ArcList(R,sub|a.txt,fg)" does not depend on the
        // temporary path. The order is kept as received, which lets the tests check it.
        const QString t = Target(target);
        return Step(QStringLiteral("%1.ArcList(%2,%3,%4)").arg(Name, t, Names(items), Flags(bg, serie)), target);
    }
    bool UnArchiveSelected(PCItemIDList target, bool bg, bool serie) override
    {
        const QString t = Target(target);
        return Step(QStringLiteral("%1.Unarc(%2,%3)").arg(Name, t, Flags(bg, serie)), target);
    }
    bool UnArchiveSelected(PCItemIDList target, const QStringList &items, bool bg, bool serie) override
    {
        const QString t = Target(target);
        return Step(QStringLiteral("%1.UnarcList(%2,%3,%4)").arg(Name, t, Names(items), Flags(bg, serie)), target);
    }
    bool CanCreateDir() override { return CanCreate; }
    bool IsItemRenamable() override { return Renamable; }
    uint32_t GetNbrOfFiles() override { return Files; }
    QStringList CaptureItemsForOperation() override
    {
        // Logged directly and not through Step, so a capture uses up no entry of Results and does
        // not raise when Throw is set.
        Log << Name + QStringLiteral(".Capture");
        return Selection;
    }
    bool ExtractItems(TOperationPane *target, const QStringList &items, bool bg, QStringList &extracted) override
    {
        // The condition groups as "nothing reported and Result true": then all items count as
        // extracted. With Result false and ReportedDone empty the list comes out empty. A
        // non-empty ReportedDone is handed back as it is. This reads Result and not Results, so a
        // scripted failure would not change the list.
        extracted = ReportedDone.isEmpty() && Result ? items : ReportedDone;
        return Step(QStringLiteral("%1.Extract(%2,%3,%4)")
                        .arg(Name, static_cast<TFakePane *>(target)->Name, items.join(u'|'), Flags(bg, false)),
                    nullptr);
    }
    bool DeleteItems(const QStringList &items, bool bg) override
    {
        return Step(QStringLiteral("%1.Delete(%2,%3)").arg(Name, items.join(u'|'), Flags(bg, false)), nullptr);
    }

    static QString Names(const QStringList &paths)
    {
        QStringList names;
        for (const QString &p : paths)
            names << QFileInfo(p).fileName();
        return names.join(u'|');
    }
};

// Gives each test its own temporary root, log, route callbacks and message double. The panes and
// the program's temporary folder both live under FTmp, so what a route leaves behind can be listed
// without touching the user's real temporary folder.
class RouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FSavedTmp = qgetenv("TMPDIR");
        // TMPDIR has to be changed before GetTLTempFolder is called, because the path it returns
        // is expected to lie under FTmp. The assertions below stop the test if it does not, since
        // TmpEntries would then look at a folder shared with other programs.
        qputenv("TMPDIR", FTmp.path().toUtf8());
        TLTmp = GetTLTempFolder();
        ASSERT_FALSE(TLTmp.isEmpty());
        ASSERT_TRUE(TLTmp.startsWith(FTmp.path())) << qPrintable(TLTmp);
        TFakePane::PanesRoot() = FTmp.path() + QStringLiteral("/panes");
        // The sound and the focus change become log lines too, so the tests can check whether they
        // happen and that "Focus" comes after the steps.
        Env.Beep = [this] { Log << QStringLiteral("Beep"); };
        Env.FocusMainWindow = [this] { Log << QStringLiteral("Focus"); };
    }
    // Also undoes the change of a test that sets TMPDIR itself, and runs even when an assertion
    // ended the test early.
    void TearDown() override { qputenv("TMPDIR", FSavedTmp); }

    // Entries of the program's temporary folder.
    QStringList TmpEntries() const
    {
        // Hidden and System are included so that a leftover dot file or a dangling link shows up
        // as well; without them a partly cleaned folder could pass for an empty one.
        return QDir(TLTmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Fills a work folder as an extraction would: a folder, a file, a dot file.
    static void Extracted(const QString &folder)
    {
        // Three entries with different roles: "sub" shows that folders are handed on before files,
        // and ".hidden" shows the filtering. With hidden items not shown, the routes pass on
        // "sub|a.txt".
        QDir().mkpath(folder + QStringLiteral("/sub"));
        testsupport::WriteFile(folder + QStringLiteral("/a.txt"), "a");
        testsupport::WriteFile(folder + QStringLiteral("/.hidden"), "h");
    }

    QTemporaryDir FTmp;
    QByteArray FSavedTmp;
    QString TLTmp;
    QStringList Log;
    TOperationRouteEnv Env;
    TMessageApiDouble Dlg;
};

// Runs Dispatch over a table and compares the whole log. "Focus" is expected as soon as one of the
// panes is not a folder, even when the operation only beeps. Between two folders it is absent, and
// operations without a route leave the log empty.
TEST_F(RouterTest, TheRouteFollowsWhatEachPaneShowsAndOnlyVirtualRoutesTakeTheFocus)
{
    struct
    {
        bool CallerFS, ReceiverFS;
        TOperationBetweenFrames Kind;
        QStringList Expected;
    } const cases[] = {
        // Between folders: the caller's own request, in the background, not a series.
        {true, true, opCopy, {"C.Op(R,1,bg)"}},
        {true, true, opMoveRename, {"C.Op(R,2,bg)"}},
        {true, true, opLink, {"C.Op(R,5,bg)"}},
        {true, true, opArchive, {"C.Arc(R,bg)"}},
        {true, true, opUnarchive, {"C.Unarc(R,bg)"}},
        // Nothing at all, not even a sound.
        {true, true, opRecycle, {}},
        {true, true, opKill, {}},
        {true, true, opNone, {}},
        // Into an archive: Yes asked first; a move is a copy in the foreground.
        {true, false, opCopy, {"C.Op(R,1,bg)", "Focus"}},
        {true, false, opMoveRename, {"C.Op(R,2,fg+serie)", "Focus"}},
        {true, false, opLink, {"Beep", "Focus"}},
        {true, false, opKill, {"Beep", "Focus"}},
        // Out of an archive: a copy extracts directly.
        {false, true, opCopy, {"C.Op(R,1,bg)", "Focus"}},
        {false, true, opLink, {"Beep", "Focus"}},
        {false, false, opLink, {"Beep", "Focus"}},
        {false, false, opRecycle, {"Beep", "Focus"}},
    };
    for (const auto &c : cases) {
        Log.clear();
        TFakePane caller(QStringLiteral("C"), c.CallerFS, Log);
        TFakePane receiver(QStringLiteral("R"), c.ReceiverFS, Log);
        // One fallback answer covers all rows. For a move into an archive the agreed request still
        // carries 2, the number of opMoveRename; what changes is that it runs as "fg+serie"
        // instead of "bg".
        Dlg.SetFallbackAnswer(mrYes);
        Dispatch(caller, receiver, c.Kind, false, Env);
        EXPECT_EQ(Log, c.Expected) << c.CallerFS << c.ReceiverFS << int(c.Kind);
    }
}

TEST_F(RouterTest, TheTreeFlagTravelsAndAQuestionAnsweredNoChangesNothing)
{
    TFakePane caller(QStringLiteral("C"), true, Log);
    TFakePane receiver(QStringLiteral("R"), false, Log);
    TFakePane folder(QStringLiteral("F"), true, Log);
    Dispatch(caller, folder, opCopy, true, Env);
    EXPECT_EQ(Log, QStringList{"C.Op(F,1,bg,parent)"});

    // The move question names the receiver's folder, with CR LF inside.
    Log.clear();
    Dlg.Script(mrNo);
    // The route is called directly and not through Dispatch, so no "Focus" line is added and the
    // log must stay empty after a No. FPath returns the label "/pane/R", not the real folder,
    // which is what the question is expected to show.
    EXPECT_FALSE(WinFS2NonWinFS(caller, receiver, opMoveRename, false, Env));
    EXPECT_TRUE(Log.isEmpty());
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QuestionText("TLOpsMngrNoMove2NonFS", QStringLiteral("/pane/R")));
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(QStringLiteral("of destination.\r\nDo you want")));
    EXPECT_TRUE(Dlg.Calls()[0].Text.endsWith(QStringLiteral("The destination is /pane/R")));

    // Archive into a read-only archive: refused before any question.
    Dlg.ClearCalls();
    // With Renamable left at false, a pane that cannot create is treated as read-only. The single
    // recorded message is the error, which shows that the check comes before the question, and the
    // empty listing shows that it comes before any work folder is made.
    receiver.CanCreate = false;
    EXPECT_FALSE(WinFS2NonWinFS(caller, receiver, opArchive, false, Env));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLErrNonFSReadOnly"));
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_TRUE(TmpEntries().isEmpty());
}

TEST_F(RouterTest, WorkFoldersTakeTheFirstFreeNumberAndAreRemovedOnEveryWayOut)
{
    // With Tmp0 and Tmp1 taken, the first free name is Tmp2. Each case below must get Tmp2 again:
    // if one case left its folder behind, the next would get another number and fail. The plain
    // concatenation relies on TLTmp ending with a separator.
    ASSERT_TRUE(QDir().mkpath(TLTmp + QStringLiteral("Tmp0")));
    ASSERT_TRUE(QDir().mkpath(TLTmp + QStringLiteral("Tmp1")));
    // A link in the extracted tree: its target outside must survive the clean-up.
    const QString outside = FTmp.path() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(testsupport::WriteFile(outside + QStringLiteral("/keep.txt"), "k"));

    struct
    {
        const char *Name;
        std::function<void(TFakePane &caller, TFakePane &receiver)> Setup;
        bool Throws;
    } const cases[] = {
        {"success", [](TFakePane &, TFakePane &) {}, false},
        {"extraction failed",
         [](TFakePane &c, TFakePane &) {
             c.OnFill = nullptr;
             c.Result = false;
         },
         false},
        {"empty listing", [](TFakePane &c, TFakePane &) { c.OnFill = nullptr; }, false},
        {"dialog refused", [](TFakePane &, TFakePane &r) { r.Result = false; }, false},
        {"step raised", [](TFakePane &c, TFakePane &) { c.Throw = true; }, true},
    };
    for (const auto &c : cases) {
        Log.clear();
        TFakePane caller(QStringLiteral("C"), false, Log);
        TFakePane receiver(QStringLiteral("R"), false, Log);
        caller.OnFill = [&](const QString &folder) {
            Extracted(folder);
            QFile::link(outside, folder + QStringLiteral("/link"));
        };
        // Setup runs after the default OnFill is in place, so a case can clear it. The cases
        // "extraction failed" and "empty listing" both do so and differ only in what the caller
        // answers.
        c.Setup(caller, receiver);
        Dlg.Script(mrOk);
        // The exception must come out of Dispatch unchanged, yet the checks that follow are the
        // same for this case: the work folder is gone and the last log line is "Focus".
        if (c.Throws)
            EXPECT_THROW(Dispatch(caller, receiver, opCopy, false, Env), std::runtime_error) << c.Name;
        else
            Dispatch(caller, receiver, opCopy, false, Env);
        EXPECT_EQ(caller.SeenWorkFolder, TLTmp + QStringLiteral("Tmp2")) << c.Name;
        EXPECT_EQ(TmpEntries(), (QStringList{"Tmp0", "Tmp1"})) << c.Name;
        EXPECT_EQ(Log.last(), QStringLiteral("Focus")) << c.Name;
    }
    // Checked after all the cases have cleaned up. A removal that followed the link in the work
    // folder would have deleted this file; removing only the link itself leaves it in place.
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
}

TEST_F(RouterTest, BetweenArchivesTheExtractedItemsReachTheReceiverHiddenOnlyWhenShown)
{
    for (const bool hidden : {false, true}) {
        Log.clear();
        TFakePane caller(QStringLiteral("C"), false, Log);
        TFakePane receiver(QStringLiteral("R"), false, Log);
        // Only the caller's flag changes while the receiver's stays false, so it is the source
        // pane's setting that decides whether ".hidden" is handed on.
        caller.Hidden = hidden;
        caller.OnFill = [](const QString &folder) { Extracted(folder); };
        Dlg.Script(mrOk);
        EXPECT_TRUE(NonWinFS2NonWinFS(caller, receiver, opMoveRename, Env));
        // Folders first; the source items stay (no deletion step).
        const QString items = hidden ? QStringLiteral("sub|.hidden|a.txt") : QStringLiteral("sub|a.txt");
        // The request was a move, yet the extraction is logged with 1, the number of opCopy. No
        // "Focus" appears, since the route is called without Dispatch.
        EXPECT_EQ(Log, (QStringList{"C.Op(work,1,fg+serie)", "R.ArcList(R," + items + ",fg)", "R.Refresh"})) << hidden;
    }
    // Cancel: nothing happens and no work folder is made.
    Log.clear();
    TFakePane caller(QStringLiteral("C"), false, Log);
    TFakePane receiver(QStringLiteral("R"), false, Log);
    Dlg.Script(mrCancel);
    EXPECT_FALSE(NonWinFS2NonWinFS(caller, receiver, opCopy, Env));
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_TRUE(TmpEntries().isEmpty());
}

TEST_F(RouterTest, ArchivingBetweenArchivesAsksFirstThenRefusesASingleFileFormatThatIsFull)
{
    TFakePane caller(QStringLiteral("C"), false, Log);
    TFakePane receiver(QStringLiteral("R"), false, Log);
    // These three answers together describe a full single-file archive: renamable, unable to
    // create, and already holding one file. Setting Files to 0 further down is enough to let the
    // same route through.
    receiver.Renamable = true;
    receiver.CanCreate = false;
    receiver.Files = 1;
    Dlg.Script(mrOk);
    EXPECT_FALSE(NonWinFS2NonWinFS(caller, receiver, opArchive, Env));
    ASSERT_EQ(Dlg.Calls().size(), 2);
    EXPECT_EQ(Dlg.Calls()[0].Text, QuestionText("TLOpsMngrArcNonFS2NonFS", QStringLiteral("/pane/R")));
    EXPECT_EQ(Dlg.Calls()[1].Text, TLText("TLErrArcOnlyOneFile"));
    EXPECT_TRUE(Log.isEmpty());

    // An empty folder: extract, archive the extracted items in the work
    // folder, hand on only the new archive.
    Log.clear();
    receiver.Files = 0;
    // Step logs before it fills, so the size is 1 during the extraction and 2 during the archive
    // step. Clearing the log just before is therefore necessary for this test to tell the two
    // steps apart.
    caller.OnFill = [&](const QString &folder) {
        if (Log.size() == 1)
            Extracted(folder); // the extraction
        else
            testsupport::WriteFile(folder + QStringLiteral("/new.7z"), "7z"); // the archive step
    };
    Dlg.Script(mrOk);
    EXPECT_TRUE(NonWinFS2NonWinFS(caller, receiver, opArchive, Env));
    EXPECT_EQ(Log, (QStringList{"C.Op(work,1,fg+serie)", "C.ArcList(work,sub|a.txt,fg)", "R.ArcList(R,new.7z,fg)",
                                "R.Refresh"}));
    EXPECT_TRUE(TmpEntries().isEmpty());
}

// The names are captured once, before the copy, and the deletion works from the list that
// ExtractItems reports. With x, y and z selected and x and z reported, only "x|z" is deleted and y
// stays in the archive. A failed copy leads to no deletion at all.
TEST_F(RouterTest, AMoveOutOfAnArchiveDeletesOnlyWhatTheCopyReportsExtracted)
{
    struct
    {
        const char *Name;
        bool CopyOK;
        QStringList Reported;
        QStringList Expected;
    } const cases[] = {
        {"all extracted", true, {}, {"C.Capture", "C.Extract(R,x|y|z,fg)", "C.Delete(x|y|z,bg)", "Focus"}},
        {"one skipped", true, {"x", "z"}, {"C.Capture", "C.Extract(R,x|y|z,fg)", "C.Delete(x|z,bg)", "Focus"}},
        {"copy failed", false, {}, {"C.Capture", "C.Extract(R,x|y|z,fg)", "Focus"}},
    };
    for (const auto &c : cases) {
        Log.clear();
        TFakePane caller(QStringLiteral("C"), false, Log);
        TFakePane receiver(QStringLiteral("R"), true, Log);
        caller.Selection = QStringList{"x", "y", "z"};
        caller.ReportedDone = c.Reported;
        caller.Result = c.CopyOK;
        Dispatch(caller, receiver, opMoveRename, false, Env);
        EXPECT_EQ(Log, c.Expected) << c.Name;
    }
}

TEST_F(RouterTest, UnarchivingFromAFolderIntoAnArchiveHandsOnTheUnpackedItems)
{
    TFakePane caller(QStringLiteral("C"), true, Log);
    TFakePane receiver(QStringLiteral("R"), false, Log);
    caller.OnFill = [](const QString &folder) { Extracted(folder); };
    Dlg.Script(mrYes);
    EXPECT_TRUE(WinFS2NonWinFS(caller, receiver, opUnarchive, false, Env));
    EXPECT_EQ(Log, (QStringList{"C.Unarc(work,fg)", "R.ArcList(R,sub|a.txt,fg)", "R.Refresh"}));

    // The archive made in the work folder lands in the receiver; an empty
    // work folder after the archive step is reported.
    Log.clear();
    // The archive step now answers true but writes nothing. Success alone is not enough for the
    // route: it looks at what the work folder holds and reports an error when that is empty. The
    // last message is read because the calls from the first half are still recorded.
    caller.OnFill = nullptr;
    Dlg.Script(mrYes);
    EXPECT_FALSE(WinFS2NonWinFS(caller, receiver, opArchive, false, Env));
    EXPECT_EQ(Log, QStringList{"C.Arc(work,fg)"});
    EXPECT_EQ(Dlg.Calls().last().Text, TLText("TLOpsMngrErrTmpArcFailed"));
    EXPECT_TRUE(TmpEntries().isEmpty());
}

// What each archive route does step by step, for the way through and for
// every way out: "?Name" is the route's question, "!Name" an error.
TEST_F(RouterTest, EveryArchiveRouteTakesItsStepsInOrderAndStopsWhereAStepFails)
{
    using TFill = std::function<void(const QString &)>;
    const TFill extracted = [](const QString &f) { Extracted(f); };
    const TFill archive = [](const QString &f) { testsupport::WriteFile(f + QStringLiteral("/new.7z"), "7z"); };
    // The names differ from those of the extraction on purpose for the log: "unpacked|u.txt" in
    // the final step shows that the output of the unarchiving was handed on, and not the items
    // extracted before it.
    const TFill unpacked = [](const QString &f) {
        QDir().mkpath(f + QStringLiteral("/unpacked"));
        testsupport::WriteFile(f + QStringLiteral("/u.txt"), "u");
    };
    const TFill nothing = [](const QString &) {};
    enum TRoute
    {
        W2N,
        N2W,
        N2N
    };
    // One row is a full script for both panes plus the expected outcome. The fills and results are
    // consumed step by step, and an empty list means the pane's defaults: write nothing and answer
    // true.
    struct TCase
    {
        const char *Name;
        TRoute Route;
        TOperationBetweenFrames Kind;
        int32_t Answer;
        QList<TFill> CallerFills;
        QList<bool> CallerResults;
        QList<TFill> ReceiverFills;
        QList<bool> ReceiverResults;
        bool Result;
        QStringList Steps;
        QStringList Messages;
    };
    // Take "N2N archive failed": the first step writes the extracted items and answers true, the
    // second writes nothing and answers false. The route returns false, still refreshes, and shows
    // no error. In "N2N archive made nothing" the second step answers true instead, so the empty
    // outcome is reported and no refresh follows.
    const TCase cases[] = {
        // Folder into archive: Yes/No, only No stops.
        {"W2N archive",
         W2N,
         opArchive,
         mrYes,
         {archive},
         {},
         {},
         {},
         true,
         {"C.Arc(work,fg,parent)", "R.ArcList(R,new.7z,fg)"},
         {"?TLOpsMngrArcFS2NonFS"}},
        {"W2N archive dialog refused",
         W2N,
         opArchive,
         mrYes,
         {nothing},
         {false},
         {},
         {},
         false,
         {"C.Arc(work,fg,parent)"},
         {"?TLOpsMngrArcFS2NonFS"}},
        {"W2N archive made nothing",
         W2N,
         opArchive,
         mrYes,
         {nothing},
         {},
         {},
         {},
         false,
         {"C.Arc(work,fg,parent)"},
         {"?TLOpsMngrArcFS2NonFS", "!TLOpsMngrErrTmpArcFailed"}},
        {"W2N archive answered No", W2N, opArchive, mrNo, {}, {}, {}, {}, false, {}, {"?TLOpsMngrArcFS2NonFS"}},
        {"W2N copy closed without No",
         W2N,
         opCopy,
         mrCancel,
         {},
         {},
         {},
         {},
         true,
         {"C.Op(R,1,bg,parent)"},
         {"?TLOpsMngrCopyFS2NonFS"}},
        {"W2N unarchive",
         W2N,
         opUnarchive,
         mrYes,
         {extracted},
         {},
         {},
         {},
         true,
         {"C.Unarc(work,fg)", "R.ArcList(R,sub|a.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrUnarcFS2NonFS"}},
        {"W2N unarchive not added",
         W2N,
         opUnarchive,
         mrYes,
         {extracted},
         {},
         {},
         {false},
         false,
         {"C.Unarc(work,fg)", "R.ArcList(R,sub|a.txt,fg)"},
         {"?TLOpsMngrUnarcFS2NonFS"}},
        {"W2N unarchive failed",
         W2N,
         opUnarchive,
         mrYes,
         {nothing},
         {false},
         {},
         {},
         false,
         {"C.Unarc(work,fg)"},
         {"?TLOpsMngrUnarcFS2NonFS"}},
        {"W2N link", W2N, opLink, mrYes, {}, {}, {}, {}, false, {"Beep"}, {}},
        // Archive into folder: OK/Cancel, only OK goes on.
        {"N2W archive",
         N2W,
         opArchive,
         mrOk,
         {extracted},
         {},
         {},
         {},
         true,
         {"C.Op(work,1,fg+serie)", "C.ArcList(R,sub|a.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrArcNonFS2FS"}},
        {"N2W archive failed, refreshed all the same",
         N2W,
         opArchive,
         mrOk,
         {extracted},
         {true, false},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)", "C.ArcList(R,sub|a.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrArcNonFS2FS"}},
        {"N2W archive extraction failed",
         N2W,
         opArchive,
         mrOk,
         {nothing},
         {false},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)"},
         {"?TLOpsMngrArcNonFS2FS"}},
        {"N2W archive nothing extracted",
         N2W,
         opArchive,
         mrOk,
         {nothing},
         {},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)"},
         {"?TLOpsMngrArcNonFS2FS", "!TLOpsMngrErrUnArcFailed"}},
        {"N2W archive answered Yes", N2W, opArchive, mrYes, {}, {}, {}, {}, false, {}, {"?TLOpsMngrArcNonFS2FS"}},
        {"N2W unarchive",
         N2W,
         opUnarchive,
         mrOk,
         {extracted},
         {},
         {},
         {},
         true,
         {"C.Op(work,1,fg+serie)", "R.UnarcList(R,sub|a.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrUnarcNonFS2FS"}},
        {"N2W unarchive failed",
         N2W,
         opUnarchive,
         mrOk,
         {extracted},
         {},
         {},
         {false},
         false,
         {"C.Op(work,1,fg+serie)", "R.UnarcList(R,sub|a.txt,fg)"},
         {"?TLOpsMngrUnarcNonFS2FS"}},
        {"N2W unarchive cancelled", N2W, opUnarchive, mrCancel, {}, {}, {}, {}, false, {}, {"?TLOpsMngrUnarcNonFS2FS"}},
        // Between archives.
        {"N2N copy",
         N2N,
         opCopy,
         mrOk,
         {extracted},
         {},
         {},
         {},
         true,
         {"C.Op(work,1,fg+serie)", "R.ArcList(R,sub|a.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrCopyNonFS2NonFS"}},
        {"N2N copy not added",
         N2N,
         opCopy,
         mrOk,
         {extracted},
         {},
         {},
         {false},
         false,
         {"C.Op(work,1,fg+serie)", "R.ArcList(R,sub|a.txt,fg)"},
         {"?TLOpsMngrCopyNonFS2NonFS"}},
        {"N2N copy extraction failed",
         N2N,
         opCopy,
         mrOk,
         {nothing},
         {false},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)"},
         {"?TLOpsMngrCopyNonFS2NonFS"}},
        {"N2N archive failed, refreshed all the same",
         N2N,
         opArchive,
         mrOk,
         {extracted, nothing},
         {true, false},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)", "C.ArcList(work,sub|a.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrArcNonFS2NonFS"}},
        {"N2N archive made nothing",
         N2N,
         opArchive,
         mrOk,
         {extracted, nothing},
         {},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)", "C.ArcList(work,sub|a.txt,fg)"},
         {"?TLOpsMngrArcNonFS2NonFS", "!TLOpsMngrErrUnArcFailed"}},
        {"N2N unarchive",
         N2N,
         opUnarchive,
         mrOk,
         {extracted},
         {},
         {unpacked},
         {},
         true,
         {"C.Op(work,1,fg+serie)", "R.UnarcList(work,sub|a.txt,fg)", "R.ArcList(R,unpacked|u.txt,fg)", "R.Refresh"},
         {"?TLOpsMngrUnarcNonFS2NonFS"}},
        {"N2N unarchive refused",
         N2N,
         opUnarchive,
         mrOk,
         {extracted},
         {},
         {unpacked},
         {false},
         false,
         {"C.Op(work,1,fg+serie)", "R.UnarcList(work,sub|a.txt,fg)"},
         {"?TLOpsMngrUnarcNonFS2NonFS"}},
        {"N2N unarchive unpacked nothing",
         N2N,
         opUnarchive,
         mrOk,
         {extracted},
         {},
         {nothing},
         {},
         false,
         {"C.Op(work,1,fg+serie)", "R.UnarcList(work,sub|a.txt,fg)"},
         {"?TLOpsMngrUnarcNonFS2NonFS", "!TLOpsMngrErrUnArcFailed"}},
        {"N2N unarchive nothing extracted",
         N2N,
         opUnarchive,
         mrOk,
         {nothing},
         {},
         {},
         {},
         false,
         {"C.Op(work,1,fg+serie)"},
         {"?TLOpsMngrUnarcNonFS2NonFS", "!TLOpsMngrErrUnArcFailed"}},
        {"N2N move answered Cancel",
         N2N,
         opMoveRename,
         mrCancel,
         {},
         {},
         {},
         {},
         false,
         {},
         {"?TLOpsMngrNoMove2NonFS"}},
        {"N2N shortcut", N2N, opLink, mrOk, {}, {}, {}, {}, false, {"Beep"}, {}},
    };
    for (const TCase &c : cases) {
        Log.clear();
        Dlg.ClearCalls();
        // A pane is a folder only on its side of the route: the caller for W2N, the receiver for
        // N2W, and neither for N2N.
        TFakePane caller(QStringLiteral("C"), c.Route == W2N, Log);
        TFakePane receiver(QStringLiteral("R"), c.Route == N2W, Log);
        caller.Fills = c.CallerFills;
        caller.Results = c.CallerResults;
        receiver.Fills = c.ReceiverFills;
        receiver.Results = c.ReceiverResults;
        // An answer is queued only when a question is expected. For a route that merely beeps it
        // would stay unused and fail the PendingAnswers check at the end of the loop.
        if (!c.Messages.isEmpty() && c.Messages[0].startsWith(u'?'))
            Dlg.Script(c.Answer);
        bool result = false;
        switch (c.Route) {
        case W2N:
            // The last flag is true here, so ",parent" must show up in the "Op" and "Arc" lines;
            // the "Unarc" lines have no place for it.
            result = WinFS2NonWinFS(caller, receiver, c.Kind, true, Env);
            break;
        case N2W:
            result = NonWinFS2WinFS(caller, receiver, c.Kind, Env);
            break;
        case N2N:
            result = NonWinFS2NonWinFS(caller, receiver, c.Kind, Env);
            break;
        }
        EXPECT_EQ(result, c.Result) << c.Name;
        EXPECT_EQ(Log, c.Steps) << c.Name;
        // The buttons explain the odd answers in the table. After a Yes/No question only No stops,
        // so mrCancel still copies; after an OK/Cancel question only OK goes on, so mrYes stops.
        const uint32_t question = c.Route == W2N ? MB_YESNO | MB_ICONQUESTION : MB_OKCANCEL | MB_ICONQUESTION;
        const QList<testsupport::TMessageApiCall> calls = Dlg.Calls();
        // Must be a fatal assertion, because the loop below indexes both lists with the same
        // counter.
        ASSERT_EQ(calls.size(), c.Messages.size()) << c.Name;
        for (int i = 0; i < calls.size(); ++i) {
            const QByteArray name = c.Messages[i].mid(1).toLatin1();
            const bool isQuestion = c.Messages[i].startsWith(u'?');
            EXPECT_EQ(calls[i].Text,
                      isQuestion ? QuestionText(name.constData(), QStringLiteral("/pane/R")) : TLText(name.constData()))
                << c.Name;
            EXPECT_EQ(calls[i].Type, isQuestion ? question : MB_OK | MB_ICONERROR) << c.Name;
        }
        EXPECT_TRUE(TmpEntries().isEmpty()) << c.Name;
        EXPECT_EQ(Dlg.PendingAnswers(), 0) << c.Name;
    }
}

TEST_F(RouterTest, AWorkFolderThatCannotBeMadeEndsTheRouteWithItsMessage)
{
    // The program's temporary folder is taken by a file.
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    // The file sits under the very name the program's temporary folder would have, made of
    // "TLTmp-" and the user id, so the folder cannot be created there. The later assertion
    // confirms that GetTLTempFolder then returns an empty path.
    ASSERT_TRUE(testsupport::WriteFile(other.path() + QStringLiteral("/TLTmp-") + QString::number(::getuid()), "x"));
    qputenv("TMPDIR", other.path().toUtf8());
    ASSERT_TRUE(GetTLTempFolder().isEmpty());
    TFakePane caller(QStringLiteral("C"), false, Log);
    TFakePane receiver(QStringLiteral("R"), true, Log);
    Dlg.Script(mrOk);
    // The user has already agreed when the failure shows, so two messages are recorded: the
    // question, then the error. The log stays empty because neither pane was asked for a step, not
    // even a refresh.
    EXPECT_FALSE(NonWinFS2WinFS(caller, receiver, opUnarchive, Env));
    EXPECT_TRUE(Log.isEmpty());
    ASSERT_EQ(Dlg.Calls().size(), 2);
    EXPECT_EQ(Dlg.Calls()[1].Text, QStringLiteral("The creation of the temporary folder has failed."));
}

TEST_F(RouterTest, TheFourteenTextsAreTheProgramsOwn)
{
    // Line breaks inside are CR LF; %s takes the receiver's folder.
    const struct
    {
        const char *Name;
        const char *Text;
    } texts[] = {
        {"TLOpsMngrCopyFS2NonFS", "Copy the selected items in\r\n%s"},
        {"TLOpsMngrNoMove2NonFS", "You asked to move items.\r\nTrovelander doesn't accept moves to this kind of "
                                  "destination.\r\nDo you want to copy instead of move?\r\nThe destination is %s"},
        {"TLOpsMngrArcFS2NonFS", "Trovelander will create an archive with the selected items\r\nand copy the "
                                 "resulting archive in\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrUnarcFS2NonFS",
         "Trovelander will unarchive the selected items and copy the output in\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrArcNonFS2FS",
         "Trovelander will extract the selected items and create a new archive in\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrUnarcNonFS2FS",
         "Trovelander will extract the selected items and unarchive them in\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrCopyNonFS2NonFS",
         "Trovelander will extract the selected items and copy them into\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrArcNonFS2NonFS", "Trovelander will extract the selected items and create a new archive.\r\nThe "
                                    "resulting archive will be copied in\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrUnarcNonFS2NonFS", "Trovelander will extract the selected item then unarchive them\r\nThen it "
                                      "will copy the output in\r\n%s\r\n\r\nContinue?"},
        {"TLOpsMngrErrTmpFolderFailed", "The creation of the temporary folder has failed."},
        {"TLOpsMngrErrTmpArcFailed", "The creation of the temporary archive has failed."},
        {"TLOpsMngrErrUnArcFailed", "The unarchiving has failed!"},
        {"TLErrNonFSReadOnly", "The target is supported for read only, not write."},
        {"TLErrArcOnlyOneFile", "The format of the destination archive can only contain one single file."},
    };
    for (const auto &t : texts) {
        // TLText gives the raw text with its %s still inside. Only texts that have the marker are
        // then passed through QuestionText: "/d/e" must appear in its place and the rest must stay
        // as it was.
        EXPECT_EQ(TLText(t.Name), QString::fromUtf8(t.Text)) << t.Name;
        if (QByteArray(t.Text).contains("%s")) {
            EXPECT_EQ(QuestionText(t.Name, QStringLiteral("/d/e")),
                      QString::fromUtf8(t.Text).replace(QStringLiteral("%s"), QStringLiteral("/d/e")))
                << t.Name;
        }
    }
}

} // namespace
