/*
 * Shows two folders as a pair of mirrored trees and lets the user mark rows for copying, moving or
 * deleting. OpenFolder stores a side's path and drops old results; DoCompare checks both paths,
 * runs the comparison and hands the records to a model shared by both trees. Selection, expansion
 * and scrolling are copied from one tree to the other, with FChanging held so that the copy does
 * not echo back. Marks live in the records; DeleteMarked and Synchronize turn them into path
 * lists, run the operations dialog and compare afresh. Records belong to FCompare, so the model
 * must let go of them before they are cleared.
 */
#include "compare/folder/FrameDiffDir.h"

#include "compare/folder/FrameDiffDirModel.h"
#include "compare/folder/frmComparisonProgress.h"
#include "compare/folder/frmDiffOps.h"
#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLFileCategories.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLLanguageController.h"
#include "ui/TLPathInput.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_set>

using namespace TLFolderDiff;

// When set, it receives the prepared operations dialog in place of Dialog.Launch(); LaunchDiffOps
// does not use the number it returns.
std::function<int(TfrmDiffOps &)> TFrameDiffDir::DiffOpsLauncher;

namespace {

// The folder can be opened and its entries looked at (read and search
// rights); otherwise a comparison would take it for empty.
bool CanListFolder(const QString &path)
{
    // Opening a directory with O_RDONLY tests the read right, and O_DIRECTORY makes the call fail
    // on anything that is not a folder.
    const int fd = NativeOpen(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Looking up "." inside needs the search right, as every entry does.
    const int self = ::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    // The first descriptor is closed by now whichever way the lookup went, so this early return
    // leaks nothing.
    if (self < 0)
        return false;
    ::close(self);
    return true;
}

// Scales v by num/den and keeps v when MulDiv gives a negative result. For example, 20 scaled from
// 100 to 150 percent becomes 30.
int MulDivInt(int v, int num, int den)
{
    const int r = MulDiv(v, num, den);
    return r < 0 ? v : r;
}

// The first dropped item when it is an existing folder.
QString DroppedFolder(const QMimeData *Data)
{
    if (!Data || !Data->hasUrls() || Data->urls().isEmpty())
        return {};
    // Further dropped items are ignored, even when the first one turns out to be unsuitable and a
    // later one is a folder.
    const QUrl url = Data->urls().first();
    // An address that is not a local file has no path to compare, so it counts as no folder.
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).isDir() ? path : QString();
}

// Appends a record before its descendants, which gives the row order of a fully expanded tree.
// BuildDeleteLists depends on it: it reverses this order to put contents before their folders. The
// recursion goes as deep as the tree.
void CollectTreeOrder(const std::vector<TFolderDiffItem *> &List, std::vector<TFolderDiffItem *> &Out)
{
    for (TFolderDiffItem *rec : List) {
        Out.push_back(rec);
        CollectTreeOrder(rec->ChildrenItems, Out);
    }
}

} // namespace

TFrameDiffDir::TFrameDiffDir(QWidget *parent)
    : QWidget(parent), FColors(new TDiffDirColors{ColorModified, ColorAdded, ColorDeleted, {}, {}, {}, {}, {}, {}})
{
    setObjectName(QStringLiteral("FrameDiffDir"));
    // The order matters: BuildUi puts the actions into the toolbar and the menu, RetranslateUi
    // writes to both actions and widgets, and UpdateActions asks the trees and the model for the
    // current row.
    BuildActions();
    BuildUi();
    RetranslateUi();
    UpdateActions();
    // With this object as the receiver, Qt drops the connection when the frame is destroyed, so
    // the manager cannot call into a dead frame.
    connect(&TTLLanguageManager::Instance(), &TTLLanguageManager::LanguageChanged, this, &TFrameDiffDir::RetranslateUi);
}

// The body runs before the members are destroyed and before QWidget deletes the child widgets, so
// the path boxes and trees can still be used here.
TFrameDiffDir::~TFrameDiffDir()
{
    // Undoes the registration that eventFilter makes when a path box gets the focus.
    RemoveEditboxFromAutoComplete(edPath1);
    RemoveEditboxFromAutoComplete(edPath2);
    // The views go before the model and records they show.
    VstLeft->setModel(nullptr);
    VstRight->setModel(nullptr);
}

// ---- construction ------------------------------------------------------------

void TFrameDiffDir::BuildActions()
{
    struct TDef
    {
        // Address of the member pointer that receives the new action, so the loop below can fill
        // the members from the table.
        QAction **Target;
        const char *Name;
        // Stored as the action's data and cast back to TOperationTodo by the trigger handlers and
        // by UpdateActions.
        int Tag;
        // Index handed to Glyph(); -1 leaves the action without an icon. For the copy, move and
        // delete actions these are the numbers MarkGlyphIndex returns, so a marked row shows the
        // same picture as its button.
        int Glyph;
    };
    // actSynchronize carries otNone because it is no mark. CheckCapabilities accepts otNone for a
    // row of whatever kind, so the action is enabled as soon as there is a current row.
    const TDef defs[] = {
        {&actCopyLTR, "actCopyLTR", otCopyLTR, 8},
        {&actCopyRTL, "actCopyRTL", otCopyRTL, 9},
        {&actMoveLTR, "actMoveLTR", otMoveLTR, 10},
        {&actMoveRTL, "actMoveRTL", otMoveRTL, 11},
        {&actClearOps, "actClearOps", otNone, -1},
        {&actDelLeft, "actDelLeft", otDelLeft, 17},
        {&actDelRight, "actDelRight", otDelRight, 18},
        {&actDelBoth, "actDelBoth", otDelBoth, 20},
        {&actCompareFiles, "actCompareFiles", otCompare, 12},
        {&actQuickViewLeft, "actQuickViewLeft", otQuickViewLeft, 13},
        {&actQuickViewRight, "actQuickViewRight", otQuickViewRight, 14},
        {&actEditLeft, "actEditLeft", otEditLeft, 15},
        {&actEditRight, "actEditRight", otEditRight, 16},
        {&actSynchronize, "actSynchronize", otNone, 21},
    };
    for (const TDef &d : defs) {
        auto *a = new QAction(this);
        a->setObjectName(QString::fromLatin1(d.Name));
        a->setData(d.Tag);
        if (d.Glyph >= 0)
            a->setIcon(QIcon(Glyph(d.Glyph, 16)));
        *d.Target = a;
    }
    QFont bold = actSynchronize->font();
    bold.setBold(true);
    actSynchronize->setFont(bold);

    // These only set marks on the selected rows (false means not all rows); nothing on disk
    // changes until Synchronize runs.
    for (QAction *a : {actCopyLTR, actCopyRTL, actMoveLTR, actMoveRTL, actClearOps})
        connect(a, &QAction::triggered, this,
                [this, a] { ChangeOperationTodo(TOperationTodo(a->data().toInt()), false); });
    // Unlike copy and move marks, a delete mark is carried out at once, after a confirmation.
    for (QAction *a : {actDelLeft, actDelRight, actDelBoth})
        connect(a, &QAction::triggered, this, [this, a] { DeleteMarked(TOperationTodo(a->data().toInt())); });
    connect(actCompareFiles, &QAction::triggered, this, &TFrameDiffDir::CompareFiles);
    connect(actQuickViewLeft, &QAction::triggered, this, &TFrameDiffDir::QuickViewLeft);
    connect(actQuickViewRight, &QAction::triggered, this, &TFrameDiffDir::QuickViewRight);
    connect(actEditLeft, &QAction::triggered, this, &TFrameDiffDir::EditLeft);
    connect(actEditRight, &QAction::triggered, this, &TFrameDiffDir::EditRight);
    connect(actSynchronize, &QAction::triggered, this, &TFrameDiffDir::Synchronize);
}

