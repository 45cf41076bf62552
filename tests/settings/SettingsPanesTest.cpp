// The pane settings: [RootPaths] locations and the per-pane sections.
#include "settings/TLSettingsPanes.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/ini/TLIniFile.h"
#include "platform/shellns/TLItemIDList.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>

using namespace TrovelanderSetting;

namespace {

const QList<int32_t> kDefaultWidths = {270, 26, 90, 120, 120, 120, 120, 50};

// The variables of one pane, reached by pane number, so tests run for both.
struct TPaneRefs
{
    // The members are references bound by position in Pane, so this order must match both
    // initialiser lists there. The three From dates come first and the three To dates after them,
    // and two neighbours of one type that change places still compile.
    int32_t &Style;
    bool &ThumbFlow;
    QList<int32_t> &Widths;
    int32_t &SameDir;
    QString &Dir;
    int32_t &SortOn;
    bool &SortAsc;
    bool &TreeVisible;
    int32_t &TreeWidth;
    QString &ColOrder;
    QString &FilterName;
    QDateTime &ModFrom, &CreatFrom, &LastAccFrom, &ModTo, &CreatTo, &LastAccTo;
    int32_t &Attributes;
    bool &FN, &Mod, &Creat, &LastAcc, &Attr;
};

// Gives references to the global settings themselves, not copies. A result taken before a load
// therefore shows the loaded values afterwards. Pane 1 is the left one and every other number
// gives the right one, so callers pass only 1 or 2.
TPaneRefs Pane(int n)
{
    if (n == 1)
        return {StyleLV1Thumb,
                ThumbFlowLV1Visible,
                ColumnsWidthLV1,
                AllWaysSameDirLV1,
                AllWaysDirLV1,
                SortOnLV1,
                SortOrderAscLV1,
                TreeVisibleLV1,
                TreeWidthLV1,
                ColOrderLV1,
                CurrentFilterNameLV1,
                CurrentFilterModDateFromLV1,
                CurrentFilterCreatDateFromLV1,
                CurrentFilterLastAccDateFromLV1,
                CurrentFilterModDateToLV1,
                CurrentFilterCreatDateToLV1,
                CurrentFilterLastAccDateToLV1,
                CurrentFilterAttributesLV1,
                ApplyfilterFNLV1,
                ApplyFilterModLV1,
                ApplyFilterCreatLV1,
                ApplyFilterLastAccLV1,
                ApplyFilterAttributesLV1};
    return {StyleLV2Thumb,
            ThumbFlowLV2Visible,
            ColumnsWidthLV2,
            AllWaysSameDirLV2,
            AllWaysDirLV2,
            SortOnLV2,
            SortOrderAscLV2,
            TreeVisibleLV2,
            TreeWidthLV2,
            ColOrderLV2,
            CurrentFilterNameLV2,
            CurrentFilterModDateFromLV2,
            CurrentFilterCreatDateFromLV2,
            CurrentFilterLastAccDateFromLV2,
            CurrentFilterModDateToLV2,
            CurrentFilterCreatDateToLV2,
            CurrentFilterLastAccDateToLV2,
            CurrentFilterAttributesLV2,
            ApplyfilterFNLV2,
            ApplyFilterModLV2,
            ApplyFilterCreatLV2,
            ApplyFilterLastAccLV2,
            ApplyFilterAttributesLV2};
}

// Splits pane numbers the same way as Pane, so a section name and the variables reached for one n
// belong together.
QString Section(int n)
{
    return n == 1 ? QStringLiteral("LeftPane") : QStringLiteral("RightPane");
}

// Values no default has, so a test sees whether loading replaced them.
void Scramble(int n)
{
    TPaneRefs p = Pane(n);
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    p.Style = 77;
    // The default is true for pane 1 and false for pane 2, so this sets the opposite in each case.
    p.ThumbFlow = n != 1;
    // One entry against the eight defaults, so a list that was only partly overwritten would show
    // too.
    p.Widths = {1};
    p.SameDir = 55;
    p.Dir = QStringLiteral("stale");
    p.SortOn = 9;
    p.SortAsc = false;
    p.TreeVisible = true;
    p.TreeWidth = 1;
    p.ColOrder = QStringLiteral("x");
    p.FilterName = QStringLiteral("stale");
    p.ModFrom = p.CreatFrom = p.LastAccFrom = p.ModTo = p.CreatTo = p.LastAccTo = old;
    p.Attributes = 99;
    // The name-mask flag is the one filter flag that defaults to true, so it is scrambled the
    // other way round from the four below.
    p.FN = false;
    p.Mod = p.Creat = p.LastAcc = p.Attr = true;
}

// The logical resolution as a whole number. Expected tree widths are worked out from it, so the
// tests hold on a screen of any density. It needs a running QGuiApplication with a primary screen.
int32_t ScreenDpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

// Each test gets a fresh object of this class and with it an empty folder of its own. The pane
// variables are globals and keep their values from one test to the next, so a test has to set
// whatever it compares before it loads.
class SettingsPanes : public ::testing::Test
{
protected:
    QTemporaryDir Tmp;
    QString IniName() const { return Tmp.path() + QStringLiteral("/Trovelander.ini"); }
};

} // namespace

