/*
 * Runs the dialog that lists system folders and the user's favourites in a two-group tree and lets
 * the user open, add, edit or remove them. Rows exist only while their group is expanded:
 * ExpandItem builds them afresh from the known folders or from FFavList, and CollapseItem destroys
 * them. A number stored on each row tells groups, system entries and favourites apart and encodes
 * the favourite's index, which the button handlers decode. Since a deletion shifts those indexes,
 * changes go to FFavList first and RefreshUserNode then rebuilds the rows. Each row owns a PIDL
 * that must be freed by hand with it.
 */
#include "navigation/Favorites.h"

#include "foundation/TLKnownFolders.h"
#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/clsTLImageList.h"
#include "navigation/TLDisplayNames.h"
#include "navigation/clsTLFavList.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLPathInput.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// Holds the row's state: 0 or 1 for a group, -2 for a system entry, and -(i + 3) for favourite i,
// so -3 is the first favourite and -4 the second. Tests such as "below -1" (any entry) and "below
// -2" (a favourite) rest on this order.
constexpr int kStateRole = Qt::UserRole;
// Holds the PIDL pointer as an integer. Qt does not know that it is owned, so deleting a row
// without freeing it first leaks the PIDL.
constexpr int kPidlRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2; // the stored form; the column shows it for reading

constexpr int32_t kExpanded = 0;
constexpr int32_t kCollapsed = 1;
constexpr int32_t kSystemEntry = -2;

// MessageBox flags of the summary: OK and Cancel with the information icon.
constexpr uint32_t kSummaryFlags = MB_OKCANCEL | MB_ICONINFORMATION;

struct TSystemEntry
{
    QString DisplayName;
    QString Path;
    PItemIDList PIDL = nullptr; // owned until handed to a row
};

// Ignores case, so two spellings that differ only in case count as one folder. Both sides must
// already be without a trailing delimiter.
bool PathAlreadyExists(const std::vector<TSystemEntry> &entries, const QString &path)
{
    return std::any_of(entries.begin(), entries.end(),
                       [&](const TSystemEntry &e) { return e.Path.compare(path, Qt::CaseInsensitive) == 0; });
}

// Gives a null icon when there is no PIDL or no image can be extracted; the row then simply shows
// none.
QIcon IconOf(const TTLImageList &images, PCItemIDList pidl)
{
    QImage glyph;
    if (pidl && images.ExtractIcon(pidl, glyph) && !glyph.isNull())
        return QIcon(QPixmap::fromImage(glyph));
    return {};
}

QIcon IconOfPath(const TTLImageList &images, const QString &path)
{
    // The PIDL serves only for the icon lookup and is freed here; the icon does not depend on it
    // afterwards.
    PItemIDList pidl = GetPIDLFromPath(nullptr, path);
    const QIcon icon = IconOf(images, pidl);
    PIDLFreeAndNil(pidl);
    return icon;
}

} // namespace

// FImages must exist before BuildForm runs, because the group rows fetch their icons from it.
// favList is kept as a plain pointer and may be null; the handlers test for that.
TfrmFavorites::TfrmFavorites(TTLFavList *favList, QWidget *parent)
    : QDialog(parent), FFavList(favList), FImages(std::make_unique<TTLImageList>(true, ilsSmall))
{
    setObjectName(QStringLiteral("frmFavorites"));
    BuildForm();
}

TfrmFavorites::~TfrmFavorites()
{
    // Keeps the expand and collapse handlers from refilling a group during teardown. The rows are
    // cleared here because the tree's own destructor would delete them without freeing their
    // PIDLs.
    FInExpandChange = true;
    if (FNodeSystem)
        ClearChildren(FNodeSystem);
    if (FNodeUser)
        ClearChildren(FNodeUser);
}

