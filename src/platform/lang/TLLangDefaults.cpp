/*
 * Holds the built-in English texts as plain pairs of constant name and text, which TLLanguage.cpp
 * copies into a hash the first time its shared state is used. TLText looks for an override from
 * the language file first, then for the text here, and returns the bare name when neither has it.
 * The order of entries has no effect, but of two entries with the same name the later one would
 * win. Names must also differ by more than case, because language files are matched in lower case.
 * Changing a "%s" here changes which translations OverridesFrom accepts, as their places must
 * match.
 */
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
    // Password dialog
    {"formGetPasswordCaption", "Enter Password"},
    {"formGetPasswordUser", "&User"},
    {"formGetPasswordPassword", "&Password"},
    {"formGetPasswordShowPwd", "&Show Caption"},
    {"formGetPasswordOK", "&Ok"},
    {"formGetPasswordCancel", "&Cancel"},
    {"formGetPasswordHelp", "&Help"},
    {"TLArcPwdNeeded", "A password is needed for\r\n%s"},
    // Message API
    {"TLMsgRememberChoice", "Remember my choice"},
    // Confirmation dialog of long-running operations
    {"frmConfirmDialogCaption", "Confirmation needed"},
    {"frmConfirmDialogBtnElevate", "&Try Elevated"},
    {"frmConfirmDialogBtnElevateHint", "Try to resolve this error by using higher privileges"},
    {"frmConfirmDialogBtnYes", "&Yes"},
    {"frmConfirmDialogBtnNo", "&No"},
    {"frmConfirmDialogBtnOK", "&Ok"},
    {"frmConfirmDialogBtnIgnore", "&Ignore"},
    {"frmConfirmDialogBtnIgnoreHint", "Ignore this exception and continue the current operation"},
    {"frmConfirmDialogBtnRetry", "&Retry"},
    {"frmConfirmDialogBtnRetryHint", "Retry the same operation for the current item"},
    {"frmConfirmDialogBtnRename", "Rena&me"},
    {"frmConfirmDialogBtnRenameHint", "Give a new name to the destination item"},
    {"frmConfirmDialogBtnViewLog", "Vie&wLog"},
    {"frmConfirmDialogBtnViewLogHint", "Display a log of the operation in this window"},
    {"frmConfirmDialogBtnCancel", "&Cancel"},
    {"frmConfirmDialogBtnCancelHint", "Cancel the current operation"},
    {"frmConfirmDialogApplyToAll", "&Apply my choice to following similar questions"},
    {"TLOpsTrdSaveAs", "Change the item name"},
    {"TLOpsTrdSaveAsAborted", "If you want to cancel the operation on this file, press 'Ignore'.\r\n"
                              "If you want to cancel the operation for all files, press 'Cancel'.\r\n"
                              "If you want to go back to the rename window, press 'Rename'."},
    // Text scale
    {"TLPrefsNeedARestart", "To apply those changes, Trovelander needs a restart"},
    // Shell folder model
    {"TLListDirType", "[folder]"},
    {"TLListUpDirType", "[up]"},
    {"TLListFolderNotFound", "The folder \"%s\" cannot be found."},
    {"TLListNoFolderCanBeShown", "No folder can be shown: \"%s\" and every folder tried instead could not be listed."},
};

// The whole table's bytes divided by one entry's bytes, so the count follows when an entry is
// added: 100 entries of 16 bytes would give 1600 / 16 = 100. It has to be worked out here, since
// the header declares the array without a length and sizeof cannot be applied to it there. The
// header must stay included as well: a const object at namespace scope is private to its source
// file unless an extern declaration came first. Both the table and the count are
// constant-initialised, so code that runs during start-up of other static objects can already read
// them.
const int TLLangDefaultsCount = int(sizeof TLLangDefaults / sizeof TLLangDefaults[0]);
