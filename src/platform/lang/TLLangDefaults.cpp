#include "platform/lang/TLLangDefaults.h"

// One entry per constant, with its English text. Later subsystems add theirs.
const TLLangDefault TLLangDefaults[] = {
    // File sizes
    {"TLUnitByte", "B"},
    {"TLUnitKB", "KB"},
    {"TLUnitMB", "MB"},
    {"TLUnitGB", "GB"},
    {"TLUnitTB", "TB"},
    {"TLUnitPB", "PB"},
    // Progress titles of one-call file operations
    {"TLOpsTrdCopy", "Copy"},
    {"TLOpsTrdDelete", "Delete"},
    {"TLOpsTrdMove", "Move"},
    {"TLOpsTrdRename", "Renaming"},
    // Start-up
    {"frmSplashLoadSettings", "Loading settings..."},
    {"frmSplashInitAppl", "Initializing application..."},
    {"frmSplashInitLists", "Initializing list views..."},
    {"frmSplashApplySettings", "Applying settings..."},
    {"frmSplashInitTools", "Initializing tools..."},
    {"TLUnexpectedError", "Unexpected error"},
    {"TLListParentFolder", "Go to parent folder"},
    // Info tips of items
    {"TLTipType", "Type:"},
    {"TLTipSize", "Size:"},
    {"TLTipModified", "Date modified:"},
    // Names of the namespace's own folders and columns
    {"TLShellDesktop", "Desktop"},
    {"TLShellHome", "Home"},
    {"TLShellComputer", "Computer"},
    {"TLShellTrash", "Trash"},
    {"TLShellNetwork", "Network"},
    {"TLShellLibraries", "Libraries"},
    {"TLShellRootVolume", "File System"},
    {"TLShellColName", "Name"},
    {"TLShellColSize", "Size"},
    {"TLShellColType", "Type"},
    {"TLShellColModified", "Date Modified"},
    {"TLShellColOriginalLocation", "Original Location"},
    {"TLShellColDateDeleted", "Date Deleted"},
    // Known folders without a folder name of their own
    {"TLKnownConfig", "Configuration"},
    {"TLKnownData", "Application Data"},
    {"TLKnownCache", "Cache"},
    {"TLKnownState", "State"},
    {"TLKnownRuntime", "Runtime"},
    // Names of the built-in file-mask categories
    {"TLMaskCatImages", "Images"},
    {"TLMaskCatVideo", "Video"},
    {"TLMaskCatAudio", "Audio"},
    {"TLMaskCatDocuments", "Documents"},
    {"TLMaskCatArchives", "Compr. Arch."},
    {"TLMaskCatDatabases", "Databases"},
    {"TLMaskCat3DCAD", "3D & CAD"},
    {"TLMaskCatCode", "Code"},
    {"TLMaskCatFonts", "Fonts"},
    {"TLMaskCatConfigSys", "Config./Syst."},
    {"TLMaskCatAll", "All"},
    // Text scale
    {"TLPrefsNeedARestart", "To apply those changes, Trovelander needs a restart"},
};

const int TLLangDefaultsCount = int(sizeof TLLangDefaults / sizeof TLLangDefaults[0]);
