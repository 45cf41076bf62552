/*
 * A popup that lists folders and lets the user choose some of them by row selection, by tick box
 * or by mask. Selection and ticks are two views of one choice: a change of selection is copied to
 * the ticks by SyncChecks, and a tick made by hand is turned into a selection, which comes back
 * the same way. FSyncing stops the copying from answering itself. The caller fills the list first,
 * and reads the ticked folders afterwards, for instance when OnCloseUp reports that the popup was
 * hidden.
 */
#include "dupfinderui/FormFoldersCheck.h"

#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLPathMatch.h"
#include "ui/TLSkins.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

// Qt::Popup makes a click outside the widget close it, so btnQuit is not the only way out.
TFormFoldersCheck::TFormFoldersCheck(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setObjectName(QStringLiteral("FormFoldersCheck"));
    setWindowTitle(QStringLiteral("Folder selection"));
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    lblFormPopupFoldersCheck =
        new QLabel(QStringLiteral("Select the folders below that contain one or more duplicate files."), this);
    lblFormPopupFoldersCheck->setObjectName(QStringLiteral("lblFormPopupFoldersCheck"));
    btnQuit = new QToolButton(this);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setText(QStringLiteral("X"));
    top->addWidget(lblFormPopupFoldersCheck, 1);
    top->addWidget(btnQuit);
    layout->addLayout(top);

    auto *bar = new QHBoxLayout;
    itSelectAll = new QToolButton(this);
    itSelectAll->setObjectName(QStringLiteral("itSelectAll"));
    itSelectAll->setText(QStringLiteral("Select all"));
    itDeselectAll = new QToolButton(this);
    itDeselectAll->setObjectName(QStringLiteral("itDeselectAll"));
    itDeselectAll->setText(QStringLiteral("Deselect all"));
    SpTBXLabelItem1 = new QLabel(QStringLiteral("Select by mask:"), this);
    SpTBXLabelItem1->setObjectName(QStringLiteral("SpTBXLabelItem1"));
    btnedMask = new QLineEdit(this);
    btnedMask->setObjectName(QStringLiteral("btnedMask"));
    btnApplyMask = new QToolButton(this);
    btnApplyMask->setObjectName(QStringLiteral("btnApplyMask"));
    btnApplyMask->setText(QStringLiteral(">"));
    lblCheckCnt = new QLabel(this);
    lblCheckCnt->setObjectName(QStringLiteral("lblCheckCnt"));
    for (QWidget *w : std::initializer_list<QWidget *>{itSelectAll, itDeselectAll, SpTBXLabelItem1, btnedMask,
                                                       btnApplyMask, lblCheckCnt})
        bar->addWidget(w);
    layout->addLayout(bar);

    VTV = new QListWidget(this);
    VTV->setObjectName(QStringLiteral("VTV"));
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    layout->addWidget(VTV, 1);
    resize(520, 360);

    connect(itSelectAll, &QToolButton::clicked, this, &TFormFoldersCheck::SelectAll);
    connect(itDeselectAll, &QToolButton::clicked, this, &TFormFoldersCheck::DeselectAll);
    connect(btnApplyMask, &QToolButton::clicked, this, &TFormFoldersCheck::ApplyMask);
    connect(btnedMask, &QLineEdit::returnPressed, this, &TFormFoldersCheck::ApplyMask);
    connect(btnQuit, &QToolButton::clicked, this, &QWidget::close);
    connect(VTV, &QListWidget::itemSelectionChanged, this, [this] {
        SyncChecks();
        UpdateCountLabel();
    });
    // A box ticked by hand selects its row, so both stay one.
    connect(VTV, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        // Set while code writes the boxes. Without this test SyncChecks would change the selection
        // from inside its own walk over the rows.
        if (FSyncing)
            return;
        item->setSelected(item->checkState() == Qt::Checked);
    });
    UpdateCountLabel();
}

void TFormFoldersCheck::SetItemsList(const QStringList *list)
{
    VTV->clear();
    UpdateCountLabel();
    FItemList = list ? *list : QStringList();
    // Setting the tooltip, flags and check state of a row already in the list raises itemChanged,
    // which must not be taken for a tick by the user.
    FSyncing = true;
    for (const QString &folder : FItemList) {
        auto *item = new QListWidgetItem(folder, VTV);
        item->setToolTip(folder);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    FSyncing = false;
}

const QStringList &TFormFoldersCheck::GetCheckedItemsList()
{
    // Row i of the widget stands for entry i of FItemList, so the rows must stay in the order they
    // were added. The result is a reference to a member that the next call refills; copy it to
    // keep it.
    FCheckedItemsList.clear();
    for (int i = 0; i < VTV->count(); ++i)
        if (VTV->item(i)->checkState() == Qt::Checked)
            FCheckedItemsList.append(FItemList.value(i));
    return FCheckedItemsList;
}

int TFormFoldersCheck::CheckedCount() const
{
    int n = 0;
    for (int i = 0; i < VTV->count(); ++i)
        n += VTV->item(i)->checkState() == Qt::Checked ? 1 : 0;
    return n;
}

void TFormFoldersCheck::SyncChecks()
{
    FSyncing = true;
    for (int i = 0; i < VTV->count(); ++i) {
        QListWidgetItem *item = VTV->item(i);
        const Qt::CheckState wanted = item->isSelected() ? Qt::Checked : Qt::Unchecked;
        // Rows that already agree are left alone. With rows 0 and 2 selected and 0 and 1 ticked,
        // only 1 and 2 are written.
        if (item->checkState() != wanted)
            item->setCheckState(wanted);
    }
    FSyncing = false;
}

void TFormFoldersCheck::SelectAll()
{
    VTV->selectAll();
    SyncChecks();
    UpdateCountLabel();
}

void TFormFoldersCheck::DeselectAll()
{
    VTV->clearSelection();
    SyncChecks();
    UpdateCountLabel();
}

void TFormFoldersCheck::ApplyMask()
{
    const QString mask = btnedMask->text();
    // Each setSelected would otherwise raise itemSelectionChanged and walk the whole list again.
    // The handlers stay silent until the end of the method, hence the explicit sync and count
    // below. The mask replaces the selection: rows that do not match are deselected.
    const QSignalBlocker block(VTV);
    for (int i = 0; i < VTV->count(); ++i)
        VTV->item(i)->setSelected(MatchesMask(VTV->item(i)->text(), mask));
    SyncChecks();
    UpdateCountLabel();
}

void TFormFoldersCheck::UpdateCountLabel()
{
    lblCheckCnt->setText(TLFillPercentS(TLText("TLDupAutoSelCount"), {QLocale().toString(qlonglong(CheckedCount()))}));
}

void TFormFoldersCheck::showEvent(QShowEvent *event)
{
    if (VTV->focusPolicy() != Qt::NoFocus)
        VTV->setFocus();
    // Text and skin are applied at every showing, so a popup that is kept and reused follows a
    // change made in between.
    btnedMask->setToolTip(TLText("TLCommMaskHint"));
    SkinChildComponents(this);
    QWidget::showEvent(event);
}

void TFormFoldersCheck::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Runs on every hide, whether by the button, a click outside or a call from code, and does not
    // tell them apart. The ticks are still in place here, so the callback can read them.
    if (OnCloseUp)
        OnCloseUp();
}
