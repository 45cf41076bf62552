// The settings store: process-wide setting variables and the routines that
// load and save them from the main ini, shared by every process role.
// Everything lives in the namespace TrovelanderSetting.
#pragma once

#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsPanes.h"
#include "settings/TLSettingsStores.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TMemIniFile;
class QWidget;

namespace TrovelanderSetting {

enum TIniSection : int {
    isAllSections,
    isGeneral,
    isAutoUpdate,
    isFileOp,
    isLeftPane,
    isRightPane,
    isFiles,
    isMaps,
    isColors,
    isThumbnails,
    isComparison,
    isQuickView,
    isHashTool,
    isFolderComparison,
    isOptions,
    isRecentArcParams,
    isDuplicateFinder,
    isDefaultMaskCat,
    isRecentDest,
    isRootPaths,
    isEditors,
    isTabFolder1,
    isTabFolder2,
    isNonWinFS,
    isPluginTLX,
    isFavorites
};
// A set of TIniSection: bit n for the member of ordinal n.
using TIniSections = uint32_t;
constexpr TIniSections IniSections(std::initializer_list<TIniSection> members)
{
    TIniSections s = 0;
    for (TIniSection m : members)
        s |= 1u << m;
    return s;
}

// Path variables, computed once per process by InitGlobalVariables.
extern QString TLExePath;       // program folder, with trailing delimiter
extern bool TLPortableInstall;
extern QString TLAppDataPath;   // per-user data folder, with trailing delimiter
extern QString TLIniFolderPath; // with trailing delimiter
extern QString TLIniFilePath;   // the main ini
extern bool TLInitialiazed;

extern QString IniPath;      // main ini path of the last LoadSettings / SaveSettings
extern TMemIniFile *IniFile; // the open copy while LoadSettings or SaveSettings runs

void InitGlobalVariables();
void LoadSettings(const QString &path);
// Writes the selected sections; false (and the file as it was) on failure.
bool SaveSettings(const QString &path, TIniSections sections);
void CloseSettings();
std::unique_ptr<TMemIniFile> SafeCreateIni(const QString &iniPath, uint32_t timeoutMs);
bool SaveKeyValInstantlyStr(const QString &iniPath, const QString &section, const QString &key, const QString &value);
bool SaveKeyValInstantlyInt(const QString &iniPath, const QString &section, const QString &key, int32_t value);
void SaveAutoUpdateToIni();
void ReadImmersiveSkinState(const QString &path);
void LoadCustomSkins();
void ExecuteFirstPortableInstall();
void SaveWindowPlacementToIni(const QString &sectionName, QWidget *form, TMemIniFile *iniFile);
void GetWindowPlacementFromIni(const QString &sectionName, int32_t &winLeft, int32_t &winTop, int32_t &winWidth,
                               int32_t &winHeight, bool &winMaximized, TMemIniFile *iniFile);
int32_t GetMessageBoxRememberedChoice(const QString &msgBoxId);
void SetMessageBoxRememberedChoice(const QString &msgBoxId, int32_t rememberedChoice);

} // namespace TrovelanderSetting
