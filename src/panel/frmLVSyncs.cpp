#include "panel/frmLVSyncs.h"

#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "models/clsTLColumnHeader.h"
#include "panel/frmLVSyncsAdapters.h"
#include "panel/frmLVSyncsInput.h"
#include "panel/frmLVSyncsModel.h"
#include "panel/frmLVSyncsPaint.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QListView>
#include <QResizeEvent>
#include <QTreeView>
#include <QtDebug>

#include <algorithm>
#include <array>

namespace {
// Widths at 96 dpi of the report columns whose content has no usual text:
// names (the column takes the room left over as well) and the state icon.
constexpr int kNameColumnWidth = 250;
constexpr int kOnlineColumnWidth = 26;

// The widths of the eight default report columns, before any stored setting:
// wide enough for their usual content (a size below 100 GB in bytes, the
// dates of a year, the common types, the attributes) and for their titles,
// in the font the report paints with.
std::array<int, 8> UsualColumnWidths(const QTreeView &tree, const TLVReportColumns &columns)
{
    const QFontMetrics fm(ReportFont(tree.font()));
    const int room = 2 * TLVItemDelegate::TextMargin() + 1;
    const auto widest = [&](const QStringList &texts) {
        int w = 0;
        for (const QString &t : texts)
            w = std::max(w, fm.horizontalAdvance(t));
        return w + room;
    };
    QStringList dates;
    for (int month = 1; month <= 12; ++month)
        dates << FormatDateTimeText(QDateTime(QDate(2026, month, 28), QTime(23, 58, 58)));
    const QStringList sizes{GetFormattedSize(99999999999.0, sfByte), GetFormattedSize(1023.9 * 1048576.0, sfDynamic)};
    QStringList types;
    WIN32_FIND_DATAW fd{};
    for (const char *name : {"a.txt", "a.md", "a.pdf", "a.jpg", "a.png", "a.sh", "a.zip", "a.csv"}) {
        fd.cFileName = QLatin1String(name);
        types << GetItemType(fd, true);
    }
    const QStringList attributes{GetAttributes(0x1 | 0x2 | 0x10 | 0x20)};
    const auto column = [&](const char *title, int content) {
        return std::max(content, columns.TitleWidth(TLText(title)));
    };
    return {column("TLListColName", PxlDPI(kNameColumnWidth)),
            PxlDPI(kOnlineColumnWidth),
            column("TLListColSize", widest(sizes)),
            column("TLListColType", widest(types)),
            column("TLListColModifDT", widest(dates)),
            column("TLListColLastDT", widest(dates)),
            column("TLListColCreatDT", widest(dates)),
            column("TLListColAttrs", widest(attributes))};
}

void PrepareView(QAbstractItemView *view, const char *name, TLVOwnerDataModel *model)
{
    view->setObjectName(QString::fromLatin1(name));
    view->setModel(model);
    // The owner keeps the selection; the painters show it.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setTextElideMode(Qt::ElideRight);
    view->setDragEnabled(false);
    view->hide();
}
} // namespace

