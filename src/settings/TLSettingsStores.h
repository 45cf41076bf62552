// The list stores of the settings: the packer registry [NonWinFS], editor
// rules [Editors], thumbnail plug-ins [PluginsTLX], forced viewer modes
// ([QuickView] numbered keys) and the search-text helpers.
#pragma once

class TMemIniFile;

namespace TrovelanderSetting {

void LoadEditorsSection(TMemIniFile &ini);
void SaveEditorsSection(TMemIniFile &ini);
void LoadPluginsTLXSection(TMemIniFile &ini);
void SavePluginsTLXSection(TMemIniFile &ini);
void LoadForcedViewModes(TMemIniFile &ini);
void SaveForcedViewModes(TMemIniFile &ini);
// Frees the lists of this catalogue (forced modes, plug-in extensions).
void CloseStoresCatalogue();

} // namespace TrovelanderSetting
