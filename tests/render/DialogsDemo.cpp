// Shows the progress window of a copy under way, a question box with its
// "apply to all" check box and the properties window of a file, and saves a
// picture of each:
//
//   trove_dialogs_demo [--check] <output folder>
//
// writes progress.png, question.png and properties.png there. On a real
// display a window manager (openbox, when installed) draws the title bars,
// so the pictures show the captions as a user sees them; the pictures are
// grabbed from the screen. --check reads the files back and fails unless
// they show a picture. Settings and caches go to a temporary home.
#include "../fileops/GatedFileSystem.h"
#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "foundation/libTLPIDLFcts.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/TLPropertiesDialog.h"
#include "ui/TLConfirmDialog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

#include "RenderCommon.h"

namespace {

bool WaitFor(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A copy of one large file held at about 40 %: the window shows its figures
// as the running copy left them.
bool RenderProgress(const QString &home, const QString &path)
{
    const QString src = home + QStringLiteral("/Videos/holiday-2025.mkv");
    const QString dst = home + QStringLiteral("/Backup");
    constexpr int kSize = 48 * 1024 * 1024;
    if (!render::MakeSampleFolder(home + QStringLiteral("/Videos"), {}, {{QStringLiteral("holiday-2025.mkv"), kSize}}) ||
        !QDir().mkpath(dst))
        return false;
    TGatedFileSystem fs;
    auto *worker = new TtrdFileOperations(&fs);
    worker->OperationKind = okCopy;
    worker->ListPaths = {src};
    worker->DestPath = dst;
    worker->ShowDesktopAlert = false;
    TfrmFileOpProgr *window = worker->ProgressWindow();
    window->EndPauseMs = 0;
    QPointer<TtrdFileOperations> alive(worker);
    worker->start();
    // 64 KiB a write: about 40 % of the file.
    fs.Let(kSize / 65536 * 2 / 5);
    bool ok = WaitFor([&] { return fs.Parked(); }, 60000);
    if (ok) {
        window->Timer1Timer();
        // Every text redone now, as after a language change, rather than at
        // the next once-a-second refresh.
        worker->OnDKLCLanguageChanged();
        ok = render::Save(render::GrabWindow(window, 500), path);
    }
    fs.Open();
    WaitFor([&] { return alive.isNull(); }, 60000);
    return ok;
}

bool RenderQuestion(const QString &path)
{
    auto *dlg = new TfrmConfirmDialog(nullptr);
    dlg->Design(TBtnTypes{btYes, btNo, btCancel, btRename}, dtConfirmation,
                QStringLiteral("The file \"/home/user/Backup/holiday-2025.mkv\" already exists.\n\n"
                               "Do you want to replace it?"),
                QString());
    dlg->show();
    const bool ok = render::Save(render::GrabWindow(dlg, 400), path);
    dlg->close();
    return ok;
}

bool RenderProperties(const QString &home, const QString &path)
{
    const QString folder = home + QStringLiteral("/Documents");
    const QString file = QStringLiteral("quarterly report, final draft - target.txt");
    if (!render::MakeSampleFolder(folder, {}, {{file, 48213}}))
        return false;
    PItemIDList pidl = GetPIDLFromPath(folder + u'/' + file);
    QDialog *dlg = pidl ? ShowItemProperties(nullptr, pidl) : nullptr;
    ILFree(pidl);
    if (!dlg)
        return false;
    const bool ok = render::Save(render::GrabWindow(dlg, 400), path);
    dlg->close();
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    const render::TDemoHome home;
    if (!home.IsValid())
        return 1;
    QApplication app(argc, argv);
    // As the program names itself (the title bars show no display name).
    QApplication::setApplicationName(QStringLiteral("Trovelander"));
    bool check = false;
    QDir out;
    if (const int rc = render::ParseRenderArgs(app.arguments(), "trove_dialogs_demo", check, out))
        return rc;

    // Title bars come from a window manager; without one the pictures show
    // the windows' insides only.
    QProcess wm;
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (render::OnRealDisplay() && !openbox.isEmpty()) {
        wm.start(openbox, {QStringLiteral("--sm-disable")});
        wm.waitForStarted(5000);
        QThread::msleep(500);
    }

    TrovelanderSetting::InitGlobalVariables();
    InitGlobalVariables();

    const QString progress = out.filePath(QStringLiteral("progress.png"));
    const QString question = out.filePath(QStringLiteral("question.png"));
    const QString properties = out.filePath(QStringLiteral("properties.png"));
    bool ok = RenderProgress(home.Path(), progress) && RenderQuestion(question) &&
              RenderProperties(home.Path(), properties);
    if (wm.state() != QProcess::NotRunning) {
        wm.terminate();
        wm.waitForFinished(5000);
    }
    if (ok && check)
        ok = render::LooksRendered(progress) && render::LooksRendered(question) && render::LooksRendered(properties);
    return ok ? 0 : 1;
}
