/*
 * Starts real programs through the shell-execute functions and checks what each one received. The
 * fixture builds a private XDG home in which text/plain opens with a recorder script, and gathers
 * the shown error messages in a list. A started recorder writes its working folder and arguments
 * to a temporary name and renames it; the test waits for the final name, splits the content at the
 * NULs and compares the records. The file's existence is the signal, so a second start in one test
 * needs the old output deleted or a different output path. Drops and verbs take the same route,
 * through item ID lists instead of paths.
 */
#include "foundation/libShellExecute.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// Waits for a file the started program writes last (renamed into place).
// The limit only guards against a hang.
QByteArray WaitForFile(const QString &path)
{
    // Polling for existence is enough because the rename makes the complete file appear at once.
    // On a time-out the result is an empty array, which SplitNul turns into an empty list, so the
    // caller's size check reports the failure.
    QDeadlineTimer guard(30000);
    while (!NativeFileExists(path) && !guard.hasExpired())
        QThread::msleep(20);
    return NativeFileExists(path) ? ReadFile(path) : QByteArray();
}

QList<QByteArray> SplitNul(const QByteArray &data)
{
    QList<QByteArray> parts = data.split('\0');
    // Each record ends with a NUL, so "a\0b\0" splits into a, b and an empty tail. Just that one
    // tail is dropped: an empty last argument, as in "a\0\0", still counts as a record. Empty
    // input splits into one empty part and so gives no records.
    if (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts;
}

// Writes a script that records its working folder and arguments, one per
// NUL-terminated record, into <out>.
bool WriteRecorder(const QString &script, const QString &out)
{
    // The working folder is record 0 and the arguments follow from record 1. The quoted "$@" keeps
    // arguments with blanks whole. The output path stands between single quotes in the script, so
    // it must not contain one itself. The && keeps a failed write from being renamed into place.
    const QByteArray body = "#!/bin/sh\n"
                            "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '"
                            + out.toUtf8() + ".tmp' && mv '" + out.toUtf8() + ".tmp' '" + out.toUtf8() + "'\n";
    // The x bit is set through the native form of the path, so that scripts in folders whose names
    // are not UTF-8 work too.
    return WriteFile(script, body) && ::chmod(ToNativePath(script).constData(), 0755) == 0;
}

class ShellExecuteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in here makes gtest skip the test body, but TearDown still runs.
        ASSERT_TRUE(FTmp.isValid());
        FRoot = FTmp.path();
        FXdg = std::make_unique<TScopedXdgHome>(FRoot + QStringLiteral("/xdg"));
        FOut = FRoot + QStringLiteral("/args.out");
        FScript = FRoot + QStringLiteral("/recorder.sh");
        ASSERT_TRUE(WriteRecorder(FScript, FOut));
        const QString apps = FRoot + QStringLiteral("/xdg/home/.local/share/applications");
        ASSERT_TRUE(QDir().mkpath(apps));
        // With %f a document opened through this entry gives two records: the working folder and
        // the document path. The script path stands unquoted in Exec, so the temporary root must
        // not contain blanks.
        ASSERT_TRUE(WriteFile(apps + QStringLiteral("/recorder.desktop"),
                              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + FScript.toUtf8()
                                  + " %f\nMimeType=text/plain;\n"));
        ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/xdg/home/.config/mimeapps.list"),
                              "[Default Applications]\ntext/plain=recorder.desktop\n"));
        // Messages are stored as "title|text", the form the tests compare with. The lambda holds
        // this, so the hook has to be gone before the fixture is destroyed.
        SetShowErrMessageHook([this](QWidget *, const QString &title, const QString &text) {
            FShown << title + QStringLiteral("|") + text;
        });
    }
    void TearDown() override
    {
        // Both hooks are set through free functions and would outlast the fixture. The verb
        // handler may also refer to locals of a test body that has already ended; clearing here
        // covers tests that stop at a failed ASSERT as well.
        SetShowErrMessageHook({});
        SetShellVerbHandler({});
    }

    // Drops paths onto an item the way a pane does: its parent folder and its
    // own element.
    bool Drop(const QStringList &paths, const QString &onto, uint32_t &effect)
    {
        // The list must stay alive until the drop returns: with the Windows call of this name,
        // last points into it, and nothing here frees last separately.
        TOwnedPidl pidl(GetPIDLFromPath(onto));
        EXPECT_NE(pidl.P, nullptr) << onto.toStdString();
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        // This early return leaves effect as the caller set it, while a refused drop sets it to
        // DROPEFFECT_NONE. Tests that check both values can therefore tell a refusal from a failed
        // lookup.
        if (!pidl.P || FAILED(SHBindToParent(pidl.P, nullptr, &parent, &last)))
            return false;
        return DropHandlerExecute(paths, parent, last, effect);
    }

    // Members are destroyed in reverse order, so FXdg goes before the temporary folder it was set
    // up in. Keep FTmp first.
    QTemporaryDir FTmp;
    QString FRoot, FOut, FScript;
    std::unique_ptr<TScopedXdgHome> FXdg;
    QStringList FShown;
};

