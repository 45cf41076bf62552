// "Choose applications": the programs installed on the system in a check
// list; the user checks those that should get a button on the launcher bar,
// and OK appends every newly checked one to the bar's model. The list is
// gathered once, on a thread of its own, and reused until Restore.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVector>

#include <functional>

class TAppBar;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTreeWidget;
class QTreeWidgetItem;

// One row of the list.
struct TAppListRec
{
    QString Application; // shown name
    QString CmdLine;     // the desktop entry's Exec line; empty for a browsed file
    QString AppPath;     // the program's path
    bool Checked = false;
    int32_t ImageIndex = -1;
    PItemIDList FullPIDL = nullptr; // owned; made when first needed
    // Where the row came from, when a desktop entry: the launcher gets that
    // entry (its icon, its arguments) rather than the bare program.
    QString DesktopFile;
    // The icon the entry names (theme name or file); turned into an image
    // in the user-interface thread.
    QString IconName;
};
using PAppListRec = TAppListRec *;

class TfrmChooseApp : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmChooseApp(QWidget *parent = nullptr);
    ~TfrmChooseApp() override;

    // The launcher model OK appends to; set by the caller before showing.
    TAppBar *AppBarMngr = nullptr;

    // Builds and appends one row (not sorted in): its name is the desktop
    // entry's when one is given, else the file's description or name.
    void AddItemToLV(const QString &commandLine, const QString &filePath, const QString &name = QString(),
                     const QString &desktopFile = QString(), const QString &iconName = QString());
    // Frees every row with its item-ID list.
    void ClearItems();
    // Buttons enabled (true) or disabled; the activity indicator shows
    // exactly while the list is not ready.
    void SwitchInitialisedUIClues(bool initialised);

    void TBXBtnBrowseClick();
    void TBXBtnRestoreClick();
    void TBXBtnSelectAllClick();
    void TBXbtnOKClick();

    const QList<PAppListRec> &AppList() const { return FAppList; }
    bool Initialized() const { return FInitialized; }
    // A gathering thread is running.
    bool Gathering() const { return FGathering; }
    // Per row: the program was on the launcher bar when the list was shown.
    QVector<bool> PreSelections;

    // The file Browse adds; tests answer it instead of the file dialog.
    static std::function<QString(TfrmChooseApp *)> BrowseHookForTests;

    QLabel *lblExplanation;
    QTreeWidget *VT;
    QProgressBar *ActivityIndicator;
    QPushButton *TBXBtnHelp;
    QPushButton *TBXbtnOK;
    QPushButton *TBXBtnBrowse;
    QPushButton *TBXBtnRestore;
    QPushButton *TBXBtnSelectAll;
    QPushButton *TBXBtnCancel;

signals:
    // The gathered list is shown (after the pre-selection pass).
    void ListShown();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void StartGathering();
    void AdoptRows(QList<PAppListRec> rows);
    void PreSelectionPass();
    void ShowList();
    void FillTree();
    int32_t FindIcon(PCItemIDList pidl, const QString &filePath, const QString &iconName);
    void OnItemChanged(QTreeWidgetItem *item, int column);
    PItemIDList RowPIDL(TAppListRec &row);

    QList<PAppListRec> FAppList;
    QList<QIcon> FImageList;
    bool FInitialized = false;
    bool FGathering = false;
    bool FFilling = false;
    QPointer<QThread> FThread;
};

// The one chooser of the process, made by the first call over the window
// that asked (the main window) and kept as long as that window.
extern TfrmChooseApp *frmChooseApp;

// Opens the chooser modally over parent to add programs to appBar; answers
// the dialog's result (QDialog::Accepted when OK appended the checked rows).
// Tests set ExecHookForTests to drive the dialog without a modal loop.
int ShowChooseApp(TAppBar *appBar, QWidget *parent);
extern std::function<int(TfrmChooseApp *)> ChooseAppExecHookForTests;
