#include "navigation/FormSpComboVT.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/TLIconTheme.h"
#include "imaging/clsTLImageList.h"
#include "models/uBaseFrmLVModel.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLShellFolder.h"
#include "platform/shellns/TLShellTypes.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <numeric>

namespace {

// The list's inner spacing: around images, texts and the arrow column.
int Margin()
{
    return PxlDPI(4);
}

int ArrowBox()
{
    return PxlDPI(16);
}

// The arrow column: the arrow's box inset by one pixel on each side.
int ArrowColumnWidth()
{
    return ArrowBox() + 2;
}

// The outer frame of the pop-up window, one pixel on each side.
constexpr int kFrame = 1;

// Pixels a sub-pop-up overlaps its parent.
constexpr int kCascadeOverlap = 4;

} // namespace

// The row list: paints only the rows in view, so a pop-up of thousands of
// folders costs no more to show than one of ten.
class TPopupComboTree : public QAbstractScrollArea
{
public:
    explicit TPopupComboTree(TPopupComboVT *popup) : QAbstractScrollArea(popup), P(popup)
    {
        setObjectName(QStringLiteral("VT"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setMouseTracking(true);
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override { P->VTMouseMove(e->position().toPoint()); }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            P->VTMousePress(e->position().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent *e) override { P->VTMouseUp(e->position().toPoint(), e->button()); }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (P->VTKeyDown(e->key()))
            e->accept();
        else
            QAbstractScrollArea::keyPressEvent(e);
    }
    bool viewportEvent(QEvent *e) override
    {
        if (e->type() == QEvent::Leave)
            P->VTMouseLeave();
        return QAbstractScrollArea::viewportEvent(e);
    }
    void scrollContentsBy(int, int) override { viewport()->update(); }

private:
    void PaintRow(QPainter &p, int row, const QRect &r, const QFont &normal, const QFont &bold);

    TPopupComboVT *P;
};

void TPopupComboTree::paintEvent(QPaintEvent *e)
{
    QPainter p(viewport());
    const QPalette &pal = palette();
    const QRect all = viewport()->rect();
    const QColor back = P->FIsLikeMenu ? pal.color(QPalette::Window) : pal.color(QPalette::Base);
    p.fillRect(e->rect(), back);
    if (P->FIsLikeMenu) {
        // The menu gutter behind the images.
        const int gutter = Margin() + Margin() / 2 + 16;
        p.fillRect(QRect(0, e->rect().top(), gutter, e->rect().height()), back.darker(106));
    }
    const int rh = P->FRowHeight;
    const int count = P->GetItemCount();
    if (rh <= 0 || count == 0)
        return;
    const int offset = verticalScrollBar()->value();
    const int first = std::max(0, (e->rect().top() + offset) / rh);
    const int last = std::min(count - 1, (e->rect().bottom() + offset) / rh);
    QFont normal = font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    for (int row = first; row <= last; ++row)
        PaintRow(p, row, QRect(0, row * rh - offset, all.width(), rh), normal, bold);
}

void TPopupComboTree::PaintRow(QPainter &p, int row, const QRect &r, const QFont &normal, const QFont &bold)
{
    TPopupComboVT::TShellNode &node = *P->FShellList[size_t(row)];
    P->CompleteRow(node);
    const QPalette &pal = palette();
    const int m = Margin();
    if (node.IsSeparator) {
        const int x = m + 16 + m / 2;
        const int y = r.top() + r.height() / 2;
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(x + 1, y, r.right() - 1, y);
        return;
    }
    const bool hot = node.Expanded || node.HotTracked || row == P->FFocusedRow;
    if (hot) {
        const QRect hr = r.adjusted(1, 0, -1, 0);
        p.fillRect(hr, pal.color(QPalette::Highlight));
    }
    const QColor textColor = hot ? pal.color(QPalette::HighlightedText)
                                 : (P->FIsLikeMenu ? pal.color(QPalette::WindowText) : pal.color(QPalette::Text));
    int x = r.left() + m;
    if (TTLImageList *images = P->FImages) {
        const int index = node.Expanded ? node.OpenedImageIndex : node.ClosedImageIndex;
        const QRect box(x, r.top() + (r.height() - images->Height()) / 2, images->Width(), images->Height());
        if (index >= 0) {
            const QImage img = images->Image(index);
            if (!img.isNull()) {
                const qreal opacity = p.opacity();
                if (node.IsGhosted)
                    p.setOpacity(opacity * 0.5);
                const QSize s = img.size().boundedTo(box.size());
                p.drawImage(QRect(box.left() + (box.width() - s.width()) / 2,
                                  box.top() + (box.height() - s.height()) / 2, s.width(), s.height()),
                            img);
                p.setOpacity(opacity);
            }
        }
        if (node.OverlayIndex >= 0) {
            const QImage ov = RenderOverlay(node.OverlayIndex, std::max(8, images->Width() / 2));
            if (!ov.isNull())
                p.drawImage(QPoint(box.left(), box.bottom() + 1 - ov.height()), ov);
        }
        x += images->Width() + m;
    }
    const bool arrow = P->FIsPIDLEnum && node.HasSubFolder;
    const int right = r.right() - (P->FIsPIDLEnum ? ArrowColumnWidth() : 0) - m;
    p.setFont(node.Bolded ? bold : normal);
    p.setPen(textColor);
    const QRect textRect(x, r.top(), std::max(0, right - x), r.height());
    const QString text = p.fontMetrics().elidedText(node.DisplayName, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    if (arrow) {
        const QRect box = P->ArrowRect(row);
        if (node.HotTrackedButton) {
            p.fillRect(box, pal.color(QPalette::Button));
            p.setPen(pal.color(QPalette::Mid));
            p.drawRect(box.adjusted(0, 0, -1, -1));
        }
        const QColor glyph = node.HotTrackedButton ? pal.color(QPalette::ButtonText) : textColor;
        const int h = std::max(3, box.height() / 4);
        const QPointF c = QRectF(box).center();
        QPainterPath tri;
        tri.moveTo(c.x() - h / 2.0, c.y() - h);
        tri.lineTo(c.x() + h / 2.0 + 1, c.y());
        tri.lineTo(c.x() - h / 2.0, c.y() + h);
        tri.closeSubpath();
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(tri, glyph);
        p.restore();
    }
}

// ---- Rows ------------------------------------------------------------------------

TPopupComboVT::TShellNode::~TShellNode()
{
    ILFree(FullPIDL);
}

TPopupComboVT::TPopupComboVT(QWidget *owner) : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PopupComboVT"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setContentsMargins(kFrame, kFrame, kFrame, kFrame);
    FImages = &TLImageListSysSmall();
    FVT = new TPopupComboTree(this);
    FVT->setGeometry(contentsRect());
    const QFontMetrics fm(font());
    FRowHeight = std::max(fm.height(), FImages->Height()) + PxlDPI(4);
    FHoverTimer = new QTimer(this);
    FHoverTimer->setSingleShot(true);
    FHoverTimer->setInterval(kHoverDelayMs);
    connect(FHoverTimer, &QTimer::timeout, this, [this] { HoverTimerFired(); });
    setFocusProxy(FVT);
}

TPopupComboVT::~TPopupComboVT()
{
    OnNeedToClose = nullptr;
    if (GlobalThreadManager())
        GlobalThreadManager()->FlushMessageCache(this, kThreadRequestIcon);
    CleanAllItems();
}

void TPopupComboVT::SetIsLikeMenu(bool Value)
{
    FIsLikeMenu = Value;
    FVT->viewport()->update();
}

void TPopupComboVT::SetIsPIDLEnum(bool Value)
{
    if (FIsPIDLEnum == Value)
        return;
    FIsPIDLEnum = Value;
    FVT->viewport()->update();
}

void TPopupComboVT::SetItemIndex(uint32_t Value)
{
    FItemIndex = Value;
    if (Value < FShellList.size())
        SetFocusedRow(int(Value));
}

void TPopupComboVT::SetItems(const QStringList &Value)
{
    for (const QString &s : Value)
        AddItem(s, QString(), -1, -1);
}

void TPopupComboVT::SetImages(TTLImageList *Value)
{
    FImages = Value;
    FVT->viewport()->update();
}

void TPopupComboVT::SetRowHeight(int Value)
{
    FRowHeight = std::max(1, Value);
    UpdateScrollRange();
    FVT->viewport()->update();
}

const TPopupComboVT::TShellNode *TPopupComboVT::Node(int Index) const
{
    if (Index < 0 || size_t(Index) >= FShellList.size())
        return nullptr;
    CompleteRow(*FShellList[size_t(Index)]);
    return FShellList[size_t(Index)].get();
}

void TPopupComboVT::CompleteRow(TShellNode &row) const
{
    if (!row.AttributesPending)
        return;
    row.AttributesPending = false;
    if (row.FullPIDL) {
        uint32_t attributes = SFGAO_SHARE | SFGAO_HASSUBFOLDER | SFGAO_GHOSTED;
        if (!row.ShellFolder || !row.SimplePIDL ||
            FAILED(row.ShellFolder->GetAttributesOf(1, &row.SimplePIDL, &attributes)))
            attributes = 0;
        row.IsShared = attributes & SFGAO_SHARE;
        row.HasSubFolder = attributes & SFGAO_HASSUBFOLDER;
        row.IsGhosted = attributes & SFGAO_GHOSTED;
    } else {
        row.HasSubFolder = ModelInUse && ModelInUse->HasSubFolder(row.FullPath);
    }
}

void TPopupComboVT::CleanAllItems()
{
    ReleaseSubForm();
    FHoverTimer->stop();
    FShellList.clear();
    FLiveRows.clear();
    FItems.clear();
    ILFree(FRootPIDL);
    FRootPIDL = nullptr;
    FRootPath.clear();
    FBoldedNode = -1;
    FFocusedRow = -1;
    FHotRow = -1;
    FIsShowingSubMenu = false;
    UpdateScrollRange();
    FVT->viewport()->update();
}

// The sub-pop-up may be the one whose event is running right now (its close
// request reached the owner, who empties this pop-up): it is hidden at once
// and freed once control is back in the event loop.
void TPopupComboVT::ReleaseSubForm()
{
    if (!FSubForm)
        return;
    TPopupComboVT *sub = FSubForm;
    FSubForm = nullptr;
    sub->OnNeedToClose = nullptr;
    sub->FReported = true;
    sub->hide();
    sub->deleteLater();
}

// ---- Filling ---------------------------------------------------------------------

void TPopupComboVT::SetRootPIDL(PItemIDList Value)
{
    if (!Value)
        return;
    CleanAllItems();
    InitGlobalVariables();
    FRootPIDL = Value;
    FRootPath.clear();
    FLongestText = 0;
    FImages = &TLImageListSysSmall();
    TIDListArray lists;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        if (ModelInUse && !ModelInUse->EnumeratePIDL(FRootPIDL, true, ShowHidden, lists))
            ILFreeArray(lists);
    }
    // Every row has the root as parent: bind it once, not once per row.
    std::shared_ptr<IShellFolder> parent;
    if (ILIsEmpty(FRootPIDL))
        parent = TLDesktopFolder;
    else if (TLDesktopFolder && FAILED(TLDesktopFolder->BindToObject(FRootPIDL, &parent)))
        parent.reset();
    const QFontMetrics normal(FVT->font());
    QFont boldFont = FVT->font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    BeginBulkFill(&normal, &bold);
    const auto endBulk = qScopeGuard([this] { EndBulkFill(); });
    FShellList.reserve(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        PItemIDList full = lists[i];
        lists[i] = nullptr;
        const bool direct = parent && ILIsParent(FRootPIDL, full, true);
        InsertRow(MakePIDLRow(full, direct ? parent : nullptr), -1, false);
    }
    if (FShellList.empty())
        throw EListError(TLText("TLFolderEmpty"));
    const bool shellOrder =
        ILIsEqual(FRootPIDL, TLDesktopVirtPIDL) || (TLMyComputerPIDL && ILIsEqual(FRootPIDL, TLMyComputerPIDL));
    FinishFill(!shellOrder);
}

void TPopupComboVT::SetRootPath(const QString &Value)
{
    if (Value.isEmpty())
        return;
    CleanAllItems();
    FRootPath = Value;
    FLongestText = 0;
    FImages = &TLImageListSysSmall();
    std::unique_ptr<QStringList> paths;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        if (ModelInUse && !ModelInUse->EnumeratePath(Value, true, true, ShowHidden, paths))
            paths.reset();
    }
    if (paths) {
        const QFontMetrics normal(FVT->font());
        BeginBulkFill(&normal, &normal);
        const auto endBulk = qScopeGuard([this] { EndBulkFill(); });
        FShellList.reserve(size_t(paths->size()));
        for (const QString &path : *paths)
            AddStringItem(path, -1);
    }
    if (FShellList.empty())
        throw EListError(TLText("TLFolderEmpty"));
    // Text rows keep the model's order.
    FinishFill(false);
}

