#include "foundation/libShellExecute.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Waits for a file the started program writes last (renamed into place).
// The limit only guards against a hang.
QByteArray WaitForFile(const QString &path)
{
    QDeadlineTimer guard(30000);
    while (!NativeFileExists(path) && !guard.hasExpired())
        QThread::msleep(20);
    return NativeFileExists(path) ? ReadFile(path) : QByteArray();
}

QList<QByteArray> SplitNul(const QByteArray &data)
{
    QList<QByteArray> parts = data.split('\0');
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Writes a script that records its working folder and arguments, one per
// NUL-terminated record, into <out>.
bool WriteRecorder(const QString &script, const QString &out)
{
    const QByteArray body = "#!/bin/sh\n"
                            "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                            + out.toUtf8() + ".tmp' && mv '" + out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n";
    return WriteFile(script, body) && ::chmod(ToNativePath(script).constData(), 0755) == 0;
}

class ShellExecuteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FRoot = FTmp.path();
        FXdg = std::make_unique<TScopedXdgHome>(FRoot + QStringLiteral("/xdg"));
        FOut = FRoot + QStringLiteral("/args.out");
        FScript = FRoot + QStringLiteral("/recorder.sh");
        ASSERT_TRUE(WriteRecorder(FScript, FOut));
        const QString apps = FRoot + QStringLiteral("/xdg/home/.local/share/applications");
        ASSERT_TRUE(QDir().mkpath(apps));
        ASSERT_TRUE(WriteFile(apps + QStringLiteral("/recorder.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + FScript.toUtf8()
                                  + " %f\nMimeType=text/plain;\n"));
        ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/xdg/home/.config/mimeapps.list"),
                              "[Default Applications]\ntext/plain=recorder.desktop\n"));
        SetShowErrMessageHook([this](QWidget *, const QString &title, const QString &text) {
            FShown << title + QStringLiteral("|") + text;
        });
    }
    void TearDown() override { SetShowErrMessageHook({}); }

    QTemporaryDir FTmp;
    QString FRoot, FOut, FScript;
    std::unique_ptr<TScopedXdgHome> FXdg;
    QStringList FShown;
};

TEST_F(ShellExecuteTest, DocumentNameReachesItsApplicationAsOneArgument)
{
    const QString docs = FRoot + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString name = QStringLiteral("a \"b\" $(touch pwned) ;c.txt");
    ASSERT_TRUE(WriteFile(docs + u'/' + name, "x"));

    EXPECT_EQ(ExecuteFile(nullptr, docs + u'/' + name, QString(), SW_SHOWNORMAL), SE_START_OK);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[0], docs.toUtf8()) << "working folder = the document's folder";
    EXPECT_EQ(rec[1], (docs + u'/' + name).toUtf8());
    EXPECT_FALSE(NativePathExists(docs + QStringLiteral("/pwned")));
    EXPECT_FALSE(NativePathExists(FRoot + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_TRUE(FShown.isEmpty());
}

TEST_F(ShellExecuteTest, ExecutableRunsDirectlyInItsFolderWithSplitParameters)
{
    const QString bin = FRoot + QStringLiteral("/bin dir");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString prog = bin + QStringLiteral("/run me.sh");
    ASSERT_TRUE(WriteRecorder(prog, FOut));

    EXPECT_EQ(ExecuteFile(nullptr, prog, QStringLiteral("  one \"two three\" $(x)  "), SW_HIDE), SE_START_OK);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 4);
    EXPECT_EQ(rec[0], bin.toUtf8());
    EXPECT_EQ(rec[1], "one");
    EXPECT_EQ(rec[2], "two three");
    EXPECT_EQ(rec[3], "$(x)");
}

TEST_F(ShellExecuteTest, OpenVerbOnAnItemStartsTheFile)
{
    const QString doc = FRoot + QStringLiteral("/note.txt");
    ASSERT_TRUE(WriteFile(doc, "x"));
    TOwnedPidl pidl(GetPIDLFromPath(doc));
    ASSERT_NE(pidl.P, nullptr);
    EXPECT_EQ(ExecuteFromPIDL(nullptr, pidl.P, QStringLiteral("open"), SW_HIDE), SE_START_OK);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[1], doc.toUtf8());
    EXPECT_EQ(ExecuteFromPIDL(nullptr, pidl.P, QStringLiteral("properties"), SW_HIDE), 0);
}

