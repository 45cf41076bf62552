// The drive and places bar as a panel's side pane shows it: volumes from
// canned mount tables, their gauges and hints, rebuilds only on change, sizes
// of slow volumes read off the interface thread, keys, focus, clicks, the
// context menu, drops, and a real mount noticed through the mount watcher.
#include "navigation/uFramePanelDrives.h"

#include "TestSupport.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLMountWatcher.h"
#include "platform/shellns/TLMounts.h"
#include "platform/shellns/TLShellFolders.h"
#include "shellui/uShellContextMenu.h"
#include "ui/TLSkins.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <unistd.h>

using namespace uFramePanelDrives;

namespace {

QByteArray Fixture(const char *name)
{
    QFile f(QStringLiteral(TROVE_TEST_DATA_DIR "/navigation/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A volume in bytes; available is what the user may still write (free
// less the blocks kept for root), the same as free unless given.
TVolumeSpace SpaceOf(int64_t total, int64_t freeSpace, int64_t available = -1)
{
    TVolumeSpace space;
    space.BlockSize = 1;
    space.TotalBlocks = uint64_t(std::max<int64_t>(total, 0));
    space.FreeBlocks = uint64_t(std::max<int64_t>(freeSpace, 0));
    space.AvailableBlocks = uint64_t(std::max<int64_t>(available < 0 ? freeSpace : available, 0));
    return space;
}

struct TSize
{
    bool Ok;
    int64_t Total;
    int64_t Free;
};

class DriveBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        ASSERT_TRUE(NoLabels.isValid());
        Bar = std::make_unique<TfrmPanelDrive2>();
        Bar->resize(260, 700);
        Bar->SetDiskLabelFolder(NoLabels.path());
        Bar->SetMountInfoReader([this] { return Table; });
        Bar->SetDriveSizeReader([this](const QString &mp, TVolumeSpace &space) {
            auto it = Sizes.find(mp);
            if (it == Sizes.end() || !it->second.Ok)
                return false;
            space = SpaceOf(it->second.Total, it->second.Free);
            return true;
        });
    }
    void TearDown() override
    {
        Bar.reset();
        WaitForDetachedWorkers(10000);
    }

    TTLspTBXButton *ButtonOf(const QString &drivePath) const
    {
        for (TTLspTBXButton *b : Bar->Buttons())
            if (b->BtnProperties.ButtonType == btMappedDrives && b->BtnProperties.DrivePath == drivePath)
                return b;
        return nullptr;
    }
    TTLspTBXButton *PlaceOf(PCItemIDList pidl) const
    {
        for (TTLspTBXButton *b : Bar->Buttons())
            if (b->BtnProperties.ButtonType == btVirtualFolders && ILIsEqual(b->BtnProperties.FullPIDL, pidl))
                return b;
        return nullptr;
    }
    TTLDriveGauge *GaugeOf(const TTLspTBXButton *b) const
    {
        return Bar->findChild<TTLDriveGauge *>(QStringLiteral("Gauge%1").arg(b->property("Tag").toInt()));
    }
    QStringList VolumePaths() const
    {
        QStringList out;
        for (TTLspTBXButton *b : Bar->Buttons())
            if (b->BtnProperties.ButtonType == btMappedDrives)
                out << b->BtnProperties.DrivePath;
        return out;
    }
    bool WaitForSizes() const
    {
        return QTest::qWaitFor([this] { return Bar->PendingSizeQueries() == 0; }, 10000);
    }

    QTemporaryDir NoLabels; // an empty label folder: the machine's own labels stay out
    QByteArray Table = Fixture("drives.mountinfo");
    // Sizes by mount point; missing ones fail.
    std::map<QString, TSize> Sizes{
        {QStringLiteral("/"), {true, 1000, 1000}},                   // empty: green
        {QStringLiteral("/media/alice/USB STICK"), {true, 1000, 0}}, // full: red
        {QStringLiteral("/mnt/nfs"), {true, 1000, 250}},             // 75 % used
        {QStringLiteral("/srv/storage"), {true, 1000, 11}},          // 98.9 % used reads 99
        {QStringLiteral("/home/alice/remote"), {true, 0, 0}},        // no size: white
    };
    std::unique_ptr<TfrmPanelDrive2> Bar;
};

// ---- What the bar shows -----------------------------------------------------------

TEST_F(DriveBarTest, FixtureGivesVolumesPlacesAndTitlesInOrder)
{
    ASSERT_FALSE(Table.isEmpty());
    Bar->Populate(true);
    ASSERT_TRUE(WaitForSizes());

    // proc, sysfs, the tmpfs mounts and the snap image are no volumes.
    EXPECT_EQ(VolumePaths(), (QStringList{"/", "/home/alice/remote", "/media/alice/USB STICK", "/mnt/nfs", "/mnt/share",
                                          "/srv/storage"}));

    struct TCase
    {
        QString Path;
        QString Caption;
        QChar Key;
        QColor Gauge;
        QString Source; // network share, shown first in the hint
    };
    const QList<TCase> cases = {
        {"/", "[/] " + TLText("TLShellRootVolume"), TLText("TLShellRootVolume").at(0).toUpper(), QColor(0, 200, 0), {}},
        {"/home/alice/remote", "[/home/alice/remote] remote", u'R', QColor(Qt::white), "alice@host:/srv"},
        {"/media/alice/USB STICK", "[/media/alice/USB STICK] USB STICK", u'U', QColor(200, 0, 0), {}},
        {"/mnt/nfs", "[/mnt/nfs] nfs", u'N', QColor(150, 50, 0), "fileserver:/export/home"},
        {"/mnt/share", "[/mnt/share] share", u'S', QColor(Qt::white), "//nas/public"},
        {"/srv/storage", "[/srv/storage] storage", u'S', QColor(198, 2, 0), {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        TTLspTBXButton *b = ButtonOf(c.Path);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->BtnProperties.btnCaption, c.Caption);
        EXPECT_EQ(b->BtnProperties.DriveLetterUC, c.Key);
        ASSERT_NE(GaugeOf(b), nullptr);
        EXPECT_EQ(GaugeOf(b)->BrushColor(), c.Gauge);
        const QStringList hint = b->toolTip().split(u'\n');
        if (!c.Source.isEmpty()) {
            EXPECT_EQ(hint.value(0), QStringLiteral("\u2022 ") + c.Source);
        }
        const bool known = c.Gauge != QColor(Qt::white);
        EXPECT_EQ(hint.contains(QStringLiteral("\u2022 ") + TLText("TLDiskNotReady")), !known)
            << b->toolTip().toStdString();
        EXPECT_EQ(hint.last(), QStringLiteral("\u2022 Press ") + c.Key);
        // Computer's list of the mount point, as the namespace parses it.
        if (c.Path == QLatin1String("/")) {
            TPidlGuard root(ShellParseAbsoluteName(QStringLiteral("/")));
            EXPECT_TRUE(ILIsEqual(b->BtnProperties.FullPIDL, root.P));
        }
        EXPECT_TRUE(ILIsParent(TLMyComputerPIDL, b->BtnProperties.FullPIDL, true));
    }
    EXPECT_TRUE(ButtonOf("/mnt/nfs")->toolTip().contains(u"free on")) << ButtonOf("/mnt/nfs")->toolTip().toStdString();

    // Places: Network only because network volumes are mounted.
    for (PItemIDList p : {TLDesktopVirtPIDL, TLMyComputerPIDL, TLNetWorkPIDL, TLRecyclePIDL}) {
        TTLspTBXButton *b = PlaceOf(p);
        ASSERT_NE(b, nullptr);
        EXPECT_FALSE(GaugeOf(b));
        EXPECT_EQ(b->BtnProperties.btnCaption, GetDisplayNameFromAbsoluteID(p));
    }
    EXPECT_EQ(
        PlaceOf(TLDesktopVirtPIDL)->toolTip(),
        QStringLiteral("\u2022 %1\n\u2022 Press Num. pad 0").arg(GetDisplayNameFromAbsoluteID(TLDesktopVirtPIDL)));
    TTLspTBXButton *plus = Bar->Buttons().back();
    EXPECT_EQ(plus->BtnProperties.ButtonType, btUser);
    EXPECT_EQ(plus->BtnProperties.btnCaption, QStringLiteral("More..."));
    EXPECT_EQ(plus->toolTip(), QStringLiteral("\u2022 Opens Favorites Manager\n\u2022 Press Num. pad 4"));
    EXPECT_FALSE(plus->acceptDrops());

    // Titles, without an FTP section while there are no connections; tags
    // are indexes and at most one button is checked.
    QStringList titles;
    for (TTLspTBXLabel *l : Bar->Labels())
        titles << l->objectName() + u'=' + l->text();
    EXPECT_EQ(titles,
              (QStringList{"TitleMappedLabel=Mapped drives", "TitleVirtLabel=Virtuals", "TitleUserLabel=User"}));
    // The first title keeps its words; its hint says what the section holds here.
    EXPECT_TRUE(Bar->Labels().front()->toolTip().contains(QStringLiteral("mounted")));
    for (size_t i = 0; i < Bar->Buttons().size(); ++i)
        EXPECT_EQ(Bar->Buttons()[i]->property("Tag").toInt(), int(i));
    Bar->Buttons()[0]->setChecked(true);
    Bar->Buttons()[2]->setChecked(true);
    EXPECT_FALSE(Bar->Buttons()[0]->isChecked());
    EXPECT_EQ(Bar->findChild<QWidget *>(QStringLiteral("PgScrller")) != nullptr, true);
    EXPECT_EQ(Bar->objectName(), QStringLiteral("FrmPanelDrive1"));
}

TEST_F(DriveBarTest, WithoutNetworkVolumesTheNetworkPlaceIsLeftOutAndItsKeyDoesNothing)
{
    Table = Fixture("local-only.mountinfo");
    Bar->Populate(true);
    EXPECT_EQ(VolumePaths(), (QStringList{"/", "/srv/storage"}));
    EXPECT_EQ(PlaceOf(TLNetWorkPIDL), nullptr);
    ASSERT_NE(PlaceOf(TLRecyclePIDL), nullptr);
    int clicks = 0;
    Bar->OnBtnPIDLClick = [&](PCItemIDList) { ++clicks; };
    EXPECT_TRUE(Bar->BtnDrivesKeyDown(Bar->Buttons()[0], Qt::Key_2, Qt::NoModifier));
    EXPECT_EQ(clicks, 0);
}

TEST(DriveBarGauge, ColourFollowsUsedPercent)
{
    const struct
    {
        int64_t Total, Free;
        int32_t Percent;
        QColor Colour;
    } cases[] = {
        {100, 100, 0, QColor(0, 200, 0)}, {100, 0, 100, QColor(200, 0, 0)}, {100, 50, 50, QColor(100, 100, 0)},
        {3, 1, 67, QColor(134, 66, 0)},   {0, 0, -1, QColor(Qt::white)},    {-1, -1, -1, QColor(Qt::white)},
        {100, 150, 0, QColor(0, 200, 0)}, // more free than total (quota): empty, not negative
    };
    for (const auto &c : cases) {
        EXPECT_EQ(GaugePercentOf(c.Total, c.Free), c.Percent) << c.Total << " " << c.Free;
        EXPECT_EQ(GaugeColorOfPercent(GaugePercentOf(c.Total, c.Free)), c.Colour);
    }
    EXPECT_EQ(GaugeColorOfPercent(101), QColor(Qt::white));
}

TEST(DriveBarGauge, UsedShareIsDfsWithTheBlocksKeptForRootOnNeitherSide)
{
    const struct
    {
        int64_t Total, Free, Available;
        int32_t Percent;
    } cases[] = {
        {1000, 200, 100, 89}, // 800 used of the 900 the user sees, rounded up as df does
        {1000, 1000, 950, 0}, // nothing used: the reserve alone is no use
        {1000, 50, 0, 100},   // nothing left for the user
        {1000, 500, 500, 50}, // no reserve: the plain share
        {1000, 999, 999, 1},  // one block used shows
        {0, 0, 0, -1},        // no size at all
    };
    for (const auto &c : cases)
        EXPECT_EQ(GaugePercentOf(SpaceOf(c.Total, c.Free, c.Available)), c.Percent)
            << c.Total << " " << c.Free << " " << c.Available;
}

TEST_F(DriveBarTest, EachVolumeShowsAReadableBarOfItsUsedShareUnderItsCaption)
{
    // "/" keeps a reserve for root: 800 of the 900 bytes the user sees are used.
    Bar->SetDriveSizeReader([this](const QString &mp, TVolumeSpace &space) {
        if (mp == QLatin1String("/")) {
            space = SpaceOf(1000, 200, 100);
            return true;
        }
        auto it = Sizes.find(mp);
        if (it == Sizes.end() || !it->second.Ok)
            return false;
        space = SpaceOf(it->second.Total, it->second.Free);
        return true;
    });
    Bar->Populate(true);
    ASSERT_TRUE(WaitForSizes());
    Bar->show();
    QCoreApplication::processEvents();

    const struct
    {
        const char *Path;
        int32_t Percent;
    } cases[] = {{"/", 89}, {"/media/alice/USB STICK", 100}, {"/mnt/nfs", 75}, {"/home/alice/remote", -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Path);
        TTLspTBXButton *b = ButtonOf(QLatin1String(c.Path));
        ASSERT_NE(b, nullptr);
        TTLDriveGauge *g = GaugeOf(b);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(b->BtnProperties.ggGaugePercent, c.Percent);
        EXPECT_EQ(g->Percent(), c.Percent);
        // A bar, not a strip: most of the button's width, tall enough to see,
        // inside the button and below its caption.
        ASSERT_TRUE(g->isVisible());
        EXPECT_GE(g->width(), b->width() / 2);
        EXPECT_GE(g->height(), PxlDPI(6));
        EXPECT_TRUE(b->rect().contains(g->geometry())) << g->geometry().x() << "," << g->geometry().y();
        EXPECT_GT(g->geometry().top(), b->CaptionRect().bottom());
        EXPECT_GE(b->CaptionRect().height(), b->fontMetrics().height());
        // Filled as far as the volume is used.
        const int inner = g->width() - 2;
        if (c.Percent < 0) {
            EXPECT_TRUE(g->FilledRect().isEmpty());
        } else {
            EXPECT_NEAR(g->FilledRect().width(), inner * c.Percent / 100.0, 1.0);
        }
    }
    // The hint counts what the user may still write.
    EXPECT_TRUE(ButtonOf("/")->toolTip().contains(GetFormattedSize(100.0, sfDynamic)))
        << ButtonOf("/")->toolTip().toStdString();
}

// ---- Rebuilds --------------------------------------------------------------------

TEST_F(DriveBarTest, RebuildsOnlyWhenVolumesOrFtpListChange)
{
    Bar->Populate(false);
    ASSERT_EQ(Bar->BuildCount(), 1);
    QPointer<TTLspTBXButton> first = Bar->Buttons().front();

    Bar->Populate(false);
    EXPECT_EQ(Bar->BuildCount(), 1);
    EXPECT_EQ(first.data(), Bar->Buttons().front()); // the very same buttons

    Bar->Populate(true);
    EXPECT_EQ(Bar->BuildCount(), 2);
    EXPECT_TRUE(first.isNull());

    Bar->FTPList << QStringLiteral("ftp://example.org");
    Bar->Populate(false);
    EXPECT_EQ(Bar->BuildCount(), 3);
    Bar->Populate(false);
    EXPECT_EQ(Bar->BuildCount(), 3);

    Table = Fixture("local-only.mountinfo");
    Bar->Populate(false);
    EXPECT_EQ(Bar->BuildCount(), 4);
    EXPECT_EQ(VolumePaths(), (QStringList{"/", "/srv/storage"}));

    // A table that cannot be read leaves the buttons as they are, forced or not.
    Table.clear();
    Bar->Populate(true);
    Bar->Populate(false);
    EXPECT_EQ(Bar->BuildCount(), 4);
    EXPECT_EQ(VolumePaths(), (QStringList{"/", "/srv/storage"}));
}

TEST_F(DriveBarTest, SlowNetworkSizeIsReadOffTheInterfaceThread)
{
    // A server that answers statfs only when the test lets it; local disks
    // answer at once.
    std::atomic<bool> answered{false};
    std::atomic<int> askedOnUiThread{0};
    std::atomic<bool> serverAnswers{false};
    const auto letItAnswer = qScopeGuard([&] {
        serverAnswers = true;
        serverAnswers.notify_all();
    });
    QThread *ui = QThread::currentThread();
    Bar->SetDriveSizeReader([&](const QString &mp, TVolumeSpace &space) {
        if (mp == QLatin1String("/mnt/nfs")) {
            if (QThread::currentThread() == ui)
                ++askedOnUiThread;
            serverAnswers.wait(false);
            space = SpaceOf(1000, 500);
            answered = true;
            return true;
        }
        if (mp == QLatin1String("/mnt/share") || mp == QLatin1String("/home/alice/remote")) {
            if (QThread::currentThread() == ui)
                ++askedOnUiThread;
            return false;
        }
        space = SpaceOf(100, 50);
        return true;
    });
    Bar->Populate(true);
    // Populate came back before the server answered: nothing waited for it.
    EXPECT_FALSE(answered.load());
    TTLspTBXButton *nfs = ButtonOf("/mnt/nfs");
    ASSERT_NE(nfs, nullptr);
    EXPECT_EQ(GaugeOf(nfs)->BrushColor(), QColor(Qt::white));
    EXPECT_EQ(nfs->BtnProperties.ggGaugePercent, -1);
    EXPECT_EQ(GaugeOf(ButtonOf("/"))->BrushColor(), QColor(100, 100, 0)); // local: known at once

    // A rebuild while the answer is pending asks no second time.
    Bar->Populate(true);
    EXPECT_EQ(Bar->PendingSizeQueries(), 3);

    serverAnswers = true;
    serverAnswers.notify_all();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bar->PendingSizeQueries() == 0; }, 10000));
    nfs = ButtonOf("/mnt/nfs");
    EXPECT_EQ(nfs->BtnProperties.ggGaugePercent, 50);
    EXPECT_EQ(GaugeOf(nfs)->BrushColor(), QColor(100, 100, 0));
    EXPECT_TRUE(nfs->toolTip().contains(u"free on")) << nfs->toolTip().toStdString();
    EXPECT_EQ(GaugeOf(ButtonOf("/mnt/share"))->BrushColor(), QColor(Qt::white));
    EXPECT_EQ(askedOnUiThread.load(), 0);
}

