// The result view of the duplicate finder window: the tree's rows, checks,
// colours and hints, the strip of the focused group, the automatic selection
// panel, "Manage…", and viewing or opening the items.
#include "dupfinderui/formDupFinder.h"

#include "dupfinder/uDupAutoSelect.h"
#include "dupfinderui/FormFoldersCheck.h"
#include "dupfinderui/frmDupOps.h"
#include "foundation/ImageExtract.h"
#include "foundation/MPThreadManagerTL.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/libDrawing.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "shellui/uAssocHandlers.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/SynTaskDialogExt.h"
#include "viewer/TLListerManager.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDockWidget>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>

#include <algorithm>
#include <set>

using namespace TrovelanderSetting;

namespace {

// This is the logical column number, the last of the seven. BuildItemMenu moves the column to the
// far left of the header, but Qt goes on reporting it as 6, so comparisons use 6 and not the
// position on screen.
constexpr int kMenuColumn = 6;
// The kind of this window's thumbnail requests.
constexpr uint64_t kThumbRequestKind = 9991;
// Read through column 0, this role gives a row's index into FNodes. TDupTreeRow::data computes it
// on request, and NodeData turns it back into the record.
constexpr int kNodeRole = Qt::UserRole + 1;

// The folder of a path, without a trailing delimiter ("/" stays "/").
QString FolderOf(const QString &path)
{
    QString folder = ExtractFilePath(path);
    // A path such as "/a/b.txt" gives "/a/" and then "/a". The size test keeps the root from
    // becoming an empty string.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

QString DateText(const QDateTime &d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The "⋮" of column 6: on the row under the pointer and on selected rows.
class TMenuColumnDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The base class paints the cell first, so the glyph lands on top of the selection or banding
    // background and is not covered by it.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (index.column() != kMenuColumn)
            return;
        if (!(option.state & (QStyle::State_Selected | QStyle::State_MouseOver)))
            return;
        // The view uses one painter for its cells, so the changed pen has to be undone before the
        // next cell is painted.
        painter->save();
        painter->setPen(
            option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(option.rect, Qt::AlignCenter, QStringLiteral("\u22EE"));
        painter->restore();
    }
};

} // namespace

// A result row whose texts, background, alignment and icon come from its
// node when the view asks for them, that is for the rows in sight: stored
// in every cell of tens of thousands of rows, they took longer to fill than
// the engine took to list them. What the user changes (the check) is stored.
class TDupTreeRow : public QTreeWidgetItem
{
public:
    // Node is an index and not a pointer, so it stays right when FNodes reallocates. The form is
    // held by reference and has to outlive its rows.
    TDupTreeRow(const TformDupFinder &form, size_t node, bool odd) : Form(form), Node(node), Odd(odd) {}

