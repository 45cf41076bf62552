// The favourites manager: a modal dialog listing two groups of folders,
// "System" (the known folders and the temporary folder) and "User" (the
// favourites of a TTLFavList). From it the user opens a folder in the pane
// that asked for the dialog, adds a favourite through a small wizard, edits
// a favourite's alias and comment, and removes one. Every question goes
// through the message API and the folder picker (both replaceable in tests).
// User-interface thread only.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TTLFavList;
class TTLImageList;

class TfrmFavorites : public QDialog
{
    Q_OBJECT
public:
    // favList stays the caller's; it must outlive the dialog.
    explicit TfrmFavorites(TTLFavList *favList, QWidget *parent = nullptr);
    ~TfrmFavorites() override;

    // The pane a chosen favourite opens in; handed back to OnOpenLocation.
    QObject *CallingFrame = nullptr;
    // Opens a location in a pane: by item-ID list, or (pidl nil) by its text.
    std::function<void(QObject *frame, PCItemIDList pidl, const QString &path)> OnOpenLocation;
    // The favourites changed: the owner rebuilds its favourites bar and,
    // with updateIni, saves the favourites.
    std::function<void(bool updateIni)> OnFavTabsUpdate;

    // Row kinds, as stored per row: 0 / 1 an expanded / collapsed group,
    // -2 a system entry, -(i + 3) the user entry of favourite i.
    static int32_t StateIndex(const QTreeWidgetItem *item);
    // The item-ID list a row holds (owned by the row); nil for groups.
    static PCItemIDList RowPIDL(const QTreeWidgetItem *item);

    QTreeWidgetItem *NodeSystem() const { return FNodeSystem; }
    QTreeWidgetItem *NodeUser() const { return FNodeUser; }

    void ExpandItem(QTreeWidgetItem *item);
    void CollapseItem(QTreeWidgetItem *item);
    void ExpandCollapse(QTreeWidgetItem *item);
    // Rebuilds the User group from the list; selectIndex names the
    // favourite to focus afterwards (-1: none).
    void RefreshUserNode(int32_t selectIndex = -1);
    void RefreshFavTabs();

    void bbOpenClick();
    void bbDeleteItemClick();
    void bbAddClick();
    void bbEditItemClick();
    void bbCancelClick();

    QTreeWidget *ListView1 = nullptr;
    QLabel *lblComment = nullptr;
    QPushButton *bbCancel = nullptr;
    QPushButton *bbOpen = nullptr;
    QPushButton *bbEditItem = nullptr;
    QPushButton *bbDeleteItem = nullptr;
    QPushButton *bbAdd = nullptr;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void BuildForm();
    void FillSystemNode();
    void FillUserNode();
    QTreeWidgetItem *AddEntry(QTreeWidgetItem *group, int index, const QString &caption, const QString &path,
                              PItemIDList pidl, int32_t state);
    void ClearChildren(QTreeWidgetItem *group);
    void SelectionChanged();
    void ItemDoubleClicked(QTreeWidgetItem *item);
    // The last step of adding and editing: OK to go on.
    bool ConfirmSummary(const QString &path, const QString &alias, const QString &comment);

    TTLFavList *FFavList; // not owned
    std::unique_ptr<TTLImageList> FImages;
    QTreeWidgetItem *FNodeSystem = nullptr;
    QTreeWidgetItem *FNodeUser = nullptr;
    bool FInExpandChange = false;
};