TEST_F(DriveBarTest, AnAnswerAfterTheBarIsGoneIsDropped)
{
    std::atomic<bool> release{false};
    Bar->SetDriveSizeReader([&](const QString &mp, TVolumeSpace &space) {
        if (mp == QLatin1String("/mnt/nfs"))
            while (!release)
                QThread::msleep(5);
        space = SpaceOf(10, 5);
        return true;
    });
    Bar->Populate(true);
    Bar.reset();
    release = true;
    ASSERT_TRUE(WaitForDetachedWorkers(10000));
    QCoreApplication::processEvents(); // the posted answer runs into nothing
}

// ---- Keys, clicks, focus --------------------------------------------------------

TEST_F(DriveBarTest, DigitsChoosePlacesAndLettersCycleThroughVolumes)
{
    Bar->Populate(true);
    Bar->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Bar.get()));
    std::vector<PCItemIDList> chosen;
    int plus = 0;
    Bar->OnBtnPIDLClick = [&](PCItemIDList p) { chosen.push_back(p); };
    Bar->OnBtnPlusClick = [&] { ++plus; };

    TTLspTBXButton *root = ButtonOf("/");
    root->setFocus();
    const struct
    {
        int Key;
        Qt::KeyboardModifiers Mods;
        PCItemIDList Place;
    } digits[] = {
        {Qt::Key_0, Qt::NoModifier, TLDesktopVirtPIDL},
        {Qt::Key_1, Qt::KeypadModifier, TLMyComputerPIDL},
        {Qt::Key_2, Qt::NoModifier, TLNetWorkPIDL},
        {Qt::Key_3, Qt::KeypadModifier, TLRecyclePIDL},
    };
    for (const auto &d : digits)
        QTest::keyClick(root, Qt::Key(d.Key), d.Mods);
    ASSERT_EQ(chosen.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_TRUE(ILIsEqual(chosen[i], digits[i].Place)) << i;
    QTest::keyClick(root, Qt::Key_4);
    QTest::keyClick(root, Qt::Key_4, Qt::KeypadModifier);
    EXPECT_EQ(plus, 2);
    QTest::keyClick(root, Qt::Key_7);
    EXPECT_EQ(chosen.size(), 4u);

    // "S": share, storage, share again; each press moves focus and check.
    auto focused = [this] { return qobject_cast<TTLspTBXButton *>(Bar->focusWidget()); };
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(Bar->focusWidget(), Qt::Key_S);
        ASSERT_NE(focused(), nullptr);
        EXPECT_TRUE(focused()->isChecked());
        seen << focused()->BtnProperties.DrivePath;
    }
    EXPECT_EQ(seen, (QStringList{"/mnt/share", "/srv/storage", "/mnt/share"}));
    QTest::keyClick(Bar->focusWidget(), Qt::Key_U);
    EXPECT_EQ(focused()->BtnProperties.DrivePath, QStringLiteral("/media/alice/USB STICK"));
    // A letter without a volume leaves the focus where it is.
    QTest::keyClick(Bar->focusWidget(), Qt::Key_Q);
    EXPECT_EQ(focused()->BtnProperties.DrivePath, QStringLiteral("/media/alice/USB STICK"));
    EXPECT_TRUE(chosen.size() == 4u);
    // Enter opens the volume under the focus.
    QTest::keyClick(Bar->focusWidget(), Qt::Key_Return);
    ASSERT_EQ(chosen.size(), 5u);
    EXPECT_TRUE(ILIsEqual(chosen.back(), ButtonOf("/media/alice/USB STICK")->BtnProperties.FullPIDL));
}

