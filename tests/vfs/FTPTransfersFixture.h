// A session's transfers against a real FTP server: the server serves a
// temporary folder, the session is driven directly, and a double stands in
// for the worker's three routines (progress with a scripted cancel, a
// question sink with scripted answers, download targets and source streams
// below a destination folder the way the worker's are).
#pragma once

#include "FtpTestServer.h"

#include "ui/TLConfirmDialog.h"
#include "vfs/ftp/uFTPArchive.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace FTPTransfersTest {

struct TQuestion
{
    QList<TBtnType> Buttons;
    TDlgType Type;
    QString Text;
};

class TWorkerDouble
{
public:
    QString Dest;                      // where downloads land
    QList<unsigned> Answers;           // given in order to the questions
    unsigned DefaultAnswer = dmmrNone; // once the script is used up
    QList<TQuestion> Asked;
    QList<int64_t> Totals;      // sizes announced before each file
    QList<int64_t> Results;     // item results (-1 kOK, -11 kFTPError)
    int64_t CancelAtBytes = -1; // answer "cancel" once a count reaches it
    QStringList Requested;      // names the session asked streams for
    QStringList Escaped;        // names that would have left Dest

    void Attach(TFTPInArchive *Session)
    {
        Session->SetProgressCallback(this, Progress);
        Session->SetFTPConfirmActionCallback(this, Confirm);
        Session->SetDownloadTargetCallBack(this, DestStream);
    }
    void AttachUpload(TFTPOutArchive *Session)
    {
        Attach(Session);
        Session->SetGetSrcClassicStreamCallBack(this, SrcStream);
    }

    static HRESULT Progress(void *Sender, bool Total, int64_t Value)
    {
        auto *self = static_cast<TWorkerDouble *>(Sender);
        if (Total)
            self->Totals << Value;
        else if (Value < 0)
            self->Results << Value;
        else if (self->CancelAtBytes >= 0 && Value >= self->CancelAtBytes)
            return E_ABORT;
        return S_OK;
    }
    static unsigned Confirm(void *Sender, const QList<TBtnType> &Buttons, TDlgType Type, const QString &,
                            const QString &Text)
    {
        auto *self = static_cast<TWorkerDouble *>(Sender);
        self->Asked.append({Buttons, Type, Text});
        return self->Answers.isEmpty() ? self->DefaultAnswer : self->Answers.takeFirst();
    }
    static std::unique_ptr<TFTPDownloadTarget> DestStream(void *Sender, const QString &Name)
    {
        auto *self = static_cast<TWorkerDouble *>(Sender);
        self->Requested << Name;
        const bool folder = Name.startsWith(u'*');
        const QString path = QDir::cleanPath(self->Dest + u'/' + (folder ? Name.mid(1) : Name));
        if (!path.startsWith(self->Dest + u'/')) {
            self->Escaped << Name;
            return nullptr;
        }
        if (folder) {
            QDir().mkpath(path);
            return nullptr;
        }
        QDir().mkpath(QFileInfo(path).path());
        // Named only once whole, over what is there.
        auto target = std::make_unique<TFTPDownloadFile>();
        target->Replace = true;
        if (target->Writer.Begin(path, 0644) != 0)
            return nullptr;
        return target;
    }
    static HRESULT SrcStream(void *, const QString &FileName, THandleStream **Stream)
    {
        *Stream = THandleStream::OpenRead(FileName);
        return *Stream ? S_OK : S_FALSE;
    }
};

inline void WriteFile(const QString &Path, const QByteArray &Data)
{
    QDir().mkpath(QFileInfo(Path).path());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << Path.toStdString();
    f.write(Data);
}

inline QByteArray ReadFile(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline QByteArray Sha256(const QString &Path)
{
    QFile f(Path);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return {};
    return h.result().toHex();
}

// Content that differs at every offset, so a shifted or truncated copy shows.
inline QByteArray Pattern(qsizetype Size, char Seed)
{
    QByteArray data(Size, Qt::Uninitialized);
    uint32_t x = uint32_t(Seed) * 2654435761u + 1;
    for (qsizetype i = 0; i < Size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 24);
    }
    return data;
}

// Exit code of a peer program (-1 when it did not run to its end).
inline int RunPeer(const QString &Program, const QStringList &Args, QString *Output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(5000);
        return -1;
    }
    if (Output)
        *Output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every path below Root, relative, sorted: what a tree holds.
