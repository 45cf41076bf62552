// The operation confirmation dialog: every copy, move, deletion or shortcut
// creation a pane starts between file-system folders passes through it. The
// user may change the kind of operation, the destination (typed, picked or
// taken from the recent ones) and the items (removed, or dropped in); OK
// checks the destination and starts the file-operation worker.
#pragma once

#include "fileops/trdFileOperationsItems.h"
#include "foundation/clsTLShellItem.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"
#include "ui/TLSkins.h"

#include <QDialog>
#include <QGroupBox>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QCloseEvent;
class QComboBox;
class QFont;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QToolButton;
class QTreeView;
class TFileOpItemModel;
class TMyFormSpComboList;
class TRollPanel;
class TtrdFileOperations;

using TFileOpEvent = std::function<void(QObject *sender)>;
using TOnFrmFileOpCreated = TFileOpEvent;
using TOnFrmFileOpDestroyed = TFileOpEvent;
using TOnFrmFileOpLaunched = TFileOpEvent;

// One item of the dialog.
struct TFileOperated
{
    PItemIDList FullPIDL = nullptr;    // owned by the dialog
    PCItemIDList SimplePIDL = nullptr; // the last ID, inside FullPIDL
    TShellFolderPtr ParentShellFolder;
    int32_t FOImageIndex = -1; // -1 until the row is first shown
    bool FOSelected = false;
    bool FOFocused = false;
    bool FOAllowed = false; // the item can take part in the operation chosen
    bool FOVirtual = false; // a path that names nothing on disk
    QString FODisplayName;
    QString FOFilePath; // parsing name, or the address-bar name of non-file-system items
};
using PFileOperated = TFileOperated *;

// A titled group of radio buttons in columns, answering the index of the
// checked one. Checking a button, by the user or by SetItemIndex, runs OnClick.
class TFileOpRadioGroup : public QGroupBox
{
public:
    TFileOpRadioGroup(const QString &name, const QString &caption, const QStringList &items, int columns,
                      QWidget *parent);

    int ItemIndex() const;
    void SetItemIndex(int index);
    QRadioButton *Button(int index) const;
    int Count() const { return int(FButtons.size()); }

    std::function<void()> OnClick;

private:
    QButtonGroup *FGroup = nullptr;
    QVector<QRadioButton *> FButtons;
};

class TformFileOp : public QDialog
{
    Q_OBJECT
public:
    // The settings always live in the main ini, section "FileOp": the two
    // strings are accepted for the callers' sake and not used.
    explicit TformFileOp(QWidget *owner, const QString &iniFilePath = QString(), const QString &iniSection = QString());
    ~TformFileOp() override;

    // ---- The items ----
    // A new zeroed item; answers its index.
    int32_t AddFOToList();
    // Fills an item. The dialog owns fullPIDL from here on (also when the
    // index is out of range); simplePIDL must point inside it. sort: sort the
    // whole list by display name and show it (the caller passes true with
    // its last item only).
    void ListFOParams(int32_t index, const TShellFolderPtr &parentFolder, PCItemIDList simplePIDL, PItemIDList fullPIDL,
                      int32_t imageIndex, bool sort);
    // Null for an index out of range.
    PFileOperated GetFO(int32_t index);
    void RemoveFO(int32_t index);
    void ClearFOList();
    int32_t FOCount() const { return int32_t(ListFO.size()); }
    const QVector<TFileOperated> &Items() const { return ListFO; }

    // Sets the warning, the items' FOVirtual and FOAllowed for the operation
    // and whether drops are taken.
    void CheckPossibilities(TOperationBetweenFrames operation);
    // Whether the item list takes dropped items now (copy drops only).
    bool AcceptsDrops() const { return FDropAccepted; }

    // ---- What the caller sets before showing ----
    TOnFrmFileOpCreated OnFrmFileOpCreated;
    TOnFrmFileOpDestroyed OnFrmFileOpDestroyed;
    TOnFrmFileOpLaunched OnFrmFileOpLaunched;
    // The follow-up command the worker runs when it ends (the panes re-read).
    std::function<void()> ActionToPerformAtTerminate;
    // Whether the details panel is expanded; the saved choice wins at show.
    bool ShowDetails = true;
    void SetSmLVILHandle(int handle) { FSmLVILHandle = handle; }
    int LVSmImageListHandle() const { return FSmLVILHandle; }
    // The source folder; relative destinations resolve against it.
    QString CurrentDirectory;
    // The destination folder; owned (the caller hands a clone over).
    PItemIDList PIDLTarget = nullptr;
    // The keys held when the operation was asked for; kept for the caller.
    TShiftState ShiftState;
    TOperationBetweenFrames OperationType = opNone;
    // Modeless, and the caller does not wait for the operation.
    bool DoOnBackGround = false;

