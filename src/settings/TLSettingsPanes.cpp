#include "settings/TLSettingsPanes.h"

#include "platform/ini/TLIniFile.h"

namespace TrovelanderSetting {

void LoadRootPathsSection(TMemIniFile &) {}
void SaveRootPathsSection(TMemIniFile &) {}
void LoadPaneSection(TMemIniFile &, int) {}
void SavePaneSection(TMemIniFile &, int) {}

} // namespace TrovelanderSetting
