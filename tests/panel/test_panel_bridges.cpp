// The panel's bridges: default report columns for the settings, the crumb
// bar's path, mounts coming and going, the disk gauge and the FTP log colours.
#include "test_frame_fixture.h"

#include "models/clsTLColumnHeader.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>

using namespace testsupport;

namespace {

class BridgesTest : public FrameTest
{
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        MakeDir(QStringLiteral("sub/inner"));
        MakeDir(QStringLiteral("sub2"));
        MakeFile(QStringLiteral("sub/f.txt"));
        MakeFrame();
        Frame->ChangePath(W);
    }
};

TEST_F(BridgesTest, DefaultColumnsIgnoreIndexesOutsideTheEight)
{
    EXPECT_EQ(Frame->GetColumnOrderAsString(), QStringLiteral("01234567"));
    // These are the indexes just below the first column, just past the last and far out. The
    // setters must drop such writes: the width reads back as 0 rather than 77, and the order
    // string checked after the loop is unchanged.
    for (int i : {-1, 8, 100}) {
        Frame->SetDefaultColumnSize(i, 77);
        Frame->SetColumnOrdering(i, 3);
        EXPECT_EQ(Frame->GetDefaultColumnSize(i), 0) << i;
    }
    EXPECT_EQ(Frame->GetColumnOrderAsString(), QStringLiteral("01234567"));
    Frame->SetDefaultColumnSize(ctSize, 123);
    Frame->SetDefaultColumnSize(ctAttributes, 45);
    EXPECT_EQ(Frame->GetDefaultColumnSize(ctSize), 123);
    EXPECT_EQ(Frame->GetDefaultColumnSize(ctAttributes), 45);
}

TEST_F(BridgesTest, StoredColumnOrderAndWidthsReachTheView)
{
    // The digit at index i is the value given to column i, so columns 1 and 2 trade places and the
    // other six keep theirs.
    const QString stored = QStringLiteral("02134567");
    for (int i = 0; i < 8; ++i)
        Frame->SetColumnOrdering(i, stored.at(i).digitValue());
    EXPECT_EQ(Frame->GetColumnOrderAsString(), stored);
    Frame->SetDefaultColumnSize(ctSize, 123);
    // The settings go in before the folder change, so this shows that a new listing takes them
    // over instead of resetting them.
    Frame->ChangePath(W + QStringLiteral("/sub"));
    EXPECT_EQ(Frame->GetColumnOrderAsString(), stored);
    // The view shows what the settings stored, and keeps it for the next save.
    TTLColumnHeader *cols = Frame->ListLayer()->TLColumnHeaders();
    EXPECT_EQ(cols->myLV->Column(ctSize).Width, 123);
    EXPECT_EQ(cols->myLV->ColumnPosition(ctSize), 1);
    EXPECT_EQ(Frame->GetDefaultColumnSize(ctSize), 123);
}

TEST_F(BridgesTest, CrumbParentFocusesTheChildLeftAndTypedPathsLoseTheirSeparator)
{
    Frame->ChangePath(W + QStringLiteral("/sub/inner"));
    // Drops the notifications of the first navigation, so the count of one below belongs to the
    // crumb bar's jump alone.
    Props.Clear();
    TPidlGuard parent(GetPIDLFromPath(W));
    // An empty text with an item list navigates by the item list; the call further down passes a
    // text and no item list.
    Frame->TLCrumbBar1NewPath(Frame->CrumbBar(), QString(), parent.P);
    EXPECT_EQ(Frame->Path(), W);
    // The jump from sub/inner to W skips a level, so the focus goes to sub, the child of W on the
    // path just left, and not to inner.
    EXPECT_EQ(FocusedName(), QStringLiteral("sub"));
    EXPECT_EQ(Props.CountOf(pcFrame2Focused), 1);
    EXPECT_EQ(Frame->CrumbBar()->Path(), W);

    Frame->TLCrumbBar1NewPath(Frame->CrumbBar(), W + QStringLiteral("/sub2/"), nullptr);
    EXPECT_EQ(Frame->Path(), W + QStringLiteral("/sub2"));
    EXPECT_EQ(Frame->CrumbBar()->Path(), W + QStringLiteral("/sub2"));
}

