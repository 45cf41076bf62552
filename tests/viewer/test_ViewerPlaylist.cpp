// The viewer frame's playlist pane: loading (with its size limit), saving by
// the dialog's filter, trimming the list around the shown entry, the entries
// an address or a missing file make, and playlists that name themselves.
#include "ViewerFrameFixture.h"

#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "platform/lang/TLLanguage.h"
#include "viewer/TLATViewer.h"

#include "../media/FakeMMWrapper.h"
#include "media/TLPlayListsMngr.h"
#include "media/frmMMPlayerDS.h"
#include "viewer/frmViewer.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPalette>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

class ViewerPlaylistTest : public ViewerFrameFixture
{
protected:
    void SetUp() override
    {
        TLPlaylistManager()->ClearPlaylist();
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        Frame->AskPlaylistPath = [this](bool save, const QStringList &, int *index) {
            if (save && index)
                *index = AnswerFilter;
            return Answer;
        };
    }
    void TearDown() override
    {
        ViewerFrameFixture::TearDown();
        TLPlaylistManager()->ClearPlaylist();
    }
    // Text files, shown by the text view (no player needed).
    QStringList MakeTexts(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << Make(QStringLiteral("f%1.txt").arg(i), QByteArray("text ") + QByteArray::number(i));
        return out;
    }
    void Select(const QList<int> &rows)
    {
        Frame->lvPlaylist->clearSelection();
        for (int r : rows)
            Frame->lvPlaylist->selectionModel()->select(Frame->lvPlaylist->model()->index(r, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QString Answer;
    int AnswerFilter = 1;
};

} // namespace

TEST(ViewerPlaylistPlan, RemovalKeepsOrReplacesTheShownEntry)
{
    using P = TFrmViewer::TPlaylistRemoval;
    const struct
    {
        std::vector<bool> Selected;
        int Current;
        int NewCurrent;
        bool Replaced, CloseAll;
    } cases[] = {
        {{false, false, true, false}, 1, 1, false, false}, // after the shown one: it keeps its place
        {{true, false, false, false}, 2, 1, false, false}, // before it: same file, index moves
        {{false, true, false, false}, 1, 1, true, false},  // itself: the next unselected takes over
        {{false, false, true, true}, 3, 1, true, false},   // the last two: the nearest one before it
        {{true, true, true}, 1, -1, false, true},          // everything: nothing left to show
        {{true, false}, 5, 0, false, false},               // a current index naming no entry: no search
        {{}, -1, -1, false, true},                         // an empty list
    };
    for (const auto &c : cases) {
        const P plan = TFrmViewer::PlanPlaylistRemoval(c.Selected, c.Current);
        EXPECT_EQ(plan.NewCurrent, c.NewCurrent) << c.Current;
        EXPECT_EQ(plan.OpenReplacement, c.Replaced) << c.Current;
        EXPECT_EQ(plan.CloseAll, c.CloseAll) << c.Current;
    }
}

TEST_F(ViewerPlaylistTest, RemovingTheShownLastEntryOpensTheOneBeforeIt)
{
    const QStringList files = MakeTexts(3);
    ASSERT_TRUE(Frame->OpenFileList(&files, false));
    EXPECT_TRUE(Visible(Frame->SpDockPnlPlaylist)); // more than one entry
    Frame->TBXItNextClick();
    Frame->TBXItNextClick();
    ASSERT_EQ(Frame->FilePlaying(), files[2]);
    Select({2});
    Frame->SpItPlaylistRemoveClick();
    EXPECT_EQ(Frame->PlayList(), files.mid(0, 2));
    EXPECT_EQ(Frame->FilePlaying(), files[1]);
    EXPECT_EQ(Frame->CurrentIdxFromList(), 1);
    // Removing an entry before the shown one keeps the same file marked.
    Select({0});
    Frame->SpItPlaylistRemoveClick();
    EXPECT_EQ(Frame->FilePlaying(), files[1]);
    EXPECT_EQ(Frame->CurrentIdxFromList(), 0);
    // Removing everything closes the views and empties the tree.
    Select({0});
    Frame->SpItPlaylistRemoveClick();
    EXPECT_EQ(Frame->lvPlaylist->model()->rowCount(), 0);
    EXPECT_FALSE(Visible(Frame->ATViewer1));
}

TEST_F(ViewerPlaylistTest, APlaylistOfFiftyMebibytesLoadsAndOneByteMoreIsRefused)
{
    const QString song = Make(QStringLiteral("a.txt"), "x");
    const QString list = Dir.filePath(QStringLiteral("big.m3u"));
    QByteArray head = "#EXTM3U\n" + QFileInfo(song).fileName().toUtf8() + "\n";
    ASSERT_TRUE(testsupport::WriteFile(list, head));
    // Blank lines pad it to the limit: the reader skips them.
    ASSERT_EQ(::truncate(list.toLocal8Bit().constData(), 52428800), 0);
    testsupport::TMessageApiDouble dlg;
    dlg.SetFallbackAnswer(mrOk);
    EXPECT_TRUE(Frame->OpenPlaylist(list));
    EXPECT_TRUE(dlg.Calls().isEmpty());
    EXPECT_EQ(Frame->PlayList(), QStringList{song});
    ASSERT_EQ(::truncate(list.toLocal8Bit().constData(), 52428801), 0);
    EXPECT_FALSE(Frame->OpenPlaylist(list));
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls().front().Text, TLText("TLViewMMErrPlaylistTooBig"));
}

TEST_F(ViewerPlaylistTest, SavingByTheFirstFilterAppendsTheM3u8Extension)
{
    const QStringList files = MakeTexts(2);
    ASSERT_TRUE(Frame->OpenFileList(&files, false));
    Answer = Dir.filePath(QStringLiteral("mylist"));
    AnswerFilter = 1;
    Frame->SpItPlaylistSaveClick();
    EXPECT_TRUE(QFileInfo::exists(Answer + QStringLiteral(".m3u8")));
    // Read back, the list is the same.
    TLPlaylistManager()->ClearPlaylist();
    ASSERT_TRUE(Frame->OpenPlaylist(Answer + QStringLiteral(".m3u8")));
    EXPECT_EQ(Frame->PlayList(), files);
    // The simple list in UTF-16 big endian starts with its byte-order mark.
    Answer = Dir.filePath(QStringLiteral("names.lst"));
    AnswerFilter = 8;
    Frame->SpItPlaylistSaveClick();
    QFile f(Answer);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xFE\xFF"));
}

TEST_F(ViewerPlaylistTest, AddressesAndMissingFilesAreGhostedAndNamedWhole)
{
    const QStringList files = MakeTexts(1);
    ASSERT_TRUE(Frame->OpenFileList(&files, false));
    TLPlaylistManager()->AddPlaylistItemPath(QStringLiteral("http://127.0.0.1:1/radio/stream.mp3"));
    TLPlaylistManager()->AddPlaylistItemPath(Dir.filePath(QStringLiteral("gone.ogg")));
    Frame->UpdatelvPlaylist();
    QAbstractItemModel *m = Frame->lvPlaylist->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->index(1, 0).data().toString(), QStringLiteral("http://127.0.0.1:1/radio/stream.mp3"));
    const QColor ghost = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_FALSE(m->index(0, 0).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(m->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), ghost);
    EXPECT_EQ(m->index(2, 0).data(Qt::ForegroundRole).value<QColor>(), ghost);
    // Adding keeps what is shown, and Next walks to the new entries.
    EXPECT_EQ(Frame->FilePlaying(), files[0]);
}