// Builds the foldable option sections and sets the label, check box and mask box members as it
// goes. BuildUi calls it before the trees exist, so event filters installed here can fire while
// the frame is half built.
QWidget *TFrameDiffDir::BuildOptionsPanel()
{
    pnlOptions = new QWidget(this);
    pnlOptions->setObjectName(QStringLiteral("pnlOptions"));
    pnlOptions->setFixedWidth(FOptionsWidth);
    auto *lay = new QVBoxLayout(pnlOptions);
    lay->setContentsMargins(2, 2, 2, 2);

    // A header that folds its panel away and back.
    auto section = [this, lay](QLabel *&Header, const char *Name) {
        auto *btn = new QToolButton(pnlOptions);
        btn->setObjectName(QString::fromLatin1(Name) + QStringLiteral("Header"));
        btn->setCheckable(true);
        btn->setChecked(true);
        btn->setArrowType(Qt::DownArrow);
        btn->setAutoRaise(true);
        Header = new QLabel(pnlOptions);
        QFont f = Header->font();
        f.setBold(true);
        Header->setFont(f);
        auto *row = new QHBoxLayout;
        row->addWidget(btn);
        row->addWidget(Header, 1);
        lay->addLayout(row);
        auto *body = new QWidget(pnlOptions);
        body->setObjectName(QString::fromLatin1(Name));
        auto *bl = new QVBoxLayout(body);
        bl->setContentsMargins(8, 0, 0, 4);
        lay->addWidget(body);
        // The body is the context object of the connection, so the handler goes away together with
        // the widget it shows and hides.
        connect(btn, &QToolButton::toggled, body, [btn, body](bool on) {
            body->setVisible(on);
            btn->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
        });
        // The caller gets the layout of the foldable body, not of the header row, so what it adds
        // disappears when the section is folded.
        return bl;
    };
    auto box = [this](QVBoxLayout *l, QCheckBox *&Box, const char *Name, void (TFrameDiffDir::*Setter)(bool)) {
        Box = new QCheckBox(pnlOptions);
        Box->setObjectName(QString::fromLatin1(Name));
        Box->setChecked(true);
        l->addWidget(Box);
        // The clicked signal comes from the user alone, whereas toggled would also follow
        // setChecked. The setters call setChecked themselves, so toggled would run them a second
        // time and start another comparison.
        connect(Box, &QCheckBox::clicked, this, [this, Setter](bool on) { (this->*Setter)(on); });
    };

    QVBoxLayout *opts = section(lblCompareOptions, "pnlCompareOptions");
    box(opts, chkIgnoreNameCase, "chkIgnoreNameCase", &TFrameDiffDir::SetIgnoreNameCase);
    box(opts, chkRecursive, "chkRecursive", &TFrameDiffDir::SetRecursive);
    box(opts, chkIgnoreDate, "chkIgnoreDate", &TFrameDiffDir::SetIgnoreDate);
    box(opts, chkIgnoreContent, "chkIgnoreContent", &TFrameDiffDir::SetIgnoreContent);
    box(opts, chkIgnoreReparse, "chkIgnoreReparse", &TFrameDiffDir::SetIgnoreReparse);
    box(opts, chkIgnoreHardLinks, "chkIgnoreHardLinks", &TFrameDiffDir::SetIgnoreHardLinks);
    box(opts, chkIgnoreOnlineOnly, "chkIgnoreOnlineOnly", &TFrameDiffDir::SetIgnoreOnlineOnly);
    // Linux keeps every file's content on its disk: the box would change nothing.
    chkIgnoreOnlineOnly->setVisible(false);

    auto mask = [this, opts](QLabel *&Label, QComboBox *&Box, const char *Name) {
        Label = new QLabel(pnlOptions);
        opts->addWidget(Label);
        Box = new QComboBox(pnlOptions);
        Box->setObjectName(QString::fromLatin1(Name));
        Box->setEditable(true);
        // Stops the combo box from adding typed text to its list by itself; ApplyMask passes a
        // confirmed mask to TMaskComboBoxHelper instead.
        Box->setInsertPolicy(QComboBox::NoInsert);
        opts->addWidget(Box);
        // Without an ini file path the box stays a plain editable combo box.
        if (!TrovelanderSetting::TLIniFilePath.isEmpty())
            TMaskComboBoxHelper::For(Box)->TakeOverComboBox(TrovelanderSetting::TLIniFilePath, false);
        // The key presses arrive at the inner line edit, not at the combo box, so eventFilter has
        // to watch that one for Enter and Tab.
        Box->lineEdit()->installEventFilter(this);
    };
    mask(lblIncludeMask, cbIncludeMask, "cbIncludeMask");
    mask(lblExcludeMask, cbExcludeMask, "cbExcludeMask");
    cbIncludeMask->setEditText(FMask);
    cbExcludeMask->setEditText(FMaskExclude);

    QVBoxLayout *disp = section(lblResultDisplay, "pnlResultDisplay");
    box(disp, chkShowDiffOnBoth, "chkShowDiffOnBoth", &TFrameDiffDir::SetShowDiffOnBoth);
    box(disp, chkShowDiffOnLeft, "chkShowDiffOnLeft", &TFrameDiffDir::SetShowDiffOnLeft);
    box(disp, chkShowDiffOnRight, "chkShowDiffOnRight", &TFrameDiffDir::SetShowDiffOnRight);
    box(disp, chkShowSimilar, "chkShowSimilar", &TFrameDiffDir::SetShowSimilar);
    // Takes up the spare height, so the sections stay at the top when one of them is folded.
    lay->addStretch(1);
    return pnlOptions;
}