TEST_F(SettingsPanes, EmptyIniGivesTheDefaults)
{
    TMemIniFile ini(IniName());
    CheminLV1 = QStringLiteral("stale");
    CheminLV2 = QStringLiteral("stale");
    Scramble(1);
    Scramble(2);
    // A missing date becomes the moment of loading, which can't be known exactly. The clock
    // readings before and after the loads give the bounds checked below.
    const QDateTime before = QDateTime::currentDateTime();
    LoadRootPathsSection(ini);
    LoadPaneSection(ini, 1);
    LoadPaneSection(ini, 2);
    const QDateTime after = QDateTime::currentDateTime();

    EXPECT_TRUE(CheminLV1.isEmpty());
    EXPECT_TRUE(CheminLV2.isEmpty());
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const TPaneRefs p = Pane(n);
        EXPECT_EQ(p.Style, 0);
        // Only the left pane shows its cover-flow strip on a fresh install.
        EXPECT_EQ(p.ThumbFlow, n == 1);
        EXPECT_EQ(p.Widths, kDefaultWidths);
        EXPECT_EQ(p.SameDir, -1);
        EXPECT_EQ(p.Dir, QString());
        EXPECT_EQ(p.SortOn, 0);
        EXPECT_TRUE(p.SortAsc);
        EXPECT_FALSE(p.TreeVisible);
        // The default is 136 at 96 dpi, scaled to the screen; the added 48 is half of 96 and
        // rounds the integer division. At 96 dpi this gives 136, at 120 dpi (16320 + 48) / 96 =
        // 170.
        EXPECT_EQ(p.TreeWidth, (136 * ScreenDpi() + 48) / 96);
        EXPECT_EQ(p.ColOrder, QStringLiteral("0123456"));
        EXPECT_EQ(p.FilterName, QStringLiteral("*"));
        for (const QDateTime *d : {&p.ModFrom, &p.CreatFrom, &p.LastAccFrom, &p.ModTo, &p.CreatTo, &p.LastAccTo}) {
            EXPECT_GE(*d, before);
            EXPECT_LE(*d, after);
        }
        // A missing range starts and ends at one moment.
        EXPECT_EQ(p.ModFrom, p.ModTo);
        // Compares dates from two different ranges: the moment is shared by the filters too, which
        // a separate clock reading for each key could not promise.
        EXPECT_EQ(p.CreatFrom, p.LastAccTo);
        EXPECT_EQ(p.Attributes, 0);
        EXPECT_TRUE(p.FN);
        EXPECT_FALSE(p.Mod);
        EXPECT_FALSE(p.Creat);
        EXPECT_FALSE(p.LastAcc);
        EXPECT_FALSE(p.Attr);
    }
    // Loading alone adds nothing to the file's copy.
    EXPECT_TRUE(ini.ReadSections().isEmpty());
}

TEST_F(SettingsPanes, UnknownPaneNumberTouchesNothing)
{
    TMemIniFile ini(IniName());
    // The file says 3 while the variable holds 1, so a load that took 0 or 3 for the left pane
    // would change the variable. The section list at the end shows that saving pane 3 created no
    // section.
    ini.WriteString(QStringLiteral("LeftPane"), QStringLiteral("StyleLV1"), QStringLiteral("3"));
    StyleLV1Thumb = 1;
    LoadPaneSection(ini, 0);
    LoadPaneSection(ini, 3);
    SavePaneSection(ini, 3);
    EXPECT_EQ(StyleLV1Thumb, 1);
    EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("LeftPane")});
}

