/*
 * Shows the installed programs in a check list and appends the newly checked ones to the launcher
 * bar. The first show starts a worker thread that runs GatherRows and queues two calls back to the
 * dialog: one adopts the rows and marks those already on the bar, the next fills the tree and
 * enables the buttons. FAppList owns the rows and holds their check state; the tree is only a
 * picture of it, rebuilt by FillTree. Tree items, PreSelections and FAppList are tied together by
 * row index, so rows are only appended or replaced as a whole.
 */
#include "launcher/frmChooseApp.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/TLIconTheme.h"
#include "launcher/uAppBar.h"
#include "launcher/uAppIdentity.h"
#include "launcher/uAppsFolder.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLIconRegistry.h"
#include "platform/xdg/TLXdg.h"
#include "settings/TLSettingsGeneral.h"

#include <QApplication>
#include <QCollator>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeDatabase>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <unistd.h>

TfrmChooseApp *frmChooseApp = nullptr;
std::function<int(TfrmChooseApp *)> ChooseAppExecHookForTests;
std::function<QString(TfrmChooseApp *)> TfrmChooseApp::BrowseHookForTests;

namespace {

// Each tree item stores its row's index in FAppList under this role.
constexpr int kRowRole = Qt::UserRole;

// A program the launcher can start: an executable file or a desktop entry.
bool IsProgramFile(const QString &path)
{
    // Empty paths and URLs are turned away before the file system is asked.
    if (path.isEmpty() || path.contains(QLatin1String("://")) || !NativeFileExists(path))
        return false;
    // A desktop entry counts without execute permission, as it is read and not run. For other
    // files access() returns 0 when this user may execute them.
    return path.endsWith(QLatin1String(".desktop")) || ::access(ToNativePath(path).constData(), X_OK) == 0;
}

// Runs on the gathering thread too, so it only fills in data: no image and no item-ID list are
// made here. ImageIndex stays -1 and FullPIDL null until the user-interface thread needs them.
TAppListRec MakeRow(const QString &commandLine, const QString &filePath, const QString &name,
                    const QString &desktopFile, const QString &iconName)
{
    TAppListRec row;
    row.Application = name.isEmpty() ? GetFileDescription(filePath) : name;
    row.CmdLine = commandLine;
    row.AppPath = filePath;
    row.DesktopFile = desktopFile;
    row.IconName = iconName;
    return row;
}

// The gathering: every application of the desktop's menus with its Exec
// line and program, then the applications list's entries not listed yet
// (those whose program is not found), sorted by name.
QList<TAppListRec> GatherRows()
{
    QList<TAppListRec> rows;
    // Programs found through desktop entries, used to keep the second pass from listing them
    // again. Two entries that start the same program both stay, each with its own name and
    // arguments.
    QSet<QString> paths;
    for (const TXdgDesktopEntry &e : XdgAllApplications()) {
        const QString path = DesktopEntryExecutable(e.TryExec, e.Exec);
        // An entry whose program can't be started is left out here, but may still come in through
        // the second pass.
        if (!IsProgramFile(path))
            continue;
        rows << MakeRow(XdgUnescapeValue(e.Exec), path, e.Name, e.FilePath, e.Icon);
        paths.insert(path);
    }
    const TTLAppsFolder *apps = TTLAppsFolder::Instance();
    for (qsizetype i = 0; i < apps->Count(); ++i) {
        const TFSItem *item = apps->Items(i);
        const QString path = item->FullPath();
        // Skips what is already listed, URLs, folders, and existing files that can't be started. A
        // path that no longer exists passes all four tests and is kept, while an existing
        // notes.txt without execute permission is dropped.
        if (paths.contains(path) || path.contains(QLatin1String("://")) || NativeDirectoryExists(path) ||
            (NativeFileExists(path) && !IsProgramFile(path)))
            continue;
        const QString desktopFile = item->HasFullID() ? GetPathNameFromAbsoluteID(item->FullID()) : QString();
        TXdgDesktopEntry e;
        XdgReadDesktopEntry(desktopFile, e);
        // The command line stays empty for these rows; only the first pass fills it from an Exec
        // line.
        rows << MakeRow(QString(), path, item->DisplayName, desktopFile, e.Icon);
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Compares by the rules of the locale and without regard to case. The sort is stable, so rows
    // with equal names keep their order and those from the first pass stay ahead.
    std::stable_sort(rows.begin(), rows.end(), [&collator](const TAppListRec &a, const TAppListRec &b) {
        return collator.compare(a.Application, b.Application) < 0;
    });
    return rows;
}

} // namespace

// Builds the widgets only. Nothing is gathered until the dialog is first shown.
TfrmChooseApp::TfrmChooseApp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmChooseApp"));
    setWindowTitle(QStringLiteral("Choose applications"));
    setSizeGripEnabled(true);
    resize(1000, 520);
    // A window does not take over its parent's font by itself.
    if (parent)
        setFont(parent->font());