// Builds the path row and tree of one side and stores them in that side's members at the end. Both
// trees use the same model and delegate and merely hide each other's columns, which is why a
// record stands in the same row on both sides.
QWidget *TFrameDiffDir::BuildTreePanel(int Side)
{
    auto *panel = new QWidget(this);
    panel->setObjectName(Side == 1 ? QStringLiteral("pnlTree1") : QStringLiteral("pnlTree2"));
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);

    auto *pathRow = new QWidget(panel);
    pathRow->setObjectName(Side == 1 ? QStringLiteral("pnlPath1") : QStringLiteral("pnlPath2"));
    auto *pl = new QHBoxLayout(pathRow);
    // The right box lines up with the name column, past the mark column.
    pl->setContentsMargins(Side == 2 ? 20 : 0, 0, 0, 0);
    pl->setSpacing(1);
    auto *ed = new QLineEdit(pathRow);
    ed->setObjectName(Side == 1 ? QStringLiteral("edPath1") : QStringLiteral("edPath2"));
    QFont f = ed->font();
    f.setBold(true);
    ed->setFont(f);
    // The edit would otherwise take a drop as text. Refusing it lets the drop go to the path row
    // around it, which eventFilter handles.
    ed->setAcceptDrops(false);
    auto *btn = new QToolButton(pathRow);
    btn->setObjectName(Side == 1 ? QStringLiteral("btnBrowse1") : QStringLiteral("btnBrowse2"));
    btn->setText(QStringLiteral("..."));
    pl->addWidget(ed, 1);
    pl->addWidget(btn);
    lay->addWidget(pathRow);
    pathRow->setAcceptDrops(true);
    pathRow->installEventFilter(this);
    ed->installEventFilter(this);

    auto *tree = new QTreeView(panel);
    tree->setObjectName(Side == 1 ? QStringLiteral("VstLeft") : QStringLiteral("VstRight"));
    tree->setModel(FModel);
    tree->setItemDelegate(FDelegate);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row for all; it holds only as long as the delegate gives rows the
    // same height.
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
    tree->setRootIsDecorated(true);
    // A double click starts CompareFiles instead and should not open or close a folder on the way.
    tree->setExpandsOnDoubleClick(false);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    tree->setAcceptDrops(true);
    tree->viewport()->setAcceptDrops(true);
    // Mouse and drop events of an item view are delivered to its viewport, so a filter on the tree
    // itself would miss them.
    tree->viewport()->installEventFilter(this);
    QHeaderView *h = tree->header();
    // A date column shows a whole date and time (the widest such text of
    // the format in use) beside its title.
    const QFontMetrics fm(tree->font());
    const int dateWidth =
        std::max(fm.horizontalAdvance(FormatDateTimeText(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)))),
                 fm.horizontalAdvance(TLText("TLDiffColDate"))) +
        PxlDPI(16);
    h->setStretchLastSection(Side == 2);
    h->setSectionsMovable(false);
    h->setMinimumSectionSize(10);
    if (Side == 1) {
        // The model's columns are split at dcMark: the ones before it belong to the left tree,
        // dcMark and the ones after it to the right. A new column must be added on the proper side
        // of dcMark.
        for (int c = dcMark; c < dcCount; ++c)
            tree->setColumnHidden(c, true);
        h->resizeSection(dcName1, 300);
        h->resizeSection(dcSize1, 100);
        h->resizeSection(dcDate1, dateWidth);
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both trees show this bar permanently. If only one had it, the viewports would differ in
        // height and equal scroll values could show different rows at the end.
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else {
        for (int c = dcName1; c < dcMark; ++c)
            tree->setColumnHidden(c, true);
        // Puts the indentation and the branch arrows into the name column and leaves the mark
        // column free for its glyphs.
        tree->setTreePosition(dcName2);
        h->resizeSection(dcMark, 20);
        // The width cannot be dragged, because the left margin of the right path row is set to
        // match it.
        h->setSectionResizeMode(dcMark, QHeaderView::Fixed);
        h->resizeSection(dcName2, 300);
        h->resizeSection(dcSize2, 100);
        h->resizeSection(dcDate2, dateWidth);
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    h->setFixedHeight(FHeaderHeight);
    lay->addWidget(tree, 1);

    // textEdited reports typing only, so the setText in OpenFolder does not come back here. Each
    // change of the trimmed text drops the results without starting a comparison. A trailing blank
    // leaves the path unchanged, so OpenFolder returns early and the blank stays in the box, which
    // lets names containing blanks be typed.
    connect(ed, &QLineEdit::textEdited, this, [this, Side](const QString &t) { OpenFolder(Side, t.trimmed()); });
    connect(btn, &QToolButton::clicked, this, [this, Side] { BrowseFolder(Side); });
    // These connections belong to the selection model that setModel created above; giving the tree
    // another model later would lose them. The current row can change without the selection, hence
    // the second signal.
    connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, tree] { MirrorSelection(tree); });
    connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this, tree] { MirrorSelection(tree); });
    connect(tree, &QTreeView::expanded, this, [this, tree](const QModelIndex &i) { MirrorExpansion(tree, i, true); });
    connect(tree, &QTreeView::collapsed, this, [this, tree](const QModelIndex &i) { MirrorExpansion(tree, i, false); });
    // Setting the other bar fires its own valueChanged; FChanging ends the exchange after one
    // step.
    connect(tree->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, tree](int v) {
        if (FChanging)
            return;
        FChanging = true;
        OtherTree(tree)->verticalScrollBar()->setValue(v);
        FChanging = false;
    });
    // The left tree has no bar of its own: its range follows the right one.
    connect(tree, &QTreeView::doubleClicked, this, [this] { CompareFiles(); });
    connect(tree, &QWidget::customContextMenuRequested, this,
            [this, tree](const QPoint &p) { ShowContextMenu(tree, tree->viewport()->mapToGlobal(p)); });

    // eventFilter takes a set VstRight as the sign that construction is far enough along, so the
    // right panel has to be built last.
    if (Side == 1) {
        edPath1 = ed;
        btnBrowse1 = btn;
        VstLeft = tree;
    } else {
        edPath2 = ed;
        btnBrowse2 = btn;
        VstRight = tree;
        pnlPath2 = pathRow;
    }
    return panel;
}

void TFrameDiffDir::BuildUi()
{
    // Both must exist before BuildTreePanel, which gives them to the trees.
    FModel = new TDiffDirModel(this);
    FDelegate = new TDiffDirDelegate(*FColors, this);

    auto *main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);
    main->addWidget(BuildOptionsPanel());

    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlTrees"));
    auto *rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(2);
    tbDiffDir = new QToolBar(right);
    tbDiffDir->setObjectName(QStringLiteral("tbDiffDir"));
    tbDiffDir->setIconSize(QSize(FGlyphSize, FGlyphSize));
    for (QAction *a : {actCopyLTR, actCopyRTL, actMoveLTR, actMoveRTL, actClearOps})
        tbDiffDir->addAction(a);
    tbDiffDir->addSeparator();
    for (QAction *a : {actDelLeft, actDelRight, actDelBoth})
        tbDiffDir->addAction(a);
    tbDiffDir->addSeparator();
    tbDiffDir->addAction(actCompareFiles);
    tbDiffDir->addSeparator();
    for (QAction *a : {actQuickViewLeft, actQuickViewRight, actEditLeft, actEditRight})
        tbDiffDir->addAction(a);
    tbDiffDir->addSeparator();
    tbDiffDir->addAction(actSynchronize);
    // Only this button shows its text beside the icon; the others keep the toolbar's style.
    if (auto *b = qobject_cast<QToolButton *>(tbDiffDir->widgetForAction(actSynchronize)))
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    rl->addWidget(tbDiffDir);

    pmTrees = new QMenu(this);
    pmTrees->setObjectName(QStringLiteral("pmTrees"));
    for (QAction *a : {actCopyLTR, actCopyRTL, actMoveLTR, actMoveRTL, actClearOps})
        pmTrees->addAction(a);
    pmTrees->addSeparator();
    for (QAction *a : {actDelLeft, actDelRight, actDelBoth})
        pmTrees->addAction(a);
    pmTrees->addSeparator();
    pmTrees->addAction(actCompareFiles);
    pmTrees->addSeparator();
    for (QAction *a : {actQuickViewLeft, actQuickViewRight, actEditLeft, actEditRight})
        pmTrees->addAction(a);
    // Refreshes the enabled states just before the menu opens, so they fit the current selection.
    connect(pmTrees, &QMenu::aboutToShow, this, &TFrameDiffDir::UpdateActions);

    splTrees = new QSplitter(Qt::Horizontal, right);
    splTrees->setObjectName(QStringLiteral("splTrees"));
    splTrees->setChildrenCollapsible(false);
    splTrees->addWidget(BuildTreePanel(1));
    splTrees->addWidget(BuildTreePanel(2));
    rl->addWidget(splTrees, 1);
    // Handle 0 of a QSplitter is the hidden one before the first widget; the bar between the two
    // panels is handle 1.
    splTrees->handle(1)->installEventFilter(this);
    // Remembers the user's split as a whole percentage for ApplySplit. Widths of 300 and 500 give
    // 300 * 100 / 800 = 37. The test for a positive total avoids a division by zero.
    connect(splTrees, &QSplitter::splitterMoved, this, [this] {
        const QList<int> s = splTrees->sizes();
        const int total = s.value(0) + s.value(1);
        if (total > 0)
            FSplitterRatioPerc = s.value(0) * 100 / total;
    });

    lblStatusLine = new QLabel(right);
    lblStatusLine->setObjectName(QStringLiteral("lblStatusLine"));
    lblStatusLine->setAlignment(Qt::AlignCenter);
    rl->addWidget(lblStatusLine);

    auto *stb = new QStatusBar(right);
    stb->setObjectName(QStringLiteral("stbDiffDir"));
    stb->setSizeGripEnabled(false);
    // The order must be that of TFolderCompare::StatusTexts, since UpdateStatusBar matches texts
    // and labels by position.
    const char *names[4] = {"stbLblLeftOnly", "stbLblModified", "stbLblRightOnly", "stbLblTotals"};
    for (int i = 0; i < 4; ++i) {
        stbLabels[i] = new QLabel(stb);
        stbLabels[i]->setObjectName(QString::fromLatin1(names[i]));
        // Only the totals label stretches, so it takes the rest of the bar's width.
        stb->addWidget(stbLabels[i], i == 3 ? 1 : 0);
    }
    rl->addWidget(stb);
    main->addWidget(right, 1);
}

