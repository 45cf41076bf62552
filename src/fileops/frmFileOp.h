// The operation confirmation dialog: the items of a copy, move, recycle,
// delete, link, archive or unarchive, the destination, and OK to start it.
// The panel models fill it; from OK on, the operation is handed to the file
// operation request (the copy engine).
#pragma once

#include "foundation/clsTLShellItem.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>

class QTreeWidget;
class QLabel;
class QPushButton;
class QShowEvent;

using TFileOpEvent = std::function<void(QObject *sender)>;

struct TFileOperated
{
    PItemIDList FullPIDL = nullptr;    // owned
    PCItemIDList SimplePIDL = nullptr; // points into FullPIDL
    TShellFolderPtr ParentFolder;
    int32_t ImageIndex = -1;
    bool Selected = false;
    bool Focused = false;
    bool Allowed = true;
    bool IsVirtual = false;
    QString DisplayName;
    QString FilePath;
};

class TformFileOp : public QDialog
{
    Q_OBJECT
public:
    // settingsPath / section empty: the main settings file, section "FileOp".
    explicit TformFileOp(QWidget *owner, const QString &settingsPath = QString(), const QString &section = QString());
    ~TformFileOp() override;

    int32_t AddFOToList();
    // Takes ownership of fullPIDL (simplePIDL must point into it). imageIndex
    // -1: looked up. sort: sort the items and show them.
    void ListFOParams(int32_t index, const TShellFolderPtr &parentFolder, PCItemIDList simplePIDL, PItemIDList fullPIDL,
                      int32_t imageIndex, bool sort);

    // Modal (the caller frees the dialog afterwards) or, in background, non-modal.
    int ShowModal();
    void ShowNonModal(QWidget *popupParent);

    const QVector<TFileOperated> &Items() const { return FItems; }

    TFileOpEvent OnFrmFileOpCreated, OnFrmFileOpLaunched, OnFrmFileOpDestroyed;
    std::function<void()> ActionToPerformAtTerminate;
    bool ShowDetails = false;
    void SetSmLVILHandle(int handle) { FSmLVILHandle = handle; }
    int LVSmImageListHandle() const { return FSmLVILHandle; }
    QString CurrentDirectory;
    PItemIDList PIDLTarget = nullptr; // owned
    TShiftState ShiftState;
    TOperationBetweenFrames OperationType = opNone;
    bool DoOnBackGround = false;

    // Tests replace showing the dialog: the interceptor receives the filled
    // dialog and whether it was asked modally, and answers the modal result.
    using TShowInterceptor = std::function<int(TformFileOp &dialog, bool modal)>;
    static void SetShowInterceptorForTests(TShowInterceptor interceptor);

    // Starts the operation (what OK does); answers whether it was handed over.
    bool LaunchOperation();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RefreshList();
    // OnFrmFileOpCreated once, when the dialog first shows: the caller sets
    // the events after construction.
    void FireCreatedOnce();
    void OKClicked();
    QVector<TFileOperated> FItems;
    int FSmLVILHandle = 0;
    bool FCreatedFired = false;
    QTreeWidget *FList = nullptr;
    QLabel *FTargetLabel = nullptr;
    QPushButton *FBtnOK = nullptr;
    QPushButton *FBtnCancel = nullptr;
};