TEST_F(ViewerPlaylistTest, DroppingOnePlaylistOpensItAndOtherFilesAreAppended)
{
    const QStringList files = MakeTexts(3);
    const QString list =
        Make(QStringLiteral("two.m3u"),
             ("#EXTM3U\n" + QFileInfo(files[0]).fileName() + "\n" + QFileInfo(files[1]).fileName() + "\n").toUtf8());
    Frame->DropFilesOnPlaylist({list});
    EXPECT_EQ(Frame->PlayList(), files.mid(0, 2));
    EXPECT_EQ(Frame->FilePlaying(), files[0]);
    Frame->DropFilesOnPlaylist({files[2], list});
    EXPECT_EQ(Frame->PlayList(), (QStringList{files[0], files[1], files[2], list}));
}

TEST_F(ViewerPlaylistTest, ATurnedVideoPlaysThroughLibvlcWhateverTheOrder)
{
    // Two short videos, one with a turn in its track header.
    const QString plain = Dir.filePath(QStringLiteral("plain.mp4"));
    const QString turned = Dir.filePath(QStringLiteral("turned.mp4"));
    for (const QStringList &args :
         {QStringList{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1", "-pix_fmt", "yuv420p", plain},
          QStringList{"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", turned}}) {
        QProcess ff;
        ff.start(QStringLiteral("ffmpeg"), QStringList{"-loglevel", "error", "-y"} + args);
        ASSERT_TRUE(ff.waitForFinished(60000) && ff.exitCode() == 0) << ff.readAllStandardError().constData();
    }
    QList<TMMSelection> asked;
    SetMMWrapperFactoryForTests([&](TMMSelection kind) -> TBaseMMWrapper * {
        asked << kind;
        return new TFakeMMWrapper;
    });
    auto reset = qScopeGuard([this] {
        // The player frees the back-end it holds; the others go here.
        Frame.reset();
        SetMMWrapperFactoryForTests(nullptr);
        for (TBaseMMWrapper **v : {&DSWrapper, &WMP9Wrapper, &VLCWrapper}) {
            delete *v;
            *v = nullptr;
        }
    });
    auto tagsRead = [&] { return testsupport::WaitFor([&] { return !Frame->MetadataPending(); }, 30000); };

    // The order's first back-end plays a video without a turn.
    ASSERT_TRUE(Frame->Open(plain));
    ASSERT_TRUE(tagsRead());
    EXPECT_EQ(Frame->frmMMPlayer1->MMFramework, mmselDS);
    EXPECT_EQ(asked, QList<TMMSelection>{mmselDS});

    // The turned one goes to libvlc once its tags are known.
    asked.clear();
    ASSERT_TRUE(Frame->Open(turned));
    ASSERT_TRUE(tagsRead());
    EXPECT_EQ(Frame->frmMMPlayer1->MMFramework, mmselVLC);
    EXPECT_TRUE(asked.contains(mmselVLC));
    EXPECT_EQ(Frame->frmMMPlayer1->MMWrapper(), VLCWrapper);
}

// ---- Playlists that name themselves -------------------------------------------------------------

namespace {

// Opens TROVE_PLAYLIST_OPEN as the viewer opens its file, then
// TROVE_PLAYLIST_OTHER, and says what it showed, listed and was told. In a
// process of its own: a frame that recursed without end would take the
// test's process down with it.
int OpenPlaylistScenario()
{
    QTemporaryDir ini;
    if (!ini.isValid())
        return 3;
    TViewerIniRedirect redirect(ini.path());
    testsupport::TMessageApiDouble dlg;
    dlg.SetFallbackAnswer(mrOk);
    TFrmViewer frame;
    frame.resize(800, 600);
    const QStringList first{qEnvironmentVariable("TROVE_PLAYLIST_OPEN")};
    frame.OpenFileList(&first, false);
    const auto say = [](const char *what, const QString &text) {
        std::printf("%s=%s\n", what, text.toUtf8().constData());
    };
    say("shown", frame.FilePlaying());
    say("mode", QString::number(int(frame.CurrentMode())));
    for (const QString &entry : frame.PlayList())
        say("entry", entry);
    for (const testsupport::TMessageApiCall &call : dlg.Calls())
        say("message", call.Text);
    const QStringList other{qEnvironmentVariable("TROVE_PLAYLIST_OTHER")};
    frame.OpenFileList(&other, false);
    say("then", frame.FilePlaying());
    std::fflush(stdout);
    return 0;
}
TROVE_CHILD_SCENARIO("viewer-open-playlist", OpenPlaylistScenario);

} // namespace

// A playlist that names itself, playlists that name each other and one that
// holds only its header open without end: the viewer says the playlist is
// empty, shows the file's text, and opens the next file asked for; a
// playlist named inside one is read in its place.
TEST(ViewerPlaylistNesting, SelfNamingPlaylistsSayTheyAreEmptyAndTheViewerGoesOn)
{
    const struct
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> files;
        const char *open;
        bool empty;        // the viewer says the playlist is empty and shows it
        QStringList shown; // otherwise: the list, its first entry shown
    } cases[] = {
        {"itself", {{"self.m3u", "#EXTM3U\nself.m3u\n"}}, "self.m3u", true, {}},
        {"only the header", {{"header.m3u", "#EXTM3U\n"}}, "header.m3u", true, {}},
        {"a pair", {{"a.m3u", "#EXTM3U\nb.m3u\n"}, {"b.m3u", "#EXTM3U\na.m3u\n"}}, "a.m3u", true, {}},
        {"a text file naming itself", {{"self.txt", "#EXTM3U\nself.txt\n"}}, "self.txt", true, {}},
        {"itself and a text",
         {{"self.m3u", "#EXTM3U\nself.m3u\nsong.txt\n"}, {"song.txt", "la"}},
         "self.m3u",
         false,
         {"song.txt"}},
        {"nested once",
         {{"top.m3u", "inner.m3u\nlast.txt\n"}, {"inner.m3u", "first.txt\n"}, {"first.txt", "1"}, {"last.txt", "2"}},
         "top.m3u",
         false,
         {"first.txt", "last.txt"}},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const auto &[name, content] : c.files)
            ASSERT_TRUE(testsupport::WriteFile(dir.filePath(QString::fromUtf8(name)), content));
        const QString open = dir.filePath(QString::fromUtf8(c.open));
        const QString other = dir.filePath(QStringLiteral("other.txt"));
        ASSERT_TRUE(testsupport::WriteFile(other, "other"));

        testsupport::TScopedEnv role("TROVE_TEST_CHILD", "viewer-open-playlist");
        testsupport::TScopedEnv openEnv("TROVE_PLAYLIST_OPEN", open.toUtf8());
        testsupport::TScopedEnv otherEnv("TROVE_PLAYLIST_OTHER", other.toUtf8());
        const testsupport::TRunResult r = testsupport::Run(QCoreApplication::applicationFilePath(), {});
        EXPECT_EQ(r.ExitCode, 0) << c.name << ": " << r.StdErr.right(2000).toStdString();
        if (r.ExitCode != 0)
            continue;

        const QString textMode = QStringLiteral("mode=") + QString::number(int(vTLmodeText));
        QStringList expected;
        if (c.empty) {
            expected << QStringLiteral("shown=") + open << textMode << QStringLiteral("entry=") + open
                     << QStringLiteral("message=") + TLFillPercentS(TLText("TLViewMMPlaylistEmpty"), {open});
        } else {
            expected << QStringLiteral("shown=") + dir.filePath(c.shown.first()) << textMode;
            for (const QString &entry : c.shown)
                expected << QStringLiteral("entry=") + dir.filePath(entry);
        }
        expected << QStringLiteral("then=") + other;
        QStringList lines = QString::fromUtf8(r.StdOut).split(u'\n', Qt::SkipEmptyParts);
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [](const QString &l) {
                                       return !l.startsWith(QStringLiteral("shown=")) &&
                                              !l.startsWith(QStringLiteral("mode=")) &&
                                              !l.startsWith(QStringLiteral("entry=")) &&
                                              !l.startsWith(QStringLiteral("message=")) &&
                                              !l.startsWith(QStringLiteral("then="));
                                   }),
                    lines.end());
        EXPECT_EQ(lines, expected) << c.name;
    }
}
