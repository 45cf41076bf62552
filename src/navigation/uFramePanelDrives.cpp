/*
 * Builds and runs a scrolling bar of buttons for the mounted volumes, the FTP entries, the fixed
 * places and a "more" button. Populate compares the mount table and the FTP list with what was
 * last built and, when something changed or a rebuild is forced, PopulateButtons throws the old
 * content away and creates it again. Volume sizes are read on the spot for local disks and through
 * a detached worker for volumes that may hang; both ways end in ApplySize, which fills gauge and
 * hint. Clicks, keys, menus and drops leave through callbacks, and FHandlerDepth counts handlers
 * still running so that a rebuild they cause does not delete the button they came from. Except for
 * the workers' size reads, the code belongs on the UI thread.
 */
#include "navigation/uFramePanelDrives.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libShellExecute.h"
#include "foundation/libVolumes.h"
#include "foundation/uUiThreadPost.h"
#include "imaging/TLIconTheme.h"
#include "models/uDragDropAdapters.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/shellns/TLShellFolders.h"
#include "shellui/uShellContextMenu.h"
#include "ui/TLLanguageController.h"
#include "ui/TLSkins.h"

#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace uFramePanelDrives;

namespace {

// Restricts an effect to the three bits that have the same values as Qt::CopyAction, MoveAction
// and LinkAction (1, 2 and 4). The drop code casts effects straight to Qt::DropAction, so other
// bits such as the scroll flag must not get through.
constexpr int32_t kEffectMask = int32_t(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
// Enough for any real machine; a folder with more links is not read further.
constexpr int kMaxLabelLinks = 4096;

const QString kBullet = QStringLiteral("\u2022 ");

// The index is also the digit key that opens the place, so place buttons and BtnDrivesKeyDown must
// both use this mapping. The result is the process-wide list itself, not a copy, and may be null.
PItemIDList PlacePIDL(int index)
{
    switch (index) {
    case 0:
        return TLDesktopVirtPIDL;
    case 1:
        return TLMyComputerPIDL;
    case 2:
        return TLNetWorkPIDL;
    case 3:
        return TLRecyclePIDL;
    default:
        return nullptr;
    }
}

// Compares addresses, not contents. A clone of the Desktop list is therefore an ordinary list that
// its owner has to free; only the four shared lists themselves are recognised.
bool IsSpecialList(PCItemIDList p)
{
    return p && (p == TLDesktopVirtPIDL || p == TLMyComputerPIDL || p == TLNetWorkPIDL || p == TLRecyclePIDL);
}

// Volumes whose statfs can hang while a server or a daemon does not answer.
bool SizeNeedsWorker(const TMountEntry &v)
{
    if (IsNetworkVolume(v) || v.FsType == QLatin1String("autofs"))
        return true;
    // The type "fuse.sshfs" goes to a worker because a user process has to answer for it. The type
    // "fuseblk", a block device behind FUSE, does not match and is read directly.
    return v.FsType == QLatin1String("fuse") ||
           (v.FsType.startsWith(QLatin1String("fuse.")) && v.FsType != QLatin1String("fuseblk"));
}

// One line per volume, such as "36 /home" followed by "41 /mnt/usb". The order counts, so the same
// volumes listed in another order also cause a rebuild. Sizes and labels are not included, and a
// change in them alone goes unnoticed here.
QString VolumeSignature(const QList<TMountEntry> &volumes)
{
    // A medium replaced by another at the same mount point gets a new mount
    // id, so the id is part of the signature.
    QStringList keys;
    keys.reserve(volumes.size());
    for (const TMountEntry &v : volumes)
        keys << QString::number(v.MountId) + u' ' + v.MountPoint;
    return keys.join(u'\n');
}

// "/media/usb" gives "usb", and a text without a slash comes back whole. "/" gives an empty
// string, which is why AddVolumeButton names the root volume separately.
QString LastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// udev writes bytes that are unsafe in a link name as "\xNN".
QString DecodeLabelLinkName(const QString &name)
{
    // Decoding works on bytes and converts to text only at the end, because one UTF-8 character
    // can be spread over several escapes. "My\x20Disk" becomes "My Disk".
    const QByteArray raw = ToNativePath(name);
    QByteArray out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // An escape needs four bytes, so i + 3 must still lie inside the name; a cut-off "\x2" at
        // the end is copied as it stands. The same goes for digits that are not hexadecimal.
        if (raw[i] == '\\' && i + 3 < raw.size() && raw[i + 1] == 'x') {
            bool ok = false;
            const int byte = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out.append(char(byte));
                // Three bytes here and one from the loop's own step pass over the whole escape.
                i += 3;
                continue;
            }
        }
        out.append(raw[i]);
    }
    return FromNativePath(out);
}

QIcon IconOfIndex(int index)
{
    if (index < 0)
        return {};
    const int size = PxlDPI(16);
    const QImage image = RenderIconIndex(index, size);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The one effect of effect the source allows; when it allows none of them,
// copy, move or link in that order, as far as the source allows.
int32_t AllowedEffect(int32_t effect, Qt::DropActions possible)
{
    effect &= kEffectMask;
    // A target that refuses must stay refused. Without this return the fallback loop below would
    // turn "nothing" into the first action the source allows.
    if (effect == 0)
        return 0;
    // With copy and move wanted and a source that allows move and link, the answer is move. With
    // only copy wanted and a source that allows only link, this loop finds nothing and the next
    // one answers link.
    for (int32_t e : {int32_t(DROPEFFECT_COPY), int32_t(DROPEFFECT_MOVE), int32_t(DROPEFFECT_LINK)})
        if ((effect & e) && (possible & Qt::DropAction(e)))
            return e;
    for (int32_t e : {int32_t(DROPEFFECT_COPY), int32_t(DROPEFFECT_MOVE), int32_t(DROPEFFECT_LINK)})
        if (possible & Qt::DropAction(e))
            return e;
    return 0;
}

// Keeps the depth counter right on every way out of a handler.
struct TDepthGuard
{
    // A count and not a flag, because handlers can nest: the inner one leaving must not make the
    // outer one look finished. DisposeContent reads it to choose between deleting now and deleting
    // later.
    int32_t &Depth;
    explicit TDepthGuard(int32_t &d) : Depth(d) { ++Depth; }
    ~TDepthGuard() { --Depth; }
};

} // namespace

const TBtnProperties cDefaultBtnProperties{};