void TFrameDiffDir::RetranslateUi()
{
    const std::pair<QAction *, const char *> acts[] = {
        {actCopyLTR, "TLDiffActCopyLTR"},
        {actCopyRTL, "TLDiffActCopyRTL"},
        {actMoveLTR, "TLDiffActMoveLTR"},
        {actMoveRTL, "TLDiffActMoveRTL"},
        {actClearOps, "TLDiffActClearOps"},
        {actDelLeft, "TLDiffActDelLeft"},
        {actDelRight, "TLDiffActDelRight"},
        {actDelBoth, "TLDiffActDelBoth"},
        {actCompareFiles, "TLDiffActCompareFiles"},
        {actQuickViewLeft, "TLDiffActQuickViewLeft"},
        {actQuickViewRight, "TLDiffActQuickViewRight"},
        {actEditLeft, "TLDiffActEditLeft"},
        {actEditRight, "TLDiffActEditRight"},
        {actSynchronize, "TLDiffActSynchronize"},
    };
    for (const auto &[a, key] : acts) {
        a->setText(TLText(key));
        // The tooltip's key is the text's key with "Hint" appended, as in TLDiffActCopyLTRHint, so
        // a new action needs both texts.
        a->setToolTip(TLText(QString::fromLatin1(key) + QStringLiteral("Hint")));
    }
    const std::pair<QCheckBox *, const char *> boxes[] = {
        {chkIgnoreNameCase, "TLDiffOptIgnoreNameCase"},
        {chkRecursive, "TLDiffOptRecursive"},
        {chkIgnoreDate, "TLDiffOptIgnoreDate"},
        {chkIgnoreContent, "TLDiffOptIgnoreContent"},
        {chkIgnoreReparse, "TLDiffOptIgnoreReparse"},
        {chkIgnoreHardLinks, "TLDiffOptIgnoreHardLinks"},
        {chkIgnoreOnlineOnly, "TLDiffOptIgnoreOnlineOnly"},
        {chkShowDiffOnBoth, "TLDiffOptShowDiffOnBoth"},
        {chkShowDiffOnLeft, "TLDiffOptShowDiffOnLeft"},
        {chkShowDiffOnRight, "TLDiffOptShowDiffOnRight"},
        {chkShowSimilar, "TLDiffOptShowSimilar"},
    };
    for (const auto &[b, key] : boxes)
        b->setText(TLText(key));
    lblCompareOptions->setText(TLText("TLDiffPnlCompareOptions"));
    lblResultDisplay->setText(TLText("TLDiffPnlResultDisplay"));
    lblIncludeMask->setText(TLText("TLDiffIncludeMask"));
    lblExcludeMask->setText(TLText("TLDiffExcludeMask"));
    cbIncludeMask->setToolTip(TLText("TLCommMaskHint"));
    cbExcludeMask->setToolTip(TLText("TLCommMaskHint"));
    // The column titles come from the model; this signal makes both headers ask for them again in
    // the new language.
    FModel->headerDataChanged(Qt::Horizontal, 0, dcCount - 1);
}

void TFrameDiffDir::changeEvent(QEvent *Event)
{
    // Qt may send events before BuildUi has run. The label is null until then, and RetranslateUi
    // would write through null pointers.
    if (Event->type() == QEvent::LanguageChange && lblCompareOptions)
        RetranslateUi();
    QWidget::changeEvent(Event);
}

// ---- opening and comparing ------------------------------------------------------

QString TFrameDiffDir::Folder1() const
{
    return FFolderPath1;
}

QString TFrameDiffDir::Folder2() const
{
    return FFolderPath2;
}

void TFrameDiffDir::OpenFolder1(const QString &Path)
{
    OpenFolder(1, Path);
}

void TFrameDiffDir::OpenFolder2(const QString &Path)
{
    OpenFolder(2, Path);
}

void TFrameDiffDir::ClearResults()
{
    // The model holds plain pointers to the records, so it is emptied before FCompare deletes
    // them.
    FModel->SetRecords({});
    FCompare.Clear();
    // The top-level list points into FFolderDiffItems, and those records point to the items of
    // both sides, so the lists go from the users to the used.
    FCompare.TopLevelItems.clear();
    FCompare.FFolderDiffItems.clear();
    FCompare.FFolderItems1.clear();
    FCompare.FFolderItems2.clear();
    for (QLabel *l : stbLabels)
        l->clear();
    lblStatusLine->clear();
    // With no current row left, this disables the actions.
    UpdateActions();
}

void TFrameDiffDir::OpenFolder(int Side, const QString &Path)
{
    QString &current = Side == 1 ? FFolderPath1 : FFolderPath2;
    // An unchanged path keeps the results on screen. Reset has to get round this test by blanking
    // the stored paths first.
    if (Path == current)
        return;
    bool &cleared = Side == 1 ? bFolderItems1Cleared : bFolderItems2Cleared;
    // Raised while the side is being changed, so that a DoCompare arriving in between returns at
    // once. Lowering it at the end also marks the side as opened, which DoCompare and Reset ask
    // for.
    cleared = true;
    ClearResults();
    current = Path;
    QLineEdit *ed = Side == 1 ? edPath1 : edPath2;
    if (ed->text() != Path) {
        // Keeps the cursor where the user types.
        const int pos = ed->cursorPosition();
        ed->setText(Path);
        // setText moves the cursor to the end. The old position is put back, limited to the new
        // length: position 12 in a path now 8 characters long becomes 8.
        ed->setCursorPosition(std::min(pos, int(Path.size())));
    }
    FCompare.FFolderPath1 = FFolderPath1;
    FCompare.FFolderPath2 = FFolderPath2;
    cleared = false;
}

void TFrameDiffDir::Reset()
{
    // Taken as copies because the fields are cleared next. With the fields empty, OpenFolder sees
    // a non-empty path as a change and drops the results; otherwise it would return early.
    const QString p1 = FFolderPath1, p2 = FFolderPath2;
    FFolderPath1.clear();
    FFolderPath2.clear();
    if (!bFolderItems1Cleared && !bFolderItems2Cleared) {
        OpenFolder1(p1);
        OpenFolder2(p2);
    } else {
        // A side that was opened keeps its folder while the other one has
        // never been: dropping it would make the next comparison report the
        // opened side as invalid.
        FFolderPath1 = p1;
        FFolderPath2 = p2;
        ClearResults();
    }
}

// Used after a change of options, masks or disk contents, when the records no longer describe what
// is there.
void TFrameDiffDir::ResetAndCompare()
{
    Reset();
    DoCompare();
}

