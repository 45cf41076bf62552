/*
 * Presents a flat, owner-driven list to Qt's views: the model holds a row count, the columns and
 * one "prepared" flag per row, while cell text is fetched from the layer on request. Asking for
 * text first runs the owner's init event for that row if it has not run yet, then queries the
 * text. FPrepared must hold FCount entries, so changes to the list's size update both between Qt's
 * begin and end notices. A single run of inserted or removed rows uses the plain row notices;
 * several runs go through one layout change that remaps persistent indexes.
 */
#include "panel/frmLVSyncsModel.h"

#include "panel/frmLVSyncs.h"

#include <algorithm>
#include <exception>

TLVOwnerDataModel::TLVOwnerDataModel(TfrmLVSyncsManager *layer) : QAbstractTableModel(layer), FLayer(layer) {}

int TLVOwnerDataModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : FCount;
}

int TLVOwnerDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TLVOwnerDataModel::data(const QModelIndex &index, int role) const
{
    // The text roles are counted where the layer answers them.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        ++FDataCalls;
    if (!index.isValid() || index.row() >= FCount)
        return {};
    const int32_t row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The views ask from inside their event handlers, where a failing
        // owner answer must not escape.
        try {
            // The init event has to come before the query, so that the owner can fill the item in
            // before its text is read.
            PrepareRow(row);
            return FLayer->QueryText(row, index.column());
        } catch (const std::exception &error) {
            qWarning("Text of item %d failed: %s", row, error.what());
        } catch (...) {
            qWarning("Text of item %d failed", row);
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(ColumnAlignment(index.column()) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TLVOwnerDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(FColumns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return FColumns[size_t(section)].Title;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(FColumns[size_t(section)].Alignment | Qt::AlignVCenter);
    // A negative image index means the column has no image; without an image source the header
    // gets no decoration either.
    if (role == Qt::DecorationRole && FColumns[size_t(section)].ImageIndex >= 0 && FHeaderImageSource)
        return FHeaderImageSource(FColumns[size_t(section)].ImageIndex);
    return {};
}

Qt::ItemFlags TLVOwnerDataModel::flags(const QModelIndex &index) const
{
    // Not selectable: the owner keeps the selection and the painters show it.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TLVOwnerDataModel::SetItemsCount(int32_t count)
{
    count = std::max(count, 0);
    const int32_t old = FCount;
    // Every row may hold another item now: all are prepared again.
    FPrepared.assign(size_t(count), false);
    // Going from 100 to 150 announces rows 100 to 149 as new. Going from 0 to 50, shrinking, or
    // setting the same count again takes the reset branch.
    if (old > 0 && count > old) {
        // A growing list (search results arriving) keeps the focused row and
        // the scroll position.
        beginInsertRows(QModelIndex(), old, count - 1);
        FCount = count;
        endInsertRows();
    } else {
        // Any other count starts the views afresh: no focused row.
        beginResetModel();
        FCount = count;
        endResetModel();
    }
}

// With several runs, each Index is a position in the list as it stands after the insertion, and
// the runs must be in ascending order without overlap.
void TLVOwnerDataModel::InsertRows(const TItemRangeList &ranges)
{
    int32_t added = 0;
    for (const TItemRange &r : ranges)
        added += r.Count;
    if (added <= 0)
        return;
    if (ranges.size() == 1) {
        const TItemRange &r = ranges.front();
        beginInsertRows(QModelIndex(), r.Index, r.Index + r.Count - 1);
        FPrepared.insert(FPrepared.begin() + r.Index, size_t(r.Count), false);
        FCount += r.Count;
        endInsertRows();
        return;
    }
    // Runs scattered through the list (a sorted batch merged in): one layout
    // change moves the kept indexes, instead of one notice per run.
    std::vector<bool> prepared(size_t(FCount + added), false);
    int32_t from = 0;
    int32_t to = 0;
    // Example: 5 rows with runs {1, 2} and {4, 1} give 8. Old row 0 stays, 1 and 2 are new, old
    // row 1 lands at 3, 4 is new, and old rows 2 to 4 land at 5 to 7. New rows keep the false they
    // were created with.
    for (const TItemRange &r : ranges) {
        while (to < r.Index)
            prepared[size_t(to++)] = FPrepared[size_t(from++)];
        to += r.Count;
    }
    while (from < FCount)
        prepared[size_t(to++)] = FPrepared[size_t(from++)];
    Relayout(std::move(prepared), [&ranges](int32_t row) { return RowAfterInsert(row, ranges); });
}

// Here each Index is a position in the list before the removal. Runs must ascend, because the scan
// below only moves forward through them.
void TLVOwnerDataModel::RemoveRows(const TItemRangeList &ranges)
{
    int32_t gone = 0;
    for (const TItemRange &r : ranges)
        gone += r.Count;
    if (gone <= 0)
        return;
    if (ranges.size() == 1) {
        const TItemRange &r = ranges.front();
        beginRemoveRows(QModelIndex(), r.Index, r.Index + r.Count - 1);
        FPrepared.erase(FPrepared.begin() + r.Index, FPrepared.begin() + r.Index + r.Count);
        FCount -= r.Count;
        endRemoveRows();
        return;
    }
    std::vector<bool> prepared;
    prepared.reserve(size_t(FCount - gone));
    size_t next = 0;
    // Example: 8 rows with runs {1, 2} and {4, 1} keep the flags of rows 0, 3, 5, 6 and 7, in that
    // order.
    for (int32_t row = 0; row < FCount; ++row) {
        while (next < ranges.size() && row >= ranges[next].Index + ranges[next].Count)
            ++next;
        if (next < ranges.size() && row >= ranges[next].Index)
            continue;
        prepared.push_back(FPrepared[size_t(row)]);
    }
    Relayout(std::move(prepared), [&ranges](int32_t row) { return RowAfterRemove(row, ranges); });
}

void TLVOwnerDataModel::Relayout(std::vector<bool> prepared, const std::function<int32_t(int32_t)> &rowAfter)
{
    emit layoutAboutToBeChanged();
    // Read after the signal, since views may create persistent indexes of their own while handling
    // it.
    const QModelIndexList before = persistentIndexList();
    FPrepared.swap(prepared);
    // The new count must be in place before index() is called below, because index() checks the
    // row against rowCount().
    FCount = int32_t(FPrepared.size());
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before) {
        const int32_t row = rowAfter(i.row());
        // A negative row means the item is gone; its persistent index becomes invalid.
        after << (row < 0 ? QModelIndex() : index(row, i.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// While one row's init event runs, a request for another row returns without marking it, so that
// row is still prepared at a later request.
void TLVOwnerDataModel::PrepareRow(int32_t row) const
{
    if (row < 0 || row >= FCount || FPrepared[size_t(row)] || FPreparing)
        return;
    // Marked before the event is called, so an owner that throws is not asked again for this row
    // until the flag is cleared. The mark is also set when no handler is assigned.
    FPrepared[size_t(row)] = true;
    if (!FLayer->OnLVQueryInitItem)
        return;
    FPreparing = true;
    // Clears the guard on an exception too; otherwise no further row would ever be prepared.
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{FPreparing};
    FLayer->OnLVQueryInitItem(row);
}

// Sends no notice to the views; the init event simply runs again when a row is next prepared.
void TLVOwnerDataModel::ForgetPreparedRows()
{
    FPrepared.assign(size_t(FCount), false);
}

bool TLVOwnerDataModel::RowPrepared(int32_t row) const
{
    return row >= 0 && row < FCount && FPrepared[size_t(row)];
}

void TLVOwnerDataModel::ClearColumns()
{
    // With no columns the range would be 0 to -1, which beginRemoveColumns does not accept.
    if (FColumns.empty())
        return;
    beginRemoveColumns(QModelIndex(), 0, int(FColumns.size()) - 1);
    FColumns.clear();
    endRemoveColumns();
}

void TLVOwnerDataModel::AddColumn(const QString &title, Qt::Alignment alignment)
{
    const int at = int(FColumns.size());
    beginInsertColumns(QModelIndex(), at, at);
    FColumns.push_back({title, alignment});
    endInsertColumns();
}

const QString &TLVOwnerDataModel::ColumnTitle(int column) const
{
    // The function returns a reference, so the fallback must outlive the call. A returned title is
    // valid only until the columns change.
    static const QString empty;
    return column >= 0 && column < int(FColumns.size()) ? FColumns[size_t(column)].Title : empty;
}

Qt::Alignment TLVOwnerDataModel::ColumnAlignment(int column) const
{
    return column >= 0 && column < int(FColumns.size()) ? FColumns[size_t(column)].Alignment : Qt::AlignLeft;
}

void TLVOwnerDataModel::ClearHeaderImages()
{
    for (int c = 0; c < int(FColumns.size()); ++c) {
        // Only columns that had an image are announced, which spares the header needless updates.
        if (FColumns[size_t(c)].ImageIndex != -1) {
            FColumns[size_t(c)].ImageIndex = -1;
            emit headerDataChanged(Qt::Horizontal, c, c);
        }
    }
}

void TLVOwnerDataModel::SetHeaderImage(int column, int32_t imageIndex)
{
    if (column < 0 || column >= int(FColumns.size()))
        return;
    FColumns[size_t(column)].ImageIndex = imageIndex;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int32_t TLVOwnerDataModel::HeaderImage(int column) const
{
    return column >= 0 && column < int(FColumns.size()) ? FColumns[size_t(column)].ImageIndex : -1;
}
