// The viewer process's window: its command-line check, the tiling of several
// stand-alone viewers, the search handed over by the main process, and the
// stand-alone form in this process (start, size, tiling, Escape, refusal).
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/frmQuickViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTemporaryDir>

#include <vector>

using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

struct TQuickViewerEnv
{
    TQuickViewerEnv()
    {
        FSavedIni = TrovelanderSetting::TLIniFilePath;
        TrovelanderSetting::TLIniFilePath = Dir.filePath(QStringLiteral("Trovelander.ini"));
        File = Dir.filePath(QStringLiteral("shown.txt"));
        WriteFile(File, "hello viewer\n");
    }
    ~TQuickViewerEnv()
    {
        FreeViewerIniKeeper();
        TrovelanderSetting::TLIniFilePath = FSavedIni;
    }
    QTemporaryDir Dir;
    QString File;
    QString FSavedIni;
};

} // namespace

TEST(QuickViewerArgs, Table)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("f.txt"));
    ASSERT_TRUE(WriteFile(file, "x"));
    const QString folder = dir.path();
    const QString missing = dir.filePath(QStringLiteral("missing"));
    using M = TTLViewerStartArgs;
    struct TRow
    {
        QStringList Args;
        M::TMode Mode;
        QString Position;
        bool HasPosition;
    };
    const std::vector<TRow> rows = {
        {{QStringLiteral("-TLViewer")}, M::vsaInvalid, {}, false},
        {{QStringLiteral("-TLViewer"), missing}, M::vsaInvalid, {}, false},
        {{QStringLiteral("-tlviewer"), file}, M::vsaStandAlone, {}, false},
        {{QStringLiteral("-TLViewer"), folder}, M::vsaStandAlone, {}, false},
        {{QStringLiteral("-TLViewer"), file, QStringLiteral("2/3")}, M::vsaStandAlone, QStringLiteral("2/3"), true},
        // A skin word before the position does not hide the position.
        {{QStringLiteral("-TLViewer"), file, QStringLiteral("Dark"), QStringLiteral(" 2 / 4")},
         M::vsaStandAlone,
         QStringLiteral(" 2 / 4"),
         true},
        {{QStringLiteral("-TLViewer"), file, QStringLiteral("abc")}, M::vsaStandAlone, QStringLiteral("abc"), true},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id")},
         M::vsaInvalid,
         {},
         false},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("1"), QStringLiteral("5")},
         M::vsaInvalid,
         {},
         false},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6")},
         M::vsaInvalid,
         {},
         false},
        // A server name that is not ours never becomes a socket path.
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("../../etc/x"), QStringLiteral("id"),
          QStringLiteral("1")},
         M::vsaInvalid,
         {},
         false},
        {{QStringLiteral("-TLViewerIPC"), QStringLiteral("-1"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("1")},
         M::vsaLinked,
         {},
         false},
        {{QStringLiteral("-TLVIEWERIPC"), QStringLiteral("0"), QStringLiteral("TL_12"), QStringLiteral("id"),
          QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
         M::vsaLinked,
         {},
         false},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Args.join(QLatin1Char(' ')).toStdString());
        const TTLViewerStartArgs a = TLCheckViewerArguments(row.Args);
        EXPECT_EQ(a.Mode, row.Mode);
        if (row.Mode == M::vsaStandAlone) {
            EXPECT_EQ(a.PositionArg, row.Position);
            EXPECT_EQ(a.HasPositionArg, row.HasPosition);
        }
    }
    const TTLViewerStartArgs linked = TLCheckViewerArguments(rows[11].Args);
    EXPECT_TRUE(linked.DeleteFilesOnExit);
    EXPECT_TRUE(linked.EmbedRequested);
    EXPECT_EQ(linked.ParentAppHandle, 12u);
    EXPECT_EQ(linked.ID, QStringLiteral("id"));
    EXPECT_FALSE(linked.AdoptExifTool);
    const TTLViewerStartArgs eight = TLCheckViewerArguments(rows[12].Args);
    EXPECT_FALSE(eight.DeleteFilesOnExit);
    EXPECT_FALSE(eight.EmbedRequested);
    EXPECT_TRUE(eight.AdoptExifTool);
}

TEST(QuickViewerTiling, Table)
{
    const QRect area(0, 0, 1920, 1040);
    struct TRow
    {
        const char *Pos;
        bool Accepted;
        QRect Rect;
    };
    const std::vector<TRow> rows = {
        {"2/3", true, QRect(640, 0, 640, 1040)},
        {"1/1", true, QRect(0, 0, 1920, 1040)},
        {" 4 / 4 ", true, QRect(960, 520, 960, 520)},
        // Five viewers: five rows waste nothing and win, but are too low.
        {"3/5", false, {}},
        {"0/2", false, {}},
        {"3/2", false, {}},
        {"abc", false, {}},
        {"2-3", false, {}},
        {"/3", false, {}},
    };
    for (const TRow &row : rows) {
        QRect r;
        EXPECT_EQ(GetMultiInstancesRect(QString::fromLatin1(row.Pos), area, r), row.Accepted) << row.Pos;
        if (row.Accepted) {
            EXPECT_EQ(r, row.Rect) << row.Pos;
        }
    }
    // The work area's own place shifts the cells.
    QRect r;
    ASSERT_TRUE(GetMultiInstancesRect(QStringLiteral("2/2"), QRect(100, 50, 1920, 1040), r));
    EXPECT_EQ(r, QRect(1060, 50, 960, 1040));
    EXPECT_EQ(TLThreeQuarterSize(QSize(1921, 1081)), QSize(1440, 810));
}

