// The viewer frame: the mode decision of Open over real files, the stand-ins,
// the place kept across layouts, the list walk, reloading on change, the
// temporary files and the bars.
#include <gtest/gtest.h>

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "fileops/FormLockingProcess.h"
#include "media/TLMMWrappers.h"
#include "media/frmMMPlayerDS.h"
#include "foundation/libFileFolderFcts.h"
#include "options/frmOptions.h"
#include "platform/ini/TLIniFile.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLTextScale.h"
#include "viewer/TLATViewer.h"
#include "viewer/frameFolderStats.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerDetect.h"
#include "viewer/frmViewerIni.h"
#include "viewer/render/TLImageView.h"
#include "viewer/render/frmSumatraTL.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPdfView>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

#include <utility>
#include <vector>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::WaitFor;
using testsupport::WriteFile;

namespace {

// A renderer set that records each choice and lets a test decide what the
// later renderers would answer.
struct TRecordingRenderers : TFrmViewerRenderers
{
    // Points at the fixture's vector, not at one of its own: the frame owns this object and
    // destroys it, while the record of choices has to outlive it.
    std::vector<std::pair<TTLViewerMode, QString>> *Shown;
    bool Preview = false;
    bool Pdf = true;
    int *PlaylistCalls;
    // 0 lets the real read probe run; another value is returned as the errno of a failed read.
    int ReadError = 0;

    TRecordingRenderers(std::vector<std::pair<TTLViewerMode, QString>> *shown, int *playlistCalls)
        : Shown(shown), PlaylistCalls(playlistCalls)
    {
    }
    bool PreviewHandlerSupports(const QString &) override { return Preview; }
    bool OpenPlaylist(TFrmViewer &, const QString &) override
    {
        ++*PlaylistCalls;
        return false; // the playlist reader comes later: it rejects
    }
    bool PdfViewerExists() override { return Pdf; }
    int ProbeRead(const QString &path) override { return ReadError ? ReadError : TFrmViewerRenderers::ProbeRead(path); }
    // Called for each renderer the frame settles on, in order. The first entry for a file is
    // therefore the decision of Open, and a second one is the view it fell back to.
    void RendererShown(TFrmViewer &, TTLViewerMode mode, const QString &renderer) override
    {
        Shown->emplace_back(mode, renderer);
    }
};

class FrmViewerTest : public ViewerFrameFixture
{
protected:
    // The base fixture leaves the frame to this class, because SetUp has to clear the forced rules
    // and put in the empty player factory before a frame exists.
    FrmViewerTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // A failed ASSERT inside the base SetUp leaves that function alone; this wrapper makes it
        // end this one as well.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        TrovelanderSetting::ForcedViewModeExt.reset();
        // No playback engine: every media entry falls through its back-ends.
        SetMMWrapperFactoryForTests([](TMMSelection) -> TBaseMMWrapper * { return nullptr; });
        auto rec = std::make_unique<TRecordingRenderers>(&Shown, &PlaylistCalls);
        // Kept before the move hands the object to the frame. The pointer is good until the frame
        // is freed or SetRenderers replaces the set, so a test that replaces it has to set Rec
        // anew or leave it alone.
        Rec = rec.get();
        MakeFrame(std::move(rec));
        ASSERT_NE(ViewerIniKeeper, nullptr);
    }
    // The frame goes first, while the factory and the recording vector it works with are still
    // there. The two globals are then put back so that the next test starts without them.
    void TearDown() override
    {
        Frame.reset();
        TrovelanderSetting::ForcedViewModeExt.reset();
        SetMMWrapperFactoryForTests(nullptr);
        ViewerFrameFixture::TearDown();
    }

    TRecordingRenderers *Rec = nullptr;
    std::vector<std::pair<TTLViewerMode, QString>> Shown;
    int PlaylistCalls = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// The decision of Open

struct TDecisionCase
{
    const char *Name;
    QByteArray Content;
    // A rule is a file pattern, a bar and a mode number. In these tests 2 gives the hex layout and
    // 5 the RTF one, and 12 is outside the modes.
    QStringList ForcedRules;
    bool Preview;
    bool Pdf;
    TTLViewerMode ChosenMode; // the first renderer report
    const char *ChosenRenderer;
    bool StandIn; // a notice over the binary view
    // A renderer of its own shows the file (no fall-back to the text view).
    bool OwnRenderer = false;
    // It could not, and the binary view shows the bytes without a notice.
    bool FellBack = false;
};

// The rows go through one frame, so each file is also opened on top of whatever the previous row
// left: another renderer, a forced rule or a missing PDF view.
TEST_F(FrmViewerTest, OpenChoosesTheModeInThePinnedOrder)
{
    const QByteArray text("plain text\nsecond line\n");
    // The split keeps "b" out of the hex escape before it.
    static constexpr char BinaryBytes[] = "MZ\x90\x00\x03\x00\x00\x00"
                                          "binary";
    // The explicit length keeps the zero bytes: 8 bytes of header and 6 letters make 14, with the
    // literal's own terminator taken off. A QByteArray built from the pointer alone would stop
    // after the third byte.
    const QByteArray binary(BinaryBytes, sizeof(BinaryBytes) - 1);
    const TDecisionCase cases[] = {
        // An empty file is text whatever its extension...
        {"empty.png", QByteArray(), {}, false, true, vTLmodeText, "ATViewer1", false},
        // ...unless a forced rule says otherwise.
        {"empty2.png", QByteArray(), {"*.png|2"}, false, true, vTLmodeHex, "ATViewer1", false},
        {"a.txt", text, {}, false, true, vTLmodeText, "ATViewer1", false},
        {"forced.txt", text, {"*.txt|2"}, false, true, vTLmodeHex, "ATViewer1", false},
        // Numbers outside the modes count as no rule.
        {"forced12.txt", text, {"*.txt|12"}, false, true, vTLmodeText, "ATViewer1", false},
        {"blob.dat", binary, {}, false, true, vTLmodeBinary, "ATViewer1", false},
        {"wide.txt", Utf16Le(QStringLiteral("Unicode text")), {}, false, true, vTLmodeUnicode, "ATViewer1", false},
        {"doc.rtf", QByteArray("{\\rtf1\\ansi hello}"), {}, false, true, vTLmodeRTF, "ATViewer1", false},
        {"page.htm", QByteArray("<!DOCTYPE html><html></html>"), {}, false, true, vTLmodeWeb, "WebView", false, true},
        // Bytes no decoder reads: the image view gives way to the binary view.
        {"pic.png", binary, {}, false, true, vTLmodeImage, "Image32", false, false, true},
        // GIF comes last: web even though it is an image extension.
        {"anim.GiF", binary, {}, false, true, vTLmodeWeb, "WebView", false, true},
        // The PE list makes a text-looking file binary.
        {"prog.exe", text, {}, false, true, vTLmodeBinary, "ATViewer1", false},
        // With a preview handler, binary becomes the system preview.
        {"prog2.exe", text, {}, true, true, vTLmodeOLE, "FrmPrevHdlr", false, true},
        // A Unicode .txt stays Unicode even with a preview handler.
        {"wide2.txt", Utf16Le(QStringLiteral("Unicode text")), {}, true, true, vTLmodeUnicode, "ATViewer1", false},
        // No back-end plays it: its bytes, without a notice.
        {"song.mp3", binary, {}, false, true, vTLmodeVideo, "frmMMPlayer1", false, false, true},
        // A PDF the renderer cannot read shows its bytes.
        {"doc.pdf", QByteArray("%PDF-1.4\n"), {}, false, true, vTLmodeSumatra, "frmSumatra", false, false, true},
        // Without a PDF view the content decides.
        {"doc2.pdf", QByteArray("%PDF-1.4\n"), {}, false, false, vTLmodeText, "ATViewer1", false},
    };
    for (const TDecisionCase &c : cases) {
        SCOPED_TRACE(c.Name);
        Shown.clear();
        Rec->Preview = c.Preview;
        Rec->Pdf = c.Pdf;
        if (c.ForcedRules.isEmpty())
            TrovelanderSetting::ForcedViewModeExt.reset();
        else
            TrovelanderSetting::ForcedViewModeExt = std::make_unique<QStringList>(c.ForcedRules);
        const QString path = Make(QString::fromLatin1(c.Name), c.Content);
        ASSERT_TRUE(Frame->Open(path));
        ASSERT_FALSE(Shown.empty());
        EXPECT_EQ(Shown.front().first, c.ChosenMode);
        EXPECT_EQ(Shown.front().second, QString::fromLatin1(c.ChosenRenderer));
        EXPECT_EQ(Frame->FilePlaying(), path);
        if (c.OwnRenderer) {
            auto *own = Frame->findChild<QWidget *>(QString::fromLatin1(c.ChosenRenderer));
            ASSERT_NE(own, nullptr);
            EXPECT_TRUE(Visible(own));
            EXPECT_FALSE(Visible(Frame->ATViewer1));
            EXPECT_TRUE(Frame->StandInNotice().isEmpty());
            // One report means that nothing was tried after the first choice. The rest of the loop
            // body deals with the text view, which is hidden here, so the row ends at this point.
            EXPECT_EQ(Shown.size(), 1u);
            EXPECT_EQ(Frame->CurrentMode(), c.ChosenMode);
            continue;
        }
        // Never a blank pane: the text view always shows the file.
        EXPECT_TRUE(Visible(Frame->ATViewer1));
        if (c.FellBack) {
            EXPECT_TRUE(Frame->StandInNotice().isEmpty());
            ASSERT_EQ(Shown.size(), 2u);
            EXPECT_EQ(Shown.back(), std::make_pair(vTLmodeBinary, QStringLiteral("ATViewer1")));
            EXPECT_EQ(Frame->CurrentMode(), vTLmodeBinary);
        } else if (c.StandIn) {
            EXPECT_FALSE(Frame->StandInNotice().isEmpty());
            ASSERT_EQ(Shown.size(), 2u);
            EXPECT_EQ(Shown.back(), std::make_pair(vTLmodeBinary, QStringLiteral("ATViewer1")));
            EXPECT_EQ(Frame->CurrentMode(), vTLmodeBinary);
        } else {
            EXPECT_TRUE(Frame->StandInNotice().isEmpty());
            EXPECT_EQ(Frame->CurrentMode(), c.ChosenMode);
            EXPECT_EQ(Frame->ATViewer1->FileName(), path);
        }
    }
}

// The recording set counts the offer and rejects it, so the count tells whether the reader was
// asked and Shown tells what was decided without it.
TEST_F(FrmViewerTest, PlaylistLookingFileIsOfferedToTheReaderThenDecidedAsAnyFile)
{
    // The reader rejects; the decision goes on, and a playlist type of the
    // media lists makes it a media file.
    const QString m3u = Make(QStringLiteral("list.m3u"), QByteArray("#EXTM3U\nsong.mp3\n"));
    ASSERT_TRUE(Frame->Open(m3u));
    EXPECT_EQ(PlaylistCalls, 1);
    EXPECT_FALSE(Frame->RealPlayListPlaying());
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.front().first, vTLmodeVideo);

