/*
 * Shows the properties of one mounted volume in a dialog: identity, sizes with a usage gauge, and
 * file system features. Populate drives it: it lists the volumes, reads the figures of the one
 * named by DiskToAnalyse, and writes them into three tables. DiskToAnalyse must therefore be set
 * before Populate runs; picking another volume changes it and populates again. Reading and showing
 * are separate steps joined by the member figures and their "read" flags, so a value that could
 * not be obtained appears as unknown instead of zero. The helpers above the dialog derive drive
 * type, serial and feature flags from mount data, sysfs and the file system's name.
 */
#include "navigation/frmDiskInfos.h"

#include "foundation/libVolumes.h"
#include "navigation/uFramePanelDrives.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLRollPanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>

namespace {

QLocale NumberLocale()
{
    QLocale loc;
    // The C locale prints no thousands separators; numbers this long need them.
    if (loc.language() == QLocale::C)
        loc = QLocale(QLocale::English, QLocale::UnitedStates);
    // A locale can carry the option that drops group separators, so it is cleared here for
    // whatever locale was picked.
    loc.setNumberOptions(loc.numberOptions() & ~QLocale::OmitGroupSeparator);
    return loc;
}

QString FormatNumber(double value)
{
    // One decimal is printed and then removed if it is zero: 1536 becomes "1,536.0" and then
    // "1,536" in US English, while 1.5 stays "1.5". The decimal point comes from the same locale,
    // so the ending matches where a comma is used.
    QString text = NumberLocale().toString(value, 'f', 1);
    const QString zeroDecimal = NumberLocale().decimalPoint() + QLatin1Char('0');
    if (text.endsWith(zeroDecimal))
        text.chop(zeroDecimal.size());
    return text;
}

QString YesNo(bool value)
{
    return TLText(value ? "TLYes" : "TLNo");
}

QString ReadSmallFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty text as an empty file. Callers take both
    // as "no value".
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(64)).trimmed();
}

// The device file behind a mount source, links resolved ("/dev/mapper/x" is
// "/dev/dm-0"); empty when the source is no absolute path.
QString DeviceOfSource(const QString &source)
{
    // A source starting with "//" is a network share such as "//server/share", not a device path.
    if (!source.startsWith(QLatin1Char('/')) || source.startsWith(QLatin1String("//")))
        return {};
    const QString canonical = QFileInfo(source).canonicalFilePath();
    // A path that cannot be resolved is returned as it stands, so its file name can still be used.
    return canonical.isEmpty() ? source : canonical;
}

// A sysfs attribute of a block device, or of the disk holding it when the
// device is a partition (partitions carry no queue or removable flag).
QString BlockAttribute(const QString &deviceFolder, const QString &attribute)
{
    QString value = ReadSmallFile(deviceFolder + QLatin1Char('/') + attribute);
    if (!value.isEmpty())
        return value;
    // A partition's sysfs entry is a link into the folder of its disk, for example
    // ".../block/sda/sda1". Resolving the link and going up one level gives ".../block/sda", where
    // the disk's attributes are. Without resolving, the parent would be the folder of links.
    const QString canonical = QFileInfo(deviceFolder).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    return ReadSmallFile(QFileInfo(canonical).path() + QLatin1Char('/') + attribute);
}

void AddRow(QTableWidget *list, const QString &name, const QString &value)
{
    const int row = list->rowCount();
    // The row must exist before its cells are set. The table then owns both items.
    list->insertRow(row);
    auto *nameItem = new QTableWidgetItem(name);
    auto *valueItem = new QTableWidgetItem(value);
    nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    valueItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    list->setItem(row, 0, nameItem);
    list->setItem(row, 1, valueItem);
}

