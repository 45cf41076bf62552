/*
 * Runs the dialog in which the user confirms a copy, move, deletion or shortcut, and turns the
 * choice into a worker thread. Shell items enter as owned ID lists held in ListFO; the table model
 * reads those records live, and CheckPossibilities marks which of them the chosen operation can
 * take. On OK the destination is normalised, a worker gets clones of the lists, and the dialog
 * either closes at once or hides until the worker ends. Closing goes through done(), which saves
 * the settings and frees the records. Hooks and nested event loops may delete the dialog, hence
 * the QPointer checks.
 */
#include "fileops/frmFileOp.h"

#include "fileops/trdFileOperations.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"
#include "foundation/uUiThreadPost.h"
#include "imaging/TLIconTheme.h"
#include "imaging/clsTLImageList.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLRecentDestinations.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"
#include "ui/TLRollPanel.h"
#include "ui/TLRollPanelCombo.h"
#include "ui/TLTextScale.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace ts = TrovelanderSetting;

namespace {

// SaveToIni gives up without writing when the lock is not had within this time, so closing the
// dialog is held up for a bounded time.
constexpr uint32_t kIniLockTimeoutMs = 5000;
// How long the walk up from a typed destination may take before the
// operation gets the root: a hung network mount must not freeze the window.
constexpr int kExistenceCheckTimeoutMs = 3000;
// The height of the details panel when expanded, at 96 dpi.
constexpr int32_t kDetailsExpandedHeight = 236;
// Given at 96 dpi and passed through PxlDPI before use. It is the size before FormShow applies a
// stored one.
constexpr int32_t kDesignWidth = 470;
constexpr int32_t kDesignHeight = 540;

// A static inside the function is built on first use, so a test can set it at any moment of
// start-up. The reference lets the setter and the two show methods share one object.
TformFileOp::TShowInterceptor &ShowInterceptor()
{
    static TformFileOp::TShowInterceptor interceptor;
    return interceptor;
}

// Shared in the same way between the setter and btOKClick, which asks it just before a worker
// would start.
TformFileOp::TWorkerStartInterceptor &WorkerStartInterceptor()
{
    static TformFileOp::TWorkerStartInterceptor interceptor;
    return interceptor;
}

// Sizes are stored as if the screen had 96 dpi.
int32_t FromStored96(int32_t value)
{
    // Zero stands for "nothing stored": FormShow keeps the current width or height for it.
    return value > 0 ? PxlDPI(value) : 0;
}

int32_t ToStored96(int32_t value)
{
    // Scaling 96 itself gives the screen's dpi. If that is 144, a width of 705 is stored as 705 *
    // 96 / 144 = 470.
    const int32_t dpi = PxlDPI(96);
    return dpi > 0 ? MulDiv(value, 96, dpi) : value;
}

// True when p lies inside the bytes of list.
bool PointsInto(PCItemIDList p, PCItemIDList list)
{
    if (!p || !list)
        return false;
    // The comparison is made on bytes, since the parts of an ID list vary in length. The end is
    // exclusive: an address just past the list belongs to something else.
    const auto *begin = reinterpret_cast<const char *>(list);
    const auto *at = reinterpret_cast<const char *>(p);
    return at >= begin && at < begin + ILGetSize(list);
}

// File-system items are named by their path, the others by the name the
// address bar would show.
QString ItemPathName(const TShellFolderPtr &parent, PCItemIDList relative)
{
    if (!parent || !relative)
        return {};
    // The kind of name depends on the item, so the result is a usable path for file-system items
    // and may be mere display text for the others. CheckPossibilities later tests which of them
    // exist on disk.
    return GetDisplayName(parent, relative, IsFileSystem(parent, relative) ? SHGDN_FORPARSING : SHGDN_FORADDRESSBAR);
}

QString ParsingNameOf(PCItemIDList absolute)
{
    if (!absolute)
        return {};
    // The empty list is the desktop itself. It has no parent to bind to, so the desktop folder is
    // asked directly.
    if (ILIsEmpty(absolute))
        return GetDisplayName(TLDesktopFolder, absolute, SHGDN_FORPARSING);
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    // last points into absolute and is not freed here; it is used while absolute is still valid.
    if (SUCCEEDED(SHBindToParent(absolute, TLDesktopFolder, &parent, &last)) && parent)
        return GetDisplayName(parent, last, SHGDN_FORPARSING);
    return {};
}

// "." and ".." resolved, "/" as the only delimiter (a backslash is a
// character of a name here); a leading "/" kept, ".." at the root stays there.
QString AbsoluteForm(const QString &path)
{
    // Works on the text alone, without touching the disk or resolving links. "/a/./b//../c"
    // becomes "/a/c", and the relative "a/../../b" becomes "../b".
    const bool absolute = path.startsWith(u'/');
    QStringList out;
    for (const QString &part : path.split(u'/')) {
        // Empty parts come from a leading, trailing or doubled slash. Dropping them means the
        // leading slash has to be put back at the end.
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." already kept in a relative path cannot be cancelled by the next one: "../.."
            // must stay two steps up.
            if (!out.isEmpty() && out.last() != QLatin1String("..")) {
                out.removeLast();
                continue;
            }
            // An absolute path with nothing left to remove is at the root, so the step up is
            // swallowed. A relative one falls through and keeps it.
            if (absolute)
                continue;
        }
        out << part;
    }
    const QString joined = out.join(u'/');
    if (absolute)
        return QStringLiteral("/") + joined;
    // "sub/.." is the folder itself, still relative.
    return joined.isEmpty() ? QStringLiteral(".") : joined;
}

QString WithTrailingSlash(const QString &path)
{
    // The root already ends with a slash, so "/" is not turned into "//".
    return path.endsWith(u'/') ? path : path + u'/';
}

// The nearest folder that exists, from path upwards; "/" at the latest.
QString NearestExistingFolderNow(const QString &path)
{
    // For an absolute path, normalising first leaves no trailing slash except in "/", so each cut
    // below removes one whole name. From "/a/b" the walk tries "/a/b", then "/a" (cut at index 2),
    // then "/", where the minimum of 1 keeps the slash.
    QString p = AbsoluteForm(path);
    while (p.size() > 1 && !NativeDirectoryExists(p))
        p = p.left(std::max<qsizetype>(p.lastIndexOf(u'/'), 1));
    return p.isEmpty() ? QStringLiteral("/") : p;
}

// The same on a thread of its own, waited for a bounded time: a stat on a
// stale network mount can hang, and the window must not hang with it.
QString NearestExistingFolder(const QString &path)
{
    // What the waiting thread and the worker both touch. It lives on the heap because the worker
    // may still be stuck in a stat after the wait has been given up.
    struct TShared
    {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        QString Result;
    };
    auto shared = std::make_shared<TShared>();
    // Both captures are copies: the worker must not refer to this function's stack, which may be
    // gone by the time it finishes.
    const bool started = StartDetachedWorker([shared, path] {
        // The slow walk is done before taking the lock. Held during the walk, the lock would keep
        // the waiter from returning at its timeout.
        const QString found = NearestExistingFolderNow(path);
        std::lock_guard<std::mutex> guard(shared->Lock);
        shared->Result = found;
        shared->Finished = true;
        shared->Done.notify_all();
    });
    // With no thread to be had, the walk is done by the caller itself; the time limit applies to
    // the worker alone.
    if (!started)
        return NearestExistingFolderNow(path);
    std::unique_lock<std::mutex> lock(shared->Lock);
    // The predicate covers a worker that finished before the wait began as well as a spurious
    // wake-up. The value answered is the state of Finished, not the reason for waking.
    if (!shared->Done.wait_for(lock, std::chrono::milliseconds(kExistenceCheckTimeoutMs),
                               [&] { return shared->Finished; })) {
        qWarning().noquote() << "the destination could not be checked in time:" << path;
        // The late answer, if it comes, lands in the shared block and is dropped with the worker's
        // reference to it.
        return QStringLiteral("/");
    }
    return shared->Result;
}

