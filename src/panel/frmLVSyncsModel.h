// The one item model behind the list layer's three views. It stores no item:
// its row count is the layer's item count and every answer is asked from the
// layer's owner by row index at the moment a view needs it. Columns follow the
// report column set (titles and alignments only).
#pragma once

#include "models/clsTLColumnHeader.h"
#include "models/uPanelViewServices.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <vector>

class TfrmLVSyncsManager;

class TLVOwnerDataModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TLVOwnerDataModel(TfrmLVSyncsManager *layer);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Sets the row count. A list that grows keeps the views' current index and
    // scroll position (the caller repaints the rows that stayed: a per-row
    // change notice would make a tile view re-measure every item); any other
    // count leaves the views without a current index. Every row is prepared
    // again before it is next painted or measured.
    void SetItemsCount(int32_t count);
    int32_t ItemsCount() const { return FCount; }
    // Rows inserted or removed among the others (ranges as the list layer's
    // InsertItems and RemoveItems take them). The views' current index, scroll
    // position and every other kept index stay with their rows; rows that
    // stay keep their preparation, new rows are prepared when first shown.
    void InsertRows(const TItemRangeList &ranges);
    void RemoveRows(const TItemRangeList &ranges);

    // Raises the layer's item preparation for a row the first time the row is
    // painted or measured after the count was set. Nested calls (an owner that
    // asks the list while it prepares a row) do nothing.
    void PrepareRow(int32_t row) const;
    // Every row is prepared again before it is next painted.
    void ForgetPreparedRows();
    bool RowPrepared(int32_t row) const;

    // Report columns, as the column set lays them down.
    void ClearColumns();
    void AddColumn(const QString &title, Qt::Alignment alignment);
    const QString &ColumnTitle(int column) const;
    Qt::Alignment ColumnAlignment(int column) const;

    // The sort arrow: the header image of one column (-1 = none). The owner
    // supplies the pictures of its image indexes.
    void ClearHeaderImages();
    void SetHeaderImage(int column, int32_t imageIndex);
    int32_t HeaderImage(int column) const;
    void SetHeaderImageSource(std::function<QIcon(int32_t imageIndex)> source)
    {
        FHeaderImageSource = std::move(source);
    }

    // How often the views asked for a cell since the last reset of the
    // counter: data() of any role, and the cell texts the painters and the
    // measures ask of the layer themselves (CountDataCall). For the benchmark
    // and the tests that bound the work of one paint.
    uint64_t DataCalls() const { return FDataCalls; }
    void ResetDataCalls() { FDataCalls = 0; }
    void CountDataCall() const { ++FDataCalls; }

private:
    // One layout change to the rows of prepared (their preparation): every
    // kept index moves to the row rowAfter gives (-1: its row went).
    void Relayout(std::vector<bool> prepared, const std::function<int32_t(int32_t)> &rowAfter);

    struct TColumn
    {
        QString Title;
        Qt::Alignment Alignment = Qt::AlignLeft;
        int32_t ImageIndex = -1;
    };

    TfrmLVSyncsManager *FLayer;
    int32_t FCount = 0;
    std::vector<TColumn> FColumns;
    std::function<QIcon(int32_t)> FHeaderImageSource;
    mutable std::vector<bool> FPrepared;
    mutable bool FPreparing = false;
    mutable uint64_t FDataCalls = 0;
};