// Runs from green to red as the volume fills: 0 gives (0, 200, 0), 50 gives (100, 100, 0) and 100
// gives (200, 0, 0). White stands for an unknown value, which callers pass as -1.
QColor GaugeColorOfPercent(int32_t percent)
{
    if (percent < 0 || percent > 100)
        return QColor(Qt::white);
    return QColor(2 * percent, 200 - 2 * percent, 0);
}

// Answers -1 when the total is zero or less, which the gauge and its colour both treat as unknown.
int32_t GaugePercentOf(const TVolumeSpace &space)
{
    if (space.TotalBytes() <= 0)
        return -1;
    return space.UsedPercent();
}

int32_t GaugePercentOf(int64_t total, int64_t freeSpace)
{
    // The negative values have to go before the casts below, where -1 would turn into a huge
    // unsigned block count.
    if (total <= 0 || freeSpace < 0)
        return -1;
    // Free space above the total (a quota larger than the disk) reads as empty.
    TVolumeSpace space;
    // A block size of 1 makes block counts and byte counts the same, so the percentage comes from
    // the same rule as for a real volume. A total of 1000 with 1500 free is entered as 1000 free
    // blocks.
    space.BlockSize = 1;
    space.TotalBlocks = uint64_t(total);
    space.FreeBlocks = uint64_t(std::min(freeSpace, total));
    space.AvailableBlocks = space.FreeBlocks;
    return GaugePercentOf(space);
}

// Maps the resolved device path to the readable label, so that a mount source can be looked up
// whatever link led to the device. When two links resolve to the same device, the one read first
// wins.
QHash<QString, QString> ReadDiskLabels(const QString &labelFolder)
{
    QHash<QString, QString> labels;
    // QDir::System is needed because links to device nodes count as system entries and would
    // otherwise be left out of the listing.
    QDirIterator it(labelFolder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    int count = 0;
    while (it.hasNext() && count++ < kMaxLabelLinks) {
        const QFileInfo info = it.nextFileInfo();
        if (!info.isSymLink())
            continue;
        // A dangling link resolves to an empty path and is skipped. Without that test all of them
        // would share one empty key.
        const QString device = info.canonicalFilePath();
        if (!device.isEmpty() && !labels.contains(device))
            labels.insert(device, DecodeLabelLinkName(info.fileName()));
    }
    return labels;
}

QString DiskLabelOfSource(const QHash<QString, QString> &labels, const QString &source)
{
    // Only absolute local paths: a relative source ("tmpfs", "server:/x")
    // must never be resolved against the process's folder, and "//server"
    // names a share.
    if (labels.isEmpty() || !source.startsWith(u'/') || source.startsWith(QLatin1String("//")))
        return {};
    // The mount source may itself be a link, such as a name below /dev/mapper. Resolving it the
    // same way as in ReadDiskLabels makes both sides meet at the real device node.
    const QString device = QFileInfo(source).canonicalFilePath();
    return device.isEmpty() ? QString() : labels.value(device);
}

// ---- Button, title, gauge ------------------------------------------------------

TTLspTBXButton::TTLspTBXButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    // Checkable, so that the exclusive group of the bar can show one button as the current one.
    setCheckable(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Letters and digits are handled in the button's key event, so a button must be able to take
    // the focus by click as well as by Tab.
    setFocusPolicy(Qt::StrongFocus);
}

// The button owns its FullPIDL unless it is one of the shared places. SimplePIDL points into that
// list or is the list itself, so it is only cleared and must not be freed separately.
TTLspTBXButton::~TTLspTBXButton()
{
    // The places hold the process-wide lists, which are never freed.
    if (!IsSpecialList(BtnProperties.FullPIDL))
        PIDLFreeAndNil(BtnProperties.FullPIDL);
    BtnProperties.FullPIDL = nullptr;
    BtnProperties.SimplePIDL = nullptr;
    BtnProperties.ShellFolder.reset();
}

void TTLspTBXButton::keyPressEvent(QKeyEvent *e)
{
    // The bar sees the key first, and what it answers with true goes no further. Should its
    // handler rebuild the bar, this button is deleted later and not at once, so the event can
    // still be accepted here.
    if (OnKeyDown && OnKeyDown(this, e->key(), e->modifiers())) {
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // Goes through click() so that Enter raises the same clicked signal as the mouse and
        // reaches ClickBtnDrive.
        click();
        e->accept();
        return;
    }
    QToolButton::keyPressEvent(e);
}

// The gauge becomes a child of the button and is deleted with it. Passing null only makes the
// button forget the gauge and takes the whole height for the caption again; the old widget is not
// deleted.
void TTLspTBXButton::SetGauge(TTLDriveGauge *gauge)
{
    FGauge = gauge;
    if (FGauge) {
        FGauge->setParent(this);
        // The bar covers part of the button, and without this attribute clicks on it would not
        // reach the button.
        FGauge->setAttribute(Qt::WA_TransparentForMouseEvents);
        PlaceGauge();
        FGauge->show();
    }
    update();
}

// With a gauge the caption ends one pixel above it, so the gauge must be placed before this
// rectangle is right. Without one the caption has the full height.
QRect TTLspTBXButton::CaptionRect() const
{
    QRect r = rect().adjusted(PxlDPI(4), 0, -PxlDPI(4), 0);
    if (FGauge)
        r.setBottom(FGauge->geometry().top() - 1);
    return r;
}

void TTLspTBXButton::PlaceGauge()
{
    if (!FGauge)
        return;
    // Under the caption, from the caption's left edge (past the glyph) to
    // the button's right edge, so the bar is as long as the pane allows.
    const int h = PxlDPI(7);
    // If PxlDPI returned its argument unchanged, a button of 200 by 39 with a 16 pixel icon would
    // get a gauge from x 24 to 194 at y 27, 7 high. The caption would then end at y 26.
    const int left = PxlDPI(4) + iconSize().width() + PxlDPI(4);
    const int right = width() - PxlDPI(6);
    FGauge->setGeometry(left, height() - h - PxlDPI(5), std::max(1, right - left), h);
}

void TTLspTBXButton::resizeEvent(QResizeEvent *e)
{
    // The gauge is in no layout, so nothing but PlaceGauge moves it when the button changes size.
    QToolButton::resizeEvent(e);
    PlaceGauge();
}

void TTLspTBXButton::paintEvent(QPaintEvent *)
{
    // The frame as the style draws it; glyph and caption left-aligned, the
    // caption cut with an ellipsis when the pane is narrow.
    QStylePainter p(this);
    QStyleOptionToolButton opt;
    initStyleOption(&opt);
    // Taken out of the option before it is emptied. The style then draws only frame and state, and
    // glyph and caption are painted below in their own places instead of twice.
    const QIcon glyph = opt.icon;
    opt.text.clear();
    opt.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, opt);
    QRect r = CaptionRect();
    if (!glyph.isNull()) {
        const int size = iconSize().height();
        const QRect ir(r.left(), r.top() + (r.height() - size) / 2, size, size);
        glyph.paint(&p, ir);
        // QRect::right() is the last pixel inside the rectangle, hence the added 1 before the gap.
        r.setLeft(ir.right() + 1 + PxlDPI(4));
    }
    p.setFont(font());
    // The text drawn is btnCaption, not the button's text(). A change made through setText alone
    // would not show.
    const QString shown = fontMetrics().elidedText(BtnProperties.btnCaption, Qt::ElideRight, r.width());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void TTLspTBXLabel::paintEvent(QPaintEvent *)
{
    const TSpTBXSkinOptionCategory &skin = SkinManager().CurrentSkin().Options(skncStatusBar, sknsNormal);
    // A skin colour may be missing or unusable; either case leaves an invalid QColor, and the
    // palette takes over. Background and text fall back independently of each other.
    QColor body = skin.Body.Color1 != clNone ? ThemeColorToQColor(skin.Body.Color1) : QColor();
    if (!body.isValid())
        body = palette().color(QPalette::Window).darker(108);
    QColor text = skin.TextColor != clNone ? ThemeColorToQColor(skin.TextColor) : QColor();
    if (!text.isValid())
        text = palette().color(QPalette::WindowText);
    QPainter p(this);
    p.fillRect(rect(), body);
    p.setPen(text);
    p.setFont(font());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine,
               fontMetrics().elidedText(this->text(), Qt::ElideRight, contentsRect().width()));
}

