#include "shellui/uShellContextMenu.h"
void SetCtxtMenuTrackerForTests(TCtxtMenuTracker) {}
TShellContextMenu::TShellContextMenu(QObject *owner, QWidget *parentWindow) : QObject(owner), FParentWindow(parentWindow) {}
TShellContextMenu::~TShellContextMenu() = default;
bool TShellContextMenu::Init(const TIDListArray &) { return false; }
bool TShellContextMenu::Init(PCItemIDList) { return false; }
bool TShellContextMenu::Init(const QString &) { return false; }
int32_t TShellContextMenu::Popup(int, int, bool) { return CtxtMenuNothing; }
bool TShellContextMenu::ExecuteCommand(const QString &) { return false; }
bool ExecuteVerbFromCtxtMenu(QObject *, QWidget *, const QString &, const TIDListArray &) { return false; }
bool ExecuteVerbFromCtxtMenu(QObject *, QWidget *, const QString &, PCItemIDList) { return false; }
bool ExecuteVerbFromICM(const TShellFolderPtr &, const TIDListArray &, const QByteArray &) { return false; }
TShellCtxtMenuManager::TShellCtxtMenuManager() = default;
TShellCtxtMenuManager::~TShellCtxtMenuManager() = default;
void TShellCtxtMenuManager::Clear() {}
void TShellCtxtMenuManager::AddFullPidl(PCItemIDList) {}
void TShellCtxtMenuManager::AddFullPath(const QString &) {}
void TShellCtxtMenuManager::AddCSIDL(int) {}
void TShellCtxtMenuManager::ShowMenu(int, int) {}
TShellCtxtMenuManager *GetShellCtxtMenuManager(QObject *, QWidget *) { static TShellCtxtMenuManager m; return &m; }
