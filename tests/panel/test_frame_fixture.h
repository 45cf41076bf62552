// A panel over real folders: the real controller and shell model, the list
// layer, offscreen; archive and FTP models are the controller fakes.
#pragma once

#include "../support/ControllerFakes.h"
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "panel/TLDirectoryWatch.h"
#include "panel/frmLV.h"
#include "settings/TrovelanderSetting.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace testsupport {

struct TPropertyLog
{
    std::vector<std::pair<TPropertyChanged, bool>> Events;
    int CountOf(TPropertyChanged p) const
    {
        int n = 0;
        for (const auto &e : Events)
            n += e.first == p;
        return n;
    }
    void Clear() { Events.clear(); }
};

// Test access to the panel's private seams.
class FrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        FHome = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/.home"));
        FSavedIni = TrovelanderSetting::TLIniFilePath;
        TrovelanderSetting::TLIniFilePath = Root + QStringLiteral("/.home/Trovelander.ini");
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/w")));
        W = Root + QStringLiteral("/w");
    }
    void TearDown() override
    {
        Frame.reset();
        TrovelanderSetting::TLIniFilePath = FSavedIni;
    }

    // Constructs, names and initialises a panel, as the main window does.
    TFrame2 &MakeFrame(const QString &name = QStringLiteral("Frame21"))
    {
        Frame = std::make_unique<TFrame2>();
        Frame->setObjectName(name);
        Frame->resize(640, 420);
        Frame->OnPropertyChanged = [this](QObject *, TPropertyChanged p, bool v) { Props.Events.emplace_back(p, v); };
        Frame->LVInit();
        return *Frame;
    }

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

    TFrmLVControler &Ctl() const { return *Frame->Controler(); }
    // Index of the item with that file name in the current listing, -1 if none.
    int IndexOf(const QString &name) const
    {
        for (int i = 0; i < Ctl().Count(); ++i)
            if (!Ctl().ItemIsUpDirDotDot(i) && Ctl().ItemFileName(i, false) == name)
                return i;
        return -1;
    }
    QString FocusedName() const
    {
        const int i = Frame->ListLayer()->FocusedItemIndex();
        return i >= 0 && i < Ctl().Count() ? Ctl().ItemFileName(i, false) : QString();
    }
    // Counts listings of the shell model from now on.
    void CountListings()
    {
        Listings = 0;
        Ctl().ModelInUseForThisFS()->ListingFailsForTest = [this](PCItemIDList) {
            ++Listings;
            return false;
        };
    }
    // Runs the event loop until pred holds or ms passed.
    template <class Pred> bool WaitFor(Pred pred, int ms = 3000) { return testsupport::WaitFor(pred, ms); }

    TScopedControllerFakes Fakes;
    TMessageApiDouble Dlg;
    QTemporaryDir FTmp;
    QString Root;
    QString W;
    std::unique_ptr<TScopedXdgHome> FHome;
    QString FSavedIni;
    std::unique_ptr<TFrame2> Frame;
    TPropertyLog Props;
    int Listings = 0;
};

} // namespace testsupport
