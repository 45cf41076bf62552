// The folder tabs of a panel: which tab comes back after a close, locked
// tabs, captions, the limit on tabs, the ini section and the tab strip.
#include "navigation/TLFolderTabSet.h"
#include "navigation/clsTLTabFolder.h"

#include "TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/ini/TLIniFile.h"
#include "ui/TLSkins.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fixture that wires a tab strip and a tab folder together the way a panel does. Clicks on the
// strip go through OnActiveTabChange back into TabFolderChoose, so choosing a tab on the strip
// also moves the index that the folder calls used by the client. Tests drive either side and then
// compare the two.
class TabFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a real
        // folder to work in.
        ASSERT_TRUE(Tmp.isValid());
        ::InitGlobalVariables();
        // The strip is made once for each test and outlives every folder put over it; Fresh
        // replaces the folder alone.
        Strip = std::make_unique<TFolderTabSet>();
        Strip->resize(600, 30);
        Fresh();
    }
    // A new tab folder over the strip (the old one, gone first, empties it).
    void Fresh()
    {
        // The reset has to come first. Assignment alone would build the new folder before
        // destroying the old one, and the old one would then empty a strip that the new one
        // already uses.
        Tabs.reset();
        Tabs = std::make_unique<TTabFolder>(Strip.get());
        Tabs->OnBeep = [this] { ++Beeps; };
        // The panel's answer to a click on a tab: the tab becomes the used one.
        Strip->OnActiveTabChange = [this](int32_t i) {
            // The index is noted before the folder acts on it. Fresh clears neither Changes nor
            // Beeps, so a test that looks at the changes of one step empties the list just before
            // that step.
            Changes.push_back(i);
            Tabs->TabFolderChoose(i);
        };
    }
    // mkpath also succeeds for a folder that exists, so a test may use the same name twice. The
    // check is an EXPECT because an ASSERT returns without a value and cannot stand in a function
    // that returns a QString.
    QString Folder(const QString &name)
    {
        const QString path = Tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // A tab on a real folder, in the foreground or the background.
    int32_t Open(const QString &name, bool background = false)
    {
        // The caller owns this list and frees it right after the call, so the tab must hold a copy
        // of its own. Later checks on FullPIDL depend on that.
        PItemIDList p = GetPIDLFromPath(Folder(name));
        // The order of the arguments, as the tests read them back: tab index, list, path, focused
        // item, caption, sort column, vertical offset, ascending, view style, thumbnails, new tab,
        // background, and the index of a tab to copy. A last argument of -1 copies none.
        Tabs->SetTabInfos(Tabs->ActiveIndex(), p, QString(), QString(), QString(), 0, 0, true, 3, false, true,
                          background, -1);
        PIDLFreeAndNil(p);
        // A new tab goes to the end of the list, so its index is one less than the count.
        return Tabs->Count() - 1;
    }
    // The panel showing another folder in the active tab.
    void Navigate(const QString &name, const QString &focused = QString())
    {
        PItemIDList p = GetPIDLFromPath(Folder(name));
        // The values differ on purpose from those in Open: sort column 2 instead of 0, descending
        // instead of ascending, view style 1 instead of 3. A test can so tell which of the two
        // calls filled a field. The new tab flag is false, which asks for the given tab to be
        // changed.
        Tabs->SetTabInfos(Tabs->ActiveIndex(), p, QString(), focused, QString(), 2, 0, false, 1, false, false, false,
                          -1);
        PIDLFreeAndNil(p);
    }
    QStringList Captions() const
    {
        // Reads the folder's records, not the strip. Tests that care about the strip compare
        // TabCaption separately, so a difference between the two shows up.
        QStringList out;
        for (int32_t i = 0; i < Tabs->Count(); ++i)
            out << Tabs->Items(i)->DisplayName;
        return out;
    }
    QString Ini(const QString &name) { return Tmp.filePath(name); }

    // Members are destroyed in reverse order: the tab folder first, while its strip still exists,
    // then the strip, and last the temporary folder with everything the tabs pointed to.
    QTemporaryDir Tmp;
    std::unique_ptr<TFolderTabSet> Strip;
    std::unique_ptr<TTabFolder> Tabs;
    std::vector<int32_t> Changes;
    int Beeps = 0;
};