    // Every .txt is offered too (the list holds "*.txt").
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("plain.txt"), "text")));
    EXPECT_EQ(PlaylistCalls, 2);
    // With detection off the reader is not asked and the mode in use stays.
    ViewerIniKeeper->ViDetectMode = false;
    Shown.clear();
    // By detection these bytes would not be text and the extension would make a media file. That
    // the text mode is reported shows that the mode of plain.txt was kept.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("other.m3u"), QByteArray("\x01\x02\x03", 3))));
    EXPECT_EQ(PlaylistCalls, 2);
    ASSERT_FALSE(Shown.empty());
    EXPECT_EQ(Shown.front().first, vTLmodeText);
}

TEST_F(FrmViewerTest, FoldersShellItemsAndStreamsGoToTheirStandIns)
{
    // Folders are shown by the statistics view, and the panel with the file renderers is hidden as
    // a whole. The two replace each other in both directions, which the file opened further down
    // checks.
    ASSERT_TRUE(Frame->Open(Dir.path()));
    EXPECT_TRUE(Visible(Frame->frameFolderStats1));
    EXPECT_FALSE(Visible(Frame->pnlMainViewFile));
    EXPECT_EQ(Frame->frameFolderStats1->FolderToScan(), Dir.path());
    EXPECT_EQ(Shown.back().second, QStringLiteral("frameFolderStats1"));

    // A shell item is not a path on disk; it is passed to the folder view unchanged.
    const QString computer = QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
    ASSERT_TRUE(Frame->Open(computer));
    EXPECT_EQ(Frame->frameFolderStats1->FolderToScan(), computer);
    EXPECT_TRUE(Visible(Frame->frameFolderStats1));

    // A file after a folder brings the file renderers back.
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("a.txt"), "x")));
    EXPECT_FALSE(Visible(Frame->frameFolderStats1));
    EXPECT_TRUE(Visible(Frame->pnlMainViewFile));

    // An address no back-end plays: said so, with nothing to show.
    Shown.clear();
    const QString stream = QStringLiteral("http://127.0.0.1:1/radio");
    {
        // Limited to this block, so it records the message of this one Open. An address has no
        // bytes for the binary view, so the failure is told in a message box instead.
        testsupport::TMessageApiDouble dlg;
        ASSERT_TRUE(Frame->Open(stream));
        ASSERT_EQ(dlg.Calls().size(), 1);
        EXPECT_EQ(dlg.Calls()[0].Title, QStringLiteral("Cannot play the stream"));
        EXPECT_TRUE(dlg.Calls()[0].Text.contains(QStringLiteral("radio")));
    }
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown.front(), std::make_pair(vTLmodeVideo, QStringLiteral("frmMMPlayer1")));
    EXPECT_FALSE(Visible(Frame->frmMMPlayer1));
    EXPECT_TRUE(Frame->TBXItModeMM->isChecked());

    // An address of a picture has no bytes to show either.
    Shown.clear();
    const QString picture = QStringLiteral("https://127.0.0.1:1/photo.png");
    ASSERT_TRUE(Frame->Open(picture));
    EXPECT_EQ(Shown.front(), std::make_pair(vTLmodeImage, QStringLiteral("Image32")));
    EXPECT_TRUE(Frame->StandInNotice().contains(picture));
    EXPECT_FALSE(Visible(Frame->ATViewer1));
}

TEST_F(FrmViewerTest, MissingPathReportsAndKeepsThePreviousItem)
{
    testsupport::TMessageApiDouble dlg;
    const QString shown = Make(QStringLiteral("shown.txt"), "hello");
    ASSERT_TRUE(Frame->Open(shown));
    // The folder is missing as well as the file. Open has to find this out before it lets go of
    // the shown file, as the checks on the name, the short name and the view's own file require.
    const QString missing = Dir.filePath(QStringLiteral("nope/missing.txt"));
    EXPECT_FALSE(Frame->Open(missing));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("File or folder not found\r\n") + missing);
    EXPECT_EQ(dlg.Calls()[0].Type & 0xF0u, 0x10u); // the error icon
    EXPECT_EQ(Frame->FilePlaying(), shown);
    EXPECT_EQ(Frame->LongFileName(), QStringLiteral("shown.txt"));
    EXPECT_EQ(Frame->ATViewer1->FileName(), shown);
}

