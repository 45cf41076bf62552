#include "settings/TLSettingsGeneral.h"

#include "platform/ini/TLIniFile.h"

namespace TrovelanderSetting {

void LoadFilesSection(TMemIniFile &) {}
void SaveFilesSection(TMemIniFile &) {}
void LoadGeneralSection(TMemIniFile &) {}
void SaveGeneralSection(TMemIniFile &) {}
void LoadColorsSection(TMemIniFile &) {}
void SaveColorsSection(TMemIniFile &) {}
void LoadThumbnailsSection(TMemIniFile &) {}
void SaveThumbnailsSection(TMemIniFile &) {}
void LoadAutoUpdateSection(TMemIniFile &) {}
void SaveAutoUpdateSection(TMemIniFile &) {}
void LoadComparisonSection(TMemIniFile &) {}
void SaveComparisonSection(TMemIniFile &) {}
void LoadQuickViewSection(TMemIniFile &) {}
void SaveQuickViewSection(TMemIniFile &) {}
void CloseGeneralCatalogue() {}
void InitGeneralFontDefaults() {}
void WriteAutoUpdateStamps(TMemIniFile &) {}
void ReadImmersiveSkinKey(TMemIniFile &) {}

QStringList ContentStrings;

} // namespace TrovelanderSetting
