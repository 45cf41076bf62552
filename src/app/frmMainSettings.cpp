// The settings transfer of the main window: the setting variables into the
// window and its panes (at construction and after the options dialog), and
// the window's state back into them before they are saved.
#include "app/frmMain.h"

#include "app/TLPaneWidths.h"
#include "imaging/clsTLXPluginManagment.h"
#include "imaging/libDrawing.h"
#include "models/clsTLColumnHeader.h"
#include "models/frmLVControler.h"
#include "panel/frmLVSyncs.h"
#include "settings/TLSettingsStores.h"
#include "ui/TLSkins.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>

using namespace TrovelanderSetting;

namespace {

const char *const kStyleActsL[] = {"ActReportL", "ActReportLargeL", "ActIconsL", "ActListL", "ActThumbsL"};
const char *const kStyleActsR[] = {"ActReportR", "ActReportLargeR", "ActIconsR", "ActListR", "ActThumbsR"};

TTLColumnHeader *ColumnSet(TFrame2 *frame)
{
    TfrmLVSyncsManager *lv = frame ? frame->ListLayer() : nullptr;
    return lv ? lv->TLColumnHeaders() : nullptr;
}

// The tree width a settings file without one gives (136 at 96 dpi, in
// screen pixels as the settings hold it): no width the user chose, so the
// tree fits itself to its names instead.
bool IsUnchosenTreeWidth(int32_t width)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    return width <= 0 || width == MulDiv(136, dpi > 0 ? dpi : 96, 96);
}

} // namespace

void TfrmMainGui::ApplyStyleSetting(TFrame2 *frame, int32_t &style, bool leftPane)
{
    const char *const *acts = leftPane ? kStyleActsL : kStyleActsR;
    if (style < 0 || style > 4)
        style = 0;
    frame->SetLVViewMode(TLVViewMode(style));
    const int32_t shown = int32_t(frame->ViewMode());
    if (shown >= 0 && shown <= 4)
        CheckAct(acts[shown], true);
}

