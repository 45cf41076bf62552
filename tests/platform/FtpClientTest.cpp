// The FTP/FTPS client against real servers on 127.0.0.1: pyftpdlib (plain and
// explicit TLS) started per test.
#include "FtpClientFixture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>

#include <atomic>
#include <future>
#include <thread>

namespace {

using namespace ftpclienttest;

// Adds a bool to the fixture, false for plain FTP and true for TLS. Each TEST_P below reads it
// with GetParam() and runs once per value, so expectations that differ between the two are written
// as `tls ? 1 : 0`.
class FtpClientBothTest : public FtpClientTest, public ::testing::WithParamInterface<bool>
{
};

// Checks each change from two sides: the client's return value and the real folder under Root. The
// order matters, because moved.bin has to be gone before DeleteDir can remove the folder that held
// it.
TEST_P(FtpClientBothTest, CommandsChangeTheServerFolderTree)
{
    const bool tls = GetParam();
    StartServer(tls);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("file.bin")), QByteArray(1234, 'x')));
    TFTPSend c;
    Setup(c, tls);
    std::vector<std::pair<bool, QByteArray>> status;
    // Set before Login(), so the AUTH, PROT and PASS commands of the login are recorded as well.
    // The bool is false for a command sent and true for a reply line.
    c.OnStatus = [&](bool response, const QByteArray &v) { status.emplace_back(response, v); };
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();
    EXPECT_TRUE(c.IsConnected());
    EXPECT_TRUE(c.CanResume()); // pyftpdlib offers REST STREAM
    EXPECT_EQ(c.GetCurrentDir(), "/");

    EXPECT_TRUE(c.CreateDir("sub dir"));
    EXPECT_TRUE(QFileInfo(Root.filePath(QStringLiteral("sub dir"))).isDir());
    EXPECT_TRUE(c.ChangeWorkingDir("sub dir"));
    EXPECT_EQ(c.GetCurrentDir(), "/sub dir");
    EXPECT_TRUE(c.ChangeToParentDir());
    EXPECT_EQ(c.GetCurrentDir(), "/");
    EXPECT_FALSE(c.ChangeWorkingDir("missing"));
    // ResultCode() and ResultString() describe the latest command, so they are read before the
    // next call replaces them.
    EXPECT_EQ(c.ResultCode(), 550);
    EXPECT_TRUE(c.ResultString().startsWith("550 ")) << c.ResultString().toStdString();

    ASSERT_EQ(c.FTPCommand("TYPE I"), 200); // pyftpdlib answers SIZE in binary mode only
    EXPECT_EQ(c.FileSize("file.bin"), 1234);
    EXPECT_EQ(c.FileSize("missing.bin"), -1);
    EXPECT_TRUE(c.RenameFile("file.bin", "sub dir/moved.bin"));
    EXPECT_TRUE(QFile::exists(Root.filePath(QStringLiteral("sub dir/moved.bin"))));
    // file.bin has already moved into the folder, so this rename has no source and must fail.
    EXPECT_FALSE(c.RenameFile("file.bin", "again.bin"));
    EXPECT_TRUE(c.DeleteFile("sub dir/moved.bin"));
    EXPECT_FALSE(c.DeleteFile("sub dir/moved.bin"));
    EXPECT_TRUE(c.DeleteDir("sub dir"));
    EXPECT_FALSE(QFileInfo::exists(Root.filePath(QStringLiteral("sub dir"))));
    EXPECT_TRUE(c.NoOp());

    // Every command went through the hook, the password too (hiding it is
    // the hook's business), and every reply line came back through it.
    auto sent = [&](const QByteArray &cmd) {
        // Compares the whole entry, so a command counts only if it reached the hook without its
        // line ending and with exactly this text.
        return std::count(status.begin(), status.end(), std::make_pair(false, cmd));
    };
    EXPECT_EQ(sent("PASS secret"), 1);
    EXPECT_EQ(sent("NOOP"), 1);
    EXPECT_EQ(sent("AUTH TLS"), tls ? 1 : 0);
    EXPECT_EQ(sent("PROT P"), tls ? 1 : 0);
    // Only the code is compared, since the wording after 230 is up to the server.
    EXPECT_TRUE(
        std::any_of(status.begin(), status.end(), [](const auto &s) { return s.first && s.second.startsWith("230"); }));

    EXPECT_TRUE(c.Logout());
    EXPECT_FALSE(c.IsConnected());
    EXPECT_EQ(tls ? 1 : 0, CertAsked);
}

