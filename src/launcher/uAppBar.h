// The launcher bar's model: an ordered list of launcher items (programs,
// documents, folders, virtual items and separators) mirrored onto the main
// window's launcher toolbar, one toolbar action per item, and stored in the
// section "AppBar" of "TLFavorites.ini" through our own ini engine, so the
// file's other sections and hand edits stay as they are.
//
// Items are started (or handed dropped files) by uAppBarLaunch.cpp, their
// icons come from the cache of uAppBarIcons.cpp, the bar's context menu is
// uAppBarMenu.cpp and the editor formAppBarParams.cpp.
#pragma once

#include "launcher/uAppBarIcons.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class TAppBarPopup;
class QPoint;
class QToolBar;
class QWidget;
struct TAppListRec; // a row of the program chooser

// One launcher item. Owned by the list that holds it; a null FullPidl marks a
// separator, whose other fields mean nothing.
struct TRecAppBar
{
    uint32_t PositionInBar = 0;
    PItemIDList FullPidl = nullptr;    // owned
    PCItemIDList SimplePIDL = nullptr; // the last element, inside FullPidl
    TShellFolderPtr ShellFolder;       // the target's parent folder
    QString IconFilePath;              // an icon file, or a theme icon name; with Path names the cached icons
    int32_t LocalIconID = 0;           // index in both image lists of the bar
    int32_t SysIconID = -1;            // the image inside IconFilePath (an .ico holds several)
    QString FileOp;                    // the verb; empty: the default one
    QString Parameters;
    QString StartDir;
    int32_t ShowCmd = 1;
    QString Path; // parsing name: a file-system path, or "::{...}" for a virtual item
    QString Hint;
    QString PersonalHint;  // may hold CR LF
    bool Clickable = true; // false: a drop target, clicked it runs on the pane's selection
    bool RunAs = false;
    bool IsExecutable = false;
};
using PRecAppBar = TRecAppBar *;

// A deep copy of an item (its list copied; parent folder shared).
PRecAppBar CopyRecAppBar(const TRecAppBar &rec);
// Frees the item and its list.
void FreeRecAppBar(PRecAppBar rec);

// What a click on a non-clickable item carries: the active pane's selection,
// which the owner puts in (copy only).
struct TAppBarDragSource
{
    TAppBarDragSource() = default;
    ~TAppBarDragSource();
    TAppBarDragSource(const TAppBarDragSource &) = delete;
    TAppBarDragSource &operator=(const TAppBarDragSource &) = delete;
    // Frees the lists.
    void Clear();
    // The file-system paths of the lists (items without one are left out).
    QStringList FileNames() const;

    TIDListArray PIDLs; // absolute, owned
};

// The owner shows aFullPIDL in its active pane and focuses PreselectPIDL there
// (nullptr: nothing). The lists stay the caller's.
using TOnFolderToBrowse = std::function<void(QObject *Sender, PCItemIDList aFullPIDL, PCItemIDList PreselectPIDL)>;
// The owner puts its active pane's selection into the drag source.
using TOnAppBarNeedsSelectedFiles = std::function<void(QObject *Sender, TAppBarDragSource &aDragSourceToFill)>;

class TAppBar : public QObject
{
    Q_OBJECT
public:
    explicit TAppBar(QToolBar *TBXBar);
    ~TAppBar() override;

    // ---- The list ---------------------------------------------------------
    int Count() const { return int(FItems.size()); }
    PRecAppBar Items(int index) const { return FItems.value(index); }
    const QList<PRecAppBar> &List() const { return FItems; }
    QToolBar *TBXBar() const { return FTBXBar; }

    // ---- Ini --------------------------------------------------------------
    const QString &IniPath() const { return FIniPath; }
    void SetIniPath(const QString &path) { FIniPath = path; }
    const QString &IniSection() const { return FIniSection; }
    void SetIniSection(const QString &section) { FIniSection = section; }
    // Reads the whole list (an empty result takes the SendTo defaults),
    // deletes cached icons no item claims, and builds the buttons.
    void LoadFromIni();
    // Writes the whole list; a failure is logged (nothing shown). False on failure.
    bool SaveToIni();

    // ---- Toolbar ----------------------------------------------------------
    // Rebuilds the toolbar's items from the list (nothing while updating).
    void CreateButtons();
    // The tooltip of the toolbar item at ItemIndex (Item nullptr: the
    // toolbar's own at that index); ItemIndex below 0: every item's.
    void CreateHints(int ItemIndex, QAction *Item);
    // The toolbar's action of item index (a separator's too); nullptr when none.
    QAction *ActionOf(int index) const;
    // The item index of a toolbar action; -1 when it is none of ours.
    int IndexOfAction(const QAction *action) const;
    bool IsUpdating() const { return FIsUpdating; }
    void SetIsUpdating(bool value) { FIsUpdating = value; }
    // The buttons show the large images (else the small ones).
    bool LargeIcons() const { return FLargeIcons; }
    void SetLargeIcons(bool large);