bool HasDroppableItems(const QMimeData *data)
{
    // Looks at the offered formats without reading them, which is cheap enough for each move of a
    // drag. The content is read on the drop.
    return data && (data->hasFormat(QLatin1String(kTLPIDLListMimeType)) || data->hasUrls());
}

} // namespace

// ---- The item list's model -----------------------------------------------------

// Shows the dialog's records; nothing is stored per row but the overlay
// looked up once.
class TFileOpItemModel : public QAbstractTableModel
{
public:
    explicit TFileOpItemModel(TformFileOp *form) : QAbstractTableModel(form), FForm(form) {}

    // Rows appear when the dialog sets the node count, not item by item.
    int rowCount(const QModelIndex &parent) const override
    {
        // The smaller of both counts keeps the view inside the list between a removal from ListFO
        // and the SetNodeCount that follows it. A valid parent gets 0 because the table has no
        // child rows.
        return parent.isValid() ? 0 : std::min(FNodeCount, int(FForm->FOCount()));
    }
    int columnCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : 2; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? TLText("frmFileOpColName") : TLText("frmFileOpColPath");
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The record is fetched anew on each call and not kept, since sorting or removing moves
        // the records. GetFO answers null for a row outside the list.
        PFileOperated item = FForm->GetFO(index.row());
        if (!item)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return index.column() == 0 ? item->FODisplayName : item->FOFilePath;
        case Qt::DecorationRole:
            return index.column() == 0 ? QVariant(IconOf(*item)) : QVariant();
        case Qt::ForegroundRole:
            // Red covers both troubles, and the font tells them apart: an item the operation
            // cannot take is also struck out, while one that is merely not found on disk is red
            // without the stroke.
            if (!item->FOAllowed || item->FOVirtual)
                return QColor(Qt::red);
            return ThemeColorToQColor(FForm->TextColor);
        case Qt::FontRole:
            if (!item->FOAllowed) {
                QFont f = FForm->VT->font();
                f.setStrikeOut(true);
                return f;
            }
            return {};
        default:
            return {};
        }
    }

    void SetNodeCount(int count)
    {
        // A full reset makes the view drop its indexes and selection, which is needed because rows
        // may have been sorted or removed. Callers that care about the remove button must refresh
        // it afterwards, as UpdateItemView does.
        beginResetModel();
        FNodeCount = count;
        // The overlays are keyed by list address, and a freed list's address may be reused by
        // another item. The icons are keyed by picture and stay valid across resets.
        FOverlays.clear();
        endResetModel();
    }

private:
    QIcon IconOf(TFileOperated &item) const
    {
        // -1 means not looked up yet. The index is kept in the record, so a row painted many times
        // asks the shell once it has an answer. Items without a full list stay without an icon.
        if (item.FOImageIndex == -1 && item.FullPIDL)
            item.FOImageIndex = GetShellIconIndex(item.ParentShellFolder, item.SimplePIDL, item.FullPIDL);
        if (item.FOImageIndex < 0)
            return {};
        auto overlay = FOverlays.constFind(item.FullPIDL);
        // A miss is filled on the spot and the iterator moved to the new entry, so the code below
        // reads *overlay in both cases.
        if (overlay == FOverlays.constEnd()) {
            const bool share =
                item.ParentShellFolder && item.SimplePIDL && IsShare(item.ParentShellFolder, item.SimplePIDL);
            overlay =
                FOverlays.insert(item.FullPIDL, GetShellImageOverlay(item.FullPIDL, share && ts::ForceSharedOverlay));
        }
        // Many items share few pictures: one icon per picture and emblem.
        const qint64 key = (qint64(item.FOImageIndex) << 8) | quint8(*overlay + 1);
        // The key holds the picture above the low byte and the overlay plus one in it. Picture 5
        // without an overlay (-1) gives 5 * 256 + 0 = 1280, with overlay 2 it gives 1283, so the
        // two do not share an icon.
        if (auto known = FIcons.constFind(key); known != FIcons.constEnd())
            return *known;
        const int size = PxlDPI(16);
        QImage image =
            ImgLstExtractIcoWithAlpha(item.FOImageIndex, size, size, TImgListStyle(FForm->LVSmImageListHandle()));
        if (!image.isNull() && *overlay >= 0) {
            // The emblem is half the icon's size but no smaller than 8 pixels: a 16 pixel icon
            // gets one of 8.
            const QImage emblem = RenderOverlay(*overlay, std::max(8, size / 2));
            if (!emblem.isNull()) {
                // A painter cannot draw on an indexed image, and the alpha channel is needed to
                // blend the emblem's edges.
                image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                QPainter p(&image);
                // Places the emblem in the lower left corner, whatever height it came out with.
                p.drawImage(QPoint(0, image.height() - emblem.height()), emblem);
            }
        }
        const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
        // An empty icon is kept as well, so a picture that could not be extracted is not tried
        // again at each repaint.
        FIcons.insert(key, icon);
        return icon;
    }

    TformFileOp *FForm;
    // How many rows the view has been told of; it may lag behind ListFO until the next
    // SetNodeCount.
    int FNodeCount = 0;
    // Filled while painting, hence mutable: data() is const. The keys are borrowed addresses,
    // neither owned nor followed.
    mutable QHash<PCItemIDList, int> FOverlays;
    mutable QHash<qint64, QIcon> FIcons;
};