TEST_F(FrmViewerTest, UnreadableFileNeverLockedShowsTheReadErrorAndNothing)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("secret.txt"), "hello");
    // The read error is injected through the renderer set. File permissions would not do the same
    // when the tests run as root, who can read the file anyway.
    Rec->ReadError = EACCES;
    // No process holds the file, so the plain system message appears in place of the file-in-use
    // dialog, and no name is kept.
    EXPECT_FALSE(Frame->Open(p));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, SystemErrorMessage(EACCES));
    EXPECT_TRUE(Frame->FilePlaying().isEmpty());
    EXPECT_FALSE(Visible(Frame->ATViewer1));
}

TEST_F(FrmViewerTest, EmptyTextAndClearShowNothing)
{
    ASSERT_TRUE(Frame->Open(Dir.path()));
    Frame->Clear();
    EXPECT_TRUE(Frame->FilePlaying().isEmpty());
    EXPECT_FALSE(Visible(Frame->frameFolderStats1));
    EXPECT_FALSE(Visible(Frame->ATViewer1));
    // The media entry does nothing without a path.
    Frame->TBXItModeMMClick(nullptr);
    EXPECT_FALSE(Visible(Frame->ATViewer1));
    EXPECT_TRUE(Frame->StandInNotice().isEmpty());
}

TEST_F(FrmViewerTest, ForceViewModeShowsTheFileInTheGivenModeAndRestoresDetection)
{
    Make(QStringLiteral("data.txt"), "some text");
    const QString list = Make(QStringLiteral("list.m3u"), "#EXTM3U\ndata.txt\n");
    // This is the frame's own method, not the one of the recording set that rejects, so a playlist
    // is really in use when the mode is forced.
    ASSERT_TRUE(Frame->OpenPlaylist(list));
    // The forced view shows the list file itself and not the entry being played. Detection must
    // read as on afterwards, or the next file would open in hex too.
    Frame->ForceViewMode(vTLmodeHex);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeHex);
    EXPECT_EQ(Frame->FilePlaying(), list);
    EXPECT_TRUE(ViewerIniKeeper->ViDetectMode);
}

// ---------------------------------------------------------------------------
// The place across layouts

TEST_F(FrmViewerTest, TextHexUnicodeKeepSelectionAndPosition)
{
    QByteArray content;
    for (int i = 0; i < 400; ++i)
        content += "line " + QByteArray::number(i) + " of the fixture\n";
    const QString p = Make(QStringLiteral("long.txt"), content);
    ASSERT_TRUE(Frame->Open(p));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeText);
    Frame->show();
    // Start and length are even, which matters for the Unicode layout with its 16-bit units: 1200
    // / 2 = 600 and 6 / 2 = 3, and going back by doubling gives 1200 and 6 again.
    Frame->ATViewer1->SetSelection(1200, 6, true);
    Frame->ATViewer1->SetPosOffset(1201);
    // Read back after setting, so that the later layouts are compared with where the view really
    // settled.
    const int64_t pos = Frame->ATViewer1->PosOffset();
    ASSERT_EQ(Frame->ATViewer1->SelStart(), 1200);

    // The three layouts follow each other without a reset, so an error of one unit in a conversion
    // would carry on into the next round.
    for (QAction *item : {Frame->TBXItModeHexa, Frame->TBXItModeUnicode, Frame->TBXItModeText}) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        EXPECT_TRUE(item->isChecked());
        EXPECT_EQ(Frame->ATViewer1->SelStart(), 1200);
        EXPECT_EQ(Frame->ATViewer1->SelLength(), 6);
        EXPECT_EQ(Frame->ATViewer1->PosOffset(), pos);
    }
}

TEST_F(FrmViewerTest, UnicodePlaceCountsCharactersFromZero)
{
    // The view counts bytes from 0 in every layout; the frame keeps 16-bit
    // units from 0, the byte-order mark being unit 0: "d" and "e" are bytes
    // 8..11, units 4 and 5.
    const QString p = Make(QStringLiteral("u.txt"), Utf16Le(QStringLiteral("abcdefgh")));
    ASSERT_TRUE(Frame->Open(p));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeUnicode);
    Frame->ATViewer1->SetSelection(8, 4, false);
    EXPECT_EQ(Frame->SavSelStart(), 4);
    EXPECT_EQ(Frame->SavSelLength(), 2);
    // "a" is unit 1: halving is the whole conversion (no extra -1).
    Frame->ATViewer1->SetSelection(2, 2, false);
    EXPECT_EQ(Frame->SavSelStart(), 1);
    EXPECT_EQ(Frame->ATViewer1->TextSelTextW(), QStringLiteral("a"));

    // The last argument asks for 16-bit units: 7 / 2 gives 3 and 5 / 2 gives 2, both rounded down,
    // and the negative position becomes 0.
    const TFrmViewer::TSavedPlace place = TFrmViewer::PlaceFromView(7, 5, -3, true);
    EXPECT_EQ(place.SelStart, 3);
    EXPECT_EQ(place.SelLength, 2);
    EXPECT_EQ(place.Pos, 0);
}

// ---------------------------------------------------------------------------
// The list

TEST_F(FrmViewerTest, PrevNextWalkTheListWithTheRepeatRule)
{
    const QStringList files{Make(QStringLiteral("1.txt"), "1"), Make(QStringLiteral("2.txt"), "2"),
                            Make(QStringLiteral("3.txt"), "3")};
    struct TCase
    {
        int Start;
        bool Next;
        bool Repeat;
        int Expected;
    };
    // With three files the interesting steps are at the ends. Next from index 2 stays at 2, or
    // goes to 0 when the list repeats; Prev from 0 stays at 0, or goes to 2.
    const TCase cases[] = {
        {0, true, false, 1},  {2, true, false, 2},  {2, true, true, 0},
        {1, false, false, 0}, {0, false, false, 0}, {0, false, true, 2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start << (c.Next ? " next" : " prev") << " repeat " << c.Repeat);
        // Opening the list again puts the index back to 0 for each case; the loop below then walks
        // to the start with Next.
        ASSERT_TRUE(Frame->OpenFileList(&files, false));
        Frame->frmMMPlayer1->RepeatList = c.Repeat;
        for (int i = 0; i < c.Start; ++i)
            Frame->TBXItNextClick();
        ASSERT_EQ(Frame->CurrentIdxFromList(), c.Start);
        c.Next ? Frame->TBXItNextClick() : Frame->TBXItPrevClick();
        EXPECT_EQ(Frame->CurrentIdxFromList(), c.Expected);
        EXPECT_EQ(Frame->FilePlaying(), files[c.Expected]);
    }
    EXPECT_TRUE(Frame->TBXItNext->isEnabled());

    // A failing entry leaves both indexes as they were.
    testsupport::TMessageApiDouble dlg;
    const QStringList withHole{files[0], Dir.filePath(QStringLiteral("gone.txt")), files[2]};
    ASSERT_TRUE(Frame->OpenFileList(&withHole, false));
    // The step tries the missing entry and stops there. It neither moves on to the third file nor
    // drops the first one.
    Frame->TBXItNextClick();
    EXPECT_EQ(Frame->CurrentIdxFromList(), 0);
    EXPECT_EQ(Frame->PreviousCurrentIdxFromList(), -1);
    EXPECT_EQ(Frame->FilePlaying(), files[0]);
    // The media keys walk the list too; play/pause needs a player.
    EXPECT_FALSE(Frame->HandleAppCommand(14));
    const QStringList two{files[0], files[1]};
    ASSERT_TRUE(Frame->OpenFileList(&two, false));
    EXPECT_TRUE(Frame->HandleAppCommand(11));
    EXPECT_EQ(Frame->CurrentIdxFromList(), 1);
    EXPECT_EQ(Frame->PreviousCurrentIdxFromList(), 0);

    // Blank entries are skipped; nothing left opens nothing.
    const QStringList blanks{QStringLiteral("  "), QString()};
    EXPECT_FALSE(Frame->OpenFileList(&blanks, false));
    // Unlike a failed step within a list, a list with nothing usable in it empties the frame.
    EXPECT_TRUE(Frame->FilePlaying().isEmpty());
    EXPECT_FALSE(Frame->OpenFileList(nullptr, false));
}

