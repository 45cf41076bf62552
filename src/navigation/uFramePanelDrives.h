// The drive and places bar of a panel's side pane: one column of buttons
// under section titles. The mounted volumes come first, each with a bar of
// its used space under its caption, then the FTP connections (only when
// there are any), the places (Desktop, Computer, Network, Trash) and "More...",
// which asks for the favourites manager. A click, a key, a context-menu
// choice or a drop becomes an event for the host; the bar never navigates.
//
// Volumes are the mount points the namespace shows under Computer (the rule
// of TLMounts.h). Sizes of volumes whose statfs may hang (network file
// systems, FUSE, automounts) are read on a worker thread; their gauge stays
// white until the answer arrives.
//
// Keys on a button: "0".."3" (also on the number pad) choose Desktop,
// Computer, Network and Trash, "4" asks for the favourites; a letter moves to
// the first volume whose label starts with it, and on each further press to
// the next such volume; Enter or Space opens the button under the focus.
#pragma once

#include "foundation/clsTLShellItem.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/libVolumes.h"
#include "platform/shellns/TLMounts.h"

#include <QColor>
#include <QHash>
#include <QLabel>
#include <QSet>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QButtonGroup;
class QFrame;
class QScrollArea;
class QVBoxLayout;
class TDropComboTarget;
class TTLDriveGauge;
class TTLLanguageController;

// The kinds of button, by section. Their own scope: the message boxes have
// a button set of the same name.
namespace uFramePanelDrives {
enum TBtnTypes : int
{
    btMappedDrives = 0,
    btVirtualFolders = 1,
    btFTPs = 2,
    btUser = 3
};
} // namespace uFramePanelDrives

// What a button shows and stands for.
struct TBtnProperties
{
    QString btnCaption;
    int32_t btnImageIndex = -1; // an index of the icon registry; -1 none
    QString btnHint;            // ignored for volumes, whose hint is generated
    bool ggShowGauge = false;
    int32_t ggGaugePercent = -1;      // used space 0..100; -1 unknown
    int64_t ggTotalDiskSpace = -1;    // bytes; -1 not read
    int64_t ggFreeDiskSpace = -1;     // bytes free for this user; -1 not read
    PItemIDList FullPIDL = nullptr;   // nil for FTP and "More..."
    PItemIDList SimplePIDL = nullptr; // last element of FullPIDL, never freed on its own
    TShellFolderPtr ShellFolder;      // parent folder of SimplePIDL
    uFramePanelDrives::TBtnTypes ButtonType = uFramePanelDrives::btMappedDrives;
    // The key of a volume: the upper-cased first letter of its label (a
    // space when the label starts with no letter A-Z).
    QChar DriveLetterUC = u' ';
    QString DrivePath;     // a volume's mount point
    QString VolumeLabel;   // file-system label, else the mount folder's name
    QString NetworkSource; // the share a network volume mounts; empty otherwise
};

extern const TBtnProperties cDefaultBtnProperties;

// Used-space colour of a gauge: red 2p, green 200 - 2p for 0 <= p <= 100,
// white otherwise.
QColor GaugeColorOfPercent(int32_t percent);
// Used space in percent as df counts it, used / (used + available) rounded
// up, so the bar, the pane's gauge and df agree; -1 without a size.
int32_t GaugePercentOf(const TVolumeSpace &space);
// The same for a volume without blocks kept for root (free = available).
int32_t GaugePercentOf(int64_t total, int64_t freeSpace);

// The file-system labels of block devices: device path (links resolved) to
// label, from the links of labelFolder ("/dev/disk/by-label"), whose names
// carry "\xNN" escapes for bytes such as a space.
QHash<QString, QString> ReadDiskLabels(const QString &labelFolder);
// The label of a volume's source in such a map; empty when it has none.
QString DiskLabelOfSource(const QHash<QString, QString> &labels, const QString &source);

class TTLspTBXButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TTLspTBXButton(QWidget *parent = nullptr);
    ~TTLspTBXButton() override;

    TBtnProperties BtnProperties; // FullPIDL owned unless it is a special list
    // Keys reach the bar through this; true when it took the key.
    std::function<bool(QObject *sender, int key, Qt::KeyboardModifiers shift)> OnKeyDown;

    // A volume's used-space bar, drawn under the caption inside the button
    // (a child that lets the mouse through); nil for other buttons.
    void SetGauge(TTLDriveGauge *gauge);
    TTLDriveGauge *Gauge() const { return FGauge; }
    // Where the caption goes: the whole button, or the part above the bar.
    QRect CaptionRect() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void PlaceGauge();
    TTLDriveGauge *FGauge = nullptr;
};

// A section title, painted as the skin paints a status bar.
class TTLspTBXLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// The used-space bar under a volume button: filled from the left as far as
// the volume is used, in the colour of that share; empty and white while
// the size is unknown.
class TTLDriveGauge : public QWidget
{
    Q_OBJECT
public:
    explicit TTLDriveGauge(QWidget *parent = nullptr);
    QColor BrushColor() const { return FBrush; }
    void SetBrushColor(const QColor &c);
    int32_t Percent() const { return FPercent; }
    // 0..100, -1 unknown; the colour follows.
    void SetPercent(int32_t percent);
    // The filled part, in the gauge's own coordinates; empty when unknown.
    QRect FilledRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor FBrush = Qt::white;
    int32_t FPercent = -1;
};

class TfrmPanelDrive2 : public QWidget
{
    Q_OBJECT
public:
    // The text of a mount table in the format of /proc/self/mountinfo; empty
    // when it cannot be read. Without one the bar reads the shared table.
    using TMountInfoReader = std::function<QByteArray()>;
    // The block counts of the volume at a mount point; false when it cannot
    // be asked. Called from worker threads for slow volumes.
    using TDriveSizeReader = std::function<bool(const QString &mountPoint, TVolumeSpace &space)>;

    explicit TfrmPanelDrive2(QWidget *parent = nullptr);
    ~TfrmPanelDrive2() override;