inline QStringList TreeOf(const QString &Root)
{
    QStringList paths;
    QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(Root).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

class TFtpTransfers : public ::testing::Test
{
protected:
    QTemporaryDir Work;
    QString Served; // the server's root
    QString Local;  // downloads / upload sources
    TestSupport::TFtpTestServer Server;
    TWorkerDouble Worker;
    QStringList Log;
    TFTPOutArchive *Session = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        Served = Work.filePath(QStringLiteral("served"));
        Local = Work.filePath(QStringLiteral("local"));
        QDir().mkpath(Served);
        QDir().mkpath(Local);
        Worker.Dest = Local;
    }
    void TearDown() override { CloseSession(); }

    void StartServer(const QString &CertPem = {}, bool NoMlsd = false)
    {
        TestSupport::TFtpTestServer::TOptions o;
        o.Root = Served;
        o.CertPem = CertPem;
        o.NoMlsd = NoMlsd;
        ASSERT_TRUE(Server.Start(o)) << Server.Error().toStdString();
    }

    // A changing session logged in, attached to the double, in Folder.
    void OpenSession(const QString &Folder = QStringLiteral("/"), bool Tls = false)
    {
        if (!Server.Running())
            StartServer();
        OpenSessionOn(Server.Port(), Folder, Tls);
    }
    void OpenSessionOn(int Port, const QString &Folder, bool Tls = false)
    {
        TFTPSettings s;
        s.TargetHost = QStringLiteral("127.0.0.1");
        s.TargetPort = QString::number(Port);
        s.UserName = QStringLiteral("probe");
        s.Password = QStringLiteral("secret");
        s.Timeout = 15000;
        s.PassiveMode = true;
        s.BinaryMode = true;
        s.AutoTLS = Tls;
        Session = CreateFTPOutArchive();
        Worker.AttachUpload(Session);
        ASSERT_TRUE(Session->OpenFTP(s, Log));
        ListFolder(Folder);
    }
    void ListFolder(const QString &Folder)
    {
        QString entered;
        ASSERT_TRUE(Session->FTPListPath(Folder, entered)) << Folder.toStdString();
    }
    void CloseSession()
    {
        if (Session) {
            Session->Close();
            Session->Release();
            Session = nullptr;
        }
    }

    // Listing indexes of the current folder's entries with these names.
    std::vector<uint32_t> IndexesOf(const QList<QByteArray> &Names)
    {
        std::vector<uint32_t> found;
        const TFTPList &list = Session->Client()->FtpList;
        for (const QByteArray &name : Names)
            for (qsizetype i = 0; i < list.Count(); ++i)
                if (list.Item(i).FileName == name)
                    found.push_back(uint32_t(i));
        EXPECT_EQ(found.size(), size_t(Names.size())) << "not all names are listed";
        return found;
    }
    std::vector<uint32_t> AllIndexes()
    {
        std::vector<uint32_t> all(Session->GetNumberOfItems());
        for (uint32_t i = 0; i < all.size(); ++i)
            all[i] = i;
        return all;
    }
    void Download(const std::vector<uint32_t> &Indexes)
    {
        Worker.Attach(Session);
        Session->ExtractItems(Indexes.data(), uint32_t(Indexes.size()), false, nullptr, nullptr);
    }

    // lftp's copy of a server folder.
    void Mirror(const QString &ServerFolder, const QString &Into)
    {
        QString out;
        const QString script = QStringLiteral("set ftp:ssl-allow no; set net:max-retries 1; set net:timeout 15; "
                                              "mirror \"%1\" \"%2\"; quit")
                                   .arg(ServerFolder, Into);
        ASSERT_EQ(RunPeer(QStringLiteral("lftp"),
                          {QStringLiteral("-u"), QStringLiteral("probe,secret"), QStringLiteral("-p"),
                           QString::number(Server.Port()), QStringLiteral("-e"), script, QStringLiteral("127.0.0.1")},
                          &out),
                  0)
            << out.toStdString();
    }
    static void ExpectSameTree(const QString &A, const QString &B)
    {
        QString out;
        EXPECT_EQ(RunPeer(QStringLiteral("diff"), {QStringLiteral("-r"), A, B}, &out), 0) << out.toStdString();
        EXPECT_EQ(TreeOf(A), TreeOf(B));
    }
};

} // namespace FTPTransfersTest
