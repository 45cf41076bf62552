// The shell folder model over real folders: listing against `find`, opening
// by list and by text, the bounded fallback, cell texts, icon and thumbnail
// requests and their answers, sorting, and the folder enumerations.
#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/ImageExtract.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/libDrawing.h"
#include "models/frmLVShellModel.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../support/ShellModelFixture.h"

using namespace testsupport;

namespace {

// Each test gets its own temporary folder, fake list layer and model. SetUp joins them, the test
// creates entries with Make and MakeDir, opens a folder with SetPath and reads the rows back
// through IndexOf or ListedNames, and TearDown drops what is still queued and removes the folder.
// Member order matters: Model is declared last and so destroyed first, while the Lv and Window
// objects it was given by address still exist.
class ShellModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitGlobalVariables();
        // Taken before the model opens anything, because TearDown compares the process's folder
        // with this value. Taking it later would hide a change made by the set-up itself.
        FCwd = Cwd();
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        // Window is also the object handed to FlushMessageCache later on, so the model's requests
        // and their removal go by the same address.
        Model.InitFS(&Lv, &Window);
        Model.SetAlternativeView(nullptr);
    }
    void TearDown() override
    {
        // Queued requests have to go while Window and Model are alive, since gtest destroys the
        // fixture soon after TearDown returns.
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
        // Nothing may change the process's current folder.
        EXPECT_EQ(Cwd(), FCwd);
        // Names that are not UTF-8 are beyond QTemporaryDir's own clean-up.
        NativeRemoveTree(Root);
    }

    // The default content is one byte long, and the size total in the listing test counts on that.
    // EXPECT is used rather than ASSERT because gtest's ASSERT macros return without a value and
    // so do not compile in a function that returns one.
    QString Make(const QString &rel, const QByteArray &content = "x")
    {
        const QString p = Root + QLatin1Char('/') + rel;
        EXPECT_TRUE(WriteFile(p, content));
        return p;
    }
    // Returns the full path, so the result can go straight to SetPath. Tests that need nested
    // folders create the outer one first, as with "a" and then "a/b".
    QString MakeDir(const QString &rel)
    {
        const QString p = Root + QLatin1Char('/') + rel;
        EXPECT_TRUE(NativeCreateDir(p));
        return p;
    }
    // Leaves out the ".." row, which `find` has no counterpart for. The result is a list and not a
    // set, so a name listed twice stays visible to the caller.
    QStringList ListedNames() const
    {
        QStringList names;
        for (int i = 0; i < Model.Count(); ++i)
            if (!Model.Items(i)->IsUpDir)
                names << Model.Items(i)->FileData.cFileName;
        return names;
    }
    // Searches by the find-data name, with exact case, and returns -1 when nothing matches. A row
    // number holds only until the next listing or sort, so tests look it up again after opening a
    // folder.
    int IndexOf(const QString &name) const
    {
        for (int i = 0; i < Model.Count(); ++i)
            if (Model.Items(i)->FileData.cFileName == name)
                return i;
        return -1;
    }

    QTemporaryDir FTmp;
    QByteArray FCwd;
    QString Root;
    QObject Window;
    TFakeLVSyncsManager Lv;
    TTestShellModel Model;
};

// Gives the expected names from a source independent of the model. Output is split at newlines, so
// a file name containing one would come back as two names; the tests create no such file.
QSet<QString> FindNames(const QString &dir, bool withDotNames)
{
    // A minimum depth of 1 leaves out the folder itself and a maximum depth of 1 keeps to its
    // direct children. The doubled backslash passes the two characters \n on to `find`, which
    // turns them into a line end itself.
    const TRunResult r =
        Run(QStringLiteral("find"), {dir, QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-maxdepth"),
                                     QStringLiteral("1"), QStringLiteral("-printf"), QStringLiteral("%f\\n")});
    EXPECT_EQ(r.ExitCode, 0);
    QSet<QString> names;
    for (const QByteArray &line : r.StdOut.split('\n')) {
        // The output ends with a newline, so the split yields an empty last piece that is not a
        // name.
        if (line.isEmpty())
            continue;
        const QString name = FromNativePath(line);
        if (withDotNames || !name.startsWith(QLatin1Char('.')))
            names.insert(name);
    }
    return names;
}

} // namespace