void TfrmMainGui::GetUserSettings(bool bUpdate)
{
    // 1. Context menus run in-process on Linux: there is no 64-bit stub to choose.
    // 2.
    CheckAct("TBXItUseShell", BrowseTroughShell);
    for (TFrame2 *f : {Frame21, Frame22})
        if (f)
            f->EnumTroughShell(BrowseTroughShell, false);

    // 3.
    struct TPaneSettings
    {
        TFrame2 *Frame;
        bool Left;
        bool &FlowVisible;
        int32_t &Style;
        const QString &ColOrder;
        const QList<int32_t> &Widths;
        int32_t TreeWidth;
        bool TreeVisible;
    };
    const TPaneSettings panes[] = {
        {Frame21, true, ThumbFlowLV1Visible, StyleLV1Thumb, ColOrderLV1, ColumnsWidthLV1, TreeWidthLV1, TreeVisibleLV1},
        {Frame22, false, ThumbFlowLV2Visible, StyleLV2Thumb, ColOrderLV2, ColumnsWidthLV2, TreeWidthLV2,
         TreeVisibleLV2},
    };
    for (const TPaneSettings &p : panes) {
        if (!p.Frame)
            continue;
        if (bUpdate) {
            if (p.FlowVisible)
                ExecuteAct(p.Left ? "ActFlowL" : "ActFlowR");
            else if (p.Style >= 0 && p.Style <= 4)
                ExecuteAct((p.Left ? kStyleActsL : kStyleActsR)[p.Style]);
        } else {
            // The panel's column bridges: ordering entries (a non-digit keeps
            // the column's own index) and as many widths as were stored.
            for (int i = 0; i < 8; ++i) {
                if (i < p.ColOrder.size()) {
                    const QChar c = p.ColOrder.at(i);
                    p.Frame->SetColumnOrdering(i, c >= u'0' && c <= u'9' ? c.unicode() - u'0' : i);
                }
                if (i < p.Widths.size())
                    p.Frame->SetDefaultColumnSize(i, p.Widths.at(i));
            }
            if (TTLColumnHeader *cols = ColumnSet(p.Frame))
                cols->IsDefaultColumnChanged = true;
            ApplyStyleSetting(p.Frame, p.Style, p.Left);
            if (p.Frame->svTree) {
                p.Frame->FTreeOpenedWidth = IsUnchosenTreeWidth(p.TreeWidth) ? 0 : p.TreeWidth;
                p.Frame->SetTreePaneOpen(p.TreeVisible);
            }
        }
        p.Frame->FormatSizeSetting = TSizeFormat(qBound(0, FormatSize, 255));
    }

    // 4. Thumbnails listed at another size are made again. The list cells
    // follow the setting, so the size the panes were listed with is the one
    // this window last handed them.
    for (TFrame2 *f : {Frame21, Frame22}) {
        if (!f || f->ViewMode() != vmThumbs || FListedThumbSize < 0 || FListedThumbSize == ThumbSize)
            continue;
        f->GenerateUpDirThumb();
        f->ChangeInFolder = true;
        f->RefreshListIfChangeInFolder();
    }
    FListedThumbSize = ThumbSize;

    // 5. Each toggle's command applies its setting to both panes.
    const struct
    {
        bool Value;
        const char *Act;
        bool Run;
    } toggles[] = {
        {ShowHiddenSystem, "ActShowHideHiddenItems", true},
        {ThumbnailInInfotip, "ActThumbInInfoTip", true},
        {SortFolders, "ActSortFolder", true},
        {SortWithLogicalOrder, "ActSortWithLogicalOrder", true},
        {ShowCheckBoxes, "ActLVCheckBoxes", true},
        {ShowRectangleMarquee, "ActLVRectangleMarquee", true},
        {AutoShowInfotip, "ActLVAutoShowInfotip", false},
        {ShowListToolbar, "ActShowLListTB", true},
        {ShowListToolbar, "ActShowRListTB", true},
    };
    for (const auto &t : toggles) {
        QAction *a = Act(QLatin1String(t.Act));
        if (!a)
            continue;
        // The handler flips the checked state before it runs: start from the
        // opposite so that it ends as the setting says.
        if (t.Run && a->isEnabled()) {
            a->setChecked(!t.Value);
            a->trigger();
            if (a->isChecked() != t.Value)
                a->setChecked(t.Value);
        } else {
            a->setChecked(t.Value);
        }
    }
    if (!Act(QStringLiteral("ActShowLListTB")))
        tbLeft->setVisible(ShowListToolbar);
    if (!Act(QStringLiteral("ActShowRListTB")))
        tbRight->setVisible(ShowListToolbar);
    // Without their commands the panes still take the list toggles.
    for (TFrame2 *f : {Frame21, Frame22}) {
        if (!f)
            continue;
        if (!Act(QStringLiteral("ActShowHideHiddenItems")))
            f->SetShowSystemAndHidden(ShowHiddenSystem);
        if (!Act(QStringLiteral("ActSortFolder")))
            f->SetbSortFolders(SortFolders);
        if (!Act(QStringLiteral("ActSortWithLogicalOrder")))
            f->SetbSortWithLogicalOrder(SortWithLogicalOrder);
    }

    // 6.
    if (!bUpdate) {
        if (WinWidth > 0 && WinHeight > 0) {
            resize(WinWidth, WinHeight);
            move(WinLeft, WinTop);
        }
        setWindowState(WinMaximized ? (windowState() | Qt::WindowMaximized) : (windowState() & ~Qt::WindowMaximized));
        const int32_t total = PCLeft->width() + PcRight->width();
        if (total > 0) {
            QList<int> sizes = SpTBXSplitter1->sizes();
            const int32_t left = LeftWidthOfShare(total, PaneShare());
            if (sizes.size() == 3) {
                sizes[0] = left;
                sizes[2] = total - left;
                SpTBXSplitter1->setSizes(sizes);
            }
        }
        if (!DisplayFolderTabAtBottom)
            ExecuteAct("ActFolderTabBottom");
    }

    // 7. "Minimize to tray" is toggled once by its handler to end as stored.
    CheckAct("ActCloseToTray", PutInSysTrayOnClose);
    if (QAction *a = Act(QStringLiteral("ActSendToTray"))) {
        a->setChecked(!PutInSysTray);
        a->trigger();
        if (a->isChecked() != PutInSysTray)
            a->setChecked(PutInSysTray);
    }
    // Without a tray both choices would be switches that change nothing (the
    // window minimises and closes as usual): they are not offered. The
    // stored choices stay for a session that has a tray.
    for (const char *name : {"ActSendToTray", "ActCloseToTray"})
        if (QAction *a = Act(QLatin1String(name)))
            a->setVisible(TrayAvailable());

    // 8.-11.
    tbCenterActions->setVisible(CentralToolBarVisible);
    CheckAct("ActShowHideCentreBar", CentralToolBarVisible);
    for (TFrame2 *f : {Frame21, Frame22})
        if (f)
            f->SetShowGridLines(GridLine);
    AdaptFonts();
    CheckAct("ActImmersiveTheme", ImmersiveSkin);

    // 12. Libraries that are no plug-ins of ours are dropped without a word.
    if (!bUpdate) {
        auto host = std::make_shared<TTLPluginManagment>();
        for (const TLXPlugins &plugin : arrTLXPlugins) {
            const QString path = TLXPluginPath(TLExePath, plugin.Name);
            if (!path.isEmpty())
                host->TestAndHandleTLX(path, plugin.ExtLst);
        }
        SetTLPIManagment(std::move(host));
    }
}