TTLDriveGauge::TTLDriveGauge(QWidget *parent) : QWidget(parent) {}

void TTLDriveGauge::SetBrushColor(const QColor &c)
{
    if (FBrush == c)
        return;
    FBrush = c;
    update();
}

// Everything outside 0 to 100 is stored as -1, so painting has one unknown state to deal with. The
// colour is derived here, which means a colour set directly with SetBrushColor lasts only until
// the next call.
void TTLDriveGauge::SetPercent(int32_t percent)
{
    if (percent < 0 || percent > 100)
        percent = -1;
    FPercent = percent;
    SetBrushColor(GaugeColorOfPercent(percent));
    update();
}

// The filled part is measured inside the one-pixel frame and rounded to the nearest pixel. With an
// inner width of 168, 50 percent gives (8400 + 50) / 100 = 84 pixels. With an inner width of 20, 1
// percent rounds to 0 and is raised to 1.
QRect TTLDriveGauge::FilledRect() const
{
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // Covers both an empty volume and an unknown size; paintEvent tells them apart by the colour
    // of the trough.
    if (FPercent <= 0 || inner.isEmpty())
        return {};
    // A used volume always shows at least a sliver, a full one all of it.
    const int w = std::max(1, int((int64_t(inner.width()) * FPercent + 50) / 100));
    return {inner.left(), inner.top(), std::min(w, inner.width()), inner.height()};
}

void TTLDriveGauge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette pal = palette();
    // The trough in the list's colour, so the unused part reads as room.
    p.fillRect(rect(), FPercent < 0 ? QColor(Qt::white) : pal.color(QPalette::Base));
    if (const QRect filled = FilledRect(); !filled.isEmpty())
        p.fillRect(filled, FBrush);
    p.setPen(pal.color(QPalette::Mid));
    // Drawn last so that the fill cannot cover the frame. A one-pixel pen paints one pixel beyond
    // the rectangle's width and height, so the rectangle is made smaller by that pixel.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- The bar ------------------------------------------------------------------

TfrmPanelDrive2::TfrmPanelDrive2(QWidget *parent) : QWidget(parent), FAlive(std::make_shared<int>(0))
{
    setObjectName(QStringLiteral("FrmPanelDrive1"));
    InitGlobalVariables();
    FButtonHeight = GetDefaultButtonHeight();
    // An empty reader installs the default one, so FSizeReader is set before anything can ask for
    // a size.
    SetDriveSizeReader({});

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    PnlPgScrl = new QFrame(this);
    PnlPgScrl->setObjectName(QStringLiteral("PnlPgScrl"));
    PnlPgScrl->setFrameShape(QFrame::NoFrame);
    outer->addWidget(PnlPgScrl);
    auto *inner = new QVBoxLayout(PnlPgScrl);
    inner->setContentsMargins(0, 0, 0, 0);
    PgScrller = new QScrollArea(PnlPgScrl);
    PgScrller->setObjectName(QStringLiteral("PgScrller"));
    PgScrller->setFrameShape(QFrame::NoFrame);
    PgScrller->setWidgetResizable(true);
    PgScrller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inner->addWidget(PgScrller);

    DKLC = new TTLLanguageController(this);
    DKLC->setObjectName(QStringLiteral("DKLC"));
    connect(DKLC, &TTLLanguageController::DKLangLanguageChanged, this, [this] { DKLCLanguageChanged(); });
    // Only the titles are prepared here. The bar has no buttons until Populate is called.
    TranslateLabels();
}

TfrmPanelDrive2::~TfrmPanelDrive2()
{
    // Must come first: from here on a size answer still on its way finds its weak pointer expired
    // and leaves the bar alone.
    FAlive.reset();
    // Done by hand while the members it clears and the scroll area still exist. The base class
    // would delete the child widgets only after those members are gone.
    UnPopulate();
}

int32_t TfrmPanelDrive2::GetDefaultButtonHeight()
{
    return PxlDPI(30);
}

// The reader can run on the UI thread and on several workers at the same time, so one passed in
// here must stand concurrent calls.
void TfrmPanelDrive2::SetDriveSizeReader(TDriveSizeReader reader)
{
    if (!reader)
        reader = [](const QString &mountPoint, TVolumeSpace &space) { return GetVolumeSpace(mountPoint, space); };
    // Shared and const, so a worker that has already started keeps its own reader alive when
    // another one is set.
    FSizeReader = std::make_shared<const TDriveSizeReader>(std::move(reader));
}

void TfrmPanelDrive2::TranslateLabels()
{
    TitleMappedLabel = TLText("frmDrivePanelLblMappedDrives");
    TitleFTPLabel = TLText("frmDrivePanelLblFTP");
    TitleVirtLabel = TLText("frmDrivePanelLblVirtuals");
    TitleUserLabel = TLText("frmDrivePanelLblUser");
}

