// Shortcuts. A shortcut to a file-system item is a symbolic link; one to a
// virtual item (Trash, Computer) or to a URL is a desktop entry of type Link.
// Both kinds are read back to their target.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QString>
#include <cstdint>

struct TShellLinkInfo
{
    QString PathName;
    QString Arguments;
    QString Description;
    QString WorkingDirectory;
    QString IconLocation;
    int32_t IconIndex = 0;
    int32_t ShowCmd = 1;
    uint16_t HotKey = 0;          // virtual key in the low byte, modifiers in the high byte
    PItemIDList PIDL = nullptr;   // the target's absolute list; the caller frees it after a successful read
    bool UsePIDLWhenSet = false;  // set by callers: start the target through PIDL
};

// Writes linkFile pointing at target (an absolute list). Never replaces an
// existing file. Answers whether the shortcut was made. A file-system target
// becomes a symbolic link (the description has no place there); any other
// target a desktop entry, whose file must be named "*.desktop" (desktops and
// our namespace recognise entries by that name only): the entry's Name is
// the description, else the target's display name, and its Comment the
// description. Virtual folders are written as the URIs other file managers
// understand ("trash:///", "computer:///", "network:///"); folders without
// one keep their parsing name ("::{GUID}"). Callers that pick the name ask
// ShellLinkNeedsDesktopEntry first.
bool CreateShellLink(PCItemIDList target, const QString &description, const QString &linkFile);
// Whether a shortcut to target is a desktop entry rather than a symlink.
bool ShellLinkNeedsDesktopEntry(PCItemIDList target);
// A desktop entry of type Link to a URL, written as CreateShellLink writes
// one (never replacing a file). name empty: the URL itself.
bool CreateDesktopLinkFile(const QString &url, const QString &name, const QString &description,
                           const QString &linkFile);
// True when every part of the shortcut could be read. A symlink gives its
// target's path (a relative target resolved against the link's folder); a
// desktop entry of type Link its URL (a local path for "file:" URLs), one of
// type Application its program (searched in PATH) and the rest of its Exec
// line as Arguments, with Description = Comment, IconLocation = Icon and
// WorkingDirectory = Path. PIDL is the target's list when the target exists
// (nil for a dangling link or a URL outside the namespace); a list already in
// info is overwritten, not freed. Linux shortcuts have no show command or hot
// key: ShowCmd 1, HotKey 0, IconIndex 0.
bool GetShellLinkInfo(const QString &linkFile, TShellLinkInfo &info);
// The target's path (or URL of a link entry); empty for anything that is not a shortcut.
QString GetLinkTarget(const QString &linkFile);
// The target's absolute list (caller frees); nil when it cannot be had.
PItemIDList GetLinkPIDL(const QString &linkFile);
PItemIDList GetLinkPIDL(PCItemIDList absoluteLink);
// Whether the file is a desktop entry of type Link.
bool IsDesktopLinkFile(const QString &path);
