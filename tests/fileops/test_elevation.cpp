// Carrying an operation on with administrator rights: the command file (its
// exact bytes, names the line format cannot carry, every defect refused),
// the checks the elevated reader makes before it trusts the file, the replay
// of a list as read, and the whole road through a stand-in elevator: the
// user's worker writes the file and starts the elevator, which runs this
// executable as the elevated instance; that one replays the list and asks
// its questions over the link, and the user's worker shows them and ends.
#include "../support/TestSupport.h"

#include "fileops/TLCmdFile.h"
#include "fileops/TLElevationLink.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/SpTBXDesktopAlert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// The elevated instance as the stand-in elevator starts it: this executable
// with the elevated role's arguments.
int ElevatedChild()
{
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 4 || args[1] != QLatin1String("-TLOperation"))
        return 3;
    return RunElevatedOperation(args[2], args[3], QString());
}
TROVE_CHILD_SCENARIO("elevated-operation", ElevatedChild);

QByteArray Utf16(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

TOperationItem Entry(const QString &src, const QString &dst, int64_t size, TOperationStatus status)
{
    TOperationItem item;
    item.Src = src;
    item.Dst = dst;
    item.Size = size;
    item.Status = status;
    return item;
}

bool Put(const QString &path, const QByteArray &content)
{
    return QDir().mkpath(QFileInfo(path).path()) && WriteFile(path, content);
}

QByteArray Content(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList CmdFilesLeft()
{
    const QString folder = GetTLTempFolder();
    return folder.isEmpty() ? QStringList() : QDir(folder).entryList({QStringLiteral("TLO*.tmp")}, QDir::Files);
}

} // namespace

TEST(CmdFile, WritesThePinnedBytes)
{
    const std::vector<TOperationItem> items = {Entry("/a/x.txt", "/b/x.txt", 120, osDone),
                                               Entry("/a/y.txt", "/b/y.txt", 99, osPending)};
    EXPECT_EQ(EncodeCmdFile(okCopy, items),
              Utf16(QStringLiteral("0\r\n/a/x.txt|/b/x.txt|120|3\r\n/a/y.txt|/b/y.txt|99|0\r\n2\r\n")));
}

TEST(CmdFile, NamesComeBackUnchanged)
{
    // Outside ASCII, a byte that is no UTF-8, and the characters the line
    // format itself uses.
    const QString odd = FromNativePath(QByteArray("/s/caf\xC3\xA9 \xFF|x%41\r\ny"));
    const std::vector<TOperationItem> items = {
        Entry(QStringLiteral("/s/Größe 日本.txt"), QStringLiteral("/d/Größe 日本.txt"), 7, osSkipped),
        Entry(odd, QStringLiteral("/d/") + odd.mid(3), 0, osElevateDelSrc),
        Entry(QStringLiteral("/s/plain"), QStringLiteral("/d/plain"), 5, osPending)};
    const QByteArray bytes = EncodeCmdFile(okMove, items);
    // A name without those characters is written as it is.
    EXPECT_TRUE(bytes.contains(Utf16(QStringLiteral("/s/plain|/d/plain|5|0\r\n")).mid(2)));
    TOperationKind kind = okCopy;
    std::vector<TOperationItem> back;
    ASSERT_TRUE(DecodeCmdFile(bytes, kind, back));
    EXPECT_EQ(kind, okMove);
    ASSERT_EQ(back.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(back[i].Src, items[i].Src);
        EXPECT_EQ(back[i].Dst, items[i].Dst);
        EXPECT_EQ(back[i].Size, items[i].Size);
        EXPECT_EQ(back[i].Status, items[i].Status);
    }
}

TEST(CmdFile, EveryDefectRefusesTheWholeFile)
{
    const struct
    {
        const char *Name;
        QByteArray Data;
    } cases[] = {
        {"two lines", Utf16(QStringLiteral("0\r\n0\r\n"))},
        {"kind 5", Utf16(QStringLiteral("5\r\n/a|/b|1|0\r\n1\r\n"))},
        {"kind not a number", Utf16(QStringLiteral("x\r\n/a|/b|1|0\r\n1\r\n"))},
        {"count disagrees", Utf16(QStringLiteral("0\r\n/a|/b|1|0\r\n2\r\n"))},
        {"size -1", Utf16(QStringLiteral("0\r\n/a|/b|1|0\r\n/c|/d|-1|0\r\n2\r\n"))},
        {"size not a number", Utf16(QStringLiteral("0\r\n/a|/b|big|0\r\n1\r\n"))},
        {"empty source", Utf16(QStringLiteral("0\r\n|/b|1|0\r\n1\r\n"))},
        {"empty destination", Utf16(QStringLiteral("0\r\n/a||1|0\r\n1\r\n"))},
        {"empty size", Utf16(QStringLiteral("0\r\n/a|/b||0\r\n1\r\n"))},
        {"two separators", Utf16(QStringLiteral("0\r\n/a|/b|1\r\n1\r\n"))},
        {"status 7", Utf16(QStringLiteral("0\r\n/a|/b|1|7\r\n1\r\n"))},
        {"status missing", Utf16(QStringLiteral("0\r\n/a|/b|1|\r\n1\r\n"))},
        {"relative source", Utf16(QStringLiteral("0\r\na|/b|1|0\r\n1\r\n"))},
        {"option-like destination", Utf16(QStringLiteral("0\r\n/a|--force|1|0\r\n1\r\n"))},
        {"broken escape", Utf16(QStringLiteral("0\r\n/a%7|/b|1|0\r\n1\r\n"))},
        {"escape of a plain letter", Utf16(QStringLiteral("0\r\n/a%41|/b|1|0\r\n1\r\n"))},
        {"no byte-order mark", Utf16(QStringLiteral("0\r\n/a|/b|1|0\r\n1\r\n")).mid(2)},
        {"odd length", Utf16(QStringLiteral("0\r\n/a|/b|1|0\r\n1\r\n")) + 'x'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TOperationKind kind = okCopy;
        std::vector<TOperationItem> items;
        EXPECT_FALSE(DecodeCmdFile(c.Data, kind, items));
        EXPECT_TRUE(items.empty());
    }
    TOperationKind kind = okCopy;
    std::vector<TOperationItem> items;
    EXPECT_TRUE(DecodeCmdFile(Utf16(QStringLiteral("3\r\n/a|/b|1|6\r\n1\r\n")), kind, items));
    EXPECT_EQ(kind, okKill);
}

TEST(CmdFile, TheElevatedReaderTrustsOnlyAPrivateFileOfTheUser)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString good = tmp.path() + QStringLiteral("/TLO1.tmp");
    const QByteArray content = EncodeCmdFile(okCopy, {Entry("/a", "/b", 1, osPending)});
    ASSERT_TRUE(WriteFile(good, content));
    ::chmod(ToNativePath(good).constData(), 0600);
    const uid_t me = ::getuid();

    const QString link = tmp.path() + QStringLiteral("/TLO2.tmp");
    ASSERT_EQ(::symlink(ToNativePath(good).constData(), ToNativePath(link).constData()), 0);
    const QString shared = tmp.path() + QStringLiteral("/TLO3.tmp");
    ASSERT_TRUE(WriteFile(shared, content));
    ::chmod(ToNativePath(shared).constData(), 0620);
    const QString world = tmp.path() + QStringLiteral("/TLO4.tmp");
    ASSERT_TRUE(WriteFile(world, content));
    ::chmod(ToNativePath(world).constData(), 0602);
    const QString folder = tmp.path() + QStringLiteral("/TLO5.tmp");
    ASSERT_TRUE(QDir().mkpath(folder));

    const struct
    {
        const char *Name;
        QString Path;
        TCmdFileRefusal Refusal;
    } cases[] = {
        {"link", link, TCmdFileRefusal::NotRegular},
        {"group may write", shared, TCmdFileRefusal::WritableByOthers},
        {"others may write", world, TCmdFileRefusal::WritableByOthers},
        {"folder", folder, TCmdFileRefusal::NotRegular},
        {"missing", tmp.path() + QStringLiteral("/none"), TCmdFileRefusal::Missing},
        {"relative", QStringLiteral("TLO1.tmp"), TCmdFileRefusal::Missing},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray data("x");
        EXPECT_EQ(ReadAndDeleteCmdFile(c.Path, me, data), c.Refusal);
        EXPECT_TRUE(data.isEmpty());
    }
    // A refused file is left as it is: what is not ours is not touched.
    EXPECT_TRUE(NativePathExists(shared));
    EXPECT_TRUE(NativePathExists(good));

    // Another user's file: as root the test can make one.
    if (me == 0) {
        const QString foreign = tmp.path() + QStringLiteral("/TLO6.tmp");
        ASSERT_TRUE(WriteFile(foreign, content));
        ::chmod(ToNativePath(foreign).constData(), 0600);
        ASSERT_EQ(::chown(ToNativePath(foreign).constData(), 12345, 12345), 0);
        QByteArray data;
        EXPECT_EQ(ReadAndDeleteCmdFile(foreign, me, data), TCmdFileRefusal::WrongOwner);
        EXPECT_TRUE(NativePathExists(foreign));
        // The same file is fine for its owner.
        EXPECT_EQ(ReadAndDeleteCmdFile(foreign, 12345, data), TCmdFileRefusal::None);
        EXPECT_EQ(data, content);
    }

    QByteArray data;
    EXPECT_EQ(ReadAndDeleteCmdFile(good, me, data), TCmdFileRefusal::None);
    EXPECT_EQ(data, content);
    // Read once: the list is never replayed twice.
    EXPECT_FALSE(NativePathExists(good));
}

TEST(CmdFile, TheInvokingUserIsTheOnePkexecNames)
{
    {
        TScopedEnv uid("PKEXEC_UID", "4321");
        EXPECT_EQ(CmdFileInvokingUid(), uid_t(4321));
    }
    for (const char *bad : {"", "abc", "-1", "12x"}) {
        SCOPED_TRACE(bad);
        TScopedEnv uid("PKEXEC_UID", bad);
        EXPECT_EQ(CmdFileInvokingUid(), ::getuid());
    }
}

TEST(CmdFile, RefusalsOfTheSystemOfferElevateWhereRightsCanBeRaised)
{
    using K = TFileOpQuestionKind;
    const struct
    {
        TFileOpQuestionKind Kind;
        uint32_t Bits;
    } rows[] = {
        {K::CreateDir, 0x1008},   {K::CannotRead, 0x1428},        {K::CreateFile, 0x1009},
        {K::ReadError, 0x1009},   {K::WriteError, 0x1009},        {K::RecycleError, 0x1003},
        {K::DeleteError, 0x1438}, {K::FolderDeleteError, 0x1438}, {K::Overwrite, 0x02CB},
    };
    TScopedEnv elevator("TROVE_ELEVATOR", "/bin/true");
    for (const auto &r : rows) {
        SCOPED_TRACE(int(r.Kind));
        EXPECT_EQ(FileOpQuestionInfo(r.Kind).Buttons.Bits(), r.Bits);
    }
    // The elevated instance offers no further elevation.
    TLSetElevationOffered(false);
    EXPECT_EQ(FileOpQuestionInfo(K::CreateFile).Buttons.Bits(), 0x0009u);
    TLSetElevationOffered(true);
}

namespace {

// What one worker left when it ended.
struct TRunOutcome
{
    bool Ended = false;
    QString AlertText;
    std::vector<TFileOpQuestion> Asked;
};

class ElevationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        Temp = std::make_unique<TScopedEnv>("TMPDIR", ToNativePath(Root + QStringLiteral("/tmp")));
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/tmp")));
        Home = std::make_unique<TScopedXdgHome>(Root + QStringLiteral("/xdg"));
        FSavedCount = CountOperationsRunning;
        SetElevatedOperationEndedHandler([this] { ++EndedCalls; });
    }
    void TearDown() override
    {
        SetElevatedOperationEndedHandler({});
        CountOperationsRunning = FSavedCount;
        Home.reset();
        Temp.reset();
        NativeRemoveTree(Root);
    }
    QString P(const QString &name) const { return Root + u'/' + name; }

    // A stand-in for pkexec: runs the command it is given as the same user
    // (the elevated role of this test executable), or refuses with `exitCode`.
    // errorLog: where the elevated instance's error output goes.
    QString Elevator(int exitCode = -1, const QString &errorLog = {})
    {
        const QString path = P(QStringLiteral("elevator.sh"));
        const QByteArray redirect = errorLog.isEmpty() ? QByteArray() : " 2>'" + ToNativePath(errorLog) + "'";
        const QByteArray body =
            exitCode < 0 ? "#!/bin/sh\nTROVE_TEST_CHILD=elevated-operation exec \"$@\"" + redirect + "\n"
                         : "#!/bin/sh\nexit " + QByteArray::number(exitCode) + "\n";
        EXPECT_TRUE(WriteFile(path, body));
        ::chmod(ToNativePath(path).constData(), 0755);
        return path;
    }

    // Runs a worker to its end, answering its questions from `answers`.
    // onAsk, when given, sees each question before it is answered.
    std::shared_ptr<TRunOutcome> Run(TtrdFileOperations *worker, std::deque<TDlgMessModalResult> answers,
                                     std::function<void(const TFileOpQuestion &)> onAsk = {})
    {
        auto out = std::make_shared<TRunOutcome>();
        worker->ProgressWindow()->EndPauseMs = 0;
        QObject::connect(worker, &TtrdFileOperations::OperationEnded, [out, worker] {
            out->Ended = true;
            if (TfrmFileOpProgr *win = worker->ProgressWindow())
                if (TSpTBXDesktopAlert *alert = win->EndAlert())
                    out->AlertText = alert->MessageText();
        });
        auto queue = std::make_shared<std::deque<TDlgMessModalResult>>(std::move(answers));
        worker->SetQuestionScriptForTests([out, queue, onAsk](TFileOpQuestion &q) {
            if (onAsk)
                onAsk(q);
            out->Asked.push_back(q);
            q.Answer = queue->empty() ? dmmrCancel : queue->front();
            if (!queue->empty())
                queue->pop_front();
        });
        worker->start();
        EXPECT_TRUE(WaitFor([out] { return out->Ended; }, 60000));
        return out;
    }

    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<TScopedEnv> Temp;
    std::unique_ptr<TScopedXdgHome> Home;
    int32_t FSavedCount = 0;
    int EndedCalls = 0;
    TModalWatchdog Watchdog;
};

