/*
 * Checks how PathCompactPath shortens a path to a pixel width, in a middle mode that keeps the
 * name and an end mode that cuts the tail. Widths are computed by measuring sample texts with the
 * application font, so the cases do not depend on one font's pixel sizes. A table of cases goes
 * through one parametrised test, which picks its checks by the expected kind of result. Two
 * further tests pin down the width held back in middle mode and sweep a difficult path through a
 * range of widths.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "TestSupport.h"
#include "ui/TLPathCompact.h"

#include <QApplication>
#include <QFontMetrics>

namespace {

// Middle mode holds back the width of these blanks, so a path is returned whole there when the
// width covers the path plus this text. The constant has to match what the function reserves, or
// the computed widths miss the boundary.
const QString Slack = QStringLiteral("     ");
const QString LongPath =
    QStringLiteral("/home/alice/Documents/Projects/2026/Quarterly reports/final drafts/archive/report.pdf");

QFontMetrics Metrics()
{
    // Built from the application font at each call, so a QApplication must exist by then.
    return QFontMetrics(QApplication::font());
}

bool HasEllipsis(const QString &s)
{
    return s.contains(QChar(0x2026)) || s.contains(QStringLiteral("..."));
}

bool HasBrokenSurrogate(const QString &s)
{
    // Reports a high surrogate with no low one after it, such as D83D left over from U+1F600 (D83D
    // DE00). A lone low surrogate is let through on purpose, because the sweep's path holds one,
    // U+DCE9, that stands for a raw byte.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()))
            return true;
    }
    return false;
}

// Each value selects one group of checks in the table test.
enum class TExpect
{
    Whole,        // the path unchanged
    Empty,        // nothing
    StartAndName, // start of the path + ellipsis + "/name"
    NameCutAtEnd, // start of the name + ellipsis, no folder
    PathCutAtEnd, // start of the path + ellipsis
};

struct TCompactCase
{
    // Also becomes part of the test name, so labels must still differ once blanks and punctuation
    // are turned into underscores.
    const char *Label;
    QString Path;
    // Width = advance of this text (plus the slack in middle mode) + Extra.
    QString FitText;
    // With a null FitText this is the whole width, which is how the cases for 0, 1, -20 and 500
    // are written.
    int Extra;
    bool AtEnd;
    TExpect Expect;
    QString Keep; // start kept (StartAndName/PathCutAtEnd) or name (StartAndName/NameCutAtEnd)
    QString Name;
};

class PathCompactTable : public ::testing::TestWithParam<TCompactCase>
{
};

} // namespace

TEST(PathCompact, MetricsAreReal)
{
    // Every width below relies on a real font being measured.
    ASSERT_GT(Metrics().horizontalAdvance(QStringLiteral("report.pdf")), 20);
}

TEST_P(PathCompactTable, Case)
{
    const TCompactCase &c = GetParam();
    const QFontMetrics fm = Metrics();
    // Example: a FitText of "/home/alice/a.txt" with Extra 0 gives exactly the advance of that
    // path, while a null FitText with Extra -20 gives -20.
    int width = c.FitText.isNull() ? c.Extra : fm.horizontalAdvance(c.FitText) + c.Extra;
    // Without this, a middle mode case would be short by the slack and the path
    // "/home/alice/a.txt" would not come back whole.
    if (!c.AtEnd && !c.FitText.isNull())
        width += fm.horizontalAdvance(Slack);
    const QString r = PathCompactPath(fm, c.Path, width, c.AtEnd);
    SCOPED_TRACE(c.Label);
    SCOPED_TRACE(r.toStdString());
    switch (c.Expect) {
    case TExpect::Whole:
        EXPECT_EQ(r, c.Path);
        break;
    case TExpect::Empty:
        EXPECT_TRUE(r.isEmpty());
        break;
    case TExpect::StartAndName:
        EXPECT_TRUE(r.startsWith(c.Keep));
        // For a folder path the name keeps its closing slash: with "photos/" the result has to end
        // in "/photos/".
        EXPECT_TRUE(r.endsWith(QLatin1Char('/') + c.Name));
        EXPECT_TRUE(HasEllipsis(r));
        EXPECT_LT(r.size(), c.Path.size());
        break;
    case TExpect::NameCutAtEnd:
        // Once the name itself does not fit, the folders go completely, so no slash may be left.
        EXPECT_FALSE(r.contains(QLatin1Char('/')));
        // How many letters fit depends on the font, so the first one is all that is required.
        EXPECT_TRUE(r.startsWith(c.Name.left(1)));
        EXPECT_TRUE(HasEllipsis(r));
        break;
    case TExpect::PathCutAtEnd:
        EXPECT_TRUE(r.startsWith(c.Keep));
        EXPECT_TRUE(r.endsWith(QChar(0x2026)) || r.endsWith(QStringLiteral("...")));
        break;
    }
    // An empty result is left out because its advance of 0 would exceed a negative width such as
    // -20.
    if (!r.isEmpty()) {
        EXPECT_LE(fm.horizontalAdvance(r), width);
    }
}

// In the StartAndName cases FitText is the expected result written out, with 0 to 2 pixels added,
// so the width is just enough for it. Making it much larger would let more folders in and weaken
// the case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathCompactTable,
    ::testing::Values(
        TCompactCase{"short path fits",
                     QStringLiteral("/home/alice/a.txt"),
                     QStringLiteral("/home/alice/a.txt"),
                     0,
                     false,
                     TExpect::Whole,
                     {},
                     {}},
        TCompactCase{"short path fits at end mode",
                     QStringLiteral("/home/alice/a.txt"),
                     QStringLiteral("/home/alice/a.txt"),
                     0,
                     true,
                     TExpect::Whole,
                     {},
                     {}},
        TCompactCase{"long path keeps first folders and name", LongPath,
                     QStringLiteral("/home/alice/\u2026/report.pdf"), 2, false, TExpect::StartAndName,
                     QStringLiteral("/home/alice/"), QStringLiteral("report.pdf")},
        TCompactCase{"just room for the name", LongPath, QStringLiteral("\u2026/report.pdf"), 0, false,
                     TExpect::StartAndName, QString(), QStringLiteral("report.pdf")},
        TCompactCase{"folder path keeps its last folder", QStringLiteral("/srv/share/deep/deeper/deepest/photos/"),
                     QStringLiteral("/srv/\u2026/photos/"), 1, false, TExpect::StartAndName, QStringLiteral("/srv/"),
                     QStringLiteral("photos/")},
        TCompactCase{"server address", QStringLiteral("ftp://files.example.org/pub/mirror/releases/2026/image.iso"),
                     QStringLiteral("ftp://files.example.org/\u2026/image.iso"), 1, false, TExpect::StartAndName,
                     QStringLiteral("ftp://files.example.org/"), QStringLiteral("image.iso")},
        TCompactCase{"width smaller than the name",
                     LongPath,
                     QStringLiteral("report"),
                     0,
                     false,
                     TExpect::NameCutAtEnd,
                     {},
                     QStringLiteral("report.pdf")},
        TCompactCase{"name without folders is cut at its end",
                     QStringLiteral("a-very-long-archive-name-without-any-folder.zip"),
                     QStringLiteral("a-very-long"),
                     0,
                     false,
                     TExpect::PathCutAtEnd,
                     QStringLiteral("a-very"),
                     {}},
        TCompactCase{"end mode cuts the path's end",
                     LongPath,
                     QStringLiteral("/home/alice/Docu"),
                     0,
                     true,
                     TExpect::PathCutAtEnd,
                     QStringLiteral("/home/alice/"),
                     {}},
        TCompactCase{"empty path", QString(), QString(), 500, false, TExpect::Empty, {}, {}},
        TCompactCase{"empty path at end mode", QString(), QString(), 500, true, TExpect::Empty, {}, {}},
        TCompactCase{"width 0", LongPath, QString(), 0, false, TExpect::Empty, {}, {}},
        TCompactCase{"negative width", LongPath, QString(), -20, true, TExpect::Empty, {}, {}},
        TCompactCase{"too narrow for an ellipsis", LongPath, QString(), 1, false, TExpect::Empty, {}, {}}),
    [](const ::testing::TestParamInfo<TCompactCase> &info) {
        // Readable, stable test names from the labels.
        std::string name;
        // Test names may hold letters, digits and underscores, so "width 0" becomes "width_0". The
        // cast matters because isalnum is undefined for negative char values.
        for (const char *c = info.param.Label; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST(PathCompact, SlackIsKeptButNotReturned)
{
    // A path that fits only without the slack is shortened; one that fits with
    // it comes back exactly, without trailing blanks.
    const QFontMetrics fm = Metrics();
    const int pathWidth = fm.horizontalAdvance(LongPath);
    EXPECT_NE(PathCompactPath(fm, LongPath, pathWidth, false), LongPath);
    EXPECT_EQ(PathCompactPath(fm, LongPath, pathWidth + fm.horizontalAdvance(Slack), false), LongPath);
    // End mode reserves no slack, so the bare width of the path is enough.
    EXPECT_EQ(PathCompactPath(fm, LongPath, pathWidth, true), LongPath);
}

TEST(PathCompact, EveryWidthFitsAndKeepsTheName)
{
    // Non-UTF-8 bytes (kept as lone U+DC80.. characters) and characters outside
    // the basic plane in the folders must neither break the cut nor be split.
    const QString path = QStringLiteral("/media/usb/Fotos \U0001F600\U0001F601\U0001F602 caf\u00e9/raw ") +
                         QChar(0xDCE9) + QStringLiteral("t\u00e9/\U0001F4F7 holiday.tar.gz");
    const QFontMetrics fm = Metrics();
    // From this width on both modes must return the path unchanged. End mode could do so earlier,
    // by the width of the slack.
    const int full = fm.horizontalAdvance(path) + fm.horizontalAdvance(Slack);
    // The width at which middle mode has room for the ellipsis, the slash and the complete name,
    // slack included. Below it the name may be cut, so the check on the name starts here.
    const int nameOnly =
        fm.horizontalAdvance(QStringLiteral("\u2026/\U0001F4F7 holiday.tar.gz")) + fm.horizontalAdvance(Slack);
    // Going pixel by pixel lets the cut fall at many places, including next to the surrogate pairs
    // and the raw byte. The 5 extra pixels carry the sweep past the point where the path fits
    // whole.
    for (int w = 1; w <= full + 5; ++w) {
        for (const bool atEnd : {false, true}) {
            const QString r = PathCompactPath(fm, path, w, atEnd);
            SCOPED_TRACE(w);
            if (!r.isEmpty()) {
                EXPECT_LE(fm.horizontalAdvance(r), w);
            }
            EXPECT_FALSE(HasBrokenSurrogate(r));
            if (!atEnd && w >= nameOnly) {
                EXPECT_TRUE(r.endsWith(QStringLiteral("/\U0001F4F7 holiday.tar.gz")));
            }
            if (w >= full) {
                EXPECT_EQ(r, path);
            }
        }
    }
}
