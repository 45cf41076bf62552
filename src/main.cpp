// The one executable of Trovelander. The first argument picks the process
// role. Roles whose windows are not built yet say so and end; the main-window
// role hands its arguments to a running main window when "RunOnce" asks for
// one window only, and otherwise starts, finds its settings and language, and
// ends cleanly until the main window exists.
#include "app/TLApplication.h"
#include "app/TLProcessRoles.h"
#include "app/UHandleNonCMDParams.h"
#include "app/UMySingleInst.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uOnlineStorageStatus.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "shellui/uShellUiServices.h"

#include <cstdio>

namespace {

int RunProcess()
{
    TrovelanderSetting::InitGlobalVariables();
    InitGlobalVariables();
    InstallShellUiServices();
    TLSetLanguage(int(TLStartupLanguageID(TrovelanderSetting::TLIniFolderPath, TrovelanderSetting::TLIniFilePath)),
                  TrovelanderSetting::TLExePath + QStringLiteral("Lang"));

    const QStringList tokens = TLArgumentTokens(QCoreApplication::arguments());
    const TLRoleChoice role = TLChooseProcessRole(tokens);
    if (role.Role != TLProcessRole::prMainWindow) {
        std::fprintf(stderr, "%s: the %s is not available in this version yet.\n", qPrintable(role.Title),
                     qPrintable(TLProcessRoleName(role.Role)));
        return 0;
    }

    RegisterMySingleInst();
    if (TLNeedsSingleInstanceCheck(tokens, TLReadRunOnce(TrovelanderSetting::TLIniFilePath)) &&
        !SingleInst().CanStartApp())
        return 0; // a running main window took the arguments

    // Cloud-sync roots are read once and then followed while the program runs.
    InitOnlineStorageStatus();
    ShutdownOnlineStorageStatus();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Exceptions escaping an event handler are logged, never shown in a box.
    TTLApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trovelander"));
    QApplication::setApplicationVersion(QStringLiteral(TROVE_VERSION));
    try {
        return RunProcess();
    } catch (...) {
        // Whatever escapes the start-up ends the process quietly.
        return 0;
    }
}
