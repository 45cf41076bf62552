// The pieces the text compare frame is built from: the row models of its four
// lists, the painter of their rows, the summary bar and its two frames.
#pragma once

#include "compare/text/FrameDiffTxt.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

// The rows of one list: lines before a comparison, compare records after it
// (a line-number list has 5 rows more).
class TDiffTxtRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    TDiffTxtRowModel(TFrameDiffTxt *frame, bool left, bool numbers);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void SetRowCount(int count);
    // The text of row, as the list shows it.
    QString RowText(int row) const;

private:
    TFrameDiffTxt *FFrame;
    bool FLeft;
    bool FNumbers;
    int FCount = 0;
};

// One list of the frame. Its rows are one size, so laying out a million of
// them stays cheap; Left and Right scroll the text sideways.
class TDiffTxtList : public QListView
{
    Q_OBJECT
public:
    explicit TDiffTxtList(QWidget *parent) : QListView(parent) {}
    // Lays the rows out again at the next turn of the event loop (the row
    // size changed); several calls meanwhile cost one layout.
    void RelayoutLater() { scheduleDelayedItemsLayout(); }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
};

class TDiffTxtDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TDiffTxtDelegate(TFrameDiffTxt *frame, bool left, bool numbers, QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    TFrameDiffTxt *FFrame;
    bool FLeft;
    bool FNumbers;
};

class TDiffSummaryBar : public QWidget
{
    Q_OBJECT
public:
    explicit TDiffSummaryBar(TFrameDiffTxt *frame);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    TFrameDiffTxt *FFrame;
};

// A frame with a clear inside: the viewport indicator and the outline of the
// summary bar.
class TDiffShape : public QWidget
{
    Q_OBJECT
public:
    TDiffShape(TFrameDiffTxt *frame, QWidget *parent);
    QColor PenColor;
    int PenWidth = 1;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TFrameDiffTxt *FFrame;
};