TEST_F(ShellExecuteTest, DocumentNameReachesItsApplicationAsOneArgument)
{
    const QString docs = FRoot + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    // Quotes, blanks, a command substitution and a semicolon in one name: if a shell parsed the
    // command line on the way, the name would be split or a file called pwned would be created.
    const QString name = QStringLiteral("a \"b\" $(touch pwned) ;c.txt");
    ASSERT_TRUE(WriteFile(docs + u'/' + name, "x"));

    EXPECT_EQ(ExecuteFile(nullptr, docs + u'/' + name, QString(), SW_SHOWNORMAL), SE_START_OK);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    // ASSERT rather than EXPECT, because after a time-out the list is empty and the indexing below
    // would run past its end.
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[0], docs.toUtf8()) << "working folder = the document's folder";
    EXPECT_EQ(rec[1], (docs + u'/' + name).toUtf8());
    // A stray touch would leave its file in the folder it ran in, so the document's folder, the
    // root and the test's own current folder are all looked at.
    EXPECT_FALSE(NativePathExists(docs + QStringLiteral("/pwned")));
    EXPECT_FALSE(NativePathExists(FRoot + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    EXPECT_TRUE(FShown.isEmpty());
}

TEST_F(ShellExecuteTest, NamesThatAreNotUtf8ReachTheProgramByteForByte)
{
    // 0xE9 followed by a blank is a broken UTF-8 sequence and 0xFF cannot occur in UTF-8 at all.
    // The blank and the dot also end the hex escapes, which would otherwise swallow following hex
    // digits. The checks compare with these raw bytes, not with a re-encoded QString.
    const QByteArray nativeDoc = ToNativePath(FRoot) + "/caf\xe9 \xff.txt";
    ASSERT_TRUE(WriteFileBytes(nativeDoc, "x"));
    const QString doc = FromNativePath(nativeDoc);
    EXPECT_EQ(ExecuteFile(nullptr, doc, QString(), SW_SHOWNORMAL), SE_START_OK);
    QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[1], nativeDoc);
    // Without this the next WaitForFile would return at once with the records of the first start.
    ASSERT_TRUE(NativeDeleteFile(FOut));

    // The same for a drop onto a program living in such a folder.
    const QByteArray nativeBin = ToNativePath(FRoot) + "/bin\xfe";
    ASSERT_EQ(::mkdir(nativeBin.constData(), 0755), 0);
    const QString handler = FromNativePath(nativeBin + "/handler");
    ASSERT_TRUE(WriteRecorder(handler, FOut));
    uint32_t effect = DROPEFFECT_COPY;
    EXPECT_TRUE(Drop({doc}, handler, effect));
    rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[0], nativeBin) << "working folder";
    EXPECT_EQ(rec[1], nativeDoc);

    // QTemporaryDir cannot remove names that are not UTF-8.
    EXPECT_TRUE(NativeRemoveTree(FromNativePath(nativeBin)));
    EXPECT_TRUE(NativeDeleteFile(doc));
}