    // Modal: the caller frees the dialog afterwards. Answers the result.
    int ShowModal();
    // Modeless over popupParent; the dialog frees itself when closed.
    void ShowNonModal(QWidget *popupParent);

    // ---- Saved settings (main ini, "FileOp"; sizes at screen dpi here,
    // stored at 96 dpi) ----
    QString IniFilePath;
    QString IniSection;
    int32_t IniFormHeight = 0; // 0: the design size
    int32_t IniFormWidth = 0;
    bool IniDetailsVisible = true;
    void LoadFromIni();
    void SaveToIni();

    // Theme colours of the item list.
    TColor TextColor = clWindowText;
    TColor BackColor = clWindow;
    TColor SelBackColor = clHighlight;
    TColor SelTextColor = clHighlightText;
    TColor FocusBackColor = clHighlight;
    TColor FocusTextColor = clHighlightText;

    // The recent destinations, newest first.
    TMyFormSpComboList *FormEditPathList = nullptr;
    QStringList RecentDestinations() const;

    // ---- Controls ----
    TFileOpRadioGroup *rgOperation = nullptr;
    TFileOpRadioGroup *rgDelete = nullptr;
    QGroupBox *gbFilter = nullptr;
    QComboBox *cbFilter = nullptr;
    QGroupBox *gbDest = nullptr;
    QLineEdit *BEdDestination = nullptr;
    QToolButton *BEdDestinationButton = nullptr;         // the recent destinations
    QToolButton *BEdDestinationSubEditButton0 = nullptr; // "...": the folder picker
    QWidget *pnlWarning = nullptr;
    QLabel *lblWarning = nullptr;
    TRollPanel *RollPanel1 = nullptr;
    QGroupBox *gbDetails = nullptr;
    QLabel *lblNotaBene = nullptr;
    QToolButton *spbtnRemoveSelected = nullptr;
    QTreeView *VT = nullptr;
    QWidget *pnlBtns = nullptr;
    QPushButton *btnHelp = nullptr;
    QPushButton *btCancel = nullptr;
    QPushButton *btOK = nullptr;

    // Indexes of the radio groups.
    enum : int
    {
        kOpCopy = 0,
        kOpMove = 1,
        kOpDeletion = 2,
        kOpShortcut = 3,
        kDelToBin = 0,
        kDelDefinitely = 1,
    };

    // ---- Test seams ----
    // Replaces showing the dialog: the interceptor gets the dialog as the
    // caller filled it (only OnFrmFileOpCreated has been raised) and whether
    // it was asked modally, and answers the modal result. A test that wants
    // the dialog as the user would see it shows it there.
    using TShowInterceptor = std::function<int(TformFileOp &dialog, bool modal)>;
    static void SetShowInterceptorForTests(TShowInterceptor interceptor);
    // Sees the filled worker just before its start and answers whether to
    // start it; a worker not started is freed by the dialog.
    using TWorkerStartInterceptor = std::function<bool(TtrdFileOperations &worker)>;
    static void SetWorkerStartInterceptorForTests(TWorkerStartInterceptor interceptor);

    // The handlers of the controls (also what a test drives).
    void btOKClick();
    void spbtnRemoveSelectedClick();
    void BEdDestinationButtonClick();
    void BEdDestinationSubEditButton0Click();
    // Takes dropped absolute lists (owned from here on); answers how many
    // were added (an item already listed is not added again).
    int DropItems(TIDListArray dropped);
    void ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent);

public slots:
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FireCreatedOnce();
    void FormClose();
    void rgOperationClick();
    void ApplySkin();
    void PaintWarning();
    void LetDetailsGrow();
    void RollDetails(bool expanded);
    void FitHeightToDetails(int32_t panelHeightBefore);
    void ApplyFonts();
    void UpdateItemView();
    void SelectionChanged();
    void FormEditPathListOnSelect();
    // Hides the dialog, shows one error, shows the dialog again.
    void Refuse(const QString &text);
    TOperationKind KindFromChoice() const;
    QFont DialogFont() const;
    void FreeItem(TFileOperated &item);

    QVector<TFileOperated> ListFO;
    TFileOpItemModel *FModel = nullptr;
    int FSmLVILHandle = 0;
    bool FFirstShowDone = false;
    bool FCreatedRaised = false;
    bool FClosed = false;
    bool FDestroyedRaised = false;
    bool FDropAccepted = false;
    QString FPushedDestination; // what OK put first in the recent destinations
    int32_t FTextScale = 100;
    int32_t FDesignHeight = 0;
    int32_t FDesignWidth = 0;
};