namespace {

// The item list, which also takes items dropped from the panes or from
// other programs (copies only, while the dialog allows it).
class TFileOpItemView : public QTreeView
{
public:
    explicit TFileOpItemView(TformFileOp *form) : QTreeView(form), FForm(form) {}

protected:
    // An enter event is a kind of move event, so both get their answer from the same function.
    // Without acceptance here Qt would deliver neither the moves nor the drop.
    void dragEnterEvent(QDragEnterEvent *event) override { Answer(event); }
    void dragMoveEvent(QDragMoveEvent *event) override { Answer(event); }
    void dropEvent(QDropEvent *event) override
    {
        // Asked again at the drop, because the dialog's readiness may have changed since the last
        // move event.
        if (!Takes(event)) {
            event->ignore();
            return;
        }
        // Ownership of the lists goes to DropItems when the data could be read. Otherwise they are
        // freed here, whatever part of them had been filled.
        TIDListArray lists;
        if (ReadFilesMimeData(*event->mimeData(), lists))
            FForm->DropItems(std::move(lists));
        else
            ILFreeArray(lists);
        // Reports a copy even if the source proposed a move; a source told "move" might delete its
        // own items.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }

private:
    bool Takes(const QDropEvent *event) const
    {
        // The source must permit copying. The check is on the possible actions, not the proposed
        // one, which depends on the keys held.
        return FForm->AcceptsDrops() && (event->possibleActions() & Qt::CopyAction) &&
               HasDroppableItems(event->mimeData());
    }
    void Answer(QDragMoveEvent *event)
    {
        if (Takes(event)) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

    TformFileOp *FForm;
};

} // namespace

// ---- Radio groups ---------------------------------------------------------------

TFileOpRadioGroup::TFileOpRadioGroup(const QString &name, const QString &caption, const QStringList &items, int columns,
                                     QWidget *parent)
    : QGroupBox(caption, parent)
{
    setObjectName(name);
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);
    auto *grid = new QGridLayout(this);
    // The row count is rounded up: 4 items in 2 columns give (4 + 1) / 2 = 2 rows. Item 1 then
    // goes to row 1 of column 0 and item 2 to row 0 of column 1.
    const int rows = (int(items.size()) + columns - 1) / std::max(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        button->setObjectName(name + QStringLiteral("Item") + QString::number(i));
        // The position serves as the button's id, which lets ItemIndex answer with checkedId
        // alone.
        FGroup->addButton(button, i);
        // Filled column by column, as the classic radio group does.
        grid->addWidget(button, i % rows, i / rows);
        FButtons << button;
    }
    // idClicked comes from a user's click and not from setChecked, so a change made in code does
    // not arrive here. SetItemIndex calls the handler for that case.
    connect(FGroup, &QButtonGroup::idClicked, this, [this](int) {
        if (OnClick)
            OnClick();
    });
}

int TFileOpRadioGroup::ItemIndex() const
{
    // -1 while no button is checked; both readers of the operation group have a default branch for
    // it.
    return FGroup->checkedId();
}

void TFileOpRadioGroup::SetItemIndex(int index)
{
    // An index out of range leaves the choice as it is, but the handler still runs. Setting the
    // index already chosen runs it as well, which FormShow relies on to bring the dialog's state
    // in line.
    if (index >= 0 && index < FButtons.size())
        FButtons[index]->setChecked(true);
    if (OnClick)
        OnClick();
}

QRadioButton *TFileOpRadioGroup::Button(int index) const
{
    return index >= 0 && index < FButtons.size() ? FButtons[index] : nullptr;
}

// ---- The dialog -----------------------------------------------------------------

void TformFileOp::SetShowInterceptorForTests(TShowInterceptor interceptor)
{
    // An empty function brings back the normal showing, as the show methods test it before the
    // call.
    ShowInterceptor() = std::move(interceptor);
}

void TformFileOp::SetWorkerStartInterceptorForTests(TWorkerStartInterceptor interceptor)
{
    WorkerStartInterceptor() = std::move(interceptor);
}

// Builds the widgets, then connects the handlers, then loads the settings. The radio handlers are
// set after the initial choices, so nothing runs against a half-built dialog. The operation asked
// for is put into the radio groups later, on the first show, once the caller has filled in the
// fields.
TformFileOp::TformFileOp(QWidget *owner, const QString &, const QString &)
    : QDialog(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                         Qt::WindowCloseButtonHint)
{
    InitGlobalVariables();
    ts::InitGlobalVariables();
    setObjectName(QStringLiteral("formFileOp"));
    setWindowTitle(TLText("frmFileOpCaption"));
    setSizeGripEnabled(true);

    rgOperation = new TFileOpRadioGroup(QStringLiteral("rgOperation"), TLText("frmFileOpRgOperation"),
                                        {TLText("frmFileOpOpCopy"), TLText("frmFileOpOpMove"),
                                         TLText("frmFileOpOpDeletion"), TLText("frmFileOpOpShortcut")},
                                        2, this);
    rgDelete = new TFileOpRadioGroup(QStringLiteral("rgDelete"), TLText("frmFileOpRgDelete"),
                                     {TLText("frmFileOpDelToBin"), TLText("frmFileOpDelDefinitely")}, 2, this);
    // A default for the case where Deletion is picked later. The group stays disabled until
    // rgOperationClick sees that choice.
    rgDelete->Button(kDelToBin)->setChecked(true);
    rgDelete->setEnabled(false);

    gbFilter = new QGroupBox(TLText("frmFileOpGbFilter"), this);
    gbFilter->setObjectName(QStringLiteral("gbFilter"));
    cbFilter = new QComboBox(gbFilter);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    cbFilter->setEditable(true);
    // btOKClick passes this text to the worker as its filter even though the group is hidden
    // below.
    cbFilter->setEditText(QStringLiteral("*.*"));
    cbFilter->setToolTip(TLText("TLCommMaskHint"));
    (new QHBoxLayout(gbFilter))->addWidget(cbFilter);
    gbFilter->hide();

    gbDest = new QGroupBox(TLText("frmFileOpGbDest"), this);
    gbDest->setObjectName(QStringLiteral("gbDest"));
    BEdDestination = new QLineEdit(gbDest);
    BEdDestination->setObjectName(QStringLiteral("BEdDestination"));
    BEdDestinationButton = new QToolButton(gbDest);
    BEdDestinationButton->setObjectName(QStringLiteral("BEdDestinationButton"));
    BEdDestinationButton->setArrowType(Qt::DownArrow);
    BEdDestinationButton->setToolTip(TLText("frmFileOpDestButtonHint"));
    BEdDestinationSubEditButton0 = new QToolButton(gbDest);
    BEdDestinationSubEditButton0->setObjectName(QStringLiteral("BEdDestinationSubEditButton0"));
    BEdDestinationSubEditButton0->setText(QStringLiteral("..."));
    auto *destRow = new QHBoxLayout(gbDest);
    destRow->addWidget(BEdDestination, 1);
    destRow->addWidget(BEdDestinationButton);
    destRow->addWidget(BEdDestinationSubEditButton0);

    pnlWarning = new QWidget(this);
    pnlWarning->setObjectName(QStringLiteral("pnlWarning"));
    pnlWarning->setAutoFillBackground(true);
    auto *warningIcon = new QLabel(pnlWarning);
    warningIcon->setObjectName(QStringLiteral("imgWarning"));
    const int iconSize = PxlDPI(32);
    warningIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    lblWarning = new QLabel(TLText("frmFileOpWarning"), pnlWarning);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    auto *warningRow = new QHBoxLayout(pnlWarning);
    warningRow->addWidget(warningIcon);
    warningRow->addWidget(lblWarning, 1);
    pnlWarning->hide();
    lblWarning->hide();

    RollPanel1 = new TRollPanel(this, QStringLiteral("RollPanel1"));
    RollPanel1->SetHeaderCaption(TLText("frmFileOpDetails"));
    RollPanel1->SetHeaderColor(clCream);
    RollPanel1->SetExpandedHeigth(PxlDPI(kDetailsExpandedHeight));
    // The window follows the panel itself, once the roll is over: inside a
    // layout, growing the window before the panel would be held back by the
    // panel's old height.
    RollPanel1->SetApplyHeightVariationToParent(false);
    gbDetails = new QGroupBox(TLText("frmFileOpGbDetails"), RollPanel1);
    gbDetails->setObjectName(QStringLiteral("gbDetails"));
    lblNotaBene = new QLabel(TLText("frmFileOpNotaBene"), gbDetails);
    lblNotaBene->setObjectName(QStringLiteral("lblNotaBene"));
    spbtnRemoveSelected = new QToolButton(gbDetails);
    spbtnRemoveSelected->setObjectName(QStringLiteral("spbtnRemoveSelected"));
    spbtnRemoveSelected->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    spbtnRemoveSelected->setToolTip(TLText("frmFileOpRemoveSelected"));
    spbtnRemoveSelected->setAutoRaise(true);
    spbtnRemoveSelected->setEnabled(false);
    auto *view = new TFileOpItemView(this);
    VT = view;
    // Moves the view into the details group for layout. It keeps the dialog pointer it was built
    // with, so drops still reach the dialog whatever the parent is.
    VT->setParent(gbDetails);
    VT->setObjectName(QStringLiteral("VT"));
    VT->setRootIsDecorated(false);
    VT->setUniformRowHeights(true);
    VT->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VT->setSelectionBehavior(QAbstractItemView::SelectRows);
    VT->setEditTriggers(QAbstractItemView::NoEditTriggers);
    VT->setDragDropMode(QAbstractItemView::DropOnly);
    VT->setAcceptDrops(true);
    VT->viewport()->setAcceptDrops(true);
    FModel = new TFileOpItemModel(this);
    VT->setModel(FModel);
    VT->header()->setStretchLastSection(true);
    VT->setColumnWidth(0, PxlDPI(150));
    VT->setColumnWidth(1, PxlDPI(180));
    // Must come after setModel, which creates the selection model; before it there is none to
    // connect to.
    connect(VT->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { SelectionChanged(); });
    auto *notaRow = new QHBoxLayout;
    notaRow->addWidget(lblNotaBene, 1);
    notaRow->addWidget(spbtnRemoveSelected);
    auto *details = new QVBoxLayout(gbDetails);
    details->addLayout(notaRow);
    details->addWidget(VT, 1);
    (new QVBoxLayout(RollPanel1))->addWidget(gbDetails);

    pnlBtns = new QWidget(this);
    pnlBtns->setObjectName(QStringLiteral("pnlBtns"));
    btnHelp = new QPushButton(TLText("frmFileOpBtnHelp"), pnlBtns);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnHelp->hide();
    btOK = new QPushButton(TLText("frmFileOpBtnOK"), pnlBtns);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setToolTip(TLText("frmFileOpBtnOKHint"));
    btOK->setDefault(true);
    btCancel = new QPushButton(TLText("frmFileOpBtnCancel"), pnlBtns);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setToolTip(TLText("frmFileOpBtnCancelHint"));
    auto *buttons = new QHBoxLayout(pnlBtns);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(btnHelp);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rgOperation);
    layout->addWidget(rgDelete);
    layout->addWidget(gbFilter);
    layout->addWidget(gbDest);
    layout->addWidget(pnlWarning);
    layout->addWidget(RollPanel1, 1);
    // Takes the height the details panel cannot while it is rolled up.
    layout->addStretch(0);
    layout->addWidget(pnlBtns);