TEST_F(ShellExecuteTest, ExecutableRunsDirectlyInItsFolderWithSplitParameters)
{
    const QString bin = FRoot + QStringLiteral("/bin dir");
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString prog = bin + QStringLiteral("/run me.sh");
    ASSERT_TRUE(WriteRecorder(prog, FOut));

    // Outer blanks vanish, the quotes group "two three" into one argument and lose themselves, and
    // $(x) stays plain text. With the folder that makes four records. The blanks in the program's
    // own path must not split anything.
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
    // No verb handler is installed here, so a verb other than open has nowhere to go and gives 0.
    EXPECT_EQ(ExecuteFromPIDL(nullptr, pidl.P, QStringLiteral("properties"), SW_HIDE), 0);
}

TEST_F(ShellExecuteTest, FailuresShowTheirTexts)
{
    const QString unknown = FRoot + QStringLiteral("/data.qqzzunknown");
    ASSERT_TRUE(WriteFile(unknown, "x"));
    // Code 31 needs a type without a default application, which the installed system can spoil;
    // the test is then skipped instead of failing.
    if (!XdgDefaultApplicationId(XdgMimeTypeForFileName(QStringLiteral("data.qqzzunknown"))).isEmpty())
        GTEST_SKIP() << "this system has a handler for unknown data";

    struct Case { QString path; int code; QString text; };
    // The first case has an existing folder and gives 2, the second lacks the folder too and gives
    // 3, and the third exists but has no application, hence 31. A relative name gives 2.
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
    // The range runs past both ends of the list: of its 52 codes, 11 show exactly one message and
    // the other 41 stay silent.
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
    // Positions count from 1 and name the blank right after the extension: "C:\App\x.exe" has 12
    // characters, so the answer is 13. The blank inside "Program Files" does not count, and the
    // extension matches in either case. Where no such blank is found, or it is the last character,
    // the answer is the length plus one, as 16 for the 15 characters of "lib.dll,Entry x". The
    // four-character and the empty string give the fixed 261.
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
    // The path's blank never splits an argument, even when %f is joined to "--file=". %U yields
    // the plain path here, not a URL. %i becomes two arguments, %% becomes one percent sign, and
    // %d and %m disappear without leaving empty arguments. In the last case \s turns into a blank
    // before splitting, so "app\sx" ends up as app and x.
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
    // Without an icon, %i has to vanish as a whole: neither a lone --icon nor an empty argument
    // may remain.
    e.Icon.clear();
    e.Exec = QStringLiteral("app %i %f");
    EXPECT_EQ(ExpandDesktopExec(e, f), (QStringList{QStringLiteral("app"), f}));
}

TEST_F(ShellExecuteTest, DropOnAScriptStartsItWithTheDroppedPaths)
{
    const QString tools = FRoot + QStringLiteral("/tool box");
    ASSERT_TRUE(QDir().mkpath(tools));
    const QString handler = tools + QStringLiteral("/handler");
    ASSERT_TRUE(WriteRecorder(handler, FOut));
    // The dropped files need not exist; they are just names full of shell syntax, and each must
    // arrive as one unchanged argument.
    const QStringList dropped = {FRoot + QStringLiteral("/a \"b\" c.txt"), FRoot + QStringLiteral("/$(touch pwned)"),
                                 FRoot + QStringLiteral("/x;y `id` 'q'")};

    uint32_t effect = DROPEFFECT_COPY;
    ASSERT_TRUE(Drop(dropped, handler, effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 4);
    EXPECT_EQ(rec[0], tools.toUtf8()) << "runs in its own folder";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rec[i + 1], dropped[i].toUtf8());
    EXPECT_FALSE(NativePathExists(FRoot + QStringLiteral("/pwned")));
    EXPECT_FALSE(NativePathExists(tools + QStringLiteral("/pwned")));
    EXPECT_TRUE(FShown.isEmpty());
}

