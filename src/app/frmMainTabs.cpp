// The folder-tab commands of the main window: each acts on the active pane,
// never on a pane that is searching.
#include "app/frmMain.h"

#include "app/TLApplication.h"
#include "foundation/libFileFolderFcts.h"
#include "navigation/clsTLTabFolder.h"

#include <QAction>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPointer>

void TfrmMainGui::CreateTabActions()
{
    if (Act(QStringLiteral("actTCFNew")))
        return;
    // Runs a routine of the active pane.
    const auto onActive = [this](void (*run)(TFrame2 &)) {
        return [this, run] {
            TFrame2 *p = FrmLVFocused;
            if (p && !p->SearchMode())
                run(*p);
        };
    };
    NewAction(QStringLiteral("actTCFNew"), QStringLiteral("Create new tab"),
              onActive([](TFrame2 &p) { p.NewPageClick(&p); }), QKeySequence(Qt::CTRL | Qt::Key_T));
    NewAction(QStringLiteral("actTCFNewBack"), QStringLiteral("Create new tab back"),
              onActive([](TFrame2 &p) { p.NewPageBackGroundClick(&p); }),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    // Ctrl+W closes the tab shown, whatever tab a menu was opened over last.
    NewAction(QStringLiteral("actTCFDelete"), QStringLiteral("Close this tab"), onActive([](TFrame2 &p) {
                  if (p.TabFolder)
                      p.CloseThisPageClick(p.TabFolder->ActiveIndex());
              }),
              QKeySequence(Qt::CTRL | Qt::Key_W));
    NewAction(QStringLiteral("actTCFDeleteByMenu"), QStringLiteral("Close this tab"),
              onActive([](TFrame2 &p) { p.CloseThisPageClick(-1); }));
    NewAction(QStringLiteral("actTCFScrollLeft"), QStringLiteral("Previous tab"),
              onActive([](TFrame2 &p) { p.TCFScrollLeftExecute(&p); }), QKeySequence(Qt::CTRL | Qt::Key_Tab));
    NewAction(QStringLiteral("actTCFScrollRight"), QStringLiteral("Next tab"),
              onActive([](TFrame2 &p) { p.TCFScrollRightExecute(&p); }),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab));
    NewAction(QStringLiteral("actTCFToggleLock"), QStringLiteral("Toggle lock"),
              onActive([](TFrame2 &p) { p.ToggleLockPageClick(&p); }));
    // The command closes the unlocked tabs, as the tab menu's entry bound to
    // it says; its caption says so too.
    QAction *closeUnlocked = NewAction(QStringLiteral("actTCFAllUnlocked"), QStringLiteral("Close all unlocked pages"),
                                       onActive([](TFrame2 &p) { p.CloseAllUnlockedPageClick(&p); }));
    closeUnlocked->setToolTip(QStringLiteral("Close all unlocked pages"));

    // A save of a pane's tabs that failed goes to the events log.
    for (TFrame2 *pane : {Frame21, Frame22})
        if (pane)
            pane->OnLogEvent = [memo = QPointer<QPlainTextEdit>(Memo1)](QObject *, const QString &message) {
                if (!memo || QCoreApplication::closingDown())
                    return;
                TLAppendExceptionLog(
                    memo, {FormatDateTimeText(QDateTime::currentDateTime()) + QStringLiteral(" - ") + message});
            };
}