// ---------------------------------------------------------------------------
// Reloading on change

TEST_F(FrmViewerTest, ReloadQuestionOncePerActivationAlsoAfterAtomicReplace)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("watched.txt"), "first\n");
    ASSERT_TRUE(Frame->Open(p));

    // No change: no question.
    Frame->ReloadIfNeeded();
    EXPECT_EQ(dlg.Calls().size(), 0);

    // Two changes before the activation: one question.
    ASSERT_TRUE(WriteFile(p, "second version\n"));
    // The change is not noticed at the moment of the write, so the test has to wait for the flag
    // before it can play the window's activation.
    ASSERT_TRUE(WaitFor([&] { return Frame->FileHasChanged(); }, 3000));
    ASSERT_TRUE(WriteFile(p, "third version, longer\n"));
    dlg.Script(mrYes);
    // Stands for the window being activated. The first call takes up the change and asks; the
    // second finds nothing new and must stay silent.
    Frame->ReloadIfNeeded();
    Frame->ReloadIfNeeded();
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("File has changed. Do you want to reload it?"));
    // "third version, longer" and its line end are 22 bytes, so the last content was read and not
    // the one that set the flag.
    EXPECT_EQ(Frame->ATViewer1->FileSize(), 22);

    // Written elsewhere and renamed over the file: still noticed, once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        dlg.ClearCalls();
        const QString tmp = Dir.filePath(QStringLiteral("watched.tmp"));
        ASSERT_TRUE(WriteFile(tmp, QByteArray(30 + round, 'r')));
        // rename puts another file under the same name, so a watch bound to the old file would
        // fall silent. The second round shows that the watch was renewed after the first; the
        // sizes 30 and 31 tell the rounds apart.
        ASSERT_EQ(::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(p).constData()), 0);
        ASSERT_TRUE(WaitFor([&] { return Frame->FileHasChanged(); }, 3000));
        dlg.Script(mrYes);
        Frame->ReloadIfNeeded();
        Frame->ReloadIfNeeded();
        EXPECT_EQ(dlg.Calls().size(), 1);
        EXPECT_EQ(Frame->ATViewer1->FileSize(), 30 + round);
    }

    // A stand-in is reloaded with its notice (the plug-in mode, forced).
    dlg.ClearCalls();
    TrovelanderSetting::ForcedViewModeExt = std::make_unique<QStringList>(QStringList{QStringLiteral("*.wlx|11")});
    const QString pic = Make(QStringLiteral("song.wlx"), QByteArray("\x89PNG\r\n", 6));
    ASSERT_TRUE(Frame->Open(pic));
    ASSERT_FALSE(Frame->StandInNotice().isEmpty());
    ASSERT_TRUE(WriteFile(pic, QByteArray("\x89PNG\r\n\x1a\n", 8)));
    ASSERT_TRUE(WaitFor([&] { return Frame->FileHasChanged(); }, 3000));
    dlg.Script(mrYes);
    Frame->ReloadIfNeeded();
    EXPECT_EQ(dlg.Calls().size(), 1);
    EXPECT_FALSE(Frame->StandInNotice().isEmpty());
    EXPECT_EQ(Frame->ATViewer1->FileSize(), 8);
    ASSERT_TRUE(Frame->Open(p));

    // Answering No does not ask again at the next activation.
    dlg.ClearCalls();
    ASSERT_TRUE(WriteFile(p, "x"));
    ASSERT_TRUE(WaitFor([&] { return Frame->FileHasChanged(); }, 3000));
    // No has to use up the change just as Yes does; the file on disk stays different, so comparing
    // it again would repeat the question at each activation.
    dlg.Script(mrNo);
    Frame->ReloadIfNeeded();
    Frame->ReloadIfNeeded();
    EXPECT_EQ(dlg.Calls().size(), 1);
}

TEST_F(FrmViewerTest, AnAgreedReloadShowsTheNewSizeInTheStatusBarAndTheInfoPane)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("grows.txt"), "short\n");
    const auto sizeLabel = [](int64_t n) {
        return QStringLiteral("File size: %1 (").arg(n) + GetFormattedSize(double(n), sfDynamic) + u')';
    };
    // Looks for the size line among the metadata and returns what follows the 13 characters of the
    // prefix, three blanks included. An empty result means there is no such line.
    const auto infoSize = [this] {
        const QStringList &lines = Frame->MetadataList();
        for (const QString &l : lines)
            if (l.startsWith(QLatin1String("   File Size=")))
                return l.mid(13);
        return QString();
    };
    ASSERT_TRUE(Frame->Open(p));
    // The metadata arrives later than the file, so the size before the change is read when nothing
    // is pending any more. The same wait is made again after the reload.
    ASSERT_TRUE(WaitFor([&] { return !Frame->MetadataPending(); }, 30000));
    EXPECT_EQ(Frame->stb1lblFileSize->text(), sizeLabel(6));
    const QString before = infoSize();

    ASSERT_TRUE(WriteFile(p, QByteArray(5000, 'x')));
    ASSERT_TRUE(WaitFor([&] { return Frame->FileHasChanged(); }, 3000));
    dlg.Script(mrYes);
    Frame->ReloadIfNeeded();
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(Frame->ATViewer1->FileSize(), 5000);
    EXPECT_EQ(Frame->FileSize(), 5000);
    EXPECT_EQ(Frame->stb1lblFileSize->text(), sizeLabel(5000));
    ASSERT_TRUE(WaitFor([&] { return !Frame->MetadataPending(); }, 30000));
    if (before.isEmpty())
        GTEST_SKIP() << "no ExifTool here: the Info pane lists no size";
    // Checked before the comparison, because an empty line would also differ from the old size.
    EXPECT_FALSE(infoSize().isEmpty());
    EXPECT_NE(infoSize(), before);
}

TEST_F(FrmViewerTest, AChangeWhileTheWindowIsInFrontIsAskedAboutAtOnce)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("live.txt"), "first\n");
    ASSERT_TRUE(Frame->Open(p));
    Frame->show();
    Frame->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return Frame->isActiveWindow(); }, 3000));
    // The answer is put in before the file is written: the question comes out of the event loop
    // during the wait, without a call to ReloadIfNeeded from the test.
    dlg.Script(mrYes);
    ASSERT_TRUE(WriteFile(p, "second version\n"));
    ASSERT_TRUE(WaitFor([&] { return dlg.Calls().size() == 1; }, 5000));
    EXPECT_EQ(dlg.Calls()[0].Text, QStringLiteral("File has changed. Do you want to reload it?"));
    EXPECT_EQ(Frame->ATViewer1->FileSize(), 15);
    // Once: the reload starts a fresh watch.
    for (int i = 0; i < 30; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(dlg.Calls().size(), 1);
}

TEST_F(FrmViewerTest, RemovedFileAsksWithRememberKey)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("doomed.txt"), "bye\n");
    ASSERT_TRUE(Frame->Open(p));
    ASSERT_TRUE(QFile::remove(p));
    dlg.Script(mrYes);
    // No wait comes before this call, so the check for the file's existence has to be made here
    // and cannot rely on a change having been noticed.
    Frame->ReloadIfNeeded();
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].MsgID, QStringLiteral("Viewer_FileDeletedWarning"));
    EXPECT_EQ(dlg.Calls()[0].CheckBoxText, QStringLiteral("Remember my choice"));
    EXPECT_TRUE(Frame->FileDoesntExistButKeepIt());
    EXPECT_FALSE(Frame->SpTBXMenuSaveAs->isEnabled());
    Frame->ReloadIfNeeded();
    EXPECT_EQ(dlg.Calls().size(), 1);

    // No: the frame empties.
    const QString q = Make(QStringLiteral("doomed2.txt"), "bye\n");
    ASSERT_TRUE(Frame->Open(q));
    ASSERT_TRUE(QFile::remove(q));
    dlg.Script(mrNo);
    Frame->ReloadIfNeeded();
    EXPECT_TRUE(Frame->FilePlaying().isEmpty());

    // A streaming address was never a file: nothing to ask.
    ASSERT_TRUE(Frame->Open(QStringLiteral("rtsp://127.0.0.1:1/cam")));
    // After the Open, since an address that cannot be played brings a message of its own.
    dlg.ClearCalls();
    Frame->ReloadIfNeeded();
    EXPECT_EQ(dlg.Calls().size(), 0);
}