void TPopupComboVT::FinishFill(bool sortRows)
{
    if (sortRows && FShellList.size() > 1) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<size_t> order(FShellList.size());
        std::iota(order.begin(), order.end(), size_t(0));
        if (collator.locale().language() == QLocale::C) {
            // The C locale compares code points; its sort keys would keep case.
            std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
                return FShellList[a]->DisplayName.compare(FShellList[b]->DisplayName, Qt::CaseInsensitive) < 0;
            });
        } else {
            // One collation key per row: comparing keys is a byte compare, so
            // thousands of rows sort in a few milliseconds.
            std::vector<QCollatorSortKey> keys;
            keys.reserve(FShellList.size());
            for (const auto &row : FShellList)
                keys.push_back(collator.sortKey(row->DisplayName));
            std::stable_sort(order.begin(), order.end(),
                             [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
        }
        std::vector<std::unique_ptr<TShellNode>> sorted;
        sorted.reserve(FShellList.size());
        QStringList texts;
        texts.reserve(FItems.size());
        for (const size_t i : order) {
            texts.append(FShellList[i]->DisplayName);
            sorted.push_back(std::move(FShellList[i]));
        }
        FShellList = std::move(sorted);
        FItems = std::move(texts);
    }
    FBoldedNode = -1;
    for (size_t i = 0; i < FShellList.size(); ++i)
        if (FShellList[i]->Bolded) {
            FBoldedNode = int(i);
            break;
        }
    UpdateScrollRange();
    FormResize();
}