    QVariant data(int column, int role) const override
    {
        // A new row gets its index just before its record is pushed into FNodes. Until then the
        // index equals the size of the vector, and the base class answers for the row.
        if (Node >= Form.FNodes.size())
            return QTreeWidgetItem::data(column, role);
        const TNodeDupData &node = Form.FNodes[Node];
        switch (role) {
        case Qt::DisplayRole:
            if (column <= 5)
                return Form.TextOf(node, column);
            break;
        case Qt::BackgroundRole:
            if (Odd && column <= kMenuColumn)
                return QBrush(Form.FOddBackgroundColor);
            break;
        case Qt::TextAlignmentRole:
            if (column == 1 && !node.IsGroup)
                return int(Qt::AlignRight | Qt::AlignVCenter);
            break;
        case Qt::DecorationRole:
            if (column == 0 && !node.IsGroup)
                return Form.RowIcon(node.Item->FullPath);
            break;
        // NodeData depends on this answer. For another column the base class returns an invalid
        // value, which NodeData would read as a row without a record.
        case kNodeRole:
            if (column == 0)
                return qulonglong(Node);
            break;
        default:
            break;
        }
        // The check state comes from here. For a group row, which is auto-tristate, the base class
        // works it out from the children: two checked out of three show as partially checked.
        return QTreeWidgetItem::data(column, role);
    }

private:
    const TformDupFinder &Form;
    const size_t Node;
    const bool Odd;
};

// Icons are cached by lower-case suffix, so "a.JPG" and "b.jpg" share the entry "jpg", and the
// first path met decides its icon. The cache is mutable because the const data() of a row fills it
// while the view paints.
QIcon TformDupFinder::RowIcon(const QString &Path) const
{
    const QFileIconProvider icons;
    const QFileInfo info(Path);
    const QString suffix = info.suffix().toLower();
    // Without a suffix there is no key to share, so such a file is looked up on every request and
    // leaves no entry in the cache.
    if (suffix.isEmpty())
        return icons.icon(info); // typed by its content
    auto at = FIconOfSuffix.constFind(suffix);
    if (at == FIconOfSuffix.cend())
        at = FIconOfSuffix.insert(suffix, icons.icon(info));
    return *at;
}

// Gives null for a null row, a row without an index and an index past the end. The pointer goes
// straight into FNodes, so it must not be kept across EmptyLists or LoadDuplicatesToTree.
const TNodeDupData *TformDupFinder::NodeData(const QTreeWidgetItem *row) const
{
    if (!row)
        return nullptr;
    const QVariant v = row->data(0, kNodeRole);
    if (!v.isValid())
        return nullptr;
    const size_t at = v.toULongLong();
    return at < FNodes.size() ? &FNodes[at] : nullptr;
}

// A group row has text in column 0 alone, with the count read from the group at the time of the
// call. For any other row Data.Item must be set, since it is dereferenced without a test.
QString TformDupFinder::TextOf(const TNodeDupData &Data, int Column) const
{
    if (Data.IsGroup)
        return Column == 0 ? TLFillPercentS(TLText("TLDupScanGrpNameAndCnt"),
                                            {Data.GroupName, QLocale().toString(qlonglong(Data.Group->Count()))})
                           : QString();
    const TDuplicateItem &item = *Data.Item;
    switch (Column) {
    case 0:
        return item.FileName;
    case 1:
        return GetFormattedSize(double(item.FileSize), sfDynamic);
    case 2:
        return DateText(item.LastModified);
    case 3:
        return DateText(item.LastAccessed);
    case 4:
        return DateText(item.Created);
    case 5:
        return item.FullPath;
    default:
        return QString();
    }
}

// The hint is the group's title followed by six "header: value" lines, built with TextOf so that
// it agrees with the cells. Group rows and a null row give an empty string, which eventFilter
// takes as the sign to hide the hint.
QString TformDupFinder::HintOf(QTreeWidgetItem *row) const
{
    const TNodeDupData *data = NodeData(row);
    if (!data || data->IsGroup || !row->parent())
        return QString();
    QString hint = row->parent()->text(0);
    for (int c = 0; c <= 5; ++c)
        hint += QLatin1Char('\n') + VTV->headerItem()->text(c) + QStringLiteral(": ") + TextOf(*data, c);
    return hint;
}

void TformDupFinder::BuildItemMenu()
{
    VTV->setColumnCount(7);
    VTV->setRootIsDecorated(true);
    VTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    // With uniform heights Qt measures one row and reuses the result, where it would otherwise
    // measure each of the many thousands.
    VTV->setUniformRowHeights(true);
    // Without tracking, mouse moves arrive only while a button is held, and eventFilter could not
    // switch the cursor over the menu column.
    VTV->setMouseTracking(true);
    VTV->viewport()->installEventFilter(this);
    VTV->setItemDelegate(new TMenuColumnDelegate(VTV));
    QHeaderView *header = VTV->header();
    header->setStretchLastSection(false);
    // Only the visual position changes here: the menu column is drawn first while its logical
    // index stays 6. Column widths, resize modes and click handlers below keep using logical
    // numbers.
    header->moveSection(header->visualIndex(kMenuColumn), 0);
    // The tree's lines and expanders stay with the names, not the menu column.
    VTV->setTreePosition(0);
    const int widths[] = {250, 100, 150, 150, 150, 300, 20};
    for (int c = 0; c < 7; ++c)
        VTV->setColumnWidth(c, widths[c]);
    header->setSectionResizeMode(kMenuColumn, QHeaderView::Fixed);
    // Column 0 takes the width that is left.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c <= 5; ++c)
        header->setSectionResizeMode(c, QHeaderView::Interactive);
    VTV->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionDoubleClicked, VTV, [this](int c) { VTV->resizeColumnToContents(c); });