// ---------------------------------------------------------------------------
// Temporary files

TEST(FrmViewerTmp, KillFilesViewedInTmpDeletesOnlyInsideOurTempFolder)
{
    const QString work = CreateFolderInTemp();
    ASSERT_FALSE(work.isEmpty());
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    // A user's file whose path merely contains "/tmp/".
    ASSERT_TRUE(QDir().mkpath(outside.filePath(QStringLiteral("x/tmp"))));
    const QString decoy = outside.filePath(QStringLiteral("x/tmp/decoy.txt"));
    const QString target = outside.filePath(QStringLiteral("target.txt"));
    ASSERT_TRUE(WriteFile(decoy, "keep"));
    ASSERT_TRUE(WriteFile(target, "keep"));
    const QString viewed = work + QStringLiteral("/viewed.txt");
    ASSERT_TRUE(WriteFile(viewed, "temp"));
    // A link inside our folder pointing out, and a path that climbs out.
    const QString link = work + QStringLiteral("/link.txt");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // As text this path begins with our work folder, but its two steps up lead out of it. A test
    // of the prefix alone would accept it and delete the target file.
    const QString climbing =
        work + QStringLiteral("/../../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/target.txt");
    // Letter case counts: the same folder name in capitals is another folder.
    const QString upper = GetTLTempFolder().toUpper() + QStringLiteral("X.TXT");

    // Of the six paths only the first is a real file below our temp folder and may go. "/" must be
    // refused as well rather than treated as a folder to tidy up.
    TFrmViewer::KillFilesViewedInTmp({viewed, decoy, link, climbing, upper, QStringLiteral("/")});
    EXPECT_FALSE(QFileInfo::exists(viewed));
    EXPECT_TRUE(QFileInfo::exists(decoy));
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The work folder still holds the link: it stays.
    EXPECT_TRUE(QFileInfo::exists(work));
    ASSERT_TRUE(QFile::remove(link));

    // Emptied, our own work folder goes; the temp folder itself never does.
    const QString viewed2 = work + QStringLiteral("/again.txt");
    ASSERT_TRUE(WriteFile(viewed2, "temp"));
    // With its last file gone the work folder is removed too; in the first round the link had kept
    // it.
    TFrmViewer::KillFilesViewedInTmp({viewed2});
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(QFileInfo::exists(GetTLTempFolder()));
    // A file directly in the temp folder may leave that folder empty, which must not count as an
    // emptied work folder. The process id keeps the name apart from that of a parallel run.
    const QString direct = GetTLTempFolder() + QStringLiteral("direct-") + QString::number(::getpid());
    ASSERT_TRUE(WriteFile(direct, "temp"));
    TFrmViewer::KillFilesViewedInTmp({direct});
    EXPECT_FALSE(QFileInfo::exists(direct));
    EXPECT_TRUE(QFileInfo::exists(GetTLTempFolder()));
}

TEST_F(FrmViewerTest, ListFilesInTmpGoWhenReplacedOnlyWithTheFlag)
{
    const QString work = CreateFolderInTemp();
    ASSERT_FALSE(work.isEmpty());
    const QString a = work + QStringLiteral("/a.txt");
    ASSERT_TRUE(WriteFile(a, "a"));
    const QStringList list{a};
    // Without the flag the file outlives its replacement by another list. With the flag it is gone
    // once the frame has been destroyed, and its emptied work folder with it.
    ASSERT_TRUE(Frame->OpenFileList(&list, false));
    const QStringList other{Make(QStringLiteral("o.txt"), "o")};
    ASSERT_TRUE(Frame->OpenFileList(&other, false));
    EXPECT_TRUE(QFileInfo::exists(a));
    ASSERT_TRUE(Frame->OpenFileList(&list, true));
    Frame.reset();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(work));
}

// ---------------------------------------------------------------------------
// Bars and options

TEST_F(FrmViewerTest, ModeToolbarCaptionsShortcutsAndHiddenItems)
{
    struct TItem
    {
        const char *Name;
        const char *Caption;
        const char *Key;
        bool Visible;
    };
    const TItem items[] = {
        {"TBXItModeText", "Text", "Alt+T", true},
        {"TBXItModeBinaire", "Binary", "Alt+B", true},
        {"TBXItModeHexa", "Hexa", "Alt+H", true},
        {"TBXItModeUnicode", "Unicode", "Alt+U", true},
        {"TBXItModeUHex", "U-Hex", "Shift+Alt+U", true},
        {"TBXItModeRtf", "rtf", "Alt+R", true},
        {"TBXItModeMM", "MM", "Alt+M", true},
        {"TBXItModeOLE", "System preview", "Alt+O", true},
        {"TBXItModeWeb", "Web", "Alt+E", true},
        {"TBXItModeSumatraPDF", "PDF", "", true},
        {"TBXItModeWLX", "WLX", "Alt+A", false},
        {"SpTBXItModeCarousel", "Flow", "", false},
        {"TBXItNonVisibleChar", "\u00B6", "Alt+V", true},
        {"TBXItWordWrap", "Word wrap", "Alt+W", true},
        {"TBXItShowMinimapOnCode", "Show/hide document minimap", "", true},
        {"TBXItPrint", "Print", "Ctrl+P", false},
        // Ctrl+O opens a file (File > Open).
        {"TBXItOptions", "Preferences", "", true},
        {"TBXItPrev", "Prev", "Alt+P", true},
        {"TBXItNext", "Next", "Alt+N", true},
    };
    for (const TItem &it : items) {
        SCOPED_TRACE(it.Name);
        auto *a = Frame->findChild<QAction *>(QString::fromLatin1(it.Name));
        ASSERT_NE(a, nullptr);
        // fromUtf8 for the captions because one of them is the pilcrow; names and keys are plain
        // ASCII. An empty key stands for no shortcut and gives an empty sequence.
        EXPECT_EQ(a->text(), QString::fromUtf8(it.Caption));
        EXPECT_EQ(a->shortcut(), QKeySequence::fromString(QString::fromLatin1(it.Key), QKeySequence::PortableText));
        EXPECT_EQ(a->isVisible(), it.Visible);
    }
    // The modes are one radio group.
    Frame->TBXItModeHexa->setChecked(true);
    Frame->TBXItModeText->setChecked(true);
    EXPECT_FALSE(Frame->TBXItModeHexa->isChecked());
}