QTableWidget *NewValueList(QWidget *parent, const char *name)
{
    auto *list = new QTableWidget(0, 2, parent);
    list->setObjectName(QLatin1String(name));
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    // No scroll bars: FitHeight makes each table tall enough for all its rows, so this relies on
    // it being called after the rows change.
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int rowHeight = list->fontMetrics().height() + 2;
    // Lowers the style's minimum section height so that the compact row height, text plus 2
    // pixels, can take effect.
    list->verticalHeader()->setMinimumSectionSize(1);
    list->verticalHeader()->setDefaultSectionSize(rowHeight);
    return list;
}

// The entry shown at a mount point: the last one mounted there hides the others.
const TMountEntry *EntryAt(const QList<TMountEntry> &all, const QString &mountPoint)
{
    // The result points into the caller's list, so it is valid only while that list lives
    // unchanged.
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (all[i].MountPoint == mountPoint)
            return &all[i];
    return nullptr;
}

} // namespace

QString FormatSize(double Size, uint8_t Kind)
{
    // Kind 0 gives the plain number and 3 a scaled number with its unit; 1 and 2 give an empty
    // text, and values above 3 are handled as 0.
    if (Kind > 3)
        Kind = 0;
    if (Kind == 1 || Kind == 2)
        return {};
    if (Kind == 0)
        return FormatNumber(Size);
    static const char *const kUnits[] = {"TLUnitByte", "TLUnitKB", "TLUnitMB", "TLUnitGB"};
    int unit = 0;
    // Only values above 1024 are divided, so exactly 1024 stays in the first unit, and 1536
    // becomes 1.5 in the second. The last unit is not left: 2048 times the third power of 1024
    // shows as 2,048 of it.
    while (unit < 3 && Size > 1024) {
        Size /= 1024;
        ++unit;
    }
    return FormatNumber(Size) + QLatin1Char(' ') + TLText(kUnits[unit]);
}

QString FormatVolumeSerial(uint32_t serial)
{
    // Padded to 8 digits so that the split falls in the middle: 0x1A2B gives "00001A2B" and then
    // "0000-1A2B".
    const QString hex = QStringLiteral("%1").arg(serial, 8, 16, QLatin1Char('0')).toUpper();
    return hex.left(4) + QLatin1Char('-') + hex.mid(4);
}

bool VolumeSerialFromUuid(const QString &uuid, const QString &fsType, uint32_t &serial)
{
    QString hex;
    // Keeps only hex digits, so dashes drop out: "1A2B-3C4D" becomes "1A2B3C4D" and yields
    // 0x1A2B3C4D. Fewer than 8 digits is a failure, and serial then keeps its former value.
    for (const QChar c : uuid)
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
            hex += c;
    if (hex.size() < 8)
        return false;
    // NTFS names its 64-bit serial; the volume's serial is its low half.
    const bool lowHalf =
        fsType == QLatin1String("ntfs") || fsType == QLatin1String("ntfs3") || fsType == QLatin1String("fuseblk");
    bool ok = false;
    // For ntfs "01D2A3B4C5D6E7F8" gives the last eight digits, 0xC5D6E7F8; other file systems use
    // the first eight. NTFS volumes mounted through FUSE appear as "fuseblk", which is why that
    // name counts too.
    const uint32_t value = (lowHalf ? hex.right(8) : hex.left(8)).toUInt(&ok, 16);
    if (ok)
        serial = value;
    return ok;
}

uint32_t FileSystemFlagsOf(const QString &fsType)
{
    // The flags follow from the type name alone; the volume itself is not queried. For example,
    // "ext4" gets case-sensitive search, preserved names, Unicode and ACLs, "vfat" only preserved
    // names and Unicode, and "msdos" none.
    const QString fs = fsType.toLower();
    uint32_t flags = 0;
    const bool fat = fs == QLatin1String("vfat") || fs == QLatin1String("exfat") || fs == QLatin1String("msdos");
    if (!fat)
        flags |= FILE_CASE_SENSITIVE_SEARCH;
    if (fs != QLatin1String("msdos"))
        flags |= FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
    static const char *const kAcls[] = {"ext2", "ext3", "ext4", "xfs", "btrfs"};
    for (const char *name : kAcls)
        if (fs == QLatin1String(name))
            flags |= FILE_PERSISTENT_ACLS;
    if (fs == QLatin1String("btrfs") || fs == QLatin1String("ntfs") || fs == QLatin1String("ntfs3"))
        flags |= FILE_FILE_COMPRESSION;
    return flags;
}