TEST_P(FtpClientBothTest, TenMegabytesGoBothWaysUnchanged)
{
    const bool tls = GetParam();
    StartServer(tls);
    // 10 * 1024 * 1024 + 17 is 10485777, an odd number. It is no multiple of an even block size,
    // so such a transfer has to end with a short block.
    const QByteArray payload = RandomBytes(10 * 1024 * 1024 + 17, 42);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("down.bin")), payload));
    TFTPSend c;
    Setup(c, tls);
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();
    // Binary mode is needed for the hashes to match, as text mode may rewrite line endings. The
    // FileSize() call further down depends on it too.
    ASSERT_EQ(c.FTPCommand("TYPE I"), 200);

    // Download into a file, with progress per block.
    int64_t received = 0;
    int64_t largestBlock = 0;
    // count is the size of one block, not a running total, which is why it is added up here.
    // Returning false lets the transfer go on; true would abort it.
    c.OnDataStatus = [&](THookSocketReason reason, int64_t count) {
        EXPECT_EQ(reason, HR_ReadCount);
        received += count;
        largestBlock = std::max(largestBlock, count);
        return false;
    };
    const QString local = Work.filePath(QStringLiteral("down.bin"));
    {
        // The inner scope closes the file, and so flushes it, before FileSha256() opens it again
        // by name.
        QFile out(local);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // A transfer takes three steps in this order: DataSocket() prepares the data connection,
        // the command names the file, then DataRead() or DataWrite() moves the bytes.
        ASSERT_TRUE(c.DataSocket()) << c.ResultString().toStdString();
        // Dividing by 100 accepts any preliminary reply: 125 and 150 both give 1, while a refusal
        // such as 550 gives 5.
        ASSERT_EQ(c.FTPCommand("RETR down.bin") / 100, 1) << c.ResultString().toStdString();
        ASSERT_TRUE(c.DataRead(&out)) << c.ResultString().toStdString();
        // The code is 226 without another command being sent, so DataRead() itself has read the
        // closing reply from the control connection.
        EXPECT_EQ(c.ResultCode(), 226);
    }
    EXPECT_EQ(received, payload.size());
    EXPECT_LE(largestBlock, c.SendMaxChunk);
    EXPECT_EQ(FileSha256(local), Sha256(payload));

    // Upload from the file just received.
    int64_t sent = 0;
    c.OnDataStatus = [&](THookSocketReason reason, int64_t count) {
        EXPECT_EQ(reason, HR_WriteCount);
        EXPECT_LE(count, c.SendMaxChunk);
        sent += count;
        return false;
    };
    {
        QFile in(local);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(c.DataSocket());
        ASSERT_EQ(c.FTPCommand("STOR up.bin") / 100, 1) << c.ResultString().toStdString();
        ASSERT_TRUE(c.DataWrite(&in)) << c.ResultString().toStdString();
    }
    EXPECT_EQ(sent, payload.size());
    EXPECT_EQ(FileSha256(Root.filePath(QStringLiteral("up.bin"))), Sha256(payload))
        << QFileInfo(Root.filePath(QStringLiteral("up.bin"))).size();
    // Asks the server itself for the size, which also shows that the control connection still
    // answers in step after the upload.
    EXPECT_EQ(c.FileSize("up.bin"), payload.size());

    // An empty upload is a transfer too.
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("STOR empty.bin") / 100, 1);
    // With no bytes to send, the data connection must still be opened and closed, or the server
    // would not end up with a file of size 0. The NoOp() after it would catch a closing reply left
    // unread.
    EXPECT_TRUE(c.DataWrite(&empty));
    EXPECT_EQ(QFileInfo(Root.filePath(QStringLiteral("empty.bin"))).size(), 0);
    EXPECT_TRUE(c.NoOp());
    EXPECT_TRUE(c.Logout());
}

