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
// existing file. Answers whether the shortcut was made.
bool CreateShellLink(PCItemIDList target, const QString &description, const QString &linkFile);
// True when every part of the shortcut could be read.
bool GetShellLinkInfo(const QString &linkFile, TShellLinkInfo &info);
// The target's path (or URL of a link entry); empty for anything that is not a shortcut.
QString GetLinkTarget(const QString &linkFile);
// The target's absolute list (caller frees); nil when it cannot be had.
PItemIDList GetLinkPIDL(const QString &linkFile);
PItemIDList GetLinkPIDL(PCItemIDList absoluteLink);
// Whether the file is a desktop entry of type Link.
bool IsDesktopLinkFile(const QString &path);