void TFrameDiffDir::DoCompare()
{
    // Puts the masks in force back into the boxes. Text typed there but not confirmed with Enter
    // or Tab is dropped, so the boxes show what the run really uses.
    cbIncludeMask->setEditText(FMask);
    cbExcludeMask->setEditText(FMaskExclude);
    // A run already going on blocks a second one, and both sides must have been opened before
    // there is something to compare.
    if (FComparing || bFolderItems1Cleared || bFolderItems2Cleared)
        return;
    if (FFolderPath1 == FFolderPath2) {
        MessageBox(TLText("TLDiffSamePath"), MB_OK | MB_ICONWARNING);
        return;
    }
    // The left side is tested first, and the first unusable folder ends the attempt with its path
    // selected for correction.
    const std::pair<const QString *, QLineEdit *> sides[] = {{&FFolderPath1, edPath1}, {&FFolderPath2, edPath2}};
    for (int i = 0; i < 2; ++i) {
        if (!QFileInfo(*sides[i].first).isDir() || !CanListFolder(*sides[i].first)) {
            MessageBox(TLText(i == 0 ? "TLDiffErrLeftPath" : "TLDiffErrRightPath") + QStringLiteral("\r\n") +
                           *sides[i].first,
                       MB_OK | MB_ICONWARNING);
            sides[i].second->selectAll();
            if (TLCanFocus(sides[i].second))
                sides[i].second->setFocus();
            return;
        }
    }

    // The fields are copied to the options only here, so a changed option has no effect on
    // existing results until the next run.
    TFolderCompareOptions &o = FCompare.Options;
    o.IgnoreNameCase = FIgnoreNameCase;
    o.Recursive = FRecursive;
    o.IgnoreDate = FIgnoreDate;
    o.IgnoreContent = FIgnoreContent;
    o.IgnoreReparse = FIgnoreReparse;
    o.IgnoreHardLinks = FIgnoreHardLinks;
    o.IgnoreOnlineOnly = FIgnoreOnlineOnly;
    // Dot-files count as soon as the panes show them, so that folders that
    // differ only in them are not called identical.
    o.IncludeHidden = TrovelanderSetting::ShowHiddenSystem;
    o.Mask = FMask;
    o.MaskExclude = FMaskExclude;
    FCompare.FFolderPath1 = FFolderPath1;
    FCompare.FFolderPath2 = FFolderPath2;

    FComparing = true;
    // Starts as not finished with the present content setting. If there is neither a runner nor a
    // dialog, the code below then simply clears the results.
    TComparisonOutcome outcome{false, FIgnoreContent};
    // A set ComparisonRunner replaces the progress dialog and has to return the same kind of
    // outcome.
    if (ComparisonRunner) {
        outcome = ComparisonRunner(FCompare, FFolderPath1, FFolderPath2, FIgnoreContent);
    } else if (TformComparisonProgress *dlg = TformComparisonProgress::Instance(this)) {
        outcome = dlg->RunComparison(FCompare, FFolderPath1, FFolderPath2, FIgnoreContent, chkIgnoreContent->text());
    }
    FComparing = false;
    // The dialog's switch may have changed the content setting; the run that
    // ended already used it.
    if (outcome.IgnoreContent != FIgnoreContent) {
        FIgnoreContent = outcome.IgnoreContent;
        // setChecked does not emit clicked, so bringing the box into step starts no new
        // comparison.
        chkIgnoreContent->setChecked(FIgnoreContent);
    }
    // A comparison that was broken off leaves empty trees rather than part of a result.
    if (!outcome.Finished) {
        ClearResults();
        return;
    }
    FCompare.ComputeCounters();
    UpdateStatusBar();
    // Has to come before InitTreeViews, which hides rows according to the IsVisible flags set
    // here. The four values follow the order of TFolderDisplayFilters: both, left, right, similar.
    FCompare.SetItemsVisibility({FShowDiffOnBoth, FShowDiffOnLeft, FShowDiffOnRight, FShowSimilar});
    InitTreeViews();
}

void TFrameDiffDir::UpdateStatusBar()
{
    const QStringList texts = FCompare.StatusTexts();
    // value(i) gives an empty string past the end of the list, so a short list blanks the
    // remaining labels.
    for (int i = 0; i < 4; ++i)
        stbLabels[i]->setText(texts.value(i));
}

bool TFrameDiffDir::SaveDiffReport(const QString &FileName, QString *ErrorText)
{
    return FCompare.SaveDiffReport(FileName, ErrorText);
}

// ---- options ------------------------------------------------------------------

void TFrameDiffDir::SetCompareOption(bool &Field, QCheckBox *Box, bool Value)
{
    // Field is one of the frame's option members, so it must be set before the comparison below
    // reads it. There is no test for an unchanged value: setting the same one compares again.
    Field = Value;
    Box->setChecked(Value);
    ResetAndCompare();
}

void TFrameDiffDir::SetDisplayFilter(bool &Field, QCheckBox *Box, bool Value)
{
    // The member changes first because all four filters are read again below. The records stay as
    // they are; only their visibility is worked out anew, so no folder is read.
    Field = Value;
    Box->setChecked(Value);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FCompare.SetItemsVisibility({FShowDiffOnBoth, FShowDiffOnLeft, FShowDiffOnRight, FShowSimilar});
    ApplyItemsVisibility();
    QApplication::restoreOverrideCursor();
}

// BuildOptionsPanel hands this and the following setters to the check boxes as member pointers.
// Those going through SetCompareOption start a new comparison.
void TFrameDiffDir::SetIgnoreNameCase(bool v)
{
    SetCompareOption(FIgnoreNameCase, chkIgnoreNameCase, v);
}
void TFrameDiffDir::SetRecursive(bool v)
{
    SetCompareOption(FRecursive, chkRecursive, v);
}
void TFrameDiffDir::SetIgnoreDate(bool v)
{
    SetCompareOption(FIgnoreDate, chkIgnoreDate, v);
}
void TFrameDiffDir::SetIgnoreContent(bool v)
{
    SetCompareOption(FIgnoreContent, chkIgnoreContent, v);
}
void TFrameDiffDir::SetIgnoreReparse(bool v)
{
    SetCompareOption(FIgnoreReparse, chkIgnoreReparse, v);
}
void TFrameDiffDir::SetIgnoreHardLinks(bool v)
{
    SetCompareOption(FIgnoreHardLinks, chkIgnoreHardLinks, v);
}
// The box for this option is kept hidden, so the setting cannot be changed by a click.
void TFrameDiffDir::SetIgnoreOnlineOnly(bool v)
{
    SetCompareOption(FIgnoreOnlineOnly, chkIgnoreOnlineOnly, v);
}
// From here on the setters go through SetDisplayFilter and keep the existing records with their
// marks.
void TFrameDiffDir::SetShowDiffOnBoth(bool v)
{
    SetDisplayFilter(FShowDiffOnBoth, chkShowDiffOnBoth, v);
}
void TFrameDiffDir::SetShowDiffOnLeft(bool v)
{
    SetDisplayFilter(FShowDiffOnLeft, chkShowDiffOnLeft, v);
}
void TFrameDiffDir::SetShowDiffOnRight(bool v)
{
    SetDisplayFilter(FShowDiffOnRight, chkShowDiffOnRight, v);
}
void TFrameDiffDir::SetShowSimilar(bool v)
{
    SetDisplayFilter(FShowSimilar, chkShowSimilar, v);
}
bool TFrameDiffDir::IgnoreNameCase() const
{
    return FIgnoreNameCase;
}
bool TFrameDiffDir::Recursive() const
{
    return FRecursive;
}
bool TFrameDiffDir::IgnoreDate() const
{
    return FIgnoreDate;
}
bool TFrameDiffDir::IgnoreContent() const
{
    return FIgnoreContent;
}
bool TFrameDiffDir::IgnoreReparse() const
{
    return FIgnoreReparse;
}
bool TFrameDiffDir::IgnoreHardLinks() const
{
    return FIgnoreHardLinks;
}
bool TFrameDiffDir::IgnoreOnlineOnly() const
{
    return FIgnoreOnlineOnly;
}
bool TFrameDiffDir::ShowDiffOnBoth() const
{
    return FShowDiffOnBoth;
}
bool TFrameDiffDir::ShowDiffOnLeft() const
{
    return FShowDiffOnLeft;
}
bool TFrameDiffDir::ShowDiffOnRight() const
{
    return FShowDiffOnRight;
}
bool TFrameDiffDir::ShowSimilar() const
{
    return FShowSimilar;
}

void TFrameDiffDir::ApplyMask(QComboBox *Box)
{
    const QString text = Box->currentText();
    // The field has to be written before ResetAndCompare, because DoCompare copies it back into
    // the box.
    if (Box == cbIncludeMask)
        FMask = text;
    else
        FMaskExclude = text;
    // An empty mask is applied but not remembered in the box's list.
    if (!text.isEmpty())
        TMaskComboBoxHelper::For(Box)->UpdateFilterStringsItem(text);
    ResetAndCompare();
}

// ---- path boxes --------------------------------------------------------------

void TFrameDiffDir::BrowseFolder(int Side)
{
    // A copy, used as the folder to start from and then as the user's choice; the stored path
    // changes only through OpenFolder.
    QString dir = Side == 1 ? FFolderPath1 : FFolderPath2;
    if (WideSelectDirectory2(TLText(Side == 1 ? "TLDiffSelectLeftFolder" : "TLDiffSelectRightFolder"), dir, false))
        OpenFolder(Side, dir);
}

