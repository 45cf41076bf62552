// The viewer frame's metadata pane: what it lists for a real tagged photo,
// the copy texts, the toolbar toggle and the one ExifTool process shared by
// every frame of the process.
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "platform/ini/TLIniFile.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLLanguageController.h"
#include "options/frmOptions.h"
#include "viewer/TLATViewer.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"
#include "viewer/meta/TLExifTool.h"

#include <QPushButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QToolBar>
#include <QTreeView>

#include <unistd.h>

using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// True only when the program ends within 60 seconds, is not killed by a signal and exits with code
// 0. A program that cannot be started makes waitForFinished return false, so the caller's
// ASSERT_TRUE fails instead of hanging.
bool RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The tool processes that are children of this test process.
int ExifToolChildren()
{
    int count = 0;
    const QString self = QString::number(::getpid());
    // Entries of /proc that are not processes have no such stat file, and a process may end
    // between the listing and the open; both are skipped.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command name may itself hold spaces or brackets, so the fields are counted from the
        // last ")". For "41 (perl) S 40 ..." rest[0] is "S" and rest[1] is "40", the parent's pid.
        const QByteArray s = stat.readAll();
        // "pid (comm) state ppid ..."
        const QList<QByteArray> rest = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[1] != self.toLatin1())
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Arguments in cmdline are separated by NUL bytes, so the literal holds one and its length
        // is given: 10 + 1 + 4 = 15. Without the length the search text would stop at
        // "-stay_open". One-shot runs through RunTool lack this pair and are not counted.
        if (cmd.open(QIODevice::ReadOnly) && cmd.readAll().contains(QByteArray("-stay_open\0true", 15)))
            ++count;
    }
    return count;
}

// Gives each test a new frame and a freshly tagged photo, and reads the results back through the
// tree view's own model, as the user would see them.
class MetadataPaneTest : public ViewerFrameFixture
{
protected:
    MetadataPaneTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // Checked before the base set-up, so that a machine without the tool skips these tests
        // instead of failing them.
        if (QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
        // A fatal failure inside the base set-up only returns from that function; the macro makes
        // it end this one too.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        MakeFrame(nullptr, QSize(900, 600));
        Photo = Dir.filePath(QStringLiteral("photo.jpg"));
        ASSERT_TRUE(RunTool(QStringLiteral("convert"),
                            {QStringLiteral("-size"), QStringLiteral("32x24"), QStringLiteral("xc:skyblue"), Photo}));
        // The "#" passes the orientation as a raw number; the tool prints 6 as "Rotate 90 CW". The
        // title holds " = " to test the splitting of names and values, and the GPS tags give the
        // pane its "Location" group.
        ASSERT_TRUE(RunTool(QStringLiteral("exiftool"),
                            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-GPSLatitude=48.85"), QStringLiteral("-GPSLatitudeRef=N"),
                             QStringLiteral("-GPSLongitude=2.35"), QStringLiteral("-GPSLongitudeRef=E"),
                             QStringLiteral("-Orientation#=6"), QStringLiteral("-Title=Quai = Seine"), Photo}));
    }
    // The tool answers in the background: the pane is read once it has.
    static bool WaitRead(TFrmViewer &frame)
    {
        // Takes the frame as an argument so that a test with a second frame can wait for that one
        // too. After 30 seconds the wait gives up and returns false.
        return testsupport::WaitFor([&] { return !frame.MetadataPending(); }, 30000);
    }
    bool WaitRead() { return WaitRead(*Frame); }
    bool OpenAndRead(const QString &path) { return Frame->Open(path) && WaitRead(); }
    QAbstractItemModel *Model() const { return Frame->VSTMetadata->model(); }
    QString Cell(int row, int col) const { return Model()->index(row, col).data().toString(); }
    // Finds the first row whose name matches exactly, or -1. Tag names carry three leading spaces
    // and group names none, so callers must pass the indent as well.
    int RowOf(const QString &name) const
    {
        for (int r = 0; r < Model()->rowCount(); ++r)
            if (Cell(r, 0) == name)
                return r;
        return -1;
    }

    QString Photo;
};

} // namespace

