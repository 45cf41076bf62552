#include "foundation/libShellLink.h"
bool CreateShellLink(PCItemIDList, const QString &, const QString &) { return false; }
bool GetShellLinkInfo(const QString &, TShellLinkInfo &) { return false; }
QString GetLinkTarget(const QString &) { return {}; }
PItemIDList GetLinkPIDL(const QString &) { return nullptr; }
PItemIDList GetLinkPIDL(PCItemIDList) { return nullptr; }
bool IsDesktopLinkFile(const QString &) { return false; }
