/*
 * Keeps a newest-first list of folders in one ini section and does the file handling around it.
 * The overloads that take an ini object or a list let ini exceptions through; those that take a
 * path catch them, log the message and answer an empty list or false. Adding runs load, push and
 * save on one locked ini object, so no step works on an older copy of the list.
 */
#include "settings/TLRecentDestinations.h"

#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "settings/TrovelanderSetting.h"

#include <QDebug>

namespace TrovelanderSetting {

namespace {

constexpr uint32_t kRecentDestLockTimeoutMs = 5000;

QString RecKey(int i)
{
    return QStringLiteral("Rec") + QString::number(i);
}

} // namespace

const QString kRecentDestSection = QStringLiteral("RecentDest");

QStringList LoadRecentDestinations(const TMemIniFile &ini)
{
    QStringList list;
    for (int i = 1; i <= kRecentDestMax; ++i) {
        const QString value = ini.ReadString(kRecentDestSection, RecKey(i), QString());
        if (!value.isEmpty())
            list << value;
    }
    return list;
}

void SaveRecentDestinations(TMemIniFile &ini, const QStringList &list)
{
    // Without this, a list shorter than the stored one would leave its old higher-numbered keys
    // behind.
    ini.EraseSection(kRecentDestSection);
    int n = 0;
    for (const QString &value : list) {
        if (value.isEmpty())
            continue;
        if (n == kRecentDestMax)
            break;
        ini.WriteString(kRecentDestSection, RecKey(++n), value);
    }
}

QStringList PushRecentDestination(const QStringList &list, const QString &destination)
{
    if (destination.isEmpty())
        return list;
    QStringList out;
    out.reserve(kRecentDestMax);
    // Pushing "/b/" onto "/a/", "/b/" gives "/b/", "/a/": the loop below skips the older copy.
    out << destination;
    for (const QString &value : list) {
        if (out.size() == kRecentDestMax)
            break;
        // Folder names differ by case on this file system: "/t/A/" is not "/t/a/".
        if (!value.isEmpty() && value != destination)
            out << value;
    }
    return out;
}

QStringList LoadRecentDestinations(const QString &iniPath)
{
    if (iniPath.isEmpty())
        return {};
    try {
        const TMemIniFile ini(iniPath);
        return LoadRecentDestinations(ini);
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
        return {};
    }
}

bool AddRecentDestination(const QString &iniPath, const QString &destination)
{
    if (iniPath.isEmpty())
        return false;
    // Nothing to add counts as success and does not take the lock.
    if (destination.isEmpty())
        return true;
    TLockedIniFile safe = SafeCreateIni(iniPath, kRecentDestLockTimeoutMs);
    if (!safe)
        return false;
    try {
        SaveRecentDestinations(*safe, PushRecentDestination(LoadRecentDestinations(*safe), destination));
        // The save above changes the ini object; this call writes it out, still under the lock.
        safe->UpdateFile();
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
        return false;
    }
    return true;
}

} // namespace TrovelanderSetting
