// The disk properties dialog against the system's own tools (df, stat -f),
// a real RAM disk mounted for the test, volumes that are gone, and canned
// /dev/disk and /sys folders for labels, serials and removable flags.
#include "navigation/frmDiskInfos.h"

#include "foundation/libVolumes.h"

#include "MessageApiDouble.h"
#include "TestSupport.h"
#include "platform/lang/TLLanguage.h"
#include "ui/TLRollPanel.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/mount.h>
#include <unistd.h>

namespace {

QString Cwd()
{
    char buffer[4096];
    return QString::fromLocal8Bit(::getcwd(buffer, sizeof buffer));
}

QStringList RunTool(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Cell(TDiskInfos *dialog, const char *list, int row)
{
    auto *table = dialog->findChild<QTableWidget *>(QLatin1String(list));
    if (!table || row >= table->rowCount() || !table->item(row, 1))
        return QStringLiteral("<missing>");
    return table->item(row, 1)->text();
}

int PickerIndex(TDiskInfos *dialog, const QString &mountPoint)
{
    auto *picker = dialog->findChild<QComboBox *>(QStringLiteral("ComboBoxEx1"));
    return picker ? picker->findData(mountPoint) : -1;
}

bool WriteFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

class DiskInfosTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        FCwd = Cwd();
        Dialog = new TDiskInfos();
    }
    void TearDown() override
    {
        if (Dialog)
            Dialog->close(); // frees it
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(Dialog.isNull()) << "the dialog is freed when closed";
        // Nothing the dialog does moves the process's working folder.
        EXPECT_EQ(Cwd(), FCwd);
        QLocale::setDefault(FOldLocale);
    }

    QPointer<TDiskInfos> Dialog;
    QString FCwd;
    QLocale FOldLocale;
};

