/*
 * Runs the hash tool's window: a settings page collects paths and algorithms, and a results page
 * shows the values as they come in. ComputeHashes lists the folders, makes an entry for each file
 * in HashList and starts a worker, whose calls come back in the user-interface thread and fill the
 * entries through the model. HashList is the shared state: the model takes its rows from it, the
 * sort reorders it and the exports read it. A new start and the way back to the settings both go
 * through Clear, which moves the entries of a worker still running to FRetired, so that they live
 * until it has ended.
 */
#include "hashtool/frmHashes.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/libFileFolderFcts.h"
#include "hashtool/HashExport.h"
#include "hashtool/HashListFile.h"
#include "hashtool/HashThread.h"
#include "hashtool/HashToolKey.h"
#include "hashtool/frmVTKey.h"
#include "imaging/clsTLImageList.h"
#include "platform/core/TLSysError.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLAppTitle.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

using namespace TrovelanderSetting;

namespace {

const QString kSection = QStringLiteral("HashTool");

// The order in which the section is read and written.
constexpr THashAlgo kIniOrder[] = {haRipeMD320, haRipeMD256, haRipeMD160, haRipeMD128,  haPanama,    haMD5,
                                   haMD4,       haMD2,       haHaval256,  haHaval192,   haHaval160,  haHaval128,
                                   haHaval224,  haCRC32,     haCRC16,     haWhirlpool1, haWhirlpool, haTiger,
                                   haSquare,    haSnefru256, haSnefru128, haSHA512,     haSHA384,    haSHA256,
                                   haSHA3_512,  haSHA3_384,  haSHA3_256,  haSHA1,       haSapphire};
// Stops the build when kHashAlgoCount grows and the list does not, since an algorithm without a
// place here would be neither loaded nor saved.
static_assert(std::size(kIniOrder) == kHashAlgoCount);

// The algorithm boxes by family: the family title and its boxes' captions.
struct TFamily
{
    const char *Title;
    std::vector<std::pair<THashAlgo, const char *>> Boxes;
};
// Between them the two tables must give every algorithm of kIniOrder a box: LoadFromIni and
// SaveToIni use chkAlgo for each one without testing for null.
const TFamily kLeftFamilies[] = {
    {"CRC", {{haCRC16, "16"}, {haCRC32, "32"}}},
    {"Haval",
     {{haHaval128, "128"}, {haHaval160, "160"}, {haHaval192, "192"}, {haHaval224, "224"}, {haHaval256, "256"}}},
    {"MD", {{haMD2, "2 - 128"}, {haMD4, "4 - 128"}, {haMD5, "5 - 128"}}},
    {"Panama", {{haPanama, "256"}}},
    {"Ripe MD", {{haRipeMD128, "128"}, {haRipeMD160, "160"}, {haRipeMD256, "256"}, {haRipeMD320, "320"}}},
    {"Sapphire", {{haSapphire, "128"}}},
};
const TFamily kRightFamilies[] = {
    {"SHA-1", {{haSHA1, "160"}}},
    {"SHA-2", {{haSHA256, "256"}, {haSHA384, "384"}, {haSHA512, "512"}}},
    {"SHA-3", {{haSHA3_256, "256"}, {haSHA3_384, "384"}, {haSHA3_512, "512"}}},
    {"Snefru", {{haSnefru128, "128"}, {haSnefru256, "256"}}},
    {"Square", {{haSquare, "Square"}}},
    {"Tiger", {{haTiger, "128"}}},
    {"Whirlpool", {{haWhirlpool, "512"}, {haWhirlpool1, " 1 - 512"}}},
};

// A trailing delimiter is cut first, so "/data/music/" gives "music". The root has no last part
// and gives an empty name.
QString NameOf(const QString &path)
{
    if (path == QLatin1String("/"))
        return {};
    return ExtractFileName(ExcludeTrailingPathDelimiter(path));
}

// The result has no slash at its end: "/data/a.txt" gives "/data". In "/a.txt" the only slash is
// at 0, where left(0) would be empty, so "/" is returned instead; a bare "a.txt" has no folder and
// gives an empty string.
QString FolderOf(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    const QString p = ExcludeTrailingPathDelimiter(path);
    const qsizetype slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

// Paints the progress of the file being hashed in its path cell.
class TProgressDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The model answers this role for a single cell, the path of the file at work, and with
        // nothing elsewhere, so all other cells get the normal painting.
        const QVariant progress = index.data(THashResultsModel::ProgressRole);
        if (!progress.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(1, 1, -1, -1);
        bar.minimum = 0;
        bar.maximum = 100;
        // The worker's percentage starts at -1, which lies below the bar's range.
        bar.progress = std::max(0, progress.toInt());
        bar.textVisible = true;
        bar.text = QString::number(bar.progress) + u'%';
        bar.state = option.state | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &bar, painter);
    }
};

// Entries compared for the results sort.
int CompareNodes(const THashInput *a, const THashInput *b, int column)
{
    // The result is negative, zero or positive, as with QString::compare. The folder is consulted
    // only between equal names, so two files called "a.txt" stand in the order of their folders.
    if (column == 0) {
        const int c = QString::compare(NameOf(a->FileToHash), NameOf(b->FileToHash), Qt::CaseSensitive);
        if (c != 0)
            return c;
        return QString::localeAwareCompare(FolderOf(a->FileToHash), FolderOf(b->FileToHash));
    }
    if (column == 1) {
        const int c = QString::compare(FolderOf(a->FileToHash), FolderOf(b->FileToHash), Qt::CaseSensitive);
        return c != 0 ? c : QString::compare(NameOf(a->FileToHash), NameOf(b->FileToHash), Qt::CaseSensitive);
    }
    if (column == 2) // the look-up column shows nothing yet: by name
        return CompareNodes(a, b, 0);
    // A file without values sorts before those with values.
    const int k = column - 3;
    // Name, path and look-up take columns 0 to 2, so column 5 compares Hashes.at(2). An entry can
    // have fewer values than there are columns, as an unread file has none; the size is therefore
    // tested before at().
    const bool hasA = k < a->Hashes.size();
    const bool hasB = k < b->Hashes.size();
    // false minus true is -1, which puts the entry without a value first. Two entries without one
    // give 0 and count as equal, which keeps the order consistent for std::sort.
    if (!hasA || !hasB)
        return int(hasA) - int(hasB);
    return QString::compare(a->Hashes.at(k).HashValue, b->Hashes.at(k).HashValue, Qt::CaseSensitive);
}

} // namespace

// The index found is written back through iconIndex, so the system list is asked once for each
// path. A negative answer is stored as 0, as it would otherwise be looked up again at every paint.
// Pixmaps are cached by index, so paths with the same icon share one.
QPixmap HashItemIcon(const QString &path, int32_t &iconIndex, QHash<int, QPixmap> &cache)
{
    // Looked up when the row is first shown, not for every file of a long list.
    if (iconIndex < 0)
        iconIndex = std::max(0, TLImageListSysSmall().GetSystemIconIndex(path));
    auto it = cache.find(iconIndex);
    if (it == cache.end())
        it = cache.insert(iconIndex, QPixmap::fromImage(TLImageListSysSmall().Image(iconIndex)));
    return *it;
}

// ---------------------------------------------------------------------------
// Results model

THashResultsModel::THashResultsModel(TformHashes *window) : QAbstractItemModel(window), FWindow(window) {}