TEST_F(DriveBarTest, ClicksRaiseTheirEventsAndTheTenthFtpLineIsTheTenthButton)
{
    for (int i = 1; i <= 11; ++i)
        Bar->FTPList << QStringLiteral("ftp://host%1.example.org").arg(i);
    Bar->Populate(true);
    std::vector<QString> ftp;
    std::vector<PCItemIDList> pidls;
    int plus = 0;
    Bar->OnBtnFTPClick = [&](const QString &s) { ftp.push_back(s); };
    Bar->OnBtnPIDLClick = [&](PCItemIDList p) { pidls.push_back(p); };
    Bar->OnBtnPlusClick = [&] { ++plus; };

    std::vector<TTLspTBXButton *> ftpButtons;
    for (TTLspTBXButton *b : Bar->Buttons())
        if (b->BtnProperties.ButtonType == btFTPs)
            ftpButtons.push_back(b);
    ASSERT_EQ(ftpButtons.size(), 11u);
    EXPECT_EQ(ftpButtons[9]->BtnProperties.btnCaption, QStringLiteral("[FTP #10]"));
    EXPECT_EQ(ftpButtons[9]->toolTip(), QStringLiteral("\u2022 ftp://host10.example.org\n\u2022 Press F10"));
    EXPECT_FALSE(ftpButtons[9]->BtnProperties.FullPIDL);
    ftpButtons[9]->click();
    ftpButtons[10]->click();
    EXPECT_EQ(ftp, (std::vector<QString>{"ftp://host10.example.org", "ftp://host11.example.org"}));
    ASSERT_NE(Bar->findChild<TTLspTBXLabel *>(QStringLiteral("TitleFTPLabel")), nullptr);

    ButtonOf("/srv/storage")->click();
    PlaceOf(TLRecyclePIDL)->click();
    ASSERT_EQ(pidls.size(), 2u);
    EXPECT_EQ(GetPathNameFromAbsoluteID(pidls[0]), QStringLiteral("/srv/storage"));
    EXPECT_TRUE(ILIsEqual(pidls[1], TLRecyclePIDL));
    Bar->Buttons().back()->click();
    EXPECT_EQ(plus, 1);

    // Unbound events: nothing happens.
    Bar->OnBtnPIDLClick = nullptr;
    ButtonOf("/")->click();
    EXPECT_EQ(pidls.size(), 2u);
}