// Adds the pane number as a parameter, so each TEST_P below runs once for the left and once for
// the right pane.
class SettingsPanesRoundTrip : public SettingsPanes, public ::testing::WithParamInterface<int>
{
};

TEST_P(SettingsPanesRoundTrip, SaveThenLoadGivesTheSameValuesUnderThePanesOwnKeys)
{
    const int n = GetParam();
    // Turns 1 into 2 and 2 into 1.
    const int other = 3 - n;
    const QString nn = QString::number(n);
    TPaneRefs p = Pane(n);
    // All six dates differ, so two date keys that were swapped on saving or loading would give a
    // wrong value below.
    const QDateTime d1(QDate(2020, 1, 2), QTime(3, 4, 5));
    const QDateTime d2(QDate(2021, 6, 7), QTime(8, 9, 10));
    const QDateTime d3(QDate(2019, 12, 31), QTime(23, 59, 59));
    const QDateTime d4(QDate(2022, 2, 28), QTime(0, 0, 0));
    const QDateTime d5(QDate(1999, 7, 15), QTime(12, 30, 0));
    const QDateTime d6(QDate(2030, 10, 1), QTime(6, 7, 8));
    // With 120 dpi this is (30000 + 48) / 96 = 313. Saving turns that into 250.4, stored as 250,
    // and loading makes 313 of it again, so the comparison after the round trip can be exact.
    const int32_t tree = (250 * ScreenDpi() + 48) / 96; // a width the screen can hold exactly at 96 dpi
    p.Style = 4;
    p.ThumbFlow = n == 2; // the opposite of each pane's default
    // Nine entries, one more than the defaults, and one of them zero: neither the length nor a
    // hidden column may be corrected on the way.
    p.Widths = {300, 26, 80, 0, 110, 100, 90, 40, 12};
    p.SameDir = 2;
    // The accented letters check that text outside ASCII survives being written to the file and
    // read back.
    p.Dir = QStringLiteral("/home/user/Documents été");
    p.SortOn = 3;
    p.SortAsc = false;
    p.TreeVisible = true;
    p.TreeWidth = tree;
    p.ColOrder = QStringLiteral("6543210");
    p.FilterName = QStringLiteral("*.txt;*.doc");
    p.ModFrom = d1;
    p.CreatFrom = d2;
    p.LastAccFrom = d3;
    p.ModTo = d4;
    p.CreatTo = d5;
    p.LastAccTo = d6;
    p.Attributes = 0x27;
    p.FN = false;
    p.Mod = true;
    p.Creat = false;
    p.LastAcc = true;
    p.Attr = true;
    // The other pane's flags hold the opposite, so a mix-up of the panes shows.
    TPaneRefs q = Pane(other);
    q.FN = true;
    q.Mod = false;
    q.Creat = true;
    q.LastAcc = false;
    q.Attr = false;
    {
        // The inner block ends this object before the file is opened again, so the values below
        // come from disk and not from the same copy in memory.
        TMemIniFile ini(IniName());
        // Written before the pane's own keys, so it has to be first in the key list compared at
        // the end.
        ini.WriteString(Section(n), QStringLiteral("SomeoneElsesKey"), QStringLiteral("kept"));
        SavePaneSection(ini, n);
        ini.UpdateFile();
    }

    // Both panes are overwritten after the save. Whatever matches from here on was put there by
    // the load, seen through the references p already holds.
    Scramble(n);
    Scramble(other);
    TMemIniFile ini(IniName());
    // Saving one pane must not create the section of the other.
    EXPECT_EQ(ini.ReadSections(), QStringList{Section(n)});
    LoadPaneSection(ini, n);
    EXPECT_EQ(p.Style, 4);
    EXPECT_EQ(p.ThumbFlow, n == 2);
    EXPECT_EQ(p.Widths, (QList<int32_t>{300, 26, 80, 0, 110, 100, 90, 40, 12}));
    EXPECT_EQ(p.SameDir, 2);
    EXPECT_EQ(p.Dir, QStringLiteral("/home/user/Documents été"));
    EXPECT_EQ(p.SortOn, 3);
    EXPECT_FALSE(p.SortAsc);
    EXPECT_TRUE(p.TreeVisible);
    EXPECT_EQ(p.TreeWidth, tree);
    EXPECT_EQ(p.ColOrder, QStringLiteral("6543210"));
    EXPECT_EQ(p.FilterName, QStringLiteral("*.txt;*.doc"));
    EXPECT_EQ(p.ModFrom, d1);
    EXPECT_EQ(p.CreatFrom, d2);
    EXPECT_EQ(p.LastAccFrom, d3);
    EXPECT_EQ(p.ModTo, d4);
    EXPECT_EQ(p.CreatTo, d5);
    EXPECT_EQ(p.LastAccTo, d6);
    EXPECT_EQ(p.Attributes, 0x27);
    EXPECT_FALSE(p.FN);
    EXPECT_TRUE(p.Mod);
    EXPECT_FALSE(p.Creat);
    EXPECT_TRUE(p.LastAcc);
    EXPECT_TRUE(p.Attr);

    // Keys in their order, each ending in the pane's number; the name-mask
    // flag keeps its lower-case "f" and a key the store does not know stays.
    const QStringList expected = {
        QStringLiteral("SomeoneElsesKey"),
        "StyleLV" + nn,
        "ThumbFlowLV" + nn + "Visible",
        "ColumnsWidthLV" + nn,
        "AllWaysSameDirLV" + nn,
        "AllWaysDirLV" + nn,
        "SortOnLV" + nn,
        "SortOrderLV" + nn,
        "TreeVisibleLV" + nn,
        "TreeWidthLV" + nn,
        "ColOrderLV" + nn,
        "CurrentFilterNameLV" + nn,
        "CurrentFilterModDateFromLV" + nn,
        "CurrentFilterCreatDateFromLV" + nn,
        "CurrentFilterLastAccDateFromLV" + nn,
        "CurrentFilterModDateToLV" + nn,
        "CurrentFilterCreatDateToLV" + nn,
        "CurrentFilterLastAccDateToLV" + nn,
        "CurrentFilterAttributesLV" + nn,
        "ApplyfilterFNLV" + nn,
        "ApplyFilterModLV" + nn,
        "ApplyFilterCreatLV" + nn,
        "ApplyFilterLastAccLV" + nn,
        "ApplyFilterAttributesLV" + nn,
    };
    // Compares the whole list, so an extra key, a missing one or a changed order fails as well as
    // a wrong name.
    EXPECT_EQ(ini.ReadSection(Section(n)), expected);
    // The raw text is checked as well, because a load that mirrors a mistake of the save would
    // hide it. The line break in front of each key makes the match start at the beginning of a
    // line.
    const QByteArray text = testsupport::ReadFile(IniName());
    EXPECT_TRUE(text.contains("\nColumnsWidthLV" + nn.toUtf8() + "=300;26;80;0;110;100;90;40;12;\n"))
        << text.constData();
    // The file holds 250 on any screen, whatever p.TreeWidth was. The column widths above are
    // written as they are, without scaling.
    EXPECT_TRUE(text.contains("\nTreeWidthLV" + nn.toUtf8() + "=250\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nApplyfilterFNLV" + nn.toUtf8() + "=0\n"));
    EXPECT_TRUE(text.contains("\nApplyFilterModLV" + nn.toUtf8() + "=1\n"));
    EXPECT_TRUE(text.contains("\nApplyFilterCreatLV" + nn.toUtf8() + "=0\n"));
    EXPECT_TRUE(text.contains("\nApplyFilterLastAccLV" + nn.toUtf8() + "=1\n"));
    EXPECT_TRUE(text.contains("\nApplyFilterAttributesLV" + nn.toUtf8() + "=1\n"));
    EXPECT_TRUE(text.contains("\nThumbFlowLV" + nn.toUtf8() + "Visible=" + (n == 2 ? "1" : "0") + "\n"));
}

