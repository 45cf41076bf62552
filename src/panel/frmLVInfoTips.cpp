// How a panel explains its items and its folder: the info tip beside an item,
// the two status labels, the crumb bar's hint, the thumbnail frame and the
// cloud-state picture painted into cells, and the text-scale change.
#include "panel/frmLV.h"

#include "foundation/ImageExtract.h"
#include "models/frmLVControler.h"
#include "panel/TLInfoTipRules.h"
#include "panel/frmLVSyncsModel.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "ui/TLHintWindow.h"
#include "ui/TLSkins.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <array>

namespace {

// Names a dynamic property on the shared hint window. DisplayItemInfoTip writes it each time it
// shows a tip and InfoTipFollowsMouse reads it back, so the way a tip was placed travels with the
// window itself.
const char *const kFollowMouse = "FollowMouse";

// The six cloud-state pictures, drawn once per pixel size: 0 clear check,
// 1 cloud, 2 error, 3 solid check, 4 syncing, 5 warning.
QPixmap OnlineIcon(int32_t picture)
{
    // The pictures outlive the call and serve every cell painted. Starting madeFor at 0 makes the
    // first call draw them.
    static std::array<QPixmap, 6> icons;
    static int32_t madeFor = 0;
    const int32_t side = PxlDPI(12);
    // All six are redrawn together when the scaled size changes, so the set never mixes two sizes.
    if (madeFor != side) {
        madeFor = side;
        for (int32_t i = 0; i < 6; ++i) {
            QPixmap pm(side, side);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            // The half-pixel inset keeps the outline's centre line off the pixmap's edge. With a
            // side of 12 the box runs from 0.5 to 11.5, and w below becomes 12 / 8 = 1.5; the
            // floor of 1 keeps lines visible at small sizes.
            const QRectF r(0.5, 0.5, side - 1.0, side - 1.0);
            const QColor green(16, 124, 16);
            const qreal w = std::max(1.0, side / 8.0);
            // Changes the painter's pen and leaves it changed, so a case draws its circle first
            // and calls this last.
            auto check = [&](const QColor &c) {
                p.setPen(QPen(c, w * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.drawPolyline(QPolygonF({QPointF(side * 0.27, side * 0.52), QPointF(side * 0.44, side * 0.7),
                                          QPointF(side * 0.74, side * 0.32)}));
            };
            switch (i) {
            case 0: // available here: an outlined circle with a check
                p.setPen(QPen(green, w));
                p.setBrush(Qt::white);
                p.drawEllipse(r);
                check(green);
                break;
            case 1: { // online only: a cloud
                p.setPen(QPen(QColor(30, 90, 180), w));
                p.setBrush(QColor(220, 235, 250));
                QPainterPath cloud;
                cloud.addEllipse(QRectF(side * 0.08, side * 0.40, side * 0.42, side * 0.42));
                cloud.addEllipse(QRectF(side * 0.28, side * 0.18, side * 0.50, side * 0.50));
                cloud.addEllipse(QRectF(side * 0.52, side * 0.42, side * 0.40, side * 0.40));
                // Merges the three overlapping ellipses into one outline; drawn as they are, their
                // inner arcs would show inside the cloud.
                p.drawPath(cloud.simplified());
                break;
            }
            case 2: // error: a red disc with a cross
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(200, 30, 30));
                p.drawEllipse(r);
                p.setPen(QPen(Qt::white, w * 1.3, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(QPointF(side * 0.32, side * 0.32), QPointF(side * 0.68, side * 0.68));
                p.drawLine(QPointF(side * 0.68, side * 0.32), QPointF(side * 0.32, side * 0.68));
                break;
            case 3: // always here: a solid disc with a check
                p.setPen(Qt::NoPen);
                p.setBrush(green);
                p.drawEllipse(r);
                check(Qt::white);
                break;
            case 4: // syncing: two arrows around a circle
                p.setPen(QPen(QColor(30, 90, 180), w * 1.3, Qt::SolidLine, Qt::RoundCap));
                p.setBrush(Qt::NoBrush);
                // Qt counts arc angles in sixteenths of a degree. The two arcs span 30 to 150 and
                // 210 to 330 degrees, which leaves a gap of 60 degrees on either side.
                p.drawArc(r.adjusted(w, w, -w, -w), 30 * 16, 120 * 16);
                p.drawArc(r.adjusted(w, w, -w, -w), 210 * 16, 120 * 16);
                break;
            default: { // warning: a yellow triangle with a mark
                p.setPen(QPen(QColor(120, 90, 0), w * 0.8));
                p.setBrush(QColor(250, 200, 30));
                p.drawPolygon(
                    QPolygonF({QPointF(side / 2.0, 0.5), QPointF(side - 0.5, side - 0.5), QPointF(0.5, side - 0.5)}));
                p.setPen(QPen(Qt::black, w));
                p.drawLine(QPointF(side / 2.0, side * 0.35), QPointF(side / 2.0, side * 0.65));
                p.drawPoint(QPointF(side / 2.0, side * 0.82));
                break;
            }
            }
            icons[size_t(i)] = pm;
        }
    }
    // A number outside 0 to 5 gives a null pixmap rather than an index past the array.
    return picture >= 0 && picture < 6 ? icons[size_t(picture)] : QPixmap();
}

// Gives the first x beyond the rightmost screen, not the last one on it: two screens of 1920 side
// by side from x 0 give 3840. Without a screen the result is INT32_MAX, so the edge sets no limit.
int32_t DesktopRight()
{
    QRect all;
    for (QScreen *s : QGuiApplication::screens())
        all |= s->geometry();
    return all.isNull() ? INT32_MAX : all.left() + all.width();
}

} // namespace

// Tells how the last tip was placed, without asking whether it is still visible. Before a first
// tip has created the window the answer is false.
bool TFrame2::InfoTipFollowsMouse() const
{
    return GlobalTLHint && GlobalTLHint->property(kFollowMouse).toBool();
}

void TFrame2::HideInfoTip()
{
    if (GlobalTLHint)
        GlobalTLHint->Hide();
}

// ---- Info tip ----------------------------------------------------------------

void TFrame2::DisplayItemInfoTip(int32_t itemIndex, bool atCursorPos)
{
    if (ListviewIsScrolling)
        return;
    // A visible tip for the same index is left alone, so repeated queries neither move it nor
    // measure it again. The tag compared here is the one set at the end of this method.
    if (GlobalTLHint && GlobalTLHint->Tag() == itemIndex && GlobalTLHint->isVisible())
        return;
    if (!ValidItem(itemIndex))
        return;
    TFrmLVControler *c = MyFrmLVControler.get();

    TSelectionStats st;
    c->ReturnSelectionStats(st.Items, st.Files, st.Folders, st.Virtuals, st.SizeFiles, st.SizeFolders);

    const bool isFolder = c->ItemFolder(itemIndex);
    std::shared_ptr<TThumbRequestFormats> thumb = c->ItemThumb(itemIndex);
    bool gotThumb = false;
    // A view that already shows thumbnails gets none in the tip, and gotThumb then stays false.
    if (TrovelanderSetting::ThumbnailInInfotip && !FViewStyleWithThumb) {
        // Only a file without a bitmap is extracted here. The thumb is fetched again afterwards
        // because the pointer taken earlier may be null or out of date, and gotThumb needs both a
        // successful extraction and a bitmap in hand.
        if (!isFolder && (!thumb || !thumb->HasBitmap())) {
            gotThumb = frmExtractThumb(itemIndex, false);
            thumb = c->ItemThumb(itemIndex);
            gotThumb = gotThumb && thumb && thumb->HasBitmap();
        } else {
            // Reached by folders too, so a folder is never extracted for its tip: it counts only a
            // thumb it already holds, and not one kept for the view alone.
            gotThumb = thumb && !c->ItemThumbIsForViewOnly(itemIndex);
        }
    }

    const TInfoTipContent content =
        InfoTipContent(c->GetNodeHintText(itemIndex), gotThumb, isFolder, st.Items, TLText("TLListNoInfoTip"));
    if (content.Hide) {
        // Also takes down the tip of the item shown before, which would otherwise stay up beside
        // the wrong item.
        HideInfoTip();
        return;
    }

    // One window is created on first need and reused from then on. This frame is its Qt parent and
    // takes the tooltip colours over for it once, at creation.
    if (!GlobalTLHint) {
        GlobalTLHint = new TTLHintWindow(this);
        GlobalTLHint->setPalette(QToolTip::palette());
    }
    TTLHintWindow *hint = GlobalTLHint;
    hint->setProperty(kFollowMouse, atCursorPos);
    // The header appears only with a selection and gives its total twice, in a short form and in
    // bytes: files of 2000 and folders of 500 bytes pass 2500 to both formats.
    hint->Header = st.Items > 0 ? SelectionStatsText(TLText("TLListStatsSelectionHint"), st,
                                                     GetFormattedSize(double(st.SizeFiles + st.SizeFolders), sfDynamic),
                                                     GetFormattedSize(double(st.SizeFiles + st.SizeFolders), sfByte))
                                : QString();
    // 500 px is also what the window measures with when its picture changes.
    QRect r = hint->CalcHintRect(500, content.Text);
    r.moveTopLeft(QPoint(0, 0));
    // Only the width of the rectangle enters the placing; the move keeps its measured size.
    r.moveTopLeft(CalcInfoTipScreenPos(itemIndex, r, atCursorPos));
    hint->ActivateHint(r, content.Text);
    // The view-only test is repeated because the extraction branch above does not make it. Passing
    // nullptr clears the picture left by the previous item.
    if (gotThumb && !FViewStyleWithThumb && !c->ItemThumbIsForViewOnly(itemIndex))
        hint->UpdateBitmap(thumb.get());
    else
        hint->UpdateBitmap(nullptr);
    hint->SetTag(itemIndex);
    hint->show();
}

// Collects the geometry in screen coordinates and leaves the choice of place to InfoTipScreenPos.
// Without a list the answer is the point (0, 0).
QPoint TFrame2::CalcInfoTipScreenPos(int32_t itemIndex, QRect hintRect, bool atCursorPos)
{
    TfrmLVSyncsManager *lv = frmLVSyncsManager1;
    if (!lv)
        return {};
    TInfoTipPlace place;
    place.IndexValid = itemIndex >= 0 && itemIndex < lv->GetItemsCount();
    place.AtCursorPos = atCursorPos;
    place.ViewMode = lv->ViewMode();
    place.ListTopLeft = lv->mapToGlobal(QPoint(0, 0));
    // An invalid index has no row to measure, so the cursor and item fields keep their defaults
    // and IndexValid tells the rule not to count on them.
    if (place.IndexValid) {
        const QRect item = lv->GetDisplayRect(itemIndex);
        place.Cursor = QCursor::pos();
        // Top plus height is the first line below the row. A row at 40 with a height of 20 gives
        // 60, where QRect::bottom() would give 59 and overlap it by a pixel.
        place.RowBottom = lv->LVClientToScreen(QPoint(0, item.top() + item.height())).y();
        place.ItemBottomLeft = lv->LVClientToScreen(QPoint(item.left(), item.top() + item.height()));
    }
    place.ListClientLeft = place.ListTopLeft.x();
    place.ListClientRight = lv->mapToGlobal(QPoint(lv->width(), 0)).x();
    place.ListWidth = lv->width();
    place.HintWidth = hintRect.width();
    place.DesktopRight = DesktopRight();
    return InfoTipScreenPos(place);
}

// The setting is tested here and not in DisplayItemInfoTip, so it governs these automatic tips
// while a direct call still shows one.
void TFrame2::OnLVQueryDisplayInfotip(int32_t itemIndex)
{
    if (TrovelanderSetting::AutoShowInfotip)
        DisplayItemInfoTip(itemIndex, true);
}

// ---- Status texts ------------------------------------------------------------

void TFrame2::SetAppHintToFolderStats()
{
    if (!MyFrmLVControler || !stbLbl0)
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    // The count is tested before item 0 is asked whether it is the ".." entry, because an empty
    // folder has no item 0.
    const int32_t count = c->Count();
    const QString caption =
        FolderStatsText(TLText("TLListStats"), count, count > 0 && c->ItemIsUpDirDotDot(0), c->NbrOfFolders(),
                        c->NbrOfFiles(), GetFormattedSize(double(c->TotFileSize()), sfDynamic));
    stbLbl0->setText(caption);
    stbLbl0->setToolTip(caption + QLatin1String("\r\n") + TLText("TLListStatsHint"));
    // New text can change a bar's size hint, so the container is measured again after each change.
    AdjustHeightStatusBarsContainer();
}

void TFrame2::FollowListingInStatusTexts()
{
    // The timer doubles as the mark that the connections exist; a second call would otherwise
    // connect every signal twice. The list must exist when this runs, since its model is used
    // below.
    if (FStatusTextsTimer)
        return;
    // One update per pass of the event loop, however many pieces a listing
    // arrives in.
    FStatusTextsTimer = new QTimer(this);
    FStatusTextsTimer->setSingleShot(true);
    FStatusTextsTimer->setInterval(0);
    connect(FStatusTextsTimer, &QTimer::timeout, this, [this] {
        // During a search the folder totals are left as they stand, while the selection text is
        // still brought up to date.
        if (!FSearchMode)
            SetAppHintToFolderStats();
        SetAppHintToSelectionState();
    });
    QAbstractItemModel *items = frmLVSyncsManager1->ItemModel();
    // Starting a running timer only restarts it, so fifty insertions in one pass end in a single
    // update. The timer is also the context of the connections, which therefore end with it.
    const auto follow = [this] { FStatusTextsTimer->start(); };
    connect(items, &QAbstractItemModel::modelReset, FStatusTextsTimer, follow);
    connect(items, &QAbstractItemModel::rowsInserted, FStatusTextsTimer, follow);
    connect(items, &QAbstractItemModel::rowsRemoved, FStatusTextsTimer, follow);
}

void TFrame2::SetAppHintToSelectionState()
{
    if (!MyFrmLVControler || !stbLbl2)
        return;
    TSelectionStats st;
    MyFrmLVControler->ReturnSelectionStats(st.Items, st.Files, st.Folders, st.Virtuals, st.SizeFiles, st.SizeFolders);
    // Files and folders are added as integers first and turned into one double, so the short and
    // the byte form describe the same total.
    const double total = double(st.SizeFiles + st.SizeFolders);
    const QString caption = SelectionStatsText(TLText("TLListStatsSelection"), st, GetFormattedSize(total, sfDynamic),
                                               GetFormattedSize(total, sfByte));
    stbLbl2->setText(caption);
    stbLbl2->setToolTip(caption);
    AdjustHeightStatusBarsContainer();
}

void TFrame2::AdjustHeightStatusBarsContainer()
{
    if (!pnlStatusBars || !SpTBXStatusBar1 || !SpTBXStatusBar2)
        return;
    // A bar hidden by the layout takes no room, so it adds nothing.
    auto barHeight = [](QWidget *bar) { return bar->isHidden() ? 0 : bar->sizeHint().height(); };
    // isHidden() is true only for a bar that was itself hidden. isVisible() would also be false
    // while the window is not yet shown, and the container would collapse to 0. Bars of 22 and 20
    // give 42, or 20 with the first one hidden.
    pnlStatusBars->setFixedHeight(barHeight(SpTBXStatusBar1) + barHeight(SpTBXStatusBar2));
}

void TFrame2::SetCrumbHint()
{
    if (!MyFrmLVControler || !TLCrumbBar1)
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    // The first test rules out two null models, which would compare equal and pass for the
    // file-system model.
    const bool shellModel = c->ModelInUse() && c->ModelInUse() == c->ModelInUseForThisFS();
    const bool virtualShell = shellModel && c->PathIsVirtualFolder();
    TLCrumbBar1->SetHint(
        CrumbHintText(TLText("TLListCurPath"), virtualShell, virtualShell ? c->Address() : QString(), c->Path()));
}

// ---- Cell decorations --------------------------------------------------------

void TFrame2::OnLVQueryThumbnail(int32_t itemIndex, QRect rDest, QPainter &canvas)
{
    if (!ValidItem(itemIndex))
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    std::shared_ptr<TThumbRequestFormats> thumb = c->ItemThumb(itemIndex);
    // Nothing is extracted while the list scrolls, so painting stays quick; an item without a
    // bitmap then gets its frame alone and is tried again at a later paint.
    if ((!thumb || !thumb->HasBitmap()) && !ListviewIsScrolling) {
        frmExtractThumb(itemIndex, true);
        thumb = c->ItemThumb(itemIndex);
    }
    if (thumb) {
        QRect pic(0, 0, thumb->Width, thumb->Height);
        // The picture keeps its own size and is only centred. In a cell of 100 by 100 at the
        // origin, a thumb of 60 by 40 lands at (20, 30).
        pic.moveCenter(rDest.center());
        if (thumb->HasBitmap()) {
            const PFSItem item = c->GetItemFSItem(itemIndex);
            thumb->DrawWithTransparency(canvas, pic.left(), pic.top(), thumb->Width, thumb->Height,
                                        item && item->IsGhosted);
        }
    }
    // The list goes on painting with the same canvas, so the frame's pen and brush must not leak
    // out of here.
    canvas.save();
    canvas.setPen(QPen(palette().color(QPalette::Dark), 2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolyline(
        QPolygon({rDest.topRight(), rDest.bottomRight(), rDest.bottomLeft(), rDest.topLeft(), rDest.topRight()}));
    canvas.restore();
}

void TFrame2::OnQueryAfterNodePaint(int32_t itemIndex, QPainter &canvas, QRect cellRect, int32_t columnIndex)
{
    AfterPaintDrawOnlineStatusIcon(itemIndex, canvas, cellRect, columnIndex);
}

void TFrame2::AfterPaintDrawOnlineStatusIcon(int32_t itemIndex, QPainter &canvas, QRect cellRect, int32_t columnIndex)
{
    if (!ValidItem(itemIndex) || !frmLVSyncsManager1)
        return;
    TFrmLVControler *c = MyFrmLVControler.get();
    TIShellFolderList *shell = c->ModelInUseForThisFS();
    // The file-system model can exist while another one, such as an archive or FTP listing, is on
    // show. Its cloud states then do not belong to the painted items, hence the comparison.
    if (!shell || c->ModelInUse() != shell || !shell->OnlineStorageFolder)
        return;
    const TLVViewMode mode = frmLVSyncsManager1->ViewMode();
    if (!CloudIconColumn(mode, columnIndex))
        return;
    // The online-status column carries the cloud picture in its header too;
    // a sort clears header pictures, so it is put back while painting.
    TLVOwnerDataModel *model = frmLVSyncsManager1->ItemModel();
    // The test for -1 means the header is set once when its picture is missing, not again for each
    // cell painted.
    if (mode == vmReport && model && model->HeaderImage(1) == -1)
        model->SetHeaderImage(1, 12);
    const PFSItem item = c->GetItemFSItem(itemIndex);
    // A missing item and a state without a picture both end as -1, and nothing is drawn over the
    // cell.
    const int32_t picture = item ? CloudStatusPicture(item->OnlineStorageStatus) : -1;
    if (picture < 0)
        return;
    canvas.drawPixmap(CloudIconPos(mode, cellRect, PxlDPI), OnlineIcon(picture));
}

// ---- Text scale ----------------------------------------------------------------

void TFrame2::ApplyTextScale(int32_t oldScalePercent, int32_t newScalePercent)
{
    // A toggle button counts only when it has a width of its own; a laid-out
    // one follows its content.
    auto fixedWidth = [](const QWidget *w) {
        return w && w->minimumWidth() > 0 && w->minimumWidth() == w->maximumWidth() ? w->minimumWidth() : 0;
    };
    TTextScaleSizes sizes;
    sizes.ToolImageSize = FToolImageSize;
    sizes.DrivesCompactWidth = svDrives ? svDrives->minimumWidth() : 0;
    sizes.DrivesOpenedWidth = svDrives ? svDrives->width() : 0;
    sizes.DrivesToggleWidth = fixedWidth(spShellDrives);
    sizes.TreeCompactWidth = svTree ? svTree->minimumWidth() : 0;
    sizes.TreeToggleWidth = fixedWidth(spShellTree);
    // The drive buttons are scaled from their default height, not from the height they have now,
    // so their size does not build on an earlier change.
    sizes.DefaultDriveButtonHeight = FrmPanelDrive1 ? FrmPanelDrive1->DefaultButtonHeight() : 0;
    if (!ScaleTextSizes(oldScalePercent, newScalePercent, sizes))
        return;

    FToolImageSize = sizes.ToolImageSize;
    for (QToolButton *b : {spShellTree, spShellDrives, SpTBXSpeedButton1})
        if (b)
            b->setIconSize(QSize(FToolImageSize, FToolImageSize));
    if (TLCrumbBar1)
        TLCrumbBar1->ApplyTextScale(oldScalePercent, newScalePercent);
    if (FrmPanelDrive1) {
        // The height is set before the bar is filled again, so the refill can already work with
        // it.
        FrmPanelDrive1->SetButtonHeight(sizes.DriveButtonHeight);
        FrmPanelDrive1->Populate(false);
    }
    if (svDrives) {
        // The minimum goes first because resize() cannot go below it: on the way to a smaller
        // scale the old minimum would hold the pane too wide.
        svDrives->setMinimumWidth(sizes.DrivesCompactWidth);
        if (!svDrives->isHidden())
            svDrives->resize(sizes.DrivesOpenedWidth, svDrives->height());
    }
    if (svTree)
        svTree->setMinimumWidth(sizes.TreeCompactWidth);
    // fixedWidth gave 0 for a missing or laid-out button, and a 0 must still be 0 here: this test
    // is all that guards the pointer below.
    if (sizes.DrivesToggleWidth > 0)
        spShellDrives->setFixedWidth(sizes.DrivesToggleWidth);
    if (sizes.TreeToggleWidth > 0)
        spShellTree->setFixedWidth(sizes.TreeToggleWidth);
    // The search pane's own sizes follow once the panel's search pane exists.
}