QColor DiskGaugeColor(int32_t percent)
{
    // Brings the percentage into 0 to 100 before the shared color function sees it.
    percent = std::clamp(percent, 0, 100);
    return GaugeColorOfPercent(percent);
}

TDiskDriveType DiskDriveTypeOf(const TMountEntry *entry, const QString &sysFolder)
{
    // No entry means the volume is not mounted or not listed; ReadFigures relies on this answer
    // and passes null on.
    if (!entry)
        return dtUnknown;
    const QString fs = entry->FsType;
    // The order of the tests decides: a network mount is remote whatever its type, and an optical
    // disc is reported as such before the removable test, which a disc drive could also pass.
    if (IsNetworkVolume(*entry))
        return dtRemote;
    const QString device = DeviceOfSource(entry->Source);
    if (fs == QLatin1String("iso9660") || fs == QLatin1String("udf") ||
        QFileInfo(device).fileName().startsWith(QLatin1String("sr")))
        return dtCDROM;
    if (fs == QLatin1String("tmpfs") || fs == QLatin1String("ramfs"))
        return dtRamDisk;
    // Answers 1 for removable, 0 for not, and -1 when sysfs has no value. Through BlockAttribute a
    // partition such as 8:1 gets the flag of the disk it lies on.
    const auto removableFlag = [&sysFolder](uint32_t major, uint32_t minor) -> int {
        const QString value = BlockAttribute(QStringLiteral("%1/dev/block/%2:%3").arg(sysFolder).arg(major).arg(minor),
                                             QStringLiteral("removable"));
        return value.isEmpty() ? -1 : value == QLatin1String("1") ? 1 : 0;
    };
    if (IsRemovableVolume(*entry, removableFlag))
        return dtRemovable;
    return dtFixed;
}

QString DiskDriveTypeText(TDiskDriveType type)
{
    // There is no default label, so a compiler can warn when a new type is not handled.
    switch (type) {
    case dtRemovable:
        return TLText("TLDriveTypeRemovable");
    case dtFixed:
        return TLText("TLDriveTypeFixed");
    case dtRemote:
        return TLText("TLDriveTypeRemote");
    case dtCDROM:
        return TLText("TLDriveTypeCDROM");
    case dtRamDisk:
        return TLText("TLDriveTypeRamDisk");
    case dtUnknown:
        break;
    }
    return TLText("TLDriveTypeUnkown");
}

// ---- The dialog -------------------------------------------------------------------------

