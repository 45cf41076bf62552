// The routes of an operation between two panes, driven with recording panes
// (the archive and FTP panes do not exist yet) over a real temporary folder.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "app/Frame2OperationManager.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogEngine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace Frame2OperationManager;
using testsupport::TMessageApiDouble;

// A pane that records every call as one line and answers from its fields.
class TFakePane : public TOperationPane
{
public:
    TFakePane(QString name, bool fs, QStringList &log) : Name(std::move(name)), FS(fs), Log(log) {}

    QString Name;
    bool FS;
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
    bool Throw = false;
    QString SeenWorkFolder;

    bool IsWindowsFS() const override { return FS; }
    QString FPath() const override { return QStringLiteral("/pane/") + Name; }
    PCItemIDList GetPIDL() const override { return nullptr; }
    bool FShowSystemAndHidden() const override { return Hidden; }
    void RefreshListIfChangeInFolder() override { Log << Name + QStringLiteral(".Refresh"); }

    QString Target(PCItemIDList target)
    {
        if (!target)
            return QStringLiteral("own");
        const QString path = GetPathNameFromAbsoluteID(target);
        SeenWorkFolder = path;
        return QStringLiteral("work");
    }
    bool Step(const QString &line, PCItemIDList target)
    {
        Log << line;
        if (target && OnFill)
            OnFill(GetPathNameFromAbsoluteID(target));
        if (Throw)
            throw std::runtime_error("step failed");
        return Result;
    }
    static QString Flags(bool bg, bool serie)
    {
        return QStringLiteral("%1%2").arg(bg ? "bg" : "fg", serie ? "+serie" : "");
    }

    bool QueryFileOpFromOuterFrame(TOperationPane *target, TOperationBetweenFrames op, bool bg, bool serie,
                                   bool parent) override
    {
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
        Log << Name + QStringLiteral(".Capture");
        return Selection;
    }
    bool ExtractItems(TOperationPane *target, const QStringList &items, bool bg, QStringList &extracted) override
    {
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

class RouterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FSavedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", FTmp.path().toUtf8());
        TLTmp = GetTLTempFolder();
        ASSERT_FALSE(TLTmp.isEmpty());
        ASSERT_TRUE(TLTmp.startsWith(FTmp.path())) << qPrintable(TLTmp);
        Env.Beep = [this] { Log << QStringLiteral("Beep"); };
        Env.FocusMainWindow = [this] { Log << QStringLiteral("Focus"); };
    }
    void TearDown() override { qputenv("TMPDIR", FSavedTmp); }

    // Entries of the program's temporary folder.
    QStringList TmpEntries() const
    {
        return QDir(TLTmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Fills a work folder as an extraction would: a folder, a file, a dot file.
    static void Extracted(const QString &folder)
    {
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
        {true, true, opArchive, {"C.Arc(own,bg)"}},
        {true, true, opUnarchive, {"C.Unarc(own,bg)"}},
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
    EXPECT_FALSE(WinFS2NonWinFS(caller, receiver, opMoveRename, false, Env));
    EXPECT_TRUE(Log.isEmpty());
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, QuestionText("TLOpsMngrNoMove2NonFS", QStringLiteral("/pane/R")));
    EXPECT_TRUE(Dlg.Calls()[0].Text.contains(QStringLiteral("of destination.\r\nDo you want")));
    EXPECT_TRUE(Dlg.Calls()[0].Text.endsWith(QStringLiteral("The destination is /pane/R")));

    // Archive into a read-only archive: refused before any question.
    Dlg.ClearCalls();
    receiver.CanCreate = false;
    EXPECT_FALSE(WinFS2NonWinFS(caller, receiver, opArchive, false, Env));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLErrNonFSReadOnly"));
    EXPECT_TRUE(Log.isEmpty());
    EXPECT_TRUE(TmpEntries().isEmpty());
}

TEST_F(RouterTest, WorkFoldersTakeTheFirstFreeNumberAndAreRemovedOnEveryWayOut)
{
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
        c.Setup(caller, receiver);
        Dlg.Script(mrOk);
        if (c.Throws)
            EXPECT_THROW(Dispatch(caller, receiver, opCopy, false, Env), std::runtime_error) << c.Name;
        else
            Dispatch(caller, receiver, opCopy, false, Env);
        EXPECT_EQ(caller.SeenWorkFolder, TLTmp + QStringLiteral("Tmp2")) << c.Name;
        EXPECT_EQ(TmpEntries(), (QStringList{"Tmp0", "Tmp1"})) << c.Name;
        EXPECT_EQ(Log.last(), QStringLiteral("Focus")) << c.Name;
    }
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/keep.txt")));
}

TEST_F(RouterTest, BetweenArchivesTheExtractedItemsReachTheReceiverHiddenOnlyWhenShown)
{
    for (const bool hidden : {false, true}) {
        Log.clear();
        TFakePane caller(QStringLiteral("C"), false, Log);
        TFakePane receiver(QStringLiteral("R"), false, Log);
        caller.Hidden = hidden;
        caller.OnFill = [](const QString &folder) { Extracted(folder); };
        Dlg.Script(mrOk);
        EXPECT_TRUE(NonWinFS2NonWinFS(caller, receiver, opMoveRename, Env));
        // Folders first; the source items stay (no deletion step).
        const QString items = hidden ? QStringLiteral("sub|.hidden|a.txt") : QStringLiteral("sub|a.txt");
        EXPECT_EQ(Log, (QStringList{"C.Op(work,1,fg+serie)", "R.ArcList(own," + items + ",fg)", "R.Refresh"}))
            << hidden;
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
    caller.OnFill = [&](const QString &folder) {
        if (Log.size() == 1)
            Extracted(folder); // the extraction
        else
            testsupport::WriteFile(folder + QStringLiteral("/new.7z"), "7z"); // the archive step
    };
    Dlg.Script(mrOk);
    EXPECT_TRUE(NonWinFS2NonWinFS(caller, receiver, opArchive, Env));
    EXPECT_EQ(Log, (QStringList{"C.Op(work,1,fg+serie)", "C.ArcList(work,sub|a.txt,fg)", "R.ArcList(own,new.7z,fg)",
                                "R.Refresh"}));
    EXPECT_TRUE(TmpEntries().isEmpty());
}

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
    EXPECT_EQ(Log, (QStringList{"C.Unarc(work,fg)", "R.ArcList(own,sub|a.txt,fg)", "R.Refresh"}));

    // The archive made in the work folder lands in the receiver; an empty
    // work folder after the archive step is reported.
    Log.clear();
    caller.OnFill = nullptr;
    Dlg.Script(mrYes);
    EXPECT_FALSE(WinFS2NonWinFS(caller, receiver, opArchive, false, Env));
    EXPECT_EQ(Log, QStringList{"C.Arc(work,fg)"});
    EXPECT_EQ(Dlg.Calls().last().Text, TLText("TLOpsMngrErrTmpArcFailed"));
    EXPECT_TRUE(TmpEntries().isEmpty());
}

} // namespace