TEST_P(FtpClientBothTest, ListingFillsTheRawLines)
{
    const bool tls = GetParam();
    StartServer(tls);
    ASSERT_TRUE(QDir(Root.path()).mkdir(QStringLiteral("folder")));
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("a file.txt")), "abc"));
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("folder/inner.txt")), "abcd"));
    TFTPSend c;
    Setup(c, tls);
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();

    // Looks at the lines afresh on each call, so it counts within the latest listing. Names are
    // matched at the end of the line, because the columns before them vary.
    auto linesEndingWith = [&](const QByteArray &name) {
        return std::count_if(c.FtpList.Lines.begin(), c.FtpList.Lines.end(),
                             [&](const QByteArray &l) { return l.endsWith(name); });
    };
    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    // Two lines stand for the file and the folder in the root. folder/inner.txt is absent, so the
    // listing does not descend.
    EXPECT_EQ(c.FtpList.Lines.size(), 2);
    EXPECT_EQ(linesEndingWith(" a file.txt"), 1);
    EXPECT_EQ(linesEndingWith(" folder"), 1);
    for (const QByteArray &l : std::as_const(c.FtpList.Lines))
        EXPECT_FALSE(l.contains('\r') || l.contains('\n'));

    ASSERT_TRUE(c.List("folder", false));
    ASSERT_EQ(c.FtpList.Lines.size(), 1);
    // A Unix-style line starts with '-' for a plain file and 'd' for a folder, so this is
    // inner.txt and not an entry for the folder itself.
    EXPECT_TRUE(c.FtpList.Lines[0].startsWith("-")) << c.FtpList.Lines[0].toStdString();

    // From here the same List() call sends MLSD. Its lines carry facts such as `type=` and put the
    // name after "; ".
    c.UseMLSDList = true;
    ASSERT_TRUE(c.List({}, false));
    EXPECT_EQ(c.FtpList.Lines.size(), 2);
    EXPECT_EQ(linesEndingWith("; a file.txt"), 1);
    EXPECT_TRUE(std::all_of(c.FtpList.Lines.begin(), c.FtpList.Lines.end(),
                            [](const QByteArray &l) { return l.contains("type="); }));
    // Counted on the server: one MLSD from the call just made and two LIST from the calls before
    // the switch, so neither kind stood in for the other.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("MLSD")), 1);
    EXPECT_EQ(Server.CountCommand(QStringLiteral("LIST")), 2);

    // A listing the server refuses fails and leaves no lines behind.
    EXPECT_FALSE(c.List("no such folder", false));
    // The listing before this one left two lines, so an empty list shows that they were dropped
    // and cannot be taken for the refused folder's content.
    EXPECT_TRUE(c.FtpList.Lines.isEmpty());
    EXPECT_TRUE(c.NoOp());
}