void TfrmFavorites::BuildForm()
{
    setWindowTitle(QStringLiteral("Favorites Manager"));
    resize(555, 469);
    setMinimumSize(482, 242);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *pnlBody = new QWidget(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    auto *body = new QVBoxLayout(pnlBody);
    body->setContentsMargins(0, 0, 0, 0);
    ListView1 = new QTreeWidget(pnlBody);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral("Alias"), QStringLiteral("Path")});
    ListView1->header()->setSectionsClickable(false);
    ListView1->header()->setStretchLastSection(true);
    ListView1->setColumnWidth(0, 235);
    ListView1->setColumnWidth(1, 310);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // ItemDoubleClicked toggles groups itself; with Qt's own toggling left on, one double click
    // would act twice.
    ListView1->setExpandsOnDoubleClick(false);
    ListView1->setRootIsDecorated(true);
    body->addWidget(ListView1, 1);
    lblComment = new QLabel(pnlBody);
    lblComment->setObjectName(QStringLiteral("lblComment"));
    // Comments are text typed by the user; plain format shows any markup in them literally.
    lblComment->setTextFormat(Qt::PlainText);
    body->addWidget(lblComment);
    outer->addWidget(pnlBody, 1);

    auto *pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    auto *buttons = new QHBoxLayout(pnlButtons);
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->setSpacing(5);
    auto make = [&](QPushButton *&b, const char *name, const char *caption, const char *hint) {
        b = new QPushButton(QString::fromUtf8(caption), pnlButtons);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        // Buttons in a QDialog are auto-default otherwise, and Enter pressed in the tree would
        // click one of them.
        b->setAutoDefault(false);
    };
    make(bbAdd, "bbAdd", "&Add New", "Open a wizard to add a new favorite folder");
    make(bbDeleteItem, "bbDeleteItem", "&Remove", "Remove the focused favorite from the collection");
    make(bbEditItem, "bbEditItem", "&Edit", "Edit properties of the favorite");
    make(bbOpen, "bbOpen", "&Open", "Navigate to the favorite's path in the focused exploration pane");
    make(bbCancel, "bbCancel", "&Close", "Close this dialog box");
    buttons->addWidget(bbAdd);
    buttons->addStretch(1);
    for (QPushButton *b : {bbDeleteItem, bbEditItem, bbOpen, bbCancel})
        buttons->addWidget(b);
    outer->addWidget(pnlButtons);

    connect(bbCancel, &QPushButton::clicked, this, [this] { bbCancelClick(); });
    connect(bbOpen, &QPushButton::clicked, this, [this] { bbOpenClick(); });
    connect(bbEditItem, &QPushButton::clicked, this, [this] { bbEditItemClick(); });
    connect(bbDeleteItem, &QPushButton::clicked, this, [this] { bbDeleteItemClick(); });
    connect(bbAdd, &QPushButton::clicked, this, [this] { bbAddClick(); });

    // Groups: collapsed, the System one focused; then the User one opens.
    auto group = [&](const QString &caption, const QString &iconPath) {
        auto *item = new QTreeWidgetItem(ListView1, {caption, QString()});
        item->setData(0, kStateRole, kCollapsed);
        // A collapsed group has no child rows, so Qt would draw no expand arrow unless told to.
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        item->setIcon(0, IconOfPath(*FImages, iconPath));
        return item;
    };
    FNodeSystem = group(TLText("TLFavSystem"), QStringLiteral("/"));
    FNodeUser = group(TLText("TLFavUser"), QDir::homePath());
    // Done before the signals are connected, so no handler runs on a half-built form; the explicit
    // calls at the end of this method set the first state instead.
    ListView1->setCurrentItem(FNodeSystem);

    connect(ListView1, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        // Rows are built when the user opens a group by its arrow. The flag filters out the signal
        // that ExpandItem causes with its own setExpanded, which would otherwise start the fill
        // again.
        if (!FInExpandChange && !item->parent())
            ExpandItem(item);
    });
    connect(ListView1, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (!FInExpandChange && !item->parent())
            CollapseItem(item);
    });
    connect(ListView1, &QTreeWidget::currentItemChanged, this, [this] { SelectionChanged(); });
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { ItemDoubleClicked(item); });

    ExpandItem(FNodeUser);
    SelectionChanged();
}

void TfrmFavorites::showEvent(QShowEvent *e)
{
    // The favourites are read again each time the dialog is shown, so a reused dialog does not
    // show rows from an earlier state of the list.
    RefreshUserNode();
    QDialog::showEvent(e);
}

int32_t TfrmFavorites::StateIndex(const QTreeWidgetItem *item)
{
    // A null item counts as a collapsed group, a state for which no entry action is allowed.
    return item ? item->data(0, kStateRole).toInt() : kCollapsed;
}

PCItemIDList TfrmFavorites::RowPIDL(const QTreeWidgetItem *item)
{
    // The row keeps ownership, so the pointer is good only until the row is cleared. Group rows
    // have no such data and give null.
    return item ? reinterpret_cast<PCItemIDList>(item->data(0, kPidlRole).value<quintptr>()) : nullptr;
}