TfrmLVSyncsManager::TfrmLVSyncsManager(QWidget *parent) : QWidget(parent)
{
    FHotTrackToSelect = -1;
    // Linux has no system hover time; 400 ms is the usual desktop default.
    FListViewHoverTime = 400;

    FModel = new TLVOwnerDataModel(this);
    FWinListView = new QListView(this);
    FSmartView = new QListView(this);
    FVirtualTree = new QTreeView(this);
    PrepareView(FWinListView, "WinListView", FModel);
    PrepareView(FSmartView, "SmartView", FModel);
    PrepareView(FVirtualTree, "VirtualTree", FModel);

    FVirtualTree->setRootIsDecorated(false);
    FVirtualTree->setItemsExpandable(false);
    FVirtualTree->setExpandsOnDoubleClick(false);
    FVirtualTree->setUniformRowHeights(true);
    FVirtualTree->setIndentation(0);
    FVirtualTree->setSortingEnabled(false);
    FVirtualTree->setAllColumnsShowFocus(false);
    FVirtualTree->header()->setStretchLastSection(false);
    FVirtualTree->header()->setSectionsMovable(true);
    FVirtualTree->header()->setHighlightSections(false);
    FVirtualTree->header()->setMinimumSectionSize(PxlDPI(8));

    FSmartView->setViewMode(QListView::IconMode);
    FSmartView->setMovement(QListView::Static);
    FSmartView->setResizeMode(QListView::Adjust);
    FSmartView->setFlow(QListView::LeftToRight);
    FSmartView->setWrapping(true);
    FSmartView->setUniformItemSizes(true);
    FSmartView->setSpacing(0);

    FWinListView->setViewMode(QListView::ListMode);
    FWinListView->setMovement(QListView::Static);
    FWinListView->setResizeMode(QListView::Adjust);
    FWinListView->setFlow(QListView::TopToBottom);
    FWinListView->setWrapping(true);
    FWinListView->setUniformItemSizes(true);

    FReportDelegate = new TLVItemDelegate(this, dkReport, FVirtualTree);
    FTileDelegate = new TLVItemDelegate(this, dkTile, FSmartView);
    FListDelegate = new TLVItemDelegate(this, dkList, FWinListView);
    FVirtualTree->setItemDelegate(FReportDelegate);
    FSmartView->setItemDelegate(FTileDelegate);
    FWinListView->setItemDelegate(FListDelegate);

    FListViewSync = std::make_unique<TfrmLVListViewSync>(FWinListView, FModel, FListDelegate);
    FSmartViewSync = std::make_unique<TfrmSmartViewSync>(FSmartView, FModel, FTileDelegate);
    FVTVSync = std::make_unique<TfrmLVVTVSync>(FVirtualTree, FModel, FReportDelegate);

    FSyncBase = FVTVSync.get();
    FCurrentListView = FVirtualTree;

    // The report columns as designed, then the column set over them (it takes
    // their widths as its default widths) and its default columns.
    FReportColumns = std::make_unique<TLVReportColumns>(FVirtualTree, FModel);
    const std::array<int, 8> widths = UsualColumnWidths(*FVirtualTree, *FReportColumns);
    for (int i = 0; i < 8; ++i) {
        TReportViewColumn c;
        c.Width = widths[size_t(i)];
        c.Tag = i;
        FReportColumns->AddColumn(c);
    }
    FTLColumnHeaders = std::make_unique<TTLColumnHeader>(FReportColumns.get());
    FReportColumns->SetColumnSet(FTLColumnHeaders.get());
    FVTVSync->TLColumnHeaders = FTLColumnHeaders.get();
    FVTVSync->Columns = FReportColumns.get();
    FTLColumnHeaders->InsertDefaultColumnHeaders();

    // Each control starts in its first style; the list style keeps the check
    // box its room (2 x 16 px to start with).
    FListViewSync->SetViewMode(vmList);
    FListViewSync->SetIndentation(FListModeIndentation);
    FSmartViewSync->SetViewMode(vmIcon);
    FVTVSync->SetViewMode(vmReport);
    ApplyHeaderSkin();
    connect(&SkinManager(), &TSkinManager::SkinChanged, this, [this] { ApplyHeaderSkin(); });

    FIncrementalSearch = std::make_unique<TIncrementalSearch>();
    FVirtualTree->show();

    FInput = new TLVInputRouter(this);
}

TfrmLVSyncsManager::~TfrmLVSyncsManager()
{
    // The input router owns the type-ahead timer and the long-press tracker and
    // watches the views: it goes first, while everything it watches exists.
    delete FInput;
    FInput = nullptr;
    FIncrementalSearch.reset();
    for (TfrmLVSyncBase *sync :
         {static_cast<TfrmLVSyncBase *>(FListViewSync.get()), static_cast<TfrmLVSyncBase *>(FSmartViewSync.get()),
          static_cast<TfrmLVSyncBase *>(FVTVSync.get())})
        if (sync)
            sync->SetItemsCount(0);
    FListViewSync.reset();
    FSmartViewSync.reset();
    FVTVSync.reset();
    FSyncBase = nullptr;
    if (FReportColumns)
        FReportColumns->SetColumnSet(nullptr);
    FTLColumnHeaders.reset();
}

TfrmLVSyncBase *TfrmLVSyncsManager::SyncFor(TLVViewMode mode) const
{
    switch (mode) {
    case vmIcon:
    case vmThumbs:
        return FSmartViewSync.get();
    case vmList:
        return FListViewSync.get();
    default:
        return FVTVSync.get();
    }
}

QAbstractItemView *TfrmLVSyncsManager::ControlFor(TLVViewMode mode) const
{
    switch (mode) {
    case vmIcon:
    case vmThumbs:
        return FSmartView;
    case vmList:
        return FWinListView;
    default:
        return FVirtualTree;
    }
}