std::unique_ptr<TPopupComboVT::TShellNode> TPopupComboVT::MakePIDLRow(PItemIDList full,
                                                                      const std::shared_ptr<IShellFolder> &parent)
{
    auto row = std::make_unique<TShellNode>();
    row->FullPIDL = full;
    if (parent) {
        row->ShellFolder = parent;
        row->SimplePIDL = ILFindLastID(full);
    } else {
        TShellFolderPtr folder;
        PCItemIDList last = nullptr;
        SHBindToParent(full, nullptr, &folder, &last);
        row->ShellFolder = folder;
        row->SimplePIDL = last;
    }
    CreateIcon(*row);
    if (ILIsEmpty(full)) {
        // The Desktop root itself.
        row->HasSubFolder = true;
        row->DisplayName = GetDisplayNameFromAbsoluteID(full);
    } else if (row->ShellFolder && row->SimplePIDL) {
        row->AttributesPending = true;
        row->DisplayName = GetDisplayName(row->ShellFolder, row->SimplePIDL, SHGDN_NORMAL);
    }
    row->Bolded =
        PIDLPathToHighlight && (ILIsEqual(full, PIDLPathToHighlight) || ILIsParent(full, PIDLPathToHighlight, false));
    return row;
}

void TPopupComboVT::AddPIDLItem(PItemIDList FullItemToAdd, int PosInList)
{
    if (!FullItemToAdd)
        return;
    InitGlobalVariables();
    InsertRow(MakePIDLRow(FullItemToAdd, nullptr), PosInList, true);
}

