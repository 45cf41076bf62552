// Settings of [General], [Files], [Colors], [Thumbnails], [AutoUpdate],
// [Comparison] and the single values of [QuickView].
#pragma once

#include <QStringList>

class TMemIniFile;

namespace TrovelanderSetting {

void LoadFilesSection(TMemIniFile &ini);
void SaveFilesSection(TMemIniFile &ini);
void LoadGeneralSection(TMemIniFile &ini);
void SaveGeneralSection(TMemIniFile &ini);
void LoadColorsSection(TMemIniFile &ini);
void SaveColorsSection(TMemIniFile &ini);
void LoadThumbnailsSection(TMemIniFile &ini);
void SaveThumbnailsSection(TMemIniFile &ini);
void LoadAutoUpdateSection(TMemIniFile &ini);
void SaveAutoUpdateSection(TMemIniFile &ini);
void LoadComparisonSection(TMemIniFile &ini);
void SaveComparisonSection(TMemIniFile &ini);
void LoadQuickViewSection(TMemIniFile &ini);
void SaveQuickViewSection(TMemIniFile &ini);
// Frees the lists of this catalogue (file colours, content strings).
void CloseGeneralCatalogue();
// The GUI font defaults from the desktop's font (called by InitGlobalVariables).
void InitGeneralFontDefaults();
// [AutoUpdate] "LastChecked" and "DontAskBefore" from their variables (SaveAutoUpdateToIni).
void WriteAutoUpdateStamps(TMemIniFile &ini);
// [Colors] "ImmersiveSkin" into its variable (ReadImmersiveSkinState).
void ReadImmersiveSkinKey(TMemIniFile &ini);

// History of content-search texts ([Files] "ContentStrings"); the search
// helpers of the list stores work on it too.
extern QStringList ContentStrings;

} // namespace TrovelanderSetting