    // The signal also fires for checks set by code, so the strip, the automatic selection and
    // "deselect all" reach the items through VTVChecking as well. The boxes sit in column 0, so
    // changes elsewhere are ignored.
    connect(VTV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
        if (column == 0)
            VTVChecking(row);
    });
    connect(VTV, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { ShowThumbnailsOf(current); });
    connect(VTV, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *row, int column) {
        if (column == kMenuColumn)
            PopupItemMenu(row, QCursor::pos());
    });
    VTV->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(VTV, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *row = VTV->itemAt(pos);
        // Making the row current first brings the strip to the same group as the menu. A click
        // below the last row passes null on, and PopupItemMenu then shows nothing.
        if (row)
            VTV->setCurrentItem(row);
        PopupItemMenu(row, VTV->viewport()->mapToGlobal(pos));
    });

    popDupItem = new QMenu(this);
    popDupItem->setObjectName(QStringLiteral("popDupItem"));
    itDupItemViewWithTL = popDupItem->addAction(QStringLiteral("View with Trovelander"));
    itDupItemViewWithTL->setObjectName(QStringLiteral("itDupItemViewWithTL"));
    // The menu remembers a record and not a row, so the row is searched for here. Each row has its
    // own entry in FNodes, which makes comparing addresses enough to find the right one.
    connect(itDupItemViewWithTL, &QAction::triggered, this, [this] {
        if (!FDupItemUnderPopup)
            return;
        for (QTreeWidgetItemIterator it(VTV); *it; ++it)
            if (NodeData(*it) == FDupItemUnderPopup) {
                ViewWithTL(*it);
                return;
            }
    });
    itDupItemOpenWith = popDupItem->addMenu(QStringLiteral("Open with"));
    itDupItemOpenWith->setObjectName(QStringLiteral("itDupItemOpenWith"));
    // The submenu is filled each time it opens, because its entries depend on the suffix of the
    // file the menu was opened for.
    connect(itDupItemOpenWith, &QMenu::aboutToShow, this, &TformDupFinder::FillOpenWithMenu);

    // The strip of the focused group: one cell per item, its box the item's mark.
    SmartView->setViewMode(QListView::IconMode);
    // Top to bottom without wrapping gives a single column, so a cell's row number equals the
    // position of its item in the group.
    SmartView->setFlow(QListView::TopToBottom);
    SmartView->setWrapping(false);
    SmartView->setResizeMode(QListView::Adjust);
    SmartView->setMovement(QListView::Static);
    SmartView->setIconSize(QSize(96, 96));
    SmartView->setTextElideMode(Qt::ElideRight);
    // A check in the strip is passed to the tree row at the same position, and VTVChecking then
    // updates the item. The current tree row may be the group itself or one of its children, so
    // the group is worked out first.
    connect(SmartView, &QListWidget::itemChanged, this, [this](QListWidgetItem *cell) {
        QTreeWidgetItem *current = VTV->currentItem();
        QTreeWidgetItem *group = current && current->parent() ? current->parent() : current;
        const int at = SmartView->row(cell);
        if (!group || at < 0 || at >= group->childCount())
            return;
        const Qt::CheckState state = cell->checkState();
        // This signal also comes for changes of icon or text, and the comparison lets those pass
        // without touching the tree.
        if (group->child(at)->checkState(0) != state)
            group->child(at)->setCheckState(0, state);
    });
    // Moving through the strip moves the tree along. The row number is -1 when no cell is current,
    // and the test for the row that is already current avoids a needless round trip.
    connect(SmartView, &QListWidget::currentRowChanged, this, [this](int at) {
        QTreeWidgetItem *current = VTV->currentItem();
        QTreeWidgetItem *group = current && current->parent() ? current->parent() : current;
        if (group && at >= 0 && at < group->childCount() && group->child(at) != current)
            VTV->setCurrentItem(group->child(at));
    });
}

// Drops what refers to the present results: waiting thumbnail results, strip, rows, records and
// the count. It runs before a new list is loaded, because rows and FDupItemUnderPopup lead into
// FNodes.
void TformDupFinder::EmptyLists()
{
    GlobalThreadManager()->FlushMessageCache(this, kThumbRequestKind);
    SmartView->clear();
    FThumbGroup.reset();
    // Clearing the tree would otherwise report a changed current row and run ShowThumbnailsOf in
    // the middle of the teardown.
    const QSignalBlocker block(VTV);
    VTV->clear();
    FNodes.clear();
    // This pointer leads into the vector just cleared and would dangle if the item menu used it
    // again.
    FDupItemUnderPopup = nullptr;
    FSelectedItems = 0;
    // The folder list is filled again from the next results.
    if (FormFoldersCheck)
        FormFoldersCheck->SetItemsList(nullptr);
}

