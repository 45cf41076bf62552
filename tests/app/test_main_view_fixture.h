// The real main window over real folders in a home of its own, for the view,
// event and menu tests.
#pragma once

#include <gtest/gtest.h>

#include "MessageApiDouble.h"
#include "TestSupport.h"

#include "app/SplashForm.h"
#include "app/UMySingleInst.h"
#include "app/frmMain.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncs.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace mainview {

class MainViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        FHome = std::make_unique<testsupport::TScopedXdgHome>(Root);
        FRun = std::make_unique<testsupport::TScopedEnv>("XDG_RUNTIME_DIR",
                                                         QFile::encodeName(Root + QStringLiteral("/run")));
        QDir().mkpath(Root + QStringLiteral("/run"));
        // Every window writes its panes' icons into temporary folders: they go
        // with the test's own folder.
        QDir().mkpath(Root + QStringLiteral("/tmp"));
        FTmpDir = std::make_unique<testsupport::TScopedEnv>("TMPDIR", QFile::encodeName(Root + QStringLiteral("/tmp")));
        QFile::setPermissions(Root + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        TrovelanderSetting::InitGlobalVariables();
        ::InitGlobalVariables();
        FSavedFolder = TrovelanderSetting::TLIniFolderPath;
        FSavedFile = TrovelanderSetting::TLIniFilePath;
        TrovelanderSetting::TLIniFolderPath =
            qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Trovelander/Ini/");
        TrovelanderSetting::TLIniFilePath = TrovelanderSetting::TLIniFolderPath + QStringLiteral("Trovelander.ini");
        RegisterMySingleInst();
        ASSERT_TRUE(QDir().mkpath(TrovelanderSetting::TLIniFolderPath));
        W = Root + QStringLiteral("/w");
        ASSERT_TRUE(QDir().mkpath(W));
        // A modifier's release that an earlier test's closing window never
        // saw leaves it held for the application, and a list reads a focus
        // change under a held Shift as a range selection.
        if (QGuiApplication::keyboardModifiers() != Qt::NoModifier) {
            QWidget sink;
            for (Qt::Key k : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta})
                QTest::keyRelease(&sink, k);
        }
        ASSERT_EQ(QGuiApplication::keyboardModifiers(), Qt::NoModifier);
    }
    void TearDown() override
    {
        Window.reset();
        delete Splash;
        Splash = nullptr;
        TrovelanderSetting::TLIniFolderPath = FSavedFolder;
        TrovelanderSetting::TLIniFilePath = FSavedFile;
    }

    // The window with every command, menu and hook of this work in place
    // (the calls are no-ops when construction made them already).
    TfrmMainGui &Open(int width = 1000, int height = 600)
    {
        Window = std::make_unique<TfrmMainGui>(QStringList{QStringLiteral("trovelander")});
        TfrmMainGui &w = *Window;
        w.CreateViewActions();
        w.CreateEventHooks();
        w.BuildMenusAndToolbars();
        w.OnBeepForTests = [this](uint32_t t) { Beeps.push_back(t); };
        w.resize(width, height);
        return w;
    }
    // Shows the window with the left pane on `left`, the right one on `right`
    // and the left pane active.
    static void ShowOn(TfrmMainGui &w, const QString &left, const QString &right)
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.Frame21->ChangePath(left);
        w.Frame22->ChangePath(right);
        Activate(w, w.Frame21);
    }
    QString MakeFolder(const QString &name, int files)
    {
        const QString dir = W + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkpath(dir));
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE(testsupport::WriteFile(dir + QStringLiteral("/f%1.txt").arg(i, 3, 10, QLatin1Char('0')),
                                               QByteArray(i % 7, 'x')));
        return dir;
    }
    template <class Pred> static bool WaitFor(Pred pred, int ms = 5000) { return testsupport::WaitFor(pred, ms); }
    static QString PanePath(TFrame2 *f) { return f && f->Controler() ? f->Controler()->Path() : QString(); }
    static int IndexOf(TFrame2 *f, const QString &name)
    {
        TFrmLVControler *c = f->Controler();
        for (int i = 0; i < c->Count(); ++i)
            if (c->ItemFileName(i, false) == name)
                return i;
        return -1;
    }
    // Makes a pane the active one (nullptr: none) with the commands following it.
    static void Activate(TfrmMainGui &w, TFrame2 *pane)
    {
        w.FrmLVFocused = pane;
        w.AdjustActionEnabled();
    }
    static QAbstractItemView *ListOf(TFrame2 *f) { return f->ListLayer()->CurrentListView(); }

    QTemporaryDir FTmp;
    QString Root;
    QString W;
    std::unique_ptr<testsupport::TScopedXdgHome> FHome;
    std::unique_ptr<testsupport::TScopedEnv> FRun;
    std::unique_ptr<testsupport::TScopedEnv> FTmpDir;
    QString FSavedFolder;
    QString FSavedFile;
    testsupport::TMessageApiDouble Dlg;
    std::vector<uint32_t> Beeps;
    std::unique_ptr<TfrmMainGui> Window;
};

} // namespace mainview