TEST_P(SettingsPanesRoundTrip, AnOlderSpellingOfTheNameMaskKeyIsTheSameKey)
{
    const int n = GetParam();
    TMemIniFile ini(IniName());
    // Here "Filter" has a capital F, unlike the key that SavePaneSection writes. The value 0
    // differs from the default of true, so the load must have found the key.
    ini.WriteString(Section(n), "ApplyFilterFNLV" + QString::number(n), QStringLiteral("0"));
    LoadPaneSection(ini, n);
    EXPECT_FALSE(Pane(n).FN);
    // Changes the value, so the save has something new to write under the key that is already
    // there.
    Pane(n).FN = true;
    SavePaneSection(ini, n);
    // Rewritten in place, not added a second time.
    EXPECT_EQ(ini.ReadSection(Section(n)).filter(QStringLiteral("filterFNLV"), Qt::CaseInsensitive).size(), 1);
    // A third spelling finds the rewritten value. The fallback is false, so a key that was not
    // found would fail here.
    EXPECT_TRUE(ini.ReadBool(Section(n), "APPLYFILTERFNLV" + QString::number(n), false));
}

INSTANTIATE_TEST_SUITE_P(BothPanes, SettingsPanesRoundTrip, ::testing::Values(1, 2));

struct TWidthCase
{
    const char *Text;
    QList<int32_t> Widths;
};