TEST(QuickViewerSearchParams, Table)
{
    struct TRow
    {
        const char *Value;
        bool Taken;
        bool Case, Whole, Hexa;
        const char *Text;
    };
    const std::vector<TRow> rows = {
        {"101needle", true, true, false, true, "needle"},
        {"010 two words", true, false, true, false, " two words"},
        {"000", false, false, false, false, ""},
        {"00", false, false, false, false, ""},
        {"", false, false, false, false, ""},
    };
    for (const TRow &row : rows) {
        TTLViewerSearchParams sp;
        EXPECT_EQ(TLParseSearchParams(QString::fromLatin1(row.Value), sp), row.Taken) << row.Value;
        if (row.Taken) {
            EXPECT_EQ(sp.CaseSensitive, row.Case);
            EXPECT_EQ(sp.WholeWord, row.Whole);
            EXPECT_EQ(sp.Hexa, row.Hexa);
            EXPECT_EQ(sp.Text, QString::fromLatin1(row.Text));
        }
    }
}

TEST(QuickViewerForm, StandAloneOpensItsFileAtThreeQuartersAndTiles)
{
    TQuickViewerEnv env;
    testsupport::TMessageApiDouble dlg;
    {
        TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File});
        ASSERT_TRUE(form.Started());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Trovelander Viewer"));
        form.ShowViewer();
        EXPECT_EQ(form.FrmViewerOut->FilePlaying(), env.File);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("shown.txt"));
        EXPECT_EQ(form.size(), TLThreeQuarterSize(form.screen()->size()));
        // Stand-alone: no detach or close items, the list walk is there.
        EXPECT_FALSE(form.FrmViewerOut->TBXItDetach->isVisible());
        EXPECT_FALSE(form.FrmViewerOut->TBXItExit->isEnabled());
        EXPECT_TRUE(form.FrmViewerOut->TBXItPrev->isVisible());
    }
    {
        TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File, QStringLiteral("1/1")});
        ASSERT_TRUE(form.Started());
        form.ShowViewer();
        QRect cell;
        ASSERT_TRUE(GetMultiInstancesRect(QStringLiteral("1/1"), form.screen()->availableGeometry(), cell));
        EXPECT_EQ(form.geometry().size(), cell.size());
    }
    {
        // A refused position keeps the three-quarter size.
        TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File, QStringLiteral("3/2")});
        ASSERT_TRUE(form.Started());
        form.ShowViewer();
        EXPECT_EQ(form.size(), TLThreeQuarterSize(form.screen()->size()));
    }
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST(QuickViewerForm, EscapeClosesAStandAloneViewer)
{
    TQuickViewerEnv env;
    testsupport::TMessageApiDouble dlg;
    TTLQuickViewer form({QStringLiteral("-TLViewer"), env.File});
    ASSERT_TRUE(form.Started());
    form.ShowViewer();
    ASSERT_TRUE(form.isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(form.FrmViewerOut, &esc);
    EXPECT_FALSE(form.isVisible());
    // Closing empties the frame.
    EXPECT_TRUE(form.FrmViewerOut->FilePlaying().isEmpty());
}

TEST(QuickViewerForm, BadArgumentsSayInvalidParametersAndOpenNothing)
{
    TQuickViewerEnv env;
    const std::vector<QStringList> cases = {
        {QStringLiteral("-TLViewer"), env.Dir.filePath(QStringLiteral("missing.txt"))},
        {QStringLiteral("-TLViewer")},
        {QStringLiteral("-TLViewerIPC"), QStringLiteral("0"), QStringLiteral("TL_1"), QStringLiteral("x"),
         QStringLiteral("0"), QStringLiteral("1")},
    };
    for (const QStringList &args : cases) {
        testsupport::TMessageApiDouble dlg;
        dlg.SetFallbackAnswer(mrOk);
        TTLQuickViewer form(args);
        EXPECT_FALSE(form.Started());
        ASSERT_EQ(dlg.Calls().size(), 1);
        EXPECT_EQ(dlg.Calls()[0].Routine, QStringLiteral("MessageBoxWithTitle"));
        EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("Invalid parameters"));
        EXPECT_EQ(dlg.Calls()[0].Icon, tiError);
        EXPECT_TRUE(form.FrmViewerOut->FilePlaying().isEmpty());
    }
}
