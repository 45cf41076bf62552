#include "panel/frmLVAltCoverFlow.h"

#include "foundation/ImageExtract.h"
#include "foundation/clsTLShellItem.h"
#include "imaging/TLIconTheme.h"
#include "models/frmLVControler.h"
#include "models/uBaseFrmLVModel.h"
#include "panel/unitFlyingCow.h"
#include "platform/shellns/TLIconRegistry.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/uCaptionButtonSettings.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

namespace {

const QColor kFrameGrey(0x80, 0x80, 0x80);

// A theme icon drawn in the middle of a transparent square of the thumbnail
// size, with its alpha channel.
QImage Placeholder(int iconIndex)
{
    const int size = std::max(16, int(TrovelanderSetting::ThumbSize));
    const QImage icon = RenderIconIndex(iconIndex, size);
    QImage square(size, size, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter p(&square);
    p.drawImage((size - icon.width()) / 2, (size - icon.height()) / 2, icon);
    p.end();
    return square;
}

} // namespace

TfrmLVAlterCoverFlow::TfrmLVAlterCoverFlow(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("frmLVAlterCoverFlow"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFrameGrey);
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::ButtonText, Qt::white);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    lblItemName = new QLabel(this);
    lblItemName->setObjectName(QStringLiteral("lblItemName"));
    lblItemName->setTextFormat(Qt::PlainText);
    lblItemName->setAlignment(Qt::AlignCenter);
    lblItemName->setFixedHeight(25);
    lblItemName->setAutoFillBackground(true);
    QFont nameFont = lblItemName->font();
    if (!TrovelanderSetting::GUIFont.isEmpty())
        nameFont.setFamily(TrovelanderSetting::GUIFont);
    nameFont.setPixelSize(11);
    nameFont.setBold(true);
    lblItemName->setFont(nameFont);
    lblItemName->setText(QStringLiteral(".."));
    column->addWidget(lblItemName);

    pnlCoverFlow = new QWidget(this);
    pnlCoverFlow->setObjectName(QStringLiteral("pnlCoverFlow"));
    pnlCoverFlow->setMouseTracking(true);
    pnlCoverFlow->installEventFilter(this);
    column->addWidget(pnlCoverFlow, 1);

    btnClose = new QToolButton(this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoRaise(true);
    btnClose->setFixedSize(16, 16);
    if (!GCaptionButtonFont.isEmpty())
        btnClose->setFont(QFont(GCaptionButtonFont));
    btnClose->setText(QString(GCaptionButtonClose));
    btnClose->setToolTip(QStringLiteral("Close"));
    connect(btnClose, &QToolButton::clicked, this, [this] { btnCloseClick(); });

    btnClose->move(width() - btnClose->width(), 0);

    FolderIcon = Placeholder(siFolderClosed);
    FileIcon = Placeholder(siUnknownFile);

    FAnswerPoll = new QTimer(this);
    FAnswerPoll->setInterval(250);
    connect(FAnswerPoll, &QTimer::timeout, this, [this] { AskThumbnails(); });
}

TfrmLVAlterCoverFlow::~TfrmLVAlterCoverFlow()
{
    // A controller still feeding this view forgets it first.
    if (TFrmLVControler *parent = ParentLV(); parent && parent->AlternativeView() == this)
        parent->SetAlternativeView(nullptr);
    if (fc) {
        Clear();
        delete fc;
        fc = nullptr;
    }
}

bool TfrmLVAlterCoverFlow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == pnlCoverFlow) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto *me = static_cast<QMouseEvent *>(e);
            pnlCoverFlowMouseDown(me->button(), me->position().toPoint());
        } else if (e->type() == QEvent::MouseMove) {
            pnlCoverFlowMouseMove(static_cast<QMouseEvent *>(e)->position().toPoint());
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TfrmLVAlterCoverFlow::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The close glyph keeps to the top-right corner.
    btnClose->move(width() - btnClose->width(), 0);
    btnClose->raise();
}

void TfrmLVAlterCoverFlow::SetParentLV(TFrmLVControler *value)
{
    TfrmLVAlterBase::SetParentLV(value);
    if (!value)
        return;
    if (!fc) {
        fc = new TFlyingCow(pnlCoverFlow);
        connect(fc, &TFlyingCow::NeedPreview, this, [this](int32_t index) { NeedPreview(index); });
        // The renderer also says when the front item has come to rest; the
        // flow has nothing to do then.
    }
    fc->SetBackColor(lblItemName->palette().color(QPalette::Window));
}