void TfrmPanelDrive2::DKLCLanguageChanged()
{
    TranslateLabels();
    // Forced because neither the volume signature nor the FTP text changes with the language, and
    // captions and hints are fixed when the buttons are made.
    Populate(true);
}

// Reads the volumes, compares them and the FTP list with the last build, and rebuilds only on a
// difference. A call without changes keeps the buttons together with their focus and checked
// state.
void TfrmPanelDrive2::Populate(bool ForceRefresh)
{
    QList<TMountEntry> volumes;
    if (FMountInfoReader) {
        const QList<TMountEntry> all = ParseMountInfo(FMountInfoReader());
        if (!all.isEmpty())
            volumes = SelectVolumes(all);
    } else {
        TMountTable &table = TMountTable::Instance();
        table.Reload();
        // A table that could not be read has no entries at all (the made-up
        // "/" of the volume rule is no sign of a readable table).
        if (!table.All().isEmpty())
            volumes = table.Volumes();
    }
    // An unreadable or empty table leaves the present buttons in place, even for a forced refresh.
    if (volumes.isEmpty())
        return;
    const QString signature = VolumeSignature(volumes);
    const QString ftpText = FTPList.join(u'\n');
    // FBuilt makes the first call build. The FTP entries are compared as joined text, so
    // reordering them counts as a change too.
    if (!ForceRefresh && FBuilt && signature == FVolumeSignature && ftpText == FFTPString)
        return;
    FVolumeSignature = signature;
    PopulateButtons(volumes);
    FFTPString = ftpText;
}

void TfrmPanelDrive2::DisposeContent(QWidget *content)
{
    if (!content)
        return;
    // A button whose own event led here is still on the call stack.
    content->hide();
    // When a click leads to navigation and that calls Populate, the depth is at least 1 and the
    // clicked button is still in use further up the stack. deleteLater removes it once control is
    // back in the event loop.
    if (FHandlerDepth > 0)
        content->deleteLater();
    else
        delete content;
}

void TfrmPanelDrive2::UnPopulate()
{
    // These vectors hold plain pointers into the content, so they are emptied before the widgets
    // go.
    FBtnDrives.clear();
    FGauges.clear();
    FLabels.clear();
    // The drop cache compares list addresses. A new button's list could be allocated where a freed
    // one was and would then inherit its answer.
    FLastPIDLDropEffect = nullptr;
    FLastDropEffect = -1;
    // The group's parent is the bar, not the content, so it would outlive the buttons if it were
    // not deleted here. Deleting it does not delete the buttons.
    delete FGroup;
    FGroup = nullptr;
    // takeWidget hands the ownership over, so the content has to be disposed of here.
    if (PgScrller)
        DisposeContent(PgScrller->takeWidget());
    FContent = nullptr;
    FContentLayout = nullptr;
}

void TfrmPanelDrive2::PopulateButtons(const QList<TMountEntry> &volumes)
{
    UnPopulate();
    FBuilt = true;
    ++FBuildCount;
    // Both heights follow from the button height: 30 gives a title of 20 and a gap of 10 above it.
    FLabelHeight = MulDiv(FButtonHeight, 2, 3);
    FFillerHeight = FLabelHeight / 2;

    FContent = new QWidget;
    FContent->setObjectName(QStringLiteral("PgScrllerContent"));
    FContentLayout = new QVBoxLayout(FContent);
    FContentLayout->setContentsMargins(0, 0, 0, 0);
    FContentLayout->setSpacing(0);
    FGroup = new QButtonGroup(this);
    FGroup->setExclusive(true);

    CreateTitleLabel(TitleMappedLabel, "TitleMappedLabel");
    // The section lists what is mounted here, local disks and network shares
    // alike; the title keeps its usual words and the hint says what it means.
    FLabels.back()->setToolTip(TLText("frmDrivePanelLblMappedDrivesHint"));
    // Bound once and shared by the volume buttons. If binding fails it stays null; the buttons
    // still open their volume but refuse drops, since frmDriveDropTargetEnter needs the folder.
    TShellFolderPtr computer;
    if (TLDesktopFolder && TLMyComputerPIDL)
        TLDesktopFolder->BindToObject(TLMyComputerPIDL, &computer);
    // Read once per build, so that the link folder is not walked again for every volume.
    const QHash<QString, QString> labels = ReadDiskLabels(FDiskLabelFolder);
    for (const TMountEntry &v : volumes)
        AddVolumeButton(v, computer, labels);

    if (!FTPList.isEmpty()) {
        CreateTitleLabel(TitleFTPLabel, "TitleFTPLabel");
        const int ftpIcon = TTLIconRegistry::Instance().IndexOfThemeIcon(QStringLiteral("folder-remote"),
                                                                         {QStringLiteral("network-server")});
        for (qsizetype i = 0; i < FTPList.size(); ++i) {
            TBtnProperties props = cDefaultBtnProperties;
            props.ButtonType = btFTPs;
            // The number in this caption is also data: ClickBtnDrive reads it back to find the
            // entry in FTPList. Changing the format means changing the parsing there.
            props.btnCaption = QStringLiteral("[FTP #%1]").arg(i + 1);
            props.btnHint = kBullet + FTPList.at(i) + u'\n' + kBullet +
                            TLFillPercentS(TLText("TLPressKey"), {QStringLiteral("F%1").arg(i + 1)});
            props.btnImageIndex = ftpIcon;
            CreateButton(props);
        }
    }

    CreateTitleLabel(TitleVirtLabel, "TitleVirtLabel");
    const bool network =
        std::any_of(volumes.begin(), volumes.end(), [](const TMountEntry &v) { return IsNetworkVolume(v); });
    for (int i = 0; i < 4; ++i) {
        // Our Network folder lists network mounts: without any it has nothing
        // to show, and the namespace leaves it out of the Desktop too.
        if (i == 2 && !network)
            continue;
        // The loop index is passed on as the key number, so leaving out the Network place does not
        // renumber the next one: it stays on 3.
        AddPlaceButton(PlacePIDL(i), QString::number(i));
    }

    CreateTitleLabel(TitleUserLabel, "TitleUserLabel");
    TBtnProperties plus = cDefaultBtnProperties;
    plus.ButtonType = btUser;
    plus.btnCaption = TLText("TLDriveMoreFav");
    plus.btnHint = kBullet + TLText("TLDrivePointsToFav") + u'\n' + kBullet +
                   TLFillPercentS(TLText("TLPressKey"), {TLFillPercentS(TLText("TLNumPad"), {QStringLiteral("4")})});
    plus.btnImageIndex = TTLIconRegistry::Instance().IndexOfThemeIcon(
        QStringLiteral("folder-favorites"), {QStringLiteral("emblem-favorite"), QStringLiteral("starred")});
    CreateButton(plus);

    // Takes up the spare height, so the rows stay together at the top of a tall pane.
    FContentLayout->addStretch(1);
    PgScrller->setWidget(FContent);
}

