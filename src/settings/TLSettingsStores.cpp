#include "settings/TLSettingsStores.h"

#include "platform/ini/TLIniFile.h"

namespace TrovelanderSetting {

void LoadEditorsSection(TMemIniFile &) {}
void SaveEditorsSection(TMemIniFile &) {}
void LoadPluginsTLXSection(TMemIniFile &) {}
void SavePluginsTLXSection(TMemIniFile &) {}
void LoadForcedViewModes(TMemIniFile &) {}
void SaveForcedViewModes(TMemIniFile &) {}
void CloseStoresCatalogue() {}

} // namespace TrovelanderSetting
