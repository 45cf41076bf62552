/*
 * Keeps one secret in an ini file of its own. Reading takes the value from a loaded copy and
 * treats an unreadable file like a missing key; writing changes the value in a locked ini and then
 * has UpdateFile write it back.
 */
#include "hashtool/HashToolKey.h"

#include "platform/ini/TLIniFile.h"
#include "settings/TrovelanderSetting.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

const QString kSection = QStringLiteral("HashTool");
const QString kKey = QStringLiteral("VirusTotalAPIKey");

} // namespace

QString HashToolKeyIniPath()
{
    return TrovelanderSetting::TLIniFolderPath + QStringLiteral("TLHashToolKey.ini");
}

QString ReadVTAPIKey()
{
    const std::unique_ptr<TMemIniFile> ini = ReadIniIfReadable(HashToolKeyIniPath());
    return ini ? ini->ReadString(kSection, kKey, QString()) : QString();
}

bool WriteVTAPIKey(const QString &key)
{
    const QString path = HashToolKeyIniPath();
    // With no file there is no key to remove, so none is made.
    if (key.isEmpty() && !QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    TrovelanderSetting::TLockedIniFile ini = TrovelanderSetting::SafeCreateIni(path, 5000);
    if (!ini)
        return false;
    if (key.isEmpty())
        ini->DeleteKey(kSection, kKey);
    else
        ini->WriteString(kSection, kKey, key);
    // Must come before UpdateFile, which does the writing.
    ini->SetPrivate(true);
    try {
        ini->UpdateFile();
    } catch (const std::exception &) {
        return false;
    }
    return true;
}