TEST_F(BridgesTest, MountChangesRelistOnlyThisPC)
{
    // The drive bar is rebuilt: its buttons are new ones.
    QPointer<QToolButton> before = Frame->FrmPanelDrive1->findChild<QToolButton *>();
    // This has to stop the test: a pointer that was null from the start would satisfy the isNull
    // check below without any button having been deleted.
    ASSERT_FALSE(before.isNull());
    CountListings();
    Frame->UpdateVolumeList();
    // Objects released with deleteLater stay alive until this event is delivered, and no event
    // loop runs in the test body to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Listings, 0);
    EXPECT_TRUE(before.isNull());

    Frame->ChangePath(TLMyComputerPIDL, nullptr);
    // Counting starts again after the folder change, whose own listing must not be part of the one
    // expected.
    CountListings();
    Frame->UpdateVolumeList();
    EXPECT_EQ(Listings, 1);
}

TEST(DiskGauge, FillIsClampedAndPercentRoundsDown)
{
    // The left edge is not 0, so a fill that ignores the rectangle's origin shows up. With a width
    // of 200, each percent is 2 pixels.
    const QRect r(10, 0, 200, 12);
    const struct
    {
        // The width follows the rounded percent, not the raw ratio: 999 of 1000 gives 99 percent
        // and 198 pixels, where the ratio would give 199. Positions outside the range are clamped,
        // and the empty range 10 to 10 gives 0 instead of a division by zero.
        int Min, Max, Pos, Percent, FillWidth;
    } cases[] = {
        {0, 100, 0, 0, 0}, {0, 100, 50, 50, 100}, {0, 100, 150, 100, 200}, {0, 100, -5, 0, 0},
        {0, 3, 1, 33, 66}, {10, 10, 10, 0, 0},    {0, 100, 100, 100, 200}, {0, 1000, 999, 99, 198},
    };
    for (const auto &c : cases) {
        const TFrame2::TDiskGaugeFill f = TFrame2::DiskGaugeFill(c.Min, c.Max, c.Pos, r);
        EXPECT_EQ(f.Percent, c.Percent) << c.Pos << "/" << c.Max;
        EXPECT_EQ(f.Filled.isEmpty() ? 0 : f.Filled.width(), c.FillWidth) << c.Pos << "/" << c.Max;
        if (!f.Filled.isEmpty()) {
            EXPECT_EQ(f.Filled.left(), r.left());
        }
    }
}

TEST_F(BridgesTest, GaugeDrawsItsCaptionAndColour)
{
    Frame->pbDiskGauge->setRange(0, 100);
    Frame->pbDiskGauge->setValue(0);
    // A new QImage has undefined pixels, so the white found below must come from the drawing.
    QImage img(100, 10, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&img);
        Frame->pbDiskGaugeDraw(p, QRect(0, 0, 99, 9));
    }
    EXPECT_EQ(Frame->pbDiskGauge->format(), QStringLiteral("0%"));
    EXPECT_EQ(img.pixelColor(50, 5), QColor(Qt::white));
    Frame->pbDiskGauge->setValue(80);
    {
        QPainter p(&img);
        Frame->pbDiskGaugeDraw(p, QRect(0, 0, 99, 9));
    }
    EXPECT_EQ(Frame->pbDiskGauge->format(), QStringLiteral("80%"));
    // At 80 percent the fill covers about 79 of the 99 pixels, so x = 40 lies inside it and x = 90
    // in the white rest.
    EXPECT_EQ(img.pixelColor(40, 5), TFrame2::ProgressColor(80));
    EXPECT_EQ(img.pixelColor(90, 5), QColor(Qt::white));

    int asked = 0;
    Frame->OnQueryMoreDiskInfos = [&](QObject *) { ++asked; };
    Frame->pbDiskGaugeClick();
    EXPECT_EQ(asked, 1);
}

TEST(FTPLog, RepliesAreColouredByTheirCode)
{
    // Matches no colour used for replies, so getting it back proves that the argument was passed
    // through.
    const QColor normal(1, 2, 3);
    const struct
    {
        const char *Line;
        bool Selected;
        // An invalid QColor means the line gets no colour of its own, as for selected, empty and
        // unmarked lines. A reply with no separator is green even though it contains a 5.
        QColor Expected;
    } cases[] = {
        {"<user@host 12:00:01 : 226 Transfer complete", false, QColor(Qt::darkGreen)},
        {"<user@host 12:00:01 : 550 No such file", false, QColor(Qt::red)},
        {"<user@host 12:00:01 : 421 Timeout", false, QColor(Qt::red)},
        {"<user@host 12:00:01 : 550 No such file", true, QColor()},
        {">user@host 12:00:01 : LIST", false, normal},
        {"connected", false, QColor()},
        {"", false, QColor()},
        {"<no separator 5", false, QColor(Qt::darkGreen)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFrame2::FTPLogLineColor(QLatin1String(c.Line), c.Selected, normal), c.Expected) << c.Line;
}

} // namespace