// The row takes pidl over: ClearChildren or bbDeleteItemClick frees it later, so the caller must
// not. Column 1 shows a readable form of the path, while kPathRole keeps the original that
// bbOpenClick passes on.
QTreeWidgetItem *TfrmFavorites::AddEntry(QTreeWidgetItem *group, int index, const QString &caption, const QString &path,
                                         PItemIDList pidl, int32_t state)
{
    auto *row = new QTreeWidgetItem({caption, TLLocationForDisplay(path, pidl)});
    row->setData(0, kPathRole, path);
    row->setData(0, kStateRole, state);
    row->setData(0, kPidlRole, QVariant::fromValue(reinterpret_cast<quintptr>(pidl)));
    row->setIcon(1, IconOf(*FImages, pidl));
    group->insertChild(index, row);
    return row;
}

void TfrmFavorites::ClearChildren(QTreeWidgetItem *group)
{
    // Taking the last child each time leaves the positions of the others unchanged. takeChild
    // hands the row over to this code, which must therefore delete it as well as its PIDL.
    while (group->childCount() > 0) {
        QTreeWidgetItem *row = group->takeChild(group->childCount() - 1);
        PItemIDList pidl = const_cast<PItemIDList>(RowPIDL(row));
        PIDLFreeAndNil(pidl);
        delete row;
    }
}

void TfrmFavorites::FillSystemNode()
{
    std::vector<TSystemEntry> entries;
    for (const TTLKnownFolder &kf : TTLKnownFoldersManager::Instance().GetAllKnownFolders(true)) {
        if (!kf.PIDL || kf.DisplayName.isEmpty() || kf.Path.isEmpty())
            continue;
        // Without the trailing delimiter, "/tmp/" and "/tmp" compare as equal. The result is
        // tested for emptiness again because stripping can shorten it.
        const QString path = ExcludeTrailingPathDelimiter(kf.Path);
        if (path.isEmpty() || PathAlreadyExists(entries, path))
            continue;
        // The row will free its PIDL, so it gets a clone and the folder manager keeps its own.
        entries.push_back({kf.DisplayName, path, ILClone(kf.PIDL)});
    }
    const QString temp = ExcludeTrailingPathDelimiter(GetTempFolder());
    // The temporary folder is added only if no known folder has the same path and a PIDL can be
    // made for it.
    if (!temp.isEmpty() && !PathAlreadyExists(entries, temp))
        if (PItemIDList pidl = GetPIDLFromPath(nullptr, temp))
            entries.push_back({GetDisplayNameFromAbsoluteID(pidl), temp, pidl});
    // Orders by name without regard to case; entries with equal names keep the order in which they
    // were found.
    std::stable_sort(entries.begin(), entries.end(), [](const TSystemEntry &a, const TSystemEntry &b) {
        return a.DisplayName.compare(b.DisplayName, Qt::CaseInsensitive) < 0;
    });
    int index = 0;
    for (TSystemEntry &e : entries)
        AddEntry(FNodeSystem, index++, e.DisplayName, e.Path, e.PIDL, kSystemEntry);
}

void TfrmFavorites::FillUserNode()
{
    if (!FFavList)
        return;
    // The state encodes the position in FFavList at this moment: favourite 2 gets -5, and the
    // handlers get back -(-5) - 3 = 2. Any insertion or deletion in the list makes these numbers
    // stale until the group is refilled.
    for (int32_t i = 0; i < FFavList->Count(); ++i)
        AddEntry(FNodeUser, i, FFavList->GetAlias(i), FFavList->GetPath(i), FFavList->GetPIDL(i), -(i + 3));
}

void TfrmFavorites::ExpandItem(QTreeWidgetItem *item)
{
    if (!item || item->parent())
        return;
    FInExpandChange = true;
    // Old rows go first, so expanding a group that is already open rebuilds it instead of doubling
    // its entries.
    ClearChildren(item);
    item->setData(0, kStateRole, kExpanded);
    if (item == FNodeSystem) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FillSystemNode();
        QGuiApplication::restoreOverrideCursor();
    } else if (item == FNodeUser) {
        FillUserNode();
    }
    item->setExpanded(true);
    FInExpandChange = false;
}

void TfrmFavorites::CollapseItem(QTreeWidgetItem *item)
{
    if (!item || item->parent())
        return;
    FInExpandChange = true;
    item->setData(0, kStateRole, kCollapsed);
    item->setExpanded(false);
    // Rows are dropped after the visual collapse, still under the flag. SelectionChanged follows
    // because the focused row may have been one of them.
    ClearChildren(item);
    FInExpandChange = false;
    SelectionChanged();
}

