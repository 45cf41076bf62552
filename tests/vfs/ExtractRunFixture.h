// Running an extraction through the archive handler's worker as the user
// does, for the tests of what extraction writes: questions answered from a
// script, error reports collected, the unnamed file a run is writing found
// among a process's open files.
#pragma once

#include "TestSupport.h"

#include "platform/nativefs/TLNativePath.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/uArcSevenZipNonWinFS.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace extractrun {

// Answers the modal windows of a run: existing-destination questions with
// the scripted answers (Yes when none is left), password questions with the
// scripted passwords (Cancel when none is left) once a test scripts them,
// error and information reports recorded (text and log) and closed.
class TAnsweringUser
{
public:
    TAnsweringUser()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start();
    }
    ~TAnsweringUser()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }
    QList<TDlgMessModalResult> Answers;
    int Questions = 0;
    QStringList Errors;
    // Passwords typed, in order; unset, a password question is a failure.
    std::optional<QStringList> Passwords;
    int PasswordQuestions = 0;

private:
    void Act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        if (auto *pwd = qobject_cast<TformGetPassword *>(modal); pwd && Passwords) {
            ++PasswordQuestions;
            if (Passwords->isEmpty()) {
                pwd->btnCancel->click();
                return;
            }
            pwd->edTypePwd->setText(Passwords->takeFirst());
            pwd->btnOK->click();
            return;
        }
        auto *dlg = qobject_cast<TfrmConfirmDialog *>(modal);
        if (!dlg) {
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            return;
        }
        if (dlg->DialogType() == dtError || dlg->DialogType() == dtInformation) {
            Errors << dlg->lblText->text() + QStringLiteral("\n") + dlg->MemLog->toPlainText();
            if (dlg->btnOK->isVisible())
                dlg->btnOK->click();
            else
                dlg->reject();
            return;
        }
        ++Questions;
        const TDlgMessModalResult a = Answers.isEmpty() ? dmmrYes : Answers.takeFirst();
        if (a == dmmrNo)
            dlg->btnNo->click();
        else if (a == dmmrCancel)
            dlg->btnCancel->click();
        else
            dlg->btnYes->click();
    }
    QTimer FTimer;
};

// Extracts everything (or the selection) of an open handler into dest in
// the background and waits, bounded, for the run's end; true when it
// reported no error. noConfirm: existing files are replaced without asking.
inline bool Extract(TArcSevenZipNonWinFS &h, const QString &dest, bool noConfirm = true,
                    const QStringList *selection = nullptr, const QString &root = QString())
{
    bool ended = false;
    const bool started = h.GetFiles(
        selection, QString(), dest, root, QStringLiteral("*.*"), [&ended] { ended = true; }, true, noConfirm);
    EXPECT_TRUE(started);
    QElapsedTimer t;
    t.start();
    while (!ended && t.elapsed() < 180000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ended) << "the worker did not end";
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return ended && !h.LastOperationOnError();
}

// The size of the largest file directly in folder that process pid holds
// open (a file without a name, O_TMPFILE, included), -1 when it holds none:
// how far a run is in the entry it writes.
inline int64_t FileBeingWrittenSize(pid_t pid, const QString &folder)
{
    const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
    const QByteArray prefix = ToNativePath(folder) + "/";
    DIR *d = ::opendir(fdDir.constData());
    if (!d)
        return -1;
    int64_t size = -1;
    while (dirent *e = ::readdir(d)) {
        const QByteArray link = fdDir + '/' + e->d_name;
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;
        const QByteArray t(target, n);
        struct stat st;
        if (t.startsWith(prefix) && !t.mid(prefix.size()).contains('/') && ::stat(link.constData(), &st) == 0 &&
            S_ISREG(st.st_mode))
            size = std::max<int64_t>(size, st.st_size);
    }
    ::closedir(d);
    return size;
}

// Everything below root, as "path type mode mtime" for files and folders
// and "path -> target" for links (their own time and mode are left out: the
// 7z command does not set them), file contents compared by the caller.
inline QStringList TreeListing(const QString &root)
{
    QStringList out;
    std::function<void(const QByteArray &, const QByteArray &)> walk = [&](const QByteArray &dir,
                                                                           const QByteArray &rel) {
        DIR *d = ::opendir(dir.constData());
        if (!d)
            return;
        while (dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray path = dir + '/' + name;
            const QByteArray r = rel.isEmpty() ? name : rel + '/' + name;
            struct stat st;
            if (::lstat(path.constData(), &st) != 0)
                continue;
            const QString shown = FromNativePath(r);
            if (S_ISLNK(st.st_mode)) {
                char target[4096];
                const ssize_t n = ::readlink(path.constData(), target, sizeof(target));
                out << shown + QStringLiteral(" -> ") + FromNativePath(QByteArray(target, std::max<ssize_t>(n, 0)));
                continue;
            }
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(shown, S_ISDIR(st.st_mode) ? QStringLiteral("d") : QStringLiteral("f"))
                       .arg(st.st_mode & 07777, 0, 8)
                       .arg(qint64(st.st_mtim.tv_sec));
            if (S_ISDIR(st.st_mode))
                walk(path, r);
        }
        ::closedir(d);
    };
    walk(ToNativePath(root), QByteArray());
    out.sort();
    return out;
}

} // namespace extractrun
