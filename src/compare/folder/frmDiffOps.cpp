/*
 * Lets the user confirm queued copies, moves and deletions between two folders, then carries them
 * out list by list. RegisterOperation appends lists of path pairs, UpdateBoxes turns each list
 * into a captioned check box, and RunOperations turns the checked boxes into worker runs.
 * DoOperation returns after its worker has ended, so runs do not overlap. Events are still handled
 * during that wait, so FRunning and the disabled dialog keep a second start or a close from
 * getting in between.
 */
#include "compare/folder/frmDiffOps.h"

#include "fileops/frmFileOperationsProgress.h"
#include "fileops/trdFileOperations.h"
#include "platform/lang/TLLanguage.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <type_traits>
#include <vector>

namespace TLFolderDiff {

namespace {

// The worker's answer policy that takes every collision as "yes to all".
constexpr TActionOnQuestion aqConfirmOnce = 1;

QCheckBox *NewCheckBox(QWidget *parent, const char *name)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QLabel *NewLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit *NewDestBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    // Read-only, but not mere decoration: RunOperations takes the destination from the text of
    // this box.
    box->setReadOnly(true);
    box->setMinimumWidth(360);
    return box;
}

} // namespace

TfrmDiffOps::TfrmDiffOps(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmDiffOps"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    pnlCopyMove = new QWidget(this);
    pnlCopyMove->setObjectName(QStringLiteral("pnlCopyMove"));
    chkCopyLTR = NewCheckBox(pnlCopyMove, "chkCopyLTR");
    chkCopyRTL = NewCheckBox(pnlCopyMove, "chkCopyRTL");
    chkMoveLTR = NewCheckBox(pnlCopyMove, "chkMoveLTR");
    chkMoveRTL = NewCheckBox(pnlCopyMove, "chkMoveRTL");
    lblRightDest = NewLabel(pnlCopyMove, "lblRightDest");
    edRightDest = NewDestBox(pnlCopyMove, "edRightDest");
    lblLeftDest = NewLabel(pnlCopyMove, "lblLeftDest");
    edLeftDest = NewDestBox(pnlCopyMove, "edLeftDest");
    chkConfirmOverwrite = NewCheckBox(pnlCopyMove, "chkConfirmOverwrite");
    // While this stays checked, DoOperation leaves the worker's policy for existing destinations
    // as it is.
    chkConfirmOverwrite->setChecked(true);
    auto *copyLayout = new QVBoxLayout(pnlCopyMove);
    copyLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(chkCopyLTR), static_cast<QWidget *>(chkCopyRTL),
                       static_cast<QWidget *>(chkMoveLTR), static_cast<QWidget *>(chkMoveRTL)})
        copyLayout->addWidget(w);
    copyLayout->addSpacing(6);
    for (QWidget *w : {static_cast<QWidget *>(lblRightDest), static_cast<QWidget *>(edRightDest),
                       static_cast<QWidget *>(lblLeftDest), static_cast<QWidget *>(edLeftDest)})
        copyLayout->addWidget(w);
    copyLayout->addSpacing(6);
    copyLayout->addWidget(chkConfirmOverwrite);

    pnlDelete = new QWidget(this);
    pnlDelete->setObjectName(QStringLiteral("pnlDelete"));
    chkDelL = NewCheckBox(pnlDelete, "chkDelL");
    chkDelR = NewCheckBox(pnlDelete, "chkDelR");
    chkDeleteToRecycleBin = NewCheckBox(pnlDelete, "chkDeleteToRecycleBin");
    chkDeleteToRecycleBin->setChecked(true);
    auto *deleteLayout = new QVBoxLayout(pnlDelete);
    deleteLayout->setContentsMargins(0, 0, 0, 0);
    deleteLayout->addWidget(chkDelL);
    deleteLayout->addWidget(chkDelR);
    deleteLayout->addSpacing(6);
    deleteLayout->addWidget(chkDeleteToRecycleBin);

    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnlCopyMove);
    layout->addWidget(pnlDelete);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // A fixed dialog: it takes the size of what it shows, and hiding a panel
    // shrinks it by that panel.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each worker gets this action as the one to perform when it terminates, and triggering it
    // sets the flag that DoOperation cleared.
    FEveryOpsAreDoneAction = new QAction(this);
    FEveryOpsAreDoneAction->setObjectName(QStringLiteral("actEveryOpsAreDone"));
    connect(FEveryOpsAreDoneAction, &QAction::triggered, this, [this] { FEveryOpsAreDone = true; });
    connect(btnOK, &QPushButton::clicked, this, &TfrmDiffOps::RunOperations);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDiffOps::reject);

    // The captions must be in place before the measuring below, as the size hints depend on them.
    UpdateBoxes();
    // Only the height changes with the panel shown.
    pnlDelete->setMinimumWidth(pnlCopyMove->sizeHint().width());
    // Taken before SetOperation hides a panel, so this height covers both panels.
    FDesignedHeight = sizeHint().height();
    SetOperation(soCopy);
}