TEST_F(FrmViewerTest, PreferencesListsVisibleModesAndClampsTheOpenWithLayout)
{
    testsupport::TMessageApiDouble dlg;
    // 7 is no valid layout for this setting, so running the preferences sets it to 0; the valid
    // value 2 further down is left as it is.
    TrovelanderSetting::OpenWithViewMode = 7;
    QStringList given;
    int page = -1;
    // The three start values differ from what is expected, so a hook that is not called makes the
    // test fail.
    bool tree = true;
    Frame->OnOptionsDialogForTests = [&](TTLOptions &d) {
        given = d.ListViewerModes;
        page = d.ActivePage();
        tree = d.TreeView1->isVisible();
    };
    Frame->TBXItOptions->trigger();
    const QStringList modes{"Text", "Binary", "Hexa", "Unicode", "U-Hex", "rtf", "MM", "System preview", "Web", "PDF"};
    EXPECT_EQ(Frame->LastListViewerModes(), modes);
    // The options dialog shows the Viewers page alone, with these names.
    EXPECT_EQ(given, modes);
    EXPECT_EQ(page, opViewers);
    EXPECT_FALSE(tree);
    EXPECT_EQ(TrovelanderSetting::OpenWithViewMode, 0);
    EXPECT_TRUE(dlg.Calls().isEmpty());
    auto noPdf = std::make_unique<TRecordingRenderers>(&Shown, &PlaylistCalls);
    noPdf->Pdf = false;
    Rec = noPdf.get();
    Frame->SetRenderers(std::move(noPdf));
    EXPECT_FALSE(Frame->ListViewerModes().contains(QStringLiteral("PDF")));
    TrovelanderSetting::OpenWithViewMode = 2;
    Frame->TBXItOptionsClick();
    EXPECT_EQ(TrovelanderSetting::OpenWithViewMode, 2);
}

// A layout chosen in the viewer's options reaches the viewer and the main
// ini's [QuickView] at once; the process's other (maybe older) settings are
// not written.
TEST_F(FrmViewerTest, PreferencesApplyReachesTheViewerAndSavesOnlyItsSection)
{
    const QString ini = TrovelanderSetting::TLIniFilePath;
    ASSERT_TRUE(WriteFile(ini, "[General]\r\nGridLine=1\r\n[QuickView]\r\nOpenWithMode=0\r\n"));
    TrovelanderSetting::LoadSettings(ini);
    TrovelanderSetting::GridLine = false; // as if the main window saved it after this process read it
    Frame->OnOptionsDialogForTests = [&](TTLOptions &d) {
        EXPECT_TRUE(d.rbOpenWithAuto->isChecked());
        d.rbOpenWithCompact->setChecked(true);
        d.BtnOK->click();
    };
    Frame->TBXItOptionsClick();
    EXPECT_EQ(int(Frame->OpenWithModeIni), 2);
    // Read anew from disk. GridLine is still 1 there although this process holds false, so the
    // dialog wrote its section and not the whole set.
    const TMemIniFile file(ini);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("QuickView"), QStringLiteral("OpenWithMode"), -1), 2);
    EXPECT_TRUE(file.ReadBool(QStringLiteral("General"), QStringLiteral("GridLine"), false));
}

TEST_F(FrmViewerTest, TogglesWriteTheSettingsAndReachTheView)
{
    Frame->TBXItWordWrap->trigger();
    EXPECT_TRUE(ViewerIniKeeper->ViTextWrap);
    EXPECT_TRUE(Frame->ATViewer1->TLBinHex()->TextWrap());
    Frame->TBXItNonVisibleChar->trigger();
    EXPECT_TRUE(ViewerIniKeeper->ViTextPrintNonVisible);
    EXPECT_TRUE(Frame->ATViewer1->TLBinHex()->TextNonPrintable());
    // The start value is taken as it comes, and the button is required to flip it. Closing the map
    // from the view is different: it sets the option to off whatever it was.
    const bool minimap = ViewerIniKeeper->ViShowMinimapOnCodeView;
    Frame->TBXItShowMinimapOnCode->trigger();
    EXPECT_EQ(ViewerIniKeeper->ViShowMinimapOnCodeView, !minimap);
    Frame->ScintillaOnCloseMinimap();
    EXPECT_FALSE(ViewerIniKeeper->ViShowMinimapOnCodeView);
    EXPECT_FALSE(Frame->TBXItShowMinimapOnCode->isChecked());
}

TEST_F(FrmViewerTest, TextScaleTable)
{
    struct TCase
    {
        int Old, New, List16, List32, Map;
    };
    // Sizes are scaled from 16, 32 and 23 and rounded to the nearest: at 150 % the map list is
    // 34.5 and becomes 35, at 125 % it is 28.75 and becomes 29.
    const TCase cases[] = {
        {100, 100, 16, 32, 23}, {100, 150, 24, 48, 35}, {100, 125, 20, 40, 29}, {100, 200, 32, 64, 46}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Old << "->" << c.New);
        TFrmViewer f;
        f.ApplyTextScale(c.Old, c.New);
        EXPECT_EQ(f.ImageList16Size(), c.List16);
        EXPECT_EQ(f.ImageList32Size(), c.List32);
        EXPECT_EQ(f.MapImageListSize(), c.Map);
        EXPECT_EQ(f.HandlerImageList16Size(), c.List16);
        EXPECT_EQ(f.PlayerImageList16Size(), c.List16);
    }
}

TEST_F(FrmViewerTest, CurrentFileBarShowsTheAmpersandOnceAndCopiesTheRealPath)
{
    const QString p = Make(QStringLiteral("Tom & Jerry.txt"), "x");
    ASSERT_TRUE(Frame->Open(p));
    Frame->show();
    Frame->FrameResize();
    EXPECT_TRUE(Frame->lblCurFile->text().contains(QStringLiteral("Tom & Jerry")));
    // Plain text keeps a file name with markup characters in it from being read as rich text.
    EXPECT_EQ(Frame->lblCurFile->textFormat(), Qt::PlainText);
    Frame->lblCurFileClick();
    EXPECT_TRUE(Frame->edCurFile->isVisible());
    EXPECT_FALSE(Frame->lblCurFile->isVisible());
    EXPECT_EQ(Frame->edCurFile->text(), p);
    EXPECT_EQ(Frame->edCurFile->selectedText(), p);
    Frame->edCurFileExit();
    EXPECT_TRUE(Frame->lblCurFile->isVisible());
    EXPECT_FALSE(Frame->edCurFile->isVisible());

    // A long path is shortened in the label, never in the edit box.
    QString deep = Dir.path();
    for (int i = 0; i < 12; ++i)
        deep += QStringLiteral("/a-rather-long-folder-name");
    ASSERT_TRUE(QDir().mkpath(deep));
    const QString longPath = deep + QStringLiteral("/file.txt");
    ASSERT_TRUE(WriteFile(longPath, "x"));
    ASSERT_TRUE(Frame->Open(longPath));
    // Twelve folder names of 26 characters with their slash give over 300 characters, far too many
    // for a label 200 pixels wide. FrameResize is what recomputes the shortened text.
    Frame->lblCurFile->resize(200, Frame->lblCurFile->height());
    Frame->FrameResize();
    EXPECT_NE(Frame->lblCurFile->text(), longPath);
    Frame->lblCurFileClick();
    EXPECT_EQ(Frame->edCurFile->text(), longPath);
}

// ---------------------------------------------------------------------------
// Small tables

TEST(FrmViewerTables, LanguageCodes)
{
    struct TCase
    {
        int Id;
        const char *Exif, *Pdf;
    };
    // The two sides use different codes: 1029 is "cs" for ExifTool and "cz" for the PDF view. 1025
    // and 1060 give no code for ExifTool, and an unknown number such as 9999 falls back to "en"
    // for both.
    const TCase cases[] = {{1025, "", "ar"}, {1029, "cs", "cz"},    {1031, "de", "de"}, {1042, "ko", "kr"},
                           {1060, "", "sl"}, {2052, "zh_cn", "cn"}, {1033, "en", "en"}, {9999, "en", "en"}};
    for (const TCase &c : cases) {
        const TFrmViewer::TLangCodes codes = TFrmViewer::LanguageCodes(c.Id);
        EXPECT_EQ(codes.ExifTool, QString::fromLatin1(c.Exif)) << c.Id;
        EXPECT_EQ(codes.Pdf, QString::fromLatin1(c.Pdf)) << c.Id;
    }
}