// The last argument names the runs, so a failure shows up with the suffix /Plain or /Tls instead
// of /0 or /1.
INSTANTIATE_TEST_SUITE_P(PlainAndTls, FtpClientBothTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Tls" : "Plain"; });

TEST_F(FtpClientTest, RefusedLoginReportsTheServerReply)
{
    StartServer(false);
    TFTPSend c;
    Setup(c, false);
    // Has to follow Setup(), which fills in the password the server accepts.
    c.Password = QStringLiteral("wrong");
    EXPECT_FALSE(c.Login());
    EXPECT_EQ(c.ResultCode(), 530);
    EXPECT_TRUE(c.ResultString().startsWith("530 ")) << c.ResultString().toStdString();
    EXPECT_FALSE(c.IsConnected());
}

TEST_F(FtpClientTest, CommandsWithLineBreaksAreNeverSent)
{
    StartServer(false);
    ASSERT_TRUE(QDir(Root.path()).mkdir(QStringLiteral("keep")));
    TFTPSend c;
    Setup(c, false);
    int sentToHook = 0;
    ASSERT_TRUE(c.Login());
    // Replaced only after the login, so the count starts at zero and covers just the commands
    // below; reply lines add nothing.
    c.OnStatus = [&](bool response, const QByteArray &) { sentToHook += response ? 0 : 1; };
    const int before = Server.ReceivedCommands().size();

    // Covers CR LF, a lone LF, a lone CR, a NUL and a break at the very end. The NUL case needs
    // its length spelled out, 8 + 1 + 4 = 13, because the array would otherwise end at the NUL.
    const QByteArray smuggled[] = {
        "RMD keep\r\nNOOP", "RMD keep\nNOOP", "RMD keep\rNOOP", QByteArray("RMD keep\0NOOP", 13), "NOOP\r\n",
    };
    for (const QByteArray &cmd : smuggled) {
        // Percent-encoding makes the control characters visible in a failure message, for example
        // %0D%0A.
        SCOPED_TRACE(cmd.toPercentEncoding().toStdString());
        // Zero is no FTP reply code, so it tells a command refused locally from one the server
        // answered.
        EXPECT_EQ(c.FTPCommand(cmd), 0);
        EXPECT_EQ(c.ResultCode(), 0);
        EXPECT_EQ(c.ResultString(), "Refused: a line break inside a command");
    }
    // The helpers that build commands from names refuse the same way.
    EXPECT_FALSE(c.DeleteDir("keep\r\nNOOP"));
    EXPECT_FALSE(c.ChangeWorkingDir("keep\nNOOP"));
    // Only the second name holds a break. The rename has to be refused before its first half goes
    // out, or the hook would count one command sent.
    EXPECT_FALSE(c.RenameFile("keep", "x\r\nRMD keep"));
    EXPECT_FALSE(c.CreateDir("new\nNOOP"));
    // Length 5 is the four letters plus the NUL, which a plain literal would lose.
    EXPECT_FALSE(c.DeleteFile(QByteArray("keep\0", 5)));
    EXPECT_EQ(c.FileSize("keep\r\nNOOP"), -1);
    EXPECT_FALSE(c.List("keep\r\nNOOP", false));

    // The hook and the server's own log are checked separately, so a command that slipped past the
    // hook would still show up in the second count.
    EXPECT_EQ(sentToHook, 0);
    EXPECT_EQ(Server.ReceivedCommands().size(), before);
    EXPECT_TRUE(QFileInfo(Root.filePath(QStringLiteral("keep"))).isDir());
    EXPECT_TRUE(c.NoOp()); // the control connection is still in step
}

TEST_F(FtpClientTest, MultiLineRepliesAreReadWhole)
{
    StartServer(false);
    TFTPSend c;
    Setup(c, false);
    std::vector<QByteArray> replyLines;
    ASSERT_TRUE(c.Login());
    c.OnStatus = [&](bool response, const QByteArray &v) {
        if (response)
            replyLines.push_back(v);
    };
    for (const QByteArray &cmd : {QByteArray("FEAT"), QByteArray("HELP")}) {
        SCOPED_TRACE(cmd.toStdString());
        replyLines.clear();
        const int code = c.FTPCommand(cmd);
        // 211 is the usual answer to FEAT and 214 to HELP; the code found here is reused to check
        // the frame of the reply.
        ASSERT_TRUE(code == 211 || code == 214) << code;
        const QList<QByteArray> full = c.FullResult();
        ASSERT_GT(full.size(), 2);
        // A multi-line reply opens with the code and a hyphen and closes with the code and a
        // space, for example "211-" and "211 ".
        EXPECT_TRUE(full.first().startsWith(QByteArray::number(code) + '-'));
        EXPECT_TRUE(full.last().startsWith(QByteArray::number(code) + ' '));
        EXPECT_EQ(c.ResultString(), full.last());
        // The hook must have seen the same lines in the same order, each of them once.
        EXPECT_EQ(std::vector<QByteArray>(full.begin(), full.end()), replyLines);
        // The next command gets its own reply, not a leftover line.
        EXPECT_EQ(c.FTPCommand("NOOP"), 200);
    }
}

TEST_F(FtpClientTest, CurrentFolderUndoesDoubledQuotes)
{
    StartServer(false);
    ASSERT_TRUE(QDir(Root.path()).mkpath(QStringLiteral("say \"hi\"/x y")));
    TFTPSend c;
    Setup(c, false);
    ASSERT_TRUE(c.Login());
    ASSERT_TRUE(c.ChangeWorkingDir("say \"hi\"/x y"));
    EXPECT_TRUE(c.ResultString().size() > 0);
    // Sent raw to show that the server really doubles the quotes: the folder say "hi" arrives as
    // say ""hi"". Without this check, GetCurrentDir() could pass with nothing to undo.
    c.FTPCommand("PWD");
    EXPECT_TRUE(c.ResultString().contains("\"\"hi\"\"")) << c.ResultString().toStdString();
    EXPECT_EQ(c.GetCurrentDir(), "/say \"hi\"/x y");
}

// An older server without EPSV: PASV, whose address is not followed (the
// server here names an unroutable one) — the data connection goes to the
// control connection's peer.
TEST_F(FtpClientTest, PassiveModeFallsBackWhenEpsvIsUnknown)
{
    // Filled in by hand, since StartServer() has no parameters for switching EPSV off or for the
    // address named in the PASV reply.
    TFtpTestServer::TOptions o;
    o.Root = Root.path();
    o.NoEpsv = true;
    o.PasvAddress = QStringLiteral("192.0.2.1");
    ASSERT_TRUE(Server.Start(o)) << Server.Error().toStdString();
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("f.txt")), "hello"));
    TFTPSend c;
    Setup(c, false);
    c.Timeout = 5000;
    QList<QByteArray> pasvReplies;
    c.OnStatus = [&](bool response, const QByteArray &v) {
        if (response && v.startsWith("227"))
            pasvReplies.append(v);
    };
    ASSERT_TRUE(c.Login());
    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    EXPECT_EQ(c.FtpList.Lines.size(), 1);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("RETR f.txt") / 100, 1);
    ASSERT_TRUE(c.DataRead(&out));
    EXPECT_EQ(out.data(), "hello");
    // EPSV is tried once; the refusal is remembered.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("EPSV")), 1);
    // The listing and the download each need a data connection of their own, hence two PASV
    // commands against a single EPSV.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("PASV")), 2);
    ASSERT_EQ(pasvReplies.size(), 2);
    // Proves that the unroutable address really was offered, so the transfers above worked
    // although the client had been given it.
    EXPECT_TRUE(pasvReplies[0].contains("(192,0,2,1,")) << pasvReplies[0].toStdString();
}