void TfrmFavorites::ExpandCollapse(QTreeWidgetItem *item)
{
    if (!item || item->parent())
        return;
    // Decides by the stored state, which ExpandItem and CollapseItem keep in step with the tree.
    if (StateIndex(item) != kExpanded)
        ExpandItem(item);
    else
        CollapseItem(item);
}

void TfrmFavorites::RefreshUserNode(int32_t selectIndex)
{
    QTreeWidgetItem *current = ListView1->currentItem();
    // Must be read before the collapse, which destroys the rows that current may point to. The
    // group ends up expanded even if the user had closed it.
    const bool onUserEntry = current && current->parent() == FNodeUser;
    CollapseItem(FNodeUser);
    ExpandItem(FNodeUser);
    // The rows are new: the focus stays on the favourite asked for, or goes
    // to the group rather than to whichever row took the old one's place.
    if (selectIndex >= 0 && selectIndex < FNodeUser->childCount())
        ListView1->setCurrentItem(FNodeUser->child(selectIndex));
    else if (onUserEntry)
        ListView1->setCurrentItem(FNodeUser);
    SelectionChanged();
}

void TfrmFavorites::RefreshFavTabs()
{
    if (OnFavTabsUpdate)
        OnFavTabsUpdate(false);
}

void TfrmFavorites::SelectionChanged()
{
    QTreeWidgetItem *row = ListView1->currentItem();
    const int32_t state = row ? StateIndex(row) : kCollapsed;
    // Open works for system entries and favourites (below -1); Remove and Edit work for favourites
    // alone (below -2).
    bbOpen->setEnabled(row && state < -1);
    bbDeleteItem->setEnabled(row && state < -2);
    bbEditItem->setEnabled(row && state < -2);
    if (row && state < -2) {
        const int32_t i = -state - 3;
        // The bound matters during a removal: with three favourites, deleting index 1 leaves two
        // in the list, while the row with state -5 still decodes to 2. If that row becomes current
        // before the rebuild, the comment is cleared instead of read out of range.
        if (FFavList && i < FFavList->Count())
            lblComment->setText(QStringLiteral("  ") + FFavList->GetComment(i));
        else
            lblComment->clear();
    }
}

void TfrmFavorites::ItemDoubleClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    if (!item->parent())
        ExpandCollapse(item);
    else
        bbOpenClick();
}

void TfrmFavorites::bbCancelClick()
{
    reject();
}

void TfrmFavorites::bbOpenClick()
{
    QTreeWidgetItem *row = ListView1->currentItem();
    if (!row || StateIndex(row) >= -1)
        return;
    // The callback runs before the dialog closes and receives a PIDL still owned by the row, so a
    // receiver that needs it for longer must copy it.
    if (OnOpenLocation)
        OnOpenLocation(CallingFrame, RowPIDL(row), row->data(0, kPathRole).toString());
    accept();
}

void TfrmFavorites::bbDeleteItemClick()
{
    QTreeWidgetItem *row = ListView1->currentItem();
    if (!row || StateIndex(row) >= -2 || !FFavList)
        return;
    const int32_t answer =
        DisplayMessageIfNotCheckedForRemember(QStringLiteral("Fav_ConfirmRemoveItem"), TLText("TLConfirmRemoveItem"),
                                              TLText("TLMsgRememberChoice"), tcbOk | tcbCancel, tiQuestion);
    // Any answer other than OK leaves both the list and the tree untouched.
    if (answer != mrOk)
        return;
    // The index is decoded while the row still exists; state -4, for example, removes favourite 1.
    FFavList->DeleteFavItem(-StateIndex(row) - 3);
    if (QTreeWidgetItem *group = row->parent()) {
        // Detaches the row before its PIDL is freed, so the tree no longer holds it when it is
        // deleted.
        group->removeChild(row);
        PItemIDList pidl = const_cast<PItemIDList>(RowPIDL(row));
        PIDLFreeAndNil(pidl);
        delete row;
    }
    if (OnFavTabsUpdate)
        OnFavTabsUpdate(true);
    // Renumbers the remaining rows: after favourite 1 goes, the row marked -5 stands for index 1
    // and needs -4.
    RefreshUserNode();
}