TEST(DiskInfosFormat, SizesSerialsFlagsAndGaugeColours)
{
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const auto restore = qScopeGuard([&] { QLocale::setDefault(old); });

    const struct
    {
        double Size;
        uint8_t Kind;
        const char *Text;
    } sizes[] = {
        {500107862016.0, 0, "500,107,862,016"},
        {500107862016.0, 3, "465.8 GB"},
        {1024, 3, "1,024 B"}, // no division at 1024 itself
        {1025, 3, "1 KB"},
        {1536, 3, "1.5 KB"},
        {0, 3, "0 B"},
        {5.0 * 1024 * 1024 * 1024 * 1024, 3, "5,120 GB"}, // three divisions at most
        {1234.56, 0, "1,234.6"},
        {1234.56, 9, "1,234.6"}, // unknown kinds read as plain numbers
        {1234.0, 1, ""},
        {1234.0, 2, ""},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(FormatSize(c.Size, c.Kind), QLatin1String(c.Text)) << c.Size << " kind " << int(c.Kind);

    EXPECT_EQ(FormatVolumeSerial(0x12ABCD), QStringLiteral("0012-ABCD"));
    EXPECT_EQ(FormatVolumeSerial(0xDEADBEEF), QStringLiteral("DEAD-BEEF"));
    const struct
    {
        const char *Uuid;
        const char *Fs;
        bool Ok;
        uint32_t Serial;
    } serials[] = {
        {"ABCD-1234", "vfat", true, 0xABCD1234},
        {"0123456789ABCDEF", "ntfs", true, 0x89ABCDEF}, // the low half of NTFS's 64-bit serial
        {"c0ffee12-3456-7890-abcd-ef0123456789", "ext4", true, 0xC0FFEE12},
        {"12-34", "vfat", false, 0},
    };
    for (const auto &c : serials) {
        uint32_t serial = 0;
        EXPECT_EQ(VolumeSerialFromUuid(QLatin1String(c.Uuid), QLatin1String(c.Fs), serial), c.Ok) << c.Uuid;
        if (c.Ok) {
            EXPECT_EQ(serial, c.Serial) << c.Uuid;
        }
    }

    EXPECT_EQ(DiskGaugeColor(50), QColor(100, 100, 0));
    EXPECT_EQ(DiskGaugeColor(0), QColor(0, 200, 0));
    EXPECT_EQ(DiskGaugeColor(100), QColor(200, 0, 0));

    const uint32_t all = FILE_CASE_PRESERVED_NAMES | FILE_CASE_SENSITIVE_SEARCH | FILE_UNICODE_ON_DISK;
    EXPECT_EQ(FileSystemFlagsOf(QStringLiteral("ext4")), all | FILE_PERSISTENT_ACLS);
    EXPECT_EQ(FileSystemFlagsOf(QStringLiteral("btrfs")), all | FILE_PERSISTENT_ACLS | FILE_FILE_COMPRESSION);
    EXPECT_EQ(FileSystemFlagsOf(QStringLiteral("ntfs")), all | FILE_FILE_COMPRESSION);
    EXPECT_EQ(FileSystemFlagsOf(QStringLiteral("vfat")), FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK);
    EXPECT_EQ(FileSystemFlagsOf(QStringLiteral("msdos")), 0u);
    EXPECT_EQ(FileSystemFlagsOf(QStringLiteral("tmpfs")), all);
}

// The used share as df prints it: blocks in use over blocks in use plus the
// ones the user may still take, rounded up; root's reserve counts on neither side.
TEST(DiskInfosFormat, UsedShareIsDfs)
{
    const struct
    {
        uint64_t Total, Free, Available;
        int32_t Percent;
    } cases[] = {
        {66053021, 61614941, 20646217, 18}, // a big reserve: 4.4M used, 20.6M available
        {1000, 1000, 1000, 0},              // empty
        {1000, 0, 0, 100},                  // full
        {1000, 50, 0, 100},                 // only the reserve left
        {1000, 999, 949, 1},                // one block in use rounds up
        {0, 0, 0, 0},                       // a volume with no blocks
        {300, 200, 200, 34},                // 100 / 300 = 33.3 %
    };
    for (const auto &c : cases)
        EXPECT_EQ(TVolumeSpace::VolumeUsedPercent(c.Total, c.Free, c.Available), c.Percent)
            << c.Total << " " << c.Free << " " << c.Available;
}

TEST_F(DiskInfosTest, RootFiguresEqualDfAndStat)
{
    // Tests running beside this one write to the same file system and may
    // create and delete large files between the tools and the dialog, so
    // the free figures must lie between what df and stat saw just before
    // and just after the dialog, and the reading is taken again until they
    // do. A dialog that reads the wrong figure (the blocks kept for root
    // differ by gigabytes) never agrees; a neighbour's file does not last
    // through fifty readings.
    const QStringList dfArgs = {QStringLiteral("-B1"), QStringLiteral("--output=size,avail,pcent"),
                                QStringLiteral("/")};
    const QStringList statArgs = {QStringLiteral("-f"), QStringLiteral("-c"), QStringLiteral("%S %b %f %a"),
                                  QStringLiteral("/")};
    const auto read = [&](QStringList &dfValues, QStringList &statValues) {
        const QStringList df = RunTool(QStringLiteral("df"), dfArgs);
        const QStringList stat = RunTool(QStringLiteral("stat"), statArgs);
        ASSERT_EQ(df.size(), 2);
        ASSERT_EQ(stat.size(), 1);
        dfValues = df[1].simplified().split(QLatin1Char(' '));
        statValues = stat[0].simplified().split(QLatin1Char(' '));
        ASSERT_EQ(dfValues.size(), 3);
        ASSERT_EQ(statValues.size(), 4);
    };
    const auto within = [](auto value, auto a, auto b) { return std::min(a, b) <= value && value <= std::max(a, b); };
    QStringList dfValues, statValues, dfAfter, statAfter;
    bool agreed = false;
    for (int attempt = 0; attempt < 50 && !agreed; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(read(dfValues, statValues));
        Dialog->DiskToAnalyse = QStringLiteral("/");
        Dialog->Populate();
        ASSERT_NO_FATAL_FAILURE(read(dfAfter, statAfter));
        ASSERT_TRUE(Dialog->SizesRead);
        agreed = within(Dialog->lpFreeBytesAvailableToCaller, dfValues[1].toLongLong(), dfAfter[1].toLongLong()) &&
                 within(Dialog->FreeClusters, statValues[3].toULongLong(), statAfter[3].toULongLong());
    }
    EXPECT_TRUE(agreed) << "dialog: " << Dialog->lpFreeBytesAvailableToCaller << " bytes, " << Dialog->FreeClusters
                        << " free blocks; df: " << dfValues[1].toStdString() << ".." << dfAfter[1].toStdString()
                        << "; stat: " << statValues[3].toStdString() << ".." << statAfter[3].toStdString();
    // Free clusters and free bytes are one figure: what the user can write.
    EXPECT_EQ(int64_t(Dialog->FreeClusters * statValues[0].toULongLong()), Dialog->lpFreeBytesAvailableToCaller);
    EXPECT_EQ(Dialog->lpTotalNumberOfBytes, dfValues[0].toLongLong());
    EXPECT_EQ(Dialog->NumClusters, statValues[1].toULongLong());
    if (Dialog->SectorRead) {
        EXPECT_EQ(Dialog->SectorsPerCluster * Dialog->BytesPerSector, statValues[0].toULongLong());
    } else {
        EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 1), kUnknownValue);
    }

    // What the rows show.
    const int64_t total = dfValues[0].toLongLong();
    const int64_t avail = Dialog->lpFreeBytesAvailableToCaller;
    EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 3), FormatSize(statValues[1].toDouble(), 0));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 4),
              FormatSize(double(total), 0) + QStringLiteral(" (") + FormatSize(double(total), 3) + QLatin1Char(')'));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 5),
              FormatSize(double(avail), 0) + QStringLiteral(" (") + FormatSize(double(avail), 3) + QLatin1Char(')'));
    // The gauge shows df's use percentage.
    const int percent = Dialog->findChild<QProgressBar *>(QStringLiteral("Gauge1"))->value();
    EXPECT_TRUE(within(percent, dfValues[2].chopped(1).toInt(), dfAfter[2].chopped(1).toInt()))
        << percent << " against df's " << dfValues[2].toStdString() << ".." << dfAfter[2].toStdString();
    EXPECT_EQ(Dialog->GaugeColor(), DiskGaugeColor(percent));

    // The picker lists "/" first and has it chosen.
    auto *picker = Dialog->findChild<QComboBox *>(QStringLiteral("ComboBoxEx1"));
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_TRUE(picker->currentText().startsWith(QStringLiteral("[/]")));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor3", 0), Dialog->VolFileSys);
    EXPECT_FALSE(Dialog->VolFileSys.isEmpty());
}