// Rebuilds tree and records from the engine's result list. Rows are put together outside the tree
// and added in one go, with signals and repainting off, and the first group is made current at the
// end.
void TformDupFinder::LoadDuplicatesToTree()
{
    if (!FDuplicateFinder)
        return;
    dockAutoSel->hide();
    EmptyLists();
    const TDuplicateGroups &groups = FDuplicateFinder->ResultList;
    {
        const QSignalBlocker block(VTV);
        VTV->setUpdatesEnabled(false);
        // One record per item and one per group is the upper bound, as empty groups are skipped
        // below. For 10 items in 4 groups, room for 14 is reserved.
        FNodes.reserve(size_t(groups.ItemCount() + groups.Count()));
        QList<QTreeWidgetItem *> groupRows;
        groupRows.reserve(groups.Count());
        // Counts the groups that get a row, unlike g, which also counts empty ones. If group 1 of
        // 0, 1 and 2 is empty, group 2 becomes row 1 and takes the odd colour, so the banding
        // keeps alternating.
        int shown = 0;
        for (int32_t g = 0; g < groups.Count(); ++g) {
            const TDuplicateGroupPtr group = groups.GroupPtr(g);
            if (group->Count() == 0)
                continue;
            TNodeDupData node;
            node.IsGroup = true;
            node.Group = group;
            node.GroupIndex = shown;
            switch (FCurrentTaskType) {
            case ttEmptyFiles:
                node.GroupName = TLText("TLDupScanGrpEmptyFiles");
                break;
            case ttEmptyFolders:
                node.GroupName = TLText("TLDupScanGrpEmptyFolders");
                break;
            default:
                node.GroupName = groups.Strings(g);
                break;
            }
            const bool odd = shown % 2 == 1;
            // The row takes the index its record is about to get, so nothing may be pushed into
            // FNodes between this line and the push of node. A first group with three items
            // occupies 0 to 3, and the next group starts at 4.
            auto *groupRow = new TDupTreeRow(*this, FNodes.size(), odd);
            // Auto-tristate lets a group's box mirror its children. Clicking it sets each child,
            // and each child reports its own change, so the group needs no mark of its own.
            groupRow->setFlags(groupRow->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
            node.ToolTip = TextOf(node, 0);
            // The record is copied and not moved, because the children below still read its
            // GroupName.
            FNodes.push_back(node);
            QList<QTreeWidgetItem *> rows;
            rows.reserve(group->Count());
            for (int32_t i = 0; i < group->Count(); ++i) {
                TNodeDupData child;
                child.Group = group;
                child.Item = group->ItemPtr(i);
                child.GroupName = node.GroupName;
                child.GroupIndex = shown;
                child.ToolTip = child.Item->FileName;
                auto *row = new TDupTreeRow(*this, FNodes.size(), odd);
                row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
                row->setCheckState(0, child.Item->Selected ? Qt::Checked : Qt::Unchecked);
                // Counted by hand, since these rows are not in the tree yet and no itemChanged
                // reaches VTVChecking. Items can arrive already marked.
                if (child.Item->Selected)
                    ++FSelectedItems;
                FNodes.push_back(std::move(child));
                rows.push_back(row);
            }
            groupRow->addChildren(rows);
            groupRows.push_back(groupRow);
            ++shown;
        }
        VTV->addTopLevelItems(groupRows);
        VTV->expandAll();
        VTV->setUpdatesEnabled(true);
    }
    if (VTV->topLevelItemCount() > 0) {
        EnableAutoSelectPanel();
        // The signal blocker has ended by now, so this call reaches ShowThumbnailsOf and fills the
        // strip for the first group. Within the block above the strip would have stayed empty.
        VTV->setCurrentItem(VTV->topLevelItem(0));
        // The rows start at their left edge, the menu column in view.
        VTV->horizontalScrollBar()->setValue(0);
        VTV->setFocus();
        if (OnGroupsShown)
            OnGroupsShown();
    }
}

// The boxes' changes are carried over here to the item's mark, the count and the strip. Group rows
// are passed over, because their children report for themselves.
void TformDupFinder::VTVChecking(QTreeWidgetItem *row)
{
    const TNodeDupData *data = NodeData(row);
    if (!data || data->IsGroup || !data->Item)
        return;
    const bool checked = row->checkState(0) == Qt::Checked;
    // The signal comes for more than checks. Leaving when the mark already agrees keeps
    // FSelectedItems from counting one item twice.
    if (data->Item->Selected == checked)
        return;
    data->Item->Selected = checked;
    FSelectedItems += checked ? 1 : -1;
    // The strip shows the same mark.
    if (row->parent() && FThumbGroup == data->Group) {
        const int at = row->parent()->indexOfChild(row);
        if (QListWidgetItem *cell = SmartView->item(at); cell && cell->checkState() != row->checkState(0)) {
            // Without the blocker the strip would report this change back to the tree.
            const QSignalBlocker block(SmartView);
            cell->setCheckState(row->checkState(0));
        }
    }
    // Any other stage holds the statistics back. btnAutoSelApplyClick uses this to avoid a refresh
    // for each row it changes.
    if (FLastProgressStage == fcsThreadTerminated)
        DisplayStats();
}

// Called whenever the current row changes. The strip is rebuilt when the group changes, while a
// move within the group just shifts the highlighted cell.
void TformDupFinder::ShowThumbnailsOf(QTreeWidgetItem *row)
{
    const TNodeDupData *data = NodeData(row);
    if (!data) {
        SmartView->clear();
        FThumbGroup.reset();
        return;
    }
    QTreeWidgetItem *groupRow = row->parent() ? row->parent() : row;
    if (FThumbGroup != data->Group) {
        const QSignalBlocker block(SmartView);
        // Results still on their way for the group shown so far only go.
        GlobalThreadManager()->FlushMessageCache(this, kThumbRequestKind);
        SmartView->clear();
        FThumbGroup = data->Group;
        // The icons follow the strip's width but stay at least 64 pixels wide: a viewport of 200
        // gives 180, one of 70 gives 64.
        const int width = std::max(SmartView->viewport()->width() - 20, 64);
        SmartView->setIconSize(QSize(width, width));
        QFileIconProvider icons;
        for (int i = 0; i < groupRow->childCount(); ++i) {
            const TNodeDupData *child = NodeData(groupRow->child(i));
            // Creating the cell with the list as parent appends it, so cells stand in the order of
            // the group's children. The check and selection handlers rely on that match.
            auto *cell = new QListWidgetItem(SmartView);
            cell->setText(child->Item->FileName);
            cell->setToolTip(child->Item->FileName + QLatin1Char('\n') + child->Item->FullPath);
            // The file type's icon stands in until a thumbnail arrives, and it stays if none does.
            // A bitmap from an earlier visit to the group is used at once, without a new request.
            cell->setIcon(icons.icon(QFileInfo(child->Item->FullPath)));
            cell->setFlags(cell->flags() | Qt::ItemIsUserCheckable);
            cell->setCheckState(child->Item->Selected ? Qt::Checked : Qt::Unchecked);
            if (child->Item->ThumbRqstFrmt && child->Item->ThumbRqstFrmt->HasBitmap())
                cell->setIcon(child->Item->ThumbRqstFrmt->ConvertBmpToIcon());
            else
                RequestThumbnail(*child->Item);
        }
    }
    // With a group row current there is no cell to highlight. The blocker keeps the new strip
    // position from being sent back to the tree.
    if (row->parent()) {
        const QSignalBlocker block(SmartView);
        SmartView->setCurrentRow(groupRow->indexOfChild(row));
        SmartView->scrollToItem(SmartView->currentItem());
    }
}

void TformDupFinder::RequestThumbnail(TDuplicateItem &Item)
{
    if (Item.ThumbExtractionStatus != tesNothing || !QFileInfo::exists(Item.FullPath))
        return;
    PItemIDList pidl = GetPIDLFromPath(Item.FullPath);
    if (!pidl)
        return;
    // Set once an item list is in hand, so the same item is not requested twice. A file that was
    // missing keeps tesNothing and gets another try the next time its group is shown.
    Item.ThumbExtractionStatus = tesExtracting;
    if (!Item.ThumbRqstFrmt)
        Item.ThumbRqstFrmt = std::make_shared<TThumbRequestFormats>();
    // The request is for at least 255 pixels whatever the strip shows: an icon width of 180 asks
    // for 255, one of 300 asks for 300.
    const int side = std::max(SmartView->iconSize().width(), 255);
    Item.ThumbRqstFrmt->Width = side;
    Item.ThumbRqstFrmt->Height = side;
    Item.ThumbRqstFrmt->AllowIcon = true;
    auto *request = new TThumbnailPIDLThreadRequest;
    request->ID = kThumbRequestKind;
    request->Priority = 50;
    // The item's address and its formats object travel with the request, and WMThumbThreadCallback
    // uses the pair to recognise the item.
    request->Item = &Item;
    request->ThumbRqstFrmt = Item.ThumbRqstFrmt;
    request->PIDL = pidl;
    request->Window = this;
    GlobalThreadManager()->AddRequest(request, true);
}

// Runs when event() receives a finished request. It looks for the item in the group now shown, and
// a result that matches nothing there changes no cell.
void TformDupFinder::WMThumbThreadCallback(TWMThreadRequest &Msg)
{
    TCommonThreadRequest *request = Msg.Request;
    if (!request)
        return;
    auto *thumb = dynamic_cast<TThumbnailPIDLThreadRequest *>(request);
    if (thumb && request->ID == kThumbRequestKind && FThumbGroup) {
        // The item is only compared with the shown group's, never followed.
        for (int32_t i = 0; i < FThumbGroup->Count(); ++i) {
            TDuplicateItem *item = FThumbGroup->Items(i);
            // An address alone could belong to a new item in a later list, so the formats object
            // has to match too. The last test rules out two empty pointers counting as a match.
            if (item != request->Item || item->ThumbRqstFrmt != thumb->ThumbRqstFrmt || !item->ThumbRqstFrmt)
                continue;
            if (QListWidgetItem *cell = SmartView->item(i); cell && item->ThumbRqstFrmt->HasBitmap()) {
                const QSignalBlocker block(SmartView);
                cell->setIcon(item->ThumbRqstFrmt->ConvertBmpToIcon());
            }
            break;
        }
    }
    // Reached for matching, outdated and unrelated requests alike, so each request delivered here
    // is released once. An early return added above would have to release it as well.
    request->Release();
}

bool TformDupFinder::event(QEvent *event)
{
    if (event->type() == WM_COMMONTHREADCALLBACK) {
        WMThumbThreadCallback(*static_cast<TWMThreadRequest *>(event));
        return true;
    }
    return QMainWindow::event(event);
}

// Serves two kinds of watched objects: the tree's viewport for cursor and hints, and the rest
// through FilterMaskKeys.
bool TformDupFinder::eventFilter(QObject *watched, QEvent *event)
{
    if (VTV && watched == VTV->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const auto *me = static_cast<QMouseEvent *>(event);
            // columnAt gives the logical column, so 6 is right although the column is drawn first.
            // itemAt adds that a row must be there, which leaves the arrow in the empty area below
            // the rows.
            const bool overMenu =
                VTV->columnAt(me->position().toPoint().x()) == kMenuColumn && VTV->itemAt(me->position().toPoint());
            VTV->viewport()->setCursor(overMenu ? Qt::PointingHandCursor : Qt::ArrowCursor);
        } else if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            QTreeWidgetItem *row = VTV->itemAt(help->pos());
            const QString hint = HintOf(row);
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, VTV->viewport(), VTV->visualItemRect(row), 120000);
            // Reporting the event as handled keeps the view from showing a tool tip of its own.
            // The row's rectangle passed above ends the hint once the pointer leaves the row, and
            // 120000 ms keeps it up for two minutes at most.
            return true;
        }
        return QMainWindow::eventFilter(watched, event);
    }
    return FilterMaskKeys(watched, event);
}