TEST_F(SettingsPanes, ColumnWidthTexts)
{
    const QList<int32_t> d = kDefaultWidths;
    // The rules behind the expected lists: blanks around a number are ignored and one delimiter at
    // the end adds no column. A piece that is no plain decimal number becomes 120 in any position,
    // so "100;x;50" gives 100, 120, 50 although the second default is 26. One negative number
    // discards the whole list for the defaults. A short list stays short and is not filled up.
    const TWidthCase cases[] = {
        {"270;26;90;120;120;120;120;50", d},
        {"300;26;90;120;120;120;120;60;", {300, 26, 90, 120, 120, 120, 120, 60}},
        {"100;200;", {100, 200}},
        {"100;x;50", {100, 120, 50}},
        {"100;-5", d},
        {"-1", d},
        {"300", {300}},
        {"100;;50", {100, 120, 50}},
        {" 100 ; 200 ", {100, 200}},
        {"0;0", {0, 0}},
        {"1e3;0x10;$10;7", {120, 120, 120, 7}},
        {"99999999999;5", {120, 5}}, // too big for a width: not a number
        {"2147483647", {2147483647}},
        // Nothing to split: no column would have a width.
        {"", d},
        {";", d},
        {"  ", d},
    };
    for (const TWidthCase &c : cases) {
        SCOPED_TRACE(c.Text);
        for (int n : {1, 2}) {
            TMemIniFile ini(IniName());
            ini.WriteString(Section(n), "ColumnsWidthLV" + QString::number(n), QString::fromUtf8(c.Text));
            // A list that no case expects, so a load that left the variable alone would fail, also
            // where the defaults are expected.
            Pane(n).Widths = {1};
            LoadPaneSection(ini, n);
            EXPECT_EQ(Pane(n).Widths, c.Widths) << "pane " << n;
        }
    }
}

TEST_F(SettingsPanes, SavedWidthsEndWithTheDelimiter)
{
    TMemIniFile ini(IniName());
    ColumnsWidthLV1 = {100, 200};
    ColumnsWidthLV2 = {};
    SavePaneSection(ini, 1);
    SavePaneSection(ini, 2);
    EXPECT_EQ(ini.ReadString(QStringLiteral("LeftPane"), QStringLiteral("ColumnsWidthLV1"), QString()),
              QStringLiteral("100;200;"));
    // The fallback "x" tells a key with an empty value from a key that is absent: an empty list is
    // still written.
    EXPECT_EQ(ini.ReadString(QStringLiteral("RightPane"), QStringLiteral("ColumnsWidthLV2"), QStringLiteral("x")),
              QString());
    // Loads from the same object without writing the file first, so the pending values in memory
    // are what is read.
    LoadPaneSection(ini, 1);
    LoadPaneSection(ini, 2);
    EXPECT_EQ(ColumnsWidthLV1, (QList<int32_t>{100, 200}));
    // An empty list does not survive the round trip. Its empty text has no widths in it, and
    // loading answers that with the eight defaults.
    EXPECT_EQ(ColumnsWidthLV2, kDefaultWidths);
}