    FormEditPathList = new TMyFormSpComboList(this);
    FormEditPathList->OnSelectItem = [this](QObject *) { FormEditPathListOnSelect(); };

    rgOperation->OnClick = [this] { rgOperationClick(); };
    // Both groups share one handler because the operation follows from the two together: Deletion
    // means recycling or killing depending on this one.
    rgDelete->OnClick = [this] { rgOperationClick(); };
    connect(btOK, &QPushButton::clicked, this, [this] { btOKClick(); });
    // reject ends in done(), so cancelling also saves the settings and frees the items.
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(spbtnRemoveSelected, &QToolButton::clicked, this, [this] { spbtnRemoveSelectedClick(); });
    connect(BEdDestinationButton, &QToolButton::clicked, this, [this] { BEdDestinationButtonClick(); });
    connect(BEdDestinationSubEditButton0, &QToolButton::clicked, this, [this] { BEdDestinationSubEditButton0Click(); });
    RollPanel1->OnHeaderClick = [this](QObject *) {
        // ShowDetails is the value SaveToIni writes, so the user's click must be recorded here.
        ShowDetails = RollPanel1->RollState() == rsExpanded;
        // Rolled up, the panel noted the height it had; rolled out, it came
        // from its header.
        FitHeightToDetails(ShowDetails ? RollPanel1->HeaderHeight() : RollPanel1->ExpandedHeigth());
        UpdateItemView();
    };
    connect(&SkinManager(), &TSkinManager::SkinChanged, this, [this] { ApplySkin(); });

    // Set before LoadFromIni, which does nothing while the path is empty. The owner may change
    // both fields before showing; FormShow loads again.
    IniFilePath = ts::TLIniFilePath;
    IniSection = QStringLiteral("FileOp");
    LoadFromIni();
    ApplyFonts();
    // Comes after ApplyFonts because the bold face is derived from the font the label has at that
    // moment.
    PaintWarning();

    FDesignWidth = PxlDPI(kDesignWidth);
    FDesignHeight = PxlDPI(kDesignHeight);
    resize(FDesignWidth, FDesignHeight);
    // The panel measures its own height when it rolls up.
    layout->activate();
    RollDetails(IniDetailsVisible);
}

TformFileOp::~TformFileOp()
{
    // FormClose raises the same event, so the flag keeps a dialog that was closed and then deleted
    // from announcing it twice.
    if (!FDestroyedRaised) {
        FDestroyedRaised = true;
        if (OnFrmFileOpDestroyed)
            OnFrmFileOpDestroyed(this);
    }
    RemoveEditboxFromAutoComplete(BEdDestination);
    // The model is a child and still exists here, since Qt deletes the children after this body.
    // ClearFOList can therefore reset it.
    ClearFOList();
    // After a regular close FormClose has left this null, so the target is not freed a second
    // time.
    ILFree(PIDLTarget);
    PIDLTarget = nullptr;
}

// ---- Items ------------------------------------------------------------------------

int32_t TformFileOp::AddFOToList()
{
    // An index is returned rather than a pointer, because appending may move the records. Pointers
    // taken from GetFO earlier must not be used after this.
    ListFO.append(TFileOperated());
    return int32_t(ListFO.size() - 1);
}

void TformFileOp::ListFOParams(int32_t index, const TShellFolderPtr &parentFolder, PCItemIDList simplePIDL,
                               PItemIDList fullPIDL, int32_t imageIndex, bool sort)
{
    if (index < 0 || index >= ListFO.size()) {
        ILFree(fullPIDL); // ours all the same
        return;
    }
    TFileOperated &item = ListFO[index];
    // Passing the list the record already holds is allowed: it is kept, not freed and then stored
    // again.
    if (item.FullPIDL != fullPIDL)
        ILFree(item.FullPIDL);
    item.FullPIDL = fullPIDL;
    // Never a list of the caller's: the record must not outlive what it points to.
    item.SimplePIDL = PointsInto(simplePIDL, fullPIDL) ? simplePIDL : ILFindLastID(fullPIDL);
    item.ParentShellFolder = parentFolder;
    item.FOImageIndex = imageIndex;
    item.FOFilePath.clear();
    // Without a parent folder both names are worked out from the absolute list.
    item.FODisplayName = parentFolder && item.SimplePIDL ? GetDisplayName(parentFolder, item.SimplePIDL, SHGDN_NORMAL)
                                                         : GetDisplayNameFromAbsoluteID(fullPIDL);
    item.FOFilePath = parentFolder ? ItemPathName(parentFolder, item.SimplePIDL) : GetPathNameFromAbsoluteID(fullPIDL);
    if (!sort)
        return;
    // After sorting, the index passed in may denote another record. Callers adding several items
    // pass sort = false and sort once at the end, as DropItems does. Equal names keep their order.
    std::stable_sort(ListFO.begin(), ListFO.end(), [](const TFileOperated &a, const TFileOperated &b) {
        return a.FODisplayName.compare(b.FODisplayName, Qt::CaseInsensitive) < 0;
    });
    UpdateItemView();
}

