// The user's folders (Desktop, Downloads, ...) as the desktop names them in
// $XDG_CONFIG_HOME/user-dirs.dirs. Read on every call, so a change made by
// the desktop is seen at once.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The names of user-dirs.dirs without their "XDG_" and "_DIR" parts.
QStringList XdgUserDirNames(); // DESKTOP DOWNLOAD TEMPLATES PUBLICSHARE DOCUMENTS MUSIC PICTURES VIDEOS

// The folder of one name: the user's setting when present; otherwise
// $HOME/Desktop for DESKTOP and $HOME for the others; empty for an unknown
// name.
QString XdgUserDir(const QString &name);
// Every name's folder (as XdgUserDir gives it) from one read of the file.
QHash<QString, QString> XdgUserDirMap();
// The names the user's file sets, each with its folder ("$HOME/" expanded);
// names it leaves out are absent.
QHash<QString, QString> XdgUserDirsConfigured();
// The folder the desktop's own tools create for a name on a first login
// ($HOME/Documents for DOCUMENTS, ...); empty for an unknown name.
QString XdgUserDirStandardFolder(const QString &name);