// Gathers name, list and icon first, creates the button, and only then asks for the size, because
// ApplySize needs an existing button to write to.
void TfrmPanelDrive2::AddVolumeButton(const TMountEntry &volume, const TShellFolderPtr &computer,
                                      const QHash<QString, QString> &labels)
{
    TBtnProperties props = cDefaultBtnProperties;
    props.ButtonType = btMappedDrives;
    props.DrivePath = volume.MountPoint;
    props.ggShowGauge = true;
    const bool network = IsNetworkVolume(volume);
    if (network)
        props.NetworkSource = volume.Source;
    else
        props.VolumeLabel = DiskLabelOfSource(labels, volume.Source);
    if (props.VolumeLabel.isEmpty())
        props.VolumeLabel =
            volume.MountPoint == QLatin1String("/") ? TLText("TLShellRootVolume") : LastComponent(volume.MountPoint);
    // The label's first letter becomes the jump key: "usb" gives U. Labels that start with a digit
    // or with a letter outside A to Z get a blank, which means no key and no key line in the hint.
    const QChar first = props.VolumeLabel.isEmpty() ? QChar() : props.VolumeLabel.at(0).toUpper();
    props.DriveLetterUC = (first >= u'A' && first <= u'Z') ? first : QChar(u' ');
    props.btnCaption = u'[' + volume.MountPoint + QStringLiteral("] ") + props.VolumeLabel;

    // The volume's list as Computer gives it: Computer plus the mount point.
    PItemIDList element = ILCreateElement(ikFolderPath, ToNativePath(volume.MountPoint));
    // Without the element or the Computer list the button still appears with its size, but it has
    // no list, so clicks, the menu and drops do nothing on it.
    if (element && TLMyComputerPIDL) {
        props.FullPIDL = ILCombine(TLMyComputerPIDL, element);
        props.SimplePIDL = ILFindLastID(props.FullPIDL);
        props.ShellFolder = computer;
    }
    // ILCombine builds a new list, so the element is freed here while FullPIDL goes to the button.
    ILFree(element);

    // The icon from what the mount is, never from a look at it: a stat of a
    // network mount point can hang.
    TTLIconRegistry &icons = TTLIconRegistry::Instance();
    if (network)
        props.btnImageIndex = icons.IndexOfThemeIcon(QStringLiteral("folder-remote"));
    else if (volume.FsType == QLatin1String("iso9660") || volume.FsType == QLatin1String("udf"))
        props.btnImageIndex = icons.IndexOfThemeIcon(QStringLiteral("drive-optical"));
    else if (IsRemovableVolume(volume))
        props.btnImageIndex = icons.IndexOfThemeIcon(QStringLiteral("drive-removable-media"));
    else
        props.btnImageIndex = icons.IndexOfThemeIcon(QStringLiteral("drive-harddisk"));

    // Decided from the mount entry alone. Asking the volume itself could already block the UI
    // thread.
    const bool slow = SizeNeedsWorker(volume);
    TTLspTBXButton *button = CreateButton(props);
    if (slow) {
        QuerySizeOffThread(volume.MountPoint);
    } else {
        TVolumeSpace space;
        const bool ok = (*FSizeReader)(volume.MountPoint, space);
        ApplySize(button, ok, space);
    }
}

void TfrmPanelDrive2::AddPlaceButton(PItemIDList pidl, const QString &key)
{
    if (!pidl)
        return;
    TBtnProperties props = cDefaultBtnProperties;
    props.ButtonType = btVirtualFolders;
    // The shared list is stored without a copy, and the button's destructor recognises it by
    // address and leaves it alone. A clone kept here would also make HasNetworkPlace miss the
    // Network button.
    props.FullPIDL = pidl;
    // The Desktop's list is empty and has no last element, so the list stands for itself.
    props.SimplePIDL = ILIsEmpty(pidl) ? pidl : ILFindLastID(pidl);
    props.ShellFolder = TLDesktopFolder;
    props.btnCaption = GetDisplayNameFromAbsoluteID(pidl);
    props.btnImageIndex = GetShellIconIndex(pidl);
    props.btnHint = kBullet + props.btnCaption + u'\n' + kBullet +
                    TLFillPercentS(TLText("TLPressKey"), {TLFillPercentS(TLText("TLNumPad"), {key})});
    CreateButton(props);
}

// Makes one row with its button and, if asked for, the gauge, and appends it to the layout.
// Buttons appear in the order of the calls, and that order also decides the letter search and the
// matches in FocusAndCheckBtn.
TTLspTBXButton *TfrmPanelDrive2::CreateButton(const TBtnProperties &props)
{
    auto *row = new QWidget(FContent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);

    auto *button = new TTLspTBXButton(row);
    // The tag is the button's index in FBtnDrives, and OnShellCtxtMenuReturned uses it to find the
    // button again. That holds only as long as buttons are appended and not removed singly.
    const int32_t tag = int32_t(FBtnDrives.size());
    button->setProperty("Tag", tag);
    button->setObjectName(QStringLiteral("BtnDrive%1").arg(tag));
    // Copies the pointers, not the lists. From here on the button owns FullPIDL, and the caller
    // must not free it.
    button->BtnProperties = props;
    button->setIcon(IconOfIndex(props.btnImageIndex));
    button->setIconSize(QSize(PxlDPI(16), PxlDPI(16)));
    button->setText(props.btnCaption);
    button->setFixedHeight(FButtonHeight);
    button->setToolTip(props.ButtonType == btMappedDrives ? GenerateHint(props) : props.btnHint);
    button->setContextMenuPolicy(Qt::DefaultContextMenu);
    FGroup->addButton(button, tag);
    FBtnDrives.push_back(button);

    h->addSpacing(8);
    h->addWidget(button, 1);
    h->addSpacing(8);
    if (props.ggShowGauge) {
        // The bar takes a strip of its own below the caption: the button
        // grows by it rather than squeezing the caption.
        button->setFixedHeight(FButtonHeight + PxlDPI(9));
        auto *gauge = new TTLDriveGauge(button);
        gauge->setObjectName(QStringLiteral("Gauge%1").arg(tag));
        gauge->SetPercent(props.ggGaugePercent);
        button->SetGauge(gauge);
        FGauges.push_back(gauge);
    }

    connect(button, &QToolButton::clicked, this, [this, button] { ClickBtnDrive(button); });
    button->OnKeyDown = [this](QObject *sender, int key, Qt::KeyboardModifiers shift) {
        return BtnDrivesKeyDown(sender, key, shift);
    };
    // Context menu and drag events are handled in the bar's eventFilter and not in the button
    // class.
    button->installEventFilter(this);
    // Everything with a list takes drops; "More..." and FTP buttons do not.
    button->setAcceptDrops(props.ButtonType != btUser);
    FContentLayout->addWidget(row);
    return button;
}