int TfrmLVSyncsManager::VisibleWidth() const
{
    return FCurrentListView ? FCurrentListView->width() : width();
}

void TfrmLVSyncsManager::SetItemsCount(int32_t count)
{
    if (count < 0)
        throw ERangeError(QStringLiteral("Range check error"));
    FPreviousIndexFocused = -1;
    FSyncBase->SetItemsCount(uint32_t(count));
    // Rows that stayed may show other items now.
    FSyncBase->RepaintAll();
    FIncrementalSearch->ItemsCountChanged();
    if (FInput)
        FInput->ItemsCountChanged();
}

void TfrmLVSyncsManager::InsertItems(const TItemRangeList &ranges)
{
    if (ranges.empty())
        return;
    ForgetRowMarks();
    if (FEditLabelOnItemIndex >= 0)
        FEditLabelOnItemIndex = RowAfterInsert(FEditLabelOnItemIndex, ranges);
    FModel->InsertRows(ranges);
    FSyncBase->RepaintAll();
}

void TfrmLVSyncsManager::RemoveItems(const TItemRangeList &ranges)
{
    if (ranges.empty())
        return;
    ForgetRowMarks();
    // The item being renamed went away: nothing is left to rename.
    if (FIsEditing && RowAfterRemove(FEditLabelOnItemIndex, ranges) < 0)
        EditStop();
    if (FEditLabelOnItemIndex >= 0)
        FEditLabelOnItemIndex = RowAfterRemove(FEditLabelOnItemIndex, ranges);
    FModel->RemoveRows(ranges);
    FSyncBase->RepaintAll();
}

void TfrmLVSyncsManager::ForgetRowMarks()
{
    // Rows moved: the remembered ones name other items now.
    FPreviousIndexFocused = -1;
    FHotItem = -1;
    FHotTrackToSelect = -1;
}

int32_t TfrmLVSyncsManager::GetItemsCount() const
{
    return FSyncBase ? FSyncBase->GetItemsCount() : 0;
}

int32_t TfrmLVSyncsManager::GetFocusedItemIndex() const
{
    return FSyncBase ? FSyncBase->GetFocusedItemIndex() : -1;
}

void TfrmLVSyncsManager::SetFocusedItemIndex(int32_t itemIndex)
{
    FSyncBase->SetFocusedItemIndex(itemIndex);
}

void TfrmLVSyncsManager::MakeVisible(int32_t itemIndex, bool partial)
{
    if (itemIndex >= 0 && itemIndex < GetItemsCount())
        FSyncBase->MakeVisible(itemIndex, partial);
}

void TfrmLVSyncsManager::RepaintItem(int32_t itemIndex)
{
    if (itemIndex >= 0 && itemIndex < GetItemsCount())
        FSyncBase->RepaintItem(itemIndex);
}

void TfrmLVSyncsManager::RepaintAll()
{
    FSyncBase->RepaintAll();
}

void TfrmLVSyncsManager::ItemsReordered()
{
    FModel->ForgetPreparedRows();
    FSyncBase->RepaintAll();
}

int32_t TfrmLVSyncsManager::GetItemAt(int32_t x, int32_t y) const
{
    return FSyncBase->GetItemAt(x, y);
}

void TfrmLVSyncsManager::SetSortingHeaderIcon(int32_t columnIndex, int32_t imageIndex)
{
    FModel->ClearHeaderImages();
    if (columnIndex >= 0 && columnIndex < FModel->columnCount())
        FModel->SetHeaderImage(columnIndex, imageIndex);
}

void TfrmLVSyncsManager::BeginUpdate()
{
    if (FUpdateCount++ == 0) {
        FUpdatedSync = FSyncBase;
        FUpdatedSync->BeginUpdate();
    }
}

void TfrmLVSyncsManager::EndUpdate()
{
    if (FUpdateCount <= 0)
        return;
    if (--FUpdateCount == 0 && FUpdatedSync) {
        FUpdatedSync->EndUpdate();
        FUpdatedSync = nullptr;
    }
}