// The internal id tells the two levels apart: a file row carries 0, a result row carries its
// file's row plus one, so the results of file row 4 have id 5. No pointer is kept, but the ids
// depend on the row numbers, so a change of order needs a model reset.
QModelIndex THashResultsModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= columnCount())
        return {};
    if (!parent.isValid())
        return row < FWindow->HashList.size() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || row >= rowCount(parent))
        return {};
    return createIndex(row, column, quintptr(parent.row() + 1));
}

QModelIndex THashResultsModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // Takes the one off again: id 5 leads to file row 4. The parent is always given in column 0,
    // the one under which rowCount reports children.
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int THashResultsModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FWindow->HashList.size());
    // Result rows have no children, which ends the tree at two levels, and the results hang on
    // column 0 alone, as Qt's views expect of a tree model.
    if (parent.internalId() != 0 || parent.column() != 0 || parent.row() >= FWindow->HashList.size())
        return 0;
    return int(FWindow->HashList.at(parent.row())->Hashes.size());
}

int THashResultsModel::columnCount(const QModelIndex &) const
{
    // The three fixed columns are counted even when the look-up is hidden: two chosen algorithms
    // make 5 columns. Result rows get the same count, though data() fills just their first two.
    return 3 + int(AlgorithmColumns.size());
}

QVariant THashResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // A result row borrows the file columns: the algorithm's name stands under Name and its value
    // under Path. Other columns and other roles stay empty.
    if (index.internalId() != 0) {
        const int parentRow = int(index.internalId() - 1);
        if (parentRow >= FWindow->HashList.size())
            return {};
        const THashInput *entry = FWindow->HashList.at(parentRow);
        if (index.row() >= entry->Hashes.size() || role != Qt::DisplayRole)
            return {};
        const THashResult &r = entry->Hashes.at(index.row());
        if (index.column() == 0)
            return r.HashName;
        if (index.column() == 1)
            return r.HashValue;
        return {};
    }
    // value() gives a null pointer for a row outside the list, where at() would not be allowed.
    // The entry is not const because HashItemIcon keeps the icon index in it.
    THashInput *entry = FWindow->HashList.value(index.row());
    if (!entry)
        return {};
    if (role == Qt::DecorationRole) {
        if (index.column() == 0)
            return HashItemIcon(entry->FileToHash, entry->IconIndex, FIcons);
        // The state picture once the look-up has answered, and only for a
        // file that was asked (an unreadable one has no state).
        if (index.column() == 2 && FWindow->bVirusTotalFetched && !entry->VTColText.isEmpty() &&
            entry->VTColIcon >= 0 && entry->VTColIcon < FWindow->VTImages.size())
            return FWindow->VTImages.at(entry->VTColIcon);
        return {};
    }
    if (role == ProgressRole) {
        // 100 means that no bar is wanted: it is the worker's last report for a file and also the
        // resting state that ComputeHashes, OnHashThreadTerminate and Clear set.
        if (index.column() == 1 && index.row() == ProgressRow && ProgressPercent != 100)
            return ProgressPercent;
        return {};
    }
    if (role == Qt::ToolTipRole)
        return entry->ErrorMsg.isEmpty() ? QVariant() : QVariant(entry->ErrorMsg);
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case 0:
        return NameOf(entry->FileToHash);
    case 1:
        // A file that could not be read says why where its values would stand.
        return FolderOf(entry->FileToHash);
    case 2:
        return entry->VTColText;
    default: {
        // Column 4 shows Hashes.at(1). An unread file has no values, so its error takes the first
        // algorithm column and the others stay empty; a file not yet hashed has neither and shows
        // nothing at all.
        const int k = index.column() - 3;
        if (k < entry->Hashes.size())
            return entry->Hashes.at(k).HashValue;
        if (k == 0 && !entry->ErrorMsg.isEmpty())
            return entry->ErrorMsg;
        return QString();
    }
    }
}

QVariant THashResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        return QStringLiteral("Name");
    case 1:
        return QStringLiteral("Path");
    case 2:
        return QStringLiteral("VirusTotal");
    default:
        return AlgorithmColumns.value(section - 3);
    }
}

// A row outside the list is ignored, so the progress call may pass the -1 that ProgressRow holds
// before the first report.
void THashResultsModel::RowChanged(int row)
{
    if (row >= 0 && row < FWindow->HashList.size())
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Adds the values as new child rows: three algorithms insert rows 0 to 2 below the file. The rows
// are inserted and not replaced, so the entry must have no values yet, which holds because the
// worker delivers each file once.
void THashResultsModel::SetResults(int row, const THashResultArray &results)
{
    THashInput *entry = FWindow->HashList.value(row);
    if (!entry)
        return;
    const int n = int(results.size());
    // An empty result would make the last row -1, which is no valid range to insert, so neither
    // half of the pair is called then.
    if (n > 0)
        beginInsertRows(index(row, 0), 0, n - 1);
    // The entry has to change between the begin and end calls, because rowCount reads its size and
    // must agree with what the views are told at each moment.
    entry->Hashes = results;
    if (n > 0)
        endInsertRows();
    RowChanged(row);
}

// ---------------------------------------------------------------------------
// The chooser

TfrmPopupChooseHash::TfrmPopupChooseHash(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPopupChooseHash"));
    auto *layout = new QVBoxLayout(this);
    auto *caption = new QLabel(QStringLiteral("Select the algorithms to save"), this);
    layout->addWidget(caption);
    chklbHashesToSave = new QListWidget(this);
    chklbHashesToSave->setObjectName(QStringLiteral("chklbHashesToSave"));
    // The captions run downwards and wrap into a further column when the height is used up.
    chklbHashesToSave->setViewMode(QListView::IconMode);
    chklbHashesToSave->setFlow(QListView::TopToBottom);
    chklbHashesToSave->setWrapping(true);
    chklbHashesToSave->setResizeMode(QListView::Adjust);
    chklbHashesToSave->setMinimumSize(360, 200);
    layout->addWidget(chklbHashesToSave);
    btnConfirmSaveToFiles = new QPushButton(QStringLiteral("Save to files"), this);
    btnConfirmSaveToFiles->setObjectName(QStringLiteral("btnConfirmSaveToFiles"));
    btnConfirmSaveToFiles->setDefault(true);
    layout->addWidget(btnConfirmSaveToFiles);
    connect(btnConfirmSaveToFiles, &QPushButton::clicked, this, [this] { btnConfirmSaveToFilesClick(); });
}

// Gives places and not names. Fill adds the items in the order of Model->AlgorithmColumns, so
// place 2 here is the algorithm of names.at(2) in SaveChecksumFiles.
QList<int> TfrmPopupChooseHash::CheckedItems() const
{
    QList<int> out;
    for (int i = 0; i < chklbHashesToSave->count(); ++i)
        if (chklbHashesToSave->item(i)->checkState() == Qt::Checked)
            out.append(i);
    return out;
}

// Runs each time the menu opens, so earlier ticks are gone and every opening starts with nothing
// chosen.
void TfrmPopupChooseHash::Fill(const QStringList &names)
{
    chklbHashesToSave->clear();
    for (const QString &name : names) {
        auto *item = new QListWidgetItem(name, chklbHashesToSave);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Needed even for an empty box: an item without a check state shows no box to tick.
        item->setCheckState(Qt::Unchecked);
    }
}

void TfrmPopupChooseHash::btnConfirmSaveToFilesClick()
{
    // The ticks are counted at the click, so the callback runs only when something is chosen. It
    // gets no list; the save asks CheckedItems itself.
    FCheckedCount = int(CheckedItems().size());
    if (FCheckedCount > 0 && OnConfirmSelection)
        OnConfirmSelection();
    else
        MessageBox(TLText("TLErrNoItemSelected"), MB_ICONERROR);
}

// ---------------------------------------------------------------------------
// The window

TformHashes::TformHashes(const QStringList &Arguments, QWidget *parent) : QWidget(parent), FArguments(Arguments)
{
    setObjectName(QStringLiteral("formHashes"));
    setWindowTitle(QStringLiteral("Trovelander Hashes"));
    // RunHashProcess holds the window as a local object, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    if (!GUIFont.isEmpty())
        setFont(QFont(GUIFont, GUIFontSize > 0 ? GUIFontSize : 9));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    layout->addWidget(pages);
    BuildSettingsPage();
    BuildResultsPage();
    pages->setCurrentWidget(pageSettings);

    frmVirusTotalKey = new TfrmVirusTotalKey(this);
    // Both pages must stand by now, because loading ticks their boxes and can run the handler of
    // the look-up box. TakeArguments comes later still, as it fills the input list.
    LoadFromIni();
    UpdateComputeEnabled();

    // The design size, centred; no placement is kept.
    resize(922, 634);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Half the design size, 461 by 317, is taken off the centre of the free area to get the
        // top left corner.
        move(area.center() - QPoint(922 / 2, 634 / 2));
    }
    TakeArguments();
}