PFileOperated TformFileOp::GetFO(int32_t index)
{
    // The pointer is good until the list is next changed or sorted. Null for an index outside it.
    return index >= 0 && index < ListFO.size() ? &ListFO[index] : nullptr;
}

void TformFileOp::FreeItem(TFileOperated &item)
{
    // SimplePIDL points into FullPIDL: only FullPIDL is ours to free.
    ILFree(item.FullPIDL);
    // The record may stay in the list for a moment after this, so its pointers are cleared rather
    // than left on freed memory.
    item.FullPIDL = nullptr;
    item.SimplePIDL = nullptr;
    item.ParentShellFolder.reset();
}

void TformFileOp::RemoveFO(int32_t index)
{
    if (index < 0 || index >= ListFO.size())
        return;
    // Freed before removal: afterwards the record that holds the pointer is gone from the list.
    FreeItem(ListFO[index]);
    ListFO.removeAt(index);
    UpdateItemView();
}

void TformFileOp::ClearFOList()
{
    for (TFileOperated &item : ListFO)
        FreeItem(item);
    // The records go first and the model is told afterwards. In between, rowCount already answers
    // 0 because it takes the smaller count.
    ListFO.clear();
    if (FModel)
        FModel->SetNodeCount(0);
}

void TformFileOp::UpdateItemView()
{
    FModel->SetNodeCount(FOCount());
    // A model reset clears the selection without the selectionChanged signal, so the remove button
    // has to be refreshed by hand.
    SelectionChanged();
}

void TformFileOp::SelectionChanged()
{
    spbtnRemoveSelected->setEnabled(VT->selectionModel() && VT->selectionModel()->hasSelection());
}

void TformFileOp::spbtnRemoveSelectedClick()
{
    // The row numbers are copied out first, as the model's indexes do not survive the changes
    // below.
    QList<int> rows;
    for (const QModelIndex &index : VT->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    // Goes from the highest row down so the remaining numbers stay right. With rows 2 and 5
    // selected, removing 2 first would move the other to 4. The view is updated once at the end.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        FreeItem(ListFO[*it]);
        ListFO.removeAt(*it);
    }
    UpdateItemView();
}

// Takes ownership of the lists: each non-null one is freed as a duplicate or handed to a new
// record. Answers how many records were added.
int TformFileOp::DropItems(TIDListArray dropped)
{
    int added = 0;
    for (PItemIDList list : dropped) {
        if (!list)
            continue;
        // Accepted lists are already in ListFO when the next one is tested, so an item occurring
        // twice in one drop is also caught.
        const bool listed = std::any_of(ListFO.cbegin(), ListFO.cend(), [list](const TFileOperated &item) {
            return item.FullPIDL && ILIsEqual(item.FullPIDL, list);
        });
        if (listed) {
            ILFree(list);
            continue;
        }
        TShellFolderPtr parent;
        PCItemIDList last = nullptr;
        // An item whose parent cannot be bound is filed under the desktop, so its names can still
        // be asked for.
        if (FAILED(SHBindToParent(list, TLDesktopFolder, &parent, &last)) || !parent)
            parent = TLDesktopFolder;
        ListFOParams(AddFOToList(), parent, ILFindLastID(list), list, -1, false);
        ++added;
    }
    std::stable_sort(ListFO.begin(), ListFO.end(), [](const TFileOperated &a, const TFileOperated &b) {
        return a.FODisplayName.compare(b.FODisplayName, Qt::CaseInsensitive) < 0;
    });
    // New records need FOAllowed and FOVirtual set before they are shown or OK is pressed, and a
    // virtual one among them changes whether further drops are taken.
    CheckPossibilities(OperationType);
    UpdateItemView();
    return added;
}

// Rates the records against an operation and refreshes the warning. It has to run after each
// change of the operation or of the list, since the painting, the drops and btOKClick rely on the
// flags it leaves.
void TformFileOp::CheckPossibilities(TOperationBetweenFrames operation)
{
    // The enabled test matters: the second group keeps its choice while disabled, and "definitely"
    // must not warn during a copy.
    const bool warn = rgDelete->isEnabled() && rgDelete->ItemIndex() == kDelDefinitely;
    pnlWarning->setVisible(warn);
    lblWarning->setVisible(warn);
    bool anyVirtual = false;
    for (TFileOperated &item : ListFO) {
        // A dangling link is still an item that can be handled.
        item.FOVirtual = !item.FOFilePath.isEmpty() && operation != opLink && !NativePathExists(item.FOFilePath);
        // An item is virtual when it has a name that is no existing path. For shortcuts the test
        // is off, so nothing is virtual there.
        anyVirtual = anyVirtual || item.FOVirtual;
        const TShellFolderPtr &parent = item.ParentShellFolder;
        const PCItemIDList simple = item.SimplePIDL;
        // Without a parent folder and a relative list the shell cannot be asked what the item
        // permits, so it is refused.
        if (!parent || !simple) {
            item.FOAllowed = false;
            continue;
        }
        switch (operation) {
        case opMoveRename:
            item.FOAllowed = IsMovable(parent, simple);
            break;
        case opRecycle:
        case opKill:
            item.FOAllowed = IsDeletable(parent, simple);
            break;
        case opLink:
            item.FOAllowed = IsLinkable(parent, simple);
            break;
        default:
            item.FOAllowed = IsCopiable(parent, simple);
            break;
        }
    }
    // One virtual item in the list is enough to clear the flag.
    FDropAccepted = !anyVirtual;
}

// ---- Choice of the operation -----------------------------------------------------

void TformFileOp::rgOperationClick()
{
    const bool deletion = rgOperation->ItemIndex() == kOpDeletion;
    // Must precede CheckPossibilities, which reads the enabled state to decide on the warning.
    rgDelete->setEnabled(deletion);
    gbDest->setEnabled(!deletion);
    switch (rgOperation->ItemIndex()) {
    case kOpCopy:
        OperationType = opCopy;
        break;
    case kOpMove:
        OperationType = opMoveRename;
        break;
    case kOpDeletion:
        OperationType = rgDelete->ItemIndex() == kDelDefinitely ? opKill : opRecycle;
        break;
    case kOpShortcut:
        OperationType = opLink;
        break;
    default:
        break;
    }
    // Runs even if no button is checked, in which case OperationType stays as it was.
    CheckPossibilities(OperationType);
    // A repaint is enough for the new colours. A model reset would lose the user's selection.
    VT->viewport()->update();
}

TOperationKind TformFileOp::KindFromChoice() const
{
    // Reads the buttons rather than OperationType. With none checked the answer is a copy.
    switch (rgOperation->ItemIndex()) {
    case kOpMove:
        return okMove;
    case kOpDeletion:
        return rgDelete->ItemIndex() == kDelDefinitely ? okKill : okRecycle;
    case kOpShortcut:
        return okCreateShortcut;
    default:
        return okCopy;
    }
}

// ---- Showing --------------------------------------------------------------------

