/*
 * Shows a modal dialog that moves or deletes the paths in lstDups, offering one operation per run.
 * Showing it fills in the translated texts and the count, and OK then leads through the
 * confirmation questions to DoOperation and closes the dialog. The questions compare lstDups with
 * Groups, so both have to be filled before OK is pressed. DoOperation hands the paths to a
 * file-operation worker and returns once that has ended; FRunning is set for that time and blocks
 * a second OK as well as closing.
 */
#include "dupfinderui/frmDupOps.h"

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLAppTitle.h"
#include "ui/TLPathInput.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

TfrmDupOps::TfrmDupOps(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDupOps"));
    setWindowTitle(QStringLiteral("Manage Duplicates"));
    auto *layout = new QVBoxLayout(this);

    // The "%s" in this caption is a placeholder: ApplyTexts replaces the whole text with the
    // translated one and the real count when the dialog shows.
    chkMv = new QRadioButton(QStringLiteral("Move selected duplicates : %s files"), this);
    chkMv->setObjectName(QStringLiteral("chkMv"));
    chkMv->setChecked(true);
    layout->addWidget(chkMv);
    auto *moveBox = new QVBoxLayout;
    moveBox->setContentsMargins(20, 0, 0, 0);
    lblDstFolder = new QLabel(QStringLiteral("Destination folder for move operations"), this);
    lblDstFolder->setObjectName(QStringLiteral("lblDstFolder"));
    moveBox->addWidget(lblDstFolder);
    auto *destRow = new QHBoxLayout;
    edDestFolder = new QLineEdit(this);
    edDestFolder->setObjectName(QStringLiteral("edDestFolder"));
    // The filter lets a click in the edit field open the folder picker, see eventFilter.
    edDestFolder->installEventFilter(this);
    btnDestFolder = new QToolButton(this);
    btnDestFolder->setObjectName(QStringLiteral("btnDestFolder"));
    btnDestFolder->setText(QStringLiteral("..."));
    connect(btnDestFolder, &QToolButton::clicked, this, &TfrmDupOps::PickDestination);
    destRow->addWidget(edDestFolder, 1);
    destRow->addWidget(btnDestFolder);
    moveBox->addLayout(destRow);
    chkConfirmOverwrites = new QCheckBox(QStringLiteral("Confirm overwrites on collision"), this);
    chkConfirmOverwrites->setObjectName(QStringLiteral("chkConfirmOverwrites"));
    chkConfirmOverwrites->setChecked(true);
    moveBox->addWidget(chkConfirmOverwrites);
    layout->addLayout(moveBox);

    chkDel = new QRadioButton(QStringLiteral("Delete selected duplicates"), this);
    chkDel->setObjectName(QStringLiteral("chkDel"));
    layout->addWidget(chkDel);
    chkDel2Recycle = new QCheckBox(QStringLiteral("Delete to the Recycle Bin"), this);
    chkDel2Recycle->setObjectName(QStringLiteral("chkDel2Recycle"));
    chkDel2Recycle->setChecked(true);
    auto *delBox = new QVBoxLayout;
    delBox->setContentsMargins(20, 0, 0, 0);
    delBox->addWidget(chkDel2Recycle);
    layout->addLayout(delBox);
    // One group: one of the two is always checked.
    auto *group = new QButtonGroup(this);
    group->addButton(chkMv);
    group->addButton(chkDel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnOK = new QPushButton(QStringLiteral("&OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // Return pressed in the destination field triggers OK, since this is the dialog's default
    // button.
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("&Cancel"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    layout->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, &TfrmDupOps::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TfrmDupOps::reject);

    actOpsAreDone = new QAction(this);
    actOpsAreDone->setObjectName(QStringLiteral("actOpsAreDone"));
    connect(actOpsAreDone, &QAction::triggered, this, [this] { FEveryOpsAreDone = true; });
}

TfrmDupOps::~TfrmDupOps() = default;

// The constructor's captions are provisional. This runs on each show, so a list or language
// changed between two showings is picked up.
void TfrmDupOps::ApplyTexts()
{
    // With something to process, each showing starts on the move choice again, even if delete was
    // chosen the last time. The button group unchecks chkDel by itself.
    if (!lstDups.isEmpty())
        chkMv->setChecked(true);
    // The count is formatted by the user's locale, so 1234 paths read as "1,234" in an English
    // one. Both captions share it because both operations work on the same list.
    const QString count = QLocale().toString(qlonglong(lstDups.size()));
    chkMv->setText(TLFillPercentS(TLText("TLDupCleanMoveNItems"), {count}));
    chkDel->setText(TLFillPercentS(TLText("TLDupCleanDelNItems"), {count}));
    chkConfirmOverwrites->setText(TLText("TLDiffSyncConfirmOverwrite"));
    lblDstFolder->setText(TLText("TLDialogOpenSelectDir"));
    chkDel2Recycle->setText(TLText("TLDiffSyncDeleteToRecycleBin"));
    SkinChildComponents(this);
}

void TfrmDupOps::showEvent(QShowEvent *event)
{
    ApplyTexts();
    QDialog::showEvent(event);
}

// A mouse release in the destination field opens the picker. The event still goes on to the base
// class, so the field keeps its normal handling and can also be typed into.
bool TfrmDupOps::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edDestFolder && event->type() == QEvent::MouseButtonRelease && isEnabled())
        PickDestination();
    return QDialog::eventFilter(watched, event);
}

void TfrmDupOps::PickDestination()
{
    // The present text is the start folder. It stays as it is when the picker ends without a
    // choice, because the field is written only when picked is true.
    QString folder = edDestFolder->text();
    bool picked = false;
    if (AskFolder) {
        folder = AskFolder(folder);
        // The replacement picker has no separate result flag, so an empty string stands for
        // "nothing chosen".
        picked = !folder.isEmpty();
    } else {
        picked = WideSelectDirectory2(TLText("TLListFindAddSrcFolder"), folder, false);
    }
    if (picked)
        edDestFolder->setText(folder);
}

// Cancel, Escape and the window's close button all arrive here, so one check on FRunning covers
// the three.
void TfrmDupOps::reject()
{
    // A run in progress ends through its own progress window; the dialog
    // waits for it and cannot go away under it.
    if (FRunning)
        return;
    QDialog::reject();
}

void TfrmDupOps::BtnOKClick()
{
    // The worker's wait runs the event loop, so a second click could be delivered during a run.
    // Without this check it would start another one inside the first.
    if (FRunning)
        return;
    // Chosen before the dialog disables itself for the run.
    const bool move = chkMv->isEnabled() && chkMv->isChecked();
    // The two radio buttons exclude one another, so at most one of move and remove is true and a
    // single worker run follows.
    const bool remove = chkDel->isEnabled() && chkDel->isChecked();
    // A No leaves every file as it was and the dialog open for another choice.
    // A move asks too: it empties the groups' folders just as a delete does.
    if ((move || remove) && !ConfirmRemoval(remove && !chkDel2Recycle->isChecked()))
        return;
    if (move)
        DoOperation(okMove, edDestFolder->text(), lstDups);
    if (remove)
        DoOperation(chkDel2Recycle->isChecked() ? okRecycle : okKill, QString(), lstDups);
    // The dialog closes with OK once the run has ended, whatever the worker managed to do. The
    // result of DoOperation is not looked at, as it returns none.
    accept();
}

// Walks each group and stops at the first member that is not marked and still exists. Of three
// copies with two marked, the third keeps the group off the list if it is on the disk; if it is
// gone, the group is reported. A group with no marked member is not reported even when its files
// are gone, since this run takes nothing from it.
QStringList TfrmDupOps::GroupsLeftWithoutCopy() const
{
    // A set makes the lookup independent of the length of lstDups; the paths must be spelled
    // exactly as FullPath for a match.
    const QSet<QString> removed(lstDups.cbegin(), lstDups.cend());
    QStringList bare;
    for (const TDuplicateGroupPtr &group : Groups) {
        if (!group || group->Count() == 0)
            continue;
        bool loses = false;
        bool keeps = false;
        for (int32_t i = 0; i < group->Count() && !keeps; ++i) {
            const QString &path = group->Items(i)->FullPath;
            // Looked at now: a copy deleted since the listing keeps nothing.
            if (removed.contains(path))
                loses = true;
            else
                keeps = NativePathExists(path);
        }
        if (loses && !keeps)
            bare << TLFillPercentS(TLText("TLDupLastCopyGroup"),
                                   {group->Items(0)->FileName, QLocale().toString(qlonglong(group->Count()))});
    }
    return bare;
}

// Anything but an explicit Yes counts as No, including a question closed without an answer.
bool TfrmDupOps::AskNoByDefault(const QString &Text)
{
    TTaskDialog task;
    task.Caption = TLApplicationTitle();
    task.Text = Text;
    return task.ExecuteNativeOrEmulate(CommonButtons({tcbYes, tcbNo}), mrNo, 0, tiWarning, tfiWarning, 0, 0, this) ==
           mrYes;
}

// The two questions are independent: a permanent delete that also empties a group asks twice, and
// the first No ends it. With no bare group and no permanent delete nothing is asked and the result
// is true.
bool TfrmDupOps::ConfirmRemoval(bool Permanent)
{
    const QStringList bare = GroupsLeftWithoutCopy();
    if (!bare.isEmpty()) {
        // Few enough lines that the buttons stay on the screen.
        constexpr qsizetype kMaxLines = 10;
        QStringList lines = bare;
        if (bare.size() > kMaxLines) {
            // One line is kept back for the summary. With 12 groups, 9 are named and the last line
            // counts the other 3; with exactly 10, all are named and no summary is added.
            lines = bare.mid(0, kMaxLines - 1);
            lines << TLFillPercentS(TLText("TLDupLastCopyMore"),
                                    {QLocale().toString(qlonglong(bare.size() - lines.size()))});
        }
        if (!AskNoByDefault(TLFillPercentS(TLText("TLDupLastCopyConfirm"), {lines.join(QStringLiteral("\r\n"))})))
            return false;
    }
    if (Permanent && !AskNoByDefault(TLFillPercentS(TLText("TLDupDelPermanentConfirm"),
                                                    {QLocale().toString(qlonglong(lstDups.size()))})))
        return false;
    return true;
}

// Locks the dialog, sets up the worker in the callback and returns after it has ended. The
// callback captures locals by reference, which holds because this method stays on the stack during
// the wait.
void TfrmDupOps::DoOperation(TOperationKind Kind, const QString &Dest, const QStringList &Paths)
{
    FEveryOpsAreDone = false;
    FRunning = true;
    setEnabled(false);
    // Read once here, so the whole run uses one setting.
    const bool confirmOverwrite = chkConfirmOverwrites->isChecked();
    // A dialog that is not on the screen has no window to attach the progress to, so null skips
    // that step below.
    QWindow *dialogWindow = isVisible() ? windowHandle() : nullptr;
    // The wait runs the event loop until the worker has ended, so its
    // questions and its progress reach the screen.
    StartFileOperationWorker(
        [&](TtrdFileOperations &worker) {
            worker.ActionToPerformAtTerminate = actOpsAreDone;
            worker.OperationKind = Kind;
            worker.SrcAndDstPopulatedByCaller = false;
            worker.UseSystemForFileOperationsForVistaUp = TrovelanderSetting::UseSystemForFileOperationsForVistaUp;
            worker.ListPaths = Paths;
            worker.DestPath = Dest;
            worker.SetCurDir(Dest);
            if (!confirmOverwrite)
                worker.Policies.ActOnExistingDestination = 1;
            worker.ProgressOnTop = true;
            // The progress window belongs above this modal dialog, else the
            // dialog's modality would lock the window's own buttons too.
            if (TfrmFileOpProgr *progress = worker.ProgressWindow(); progress && dialogWindow) {
                // Asking for the id forces the native window to be created. Before that
                // windowHandle() can be null, and there would be nothing to set the parent on.
                progress->winId();
                if (QWindow *w = progress->windowHandle())
                    w->setTransientParent(dialogWindow);
            }
            if (OnWorkerCreated)
                OnWorkerCreated(worker);
        },
        false);
    // Both locks are undone together after the wait; if FRunning stayed set, neither OK nor Cancel
    // would do anything any more.
    setEnabled(true);
    FRunning = false;
}
