#include "panel/TLInfoTipRules.h"
#include "platform/lang/TLLanguage.h"

#include "ui/TLSkins.h"

#include <gtest/gtest.h>

namespace {

// A list from x = 100 to 500 on a desktop 1920 wide, rows 20 high.
TInfoTipPlace Place()
{
    TInfoTipPlace p;
    p.IndexValid = true;
    p.AtCursorPos = true;
    p.ViewMode = vmReport;
    p.Cursor = {200, 300};
    p.RowBottom = 310;
    p.ItemBottomLeft = {104, 318};
    p.ListTopLeft = {100, 50};
    p.ListClientLeft = 102;
    p.ListClientRight = 500;
    p.ListWidth = 400;
    p.HintWidth = 150;
    p.DesktopRight = 1920;
    return p;
}

struct TPosCase
{
    const char *Name;
    void (*Change)(TInfoTipPlace &);
    QPoint Expected;
};

TEST(InfoTipRules, PositionTable)
{
    const TPosCase cases[] = {
        // Report view, at the pointer: just under the row, 15 px right of the pointer.
        {"report at cursor", [](TInfoTipPlace &) {}, {215, 310}},
        // Other views: 15 px below and right of the pointer.
        {"icons at cursor", [](TInfoTipPlace &p) { p.ViewMode = vmIcon; }, {215, 315}},
        {"thumbs at cursor", [](TInfoTipPlace &p) { p.ViewMode = vmThumbs; }, {215, 315}},
        {"large report at cursor", [](TInfoTipPlace &p) { p.ViewMode = vmReportLarge; }, {215, 315}},
        // The keyboard places it at the item's bottom-left corner, in any view.
        {"keyboard", [](TInfoTipPlace &p) { p.AtCursorPos = false; }, {104, 318}},
        {"keyboard icons",
         [](TInfoTipPlace &p) {
             p.AtCursorPos = false;
             p.ViewMode = vmIcon;
         },
         {104, 318}},
        // Ends at the list's right edge instead of passing it.
        {"list right edge",
         [](TInfoTipPlace &p) {
             p.Cursor = {420, 300};
         },
         {350, 310}},
        // Exactly at the edge stays.
        {"exactly at edge",
         [](TInfoTipPlace &p) {
             p.Cursor = {335, 300};
         },
         {350, 310}},
        // Wider than the list: starts at the list's left side.
        {"wider than list", [](TInfoTipPlace &p) { p.HintWidth = 450; }, {102, 310}},
        // A list at the right screen edge: the tip ends at the screen edge.
        {"screen edge",
         [](TInfoTipPlace &p) {
             p.ListClientLeft = 1700;
             p.ListClientRight = 2000;
             p.ListWidth = 300;
             p.Cursor = {1880, 300};
         },
         {1770, 310}},
        // Y is never corrected, however low the row is.
        {"no Y correction", [](TInfoTipPlace &p) { p.RowBottom = 5000; }, {215, 5000}},
        // No valid index: the list's own top-left corner, whatever else is given.
        {"invalid index",
         [](TInfoTipPlace &p) {
             p.IndexValid = false;
             p.Cursor = {1880, 900};
         },
         {100, 50}},
    };
    for (const TPosCase &c : cases) {
        TInfoTipPlace p = Place();
        c.Change(p);
        EXPECT_EQ(InfoTipScreenPos(p), c.Expected) << c.Name;
    }
}

TEST(InfoTipRules, ContentDecidesTextAndHiding)
{
    const QString none = QStringLiteral("There is no infotip for this item");
    struct TCase
    {
        const char *Name;
        QString Hint;
        bool Thumb;
        bool Folder;
        int64_t Selected;
        bool Hide;
        QString Text;
    } cases[] = {
        {"text shows", QStringLiteral("Type: Text"), false, false, 0, false, QStringLiteral("Type: Text")},
        {"nothing, nothing selected", QString(), false, false, 0, true, QString()},
        {"nothing, one selected", QString(), false, false, 1, false, none},
        {"folder, picture only", QString(), true, true, 0, true, QString()},
        {"file, picture only", QString(), true, false, 0, false, QString()},
        // The stand-in text needs no picture; with a picture the tip has one.
        {"file, picture, selected", QString(), true, false, 2, false, QString()},
        {"folder, picture, selected", QString(), true, true, 2, true, QString()},
        {"folder without text, selected", QString(), false, true, 3, false, none},
        {"folder with text", QStringLiteral("Docs"), false, true, 0, false, QStringLiteral("Docs")},
    };
    for (const TCase &c : cases) {
        const TInfoTipContent r = InfoTipContent(c.Hint, c.Thumb, c.Folder, c.Selected, none);
        EXPECT_EQ(r.Hide, c.Hide) << c.Name;
        EXPECT_EQ(r.Text, c.Text) << c.Name;
    }
}

TEST(InfoTipRules, FillPercentSKeepsArgumentsAsTheyAre)
{
    EXPECT_EQ(TLFillPercentS(QStringLiteral("%s of %s"), {QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("a of b"));
    // A name holding "%s" is not filled again.
    EXPECT_EQ(TLFillPercentS(QStringLiteral("[%s] %s"), {QStringLiteral("x%sy"), QStringLiteral("z")}),
              QStringLiteral("[x%sy] z"));
    EXPECT_EQ(TLFillPercentS(QStringLiteral("%s and %s"), {QStringLiteral("1")}), QStringLiteral("1 and %s"));
    EXPECT_EQ(TLFillPercentS(QStringLiteral("%s"), {QStringLiteral("1"), QStringLiteral("2")}), QStringLiteral("1"));
}

TEST(InfoTipRules, FolderStatsLeaveOutTheUpEntry)
{
    const QString pattern = QStringLiteral("%s items (%s folders, %s files [%s])");
    // 3 folders, 5 files and "..": 9 rows, 8 items.
    EXPECT_EQ(FolderStatsText(pattern, 9, true, 3, 5, QStringLiteral("1.2 KB")),
              QStringLiteral("8 items (3 folders, 5 files [1.2 KB])"));
    EXPECT_EQ(FolderStatsText(pattern, 8, false, 3, 5, QStringLiteral("1.2 KB")),
              QStringLiteral("8 items (3 folders, 5 files [1.2 KB])"));
    EXPECT_EQ(FolderItemCount(0, true), 0);
    EXPECT_EQ(FolderItemCount(1, true), 0);
}

TEST(InfoTipRules, SelectionStatsAndCrumbHint)
{
    TSelectionStats s;
    s.Items = 4;
    s.Files = 2;
    s.Folders = 1;
    s.Virtuals = 1;
    EXPECT_EQ(SelectionStatsText(QStringLiteral("%s items selected (Files: %s, folders: %s, virtuals: %s) • %s (%s) "
                                                "in selection"),
                                 s, QStringLiteral("3 KB"), QStringLiteral("3,072 B")),
              QStringLiteral("4 items selected (Files: 2, folders: 1, virtuals: 1) • 3 KB (3,072 B) in selection"));

    EXPECT_EQ(CrumbHintText(QStringLiteral("Current path"), false, QStringLiteral("ignored"), QStringLiteral("/x/y")),
              QStringLiteral("Current path\r\n[/x/y]"));
    EXPECT_EQ(CrumbHintText(QStringLiteral("Current path"), true, QStringLiteral("trash:"), QStringLiteral("/t")),
              QStringLiteral("Current path\r\ntrash:[/t]"));
}

TEST(InfoTipRules, CloudStatusPictures)
{
    const int32_t expected[] = {-1, 1, 0, 3, 4, 4, 4, 2, 5, -1, 4, -1};
    for (int32_t status = 0; status < 12; ++status)
        EXPECT_EQ(CloudStatusPicture(status), expected[status]) << status;
    EXPECT_EQ(CloudStatusPicture(-1), -1);
    EXPECT_EQ(CloudStatusPicture(255), -1); // not fetched yet

    EXPECT_TRUE(CloudIconColumn(vmReport, 1));
    EXPECT_FALSE(CloudIconColumn(vmReport, 0));
    EXPECT_TRUE(CloudIconColumn(vmReportLarge, 0));
    EXPECT_FALSE(CloudIconColumn(vmReportLarge, 1));
    EXPECT_TRUE(CloudIconColumn(vmList, 0));
    EXPECT_TRUE(CloudIconColumn(vmThumbs, 3));
}

int32_t Twice(int32_t n)
{
    return 2 * n;
}

TEST(InfoTipRules, CloudIconPositionPerView)
{
    const QRect cell(100, 40, 40, 31);
    EXPECT_EQ(CloudIconPos(vmReport, cell, Twice), QPoint(108, 43)); // 24-px square centred
    EXPECT_EQ(CloudIconPos(vmReportLarge, cell, Twice), QPoint(104, 44));
    EXPECT_EQ(CloudIconPos(vmIcon, cell, Twice), QPoint(104, 44));
    EXPECT_EQ(CloudIconPos(vmThumbs, cell, Twice), QPoint(104, 44));
    EXPECT_EQ(CloudIconPos(vmList, cell, Twice), QPoint(136, 44));
}

TEST(InfoTipRules, TextScale)
{
    TTextScaleSizes s;
    s.DrivesCompactWidth = 40;
    s.DrivesOpenedWidth = 200;
    s.DrivesToggleWidth = 10;
    s.TreeCompactWidth = 41;
    s.TreeToggleWidth = 11;
    s.DefaultDriveButtonHeight = 22;
    ASSERT_TRUE(ScaleTextSizes(100, 150, s));
    EXPECT_EQ(s.ToolImageSize, 24);
    EXPECT_EQ(s.DrivesCompactWidth, 60);
    EXPECT_EQ(s.DrivesOpenedWidth, 300);
    EXPECT_EQ(s.DrivesToggleWidth, 15);
    EXPECT_EQ(s.TreeCompactWidth, 62); // 61.5 rounds up
    EXPECT_EQ(s.TreeToggleWidth, 17);  // 16.5 rounds up
    EXPECT_EQ(s.DriveButtonHeight, 33);

    const TTextScaleSizes before = s;
    EXPECT_FALSE(ScaleTextSizes(150, 150, s));
    EXPECT_EQ(s.ToolImageSize, before.ToolImageSize);
    EXPECT_EQ(s.DrivesOpenedWidth, before.DrivesOpenedWidth);
    // A second step scales from the last size, not from the first.
    ASSERT_TRUE(ScaleTextSizes(150, 100, s));
    EXPECT_EQ(s.ToolImageSize, 16);
    EXPECT_EQ(s.DrivesOpenedWidth, 200);
    EXPECT_FALSE(ScaleTextSizes(0, 100, s));
}

} // namespace