void TPopupComboVT::AddStringItem(const QString &aFullPath, int PosInList)
{
    static const int closedIcon = GetAssociatedIcon(QString(), false, FILE_ATTRIBUTE_DIRECTORY);
    static const int openIcon = GetAssociatedIcon(QString(), true, FILE_ATTRIBUTE_DIRECTORY);
    auto row = std::make_unique<TShellNode>();
    row->FullPath = aFullPath;
    row->ClosedImageIndex = closedIcon;
    row->OpenedImageIndex = openIcon;
    row->AttributesPending = true;
    // The last component, as the path's own separators leave it.
    QString name = aFullPath;
    name.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const int cut = name.lastIndexOf(QLatin1Char('\\'));
    row->DisplayName = cut >= 0 ? aFullPath.mid(cut + 1) : aFullPath;
    InsertRow(std::move(row), PosInList, true);
}

void TPopupComboVT::AddItem(const QString &ItemToAdd, const QString &KeyWStr, int32_t ImageIndex, int PosInList)
{
    auto row = std::make_unique<TShellNode>();
    row->ClosedImageIndex = ImageIndex;
    row->OpenedImageIndex = ImageIndex;
    row->DisplayName = ItemToAdd;
    row->IsSeparator = ItemToAdd == QLatin1String("-");
    row->Tag = KeyWStr;
    InsertRow(std::move(row), PosInList, true);
}