void TfrmPanelDrive2::CreateTitleLabel(const QString &aTitle, const char *objectName)
{
    auto *label = new TTLspTBXLabel(aTitle, FContent);
    label->setObjectName(QLatin1String(objectName));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(FLabelHeight);
    FContentLayout->addSpacing(FFillerHeight);
    FContentLayout->addWidget(label);
    FLabels.push_back(label);
}

// One bulleted line each for the network source, the space and the jump key. Source and key are
// left out when there is none; a total below 1 gives the "not ready" text instead of the sizes.
QString TfrmPanelDrive2::GenerateHint(const TBtnProperties &props) const
{
    QStringList lines;
    if (!props.NetworkSource.isEmpty())
        lines << kBullet + props.NetworkSource;
    if (props.ggTotalDiskSpace < 1)
        lines << kBullet + TLText("TLDiskNotReady");
    else
        lines << kBullet + TLFillPercentS(TLText("TLDiskFreeSpaceDynUnit"),
                                          {GetFormattedSize(double(props.ggFreeDiskSpace), sfDynamic),
                                           GetFormattedSize(double(props.ggTotalDiskSpace), sfDynamic)});
    if (props.DriveLetterUC != u' ')
        lines << kBullet + TLFillPercentS(TLText("TLPressKey"), {QString(props.DriveLetterUC)});
    return lines.join(u'\n');
}

TTLDriveGauge *TfrmPanelDrive2::GaugeOf(const TTLspTBXButton *button) const
{
    return button ? button->Gauge() : nullptr;
}

void TfrmPanelDrive2::ApplySize(TTLspTBXButton *button, bool ok, const TVolumeSpace &space)
{
    TBtnProperties &props = button->BtnProperties;
    // A call that succeeds but reports a total of zero counts as unknown, like a failed one. The
    // figures are then set to -1, so old sizes do not linger in the hint or the gauge.
    if (ok && space.TotalBytes() > 0) {
        props.ggTotalDiskSpace = space.TotalBytes();
        props.ggFreeDiskSpace = space.AvailableBytes();
        props.ggGaugePercent = GaugePercentOf(space);
    } else {
        props.ggTotalDiskSpace = -1;
        props.ggFreeDiskSpace = -1;
        props.ggGaugePercent = -1;
    }
    if (TTLDriveGauge *g = GaugeOf(button))
        g->SetPercent(props.ggGaugePercent);
    button->setToolTip(GenerateHint(props));
}

// Starts a worker for the size and returns at once; the answer comes back through SizeArrived.
// FPendingSizes is used only on the UI thread and survives rebuilds, so it needs no lock.
void TfrmPanelDrive2::QuerySizeOffThread(const QString &mountPoint)
{
    // One question per mount point at a time: a server that never answers
    // holds one thread, not one per rebuild.
    if (FPendingSizes.contains(mountPoint))
        return;
    FPendingSizes.insert(mountPoint);
    // The worker carries the bar's address but does not use it; only the posted call does, after
    // the check. Mount point and reader are captured by value because the bar may be gone before
    // the read ends.
    std::weak_ptr<int> alive = FAlive;
    std::shared_ptr<const TDriveSizeReader> reader = FSizeReader;
    TfrmPanelDrive2 *bar = this;
    const bool started = StartDetachedWorker([alive, reader, bar, mountPoint] {
        TVolumeSpace space;
        const bool ok = (*reader)(mountPoint, space);
        PostToUiThread([alive, bar, mountPoint, ok, space] {
            // The bar is destroyed in this thread too, so the check holds.
            if (alive.lock())
                bar->SizeArrived(mountPoint, ok, space);
        });
    });
    // No answer will come when the thread did not start. Leaving the entry in would block every
    // later question about this mount point.
    if (!started)
        FPendingSizes.remove(mountPoint);
}

// Looks the button up by mount point and not by pointer, since the bar may have been rebuilt while
// the worker ran. If the volume has gone, nothing matches and the answer is dropped.
void TfrmPanelDrive2::SizeArrived(const QString &mountPoint, bool ok, const TVolumeSpace &space)
{
    FPendingSizes.remove(mountPoint);
    for (TTLspTBXButton *b : FBtnDrives)
        if (b->BtnProperties.ButtonType == btMappedDrives && b->BtnProperties.DrivePath == mountPoint)
            ApplySize(b, ok, space);
}

bool TfrmPanelDrive2::HasNetworkPlace() const
{
    for (TTLspTBXButton *b : FBtnDrives)
        if (b->BtnProperties.ButtonType == btVirtualFolders && b->BtnProperties.FullPIDL == TLNetWorkPIDL)
            return true;
    return false;
}

// ---- Keys, clicks, menu ----------------------------------------------------------