TEST(MetadataCopyText, Formats)
{
    // Names and Values run in parallel, one entry per line. A value of "-" leaves just the name
    // and a colon, with or without Tab; other lines get a tab or ": " between name and value, even
    // when the value is empty. No entries give an empty text.
    const struct
    {
        QStringList Names, Values;
        bool Tab;
        const char *Text;
    } cases[] = {
        {{"General", "   File Name", "   Title"},
         {"-", "photo.jpg", "a = b"},
         false,
         "General:\r\n   File Name: photo.jpg\r\n   Title: a = b\r\n"},
        {{"   File Name"}, {"photo.jpg"}, true, "   File Name\tphoto.jpg\r\n"},
        {{"Image"}, {"-"}, true, "Image:\r\n"},
        {{"   Empty"}, {""}, false, "   Empty: \r\n"},
        {{}, {}, false, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFrmViewer::MetadataCopyText(c.Names, c.Values, c.Tab), QString::fromUtf8(c.Text)) << c.Text;
}

TEST_F(MetadataPaneTest, ShowsTheTagsOfTheOpenedFile)
{
    QTreeView *tree = Frame->findChild<QTreeView *>(QStringLiteral("VSTMetadata"));
    ASSERT_EQ(tree, Frame->VSTMetadata);
    EXPECT_EQ(tree->parentWidget(), Frame->findChild<QWidget *>(QStringLiteral("dckpnlMetadata")));
    EXPECT_EQ(tree->columnWidth(0), 110);
    EXPECT_EQ(tree->columnWidth(1), 250);
    EXPECT_EQ(Model()->rowCount(), 0);

    ASSERT_TRUE(OpenAndRead(Photo));
    EXPECT_EQ(Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Attributes"));
    // The model has one row for each entry of the list, groups included.
    ASSERT_EQ(Model()->rowCount(), Frame->MetadataList().size());
    EXPECT_EQ(Cell(0, 0), QStringLiteral("General"));
    EXPECT_EQ(Cell(0, 1), QStringLiteral("-"));
    const int orient = RowOf(QStringLiteral("   Orientation"));
    ASSERT_GE(orient, 0);
    EXPECT_EQ(Cell(orient, 1), QStringLiteral("Rotate 90 CW"));
    EXPECT_EQ(Model()->index(orient, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("Rotate 90 CW"));
    const int title = RowOf(QStringLiteral("   Title"));
    ASSERT_GE(title, 0);
    // Fails if the tool's line is split at the sign inside the value instead of the one after the
    // name.
    EXPECT_EQ(Cell(title, 1), QStringLiteral("Quai = Seine"));
    EXPECT_GE(RowOf(QStringLiteral("Location")), 0);

    // A repeated read of the same file changes nothing; another file
    // replaces the list.
    const QStringList before = Frame->MetadataList();
    Frame->ReadMetadata(false);
    EXPECT_EQ(Frame->MetadataList(), before);
    const QString text = Dir.filePath(QStringLiteral("notes.txt"));
    ASSERT_TRUE(WriteFile(text, "plain text\n"));
    ASSERT_TRUE(OpenAndRead(text));
    // A text file has neither tag, so a hit here would be a row left over from the photo.
    EXPECT_EQ(RowOf(QStringLiteral("   Orientation")), -1);
    EXPECT_EQ(RowOf(QStringLiteral("Location")), -1);
    EXPECT_GE(RowOf(QStringLiteral("   File Name")), 0);
    EXPECT_EQ(Cell(RowOf(QStringLiteral("   File Name")), 1), QStringLiteral("notes.txt"));
    // A forced read starts again from the tool.
    Frame->ReadMetadata(true);
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(Model()->rowCount(), Frame->MetadataList().size());
    EXPECT_GE(RowOf(QStringLiteral("   File Name")), 0);
}

TEST_F(MetadataPaneTest, CopyLineAndCopyAll)
{
    ASSERT_TRUE(OpenAndRead(Photo));
    QMenu *menu = Frame->findChild<QMenu *>(QStringLiteral("SpTBXPopupMenuMetaData"));
    ASSERT_NE(menu, nullptr);
    QAction *line = Frame->findChild<QAction *>(QStringLiteral("itCopyMetaLine"));
    QAction *all = Frame->findChild<QAction *>(QStringLiteral("itCopyMetaAll"));
    ASSERT_TRUE(line && all);
    EXPECT_EQ(line->text(), QStringLiteral("Copy selected line"));
    EXPECT_EQ(all->text(), QStringLiteral("Copy all"));

    // Nothing focused: the line item is disabled and copies nothing.
    QClipboard *clip = QApplication::clipboard();
    // A marker text: an item that copies nothing must leave it in place.
    clip->setText(QStringLiteral("untouched"));
    // Emitted by hand, so that the code setting the enabled state runs without a popup on screen.
    emit menu->aboutToShow();
    EXPECT_FALSE(line->isEnabled());
    line->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("untouched"));

    const int orient = RowOf(QStringLiteral("   Orientation"));
    ASSERT_GE(orient, 0);
    Frame->VSTMetadata->setCurrentIndex(Model()->index(orient, 0));
    emit menu->aboutToShow();
    EXPECT_TRUE(line->isEnabled());
    line->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("   Orientation\tRotate 90 CW\r\n"));
    // Whichever column is current, the whole row is copied; a group row gives its name and a
    // colon.
    Frame->VSTMetadata->setCurrentIndex(Model()->index(0, 1));
    line->trigger();
    EXPECT_EQ(clip->text(), QStringLiteral("General:\r\n"));

    all->trigger();
    const QString copied = clip->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("General:\r\n   File Name: photo.jpg\r\n"))) << copied.toStdString();
    EXPECT_TRUE(copied.contains(QStringLiteral("\r\n   Title: Quai = Seine\r\n")));
    // Each entry gives exactly one line ending in CR LF, so the line ends add up to the size of
    // the list.
    EXPECT_EQ(copied.count(QStringLiteral("\r\n")), Frame->MetadataList().size());
}

