#include "app/TLProcessRoles.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"

#include <iterator>
#include <memory>

namespace {

bool IsSwitch(const QStringList &tokens, qsizetype at, const char *name)
{
    return at < tokens.size() && tokens[at].compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

// A file that exists but cannot be read counts as missing.
std::unique_ptr<TMemIniFile> OpenIniForReading(const QString &path)
{
    if (!NativeFileExists(path))
        return nullptr;
    try {
        return std::make_unique<TMemIniFile>(path);
    } catch (const Exception &) {
        return nullptr;
    }
}

} // namespace

TLRoleChoice TLChooseProcessRole(const QStringList &tokens)
{
    const qsizetype argCount = tokens.size() - 1;
    TLRoleChoice c;
    if (IsSwitch(tokens, 1, "-TLViewer") || IsSwitch(tokens, 1, "-TLViewerIPC")) {
        c.Role = TLProcessRole::prViewer;
        c.Title = TLText("TLTitleViewer");
    } else if (IsSwitch(tokens, 1, "-TLDiff")) {
        c.Role = TLProcessRole::prDiff;
        c.Title = TLText("TLTitleDiff");
        c.LoadSettingsFirst = true;
    } else if (argCount > 1 && IsSwitch(tokens, 1, "-TLOperation")) {
        c.Role = TLProcessRole::prOperation;
        c.Title = TLText("TLTitleOperation");
        c.MainFormOnTaskbar = false;
        c.ShowMainForm = false;
    } else if (argCount > 1 && IsSwitch(tokens, 1, "-TLHash")) {
        c.Role = TLProcessRole::prHash;
        c.Title = QStringLiteral("Trovelander Hash Tool");
    } else if (argCount > 1 && IsSwitch(tokens, 1, "-TLDupFinder")) {
        c.Role = TLProcessRole::prDupFinder;
        c.Title = QStringLiteral("Trovelander Duplicates Finder");
    } else {
        c.Role = TLProcessRole::prMainWindow;
        c.Title = QStringLiteral("Trovelander");
    }
    return c;
}

QString TLProcessRoleName(TLProcessRole role)
{
    switch (role) {
    case TLProcessRole::prMainWindow:
        return QStringLiteral("main window");
    case TLProcessRole::prViewer:
        return QStringLiteral("viewer");
    case TLProcessRole::prDiff:
        return QStringLiteral("compare window");
    case TLProcessRole::prOperation:
        return QStringLiteral("elevated file operation");
    case TLProcessRole::prHash:
        return QStringLiteral("hash tool");
    case TLProcessRole::prDupFinder:
        return QStringLiteral("duplicate finder");
    }
    return {};
}

bool TLNeedsSingleInstanceCheck(const QStringList &tokens, bool runOnce)
{
    return runOnce && !IsSwitch(tokens, 1, "-New");
}

bool TLReadRunOnce(const QString &mainIniPath)
{
    const std::unique_ptr<TMemIniFile> ini = OpenIniForReading(mainIniPath);
    return ini && ini->ReadBool(QStringLiteral("General"), QStringLiteral("RunOnce"), false);
}

uint32_t TLInstallerLanguageID(const QString &languageName)
{
    // The installer writes these names; a translated or re-cased name is not
    // one of them and must not pick a language by accident.
    static const struct
    {
        const char *Name;
        uint32_t ID;
    } names[] = {
        {"Arabic", 1025},    {"ChineseSimplified", 2052},
        {"Czech", 1029},     {"Danish", 1030},
        {"Dutch", 1043},     {"English", 1033},
        {"French", 1036},    {"German", 1031},
        {"Hungarian", 1038}, {"Japanese", 1041},
        {"Korean", 1042},    {"Polish", 1045},
        {"Russian", 1049},   {"Slovak", 1051},
        {"Spanish", 1034},   {"Slovenian", 1060},
        {"Swedish", 1053},   {"Italian", 1040},
    };
    for (const auto &n : names)
        if (languageName == QLatin1String(n.Name))
            return n.ID;
    return 0;
}

QString TLInstallerIniPath(const QString &iniFolder)
{
    QString folder = iniFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("Installer.ini");
}

uint32_t TLReadInstallerLanguage(const QString &installerIniPath)
{
    QString name;
    if (const std::unique_ptr<TMemIniFile> ini = OpenIniForReading(installerIniPath))
        name = ini->ReadString(QStringLiteral("General"), QStringLiteral("LanguageName"), QString());
    // Deleted after every read, readable or not: the installer's choice
    // belongs to the first start only.
    if (NativeFileExists(installerIniPath))
        NativeDeleteFile(installerIniPath);
    return name.isEmpty() ? 0 : TLInstallerLanguageID(name);
}

uint32_t TLStartupLanguageID(const QString &iniFolder, const QString &mainIniPath)
{
    if (const uint32_t installer = TLReadInstallerLanguage(TLInstallerIniPath(iniFolder)))
        return installer;
    int32_t id = TLEnglishLanguageID;
    if (const std::unique_ptr<TMemIniFile> ini = OpenIniForReading(mainIniPath))
        id = ini->ReadInteger(QStringLiteral("General"), QStringLiteral("LanguageID"), TLEnglishLanguageID);
    if (id < 0)
        return 0;
    return id == 0 ? TLEnglishLanguageID : uint32_t(id);
}