    // What the panel calls (the shape of its drive-bar interface).
    QWidget *Control() { return this; }
    // Rebuilds the buttons when forced, or when the volume list or the FTP
    // list changed since the last build. A volume list that cannot be read
    // leaves the buttons as they are.
    void Populate(bool ForceRefresh);
    void UnPopulate();
    int32_t ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int32_t h) { FButtonHeight = h; }
    int32_t DefaultButtonHeight() const { return GetDefaultButtonHeight(); }
    static int32_t GetDefaultButtonHeight();

    // Checks (and focuses) the button of a folder: the one whose list equals
    // it, else the first whose list is an ancestor of it.
    void FocusAndCheckBtn(PCItemIDList aFullPIDL);

    // FTP connection addresses, one a line; a section only when non-empty.
    QStringList FTPList;

    // The drop handling of the buttons; the host may forward drops to it.
    // effect receives DROPEFFECT_* bits (0 when the button takes nothing).
    void frmDriveDropTargetEnter(QObject *target, const TDropComboTarget *data, TShiftState shift, int32_t &effect);
    void frmDriveDropTargetLeave(QObject *target);
    void frmDriveDropTargetDrop(QObject *target, const TDropComboTarget *data, TShiftState shift, int32_t &effect);

    // Keys as a button hands them on; true when taken.
    bool BtnDrivesKeyDown(QObject *sender, int key, Qt::KeyboardModifiers shift);
    void ClickBtnDrive(QObject *sender);
    void ContextPopup(TTLspTBXButton *button, QPoint globalPos);

    void TranslateLabels();
    void DKLCLanguageChanged();

    // Events. The lists handed over are the bar's own unless said otherwise:
    // the receiver copies what it keeps.
    std::function<void(PCItemIDList aPIDL)> OnBtnPIDLClick;
    std::function<void(const QString &aFTPConnection)> OnBtnFTPClick;
    std::function<void()> OnBtnPlusClick;
    // The receiver owns TargetID and every list of ArrFullPIDL.
    std::function<void(PItemIDList TargetID, TIDListArray ArrFullPIDL, int32_t Effect)> OnDropItems;
    // The receiver owns TargetID; data lives for the call only.
    std::function<void(const TDropComboTarget *Target, PItemIDList TargetID)> OnDropDataNoPIDL;
    std::function<void(QObject *Sender, const QStringList &FolderPaths)> OnQuerySearchInFolder;
    std::function<void(QObject *Sender, PCItemIDList aFullPIDL)> OnQueryRenameDrive;

    // Seams: where volumes, sizes and labels come from.
    void SetMountInfoReader(TMountInfoReader reader) { FMountInfoReader = std::move(reader); }
    void SetDriveSizeReader(TDriveSizeReader reader);
    void SetDiskLabelFolder(const QString &folder) { FDiskLabelFolder = folder; }

    // What the bar shows, for the host and tests.
    const std::vector<TTLspTBXButton *> &Buttons() const { return FBtnDrives; }
    const std::vector<TTLDriveGauge *> &Gauges() const { return FGauges; }
    const std::vector<TTLspTBXLabel *> &Labels() const { return FLabels; }
    // Number of times the buttons were built.
    int32_t BuildCount() const { return FBuildCount; }
    // Size queries handed to workers and not yet answered.
    int32_t PendingSizeQueries() const { return int32_t(FPendingSizes.size()); }

    QString TitleMappedLabel, TitleVirtLabel, TitleFTPLabel, TitleUserLabel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PopulateButtons(const QList<TMountEntry> &volumes);
    TTLspTBXButton *CreateButton(const TBtnProperties &props);
    void CreateTitleLabel(const QString &aTitle, const char *objectName);
    void AddVolumeButton(const TMountEntry &volume, const TShellFolderPtr &computer,
                         const QHash<QString, QString> &labels);
    void AddPlaceButton(PItemIDList pidl, const QString &key);
    QString GenerateHint(const TBtnProperties &props) const;
    void ApplySize(TTLspTBXButton *button, bool ok, const TVolumeSpace &space);
    void QuerySizeOffThread(const QString &mountPoint);
    void SizeArrived(const QString &mountPoint, bool ok, const TVolumeSpace &space);
    TTLDriveGauge *GaugeOf(const TTLspTBXButton *button) const;
    void OnShellCtxtMenuReturned(int32_t lastResult);
    bool HasNetworkPlace() const;
    void DisposeContent(QWidget *content);

    QFrame *PnlPgScrl = nullptr;
    QScrollArea *PgScrller = nullptr;
    QWidget *FContent = nullptr;
    QVBoxLayout *FContentLayout = nullptr;
    QButtonGroup *FGroup = nullptr;
    TTLLanguageController *DKLC = nullptr;

    QString FVolumeSignature; // the volume list at the last build
    bool FBuilt = false;
    QString FFTPString; // FTPList's text at the last build
    int32_t FButtonHeight = 0;
    int32_t FLabelHeight = 0;
    int32_t FFillerHeight = 0;
    int32_t FButtonTagUnderCtxtMenu = -1;
    std::vector<TTLspTBXButton *> FBtnDrives;
    std::vector<TTLDriveGauge *> FGauges; // parallel to the volume buttons
    std::vector<TTLspTBXLabel *> FLabels;
    int32_t FLastDropEffect = -1;
    PCItemIDList FLastPIDLDropEffect = nullptr; // not owned
    uint32_t FLastDropKeyState = 0;
    std::unique_ptr<TDropComboTarget> FDragData;

    TMountInfoReader FMountInfoReader;
    std::shared_ptr<const TDriveSizeReader> FSizeReader;
    QString FDiskLabelFolder = QStringLiteral("/dev/disk/by-label");
    QSet<QString> FPendingSizes;
    std::shared_ptr<int> FAlive; // answers of workers reach the bar only while it lives
    int32_t FHandlerDepth = 0;   // inside a button's own event: its row is deleted later
    int32_t FBuildCount = 0;
};