TEST_F(ShellExecuteTest, DropOnABinaryIsToldByItsContent)
{
    const QString touch = QStandardPaths::findExecutable(QStringLiteral("touch"));
    ASSERT_FALSE(touch.isEmpty());
    // Named like a document: the content decides, not the name.
    const QString copy = FRoot + QStringLiteral("/touch.txt");
    ASSERT_TRUE(NativeCopyFile(touch, copy, false));
    ASSERT_EQ(::chmod(ToNativePath(copy).constData(), 0755), 0);
    // The file does not exist yet, and its name has blanks: it can appear under exactly this name
    // only if touch got the path as one argument. touch writes no recorder output, so the test
    // waits for the file itself.
    const QString made = FRoot + QStringLiteral("/made by touch");

    uint32_t effect = DROPEFFECT_MOVE;
    ASSERT_TRUE(Drop({made}, copy, effect));
    EXPECT_EQ(effect, DROPEFFECT_MOVE);
    QDeadlineTimer guard(30000);
    while (!NativePathExists(made) && !guard.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(NativePathExists(made));
}

TEST_F(ShellExecuteTest, DropOnADesktopApplicationStartsItWithTheFiles)
{
    const QString entry = FRoot + QStringLiteral("/Many.desktop");
    ASSERT_TRUE(WriteFile(entry, "[Desktop Entry]\nType=Application\nName=Many\nExec=" + FScript.toUtf8()
                                     + " --files %F\n"));
    const QString docs = FRoot + QStringLiteral("/docs");
    ASSERT_TRUE(QDir().mkpath(docs));
    const QStringList dropped = {docs + QStringLiteral("/one $(touch pwned).txt"), docs + QStringLiteral("/two;3")};

    uint32_t effect = DROPEFFECT_COPY;
    ASSERT_TRUE(Drop(dropped, entry, effect));
    EXPECT_EQ(effect, DROPEFFECT_COPY);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 4);
    // An application entry runs in the folder of the dropped files, not in that of the entry,
    // which lies in FRoot. A script dropped on runs in its own folder instead.
    EXPECT_EQ(rec[0], docs.toUtf8());
    EXPECT_EQ(rec[1], "--files");
    EXPECT_EQ(rec[2], dropped[0].toUtf8());
    EXPECT_EQ(rec[3], dropped[1].toUtf8());
    EXPECT_FALSE(NativePathExists(docs + QStringLiteral("/pwned")));
}

TEST_F(ShellExecuteTest, ItemsWithoutADropHandlerRefuseTheDrop)
{
    // The first two targets each lack one half of a runnable script: this one has the x bit but no
    // #! line, the next has the line but not the bit. A link entry and a folder complete the list.
    const QString textX = FRoot + QStringLiteral("/notes");
    ASSERT_TRUE(WriteFile(textX, "echo this is no script\n"));
    ASSERT_EQ(::chmod(ToNativePath(textX).constData(), 0755), 0);
    const QString plain = FRoot + QStringLiteral("/plain.sh");
    ASSERT_TRUE(WriteFile(plain, "#!/bin/sh\ntouch \"$1\"\n")); // a script without the x bit
    const QString link = FRoot + QStringLiteral("/web.desktop");
    ASSERT_TRUE(WriteFile(link, "[Desktop Entry]\nType=Link\nName=W\nURL=https://example.org/\n"));
    const QString made = FRoot + QStringLiteral("/made");

    for (const QString &onto : {textX, plain, link, FRoot + QStringLiteral("/xdg")}) {
        // Set afresh for each target, so that DROPEFFECT_NONE afterwards proves that the refusal
        // wrote it.
        uint32_t effect = DROPEFFECT_COPY;
        EXPECT_FALSE(Drop({made}, onto, effect)) << onto.toStdString();
        EXPECT_EQ(effect, DROPEFFECT_NONE) << onto.toStdString();
    }
    uint32_t effect = DROPEFFECT_COPY;
    EXPECT_FALSE(DropHandlerExecute({made}, nullptr, nullptr, effect));
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    QThread::msleep(200); // nothing was started that could still make it
    EXPECT_FALSE(NativePathExists(made));
}