TEST(FrmViewerTables, ContentDetection)
{
    // A zero byte makes a short text binary, as the third row shows, so this one stays text
    // because the examined block ends before offset 5000.
    QByteArray longText(10000, 'a');
    longText[5000] = '\0'; // past the first block: not looked at
    // Zero bytes need the explicit lengths. UTF-16 is recognised by either byte-order mark, or
    // without one by a zero after each letter. For web pages the mark, leading blanks and letter
    // case do not matter, and an XML declaration alone stays text.
    const std::pair<QByteArray, TViewerContentKind> cases[] = {
        {QByteArray("hello\r\nworld\t\f"), TViewerContentKind::Text},
        {QByteArray("h\xC3\xA9llo"), TViewerContentKind::Text},
        {QByteArray("ab\0cd", 5), TViewerContentKind::Binary},
        {QByteArray("\xFF\xFEh\0i\0", 6), TViewerContentKind::Unicode},
        {QByteArray("\xFE\xFF\0h\0i", 6), TViewerContentKind::Unicode},
        {QByteArray("h\0e\0l\0l\0o\0", 10), TViewerContentKind::Unicode},
        {QByteArray("{\\rtf1\\ansi x}"), TViewerContentKind::RTF},
        {QByteArray("\xEF\xBB\xBF  <!doctype HTML><p>"), TViewerContentKind::Web},
        {QByteArray("<html><body>"), TViewerContentKind::Web},
        {QByteArray("<?xml version=\"1.0\"?><a/>"), TViewerContentKind::Text},
        {longText, TViewerContentKind::Text},
    };
    for (const auto &[data, kind] : cases)
        EXPECT_EQ(int(DetectViewerContent(data)), int(kind)) << data.left(20).toStdString();
    // A file that cannot be read has a kind of its own, None, so that it is not mistaken for an
    // empty text.
    EXPECT_EQ(int(DetectViewerFileContent(QStringLiteral("/nonexistent/file"))), int(TViewerContentKind::None));
}

TEST(FrmViewerFolderStats, HeaderButtonsAndShellItems)
{
    TframeFolderStats f;
    EXPECT_EQ(f.objectName(), QStringLiteral("frameFolderStats1"));
    ASSERT_NE(f.findChild<QWidget *>(QStringLiteral("btnDetach")), nullptr);
    ASSERT_NE(f.findChild<QWidget *>(QStringLiteral("btnClose")), nullptr);
    f.SetFolderToScan(QStringLiteral("/usr/share"));
    EXPECT_EQ(f.lblFolderToScan->text(), QStringLiteral("/usr/share"));
    f.SetFolderToScan(QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"));
    EXPECT_EQ(f.FolderToScan(), QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}"));
}

// ---------------------------------------------------------------------------
// Locked files and settings

namespace {

// The read of the file fails until the holder is gone.
struct TLockedReadRenderers : TRecordingRenderers
{
    using TRecordingRenderers::TRecordingRenderers;
    // Without a holder, or once it has ended, the real probe runs. Plain Linux reads succeed on a
    // file that another process has open, so the busy error has to be made here.
    QProcess *Holder = nullptr;
    int ProbeRead(const QString &path) override
    {
        if (Holder && Holder->state() != QProcess::NotRunning)
            return EBUSY;
        return TFrmViewerRenderers::ProbeRead(path);
    }
};

} // namespace

TEST_F(FrmViewerTest, LockedFileReleasedWhileTheDialogShowsIsOpenedOnRetry)
{
    const QString p = Make(QStringLiteral("held.txt"), "held");
    QProcess holder;
    // A process that keeps the file open, as another program would.
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3<\"$1\"; exec sleep 30"), QStringLiteral("sh"), p});
    // The shell opens the file on descriptor 3 and then becomes sleep itself, so the process that
    // is killed later is the one holding the file. The path goes in as $1, so the shell does not
    // parse it.
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return !ScanLockingProcessIds(p).empty(); }, 5000));

    auto rec = std::make_unique<TLockedReadRenderers>(&Shown, &PlaylistCalls);
    rec->Holder = &holder;
    Frame->SetRenderers(std::move(rec));
    int dialogs = 0;
    // Takes the place of the dialog: the file is released while it "shows", then Retry is
    // answered. The wait for the end matters, since the probe stays busy as long as the holder's
    // state is not NotRunning.
    TLockingProcess::SetShowHookForTests([&](TfrmFileInUseDialog &) {
        ++dialogs;
        holder.kill();
        holder.waitForFinished(5000);
        return int(mrRetry);
    });
    // The hook captures locals of this test, so it has to be taken out before they go.
    auto unhook = qScopeGuard([] { TLockingProcess::SetShowHookForTests(nullptr); });
    EXPECT_TRUE(Frame->Open(p));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Frame->FilePlaying(), p);
    EXPECT_EQ(Frame->ATViewer1->FileName(), p);
}

TEST_F(FrmViewerTest, SettingsAreReadAtConstructionAndWrittenAtDestruction)
{
    Frame.reset();
    // The keeper holds the settings already read. Freeing it, after the frame that uses it, makes
    // the next frame load the ini written below.
    FreeViewerIniKeeper();
    const QString ini = TrovelanderSetting::TLIniFilePath;
    ASSERT_TRUE(WriteFile(ini, "[QuickView]\r\nTextWrap=1\r\nTextPrintNonVisible=0\r\n"));
    {
        TFrmViewer f;
        EXPECT_TRUE(f.TBXItWordWrap->isChecked());
        EXPECT_TRUE(f.ATViewer1->TLBinHex()->TextWrap());
        f.TBXItWordWrap->trigger();
        f.TBXItNonVisibleChar->trigger();
    }
    // Read after the block, since the settings are written when the frame is destroyed. Each
    // toggle turns its value over: wrap from 1 to 0, hidden characters from 0 to 1.
    const QByteArray saved = testsupport::ReadFile(ini);
    EXPECT_TRUE(saved.contains("TextWrap=0")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("TextPrintNonVisible=1")) << saved.toStdString();
}

TEST_F(FrmViewerTest, ConstructionScalesWithTheInterfaceFontSize)
{
    const int32_t saved = TrovelanderSetting::GUIFontSize;
    auto back = qScopeGuard([saved] { TrovelanderSetting::GUIFontSize = saved; });
    if (TTextScaleMonitor::Instance().GetCurrentScale() != 100)
        GTEST_SKIP() << "the desktop's own text scale wins here";
    TrovelanderSetting::GUIFontSize = 12; // 133 %
    TFrmViewer f;
    // 16 * 1.33 is 21.3 and 23 * 1.33 is 30.6, rounded to 21 and 31.
    EXPECT_EQ(f.ImageList16Size(), 21);
    EXPECT_EQ(f.MapImageListSize(), 31);
}

TEST_F(FrmViewerTest, RightClickOnTheLabelOpensTheEditBoxMenuAtTheMouse)
{
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("r.txt"), "r")));
    Frame->move(-1500, -400); // a screen left of and above the primary one
    Frame->show();
    QPoint menuAt;
    // Returning true for the menu event stops it from reaching the edit box, so no menu opens and
    // blocks the test; the position is kept for the comparison.
    struct TCatcher : QObject
    {
        QPoint *At;
        explicit TCatcher(QPoint *at) : At(at) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::ContextMenu) {
                *At = static_cast<QContextMenuEvent *>(e)->globalPos();
                return true;
            }
            return false;
        }
    } catcher(&menuAt);
    Frame->edCurFile->installEventFilter(&catcher);
    Frame->lblCurFileMouseUp(Qt::RightButton, QPoint(5, 3));
    EXPECT_TRUE(Frame->edCurFile->isVisible());
    EXPECT_EQ(menuAt, Frame->lblCurFile->mapToGlobal(QPoint(5, 3)));
    Frame->edCurFile->removeEventFilter(&catcher);
}