    lblExplanation = new QLabel(
        QStringLiteral("The list below contains the installed software on your system. You can check applications "
                       "that you want to appear in the Application Bar. To remove an item from the Application Bar, "
                       "uncheck its box."),
        this);
    lblExplanation->setObjectName(QStringLiteral("lblExplanation"));
    lblExplanation->setWordWrap(true);

    VT = new QTreeWidget(this);
    VT->setObjectName(QStringLiteral("VT"));
    VT->setRootIsDecorated(false);
    VT->setUniformRowHeights(true);
    VT->setSelectionBehavior(QAbstractItemView::SelectRows);
    VT->setColumnCount(3);
    VT->setHeaderLabels(
        {QStringLiteral("Application"), QStringLiteral("Command Line"), QStringLiteral("Application Path")});
    VT->setColumnWidth(0, 250);
    VT->setColumnWidth(1, 350);
    VT->setColumnWidth(2, 350);
    VT->setIconSize(QSize(16, 16));
    // itemChanged also fires for changes made by code, which is why OnItemChanged looks at
    // FFilling.
    connect(VT, &QTreeWidget::itemChanged, this, &TfrmChooseApp::OnItemChanged);

    ActivityIndicator = new QProgressBar(this);
    ActivityIndicator->setObjectName(QStringLiteral("ActivityIndicator"));
    ActivityIndicator->setRange(0, 0); // runs while busy
    ActivityIndicator->setTextVisible(false);

    auto button = [this](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(hint);
        // Push buttons in a dialog are auto-default, so Enter would press whichever one has the
        // focus. With that off, Enter goes to the default button, OK.
        b->setAutoDefault(false);
        return b;
    };
    TBXBtnHelp = button("TBXBtnHelp", QStringLiteral("&Help"), QString());
    TBXBtnHelp->hide();
    TBXbtnOK =
        button("TBXbtnOK", QStringLiteral("&OK"), QStringLiteral("Apply the settings and close this dialog box"));
    TBXbtnOK->setDefault(true);
    TBXBtnBrowse = button("TBXBtnBrowse", QStringLiteral("&Browse"),
                          QStringLiteral("Choose application that are not listed above"));
    TBXBtnRestore = button("TBXBtnRestore", QStringLiteral("&Restore"),
                           QStringLiteral("Restore the initial state of checked and unchecked items"));
    TBXBtnSelectAll = button("TBXBtnSelectAll", QStringLiteral("&Select all"),
                             QStringLiteral("Check all the items in the list above"));
    TBXBtnCancel = button("TBXBtnCancel", QStringLiteral("&Cancel"),
                          QStringLiteral("Cancel action, discard settings and close this dialog box"));
    connect(TBXbtnOK, &QPushButton::clicked, this, &TfrmChooseApp::TBXbtnOKClick);
    connect(TBXBtnBrowse, &QPushButton::clicked, this, &TfrmChooseApp::TBXBtnBrowseClick);
    connect(TBXBtnRestore, &QPushButton::clicked, this, &TfrmChooseApp::TBXBtnRestoreClick);
    connect(TBXBtnSelectAll, &QPushButton::clicked, this, &TfrmChooseApp::TBXBtnSelectAllClick);
    connect(TBXBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(TBXBtnHelp);
    buttons->addStretch(1);
    for (QPushButton *b : {TBXbtnOK, TBXBtnBrowse, TBXBtnRestore, TBXBtnSelectAll, TBXBtnCancel})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblExplanation);
    layout->addWidget(VT, 1);
    layout->addWidget(ActivityIndicator);
    layout->addLayout(buttons);
    SwitchInitialisedUIClues(false);
    // The call above has just turned the indicator on, but no gathering runs yet; FormShow shows
    // it again when one does.
    ActivityIndicator->hide();
}