// ---- Automatic selection ---------------------------------------------------

void TformDupFinder::EnableAutoSelectPanel()
{
    dockAutoSel->show();
    // Mode 0 means that none has been chosen yet: the button is disabled and the parameter pages
    // hidden. A mode chosen earlier is applied again, which brings back its page.
    btnAutoSelApply->setEnabled(FAutoSelModeTag != 0);
    if (FAutoSelModeTag == 0)
        tcAutoSelParams->hide();
    else
        ChooseAutoSelMode(FAutoSelModeTag);
    DisplayStats();
}

void TformDupFinder::ChooseAutoSelMode(int Mode)
{
    for (QAction *a : popAutoSelMode->actions())
        if (a->data().toInt() == Mode && Mode != 0) {
            btnAutoSelMode->setText(a->text());
            btnAutoSelMode->setIcon(a->icon());
        }
    FAutoSelModeTag = Mode;
    btnAutoSelApply->setEnabled(true);
    btnAutoSelApply->setVisible(true);
    // Modes 1 and 2 share page 0, mode 5 has page 1 and mode 6 has page 2. The other modes take no
    // parameters, so the pages are hidden.
    tcAutoSelParams->setVisible(Mode == 1 || Mode == 2 || Mode == 5 || Mode == 6);
    if (Mode == 1 || Mode == 2)
        tcAutoSelParams->setCurrentIndex(0);
    else if (Mode == 5)
        tcAutoSelParams->setCurrentIndex(1);
    else if (Mode == 6)
        tcAutoSelParams->setCurrentIndex(2);
    // Tag 0 means no date was picked so far. The first choice of a mode sets date 1, so the date
    // button gets a text and a later choice by the user is kept.
    if (FAutoSelDateTag == 0)
        ChooseAutoSelDate(1);
}

