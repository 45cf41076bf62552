// The program's elevated role as pkexec starts it: "-TLOperation", the
// command file and the socket of the instance that asked. It must run with
// no display at all (pkexec gives it none), replay the list, report over the
// socket and end.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/TLProcessRoles.h"
#include "app/UHandleNonCMDParams.h"
#include "fileops/TLCmdFile.h"
#include "fileops/TLElevationLink.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

// Tests how an elevated start is recognised and how the built program behaves in that role. The
// first test gives the same arguments to the early check on argv and to the role table, and wants
// one answer from both. The others run the program as a child process: SetUp opens the listening
// socket, Start passes its path along, and Serve plays the asking instance until the end is
// reported. The socket must listen before Start, and the exit is awaited only after Serve has
// returned.
const QString kProgram = QStringLiteral(TROVE_BINARY_DIR "/src/trovelander");

TEST(ElevatedRole, StartsAreRecognisedBeforeAnyWindowExists)
{
    // The switch counts in any letter case, but it must be the first argument that is not empty
    // and have another non-empty one after it. Empty arguments are passed over, so {"", switch,
    // "", file} is a start while {switch, ""} is not.
    const struct
    {
        std::vector<const char *> Args;
        bool Operation;
    } cases[] = {
        {{"-TLOperation", "/tmp/TLO1.tmp", "/run/user/0/TLElev-1-a"}, true},
        {{"-tloperation", "/tmp/TLO1.tmp"}, true},
        {{"", "-TLOperation", "", "/tmp/TLO1.tmp"}, true},
        {{"-TLOperation"}, false},
        {{"-TLOperation", ""}, false},
        {{"/tmp", "-TLOperation", "/x"}, false},
        {{}, false},
    };
    for (const auto &c : cases) {
        std::vector<char *> argv{const_cast<char *>("trovelander")};
        QStringList tokens{QStringLiteral("trovelander")};
        for (const char *a : c.Args) {
            // The casts only fit the type of main's argv. The strings are literals, so the
            // function under test must not write to them.
            argv.push_back(const_cast<char *>(a));
            tokens << QString::fromUtf8(a);
        }
        SCOPED_TRACE(tokens.join(u' ').toStdString());
        EXPECT_EQ(TLIsOperationStart(int(argv.size()), argv.data()), c.Operation);
        // The same starts the role table gives the elevated operation.
        EXPECT_EQ(TLChooseProcessRole(TLArgumentTokens(tokens)).Role == TLProcessRole::prOperation, c.Operation);
    }
}

class ElevatedRoleProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so neither the socket nor the
        // process is touched.
        if (!QFileInfo::exists(kProgram))
            GTEST_SKIP() << "the program is not built";
        ASSERT_TRUE(Tmp.isValid());
        Root = Tmp.path();
        ::chmod(ToNativePath(Root).constData(), 0700);
        // Set before Listen, and passed on to the child because Start copies the environment as it
        // then stands.
        Runtime = std::make_unique<TScopedEnv>("XDG_RUNTIME_DIR", ToNativePath(Root));
        ASSERT_TRUE(Server.Listen());
    }
    QString P(const QString &name) const { return Root + u'/' + name; }

    // Starts the program as pkexec would, without a display.
    void Start(const QString &cmdFile)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A platform set for the test run, such as offscreen, would be inherited and hide a need
        // for a display, so it goes along with the display variables.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        Process.setProcessEnvironment(env);
        Process.setProgram(kProgram);
        Process.setArguments({QStringLiteral("-TLOperation"), cmdFile, Server.Path(), QStringLiteral("Default")});
        Process.start();
        ASSERT_TRUE(Process.waitForStarted(10000));
    }

    // Plays the user's instance until the elevated one reports its end;
    // answers every question with `answer`. The questions asked are kept.
    bool Serve(int32_t answer, TElevFinished &end)
    {
        // Needs a started process, since processId() is 0 before that.
        std::unique_ptr<TElevationChannel> link = Server.Accept(pid_t(Process.processId()), 20000);
        if (!link || !link->Send(TElevFrame::Hello, PackAnswer(1033)))
            return false;
        // Ends at the Finished frame or when a read brings no frame. The 20 seconds apply to each
        // read and not to the whole exchange; frames of other types are passed over.
        for (;;) {
            TElevFrame type;
            QByteArray payload;
            if (link->Receive(type, payload, 20000) != TElevationChannel::TRead::Frame)
                return false;
            if (type == TElevFrame::Question) {
                TFileOpQuestion q;
                EXPECT_TRUE(UnpackQuestion(payload, q));
                // A question is kept and answered even if it did not unpack, so the child is not
                // left waiting while the failed check is reported.
                Asked.push_back(q);
                link->Send(TElevFrame::Answer, PackAnswer(answer));
            } else if (type == TElevFrame::Finished) {
                return UnpackFinished(payload, end);
            }
        }
    }

    // Members are destroyed from the last to the first: Process, which kills a child still
    // running, goes before the server, and the folder goes last.
    QTemporaryDir Tmp;
    QString Root;
    std::unique_ptr<TScopedEnv> Runtime;
    TElevationServer Server;
    QProcess Process;
    std::vector<TFileOpQuestion> Asked;
};

} // namespace

