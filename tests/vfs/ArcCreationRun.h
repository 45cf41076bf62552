// Archive creations run as the multi-archive worker runs them, a user that
// answers the worker's dialogs from a script, and what the tests of the
// creation road look at (the 7z command's test, digests, folder listings).
#pragma once

#include "fileops/frmFileOperationsProgress.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/uArcSevenZipNonWinFS.h"
#include "vfs/uCompressionInfo.h"
#include "vfs/uTrdNonFS.h"

#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Answers the worker's dialogs: existing-destination questions from a
// script (Cancel when it runs out), errors recorded and acknowledged.
class TCreateUser
{
public:
    TCreateUser()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start();
    }
    ~TCreateUser()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }

    QList<TDlgMessModalResult> Answers;
    int Questions = 0;
    QStringList Errors;
    // Clicked on an error: OK goes on, Cancel stops the run.
    bool CancelErrors = false;

private:
    void Act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        auto *dlg = qobject_cast<TfrmConfirmDialog *>(modal);
        if (!dlg) {
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            return;
        }
        if (dlg->DialogType() == dtError || dlg->DialogType() == dtInformation) {
            Errors << dlg->lblText->text();
            if (CancelErrors && dlg->btnCancel->isVisible())
                dlg->btnCancel->click();
            else if (dlg->btnOK->isVisible())
                dlg->btnOK->click();
            else
                dlg->reject();
            return;
        }
        ++Questions;
        switch (Answers.isEmpty() ? dmmrCancel : Answers.takeFirst()) {
        case dmmrYes:
            dlg->btnYes->click();
            break;
        case dmmrNo:
            dlg->btnNo->click();
            break;
        default:
            dlg->btnCancel->click();
            break;
        }
    }

    QTimer FTimer;
};

// Runs an archive creation as the multi-archive worker does: a worker of
// its own with a fresh handler, waited for (bounded). True when the run
// ended without error.
bool RunCreation(const TCompressionInfo &info, TActionOnQuestion policy = aqConfirmAll)
{
    auto *t = new TTrdNonFS();
    t->ProgressWindow()->EndPauseMs = 0;
    t->ShowDesktopAlert = false;
    t->Operation = opInsert;
    t->sOperation = QStringLiteral("Archive creation");
    t->NonWinFSObject = new TArcSevenZipNonWinFS();
    t->FCompressionInfos = info;
    t->ActOnExistingDestination = policy;
    t->DoOverwrite = true;
    bool ended = false;
    bool onError = true;
    QEventLoop loop;
    QObject::connect(t, &TTrdNonFS::OperationEnded, &loop, [&](bool e) {
        ended = true;
        onError = e;
        loop.quit();
    });
    QTimer::singleShot(180000, &loop, &QEventLoop::quit);
    t->start();
    if (!ended)
        loop.exec();
    EXPECT_TRUE(ended) << "the worker did not end";
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return ended && !onError;
}

// Whether "7z t" finds the archive whole.
bool TestsOk(const QString &arc, const QString &password = {})
{
    const testsupport::TRunResult r = testsupport::Run(
        QStringLiteral("7z"),
        {QStringLiteral("t"), QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("-") : password), arc});
    return r.ExitCode == 0;
}

QByteArray Sha256(const QString &path)
{
    return QCryptographicHash::hash(testsupport::ReadFile(path), QCryptographicHash::Sha256).toHex();
}

// Every name in a folder, dot-names too.
QStringList NamesIn(const QString &dir)
{
    QStringList l = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    l.sort();
    return l;
}

} // namespace
