// The viewer frame's playlist pane and its media branches: the list of
// files the frame walks (the process-wide playlist), the pane that shows,
// loads, saves, extends and trims it, and the player that shows audio and
// video with its fall-through from one playback back-end to the next.
#include "viewer/frmViewer.h"

#include "media/MMProtocols.h"
#include "media/TLPlayListsMngr.h"
#include "media/frmMMPlayerDS.h"
#include "platform/core/TLMessages.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "viewer/frmViewerIni.h"

#include <QAbstractListModel>
#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Message number OnMMError posts to the frame itself, so that the next back-end is started from
// the event loop and not from inside the player's own error callback.
constexpr int kWMRetryMedia = 1;

// The pane's list: a view over the process-wide playlist, which holds the
// data; the model only answers for rows.
class TPlaylistModel : public QAbstractListModel
{
public:
    // The frame is both the QObject parent, which deletes the model with it, and the source of the
    // current index that data() asks for.
    TPlaylistModel(TFrmViewer *frame) : QAbstractListModel(frame), FFrame(frame) {}
    int rowCount(const QModelIndex &parent) const override
    {
        // A valid parent is a row, and rows of a flat list have no children, hence 0 for them.
        return parent.isValid() ? 0 : TLPlaylistManager()->Count();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rows are looked up in the live playlist on each call. An invalid index or a row without
        // an item ends in an empty QVariant, so a repaint that comes between a change of the list
        // and Reset() does no harm here.
        const PTLPlaylistItem item = index.isValid() ? TLPlaylistManager()->PlayListItem(index.row()) : nullptr;
        if (!item)
            return {};
        switch (role) {
        case Qt::DisplayRole:
            return item->Filename;
        case Qt::ToolTipRole:
            return item->FilePath;
        case Qt::DecorationRole:
            // The play mark follows the frame's current index and not anything stored in the item.
            // Whoever changes that index has to call RepaintPlaylist, or the mark stays on the old
            // row.
            if (index.row() == FFrame->CurrentIdxFromList())
                return QIcon::fromTheme(QStringLiteral("media-playback-start"),
                                        QApplication::style()->standardIcon(QStyle::SP_MediaPlay));
            return FIcons.icon(QFileInfo(item->Filename));
        case Qt::ForegroundRole:
            // An entry that names no file here (an address, a moved file) is
            // drawn ghosted.
            if (!QFileInfo(item->FilePath).isFile())
                return QApplication::palette().color(QPalette::Disabled, QPalette::Text);
            return {};
        default:
            return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (section == 0 && o == Qt::Horizontal && role == Qt::DisplayRole)
            return TLText("TLViewPlaylistColName");
        return {};
    }
    // The playlist is changed directly through its manager, without the row-by-row notices Qt
    // expects from a model. A full reset after the change makes the view ask for the row count and
    // the data again; it also drops the view's selection and current row.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Announces rows 0 to count - 1 as changed, for example 0 to 4 with five entries. It suits
    // changes of look only: the number of rows must be the same as at the last Reset(). With an
    // empty list, max() keeps the row at 0 instead of -1, and index() answers with an invalid
    // index.
    void RepaintAll() { emit dataChanged(index(0), index(std::max(0, rowCount({}) - 1))); }

private:
    TFrmViewer *FFrame;
    QFileIconProvider FIcons;
};

} // namespace

// ---------------------------------------------------------------------------
// Creation