TfrmChooseApp::~TfrmChooseApp()
{
    // The gathering thread hands its rows to this dialog: it must not outlive it.
    if (FThread)
        FThread->wait();
    // Calls the thread has queued but not yet delivered are discarded along with this object, and
    // their shared pointer frees the rows they carry. Only the rows already adopted are left to
    // free here.
    ClearItems();
}

void TfrmChooseApp::AddItemToLV(const QString &commandLine, const QString &filePath, const QString &name,
                                const QString &desktopFile, const QString &iconName)
{
    // The list owns this copy. PreSelections is not extended, so code that reads it must check the
    // index and treat a row beyond its end as not on the bar.
    auto *row = new TAppListRec(MakeRow(commandLine, filePath, name, desktopFile, iconName));
    row->ImageIndex = FindIcon(nullptr, filePath, iconName);
    FAppList.append(row);
}

// Rows, images and pre-selections are emptied together because they refer to one another by index.
// Tree items still hold the old indexes afterwards, so the tree has to be cleared or refilled as
// well.
void TfrmChooseApp::ClearItems()
{
    for (PAppListRec row : std::as_const(FAppList)) {
        ILFree(row->FullPIDL);
        delete row;
    }
    FAppList.clear();
    FImageList.clear();
    PreSelections.clear();
}

// Cancel is disabled too while the list is on its way; Esc still closes the dialog through
// QDialog.
void TfrmChooseApp::SwitchInitialisedUIClues(bool initialised)
{
    for (QPushButton *b : {TBXbtnOK, TBXBtnBrowse, TBXBtnRestore, TBXBtnSelectAll, TBXBtnCancel})
        b->setEnabled(initialised);
    ActivityIndicator->setVisible(!initialised);
}

// Runs on every show, so FormShow has to cope with being called again at any stage.
void TfrmChooseApp::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmChooseApp::FormShow()
{
    TBXbtnOK->setFocus();
    // A list that is already there is used again as it stands, with its check marks. Only Restore
    // resets FInitialized.
    if (FInitialized) {
        SwitchInitialisedUIClues(true);
        return;
    }
    SwitchInitialisedUIClues(false);
    // Closed and shown again before the list arrived: the running gathering
    // will deliver it; a second one would fill the same list twice.
    if (!FGathering)
        StartGathering();
}

void TfrmChooseApp::StartGathering()
{
    // Stays set until ShowList has run, which is later than the end of the thread, so no second
    // gathering can start while results are still queued.
    FGathering = true;
    // Room for a 16 pixel icon or a line of text, whichever needs more: a font height of 12 gives
    // 18, a height of 17 gives 21.
    const int height = std::max(16 + 2, VT->fontMetrics().height() + 4);
    VT->header()->setMinimumHeight(height);
    // The worker uses the dialog only as the target of the queued calls. It must not touch widgets
    // or members, which belong to the user-interface thread.
    QThread *thread = QThread::create([this] {
        // Shared, so the queued call can keep the rows after the thread function has returned.
        auto rows = std::make_shared<QList<TAppListRec>>(GatherRows());
        // Two steps, in this order: the check marks of the bar's programs,
        // then the list.
        QMetaObject::invokeMethod(
            this,
            [this, rows] {
                // From here on the code runs in the user-interface thread. AdoptRows takes over
                // these heap copies.
                QList<PAppListRec> owned;
                for (const TAppListRec &r : std::as_const(*rows))
                    owned << new TAppListRec(r);
                AdoptRows(owned);
                PreSelectionPass();
            },
            Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            this, [this] { ShowList(); }, Qt::QueuedConnection);
    });
    // The thread object deletes itself once finished. FThread is a QPointer and turns null then,
    // so the destructor never waits on a dead object.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    FThread = thread;
    thread->start();
}

// Takes ownership of the rows. ClearItems goes first so that the image list starts empty and the
// new indexes fit it. Icons are made here because QPixmap belongs to the user-interface thread.
void TfrmChooseApp::AdoptRows(QList<PAppListRec> rows)
{
    ClearItems();
    FAppList = std::move(rows);
    for (PAppListRec row : std::as_const(FAppList))
        row->ImageIndex = FindIcon(row->FullPIDL, row->AppPath, row->IconName);
    FInitialized = true;
}

