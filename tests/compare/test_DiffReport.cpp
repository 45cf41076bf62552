// The unified-diff report: exact text for small pairs, the header times in
// real time zones, and GNU patch turning A into B with the report.
#include "../support/FileSizeLimit.h"
#include "../support/TestSupport.h"
#include "compare/Diff.h"
#include "compare/DiffReport.h"
#include "compare/HashUnit.h"
#include "platform/core/TLSysError.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <ctime>

namespace {

// An unopenable file gives the marker text, not empty bytes, so a missing output cannot pass for a
// correct empty one when a test compares against "".
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The ASSERT macros return from the function they stand in, which is why this one returns void. A
// failure here marks the test as failed but ends only this helper; the calling test goes on.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

// Splits a file's bytes the way the text compare holds them.
TDiffReportSide SideOf(const QString &path, const QByteArray &data)
{
    TDiffReportSide side;
    side.Path = path;
    // One CRLF anywhere makes the whole side CRLF, so "a\r\nb" counts as CRLF although its last
    // line has no end.
    side.LineEnd = data.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    QString text = QString::fromUtf8(data);
    // The final LF is taken off before the split, which would otherwise add an empty last line:
    // "a\nb\n" becomes "a\nb" and splits into two lines. Empty data counts as ended.
    side.EndsWithNewline = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    if (side.EndsWithNewline && !text.isEmpty())
        text.chop(1);
    // The test is on data, not on the shortened text: splitting an empty string yields one empty
    // line, which is right for a file holding just "\n" but wrong for an empty file, whose Lines
    // must stay empty.
    if (!data.isEmpty()) {
        side.Lines = text.split(QLatin1Char('\n'));
        // After the split at LF a CRLF line still ends in CR. Dropping it keeps line ends out of
        // the comparison; LineEnd carries them on to the report.
        for (QString &l : side.Lines)
            if (l.endsWith(QLatin1Char('\r')))
                l.chop(1);
    }
    return side;
}

// Runs the diff on one hash per line and copies its records out, since the TDiff that holds them
// ends with this function.
std::vector<TCompareRec> Compare(const TDiffReportSide &a, const TDiffReportSide &b)
{
    QList<quint32> k1, k2;
    for (const QString &l : a.Lines)
        k1.append(HashLine(l, false, false));
    for (const QString &l : b.Lines)
        k2.append(HashLine(l, false, false));
    TDiff diff;
    EXPECT_TRUE(diff.Execute(k1, k2, algNP));
    // Equal hashes do not prove equal lines, so matches are checked against the text itself; i
    // indexes A's lines and j B's.
    diff.VerifyMatches([&](int i, int j) { return a.Lines.at(i) == b.Lines.at(j); });
    std::vector<TCompareRec> recs;
    for (int i = 0; i < diff.Count(); ++i)
        recs.push_back(diff.Compares(i));
    return recs;
}

// The report of A against B, written to dir/report.
QByteArray MakeReport(const QTemporaryDir &dir, const QByteArray &a, const QByteArray &b)
{
    // The files must be called A and B inside dir, because PatchOutput and the diff run name them
    // relative to that directory. The paths put into the report are the full ones.
    const QString pa = dir.filePath(QStringLiteral("A")), pb = dir.filePath(QStringLiteral("B"));
    WriteAll(pa, a);
    WriteAll(pb, b);
    const TDiffReportSide sa = SideOf(pa, a), sb = SideOf(pb, b);
    const QByteArray report = BuildDiffReport(sa, sb, Compare(sa, sb));
    // Patch reads this written copy, while the returned bytes serve the exact text checks.
    EXPECT_TRUE(WriteDiffReport(dir.filePath(QStringLiteral("report")), report));
    return report;
}

// Cuts off the two header lines, which hold paths and times that change from run to run, so that
// the hunks can be compared with fixed text.
QByteArray Body(const QByteArray &report)
{
    // The two header lines end in LF whatever the files use.
    const qsizetype first = report.indexOf('\n');
    const qsizetype second = report.indexOf('\n', first + 1);
    return report.mid(second + 1);
}

// `patch -o out A report`; the output, or a note of the failure.
QByteArray PatchOutput(const QTemporaryDir &dir)
{
    // The random test uses one directory for all its cases. Without the removal, the output of an
    // earlier case could be read as the result of this one.
    QFile::remove(dir.filePath(QStringLiteral("out")));
    QProcess p;
    p.setWorkingDirectory(dir.path());
    // Naming A on the command line makes patch work on that file whatever the header says, and -o
    // leaves A itself unchanged.
    p.start(QStringLiteral("patch"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("out"),
                                      QStringLiteral("A"), QStringLiteral("report")});
    // Patch exits with a nonzero code when a hunk does not apply. The failure then comes back as
    // text with patch's own messages, so the caller's comparison prints them.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "<patch failed: " + p.readAllStandardOutput() + p.readAllStandardError() + ">";
    return ReadAll(dir.filePath(QStringLiteral("out")));
}

bool HavePatch()
{
    return !QStandardPaths::findExecutable(QStringLiteral("patch")).isEmpty();
}

// One pair of files and the hunks expected for it, without headers. An empty body means no hunks
// at all and also keeps patch from being run.
struct ReportCase
{
    const char *name;
    QByteArray a;
    QByteArray b;
    QByteArray body;
};

// In the unified format this line belongs to the line right above it and says that line has no
// line end. It ends in LF itself, also in a CRLF report.
const char *const NoNl = "\\ No newline at end of file\n";

} // namespace