TEST_F(ShellExecuteTest, TheXBitAloneDoesNotMakeAProgram)
{
    // A document with the x bit opens in its editor; a script runs whatever its name.
    const QString doc = FRoot + QStringLiteral("/readme.txt");
    ASSERT_TRUE(WriteFile(doc, "hello\n"));
    ASSERT_EQ(::chmod(ToNativePath(doc).constData(), 0755), 0);
    // The parameter is dropped when the file opens as a document: two records, the folder and the
    // path, with no "--ignored".
    EXPECT_EQ(ExecuteFile(nullptr, doc, QStringLiteral("--ignored"), SW_SHOWNORMAL), SE_START_OK);
    QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[1], doc.toUtf8()) << "opened by the text application";

    // A separate output file, because FOut still exists from the first start and would end the
    // wait too early.
    const QString toolOut = FRoot + QStringLiteral("/tool.out");
    const QString script = FRoot + QStringLiteral("/tool.txt");
    ASSERT_TRUE(WriteRecorder(script, toolOut));
    EXPECT_EQ(ExecuteFile(nullptr, script, QStringLiteral("p1"), SW_SHOWNORMAL), SE_START_OK);
    rec = SplitNul(WaitForFile(toolOut));
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[1], "p1") << "ran itself with its parameter";
    EXPECT_TRUE(FShown.isEmpty());
}

TEST_F(ShellExecuteTest, AProgramTheSystemCannotRunIsAFailedStart)
{
    const QString broken = FRoot + QStringLiteral("/broken");
    ASSERT_TRUE(WriteFile(broken, "#!/no/such/interpreter\n"));
    ASSERT_EQ(::chmod(ToNativePath(broken).constData(), 0755), 0);
    // The file passes as a program by its #! line and x bit, and the failure comes when the system
    // tries to start it. The result is 31, not the 2 of a missing file, although it is the
    // interpreter that is missing.
    EXPECT_EQ(ExecuteFile(nullptr, broken, QString(), SW_SHOWNORMAL), 31);
    EXPECT_EQ(FShown, QStringList{QStringLiteral("Error|File association not available")});

    FShown.clear();
    uint32_t effect = DROPEFFECT_COPY;
    EXPECT_FALSE(Drop({FRoot + QStringLiteral("/x")}, broken, effect));
    EXPECT_EQ(effect, DROPEFFECT_NONE);
    EXPECT_EQ(FShown.size(), 1);
}