TEST_F(FrmViewerTest, CloseWindowRaisesTheCloseQueryOnceUnlessFullScreen)
{
    int queries = 0;
    Frame->OnCloseQuery = [&](TFrmViewer *sender) {
        EXPECT_EQ(sender, Frame.get());
        ++queries;
    };
    // In full screen the command is ignored altogether, even after events have been processed. Out
    // of it, the query comes from a posted event, so the count is still 0 directly after the
    // trigger.
    bool fullScreen = true;
    Frame->IsPlayerFullScreen = [&] { return fullScreen; };
    Frame->TBXItExit->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(queries, 0);
    fullScreen = false;
    Frame->TBXItExit->trigger();
    EXPECT_EQ(queries, 0); // posted: the command returns first
    EXPECT_TRUE(WaitFor([&] { return queries == 1; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(queries, 1);
    int detach = 0;
    Frame->OnDetachQuery = [&](TFrmViewer *) { ++detach; };
    Frame->frameFolderStats1->btnDetach->click();
    EXPECT_EQ(detach, 1);
}

TEST_F(FrmViewerTest, RtfFilesAreBlackOnWhiteOthersKeepTheViewerColours)
{
    // The lowest byte is red in this setting, so 0x000080 becomes QColor(128, 0, 0) in the check
    // below.
    ViewerIniKeeper->ViTextColor = 0x000080; // dark red background
    Frame->UpdateViewerSettings();
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("doc.rtf"), QByteArray("{\\rtf1\\ansi hello}"))));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeRTF);
    EXPECT_EQ(Frame->ATViewer1->RichEdit()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(Frame->ATViewer1->RichEdit()->palette().color(QPalette::Text), QColor(Qt::black));

    // Rule 5 puts a .txt file into the same RTF layout. The mode is equal, so the difference in
    // colour comes from the file being an RTF file or not.
    TrovelanderSetting::ForcedViewModeExt = std::make_unique<QStringList>(QStringList{QStringLiteral("*.txt|5")});
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("plain.txt"), "plain")));
    ASSERT_EQ(Frame->CurrentMode(), vTLmodeRTF);
    EXPECT_EQ(Frame->ATViewer1->RichEdit()->palette().color(QPalette::Base), QColor(128, 0, 0));

    // U-Hex chosen twice stays U-Hex.
    Frame->TBXItModeUHex->trigger();
    Frame->TBXItModeUHex->trigger();
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeUHex);
    EXPECT_EQ(Frame->ATViewer1->Mode(), vmodeUHex);
}

TEST_F(FrmViewerTest, ListEntriesLoseTheirBlanksUnlessTheyNameAFile)
{
    // The blanks at both ends are part of a name that exists on disk, so they must stay. The
    // blanks and the tab around plain.txt in the list name nothing and are cut off.
    const QString spaced = Make(QStringLiteral(" spaced name.txt "), "spaced\n");
    const QString plain = Make(QStringLiteral("plain.txt"), "plain\n");
    const QStringList list{QStringLiteral("  ") + plain + QStringLiteral("\t"), QStringLiteral("   "), spaced};
    ASSERT_TRUE(Frame->OpenFileList(&list, false));
    EXPECT_EQ(Frame->FilePlaying(), plain);
    Frame->TBXItNext->trigger();
    EXPECT_EQ(Frame->FilePlaying(), spaced);
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeText);
}

TEST_F(FrmViewerTest, SkinColoursReachEveryLayoutTheHexBackgroundWithThem)
{
    // A skin with light text on a dark panel: the hex layout must not keep the
    // hex setting's white background under that text.
    Frame->FColorForeGround = QColor(230, 230, 230);
    Frame->FColorBackGround = QColor(40, 40, 40);
    // The two colour fields are set first, and this call hands them to the views; true goes with
    // the dark skin here, false with the light one below.
    Frame->CommitColorChanges(true);
    ASSERT_TRUE(Frame->Open(Make(QStringLiteral("skin.txt"), "some text\n")));
    Frame->show();
    for (QAction *item : {Frame->TBXItModeText, Frame->TBXItModeHexa, Frame->TBXItModeUHex}) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        const TTLATBinHex *view = Frame->ATViewer1->TLBinHex();
        EXPECT_EQ(view->TextColor(), QColor(230, 230, 230));
        EXPECT_EQ(view->TextBackColor(), QColor(40, 40, 40));
        EXPECT_EQ(view->TextColorHexBack(), QColor(40, 40, 40));
    }
    // The picture view's empty area and the room around PDF pages follow the
    // skin too.
    Frame->Image32->resize(40, 30);
    // grab() paints the widget directly, whether or not it is visible. No picture is loaded, so
    // the pixel belongs to the empty area.
    EXPECT_EQ(Frame->Image32->grab().toImage().pixelColor(5, 5), QColor(40, 40, 40));
    // The room around PDF pages is not the panel colour itself but a grey that goes with it, 0x30
    // for the dark skin and 0xC0 for the light one.
    EXPECT_EQ(Frame->frmSumatra->View()->palette().color(QPalette::Dark), QColor(0x30, 0x30, 0x30));
    Frame->FColorBackGround = QColor(250, 250, 250);
    Frame->CommitColorChanges(false);
    EXPECT_EQ(Frame->Image32->grab().toImage().pixelColor(5, 5), QColor(250, 250, 250));
    EXPECT_EQ(Frame->frmSumatra->View()->palette().color(QPalette::Dark), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(FrmViewerTest, ProgramsOfTheJobEndWithTheFrame)
{
    QProcess child;
    Frame->AssignToJob(child);
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted(5000));
    Frame.reset();
    // No event loop runs between the two lines, so the frame's destructor has to end the program
    // and wait for it.
    EXPECT_EQ(child.state(), QProcess::NotRunning);
}

namespace {

// A viewer process that starts an outside program and then dies without any
// clean-up of its own: it prints the program's process id first.
int ViewerDiesWithChild()
{
    QTemporaryDir dir;
    TrovelanderSetting::TLIniFilePath = dir.filePath(QStringLiteral("t.ini"));
    // Not freed: _exit runs no destructors, so nothing in this process ends the program, and
    // something outside it has to.
    auto *frame = new TFrmViewer();
    auto *child = new QProcess();
    frame->AssignToJob(*child);
    child->start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    if (!child->waitForStarted(5000))
        return 3;
    std::printf("%lld\n", static_cast<long long>(child->processId()));
    // _exit does not flush stdio, so without this line the id would be lost in the buffer.
    std::fflush(stdout);
    ::_exit(0);
}
TROVE_CHILD_SCENARIO("frmviewer-dies-with-child", ViewerDiesWithChild);

} // namespace

TEST(FrmViewerJob, ProgramsOfTheJobEndWithTheProcess)
{
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Starts this same test program again, which runs the scenario registered under that name
    // instead of the tests.
    env.insert(QStringLiteral("TROVE_TEST_CHILD"), QStringLiteral("frmviewer-dies-with-child"));
    viewer.setProcessEnvironment(env);
    viewer.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(viewer.waitForFinished(20000));
    ASSERT_EQ(viewer.exitCode(), 0) << viewer.readAllStandardError().toStdString();
    const qint64 pid = viewer.readAllStandardOutput().trimmed().toLongLong();
    // A text that is not a number gives 0, and kill with 0 would signal the whole process group of
    // the tests at the end.
    ASSERT_GT(pid, 0);
    // The orphan is killed by the kernel; reaped by init, its /proc entry goes.
    EXPECT_TRUE(WaitFor(
        [&] {
            // An empty read means that the process is gone. ") Z " is the state after the program
            // name in brackets and marks a zombie, which has ended but not been reaped.
            const QByteArray stat = testsupport::ReadFile(QStringLiteral("/proc/%1/stat").arg(pid));
            return stat.isEmpty() || stat.contains(") Z ");
        },
        5000));
    ::kill(pid_t(pid), SIGKILL); // in case it survived, never leave it behind
}