TEST_F(ElevatedRoleProcess, ReplaysTheListWithoutADisplayAndReportsItsEnd)
{
    ASSERT_TRUE(QDir().mkpath(P("src")));
    ASSERT_TRUE(QDir().mkpath(P("dst")));
    ASSERT_TRUE(WriteFile(P("src/done"), "done before"));
    ASSERT_TRUE(WriteFile(P("src/next"), "to copy"));
    std::vector<TOperationItem> items(2);
    items[0].Src = P("src/done");
    items[0].Dst = P("dst/done");
    items[0].Size = 11;
    // An item already done must not be copied again; the missing dst/done below is the proof, as
    // its source is there to be copied.
    items[0].Status = osDone;
    items[1].Src = P("src/next");
    items[1].Dst = P("dst/next");
    items[1].Size = 7;
    const QString cmdFile = WriteNewCmdFile(okCopy, items);
    ASSERT_FALSE(cmdFile.isEmpty());

    Start(cmdFile);
    TElevFinished end;
    // No question is expected. Should one come, the answer is Cancel and the question is kept in
    // Asked, so the checks below notice it.
    ASSERT_TRUE(Serve(dmmrCancel, end));
    ASSERT_TRUE(Process.waitForFinished(20000));
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Process.exitCode(), 0) << Process.readAllStandardError().toStdString();
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(end.NbProblems, 0);
    EXPECT_FALSE(end.Cancelled);
    EXPECT_FALSE(NativePathExists(P("dst/done")));
    EXPECT_TRUE(NativePathExists(P("dst/next")));
    // The list is used up by the run: the elevated process leaves no command file behind.
    EXPECT_FALSE(NativePathExists(cmdFile));
}

TEST_F(ElevatedRoleProcess, AMissingListIsReportedToTheUsersInstance)
{
    // The name is never written to disk. The failure travels as one question with an OK button and
    // a problem count of 1, while the exit code stays 0, so the code alone does not tell the
    // asking instance that the work failed.
    Start(P("TLOmissing.tmp"));
    TElevFinished end;
    ASSERT_TRUE(Serve(dmmrOK, end));
    ASSERT_TRUE(Process.waitForFinished(20000));
    EXPECT_EQ(Process.exitCode(), 0);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(
        Asked[0].Msg,
        QStringLiteral("Trovelander encountered a problem and cannot continue the operation.\r\nPlease try again."));
    EXPECT_EQ(Asked[0].Buttons, TBtnTypes{btOK});
    EXPECT_EQ(end.NbProblems, 1);
}