// Makes the item-ID list on first use and keeps it in the row, which owns it. It is built from the
// desktop entry where there is one, the same choice AppendAppToBar makes. A failure gives null and
// is tried again at the next call.
PItemIDList TfrmChooseApp::RowPIDL(TAppListRec &row)
{
    if (!row.FullPIDL)
        row.FullPIDL = GetPIDLFromPath(this, row.DesktopFile.isEmpty() ? row.AppPath : row.DesktopFile);
    return row.FullPIDL;
}

// Must run after AdoptRows and before ShowList, so the tree is drawn with the right marks. Checked
// is the state the user edits; PreSelections remembers what was on the bar. Without a bar nothing
// is marked.
void TfrmChooseApp::PreSelectionPass()
{
    PreSelections = QVector<bool>(FAppList.size(), false);
    for (PAppListRec row : std::as_const(FAppList))
        row->Checked = false;
    if (!AppBarMngr)
        return;
    for (qsizetype i = 0; i < FAppList.size(); ++i) {
        const PItemIDList pidl = RowPIDL(*FAppList[i]);
        if (pidl && AppBarMngr->IsAlrearyInAppBar(pidl)) {
            FAppList[i]->Checked = true;
            PreSelections[i] = true;
        }
    }
}

void TfrmChooseApp::ShowList()
{
    // The signal comes last, so a listener finds the tree filled, the buttons enabled and
    // Gathering() false.
    FGathering = false;
    FillTree();
    SwitchInitialisedUIClues(true);
    emit ListShown();
}

// Replaces the whole tree, which loses the current item and scroll position; a caller that needs
// them must set them afterwards.
void TfrmChooseApp::FillTree()
{
    // While this is set OnItemChanged ignores what it receives, so filling is never mistaken for a
    // click by the user.
    FFilling = true;
    VT->clear();
    QList<QTreeWidgetItem *> items;
    items.reserve(FAppList.size());
    for (qsizetype i = 0; i < FAppList.size(); ++i) {
        const TAppListRec &row = *FAppList[i];
        auto *item = new QTreeWidgetItem({row.Application, row.CmdLine, row.AppPath});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        item->setData(0, kRowRole, int(i));
        // The index is -1 for a row that has no image yet.
        if (row.ImageIndex >= 0 && row.ImageIndex < FImageList.size())
            item->setIcon(0, FImageList[row.ImageIndex]);
        items << item;
    }
    VT->addTopLevelItems(items);
    FFilling = false;
}

// Tries the icon file or theme name of the entry, then the icon of the file's type, then the
// general application icon. Each call appends one image, so the result is always a valid index
// into FImageList.
int32_t TfrmChooseApp::FindIcon(PCItemIDList, const QString &filePath, const QString &iconName)
{
    QImage img;
    if (iconName.startsWith(u'/')) {
        img = RenderIconFile(iconName, 16);
    } else if (!iconName.isEmpty()) {
        const QString file = IconThemeLookup(iconName, 16);
        if (!file.isEmpty())
            img = RenderIconFile(file, 16);
    }
    if (img.isNull() && !filePath.isEmpty()) {
        static const QMimeDatabase db;
        // Judges by the file name alone, without opening the file.
        const QMimeType type = db.mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
        const QString file = IconThemeLookup(type.iconName(), {type.genericIconName()}, 16);
        if (!file.isEmpty())
            img = RenderIconFile(file, 16);
    }
    if (img.isNull())
        img = RenderIconIndex(siApplication, 16);
    FImageList.append(QIcon(QPixmap::fromImage(img)));
    return int32_t(FImageList.size() - 1);
}

void TfrmChooseApp::OnItemChanged(QTreeWidgetItem *item, int column)
{
    // Only column 0 has a check box; changes in other columns mean nothing here.
    if (FFilling || column != 0)
        return;
    const int index = item->data(0, kRowRole).toInt();
    if (index < 0 || index >= FAppList.size())
        return;
    const bool checked = item->checkState(0) == Qt::Checked;
    // Rows added by Browse lie beyond PreSelections and can be unchecked freely: with 40 gathered
    // rows the browsed one has index 40, and 40 < 40 fails.
    if (!checked && index < PreSelections.size() && PreSelections[index]) {
        // A program on the bar leaves it through the bar's own menu.
        QApplication::beep();
        // Putting the mark back emits itemChanged again; the flag keeps that from re-entering this
        // method.
        FFilling = true;
        item->setCheckState(0, Qt::Checked);
        FFilling = false;
        return;
    }
    FAppList[index]->Checked = checked;
}