TfrmDiffOps::~TfrmDiffOps() = default;

// Chooses the visible panel and nothing more. Boxes on the hidden panel keep their state, and
// RunOperations still runs them when they are enabled and checked.
void TfrmDiffOps::SetOperation(TSyncOperation Op)
{
    FOperation = Op;
    const bool deletion = Op == soDelete;
    pnlCopyMove->setVisible(!deletion);
    pnlDelete->setVisible(deletion);
    // Applies the new fixed size now instead of when the event loop next handles the layout.
    if (QLayout *l = layout())
        l->activate();
}

// Field and box must change together: LeftDest() answers from the field, while the right-to-left
// runs read the box.
void TfrmDiffOps::SetLeftDest(const QString &Path)
{
    FLeftDest = Path;
    edLeftDest->setText(Path);
}

void TfrmDiffOps::SetRightDest(const QString &Path)
{
    FRightDest = Path;
    edRightDest->setText(Path);
}

// Lists add up over several calls, while the destinations are replaced: two soCopy calls with 4
// and 6 left strings leave 10 in lstCopyLTR, shown as 5 items, and both batches run with the
// destination of the later call.
void TfrmDiffOps::RegisterOperation(TSyncOperation Op, const QString &RightDest, const QString &LeftDest,
                                    const QStringList &LeftList, const QStringList &RightList)
{
    SetRightDest(RightDest);
    SetLeftDest(LeftDest);
    SetOperation(Op);
    switch (Op) {
    case soCopy:
        lstCopyLTR << LeftList;
        lstCopyRTL << RightList;
        break;
    case soMove:
        lstMoveLTR << LeftList;
        lstMoveRTL << RightList;
        break;
    case soDelete:
        lstDelL << LeftList;
        lstDelR << RightList;
        break;
    }
    UpdateBoxes();
}

// Rebuilds check marks as well as captions, so ticks the user has changed are lost; call it when
// the lists change, not merely to refresh text.
void TfrmDiffOps::UpdateBoxes()
{
    setWindowTitle(TLText("TLDiffSyncTitle"));
    const struct
    {
        QCheckBox *Box;
        const QStringList &List;
        const char *Text;
    } boxes[] = {
        {chkCopyLTR, lstCopyLTR, "TLDiffSyncCopyNItemsL2R"}, {chkCopyRTL, lstCopyRTL, "TLDiffSyncCopyNItemsR2L"},
        {chkMoveLTR, lstMoveLTR, "TLDiffSyncMoveNItemsL2R"}, {chkMoveRTL, lstMoveRTL, "TLDiffSyncMoveNItemsR2L"},
        {chkDelL, lstDelL, "TLDiffSyncDeleteNItemsL"},       {chkDelR, lstDelR, "TLDiffSyncDeleteNItemsR"},
    };
    for (const auto &b : boxes) {
        // An item takes two strings, so a list of 6 counts as 3 items.
        const qsizetype items = b.List.size() / 2;
        b.Box->setText(TLFillPercentS(TLText(b.Text), {QString::number(items)}));
        b.Box->setChecked(items > 0);
        b.Box->setEnabled(items > 0);
    }
    chkConfirmOverwrite->setText(TLText("TLDiffSyncConfirmOverwrite"));
    chkDeleteToRecycleBin->setText(TLText("TLDiffSyncDeleteToRecycleBin"));
    lblLeftDest->setText(TLText("TLDiffSyncDestR2L"));
    lblRightDest->setText(TLText("TLDiffSyncDestL2R"));
    btnOK->setText(TLText("TLOK"));
    btnCancel->setText(TLText("TLDiffSyncCancel"));
}