QFont TformFileOp::DialogFont() const
{
    QFont f = QApplication::font();
    QString family = ts::GUIFont;
    int32_t size = ts::GUIFontSize;
    bool useSystem = ts::GUIFontUseSystem;
    if (ts::IniPath.isEmpty() && !IniFilePath.isEmpty()) {
        // The settings were never loaded in this process: the interface
        // font comes straight from the main ini.
        try {
            const TMemIniFile ini(IniFilePath);
            const QString general = QStringLiteral("General");
            useSystem = ini.ReadBool(general, QStringLiteral("GUIFontUseSystem"), true);
            family = ini.ReadString(general, QStringLiteral("GUIFont"), f.family());
            // The defaults are those of the application font, so a missing key changes nothing.
            size = ini.ReadInteger(general, QStringLiteral("GUIFontSize"), f.pointSize());
        } catch (const Exception &e) {
            // An unreadable file is logged and the values gathered so far are used; the dialog
            // still opens.
            qWarning().noquote() << e.Message();
        }
    }
    if (useSystem)
        return f;
    if (!family.isEmpty())
        f.setFamily(family);
    // Qt rejects a point size of zero or less, so such a setting leaves the size as it was.
    if (size > 0)
        f.setPointSize(size);
    return f;
}

void TformFileOp::ApplyFonts()
{
    const QFont f = DialogFont();
    setFont(f);
    gbDetails->setFont(f);
    VT->setFont(f);
}

void TformFileOp::ApplySkin()
{
    // These fields are more than locals: the model reads TextColor whenever it paints a row.
    TextColor = GetThemeColor(ccNormalText);
    BackColor = GetThemeColor(ccNormalBackground);
    SelBackColor = GetThemeColor(ccSelectedBackground);
    SelTextColor = GetThemeColor(ccSelectedText);
    FocusBackColor = GetThemeColor(ccFocusedBackground);
    FocusTextColor = GetThemeColor(ccFocusedText);
    SkinChildComponents(this);
    // The skin hands labels its own text colour; the warning keeps red on cream.
    PaintWarning();
    // The list's own palette is set after the general skin pass, which could otherwise overwrite
    // it.
    QPalette p = VT->palette();
    auto set = [&p](QPalette::ColorRole role, TColor c) {
        const QColor q = ThemeColorToQColor(c);
        // A theme colour that does not convert leaves the role with the colour it already had.
        if (q.isValid())
            p.setColor(role, q);
    };
    set(QPalette::Base, BackColor);
    set(QPalette::Text, TextColor);
    set(QPalette::Highlight, SelBackColor);
    set(QPalette::HighlightedText, SelTextColor);
    VT->setPalette(p);
    VT->header()->viewport()->update();
    VT->viewport()->update();
}

void TformFileOp::PaintWarning()
{
    QPalette cream = pnlWarning->palette();
    cream.setColor(QPalette::Window, ThemeColorToQColor(clCream));
    pnlWarning->setPalette(cream);
    QFont bold = lblWarning->font();
    bold.setBold(true);
    lblWarning->setFont(bold);
    QPalette red = lblWarning->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblWarning->setPalette(red);
}

void TformFileOp::RollDetails(bool expanded)
{
    const TRollpanelState state = expanded ? rsExpanded : rsCollapsed;
    // With the state unchanged there is no height to pass on to the window, but the panel's limits
    // still have to be loosened.
    if (RollPanel1->RollState() == state) {
        LetDetailsGrow();
        return;
    }
    // Read before the roll, because SetRollState changes the height the window's growth is
    // measured from.
    const int32_t before = RollPanel1->height();
    RollPanel1->SetRollState(state);
    FitHeightToDetails(before);
}

// Gives the window the height the panel gained or lost. With a header of 26 and an expanded height
// of 236, a window of 540 grows to 540 + 236 - 26 = 750 when the panel opens.
void TformFileOp::FitHeightToDetails(int32_t panelHeightBefore)
{
    // The window's minimum follows the panel's new height first (which may
    // already stretch the window: the height to start from is taken before).
    const int32_t windowBefore = height();
    layout()->activate();
    const int32_t after =
        RollPanel1->RollState() == rsExpanded ? RollPanel1->ExpandedHeigth() : RollPanel1->HeaderHeight();
    // Uses the panel's nominal heights rather than its current one, which the layout may have
    // altered just above.
    resize(width(), std::max(windowBefore + after - panelHeightBefore, minimumHeight()));
    LetDetailsGrow();
}

void TformFileOp::LetDetailsGrow()
{
    // The panel rolls by fixed heights; expanded, it takes what the window
    // gains when the user makes it taller, rolled up it keeps its header only.
    if (RollPanel1->RollState() != rsExpanded)
        return;
    // The lower bound is 120 at 96 dpi, or the expanded height if that is less, so the user can
    // also shrink the window below the 236 the panel opens with.
    RollPanel1->setMinimumHeight(std::min(RollPanel1->ExpandedHeigth(), PxlDPI(120)));
    RollPanel1->setMaximumHeight(QWIDGETSIZE_MAX);
}

// Scales relative to the last scale applied, not from the design height: 236 going from 100 to 150
// becomes 354, and going back from 150 to 100 gives 236 again.
void TformFileOp::ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent)
{
    if (oldScalePercent == newScalePercent || oldScalePercent <= 0 || newScalePercent <= 0)
        return;
    // Everything else is laid out from the font; the details panel's height
    // is the one fixed measure.
    RollPanel1->SetExpandedHeigth(MulDiv(RollPanel1->ExpandedHeigth(), newScalePercent, oldScalePercent));
    if (RollPanel1->RollState() == rsExpanded)
        SetWidgetHeight(RollPanel1, RollPanel1->ExpandedHeigth());
    LetDetailsGrow();
    // Remembered as the starting point for the next change; without it the same factor would be
    // applied twice.
    FTextScale = newScalePercent;
}

void TformFileOp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window.
    // They must not reload the settings.
    if (!event->spontaneous())
        FormShow();
}

void TformFileOp::FireCreatedOnce()
{
    if (FCreatedRaised)
        return;
    // Set before the call, so a hook that causes another show does not raise the event again.
    FCreatedRaised = true;
    if (OnFrmFileOpCreated)
        OnFrmFileOpCreated(this);
}

