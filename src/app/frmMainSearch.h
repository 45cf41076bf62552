// The search page of a side: a third tab holding a pane in search mode.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QStringList>

class QObject;
class QTabWidget;
class QWidget;
class TfrmMainGui;

// Registers "ActSearchForShellItem" (Ctrl+F): a search request for the
// active pane, its folder or its selection.
void CreateSearchActions(TfrmMainGui &w);
// Opens or reuses the search page of the active pane's side for the paths:
// existing files give the masks (their names), existing folders the places.
void SearchInFolder(TfrmMainGui &w, QObject *Sender, const QStringList &FolderPaths);
// Removes the search page holding the pane Sender when the active pane searches.
void FrameSearchDestroy(TfrmMainGui &w, QObject *Sender);
// The search pane's quit event: the page goes later, from the event loop.
void FrameSearchOnQuit(TfrmMainGui &w, QObject *Sender);
// A result's folder: the side shows its exploration page, which browses
// there with the item preselected.
void FrameSearchOnQueryFolder(TfrmMainGui &w, QObject *Sender, PCItemIDList FolderFullID, PCItemIDList PreselectedPIDL);
// The tab control of the side holding the widget.
QTabWidget *SideOfPane(const TfrmMainGui &w, QWidget *pane);
