// A real FTP server (pyftpdlib on 127.0.0.1) serving a fresh folder tree,
// the settings that reach it, the message API double and a scripted user
// who answers the workers' questions in their progress windows.
#pragma once

#include "../support/FtpTestServer.h"
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "models/uNonFSModels.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/ftp/uFTPNonWinFS.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace ftpfstest {

// Answers the workers' questions as a user would: scripted buttons for
// confirmations; errors and notes are recorded and acknowledged.
class TScriptedUser
{
public:
    // While this object lives, a timer polls for modal dialogs. A dialog's nested event loop still
    // delivers the timeouts, so a test blocked in one gets its answer.
    TScriptedUser()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start();
    }
    ~TScriptedUser()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }

    // Used up from the front, one entry per question.
    QList<TDlgMessModalResult> Answers;
    QStringList QuestionTexts;
    QStringList Notes; // errors and information, as shown

private:
    void Act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        // Marked before any click, since a click can run handlers at once and the dialog may still
        // be the active modal at the next tick, 2 ms later. Without the mark one dialog could take
        // two answers.
        modal->setProperty("answered", true);
        if (auto *dlg = qobject_cast<TfrmConfirmDialog *>(modal)) {
            if (dlg->DialogType() == dtError || dlg->DialogType() == dtInformation) {
                Notes << dlg->lblText->text();
                if (dlg->btnOK->isVisible())
                    dlg->btnOK->click();
                else
                    dlg->reject();
                return;
            }
            QuestionTexts << dlg->lblText->text();
            // With Answers {dmmrYes} and two questions, the first gets Yes and the second Cancel.
            // Any value other than dmmrYes and dmmrNo also ends at the Cancel button.
            const TDlgMessModalResult a = Answers.isEmpty() ? dmmrCancel : Answers.takeFirst();
            if (a == dmmrYes)
                dlg->btnYes->click();
            else if (a == dmmrNo)
                dlg->btnNo->click();
            else
                dlg->btnCancel->click();
            return;
        }
        // The failure is recorded, and a QDialog is also rejected so that its event loop does not
        // hold up the run.
        ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    }

    QTimer FTimer;
};

class FtpServerTest : public ::testing::Test
{
protected:
    // A failed ASSERT leaves this method early and the test body is skipped, but TearDown still
    // runs.
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path() + QStringLiteral("/srv");
        Local = FTmp.path() + QStringLiteral("/local");
        ASSERT_TRUE(QDir().mkpath(Root + QStringLiteral("/pub/sub/deep")));
        ASSERT_TRUE(QDir().mkpath(Local));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/pub/a.txt"), "alpha\n"));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/pub/sub/deep/d.txt"), "deep\n"));
        ASSERT_TRUE(testsupport::WriteFile(Root + QStringLiteral("/readme.txt"), "read me\n"));
        TestSupport::TFtpTestServer::TOptions options;
        options.Root = Root;
        options.NoMlsd = NoMlsd;
        ASSERT_TRUE(Server.Start(options)) << Server.Error().toStdString();
        Rec.TargetHost = QStringLiteral("127.0.0.1");
        // Read after Start, once the server is running.
        Rec.TargetPort = QString::number(Server.Port());
        Rec.UserName = QStringLiteral("probe");
        Rec.Password = QStringLiteral("secret");
        Rec.Timeout = 15000;
        Rec.PassiveMode = true;
        // The hook is static and captures this fixture, so TearDown has to clear it before the
        // fixture goes away.
        TFTPNonWinFS::SetLoginQuestion([this](const QString &, QString &user, QString &password) {
            ++LoginQuestions;
            // Tests for null, not empty: an empty but non-null user name still counts as an
            // answer.
            if (LoginAnswerUser.isNull())
                return false;
            user = LoginAnswerUser;
            password = LoginAnswerPassword;
            return true;
        });
        TArcBaseNonWinFS::BeepHook = [this] { ++Beeps; };
    }

    void TearDown() override
    {
        TArcBaseNonWinFS::BeepHook = {};
        TFTPNonWinFS::SetLoginQuestion({});
        Server.Stop();
    }

    // A browsing handler on Rec, opened and shown at Folder.
    std::unique_ptr<TFTPNonWinFS> Open(const QString &Folder = QStringLiteral("/"))
    {
        auto h = std::make_unique<TFTPNonWinFS>();
        // The call gets a copy, so Rec stays as the test set it for later calls.
        TFTPSettings rec = Rec;
        // A failed open marks the test as failed but does not stop it; the handler is returned all
        // the same.
        EXPECT_TRUE(h->OpenNonWinFSFTP(rec, &Log));
        if (Folder != QLatin1String("/"))
            h->SetPath(Folder);
        return h;
    }

    // Gives the first item whose DisplayName matches exactly, including letter case, or nullptr if
    // there is none.
    static PFSItem Record(TFTPNonWinFS &h, const QString &Name)
    {
        for (int i = 0; i < h.ItemCount(); ++i)
            if (h.GetPArcTLItem(i)->DisplayName == Name)
                return h.GetPArcTLItem(i);
        return nullptr;
    }

    static QStringList Names(TFTPNonWinFS &h)
    {
        QStringList n;
        for (int i = 0; i < h.ItemCount(); ++i)
            n << h.GetPArcTLItem(i)->DisplayName;
        // Sorted so that comparisons do not depend on the listing order.
        n.sort();
        return n;
    }

    // Reads the served folder directly, not through FTP. Folder needs its leading slash, as in
    // "/pub". A missing folder gives an empty list, just like an empty one.
    QStringList OnDisk(const QString &Folder) const
    {
        QStringList n = QDir(Root + Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        n.sort();
        return n;
    }

    // SetUp reads this once, so a derived fixture must set it earlier, for instance in its
    // constructor.
    bool NoMlsd = false;
    // Declared before Server and therefore destroyed after it, so the tree outlives the server
    // object.
    QTemporaryDir FTmp;
    QString Root;
    QString Local;
    TestSupport::TFtpTestServer Server;
    TFTPSettings Rec;
    QStringList Log;
    testsupport::TMessageApiDouble Dlg;
    QString LoginAnswerUser; // null: the login question is declined
    QString LoginAnswerPassword;
    int LoginQuestions = 0;
    int Beeps = 0;
};

} // namespace ftpfstest