void TfrmChooseApp::TBXBtnBrowseClick()
{
    QString file;
    if (BrowseHookForTests) {
        file = BrowseHookForTests(this);
    } else {
        QFileDialog dialog(this, QStringLiteral("Browse"), QStringLiteral("/usr/bin"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog, false);
        if (TrovelanderSetting::ShowHiddenSystem)
            dialog.setFilter(dialog.filter() | QDir::Hidden | QDir::System);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            file = dialog.selectedFiles().first();
    }
    // A cancelled dialog gives an empty name. Any existing file is accepted, whether or not it can
    // be executed.
    if (file.isEmpty() || !NativeFileExists(file))
        return;
    AddItemToLV(file, file);
    // Set before FillTree so the new row appears checked. It was appended, not sorted in, so it is
    // the last item of the rebuilt tree.
    FAppList.last()->Checked = true;
    FillTree();
    QTreeWidgetItem *last = VT->topLevelItem(VT->topLevelItemCount() - 1);
    VT->setCurrentItem(last);
    VT->scrollToItem(last);
}

// Discards browsed rows and changed marks, then gathers afresh. FInitialized has to be false
// before FormShow, which would otherwise enable the buttons over an empty list.
void TfrmChooseApp::TBXBtnRestoreClick()
{
    VT->clear();
    ClearItems();
    FInitialized = false;
    FormShow();
}

// Rows already on the bar are checked as well, which does no harm: OK skips them by PreSelections.
void TfrmChooseApp::TBXBtnSelectAllClick()
{
    for (PAppListRec row : std::as_const(FAppList))
        row->Checked = true;
    FillTree();
}

void TfrmChooseApp::TBXbtnOKClick()
{
    // With no bar to append to, the dialog stays open.
    if (!AppBarMngr)
        return;
    for (qsizetype i = 0; i < FAppList.size(); ++i) {
        TAppListRec &row = *FAppList[i];
        if (!row.Checked || (i < PreSelections.size() && PreSelections[i]))
            continue;
        // Creates the ID list before the append, which needs it in the row. A row whose list can't
        // be made is passed over, and the others still go on the bar.
        if (RowPIDL(row)) {
            AppBarMngr->AppendAppToBar(&row);
            // On the bar now: a later OK over the same list must not add it again.
            if (PreSelections.size() < FAppList.size())
                PreSelections.resize(FAppList.size(), false);
            // After 40 gathered rows and a browsed one the vector has just grown to 41, so index
            // 40 is valid here.
            PreSelections[i] = true;
        }
    }
    accept();
}

int ShowChooseApp(TAppBar *appBar, QWidget *parent)
{
    if (!frmChooseApp) {
        frmChooseApp = new TfrmChooseApp(parent);
        // Goes with its owner window; the next call then makes a new one.
        QObject::connect(frmChooseApp, &QObject::destroyed, [] { frmChooseApp = nullptr; });
    }
    // Set on every call, before the dialog is shown, because both the pre-selection pass and OK
    // use it. Closing only hides the dialog, so its list is still there next time.
    frmChooseApp->AppBarMngr = appBar;
    if (ChooseAppExecHookForTests)
        return ChooseAppExecHookForTests(frmChooseApp);
    return frmChooseApp->exec();
}

// The bar clones the ID list, so the row keeps its own and frees it later. RowPIDL has to have run
// before, because a row without an ID list adds nothing.
void TAppBar::AppendAppToBar(const TAppListRec *ChooseAppFormAppRec)
{
    if (!ChooseAppFormAppRec)
        return;
    // A row from a desktop entry goes on the bar as that entry, which carries
    // the program's icon and arguments.
    const TAppListRec &row = *ChooseAppFormAppRec;
    AppendChosenApp(row.FullPIDL, row.DesktopFile.isEmpty() ? row.AppPath : row.DesktopFile);
}