TEST(DiffReport, SmallPairsGiveExactHunksThatPatchApplies)
{
    // As a QByteArray it lets the table join literals with +, which C++ does not allow between two
    // plain literals.
    const QByteArray nonl(NoNl);
    const ReportCase cases[] = {
        {"example", "a\nb\nc\n", "a\nx\nc\nd\n", "@@ -2,1 +2,1 @@\n-b\n+x\n@@ -3,0 +4,1 @@\n+d\n"},
        {"identical", "a\nb\n", "a\nb\n", ""},
        {"both empty", "", "", ""},
        {"empty A", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {"empty B", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        {"insert at top", "b\nc\n", "a\nb\nc\n", "@@ -0,0 +1,1 @@\n+a\n"},
        {"three modified", "p\na\nb\nc\nq\n", "p\nx\ny\nz\nq\n", "@@ -2,3 +2,3 @@\n-a\n+x\n-b\n+y\n-c\n+z\n"},
        {"two modified then deleted", "p\nq\nr\ns\nt\n", "p\nX\nY\nt\n",
         "@@ -2,2 +2,2 @@\n-q\n+X\n-r\n+Y\n@@ -4,1 +3,0 @@\n-s\n"},
        {"adds after an earlier delete", "a\nb\nc\nd\n", "a\nc\nd\ne\n", "@@ -2,1 +1,0 @@\n-b\n@@ -4,0 +4,1 @@\n+e\n"},
        {"A unended, one modified", "a\nb", "a\nc\n", "@@ -2,1 +2,1 @@\n-b\n" + nonl + "+c\n"},
        {"B unended, same text", "a\nb\n", "a\nb", "@@ -2,1 +2,1 @@\n-b\n+b\n" + nonl},
        {"both unended, same", "a\nb", "a\nb", ""},
        {"both unended, different", "a", "b", "@@ -1,1 +1,1 @@\n-a\n" + nonl + "+b\n" + nonl},
        {"A unended, lines added after it", "a", "a\nb\n", "@@ -1,1 +1,2 @@\n-a\n" + nonl + "+a\n+b\n"},
        {"B unended, A's last line deleted", "a\nb\n", "a", "@@ -1,2 +1,1 @@\n-a\n-b\n+a\n" + nonl},
        {"CRLF both", "a\r\nb\r\nc\r\n", "a\r\nx\r\nc\r\n", "@@ -2,1 +2,1 @@\n-b\r\n+x\r\n"},
        // Line ends are not compared, so only changed lines get B's ends.
        {"LF to CRLF", "a\nb\n", "a\r\nx\r\n", "@@ -2,1 +2,1 @@\n-b\n+x\r\n"},
        {"B unended, A's last lines deleted", "a\nb\nc\n", "a", "@@ -1,3 +1,1 @@\n-a\n-b\n-c\n+a\n" + nonl},
        {"A unended, B's lines added after a change", "a\nb", "a\nc\nd\ne\n",
         "@@ -2,1 +2,3 @@\n-b\n" + nonl + "+c\n+d\n+e\n"},
        {"CRLF unended", "a\r\nb", "a\r\nc\r\n", "@@ -2,1 +2,1 @@\n-b\n" + nonl + "+c\r\n"},
        {"UTF-8", "\xc3\xa4\n", "\xc3\xb6\n", "@@ -1,1 +1,1 @@\n-\xc3\xa4\n+\xc3\xb6\n"},
    };
    // Looked up once for the table. Without patch the exact texts are still checked and just the
    // round trip is left out.
    const bool patchOk = HavePatch();
    for (const ReportCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray report = MakeReport(dir, c.a, c.b);
        EXPECT_EQ(Body(report), c.body);
        EXPECT_TRUE(report.startsWith("--- " + dir.filePath(QStringLiteral("A")).toUtf8() + ' '));
        // Unchanged lines keep A's line ends when patched. In "LF to CRLF" the line a would stay
        // "a\n" where B has "a\r\n", so the output can equal B only if both sides use the same
        // ends.
        const bool sameEnds = c.a.contains("\r\n") == c.b.contains("\r\n");
        if (patchOk && !c.body.isEmpty() && sameEnds) {
            EXPECT_EQ(PatchOutput(dir), c.b);
        }
    }
}

TEST(DiffReport, HeaderShowsLocalTimeWithItsRealOffset)
{
    // The same instant is shown with the offset valid on its own date: 12:00:00.120Z in New York
    // is 07:00 at -0500 in January, while 12:00:09.005Z in July is 08:00 at -0400.
    struct ZoneCase
    {
        const char *zone;
        const char *utc; // the file's modification time
        const char *shown;
    } cases[] = {
        {"Asia/Kolkata", "2024-01-15T12:00:00.120Z", "2024-01-15 17:30:00.120 +0530"},
        {"America/New_York", "2024-01-15T12:00:00.120Z", "2024-01-15 07:00:00.120 -0500"},
        {"America/New_York", "2024-07-15T12:00:09.005Z", "2024-07-15 08:00:09.005 -0400"},
        {"UTC", "2024-07-15T00:00:00.000Z", "2024-07-15 00:00:00.000 +0000"},
    };
    for (const ZoneCase &c : cases) {
        SCOPED_TRACE(c.zone);
        // Must be in place before the report is built, and lives until the end of this round so
        // that the next zone starts afresh.
        testsupport::TScopedTimeZone zone(c.zone);
        QTemporaryDir dir;
        const QString pa = dir.filePath(QStringLiteral("A")), pb = dir.filePath(QStringLiteral("B"));
        WriteAll(pa, "a\n");
        WriteAll(pb, "b\n");
        QFile f(pa);
        // Qt sets file times only on an open file, and ReadWrite opens it without emptying it.
        // This has to come after WriteAll, since writing would move the modification time again.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODateWithMs),
                                  QFileDevice::FileModificationTime));
        f.close();
        const TDiffReportSide sa = SideOf(pa, "a\n"), sb = SideOf(pb, "b\n");
        const QByteArray report = BuildDiffReport(sa, sb, Compare(sa, sb));
        EXPECT_TRUE(report.startsWith("--- " + pa.toUtf8() + ' ' + c.shown + '\n')) << report.constData();
        // B keeps the time at which it was just written, so only its path can be checked.
        EXPECT_TRUE(report.contains("\n+++ " + pb.toUtf8() + ' ')) << report.constData();
    }
}

