// The context menu of namespace items: our own provider of entries (open,
// open with, clipboard, link, rename, trash, properties ...) with command ids
// 1..0x6FFF, up to three of the caller's own entries on top, and the running
// of a named verb without a menu. One manager per process collects the items
// of the next menu and reports its result in an event.
#pragma once

#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;

// Results of a menu.
constexpr int32_t CtxtMenuNothing = -1;
constexpr int32_t CtxtMenuLastShellId = 0x6FFF;
constexpr int32_t CtxtMenuOwnEntry0 = 0x7000;
constexpr int32_t CtxtMenuOwnEntry1 = 0x7001;
constexpr int32_t CtxtMenuOwnEntry2 = 0x7002;
constexpr int32_t CtxtMenuRename = 0x7003;
constexpr int32_t CtxtMenuFind = 0x7004;
constexpr int32_t CtxtMenuDelete = 0x7005;
constexpr int32_t CtxtMenuOpenContaining = 0x7006;

// The verb of a command id of our provider ("open", "delete" ...); empty
// for ids the provider does not give out.
QString CtxtMenuCommandVerb(int32_t id);

using TNotifyEvent = std::function<void(QObject *sender)>;

// Tests (and only tests) replace the tracking of a built menu: the function
// gets the menu with every entry's command id in QAction::data() and answers
// the chosen id (0 = dismissed).
using TCtxtMenuTracker = std::function<int32_t(QMenu &menu, QPoint screenPos)>;
void SetCtxtMenuTrackerForTests(TCtxtMenuTracker tracker);

// Hosts the menu for one set of items of one folder; made for one menu or verb.
class TShellContextMenu : public QObject
{
    Q_OBJECT
public:
    TShellContextMenu(QObject *owner, QWidget *parentWindow);
    ~TShellContextMenu() override;

    bool Init(const TIDListArray &pidls);
    bool Init(PCItemIDList pidl);
    bool Init(const QString &fileName);
    int32_t Popup(int x, int y, bool noRename);
    bool ExecuteCommand(const QString &verb);

    TShellFolderPtr ParentDirISF() const { return FParentRep; }
    QString ParentDirPath() const { return FParentPath; }

    PItemIDList pidl = nullptr;          // owned: the child of a one-item host
    PItemIDList ToDesktopPIDL = nullptr; // owned: copy of the (first) absolute list
    TIDListArray PidlListArray;          // last-level IDs, pointing into the caller's lists
    QString ItemStringToAdd0, ItemStringToAdd1, ItemStringToAdd2;
    bool OpenContainingInMenu = false; // search results: offer "Open containing folder"

    struct TMenuEntry
    {
        int32_t Id = 0;
        QString Caption;
        bool Enabled = true;
        int Group = 0; // a separator stands between groups
    };

private:
    void Reset();
    bool BindAll(const TIDListArray &absolute, bool copyChild);
    // The provider's entries for the prepared items (what the menu offers).
    std::vector<TMenuEntry> ProviderEntries(bool canRename) const;
    void FillOpenWith(QMenu *submenu) const;
    bool RunVerb(const QString &verb);
    bool RunOpen();
    bool RunClipboard(bool cut);
    bool RunPaste();
    bool RunDelete();
    bool RunLink();
    bool RunProperties();
    bool RunRestore();
    bool IsTrashEntryHost() const;
    bool IsTrashFolderHost() const;

    QPointer<QWidget> FParentWindow;
    TShellFolderPtr FParentRep;
    QString FParentPath;
    TIDListArray FAbsolute; // owned copies of the absolute lists, for our verbs
};

bool ExecuteVerbFromCtxtMenu(QObject *owner, QWidget *parentWindow, const QString &verb, const TIDListArray &pidls);
bool ExecuteVerbFromCtxtMenu(QObject *owner, QWidget *parentWindow, const QString &verb, PCItemIDList pidl);
// pidls are children of folder.
bool ExecuteVerbFromICM(const TShellFolderPtr &folder, const TIDListArray &pidls, const QByteArray &verb);

class TShellCtxtMenuManager : public QObject
{
    Q_OBJECT
public:
    TShellCtxtMenuManager();
    ~TShellCtxtMenuManager() override;

    void Clear();
    void AddFullPidl(PCItemIDList pidl);
    void AddFullPath(const QString &path);
    void AddCSIDL(int csidl);
    void ShowMenu(int x, int y);
    void ShowMenuAsApp(int x, int y);

    TIDListArray PidlArray; // owned copies
    int32_t LastResult = CtxtMenuNothing;
    TNotifyEvent OnShellCtxtMenuReturned;
    QPointer<QWidget> ParentHandle;
    bool NoRenameInMenu = false;
    bool OpenContainingInMenu = false; // per menu, like the captions: Clear resets it
    QString StringToAdd0, StringToAdd1, StringToAdd2;
    bool Use64bitsStub = false; // kept for the setting; has no effect here
};

TShellCtxtMenuManager *GetShellCtxtMenuManager(QObject *owner, QWidget *parentWindow);