TEST_F(ShellModelTest, ListingMatchesFindWithAndWithoutHiddenItems)
{
    Make(QStringLiteral("a.txt"));
    Make(QStringLiteral("B file.bin"), QByteArray(5000, 'b'));
    Make(QStringLiteral(".hidden"));
    MakeDir(QStringLiteral("sub"));
    MakeDir(QStringLiteral(".hiddendir"));
    // The byte 0xff cannot occur in UTF-8, so this name has to be written as raw bytes instead of
    // through Make. The escape \xfe ends before "name" because n is not a hexadecimal digit.
    ASSERT_TRUE(WriteFileBytes(ToNativePath(Root) + "/bad\xff\xfename", "raw"));
    ASSERT_TRUE(NativeCreateSymlink(QStringLiteral("a.txt"), Root + QStringLiteral("/link")));

    // The hidden pass comes last on purpose: the checks after the loop work on its listing, in
    // which .hidden is counted too.
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden);
        Model.bShowHiddenSystem = hidden;
        ASSERT_TRUE(Model.SetPath(Root, true));
        const QStringList listed = ListedNames();
        EXPECT_EQ(QSet<QString>(listed.begin(), listed.end()), FindNames(Root, hidden));
        EXPECT_EQ(listed.size(), QSet<QString>(listed.begin(), listed.end()).size()) << "no duplicates";
        ASSERT_GT(Model.Count(), 0);
        EXPECT_TRUE(Model.Items(0)->IsUpDir);
        EXPECT_EQ(Lv.Count, Model.Count());
        EXPECT_EQ(Model.Path, Root);
        // Without hidden items only "sub" counts, giving 1; ".hiddendir" makes it 2. Neither the
        // ".." row nor the link to a file is counted as a folder.
        EXPECT_EQ(Model.NbrOfFolders, hidden ? 2 : 1);
        for (int i = 0; i < Model.Count(); ++i)
            EXPECT_EQ(Model.Items(i)->IndexInList, i);
    }

    // The raw name survives into the item's list: opening it finds the file.
    const int bad = IndexOf(FromNativePath(ToNativePath(Root) + "/bad\xff\xfename").section(QLatin1Char('/'), -1));
    ASSERT_GE(bad, 0);
    PFSItem item = Model.Items(bad);
    EXPECT_TRUE(NativeFileExists(item->FullPath()));
    EXPECT_EQ(GetPathNameFromAbsoluteID(item->FullID()), item->FullPath());
    EXPECT_TRUE(ILFileIsExisting(item->FullID()));
    // The terms are a.txt (1), "B file.bin" (5000), the oddly named file (3 bytes of "raw"),
    // .hidden (1) and the link (1), 5006 in all. Counting the link's own length, the five
    // characters of "a.txt", would give 5010.
    EXPECT_EQ(Model.TotFileSize, 1 + 5000 + 3 + 1 + 1 /* link follows a.txt */);
}

