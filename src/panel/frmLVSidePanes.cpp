// The panel's two side panes: the folder tree on the left, the drive and
// places bar on the right. Each closes to a narrow strip holding its toggle;
// the tree follows the panel's folder without navigating it, the drive bar
// closes after every choice.
#include "panel/frmLV.h"

#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "panel/frmLVNavHosts.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLMounts.h"
#include "ui/TLSkins.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QModelIndex>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

// The strip a closed side pane leaves: its toggle, 12 pixels wide.
QToolButton *MakeToggle(QWidget *parent, const char *name, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoRaise(true);
    b->setFixedWidth(12);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    b->setToolTip(hint);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

bool Within(const QWidget *outer, const QWidget *w)
{
    return outer && w && (outer == w || outer->isAncestorOf(w));
}

// The width that shows the widest name of the tree's open rows (the root
// level and the path to the panel's folder), within PxlDPI(160) and 40 %
// of the room beside the list (never below the former).
int32_t FitTreeWidth(const TframeShellTree *tree, const QWidget *room)
{
    const int lower = PxlDPI(160);
    const int upper = std::max(lower, (room ? room->width() : 0) * 40 / 100);
    QTreeView *view = tree ? tree->TreeView : nullptr;
    if (!view || !view->model())
        return lower;
    // The widest row with its indent, icon and the room the row keeps
    // around them; measured from the texts, so rows out of sight ask for
    // no icons.
    const QFontMetrics fm(view->font());
    const int icon = view->iconSize().isValid() ? view->iconSize().width()
                                                : view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view);
    const int rowRoom = icon + PxlDPI(14);
    const int rootIndent = view->rootIsDecorated() ? view->indentation() : 0;
    // The model holds the children of the folders read so far (the tree
    // reads a folder when it first opens it), which the view may not have
    // laid out yet.
    const QAbstractItemModel *model = view->model();
    int widest = 0;
    int rows = 0;
    constexpr int kMaxRowsMeasured = 5000;
    const std::function<void(const QModelIndex &, int)> measure = [&](const QModelIndex &parent, int depth) {
        for (int r = 0; r < model->rowCount(parent) && rows < kMaxRowsMeasured; ++r, ++rows) {
            const QModelIndex i = model->index(r, 0, parent);
            widest = std::max(widest, rootIndent + depth * view->indentation() + rowRoom +
                                          fm.horizontalAdvance(i.data().toString()));
            measure(i, depth + 1);
        }
    };
    measure(QModelIndex(), 0);
    // The tree's frame and its vertical scroll bar.
    const int bar = view->verticalScrollBar() ? view->verticalScrollBar()->sizeHint().width() : 0;
    return std::clamp(widest + 2 * view->frameWidth() + bar, lower, upper);
}

} // namespace

