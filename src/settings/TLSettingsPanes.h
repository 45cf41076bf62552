// Settings of the two file panes: [RootPaths], [LeftPane], [RightPane].
#pragma once

class TMemIniFile;

namespace TrovelanderSetting {

void LoadRootPathsSection(TMemIniFile &ini);
void SaveRootPathsSection(TMemIniFile &ini);
// paneNumber 1: the left pane ([LeftPane], keys ending in 1); 2: the right pane.
void LoadPaneSection(TMemIniFile &ini, int paneNumber);
void SavePaneSection(TMemIniFile &ini, int paneNumber);

} // namespace TrovelanderSetting