bool TfrmPanelDrive2::BtnDrivesKeyDown(QObject *sender, int key, Qt::KeyboardModifiers)
{
    // The callbacks below may rebuild the bar while the pressed button's key event is still
    // running.
    TDepthGuard depth(FHandlerDepth);
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const QChar letter(u'A' + (key - Qt::Key_A));
        // From the button after the one with the focus, round to it again.
        const int n = int(FBtnDrives.size());
        // With five buttons and the focus on index 3, start is 4 and the search visits 4, 0, 1, 2
        // and 3. Pressing the same letter again therefore steps through the volumes that share it.
        // An unknown sender starts at 0.
        int start = 0;
        for (int i = 0; i < n; ++i)
            if (FBtnDrives[size_t(i)] == sender)
                start = i + 1;
        for (int k = 0; k < n; ++k) {
            TTLspTBXButton *b = FBtnDrives[size_t((start + k) % n)];
            if (b->BtnProperties.ButtonType == btMappedDrives && b->BtnProperties.DriveLetterUC == letter) {
                // Checks and focuses without raising clicked, so a letter only moves to the
                // volume; Enter then opens it.
                b->setChecked(true);
                b->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
        // A letter without a matching volume is used up as well and does not reach the base class.
        return true;
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_3) {
        const int index = key - Qt::Key_0;
        // Without a Network button its key does nothing, in step with what the bar shows.
        if (index == 2 && !HasNetworkPlace())
            return true;
        if (OnBtnPIDLClick && PlacePIDL(index))
            OnBtnPIDLClick(PlacePIDL(index));
        return true;
    }
    if (key == Qt::Key_4) {
        if (OnBtnPlusClick)
            OnBtnPlusClick();
        return true;
    }
    // Hands the key back to keyPressEvent, which handles Enter itself and passes the rest to the
    // base class.
    return false;
}

void TfrmPanelDrive2::ClickBtnDrive(QObject *sender)
{
    auto *button = qobject_cast<TTLspTBXButton *>(sender);
    if (!button)
        return;
    TDepthGuard depth(FHandlerDepth);
    // A reference into the button. It stays valid through the callbacks because a rebuild during
    // this handler defers the button's deletion.
    const TBtnProperties &props = button->BtnProperties;
    switch (props.ButtonType) {
    case btMappedDrives:
    case btVirtualFolders:
        if (OnBtnPIDLClick && props.FullPIDL)
            OnBtnPIDLClick(props.FullPIDL);
        break;
    case btFTPs: {
        // "[FTP #n]": every digit of n counts.
        const qsizetype hash = props.btnCaption.indexOf(u'#');
        const qsizetype close = props.btnCaption.indexOf(u']', hash);
        bool ok = false;
        // For "[FTP #12]" the hash is at 5 and the bracket at 8, so the two characters from 6 give
        // 12, which is FTPList entry 11.
        const int n = hash < 0 || close < 0 ? 0 : props.btnCaption.mid(hash + 1, close - hash - 1).toInt(&ok);
        // The list may have become shorter since the buttons were built, so the number is checked
        // against its present size.
        if (ok && n >= 1 && n <= FTPList.size() && OnBtnFTPClick)
            OnBtnFTPClick(FTPList.at(n - 1));
        break;
    }
    case btUser:
        if (OnBtnPlusClick)
            OnBtnPlusClick();
        break;
    }
}

void TfrmPanelDrive2::ContextPopup(TTLspTBXButton *button, QPoint globalPos)
{
    if (!button || !button->BtnProperties.FullPIDL)
        return;
    TDepthGuard depth(FHandlerDepth);
    // Remembered for OnShellCtxtMenuReturned, which gets only the menu's result and not the
    // button. -1 means that no menu is open.
    FButtonTagUnderCtxtMenu = button->property("Tag").toInt();
    TShellCtxtMenuManager *menu = GetShellCtxtMenuManager(this, window());
    if (!menu) {
        FButtonTagUnderCtxtMenu = -1;
        return;
    }
    menu->Clear();
    menu->OnShellCtxtMenuReturned = [this, menu](QObject *) { OnShellCtxtMenuReturned(menu->LastResult); };
    menu->AddFullPidl(button->BtnProperties.FullPIDL);
    menu->ShowMenu(globalPos.x(), globalPos.y());
    // Handler and tag are valid only while ShowMenu runs, so the result has to arrive before it
    // returns. Removing the handler keeps the menu manager from holding a lambda that points to
    // this bar.
    menu->OnShellCtxtMenuReturned = nullptr;
    FButtonTagUnderCtxtMenu = -1;
}

void TfrmPanelDrive2::OnShellCtxtMenuReturned(int32_t lastResult)
{
    const int32_t tag = FButtonTagUnderCtxtMenu;
    // Cleared before any callback runs, so a second report for the same menu finds no button.
    FButtonTagUnderCtxtMenu = -1;
    // The bar may have been rebuilt with fewer buttons while the menu was open.
    if (tag < 0 || tag >= int32_t(FBtnDrives.size()))
        return;
    TTLspTBXButton *button = FBtnDrives[size_t(tag)];
    PCItemIDList pidl = button->BtnProperties.FullPIDL;
    if (lastResult == CtxtMenuRename) {
        if (OnQueryRenameDrive)
            OnQueryRenameDrive(this, pidl);
    } else if (lastResult == CtxtMenuFind) {
        if (OnQuerySearchInFolder)
            OnQuerySearchInFolder(this, QStringList{GetPathNameFromAbsoluteID(pidl)});
        else
            ExecuteFromPIDL(window(), pidl, QStringLiteral("properties"), 1);
    }
}

// ---- Focus ----------------------------------------------------------------------

void TfrmPanelDrive2::FocusAndCheckBtn(PCItemIDList aFullPIDL)
{
    // Checks the button that stands for a folder: first one with exactly this list, otherwise the
    // first one whose list lies above it. The bar follows a navigation this way without starting
    // one.
    if (!aFullPIDL || !ILIsExisting(aFullPIDL))
        return;
    TTLspTBXButton *found = nullptr;
    for (TTLspTBXButton *b : FBtnDrives)
        if (b->BtnProperties.FullPIDL && ILIsEqual(b->BtnProperties.FullPIDL, aFullPIDL)) {
            found = b;
            break;
        }
    // A separate second pass, so that an exact match further down wins over a parent further up.
    // The false accepts parents at any depth. Volumes come before the places, so they are tried
    // before the Desktop, which is above everything.
    if (!found)
        for (TTLspTBXButton *b : FBtnDrives)
            if (b->BtnProperties.FullPIDL && ILIsParent(b->BtnProperties.FullPIDL, aFullPIDL, false)) {
                found = b;
                break;
            }
    if (!found)
        return;
    // setChecked does not raise clicked, so nothing navigates. The exclusive group unchecks the
    // previous button.
    found->setChecked(true);
    if (found->isVisible() && found->isEnabled())
        found->setFocus(Qt::OtherFocusReason);
}

// ---- Drops ------------------------------------------------------------------------

void TfrmPanelDrive2::frmDriveDropTargetEnter(QObject *target, const TDropComboTarget *data, TShiftState shift,
                                              int32_t &effect)
{
    for (TTLspTBXButton *b : FBtnDrives) {
        QFont f = b->font();
        // The font is set only when it differs, because this runs for each drag move and setting a
        // font costs a new layout and repaint.
        if (f.bold() != (b == target)) {
            f.setBold(b == target);
            b->setFont(f);
        }
    }
    auto *button = qobject_cast<TTLspTBXButton *>(target);
    const TBtnProperties *props = button ? &button->BtnProperties : nullptr;
    if (!props || !props->FullPIDL || !props->ShellFolder || !IsDropTarget(props->ShellFolder, props->SimplePIDL)) {
        // No list, no folder or a target that takes no drops ends here. The cache is cleared too,
        // so the next button is asked afresh.
        FLastPIDLDropEffect = nullptr;
        FLastDropEffect = -1;
        effect = int32_t(DROPEFFECT_NONE);
        return;
    }
    // Once per target and key state: the keys choose between copy, move and
    // link, so an answer for other keys is no answer.
    const uint32_t keyState = KeyStateFromShiftState(shift.Keys, shift.Buttons);
    // An effect of 0 is a real cached answer, a refusal, while -1 means nothing is cached. That is
    // why the test is for 0 and above.
    if (FLastPIDLDropEffect == props->FullPIDL && FLastDropKeyState == keyState && FLastDropEffect >= 0) {
        effect = FLastDropEffect;
        return;
    }
    if (!data || data->PIDLs.empty()) {
        // Text, links or file contents: the receiver makes what it can of
        // them, always as a copy.
        effect = int32_t(DROPEFFECT_COPY);
        return;
    }
    const std::vector<PCItemIDList> dragged(data->PIDLs.begin(), data->PIDLs.end());
    effect =
        int32_t(DropPIDLTargetGetEffect(dragged, props->ShellFolder, props->SimplePIDL, props->FullPIDL, keyState));
    FLastPIDLDropEffect = props->FullPIDL;
    FLastDropKeyState = keyState;
    FLastDropEffect = effect;
}

// Takes the bold mark off and forgets the cached effect. The next drag may carry other items, for
// which the old answer would be wrong even over the same button.
void TfrmPanelDrive2::frmDriveDropTargetLeave(QObject *target)
{
    if (auto *b = qobject_cast<TTLspTBXButton *>(target)) {
        QFont f = b->font();
        if (f.bold()) {
            f.setBold(false);
            b->setFont(f);
        }
    }
    FLastPIDLDropEffect = nullptr;
    FLastDropEffect = -1;
}

void TfrmPanelDrive2::frmDriveDropTargetDrop(QObject *target, const TDropComboTarget *data, TShiftState,
                                             int32_t &effect)
{
    TDepthGuard depth(FHandlerDepth);
    // The mark and the cache go before the callbacks, which may rebuild the bar or keep control
    // for a long time.
    frmDriveDropTargetLeave(target);
    auto *button = qobject_cast<TTLspTBXButton *>(target);
    if (!button || (!OnDropItems && !OnDropDataNoPIDL)) {
        effect = 0;
        return;
    }
    if (!button->BtnProperties.FullPIDL) {
        effect = 0;
        return;
    }
    if (!data || data->PIDLs.empty()) {
        if (OnDropDataNoPIDL)
            OnDropDataNoPIDL(data, ILClone(button->BtnProperties.FullPIDL));
        return;
    }
    if (!OnDropItems)
        return;
    TIDListArray lists;
    lists.reserve(data->PIDLs.size());
    // The dragged lists belong to data, which eventFilter destroys after the drop. Clones let the
    // receiver keep working on them afterwards.
    for (PCItemIDList p : data->PIDLs)
        lists.push_back(ILClone(p));
    OnDropItems(ILClone(button->BtnProperties.FullPIDL), std::move(lists), effect);
}

// Handles menus and drags for the buttons and answers true for them, which keeps the button's own
// handling out. Other events go to the base class.
bool TfrmPanelDrive2::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<TTLspTBXButton *>(watched);
    if (!button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu: {
        auto *ce = static_cast<QContextMenuEvent *>(event);
        ContextPopup(button, ce->globalPos());
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Enter and move events both derive from QDropEvent, so one cast serves for both.
        auto *de = static_cast<QDropEvent *>(event);
        // The data is read on entering and reused for the moves that follow, as these arrive in
        // quick succession. A move without stored data reads it after all.
        if (event->type() == QEvent::DragEnter || !FDragData)
            FDragData = de->mimeData() ? TDropComboTarget::FromMimeData(*de->mimeData()) : nullptr;
        TShiftState shift;
        shift.Keys = de->modifiers();
        shift.Buttons = de->buttons();
        int32_t effect = 0;
        frmDriveDropTargetEnter(button, FDragData.get(), shift, effect);
        effect = AllowedEffect(effect, de->possibleActions());
        // The cast works because AllowedEffect returns one single bit with the same value in both
        // sets.
        de->setDropAction(effect ? Qt::DropAction(effect) : Qt::IgnoreAction);
        // The entered button gets the later moves and the drop even where it
        // takes nothing for now: the moves tell where a drop is possible.
        if (effect || event->type() == QEvent::DragEnter)
            de->accept();
        else
            de->ignore();
        return true;
    }
    case QEvent::DragLeave:
        frmDriveDropTargetLeave(button);
        FDragData.reset();
        return true;
    case QEvent::Drop: {
        auto *de = static_cast<QDropEvent *>(event);
        // The drop carries the final data.
        std::unique_ptr<TDropComboTarget> data =
            de->mimeData() ? TDropComboTarget::FromMimeData(*de->mimeData()) : std::make_unique<TDropComboTarget>();
        FDragData.reset();
        TShiftState shift;
        shift.Keys = de->modifiers();
        shift.Buttons = de->buttons();
        int32_t effect = 0;
        // Asked again with the keys held at the moment of the drop, which can differ from those of
        // the last move.
        frmDriveDropTargetEnter(button, data.get(), shift, effect);
        effect = AllowedEffect(effect, de->possibleActions());
        if (!effect) {
            // frmDriveDropTargetDrop is not reached on this way out, so mark and cache have to be
            // cleared here.
            frmDriveDropTargetLeave(button);
            de->setDropAction(Qt::IgnoreAction);
            de->ignore();
            return true;
        }
        frmDriveDropTargetDrop(button, data.get(), shift, effect);
        // The receiver's callback runs before this line, and effect goes in by reference, so the
        // drag source is told what the drop handler left in it. A 0 becomes Qt::IgnoreAction.
        de->setDropAction(Qt::DropAction(effect & kEffectMask));
        de->accept();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