TEST_F(DriveBarTest, FocusAndCheckBtnPrefersTheEqualListThenTheFirstAncestor)
{
    // The machine's own volumes, so the folder's list is the namespace's.
    Bar->SetMountInfoReader({});
    Bar->Populate(true);
    ASSERT_TRUE(WaitForSizes());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString deep = tmp.filePath(QStringLiteral("a/b/c"));
    ASSERT_TRUE(QDir().mkpath(deep));
    TPidlGuard folder(GetPIDLFromPath(deep));
    ASSERT_NE(folder.P, nullptr);
    const TMountEntry *volume = VolumeForPath(TMountTable::Instance().Volumes(), deep);
    ASSERT_NE(volume, nullptr);

    Bar->FocusAndCheckBtn(folder.P);
    TTLspTBXButton *holder = ButtonOf(volume->MountPoint);
    ASSERT_NE(holder, nullptr);
    // Several levels below the volume, and before the Desktop (an ancestor of everything).
    EXPECT_TRUE(holder->isChecked());

    // Computer itself: its own button, not the Desktop before it.
    Bar->FocusAndCheckBtn(TLMyComputerPIDL);
    EXPECT_TRUE(PlaceOf(TLMyComputerPIDL)->isChecked());
    EXPECT_FALSE(holder->isChecked());

    // A folder that is gone changes nothing.
    TPidlGuard gone(GetPIDLFromPath(deep));
    ASSERT_TRUE(QDir(tmp.filePath(QStringLiteral("a"))).removeRecursively());
    Bar->FocusAndCheckBtn(gone.P);
    EXPECT_TRUE(PlaceOf(TLMyComputerPIDL)->isChecked());
}