// Listed entries tell their path from their folder's: a folder at the root
// (no doubled delimiter), braces in a folder or a name, read directly or
// through the namespace.
TEST_F(ShellModelTest, ListedItemsTellTheirFullPaths)
{
    const QString braces = MakeDir(QStringLiteral("br{a}ces"));
    ASSERT_TRUE(WriteFile(braces + QStringLiteral("/x{y}.txt"), "1"));
    ASSERT_TRUE(WriteFile(braces + QStringLiteral("/plain.txt"), "1"));
    Make(QStringLiteral("plain.txt"));
    struct TCase
    {
        QString Folder;
        bool ThroughShell;
    };
    // The content of "/" differs between machines, so the loop names no expected entry for it and
    // checks just how the values of a row relate to each other and to the folder.
    const TCase cases[] = {{Root, false},
                           {Root, true},
                           {braces, false},
                           {braces, true},
                           {QStringLiteral("/"), false},
                           {QStringLiteral("/"), true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Folder.toStdString() + (c.ThroughShell ? " through the namespace" : " directly"));
        Model.EnumFileSystemTroughShell = c.ThroughShell;
        ASSERT_TRUE(Model.SetPath(c.Folder, true));
        // The rows are read after the listing has ended, so that the loop below does not run over
        // a part of them.
        ASSERT_TRUE(Model.WaitForListing(20000));
        // For "/" the prefix stays "/", so an entry "etc" must give "/etc" and not "//etc"; for
        // other folders one delimiter is added.
        const QString prefix = c.Folder.endsWith(QLatin1Char('/')) ? c.Folder : c.Folder + QLatin1Char('/');
        // Counts the rows really compared. Without it, a listing holding nothing but ".." would
        // pass without a single comparison.
        int checked = 0;
        for (int i = 0; i < Model.Count(); ++i) {
            const PFSItem item = Model.Items(i);
            if (item->IsUpDir)
                continue;
            EXPECT_EQ(item->FullPath(), prefix + item->FileData.cFileName);
            EXPECT_EQ(item->FullPath(), GetPathNameFromAbsoluteID(item->FullID()));
            // The list built on demand, its copy and the record's own last
            // element agree.
            TPidlGuard copy(item->CloneFullID());
            EXPECT_TRUE(item->FullIDIs(copy.P));
            EXPECT_TRUE(ILIsEqual(item->ID, ILFindLastID(copy.P)));
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
    // The flag outlives a SetPath, and the last case left it on, so it is cleared here to have the
    // name with braces read directly.
    Model.EnumFileSystemTroughShell = false;
    ASSERT_TRUE(Model.SetPath(braces, true));
    ASSERT_TRUE(Model.WaitForListing(20000));
    const PFSItem odd = Model.Items(IndexOf(QStringLiteral("x{y}.txt")));
    ASSERT_TRUE(odd);
    EXPECT_TRUE(NativeFileExists(odd->FullPath()));
}

TEST_F(ShellModelTest, ItemsOfAListingHaveTheirFreshState)
{
    Make(QStringLiteral("f.txt"), "12345");
    MakeDir(QStringLiteral("d"));
    ASSERT_TRUE(Model.SetPath(Root, true));
    PFSItem f = Model.Items(IndexOf(QStringLiteral("f.txt")));
    PFSItem d = Model.Items(IndexOf(QStringLiteral("d")));
    ASSERT_TRUE(f && d);
    EXPECT_TRUE(f->Empty);
    EXPECT_EQ(f->LVSize, kLVSizeNotComputed);
    EXPECT_EQ(f->ImageIndex, -1);
    EXPECT_EQ(f->OnlineStorageStatus, kOnlineStatusNotFetched);
    EXPECT_EQ(f->ThumbExtractionStatus, tesNothing);
    EXPECT_EQ(f->ThumbRqstFrmt(), nullptr) << "the thumbnail holder is made when first asked for";
    // ThumbFormats creates the holder when there is none, so this check has to follow the one for
    // nullptr; the other way round, that one would fail.
    EXPECT_TRUE(f->ThumbFormats().AllowIcon);
    EXPECT_TRUE(f->IsFileSystem);
    EXPECT_FALSE(f->IsFolder);
    EXPECT_TRUE(d->IsFolder);
    EXPECT_EQ(f->DisplayName, QStringLiteral("f.txt"));
    EXPECT_EQ(f->FullPath(), Root + QStringLiteral("/f.txt"));
    EXPECT_EQ(f->ShellFolder(), Model.FIShellFolder);

    PFSItem up = Model.Items(0);
    ASSERT_TRUE(up->IsUpDir);
    EXPECT_EQ(up->DisplayName, QStringLiteral(".."));
    // The ".." row has a size value of its own, -2, so it can be told from a row whose size has
    // not been computed yet. Its thumbnail state is also final from the start, which keeps it from
    // being requested.
    EXPECT_EQ(up->LVSize, -2);
    EXPECT_EQ(up->ThumbExtractionStatus, tesExtractedIfAny);
    EXPECT_EQ(GetPathNameFromAbsoluteID(up->FullID()), QFileInfo(Root).path());
}

// A large folder's records carry no detail texts until their row is filled:
// reading a cell or changing the language makes none for the other rows.
TEST_F(ShellModelTest, DetailTextsAreMadeOnlyForTheRowsFilled)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        Make(QString::fromLatin1(name));
    ASSERT_TRUE(Model.SetPath(Root, true));
    const int a = IndexOf(QStringLiteral("a.txt"));
    const int b = IndexOf(QStringLiteral("b.txt"));
    const int c = IndexOf(QStringLiteral("c.txt"));
    for (int i : {a, b, c})
        EXPECT_FALSE(Model.Items(i)->HasDetails()) << i;

    // The text is filled beforehand so that an empty result shows that the call cleared it, and
    // not that it left the variable alone.
    QString cell = QStringLiteral("stale");
    Model.ListviewGetText(uint32_t(b), 4, cell, sfDynamic);
    EXPECT_TRUE(cell.isEmpty());
    EXPECT_FALSE(Model.Items(b)->HasDetails()) << "reading a cell of a row not filled";

    // Both ends of the range are included, so passing b twice fills exactly one row. The rows a
    // and c serve as controls on either side of it.
    Model.InitFSItems(b, b);
    ASSERT_TRUE(Model.Items(b)->HasDetails());
    Model.ListviewGetText(uint32_t(b), 4, cell, sfDynamic);
    EXPECT_FALSE(cell.isEmpty()) << "the modification date";
    Model.ListviewGetText(uint32_t(b), 7, cell, sfDynamic);
    EXPECT_EQ(cell, Model.Items(b)->Details().LVAttrs);
    EXPECT_FALSE(Model.Items(a)->HasDetails());
    EXPECT_FALSE(Model.Items(c)->HasDetails());

    Model.LanguageHasChanged();
    EXPECT_FALSE(Model.Items(a)->HasDetails());
    EXPECT_FALSE(Model.Items(c)->HasDetails());
    // The parent row is expected to carry its info text after the language change although the
    // test never filled it, unlike the file rows, which must stay without details.
    EXPECT_EQ(Model.Items(0)->Details().sInfoTip, TLText("TLListParentFolder"));
}

TEST_F(ShellModelTest, DesktopRootHasNoUpItemAndComputerHasOne)
{
    // The Desktop root is the empty ID list. It has no parent, so no row may be marked as the way
    // up, whereas Computer lies below it and gets one.
    ASSERT_TRUE(Model.SetPath(TLDesktopVirtPIDL, nullptr, 0));
    EXPECT_TRUE(ILIsEmpty(Model.FullPIDL));
    for (int i = 0; i < Model.Count(); ++i)
        EXPECT_FALSE(Model.Items(i)->IsUpDir);
    EXPECT_GT(Model.Count(), 0);

    ASSERT_TRUE(Model.SetPath(nullptr, nullptr, 0)); // nil = Computer
    EXPECT_TRUE(ILIsEqual(Model.FullPIDL, TLMyComputerPIDL));
    ASSERT_GT(Model.Count(), 1);
    EXPECT_TRUE(Model.Items(0)->IsUpDir);
    EXPECT_TRUE(Model.PathIsVirtualFolder);
}

TEST_F(ShellModelTest, TextsOpenTheRightFolder)
{
    MakeDir(QStringLiteral("sub"));
    MakeDir(QStringLiteral("sub/deeper"));
    Make(QStringLiteral("sub/file.txt"));
    struct TCase
    {
        const char *Name;
        QString Text;
        QString Expected;
    };
    const QString sub = Root + QStringLiteral("/sub");
    // In the missing-folder case two levels do not exist, so the search climbs from
    // "sub/gone/further" past "sub/gone" to "sub". In the NUL case the text after the zero
    // character must be ignored, or "deeper" would open instead.
    const TCase cases[] = {
        {"folder", sub, sub},
        {"trailing slash", sub + QLatin1Char('/'), sub},
        {"cut at NUL", sub + QChar(0) + QStringLiteral("/deeper"), sub},
        {"missing folder: nearest parent", sub + QStringLiteral("/gone/further"), sub},
        {"dot-dot resolved by name", sub + QStringLiteral("/deeper/.."), sub},
        {"file: its folder", sub + QStringLiteral("/file.txt"), sub},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Model.SetPath(c.Text, true));
        EXPECT_EQ(Model.Path, c.Expected);
        // The path text and the ID list are separate state of the model, so both are compared; a
        // change that updates just one of them would show here.
        EXPECT_EQ(GetPathNameFromAbsoluteID(Model.FullPIDL), c.Expected);
    }

    // Relative texts belong to the folder shown.
    ASSERT_TRUE(Model.SetPath(Root, true));
    ASSERT_TRUE(Model.SetPath(QStringLiteral("sub/deeper"), true));
    EXPECT_EQ(Model.Path, sub + QStringLiteral("/deeper"));
    // These steps build on each other: "sub/deeper" was resolved against Root, and ".." is now
    // resolved against "sub/deeper". Reordering them changes what the relative texts mean.
    ASSERT_TRUE(Model.SetPath(QStringLiteral(".."), true));
    EXPECT_EQ(Model.Path, sub);

    // An empty text shows the same folder again.
    ASSERT_TRUE(Model.SetPath(QString(), true));
    EXPECT_EQ(Model.Path, sub);
}