const QString kSuccess = QStringLiteral("The operation completed successfully");
const QString kFailure = QStringLiteral("The operation has been aborted or has encountered a problem.");

} // namespace

TEST_F(ElevationTest, AReplayedListLeavesWhatWasDoneAlone)
{
    // A copy stopped at its fifth of ten files: four done, the rest to do.
    std::vector<TOperationItem> items;
    for (int i = 1; i <= 10; ++i) {
        const QString name = QStringLiteral("f%1").arg(i);
        ASSERT_TRUE(Put(P("src/") + name, name.toUtf8()));
        items.push_back(Entry(P("src/") + name, P("dst/") + name, name.size(), i < 5 ? osDone : osPending));
    }
    ASSERT_TRUE(QDir().mkpath(P("dst")));
    const QString file = WriteNewCmdFile(okCopy, items);
    ASSERT_FALSE(file.isEmpty());
    auto *worker = new TtrdFileOperations();
    worker->UseCmdFile = true;
    worker->CmdFile = file;
    const auto out = Run(worker, {});
    EXPECT_TRUE(out->Asked.empty());
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(NativePathExists(P("dst/f%1").arg(i)), i >= 5) << i;
    EXPECT_FALSE(NativePathExists(file));
    EXPECT_EQ(out->AlertText, kSuccess);

    // A move whose copy was made but whose source could not go: only the
    // source is removed, the copy is not made again.
    ASSERT_TRUE(Put(P("m/a"), "new"));
    ASSERT_TRUE(Put(P("n/a"), "copied before"));
    const QString move = WriteNewCmdFile(okMove, {Entry(P("m/a"), P("n/a"), 3, osElevateDelSrc)});
    auto *mover = new TtrdFileOperations();
    mover->UseCmdFile = true;
    mover->CmdFile = move;
    Run(mover, {});
    EXPECT_FALSE(NativePathExists(P("m/a")));
    EXPECT_EQ(Content(P("n/a")), "copied before");
}