void TPopupComboVT::InsertRow(std::unique_ptr<TShellNode> row, int PosInList, bool resize)
{
    const QString text = row->DisplayName;
    const bool rowBold = row->Bolded;
    FLiveRows.insert(row.get());
    if (PosInList < 0 || size_t(PosInList) >= FShellList.size()) {
        FShellList.push_back(std::move(row));
        FItems.append(text);
    } else {
        FShellList.insert(FShellList.begin() + PosInList, std::move(row));
        FItems.insert(PosInList, text);
        if (FFocusedRow >= PosInList)
            ++FFocusedRow;
        if (FBoldedNode >= PosInList)
            ++FBoldedNode;
    }
    int width;
    if (FBulkNormal) {
        width = (rowBold ? FBulkBold : FBulkNormal)->horizontalAdvance(text);
    } else {
        QFont f = FVT->font();
        f.setBold(rowBold);
        width = QFontMetrics(f).horizontalAdvance(text);
    }
    FLongestText = std::max(FLongestText, width + 3 * Margin());
    if (resize && !FBulkNormal) {
        UpdateScrollRange();
        FormResize();
    }
}

// Both icons start as the open folder; the real ones are asked of the
// request engine and arrive later.
void TPopupComboVT::CreateIcon(TShellNode &row)
{
    static const int placeholder = GetAssociatedIcon(QString(), true, FILE_ATTRIBUTE_DIRECTORY);
    row.ClosedImageIndex = placeholder;
    row.OpenedImageIndex = placeholder;
    row.OverlayIndex = -1;
    TCommonThreadManager *engine = GlobalThreadManager();
    if (!engine || !row.FullPIDL)
        return;
    for (const bool open : {false, true}) {
        auto *request = new TShellIconThreadRequest;
        request->ID = kThreadRequestIcon;
        request->Priority = 100;
        request->Window = this;
        request->Item = &row;
        request->PIDL = ILClone(row.FullPIDL);
        request->Large = false;
        request->Open = open;
        // A fill wakes the worker once, at its end.
        engine->AddRequest(request, !FBulkNormal);
        FBulkRequests = FBulkRequests || FBulkNormal;
    }
}

// Rows added in one go share the font measures, size the window once and
// wake the request engine once.
void TPopupComboVT::BeginBulkFill(const QFontMetrics *normal, const QFontMetrics *bold)
{
    FBulkNormal = normal;
    FBulkBold = bold;
    FBulkRequests = false;
}

void TPopupComboVT::EndBulkFill()
{
    FBulkNormal = nullptr;
    FBulkBold = nullptr;
    if (FBulkRequests)
        if (TCommonThreadManager *engine = GlobalThreadManager())
            engine->Thread()->TriggerEvent();
    FBulkRequests = false;
}

bool TPopupComboVT::event(QEvent *e)
{
    if (e->type() == WM_COMMONTHREADCALLBACK) {
        IconResult(static_cast<TWMThreadRequest &>(*e));
        return true;
    }
    return QWidget::event(e);
}

void TPopupComboVT::IconResult(TWMThreadRequest &msg)
{
    TCommonThreadRequest *request = msg.Request;
    if (!request)
        return;
    const auto release = qScopeGuard([request] { request->Release(); });
    auto *icon = request->ID == kThreadRequestIcon ? dynamic_cast<TShellIconThreadRequest *>(request) : nullptr;
    if (!icon)
        return;
    auto *row = static_cast<TShellNode *>(icon->Item);
    // A row freed since the request may share its address with a new one:
    // the list decides.
    if (!FLiveRows.count(row) || !ILIsEqual(row->FullPIDL, icon->PIDL))
        return;
    CompleteRow(*row);
    row->OverlayIndex = GetShellImageOverlay(row->FullPIDL, row->IsShared && TrovelanderSetting::ForceSharedOverlay);
    if (icon->Open)
        row->OpenedImageIndex = icon->ImageIndex;
    else
        row->ClosedImageIndex = icon->ImageIndex;
    for (size_t i = 0; i < FShellList.size(); ++i)
        if (FShellList[i].get() == row) {
            UpdateRow(int(i));
            break;
        }
}

// ---- Size and place --------------------------------------------------------------

int TPopupComboVT::GetHeight() const
{
    return GetItemCount() * FRowHeight + 2 * kFrame;
}

int TPopupComboVT::GetWidth() const
{
    const int m = Margin();
    int w = FLongestText + 2 * m;
    if (FIsPIDLEnum)
        w += ArrowColumnWidth() + 2 * m;
    if (FImages)
        w += FImages->Width() + 2 * m;
    return w + 2 * kFrame;
}

void TPopupComboVT::FormResize()
{
    // resize() keeps the owner's size constraints.
    resize(GetWidth(), GetHeight());
    FVT->setGeometry(contentsRect());
}

void TPopupComboVT::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    FVT->setGeometry(contentsRect());
    UpdateScrollRange();
}