void TformDupFinder::ChooseAutoSelDate(int DateRef)
{
    FAutoSelDateTag = DateRef;
    for (QAction *a : popAutoSelDateMode->actions())
        if (a->data().toInt() == DateRef)
            btnAutoSelDateMode->setText(a->text());
}

void TformDupFinder::FoldersDropDown()
{
    if (!FDuplicateFinder || FDuplicateFinder->ResultList.Count() == 0)
        Beep();
    if (FormFoldersCheck->isVisible()) {
        FormFoldersCheck->setFocus();
        return;
    }
    // The list is gathered once per set of results, on first opening. EmptyLists empties it, which
    // is what makes it be gathered again after a new load.
    if (FormFoldersCheck->GetItemsList().isEmpty() && FDuplicateFinder) {
        // The set drops repeats and sorts: "/a/x", "/a/y" and "/b/z" give "/a" and "/b".
        std::set<QString> folders;
        const TDuplicateGroups &groups = FDuplicateFinder->ResultList;
        for (int32_t g = 0; g < groups.Count(); ++g)
            for (int32_t i = 0; i < groups.Groups(g)->Count(); ++i)
                folders.insert(FolderOf(groups.Groups(g)->Items(i)->FullPath));
        const QStringList list(folders.begin(), folders.end());
        FormFoldersCheck->SetItemsList(&list);
    }
    FormFoldersCheck->move(btnAutoSelFolders->mapToGlobal(QPoint(0, btnAutoSelFolders->height())));
    FormFoldersCheck->show();
}

