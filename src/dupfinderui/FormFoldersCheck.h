// "Folder selection": the drop-down of the duplicate finder's folder button,
// a check list of the folders that hold result items. Checks follow the
// selection; the automatic selection by folder takes the checked ones.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListWidget;
class QToolButton;

class TFormFoldersCheck : public QWidget
{
public:
    explicit TFormFoldersCheck(QWidget *parent = nullptr);

    QLabel *lblFormPopupFoldersCheck = nullptr;
    QToolButton *btnQuit = nullptr;
    QToolButton *itSelectAll = nullptr;
    QToolButton *itDeselectAll = nullptr;
    QLabel *SpTBXLabelItem1 = nullptr;
    QLineEdit *btnedMask = nullptr;
    QToolButton *btnApplyMask = nullptr;
    QLabel *lblCheckCnt = nullptr;
    QListWidget *VTV = nullptr;

    // One row per folder of the list (a copy is kept); none empties it.
    void SetItemsList(const QStringList *list);
    const QStringList &GetItemsList() const { return FItemList; }
    // The folders whose rows are checked, in row order.
    const QStringList &GetCheckedItemsList();
    int CheckedCount() const;

    void SelectAll();
    void DeselectAll();
    // Selects exactly the rows whose whole path matches the mask edit's text.
    void ApplyMask();
    void UpdateCountLabel();

    // Run when the form closes as the content of an open drop-down.
    std::function<void()> OnCloseUp;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Checks follow the selection.
    void SyncChecks();

    QStringList FItemList;
    QStringList FCheckedItemsList;
    bool FSyncing = false;
};