TEST_F(TabFolderTest, ANewTabIsChosenABackgroundTabIsNot)
{
    Open(QStringLiteral("a"));
    EXPECT_EQ(Tabs->CurrentUsedByClient(), 0);
    EXPECT_EQ(Strip->ActiveIndex(), 0);
    // The second argument opens b in the background. It joins the list at index 1, while the used
    // tab and the strip's active tab both stay at 0.
    Open(QStringLiteral("b"), true);
    EXPECT_EQ(Tabs->Count(), 2);
    EXPECT_EQ(Tabs->CurrentUsedByClient(), 0);
    EXPECT_EQ(Strip->ActiveIndex(), 0);
    EXPECT_EQ(Captions(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(Strip->TabCaption(1), QStringLiteral("b"));
    // The hint is the caption, a separator and the full path, so two tabs with the same caption
    // can still be told apart.
    EXPECT_EQ(Tabs->GetHint(1), QStringLiteral("b - ") + Tmp.filePath(QStringLiteral("b")));
    // The background tab still carries the newest stamp.
    EXPECT_GT(Tabs->Items(1)->Tag, Tabs->Items(0)->Tag);
}

// Which tab is active after a close, for a sequence of opens and choices.
TEST_F(TabFolderTest, CloseActivatesTheMostRecentlyUsedOrKeepsTheActiveOne)
{
    struct Case
    {
        const char *Name;
        std::vector<int32_t> Choose; // tabs chosen after opening a, b, c, d
        bool OpenDInBackground;
        int32_t Close;
        // Passed as the second argument of TabFolderDelete. With -1 the folder picks the tab
        // itself; otherwise it is the tab to keep active, counted before the close. With Close 0
        // and Force 2, c stands at index 2 before and at index 1 afterwards.
        int32_t Force;
        const char *ActiveAfter;
    } cases[] = {
        // The active tab closes: the one used before it comes back.
        {"close active after choosing b then d", {1, 3}, false, 3, -1, "b"},
        {"close active after a chain", {2, 0, 3}, false, 3, -1, "a"},
        // A background tab is the newest: it comes back.
        {"background then close active", {}, true, 2, -1, "d"},
        // Another tab closes: the active one stays, its index lowered.
        {"close before the active", {2}, false, 0, 2, "c"},
        {"close after the active", {1}, false, 3, 1, "b"},
    };
    // Each case opens a, b, c and d anew at indexes 0 to 3. In the chain case c, a and d are then
    // chosen in turn, so closing d must bring back a, the tab used just before it, and not its
    // neighbour c.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Open(QStringLiteral("a"));
        Open(QStringLiteral("b"));
        Open(QStringLiteral("c"));
        Open(QStringLiteral("d"), c.OpenDInBackground);
        for (int32_t i : c.Choose)
            Strip->SetActiveIndex(i); // as a click does
        // For the background case no tab is chosen by hand: c is active as the last one opened in
        // the foreground, and d carries the newest stamp. Closing index 2 therefore activates d,
        // which has moved down from index 3 to 2.
        Tabs->TabFolderDelete(c.Close, c.Force);
        ASSERT_EQ(Tabs->Count(), 3);
        const int32_t active = Tabs->CurrentUsedByClient();
        // Stops here if no tab is active, because Items is called with this index a few lines
        // further down.
        ASSERT_GE(active, 0);
        EXPECT_EQ(Strip->ActiveIndex(), active);
        EXPECT_EQ(Tabs->Items(active)->DisplayName, QLatin1String(c.ActiveAfter));
        // The strip still shows the records in order.
        for (int32_t i = 0; i < Tabs->Count(); ++i)
            EXPECT_EQ(Strip->TabCaption(i), Tabs->Items(i)->DisplayName);
    }
}

TEST_F(TabFolderTest, ClosingTheOnlyTabLeavesNothingToChoose)
{
    Open(QStringLiteral("a"));
    // With nothing left to activate, the used index falls back to -1 and the strip is emptied
    // along with the list.
    Tabs->TabFolderDelete(0, -1);
    EXPECT_EQ(Tabs->Count(), 0);
    EXPECT_EQ(Tabs->CurrentUsedByClient(), -1);
    EXPECT_EQ(Strip->Count(), 0);
}

TEST_F(TabFolderTest, ChoosingOutsideTheListChoosesTheLastTab)
{
    Open(QStringLiteral("a"));
    Open(QStringLiteral("b"));
    Open(QStringLiteral("c"));
    // The indexes cover one below the range, one just past the end of three tabs, and one far
    // outside. Each of them must end at index 2, the last tab.
    for (int32_t index : {-1, 3, 99}) {
        // Starting each round from tab 0 shows that the next call did the move; otherwise the
        // second and third rounds would already stand on the expected tab.
        Tabs->TabFolderChoose(0);
        Tabs->TabFolderChoose(index);
        EXPECT_EQ(Tabs->CurrentUsedByClient(), 2) << index;
        EXPECT_EQ(Strip->ActiveIndex(), 2) << index;
    }
}

TEST_F(TabFolderTest, ALockedTabKeepsItsFolderAndTheNewFolderOpensInANewTab)
{
    Open(QStringLiteral("home"));
    // The lock command works on the tab under the popup menu, not on the active tab. It sets that
    // index back to -1 when it is done, so it must be set again before each toggle.
    Tabs->SetTabUnderPopup(0);
    Tabs->ToggleLockPageClick();
    ASSERT_TRUE(Tabs->Items(0)->Lock);
    EXPECT_EQ(Strip->TabImageIndex(0), TFolderTabSet::kLockImage);
    EXPECT_EQ(Tabs->TabUnderPopup(), -1);

    // Navigate asks for tab 0 to be changed and not for a new tab. Because tab 0 is locked, its
    // path and caption stay as they were, and the other folder lands in a new tab at index 1,
    // which becomes the used one.
    Navigate(QStringLiteral("elsewhere"), QStringLiteral("f.txt"));
    ASSERT_EQ(Tabs->Count(), 2);
    EXPECT_EQ(Tabs->Items(0)->Path, Tmp.filePath(QStringLiteral("home")));
    EXPECT_EQ(Tabs->Items(0)->DisplayName, QStringLiteral("home"));
    // The locked tab took the view state the panel had when it left.
    EXPECT_EQ(Tabs->Items(0)->FocusedItem, QStringLiteral("f.txt"));
    // Open had set view style 3; the 1 comes from Navigate. The locked tab refuses the new folder
    // but still takes the view settings handed over in the same call.
    EXPECT_EQ(Tabs->Items(0)->ViewStyle, 1);
    EXPECT_EQ(Tabs->Items(1)->Path, Tmp.filePath(QStringLiteral("elsewhere")));
    EXPECT_EQ(Tabs->CurrentUsedByClient(), 1);
    EXPECT_EQ(Strip->ActiveIndex(), 1);

    // Back on its own folder, the locked tab is refreshed and keeps its caption.
    Tabs->TabFolderChoose(0);
    PItemIDList home = GetPIDLFromPath(Tmp.filePath(QStringLiteral("home")));
    // The list is the locked tab's own folder this time, so no tab is added and the count stays at
    // 2. The caption handed over is ignored in favour of the one the tab was locked with.
    Tabs->SetTabInfos(0, home, QString(), QString(), QStringLiteral("other caption"), 0, 0, true, 3, false, false,
                      false, -1);
    PIDLFreeAndNil(home);
    EXPECT_EQ(Tabs->Count(), 2);
    EXPECT_EQ(Tabs->Items(0)->DisplayName, QStringLiteral("home"));

    Tabs->SetTabUnderPopup(0);
    Tabs->ToggleLockPageClick();
    EXPECT_FALSE(Tabs->Items(0)->Lock);
    // An image index of -1 means the tab has no image, so the lock glyph goes away with the lock.
    EXPECT_EQ(Strip->TabImageIndex(0), -1);
}

TEST_F(TabFolderTest, CloseAllUnlockedKeepsLockedTabsAndAtLeastOne)
{
    struct Case
    {
        const char *Name;
        // Indexes into the tabs a to d, which are opened in that order: 2 locks c, while 0 and 3
        // lock a and d.
        std::vector<int32_t> Locked;
        QStringList Left;
    } cases[] = {
        {"none locked", {}, {QStringLiteral("a")}},
        {"middle locked", {2}, {QStringLiteral("c")}},
        {"first and last locked", {0, 3}, {QStringLiteral("a"), QStringLiteral("d")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        for (const char *n : {"a", "b", "c", "d"})
            Open(QLatin1String(n));
        for (int32_t i : c.Locked) {
            Tabs->SetTabUnderPopup(i);
            Tabs->ToggleLockPageClick();
        }
        // Locked tabs survive. Where none is locked the first tab is kept, so the panel is never
        // left without a tab to show.
        Tabs->CloseAllUnlockedPageClick();
        EXPECT_EQ(Captions(), c.Left);
        EXPECT_GE(Tabs->CurrentUsedByClient(), 0);
        // One tab left means no close buttons, two mean buttons on both. The cases give one, one
        // and two tabs.
        EXPECT_EQ(Strip->CloseButtons(), Tabs->Count() > 1);
    }
}

TEST_F(TabFolderTest, CaptionsOfPathsAndAmpersands)
{
    const QString amp = Folder(QStringLiteral("R&D"));
    PItemIDList p = GetPIDLFromPath(amp);
    // The index is -1 because there is no tab yet that the call could refer to.
    Tabs->SetTabInfos(-1, p, QString(), QString(), QString(), 0, 0, true, 3, false, true, false, -1);
    PIDLFreeAndNil(p);
    struct Case
    {
        QString Path;
        QString Caption;
    } cases[] = {
        {QStringLiteral("ftp://server/dir"), QStringLiteral("ftp://server")},
        {QStringLiteral("ftp://server/dir/sub"), QStringLiteral("ftp://server")},
        {QStringLiteral("ftp://server"), QStringLiteral("ftp://server")},
        {QStringLiteral("ftp://a&b/x"), QStringLiteral("ftp://a&&b")},
    };
    for (const Case &c : cases)
        Tabs->SetTabInfos(-1, nullptr, c.Path, QString(), QString(), 0, 0, true, 3, false, true, true, -1);
    // One tab for the real folder and four for the remote paths. The remote ones come without a
    // list, which is why their FullPIDL must stay null and their path is all that identifies them.
    ASSERT_EQ(Tabs->Count(), 5);
    EXPECT_EQ(Tabs->Items(0)->DisplayName, QStringLiteral("R&&D"));
    // The caption holds a doubled ampersand because a single one in a tab caption marks a shortcut
    // letter. ShownText undoes the doubling, so the user reads R&D.
    EXPECT_EQ(TFolderTabSet::ShownText(Strip->TabCaption(0)), QStringLiteral("R&D"));
    for (int32_t i = 0; i < 4; ++i) {
        // Tab 0 is the R&D folder, so case i belongs to tab i + 1.
        EXPECT_EQ(Tabs->Items(i + 1)->DisplayName, cases[i].Caption) << cases[i].Path.toStdString();
        EXPECT_EQ(Tabs->Items(i + 1)->FullPIDL, nullptr);
        EXPECT_EQ(Tabs->Items(i + 1)->Path, cases[i].Path);
    }
}

TEST_F(TabFolderTest, ANewTabOverAnotherCopiesIt)
{
    Open(QStringLiteral("a"));
    // Gives tab 0 a focused item and a descending sort on column 2. The call below hands over
    // neither, so finding them in the new tab proves that they were copied.
    Navigate(QStringLiteral("a"), QStringLiteral("x.txt"));
    PItemIDList other = GetPIDLFromPath(Folder(QStringLiteral("other")));
    // The last argument names tab 0 as the one to copy. It wins over the list in the same call:
    // the new tab shows a, not other.
    Tabs->SetTabInfos(0, other, QString(), QString(), QString(), 0, 0, true, 3, false, true, false, 0);
    PIDLFreeAndNil(other);
    ASSERT_EQ(Tabs->Count(), 2);
    const TFolderItem &copy = *Tabs->Items(1);
    EXPECT_EQ(copy.Path, Tmp.filePath(QStringLiteral("a")));
    EXPECT_EQ(copy.FocusedItem, QStringLiteral("x.txt"));
    EXPECT_EQ(copy.SortColIndex, 2);
    EXPECT_FALSE(copy.AscendingSort);
    EXPECT_TRUE(ILIsEqual(copy.FullPIDL, Tabs->Items(0)->FullPIDL));
    // Equal content at a different address: each tab owns its list, and closing one must not free
    // the list of the other.
    EXPECT_NE(copy.FullPIDL, Tabs->Items(0)->FullPIDL);
    // SimplePIDL is a pointer to the last element inside the tab's own FullPIDL. A copy that took
    // the pointer as it was would still point into the list of the first tab.
    EXPECT_EQ(ILFindLastID(static_cast<PCItemIDList>(copy.FullPIDL)), copy.SimplePIDL);
}

TEST_F(TabFolderTest, The257thTabIsRefusedWithABeep)
{
    Open(QStringLiteral("home"));
    // Starts at 1 because home is already tab 0; 255 more tabs fill the list to exactly 256
    // without a beep.
    for (int32_t i = 1; i < TTabFolder::kMaxTabs; ++i)
        Tabs->SetTabInfos(-1, nullptr, QStringLiteral("ftp://s/%1").arg(i), QString(), QString(), 0, 0, true, 3, false,
                          true, true, -1);
    ASSERT_EQ(Tabs->Count(), 256);
    EXPECT_EQ(Beeps, 0);
    // Tab 10 is chosen so that the refused call, which asks for a foreground tab, can be seen to
    // leave the used tab alone.
    Tabs->TabFolderChoose(10);
    Tabs->SetTabInfos(-1, nullptr, QStringLiteral("ftp://s/one-more"), QString(), QString(), 0, 0, true, 3, false, true,
                      false, -1);
    EXPECT_EQ(Tabs->Count(), 256);
    EXPECT_EQ(Strip->Count(), 256);
    EXPECT_EQ(Beeps, 1);
    EXPECT_EQ(Tabs->CurrentUsedByClient(), 10);

    // A locked tab left for another folder when no tab can be added keeps
    // its folder all the same.
    Tabs->TabFolderChoose(0);
    Tabs->SetTabUnderPopup(0);
    Tabs->ToggleLockPageClick();
    // Leaving a locked tab needs a new tab, and there is no room for one. The call is refused with
    // a second beep, and tab 0 stays active on its own folder.
    Navigate(QStringLiteral("elsewhere"));
    EXPECT_EQ(Beeps, 2);
    EXPECT_EQ(Tabs->Count(), 256);
    EXPECT_EQ(Tabs->Items(0)->Path, Tmp.filePath(QStringLiteral("home")));
    EXPECT_EQ(Tabs->CurrentUsedByClient(), 0);
}

// ---- The ini section ------------------------------------------------------

QString Golden(const char *name)
{
    // TROVE_TEST_DATA_DIR is joined to the text beside it by the compiler, so the build has to
    // define it as a string literal.
    return QStringLiteral(TROVE_TEST_DATA_DIR "/navigation/") + QLatin1String(name);
}

// The section as the program writes it, byte for byte: lists of virtual
// folders (whose bytes never change), a path without list, a locked tab, an
// alias with "&".
TEST_F(TabFolderTest, SaveWritesTheGoldenSectionAndLoadReadsItBack)
{
    // The offset of 40 is set so that the load further down can show it missing: the reloaded tab
    // has an offset of 0. Sort column 1, descending, and view style 0 do come back.
    Tabs->SetTabInfos(-1, TLMyComputerPIDL, QString(), QString(), QString(), 1, 40, false, 0, false, true, false, -1);
    Tabs->SetTabInfos(-1, nullptr, QStringLiteral("ftp://server/dir"), QString(), QString(), 0, 0, true, 4, true, true,
                      true, -1);
    Tabs->SetTabInfos(-1, TLDesktopVirtPIDL, QString(), QString(), QStringLiteral("Me && you"), 2, 0, true, 3, false,
                      true, true, -1);
    Tabs->SetTabUnderPopup(2);
    Tabs->ToggleLockPageClick();
    Tabs->SetTabAutoFit(true);
    const QString out = Ini(QStringLiteral("out.ini"));
    Tabs->SaveToIni(out, QStringLiteral("TabFolder2"));
    const QByteArray written = testsupport::ReadFile(out);
    // Comparing whole files pins the order of the keys and the line ends too, not just the values.
    // A change to what is written must come with a new golden file.
    EXPECT_EQ(written, testsupport::ReadFile(Golden("tabs-three.ini")));

    // Loaded into an empty folder and saved again: the same bytes.
    TFolderTabSet strip2;
    strip2.resize(600, 30);
    // A second strip and folder keep the loaded tabs apart from the fixture's. The strip is
    // declared first, so it outlives the folder that uses it.
    TTabFolder loaded(&strip2);
    loaded.LoadFromIni(Golden("tabs-three.ini"), QStringLiteral("TabFolder2"));
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_TRUE(ILIsEqual(loaded.Items(0)->FullPIDL, TLMyComputerPIDL));
    EXPECT_EQ(loaded.Items(0)->SortColIndex, 1);
    EXPECT_FALSE(loaded.Items(0)->AscendingSort);
    EXPECT_EQ(loaded.Items(0)->ViewStyle, 0);
    EXPECT_EQ(loaded.Items(0)->OffsetY, 0); // never saved
    EXPECT_EQ(loaded.Items(1)->FullPIDL, nullptr);
    EXPECT_EQ(loaded.Items(1)->Path, QStringLiteral("ftp://server/dir"));
    EXPECT_EQ(loaded.Items(1)->DisplayName, QStringLiteral("ftp://server"));
    EXPECT_TRUE(loaded.Items(1)->ShowThumb);
    EXPECT_TRUE(loaded.Items(2)->Lock);
    EXPECT_EQ(strip2.TabImageIndex(2), TFolderTabSet::kLockImage);
    EXPECT_EQ(loaded.Items(2)->DisplayName, QStringLiteral("Me && you"));
    EXPECT_TRUE(loaded.TabAutoFit());
    // The first tab was the only one of the three saved from the foreground, so it is the one that
    // comes back active.
    EXPECT_EQ(loaded.CurrentUsedByClient(), 0);
    EXPECT_EQ(strip2.ActiveIndex(), 0);
    const QString again = Ini(QStringLiteral("again.ini"));
    loaded.SaveToIni(again, QStringLiteral("TabFolder2"));
    EXPECT_EQ(testsupport::ReadFile(again), written);
}

TEST_F(TabFolderTest, SavingKeepsTheRestOfTheFile)
{
    const QString ini = Ini(QStringLiteral("main.ini"));
    // The old section claims nine tabs and holds a key that saving does not write. Both must go
    // when the section is replaced, while the leading comment line and the sections on either side
    // remain.
    ASSERT_TRUE(testsupport::WriteFile(ini, "; mine\n[General]\nA=1\n[TabFolder1]\nCount=9\nStale0=x\n[Z]\nB=2\n"));
    Tabs->SetTabInfos(-1, nullptr, QStringLiteral("ftp://h/x"), QString(), QString(), 0, 0, true, 3, false, true, false,
                      -1);
    Tabs->SaveToIni(ini, QStringLiteral("TabFolder1"));
    TMemIniFile back(ini);
    EXPECT_EQ(back.ReadString(QStringLiteral("General"), QStringLiteral("A"), QString()), QStringLiteral("1"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Z"), QStringLiteral("B"), QString()), QStringLiteral("2"));
    EXPECT_EQ(back.ReadInteger(QStringLiteral("TabFolder1"), QStringLiteral("Count"), -1), 1);
    EXPECT_FALSE(back.ValueExists(QStringLiteral("TabFolder1"), QStringLiteral("Stale0")));
    EXPECT_TRUE(testsupport::ReadFile(ini).startsWith("; mine\n"));
}

TEST_F(TabFolderTest, ALongListIsWrittenInPiecesAndReadBackWhole)
{
    // Deep enough that the list's text form needs three pieces.
    QString deep = Tmp.path();
    // The eighteen names add 512 characters to the path: ten of 28 with their slash and eight of
    // 29.
    for (int i = 0; i < 18; ++i)
        deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(deep));
    PItemIDList p = GetPIDLFromPath(deep);
    const QByteArray text = PIDLToString(p);
    // The length depends on where the temporary folder lies, so it is checked first. Only from
    // 2049 to 3072 characters does the text split into exactly three pieces; 2500, for example,
    // gives 1024, 1024 and 452.
    ASSERT_GT(text.size(), 2048);
    ASSERT_LE(text.size(), 3072);
    Tabs->SetTabInfos(-1, p, QString(), QString(), QString(), 0, 0, true, 3, false, true, false, -1);
    const QString ini = Ini(QStringLiteral("long.ini"));
    Tabs->SaveToIni(ini, QStringLiteral("TabFolder1"));

    TMemIniFile back(ini);
    const QString s = QStringLiteral("TabFolder1");
    EXPECT_EQ(back.ReadString(s, QStringLiteral("FullPIDL0-1"), QString()).size(), 1024);
    EXPECT_EQ(back.ReadString(s, QStringLiteral("FullPIDL0-2"), QString()).size(), 1024);
    EXPECT_EQ(back.ReadString(s, QStringLiteral("FullPIDL0-3"), QString()).size(), text.size() - 2048);
    EXPECT_FALSE(back.ValueExists(s, QStringLiteral("FullPIDL0-4")));
    // A tab saved by its list gets no path key. The path checked after the load below is therefore
    // worked out from the list.
    EXPECT_FALSE(back.ValueExists(s, QStringLiteral("Path0")));

    // A tab folder also works without a strip; here only the records matter.
    TTabFolder loaded(nullptr);
    loaded.LoadFromIni(ini, s);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_TRUE(ILIsEqual(loaded.Items(0)->FullPIDL, p));
    EXPECT_EQ(loaded.Items(0)->Path, deep);
    PIDLFreeAndNil(p);
}

TEST_F(TabFolderTest, AnArchiveShownAsAFolderIsKeptByItsPath)
{
    const QString zip = Tmp.filePath(QStringLiteral("pack.zip"));
    ASSERT_TRUE(testsupport::WriteFile(zip, "PK"));
    PItemIDList p = GetPIDLFromPath(zip);
    ASSERT_NE(p, nullptr);
    const QString inner = zip + QStringLiteral("/docs");
    // The list names the archive file, while the path goes on to docs inside it. Saving the list
    // would lose that inner part, so the path is written and the list left out.
    Tabs->SetTabInfos(-1, p, inner, QString(), QString(), 0, 0, true, 3, false, true, false, -1);
    PIDLFreeAndNil(p);
    const QString ini = Ini(QStringLiteral("arc.ini"));
    Tabs->SaveToIni(ini, QStringLiteral("TabFolder1"));
    TMemIniFile back(ini);
    EXPECT_EQ(back.ReadString(QStringLiteral("TabFolder1"), QStringLiteral("Path0"), QString()), inner);
    EXPECT_FALSE(back.ValueExists(QStringLiteral("TabFolder1"), QStringLiteral("FullPIDL0-1")));
}

// Sections written by hand: which tabs load and which one ends active.
TEST_F(TabFolderTest, LoadingSkipsEmptyEntriesAndChoosesByTheActiveKeys)
{
    struct Case
    {
        const char *Name;
        QByteArray Section;
        QStringList Paths;
        // The index among the loaded tabs, not the number in the keys. Without Active keys the
        // last tab ends active; with all of them 0 no tab does, which gives -1.
        int32_t Active;
    } cases[] = {
        {"no Active keys: the last tab",
         "Count=3\nPath0=ftp://a/1\nPath1=ftp://b/1\nPath2=ftp://c/1\n",
         {"ftp://a/1", "ftp://b/1", "ftp://c/1"},
         2},
        {"all Active 0: none chosen",
         "Count=2\nPath0=ftp://a/1\nActive0=0\nPath1=ftp://b/1\nActive1=0\n",
         {"ftp://a/1", "ftp://b/1"},
         -1},
        {"an empty entry is skipped, later ones keep their own keys",
         "Count=4\nPath0=ftp://a/1\nActive0=1\nSortColIndex1=5\nActive1=1\nPath2=ftp://c/1\nActive2=0\n"
         "Path3=ftp://d/1\nActive3=0\nSortColIndex3=3\n",
         {"ftp://a/1", "ftp://c/1", "ftp://d/1"},
         0},
        {"a damaged list with a path keeps the path",
         "Count=1\nFullPIDL0-1=#zz#1\nPath0=ftp://a/1\n",
         {"ftp://a/1"},
         0},
        {"a damaged list without path is skipped", "Count=2\nFullPIDL0-1=#zz#1\nPath1=ftp://b/1\n", {"ftp://b/1"}, 0},
        {"a piece left empty ends the list", "Count=1\nFullPIDL0-1=\nFullPIDL0-2=#1\n", {}, -1},
        {"Count missing", "Path0=ftp://a/1\n", {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString ini = Ini(QStringLiteral("hand.ini"));
        // Each case overwrites the same file with its own section and loads it into a new strip
        // and folder, so nothing carries over between cases.
        ASSERT_TRUE(testsupport::WriteFile(ini, "[TabFolder1]\n" + c.Section));
        TFolderTabSet strip;
        TTabFolder t(&strip);
        t.LoadFromIni(ini, QStringLiteral("TabFolder1"));
        QStringList paths;
        for (int32_t i = 0; i < t.Count(); ++i)
            paths << t.Items(i)->Path;
        EXPECT_EQ(paths, c.Paths);
        EXPECT_EQ(t.CurrentUsedByClient(), c.Active);
        EXPECT_EQ(strip.Count(), t.Count());
        if (QByteArray(c.Name).startsWith("an empty entry")) {
            // Entry 1 has neither list nor path and is dropped, so entry 3 becomes tab 2 and must
            // bring its own sort column 3. Tab 1 comes from entry 2, which has no sort key, and
            // must not pick up the 5 left under entry 1.
            EXPECT_EQ(t.Items(2)->SortColIndex, 3);
            EXPECT_EQ(t.Items(1)->SortColIndex, 0);
        }
    }
}

TEST_F(TabFolderTest, ALoadThatFailsLeavesNoTab)
{
    Open(QStringLiteral("a"));
    Open(QStringLiteral("b"));
    // A folder where the file should be cannot be read.
    const QString notAFile = Folder(QStringLiteral("ini-is-a-folder"));
    // Drops what opening the two tabs may have reported, so that the list shows the effect of the
    // load alone.
    Changes.clear();
    Tabs->LoadFromIni(notAFile, QStringLiteral("TabFolder1"));
    EXPECT_EQ(Tabs->Count(), 0);
    EXPECT_EQ(Strip->Count(), 0);
    EXPECT_EQ(Tabs->CurrentUsedByClient(), -1);
    EXPECT_TRUE(Changes.empty()) << "a load never navigates";
}

TEST_F(TabFolderTest, MoreStoredTabsThanTheLimitLoadTheFirst256)
{
    QByteArray section = "[TabFolder1]\nCount=300\n";
    // Every entry is written as inactive, and its path ends in its own number. Tab 255 with the
    // path ending in 255 thus shows that the first 256 were taken in order. The rest are dropped
    // without the beep that a refused new tab gives.
    for (int i = 0; i < 300; ++i)
        section += "Path" + QByteArray::number(i) + "=ftp://s/" + QByteArray::number(i) + "\nActive" +
                   QByteArray::number(i) + "=0\n";
    const QString ini = Ini(QStringLiteral("many.ini"));
    ASSERT_TRUE(testsupport::WriteFile(ini, section));
    Tabs->LoadFromIni(ini, QStringLiteral("TabFolder1"));
    EXPECT_EQ(Tabs->Count(), 256);
    EXPECT_EQ(Tabs->Items(255)->Path, QStringLiteral("ftp://s/255"));
    EXPECT_EQ(Beeps, 0);
}

TEST_F(TabFolderTest, ASaveThatFailsIsReportedAndChangesNothing)
{
    QStringList reports;
    Tabs->OnSaveFailed = [&](const QString &m) { reports << m; };
    Open(QStringLiteral("a"));
    // The parent folder does not exist, and saving must not create it: the report names the file
    // and the section, and no file appears.
    const QString missing = Tmp.filePath(QStringLiteral("no-such-folder/main.ini"));
    Tabs->SaveToIni(missing, QStringLiteral("TabFolder1"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports[0].contains(missing)) << reports[0].toStdString();
    EXPECT_TRUE(reports[0].contains(QStringLiteral("TabFolder1")));
    EXPECT_FALSE(QFile::exists(missing));

    reports.clear();
    const QString fine = Ini(QStringLiteral("fine.ini"));
    // The same handler stays bound, so an empty list here means that a save that works reports
    // nothing.
    Tabs->SaveToIni(fine, QStringLiteral("TabFolder1"));
    EXPECT_TRUE(reports.isEmpty());
}

// ---- The strip ---------------------------------------------------------------

TEST_F(TabFolderTest, TwelveTabsWrapInA400PixelStrip)
{
    Strip->resize(400, 30);
    // Only the first tab opens in the foreground. The numbers give the captions slightly different
    // widths, so the rows need not break at the same places.
    for (int i = 0; i < 12; ++i)
        Tabs->SetTabInfos(-1, nullptr, QStringLiteral("ftp://server%1/x").arg(i), QString(), QString(), 0, 0, true, 3,
                          false, true, i > 0, -1);
    Strip->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Strip.get()));
    ASSERT_EQ(Strip->Count(), 12);
    EXPECT_GT(Strip->RowCount(), 1);
    const int height = Strip->heightForWidth(400);
    EXPECT_EQ(height, Strip->RowCount() * Strip->TabRect(0).height());
    for (int32_t i = 0; i < 12; ++i) {
        const QRect r = Strip->TabRect(i);
        EXPECT_GE(r.left(), 0) << i;
        // QRect::right() is the left edge plus the width less one, so 399 is the last pixel column
        // of a strip 400 wide. The limit on bottom() follows the same rule.
        EXPECT_LE(r.right(), 399) << i;
        EXPECT_LE(r.bottom(), height - 1) << i;
        for (int32_t j = 0; j < i; ++j)
            EXPECT_FALSE(r.intersects(Strip->TabRect(j))) << i << " " << j;
        // TabAt must be the inverse of TabRect; together with the check for overlaps, each tab's
        // centre belongs to that tab alone.
        EXPECT_EQ(Strip->TabAt(r.center()), i);
        // Auto-fit: every row is filled to the strip's edge.
        if (i == 11 || Strip->TabRect(i + 1).top() != r.top()) {
            EXPECT_EQ(r.right(), 399) << i;
        }
    }
    // Narrower, more rows; the tabs still all lie inside the strip.
    const int rows = Strip->RowCount();
    // Halving the width has to add rows, and right edges may now reach 199 at most.
    Strip->resize(200, height);
    EXPECT_GT(Strip->RowCount(), rows);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_LE(Strip->TabRect(i).right(), 199);
}

TEST_F(TabFolderTest, ALabelShowsItsWholeNameWhenItsRowHasRoom)
{
    // Short and long names, with and without close buttons and lock, with
    // and without auto-fit: whatever the font's fractions, a tab that has
    // room shows its name whole.
    const QStringList names = {QStringLiteral("a0"),        QStringLiteral("archive-backup-w.7z"), QStringLiteral("x"),
                               QStringLiteral("Documents"), QStringLiteral("holidays 2026"),       QStringLiteral("il"),
                               QStringLiteral("WWW"),       QStringLiteral("reports_q4")};
    // Wide enough for all eight names in one row at their natural widths, which the row count
    // below confirms before any caption is compared.
    Strip->resize(2400, 30);
    Strip->show();
    for (const bool autoFit : {false, true}) {
        Fresh();
        for (const QString &name : names)
            Open(name);
        Strip->SetAutoFit(autoFit);
        // The unlocked round runs first on the same tabs. The second round then locks tab 1, the
        // longest name, where the room taken by the glyph would most easily force a cut.
        for (const bool locked : {false, true}) {
            if (locked) {
                Tabs->SetTabUnderPopup(1);
                Tabs->ToggleLockPageClick();
            }
            SCOPED_TRACE(autoFit ? "auto-fit" : "natural widths");
            ASSERT_TRUE(Strip->CloseButtons());
            EXPECT_EQ(Strip->RowCount(), 1);
            for (int32_t i = 0; i < Strip->Count(); ++i)
                EXPECT_EQ(Strip->ShownCaption(i), names[i]) << i << (locked ? " locked" : "");
        }
    }
    // One tab (no close button) and the same row too narrow: the name is
    // cut in the middle, never replaced.
    Fresh();
    Open(QStringLiteral("a0"));
    EXPECT_FALSE(Strip->CloseButtons());
    EXPECT_EQ(Strip->ShownCaption(0), QStringLiteral("a0"));
    Open(QStringLiteral("archive-backup-w.7z"));
    // The width is scaled with the screen's resolution, so the long name is too wide for the strip
    // on any display.
    Strip->resize(PxlDPI(90), 30);
    const QString cut = Strip->ShownCaption(1);
    EXPECT_NE(cut, QStringLiteral("archive-backup-w.7z"));
    // U+2026 is the ellipsis character that marks the place of the cut.
    EXPECT_TRUE(cut.contains(QChar(0x2026))) << cut.toStdString();
}

TEST_F(TabFolderTest, CloseButtonsOnlyWithTwoOrMoreTabsAndTheyAskThePanel)
{
    std::vector<int32_t> asked;
    Tabs->OnTabCloseButtonClicked = [&](int32_t i) { asked.push_back(i); };
    Strip->show();
    Open(QStringLiteral("a"));
    EXPECT_FALSE(Strip->CloseButtons());
    EXPECT_TRUE(Strip->CloseButtonRect(0).isEmpty());
    Open(QStringLiteral("b"));
    EXPECT_TRUE(Strip->CloseButtons());
    ASSERT_FALSE(Strip->CloseButtonRect(0).isEmpty());
    ASSERT_FALSE(Strip->CloseButtonRect(1).isEmpty());
    EXPECT_TRUE(Strip->TabRect(1).contains(Strip->CloseButtonRect(1)));

    Changes.clear();
    // Tab b was opened last and is active. The click on the button of tab a must do no more than
    // ask: both tabs stay, and b stays active.
    QTest::mouseClick(Strip.get(), Qt::LeftButton, {}, Strip->CloseButtonRect(0).center());
    EXPECT_EQ(asked, std::vector<int32_t>{0});
    EXPECT_EQ(Tabs->Count(), 2) << "the strip itself closes nothing";
    EXPECT_EQ(Strip->ActiveIndex(), 1) << "a close button is no click on the tab";

    // A point near the corner of the tab lies on the tab but clear of its close button, so this
    // click chooses the tab and is reported exactly once.
    QTest::mouseClick(Strip.get(), Qt::LeftButton, {}, Strip->TabRect(0).topLeft() + QPoint(6, 6));
    EXPECT_EQ(Strip->ActiveIndex(), 0);
    EXPECT_EQ(Changes, std::vector<int32_t>{0});

    // Closes b and keeps tab 0 active. With a single tab left, the buttons vanish again.
    Tabs->TabFolderDelete(1, 0);
    EXPECT_FALSE(Strip->CloseButtons());
    EXPECT_TRUE(Strip->CloseButtonRect(0).isEmpty());
}

TEST_F(TabFolderTest, TheStripReportsDoubleClicksReleasesAndTheTabUnderAMenu)
{
    int dbl = 0;
    std::vector<Qt::MouseButton> ups;
    Tabs->OnDblClick = [&] { ++dbl; };
    Tabs->OnMouseUp = [&](Qt::MouseButton b, Qt::KeyboardModifiers, int32_t, int32_t) { ups.push_back(b); };
    // With auto-fit the tabs would be stretched to the strip's edge and leave no empty space. At
    // natural widths the point at x 395 lies beside both short tabs, which the assertion below
    // makes sure of.
    Strip->SetAutoFit(false);
    Strip->show();
    Open(QStringLiteral("a"));
    Open(QStringLiteral("b"));
    ASSERT_EQ(Strip->TabAt(QPoint(395, 20)), -1);
    QTest::mouseDClick(Strip.get(), Qt::LeftButton, {}, QPoint(395, 20));
    EXPECT_EQ(dbl, 1);
    QTest::mouseClick(Strip.get(), Qt::MiddleButton, {}, Strip->TabRect(1).center());
    EXPECT_FALSE(ups.empty());
    // The double click brings releases of its own, so only the last entry is compared.
    EXPECT_EQ(ups.back(), Qt::MiddleButton);

    // A context menu records the tab under the mouse, and a menu over empty space sets the index
    // back to -1. A lock command can so not act on the tab of an earlier menu.
    Tabs->TCFolderTabsContextPopup(Strip->TabRect(1).center());
    EXPECT_EQ(Tabs->TabUnderPopup(), 1);
    Tabs->TCFolderTabsContextPopup(QPoint(395, 20));
    EXPECT_EQ(Tabs->TabUnderPopup(), -1);
}

TEST_F(TabFolderTest, TheLockGlyphTakesRoomOnlyOnLockedTabs)
{
    Open(QStringLiteral("same"));
    Open(QStringLiteral("same"));
    const int before = Strip->TabRect(1).width();
    // Without auto-fit a tab is as wide as its content. Two tabs with the same caption then start
    // out equal, and any difference in width comes from the glyph.
    Strip->SetAutoFit(false);
    const int w0 = Strip->TabRect(0).width();
    Tabs->SetTabUnderPopup(0);
    Tabs->ToggleLockPageClick();
    EXPECT_EQ(Strip->TabImageIndex(0), TFolderTabSet::kLockImage);
    EXPECT_EQ(Strip->TabImageIndex(1), -1);
    EXPECT_GT(Strip->TabRect(0).width(), w0);
    EXPECT_EQ(Strip->TabRect(1).width(), w0);
    Q_UNUSED(before);
    // The glyph is painted: the locked tab's pixels differ from the twin's.
    const QImage shot = Strip->grab().toImage();
    const QRect r0 = Strip->TabRect(0), r1 = Strip->TabRect(1);
    EXPECT_NE(shot.copy(QRect(r0.topLeft(), QSize(r0.height(), r0.height()))),
              shot.copy(QRect(r1.topLeft(), QSize(r1.height(), r1.height()))));
}

} // namespace