void TfrmLVAlterCoverFlow::ShowCurrentName()
{
    const int32_t c = fc ? fc->CurrentItem() : -1;
    if (fc && c >= 0 && c < fc->Count())
        lblItemName->setText(fc->Item(c).Name);
}

void TfrmLVAlterCoverFlow::SetFocusedItem(int32_t index)
{
    if (!fc || index < 0)
        return;
    // Near an end of the window that is not the list's own end: the window
    // is made again around the focused row.
    const bool rowsBefore = FFirstRow > 0, rowsAfter = FRowsAdded > FFirstRow + fc->Count();
    const int32_t entry = index - FFirstRow;
    if (FCurrentSource &&
        ((rowsBefore && entry < kWindowMargin) || (rowsAfter && entry >= fc->Count() - kWindowMargin)))
        FCurrentSource->RefillAlternativeView();
    if (index - FFirstRow < 0 || index - FFirstRow >= fc->Count())
        return;
    fc->SetCurrentItem(index - FFirstRow);
    ShowCurrentName();
    // Other rows are in sight now: the next requests go to them.
    AskThumbnails();
}

void TfrmLVAlterCoverFlow::SetSelectedItem(int32_t, bool) {}

void TfrmLVAlterCoverFlow::Clear()
{
    if (!fc)
        return;
    if (!FIsUpdating)
        fc->BeginUpdate();
    fc->Clear();
    FRowsAdded = 0;
    FFirstRow = 0;
    // Rows of another listing, or of another window whose entries ask again.
    FAskedRows.clear();
    FWaitingRows.clear();
    FAnswerPoll->stop();
    if (!FIsUpdating)
        fc->EndUpdate();
}

void TfrmLVAlterCoverFlow::AddItem(PFSItem item)
{
    if (!fc || !item)
        return;
    // The window is placed at the first row handed over: rows come only from
    // a refill by the source, which is alive then (a Clear may come from the
    // destructor, after the source has gone).
    if (FRowsAdded == 0 && FCurrentSource) {
        const uint32_t focused = std::min<uint32_t>(FCurrentSource->FocusedIndex, INT32_MAX);
        FFirstRow = std::max(0, int32_t(focused) - kWindowSide);
        // The strip opens on the list's focused row: entries are placed
        // around the current one as they come, so it is set before the
        // first, and the row does not fly in from its start.
        fc->SetCurrentItem(int32_t(focused) - FFirstRow);
    }
    const int32_t row = FRowsAdded++;
    if (row < FFirstRow || row > FFirstRow + 2 * kWindowSide)
        return;
    fc->Add(FlyingCowItem(item->DisplayName, FC_KIND_NONE, QString()));
}

void TfrmLVAlterCoverFlow::BeginUpdate()
{
    if (fc)
        fc->BeginUpdate();
    FIsUpdating = true;
}

void TfrmLVAlterCoverFlow::EndUpdate()
{
    if (fc) {
        // A focus beyond the rows handed over (a listing shorter than the
        // model said) falls back to the last one.
        if (fc->Count() > 0 && fc->CurrentItem() >= fc->Count())
            fc->SetCurrentItem(fc->Count() - 1);
        fc->EndUpdate();
    }
    FIsUpdating = false;
    ShowCurrentName();
}

void TfrmLVAlterCoverFlow::IconGenerated(PFSItem) {}

void TfrmLVAlterCoverFlow::SetDummyBitmap(int32_t index, bool isFolder)
{
    if (!fc || index < 0 || index >= fc->Count())
        return;
    fc->Item(index).Kind = FC_KIND_32BPP;
    const QImage &picture = isFolder ? FolderIcon : FileIcon;
    fc->SetPreview(index, picture.width(), picture.height(), picture);
}

void TfrmLVAlterCoverFlow::NeedPreview(int32_t index)
{
    if (!fc || index < 0 || index >= fc->Count() || !ParentLV())
        return;
    PFSItem item = ParentLV()->GetItemFSItem(FFirstRow + index);
    if (!item)
        return;
    switch (item->ThumbExtractionStatus) {
    case tesNothing:
        SetDummyBitmap(index, item->IsFolder);
        if (std::find(FWaitingRows.begin(), FWaitingRows.end(), FFirstRow + index) == FWaitingRows.end())
            FWaitingRows.push_back(FFirstRow + index);
        AskThumbnails();
        break;
    case tesExtractedIfAny:
        ThumbGenerated(item);
        // Work that found no picture leaves the placeholder: asked again, the
        // item would otherwise be asked for on every pass from now on.
        if (!fc->Scene().Item(index).texture.handle)
            SetDummyBitmap(index, item->IsFolder);
        break;
    case tesExtracting:
        // The thumbnail arrives through ThumbGenerated; the placeholder
        // stands in meanwhile instead of a request on every pass.
        SetDummyBitmap(index, item->IsFolder);
        break;
    }
}

