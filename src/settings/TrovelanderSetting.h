// The settings store: process-wide setting variables and the routines that
// load and save them from the main ini, shared by every process role.
// Everything lives in the namespace TrovelanderSetting.
#pragma once

#include "platform/core/TLSets.h"

#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsPanes.h"
#include "settings/TLSettingsStores.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class TMemIniFile;
class TIniFileLock;
class QWidget;
class QUrl;

namespace TrovelanderSetting {

enum TIniSection : int
{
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
    return SetOf(members);
}

// Path variables, computed once per process by InitGlobalVariables.
extern QString TLExePath; // program folder, with trailing delimiter
extern bool TLPortableInstall;
extern QString TLAppDataPath;   // per-user data folder, with trailing delimiter
extern QString TLIniFolderPath; // with trailing delimiter
extern QString TLIniFilePath;   // the main ini
extern bool TLInitialiazed;

extern QString IniPath;      // main ini path of the last LoadSettings / SaveSettings
extern TMemIniFile *IniFile; // the open copy while LoadSettings or SaveSettings runs

// The copy of an ini made for a read-modify-write: the advisory lock on the
// file is held until this object is destroyed, so no other process (or
// thread) of the installation writes the file in between.
struct TLockedIniFile
{
    std::unique_ptr<TIniFileLock> Lock;
    std::unique_ptr<TMemIniFile> Ini;

    TLockedIniFile();
    TLockedIniFile(std::unique_ptr<TIniFileLock> lock, std::unique_ptr<TMemIniFile> ini);
    TLockedIniFile(TLockedIniFile &&) noexcept;
    TLockedIniFile &operator=(TLockedIniFile &&) noexcept;
    ~TLockedIniFile();

    explicit operator bool() const { return Ini != nullptr; }
    // Why the copy could not be had (naming the file), when it could not.
    QString Error;
    TMemIniFile *operator->() const { return Ini.get(); }
    TMemIniFile &operator*() const { return *Ini; }
};

// The page opened on the first start of a portable installation.
extern const QString WelcomePageUrl;

void InitGlobalVariables();
void LoadSettings(const QString &path);
// Writes the selected sections; false (and the file as it was) on failure,
// with one line on the log and, in error, the reason naming the file.
bool SaveSettings(const QString &path, TIniSections sections, QString *error = nullptr);
void CloseSettings();
// Takes the file's lock (waiting for it in the kernel while another writer
// holds it) and makes the copy; a copy that cannot be read is tried again
// every 100 ms. Empty, with its Error, when either could not be had within
// timeoutMs; a lock file that cannot be made (a read-only or full folder)
// fails at once, since waiting would not help. A failure goes to the log
// once, not again for the same file and reason until the file is had.
TLockedIniFile SafeCreateIni(const QString &iniPath, uint32_t timeoutMs);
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

// The skin manager registers a skin file by its full path; LoadCustomSkins
// hands it every file of the skin folders.
void SetCustomSkinRegistrar(std::function<void(const QString &path)> registrar);

// Seams for tests (and nothing else).
// Millisecond tick counter (wrapping at 2^32) and sleep used by the retries;
// empty functions restore the real clock.
void SetRetryClock(std::function<uint32_t()> tickCount, std::function<void(uint32_t ms)> sleep);
// How a web address is opened; empty restores the desktop's default browser.
void SetUrlOpener(std::function<void(const QUrl &url)> opener);
// Screen dots per inch for window placements; 0 restores the screen's own.
void SetScreenDpiForTests(int dpi);
// Forgets the computed locations so InitGlobalVariables runs again, with the
// given program folder (empty: the real one).
void ResetForTests(const QString &exeFolder = QString());

} // namespace TrovelanderSetting