TEST_F(MetadataPaneTest, ToolbarToggleShowsAndHidesThePane)
{
    QAction *toggle = Frame->findChild<QAction *>(QStringLiteral("TBXItShowInfo"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(Frame->TBXTbVwMain->actions().contains(toggle));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show/hide info"));
    EXPECT_EQ(toggle->toolTip(), QStringLiteral("Show or hide the info pane"));
    EXPECT_TRUE(toggle->isChecked());
    // isVisibleTo asks whether the pane would show once the frame does, so the result does not
    // depend on the frame being on screen.
    EXPECT_TRUE(Frame->dckpnlMetadata->isVisibleTo(Frame.get()));
    toggle->trigger();
    EXPECT_FALSE(Frame->dckpnlMetadata->isVisibleTo(Frame.get()));
    toggle->trigger();
    EXPECT_TRUE(Frame->dckpnlMetadata->isVisibleTo(Frame.get()));
}

TEST_F(MetadataPaneTest, ThePanesStateIsKeptInTheSettings)
{
    // Hidden by the user: the setting says so when the frame goes, and the
    // next frame of the process starts with the pane hidden.
    Frame->TBXItShowInfo->trigger();
    // The setting is written while the frame is destroyed, so the file may be read only after
    // this.
    Frame.reset();
    {
        const TMemIniFile ini(TrovelanderSetting::TLIniFilePath);
        // The default is true, the opposite of what is expected, so a missing key fails the test
        // instead of passing it.
        EXPECT_FALSE(ini.ReadBool(QStringLiteral("QuickView"), QStringLiteral("MMShowMetadataPane"), true));
    }
    // Runs while the test has no frame: the first is gone and the next is created below.
    FreeViewerIniKeeper();
    Frame = std::make_unique<TFrmViewer>();
    EXPECT_FALSE(Frame->TBXItShowInfo->isChecked());
    EXPECT_FALSE(Frame->dckpnlMetadata->isVisibleTo(Frame.get()));
    // One trigger must bring the pane back, which shows that the button and the pane started in
    // the same state.
    Frame->TBXItShowInfo->trigger();
    EXPECT_TRUE(Frame->dckpnlMetadata->isVisibleTo(Frame.get()));
}

TEST_F(MetadataPaneTest, OneToolProcessServesEveryFrame)
{
    auto second = std::make_unique<TFrmViewer>();
    const QString copy = Dir.filePath(QStringLiteral("copy.jpg"));
    ASSERT_TRUE(QFile::copy(Photo, copy));
    // The frames swap the two files each round and nobody waits in between, so requests pile up.
    // After round 2 Frame shows Photo and the second frame shows the copy.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Frame->Open(round % 2 ? copy : Photo));
        ASSERT_TRUE(second->Open(round % 2 ? Photo : copy));
    }
    ASSERT_TRUE(WaitRead());
    ASSERT_TRUE(WaitRead(*second));
    EXPECT_GE(RowOf(QStringLiteral("   Orientation")), 0);
    // Counted from /proc, independently of the wrapper, so a process the wrapper lost track of
    // would show too. StartCount adds that the tool was never restarted.
    EXPECT_EQ(ExifToolChildren(), 1);
    EXPECT_EQ(ExifToolWrapper().StartCount(), 1);
    EXPECT_GT(ExifToolWrapper().InternalProcess(), 0);
}

TEST_F(MetadataPaneTest, PreferencesAndLanguageChangeReadTheFileAgain)
{
    ASSERT_TRUE(OpenAndRead(Photo));
    // The row is looked up on every call, because a new read may move it. A missing title gives an
    // empty string.
    const auto title = [this] {
        const int row = RowOf(QStringLiteral("   Title"));
        return row < 0 ? QString() : Cell(row, 1);
    };
    EXPECT_EQ(title(), QStringLiteral("Quai = Seine"));
    // Changes the file behind the frame's back, so the pane keeps the old title until something
    // makes it read again. The ASSERT returns from the lambda only, not from the test.
    const auto retitle = [this](const char *text) {
        ASSERT_TRUE(RunTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                         QStringLiteral("-Title=") + QLatin1String(text), Photo}));
    };
    retitle("After preferences");
    Frame->ReadMetadata(false); // a filled list is not read again
    EXPECT_EQ(title(), QStringLiteral("Quai = Seine"));
    // The options dialog, shown and cancelled.
    Frame->OnOptionsDialogForTests = [](TTLOptions &d) { d.BtnCancel->click(); };
    Frame->TBXItOptions->trigger();
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(title(), QStringLiteral("After preferences"));
    retitle("After language");
    // Only the signal is sent and no other language is chosen, so the wrapper still reports "en"
    // at the end.
    emit TTLLanguageManager::Instance().LanguageChanged();
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(title(), QStringLiteral("After language"));
    EXPECT_EQ(ExifToolWrapper().Language(), QStringLiteral("en"));
}