void TfrmLVSyncsManager::SetViewMode(TLVViewMode mode)
{
    // 1. Whether the list has the keyboard.
    const QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = focus && (focus == this || isAncestorOf(focus));

    // 2. The input side learns of the switch (the first one makes the
    //    long-press tracker); a pending long press is forgotten.
    if (FInput)
        FInput->ViewModeSwitched();
    FLongPressed = false;

    // 3. The style, the count and the focus of the control shown so far.
    FViewMode = mode;
    const int32_t count = FSyncBase->GetItemsCount();
    const int32_t focused = FSyncBase->GetFocusedItemIndex();

    // 4. The target control, laid out for the style and given the count.
    TfrmLVSyncBase *sync = SyncFor(mode);
    QAbstractItemView *control = ControlFor(mode);
    control->setGeometry(rect());
    QFont font = control->font();
    if (!TrovelanderSetting::GUIFont.isEmpty())
        font.setFamily(TrovelanderSetting::GUIFont);
    if (TrovelanderSetting::GUIFontSize > 0)
        font.setPointSize(TrovelanderSetting::GUIFontSize);
    control->setFont(font);
    sync->SetViewMode(mode);
    sync->SetItemsCount(uint32_t(count));

    // 5. Shown in front; everything else in the frame is hidden (the other
    //    controls, the rename editor).
    control->show();
    control->raise();
    FSyncBase = sync;
    FCurrentListView = control;
    for (QObject *child : children()) {
        if (auto *w = qobject_cast<QWidget *>(child); w && w != control && !w->isWindow())
            w->hide();
    }

    // 6. The keyboard follows only when the list had it.
    if (hadFocus && TLCanFocus(control))
        control->setFocus();

    // 7. The focused item again, fully in view. The control is laid out for
    //    its new style before anything is painted in it.
    TLVFlushLayout(control);
    FSyncBase->SetFocusedItemIndex(focused);
    if (focused >= 0 && focused < count)
        FSyncBase->MakeVisible(focused, false);
}

TTLColumnHeader *TfrmLVSyncsManager::GetTLColumnHeaders()
{
    return FTLColumnHeaders.get();
}

QPoint TfrmLVSyncsManager::OffsetXY() const
{
    return FSyncBase->GetOffsetXY();
}

void TfrmLVSyncsManager::SetOffsetXY(QPoint offset)
{
    FSyncBase->SetOffsetXY(offset);
}

void TfrmLVSyncsManager::SetVertOffset(int32_t y)
{
    FSyncBase->SetVertOffset(y);
}

QRect TfrmLVSyncsManager::GetDisplayRect(int32_t itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= GetItemsCount())
        return {};
    return FSyncBase->GetDisplayRect(uint32_t(itemIndex));
}

QRect TfrmLVSyncsManager::GetLabelRect(int32_t itemIndex) const
{
    if (itemIndex < 0 || itemIndex >= GetItemsCount())
        return {};
    return FSyncBase->GetLabelRect(itemIndex);
}

QPoint TfrmLVSyncsManager::LVClientToScreen(QPoint p) const
{
    return FSyncBase->ClientToScreen(p);
}

QPoint TfrmLVSyncsManager::LVScreenToClient(QPoint p) const
{
    return FSyncBase->ScreenToClient(p);
}

QHeaderView *TfrmLVSyncsManager::ReportHeader() const
{
    return FVirtualTree->header();
}

int32_t TfrmLVSyncsManager::HeaderHeight() const
{
    return FViewMode == vmReport ? FVirtualTree->header()->height() : 0;
}

void TfrmLVSyncsManager::SetShowGridLineInReport(bool value)
{
    FShowGridLines = value;
    FVirtualTree->viewport()->update();
}

void TfrmLVSyncsManager::SetListCursor(Qt::CursorShape cursor)
{
    FListCursor = cursor;
    if (FCurrentListView)
        FCurrentListView->viewport()->setCursor(cursor);
}

void TfrmLVSyncsManager::SetListModeIndentation(int32_t value)
{
    FListModeIndentation = value < 1 ? 1 : value;
    FListViewSync->SetIndentation(FListModeIndentation);
}

void TfrmLVSyncsManager::ApplyViewColors()
{
    const QColor back = ThemeColorToQColor(FColors.ColorWindowBackground);
    const QColor text = ThemeColorToQColor(FColors.ColorTexte);
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(FVirtualTree), static_cast<QAbstractItemView *>(FSmartView),
          static_cast<QAbstractItemView *>(FWinListView)}) {
        QPalette p = view->palette();
        if (back.isValid()) {
            p.setColor(QPalette::Base, back);
            p.setColor(QPalette::Window, back);
        }
        if (text.isValid()) {
            p.setColor(QPalette::Text, text);
            p.setColor(QPalette::WindowText, text);
        }
        view->setPalette(p);
        // The application's style sheet polishes the viewport with a palette
        // of its own, which no longer follows the view's: the part of the list
        // below the last row would keep the desktop's base colour.
        QPalette vp = view->viewport()->palette();
        if (back.isValid()) {
            vp.setColor(QPalette::Base, back);
            vp.setColor(QPalette::Window, back);
        }
        view->viewport()->setPalette(vp);
    }
}