TEST_F(ShellExecuteTest, FailuresShowTheirTexts)
{
    const QString unknown = FRoot + QStringLiteral("/data.qqzzunknown");
    ASSERT_TRUE(WriteFile(unknown, "x"));
    if (!XdgDefaultApplicationId(XdgMimeTypeForFileName(QStringLiteral("data.qqzzunknown"))).isEmpty())
        GTEST_SKIP() << "this system has a handler for unknown data";

    struct Case { QString path; int code; QString text; };
    const QList<Case> cases = {
        {FRoot + QStringLiteral("/missing.txt"), 2, QStringLiteral("File not found")},
        {FRoot + QStringLiteral("/no/such/dir/x.txt"), 3, QStringLiteral("Path not found")},
        {unknown, 31, QStringLiteral("File association not available")},
        {QStringLiteral("relative.txt"), 2, QStringLiteral("File not found")},
    };
    for (const Case &c : cases) {
        FShown.clear();
        EXPECT_EQ(ExecuteFile(nullptr, c.path, QString(), SW_SHOWNORMAL), c.code) << c.path.toStdString();
        EXPECT_EQ(FShown, QStringList{QStringLiteral("Error|") + c.text}) << c.path.toStdString();
    }
}

TEST_F(ShellExecuteTest, OnlyKnownCodesShowAText)
{
    const QList<int> shown = {2, 3, 5, 8, 26, 27, 28, 29, 30, 31, 32};
    for (int code = -1; code <= 50; ++code) {
        FShown.clear();
        ShellExecuteResult(nullptr, code);
        EXPECT_EQ(FShown.size(), shown.contains(code) ? 1 : 0) << code;
    }
    EXPECT_EQ(ShellExecuteErrorText(26), QStringLiteral("A sharing violation occured"));
    EXPECT_EQ(ShellExecuteErrorText(32), QStringLiteral("Dynamic-link library not found"));
    EXPECT_EQ(ShellExecuteErrorText(SE_START_OK), QString());
}

TEST(ShellExecute, PosParamInCmd)
{
    const QList<QPair<QString, int>> cases = {
        {QStringLiteral("C:\\App\\x.exe /a /b"), 13},
        {QStringLiteral("C:\\Program Files\\x.EXE a"), 23},
        {QStringLiteral("lib.dll,Entry x"), 16},  // no blank right after the extension
        {QStringLiteral("run.dll x"), 8},
        {QStringLiteral("x.exe "), 7},           // blank as last character
        {QStringLiteral("notepad file.txt"), 17},
        {QStringLiteral("x.exe"), 6},
        {QStringLiteral("abcd"), 261},
        {QString(), 261},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PosParamInCmd(c.first), c.second) << c.first.toStdString();
}

TEST(ShellExecute, ExecFieldCodes)
{
    TXdgDesktopEntry e;
    e.Name = QStringLiteral("My App");
    e.Icon = QStringLiteral("myicon");
    e.FilePath = QStringLiteral("/apps/my.desktop");
    const QString f = QStringLiteral("/d/a b.txt");
    const QList<QPair<QString, QStringList>> cases = {
        {QStringLiteral("app %f"), {QStringLiteral("app"), f}},
        {QStringLiteral("app %U"), {QStringLiteral("app"), f}},
        {QStringLiteral("app --file=%f"), {QStringLiteral("app"), QStringLiteral("--file=") + f}},
        {QStringLiteral("app %i %c %k"),
         {QStringLiteral("app"), QStringLiteral("--icon"), QStringLiteral("myicon"), QStringLiteral("My App"),
          QStringLiteral("/apps/my.desktop")}},
        {QStringLiteral("app 100%% %d %m %f"), {QStringLiteral("app"), QStringLiteral("100%"), f}},
        {QStringLiteral("\"/opt/my app/run\" \"%f\""), {QStringLiteral("/opt/my app/run"), f}},
        {QStringLiteral("app\\sx %f"), {QStringLiteral("app"), QStringLiteral("x"), f}},
    };
    for (const auto &c : cases) {
        e.Exec = c.first;
        EXPECT_EQ(ExpandDesktopExec(e, f), c.second) << c.first.toStdString();
    }
    e.Icon.clear();
    e.Exec = QStringLiteral("app %i %f");
    EXPECT_EQ(ExpandDesktopExec(e, f), (QStringList{QStringLiteral("app"), f}));
}

} // namespace
