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
};

const int TLLangDefaultsCount = int(sizeof TLLangDefaults / sizeof TLLangDefaults[0]);
