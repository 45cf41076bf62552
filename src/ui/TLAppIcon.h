// The program's own icon, compiled into the executable: every window, the
// splash, the tray and the desktop entry show it.
#pragma once

#include <QIcon>
#include <QString>

// The resource path of the icon's drawing (an SVG).
QString TLAppIconPath();
// The icon, drawn at whatever size is asked of it.
QIcon TLAppIcon();
// The icon of an instance with administrator rights: the program's own with a
// shield.
QIcon TLAppAdminIcon();
// The light "more" chevron of toolbars too narrow for their buttons, for
// dark skins (a style sheet url).
QString TLToolbarMoreLightIconPath();
// Gives the application the icon, so every window of the process shows it in
// its title bar; a window that sets its own keeps that one.
void TLInstallAppIcon();