// Brings the boxes in line with marks that were set directly on the items. Signals stay on,
// because the count and the strip are updated through VTVChecking.
void TformDupFinder::RefreshChecksFromItems()
{
    pgbGeneral->setValue(0);
    QApplication::processEvents();
    std::vector<QTreeWidgetItem *> rows;
    for (QTreeWidgetItemIterator it(VTV); *it; ++it)
        if ((*it)->parent())
            rows.push_back(*it);
    VTV->setUpdatesEnabled(false);
    size_t done = 0;
    for (QTreeWidgetItem *row : rows) {
        const TNodeDupData *data = NodeData(row);
        const Qt::CheckState wanted = data && data->Item && data->Item->Selected ? Qt::Checked : Qt::Unchecked;
        if (row->checkState(0) != wanted) {
            // The item already carries the mark: the box follows, and the
            // count with it.
            data->Item->Selected = wanted != Qt::Checked;
            // The line before turned the mark to its opposite, so VTVChecking sees a difference,
            // restores it and adjusts the count. For a newly marked item Selected goes to false
            // here, then back to true with the count raised by one.
            row->setCheckState(0, wanted);
        }
        // The bar moves and events run every 500 rows rather than for each one. With 2000 rows the
        // first step shows 25 percent.
        if (++done % 500 == 0) {
            pgbGeneral->setValue(InPercent(rows.size(), done));
            QApplication::processEvents();
        }
    }
    VTV->setUpdatesEnabled(true);
    pgbGeneral->setValue(100);
}

void TformDupFinder::btnAutoSelApplyClick()
{
    // Leaving fcsThreadTerminated stops VTVChecking from refreshing the statistics for each
    // changed row. Every way out of this method has to set the stage back.
    FLastProgressStage = fcsScanDirsUpdate;
    const int mode = FAutoSelModeTag;
    if (mode < 1 || mode > 6 || !FDuplicateFinder) {
        Beep();
        FLastProgressStage = fcsThreadTerminated;
        return;
    }
    // The manager works on the engine's own result list. The tree's records share those items, so
    // the marks it sets can be read through the rows.
    FDuplicateManager = std::make_unique<TDuplicateManager>(&FDuplicateFinder->ResultList);
    FDuplicateManager->SetMask(cbAutoSelFileMask->currentText());
    FDuplicateManager->SetFolders(&FormFoldersCheck->GetCheckedItemsList());
    // A tag outside 1 to 3, such as 0 for no choice, falls back to the modified date.
    FDuplicateManager->SetDateToUse(
        FAutoSelDateTag >= 1 && FAutoSelDateTag <= 3 ? TAutoSelectModeDateRef(FAutoSelDateTag) : asmdrModified);
    FDuplicateManager->AutoSelect(TAutoSelectMode(mode));
    // The selection changes the items and not the boxes, so tree, strip and count have to be
    // brought up to date afterwards.
    RefreshChecksFromItems();
    FLastProgressStage = fcsThreadTerminated;
    DisplayStats();
}

void TformDupFinder::btnDeselectAllClick()
{
    // Unchecking a row clears its item's mark through VTVChecking. Group rows are skipped, since
    // their boxes follow the children.
    for (QTreeWidgetItemIterator it(VTV); *it; ++it)
        if ((*it)->parent() && (*it)->checkState(0) != Qt::Unchecked)
            (*it)->setCheckState(0, Qt::Unchecked);
    FSelectedItems = 0;
    DisplayStats();
}

// ---- Manage, view, open with -------------------------------------------------

void TformDupFinder::btnManageDupsClick()
{
    // The empty-file and empty-folder listings gather what is to be cleared,
    // not copies of one another: their one group may go as a whole.
    const bool copies = FCurrentTaskType == ttContent || FCurrentTaskType == ttName;
    QStringList paths;
    // Each group with a marked item is listed once. As the rows come in tree order, marks in A, A
    // and B give A and B by comparing with the last entry alone. For the empty-file and
    // empty-folder listings it stays empty.
    std::vector<TDuplicateGroupPtr> groups;
    for (QTreeWidgetItemIterator it(VTV); *it; ++it) {
        const TNodeDupData *data = NodeData(*it);
        if (data && !data->IsGroup && data->Item && data->Item->Selected) {
            paths.append(data->Item->FullPath);
            // A group's rows are next to each other in the tree.
            if (copies && (groups.empty() || groups.back() != data->Group))
                groups.push_back(data->Group);
        }
    }
    if (paths.isEmpty()) {
        Beep();
        return;
    }
    int result = QDialog::Rejected;
    {
        // The inner block destroys the dialog before the question about a new scan is asked.
        TfrmDupOps dialog(this);
        dialog.lstDups = paths;
        dialog.Groups = std::move(groups);
        // The first folder of the list is offered as the destination: "/a; /b" gives "/a".
        dialog.edDestFolder->setText(btnedFolderList->text().section(QLatin1Char(';'), 0, 0).trimmed());
        if (OnManageDialog)
            OnManageDialog(dialog);
        result = dialog.exec();
    }
    if (result != QDialog::Accepted)
        return;
    // The listed files may have moved or gone after an accepted dialog, so a new scan is offered.
    // The old scan is stopped before the button's own handler starts the next.
    if (MessageBox(TLText("TLDupRefreshConfirm"), MB_YESNO | MB_ICONQUESTION) == mrYes) {
        StopScan();
        btnScanClick();
    }
}

