// The text compare held against GNU diff and patch: on generated files the
// frame finds as many changed lines as `diff --minimal`, and its report turns
// A into B byte for byte through `patch`.
#include "FrameDiffTxtFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>

using txtfixture::TTxtFrameTest;
using txtfixture::WriteAll;

namespace {

bool HaveTools()
{
    return !QStandardPaths::findExecutable(QStringLiteral("diff")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("patch")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("cmp")).isEmpty();
}

QByteArray RunTool(const QString &cwd, const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(cwd);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput() + p.readAllStandardError();
}

// Lines GNU diff in its minimal mode reports as removed or added.
int GnuChangedLines(const QString &cwd, const QStringList &options)
{
    const QByteArray out = RunTool(cwd, QStringLiteral("diff"),
                                   QStringList{QStringLiteral("--minimal")} + options + QStringList{"A", "B"});
    int n = 0;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith('<') || line.startsWith('>'))
            ++n;
    return n;
}

struct Pair
{
    QStringList a, b;
};

// n lines with 1 % scattered edits (changed, deleted, inserted) and a few
// inserted and deleted blocks; Variant turns some unchanged lines into
// lines that differ only in blanks or in case.
enum Variant
{
    Plain,
    Blanks,
    Letters
};

Pair Generate(int n, quint32 seed, Variant variant)
{
    QRandomGenerator rng(seed);
    Pair p;
    for (int i = 0; i < n; ++i)
        p.a.append(QStringLiteral("line %1 value %2 text").arg(i).arg(rng.bounded(1000)));
    for (int i = 0; i < n; ++i) {
        const QString &line = p.a.at(i);
        const quint32 r = rng.bounded(400);
        if (i % (n / 4) == 100) { // a block of 40 inserted lines
            for (int k = 0; k < 40; ++k)
                p.b.append(QStringLiteral("block %1 %2").arg(i).arg(k));
        }
        if (i % (n / 4) == 500 && i + 30 < n) { // a block of 30 deleted lines
            i += 29;
            continue;
        }
        if (r == 0)
            p.b.append(line + QStringLiteral(" edited"));
        else if (r == 1)
            continue;
        else if (r == 2) {
            p.b.append(QStringLiteral("inserted %1").arg(rng.bounded(100000)));
            p.b.append(line);
        } else if (r == 3)
            p.b.append(QStringLiteral("replaced %1").arg(i));
        else if (variant == Blanks && r < 40)
            p.b.append(QString(line).replace(QLatin1Char(' '), QStringLiteral(" \t ")) + QStringLiteral("  "));
        else if (variant == Letters && r < 40)
            p.b.append(line.toUpper());
        else
            p.b.append(line);
    }
    return p;
}

QByteArray Join(const QStringList &lines, const QByteArray &end, bool finalEnd)
{
    QByteArray out;
    for (int i = 0; i < lines.size(); ++i) {
        out += lines.at(i).toUtf8();
        if (i + 1 < lines.size() || finalEnd)
            out += end;
    }
    return out;
}

} // namespace

class TTxtFrameGnuTest : public TTxtFrameTest
{
protected:
    // Compares the pair on disk; the frame's changed lines against GNU diff.
    void CompareAgainstDiff(const QStringList &diffOptions)
    {
        frame->DoCompare();
        ASSERT_TRUE(frame->Compared());
        EXPECT_EQ(ChangedLines(), GnuChangedLines(dir.path(), diffOptions)) << diffOptions.join(' ').toStdString();
    }

    // The frame's report applied to A gives B exactly.
    void ExpectPatchGivesB()
    {
        QString error;
        ASSERT_TRUE(frame->SaveDiffReport(dir.filePath("report"), &error)) << error.toStdString();
        int code = -1;
        const QByteArray out = RunTool(dir.path(), QStringLiteral("patch"), {"-s", "-o", "out", "A", "report"}, &code);
        ASSERT_EQ(code, 0) << out.toStdString();
        const QByteArray cmp = RunTool(dir.path(), QStringLiteral("cmp"), {"out", "B"}, &code);
        EXPECT_EQ(code, 0) << cmp.toStdString();
    }

    void WritePair(const Pair &p, const QByteArray &end = "\n", bool finalEndA = true, bool finalEndB = true)
    {
        WriteAll(dir.filePath("A"), Join(p.a, end, finalEndA));
        WriteAll(dir.filePath("B"), Join(p.b, end, finalEndB));
        frame->OpenFile1(dir.filePath("A"));
        frame->OpenFile2(dir.filePath("B"));
    }
};

TEST_F(TTxtFrameGnuTest, BigFilesMatchDiffMinimalAndPatchBack)
{
    if (!HaveTools())
        GTEST_SKIP() << "GNU diff, patch or cmp missing";
    WritePair(Generate(200000, 11, Plain));
    CompareAgainstDiff({});
    EXPECT_GT(ChangedLines(), 2000);
    ExpectPatchGivesB();
}

TEST_F(TTxtFrameGnuTest, IgnoreOptionsMatchDiffOptions)
{
    if (!HaveTools())
        GTEST_SKIP() << "GNU diff, patch or cmp missing";
    WritePair(Generate(20000, 12, Blanks));
    CompareAgainstDiff({});
    const int plain = ChangedLines();
    frame->SetIgnoreWhiteSpace(true);
    CompareAgainstDiff({"-w"});
    EXPECT_LT(ChangedLines(), plain);

    WritePair(Generate(20000, 13, Letters));
    frame->SetIgnoreWhiteSpace(false);
    CompareAgainstDiff({});
    frame->SetIgnoreCase(true);
    CompareAgainstDiff({"-i"});
    frame->SetIgnoreWhiteSpace(true);
    CompareAgainstDiff({"-i", "-w"});
}

TEST_F(TTxtFrameGnuTest, ReportPatchesCrLfAndMissingFinalLineEnds)
{
    if (!HaveTools())
        GTEST_SKIP() << "GNU diff, patch or cmp missing";
    struct Case
    {
        QByteArray end;
        bool finalA, finalB;
    } cases[] = {
        {"\n", false, true}, {"\n", true, false}, {"\n", false, false}, {"\r\n", true, true}, {"\r\n", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.end.toHex().constData() << " " << c.finalA << c.finalB);
        Pair p = Generate(2000, 14, Plain);
        // The last lines differ, so the missing line end is inside a hunk.
        p.b.last() += QStringLiteral(" tail");
        WritePair(p, c.end, c.finalA, c.finalB);
        CompareAgainstDiff({"--strip-trailing-cr"});
        ExpectPatchGivesB();
    }
}