TEST_F(ShellModelTest, AMissingFolderIsReportedOnceUnlessSilent)
{
    MakeDir(QStringLiteral("here"));
    TMessageApiDouble dlg;
    // An answer is set up in advance, so the message raised by the call below is recorded and
    // answered without a user.
    dlg.SetFallbackAnswer(mrOk);
    // Opening succeeds although the folder asked for does not exist, because the nearest existing
    // parent is shown instead. The last argument decides whether the user is told: false here,
    // true for the silent call further down.
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("/here/not/there"), false));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("/here"));
    const auto calls = dlg.Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Routine, QStringLiteral("MessageBox"));
    // The mask 0xF0 picks the icon bits out of the message type, so the check does not depend on
    // which buttons were asked for.
    EXPECT_EQ(calls[0].Type & 0xF0u, MB_ICONERROR);
    EXPECT_TRUE(calls[0].Text.contains(QStringLiteral("not/there")));

    dlg.ClearCalls();
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("/here/not/there"), true));
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(ShellModelTest, FallbackEndsWithAnEmptyListingAndOneMessage)
{
    MakeDir(QStringLiteral("a"));
    MakeDir(QStringLiteral("a/b"));
    ASSERT_TRUE(Model.SetPath(Root + QStringLiteral("/a"), true));
    ASSERT_GT(Model.Count(), 1);

    // Only the folder asked for fails: its parent is shown.
    PItemIDList target = GetPIDLFromPath(Root + QStringLiteral("/a/b"));
    TOwnedPidl targetGuard(target);
    // The hook keeps the bare pointer, not a copy of the list, so targetGuard has to stay alive
    // for as long as the hook is installed.
    Model.ListingFailsForTest = [target](PCItemIDList l) { return ILIsEqual(l, target); };
    ASSERT_TRUE(Model.SetPath(target, nullptr, 0));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("/a"));

    // Nothing can be listed: every fallback is tried once, then the user is told.
    int attempts = 0;
    Model.ListingFailsForTest = [&attempts](PCItemIDList) {
        ++attempts;
        return true;
    };
    TMessageApiDouble dlg;
    dlg.SetFallbackAnswer(mrOk);
    // The call still reports success when nothing could be listed. The outcome shows in the empty
    // model, the zero row count in the list layer and the single message.
    ASSERT_TRUE(Model.SetPath(target, nullptr, 0));
    EXPECT_EQ(Model.Count(), 0);
    EXPECT_EQ(Lv.Count, 0);
    const int depth = ILGetCount(target);
    // The folder, each parent down to the Desktop root; the folder shown
    // before and Computer are among the parents and are not tried twice.
    EXPECT_EQ(attempts, depth + 1);
    const auto calls = dlg.Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Routine, QStringLiteral("ShowMessage"));
    EXPECT_TRUE(calls[0].Error);
    // The hook refers to the local counter, while the model lives on until the fixture is
    // destroyed, so it has to be removed before the test returns.
    Model.ListingFailsForTest = nullptr;
}