TDiskInfos::TDiskInfos(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DiskInfos"));
    // The dialog deletes itself when closed, also through the OK button, so it must be created
    // with new and not used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TLText("frmDiskInfosCaption"));
    if (parent)
        setFont(parent->window()->font());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);

    ComboBoxEx1 = new QComboBox(this);
    ComboBoxEx1->setObjectName(QStringLiteral("ComboBoxEx1"));
    ComboBoxEx1->setEditable(false);
    const int textHeight = ComboBoxEx1->fontMetrics().height();
    ComboBoxEx1->setIconSize(QSize(16, 16));
    ComboBoxEx1->setMinimumHeight(std::max(16 + 2, textHeight + 4));
    ComboBoxEx1->installEventFilter(this);
    // The activated signal comes from a user's choice only. Populate's own setCurrentIndex does
    // not raise it, so filling the picker does not start another round.
    connect(ComboBoxEx1, &QComboBox::activated, this, &TDiskInfos::ComboBoxEx1Click);
    layout->addWidget(ComboBoxEx1);

    const auto makePanel = [this, layout](const char *name, QTableWidget *&list, const char *listName) {
        auto *panel = new TRollPanel(this, QLatin1String(name));
        // Folding a panel does not resize the dialog through the panel itself; the header click
        // calls FitHeight, which sizes everything at once.
        panel->SetApplyHeightVariationToParent(false);
        panel->OnHeaderClick = [this](QObject *) { FitHeight(); };
        list = NewValueList(panel, listName);
        auto *inner = new QVBoxLayout(panel);
        // The top margin leaves room for the panel's header, which would otherwise be covered by
        // the table.
        inner->setContentsMargins(0, panel->HeaderHeight(), 0, 0);
        inner->setSpacing(2);
        inner->addWidget(list);
        layout->addWidget(panel);
        return panel;
    };
    rpDrive = makePanel("rpDrive", ValueListEditor1, "ValueListEditor1");
    rpSizes = makePanel("rpSizes", ValueListEditor2, "ValueListEditor2");
    Gauge1 = new QProgressBar(rpSizes);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setTextVisible(true);
    Gauge1->setOrientation(Qt::Horizontal);
    // Uses the layout that makePanel installed, so the gauge lands below the table of sizes and
    // must be added after that call.
    rpSizes->layout()->addWidget(Gauge1);
    rpFileSystem = makePanel("rpFileSystem", ValueListEditor3, "ValueListEditor3");
    // Takes up spare height, so that the panels stay together at the top and the buttons at the
    // bottom.
    layout->addStretch(1);

    SpTBXPanel1 = new QWidget(this);
    SpTBXPanel1->setObjectName(QStringLiteral("SpTBXPanel1"));
    auto *bottom = new QHBoxLayout(SpTBXPanel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(SpTBXPanel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(32, 32));
    btHelp = new QPushButton(TLText("frmDiskInfosBtnHelp"), SpTBXPanel1);
    btHelp->setObjectName(QStringLiteral("btHelp"));
    btHelp->setVisible(false);
    btOK = new QPushButton(TLText("frmDiskInfosBtnOK"), SpTBXPanel1);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setToolTip(TLText("frmDiskInfosBtnOKHint"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &TDiskInfos::btOKClick);
    bottom->addWidget(Image1);
    bottom->addStretch(1);
    bottom->addWidget(btHelp);
    bottom->addWidget(btOK);
    layout->addWidget(SpTBXPanel1);

    // Wide enough for a total of hundreds of gigabytes in the desktop font;
    // fitting the height to the rows keeps this width.
    setMinimumWidth(460);
    resize(460, 608);
}

TDiskInfos::~TDiskInfos() = default;

void TDiskInfos::btOKClick()
{
    accept();
}

bool TDiskInfos::eventFilter(QObject *watched, QEvent *event)
{
    // Typing in the picker chooses nothing; only the list and arrows do.
    if (watched == ComboBoxEx1 && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Letters, digits and the space are swallowed here. Arrow keys carry no text, and Enter
        // carries a control character, so both reach the combo box as usual.
        if (!key->text().isEmpty() && key->text().at(0).isPrint())
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TDiskInfos::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Names take what they need, at most half of a row. While the dialog is
    // laid out for the first time the lists are not yet as wide as it: the
    // dialog's width counts.
    const int half = qMax(ValueListEditor1->viewport()->width(), width() - 2 * 12) / 2;
    // At the initial width of 460 the dialog counts for 460 - 24 = 436, so half is 218 if the
    // table is not wider: a name column needing 150 gets 150, one needing 260 gets 218. Measuring
    // the contents first lets the column grow again when the dialog widens.
    for (QTableWidget *list : {ValueListEditor1, ValueListEditor2, ValueListEditor3}) {
        list->resizeColumnToContents(0);
        list->setColumnWidth(0, qMin(list->columnWidth(0), half));
    }
}

void TDiskInfos::FitHeight()
{
    // Each table gets the sum of its row heights plus 2 pixels, so three rows of 18 make 56. The
    // dialog is adjusted last, once all three heights are fixed.
    for (QTableWidget *list : {ValueListEditor1, ValueListEditor2, ValueListEditor3}) {
        int h = 0;
        for (int r = 0; r < list->rowCount(); ++r)
            h += list->rowHeight(r);
        list->setFixedHeight(h + 2);
    }
    adjustSize();
}

bool TDiskInfos::VolumeIsReady(const TMountEntry &entry)
{
    // Only an absolute mount point can be checked; a relative one would be looked up from the
    // current folder.
    if (!entry.MountPoint.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray native = QFile::encodeName(entry.MountPoint);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return false;
    // A mount point left behind by an unmounted volume still answers, with
    // the figures of the file system holding it: the device must match.
    if (entry.MountId >= 0 && entry.Device != 0) {
        // Packs the device number the way it is compared with the entry: major in the upper 32
        // bits, minor in the lower, so 8:1 becomes 0x800000001. Entries with a negative mount id
        // or device 0 skip the comparison.
        const uint64_t device = (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);
        if (device != entry.Device)
            return false;
    }
    struct statvfs vfs;
    return ::statvfs(native.constData(), &vfs) == 0;
}

void TDiskInfos::FillPicker()
{
    const QList<TMountEntry> all = ReadMountInfo(MountInfoPath);
    // The combo box items are added in the order of FPickerEntries, and ComboBoxEx1Click uses the
    // item's index in this list. The two must be rebuilt together.
    FPickerEntries = SelectVolumes(all);
    // The volume asked for is listed even when it is no volume of the
    // Computer view (a RAM disk, say).
    if (PickerIndexOf(DiskToAnalyse) < 0) {
        // The pointer leads into the local list, so the entry is appended as a copy.
        if (const TMountEntry *entry = EntryAt(all, DiskToAnalyse))
            FPickerEntries.append(*entry);
    }
    const QHash<QString, QString> labels = ReadDiskLabels(DevDiskFolder + QStringLiteral("/by-label"));
    ComboBoxEx1->clear();
    for (const TMountEntry &entry : std::as_const(FPickerEntries)) {
        // A volume mounted at "/data" with the label "Backup" reads "[/data] Backup"; without a
        // label only the bracketed part is shown.
        QString text = QLatin1Char('[') + entry.MountPoint + QLatin1Char(']');
        const QString label = DiskLabelOfSource(labels, entry.Source);
        if (!label.isEmpty())
            text += QLatin1Char(' ') + label;
        QStyle::StandardPixmap icon = QStyle::SP_DriveHDIcon;
        switch (DiskDriveTypeOf(&entry, SysFolder)) {
        case dtRemote:
            icon = QStyle::SP_DriveNetIcon;
            break;
        case dtCDROM:
            icon = QStyle::SP_DriveCDIcon;
            break;
        case dtRemovable:
            icon = QStyle::SP_DriveFDIcon;
            break;
        default:
            break;
        }
        ComboBoxEx1->addItem(style()->standardIcon(icon), text, entry.MountPoint);
    }
}

int TDiskInfos::PickerIndexOf(const QString &mountPoint) const
{
    for (qsizetype i = 0; i < FPickerEntries.size(); ++i)
        if (FPickerEntries[i].MountPoint == mountPoint)
            return int(i);
    return -1;
}

void TDiskInfos::ReadFigures(const TMountEntry *entry)
{
    // Everything is reset first, because each early return below must leave unknown values and not
    // those of the volume shown before.
    VolName.clear();
    VolSN = 0;
    VolSNRead = false;
    VolFileSys.clear();
    VolFlags = 0;
    VolumeRead = entry != nullptr;
    SectorsPerCluster = BytesPerSector = FreeClusters = NumClusters = 0;
    SectorRead = SizesRead = false;
    UsedPercent = 0;
    lpFreeBytesAvailableToCaller = lpTotalNumberOfBytes = lpTotalNumberOfFreeBytes = 0;
    VolDriveType = DiskDriveTypeOf(entry, SysFolder);
    VolType = DiskDriveTypeText(VolDriveType);
    if (!entry)
        return;

    VolFileSys = entry->FsType;
    VolFlags = FileSystemFlagsOf(entry->FsType);
    VolName = DiskLabelOfSource(ReadDiskLabels(DevDiskFolder + QStringLiteral("/by-label")), entry->Source);
    const QString uuid = DiskLabelOfSource(ReadDiskLabels(DevDiskFolder + QStringLiteral("/by-uuid")), entry->Source);
    // VolSN keeps its 0 when there is no uuid or it cannot be converted; VolSNRead tells this
    // apart from a real serial of zero.
    VolSNRead = !uuid.isEmpty() && VolumeSerialFromUuid(uuid, entry->FsType, VolSN);

    // A volume that is not ready still shows its name, type and file system. Its sizes stay marked
    // as unread.
    if (!VolumeIsReady(*entry))
        return;
    TVolumeSpace space;
    if (GetVolumeSpace(entry->MountPoint, space)) {
        const uint64_t unit = space.BlockSize;
        // Free clusters and free bytes are both what the user can still
        // write: the blocks kept for root are free to nobody here.
        NumClusters = space.TotalBlocks;
        FreeClusters = space.AvailableBlocks;
        lpTotalNumberOfBytes = space.TotalBytes();
        // Counts all free blocks, including those reserved for root, so it can be larger than the
        // figure available to the user.
        lpTotalNumberOfFreeBytes = int64_t(space.FreeBlocks * unit);
        lpFreeBytesAvailableToCaller = space.AvailableBytes();
        UsedPercent = space.UsedPercent();
        SizesRead = true;
        const QString device = DeviceOfSource(entry->Source);
        // A source without a device, such as "tmpfs", keeps its sizes but has no sector figures,
        // which is why SectorRead is separate from SizesRead.
        if (!device.isEmpty()) {
            const QString folder = SysFolder + QStringLiteral("/class/block/") + QFileInfo(device).fileName();
            bool ok = false;
            const uint64_t sector = BlockAttribute(folder, QStringLiteral("queue/logical_block_size")).toULongLong(&ok);
            // The test for zero also protects the division below. Blocks of 4096 bytes on sectors
            // of 512 give 8 sectors per cluster.
            if (ok && sector > 0) {
                BytesPerSector = sector;
                SectorsPerCluster = unit / sector;
                SectorRead = true;
            }
        }
    }
}

void TDiskInfos::ShowFigures()
{
    // Removes the rows of the previous volume; AddRow only appends.
    for (QTableWidget *list : {ValueListEditor1, ValueListEditor2, ValueListEditor3})
        list->setRowCount(0);
    // The text is built before the flag is looked at, so the formatting calls must accept the
    // reset values of zero.
    const auto orUnknown = [](bool read, const QString &text) { return read ? text : kUnknownValue; };

    // An unlabelled volume is named by its mount point in the header, while the name row below
    // stays empty.
    const QString driveName = VolName.isEmpty() ? DiskToAnalyse : VolName;
    rpDrive->SetHeaderCaption(TLFillPercentS(TLText("TLDriveLetterAndType"), {driveName}));
    AddRow(ValueListEditor1, TLText("TLDriveName"), orUnknown(VolumeRead, VolName));
    AddRow(ValueListEditor1, TLText("TLDriveSerial"), orUnknown(VolSNRead, FormatVolumeSerial(VolSN)));
    AddRow(ValueListEditor1, TLText("TLDriveType"), VolType);

    rpSizes->SetHeaderCaption(TLText("TLDriveSize"));
    // Shows the exact count and the scaled one together: 1536 gives "1,536" followed by 1.5 and
    // its unit in parentheses.
    const auto withUnit = [](int64_t bytes) {
        return FormatSize(double(bytes), 0) + QStringLiteral(" (") + FormatSize(double(bytes), 3) + QLatin1Char(')');
    };
    AddRow(ValueListEditor2, TLText("TLDriveInfosSectorCluster"),
           orUnknown(SectorRead, FormatSize(double(SectorsPerCluster), 0)));
    AddRow(ValueListEditor2, TLText("TLDriveInfosBytesSector"),
           orUnknown(SectorRead, FormatSize(double(BytesPerSector), 0)));
    AddRow(ValueListEditor2, TLText("TLDriveFreeClusters"), orUnknown(SizesRead, FormatSize(double(FreeClusters), 0)));
    AddRow(ValueListEditor2, TLText("TLDriveTotalClusters"), orUnknown(SizesRead, FormatSize(double(NumClusters), 0)));
    AddRow(ValueListEditor2, TLText("TLDriveTotalBytes"), orUnknown(SizesRead, withUnit(lpTotalNumberOfBytes)));
    AddRow(ValueListEditor2, TLText("TLDriveFreeBytes"), orUnknown(SizesRead, withUnit(lpFreeBytesAvailableToCaller)));

    // The used share as df shows it; QProgressBar counts in int, so the
    // bar holds the percentage.
    const int percent = SizesRead ? UsedPercent : 0;
    Gauge1->setRange(0, 100);
    Gauge1->setValue(percent);
    // Without sizes the gauge stands at 0 and is disabled, so it does not look like an empty
    // volume.
    Gauge1->setEnabled(SizesRead);
    FGaugeColor = DiskGaugeColor(percent);
    Gauge1->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }").arg(FGaugeColor.name()));

    rpFileSystem->SetHeaderCaption(TLText("TLDriveFileSystem"));
    AddRow(ValueListEditor3, TLText("TLDriveFileSystem"), orUnknown(VolumeRead, VolFileSys));
    static const struct
    {
        const char *Name;
        uint32_t Flag;
    } kFlagRows[] = {
        {"TLDriveCase", FILE_CASE_PRESERVED_NAMES},        {"TLDriveCaseSearch", FILE_CASE_SENSITIVE_SEARCH},
        {"TLDriveUnicode", FILE_UNICODE_ON_DISK},          {"TLDrivePersistentACL", FILE_PERSISTENT_ACLS},
        {"TLDriveSupportCompress", FILE_FILE_COMPRESSION}, {"TLDriveCompressed", FILE_VOLUME_IS_COMPRESSED},
    };
    // Each row tests one bit of VolFlags. A volume that was not read shows the unknown text
    // instead of a row of No answers.
    for (const auto &row : kFlagRows)
        AddRow(ValueListEditor3, TLText(row.Name), orUnknown(VolumeRead, YesNo(VolFlags & row.Flag)));
    // Must come after the last row is added, since the table heights are computed from the rows
    // present.
    FitHeight();
}

void TDiskInfos::Populate()
{
    FillPicker();
    const int index = PickerIndexOf(DiskToAnalyse);
    // The pointer leads into FPickerEntries, which must not change while the figures are read. If
    // the volume is no longer mounted the index is -1: the figures all become unknown, and the
    // picker shows no selection.
    ReadFigures(index >= 0 ? &FPickerEntries[index] : nullptr);
    ShowFigures();
    ComboBoxEx1->setCurrentIndex(index);
}

void TDiskInfos::ComboBoxEx1Click(int index)
{
    if (index < 0 || index >= FPickerEntries.size())
        return;
    // Copied, because Populate rebuilds the list this entry comes from.
    const TMountEntry entry = FPickerEntries[index];
    if (!VolumeIsReady(entry)) {
        MessageBox(TLText("TLDriveNotReady"), MB_ICONERROR);
        // The combo box has already moved to the refused volume, so the selection goes back to the
        // one whose figures are still shown.
        ComboBoxEx1->setCurrentIndex(PickerIndexOf(DiskToAnalyse));
        return;
    }
    DiskToAnalyse = entry.MountPoint;
    Populate();
}