// Settings, fonts and skin are refreshed at each show. The operation, target text and size are set
// up on the first one, since Refuse hides the dialog and shows it again with the user's input in
// place.
void TformFileOp::FormShow()
{
    LoadFromIni();
    ApplyFonts();
    ApplySkin();
    VT->setAcceptDrops(true);
    if (FFirstShowDone) {
        // Shown again after a refused OK: what the user typed or chose stays.
        CheckPossibilities(OperationType);
        UpdateItemView();
        return;
    }
    FFirstShowDone = true;
    FireCreatedOnce();

    ShowDetails = IniDetailsVisible;
    RollDetails(ShowDetails);
    // Width and height are independent: one that was not stored keeps its current value.
    if (IniFormHeight > 0 || IniFormWidth > 0)
        resize(IniFormWidth > 0 ? IniFormWidth : width(), IniFormHeight > 0 ? IniFormHeight : height());
    btOK->setFocus();

    // Copied because SetItemIndex runs rgOperationClick, which overwrites OperationType. For
    // opKill, choosing Deletion first yields opRecycle, and the second group then makes it opKill.
    const TOperationBetweenFrames asked = OperationType;
    switch (asked) {
    case opMoveRename:
        rgOperation->SetItemIndex(kOpMove);
        break;
    case opRecycle:
        rgOperation->SetItemIndex(kOpDeletion);
        rgDelete->SetItemIndex(kDelToBin);
        break;
    case opKill:
        rgOperation->SetItemIndex(kOpDeletion);
        rgDelete->SetItemIndex(kDelDefinitely);
        // A permanent deletion starts with the focus on Cancel, so a key pressed too early does
        // not launch it.
        btCancel->setFocus();
        break;
    case opLink:
        rgOperation->SetItemIndex(kOpShortcut);
        break;
    default:
        rgOperation->SetItemIndex(kOpCopy);
        break;
    }

    if (PIDLTarget) {
        BEdDestination->setText(ParsingNameOf(PIDLTarget));
        SetEditBoxForAutoComplete(BEdDestination, true, CurrentDirectory);
        if (asked != opKill && asked != opRecycle)
            BEdDestination->setFocus();
        // A target that is the recycle bin turns the request into a deletion to the bin, whichever
        // operation was asked for.
        if (TLRecyclePIDL && ILIsEqual(PIDLTarget, TLRecyclePIDL)) {
            rgOperation->SetItemIndex(kOpDeletion);
            rgDelete->SetItemIndex(kDelToBin);
        }
    }

    for (TFileOperated &item : ListFO) {
        if (item.ParentShellFolder && item.SimplePIDL)
            item.FODisplayName = GetDisplayName(item.ParentShellFolder, item.SimplePIDL, SHGDN_NORMAL);
    }
    UpdateItemView();
    CheckPossibilities(OperationType);

    const int32_t systemScale = TTextScaleMonitor::Instance().CurrentScale();
    // The system's text scale takes precedence. At 100 the interface font stands in for it, with 9
    // points as the base: a font of 12 gives 12 * 100 / 9 = 133 percent.
    if (systemScale == 100) {
        if (ts::GUIFontSize != 9 && ts::GUIFontSize > 0)
            ApplyTextScale(FTextScale, ts::GUIFontSize * 100 / 9);
    } else {
        ApplyTextScale(FTextScale, systemScale);
    }
}

int TformFileOp::ShowModal()
{
    if (const TShowInterceptor interceptor = ShowInterceptor()) {
        // The test hook replaces the showing, so FormShow does not run and the created event has
        // to be raised here.
        FireCreatedOnce();
        return interceptor(*this, true);
    }
    // Our own loop instead of exec(): the dialog hides while it shows an
    // error or waits for the operation, and hiding would end exec().
    setWindowModality(Qt::ApplicationModal);
    // Resets the result, which is what the caller gets if the dialog ends without one being set.
    setResult(Rejected);
    // The dialog may be deleted while the loop runs, so the members are read afterwards through
    // this pointer's test.
    QPointer<TformFileOp> self(this);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    // A hook may close the dialog during show(). The quit would then come before the loop runs and
    // be lost, and exec would wait for an end already past.
    if (self && !FClosed)
        loop.exec(QEventLoop::DialogExec);
    return self ? result() : int(Rejected);
}

void TformFileOp::ShowNonModal(QWidget *popupParent)
{
    // From here on the dialog deletes itself when closed, so the caller must not delete it or rely
    // on its pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // The flags are passed again because setParent without them would turn the window into an
    // embedded child. It also hides the widget, so it has to come before show().
    if (popupParent && popupParent != parentWidget())
        setParent(popupParent, windowFlags());
    setWindowModality(Qt::NonModal);
    setModal(false);
    if (const TShowInterceptor interceptor = ShowInterceptor()) {
        FireCreatedOnce();
        interceptor(*this, false);
        return;
    }
    show();
    raise();
    activateWindow();
}

// ---- Destination ----------------------------------------------------------------

QStringList TformFileOp::RecentDestinations() const
{
    return FormEditPathList->Items();
}

void TformFileOp::BEdDestinationButtonClick()
{
    FormEditPathList->DropDownBelow(BEdDestination);
}

void TformFileOp::FormEditPathListOnSelect()
{
    const QString chosen = FormEditPathList->HideAndTakeChoice();
    // An empty choice means nothing was picked; what the user typed stays.
    if (!chosen.isEmpty())
        BEdDestination->setText(chosen);
}

void TformFileOp::BEdDestinationSubEditButton0Click()
{
    // Serves as the starting folder and receives the answer. The field is written when the choice
    // was confirmed.
    QString directory = BEdDestination->text();
    if (WideSelectDirectory2(TLText("TLDialogOpenSelectDir"), directory, false))
        BEdDestination->setText(directory);
}

// ---- OK ---------------------------------------------------------------------------

void TformFileOp::Refuse(const QString &text)
{
    QPointer<TformFileOp> self(this);
    // The dialog is brought back if it was visible before. That show goes through FormShow again,
    // which then leaves the input alone.
    const bool wasVisible = isVisible();
    if (wasVisible)
        hide();
    MessageBox(text, MB_OK | MB_ICONERROR);
    // The message box runs its own event loop, in which the dialog may have been deleted.
    if (self && wasVisible)
        show();
}