void TfrmMainGui::SavePaneSettings(TFrame2 *frame, bool leftPane)
{
    if (!frame)
        return;
    (leftPane ? StyleLV1Thumb : StyleLV2Thumb) = int32_t(frame->ViewMode());
    (leftPane ? ThumbFlowLV1Visible : ThumbFlowLV2Visible) =
        ActChecked(leftPane ? "ActFlowL" : "ActFlowR", leftPane ? ThumbFlowLV1Visible : ThumbFlowLV2Visible);
    QList<int32_t> widths;
    for (int i = 0; i < 8; ++i)
        widths << frame->GetDefaultColumnSize(i);
    (leftPane ? ColumnsWidthLV1 : ColumnsWidthLV2) = widths;
    (leftPane ? ColOrderLV1 : ColOrderLV2) = frame->GetColumnOrderAsString();
    (leftPane ? SortOnLV1 : SortOnLV2) = frame->columntosort;
    (leftPane ? SortOrderAscLV1 : SortOrderAscLV2) = frame->SortOrderAsc;
    if (frame->svTree) {
        const bool open = !frame->svTree->isHidden();
        (leftPane ? TreeVisibleLV1 : TreeVisibleLV2) = open;
        // Only a width the user chose is kept; a fitted one is fitted again.
        if (frame->TreeOpenedWidth() > 0)
            (leftPane ? TreeWidthLV1 : TreeWidthLV2) = frame->TreeOpenedWidth();
    }
}

void TfrmMainGui::SetUserSettings()
{
    // 1.-2.
    SavePaneSettings(Frame21, true);
    SavePaneSettings(Frame22, false);
    // 3.
    SortFolders = ActChecked("ActSortFolder", SortFolders);
    SortWithLogicalOrder = ActChecked("ActSortWithLogicalOrder", SortWithLogicalOrder);
    ShowCheckBoxes = ActChecked("ActLVCheckBoxes", ShowCheckBoxes);
    ShowRectangleMarquee = ActChecked("ActLVRectangleMarquee", ShowRectangleMarquee);
    ThumbnailInInfotip = ActChecked("ActThumbInInfoTip", ThumbnailInInfotip);
    AutoShowInfotip = ActChecked("ActLVAutoShowInfotip", AutoShowInfotip);
    CentralToolBarVisible = !tbCenterActions->isHidden();
    // 4. The normal placement, also while minimised, maximised or in the tray.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    if (normal.width() > 0 && normal.height() > 0) {
        WinLeft = normal.left();
        WinTop = normal.top();
        WinWidth = normal.width();
        WinHeight = normal.height();
    }
    WinMaximized = isMaximized();
    // 5. Sides that have no width, or that are where the share put them,
    // keep the share they had.
    SplitterPercent = SplitterPercentOfSides(PCLeft->width(), PcRight->width(), PaneShare());
    RememberShareWidths();
    // 6. A stored name the skin manager has no skin for (it shows "Default")
    // stays stored until the user chooses another skin. Saves made while the
    // window is built (the start folders' tabs) come before the stored skin
    // is in force and leave the name alone.
    if (!FSkinAppliedAtStart.isEmpty() && SkinManager().CurrentSkinName() != FSkinAppliedAtStart)
        SkinManagerSkin = SkinManager().CurrentSkinName();
    // 7.
    CheckAct("ActDisplayAppBarWithBigIcons", DisplayAppBarWithBigIcons);
}