void TFrame2::BuildSidePanes(QWidget *middle, QHBoxLayout *middleRow, QWidget *centre)
{
    spShellTree = MakeToggle(middle, "spShellTree", TLText("frmLVspShellTreeHint"));
    spShellDrives = MakeToggle(middle, "spShellDrives", TLText("frmLVspShellDrivesHint"));

    // The tree shares a splitter with the list, so the user sets its width;
    // the splitter's handle goes with the hidden tree.
    splTree = new QSplitter(Qt::Horizontal, middle);
    splTree->setObjectName(QStringLiteral("splTree"));
    splTree->setChildrenCollapsible(false);
    svTree = new QWidget(splTree);
    svTree->setObjectName(QStringLiteral("svTree"));
    svTree->hide();
    auto *treeCol = new QVBoxLayout(svTree);
    treeCol->setContentsMargins(0, 0, 0, 0);
    frmShellTree1 = std::make_unique<TframeShellTree>(svTree);
    treeCol->addWidget(frmShellTree1->Control());
    frmShellTree1->OnNodeSelect = [this](PCItemIDList pidl) { OnTreeSelectFolder(pidl); };
    frmShellTree1->OnNodeEditBegin = [this](QObject *s) { OnTreeNodeEditBegin(s); };
    frmShellTree1->OnNodeEditEnd = [this](QObject *s) { OnTreeNodeEditEnd(s); };
    frmShellTree1->OnDropItems = [this](PItemIDList target, const TIDListArray &items, int32_t effect) {
        DropFromPanels(target, items, effect);
    };
    frmShellTree1->OnDropDataNoPIDL = [this](TDropComboTarget *data, PItemIDList target) {
        TPidlGuard owned(target);
        DropDataNoPIDL(data, owned.P);
    };
    splTree->addWidget(svTree);
    splTree->addWidget(centre);
    splTree->setStretchFactor(1, 1);
    connect(splTree, &QSplitter::splitterMoved, this, [this] { splTreeMoved(splTree); });

    svDrives = new QWidget(middle);
    svDrives->setObjectName(QStringLiteral("svDrives"));
    svDrives->hide();
    auto *drivesCol = new QVBoxLayout(svDrives);
    drivesCol->setContentsMargins(0, 0, 0, 0);
    FrmPanelDrive1 = std::make_unique<TfrmPanelDrive2>(svDrives);
    drivesCol->addWidget(FrmPanelDrive1->Control());
    FrmPanelDrive1->OnBtnPIDLClick = [this](PCItemIDList pidl) { PanelDriveClick(pidl); };
    FrmPanelDrive1->OnBtnFTPClick = [this](const QString &address) { ChangePath(address); };
    FrmPanelDrive1->OnBtnPlusClick = [this] { PanelPlusClick(); };
    FrmPanelDrive1->OnDropItems = [this](PItemIDList target, TIDListArray items, int32_t effect) {
        DropFromPanels(target, std::move(items), effect);
    };
    FrmPanelDrive1->OnDropDataNoPIDL = [this](const TDropComboTarget *data, PItemIDList target) {
        TPidlGuard owned(target);
        DropDataNoPIDL(const_cast<TDropComboTarget *>(data), owned.P);
    };

    middleRow->addWidget(spShellTree);
    middleRow->addWidget(splTree, 1);
    middleRow->addWidget(svDrives);
    middleRow->addWidget(spShellDrives);
    spShellTree->setArrowType(Qt::RightArrow);
    spShellDrives->setArrowType(Qt::LeftArrow);
    connect(spShellTree, &QToolButton::clicked, this, [this] { spShellTreeClick(spShellTree); });
    connect(spShellDrives, &QToolButton::clicked, this, [this] { spShellDrivesClick(spShellDrives); });

    // The drive pane closes when the keyboard focus leaves it.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (DrivesPaneOpen() && Within(svDrives, old) && !Within(svDrives, now))
            svDrivesExit(svDrives);
    });
}

bool TFrame2::TreePaneOpen() const
{
    return svTree && !svTree->isHidden();
}

bool TFrame2::DrivesPaneOpen() const
{
    return svDrives && !svDrives->isHidden();
}

void TFrame2::spShellTreeClick(QObject *)
{
    FrameEnter(this);
    SetTreePaneOpen(!TreePaneOpen());
}

void TFrame2::spShellDrivesClick(QObject *)
{
    if (DrivesPaneOpen())
        HideDrivesPane();
    else
        ShowDrivesPane();
}

void TFrame2::SetTreePaneOpen(bool open)
{
    if (!svTree || open == TreePaneOpen())
        return;
    if (open) {
        svTreeOpening(svTree);
        svTree->show();
        const int total = splTree->width();
        // Until the user gives the tree a width, it fits the names it shows.
        const int width = FTreeOpenedWidth > 0 ? FTreeOpenedWidth : FitTreeWidth(frmShellTree1.get(), splTree);
        splTree->setSizes({width, qMax(1, total - width)});
        svTreeOpened(svTree);
    } else {
        svTreeClosing(svTree);
        svTree->hide();
        svTreeClosed(svTree);
    }
}

