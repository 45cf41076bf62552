// The "Disk properties" dialog: what the system reports about one volume
// (a mount point): its label, serial and type, its block and byte counts
// with a usage gauge, and its file system with six capability flags. A
// picker at the top switches to another volume.
//
// Where the figures come from:
//  - mount point, device, file-system name: the mount table (TLMounts.h);
//  - sizes: one statvfs reading (GetVolumeSpace); clusters are the file
//    system's fragments (f_frsize), free clusters and free bytes what the
//    user can write (f_bavail), the gauge the used share as df counts it;
//    bytes per sector the device's logical block size from
//    <sys>/class/block/<dev>/queue/logical_block_size (a partition asks its
//    disk);
//  - label and serial: the links of <dev-disk>/by-label and by-uuid. FAT and
//    exFAT UUIDs are the 8-digit serial itself, NTFS's low 32 bits are its
//    last 8 digits; other file systems show the first 8 digits of their UUID;
//  - capability flags: a table per file-system name.
// A figure that cannot be read shows kUnknownValue, never a stale zero.
//
// Whether a volume answers is asked with stat and statvfs; the process's
// working folder is never changed (other code resolves relative paths
// against it).
#pragma once

#include "platform/shellns/TLMounts.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QWidget;
class TRollPanel;

// File-system flags, with the values the capability table is written in.
constexpr uint32_t FILE_CASE_SENSITIVE_SEARCH = 0x1;
constexpr uint32_t FILE_CASE_PRESERVED_NAMES = 0x2;
constexpr uint32_t FILE_UNICODE_ON_DISK = 0x4;
constexpr uint32_t FILE_PERSISTENT_ACLS = 0x8;
constexpr uint32_t FILE_FILE_COMPRESSION = 0x10;
constexpr uint32_t FILE_VOLUME_IS_COMPRESSED = 0x8000;

enum TDiskDriveType : int
{
    dtUnknown = 0,
    dtRemovable,
    dtFixed,
    dtRemote,
    dtCDROM,
    dtRamDisk,
};

// Shown for a value that could not be read.
inline const QString kUnknownValue = QStringLiteral("\u2014");

// Kind 0: the number with thousands separators and at most one decimal.
// Kind 3: the same after dividing by 1024 while the value is above 1024 (at
// most three times), followed by the unit (B, KB, MB, GB). Kinds 1 and 2 give
// an empty text; kinds above 3 count as 0.
QString FormatSize(double Size, uint8_t Kind);
// "XXXX-XXXX" from the 8 upper-case hexadecimal digits of the serial.
QString FormatVolumeSerial(uint32_t serial);
// The serial a volume's UUID (as named in by-uuid) stands for; false when it
// holds fewer than 8 hexadecimal digits.
bool VolumeSerialFromUuid(const QString &uuid, const QString &fsType, uint32_t &serial);
// The capability flags of a file system, by its name in the mount table.
uint32_t FileSystemFlagsOf(const QString &fsType);
// The gauge's bar colour for a percentage done: red 2p, green 2(100 - p).
QColor DiskGaugeColor(int32_t percent);
// The kind of volume. sysFolder stands for "/sys" (removable flags).
TDiskDriveType DiskDriveTypeOf(const TMountEntry *entry, const QString &sysFolder);
QString DiskDriveTypeText(TDiskDriveType type);

class TDiskInfos : public QDialog
{
    Q_OBJECT
public:
    explicit TDiskInfos(QWidget *parent = nullptr);
    ~TDiskInfos() override;

    // The mount point to show; set before Populate.
    QString DiskToAnalyse;

    // Where the system is asked; tests point them at fixtures.
    QString MountInfoPath = QStringLiteral("/proc/self/mountinfo");
    QString DevDiskFolder = QStringLiteral("/dev/disk");
    QString SysFolder = QStringLiteral("/sys");

    // Fills every value for DiskToAnalyse and the picker.
    void Populate();

    // The picker's choice: shows the chosen volume when it answers, else
    // says "The drive is not ready" and goes back to the current one.
    void ComboBoxEx1Click(int index);
    void btOKClick();

    // True when the mount point is still mounted as the entry says and its
    // file system answers.
    static bool VolumeIsReady(const TMountEntry &entry);

    // Filled by Populate. The *Read flags say whether a group could be read.
    QString VolName;
    uint32_t VolSN = 0;
    bool VolSNRead = false;
    QString VolFileSys;
    QString VolType;
    TDiskDriveType VolDriveType = dtUnknown;
    uint32_t VolFlags = 0;
    bool VolumeRead = false; // the mount was found: file system and flags known
    uint64_t SectorsPerCluster = 0;
    uint64_t BytesPerSector = 0;
    bool SectorRead = false; // BytesPerSector and SectorsPerCluster known
    uint64_t FreeClusters = 0;
    uint64_t NumClusters = 0;
    int64_t lpFreeBytesAvailableToCaller = 0;
    int64_t lpTotalNumberOfBytes = 0;
    int64_t lpTotalNumberOfFreeBytes = 0;
    int32_t UsedPercent = 0; // the gauge: the share in use as df counts it
    bool SizesRead = false;

    QColor GaugeColor() const { return FGaugeColor; }

    QComboBox *ComboBoxEx1 = nullptr;
    TRollPanel *rpDrive = nullptr;
    TRollPanel *rpSizes = nullptr;
    TRollPanel *rpFileSystem = nullptr;
    QTableWidget *ValueListEditor1 = nullptr;
    QTableWidget *ValueListEditor2 = nullptr;
    QTableWidget *ValueListEditor3 = nullptr;
    QProgressBar *Gauge1 = nullptr;
    QWidget *SpTBXPanel1 = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *btHelp = nullptr;
    QPushButton *btOK = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FillPicker();
    int PickerIndexOf(const QString &mountPoint) const;
    void ReadFigures(const TMountEntry *entry);
    void ShowFigures();
    void FitHeight();

    QColor FGaugeColor;
    QList<TMountEntry> FPickerEntries; // one per picker item
};
