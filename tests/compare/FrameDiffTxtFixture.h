// A text compare frame on real files in a temporary folder, its message
// boxes answered by the scripted double.
#pragma once

#include "MessageApiDouble.h"
#include "compare/text/FrameDiffTxt.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QTemporaryDir>

#include <memory>

namespace txtfixture {

// A failed ASSERT leaves only this function, so the calling test carries on. The file is closed
// when f goes out of scope, before the frame opens it.
inline void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(data), data.size());
}

// The ending follows the last line too: {"a", "b"} gives "a\nb\n", and an empty list gives an
// empty file. Pass another ending to test other line formats.
inline QByteArray Lines(const QStringList &lines, const char *end = "\n")
{
    QByteArray out;
    for (const QString &l : lines)
        out += l.toUtf8() + end;
    return out;
}

class TTxtFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The answer is set before the frame is made, so it is already in place for a message
        // raised during construction.
        dlg.SetFallbackAnswer(mrOk);
        frame = std::make_unique<TFrameDiffTxt>();
        frame->resize(900, 500);
        frame->show();
    }

    QString Path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    // Writes A and B and loads them into the frame, without comparing.
    void Load(const QByteArray &a, const QByteArray &b)
    {
        WriteAll(Path("A.txt"), a);
        WriteAll(Path("B.txt"), b);
        frame->OpenFile1(Path("A.txt"));
        frame->OpenFile2(Path("B.txt"));
    }

    // The lines are joined with "\n"; for other endings or raw bytes, call Load and then
    // DoCompare.
    void LoadAndCompare(const QStringList &a, const QStringList &b)
    {
        Load(Lines(a), Lines(b));
        frame->DoCompare();
    }

    // Finds the list by its object name. EXPECT is used because ASSERT can't be used in a function
    // that returns a value.
    QListView *View(const char *name) const
    {
        auto *v = frame->findChild<QListView *>(QLatin1String(name));
        EXPECT_NE(v, nullptr) << name;
        return v;
    }

    // A missing label fails the test but still yields an empty string, so the remaining checks can
    // run.
    QString Label(const char *name) const
    {
        auto *l = frame->findChild<QLabel *>(QLatin1String(name));
        EXPECT_NE(l, nullptr) << name;
        return l ? l->text() : QString();
    }

    int Rows(const char *name) const { return View(name)->model()->rowCount(); }

    QStringList RowTexts(const char *name) const
    {
        QStringList out;
        QAbstractItemModel *m = View(name)->model();
        for (int i = 0; i < m->rowCount(); ++i)
            out.append(m->index(i, 0).data().toString());
        return out;
    }

    // Gives -1 when the view has no current index.
    int FocusedRow(const char *name) const { return View(name)->currentIndex().row(); }

    // The messages shown so far, in order.
    QStringList Messages() const
    {
        QStringList out;
        for (const testsupport::TMessageApiCall &c : dlg.Calls())
            out.append(c.Text);
        return out;
    }

    // Changed lines as GNU diff counts them.
    int ChangedLines() const
    {
        // A modified line counts twice, once as removed and once as added: 1 add, 2 deletes and 3
        // modifies give 9.
        const TDiffStats s = frame->GetDiff().DiffStats();
        return s.adds + s.deletes + 2 * s.modifies;
    }

    // Members are destroyed in reverse order, so the frame goes first, while the message double
    // and the folder still exist.
    QTemporaryDir dir;
    testsupport::TMessageApiDouble dlg;
    std::unique_ptr<TFrameDiffTxt> frame;
};

} // namespace txtfixture