void TfrmLVAlterCoverFlow::AskThumbnails()
{
    TFrmLVControler *lv = ParentLV();
    if (!fc || !lv) {
        FAnswerPoll->stop();
        return;
    }
    const auto statusOf = [&](int32_t row) {
        const int32_t entry = row - FFirstRow;
        PFSItem item = entry >= 0 && entry < fc->Count() ? lv->GetItemFSItem(row) : nullptr;
        return item ? std::optional<TThumbExtractionStatus>(item->ThumbExtractionStatus) : std::nullopt;
    };
    std::erase_if(FAskedRows, [&](int32_t row) { return statusOf(row) != tesExtracting; });
    // Rows the list asked for meanwhile (in a view with thumbnails) need
    // nothing more from here.
    std::erase_if(FWaitingRows, [&](int32_t row) { return statusOf(row) != tesNothing; });
    // Nearest the focus first; rows out of sight wait until they are in it
    // again, asking nothing.
    const int32_t focused = FFirstRow + fc->CurrentItem();
    while (int32_t(FAskedRows.size()) < kThumbnailsAtOnce) {
        auto next = FWaitingRows.end();
        for (auto it = FWaitingRows.begin(); it != FWaitingRows.end(); ++it)
            if (fc->Scene().InSightAtRest(*it - FFirstRow) &&
                (next == FWaitingRows.end() || std::abs(*it - focused) < std::abs(*next - focused)))
                next = it;
        if (next == FWaitingRows.end())
            break;
        const int32_t row = *next;
        FWaitingRows.erase(next);
        lv->GenerateThumbnails(row, true);
        // Rows without a thumbnail to make ("..", folders when those are not
        // asked for) keep their placeholder.
        if (statusOf(row) == tesExtracting)
            FAskedRows.push_back(row);
    }
    if (FAskedRows.empty())
        FAnswerPoll->stop();
    else if (!FAnswerPoll->isActive())
        FAnswerPoll->start();
}

void TfrmLVAlterCoverFlow::ThumbGenerated(PFSItem item)
{
    if (!fc || !item)
        return;
    // An answer to the flow's own request frees its place for the next one,
    // once this one's picture is in.
    const bool asked = std::erase(FAskedRows, item->IndexInList) > 0;
    const auto askNext = qScopeGuard([&] {
        if (asked)
            AskThumbnails();
    });
    const int32_t index = item->IndexInList - FFirstRow;
    if (index < 0 || index >= fc->Count())
        return;
    if (item->ThumbExtractionStatus != tesExtractedIfAny || !item->ThumbRqstFrmt() ||
        !item->ThumbRqstFrmt()->HasBitmap())
        return;
    QImage copy = *item->ThumbRqstFrmt()->Bitmap;
    if (copy.depth() == 32 && copy.hasAlphaChannel()) {
        fc->Item(index).Kind = FC_KIND_32BPP;
    } else {
        copy = copy.convertToFormat(QImage::Format_RGB888);
        fc->Item(index).Kind = FC_KIND_24BPP;
    }
    fc->SetPreview(index, copy.width(), copy.height(), copy);
}

void TfrmLVAlterCoverFlow::pnlCoverFlowMouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton || !fc)
        return;
    fc->SetMousePos(pos);
    const int32_t index = fc->ItemUnderMouse();
    if (index >= 0 && index < fc->Count() && OnFocusedItemChanged)
        OnFocusedItemChanged(this, FFirstRow + index);
}

void TfrmLVAlterCoverFlow::pnlCoverFlowMouseMove(QPoint pos)
{
    if (!fc)
        return;
    fc->SetMousePos(pos);
    const int32_t index = fc->ItemUnderMouse();
    if (index >= 0 && index < fc->Count())
        pnlCoverFlow->setCursor(Qt::PointingHandCursor);
    else
        pnlCoverFlow->unsetCursor();
}

void TfrmLVAlterCoverFlow::btnCloseClick()
{
    if (OnCloseRequest)
        OnCloseRequest(this);
}
