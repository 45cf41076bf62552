// A main window over real folders, offscreen, with the user's settings kept
// out of reach. When the window's construction does not build the panes and
// tab controls itself, the fixture builds the least structure the pane
// notifications and the binding need, wired as the construction wires it.
#pragma once

#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "app/frmMain.h"
#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncs.h"
#include "settings/TrovelanderSetting.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>

// Gives window tests a TfrmMainGui with two working panes, together with helpers that fill its
// folders, add pages and look up rows. The access struct forwards to window members that tests
// reach through it. SetUp prepares the temporary folder and the redirected ini path. A test then
// calls MakeWindow, which adds what the constructor left out; AddSearchPage, ShowWindow and the
// command helpers work on Win and so need that call first. Pane callbacks refer to the window,
// while command counters and the pane clock live in the fixture, so TearDown destroys the window
// before the fixture goes.
struct TfrmMainPanesTestAccess
{
    static void CreatePaneActions(TfrmMainGui &w) { w.CreatePaneActions(); }
    static void CreateLangActions(TfrmMainGui &w) { w.CreateLangActions(); }
    static QMenu *HistoryMenu(TfrmMainGui &w, TFrame2 *pane) { return w.HistoryMenu(pane); }
    static QString DiskOfPane(TfrmMainGui &w, TFrame2 *pane) { return w.DiskOfPane(pane); }
};