TEST_F(ShellExecuteTest, RunningADesktopShortcutRunsItsTarget)
{
    // This replaces the whole list from SetUp, so the text/plain line has to be repeated beside
    // the one for https.
    ASSERT_TRUE(WriteFile(FRoot + QStringLiteral("/xdg/home/.config/mimeapps.list"),
                          "[Default Applications]\ntext/plain=recorder.desktop\n"
                          "x-scheme-handler/https=recorder.desktop\n"));
    const QString doc = FRoot + QStringLiteral("/docs/a b.txt");
    ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/docs")));
    ASSERT_TRUE(WriteFile(doc, "x"));
    const QString toFile = FRoot + QStringLiteral("/doc.desktop");
    // The slash is exempt from encoding, so the path keeps its shape while "a b.txt" becomes
    // "a%20b.txt". The recorder must receive the decoded path.
    ASSERT_TRUE(WriteFile(toFile, "[Desktop Entry]\nType=Link\nName=D\nURL=file://" + QUrl::toPercentEncoding(doc, "/")
                                      + "\n"));
    const QString toWeb = FRoot + QStringLiteral("/web.desktop");
    ASSERT_TRUE(WriteFile(toWeb, "[Desktop Entry]\nType=Link\nName=W\nURL=https://example.org/x?a=1\n"));
    const QString launcher = FRoot + QStringLiteral("/launcher.desktop");
    ASSERT_TRUE(WriteFile(launcher, "[Desktop Entry]\nType=Application\nName=L\nExec=" + FScript.toUtf8()
                                        + " --launched %F\n"));

    struct Case { QString Shortcut; QByteArray Arg; };
    const QList<Case> cases = {
        {toFile, doc.toUtf8()},
        {toWeb, "https://example.org/x?a=1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExecuteFile(nullptr, c.Shortcut, QString(), SW_SHOWNORMAL), SE_START_OK);
        const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
        ASSERT_EQ(rec.size(), 2) << c.Shortcut.toStdString();
        EXPECT_EQ(rec[1], c.Arg);
        ASSERT_TRUE(NativeDeleteFile(FOut));
    }

    // An application entry without the x bit is not trusted to run.
    if (XdgDefaultApplicationId(QStringLiteral("application/x-desktop")).isEmpty()) {
        // With no default application for the entry's own type, the start ends like that of any
        // unknown document, with 31. Where the system has such a default the outcome would differ,
        // hence the condition.
        EXPECT_EQ(ExecuteFile(nullptr, launcher, QString(), SW_SHOWNORMAL), 31);
        QThread::msleep(200); // a start that must not happen: a short look is enough
        EXPECT_FALSE(NativePathExists(FOut));
    }
    ASSERT_EQ(::chmod(ToNativePath(launcher).constData(), 0755), 0);
    EXPECT_EQ(ExecuteFile(nullptr, launcher, QString(), SW_SHOWNORMAL), SE_START_OK);
    const QList<QByteArray> rec = SplitNul(WaitForFile(FOut));
    // No files are passed, so %F expands to nothing and just the folder and "--launched" are
    // recorded.
    ASSERT_EQ(rec.size(), 2);
    EXPECT_EQ(rec[1], "--launched");
}

TEST_F(ShellExecuteTest, OtherVerbsGoToTheVerbHandler)
{
    const QString doc = FRoot + QStringLiteral("/note.txt");
    ASSERT_TRUE(WriteFile(doc, "x"));
    TOwnedPidl file(GetPIDLFromPath(doc));
    TOwnedPidl trash(ShellParseAbsoluteName(QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}")));
    ASSERT_TRUE(file.P && trash.P);

    EXPECT_EQ(ExecuteFromPIDL(nullptr, file.P, QStringLiteral("properties"), SW_SHOWNORMAL), 0) << "no handler";

    struct Seen { QString Verb; bool SameItem; };
    QList<Seen> seen;
    bool answer = true;
    PCItemIDList expected = nullptr;
    // The lambda refers to expected and answer, which the loop sets before each call. The item is
    // compared by content, as the handler may be given a different pointer.
    SetShellVerbHandler([&](QWidget *, PCItemIDList pidl, const QString &verb) {
        seen << Seen{verb, ILIsEqual(pidl, expected)};
        return answer;
    });
    // Reached is the verb the handler should see: "Delete" keeps its capital, and an empty verb
    // arrives as "open". Result follows the handler's answer, 1 for true and 0 for false. Item is
    // borrowed from file and trash, which must outlive the list.
    struct Case { PCItemIDList Item; QString Verb; QString Reached; int Result; bool Answer; };
    const QList<Case> cases = {
        {file.P, QStringLiteral("properties"), QStringLiteral("properties"), 1, true},
        {file.P, QStringLiteral("Delete"), QStringLiteral("Delete"), 1, true},
        {file.P, QStringLiteral("cut"), QStringLiteral("cut"), 0, false},
        {trash.P, QStringLiteral("open"), QStringLiteral("open"), 1, true},
        {trash.P, QString(), QStringLiteral("open"), 1, true},
    };
    for (const Case &c : cases) {
        seen.clear();
        expected = c.Item;
        answer = c.Answer;
        EXPECT_EQ(ExecuteFromPIDL(nullptr, c.Item, c.Verb, SW_HIDE), c.Result) << c.Verb.toStdString();
        ASSERT_EQ(seen.size(), 1) << c.Verb.toStdString();
        EXPECT_EQ(seen[0].Verb, c.Reached);
        EXPECT_TRUE(seen[0].SameItem);
    }
    // "open" on a file still starts it without asking the handler.
    seen.clear();
    EXPECT_EQ(ExecuteFromPIDL(nullptr, file.P, QStringLiteral("open"), SW_HIDE), SE_START_OK);
    EXPECT_TRUE(seen.isEmpty());
    // Besides proving the start, the wait lets the recorder finish its output before the temporary
    // folder is removed.
    EXPECT_FALSE(SplitNul(WaitForFile(FOut)).isEmpty());
}

} // namespace