void TfrmLVSyncsManager::ApplyHeaderSkin()
{
    // With a skin the header's text takes the skin's header text colour; the
    // face itself comes with the skin's application palette and style. Without
    // one the text is the desktop's window text.
    QHeaderView *header = FVirtualTree->header();
    QPalette p = header->palette();
    QColor text = ThemeColorToQColor(clWindowText);
    if (SkinManager().CurrentSkinName() != QLatin1String("Default")) {
        const TColor skinText = SkinManager().CurrentSkin().Options(skncHeader, sknsNormal).TextColor;
        if (skinText != clNone)
            text = ThemeColorToQColor(skinText);
    }
    if (text.isValid()) {
        p.setColor(QPalette::ButtonText, text);
        p.setColor(QPalette::WindowText, text);
    }
    header->setPalette(p);
}

void TfrmLVSyncsManager::SetColorWindowBackground(TColor c)
{
    FColors.ColorWindowBackground = c;
    ApplyViewColors();
}

void TfrmLVSyncsManager::SetActivePane(bool value)
{
    if (value == FActivePane)
        return;
    FActivePane = value;
    if (FCurrentListView)
        FCurrentListView->viewport()->update();
}

void TfrmLVSyncsManager::SetColorTexte(TColor c)
{
    FColors.ColorTexte = c;
    ApplyViewColors();
}

bool TfrmLVSyncsManager::QuerySelected(int32_t i) const
{
    bool state = false;
    if (OnQuerySelectedState)
        OnQuerySelectedState(i, state);
    return state;
}

bool TfrmLVSyncsManager::QueryBolded(int32_t i) const
{
    bool state = false;
    if (OnQueryBoldedState)
        OnQueryBoldedState(i, state);
    return state;
}

bool TfrmLVSyncsManager::QueryFolder(int32_t i) const
{
    bool state = false;
    if (OnQueryFolderState)
        OnQueryFolderState(i, state);
    return state;
}

bool TfrmLVSyncsManager::QueryUpDir(int32_t i) const
{
    bool state = false;
    if (OnQueryIsUpDirDotDot)
        OnQueryIsUpDirDotDot(i, state);
    return state;
}

bool TfrmLVSyncsManager::QueryCompressed(int32_t i) const
{
    bool state = false;
    if (OnQueryIsNTFSCompressed)
        OnQueryIsNTFSCompressed(i, state);
    return state;
}

QString TfrmLVSyncsManager::QueryText(int32_t i, int32_t column) const
{
    FModel->CountDataCall();
    QString text;
    if (OnLVQueryGetText)
        OnLVQueryGetText(i, column, text);
    return text;
}

bool TfrmLVSyncsManager::IsRubberBandShown() const
{
    return FSelRect && FSelRect->Shown();
}

void TfrmLVSyncsManager::ApplyResultCount(uint64_t wParam)
{
    if (wParam > uint64_t(INT32_MAX))
        throw ERangeError(QStringLiteral("Range check error"));
    SetItemsCount(int32_t(wParam));
}

bool TfrmLVSyncsManager::event(QEvent *e)
{
    if (e->type() == TLMessageEventType(WM_SEARCH_UPDATES_RESULT_COUNT)) {
        const auto *message = static_cast<TLMessageEvent *>(e);
        // A negative parameter is as much out of range as a huge one. The
        // error must not leave the event loop: the count stays and the
        // failure is logged.
        try {
            ApplyResultCount(message->WParam < 0 ? UINT64_MAX : uint64_t(message->WParam));
        } catch (const Exception &error) {
            qWarning("%s: %s", error.ClassName(), error.what());
        }
        return true;
    }
    return QWidget::event(e);
}

void TfrmLVSyncsManager::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The shown control fills the frame; the hidden ones follow so a switch
    // finds them at the right size.
    for (QWidget *view : {static_cast<QWidget *>(FVirtualTree), static_cast<QWidget *>(FSmartView),
                          static_cast<QWidget *>(FWinListView)})
        view->setGeometry(rect());
}