// Checks the input first and builds the worker after the last refusal, so an early return leaves
// nothing to free. From the launch hook on, the dialog may be gone at several points, and the rest
// works on locals until that is checked.
void TformFileOp::btOKClick()
{
    // Kept beside the normalised form so an error message can show what the user wrote.
    const QString typed = BEdDestination->text().trimmed();
    QString destination = typed;
    if (destination.isEmpty()) {
        Refuse(TLText("TLErrDestPathNotSet"));
        return;
    }
    // Without a source folder "." stays relative, so the check below
    // refuses it instead of taking the root.
    if ((destination == QLatin1String(".") || destination == QLatin1String("..")) && !CurrentDirectory.isEmpty())
        destination = WithTrailingSlash(CurrentDirectory) + destination;
    // Shell names of this form are not paths, so they skip the normalising, the slash and the
    // search for an existing folder; PIDLTarget stays as it was.
    const bool shellPath = destination.startsWith(QLatin1String("::{"));
    if (!shellPath) {
        // "/home//a/../b" becomes "/home/b", and with the slash added below "/home/b/".
        destination = AbsoluteForm(destination);
        // A lone backslash was the root of the current drive elsewhere; here
        // it names nothing sensible. "/" is a destination like any other.
        if (destination == QLatin1String("\\")) {
            Refuse(TLText("TLOpsTrdErrCreateDir").replace(QLatin1String("%s"), typed));
            return;
        }
        destination = WithTrailingSlash(destination);
    }
    const bool relative = !shellPath && !destination.startsWith(u'/');
    if (relative && CurrentDirectory.isEmpty()) {
        Refuse(TLText("TLErrDestRelativeAndSrcAmbiguous"));
        return;
    }
    if (!shellPath) {
        // The folder may not exist yet. PIDLTarget then gets the nearest parent that does, while
        // the worker receives the wanted path as text in DestPath.
        const QString full = relative ? WithTrailingSlash(CurrentDirectory) + destination : destination;
        // The old target is replaced once the new one is in hand; a failed lookup leaves it in
        // place.
        if (PItemIDList rebuilt = GetPIDLFromPath(NearestExistingFolder(full))) {
            ILFree(PIDLTarget);
            PIDLTarget = rebuilt;
        }
    }
    // Relies on the flags of the latest CheckPossibilities, which ran at the last change of
    // operation or list.
    const bool anyAllowed =
        std::any_of(ListFO.cbegin(), ListFO.cend(), [](const TFileOperated &item) { return item.FOAllowed; });
    if (!anyAllowed) {
        Refuse(TLText("TLErrNoFileToHandle"));
        return;
    }

    const TOperationKind kind = KindFromChoice();
    auto *worker = new TtrdFileOperations();
    if (ActionToPerformAtTerminate)
        worker->OnTerminateAction = ActionToPerformAtTerminate;
    worker->OperationKind = kind;
    worker->UseSystemForFileOperationsForVistaUp = ts::UseSystemForFileOperationsForVistaUp;
    const bool targetIsFolder = PIDLTarget && IsFileSystem(PIDLTarget) && IsFolder(PIDLTarget);
    const bool virtualAllowed = std::any_of(ListFO.cbegin(), ListFO.cend(),
                                            [](const TFileOperated &item) { return item.FOVirtual && item.FOAllowed; });
    // A target that is no file-system folder, or a permitted item without a real path, cannot be
    // handled by path. The clipboard route is chosen and the system's file operation switched off,
    // whatever the settings say.
    if (!targetIsFolder || virtualAllowed) {
        worker->UseSystemClipboard = true;
        worker->UseSystemForFileOperationsForVistaUp = false;
    }
    worker->ListFullPIDLs.clear();
    worker->ListPaths.clear();
    if (kind == okCreateShortcut) {
        // One slot per listed item: the positions must match the list.
        for (const TFileOperated &item : std::as_const(ListFO))
            worker->ListPIDLsForShortCut << (item.FOAllowed && item.FullPIDL ? ILClone(item.FullPIDL) : nullptr);
    } else {
        for (const TFileOperated &item : std::as_const(ListFO)) {
            if (!item.FOAllowed)
                continue;
            // Virtual items travel as ID lists, the rest as paths. The lists are cloned because
            // FormClose frees the dialog's own, possibly while the worker still runs.
            if (item.FOVirtual)
                worker->ListFullPIDLs.push_back(ILClone(item.FullPIDL));
            else
                worker->ListPaths << item.FOFilePath;
        }
        worker->ListPaths.sort();
    }
    // A clone for the same reason: the dialog frees its own target on closing.
    worker->DestPathPIDL = PIDLTarget ? ILClone(PIDLTarget) : nullptr;
    worker->DestPath = destination;
    worker->Filter = cbFilter->currentText();
    // A relative destination is passed on as typed after normalising, so the worker needs this
    // folder to interpret it.
    worker->SetCurDir(CurrentDirectory);
    worker->ProgressOnTop = !DoOnBackGround;

    // Taken before the hook, which is free to delete the dialog. worker is a local and stays
    // usable either way.
    QPointer<TformFileOp> self(this);
    if (OnFrmFileOpLaunched)
        OnFrmFileOpLaunched(this);
    if (!self) {
        // The hook took the dialog away; the operation still runs.
        worker->start(QThread::NormalPriority);
        return;
    }

    bool start = true;
    if (const TWorkerStartInterceptor interceptor = WorkerStartInterceptor())
        start = interceptor(*worker);
    if (!start) {
        // Never ran: nothing to follow up or to announce.
        worker->OnTerminateAction = nullptr;
        worker->ShowDesktopAlert = false;
        // Deleted directly because run() never happened, and with it the step that frees a worker
        // at its end.
        delete worker;
    } else if (DoOnBackGround) {
        worker->start(QThread::NormalPriority);
    } else {
        // The worker frees itself when it ends: the wait listens for its end
        // instead of reading a flag of an object that may be gone.
        hide();
        QEventLoop loop;
        // Records an end that arrives before the loop runs; a quit sent to a loop not yet running
        // has no effect.
        bool ended = false;
        auto end = [&ended, &loop] {
            ended = true;
            loop.quit();
        };
        // With the loop as context the handler runs in this thread, and the connection dies with
        // the loop, so the captured references cannot outlive their targets. Both signals may
        // arrive; the second changes nothing.
        connect(worker, &TtrdFileOperations::OperationEnded, &loop, end);
        connect(worker, &QObject::destroyed, &loop, end);
        // Started after the connections are made, so even a very short operation cannot end
        // unnoticed.
        worker->start(QThread::NormalPriority);
        if (!ended)
            loop.exec();
        // The wait handled events, and one of them may have deleted the dialog.
        if (!self)
            return;
    }

    if (kind != okRecycle && kind != okKill) {
        // Must be set before done(), which leads to SaveToIni, where this entry is merged into the
        // stored list.
        FPushedDestination = destination;
        FormEditPathList->SetItems(ts::PushRecentDestination(FormEditPathList->Items(), destination));
    }
    done(Accepted);
}

// ---- Closing and settings ---------------------------------------------------------

void TformFileOp::done(int r)
{
    // OK and Cancel both arrive here. The flag is set before FormClose, so a hook that closes the
    // dialog again does not repeat the clean-up.
    if (!FClosed) {
        FClosed = true;
        FormClose();
    }
    QDialog::done(r);
}

void TformFileOp::FormClose()
{
    FormEditPathList->hide();
    // Saved before the event is raised and the items are freed, while the window's size and state
    // are still intact.
    SaveToIni();
    if (!FDestroyedRaised) {
        FDestroyedRaised = true;
        QPointer<TformFileOp> self(this);
        if (OnFrmFileOpDestroyed)
            OnFrmFileOpDestroyed(this);
        if (!self)
            return;
    }
    // The records are freed at closing, not at destruction, since a modal dialog may live on in
    // its caller. The destructor then finds an empty list.
    ClearFOList();
    ILFree(PIDLTarget);
    PIDLTarget = nullptr;
    VT->setAcceptDrops(false);
}

void TformFileOp::LoadFromIni()
{
    if (IniFilePath.isEmpty())
        return;
    try {
        const TMemIniFile ini(IniFilePath);
        // A missing key gives 0, which FormShow takes as "keep the present size".
        IniFormHeight = FromStored96(ini.ReadInteger(IniSection, QStringLiteral("FormHeight"), 0));
        IniFormWidth = FromStored96(ini.ReadInteger(IniSection, QStringLiteral("FormWidth"), 0));
        IniDetailsVisible = ini.ReadBool(IniSection, QStringLiteral("DetailsVisible"), true);
        FormEditPathList->SetItems(ts::LoadRecentDestinations(ini));
    } catch (const Exception &e) {
        // A file that cannot be read is logged; fields not yet assigned keep their values and the
        // dialog works on.
        qWarning().noquote() << e.Message();
    }
}

void TformFileOp::SaveToIni()
{
    if (IniFilePath.isEmpty())
        return;
    ts::TLockedIniFile safe = ts::SafeCreateIni(IniFilePath, kIniLockTimeoutMs);
    // Without the lock nothing is written: losing a window size is better than writing over
    // another holder's changes.
    if (!safe)
        return;
    try {
        // Stored in 96 dpi units, so a size saved on one screen suits another: 810 on a 144 dpi
        // screen is stored as 540 and read back as 540 on one of 96.
        safe->WriteInteger(IniSection, QStringLiteral("FormHeight"), ToStored96(height()));
        safe->WriteInteger(IniSection, QStringLiteral("FormWidth"), ToStored96(width()));
        safe->WriteBool(IniSection, QStringLiteral("DetailsVisible"), ShowDetails);
        // The list is shared with other dialogs, which may have added to it
        // while this one was open: only this dialog's own entry moves up.
        if (!FPushedDestination.isEmpty())
            ts::SaveRecentDestinations(
                *safe, ts::PushRecentDestination(ts::LoadRecentDestinations(*safe), FPushedDestination));
        // The recent list is read, extended and written under the same lock, so an entry added by
        // another dialog in between is not lost.
        safe->UpdateFile();
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
}
