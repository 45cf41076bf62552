// The routines through which the program binds item-ID lists to folders,
// asks for names, attributes, icons and overlays, tests whether items exist,
// converts file times, stores lists as text and asks a drop target for its
// effect. Also owns the process-wide special lists.
#pragma once

#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <optional>
#include <Qt>

class QWidget;

// Special lists and the Desktop folder, made by InitGlobalVariables. The
// lists are never freed by PIDLFreeAndNil. Lists without a counterpart here
// (Control Panel, System32) stay nil; their users cope.
extern TShellFolderPtr TLDesktopFolder;
extern PItemIDList TLDesktopVirtPIDL;  // the Desktop root (empty list)
extern PItemIDList TLDesktopPIDL;      // the user's Desktop folder
extern PItemIDList TLMyComputerPIDL;
extern PItemIDList TLNetWorkPIDL;
extern PItemIDList TLRecyclePIDL;
extern PItemIDList TLControlPanelPIDL;
extern TShellFolderPtr TLControlPanelFolder;
extern PItemIDList TLControlPanelSimplePIDL;
extern PItemIDList TLSys32PIDL;
extern PItemIDList TLLibrariesPIDL;


// CSIDLs the program asks for
constexpr int CSIDL_DESKTOP = 0x0;
constexpr int CSIDL_CONTROLS = 0x3;
constexpr int CSIDL_PERSONAL = 0x5;
constexpr int CSIDL_BITBUCKET = 0xA;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x10;
constexpr int CSIDL_DRIVES = 0x11;
constexpr int CSIDL_NETWORK = 0x12;
constexpr int CSIDL_PROFILE = 0x28;
constexpr int CSIDL_SYSTEM = 0x25;

void InitGlobalVariables();

// Binding and names
HRESULT SHBindToParent(PCItemIDList pidl, const TShellFolderPtr &folder, TShellFolderPtr *parent,
                       PCItemIDList *last);
QString GetDisplayName(const TShellFolderPtr &folder, PCItemIDList pidl, uint32_t flags);
QString GetDisplayNameFromAbsoluteID(PCItemIDList pidl);
QString GetDisplayNameFromAbsolutePath(const QString &path);
QString GetPathNameFromAbsoluteID(PCItemIDList pidl);
QString GetPathNameFromCSIDL(int csidl);
QString GetPathNameFromFOLDERID(const QUuid &folderId);
PItemIDList GetPIDLFromPath(QWidget *owner, const QString &path);
PItemIDList GetPIDLFromPath(const QString &path);
// The absolute list of a real folder's child without parsing a path: the
// folder's list plus the child's name element. A child folder on another
// device than the folder (when its device is known) is a mount point, whose
// list goes through its volume, so the namespace is asked for that one.
// folderPath ends with "/". Nil on failure.
PItemIDList RealFolderChildList(PCItemIDList folderPIDL, const QString &folderPath, const WIN32_FIND_DATAW &child,
                                std::optional<uint64_t> folderDevice);
void GetPIDLFromCSIDL(PItemIDList &pidl, int csidl);
void GetPIDLFromFOLDERID(PItemIDList &pidl, const QUuid &folderId);
PItemIDList GetParentPIDL(PCItemIDList pidl);
void GetNetWorkPIDL(PItemIDList &pidl);
void GetMyComputerPIDL(PItemIDList &pidl);
void GetDesktopVirtPIDL(PItemIDList &pidl);
void GetRecyclePIDL(PItemIDList &pidl);
void GetDesktopPIDL(PItemIDList &pidl);
void GetSys32PIDL(PItemIDList &pidl);
void GetLibrariesW7PIDL(PItemIDList &pidl);
PItemIDList GetControlPanelPIDL();

// Attribute tests of one relative element
bool IsFolder(const TShellFolderPtr &folder, PCItemIDList element);
bool IsLink(const TShellFolderPtr &folder, PCItemIDList element);
bool IsGhosted(const TShellFolderPtr &folder, PCItemIDList element);
bool IsShare(const TShellFolderPtr &folder, PCItemIDList element);
bool IsFileSystem(const TShellFolderPtr &folder, PCItemIDList element);
bool IsRenamable(const TShellFolderPtr &folder, PCItemIDList element);
bool HasSubFolder(const TShellFolderPtr &folder, PCItemIDList element);
bool IsDropTarget(const TShellFolderPtr &folder, PCItemIDList element);
bool IsMovable(const TShellFolderPtr &folder, PCItemIDList element);
bool IsLinkable(const TShellFolderPtr &folder, PCItemIDList element);
bool IsCopiable(const TShellFolderPtr &folder, PCItemIDList element);
bool IsDeletable(const TShellFolderPtr &folder, PCItemIDList element);
// ... and of an absolute list or find data
bool IsFolder(PCItemIDList absolute);
bool IsLink(PCItemIDList absolute);
bool IsFileSystem(PCItemIDList absolute);
bool IsFolder(const WIN32_FIND_DATAW &fd);

// Icons and overlays (indexes of the process-wide icon registry)
int GetShellIconIndex(const TShellFolderPtr &folder, PCItemIDList relative, PCItemIDList absolute);
int GetShellIconIndex(PCItemIDList absolute);
int GetShellIconIndex(const QString &path);
int GetShellImageOverlay(PCItemIDList absolute, bool forceShared);

// Memory and text form
void PIDLFreeAndNil(PItemIDList &pidl);
QByteArray RawPidlToString(PCItemIDList pidl);
QByteArray PIDLToString(PCItemIDList pidl);
// Nil for malformed text: stored values are read without guards.
PItemIDList StringToPIDL(const QByteArray &text);

// Existence tests
bool ILIsExisting(PCItemIDList pidl);
bool ILIsVirtual(PCItemIDList pidl);
bool ILFolderIsExisting(PCItemIDList pidl);
bool ILFileIsExisting(PCItemIDList pidl);

// Times: UTC file time <-> local date-time, each with the time-zone rules of
// the date converted; invalid / zero for zero / invalid input.
QDateTime FileTimeToDateTime(const FILETIME &ft);
FILETIME DateTimeToFileTime(const QDateTime &local);

// The key state (MK_* bits) of keyboard modifiers and mouse buttons: the
// left button unless the right or middle one is held.
uint32_t KeyStateFromShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// Drop effect of a target item for a drag (DROPEFFECT_*).
uint32_t DropPIDLTargetGetEffect(const std::vector<PCItemIDList> &dragged, PCItemIDList targetAbsolute,
                                 uint32_t keyState);
uint32_t DropPIDLTargetGetEffect(const std::vector<PCItemIDList> &dragged, const TShellFolderPtr &targetParent,
                                 PCItemIDList targetRelative, PCItemIDList targetAbsolute, uint32_t keyState);