QRect TPopupComboVT::PlaceOnMonitor(const QRect &form, int LeftEdgeOfCaller, const QRect &monitor)
{
    QRect r = form;
    if (r.bottom() > monitor.bottom())
        r.moveBottom(monitor.bottom());
    if (r.right() > monitor.right())
        r.moveLeft(LeftEdgeOfCaller - r.width());
    if (r.top() < monitor.top())
        r.moveTop(monitor.top());
    if (r.left() < monitor.left())
        r.moveLeft(monitor.left());
    return r;
}

void TPopupComboVT::CorrectFormPosition(int LeftEdgeOfCaller)
{
    QScreen *screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    move(PlaceOnMonitor(QRect(pos(), size()), LeftEdgeOfCaller, screen->availableGeometry()).topLeft());
}

void TPopupComboVT::UpdateScrollRange()
{
    QScrollBar *bar = FVT->verticalScrollBar();
    const int total = GetItemCount() * FRowHeight;
    const int page = FVT->viewport()->height();
    bar->setSingleStep(FRowHeight);
    bar->setPageStep(std::max(FRowHeight, page));
    bar->setRange(0, std::max(0, total - page));
}

// ---- Rows in view ----------------------------------------------------------------

int TPopupComboVT::RowAt(QPoint viewportPos) const
{
    if (FRowHeight <= 0 || viewportPos.y() < 0 || viewportPos.x() < 0 || viewportPos.x() >= FVT->viewport()->width() ||
        viewportPos.y() >= FVT->viewport()->height())
        return -1;
    const int row = (viewportPos.y() + FVT->verticalScrollBar()->value()) / FRowHeight;
    return row < GetItemCount() ? row : -1;
}

QRect TPopupComboVT::RowRect(int Row) const
{
    return QRect(0, Row * FRowHeight - FVT->verticalScrollBar()->value(), FVT->viewport()->width(), FRowHeight);
}

QRect TPopupComboVT::ArrowRect(int Row) const
{
    if (!FIsPIDLEnum)
        return {};
    const QRect r = RowRect(Row);
    const int box = std::min(ArrowBox(), r.height() - 2);
    const int col = ArrowColumnWidth();
    return QRect(r.right() + 1 - col + 1, r.top() + (r.height() - box) / 2, box, box);
}

void TPopupComboVT::UpdateRow(int Row)
{
    if (Row >= 0 && Row < GetItemCount())
        FVT->viewport()->update(RowRect(Row));
}

void TPopupComboVT::SetFocusedRow(int Row)
{
    if (Row < 0 || Row >= GetItemCount())
        return;
    const int old = FFocusedRow;
    FFocusedRow = Row;
    UpdateRow(old);
    UpdateRow(Row);
    // Into view.
    QScrollBar *bar = FVT->verticalScrollBar();
    const int top = Row * FRowHeight;
    const int page = FVT->viewport()->height();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + FRowHeight > bar->value() + page)
        bar->setValue(top + FRowHeight - page);
}

void TPopupComboVT::ClearExpanded()
{
    for (auto &row : FShellList)
        row->Expanded = false;
}

void TPopupComboVT::ClearHotButtons()
{
    for (auto &row : FShellList)
        row->HotTrackedButton = false;
}

// ---- Showing and closing ---------------------------------------------------------

void TPopupComboVT::showEvent(QShowEvent *e)
{
    FReported = false;
    FLostFocusAt = QPoint(-1, -1);
    QWidget::showEvent(e);
    SkinChildComponents(this);
    UpdateScrollRange();
    if (FBoldedNode >= 0) {
        QScrollBar *bar = FVT->verticalScrollBar();
        const int top = FBoldedNode * FRowHeight;
        if (top < bar->value() || top + FRowHeight > bar->value() + FVT->viewport()->height())
            bar->setValue(top);
    }
    FVT->setFocus();
}

void TPopupComboVT::hideEvent(QHideEvent *e)
{
    FHoverTimer->stop();
    // Answers for rows of a closed pop-up would only be thrown away.
    if (GlobalThreadManager())
        GlobalThreadManager()->FlushMessageCache(this, kThreadRequestIcon);
    // A sub-pop-up is a window of its own: it does not go with its parent.
    if (FSubForm && FSubForm->isVisible()) {
        FSubForm->FReported = true;
        FSubForm->hide();
    }
    FIsShowingSubMenu = false;
    ClearExpanded();
    QWidget::hideEvent(e);
}