void TFrame2::svTreeOpening(QObject *)
{
    if (!frmShellTree1)
        return;
    if (QWidget *tree = frmShellTree1->Control())
        tree->show();
    // Showing the panel's folder in the tree must not send the panel there again.
    frmShellTree1->SkipNextChange();
    frmShellTree1->RefreshNode(frmShellTree1->NodeIndex(frmShellTree1->FirstNode()));
    if (MyFrmLVControler && MyFrmLVControler->FullPIDL())
        frmShellTree1->SelectNodeByPIDL(MyFrmLVControler->FullPIDL());
}

void TFrame2::svTreeOpened(QObject *)
{
    spShellTree->setArrowType(Qt::LeftArrow);
    if (QWidget *tree = frmShellTree1 ? frmShellTree1->Control() : nullptr;
        tree && tree->isEnabled() && tree->isVisible())
        tree->setFocus(Qt::OtherFocusReason);
}

void TFrame2::svTreeClosing(QObject *)
{
    FocusListControl();
}

void TFrame2::svTreeClosed(QObject *)
{
    spShellTree->setArrowType(Qt::RightArrow);
}

void TFrame2::splTreeMoved(QObject *)
{
    if (TreePaneOpen())
        FTreeOpenedWidth = svTree->width();
}

void TFrame2::ShowDrivesPane()
{
    if (!svDrives || SearchMode() || DrivesPaneOpen())
        return;
    svDrivesOpening(svDrives);
    svDrives->setFixedWidth(FDrivesOpenedWidth);
    svDrives->show();
    svDrivesOpened(svDrives);
    if (OnDisplayDrivesPane)
        OnDisplayDrivesPane(this);
}

void TFrame2::HideDrivesPane()
{
    if (!DrivesPaneOpen())
        return;
    svDrivesClosing(svDrives);
    svDrives->hide();
    svDrivesClosed(svDrives);
}

void TFrame2::svDrivesOpening(QObject *)
{
    if (!FrmPanelDrive1)
        return;
    FrmPanelDrive1->Populate(false);
    if (QWidget *bar = FrmPanelDrive1->Control())
        bar->show();
}

void TFrame2::svDrivesOpened(QObject *)
{
    FocusListControl();
    if (FrmPanelDrive1 && MyFrmLVControler)
        FrmPanelDrive1->FocusAndCheckBtn(MyFrmLVControler->FullPIDL());
    spShellDrives->setArrowType(Qt::RightArrow);
}

void TFrame2::svDrivesClosing(QObject *)
{
    FocusListControl();
}

void TFrame2::svDrivesClosed(QObject *)
{
    spShellDrives->setArrowType(Qt::LeftArrow);
}

void TFrame2::svDrivesExit(QObject *)
{
    HideDrivesPane();
}

void TFrame2::PanelDriveClick(PCItemIDList pidl)
{
    if (!MyFrmLVControler || !pidl)
        return;
    // A mount root's button goes back to where the user last was on that
    // mount; a mount never visited, and every other place, opens itself.
    const QString path = GetPathNameFromAbsoluteID(pidl);
    const auto remembered = path.startsWith(QLatin1Char('/')) && MountPointOfPath(path) == path ? DriveMemory.find(path)
                                                                                                : DriveMemory.end();
    if (remembered != DriveMemory.end() && !remembered->second.isEmpty())
        MyFrmLVControler->SetPath(remembered->second, true);
    else
        MyFrmLVControler->SetPath(pidl, nullptr, 0);
    PathHasChanged();
}

void TFrame2::PanelPlusClick()
{
    if (OnQueryFavoritesShow)
        OnQueryFavoritesShow(this);
}

void TFrame2::OnTreeSelectFolder(PCItemIDList pidl)
{
    HasTreeViewBeenShowed = true;
    if (!MyFrmLVControler || !pidl || !TreePaneOpen() || ILIsEqual(pidl, MyFrmLVControler->FullPIDL()))
        return;
    MyFrmLVControler->SetPath(pidl, nullptr, 0);
    PathHasChanged();
}

void TFrame2::OnTreeNodeEditBegin(QObject *)
{
    NotifyProperty(pcFrame2Focused, false);
}

void TFrame2::OnTreeNodeEditEnd(QObject *)
{
    NotifyProperty(pcFrame2Focused, true);
}
