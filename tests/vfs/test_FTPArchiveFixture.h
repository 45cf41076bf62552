// A browsing session against a real pyftpdlib server on 127.0.0.1 serving a
// temporary folder, with scripted answers for the login and confirm
// questions. Cache files go to a temporary folder of the test's own, so
// they can be counted.
#pragma once

#include "vfs/ftp/uFTPArchive.h"

#include "FtpTestServer.h"
#include "TestSupport.h"

#include "ui/TLConfirmDialog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ftptest {

// Answers handed to the confirm question in order (the last one repeats).
struct TConfirmScript
{
    // Has to hold at least one answer, since Callback reads Answers.last() on each call.
    QList<unsigned> Answers{unsigned(dmmrYes)};
    int Asked = 0;
    QStringList Texts;
    QList<TDlgType> Types;

    static unsigned Callback(void *sender, const QList<TBtnType> &, TDlgType type, const QString &, const QString &text)
    {
        auto *self = static_cast<TConfirmScript *>(sender);
        // With {Yes, No} the calls answer Yes, No, No: index 2 is past the end, so value() falls
        // back to the last entry. Asked is still the old count here and moves on afterwards.
        const unsigned answer = self->Answers.value(self->Asked, self->Answers.last());
        ++self->Asked;
        self->Texts << text;
        self->Types << type;
        return answer;
    }
};

// The login question's answer (declined when Accept is false).
struct TLoginScript
{
    QString Answer;
    bool Accept = true;
    int Asked = 0;

    static HRESULT Callback(void *sender, QString &password)
    {
        auto *self = static_cast<TLoginScript *>(sender);
        ++self->Asked;
        // A declined question is still counted, and the password stays untouched.
        if (!self->Accept)
            return E_ABORT;
        password = self->Answer;
        return S_OK;
    }
};

class FtpSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(FTemp.isValid());
        // qgetenv gives a null array for an unset variable and a non-null empty one for a variable
        // set to nothing. TearDown relies on that difference to choose between unsetting and
        // restoring.
        FOldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", FTemp.path().toLocal8Bit());
    }

    void TearDown() override
    {
        // FLog, FConfirm and FLogin are declared after FSession and so are destroyed before it.
        // Dropping the reference here lets the session go while the objects its callbacks point at
        // still exist.
        FSession.Reset();
        if (FOldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOldTmp);
    }

    void StartServer(TestSupport::TFtpTestServer::TOptions options = {})
    {
        options.Root = FRoot.path();
        ASSERT_TRUE(FServer.Start(options)) << FServer.Error().toStdString();
    }

    TFTPSettings Settings() const
    {
        TFTPSettings s;
        s.TargetHost = QStringLiteral("127.0.0.1");
        // The port comes from the running server, so StartServer has to come before Settings and
        // Open.
        s.TargetPort = QString::number(FServer.Port());
        s.UserName = QStringLiteral("probe");
        s.Password = QStringLiteral("secret");
        s.Timeout = 10000;
        s.PassiveMode = true;
        return s;
    }

    TFTPInArchive &NewSession()
    {
        // Replaces the fixture's earlier session, so a reference returned before must not be used
        // again.
        FSession = T7zRef<TFTPInArchive>(new TFTPInArchive());
        FSession->SetFTPConfirmActionCallback(&FConfirm, &TConfirmScript::Callback);
        FSession->SetPasswordCallback(&FLogin, &TLoginScript::Callback);
        return *FSession.Get();
    }

    // A logged-in session.
    TFTPInArchive &Open()
    {
        TFTPInArchive &s = NewSession();
        TFTPSettings rec = Settings();
        EXPECT_TRUE(s.OpenFTP(rec, FLog));
        return s;
    }

    void Put(const QString &relative, const QByteArray &content = "x")
    {
        const QString path = FRoot.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    void Folder(const QString &relative) { ASSERT_TRUE(QDir().mkpath(FRoot.filePath(relative))); }

    QStringList Names(TFTPInArchive &s)
    {
        QStringList names;
        for (uint32_t i = 0; i < s.GetNumberOfItems(); ++i)
            names << s.GetItemName(i);
        // Sorted for comparing against fixed lists; a position in the result is therefore no item
        // index.
        names.sort();
        return names;
    }

    QStringList CacheFiles() const
    {
        // Counts just names starting with "TL", so other temporary files in the folder do not
        // disturb the tests.
        return QDir(FTemp.path()).entryList({QStringLiteral("TL*")}, QDir::Files, QDir::Name);
    }

    QTemporaryDir FRoot;
    QTemporaryDir FTemp;
    QByteArray FOldTmp;
    TestSupport::TFtpTestServer FServer;
    T7zRef<TFTPInArchive> FSession;
    QStringList FLog;
    TConfirmScript FConfirm;
    TLoginScript FLogin;
};

} // namespace ftptest