// A close the owner did not ask for (the toolkit closing its pop-ups) is a
// loss of focus.
void TPopupComboVT::closeEvent(QCloseEvent *e)
{
    QWidget::closeEvent(e);
    if (!FReported && isVisible()) {
        FReported = true;
        QPointer<TPopupComboVT> self(this);
        hide();
        if (self)
            ReportClose(true, false, nullptr, QString());
    }
}

// Every press outside a pop-up reaches the top one (the toolkit's pop-up
// stack); it loses the focus and its parent decides whether to stay.
void TPopupComboVT::mousePressEvent(QMouseEvent *e)
{
    if (rect().contains(e->position().toPoint())) {
        e->accept();
        return;
    }
    e->accept();
    if (FIsShowingSubMenu && FSubForm && FSubForm->isVisible())
        return;
    FLostFocusAt = e->globalPosition().toPoint();
    FIsShowingSubMenu = false;
    CloseQuietly();
    ReportClose(true, false, nullptr, QString());
}

void TPopupComboVT::CloseQuietly()
{
    FReported = true;
    hide();
}

void TPopupComboVT::ReportClose(bool lostFocus, bool selected, PItemIDList pidl, const QString &path)
{
    FReported = true;
    if (OnNeedToClose)
        OnNeedToClose(this, lostFocus, selected, true, pidl, path);
    else
        ILFree(pidl);
}

void TPopupComboVT::Choose(int Row)
{
    const TShellNode *row = Node(Row);
    if (!row)
        return;
    ReportClose(false, true, ILClone(row->FullPIDL), row->FullPath);
}

void TPopupComboVT::MySubFormNeedToClose(TPopupComboVT *Sender, bool SenderLostFocus, bool Selected,
                                         bool FocusParentForm, PItemIDList SelectedFullPIDL, const QString &StringPath)
{
    FIsShowingSubMenu = false;
    ClearExpanded();
    if (!SenderLostFocus) {
        // A key or a choice in the sub-pop-up: it closes, this one keeps the focus.
        if (Sender) {
            Sender->OnNeedToClose = nullptr;
            Sender->CloseQuietly();
        }
        FVT->setFocus();
        FVT->viewport()->update();
        if (Selected && OnNeedToClose)
            OnNeedToClose(this, SenderLostFocus, Selected, FocusParentForm, SelectedFullPIDL, StringPath);
        else
            ILFree(SelectedFullPIDL);
        return;
    }
    const QPoint at = Sender ? Sender->FLostFocusAt : QPoint(-1, -1);
    if (!Selected && isVisible() && frameGeometry().contains(at)) {
        // The user came back to this pop-up.
        ILFree(SelectedFullPIDL);
        activateWindow();
        FVT->setFocus();
        FVT->viewport()->update();
        return;
    }
    FLostFocusAt = at;
    CloseQuietly();
    if (OnNeedToClose)
        OnNeedToClose(this, SenderLostFocus, Selected, FocusParentForm, SelectedFullPIDL, StringPath);
    else
        ILFree(SelectedFullPIDL);
}

// ---- Cascade ---------------------------------------------------------------------

void TPopupComboVT::Expand(int Row)
{
    TShellNode *node = Row >= 0 && Row < GetItemCount() ? FShellList[size_t(Row)].get() : nullptr;
    if (node)
        CompleteRow(*node);
    if (!node || !node->HasSubFolder || FIsShowingSubMenu) {
        ClearExpanded();
        FVT->viewport()->update();
        return;
    }
    SetFocusedRow(Row);
    const QRect rowRect = RowRect(Row);
    const QPoint topLeft(frameGeometry().right() + 1 - kCascadeOverlap,
                         FVT->viewport()->mapToGlobal(rowRect.topLeft()).y());
    ReleaseSubForm();
    auto *sub = new TPopupComboVT(this);
    sub->setFont(font());
    sub->SetRowHeight(FRowHeight);
    sub->FIsLikeMenu = FIsLikeMenu;
    sub->FIsPIDLEnum = FIsPIDLEnum;
    sub->ModelInUse = ModelInUse;
    sub->PIDLPathToHighlight = PIDLPathToHighlight;
    // The pane's hidden-folder choice holds at every level of the cascade.
    sub->ShowHidden = ShowHidden;
    try {
        if (node->FullPIDL)
            sub->SetRootPIDL(ILClone(node->FullPIDL));
        else
            sub->SetRootPath(node->FullPath);
    } catch (const Exception &) {
        delete sub;
        node->HasSubFolder = false;
        UpdateRow(Row);
        return;
    }
    FSubForm = sub;
    FIsShowingSubMenu = true;
    // The hover that led here has done its work.
    FHoverTimer->stop();
    sub->move(topLeft);
    sub->FNestingTag = FNestingTag + 1;
    sub->setMinimumSize(minimumSize());
    sub->setMaximumSize(maximumSize());
    sub->OnNeedToClose = [this](TPopupComboVT *s, bool lost, bool sel, bool focusParent, PItemIDList pidl,
                                const QString &path) { MySubFormNeedToClose(s, lost, sel, focusParent, pidl, path); };
    sub->FormResize();
    sub->CorrectFormPosition(x());
    sub->show();
    sub->FVT->setFocus();
    ClearExpanded();
    node->Expanded = true;
    FVT->viewport()->update();
}