// A true answer from the progress hook, or Abort() from another thread, ends
// the transfer with ABOR; the session goes on afterwards.
TEST_F(FtpClientTest, TransfersAbortWithAbor)
{
    StartServer(false);
    const QByteArray payload = RandomBytes(8 * 1024 * 1024, 7);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("big.bin")), payload));
    TFTPSend c;
    Setup(c, false);
    // At 16 KiB a block, the 8 MiB file takes at least 512 blocks, so a stop at the second or
    // third comes long before the end.
    c.SendMaxChunk = 16 * 1024;
    ASSERT_TRUE(c.Login());
    ASSERT_EQ(c.FTPCommand("TYPE I"), 200);

    int blocks = 0;
    // Returns false for the first block and true for the second. That blocks is still 2 afterwards
    // shows that the hook was not called again once it had asked for the stop.
    c.OnDataStatus = [&](THookSocketReason, int64_t) { return ++blocks == 2; };
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("RETR big.bin") / 100, 1);
    EXPECT_FALSE(c.DataRead(&sink));
    EXPECT_EQ(blocks, 2);
    EXPECT_LT(sink.size(), payload.size());
    EXPECT_EQ(Server.CountCommand(QStringLiteral("ABOR")), 1);
    EXPECT_TRUE(c.NoOp());
    EXPECT_EQ(c.ResultCode(), 200);

    // Upload, stopped from another thread. The third block waits for the
    // stop to be asked for, so the upload cannot end before it lands.
    std::atomic<int> upBlocks{0};
    // Two signals in a row: the hook reports the third block, then the stopper reports that
    // Abort() has been called. The hook blocks the upload in between.
    std::promise<void> thirdBlockSent, stopAsked;
    std::shared_future<void> stopAskedFuture = stopAsked.get_future().share();
    c.OnDataStatus = [&](THookSocketReason, int64_t) {
        // Tests for exactly 3, because setting a promise a second time throws.
        if (++upBlocks == 3) {
            thirdBlockSent.set_value();
            stopAskedFuture.wait();
        }
        return false;
    };
    QBuffer source;
    source.setData(payload);
    source.open(QIODevice::ReadOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("STOR up.bin") / 100, 1);
    // Abort() has to return while the upload is still held in the hook. If it waited for the
    // transfer to finish, neither thread could go on.
    std::thread stopper([&, reached = thirdBlockSent.get_future()]() mutable {
        reached.wait();
        c.Abort();
        stopAsked.set_value();
    });
    EXPECT_FALSE(c.DataWrite(&source));
    // Below three blocks the hook has not set this promise, so setting it here cannot be the
    // second time.
    if (upBlocks < 3)
        thirdBlockSent.set_value(); // ended early: the stopper must not wait for ever
    stopper.join();
    EXPECT_EQ(upBlocks.load(), 3);
    // The count includes the ABOR of the download above, so the upload added one.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("ABOR")), 2);
    ASSERT_TRUE(c.List({}, false)) << c.ResultString().toStdString();
    EXPECT_TRUE(c.NoOp());
    EXPECT_EQ(c.ResultCode(), 200);

    // An Abort() left over from the stopped transfer does not stop the next.
    sink.buffer().clear();
    // Emptying the buffer does not move the write position, which still stands where the aborted
    // download ended. Without the rewind the new bytes would not start at 0 and the hash would
    // differ.
    sink.seek(0);
    c.OnDataStatus = nullptr;
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("RETR big.bin") / 100, 1);
    EXPECT_TRUE(c.DataRead(&sink));
    EXPECT_EQ(Sha256(sink.data()), Sha256(payload));
}