TEST(DiffReport, MissingFileAndNoRecordsGiveHeadersOnly)
{
    QTemporaryDir dir;
    TDiffReportSide a, b;
    a.Path = dir.filePath(QStringLiteral("gone"));
    a.Lines = {QStringLiteral("x")};
    a.EndsWithNewline = false;
    b.Path = dir.filePath(QStringLiteral("gone too"));
    // A holds a line and B none, yet with an empty record list no hunk may follow: the records
    // decide, not the lines. Files that do not exist are given the epoch at +0000, whatever zone
    // the machine is in.
    const QByteArray report = BuildDiffReport(a, b, {});
    EXPECT_EQ(report, "--- " + a.Path.toUtf8() + " 1970-01-01 00:00:00.000 +0000\n+++ " + b.Path.toUtf8() +
                          " 1970-01-01 00:00:00.000 +0000\n");
}

TEST(DiffReport, RandomLineEditsRoundTripThroughPatch)
{
    if (!HavePatch())
        GTEST_SKIP() << "GNU patch is not installed";
    // The fixed seed repeats the same sequence in each run, so a failing case number can be
    // reproduced.
    QRandomGenerator rng(20261215);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // So few different lines make repeats likely, which gives the diff several possible matches.
    // The empty line and the one with a space are included on purpose as edge cases.
    const char *alphabet[] = {"a", "b", "c", "d", "", "e f"};
    for (int n = 0; n < 300; ++n) {
        QList<QByteArray> la;
        // The upper bound is exclusive: 0 to 11 lines here, and 0 to 4 edits below.
        const int len = rng.bounded(0, 12);
        for (int i = 0; i < len; ++i)
            la.append(alphabet[rng.bounded(6)]);
        QList<QByteArray> lb = la;
        const int edits = rng.bounded(0, 5);
        for (int e = 0; e < edits; ++e) {
            const int op = rng.bounded(3);
            // Ranges from 0 to the size itself, one past the last line, which is a valid place to
            // insert. Removing and replacing need an existing line, so they clamp it to size - 1.
            const int at = rng.bounded(int(lb.size()) + 1);
            // An emptied list takes an insert whatever op says, because there is nothing to remove
            // or replace.
            if (op == 0 || lb.isEmpty())
                lb.insert(at, alphabet[rng.bounded(6)]);
            else if (op == 1)
                lb.removeAt(qMin(at, int(lb.size()) - 1));
            else
                lb[qMin(at, int(lb.size()) - 1)] = alphabet[rng.bounded(6)];
        }
        // Inner lines get their end in any case, the last one only with endNl. An empty list gives
        // empty bytes either way.
        auto join = [&](const QList<QByteArray> &lines, bool crlf, bool endNl) {
            QByteArray out;
            for (int i = 0; i < lines.size(); ++i) {
                out += lines[i];
                if (i + 1 < lines.size() || endNl)
                    out += crlf ? "\r\n" : "\n";
            }
            return out;
        };
        // Both sides share one kind of line end, about one case in four being CRLF; with mixed
        // ends patch could not reproduce B. Whether the last line is ended is drawn separately for
        // each side.
        const bool crlf = rng.bounded(4) == 0;
        const QByteArray a = join(la, crlf, rng.bounded(4) != 0);
        const QByteArray b = join(lb, crlf, rng.bounded(4) != 0);
        // A file of one empty line without an end is an empty file.
        if (a.isEmpty() && !la.isEmpty())
            continue;
        // Percent encoding makes CR, LF and spaces visible in the trace of a failing case.
        SCOPED_TRACE(QByteArray("case " + QByteArray::number(n) + "\nA=" + a.toPercentEncoding() +
                                "\nB=" + b.toPercentEncoding())
                         .constData());
        const QByteArray report = MakeReport(dir, a, b);
        // Equal bytes must give no hunks, which leaves patch nothing to apply.
        if (a == b) {
            EXPECT_EQ(Body(report), QByteArray());
            continue;
        }
        ASSERT_EQ(PatchOutput(dir), b) << report.constData();
    }
}