TEST_F(ElevationTest, ADefectiveListDoesNothingAndIsRemoved)
{
    ASSERT_TRUE(Put(P("src/a"), "a"));
    const struct
    {
        const char *Name;
        QString Text; // empty: no file at all
    } cases[] = {
        {"two lines", QStringLiteral("0\r\n0\r\n")},
        {"kind 5", QStringLiteral("5\r\n%1|%2|1|0\r\n1\r\n")},
        {"wrong count", QStringLiteral("0\r\n%1|%2|1|0\r\n3\r\n")},
        {"size -1", QStringLiteral("0\r\n%1|%2|-1|0\r\n1\r\n")},
        {"no file", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = P("TLO.tmp");
        if (!c.Text.isEmpty()) {
            QString text = c.Text;
            if (text.contains(QLatin1String("%1")))
                text = text.arg(P("src/a"), P("dst/a"));
            ASSERT_TRUE(WriteFile(file, Utf16(text)));
            ::chmod(ToNativePath(file).constData(), 0600);
        }
        auto *worker = new TtrdFileOperations();
        worker->UseCmdFile = true;
        worker->CmdFile = file;
        const auto out = Run(worker, {});
        ASSERT_EQ(out->Asked.size(), 1u);
        EXPECT_EQ(out->Asked[0].Msg, QStringLiteral("Trovelander encountered a problem and cannot continue the "
                                                    "operation.\r\nPlease try again."));
        EXPECT_EQ(out->Asked[0].Buttons, TBtnTypes{btOK});
        EXPECT_EQ(out->AlertText, kFailure);
        EXPECT_FALSE(NativePathExists(P("dst/a")));
        EXPECT_FALSE(NativePathExists(file));
    }
}

TEST_F(ElevationTest, TheElevatedInstanceCarriesOnAndAsksThroughTheUsersWindow)
{
    // Ten files; the fifth cannot be read by the user (Elevate is answered);
    // the sixth exists at the destination, which the elevated instance asks
    // about through this worker's questions.
    TFaultyFileSystem fs;
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(Put(P("src/f%1").arg(i), QByteArray("data ") + QByteArray::number(i)));
    ASSERT_TRUE(Put(P("dst/f6"), "old"));
    fs.FailOn(TFsOp::Open, ToNativePath(P("src/f5")), EACCES);
    TScopedEnv elevator("TROVE_ELEVATOR", ToNativePath(Elevator()));
    const QStringList before = CmdFilesLeft();

    auto *worker = new TtrdFileOperations(&fs);
    for (int i = 1; i <= 10; ++i)
        worker->ListPaths << P("src/f%1").arg(i);
    worker->DestPath = P("dst");
    // Elevate for the fifth file, then Yes to the overwrite question.
    const auto out = Run(worker, {dmmrTryElevated, dmmrYes});

    ASSERT_EQ(out->Asked.size(), 2u);
    EXPECT_TRUE(out->Asked[0].Buttons.Contains(btElevate));
    EXPECT_TRUE(out->Asked[0].Msg.contains(P("src/f5")));
    // Asked by the elevated instance, which offers no further elevation.
    EXPECT_EQ(out->Asked[1].Kind, TFileOpQuestionKind::Overwrite);
    EXPECT_TRUE(out->Asked[1].Msg.contains(P("dst/f6")));
    EXPECT_FALSE(out->Asked[1].Buttons.Contains(btElevate));
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(Content(P("dst/f%1").arg(i)), QByteArray("data ") + QByteArray::number(i)) << i;
    EXPECT_EQ(out->AlertText, kSuccess);
    EXPECT_EQ(EndedCalls, 1);
    EXPECT_EQ(CmdFilesLeft(), before);
}

TEST_F(ElevationTest, ARefusedElevationSaysWhatStayedUndone)
{
    TFaultyFileSystem fs;
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(Put(P("src/f%1").arg(i), "x"));
    fs.FailOn(TFsOp::Open, ToNativePath(P("src/f5")), EACCES);
    const QStringList before = CmdFilesLeft();
    for (int code : {126, 127}) {
        SCOPED_TRACE(code);
        NativeRemoveTree(P("dst"));
        ASSERT_TRUE(QDir().mkpath(P("dst")));
        TScopedEnv elevator("TROVE_ELEVATOR", ToNativePath(Elevator(code)));
        auto *worker = new TtrdFileOperations(&fs);
        for (int i = 1; i <= 10; ++i)
            worker->ListPaths << P("src/f%1").arg(i);
        worker->DestPath = P("dst");
        const auto out = Run(worker, {dmmrTryElevated, dmmrOK});
        ASSERT_EQ(out->Asked.size(), 2u);
        // Files five to ten: six items.
        EXPECT_EQ(out->Asked[1].Msg, QStringLiteral("The operation could not go on with administrator rights.\r\n"
                                                    "6 item(s) were not processed."));
        EXPECT_EQ(out->AlertText.section(u'\n', 0, 0), kFailure);
        EXPECT_FALSE(NativePathExists(P("dst/f5")));
        EXPECT_TRUE(NativePathExists(P("dst/f4")));
        // The list handed over is not left behind.
        EXPECT_EQ(CmdFilesLeft(), before);
    }
}

// Before the elevated instance touches anything it says in one line, on the
// error output the elevator hands on, what it does with the raised rights:
// the kind, the items still to do and where they go (deleting goes nowhere).
TEST_F(ElevationTest, TheReplayFirstSaysWhatItWillDo)
{
    const QString log = P(QStringLiteral("elevated.log"));
    TScopedEnv elevator("TROVE_ELEVATOR", ToNativePath(Elevator(-1, log)));
    // The first line the program says (the toolkit may speak before it).
    const auto firstLine = [&] {
        for (const QString &line : QString::fromUtf8(Content(log)).split(u'\n'))
            if (line.startsWith(QLatin1String("Trovelander: ")))
                return line;
        return QString();
    };
    TFaultyFileSystem fs;

    // A copy handed over at its fifth of ten files; f6 exists, and by the
    // time the elevated instance asks about it the line has been said.
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(Put(P("src/f%1").arg(i), "x"));
    ASSERT_TRUE(Put(P("dst/f6"), "old"));
    fs.FailOn(TFsOp::Open, ToNativePath(P("src/f5")), EPERM);
    auto *copier = new TtrdFileOperations(&fs);
    for (int i = 1; i <= 10; ++i)
        copier->ListPaths << P("src/f%1").arg(i);
    copier->DestPath = P("dst");
    QString saidBeforeAsking;
    const auto copied = Run(copier, {dmmrTryElevated, dmmrYes}, [&](const TFileOpQuestion &q) {
        if (q.Kind == TFileOpQuestionKind::Overwrite)
            saidBeforeAsking = firstLine();
    });
    ASSERT_EQ(copied->Asked.size(), 2u);
    EXPECT_EQ(saidBeforeAsking, QStringLiteral("Trovelander: With administrator rights: Copy, 6 item(s), to ") + P("dst"));
    EXPECT_EQ(Content(P("dst/f10")), "x");

    // A deletion of three files whose second the user may not remove.
    for (const char *name : {"a", "b", "c"})
        ASSERT_TRUE(Put(P("del/") + QLatin1String(name), "x"));
    fs.FailOn(TFsOp::Unlink, ToNativePath(P("del/b")), EPERM);
    auto *deleter = new TtrdFileOperations(&fs);
    deleter->OperationKind = okKill;
    deleter->ListPaths << P("del/a") << P("del/b") << P("del/c");
    const auto deleted = Run(deleter, {dmmrTryElevated});
    ASSERT_EQ(deleted->Asked.size(), 1u);
    EXPECT_EQ(firstLine(), QStringLiteral("Trovelander: With administrator rights: Delete permanently, 2 item(s)"));
    EXPECT_FALSE(NativePathExists(P("del/b")));
    EXPECT_FALSE(NativePathExists(P("del/c")));
}

// A question that offers Elevate says why the system refused: only the
// reason tells whether higher rights would help.
TEST_F(ElevationTest, AQuestionOfferingElevateGivesTheSystemsReason)
{
    TScopedEnv elevator("TROVE_ELEVATOR", "/bin/true");
    using K = TFileOpQuestionKind;
    ASSERT_TRUE(Put(P("src/file"), "data"));
    ASSERT_TRUE(QDir().mkpath(P("src/folder")));
    const struct
    {
        const char *What;
        TOperationKind Kind;
        QString Item;
        QString Named; // the path the question is about
        std::function<void(TFaultyFileSystem &)> Fault;
        TFileOpQuestionKind Question;
        QString Reason;
    } cases[] = {
        {"source not opened", okCopy, P("src/file"), P("src/file"),
         [&](TFaultyFileSystem &fs) { fs.FailOn(TFsOp::Open, ToNativePath(P("src/file")), EPERM); }, K::CannotRead,
         QStringLiteral("Operation not permitted")},
        {"source not read", okCopy, P("src/file"), P("src/file"),
         [&](TFaultyFileSystem &fs) { fs.FailReadAt(ToNativePath(P("src/file")), 0, EIO); }, K::ReadError,
         QStringLiteral("Input/output error")},
        {"copy not written", okCopy, P("src/file"), P("dst/file"),
         [](TFaultyFileSystem &fs) { fs.FailOn(TFsOp::Write, {}, EACCES); }, K::WriteError,
         QStringLiteral("Permission denied")},
        {"file not deleted", okKill, P("src/file"), P("src/file"),
         [&](TFaultyFileSystem &fs) { fs.FailOn(TFsOp::Unlink, ToNativePath(P("src/file")), EPERM); },
         K::DeleteError, QStringLiteral("Operation not permitted")},
        {"folder not deleted", okKill, P("src/folder"), P("src/folder"),
         [&](TFaultyFileSystem &fs) { fs.FailOn(TFsOp::Rmdir, ToNativePath(P("src/folder")), EPERM); },
         K::FolderDeleteError, QStringLiteral("Operation not permitted")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        NativeRemoveTree(P("dst"));
        ASSERT_TRUE(QDir().mkpath(P("dst")));
        TFaultyFileSystem fs;
        c.Fault(fs);
        auto *worker = new TtrdFileOperations(&fs);
        worker->OperationKind = c.Kind;
        worker->ListPaths << c.Item;
        if (c.Kind == okCopy)
            worker->DestPath = P("dst");
        const auto out = Run(worker, {dmmrCancel});
        ASSERT_EQ(out->Asked.size(), 1u);
        EXPECT_EQ(out->Asked[0].Kind, c.Question);
        EXPECT_TRUE(out->Asked[0].Buttons.Contains(btElevate));
        EXPECT_TRUE(out->Asked[0].Msg.contains(c.Named)) << out->Asked[0].Msg.toStdString();
        EXPECT_TRUE(out->Asked[0].Msg.endsWith(QStringLiteral("\r\n") + c.Reason)) << out->Asked[0].Msg.toStdString();
        EXPECT_TRUE(NativePathExists(c.Item));
    }
}

TEST_F(ElevationTest, ACancelInTheUsersWindowStopsTheElevatedWalk)
{
    TFaultyFileSystem fs;
    for (int i = 1; i <= 10; ++i)
        ASSERT_TRUE(Put(P("src/f%1").arg(i), "new"));
    ASSERT_TRUE(Put(P("dst/f6"), "old"));
    fs.FailOn(TFsOp::Open, ToNativePath(P("src/f5")), EACCES);
    TScopedEnv elevator("TROVE_ELEVATOR", ToNativePath(Elevator()));
    auto *worker = new TtrdFileOperations(&fs);
    for (int i = 1; i <= 10; ++i)
        worker->ListPaths << P("src/f%1").arg(i);
    worker->DestPath = P("dst");
    // Elevate, then Cancel when the elevated instance asks about f6.
    const auto out = Run(worker, {dmmrTryElevated, dmmrCancel});
    ASSERT_EQ(out->Asked.size(), 2u);
    EXPECT_EQ(out->Asked[1].Kind, TFileOpQuestionKind::Overwrite);
    EXPECT_TRUE(NativePathExists(P("dst/f5")));
    EXPECT_EQ(Content(P("dst/f6")), "old");
    for (int i = 7; i <= 10; ++i)
        EXPECT_FALSE(NativePathExists(P("dst/f%1").arg(i))) << i;
    EXPECT_EQ(out->AlertText.section(u'\n', 0, 0), kFailure);
    EXPECT_EQ(EndedCalls, 1);
}

TEST(ElevationLink, TalksOnlyToTheInstanceItStartedAndOnlyInFrames)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ::chmod(ToNativePath(runtime.path()).constData(), 0700);
    TScopedEnv xdg("XDG_RUNTIME_DIR", ToNativePath(runtime.path()));
    TElevationServer server;
    ASSERT_TRUE(server.Listen());
    EXPECT_TRUE(server.Path().startsWith(runtime.path() + u'/'));

    // A peer that is not the started process (nor one it started) is turned away.
    auto stranger = ConnectElevationSocket(server.Path(), ::getuid());
    ASSERT_TRUE(stranger);
    EXPECT_FALSE(server.Accept(999999, 300));

    // This process stands in for the started one.
    auto elevated = ConnectElevationSocket(server.Path(), ::getuid());
    ASSERT_TRUE(elevated);
    auto user = server.Accept(::getpid(), 5000);
    ASSERT_TRUE(user);
    TFileOpQuestion q;
    q.Kind = TFileOpQuestionKind::DeleteError;
    q.Msg = QStringLiteral("Cannot delete the file\r\n/x|y");
    q.MsgType = dtError;
    q.Buttons = TBtnTypes{btCancel, btRetry};
    q.FileToRename = QStringLiteral("/x|y");
    ASSERT_TRUE(elevated->Send(TElevFrame::Question, PackQuestion(q)));
    TElevFrame type;
    QByteArray payload;
    ASSERT_EQ(user->Receive(type, payload, 5000), TElevationChannel::TRead::Frame);
    EXPECT_EQ(type, TElevFrame::Question);
    TFileOpQuestion back;
    ASSERT_TRUE(UnpackQuestion(payload, back));
    EXPECT_EQ(back.Kind, q.Kind);
    EXPECT_EQ(back.Msg, q.Msg);
    EXPECT_EQ(back.Buttons, q.Buttons);
    EXPECT_EQ(back.FileToRename, q.FileToRename);
    // A question out of range is no question.
    EXPECT_FALSE(UnpackQuestion(PackAnswer(1), back));

    // Bytes that are no frame of ours end the link.
    const int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(raw, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = ToNativePath(server.Path());
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    ASSERT_EQ(::connect(raw, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    auto other = server.Accept(::getpid(), 5000);
    ASSERT_TRUE(other);
    const QByteArray garbage("GET / HTTP/1.0\r\n\r\n");
    ASSERT_EQ(::write(raw, garbage.constData(), size_t(garbage.size())), garbage.size());
    EXPECT_EQ(other->Receive(type, payload, 5000), TElevationChannel::TRead::Closed);
    ::close(raw);

    // A socket of another user is not connected to by the elevated side.
    if (::getuid() == 0) {
        ASSERT_EQ(::chown(ToNativePath(server.Path()).constData(), 12345, 12345), 0);
        EXPECT_FALSE(ConnectElevationSocket(server.Path(), 0));
        EXPECT_TRUE(ConnectElevationSocket(server.Path(), 12345));
    }
    EXPECT_FALSE(ConnectElevationSocket(QStringLiteral("relative/socket"), ::getuid()));
}