// Logged in on this thread, used on another, then back: the sockets follow
// the calling thread.
TEST_F(FtpClientTest, SessionMovesBetweenThreads)
{
    StartServer(true);
    const QByteArray payload = RandomBytes(1024 * 1024, 3);
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("t.bin")), payload));
    TFTPSend c;
    Setup(c, true);
    ASSERT_TRUE(c.Login()) << c.ResultString().toStdString();

    QByteArray downloaded;
    bool listed = false, stored = false, retrieved = false;
    ASSERT_EQ(c.FTPCommand("TYPE I"), 200);
    // The two threads take turns: this one does nothing but join until the worker ends. That is
    // why the plain bools and the byte array need no lock.
    std::thread worker([&] {
        listed = c.List({}, false);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The && chain keeps the order of the three steps and stops at the first that fails,
        // leaving a single flag to check after the join.
        retrieved = c.DataSocket() && c.FTPCommand("RETR t.bin") / 100 == 1 && c.DataRead(&out);
        downloaded = out.data();
        QBuffer in;
        in.setData(payload);
        in.open(QIODevice::ReadOnly);
        stored = c.DataSocket() && c.FTPCommand("STOR back.bin") / 100 == 1 && c.DataWrite(&in);
    });
    worker.join();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(retrieved);
    EXPECT_TRUE(stored);
    EXPECT_EQ(Sha256(downloaded), Sha256(payload));
    EXPECT_EQ(FileSha256(Root.filePath(QStringLiteral("back.bin"))), Sha256(payload));
    // Back on the first thread.
    EXPECT_TRUE(c.NoOp());
    // The list still holds the worker's result, taken before back.bin was stored, so t.bin is its
    // only line.
    EXPECT_EQ(c.FtpList.Lines.size(), 1);
    // The login and three data connections used TLS, yet the hook was asked once: the certificate
    // accepted at login is not asked about again.
    EXPECT_EQ(CertAsked, 1);
    EXPECT_TRUE(c.Logout());
}

TEST_F(FtpClientTest, ServerGoneMakesCallsFail)
{
    StartServer(false);
    TFTPSend c;
    Setup(c, false);
    c.Timeout = 3000;
    ASSERT_TRUE(c.Login());
    // Shows the session working first, so the failures below come from stopping the server. It
    // also leaves a 200 behind, which the lost connection must reset to 0.
    ASSERT_TRUE(c.NoOp());
    Server.Stop();
    EXPECT_FALSE(c.NoOp());
    EXPECT_EQ(c.ResultCode(), 0);
    EXPECT_FALSE(c.IsConnected());
    EXPECT_FALSE(c.List({}, false));
    EXPECT_TRUE(c.GetCurrentDir().isEmpty());
    EXPECT_FALSE(c.Logout());
}