TEST_F(MetadataPaneTest, TheFileShowsBeforeTheToolAnswersAndThePaneFillsAfter)
{
    // A sparse file of 4 GiB: the tool may take seconds over it; the text
    // is on screen as soon as the file is opened.
    const QString big = Dir.filePath(QStringLiteral("big.log"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(f.write("start of a sparse log\n"), 0);
        // The shift is done in 64 bits, as 4 << 30 = 4294967296 does not fit an int. The block
        // then closes the file before the frame opens it.
        ASSERT_TRUE(f.resize(qint64(4) << 30));
    }
    // The viewer's isVisible below can be true only when the window holding it is shown.
    Frame->show();
    ASSERT_TRUE(Frame->Open(big));
    EXPECT_TRUE(Frame->ATViewer1->isVisible());
    EXPECT_TRUE(Frame->ATViewer1->TLBinHex()->RowDisplayText(0).startsWith(QStringLiteral("start of a sparse log")));
    // Nothing of the tool's answer yet: it comes through the event loop.
    EXPECT_TRUE(Frame->MetadataPending());
    EXPECT_EQ(Model()->rowCount(), 0);

    // Another file before the answer: only that file's tags arrive.
    ASSERT_TRUE(Frame->Open(Photo));
    EXPECT_EQ(Model()->rowCount(), 0);
    // Connected before the wait, so it counts the reads reported from here on. One is expected:
    // the photo's, with none for the file that was left.
    QSignalSpy read(Frame.get(), &TFrmViewer::MetadataRead);
    ASSERT_TRUE(WaitRead());
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(Cell(RowOf(QStringLiteral("   File Name")), 1), QStringLiteral("photo.jpg"));
    EXPECT_EQ(Model()->rowCount(), Frame->MetadataList().size());
    // Twenty turns of the event loop, up to 10 ms each, give a late answer for big.log the chance
    // to arrive and spoil the count or the rows.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(read.count(), 1);
    EXPECT_EQ(Cell(RowOf(QStringLiteral("   File Name")), 1), QStringLiteral("photo.jpg"));
}