namespace testsupport {

class MainPanesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs before the ini path is saved below, so TearDown puts back the path that was in
        // force after this call.
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        // Held by pointer because its path depends on FTmp, which has to be checked first. It is
        // not reset in TearDown, so the redirected home outlasts the window.
        FHome = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/.home"));
        FSavedIni = TrovelanderSetting::TLIniFilePath;
        TrovelanderSetting::TLIniFilePath = Root + QStringLiteral("/.home/Trovelander.ini");
        W = Root + QStringLiteral("/w");
        ASSERT_TRUE(QDir().mkpath(W));
    }
    void TearDown() override
    {
        // The window goes while the ini path still points into the temporary folder, so nothing
        // its destruction might write there can land in the user's file.
        Win.reset();
        TrovelanderSetting::TLIniFilePath = FSavedIni;
    }

    TfrmMainGui &MakeWindow()
    {
        // A second call in the same test builds the new window before the old one is destroyed,
        // and references to the old window, its panes or its commands are then dead.
        Win = std::make_unique<TfrmMainGui>(QStringList{QCoreApplication::applicationFilePath()});
        Win->resize(1200, 700);
        // Frame21 stands for the whole structure: when it is null, the tab controls, pages and
        // both panes are built together.
        if (!Win->Frame21)
            BuildLeastStructure();
        // One command of the set is taken as proof that all the pane commands exist, so they are
        // not created a second time.
        if (!Win->Act(QStringLiteral("ActGotoRootL")))
            TfrmMainPanesTestAccess::CreatePaneActions(*Win);
        TfrmMainPanesTestAccess::CreateLangActions(*Win);
        // The commands of the other parts of the window, where they are not built yet.
        for (const char *name : {"ActReportL", "ActReportLargeL", "ActIconsL", "ActListL", "ActThumbsL", "ActReportR",
                                 "ActReportLargeR", "ActIconsR", "ActListR", "ActThumbsR"})
            EnsureAct(name, true);
        // The cover-flow view is still to come: its commands are there, disabled.
        for (const char *name : {"ActFlowL", "ActFlowR", "ActFlow"})
            if (!Win->Act(QLatin1String(name)))
                EnsureAct(name, true)->setEnabled(false);
        // These are made non-checkable. EnsureAct leaves an existing command's checkable state
        // alone, so the flag matters only for a command it has to create.
        for (const char *name : {"ActMakeDir", "ActHistory", "actFilterSetting", "ActShowLListTB", "ActShowRListTB",
                                 "ActRename", "ActEscape", "ActRecycle", "ActGoUpDir", "ActCalcOneDirSize"})
            EnsureAct(name, false);
        // The ribbon's single items, where the ribbon is not built yet.
        for (const char *name : {"itSimpRibBackward", "itSimpRibHistory", "itSimpRibViewModes", "itGotoRootL",
                                 "itGoUpDirL", "itGotoRootR", "itGoUpDirR"})
            if (!Win->findChild<QObject *>(QLatin1String(name))) {
                // A bare button is enough because the items are looked up by object name. The
                // window is its parent and deletes it.
                auto *b = new QToolButton(Win.get());
                b->setObjectName(QLatin1String(name));
            }
        // The lambda reads Tick at each call, so one assignment in a test moves the clock of both
        // panes. A pane made later by AddSearchPage is not covered by this loop.
        for (TFrame2 *f : {Win->Frame21, Win->Frame22})
            f->SetTickClockForTest([this] { return Tick; });
        // Key shortcuts need the command on a widget of the window.
        for (QAction *a : Win->AMGeneralActions->findChildren<QAction *>())
            if (!a->associatedObjects().contains(Win.get()))
                Win->addAction(a);
        return *Win;
    }

    // A command of another part of the window: counts its runs.
    QAction *EnsureAct(const char *name, bool checkable)
    {
        // The result is the window's own command when there is one and a new one otherwise, so
        // callers can use it without a null check.
        QAction *a = Win->Act(QLatin1String(name));
        if (!a) {
            a = Win->NewAction(QLatin1String(name), QLatin1String(name), nullptr, {}, checkable);
            if (!a->associatedObjects().contains(Win.get()))
                Win->addAction(a);
        }
        // The mark keeps a second call for the same name from connecting again; with two
        // connections, one trigger would count as two runs.
        if (!a->property("TLTestCounted").toBool()) {
            a->setProperty("TLTestCounted", true);
            // The name is copied so that the counter does not depend on the caller's pointer. The
            // command is also the connection's context, so the connection ends with it.
            const std::string key = name;
            QObject::connect(a, &QAction::triggered, a, [this, key] { ++Runs[key]; });
        }
        return a;
    }

    void BuildLeastStructure()
    {
        TfrmMainGui &w = *Win;
        auto *central = new QWidget(&w);
        auto *row = new QHBoxLayout(central);
        w.setCentralWidget(central);
        // Each page gets a layout here because MakePane adds its pane through page->layout(),
        // which would be null otherwise.
        const auto page = [](QTabWidget *tabs, const char *name, const QString &caption) {
            auto *p = new QWidget(tabs);
            p->setObjectName(QLatin1String(name));
            new QVBoxLayout(p);
            tabs->addTab(p, caption);
            return p;
        };
        w.PCLeft = new QTabWidget(central);
        w.PCLeft->setObjectName(QStringLiteral("PCLeft"));
        w.LExpl = page(w.PCLeft, "LExpl", QStringLiteral("Exploration"));
        w.LVisual = page(w.PCLeft, "LVisual", QStringLiteral("Preview"));
        w.PcRight = new QTabWidget(central);
        w.PcRight->setObjectName(QStringLiteral("PcRight"));
        w.RExpl = page(w.PcRight, "RExpl", QStringLiteral("Exploration"));
        w.RVisual = page(w.PcRight, "RVisual", QStringLiteral("Preview"));
        w.ErrorLog = page(w.PcRight, "ErrorLog", QStringLiteral("Events"));
        row->addWidget(w.PCLeft);
        row->addWidget(w.PcRight);
        // The panes come last, since each needs its finished page as parent and their callbacks
        // lead into a window whose tab controls should already be set.
        w.Frame21 = MakePane(w.LExpl, QStringLiteral("Frame21"));
        w.Frame22 = MakePane(w.RExpl, QStringLiteral("Frame22"));
    }

    // Makes a pane owned by the given page, so it dies with the window that its callbacks hold by
    // reference. The page must already have a layout.
    TFrame2 *MakePane(QWidget *page, const QString &name)
    {
        TfrmMainGui &w = *Win;
        auto *f = new TFrame2(page);
        f->setObjectName(name);
        page->layout()->addWidget(f);
        f->OnPropertyChanged = [&w](QObject *s, TPropertyChanged p, bool v) { w.FramePropertyChanged(s, p, v); };
        f->OnDisplayDrivesPane = [&w](QObject *s) { w.Frame2DisplayDrivesPane(s); };
        f->OnQueryExpandDrivePanel = [&w](QObject *s) { w.FrameOnQueryExpandDrives(s); };
        f->OnQueryMoreDiskInfos = [&w](QObject *s) { w.FrameOnQueryMoreDiskInfos(s); };
        f->OnQueryFavoritesShow = [&w](QObject *s) { w.FrameOnQueryFavorites(s); };
        f->OnQueryAddToFavorites = [&w](QObject *s, PCItemIDList p, const QString &a) {
            w.FrameOnQueryAddToFavorites(s, p, a);
        };
        f->OnQueryShellNew = [&w](QObject *s, int32_t i) { w.FrameOnQueryShellNew(s, i); };
        f->OnQueryHashVT = [&w](QObject *s) { w.FrameOnQueryHashVT(s); };
        // Called after the callbacks are set, so a notification raised during initialisation
        // already finds its handler.
        f->LVInit();
        return f;
    }

    // A search page on a side: the tab control's name + "_TLSearch", holding its own pane.
    TFrame2 *AddSearchPage(QTabWidget *tabs)
    {
        auto *p = new QWidget(tabs);
        // For the right side this gives "PcRight_TLSearch".
        p->setObjectName(tabs->objectName() + QStringLiteral("_TLSearch"));
        new QVBoxLayout(p);
        tabs->addTab(p, QStringLiteral("Search"));
        TFrame2 *pane = MakePane(p, QStringLiteral("FrameSearch"));
        // The page becomes current only once its pane exists, so whatever reacts to the tab change
        // can find the pane.
        tabs->setCurrentWidget(p);
        return pane;
    }

    void ShowWindow()
    {
        Win->show();
        Win->activateWindow();
        // The result is not checked: where the platform never activates the window, this costs up
        // to three seconds but does not fail the test.
        WaitFor([this] { return QApplication::activeWindow() == Win.get(); });
    }

    QAbstractItemView *ListOf(TFrame2 *pane) const { return pane->ListLayer()->CurrentListView(); }

    // Missing parent folders are created too, so "a/b/c" works in one call. A failure is recorded,
    // but the path is still returned and the test goes on.
    QString MakeDir(const QString &rel) const
    {
        const QString p = W + QLatin1Char('/') + rel;
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
    QString MakeFile(const QString &rel, const QByteArray &content = "x") const
    {
        const QString p = W + QLatin1Char('/') + rel;
        EXPECT_TRUE(WriteFile(p, content));
        return p;
    }
    // Scans the rows in their current order, skipping the ".." row, and returns the first exact
    // name match or -1. The index is good only until the list is sorted or refreshed.
    static int IndexOf(TFrame2 *pane, const QString &name)
    {
        TFrmLVControler &ctl = *pane->Controler();
        for (int i = 0; i < ctl.Count(); ++i)
            if (!ctl.ItemIsUpDirDotDot(i) && ctl.ItemFileName(i, false) == name)
                return i;
        return -1;
    }
    // This member hides the free function of the same name, so the call is qualified; unqualified,
    // it would call itself.
    template <class Pred> bool WaitFor(Pred pred, int ms = 3000) { return testsupport::WaitFor(pred, ms); }

    // Members are destroyed in reverse order, so the fakes and the message double, declared first,
    // outlive the window.
    TScopedControllerFakes Fakes;
    TMessageApiDouble Dlg;
    QTemporaryDir FTmp;
    QString Root;
    QString W;
    std::unique_ptr<TScopedXdgHome> FHome;
    QString FSavedIni;
    std::unique_ptr<TfrmMainGui> Win;
    // Keyed by command name. Reading a command that never ran through operator[] gives 0.
    std::map<std::string, int> Runs;
    // Past the panes' 500 ms refresh guard; tests move it on between refreshes.
    uint32_t Tick = 100000;
};

} // namespace testsupport