bool TfrmFavorites::ConfirmSummary(const QString &path, const QString &alias, const QString &comment)
{
    const QString text = TLText("TLFavWizFinal") + QStringLiteral("\r\n\r\n") +
                         TLText("TLFavWiz3PathCaption").toUpper() + QStringLiteral(" = ") + path +
                         QStringLiteral("\r\n") + TLText("TLFavWiz2AliasCaption").toUpper() + QStringLiteral(" = ") +
                         alias + QStringLiteral("\r\n") + TLText("TLFavWiz2CommentCaption").toUpper() +
                         QStringLiteral(" = ") + comment;
    return MessageBox(text, kSummaryFlags) == mrOk;
}

void TfrmFavorites::bbAddClick()
{
    if (!FFavList)
        return;
    QString folder;
    PItemIDList pidl = nullptr;
    // A chosen folder without a PIDL is treated like a cancelled dialog, since AddFav works from
    // the PIDL and not from the path.
    if (!WideSelectDirectory2(TLText("TLFavWiz1Dir"), folder, pidl, false) || !pidl) {
        PIDLFreeAndNil(pidl);
        return;
    }
    QString alias = GetDisplayNameFromAbsoluteID(pidl);
    QString comment;
    // The && chain stops at the first cancelled step, so later dialogs do not appear and nothing
    // is added. InputQuery edits alias and comment in place, and the summary shows the edited
    // values.
    const bool go =
        InputQuery(TLText("TLFavWiz2AliasCaption"),
                   TLText("TLFavWiz2Alias") + QStringLiteral("\r\n") + TLText("TLFavWiz2AliasExample"), alias) &&
        InputQuery(TLText("TLFavWiz2CommentCaption"),
                   TLText("TLFavWiz3Comment") + QStringLiteral("\r\n") + TLText("TLFavWiz3CommentExample"), comment) &&
        ConfirmSummary(folder, alias, comment);
    if (go)
        FFavList->AddFav(pidl, comment, alias);
    // Reached on both outcomes, so the PIDL is freed whether or not the favourite was added.
    PIDLFreeAndNil(pidl);
    if (!go)
        return;
    RefreshFavTabs();
    RefreshUserNode();
}

void TfrmFavorites::bbEditItemClick()
{
    QTreeWidgetItem *row = ListView1->currentItem();
    if (!row) {
        MessageBox(TLText("TLErrNoItemSelected"), MB_ICONWARNING);
        return;
    }
    if (StateIndex(row) >= -2 || !FFavList)
        return;
    int32_t i = -StateIndex(row) - 3;
    // Guards against a row whose stored index no longer exists in the list.
    if (i >= FFavList->Count())
        return;
    QString alias = FFavList->GetAlias(i);
    QString comment = FFavList->GetComment(i);
    const QString path = FFavList->GetPath(i);

    if (!InputQuery(TLText("TLFavWiz2AliasCaption"), TLText("TLFavWiz2Alias"), alias))
        return;
    alias = alias.trimmed();
    // A blank alias falls back to the last part of the path: "/home/u/Music" gives "Music".
    if (alias.isEmpty())
        alias = ExtractFileName(path);
    if (!InputQuery(TLText("TLFavWiz2CommentCaption"), TLText("TLFavWiz3Comment"), comment))
        return;
    comment = comment.trimmed();
    if (!ConfirmSummary(path, alias, comment))
        return;

    // Looks for another favourite with the same alias, ignoring case and skipping the edited one.
    // Nothing has been written yet, so answering anything but Yes abandons the whole edit.
    for (int32_t j = 0; j < FFavList->Count(); ++j) {
        if (j == i || FFavList->GetAlias(j).compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        const int32_t answer = DisplayMessageIfNotCheckedForRemember(
            QStringLiteral("Fav_CreateCollision"), TLFillPercentS(TLText("TLOpsTrdErrCreateCollision"), {alias}),
            TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiWarning);
        if (answer != mrYes)
            return;
        FFavList->DeleteFavItem(j);
        // Removing an earlier entry moves the edited one up: with i = 4 and a collision at j = 1,
        // the edited favourite is now at 3. Without this, the new alias would land on its
        // neighbour.
        if (j < i)
            --i;
        // Only the first match is replaced; the deletion has also shifted the positions after j.
        break;
    }
    FFavList->SetAlias(i, alias);
    FFavList->SetComment(i, comment);
    // Must come before RefreshUserNode, which deletes this row and selects the new one at index i.
    row->setText(0, FFavList->GetAlias(i));
    lblComment->setText(QStringLiteral("  ") + comment);
    RefreshFavTabs();
    RefreshUserNode(i);
}