    // ---- Items ------------------------------------------------------------
    // A new item for a list (copied) or a path / parsing name; nullptr
    // gives a separator. Not added to the list. Icons are made and cached.
    PRecAppBar CreateNewItem(PCItemIDList FullPidl);
    PRecAppBar CreateNewItem(const QString &FullPath);
    // Appends an item for the list (nullptr: a separator, refused right after
    // another separator) and rebuilds the buttons on request.
    void AppendAppToBar(PCItemIDList FullPidl, bool UpdateButtons);
    // Appends a program chosen in the program chooser; nullptr does nothing.
    // Defined beside the row type (frmChooseApp.cpp), through AppendChosenApp.
    void AppendAppToBar(const TAppListRec *ChooseAppFormAppRec);
    // Appends a chosen program by its list (copied) and path, and rebuilds
    // the buttons; nullptr does nothing.
    void AppendChosenApp(PCItemIDList FullPIDL, const QString &AppPath);
    // Inserts an item at Index (nullptr: a separator) and rebuilds the buttons.
    void InsertIntoBar(PCItemIDList FullPidl, int Index);
    // Removes the item and its toolbar action; ClearCache also deletes its
    // two cached icon files.
    void RemoveAppFromBar(int Index, bool ClearCache);
    void ClearAppBar(bool ClearCache);
    // Frees the item and takes it off the list (the toolbar is not touched).
    void DeletePRecAppBar(int Index);
    // Whether an item with this target is on the bar (never a separator).
    bool IsAlrearyInAppBar(PCItemIDList FullPidl) const;

    // ---- Running (uAppBarLaunch.cpp) -----------------------------------------
    // The click handler of every button.
    void OnAppBarItemClick(QAction *Sender);
    // Runs item Index as a click.
    void ExecuteApp(int Index);
    // Runs item Index on dropped items (PIDLs and the dropped file names stay
    // the caller's). A folder item answers its own FullPidl (still owned by
    // the model): the caller copies, moves or links the dropped items there
    // by Effect (1, 2, 4). Otherwise nullptr.
    PCItemIDList ExecuteAppWithParams(int Index, const TIDListArray &PIDLs, int Effect,
                                      const QStringList &DroppedFiles);
    // The item is a folder to browse rather than a file to open.
    static bool IsFSFolder(const TShellFolderPtr &ShellFolder, PCItemIDList SimpleIDList);

    // ---- Icons (uAppBarIcons.cpp) ------------------------------------------------
    // The small and large images; index 0 is the fallback image.
    const QList<QIcon> &ImageList() const { return FImageList; }
    const QList<QIcon> &ImageListLarge() const { return FImageListLarge; }
    // Resolves the icon location of an item (never empty on return) and its
    // two images (null when none).
    void CreateIcon(PCItemIDList FullPidl, const TShellFolderPtr &ShellFolder, QString &IconPath, int32_t &IconIndex,
                    QImage &SmallIcon, QImage &LargeIcon);
    // Makes sure both cache folders exist and writes the item's images there
    // (null images: resolved again from the item first).
    void ExtractAndSaveIcon(PRecAppBar PRecApp, QImage HSMIcon, QImage HLGIcon);
    // Appends the item's images to both lists and sets LocalIconID; false
    // when none could be added.
    bool LoadIconFromDiskAndApply(PRecAppBar PRecApp);
    const QString &FolderIconPath() const { return FFolderIconPath; }
    // Appends one image to each list (the small one made from the large one
    // when null); answers the new index, shared by both lists.
    int AppendImages(const QImage &small, const QImage &large);

    // ---- Context menu (uAppBarMenu.cpp) ------------------------------------------
    // Shows the bar's menu for the toolbar item at a point of the toolbar
    // (its own coordinates; empty space: the bar's commands).
    void TBXBarContextPopup(const QPoint &pos);
    // The menu, made on first use.
    TAppBarPopup *PopupAppBar();
    // The main window's big-icons command, shown in the menu (set before it is made).
    QAction *BigIconsAction = nullptr;
    // Tests: the prepared menu instead of its pop-up.
    std::function<void(TAppBarPopup *menu)> OnPopupForTests;

    // ---- Events -----------------------------------------------------------
    TOnFolderToBrowse OnFolderToBrowse;
    TOnAppBarNeedsSelectedFiles OnAppBarNeedsSelectedFiles;
    // After "Add Programs" the editor, when shown, refreshes its copy.
    std::function<void(TAppBar *bar)> OnItemsChangedOutside;
    // How the bar beeps (a click on a drop target with nothing selected);
    // the default is the system's beep.
    std::function<void()> OnBeep;

    // The tooltip of an item with a target (lines end in CR LF).
    QString HintText(const TRecAppBar &rec) const;

private:
    void AddNewItemToList(PRecAppBar rec, int index);
    void FillSendToDefaults();
    void ClearActions();
    QIcon ImageOf(int localIconID) const;
    void Beep();
    // Shows a folder through OnFolderToBrowse, else opens it on the desktop.
    void BrowseOrExplore(PCItemIDList folder, const QString &path);
    // Starts an item with its verb: args are the whole argument list of a
    // program, droppedPaths what a desktop application gets. The start code.
    int RunItem(const TRecAppBar &rec, const QStringList &args, const QStringList &droppedPaths);

    QToolBar *FTBXBar = nullptr;
    QList<PRecAppBar> FItems;
    QList<QAction *> FActions; // the toolbar's actions we made, one per item
    QList<QIcon> FImageList;
    QList<QIcon> FImageListLarge;
    QString FFolderIconPath;
    bool FIsUpdating = false;
    bool FLargeIcons = false;
    QString FIniPath;
    QString FIniSection = QStringLiteral("AppBar");
    TAppBarDragSource *FDummyDragSource = nullptr;
    TAppBarPopup *FPopupAppBar = nullptr;
};

// The folder whose entries fill an empty bar: $XDG_DATA_HOME/trovelander/SendTo/.
QString AppBarSendToFolder();
// "$NAME" and "${NAME}" of the environment put in (unknown names stay).
QString AppBarExpandEnvironment(const QString &text);