bool TFrameDiffDir::eventFilter(QObject *Watched, QEvent *Event)
{
    // Filters are installed while the panels are being built, and the tests below use both path
    // boxes and both viewports.
    if (!VstRight) // still under construction
        return QWidget::eventFilter(Watched, Event);
    const QEvent::Type t = Event->type();
    if (t == QEvent::KeyPress && (Watched == cbIncludeMask->lineEdit() || Watched == cbExcludeMask->lineEdit())) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
            ApplyMask(Watched == cbIncludeMask->lineEdit() ? cbIncludeMask : cbExcludeMask);
            // Enter is consumed here. Tab applies the mask as well but is passed on, so the focus
            // still moves to the next widget.
            return key != Qt::Key_Tab;
        }
    }
    if (t == QEvent::FocusIn && (Watched == edPath1 || Watched == edPath2)) {
        // Registered again whenever a path box gets the focus, so completion works from the
        // working directory of that moment.
        SetEditBoxForAutoComplete(edPath1, true, QDir::currentPath());
        SetEditBoxForAutoComplete(edPath2, true, QDir::currentPath());
    }
    // Drops of a folder onto a side's path box or tree open it there.
    const bool leftTarget = Watched == edPath1 || Watched == VstLeft->viewport() || Watched == edPath1->parent();
    const bool rightTarget = Watched == edPath2 || Watched == VstRight->viewport() || Watched == edPath2->parent();
    if ((leftTarget || rightTarget) && (t == QEvent::DragEnter || t == QEvent::DragMove || t == QEvent::Drop)) {
        // QDragEnterEvent and QDragMoveEvent derive from QDropEvent, so one cast serves the three
        // event types.
        auto *de = static_cast<QDropEvent *>(Event);
        const QString folder = DroppedFolder(de->mimeData());
        if (folder.isEmpty()) {
            de->ignore();
            // Refused drops are consumed too; otherwise the tree or path row would go on to handle
            // them by itself.
            return true;
        }
        // Reporting a copy matters to the source of the drag: after a move it might remove the
        // folder that was only meant to be opened.
        de->setDropAction(Qt::CopyAction);
        de->accept();
        // Entering and moving only decide whether a drop is possible; the folder is opened on the
        // drop itself.
        if (t == QEvent::Drop)
            OpenFolder(leftTarget ? 1 : 2, folder);
        return true;
    }
    if (Watched == VstRight->viewport() && t == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(Event);
        const QPoint p = me->position().toPoint();
        // A left click in the mark column opens the menu of operations. It waits for the release,
        // when the press has already selected the row the menu will act on.
        if (me->button() == Qt::LeftButton && VstRight->indexAt(p).isValid() && VstRight->columnAt(p.x()) == dcMark) {
            ShowContextMenu(VstRight, VstRight->viewport()->mapToGlobal(p));
            // Returning false lets the view finish its own handling of the release.
            return false;
        }
    }
    if (splTrees && Watched == splTrees->handle(1)) {
        // While the handle is held, ApplySplit does nothing, so a resize cannot pull it away from
        // the mouse. On release the stored percentage is applied once.
        if (t == QEvent::MouseButtonPress)
            FSplitterMoving = true;
        else if (t == QEvent::MouseButtonRelease) {
            FSplitterMoving = false;
            ApplySplit();
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- trees -------------------------------------------------------------------

QTreeView *TFrameDiffDir::OtherTree(QTreeView *Tree) const
{
    return Tree == VstLeft ? VstRight : VstLeft;
}

int TFrameDiffDir::NameColumn(QTreeView *Tree) const
{
    return Tree == VstLeft ? dcName1 : dcName2;
}

// Copies the IsVisible flags to both trees. It also goes below hidden rows, so the descendants are
// already right when a later filter shows their parent again.
void TFrameDiffDir::ApplyRowsHidden(const QModelIndex &Parent)
{
    const int n = FModel->rowCount(Parent);
    for (int r = 0; r < n; ++r) {
        const QModelIndex i = FModel->index(r, 0, Parent);
        const bool hidden = !FModel->Record(i)->IsVisible;
        VstLeft->setRowHidden(r, Parent, hidden);
        VstRight->setRowHidden(r, Parent, hidden);
        ApplyRowsHidden(i);
    }
}

void TFrameDiffDir::InitTreeViews()
{
    // Both trees are set up alike here, so mirroring is held off; it would only repeat the work
    // row by row.
    FChanging = true;
    FModel->SetRecords(FCompare.TopLevelItems);
    for (TFolderDiffItem *rec : AllRecords())
        rec->IconIndex = -1;
    VstLeft->expandAll();
    VstRight->expandAll();
    ApplyRowsHidden({});
    FChanging = false;
    // Focusing the first record updates the status line and actions through MirrorSelection. An
    // empty result has no row to focus, so that update is called directly.
    if (!FModel->TopLevel().empty())
        SetFocusedNode(VstLeft, FModel->TopLevel().front());
    else
        OnFocusChanged();
}

// Collapsed rows and rows hidden by a filter are included, because the list comes from the records
// and not from a view.
std::vector<TFolderDiffItem *> TFrameDiffDir::AllRecords() const
{
    std::vector<TFolderDiffItem *> out;
    CollectTreeOrder(FModel->TopLevel(), out);
    return out;
}

// Reads the left tree; MirrorSelection keeps the right tree's current row on the same record.
// Callers test for null, which means that no row is current.
TFolderDiffItem *TFrameDiffDir::FocusedRecord() const
{
    return FModel->Record(VstLeft->currentIndex());
}

std::vector<TFolderDiffItem *> TFrameDiffDir::SelectedRecords() const
{
    std::unordered_set<const TFolderDiffItem *> sel;
    // A selected row yields one index per column; the set reduces them to one entry per record.
    for (const QModelIndex &i : VstRight->selectionModel()->selectedIndexes())
        sel.insert(FModel->Record(i));
    std::vector<TFolderDiffItem *> out;
    if (sel.empty())
        return out;
    // selectedIndexes comes in no dependable order, so the result is picked from the tree order.
    // ChangeOperationTodo needs parents first: a selected child then tests the mark for itself
    // after its parent has passed one down.
    for (TFolderDiffItem *rec : AllRecords())
        if (sel.count(rec))
            out.push_back(rec);
    return out;
}

void TFrameDiffDir::SetFocusedNode(QTreeView *Tree, TFolderDiffItem *Item)
{
    const QModelIndex idx = FModel->IndexOf(Item, NameColumn(Tree));
    // A record the model does not know leaves the focus where it was.
    if (!idx.isValid())
        return;
    QItemSelectionModel *sm = Tree->selectionModel();
    const QModelIndex old = Tree->currentIndex();
    // Only the previous current row is deselected; other selected rows stay selected.
    if (old.isValid())
        sm->select(old, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    sm->setCurrentIndex(idx, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The view would expand collapsed ancestors to show the row; the focus
    // may rest inside a collapsed folder without opening it.
    bool shown = true;
    // Expansion is kept for column 0 of a row, so the parent's index is moved there before asking.
    // One collapsed ancestor is enough to skip the scrolling.
    for (QModelIndex p = idx.parent(); p.isValid() && shown; p = p.parent())
        shown = Tree->isExpanded(p.siblingAtColumn(0));
    if (shown)
        Tree->scrollTo(idx, QAbstractItemView::PositionAtCenter);
    // If the row was already current and selected, no signal was sent, so the mirroring is called
    // directly.
    MirrorSelection(Tree);
}

void TFrameDiffDir::MirrorSelection(QTreeView *From)
{
    if (FChanging)
        return;
    FChanging = true;
    QTreeView *to = OtherTree(From);
    const int col = NameColumn(to);
    QItemSelection sel;
    std::unordered_set<const TFolderDiffItem *> seen;
    for (const QModelIndex &i : From->selectionModel()->selectedIndexes()) {
        const TFolderDiffItem *rec = FModel->Record(i);
        if (!seen.insert(rec).second)
            continue;
        const QModelIndex j = FModel->IndexOf(rec, col);
        // One cell per record is enough, since the Rows flag below widens it to the whole row.
        sel.select(j, j);
    }
    QItemSelectionModel *sm = to->selectionModel();
    const QModelIndex cur = FModel->IndexOf(FModel->Record(From->currentIndex()), col);
    // NoUpdate moves the current row without touching the selection, which the next line replaces
    // as a whole.
    sm->setCurrentIndex(cur, QItemSelectionModel::NoUpdate);
    sm->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FChanging = false;
    // Called only when both trees agree, because FocusedRecord reads the left one and
    // UpdateActions the right one.
    OnFocusChanged();
}

void TFrameDiffDir::MirrorExpansion(QTreeView *From, const QModelIndex &Index, bool Expanded)
{
    if (FChanging)
        return;
    TFolderDiffItem *rec = FModel->Record(Index);
    FChanging = true;
    OtherTree(From)->setExpanded(FModel->IndexOf(rec, 0), Expanded);
    FChanging = false;
    // The toggled row gets the focus. This must wait until FChanging is false, or MirrorSelection
    // would return without doing anything.
    SetFocusedNode(From, rec);
}

bool TFrameDiffDir::IsRowVisible(const TFolderDiffItem *Item) const
{
    // A filtered-out ancestor hides its whole subtree, so the chain up to the top has to be
    // visible. Collapsed folders do not count as hidden here.
    for (const TFolderDiffItem *p = Item; p; p = p->ParentItem)
        if (!p->IsVisible)
            return false;
    return true;
}

void TFrameDiffDir::ApplyItemsVisibility()
{
    // Remembered before rows are hidden, since the view may move its current row when that row
    // disappears.
    TFolderDiffItem *focused = FocusedRecord();
    FChanging = true;
    ApplyRowsHidden({});
    FChanging = false;
    if (!focused)
        return;
    if (IsRowVisible(focused)) {
        SetFocusedNode(VstLeft, focused);
        return;
    }
    // When the filter hides the focused row, the focus goes to the nearest ancestor still shown.
    TFolderDiffItem *p = focused->ParentItem;
    while (p && !IsRowVisible(p))
        p = p->ParentItem;
    if (p) {
        SetFocusedNode(VstLeft, p);
        return;
    }
    // No visible ancestor: the next visible row after the focused one.
    const std::vector<TFolderDiffItem *> all = AllRecords();
    auto it = std::find(all.begin(), all.end(), focused);
    // The search only goes downwards. If nothing visible follows, the focus is left as it is.
    for (++it; it < all.end(); ++it)
        if (IsRowVisible(*it)) {
            SetFocusedNode(VstLeft, *it);
            return;
        }
}

void TFrameDiffDir::OnFocusChanged()
{
    const TFolderDiffItem *rec = FocusedRecord();
    lblStatusLine->setText(rec ? TFolderCompare::StatusLine(*rec) : QString());
    UpdateActions();
}

void TFrameDiffDir::UpdateActions()
{
    const QList<QAction *> all = {actCopyLTR,        actCopyRTL,  actMoveLTR,   actMoveRTL,      actClearOps,
                                  actDelLeft,        actDelRight, actDelBoth,   actCompareFiles, actQuickViewLeft,
                                  actQuickViewRight, actEditLeft, actEditRight, actSynchronize};
    for (QAction *a : all)
        a->setEnabled(true);
    // With several rows selected, only the commands that need a single file are switched off.
    // Marks stay available, because ChangeOperationTodo tests rows one by one and gives otNone to
    // those that cannot take the operation.
    if (SelectedRecords().size() > 1) {
        for (QAction *a : {actCompareFiles, actQuickViewLeft, actQuickViewRight, actEditLeft, actEditRight})
            a->setEnabled(false);
        return;
    }
    // For a single row the action's tag decides through CheckCapabilities. Without a current
    // record everything is disabled, Synchronize included.
    const TFolderDiffItem *rec = FModel->Record(VstRight->currentIndex());
    for (QAction *a : all)
        a->setEnabled(
            rec && CheckCapabilities(TOperationTodo(a->data().toInt()), rec->Existence, rec->Modified, rec->IsFolder));
}

void TFrameDiffDir::ShowContextMenu(QTreeView *Tree, const QPoint &GlobalPos)
{
    // One menu serves both trees, since the selection it acts on is the same in both.
    Q_UNUSED(Tree);
    pmTrees->popup(GlobalPos);
}

// ---- navigation ----------------------------------------------------------------

void TFrameDiffDir::FocusDiff(bool Forward, bool FromEnd)
{
    const std::vector<TFolderDiffItem *> all = AllRecords();
    // An unknown row (esUnk) counts as a difference too, because it does not exist on both sides
    // as far as the comparison could tell.
    auto isDiff = [](const TFolderDiffItem *r) { return r->Existence != esBoth || r->Modified; };
    int start;
    if (FromEnd) {
        // On an empty list the backward start is -1, so the loop below does not run and only the
        // beep remains.
        start = Forward ? 0 : int(all.size()) - 1;
    } else {
        TFolderDiffItem *cur = FModel->Record(VstRight->currentIndex());
        // Without a current row the first record gets the focus and the search goes on from there,
        // so a forward search begins with the second record.
        if (!cur && !all.empty()) {
            SetFocusedNode(VstRight, all.front());
            cur = all.front();
        }
        const int at = int(std::find(all.begin(), all.end(), cur) - all.begin());
        // The current row itself is skipped: from row 4 a forward search starts at 5, a backward
        // one at 3.
        start = Forward ? at + 1 : at - 1;
    }
    for (int i = start; i >= 0 && i < int(all.size()); i += Forward ? 1 : -1)
        if (isDiff(all[i])) {
            SetFocusedNode(VstRight, all[i]);
            return;
        }
    QApplication::beep();
}

// Forward sets the direction; the second argument starts at the outer end instead of the current
// row, so (true, true) searches from the top and (false, true) from the bottom.
void TFrameDiffDir::FocusFirstDiff()
{
    FocusDiff(true, true);
}
void TFrameDiffDir::FocusLastDiff()
{
    FocusDiff(false, true);
}
void TFrameDiffDir::FocusNextDiff()
{
    FocusDiff(true, false);
}
void TFrameDiffDir::FocusPrevDiff()
{
    FocusDiff(false, false);
}

// ---- commands ----------------------------------------------------------------

void TFrameDiffDir::CompareFiles()
{
    if (!OnFileCompareWanted || !VstLeft->currentIndex().isValid() || !VstRight->currentIndex().isValid())
        return;
    const TFolderDiffItem *rec = FocusedRecord();
    // Double clicks arrive here without passing the action's enabled state, so the conditions are
    // tested again; a folder or a one-sided row is silently ignored.
    if (!rec || rec->Existence != esBoth || rec->IsFolder || !rec->FolderItem1 || !rec->FolderItem2)
        return;
    // Paths go as they are: Linux has no length prefix.
    OnFileCompareWanted(rec->FolderItem1->AbsolutePath, rec->FolderItem2->AbsolutePath);
}

void TFrameDiffDir::QuickViewLeft()
{
    const TFolderDiffItem *rec = FocusedRecord();
    // Needs a callback, a file and an item on this side; if one is missing, nothing happens. The
    // other view and edit commands follow the same pattern for their side.
    if (OnQuickViewWanted && rec && !rec->IsFolder && (rec->Existence == esLeft || rec->Existence == esBoth) &&
        rec->FolderItem1)
        OnQuickViewWanted(rec->FolderItem1->AbsolutePath);
}

void TFrameDiffDir::QuickViewRight()
{
    const TFolderDiffItem *rec = FocusedRecord();
    if (OnQuickViewWanted && rec && !rec->IsFolder && (rec->Existence == esRight || rec->Existence == esBoth) &&
        rec->FolderItem2)
        OnQuickViewWanted(rec->FolderItem2->AbsolutePath);
}

void TFrameDiffDir::EditLeft()
{
    const TFolderDiffItem *rec = FocusedRecord();
    if (OnEditWanted && rec && !rec->IsFolder && (rec->Existence == esLeft || rec->Existence == esBoth) &&
        rec->FolderItem1)
        OnEditWanted(rec->FolderItem1->AbsolutePath);
}

void TFrameDiffDir::EditRight()
{
    const TFolderDiffItem *rec = FocusedRecord();
    if (OnEditWanted && rec && !rec->IsFolder && (rec->Existence == esRight || rec->Existence == esBoth) &&
        rec->FolderItem2)
        OnEditWanted(rec->FolderItem2->AbsolutePath);
}

// ---- marks and synchronisation ----------------------------------------------------

void TFrameDiffDir::ChangeOperationTodo(TOperationTodo Op, bool ApplyToAll)
{
    // The prefix selects the free function, which the member of the same name hides. It writes
    // straight into the records and the model sends no signal, so both viewports are repainted
    // here.
    TLFolderDiff::ChangeOperationTodo(ApplyToAll ? AllRecords() : SelectedRecords(), Op);
    VstLeft->viewport()->update();
    VstRight->viewport()->update();
}

// With false, every record is offered the mark, including collapsed and filtered-out ones. The
// files are copied only when Synchronize runs.
void TFrameDiffDir::CopyDiffLTR(bool OnlySelectedDiff)
{
    ChangeOperationTodo(otCopyLTR, !OnlySelectedDiff);
}

void TFrameDiffDir::CopyDiffRTL(bool OnlySelectedDiff)
{
    ChangeOperationTodo(otCopyRTL, !OnlySelectedDiff);
}

void TFrameDiffDir::LaunchDiffOps(TfrmDiffOps &Dialog)
{
    // The dialog lives on the caller's stack, so the pointer is valid only during the launch and
    // is reset right after it.
    FfrmOps = &Dialog;
    if (DiffOpsLauncher)
        DiffOpsLauncher(Dialog);
    else
        Dialog.Launch();
    FfrmOps = nullptr;
}

void TFrameDiffDir::DeleteMarked(TOperationTodo Op)
{
    // The marks are set before the question, so the trees already show what is about to be
    // deleted.
    ChangeOperationTodo(Op, false);
    if (MessageBox(TLText("TLListConfirmDeletion"), MB_YESNO | MB_ICONWARNING) != mrYes) {
        // Refusing sets the selected rows and their descendants to otNone; marks they carried
        // before are not brought back.
        ChangeOperationTodo(otNone, false);
        return;
    }
    // Takes all records, since the mark was also passed down to descendants that are not selected
    // themselves.
    const TSyncLists lists = BuildDeleteLists(AllRecords());
    {
        TfrmDiffOps dlg(window());
        dlg.setObjectName(QStringLiteral("frmDiffOps"));
        // The right folder is passed before the left one, while the lists go left first;
        // Synchronize uses the same order.
        dlg.RegisterOperation(soDelete, FFolderPath2, FFolderPath1, lists.DelL, lists.DelR);
        LaunchDiffOps(dlg);
    }
    // The new comparison replaces the records, so marks waiting on other rows are gone afterwards.
    ResetAndCompare();
}

void TFrameDiffDir::Synchronize()
{
    // Marked rows count wherever they are in the tree, selected or not. The lists hold path
    // strings, so they do not depend on the records that ResetAndCompare deletes.
    const TSyncLists lists = BuildSyncLists(AllRecords(), FFolderPath1, FFolderPath2);
    {
        TfrmDiffOps dlg(window());
        dlg.setObjectName(QStringLiteral("frmDiffOps"));
        dlg.RegisterOperation(soCopy, FFolderPath2, FFolderPath1, lists.CopyLTR, lists.CopyRTL);
        dlg.RegisterOperation(soMove, FFolderPath2, FFolderPath1, lists.MoveLTR, lists.MoveRTL);
        LaunchDiffOps(dlg);
    }
    ResetAndCompare();
}

// ---- appearance -------------------------------------------------------------------

QPixmap TFrameDiffDir::Glyph(int Index, int Size)
{
    return DiffDirGlyph(Index, Size);
}

void TFrameDiffDir::SetThemeColors(TColor NormalBack, TColor NormalText, TColor FocusedBack, TColor FocusedText,
                                   TColor SelectedBack, TColor SelectedText)
{
    FColors->Back = DiffDirColor(NormalBack);
    FColors->Text = DiffDirColor(NormalText);
    FColors->FocusedBack = DiffDirColor(FocusedBack);
    FColors->FocusedText = DiffDirColor(FocusedText);
    FColors->SelectedBack = DiffDirColor(SelectedBack);
    FColors->SelectedText = DiffDirColor(SelectedText);
    for (QTreeView *t : {VstLeft, VstRight}) {
        QPalette pal = t->palette();
        // The palette colours the empty area of the view as well; the focused and selected colours
        // go into FColors only.
        pal.setColor(QPalette::Base, FColors->Back);
        pal.setColor(QPalette::Text, FColors->Text);
        t->setPalette(pal);
        t->viewport()->update();
    }
}

// Scales by the ratio of new to old percentage, starting from the present sizes, so the caller
// must pass the scale really in force. From 100 to 150, a mark column 20 wide becomes 30.
void TFrameDiffDir::ApplyTextScale(int OldScalePercent, int NewScalePercent)
{
    if (OldScalePercent == NewScalePercent || OldScalePercent <= 0)
        return;
    auto scale = [&](int v) { return MulDivInt(v, NewScalePercent, OldScalePercent); };
    FOptionsWidth = scale(FOptionsWidth);
    pnlOptions->setFixedWidth(FOptionsWidth);
    QFont f = lblStatusLine->font();
    // A font set in pixels reports a point size of -1 and is left alone.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * NewScalePercent / OldScalePercent);
    lblStatusLine->setFont(f);
    FGlyphSize = scale(FGlyphSize);
    tbDiffDir->setIconSize(QSize(FGlyphSize, FGlyphSize));
    FDelegate->GlyphSize = FGlyphSize;
    FRowHeight = scale(FRowHeight);
    FDelegate->RowHeight = FRowHeight;
    FHeaderHeight = scale(FHeaderHeight);
    for (QTreeView *t : {VstLeft, VstRight}) {
        t->header()->setFixedHeight(FHeaderHeight);
        const int name = NameColumn(t);
        // Works from the current width, so a name column the user has resized keeps its
        // proportion.
        t->header()->resizeSection(name, scale(t->header()->sectionSize(name)));
        t->doItemsLayout();
    }
    VstRight->header()->resizeSection(dcMark, scale(VstRight->header()->sectionSize(dcMark)));
    auto *pl = static_cast<QHBoxLayout *>(pnlPath2->layout());
    // Keeps the right path box in line with the name column now that the mark column has a new
    // width. The cast above relies on BuildTreePanel giving the row a QHBoxLayout.
    pl->setContentsMargins(VstRight->header()->sectionSize(dcMark), 0, 0, 0);
    for (QLineEdit *e : {edPath1, edPath2}) {
        QFont ef = e->font();
        if (ef.pointSizeF() > 0)
            ef.setPointSizeF(ef.pointSizeF() * NewScalePercent / OldScalePercent);
        e->setFont(ef);
    }
    for (QToolButton *b : {btnBrowse1, btnBrowse2})
        b->setFixedWidth(scale(b->sizeHint().width()));
}

void TFrameDiffDir::ApplySplit()
{
    // Resize events can arrive before the splitter exists, and during a drag the user's hand
    // decides.
    if (FSplitterMoving || !splTrees)
        return;
    const int total = splTrees->width() - splTrees->handleWidth();
    if (total <= 0)
        return;
    // With 800 pixels to share and 37 percent, the left side gets 296 and the right the remaining
    // 504. Subtracting instead of computing a second percentage loses no pixel to rounding.
    const int left = total * FSplitterRatioPerc / 100;
    splTrees->setSizes({left, total - left});
}

void TFrameDiffDir::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // Shares out the new width by the stored percentage, so resizing the window does not shift the
    // proportion the user chose.
    ApplySplit();
}
