// The one executable of Trovelander. The first argument picks the process
// role; until the main window exists, every role starts, finds its settings
// and language, and ends cleanly.
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/uShellUiServices.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trovelander"));
    QApplication::setApplicationVersion(QStringLiteral(TROVE_VERSION));

    TrovelanderSetting::InitGlobalVariables();
    InitGlobalVariables();
    InstallShellUiServices();

    // The language: the installer's hand-over, else the main ini's choice.
    int32_t iniLanguage = TLEnglishLanguageID;
    try {
        const TMemIniFile ini(TrovelanderSetting::TLIniFilePath);
        iniLanguage = ini.ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), TLEnglishLanguageID);
    } catch (const Exception &) {
        // an unreadable main ini reads as empty
    }
    TLSetLanguage(TLChooseStartupLanguageID(TrovelanderSetting::TLIniFolderPath, iniLanguage),
                  TrovelanderSetting::TLExePath + QStringLiteral("Lang"));
    // Cloud-sync roots are read once and then followed while the program runs.
    InitOnlineStorageStatus();
    ShutdownOnlineStorageStatus();
    return 0;
}