TformHashes::~TformHashes()
{
    // The order counts: the look-up is stopped, then every worker is waited for, and only then are
    // the entries deleted, because a worker keeps pointers to them until it ends.
    Cancel = true;
    StopVirusTotal();
    // A worker still running may be inside a call into this thread: let it
    // run out (its calls, which arrive as the hand-over queue's wake-ups, are
    // served here) before its entries go.
    QList<THashThread *> running;
    if (FHashThread)
        running.append(FHashThread);
    // Workers that Clear set aside may still be finishing a block, and their calls hold a pointer
    // to this window, so they are waited for like the current one.
    for (auto &[thread, entries] : FRetired)
        running.append(thread);
    for (THashThread *thread : running) {
        thread->Cancel = true;
        // One unlimited wait would lock both threads, the worker waiting for its call and this
        // thread for the worker. The wait therefore breaks off after 20 ms, serves the posted user
        // events and begins again.
        while (!thread->wait(QDeadlineTimer(20)))
            QCoreApplication::sendPostedEvents(nullptr, QEvent::User);
        delete thread;
    }
    // Clear moves entries out of HashList before it retires them, so no entry is in both lists and
    // none is deleted twice.
    for (auto &[thread, entries] : FRetired)
        qDeleteAll(entries);
    FRetired.clear();
    FHashThread = nullptr;
    qDeleteAll(HashList);
    HashList.clear();
}

