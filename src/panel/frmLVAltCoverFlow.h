// The cover flow: a strip above a panel's list that shows the folder's items
// as a row of pictures in perspective, the focused item in front and its name
// above the strip. The current model feeds it through the alternative-view
// calls; it asks the controller for thumbnails when the renderer wants a
// picture and turns a click on a picture into a focus change of the model.
#pragma once

#include "models/uPanelViewServices.h"

#include <QImage>
#include <QWidget>

#include <vector>

class QLabel;
class QTimer;
class QToolButton;
class TFlyingCow;

class TfrmLVAlterCoverFlow : public QWidget, public TfrmLVAlterBase
{
    Q_OBJECT
public:
    explicit TfrmLVAlterCoverFlow(QWidget *owner = nullptr);
    ~TfrmLVAlterCoverFlow() override;

    // ---- The alternative-view calls ------------------------------------------------
    TCommonFrmLVModel *CurrentSource() const override { return FCurrentSource; }
    void SetCurrentSource(TCommonFrmLVModel *model) override { FCurrentSource = model; }
    void SetParentLV(TFrmLVControler *value) override;
    void SetFocusedItem(int32_t index) override;
    void SetSelectedItem(int32_t index, bool selected) override;
    void Clear() override;
    void AddItem(PFSItem item) override;
    void BeginUpdate() override;
    void EndUpdate() override;
    void ThumbGenerated(PFSItem item) override;
    void IconGenerated(PFSItem item) override;

    // The renderer wants the picture of its entry index.
    void NeedPreview(int32_t index);
    // The placeholder of a folder or a file stands in for entry index.
    void SetDummyBitmap(int32_t index, bool isFolder);

    // The renderer holds a window of the list's rows around the focused one,
    // not every row: a folder of a million files would otherwise cost the
    // flow as much memory as the list, and every animation step would move
    // a million entries. Rows this far on each side are shown; the window
    // moves when the focus comes within kWindowMargin of its end.
    static constexpr int32_t kWindowSide = 1000;
    static constexpr int32_t kWindowMargin = 100;
    // The list row of the renderer's entry 0.
    int32_t FirstRow() const { return FFirstRow; }

    // A placeholder stands in at once, but thumbnails are asked of the
    // controller only this many at a time, for the rows in sight nearest the
    // focused one: keys repeat faster than pictures are made, and a request
    // for every row passed would keep the rows in sight waiting behind rows
    // long gone.
    static constexpr int32_t kThumbnailsAtOnce = 2;
    // Rows whose thumbnail was asked for and has not come yet.
    int32_t ThumbnailsAsked() const { return int32_t(FAskedRows.size()); }

    TFlyingCow *Renderer() const { return fc; }
    const QImage &FolderPlaceholder() const { return FolderIcon; }
    const QImage &FilePlaceholder() const { return FileIcon; }

    QLabel *lblItemName = nullptr;
    QToolButton *btnClose = nullptr;
    QWidget *pnlCoverFlow = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void pnlCoverFlowMouseDown(Qt::MouseButton button, QPoint pos);
    void pnlCoverFlowMouseMove(QPoint pos);
    void btnCloseClick();
    void ShowCurrentName();
    // Forgets the rows that were answered and asks for the next thumbnails.
    void AskThumbnails();

    TCommonFrmLVModel *FCurrentSource = nullptr;
    TFlyingCow *fc = nullptr;
    QImage FolderIcon;
    QImage FileIcon;
    bool FIsUpdating = false;
    int32_t FFirstRow = 0;             // the list row of entry 0
    int32_t FRowsAdded = 0;            // rows handed over since the last Clear
    std::vector<int32_t> FAskedRows;   // list rows, thumbnail asked for
    std::vector<int32_t> FWaitingRows; // list rows showing a placeholder, not asked yet
    // Runs while thumbnails are asked for: an answer without a picture comes
    // with no call, only its row's state says it is done.
    QTimer *FAnswerPoll = nullptr;
};