struct TOlderCase
{
    const char *Name;
    QList<QPair<const char *, const char *>> Keys; // key without pane number, value
    // What the pane's list must hold after loading, in column order.
    QList<int32_t> Widths;
};

TEST_F(SettingsPanes, OlderWidthKeysAreMigratedAndRemoved)
{
    // Seven older keys serve eight columns: the second has none and stays at 26 whenever they are
    // used. An unreadable older value takes the default of its own column, so "wide" gives 270 and
    // "?" gives 90, unlike the 120 used for the current key. A negative one again discards the
    // whole list.
    const TOlderCase cases[] = {
        {"name only", {{"ColNameW", "300"}}, {300, 26, 90, 120, 120, 120, 120, 50}},
        {"all keys",
         {{"ColNameW", "310"},
          {"ColSizeW", "91"},
          {"ColTypeW", "121"},
          {"ColModW", "122"},
          {"ColLastW", "123"},
          {"ColCreW", "124"},
          {"ColAttrW", "51"}},
         {310, 26, 91, 121, 122, 123, 124, 51}},
        // The older keys win over a current one written beside them.
        {"beside the current key",
         {{"ColNameW", "280"}, {"ColumnsWidthLV", "1;2;3"}},
         {280, 26, 90, 120, 120, 120, 120, 50}},
        {"unreadable value", {{"ColNameW", "wide"}, {"ColSizeW", "?"}}, {270, 26, 90, 120, 120, 120, 120, 50}},
        {"negative width", {{"ColNameW", "300"}, {"ColAttrW", "-4"}}, kDefaultWidths},
        // Without the name key the other older keys are not read, but go all the same.
        {"no name key", {{"ColSizeW", "77"}, {"ColumnsWidthLV", "5;6;"}}, {5, 6}},
    };
    // All seven names are searched for after each case, not just the ones the case wrote.
    const char *older[] = {"ColNameW", "ColSizeW", "ColTypeW", "ColModW", "ColLastW", "ColCreW", "ColAttrW"};
    for (const TOlderCase &c : cases) {
        SCOPED_TRACE(c.Name);
        for (int n : {1, 2}) {
            const QString nn = QString::number(n);
            // The style is an ordinary current key beside the older ones. It must be read as usual
            // and still be in the file after the clean-up.
            QByteArray content = "[" + Section(n).toUtf8() + "]\nStyleLV" + nn.toUtf8() + "=2\n";
            for (const auto &[k, v] : c.Keys)
                content += QByteArray(k) + nn.toUtf8() + "=" + v + "\n";
            ASSERT_TRUE(testsupport::WriteFile(IniName(), content));
            {
                TMemIniFile ini(IniName());
                LoadPaneSection(ini, n);
                EXPECT_EQ(Pane(n).Widths, c.Widths) << "pane " << n;
                EXPECT_EQ(Pane(n).Style, 2);
                // Loading removes the older keys from the copy in memory; this carries the removal
                // to the file that is read next.
                ini.UpdateFile();
            }
            const QByteArray after = testsupport::ReadFile(IniName());
            for (const char *k : older)
                EXPECT_FALSE(after.contains(QByteArray(k) + nn.toUtf8())) << k << " pane " << n << "\n"
                                                                          << after.constData();
            EXPECT_TRUE(after.contains("StyleLV" + nn.toUtf8() + "=2"));
        }
    }
}

// Migration removes keys, so it must stay within the section being loaded. If loading the left
// pane dropped ColNameW2 as well, the right pane's 200 would be lost before anyone read it.
TEST_F(SettingsPanes, OlderWidthKeysOfOnePaneLeaveTheOtherAlone)
{
    ASSERT_TRUE(testsupport::WriteFile(IniName(), "[LeftPane]\nColNameW1=300\n[RightPane]\nColNameW2=200\n"));
    TMemIniFile ini(IniName());
    LoadPaneSection(ini, 1);
    EXPECT_EQ(ColumnsWidthLV1.first(), 300);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("LeftPane"), QStringLiteral("ColNameW1")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("RightPane"), QStringLiteral("ColNameW2")));
    LoadPaneSection(ini, 2);
    EXPECT_EQ(ColumnsWidthLV2.first(), 200);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("RightPane"), QStringLiteral("ColNameW2")));
}