TEST_F(ShellModelTest, CellTextsAndCompletion)
{
    Make(QStringLiteral("doc.txt"), QByteArray(2048, 'd'));
    MakeDir(QStringLiteral("folder"));
    ASSERT_TRUE(Model.SetPath(Root, true));
    Model.InitFSItems(0, Model.Count() + 5); // the end is clamped
    const int doc = IndexOf(QStringLiteral("doc.txt"));
    const int folder = IndexOf(QStringLiteral("folder"));
    ASSERT_GE(doc, 0);
    ASSERT_GE(folder, 0);
    for (int i = 0; i < Model.Count(); ++i)
        EXPECT_FALSE(Model.Items(i)->Empty);

    struct TCase
    {
        int Row;
        int Column;
        QString Expected;
    };
    const TCase cases[] = {
        {0, 0, QStringLiteral("..")},
        {0, 2, QString()},
        {0, 3, TLText("TLListUpDirType")},
        {folder, 0, QStringLiteral("folder")},
        {folder, 2, TLText("TLListDirType")},
        {doc, 0, QStringLiteral("doc.txt")},
        {doc, 1, QString()},
        {doc, 2, GetFormattedSize(2048, sfByte)},
        {doc, 3, Model.Items(doc)->Details().TypeName},
        {doc, 4, GetModDate(Model.Items(doc)->FileData)},
        {doc, 7, GetAttributes(Model.Items(doc)->FileData)},
    };
    // The table takes its expected folder texts from TLText itself, so these two literals pin down
    // what those texts are. Without them, a wrong or missing translation would match itself.
    EXPECT_EQ(TLText("TLListDirType"), QStringLiteral("[folder]"));
    EXPECT_EQ(TLText("TLListUpDirType"), QStringLiteral("[up]"));
    EXPECT_FALSE(Model.Items(doc)->Details().TypeName.isEmpty());
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "/" << c.Column);
        // Several cells are expected to be empty. Starting from a non-empty text proves that the
        // call wrote the empty value.
        QString text = QStringLiteral("unchanged");
        Model.ListviewGetText(uint32_t(c.Row), c.Column, text, sfByte);
        EXPECT_EQ(text, c.Expected);
    }
    // A row number equal to Count is one past the end. Such a call must leave the caller's text as
    // it was, in contrast to an empty cell, which clears it.
    QString beyond = QStringLiteral("kept");
    Model.ListviewGetText(uint32_t(Model.Count()), 0, beyond, sfByte);
    EXPECT_EQ(beyond, QStringLiteral("kept"));

    // Sort keys: the name key is the find-data name; size and dates from the record.
    PFSItem d = Model.Items(doc);
    EXPECT_EQ(Model.GetItemStringForSort(d, 0), QStringLiteral("doc.txt"));
    EXPECT_EQ(Model.GetItemIntForSort(d, 2), 2048);
    EXPECT_EQ(FileTimeToUInt64(Model.GetItemDateForSort(d, 6)), FileTimeToUInt64(d->FileData.ftCreationTime));
    EXPECT_TRUE(Model.ColumnIsDate(5));
    EXPECT_TRUE(Model.ColumnIsSize(2));
    EXPECT_FALSE(Model.ColumnIsDate(2));
}