void TformHashes::BuildSettingsPage()
{
    pageSettings = new QWidget(pages);
    pageSettings->setObjectName(QStringLiteral("pageSettings"));
    auto *layout = new QVBoxLayout(pageSettings);

    auto *inputRow = new QHBoxLayout;
    lvInput = new QTreeWidget(pageSettings);
    lvInput->setObjectName(QStringLiteral("lvInput"));
    lvInput->setColumnCount(2);
    lvInput->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Full Path")});
    lvInput->setRootIsDecorated(false);
    lvInput->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvInput->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvInput->header()->resizeSection(0, 180);
    lvInput->header()->resizeSection(1, 400);
    inputRow->addWidget(lvInput, 1);
    auto *inputButtons = new QVBoxLayout;
    btnAddFile = new QPushButton(QStringLiteral("Add files"), pageSettings);
    btnAddFile->setObjectName(QStringLiteral("btnAddFile"));
    btnAddFolder = new QPushButton(QStringLiteral("Add folder"), pageSettings);
    btnAddFolder->setObjectName(QStringLiteral("btnAddFolder"));
    btnRemoveItems = new QPushButton(QStringLiteral("Remove selected items"), pageSettings);
    btnRemoveItems->setObjectName(QStringLiteral("btnRemoveItems"));
    for (QPushButton *b : {btnAddFile, btnAddFolder, btnRemoveItems})
        inputButtons->addWidget(b);
    inputButtons->addStretch();
    inputRow->addLayout(inputButtons);
    layout->addLayout(inputRow, 1);

    chkRecursiveInFolders = new QCheckBox(QStringLiteral("Recursive (when input item is a folder)"), pageSettings);
    chkRecursiveInFolders->setObjectName(QStringLiteral("chkRecursiveInFolders"));
    layout->addWidget(chkRecursiveInFolders);

    auto *algorithms = new QGroupBox(QStringLiteral("Algorithms"), pageSettings);
    algorithms->setObjectName(QStringLiteral("gbAlgorithms"));
    auto *algoLayout = new QVBoxLayout(algorithms);
    algoLayout->addWidget(new QLabel(QStringLiteral("Select the algorithms to compute"), algorithms));
    auto *columns = new QHBoxLayout;
    // Makes one grid for a table, with a row for each family: the title in column 0 and the boxes
    // from column 1 on. The parameter is auto because arrays of 6 and of 7 families are different
    // types.
    const auto addColumn = [&](const auto &families) {
        auto *grid = new QGridLayout;
        int row = 0;
        for (const TFamily &family : families) {
            auto *title = new QLabel(QString::fromLatin1(family.Title), algorithms);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            grid->addWidget(title, row, 0);
            int col = 1;
            for (const auto &[algo, caption] : family.Boxes) {
                auto *box = new QCheckBox(QString::fromLatin1(caption), algorithms);
                // The catalogue is indexed by the algorithm. Its Key names the box here and the
                // box's value in the ini section, so changing a Key would lose the saved tick.
                box->setObjectName(QStringLiteral("chk") + QLatin1String(HashCatalogue()[algo].Key));
                box->setToolTip(HashResultName(algo));
                // A build without the algorithm's class offers no box for it.
                box->setVisible(HashAlgoAvailable(algo));
                // Hidden boxes are stored as well, so that loading and saving can go through the
                // whole of kIniOrder. ComputeHashes leaves out what the build does not have.
                chkAlgo[algo] = box;
                grid->addWidget(box, row, col++);
            }
            ++row;
        }
        // The longest family has five boxes, in columns 1 to 5. Column 6 is thus always empty and
        // takes the spare width, which keeps the boxes close to their titles.
        grid->setColumnStretch(6, 1);
        columns->addLayout(grid);
    };
    addColumn(kLeftFamilies);
    addColumn(kRightFamilies);
    algoLayout->addLayout(columns);
    layout->addWidget(algorithms);

    chkVirusTotal = new QCheckBox(QStringLiteral("Check with VirusTotal"), pageSettings);
    chkVirusTotal->setObjectName(QStringLiteral("chkVirusTotal"));
    layout->addWidget(chkVirusTotal);

    auto *buttons = new QHBoxLayout;
    btnHelp = new QPushButton(QStringLiteral("&Help"), pageSettings);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    btnComputeHashes = new QPushButton(QStringLiteral("Compute hashes"), pageSettings);
    btnComputeHashes->setObjectName(QStringLiteral("btnComputeHashes"));
    btnComputeHashes->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Cancel"), pageSettings);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // The results page gives Escape to its own button too. The two do not collide, since a
    // shortcut on a hidden page does not fire.
    btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    buttons->addWidget(btnHelp);
    buttons->addStretch();
    buttons->addWidget(btnComputeHashes);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    pages->addWidget(pageSettings);

    connect(btnAddFile, &QPushButton::clicked, this, [this] { btnAddFileClick(); });
    connect(btnAddFolder, &QPushButton::clicked, this, [this] { btnAddFolderClick(); });
    connect(btnRemoveItems, &QPushButton::clicked, this, [this] { btnRemoveItemsClick(); });
    connect(btnComputeHashes, &QPushButton::clicked, this, [this] { btnComputeHashesClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnHelp, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    // toggled also fires when the code changes the tick, as LoadFromIni does, while clicked would
    // report the user's clicks alone.
    connect(chkVirusTotal, &QCheckBox::toggled, this, [this] { chkVirusTotalClick(); });
}

void TformHashes::BuildResultsPage()
{
    pageResults = new QWidget(pages);
    pageResults->setObjectName(QStringLiteral("pageResults"));
    auto *layout = new QVBoxLayout(pageResults);

    Model = new THashResultsModel(this);
    VTV = new QTreeView(pageResults);
    VTV->setObjectName(QStringLiteral("VTV"));
    VTV->setModel(Model);
    VTV->setToolTip(QStringLiteral("Right click on an item for the copy menu"));
    VTV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    VTV->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The view does not take ownership of a delegate, so the delegate gets the view as its parent
    // to be freed with it.
    VTV->setItemDelegateForColumn(1, new TProgressDelegate(VTV));
    // Spares the view from measuring every row of a long list. It holds only as long as all rows,
    // results included, have the same height.
    VTV->setUniformRowHeights(true);
    VTV->setContextMenuPolicy(Qt::CustomContextMenu);
    VTV->header()->setSectionsMovable(true);
    VTV->header()->setSectionsClickable(true);
    VTV->header()->setSortIndicatorShown(true);
    VTV->header()->setSortIndicator(0, Qt::AscendingOrder);
    VTV->header()->setStretchLastSection(false);
    splitResults = new QSplitter(Qt::Vertical, pageResults);
    splitResults->setObjectName(QStringLiteral("splitResults"));
    splitResults->setChildrenCollapsible(false);
    splitResults->addWidget(VTV);
    BuildVirusTotalPanes(splitResults);
    splitResults->addWidget(pnlVirusTotal);
    // When the window grows, the table takes the added height and the look-up panes keep theirs.
    splitResults->setStretchFactor(0, 1);
    splitResults->setStretchFactor(1, 0);
    // Stays hidden until ComputeHashes knows whether a look-up is wanted.
    pnlVirusTotal->setVisible(false);
    layout->addWidget(splitResults, 1);

    pnlFolderListingProgress = new QWidget(pageResults);
    pnlFolderListingProgress->setObjectName(QStringLiteral("pnlFolderListingProgress"));
    auto *listingLayout = new QHBoxLayout(pnlFolderListingProgress);
    lblFolderListing = new QLabel(pnlFolderListingProgress);
    lblFolderListing->setObjectName(QStringLiteral("lblFolderListing"));
    listingLayout->addWidget(lblFolderListing);
    pnlFolderListingProgress->setVisible(false);
    layout->addWidget(pnlFolderListingProgress);

    lblStatus = new QLabel(pageResults);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setVisible(false);
    layout->addWidget(lblStatus);

    auto *buttons = new QHBoxLayout;
    btnHelp2 = new QPushButton(QStringLiteral("&Help"), pageResults);
    btnHelp2->setObjectName(QStringLiteral("btnHelp2"));
    btnSaveFiles = new QToolButton(pageResults);
    btnSaveFiles->setObjectName(QStringLiteral("btnSaveFiles"));
    btnSaveFiles->setText(QStringLiteral("Save to files"));
    // Splits the button: its face saves with the ticks as they stand, and its arrow opens the
    // chooser.
    btnSaveFiles->setPopupMode(QToolButton::MenuButtonPopup);
    mnuSaveFiles = new QMenu(btnSaveFiles);
    frmPopupChooseHash = new TfrmPopupChooseHash(mnuSaveFiles);
    // The chooser sits in the menu as a widget, so ticking a box does not close the menu as
    // choosing a plain entry would.
    auto *chooserAction = new QWidgetAction(mnuSaveFiles);
    chooserAction->setDefaultWidget(frmPopupChooseHash);
    mnuSaveFiles->addAction(chooserAction);
    btnSaveFiles->setMenu(mnuSaveFiles);
    btnSaveCSV = new QPushButton(QStringLiteral("Save to CSV"), pageResults);
    btnSaveCSV->setObjectName(QStringLiteral("btnSaveCSV"));
    btnCancelBack = new QPushButton(QStringLiteral("&Cancel and back to settings"), pageResults);
    btnCancelBack->setObjectName(QStringLiteral("btnCancelBack"));
    btnCancelBack->setShortcut(QKeySequence(Qt::Key_Escape));
    btnVTChangeAPIKey = new QPushButton(QStringLiteral("Change VirusTotal API Key"), pageResults);
    btnVTChangeAPIKey->setObjectName(QStringLiteral("btnVTChangeAPIKey"));
    btnVTChangeAPIKey->setVisible(false);
    buttons->addWidget(btnHelp2);
    buttons->addWidget(btnVTChangeAPIKey);
    buttons->addStretch();
    buttons->addWidget(btnSaveFiles);
    buttons->addWidget(btnSaveCSV);
    buttons->addWidget(btnCancelBack);
    layout->addLayout(buttons);
    pages->addWidget(pageResults);

    popupCopyToClipboard = new QMenu(VTV);
    popupCopyToClipboard->setObjectName(QStringLiteral("popupCopyToClipboard"));
    popupCopyToClipboard->setToolTipsVisible(true);
    connect(popupCopyToClipboard, &QMenu::aboutToShow, this, [this] { popupCopyToClipboardInitPopup(); });
    // The value to copy travels in the action's tooltip, since the caption names just the
    // algorithm. popupCopyToClipboardInitPopup fills the tooltips right before the menu is shown.
    connect(popupCopyToClipboard, &QMenu::triggered, this,
            [](QAction *action) { QGuiApplication::clipboard()->setText(action->toolTip()); });
    connect(VTV, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // The menu belongs to rows, not to the empty space below them.
        if (VTV->indexAt(pos).isValid() && !popupCopyToClipboard->isEmpty())
            popupCopyToClipboard->popup(VTV->viewport()->mapToGlobal(pos));
    });
    connect(VTV->header(), &QHeaderView::sectionClicked, this, [this](int column) { VTVHeaderClick(column); });
    connect(mnuSaveFiles, &QMenu::aboutToShow, this, [this] { FormPopupMenuBeforePopup(); });
    // A click inside the embedded widget does not close the menu, so it is closed here, before the
    // save opens a dialog.
    frmPopupChooseHash->OnConfirmSelection = [this] {
        mnuSaveFiles->close();
        btnSaveFilesClick();
    };
    connect(btnSaveFiles, &QToolButton::clicked, this, [this] { btnSaveFilesClick(); });
    connect(btnSaveCSV, &QPushButton::clicked, this, [this] { btnSaveCSVClick(); });
    connect(btnCancelBack, &QPushButton::clicked, this, [this] { btnCancelBackClick(); });
    connect(btnHelp2, &QPushButton::clicked, this, [this] { btnHelpClick(); });
    connect(btnVTChangeAPIKey, &QPushButton::clicked, this, [this] { btnVTChangeAPIKeyClick(); });
    // The report follows the selection once it has settled for 200 ms.
    FVTVChangeTimer = new QTimer(this);
    FVTVChangeTimer->setSingleShot(true);
    FVTVChangeTimer->setInterval(200);
    connect(FVTVChangeTimer, &QTimer::timeout, this, [this] { FillVirusTotalReportForSelection(); });
    // The selection model exists only since setModel above, and setting another model would
    // replace it and leave this connection behind. Each change starts the running timer afresh, so
    // moving through ten rows quickly fills the report once.
    connect(VTV->selectionModel(), &QItemSelectionModel::selectionChanged, FVTVChangeTimer,
            qOverload<>(&QTimer::start));
}

// ---- Settings -----------------------------------------------------------------

void TformHashes::LoadFromIni()
{
    const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(TLIniFilePath);
    const auto readBool = [&](const char *key, bool def) {
        // Without a readable ini each setting takes the default it was asked with, so a first
        // start shows the catalogue's own choice of algorithms.
        return ini ? ini->ReadBool(kSection, QLatin1String(key), def) : def;
    };
    chkRecursiveInFolders->setChecked(readBool("RecursiveInFolders", false));
    chkVirusTotal->setChecked(readBool("VirusTotal", false));
    // The key lives in its own user-only file; one an older copy left in the
    // shared file is taken over (and removed from there at the next start).
    VTAPIKey = ReadVTAPIKey();
    // The shared file is asked only when the key's own file gave nothing, so a key standing there
    // always wins.
    if (VTAPIKey.isEmpty() && ini)
        VTAPIKey = ini->ReadString(kSection, QStringLiteral("VirusTotalAPIKey"), QString());
    for (THashAlgo algo : kIniOrder) {
        const THashCatalogueRow &row = HashCatalogue()[algo];
        // Boxes hidden for want of their algorithm are loaded too, and SaveToIni writes them back,
        // so such a setting is not dropped from the file.
        chkAlgo[algo]->setChecked(readBool(row.Key, row.Default));
    }
    // A box that is locked must carry its tick, whatever the file said.
    if (chkVirusTotal->isChecked())
        chkVirusTotalClick();
}

void TformHashes::SaveToIni()
{
    // ComputeHashes calls this before it counts the algorithms, so the ticks are kept even when
    // the start then ends for want of one.
    TLockedIniFile ini = SafeCreateIni(TLIniFilePath, 5000);
    if (!ini)
        return; // not written this time; the start goes on
    ini->WriteBool(kSection, QStringLiteral("RecursiveInFolders"), chkRecursiveInFolders->isChecked());
    ini->WriteBool(kSection, QStringLiteral("VirusTotal"), chkVirusTotal->isChecked());
    // The user's own key never stays in the shared file: it goes to its own.
    ini->DeleteKey(kSection, QStringLiteral("VirusTotalAPIKey"));
    WriteVTAPIKey(VTAPIKey);
    for (THashAlgo algo : kIniOrder)
        ini->WriteBool(kSection, QLatin1String(HashCatalogue()[algo].Key), chkAlgo[algo]->isChecked());
    try {
        ini->UpdateFile();
    } catch (const std::exception &) {
        // Settings that cannot be written are not worth stopping the work for.
    }
}

// ---- Input ----------------------------------------------------------------------

void TformHashes::AddFile(const QString &FileName)
{
    auto *item = new QTreeWidgetItem;
    // Cutting the delimiter leaves nothing of "/", so an empty rest is taken for the root and the
    // row keeps "/" as its path. An empty FileName would end up the same way, so callers pass
    // paths they have found to exist.
    const QString path = ExcludeTrailingPathDelimiter(FileName).isEmpty() ? QStringLiteral("/") : FileName;
    item->setText(0, NameOf(path));
    item->setText(1, FolderOf(path));
    // The full path is kept beside the two shown texts, so InputRowPath need not join them again.
    item->setData(0, Qt::UserRole, path);
    int32_t iconIndex = -1;
    item->setIcon(0, HashItemIcon(path, iconIndex, FInputIcons));
    // Kept sorted by name, without regard to case; the same path may stand twice.
    int at = 0;
    // Stepping past equal names puts a new item behind those already there: with a, b and B in the
    // list, another b goes to place 3. Items of one name thus keep the order in which they were
    // added.
    while (at < lvInput->topLevelItemCount() &&
           QString::compare(lvInput->topLevelItem(at)->text(0), item->text(0), Qt::CaseInsensitive) <= 0)
        ++at;
    lvInput->insertTopLevelItem(at, item);
    UpdateComputeEnabled();
}

// A folder is a single row like a file and is not opened yet. ComputeHashes tests the path again
// and lists it at the start, so files that appear in the meantime are included.
void TformHashes::AddFolder(const QString &FolderName)
{
    AddFile(FolderName);
}

// Rows count in the sorted order of the list. A row outside it gives an empty path.
QString TformHashes::InputRowPath(int row) const
{
    const QTreeWidgetItem *item = lvInput->topLevelItem(row);
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

void TformHashes::TakeArguments()
{
    // The first argument is the program and is not looked at; the second must be -TLHash in any
    // letter case, and the third is the input. With anything else the window opens with an empty
    // list.
    if (FArguments.size() < 3 || FArguments.at(1).compare(QLatin1String("-TLHash"), Qt::CaseInsensitive) != 0)
        return;
    const QString input = GetLongName(FArguments.at(2));
    // Only a list we wrote ourselves is read and removed; a user's file of a
    // similar name is an item like any other.
    if (IsOwnHashListFile(input)) {
        const QStringList lines = ReadHashListFile(input);
        // The lines are already in memory, so the list can go before the rows are added. A line
        // whose path no longer exists is passed over without a message.
        NativeDeleteFile(input);
        for (const QString &line : lines) {
            if (NativeFileExists(line))
                AddFile(line);
            else if (NativeDirectoryExists(line))
                AddFolder(line);
        }
        return;
    }
    if (NativeFileExists(input))
        AddFile(input);
    else if (NativeDirectoryExists(input))
        AddFolder(input);
}

void TformHashes::UpdateComputeEnabled()
{
    btnComputeHashes->setEnabled(lvInput->topLevelItemCount() > 0);
}

void TformHashes::btnAddFileClick()
{
    QStringList files;
    // AskOpenFiles, like the other Ask functions below, takes the place of the dialog when it is
    // set, so the window can be driven without one. Its answers pass the same test for existence
    // as the dialog's.
    if (AskOpenFiles) {
        files = AskOpenFiles();
    } else {
        QFileDialog::Options options;
        files = QFileDialog::getOpenFileNames(this, QString(), QString(), QString(), nullptr, options);
    }
    for (const QString &f : files)
        if (NativeFileExists(f))
            AddFile(f);
}

void TformHashes::btnAddFolderClick()
{
    const QString folder =
        AskFolder ? AskFolder() : QFileDialog::getExistingDirectory(this, QString(), QDir::currentPath());
    if (!folder.isEmpty() && NativeDirectoryExists(folder))
        AddFolder(folder);
}

void TformHashes::btnRemoveItemsClick()
{
    // selectedItems gives a list of its own, and a deleted item takes itself out of the tree, so
    // nothing more has to be removed.
    qDeleteAll(lvInput->selectedItems());
    UpdateComputeEnabled();
}

void TformHashes::btnHelpClick()
{
    const QUrl url(TLText("TLWebSiteDocHash"));
    if (OnOpenUrl)
        OnOpenUrl(url);
    else if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

void TformHashes::btnCancelClick()
{
    close();
}

// ---- Start ------------------------------------------------------------------------

void TformHashes::btnComputeHashesClick()
{
    if (FListing)
        return; // a start is already listing its folders
    ComputeHashes();
}

void TformHashes::ComputeHashes()
{
    // The flag still stands from an earlier cancel, and the listing loop below would end at once
    // if it were not taken back.
    Cancel = false;
    StopVirusTotal();
    bVirusTotalFetched = false;
    const bool virusTotal = chkVirusTotal->isChecked();
    // Asked before SaveToIni, which stores VTAPIKey as it stands after the question.
    if (virusTotal && VTAPIKey.isEmpty())
        btnVTChangeAPIKeyClick();
    btnVTChangeAPIKey->setVisible(virusTotal);
    SaveToIni();

    THashChoice chosen{};
    int count = 0;
    QStringList columns;
    for (const THashCatalogueRow &row : HashCatalogue()) {
        // The columns are collected in the catalogue's order, which is also the order in which the
        // worker makes its calculators. That is why column 3 + k and Hashes.at(k) belong to the
        // same algorithm; a different order here would put values under wrong titles.
        chosen[row.Algo] = chkAlgo[row.Algo]->isChecked() && HashAlgoAvailable(row.Algo);
        if (chosen[row.Algo]) {
            ++count;
            columns.append(HashResultName(row.Algo));
        }
    }
    if (count == 0) {
        MessageBox(TLText("TLHashErrNoAlgo"), MB_ICONERROR);
        return;
    }

    // The previous worker has ended (or is running out a cancel, and goes
    // with its entries once it has); the results start empty.
    if (FHashThread && FHashThread->isFinished()) {
        // After a normal end OnHashThreadTerminate leaves the worker in FHashThread, so it is
        // freed at the next start. One that still runs is not touched here but retired by Clear.
        delete FHashThread;
        FHashThread = nullptr;
    }
    Clear();
    // From here until OnHashThreadTerminate sets it again, clicks on the header do not sort.
    FWorkEnded = false;
    FFirstRowReported = false;
    // A different choice of algorithms changes the number of columns, so the view has to forget
    // the old layout; the new titles are set while it does not read.
    Model->BeginReset();
    Model->AlgorithmColumns = columns;
    Model->ProgressRow = -1;
    Model->ProgressPercent = 100;
    Model->EndReset();
    iVTNbrSubmission = iVTNbrReported = iVTNbrPositive = iVTNbrScans = iVTNbrOfUnk = 0;
    // The look-up column is hidden and not removed, so the algorithms begin at column 3 in either
    // case.
    VTV->setColumnHidden(2, !virusTotal);
    pnlVirusTotal->setVisible(virusTotal);
    ClearVirusTotalReportPanes();
    // Comes after the reset, when columnCount already includes the new algorithms. The look-up
    // column gets 100 and the others 200.
    for (int c = 0; c < Model->columnCount(); ++c)
        VTV->header()->resizeSection(c, c == 2 ? 100 : 200);
    SortedColumn = 0;
    SortDescending = false;
    VTV->header()->setSortIndicator(0, Qt::AscendingOrder);
    lblStatus->setVisible(false);
    // Shown before the folders are listed, because the listing reports its progress on this page.
    pages->setCurrentWidget(pageResults);

    QStringList files;
    // While this is set, closeEvent puts a close off and btnComputeHashesClick refuses a second
    // start. Both can arrive during the loop, since the progress report lets events run.
    FListing = true;
    FLastTickProgress.invalidate();
    for (int row = 0; row < lvInput->topLevelItemCount() && !Cancel; ++row) {
        const QString path = InputRowPath(row);
        if (NativeFileExists(path)) {
            files.append(path);
        } else if (NativeDirectoryExists(path)) {
            QStringList listed;
            // What was listed so far is dropped with the local lists, so a cancelled listing leads
            // to no work on a part of the files.
            if (!ListFolderInto(path, listed) || Cancel)
                break;
            files += listed;
        } else {
            // A path that has gone since it was added is reported and passed over; the rows after
            // it are still taken.
            MessageBox(TLFillPercentS(TLText("TLErrIgnoreUnreadFile"), {path}), MB_ICONWARNING);
        }
    }
    FListing = false;
    pnlFolderListingProgress->setVisible(false);
    if (FCloseWhenListed) {
        // FListing is already false here. Were it still set, closeEvent would put this close off
        // as well.
        FCloseWhenListed = false;
        close();
        return;
    }
    if (Cancel)
        return; // the worker is not started

    // The worker has no parent, since the window must choose the moment of its deletion: in
    // ReleaseThread, at the next start or in the destructor.
    auto *thread = new THashThread;
    thread->Chosen = chosen;
    thread->NbrOfHashes = count;
    thread->Files = files;
    // All rows appear at once, before the first file is read, so the worker's calls fill rows that
    // exist and never add a file.
    Model->BeginReset();
    for (const QString &f : files) {
        auto *entry = new THashInput;
        entry->FileToHash = f;
        HashList.append(entry);
    }
    Model->EndReset();
    // The worker gets a list of its own that points to the same entries. Clear can therefore empty
    // the window's list without changing the worker's indexes, but must keep the entries alive.
    thread->HashList = HashList;
    thread->UiTarget = this;
    thread->OnFileDone = [this](THashThread *t, int32_t index, const THashResultArray &results, const QString &error,
                                bool ok) {
        if (t != FHashThread)
            return; // a worker running out a cancel
        // index counts in the worker's list, so the entry is taken from there and its row looked
        // up in the window's. An entry that is no longer shown, or a null one, gives -1 and is
        // dropped.
        THashInput *entry = t->HashList.value(index);
        const int row = int(HashList.indexOf(entry));
        if (row < 0)
            return;
        if (!ok) {
            entry->ErrorMsg = error;
            Model->RowChanged(row);
            return;
        }
        Model->SetResults(row, results);
        // Reported at most once for each start, and only for a file with values; files that fail
        // before it do not count.
        if (!FFirstRowReported) {
            FFirstRowReported = true;
            if (OnFirstResultRow)
                OnFirstResultRow();
        }
    };
    thread->OnProgressDone = [this](THashThread *t) {
        if (t != FHashThread)
            return;
        // The index of the file serves as its row, because both lists have the same order as long
        // as sorting is refused. The old row is redrawn with the new one, so the bar leaves the
        // file just finished.
        const int row = t->CurrentItemIdx;
        const int old = Model->ProgressRow;
        Model->ProgressRow = row;
        Model->ProgressPercent = t->CurrentItemPercentDone;
        Model->RowChanged(old);
        Model->RowChanged(row);
    };
    // The signal is emitted in the worker's thread; with the window as receiver, Qt queues the
    // call into the window's thread. By the time it runs, Clear may have put the worker aside,
    // hence the comparison.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (thread == FHashThread)
            OnHashThreadTerminate();
    });
    // The calls above accept no worker but the one standing here; without this line each result
    // would pass for one of a cancelled run.
    FHashThread = thread;
    thread->start();
}

bool TformHashes::ListFolderInto(const QString &folder, QStringList &files)
{
    const auto progress = [this](const QString &current, int, int, bool &abort) {
        ListContentProgress(current, abort);
    };
    files = chkRecursiveInFolders->isChecked()
                ? ListFolderContentRecursively(folder, QStringLiteral("*.*"), false, true, ShowHiddenSystem, progress)
                : ListFolderContent(folder, QStringLiteral("*.*"), false, true, true, ShowHiddenSystem, progress);
    // After a cancel the list may hold just a part of the folder, so the caller is told not to use
    // it.
    return !Cancel;
}

void TformHashes::ListContentProgress(const QString &CurrentFolder, bool &Abort)
{
    // Answered ahead of the time check, so a cancel ends the listing at its next call even when
    // nothing is due to be shown.
    Abort = Cancel;
    // The first call of a start shows at once, later ones at most every 300 ms.
    if (FLastTickProgress.isValid() && FLastTickProgress.elapsed() < 300)
        return;
    FLastTickProgress.start();
    pnlFolderListingProgress->setVisible(true);
    lblFolderListing->setText(TLText("TLListFindWait") + u'\n' + CurrentFolder);
    // Keeps the window alive during long listings; the start itself cannot
    // be re-entered and a close waits until the listing has returned.
    QCoreApplication::processEvents();
    // The events just served may have been a click on the cancel button or a close, so the flag is
    // read a second time.
    Abort = Cancel;
}

void TformHashes::OnHashThreadTerminate()
{
    FWorkEnded = true;
    if (Cancel) {
        // Reached after a close, for example, which cancels the worker without calling Clear. The
        // deletion is left to the event loop, so that the worker is not freed while its own signal
        // is being handled.
        THashThread *thread = FHashThread;
        FHashThread = nullptr;
        QMetaObject::invokeMethod(
            this, [this, thread] { ReleaseThread(thread); }, Qt::QueuedConnection);
        return;
    }
    Model->ProgressRow = -1;
    Model->ProgressPercent = 100;
    // Waits for the end of the work because the captions come from the first entry that has
    // values, and early on there may be none.
    PrefillPopupMenuClipboard();
    UpdateStatusLine();
    ClearVirusTotalReportPanes();
    VTV->viewport()->update();
    // The look-up begins when the last file is through, not file by file.
    if (chkVirusTotal->isChecked())
        StartVirusTotalLookup();
}

void TformHashes::ReleaseThread(THashThread *thread)
{
    if (!thread)
        return;
    if (thread->isFinished()) {
        // A worker retired by Clear takes its entries with it. One that is not found here has none
        // set aside: its entries are still in HashList, or Clear has already deleted them.
        for (qsizetype i = 0; i < FRetired.size(); ++i)
            if (FRetired[i].first == thread) {
                qDeleteAll(FRetired[i].second);
                FRetired.removeAt(i);
                break;
            }
        delete thread;
        return;
    }
    // Still running out a cancel: released once it has ended.
    thread->Cancel = true;
    // The signal leads back into this method, which then finds the worker finished and frees it.
    // Being queued, the call runs in the event loop and not inside the worker's signal.
    connect(
        thread, &QThread::finished, this, [this, thread] { ReleaseThread(thread); }, Qt::QueuedConnection);
}

void TformHashes::UpdateStatusLine()
{
    // An error text is the mark of a file that could not be read. Files a cancel left unread have
    // none and are not counted.
    int failed = 0;
    for (const THashInput *e : HashList)
        if (!e->ErrorMsg.isEmpty())
            ++failed;
    lblStatus->setText(TLFillPercentS(TLText("TLHashFilesNotRead"), {QString::number(failed)}));
    lblStatus->setVisible(failed > 0);
}

void TformHashes::ShowSettingsPage()
{
    pages->setCurrentWidget(pageSettings);
}

void TformHashes::btnCancelBackClick()
{
    // Two flags are needed, as this one ends a listing and the worker's own ends the reading.
    // During a listing the new worker does not exist yet, so the first alone stops the start.
    Cancel = true;
    if (FHashThread)
        FHashThread->Cancel = true;
    ShowSettingsPage();
    Clear();
}

void TformHashes::Clear()
{
    // No answer may reach the entries about to go.
    StopVirusTotal();
    // The reset spans the whole exchange, so no view asks for a row while the entries change
    // hands.
    Model->BeginReset();
    QList<THashInput *> entries;
    // HashList is empty for the model from here on, while the old entries stay within reach until
    // it is settled who frees them.
    entries.swap(HashList);
    if (FHashThread && !FHashThread->isFinished()) {
        // The worker may still be finishing a file of these entries: they go with it.
        FHashThread->Cancel = true;
        // Must come before ReleaseThread: should the worker end in between, that method looks here
        // for the entries to delete.
        FRetired.append({FHashThread, entries});
        THashThread *thread = FHashThread;
        // With this empty, calls the worker has already sent no longer match and change no row.
        FHashThread = nullptr;
        ReleaseThread(thread);
    } else {
        // A finished worker may still hold pointers to these entries but makes no more use of
        // them.
        qDeleteAll(entries);
    }
    Model->ProgressRow = -1;
    Model->ProgressPercent = 100;
    Model->EndReset();
    popupCopyToClipboard->clear();
    lblStatus->setVisible(false);
}

void TformHashes::closeEvent(QCloseEvent *event)
{
    // Stops what is under way without waiting for it; the waiting is left to the destructor.
    Cancel = true;
    StopVirusTotal();
    if (FHashThread)
        FHashThread->Cancel = true;
    if (FListing) {
        // The listing is on the stack below us: close once it has returned.
        FCloseWhenListed = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

// ---- Results --------------------------------------------------------------------------

QList<THashInput *> TformHashes::GetVTVLevel1SortedSelection() const
{
    QList<int> rows;
    for (const QModelIndex &index : VTV->selectionModel()->selectedRows()) {
        // A selected result row stands for its file, and a file counts once: row 2 selected
        // together with two of its results gives just row 2.
        const int row = index.parent().isValid() ? index.parent().row() : index.row();
        if (!rows.contains(row))
            rows.append(row);
    }
    // selectedRows promises no order, so the rows are sorted to give the entries as they stand on
    // the screen.
    std::sort(rows.begin(), rows.end());
    QList<THashInput *> out;
    for (int row : rows)
        if (THashInput *e = HashList.value(row))
            out.append(e);
    return out;
}

void TformHashes::PrefillPopupMenuClipboard()
{
    popupCopyToClipboard->clear();
    if (HashList.isEmpty())
        return;
    // The captions follow the first entry's results; one that could not be
    // read has none, so the first with values speaks for all.
    const THashInput *first = HashList.first();
    for (const THashInput *e : std::as_const(HashList))
        if (!e->Hashes.isEmpty()) {
            first = e;
            break;
        }
    // The actions are added in the order of the values, which lets popupCopyToClipboardInitPopup
    // match the two by place.
    for (const THashResult &r : first->Hashes)
        popupCopyToClipboard->addAction(TLFillPercentS(TLText("TLHashCopyValueToClipboard"), {r.HashName}));
}

void TformHashes::popupCopyToClipboardInitPopup()
{
    const QList<THashInput *> selected = GetVTVLevel1SortedSelection();
    if (selected.size() != 1 || selected.first()->Hashes.isEmpty())
        return;
    const QList<QAction *> actions = popupCopyToClipboard->actions();
    // Action k was made for value k, and the loop ends with the shorter of the two lists, so no
    // place outside either is read.
    for (qsizetype k = 0; k < actions.size() && k < selected.first()->Hashes.size(); ++k)
        actions[k]->setToolTip(selected.first()->Hashes.at(k).HashValue);
}

void TformHashes::VTVHeaderClick(int column)
{
    // The header has already moved its arrow when this runs, so a refused click has to put the
    // arrow back on the column in force.
    if (!FWorkEnded) {
        // The rows must keep their places while the worker fills them.
        VTV->header()->setSortIndicator(SortedColumn, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
        if (OnBeep)
            OnBeep();
        else
            QApplication::beep();
        return;
    }
    // A second click on the same column turns the order round; another column always starts
    // ascending.
    if (column == SortedColumn) {
        SortDescending = !SortDescending;
    } else {
        SortedColumn = column;
        SortDescending = false;
    }
    VTV->header()->setSortIndicator(SortedColumn, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    SortHashList();
}

void TformHashes::SortHashList()
{
    // Sorting gives the entries new row numbers, and the ids of the result rows are built from
    // those, so the view must drop the indexes it holds.
    Model->BeginReset();
    const int column = SortedColumn;
    const bool descending = SortDescending;
    // Both directions compare strictly: for equal entries c is 0 and the answer is false either
    // way, as std::sort demands. Turning the ascending answer round with a plain "not" would break
    // that. Equal rows may change places, as std::sort is not stable.
    std::sort(HashList.begin(), HashList.end(), [column, descending](const THashInput *a, const THashInput *b) {
        const int c = CompareNodes(a, b, column);
        return descending ? c > 0 : c < 0;
    });
    Model->EndReset();
}

void TformHashes::FormPopupMenuBeforePopup()
{
    // One item per algorithm of the results (the first file may be one that
    // could not be read and have none); nothing without results.
    frmPopupChooseHash->Fill(HashList.isEmpty() ? QStringList() : Model->AlgorithmColumns);
}

// ---- Writers ------------------------------------------------------------------------------

void TformHashes::btnSaveFilesClick()
{
    SaveChecksumFiles(frmPopupChooseHash->CheckedItems());
}

void TformHashes::SaveChecksumFiles(const QList<int> &items)
{
    if (HashList.isEmpty())
        return;
    // Only the last extension is cut: "song.tar.gz" proposes "song.tar". Several files have no
    // common name, so nothing is proposed for them.
    const QString proposed =
        HashList.size() == 1 ? QFileInfo(HashList.first()->FileToHash).completeBaseName() : QString();
    QString base;
    if (AskChecksumBase) {
        base = AskChecksumBase(proposed);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The name picked here is a base and not yet a file. The extension is added for each
        // algorithm in the loop below, and that is where an existing file is asked about.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (ShowHiddenSystem)
            dialog.setFilter(dialog.filter() | QDir::Hidden | QDir::System);
        if (HashList.size() == 1)
            dialog.setDirectory(FolderOf(HashList.first()->FileToHash));
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            base = dialog.selectedFiles().first();
    }
    if (base.isEmpty())
        return;
    // The chooser was filled from these same columns, so its place k is names.at(k).
    const QStringList names = Model->AlgorithmColumns;
    bool aborted = false;
    int skipped = 0;
    QStringList lineBreakNames, commentNames;
    for (int k : items) {
        if (k < 0 || k >= names.size())
            continue;
        const QString name = names.at(k);
        const TChecksumFile file = BuildChecksumFile(HashList, name);
        // Each checksum file is built from the same entries, so the counts are not added up: two
        // algorithms that both skip 3 entries report 3, not 6.
        skipped = std::max(skipped, file.Skipped);
        lineBreakNames << file.LineBreakNames;
        commentNames << file.CommentNames;
        QString path = base + u'.' + ChecksumExtension(name);
        if (NativeFileExists(path)) {
            // Yes goes on with the same path and replaces the file, No keeps it and writes under a
            // unique name, and Cancel ends the whole save. Files written for earlier algorithms
            // stay in every case.
            const int answer = MessageBox(TLFillPercentS(TLText("TLHashSaveCollision"), {ExtractFileName(path)}),
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == mrCancel) {
                aborted = true;
                break;
            }
            if (answer == mrNo)
                path = MakeUniqueFileName(ExtractFilePath(path), ExtractFileName(path));
        }
        // What was written stays; the rest is not tried.
        if (!WriteExport(path, file.Bytes))
            return;
    }
    if (aborted) {
        MessageBox(TLText("TLArcErrEAborted"), MB_ICONERROR);
        return;
    }
    // Each reason a file was left out is counted apart, and the names a
    // checksum file could not hold are named.
    QString done = TLText("TLOpsEndSuccess");
    if (skipped > 0)
        done += QStringLiteral("\r\n") + TLFillPercentS(TLText("TLHashSkippedEntries"), {QString::number(skipped)});
    // Adds one block to the message for a reason: the count, then each name on a line of its own;
    // an empty list adds nothing. The loop takes the names by value because replace() changes them
    // in place.
    const auto leftOut = [&done](const char *textName, const QStringList &fileNames) {
        if (fileNames.isEmpty())
            return;
        done += QStringLiteral("\r\n") + TLFillPercentS(TLText(textName), {QString::number(fileNames.size())});
        // A line break in a name would break the list: it shows as its symbol.
        for (QString fileName : fileNames)
            done += QStringLiteral("\r\n") + fileName.replace(u'\r', QChar(0x240D)).replace(u'\n', QChar(0x240A));
    };
    leftOut("TLHashSfvLeftOutLineBreak", lineBreakNames);
    leftOut("TLHashSfvLeftOutComment", commentNames);
    MessageBox(done, MB_ICONINFORMATION);
}

void TformHashes::btnSaveCSVClick()
{
    if (HashList.isEmpty())
        return;
    // The place in the filter list below: 0 for commas, 1 for tabs.
    int type = 0;
    QString path;
    if (AskTablePath) {
        path = AskTablePath(type);
    } else {
        const QStringList filters{QStringLiteral("Comma Separated (*.csv)"), QStringLiteral("TAB separated (*.tsv)")};
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(filters);
        if (ShowHiddenSystem)
            dialog.setFilter(dialog.filter() | QDir::Hidden | QDir::System);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
            path = dialog.selectedFiles().first();
            // The filter decides and not the typed extension, so "list.csv" saved under the TAB
            // filter is written with tabs.
            type = int(filters.indexOf(dialog.selectedNameFilter()));
        }
    }
    if (path.isEmpty())
        return;
    // Everything except 1 means commas, so a filter that is not found, with -1 from indexOf, also
    // gives a comma table.
    const QChar separator = type == 1 ? QChar(u'\t') : QChar(u',');
    WriteExport(path, BuildHashTable(HashList, Model->AlgorithmColumns, separator));
}

bool TformHashes::WriteExport(const QString &path, const QByteArray &bytes)
{
    // 0 means written; another value is a system error number, which SysErrorText puts into words.
    // The message is shown here, so callers need just the answer, and SaveChecksumFiles stops at
    // the first false.
    const int err = TSafeFileWriter::WriteWholeFile(path, bytes);
    if (err != 0)
        MessageBox(TLFillPercentS(TLText("TLHashErrWriteFile"), {path, SysErrorText(err)}), MB_ICONERROR);
    return err == 0;
}

// ---------------------------------------------------------------------------

int HashedRowCount(const TformHashes &Form)
{
    // Files that failed and files not yet hashed both have an empty list of values and are left
    // out.
    int n = 0;
    for (const THashInput *e : Form.HashList)
        n += e->Hashes.isEmpty() ? 0 : 1;
    return n;
}

int RunHashProcess(const QStringList &Arguments, const std::function<void(TformHashes &)> &Prepare)
{
    // The window carries its own caption; Qt must not append the tool's name.
    SetTLApplicationTitle(QStringLiteral("Trovelander Hash Tool"));
    // Has to come before the window is made, whose constructor already reads GUIFont and the ini
    // path.
    LoadSettings(TLIniFilePath);
    int result = 0;
    {
        // The inner block ends the window before CloseSettings runs. Its destructor still serves
        // the workers' last calls, so the settings stay loaded until then.
        TformHashes form(Arguments);
        // Called when the constructor has taken the arguments but nothing is shown yet, so the
        // caller can set the window's callbacks before the user can click.
        if (Prepare)
            Prepare(form);
        form.show();
        result = QApplication::exec();
    }
    CloseSettings();
    return result;
}