void TfrmDiffOps::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must keep the user's ticks. A show from code picks up lists that were filled directly, as
    // they are public.
    if (!event->spontaneous())
        UpdateBoxes();
    QDialog::showEvent(event);
}

// The result is Accepted once RunOperations has gone through its runs, however each worker ended,
// and Rejected after a cancel.
int TfrmDiffOps::Launch()
{
    return exec();
}

// The title bar's close button arrives here too, because QDialog's close event calls reject(), so
// one guard covers both ways out.
void TfrmDiffOps::reject()
{
    // A run in progress ends through its own progress window; the dialog
    // waits for it and cannot go away under it.
    if (FRunning)
        return;
    QDialog::reject();
}

void TfrmDiffOps::RunOperations()
{
    // The wait inside a run handles events, so a second call can arrive before the first has
    // returned.
    if (FRunning)
        return;
    const TOperationKind deletion = chkDeleteToRecycleBin->isChecked() ? okRecycle : okKill;
    // The table order is the run order: copies, then moves, then deletions, so a copy has read its
    // source before a later run can take it away.
    const struct
    {
        QCheckBox *Box;
        const QStringList &List;
        TOperationKind Kind;
        QString Dest;
    } runs[] = {
        {chkCopyLTR, lstCopyLTR, okCopy, edRightDest->text()},
        {chkCopyRTL, lstCopyRTL, okCopy, edLeftDest->text()},
        {chkMoveLTR, lstMoveLTR, okMove, edRightDest->text()},
        {chkMoveRTL, lstMoveRTL, okMove, edLeftDest->text()},
        {chkDelL, lstDelL, deletion, QString()},
        {chkDelR, lstDelR, deletion, QString()},
    };
    // Chosen before the dialog is disabled for the runs (which disables
    // every box with it).
    std::vector<const std::remove_reference_t<decltype(runs[0])> *> chosen;
    // The pointers refer into the runs array, which lives until this method returns. The empty
    // check covers a public list that was emptied after its box was last updated.
    for (const auto &run : runs)
        if (run.Box->isEnabled() && run.Box->isChecked() && !run.List.isEmpty())
            chosen.push_back(&run);
    FRunning = true;
    setEnabled(false);
    for (const auto *run : chosen)
        DoOperation(run->Kind, run->Dest, run->List);
    setEnabled(true);
    FRunning = false;
    accept();
}

// The setup lambda captures locals by reference, which holds because this method does not return
// before the worker has ended.
void TfrmDiffOps::DoOperation(TOperationKind Kind, const QString &Dest, const QStringList &Pairs)
{
    FEveryOpsAreDone = false;
    // Disabling the dialog does not alter check marks, so this still reads the user's choice.
    const bool confirmOverwrite = chkConfirmOverwrite->isChecked();
    // Without a visible dialog, as when RunOperations is called outside the modal loop, there is
    // no window to place the progress above.
    QWindow *dialogWindow = isVisible() ? windowHandle() : nullptr;
    // The wait runs the event loop until the worker has ended, so its
    // questions and its progress reach the screen.
    StartFileOperationWorker(
        [&](TtrdFileOperations &worker) {
            worker.ActionToPerformAtTerminate = FEveryOpsAreDoneAction;
            worker.OperationKind = Kind;
            // The list already holds both ends of each pair, so the destinations are not left for
            // the worker to work out.
            worker.SrcAndDstPopulatedByCaller = true;
            worker.UseSystemForFileOperationsForVistaUp = false;
            worker.ListPaths = Pairs;
            worker.DestPath = Dest;
            worker.SetCurDir(Dest);
            if (!confirmOverwrite)
                worker.Policies.ActOnExistingDestination = aqConfirmOnce;
            worker.ProgressOnTop = true;
            // The progress window belongs above this modal dialog; without it
            // the dialog's modality would also lock the window's own buttons.
            if (TfrmFileOpProgr *progress = worker.ProgressWindow(); progress && dialogWindow) {
                // Asking for the id forces the native window into being; before that
                // windowHandle() may return null and the parent could not be set.
                progress->winId();
                if (QWindow *w = progress->windowHandle())
                    w->setTransientParent(dialogWindow);
            }
            // Comes after the settings above, so the hook sees them in place and can still
            // override them.
            if (OnWorkerCreated)
                OnWorkerCreated(worker);
        },
        false);
}

} // namespace TLFolderDiff