TEST_F(ShellModelTest, CheapIconsAtOnceExactOnesAndThumbnailsRequested)
{
    Make(QStringLiteral("plain.txt"));
    const QString tool = Make(QStringLiteral("tool"));
    // The execute permission is what sets "tool" apart from plain.txt: it makes the cheap icon
    // insufficient, so an exact one is requested in the background.
    ASSERT_EQ(::chmod(ToNativePath(tool).constData(), 0755), 0);
    MakeDir(QStringLiteral("dir"));
    ASSERT_TRUE(Model.SetPath(Root, true));

    TCommonThreadManager *manager = GlobalThreadManager();
    // The counts below are exact, so no worker may take requests off meanwhile. From the starting
    // value they go up by 2 for the icons of "tool" and "dir", by 1 for the thumbnail and by 1 for
    // the cloud state, 4 in all.
    manager->SetStepModeForTest(true);
    const int before = manager->RequestCount();

    const int plain = IndexOf(QStringLiteral("plain.txt"));
    Model.CreateRightIcone(plain);
    PFSItem p = Model.Items(plain);
    EXPECT_GE(p->ImageIndex, 0);
    EXPECT_FALSE(p->IconIsExtracting);
    EXPECT_EQ(p->ClosedImageIndex, p->ImageIndex);
    EXPECT_EQ(manager->RequestCount(), before);

    for (const char *name : {"tool", "dir"}) {
        SCOPED_TRACE(name);
        PFSItem item = Model.Items(IndexOf(QLatin1String(name)));
        Model.CreateRightIcone(item->IndexInList);
        EXPECT_GE(item->ImageIndex, 0) << "a cheap icon meanwhile";
        EXPECT_TRUE(item->IconIsExtracting);
        Model.CreateRightIcone(item->IndexInList); // asked once only
    }
    EXPECT_EQ(manager->RequestCount(), before + 2);

    EXPECT_TRUE(Model.GenerateThumbnail(uint32_t(plain), true));
    EXPECT_EQ(p->ThumbExtractionStatus, tesExtracting);
    EXPECT_TRUE(Model.GenerateThumbnail(uint32_t(plain), true)); // already asked
    EXPECT_TRUE(Model.GenerateThumbnail(0, true)) << "\"..\" has its picture already";
    EXPECT_EQ(manager->RequestCount(), before + 3);

    // In a cloud folder every item also asks for its state, once.
    Model.OnlineStorageFolder = true;
    // plain.txt got its final icon without a request earlier, so the one request added here can
    // only be the one for its online state.
    Model.CreateRightIcone(plain);
    EXPECT_TRUE(p->OnlineStatusIsExtracting);
    Model.CreateRightIcone(plain);
    EXPECT_EQ(manager->RequestCount(), before + 4);

    // The queue is emptied while step mode is still on, so none of these requests is left to run
    // once normal working resumes.
    manager->FlushMessageCache(&Window, 0);
    manager->SetStepModeForTest(false);
    EXPECT_EQ(manager->RequestCount(), before);
}

TEST_F(ShellModelTest, TheWorkerFillsItsOwnHolderAndTheAnswerCopiesItIntoTheItems)
{
    QImage picture(32, 24, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(Root + QStringLiteral("/pic.png")));
    Make(QStringLiteral("empty.txt"), QByteArray());
    ASSERT_TRUE(Model.SetPath(Root, true));
    PFSItem item = Model.Items(IndexOf(QStringLiteral("pic.png")));
    ASSERT_TRUE(item);
    item->SetThumbRqstFrmt(std::make_shared<TThumbRequestFormats>());

    // The worker's side: only the request's own holder is written, so the
    // list may paint the item's holder meanwhile.
    TThumbnailThreadRequest thumb;
    thumb.ID = kThreadRequestThumbnail;
    thumb.Item = item;
    thumb.PIDL = item->CloneFullID();
    thumb.ThumbRqstFrmt = item->ThumbRqstFrmt();
    thumb.Result = std::make_shared<TThumbRequestFormats>();
    thumb.Result->Width = thumb.Result->Height = 64;
    thumb.Result->AllowIcon = false;
    // Called directly on the test's own thread, so the result is ready on return and no waiting is
    // involved.
    thumb.HandleRequest();
    EXPECT_TRUE(thumb.Result->HasBitmap());
    EXPECT_FALSE(item->ThumbRqstFrmt()->HasBitmap()) << "the item's holder is not touched by the worker";

    // The answer, in the user-interface thread, brings the picture over.
    item->ThumbExtractionStatus = tesExtracting;
    // The message carries the address of a request on the stack. That works because the callback
    // is run directly below, while the request still exists.
    TWMThreadRequest msg(WM_COMMONTHREADCALLBACK, thumb.ID, &thumb);
    Model.WMCommonThreadCallback(msg);
    ASSERT_TRUE(item->ThumbRqstFrmt()->HasBitmap());
    EXPECT_EQ(item->ThumbRqstFrmt()->Width, thumb.Result->Width);
    EXPECT_EQ(item->ThumbExtractionStatus, tesExtractedIfAny);
    EXPECT_FALSE(item->ThumbIsForViewOnly);
}