TEST_F(DiskInfosTest, RamDiskShowsItsTypeAndIsNotReadyOnceUnmounted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mountPoint = QDir(dir.path()).filePath(QStringLiteral("ram"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    bool mounted = true;
    const auto unmount = qScopeGuard([&] {
        if (mounted)
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
    });
    // Half of the disk used: 2 of 4 MiB.
    ASSERT_TRUE(WriteFile(mountPoint + QStringLiteral("/half"), QByteArray(2 * 1024 * 1024, 'x')));

    Dialog->DiskToAnalyse = mountPoint;
    Dialog->Populate();
    EXPECT_EQ(Dialog->VolDriveType, dtRamDisk);
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 2), QStringLiteral("RAM drive"));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor3", 0), QStringLiteral("tmpfs"));
    EXPECT_EQ(Dialog->lpTotalNumberOfBytes, 4 * 1024 * 1024);
    EXPECT_EQ(Dialog->GaugeColor(), QColor(100, 100, 0));
    // No block device behind it: no sector size, and no serial.
    EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 1), kUnknownValue);
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 1), kUnknownValue);
    const int ramIndex = PickerIndex(Dialog, mountPoint);
    ASSERT_GE(ramIndex, 0) << "the volume shown is in the picker even though it is no Computer volume";

    ASSERT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), 0), 0);
    mounted = false;

    testsupport::TMessageApiDouble messages;
    Dialog->ComboBoxEx1Click(ramIndex);
    ASSERT_EQ(messages.Calls().size(), 1);
    EXPECT_EQ(messages.Calls()[0].Text, QStringLiteral("The drive is not ready"));
    EXPECT_EQ(messages.Calls()[0].Type, MB_ICONERROR);
    EXPECT_EQ(Dialog->DiskToAnalyse, mountPoint);

    // Shown again after it is gone: the folder left behind belongs to another
    // file system, whose figures must not pass for the RAM disk's.
    Dialog->Populate();
    EXPECT_EQ(Dialog->VolDriveType, dtUnknown);
    EXPECT_FALSE(Dialog->SizesRead);
    EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 4), kUnknownValue);
    EXPECT_EQ(Cell(Dialog, "ValueListEditor3", 0), kUnknownValue);
}