// The lengths lie on both sides of each piece boundary. Exactly 1024 characters must give one
// piece and no empty second one, and 2049 must give three, the last holding a single character.
TEST_F(SettingsPanes, LocationsInPiecesOf1024)
{
    struct TCase
    {
        int Length;
        int Pieces;
    };
    for (const TCase c :
         {TCase{1, 1}, TCase{1023, 1}, TCase{1024, 1}, TCase{1025, 2}, TCase{2048, 2}, TCase{2049, 3}}) {
        SCOPED_TRACE(c.Length);
        QString left, right;
        for (int i = 0; i < c.Length; ++i) {
            // Letters on the left and digits on the right show a mix-up of the panes. Neither 26
            // nor 10 divides 1024, so every piece starts at another point of the pattern and a
            // wrong order of pieces shows too.
            left += QChar(u'A' + i % 26);
            right += QChar(u'0' + i % 10);
        }
        CheminLV1 = left;
        CheminLV2 = right;
        {
            TMemIniFile ini(IniName());
            // The file is carried over from the length before. Emptying the section lets the keys
            // be created anew, since their order is compared below.
            ini.EraseSection(QStringLiteral("RootPaths"));
            SaveRootPathsSection(ini);
            ini.UpdateFile();
        }
        CheminLV1.clear();
        CheminLV2.clear();
        TMemIniFile ini(IniName());
        QStringList keys;
        for (const QString &lv : {QStringLiteral("CheminLV1-"), QStringLiteral("CheminLV2-")})
            for (int i = 1; i <= c.Pieces; ++i)
                keys << lv + QString::number(i);
        EXPECT_EQ(ini.ReadSection(QStringLiteral("RootPaths")), keys);
        // The last piece holds the remainder: for 2049 characters that is 2049 - 2 * 1024 = 1, and
        // for 1024 it is the full 1024.
        EXPECT_EQ(
            ini.ReadString(QStringLiteral("RootPaths"), "CheminLV1-" + QString::number(c.Pieces), QString()).size(),
            c.Length - (c.Pieces - 1) * 1024);
        LoadRootPathsSection(ini);
        EXPECT_EQ(CheminLV1, left);
        EXPECT_EQ(CheminLV2, right);
    }
}

TEST_F(SettingsPanes, AShorterOrEmptyLocationLeavesNoOldPiecesBehind)
{
    TMemIniFile ini(IniName());
    // The first save makes three pieces for the left location (1024, 1024 and 452) and two for the
    // right (1024 and 476). The second save needs one and none. A piece left over at number 2
    // would be appended to "short" on the next load, because reading goes on as long as the
    // numbers do.
    CheminLV1 = QString(2500, u'a');
    CheminLV2 = QString(1500, u'b');
    SaveRootPathsSection(ini);
    CheminLV1 = QStringLiteral("short");
    CheminLV2.clear();
    SaveRootPathsSection(ini);
    // An empty location has no key at all, not even a first piece with an empty value.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("RootPaths")), QStringList{QStringLiteral("CheminLV1-1")});
    LoadRootPathsSection(ini);
    EXPECT_EQ(CheminLV1, QStringLiteral("short"));
    EXPECT_EQ(CheminLV2, QString());
}

TEST_F(SettingsPanes, ReadingAPieceChainStopsAtTheFirstGap)
{
    // The left chain has no piece 3, so reading ends after 2 and never reaches piece 4. The right
    // one lacks piece 1 and therefore counts as empty. The lower-case section and key names must
    // be found as well.
    ASSERT_TRUE(testsupport::WriteFile(
        IniName(), "[rootpaths]\ncheminlv1-1=abc\nCheminLV1-2=def\nCheminLV1-4=lost\nCheminLV2-2=orphan\n"));
    TMemIniFile ini(IniName());
    LoadRootPathsSection(ini);
    EXPECT_EQ(CheminLV1, QStringLiteral("abcdef"));
    EXPECT_EQ(CheminLV2, QString());
}