TEST_F(ShellModelTest, AnswersApplyOnlyToTheListingThatAsked)
{
    Make(QStringLiteral("pic.txt"));
    ASSERT_TRUE(Model.SetPath(Root, true));
    PFSItem item = Model.Items(IndexOf(QStringLiteral("pic.txt")));

    // An icon answer for a listed item is taken.
    {
        TShellIconThreadRequest icon;
        icon.ID = kThreadRequestIcon;
        icon.Item = item;
        icon.PIDL = item->CloneFullID();
        // An index unlikely to be given to a real icon, used as a marker: if it turns up on a row
        // later, that row took this answer.
        icon.ImageIndex = 4242;
        item->IconIsExtracting = true;
        TWMThreadRequest msg(WM_COMMONTHREADCALLBACK, icon.ID, &icon);
        Model.WMCommonThreadCallback(msg);
        EXPECT_EQ(item->ImageIndex, 4242);
        EXPECT_EQ(item->ClosedImageIndex, 4242);
        EXPECT_FALSE(item->IconIsExtracting);
    }

    // A thumbnail answer that comes after the folder was opened again is not
    // (a re-read keeps the records of unchanged files, and their answers).
    TThumbnailThreadRequest thumb;
    thumb.ID = kThreadRequestThumbnail;
    thumb.Item = item;
    thumb.PIDL = item->CloneFullID();
    // Called for its side effect alone. It creates the item's holder, without which ThumbRqstFrmt
    // would return nullptr here.
    item->ThumbFormats();
    thumb.ThumbRqstFrmt = item->ThumbRqstFrmt();
    thumb.ThumbRqstFrmt->StoreBitmap(QImage(8, 8, QImage::Format_ARGB32));
    Model.ReReadSource();
    // Re-reading keeps the same record object for an unchanged file, icon index included. SetPath
    // below makes a new listing instead, and there neither the marker nor the late thumbnail may
    // show up.
    ASSERT_EQ(Model.Items(IndexOf(QStringLiteral("pic.txt"))), item);
    EXPECT_EQ(item->ImageIndex, 4242);
    ASSERT_TRUE(Model.SetPath(Root, true));
    TWMThreadRequest msg(WM_COMMONTHREADCALLBACK, thumb.ID, &thumb);
    Model.WMCommonThreadCallback(msg);
    for (int i = 0; i < Model.Count(); ++i) {
        if (!Model.Items(i)->IsUpDir) {
            EXPECT_EQ(Model.Items(i)->ThumbExtractionStatus, tesNothing) << "row " << i;
        }
        EXPECT_NE(Model.Items(i)->ImageIndex, 4242);
    }

    // A thumbnail without a picture leaves the item's icon in its place.
    PFSItem fresh = Model.Items(IndexOf(QStringLiteral("pic.txt")));
    fresh->ThumbExtractionStatus = tesExtracting;
    TThumbnailThreadRequest empty;
    empty.ID = kThreadRequestThumbnail;
    empty.Item = fresh;
    empty.PIDL = fresh->CloneFullID();
    fresh->ThumbFormats().Width = fresh->ThumbFormats().Height = 64;
    empty.ThumbRqstFrmt = fresh->ThumbRqstFrmt();
    TWMThreadRequest emptyMsg(WM_COMMONTHREADCALLBACK, empty.ID, &empty);
    Model.WMCommonThreadCallback(emptyMsg);
    EXPECT_EQ(fresh->ThumbExtractionStatus, tesExtractedIfAny);
    EXPECT_TRUE(fresh->ThumbIsForViewOnly);
    EXPECT_TRUE(fresh->ThumbRqstFrmt()->HasBitmap());
}

// Needs the shared focus behaviour (SetFocusedItem / SetFocusedByPidl).
TEST_F(ShellModelTest, FilesAndBackFocusWhereTheUserCameFrom)
{
    MakeDir(QStringLiteral("inner"));
    const QString file = Make(QStringLiteral("inner/target.txt"));
    Make(QStringLiteral("inner/other.txt"));

    ASSERT_TRUE(Model.SetPath(file, true));
    EXPECT_EQ(Model.Path, Root + QStringLiteral("/inner"));
    // Opening the file the first time may already have focused it. Moving the focus to the ".."
    // row first makes sure the second call has to set it.
    ASSERT_TRUE(Model.SetFocusedItem(0, false));
    ASSERT_TRUE(Model.SetPath(file, true));
    EXPECT_EQ(Model.GetItemName(false), QStringLiteral("target.txt"));
    EXPECT_EQ(Model.GetItemName(true), file);

    Model.Back();
    EXPECT_EQ(Model.Path, Root);
    EXPECT_EQ(Model.GetItemName(false), QStringLiteral("inner"));
}