// ---- Context menu ---------------------------------------------------------------

TEST_F(DriveBarTest, ContextMenuFindAndRenameReachTheHost)
{
    Bar->Populate(true);
    // The menu's answer as the provider reports it: the find and rename
    // results, or nothing when the menu is dismissed.
    int32_t answer = CtxtMenuFind;
    int shown = 0;
    SetCtxtMenuTrackerForTests([&](QMenu &, QPoint) {
        ++shown;
        return answer;
    });
    auto reset = qScopeGuard([] { SetCtxtMenuTrackerForTests({}); });
    QStringList searched;
    PCItemIDList renamed = nullptr;
    Bar->OnQuerySearchInFolder = [&](QObject *, const QStringList &paths) { searched = paths; };
    Bar->OnQueryRenameDrive = [&](QObject *, PCItemIDList p) { renamed = p; };

    TTLspTBXButton *storage = ButtonOf("/srv/storage");
    QContextMenuEvent ev(QContextMenuEvent::Mouse, QPoint(5, 5), storage->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(storage, &ev);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(searched, QStringList{"/srv/storage"});

    answer = 0;
    searched.clear();
    QCoreApplication::sendEvent(storage, &ev);
    EXPECT_TRUE(searched.isEmpty());
    EXPECT_EQ(renamed, nullptr);

    answer = CtxtMenuRename;
    QCoreApplication::sendEvent(storage, &ev);
    EXPECT_EQ(renamed, storage->BtnProperties.FullPIDL);

    // "More..." has no list: no menu.
    QCoreApplication::sendEvent(Bar->Buttons().back(), &ev);
    EXPECT_EQ(shown, 3);
}

// ---- Drops ---------------------------------------------------------------------------

class DriveBarDropTest : public DriveBarTest
{
protected:
    // Sends a drag's enter and drop to a button, as Qt would.
    Qt::DropAction DragAndDrop(QWidget *target, QMimeData *data, Qt::KeyboardModifiers mods, bool *enterAccepted)
    {
        const QPoint at(10, 5);
        const Qt::DropActions all = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
        // Keys pressed only after the pointer arrived: the answer must follow them.
        QDragEnterEvent enter(at, all, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (enterAccepted)
            *enterAccepted = enter.isAccepted();
        QDragMoveEvent move(at, all, data, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(target, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(target, &drop);
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

TEST_F(DriveBarDropTest, FilesAndTextRouteThroughTheNamespaceTargets)
{
    Bar->SetMountInfoReader({});
    Bar->Populate(true);
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TDropPIDLSource source;
    for (const char *name : {"one.txt", "two.txt"}) {
        QFile f(tmp.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        source.PIDLs.push_back(GetPIDLFromPath(f.fileName()));
    }
    std::unique_ptr<QMimeData> files(source.MakeMimeData());

    struct TDrop
    {
        PItemIDList Target;
        TIDListArray Lists;
        int32_t Effect;
    };
    std::vector<TDrop> drops;
    std::vector<PItemIDList> textDrops;
    Bar->OnDropItems = [&](PItemIDList t, TIDListArray l, int32_t e) { drops.push_back({t, std::move(l), e}); };
    Bar->OnDropDataNoPIDL = [&](const TDropComboTarget *, PItemIDList t) { textDrops.push_back(t); };
    auto freeAll = qScopeGuard([&] {
        for (TDrop &d : drops) {
            ILFree(d.Target);
            ILFreeArray(d.Lists);
        }
        for (PItemIDList p : textDrops)
            ILFree(p);
    });

    // Onto the Trash: the namespace's rule says move, whatever the keys.
    TTLspTBXButton *trash = PlaceOf(TLRecyclePIDL);
    ASSERT_NE(trash, nullptr);
    EXPECT_EQ(DragAndDrop(trash, files.get(), Qt::NoModifier, nullptr), Qt::MoveAction);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_TRUE(ILIsEqual(drops[0].Target, TLRecyclePIDL));
    EXPECT_NE(drops[0].Target, TLRecyclePIDL); // a copy the receiver owns
    ASSERT_EQ(drops[0].Lists.size(), 2u);
    EXPECT_EQ(GetPathNameFromAbsoluteID(drops[0].Lists[1]), tmp.filePath(QStringLiteral("two.txt")));
    EXPECT_EQ(drops[0].Effect, int32_t(DROPEFFECT_MOVE));
    EXPECT_FALSE(trash->font().bold()); // the hover mark went with the drop

    // Onto the files' volume: Ctrl copies, Shift moves, even on one button
    // in a row (the cached answer is per key state).
    const TMountEntry *volume = VolumeForPath(TMountTable::Instance().Volumes(), tmp.path());
    ASSERT_NE(volume, nullptr);
    TTLspTBXButton *vol = ButtonOf(volume->MountPoint);
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(DragAndDrop(vol, files.get(), Qt::ControlModifier, nullptr), Qt::CopyAction);
    EXPECT_EQ(DragAndDrop(vol, files.get(), Qt::ShiftModifier, nullptr), Qt::MoveAction);
    ASSERT_EQ(drops.size(), 3u);
    EXPECT_EQ(drops[1].Effect, int32_t(DROPEFFECT_COPY));
    EXPECT_EQ(drops[2].Effect, int32_t(DROPEFFECT_MOVE));
    EXPECT_TRUE(ILIsEqual(drops[1].Target, vol->BtnProperties.FullPIDL));

    // Plain text has no lists: the host hears of it with the target.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_EQ(DragAndDrop(vol, &text, Qt::NoModifier, nullptr), Qt::CopyAction);
    ASSERT_EQ(textDrops.size(), 1u);
    EXPECT_TRUE(ILIsEqual(textDrops[0], vol->BtnProperties.FullPIDL));
    EXPECT_EQ(drops.size(), 3u);

    // "More..." takes no drops at all.
    EXPECT_FALSE(Bar->Buttons().back()->acceptDrops());
}

// ---- Labels ---------------------------------------------------------------------------

TEST_F(DriveBarTest, FileSystemLabelsComeFromTheLabelLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString labels = dir.filePath(QStringLiteral("by-label"));
    ASSERT_TRUE(QDir().mkpath(labels));
    const QString device = dir.filePath(QStringLiteral("sdx1"));
    QFile dev(device);
    ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
    dev.close();
    // udev's escapes, and a link through a relative target.
    ASSERT_TRUE(QFile::link(QStringLiteral("../sdx1"), labels + QStringLiteral("/My\\x20Photos")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("missing")), labels + QStringLiteral("/Gone")));

    const QHash<QString, QString> map = ReadDiskLabels(labels);
    EXPECT_EQ(DiskLabelOfSource(map, device), QStringLiteral("My Photos"));
    EXPECT_EQ(DiskLabelOfSource(map, QStringLiteral("sdx1")), QString()); // never relative to our folder
    EXPECT_EQ(DiskLabelOfSource(map, QStringLiteral("server:/export")), QString());
    EXPECT_EQ(map.size(), 1);

    Table = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
            "7 1 8:17 / /media/alice/CARD rw - vfat " +
            device.toUtf8() + " rw\n";
    Bar->SetDiskLabelFolder(labels);
    Bar->Populate(true);
    TTLspTBXButton *card = ButtonOf("/media/alice/CARD");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->BtnProperties.btnCaption, QStringLiteral("[/media/alice/CARD] My Photos"));
    EXPECT_EQ(card->BtnProperties.DriveLetterUC, u'M');
}

// ---- A real mount --------------------------------------------------------------------

bool RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

TEST_F(DriveBarTest, AMountAppearsAfterTheWatcherFiresAndGoesAfterUnmount)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString ramMount = tmp.filePath(QStringLiteral("ram"));
    const QString diskMount = tmp.filePath(QStringLiteral("disk"));
    const QString image = tmp.filePath(QStringLiteral("disk.img"));
    ASSERT_TRUE(QDir().mkpath(ramMount));
    ASSERT_TRUE(QDir().mkpath(diskMount));
    bool ramMounted = false, diskMounted = false;
    auto unmount = qScopeGuard([&] {
        if (diskMounted)
            RunTool(QStringLiteral("umount"), {diskMount});
        if (ramMounted)
            RunTool(QStringLiteral("umount"), {ramMount});
    });

    Bar->SetMountInfoReader({});
    Bar->SetDriveSizeReader({});
    Bar->Populate(true);
    TTLMountWatcher watcher;
    if (!watcher.IsActive())
        GTEST_SKIP() << "the mount table cannot be watched here";
    watcher.SetDebounceMs(50);
    QObject::connect(&watcher, &TTLMountWatcher::OnChange, Bar.get(), [this] { Bar->Populate(false); });

    // A tmpfs is memory, not a volume: the bar leaves it out, as Computer does.
    ramMounted = RunTool(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=1m", "trovetest", ramMount});
    if (!ramMounted)
        GTEST_SKIP() << "mount is not permitted here (no CAP_SYS_ADMIN?)";
    // A disk file system on a loop device is one.
    QFile img(image);
    ASSERT_TRUE(img.open(QIODevice::WriteOnly));
    ASSERT_TRUE(img.resize(4 << 20));
    img.close();
    if (!RunTool(QStringLiteral("mkfs.ext2"), {"-q", "-F", image}))
        GTEST_SKIP() << "mkfs.ext2 is missing";
    diskMounted = RunTool(QStringLiteral("mount"), {"-o", "loop", image, diskMount});
    if (!diskMounted)
        GTEST_SKIP() << "loop devices are not available here";

    ASSERT_TRUE(QTest::qWaitFor([&] { return ButtonOf(diskMount) != nullptr; }, 10000));
    EXPECT_EQ(ButtonOf(ramMount), nullptr);
    TTLspTBXButton *disk = ButtonOf(diskMount);
    EXPECT_EQ(disk->BtnProperties.btnCaption, u'[' + diskMount + QStringLiteral("] disk"));
    EXPECT_NE(GaugeOf(disk)->BrushColor(), QColor(Qt::white)); // a local disk answers at once

    ASSERT_TRUE(RunTool(QStringLiteral("umount"), {diskMount}));
    diskMounted = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ButtonOf(diskMount) == nullptr; }, 10000));
    EXPECT_FALSE(VolumePaths().isEmpty());
}

} // namespace