TEST_F(SettingsPanes, AnItemIdListLocationComesBackIntact)
{
    // A folder deep enough that its text form needs several pieces.
    QString folder = Tmp.path();
    for (int i = 0; i < 12; ++i)
        folder += QStringLiteral("/folder with a long name %1 ünïcode").arg(i);
    ASSERT_TRUE(QDir().mkpath(folder));
    testsupport::TOwnedPidl pidl(GetPIDLFromPath(folder));
    ASSERT_NE(pidl.P, nullptr);
    const QByteArray text = PIDLToString(pidl.P);
    // Makes sure the text really is split; with a shorter one the test would pass without ever
    // joining pieces.
    ASSERT_GT(text.size(), 1024);
    // Latin-1 maps each byte to one character and back, so the conversion can't alter the text and
    // its length in characters equals its length in bytes.
    CheminLV1 = QString::fromLatin1(text);
    CheminLV2.clear();
    {
        TMemIniFile ini(IniName());
        SaveRootPathsSection(ini);
        ini.UpdateFile();
    }
    CheminLV1.clear();
    TMemIniFile ini(IniName());
    LoadRootPathsSection(ini);
    testsupport::TOwnedPidl back(StringToPIDL(CheminLV1.toLatin1()));
    ASSERT_NE(back.P, nullptr);
    // The second list is built from the text and lies at another address, so the contents are
    // compared and not the pointers.
    EXPECT_TRUE(ILIsEqual(pidl.P, back.P));
}

// Runs with a screen of 120 dots per inch that Qt does not scale itself.
int TreeWidthAt120Dpi()
{
    // The number of failed checks is the result, and the parent test accepts only 0. The messages
    // go to stderr, which the parent prints when it fails.
    int failures = 0;
    auto check = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "FAILED: %s\n", what);
            ++failures;
        }
    };
    // Confirms that the environment set by the parent took effect. At another resolution the fixed
    // numbers below would mean nothing.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
    if (dpi != 120) {
        std::fprintf(stderr, "screen has %d dpi, not 120\n", dpi);
        return 3;
    }
    QTemporaryDir tmp;
    TMemIniFile ini(tmp.path() + QStringLiteral("/t.ini"));
    // The file does not exist yet, so this loads the default width.
    LoadPaneSection(ini, 1);
    check(TreeWidthLV1 == 170, "the default 136 at 96 dpi is 170 at 120 dpi");
    ini.WriteString(QStringLiteral("RightPane"), QStringLiteral("TreeWidthLV2"), QStringLiteral("137"));
    LoadPaneSection(ini, 2);
    check(TreeWidthLV2 == 171, "137 at 96 dpi is 171.25, rounded to 171");
    // Set again by hand, so the save is checked on its own even if the load above gave another
    // number. Together the two steps show that 137 becomes 171 and then 137 again, without
    // drifting.
    TreeWidthLV2 = 171;
    SavePaneSection(ini, 2);
    check(ini.ReadInteger(QStringLiteral("RightPane"), QStringLiteral("TreeWidthLV2"), 0) == 137,
          "171 at 120 dpi is 136.8 at 96 dpi, rounded to 137");
    // A width that converts without rounding: 250 * 96 / 120 = 200.
    TreeWidthLV1 = 250;
    SavePaneSection(ini, 1);
    check(ini.ReadInteger(QStringLiteral("LeftPane"), QStringLiteral("TreeWidthLV1"), 0) == 200, "250 -> 200");
    return failures;
}
// The name must equal the value of TROVE_TEST_CHILD set in the test below, which picks this
// function in the child process.
TROVE_CHILD_SCENARIO("panes-tree-width-120dpi", TreeWidthAt120Dpi);

// The resolution belongs to the running QGuiApplication, so the test starts its own program again
// with another environment. The variables must be set before Run, as the child inherits them when
// it starts.
TEST_F(SettingsPanes, TreeWidthIsStoredAt96DotsPerInch)
{
    testsupport::TScopedEnv child("TROVE_TEST_CHILD", "panes-tree-width-120dpi");
    testsupport::TScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    // With scaling on, Qt would turn the 120 dpi into a scale factor and report a lower logical
    // resolution, and the scenario would stop at its dpi check.
    testsupport::TScopedEnv noScaling("QT_ENABLE_HIGHDPI_SCALING", "0");
    testsupport::TScopedEnv fontDpi("QT_FONT_DPI", "120");
    const testsupport::TRunResult r = testsupport::Run(QCoreApplication::applicationFilePath(), {});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
}