TEST_F(ShellModelTest, SortListKeepsTheFocusedItem)
{
    // The sizes are scrambled but distinct, as 101 is prime: f0 has 1 byte, f1 has 42, f2 has 83
    // and f3 has 23. Sorting by size therefore really moves rows, and f13, with 29 bytes, does not
    // keep its place by chance of order.
    for (int i = 0; i < 20; ++i)
        Make(QStringLiteral("f%1").arg(i), QByteArray((i * 7919) % 101 + 1, 'x'));
    ASSERT_TRUE(Model.SetPath(Root, true));
    ASSERT_TRUE(Model.SetFocusedByFileName(QStringLiteral("f13")));
    Model.SetSortOrderAsc(false);
    Model.SortList(2);
    EXPECT_EQ(Model.GetItemName(false), QStringLiteral("f13"));
    EXPECT_TRUE(Model.Items(0)->IsUpDir);
    for (int i = 0; i < Model.Count(); ++i)
        EXPECT_EQ(Model.Items(i)->IndexInList, i);
    // Starts at 2 because row 0 is "..", which stays on top whatever its size; the first pair
    // compared is rows 1 and 2.
    for (int i = 2; i < Model.Count(); ++i)
        EXPECT_GE(Model.Items(i - 1)->FileData.FileSize(), Model.Items(i)->FileData.FileSize());
}

TEST_F(ShellModelTest, EnumeratePathAndSubFolders)
{
    MakeDir(QStringLiteral("d10"));
    MakeDir(QStringLiteral("d9"));
    MakeDir(QStringLiteral(".dh"));
    Make(QStringLiteral("f"));

    // Starts with a filled list to show that a failed enumeration resets the caller's pointer and
    // does not leave old names behind.
    auto list = std::make_unique<QStringList>(QStringList{QStringLiteral("stale")});
    EXPECT_FALSE(Model.EnumeratePath(Root + QStringLiteral("/missing"), true, true, false, list));
    EXPECT_EQ(list, nullptr);

    std::unique_ptr<QStringList> folders;
    ASSERT_TRUE(Model.EnumeratePath(Root, true, true, false, folders));
    ASSERT_NE(folders, nullptr);
    // Natural order puts 9 before 10, whereas a plain text sort would put "d10" first. The hidden
    // folder and the file are absent under these flags and appear in the second enumeration, which
    // gives all four entries.
    const QStringList natural{Root + QStringLiteral("/d9"), Root + QStringLiteral("/d10")};
    EXPECT_EQ(*folders, natural) << "sorted in natural order";

    std::unique_ptr<QStringList> all;
    ASSERT_TRUE(Model.EnumeratePath(Root, false, false, true, all));
    EXPECT_EQ(all->size(), 4);

    EXPECT_TRUE(Model.HasSubFolder(Root));
    EXPECT_FALSE(Model.HasSubFolder(Root + QStringLiteral("/d9")));

    TIDListArray children;
    PItemIDList rootList = GetPIDLFromPath(Root);
    TOwnedPidl rootGuard(rootList);
    ASSERT_TRUE(Model.EnumeratePIDL(rootList, false, false, children));
    QStringList paths;
    // The array holds bare pointers that belong to the caller, so each list is freed once its path
    // has been taken.
    for (PItemIDList c : children) {
        paths << GetPathNameFromAbsoluteID(c);
        ILFree(c);
    }
    // Brings the paths into plain text order, in which "d10" precedes "d9", so the check does not
    // depend on the order of the enumeration.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{Root + QStringLiteral("/d10"), Root + QStringLiteral("/d9")}));
}

TEST(ShellModelNames, ClassIdentifiersShowTheirFolderName)
{
    // This test does not use the fixture, so it has to set up the global ID lists itself before it
    // reads TLRecyclePIDL.
    InitGlobalVariables();
    EXPECT_EQ(GetNameSpaceLabelFromReg(CLSID_RecycleBin.toString()), GetDisplayNameFromAbsoluteID(TLRecyclePIDL));
    // Guards the comparison above, which two empty texts would also satisfy.
    EXPECT_FALSE(GetNameSpaceLabelFromReg(CLSID_RecycleBin.toString()).isEmpty());
    // This identifier is well formed but has no folder behind it, while the next text is no
    // identifier at all. Both give an empty label and not an error.
    EXPECT_TRUE(GetNameSpaceLabelFromReg(QStringLiteral("{01234567-89ab-cdef-0123-456789abcdef}")).isEmpty());
    EXPECT_TRUE(GetNameSpaceLabelFromReg(QStringLiteral("not a class")).isEmpty());
}

TEST(IsDriveReady, MountedReadableFoldersOnly)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    EXPECT_TRUE(IsDriveReady(QStringLiteral("/")));
    EXPECT_TRUE(IsDriveReady(tmp.path()));
    // The parent exists and is readable here, so the answer has to depend on the folder itself and
    // not on the file system it would lie on.
    EXPECT_FALSE(IsDriveReady(tmp.path() + QStringLiteral("/gone")));
    EXPECT_FALSE(IsDriveReady(QString()));
}