// A mount table that names volumes which are not (or no longer) mounted,
// with labels, a UUID and sysfs flags from canned folders.
TEST_F(DiskInfosTest, GoneVolumesAreNotReadyAndThePreviousOneStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    const QString gone = root.filePath(QStringLiteral("gone"));       // a folder, nothing mounted on it
    const QString missing = root.filePath(QStringLiteral("missing")); // not even the folder
    ASSERT_TRUE(root.mkpath(QStringLiteral("gone")));
    const QString device = root.filePath(QStringLiteral("dev/sdz9"));
    ASSERT_TRUE(WriteFile(device, {}));

    // /dev/disk and /sys as the kernel lays them out, for device 8:99.
    const QString devDisk = root.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(root.mkpath(QStringLiteral("disk/by-label")) && root.mkpath(QStringLiteral("disk/by-uuid")));
    ASSERT_TRUE(QFile::link(device, devDisk + QStringLiteral("/by-label/MY\\x20DISK")));
    ASSERT_TRUE(QFile::link(device, devDisk + QStringLiteral("/by-uuid/ABCD-1234")));
    const QString sys = root.filePath(QStringLiteral("sys"));
    ASSERT_TRUE(root.mkpath(QStringLiteral("sys/devices/sdz/sdz9")) && root.mkpath(QStringLiteral("sys/dev/block")));
    ASSERT_TRUE(WriteFile(sys + QStringLiteral("/devices/sdz/removable"), "1\n"));
    ASSERT_TRUE(QFile::link(sys + QStringLiteral("/devices/sdz/sdz9"), sys + QStringLiteral("/dev/block/8:99")));

    QFile real(QStringLiteral("/proc/self/mountinfo"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    QByteArray table = real.readAll();
    table += "99990 1 8:98 / " + QFile::encodeName(gone) + " rw,relatime - vfat " + QFile::encodeName(device) + " rw\n";
    table += "99991 1 8:99 / " + QFile::encodeName(missing) + " rw,relatime - ext4 /dev/sdz9 rw\n";
    const QString mountInfo = root.filePath(QStringLiteral("mountinfo"));
    ASSERT_TRUE(WriteFile(mountInfo, table));

    Dialog->MountInfoPath = mountInfo;
    Dialog->DevDiskFolder = devDisk;
    Dialog->SysFolder = sys;
    Dialog->DiskToAnalyse = QStringLiteral("/");
    Dialog->Populate();
    auto *picker = Dialog->findChild<QComboBox *>(QStringLiteral("ComboBoxEx1"));
    const int goneIndex = PickerIndex(Dialog, gone);
    const int missingIndex = PickerIndex(Dialog, missing);
    ASSERT_GE(goneIndex, 0);
    ASSERT_GE(missingIndex, 0);
    EXPECT_EQ(picker->itemText(goneIndex), QLatin1Char('[') + gone + QStringLiteral("] MY DISK"));
    const int rootIndex = picker->currentIndex();
    const QString rootTotal = Cell(Dialog, "ValueListEditor2", 4);

    testsupport::TMessageApiDouble messages;
    for (const int index : {goneIndex, missingIndex}) {
        picker->setCurrentIndex(index); // as the user's choice leaves it
        Dialog->ComboBoxEx1Click(index);
        EXPECT_EQ(Dialog->DiskToAnalyse, QStringLiteral("/"));
        EXPECT_EQ(picker->currentIndex(), rootIndex);
        EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 4), rootTotal);
    }
    ASSERT_EQ(messages.Calls().size(), 2);
    for (const auto &call : messages.Calls())
        EXPECT_EQ(call.Text, QStringLiteral("The drive is not ready"));

    // Shown directly: what the canned folders say, and no figures of the
    // file system the empty folder lies on.
    Dialog->DiskToAnalyse = gone;
    Dialog->Populate();
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 0), QStringLiteral("MY DISK"));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 1), QStringLiteral("ABCD-1234"));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 2), QStringLiteral("Fixed drive"));
    EXPECT_EQ(Dialog->rpDrive->HeaderCaption(), QStringLiteral("MY DISK drive"));
    const char *const fsRows[] = {"vfat", "Yes", "No", "Yes", "No", "No", "No"};
    for (int row = 0; row < 7; ++row)
        EXPECT_EQ(Cell(Dialog, "ValueListEditor3", row), QLatin1String(fsRows[row])) << row;
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(Cell(Dialog, "ValueListEditor2", row), kUnknownValue) << row;
    EXPECT_FALSE(Dialog->findChild<QProgressBar *>(QStringLiteral("Gauge1"))->isEnabled());

    // The kernel's removable flag of the disk holding partition 8:99.
    Dialog->DiskToAnalyse = missing;
    Dialog->Populate();
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 2), QStringLiteral("Removable drive"));
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 0), QString());
    EXPECT_EQ(Cell(Dialog, "ValueListEditor1", 1), kUnknownValue);
    EXPECT_EQ(Cell(Dialog, "ValueListEditor2", 4), kUnknownValue);
}

} // namespace