void TFrmViewer::CreatePlaylistPane()
{
    // Builds the pane hidden, as a child of the splitter, together with its tool bar and the
    // checkable action that shows it. The other methods here test lvPlaylist or FPlaylistModel for
    // null because they may be reached before this has run.
    SpDockPnlPlaylist = new QWidget(SpSplitterViewers);
    SpDockPnlPlaylist->setObjectName(QStringLiteral("SpDockPnlPlaylist"));
    SpDockPnlPlaylist->setWindowTitle(TLText("TLViewPlaylistCaption"));
    SpDockPnlPlaylist->setAcceptDrops(true);
    // The filter goes on the pane, the tree and the tree's viewport: drops over the rows arrive at
    // the viewport, while keys arrive at the tree itself. PlaylistEventFilter tells them apart by
    // the watched object.
    SpDockPnlPlaylist->installEventFilter(this);
    auto *lay = new QVBoxLayout(SpDockPnlPlaylist);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lvPlaylist = new QTreeView(SpDockPnlPlaylist);
    lvPlaylist->setObjectName(QStringLiteral("lvPlaylist"));
    lvPlaylist->setRootIsDecorated(false);
    lvPlaylist->setUniformRowHeights(true);
    lvPlaylist->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvPlaylist->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvPlaylist->setAcceptDrops(true);
    lvPlaylist->viewport()->setAcceptDrops(true);
    lvPlaylist->viewport()->installEventFilter(this);
    lvPlaylist->installEventFilter(this);
    FPlaylistModel = new TPlaylistModel(this);
    // This must come before the selectionModel() connection below: setModel gives the view a new
    // selection model, and a connection made to the earlier one would hear nothing.
    lvPlaylist->setModel(FPlaylistModel);
    lvPlaylist->header()->setStretchLastSection(true);
    connect(lvPlaylist, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { lvPlaylistNodeDblClick(index.row()); });
    // Mirrors the view's selection into the items' Selected flags. Only the difference is passed
    // in, so rows whose state did not change are left alone, and a row that no longer has an item
    // is skipped.
    connect(lvPlaylist->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [](const QItemSelection &added, const QItemSelection &removed) {
                for (const QModelIndex &i : added.indexes())
                    if (PTLPlaylistItem it = TLPlaylistManager()->PlayListItem(i.row()))
                        it->Selected = true;
                for (const QModelIndex &i : removed.indexes())
                    if (PTLPlaylistItem it = TLPlaylistManager()->PlayListItem(i.row()))
                        it->Selected = false;
            });
    lay->addWidget(lvPlaylist, 1);
    SpTBXToolbar2 = new QToolBar(SpDockPnlPlaylist);
    SpTBXToolbar2->setObjectName(QStringLiteral("SpTBXToolbar2"));
    // Makes one tool bar button: the theme's icon if there is one, else the style's standard
    // pixmap, with the same translated text as caption and tool tip.
    auto item = [this](const char *name, const char *hint, const char *icon, QStyle::StandardPixmap fallback) {
        auto *a =
            new QAction(QIcon::fromTheme(QLatin1String(icon), style()->standardIcon(fallback)), TLText(hint), this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(TLText(hint));
        SpTBXToolbar2->addAction(a);
        return a;
    };
    SpItPlaylistOpen = item("SpItPlaylistOpen", "TLViewPlaylistOpen", "document-open", QStyle::SP_DialogOpenButton);
    SpItPlaylistSave = item("SpItPlaylistSave", "TLViewPlaylistSave", "document-save", QStyle::SP_DialogSaveButton);
    SpItPlaylistAdd = item("SpItPlaylistAdd", "TLViewPlaylistAdd", "list-add", QStyle::SP_FileDialogNewFolder);
    SpItPlaylistRemove = item("SpItPlaylistRemove", "TLViewPlaylistRemove", "list-remove", QStyle::SP_TrashIcon);
    connect(SpItPlaylistOpen, &QAction::triggered, this, &TFrmViewer::SpItPlaylistOpenClick);
    connect(SpItPlaylistSave, &QAction::triggered, this, &TFrmViewer::SpItPlaylistSaveClick);
    connect(SpItPlaylistAdd, &QAction::triggered, this, &TFrmViewer::SpItPlaylistAddClick);
    connect(SpItPlaylistRemove, &QAction::triggered, this, &TFrmViewer::SpItPlaylistRemoveClick);
    lay->addWidget(SpTBXToolbar2);
    SpSplitterViewers->addWidget(SpDockPnlPlaylist);
    // A stretch factor of 0 lets the other viewers take the extra width when the window grows,
    // while the pane stays near the 200 pixels set below.
    SpSplitterViewers->setStretchFactor(SpSplitterViewers->indexOf(SpDockPnlPlaylist), 0);
    SpDockPnlPlaylist->resize(200, SpDockPnlPlaylist->height());
    SpDockPnlPlaylist->hide();

    TBXItShowPlaylist = new QAction(TLText("frmViewerTBXItShowPlaylist"), this);
    TBXItShowPlaylist->setObjectName(QStringLiteral("TBXItShowPlaylist"));
    TBXItShowPlaylist->setToolTip(TLText("frmViewerTBXItShowPlaylist"));
    TBXItShowPlaylist->setCheckable(true);
    TBXTbVwMain->addAction(TBXItShowPlaylist);
    // The action drives the pane, so a click needs no slot of its own. The way back, from pane to
    // action, is kept by ShowPlaylistPane.
    connect(TBXItShowPlaylist, &QAction::toggled, SpDockPnlPlaylist, &QWidget::setVisible);
}

void TFrmViewer::ShowPlaylistPane(bool Show)
{
    // Sets both sides directly. setChecked emits toggled only when the state changes, so relying
    // on it alone would do nothing if the action already had the wanted state but the pane did
    // not.
    SpDockPnlPlaylist->setVisible(Show);
    TBXItShowPlaylist->setChecked(Show);
}

void TFrmViewer::CreatePlayer()
{
    frmMMPlayer1 = new TfrmMMPlayer(pnlMainViewFile);
    frmMMPlayer1->hide();
    pnlMainViewFile->layout()->addWidget(frmMMPlayer1);
    frmMMPlayer1->SetOwnerForm(window());
    // The test of the pointer inside the lambda lets the question be asked when there is no
    // player; the answer is then false.
    IsPlayerFullScreen = [this] { return frmMMPlayer1 && frmMMPlayer1->PlayingFullScreen(); };
}

// ---------------------------------------------------------------------------
// The list

QStringList TFrmViewer::PlayList() const
{
    return TLPlaylistManager()->FilePathsAsStrings();
}

QString TFrmViewer::PlaylistPath() const
{
    return TLPlaylistManager()->PlaylistPath();
}

void TFrmViewer::UpdatelvPlaylist()
{
    // To be called after each change in the number or order of entries. Before the pane exists
    // there is nothing to refresh, and the playlist itself works without it.
    if (!FPlaylistModel)
        return;
    lvPlaylist->setUpdatesEnabled(false);
    static_cast<TPlaylistModel *>(FPlaylistModel)->Reset();
    lvPlaylist->setUpdatesEnabled(true);
}

void TFrmViewer::RepaintPlaylist()
{
    // The light counterpart of UpdatelvPlaylist, for when only the current entry has changed: rows
    // are redrawn, while selection and scroll position stay.
    if (FPlaylistModel)
        static_cast<TPlaylistModel *>(FPlaylistModel)->RepaintAll();
}

void TFrmViewer::FocusCurrentPlaylistEntry()
{
    if (!lvPlaylist)
        return;
    RepaintPlaylist();
    const int count = TLPlaylistManager()->Count();
    for (int i = 0; i < count; ++i) {
        const PTLPlaylistItem it = TLPlaylistManager()->PlayListItem(i);
        // Entries are compared by file name, not by path, and the search stops at the first match.
        if (it && it->Filename == FLongFileName) {
            const QModelIndex index = FPlaylistModel->index(i, 0);
            // NoUpdate moves the current row without touching the selection, so the items'
            // Selected flags stay as the user left them.
            lvPlaylist->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            lvPlaylist->scrollTo(index);
            break;
        }
    }
}

bool TFrmViewer::OpenPlaylist(const QString &Filepath)
{
    // The first entry is opened through Open, which would take an entry
    // that is a playlist here again: such an entry is shown as a file, so
    // that no set of files can make the two call each other without end.
    // (The playlist has followed the playlists it names already.)
    if (FOpeningPlaylist)
        return false;
    // The flag is put back on each way out of this method, including the early returns and an
    // exception.
    const QScopedValueRollback opening(FOpeningPlaylist, true);
    try {
        const QFileInfo info(Filepath);
        // The size is tested before anything is read, so an oversized file leaves the present
        // playlist untouched. A path that names no existing file, such as an address, passes this
        // test and is left to the loader.
        if (info.exists() && info.size() > TLPlaylistSizeLimit) {
            MessageBox(TLText("TLViewMMErrPlaylistTooBig"), MB_OK | MB_ICONERROR);
            return false;
        }
        if (!TLPlaylistManager()->LoadFromAnyFile(Filepath))
            return false;
        if (TLPlaylistManager()->LastLoadGaveNoEntry()) {
            MessageBox(TLFillPercentS(TLText("TLViewMMPlaylistEmpty"), {Filepath}), MB_OK | MB_ICONINFORMATION);
            // Keeps the reason for this false after the return, since a failed load gives the same
            // result but sets no flag.
            FPlaylistWasEmpty = true;
            return false;
        }
        // The indices must be set before Open: ShowAsAudioVideo compares the entry at the current
        // index with the shown path. -1 stands for no previous entry.
        FPreviousCurrentIdxFromList = -1;
        FCurrentIdxFromList = 0;
        UpdatelvPlaylist();
        EnablePrevNext();
        if (TLPlaylistManager()->Count() > 0) {
            Open(TLPlaylistManager()->PlayListItem(0)->FilePath);
            ShowPlaylistPane(true);
        }
        // True means that the list was loaded; the result of opening its first entry is not part
        // of the answer.
        return true;
    } catch (const std::exception &e) {
        MessageBoxWithTitle(QString::fromUtf8(e.what()), TLText("TLUnexpectedError"), tcbOk, tiError);
    }
    return false;
}

QStringList TFrmViewer::PlaylistOpenFilters()
{
    const QString all = QStringLiteral("*.m3u *.m3u8 *.bsl *.asx *.wax *.wvx *.wmx *.lap *.pls *.mpcpl *.wpl "
                                       "*.zpl *.xspf");
    return {TLText("TLDialogFiltersPlaylists") + QStringLiteral(" (") + all + QLatin1Char(')'),
            QStringLiteral("Playlist M3U (*.m3u *.m3u8 *.bsl)"),
            QStringLiteral("XML Shareable Playlist Format (XSPF) (*.xspf)"),
            QStringLiteral("Windows Media Player & Groove Playlist (WPL & ZPL) (*.wpl *.zpl)"),
            QStringLiteral("Advanced Stream Redirector (ASX) (*.asx *.wax *.wvx *.wmx)"),
            QStringLiteral("PLS Audio Playlist (*.pls)"),
            QStringLiteral("Media Player Classic Playlist(MPCPL) (*.mpcpl)"),
            QStringLiteral("Light Alloy Playlist (LAP) (*.lap)"),
            TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)")};
}

QStringList TFrmViewer::PlaylistSaveFilters()
{
    // The order of this list is a contract with SavePlaylistAs: the entry at place n, counted from
    // 0, is saved by case n + 1 there. An entry added or moved here needs the same change in that
    // switch.
    const QString simple = TLText("TLDialogFiltersSimplePL");
    return {QStringLiteral("Unicode Playlist M3U8 (*.m3u8)"),
            QStringLiteral("Unicode Playlist M3U8 + BOM (*.m3u8)"),
            QStringLiteral("Playlist M3U (*.m3u)"),
            QStringLiteral("XML Shareable Playlist Format (XSPF) (*.xspf)"),
            simple + QStringLiteral(" (*)"),
            simple + QStringLiteral(" UTF8 (*)"),
            simple + QStringLiteral(" Unicode (*)"),
            simple + QStringLiteral(" Unicode Big Endian (*)")};
}

void TFrmViewer::SpItPlaylistOpenClick()
{
    QString chosen;
    // When AskPlaylistPath is set it replaces the system dialog. The null pointer says that the
    // chosen filter is not wanted, as loading takes only the path.
    if (AskPlaylistPath)
        chosen = AskPlaylistPath(false, PlaylistOpenFilters(), nullptr);
    else
        chosen = QFileDialog::getOpenFileName(this, QString(), QFileInfo(FLongFilePath).absolutePath(),
                                              PlaylistOpenFilters().join(QStringLiteral(";;")));
    if (!chosen.isEmpty())
        OpenPlaylist(chosen);
}

bool TFrmViewer::SavePlaylistAs(const QString &FileName, int FilterIndex)
{
    TTLPlaylistManager *pl = TLPlaylistManager();
    try {
        // FilterIndex counts from 1 in the order of PlaylistSaveFilters. The first three cases
        // share one writer: the first flag separates M3U8 from M3U, the second adds the BOM. An
        // index outside 1 to 8 writes nothing and gives false.
        switch (FilterIndex) {
        case 1:
            return pl->SaveToM3U(FileName, true, false, true, true);
        case 2:
            return pl->SaveToM3U(FileName, true, true, true, true);
        case 3:
            return pl->SaveToM3U(FileName, false, false, true, true);
        case 4:
            return pl->SaveToXSPF(FileName, true);
        case 5:
            return pl->SaveToFile(FileName, TEncoding::ANSI());
        case 6:
            return pl->SaveToFile(FileName, TEncoding::UTF8());
        case 7:
            return pl->SaveToFile(FileName, TEncoding::Unicode());
        case 8:
            return pl->SaveToFile(FileName, TEncoding::BigEndianUnicode());
        default:
            return false;
        }
    } catch (const std::exception &e) {
        MessageBoxWithTitle(QString::fromUtf8(e.what()), TLText("TLUnexpectedError"), tcbOk, tiError);
    }
    return false;
}

void TFrmViewer::SpItPlaylistSaveClick()
{
    const QStringList filters = PlaylistSaveFilters();
    QString chosen;
    // Starts at the first filter, so a callback that leaves the index alone saves as plain M3U8.
    int index = 1;
    if (AskPlaylistPath)
        chosen = AskPlaylistPath(true, filters, &index);
    else {
        QString selected = filters.first();
        chosen = QFileDialog::getSaveFileName(this, QString(), QFileInfo(FLongFilePath).absolutePath(),
                                              filters.join(QStringLiteral(";;")), &selected);
        // The filter is told by its place in the list, not by its text.
        index = int(filters.indexOf(selected)) + 1;
    }
    if (!chosen.isEmpty())
        SavePlaylistAs(chosen, index);
}

void TFrmViewer::SpItPlaylistAddClick()
{
    QStringList chosen;
    const QStringList filters{TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)")};
    if (AskOpenPaths)
        chosen = AskOpenPaths(QFileInfo(FLongFilePath).absolutePath(), filters);
    else
        chosen =
            QFileDialog::getOpenFileNames(this, QString(), QFileInfo(FLongFilePath).absolutePath(), filters.first());
    for (const QString &p : chosen)
        TLPlaylistManager()->AddPlaylistItemPath(p);
    // The view is refreshed once after the whole batch. Neither the current index nor the shown
    // file changes, but going from one entry to two makes the previous and next buttons usable.
    UpdatelvPlaylist();
    EnablePrevNext();
}

TFrmViewer::TPlaylistRemoval TFrmViewer::PlanPlaylistRemoval(const std::vector<bool> &Selected, int32_t Current)
{
    // Works out the outcome of a removal without touching the playlist. Selected and Current use
    // the numbering before the removal, NewCurrent the one after it. With five entries, rows 1 and
    // 2 selected and Current 2, row 3 replaces it; two rows before it go, so NewCurrent is 1.
    TPlaylistRemoval plan;
    const int32_t count = int32_t(Selected.size());
    auto removedBefore = [&](int32_t index) {
        // Counts the selected rows in front of index, which is how far that entry moves up. The
        // clamp makes a negative index count nothing and lets index = count give the total.
        return int32_t(std::count(Selected.begin(), Selected.begin() + std::clamp(index, 0, count), true));
    };
    plan.Remaining = count - removedBefore(count);
    // A current index that names no entry has nothing to replace.
    if (Current < 0 || Current >= count) {
        // With three entries left, a Current of 7 becomes 2, while -1 stays -1. If nothing is left
        // the index is -1 and the views are closed.
        plan.NewCurrent = plan.Remaining > 0 ? std::min(Current, plan.Remaining - 1) : -1;
        plan.CloseAll = plan.Remaining == 0;
        return plan;
    }
    if (!Selected[size_t(Current)]) {
        // The shown file stays, only its number shifts: Current 4 with rows 0 and 1 removed
        // becomes 2.
        plan.NewCurrent = Current - removedBefore(Current);
        return plan;
    }
    plan.CurrentRemoved = true;
    int32_t replacement = -1;
    // The next surviving entry is preferred; only if none follows does the second loop walk back.
    // With four entries, rows 2 and 3 selected and Current 3, the forward loop finds nothing and
    // the backward one stops at row 1.
    for (int32_t i = Current; i < count && replacement < 0; ++i)
        if (!Selected[size_t(i)])
            replacement = i;
    for (int32_t i = Current - 1; i >= 0 && replacement < 0; --i)
        if (!Selected[size_t(i)])
            replacement = i;
    if (replacement < 0) {
        plan.NewCurrent = -1;
        plan.CloseAll = true;
        return plan;
    }
    plan.NewCurrent = replacement - removedBefore(replacement);
    plan.OpenReplacement = true;
    return plan;
}

void TFrmViewer::SpItPlaylistRemoveClick()
{
    TTLPlaylistManager *pl = TLPlaylistManager();
    std::vector<bool> selected(size_t(pl->Count()), false);
    for (const QModelIndex &i : lvPlaylist->selectionModel()->selectedRows())
        if (i.row() < int(selected.size()))
            selected[size_t(i.row())] = true;
    if (std::find(selected.begin(), selected.end(), true) == selected.end())
        return;
    // The plan has to be made before the first removal, while the selection and the current index
    // still match the list.
    const TPlaylistRemoval plan = PlanPlaylistRemoval(selected, FCurrentIdxFromList);
    lvPlaylist->setUpdatesEnabled(false);
    // Goes from the last row to the first, because removing an entry renumbers those behind it.
    // Removing rows 1 and 3 in rising order would take the wrong entry the second time.
    for (int32_t i = int32_t(selected.size()) - 1; i >= 0; --i)
        if (selected[size_t(i)])
            pl->RemovePlaylistItem(i);
    UpdatelvPlaylist();
    lvPlaylist->clearSelection();
    lvPlaylist->setUpdatesEnabled(true);
    EnablePrevNext();
    if (!plan.CurrentRemoved && !plan.CloseAll)
        FCurrentIdxFromList = plan.NewCurrent;
    else if (plan.OpenReplacement) {
        FPreviousCurrentIdxFromList = FCurrentIdxFromList;
        FCurrentIdxFromList = plan.NewCurrent;
        // The entries are already gone at this point, so the removal is not undone if the
        // replacement cannot be opened; the views are closed instead.
        if (!Open(pl->PlayListItem(plan.NewCurrent)->FilePath))
            CloseAllViews(this);
    } else {
        // Reached when no entry is left: NewCurrent is -1, and the file still on show no longer
        // belongs to the list.
        FCurrentIdxFromList = plan.NewCurrent;
        CloseAllViews(this);
    }
    RepaintPlaylist();
}

void TFrmViewer::lvPlaylistNodeDblClick(int Index)
{
    TTLPlaylistManager *pl = TLPlaylistManager();
    const PTLPlaylistItem item = pl->PlayListItem(Index);
    // Nothing happens for a row without an entry, for the file already shown or for a list of one.
    // The test for the item also covers the Enter key with no current row, which passes -1.
    if (!item || item->Filename == FLongFileName || pl->Count() <= 1)
        return;
    const int32_t savedCur = FCurrentIdxFromList, savedPrev = FPreviousCurrentIdxFromList;
    // Both indices move before Open, since showing the file reads the current one. If Open fails
    // they are put back, so the play mark and the previous/next steps still refer to the file on
    // show.
    FPreviousCurrentIdxFromList = FCurrentIdxFromList;
    FCurrentIdxFromList = Index;
    if (!Open(item->FilePath)) {
        FCurrentIdxFromList = savedCur;
        FPreviousCurrentIdxFromList = savedPrev;
    }
    RepaintPlaylist();
}

void TFrmViewer::DropFilesOnPlaylist(const QStringList &Files)
{
    TTLPlaylistManager *pl = TLPlaylistManager();
    // A dropped file replaces the playlist only if it comes alone, its type is recognised and its
    // extension is among the known ones. In all other cases, such as two playlists dropped
    // together, the files are added as entries.
    if (Files.size() == 1 && pl->DetectPlaylistType(Files.first()) != ptUnk &&
        PlayListExtensions.Contains(QStringLiteral("*.") + QFileInfo(Files.first()).suffix())) {
        OpenPlaylist(Files.first());
        return;
    }
    for (const QString &f : Files)
        pl->AddPlaylistItemPath(f);
    UpdatelvPlaylist();
    EnablePrevNext();
}

bool TFrmViewer::PlaylistEventFilter(QObject *Watched, QEvent *E)
{
    // False hands the event on to its normal receiver, true ends it here. The null test comes
    // first because events may arrive before the tree is made.
    if (!lvPlaylist || (Watched != lvPlaylist && Watched != lvPlaylist->viewport() && Watched != SpDockPnlPlaylist))
        return false;
    switch (E->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *d = static_cast<QDropEvent *>(E);
        // DragMove has to be accepted as well as DragEnter, or Qt may refuse the drop over the
        // rows. Both event classes derive from QDropEvent, which makes the cast valid.
        if (d->mimeData()->hasUrls()) {
            d->acceptProposedAction();
            return true;
        }
        return false;
    }
    case QEvent::Drop: {
        auto *d = static_cast<QDropEvent *>(E);
        QStringList files;
        for (const QUrl &u : d->mimeData()->urls())
            if (u.isLocalFile())
                files << u.toLocalFile();
        if (!files.isEmpty())
            DropFilesOnPlaylist(files);
        d->acceptProposedAction();
        return true;
    }
    case QEvent::KeyRelease:
        if (Watched == lvPlaylist) {
            const int key = static_cast<QKeyEvent *>(E)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                lvPlaylistNodeDblClick(lvPlaylist->currentIndex().row());
                return true;
            }
            if (key == Qt::Key_Delete) {
                SpItPlaylistRemoveClick();
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

void TFrmViewer::EnablePrevNext()
{
    // With a single entry there is nowhere to step to. To be called after each change in the
    // number of entries.
    const bool several = TLPlaylistManager()->Count() > 1;
    TBXItPrev->setEnabled(several);
    TBXItNext->setEnabled(several);
}

// ---------------------------------------------------------------------------
// The player

void TFrmViewer::ShowAsAudioVideo()
{
    CloseAllViews(frmMMPlayer1);
    if (pnlMap)
        pnlMap->hide();
    // The callbacks are set anew for each file. The end of a medium and a request for the next
    // file both act like a press of the next button, so the order of the list is decided in one
    // place.
    frmMMPlayer1->OnMediaError = [this](TfrmMMPlayer *) { OnMMError(); };
    frmMMPlayer1->OnMediaEnded = [this](TfrmMMPlayer *) { TBXItNextClick(); };
    frmMMPlayer1->MMNeedNextFile = [this](TfrmMMPlayer *) { TBXItNextClick(); };
    frmMMPlayer1->MMNeedPrevFile = [this](TfrmMMPlayer *) { TBXItPrevClick(); };
    frmMMPlayer1->RepeatList = ViewerIniKeeper ? ViewerIniKeeper->ViMMRepeat : true;
    if (FMMFrmwrkOrder.empty())
        FMMFrmwrkOrder = {0, 1, 2};
    // The index is kept from the last call and not reset, because the retry posted by OnMMError
    // depends on it. The clamp guards against an order that has become shorter: 5 with three
    // back-ends becomes 2.
    FMMFrmwrkUsed = std::clamp<int32_t>(FMMFrmwrkUsed, 0, int32_t(FMMFrmwrkOrder.size()) - 1);
    frmMMPlayer1->MMFramework = TMMSelection(FMMFrmwrkOrder[size_t(FMMFrmwrkUsed)]);
    // The file's tags come from a thread: known now, or applied when they
    // arrive (ApplyVideoRotationRule).
    ReadMetadata(false);
    // Rotation overrides the configured order for this first attempt only. FMMFrmwrkUsed stays
    // put, so if VLC fails, the loop below goes on with the entry after that index.
    if (VideoNeedsVLC())
        frmMMPlayer1->MMFramework = mmselVLC;
    frmMMPlayer1->SetBeatDropPath(GBeatDropPath);
    FRenderers->RendererShown(*this, vTLmodeVideo, frmMMPlayer1->objectName());

    // The list may not hold the shown path yet (an address typed into the
    // bar): it becomes an entry then.
    TTLPlaylistManager *pl = TLPlaylistManager();
    PTLPlaylistItem item = pl->PlayListItem(FCurrentIdxFromList);
    if (!item || item->FilePath != FLongFilePath) {
        // The current index must name the shown path before the player gets its item. A path found
        // elsewhere in the list only moves the index; an unknown one is added, which is why the
        // pane is refreshed in that branch alone.
        const int at = int(pl->FilePathsAsStrings().indexOf(FLongFilePath));
        if (at >= 0)
            FCurrentIdxFromList = at;
        else {
            FCurrentIdxFromList = pl->AddPlaylistItemPath(FLongFilePath);
            UpdatelvPlaylist();
        }
        item = pl->PlayListItem(FCurrentIdxFromList);
    }
    bool opened = frmMMPlayer1->Open(item);
    // Handles back-ends that refuse the file at once; errors during playback come through
    // OnMMError. With the order {0, 1, 2} and index 0, a refusal leads to 1 and then 2. The index
    // stays on the back-end that succeeded, so a later error continues from there.
    while (!opened && FMMFrmwrkUsed < int32_t(FMMFrmwrkOrder.size()) - 1) {
        ++FMMFrmwrkUsed;
        frmMMPlayer1->MMFramework = TMMSelection(FMMFrmwrkOrder[size_t(FMMFrmwrkUsed)]);
        opened = frmMMPlayer1->Open(item);
    }
    frmMMPlayer1->SetWaveFFTRendererColors(FColorWaveFFT[0], FColorWaveFFT[1], FColorWaveFFT[2], FColorWaveFFT[3],
                                           FColorWaveFFT[4], FColorWaveFFT[5], false);
    // An error text decides the matter even if Open reported success: the player is closed and the
    // file is shown in the binary mode instead. FShowMMError governs only the message, not this
    // fallback.
    if (!frmMMPlayer1->LastError.isEmpty()) {
        if (FShowMMError)
            MessageBoxWithTitle(
                TLFillPercentS(TLText("TLViewMMErrPlayingCaption"), {FLongFileName, frmMMPlayer1->LastError}),
                TLText("TLViewMMErrPlayingTitle"), tcbOk, tiError);
        frmMMPlayer1->Close(true);
        frmMMPlayer1->hide();
        TBXItModeBinaireClick(nullptr);
        return;
    }
    if (!opened) {
        // No back-end took it, and none said why: what the errors of a
        // playing back-end lead to.
        FMMFrmwrkUsed = int32_t(FMMFrmwrkOrder.size()) - 1;
        OnMMError();
        return;
    }
    if (FStartMMPaused)
        frmMMPlayer1->Pause();
    frmMMPlayer1->show();
    frmMMPlayer1->PnlVideoOut->show();
    frmMMPlayer1->PnlVideoOut->raise();
    // Set only once the player is up. HandleMediaCommand and ApplyVideoRotationRule both test this
    // mode before they touch the player.
    FCurrentMode = vTLmodeVideo;
}

bool TFrmViewer::VideoNeedsVLC() const
{
    // A rotation tag of "90" asks for VLC; a missing tag or " 0 " does not, as the value is
    // trimmed before the comparison.
    return FMetadataRotation.Exists && FMetadataRotation.Value.trimmed() != QLatin1String("0");
}

void TFrmViewer::ApplyVideoRotationRule()
{
    // The tags of the file playing came after its back-end was chosen.
    if (FCurrentMode != vTLmodeVideo || !frmMMPlayer1 || frmMMPlayer1->isHidden() || !frmMMPlayer1->CurrentPLItem ||
        frmMMPlayer1->MMFramework == mmselVLC || !VideoNeedsVLC())
        return;
    frmMMPlayer1->MMFramework = mmselVLC;
    // Opening the item again starts it afresh in VLC. A refusal takes the same path as a playback
    // error.
    if (!frmMMPlayer1->Open(frmMMPlayer1->CurrentPLItem))
        OnMMError();
}

void TFrmViewer::OnMMError()
{
    // While a back-end is left, the failing one is closed and the index moves on; the posted
    // message then carries the retry. Each pass raises the index by one, so the chain ends at the
    // last back-end.
    if (FMMFrmwrkUsed < int32_t(FMMFrmwrkOrder.size()) - 1) {
        frmMMPlayer1->Close(true);
        ++FMMFrmwrkUsed;
        // Posting lets the player's callback return before the player is opened again. Qt's event
        // queue takes ownership of the event, so it must be made with new and not deleted here.
        QCoreApplication::postEvent(this, new TLMessageEvent(kWMRetryMedia));
        return;
    }
    frmMMPlayer1->Close(true);
    frmMMPlayer1->hide();
    // A media address is not a file whose bytes could be shown, so the user gets a message; other
    // paths fall back to the binary mode.
    if (IsMMProtocol(FLongFilePath)) {
        MessageBoxWithTitle(TLFillPercentS(TLText("TLViewMMFileErrorCaption"), {FLongFileName}),
                            TLText("TLViewMMFileErrorTitle"), tcbOk, tiError);
        return;
    }
    TBXItModeBinaireClick(nullptr);
}

void TFrmViewer::ClosePlayer(QObject *Keep)
{
    // Keep names the view about to be used, so passing the player itself leaves it running.
    // Otherwise Close is called if the player is visible or still holds a wrapper, which covers
    // one that is hidden but has media loaded.
    if (frmMMPlayer1 && Keep != frmMMPlayer1) {
        if (frmMMPlayer1->isVisible() || frmMMPlayer1->MMWrapper())
            frmMMPlayer1->Close(true);
        frmMMPlayer1->hide();
    }
}

bool TFrmViewer::HandleMediaCommand(int Code)
{
    // False tells the caller that the command was not used here. This is the answer for unknown
    // codes and whenever no video is on show.
    if (FCurrentMode != vTLmodeVideo || !frmMMPlayer1 || !frmMMPlayer1->isVisible())
        return false;
    switch (Code) {
    case 13:
        frmMMPlayer1->Stop(true);
        return true;
    case 14:
        // One code both starts and pauses: any state other than playing, including stopped, leads
        // to Play.
        if (frmMMPlayer1->PlaybackState() == mmsPlaying)
            frmMMPlayer1->Pause();
        else
            frmMMPlayer1->Play();
        return true;
    case 46:
        frmMMPlayer1->Play();
        return true;
    case 47:
        frmMMPlayer1->Pause();
        return true;
    default:
        return false;
    }
}