TEST(DiffReport, HunkHeadersMatchDiffZeroContext)
{
    if (QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty())
        GTEST_SKIP() << "GNU diff is not installed";
    // Pairs whose changes are runs of one kind apart from each other, the
    // form in which both tools cut the same hunks.
    const QByteArray pairs[][2] = {
        {"a\nb\nc\nd\ne\n", "a\nc\nd\nX\ne\nf\n"},
        {"a\nb\nc\n", "x\ny\na\nb\nc\n"},
        {"a\nb\nc\nd\n", "a\nd\n"},
        {"a\nb\nc\nd\ne\nf\n", "a\nB\nC\nd\ne\nF\n"},
    };
    // The counts are optional because GNU diff leaves out a count of 1, while the report writes
    // it.
    static const QRegularExpression header(QStringLiteral("^@@ -(\\d+)(,\\d+)? \\+(\\d+)(,\\d+)? @@$"),
                                           QRegularExpression::MultilineOption);
    // Brings both spellings to one form by filling in a missing count: diff's "-2 +1,0" and the
    // report's "-2,1 +1,0" both become "-2,1 +1,0".
    auto headers = [](const QByteArray &text) {
        QStringList out;
        auto it = header.globalMatch(QString::fromUtf8(text));
        while (it.hasNext()) {
            const auto m = it.next();
            out << QStringLiteral("-%1%2 +%3%4")
                       .arg(m.captured(1), m.captured(2).isEmpty() ? QStringLiteral(",1") : m.captured(2),
                            m.captured(3), m.captured(4).isEmpty() ? QStringLiteral(",1") : m.captured(4));
        }
        return out;
    };
    for (const auto &pair : pairs) {
        SCOPED_TRACE(pair[1].constData());
        QTemporaryDir dir;
        const QByteArray report = MakeReport(dir, pair[0], pair[1]);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QStringLiteral("diff"), {QStringLiteral("-U0"), QStringLiteral("A"), QStringLiteral("B")});
        // Only completion is checked, not the exit code, as diff exits with 1 when the files
        // differ.
        ASSERT_TRUE(p.waitForFinished(30000));
        const QStringList expected = headers(p.readAllStandardOutput());
        // Without this, a diff run that printed nothing would match a report without hunks.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(headers(report), expected);
    }
}