// The server dies in the middle of a download: the data connection simply
// ends, which must not pass for a complete file.
TEST_F(FtpClientTest, ServerDyingMidDownloadFailsTheTransfer)
{
    StartServer(false);
    // 32 MiB in blocks of at most 16 KiB makes 2048 or more, so stopping the server at the first
    // one leaves nearly the whole file unsent.
    ASSERT_TRUE(WriteFile(Root.filePath(QStringLiteral("big.bin")), RandomBytes(32 * 1024 * 1024, 9)));
    TFTPSend c;
    Setup(c, false);
    c.Timeout = 3000;
    c.SendMaxChunk = 16 * 1024;
    ASSERT_TRUE(c.Login());
    ASSERT_EQ(c.FTPCommand("TYPE I"), 200);
    int blocks = 0;
    c.OnDataStatus = [&](THookSocketReason, int64_t) {
        // Runs inside DataRead(), so the server stops while the transfer is under way. The hook
        // still returns false, so the failure comes from the lost connection and not from a
        // requested abort.
        if (++blocks == 1)
            Server.Stop();
        return false;
    };
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    ASSERT_TRUE(c.DataSocket());
    ASSERT_EQ(c.FTPCommand("RETR big.bin") / 100, 1);
    EXPECT_FALSE(c.DataRead(&sink));
    EXPECT_LT(sink.size(), 32 * 1024 * 1024);
    EXPECT_FALSE(c.IsConnected());
}

// TLS asked of a server without it: the login stops before the user name
// and password would go out in the clear.
TEST_F(FtpClientTest, TlsRefusedByTheServerSendsNoPassword)
{
    StartServer(false);
    TFTPSend c;
    Setup(c, true);
    EXPECT_FALSE(c.Login());
    // Any permanent refusal will do, for example 500 or 502, as servers differ in the code they
    // give for an unknown AUTH.
    EXPECT_EQ(c.ResultCode() / 100, 5) << c.ResultString().toStdString();
    EXPECT_FALSE(c.IsConnected());
    // AUTH was tried once, so the zeros below mean that the login stopped there and not that
    // nothing was sent at all.
    EXPECT_EQ(Server.CountCommand(QStringLiteral("AUTH")), 1);
    EXPECT_EQ(Server.CountCommand(QStringLiteral("USER")), 0);
    EXPECT_EQ(Server.CountCommand(QStringLiteral("PASS")), 0);
}

// A server that takes the connection and never says a word: the login
// gives up after the timeout instead of hanging.
TEST_F(FtpClientTest, SilentServerFailsTheLogin)
{
    // Nothing accepts the connection in code; the system completes it for a listening socket. The
    // client therefore connects and then waits for a greeting that does not come.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    TFTPSend c;
    // Set by hand, because Setup() takes the port from the fixture's FTP server, which is not
    // started here.
    c.TargetHost = QStringLiteral("127.0.0.1");
    c.TargetPort = QString::number(silent.serverPort());
    c.Timeout = 500;
    EXPECT_FALSE(c.Login());
    EXPECT_EQ(c.ResultString(), "Timeout waiting for the reply");
    EXPECT_FALSE(c.IsConnected());
}

TEST_F(FtpClientTest, NobodyListeningFailsTheLogin)
{
    TFTPSend c;
    c.TargetHost = QStringLiteral("127.0.0.1");
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the socket again leaves a port number on
    // which nothing listens.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    c.TargetPort = QString::number(probe.serverPort());
    probe.close();
    c.Timeout = 3000;
    EXPECT_FALSE(c.Login());
    // Only checks that there is some text, as the message for a refused connection can differ
    // between systems.
    EXPECT_FALSE(c.ResultString().isEmpty());
    EXPECT_FALSE(c.IsConnected());
    // With no session at all, a command has to fail at once as well.
    EXPECT_FALSE(c.NoOp());
}

} // namespace
