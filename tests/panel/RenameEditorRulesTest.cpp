// The rename editor's selection cycle and its placement over the item label.
#include "panel/TLRenameEditorRules.h"

#include "ui/TLSkins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The DPI is global state shared by all tests, so the destructor resets it even when a failed
// ASSERT leaves the test early. It sets 0 and not the previous value, so leaving an inner scope
// does not bring back the outer one.
struct TScopedDpi
{
    explicit TScopedDpi(int dpi) { SetPxlDPIScreenDpi(dpi); }
    ~TScopedDpi() { SetPxlDPIScreenDpi(0); }
};

// The text the selection covers, or "|n" for a bare caret at n.
QString Shown(const QString &text, TEditSelection s)
{
    // An empty selection would come out as an empty string wherever the caret stood. Writing the
    // position keeps "|6" and "|8" distinguishable.
    if (s.Length == 0)
        return QStringLiteral("|%1").arg(s.Start);
    return text.mid(s.Start, s.Length);
}

struct TCycleCase
{
    QString Text;
    bool Folder;
    std::vector<QString> Expected; // on opening, then after each F2
};

// The cycle runs from the name without extension to the extension, the whole text and back.
// "README" has an empty extension, so that step is a bare caret at 6. A folder, or a text with
// nothing before its last dot, has only the whole text to offer.
TEST(RenameEditorRulesTest, OpeningAndEachF2SelectTheNextPart)
{
    const std::vector<TCycleCase> cases = {
        {"report.final.txt", false, {"report.final", "txt", "report.final.txt", "report.final"}},
        {"My.Folder", true, {"My.Folder", "My.Folder", "My.Folder"}},
        {"README", false, {"README", "|6", "README", "README"}},
        {".profile", false, {".profile", ".profile", ".profile"}},
        {"", false, {"|0", "|0"}},
        {"archive.", false, {"archive", "|8", "archive."}},
        // Positions count UTF-16 units as the edit box does.
        {QString::fromUtf8("\xF0\x9F\x93\x81.md"),
         false,
         {QString::fromUtf8("\xF0\x9F\x93\x81"), "md", QString::fromUtf8("\xF0\x9F\x93\x81.md")}},
    };
    for (const TCycleCase &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        // OpenEditSelection has to overwrite this value; AdvanceEditSelection then reads and
        // updates it, so the same variable must be passed through the whole cycle.
        TEditSelectPart part = espExtension; // whatever the last rename left
        std::vector<QString> got{Shown(c.Text, OpenEditSelection(c.Text, c.Folder, part))};
        // The length of Expected sets the number of F2 presses: four entries mean one opening and
        // three advances.
        while (got.size() < c.Expected.size())
            got.push_back(Shown(c.Text, AdvanceEditSelection(c.Text, c.Folder, part)));
        EXPECT_EQ(got, c.Expected);
        if (c.Folder || RemoveFileExtension(c.Text).isEmpty()) {
            EXPECT_EQ(part, espAll);
        }
    }
}

// The empty result for ".profile" is what makes the selection cycle treat it like a folder. A
// slash has no special meaning: "dir.d/file" is cut at its dot too.
TEST(RenameEditorRulesTest, ExtensionRemovalTakesTheTextBeforeTheLastDot)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"report.final.txt", "report.final"},
        {"README", "README"},
        {".profile", ""},
        {"", ""},
        {"a.", "a"},
        {"..", "."},
        {"dir.d/file", "dir"},
    };
    for (const auto &[text, radical] : cases)
        EXPECT_EQ(RemoveFileExtension(text), radical) << text.toStdString();
}

struct TRectCase
{
    std::string Name;
    TLVViewMode Mode;
    QRect Label;
    int ClientWidth;
    QRect Expected;
};

// At 96 DPI the minimum width is 180. A label at 200 with width 60 has its centre at 230, and 230
// - 90 gives 140. At 760 this gives 700, whose right edge of 880 exceeds 800, so the left becomes
// 620. The width is limited to the client first, which lets the shift always find room.
TEST(RenameEditorRulesTest, EditorRectangleIsWidenedClampedAndShifted)
{
    TScopedDpi dpi(96);
    const std::vector<TRectCase> cases = {
        {"icon label widened around its centre", vmIcon, {200, 50, 60, 20}, 800, {140, 50, 180, 20}},
        {"odd width centre rounds toward zero", vmThumbs, {200, 50, 61, 20}, 800, {140, 50, 180, 20}},
        {"wide icon label kept", vmIcon, {100, 5, 200, 20}, 800, {100, 5, 200, 20}},
        {"report label not widened", vmReport, {20, 5, 60, 17}, 800, {20, 5, 60, 17}},
        {"near the right edge pushed left", vmIcon, {760, 50, 60, 20}, 800, {620, 50, 180, 20}},
        {"near the left edge pushed right", vmThumbs, {10, 50, 60, 20}, 800, {0, 50, 180, 20}},
        {"wider than client narrowed", vmReport, {30, 5, 900, 17}, 800, {0, 5, 800, 17}},
        {"icon in a narrow list fills it", vmIcon, {20, 5, 60, 20}, 120, {0, 5, 120, 20}},
        {"negative left moved to 0", vmList, {-40, 5, 100, 17}, 800, {0, 5, 100, 17}},
    };
    for (const TRectCase &c : cases)
        EXPECT_EQ(EditorRectForLabel(c.Label, c.Mode, c.ClientWidth), c.Expected) << c.Name;

    // The minimum width scales with the screen.
    TScopedDpi dpi2(192);
    EXPECT_EQ(EditorRectForLabel({400, 0, 60, 20}, vmIcon, 2000).width(), 360);
    // Of the 36 pixels taken off, only one part follows the DPI: 32 here is 16 at 96 DPI, while
    // the 4 stays the same.
    EXPECT_EQ(EditorWidthForColumn0(250, 2), 250 - 4 - 32);
}

TEST(RenameEditorRulesTest, ColumnResizeWidthAndAlignment)
{
    TScopedDpi dpi(96);
    EXPECT_EQ(EditorWidthForColumn0(250, 2), 230);
    // The centred modes are the ones whose editor is widened around the label's centre, so the
    // text stays where the label showed it.
    EXPECT_TRUE(EditorTextCentred(vmIcon));
    EXPECT_TRUE(EditorTextCentred(vmThumbs));
    EXPECT_FALSE(EditorTextCentred(vmReport));
    EXPECT_FALSE(EditorTextCentred(vmReportLarge));
    EXPECT_FALSE(EditorTextCentred(vmList));
}

} // namespace