void TPopupComboVT::VTMouseMove(QPoint pos)
{
    FLastMouse = pos;
    const int row = RowAt(pos);
    if (row != FHotRow) {
        // Hot tracking follows the mouse alone.
        if (FHotRow >= 0 && FHotRow < GetItemCount())
            FShellList[size_t(FHotRow)]->HotTracked = false;
        UpdateRow(FHotRow);
        FHotRow = row;
        if (row >= 0) {
            FShellList[size_t(row)]->HotTracked = true;
            UpdateRow(row);
        }
    }
    if (row >= 0 && FIsPIDLEnum && pos.x() >= FVT->viewport()->width() - ArrowColumnWidth()) {
        TShellNode &node = *FShellList[size_t(row)];
        if (node.HotTrackedButton)
            return;
        FHoverTimer->stop();
        ClearHotButtons();
        node.HotTrackedButton = true;
        FHoverTimer->start();
    } else {
        // The timer keeps running: when it fires it opens the row now under the mouse.
        ClearHotButtons();
    }
    FVT->viewport()->update();
}

void TPopupComboVT::VTMouseLeave()
{
    FLastMouse = QPoint(-1, -1);
    if (FHotRow >= 0 && FHotRow < GetItemCount())
        FShellList[size_t(FHotRow)]->HotTracked = false;
    FHotRow = -1;
    ClearHotButtons();
    FVT->viewport()->update();
}

void TPopupComboVT::HoverTimerFired()
{
    FHoverTimer->stop();
    const int row = RowAt(FLastMouse);
    if (row < 0)
        return;
    FVT->setFocus();
    Expand(row);
}

void TPopupComboVT::VTMousePress(QPoint pos)
{
    FPressedInList = true;
    const int row = RowAt(pos);
    if (row >= 0)
        SetFocusedRow(row);
}

void TPopupComboVT::VTMouseUp(QPoint pos, Qt::MouseButton button)
{
    // A release whose press closed a sub-pop-up (or happened elsewhere) chooses nothing.
    const bool pressed = FPressedInList;
    FPressedInList = false;
    if (button != Qt::LeftButton || !pressed)
        return;
    const int row = RowAt(pos);
    if (row < 0)
        return;
    CompleteRow(*FShellList[size_t(row)]);
    if (FShellList[size_t(row)]->HotTrackedButton ||
        (FIsPIDLEnum && pos.x() >= FVT->viewport()->width() - ArrowColumnWidth() &&
         FShellList[size_t(row)]->HasSubFolder)) {
        Expand(row);
        return;
    }
    if (FFocusedRow >= 0 && OnNeedToClose)
        Choose(FFocusedRow);
}

bool TPopupComboVT::VTKeyDown(int key)
{
    const int count = GetItemCount();
    const int page = std::max(1, FVT->viewport()->height() / std::max(1, FRowHeight));
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FFocusedRow >= 0)
            Choose(FFocusedRow);
        return true;
    case Qt::Key_Escape:
    case Qt::Key_Left:
        ReportClose(false, false, nullptr, QString());
        return true;
    case Qt::Key_Right:
        Expand(FFocusedRow);
        return true;
    case Qt::Key_Up:
        SetFocusedRow(FFocusedRow < 0 ? count - 1 : std::max(0, FFocusedRow - 1));
        return true;
    case Qt::Key_Down:
        SetFocusedRow(FFocusedRow < 0 ? 0 : std::min(count - 1, FFocusedRow + 1));
        return true;
    case Qt::Key_PageUp:
        SetFocusedRow(std::max(0, FFocusedRow - page));
        return true;
    case Qt::Key_PageDown:
        SetFocusedRow(std::min(count - 1, std::max(0, FFocusedRow) + page));
        return true;
    case Qt::Key_Home:
        SetFocusedRow(0);
        return true;
    case Qt::Key_End:
        SetFocusedRow(count - 1);
        return true;
    default:
        return false;
    }
}