namespace {

// True when some pixel of the row looks like the colour (text is antialiased).
bool RowHasColour(QListWidget *list, int row, QColor want)
{
    const QRect r = list->visualItemRect(list->item(row));
    const QImage img = list->viewport()->grab(r).toImage();
    // The bounds come from the image, as a grab on a scaled display has more pixels than the row's
    // logical size.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A tolerance of 40 per channel accepts nearly solid text pixels but cannot confuse
            // red (255, 0, 0) with dark green (0, 128, 0).
            if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
                std::abs(c.blue() - want.blue()) < 40)
                return true;
        }
    return false;
}

TEST_F(BridgesTest, FTPLogShowsErrorRepliesInRed)
{
    QListWidget *log = Frame->spTBXlbFTPLog;
    log->addItems(
        {QStringLiteral("<u@h 10:00:00 : 550 MMMMMMMMMMMM"), QStringLiteral("<u@h 10:00:00 : 226 MMMMMMMMMMMM")});
    log->show();
    log->resize(400, 80);
    EXPECT_TRUE(RowHasColour(log, 0, QColor(Qt::red)));
    EXPECT_FALSE(RowHasColour(log, 1, QColor(Qt::red)));
    EXPECT_TRUE(RowHasColour(log, 1, QColor(Qt::darkGreen)));
}

} // namespace

namespace {

TEST_F(BridgesTest, TypedPathThatDoesNotExistLeavesThePanelWhereItWas)
{
    Frame->TLCrumbBar1NewPath(Frame->CrumbBar(), W + QStringLiteral("/nothing-here/"), nullptr);
    EXPECT_EQ(Frame->Path(), W);
    EXPECT_EQ(Frame->CrumbBar()->Path(), W);
    // Trailing separators are cut from typed paths, but the root consists of nothing else and must
    // survive.
    Frame->TLCrumbBar1NewPath(Frame->CrumbBar(), QStringLiteral("/"), nullptr);
    EXPECT_EQ(Frame->Path(), QStringLiteral("/"));
}

// Texts holding "://" are either a server address or a path: what cannot be
// reached is said so, and the pane never slips into a folder on the way.
TEST_F(BridgesTest, TypedAddressesThatCannotBeReachedAreSaidSoAndThePaneStays)
{
    const struct {
        QString Typed;
        // Differs from Typed only where the address carries a user and password, which are left
        // out of the message.
        QString Named; // what the message names
    } cases[] = {
        {QStringLiteral("foo://server/dir"), QStringLiteral("foo://server/dir")},
        {W + QStringLiteral("/aftp://u@host"), W + QStringLiteral("/aftp://u@host")},
        {QStringLiteral("sub/x://y"), QStringLiteral("sub/x://y")},
        {QStringLiteral("ftp://"), QStringLiteral("ftp://")},
        // The password of an address never reaches the screen.
        {QStringLiteral("ftp://u:secret@/pub"), QStringLiteral("ftp:///pub")},
        {QStringLiteral("ftp://host:port/"), QStringLiteral("ftp://host:port/")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        Dlg.ClearCalls();
        Frame->TLCrumbBar1NewPath(Frame->CrumbBar(), c.Typed, nullptr);
        EXPECT_EQ(Frame->Path(), W);
        EXPECT_EQ(Frame->CrumbBar()->Path(), W);
        // Stops the test unless there is exactly one message, since the checks below index the
        // first call.
        ASSERT_EQ(Dlg.Calls().size(), 1u);
        EXPECT_EQ(Dlg.Calls()[0].Title, QStringLiteral("Path unreachable"));
        EXPECT_TRUE(Dlg.Calls()[0].Text.contains(c.Named)) << Dlg.Calls()[0].Text.toStdString();
        EXPECT_FALSE(Dlg.Calls()[0].Text.contains(QStringLiteral("secret")));
    }
}

} // namespace