bool TformDupFinder::StartDetached(const QString &Program, const QStringList &Arguments, const QString &Folder)
{
    // When set, the seam replaces the real process start, and its answer is returned in place of
    // Qt's.
    if (OnStartDetached)
        return OnStartDetached(Program, Arguments, Folder);
    return QProcess::startDetached(Program, Arguments, Folder);
}

void TformDupFinder::ViewWithTL(QTreeWidgetItem *row)
{
    const TNodeDupData *data = NodeData(row);
    if (!data)
        return;
    QStringList paths;
    if (data->IsGroup) {
        // A group opens one process per file, so the user is asked first. With the limit at 6, a
        // group of 10 names both numbers and opens its first 6 items, while a group of 4 opens
        // whole.
        const int n = data->Group->Count();
        const QString question = FMaxViewedItems < n
                                     ? TLFillPercentS(TLText("TLDupViewGroupRqstdLimited"),
                                                      {QLocale().toString(n), QLocale().toString(FMaxViewedItems)})
                                     : TLFillPercentS(TLText("TLDupViewGroupRqstd"), {QLocale().toString(n)});
        if (MessageBox(question, MB_OKCANCEL | MB_ICONWARNING) != mrOk)
            return;
        for (int i = 0; i < std::min(n, FMaxViewedItems); ++i)
            paths.append(data->Group->Items(i)->FullPath);
    } else if (data->Item) {
        paths.append(data->Item->FullPath);
    }
    // The viewer's own executable, beside this one: one process per file.
    const QString viewer =
        QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(TLViewerExecutableName);
    const int k = int(paths.size());
    for (int i = 0; i < k; ++i) {
        // With several files each viewer also gets its place in the series, so the second of five
        // receives "2/5". A single file gets no such argument.
        QStringList arguments{QStringLiteral("-TLViewer"), paths[i], SkinManagerSkin};
        if (k >= 2)
            arguments.append(QStringLiteral("%1/%2").arg(i + 1).arg(k));
        StartDetached(viewer, arguments, FolderOf(paths[i]));
    }
}

void TformDupFinder::PopupItemMenu(QTreeWidgetItem *row, const QPoint &globalPos)
{
    // Stored before the test, so a click without a record also clears the item of an earlier menu.
    FDupItemUnderPopup = NodeData(row);
    if (!FDupItemUnderPopup)
        return;
    itDupItemOpenWith->setEnabled(!FDupItemUnderPopup->IsGroup);
    popDupItem->popup(globalPos);
}

void TformDupFinder::FillOpenWithMenu()
{
    // actions() returns a list of its own, so removing entries during the loop does not disturb
    // it. Actions owned by the menu are deleted later, others are just taken out.
    for (QAction *a : itDupItemOpenWith->actions()) {
        itDupItemOpenWith->removeAction(a);
        if (a->parent() == itDupItemOpenWith)
            a->deleteLater();
    }
    const TNodeDupData *data = FDupItemUnderPopup;
    // For a group or a file that has gone since the scan, the submenu stays empty.
    if (!data || !data->Item || !QFileInfo::exists(data->Item->FullPath))
        return;
    const QString name = data->Item->FileName;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The extension keeps its dot: "a.tar.gz" gives ".gz". A name without a dot, or with its one
    // dot in front as in ".profile", gives an empty extension.
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    if (!FHandlerImages)
        FHandlerImages = std::make_shared<TImageCollection>();
    TAssocHandlerManager::Instance()->LoadHandlersAsync(ext, nullptr, FHandlerImages.get(), true);
    if (!FAssocHandlersHelper) {
        // The helper is made once and kept. Its callback reads FDupItemUnderPopup when called, so
        // it serves whichever file the menu was last opened for, and it checks again that the file
        // exists, since it may vanish while the menu is open.
        FAssocHandlersHelper = new TAssocHandlerSpTBXHelper(
            [this](QObject *, QString &path, bool &abort) {
                const TNodeDupData *under = FDupItemUnderPopup;
                path = under && under->Item ? under->Item->FullPath : QString();
                abort = path.isEmpty() || !QFileInfo::exists(path);
            },
            nullptr);
        FAssocHandlersHelper->MoreLabel = TLText("TLDriveMoreFav");
        FAssocHandlersHelper->OpenWithLabel = TLText("TLOpenWithMenu");
    }
    FAssocHandlersHelper->PopulateSubMenuItem(itDupItemOpenWith, ext, FHandlerImages.get(), 16, true, true);
}