TEST(DiffReport, WriterReplacesTheTargetAndReportsFailure)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.diff"));
    // The old text is longer than the new one, so overwriting it without shortening the file would
    // leave a tail behind.
    WriteAll(target, "old contents that are longer\n");
    QString error;
    EXPECT_TRUE(WriteDiffReport(target, "new\n", &error));
    EXPECT_EQ(ReadAll(target), QByteArray("new\n"));
    // Nothing but the report may remain in the folder, such as a temporary file used for the
    // replacement.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.diff")});

    EXPECT_FALSE(WriteDiffReport(dir.filePath(QStringLiteral("no such folder/report.diff")), "x\n", &error));
    EXPECT_FALSE(error.isEmpty());
}

// A report the process may not write whole (no file past 4 KiB) fails with
// the system's reason and the report it was to replace keeps its bytes: one
// larger than the write buffers, and one a buffer would hold to the end,
// where the failure only shows when it is flushed.
TEST(DiffReport, AReportThatCannotBeWrittenWholeLeavesTheOldOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("report.diff"));
    WriteAll(target, "old report\n");
    for (const qsizetype size : {qsizetype(200000), qsizetype(10000)}) {
        SCOPED_TRACE(size);
        QString error;
        {
            // The inner block ends the limit before the checks below, so it applies to this one
            // write.
            testsupport::TFileSizeLimit limit(4096);
            EXPECT_FALSE(WriteDiffReport(target, QByteArray(size, '+'), &error));
        }
        // EFBIG is the error the system gives for a write past the file size limit.
        EXPECT_EQ(error, SysErrorText(EFBIG));
        EXPECT_EQ(ReadAll(target), QByteArray("old report\n"));
        // Hidden files are listed too, so a leftover temporary with a leading dot would also be
        // noticed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("report.diff")});
    }
}

TEST(DiffReport, NamesWithLineBreaksAreQuotedNotWrittenAsLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteAll(dir.filePath(QStringLiteral("A")), "a\n");
    // SideOf does not open the path, so any name will do. Written raw, the line breaks in this one
    // would end the header and start what looks like a hunk. As no such file exists, the header
    // shows the epoch.
    TDiffReportSide a = SideOf(QStringLiteral("/x/a\n@@ -1,1 +1,1 @@\n-a\n+evil"), "a\n");
    TDiffReportSide b = SideOf(QStringLiteral("/x/tab\there \"q\" back\\slash"), "b\n");
    const QByteArray report = BuildDiffReport(a, b, Compare(a, b));
    EXPECT_EQ(report, "--- \"/x/a\\n@@ -1,1 +1,1 @@\\n-a\\n+evil\" 1970-01-01 00:00:00.000 +0000\n"
                      "+++ \"/x/tab\\there \\\"q\\\" back\\\\slash\" 1970-01-01 00:00:00.000 +0000\n"
                      "@@ -1,1 +1,1 @@\n-a\n+b\n");
    // Patch is given A by name, so the quoted header names need not exist for the hunk to apply.
    if (HavePatch()) {
        ASSERT_TRUE(WriteDiffReport(dir.filePath(QStringLiteral("report")), report));
        EXPECT_EQ(PatchOutput(dir), QByteArray("b\n"));
    }
}
