/*
 * Works out where the settings live, loads the main ini into the setting variables and writes
 * chosen parts of it back. InitGlobalVariables comes first, because the window placement, skin and
 * portable routines use the paths it fills. LoadSettings or SaveSettings comes next, because both
 * set IniPath, the file that the message box and auto-update routines work on. SafeCreateIni and
 * LockForUpdate are the two ways to a locked update: take the lock, read a fresh copy under it,
 * change the copy and call UpdateFile, so that values saved by another process meanwhile are not
 * overwritten with old ones. The first reports failure in its result, the second throws.
 */
#include "settings/TrovelanderSetting.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/ini/TLIniFile.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/xdg/TLXdg.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHash>
#include <QMutex>
#include <QScreen>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace TrovelanderSetting {

QString TLExePath;
bool TLPortableInstall = false;
QString TLAppDataPath;
QString TLIniFolderPath;
QString TLIniFilePath;
bool TLInitialiazed = false;

QString IniPath;
// Not an owner: it points at a copy that is local to LoadSettings or SaveSettings, so nobody may
// keep or delete it.
TMemIniFile *IniFile = nullptr;

const QString WelcomePageUrl = QStringLiteral("https://www.trovelander.org/welcome/");

namespace {

// The longest the calling thread is blocked waiting for a lock before a save gives up.
constexpr uint32_t kSaveTimeoutMs = 5000;
constexpr uint32_t kRetryIntervalMs = 100;

std::function<uint32_t()> GTickCount;
std::function<void(uint32_t)> GSleep;
std::function<void(const QUrl &)> GUrlOpener;
std::function<void(const QString &)> GSkinRegistrar;
int GScreenDpiOverride = 0;
QString GExeFolderOverride;

// Why each file could not be had the last time, so that the many writers of
// one file at exit say it once, not once each; a file had again is
// forgotten, so a later failure is said again.
QMutex GReportedLock;
// Keyed by ini path; the value is the last reason logged for that file.
QHash<QString, QString> GReportedFailures;

void ReportFailure(const QString &iniPath, const QString &why)
{
    {
        // The inner block frees the mutex before the log line is written, so a message handler
        // never runs while it is held.
        QMutexLocker lock(&GReportedLock);
        // A path not seen before gets an empty entry here, which differs from a real reason, so
        // the first failure is logged.
        QString &reported = GReportedFailures[iniPath];
        if (reported == why)
            return;
        reported = why;
    }
    qWarning().noquote() << QStringLiteral("Settings not saved: %1").arg(why);
}

void ForgetFailure(const QString &iniPath)
{
    QMutexLocker lock(&GReportedLock);
    GReportedFailures.remove(iniPath);
}

uint32_t TickCount()
{
    if (GTickCount)
        return GTickCount();
    using namespace std::chrono;
    // Truncation to 32 bits wraps like the system tick counter; the retry
    // arithmetic is modulo 2^32 for that reason.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint32_t ms)
{
    // A test's sleep can simply advance its own tick counter, so the retries run without real
    // waiting.
    if (GSleep)
        GSleep(ms);
    else
        QThread::msleep(ms);
}

// Why the lock of iniPath could not be had, naming the file.
QString LockFailure(const QString &iniPath, const TIniFileLock &lock)
{
    // An open lock file means the file itself was no obstacle and somebody else has the lock;
    // otherwise the system error tells why it could not be opened.
    return QStringLiteral("Cannot lock \"%1\" for writing: %2")
        .arg(iniPath, lock.LockFileOpen() ? QStringLiteral("another process holds it")
                                          : SysErrorText(lock.LockFileError()));
}

// Waits for the advisory lock of iniPath, in the kernel, so it is ours the
// moment its holder lets go; a process that never lets go costs timeoutMs.
// Without it, why says why.
std::unique_ptr<TIniFileLock> WaitForLock(const QString &iniPath, uint32_t timeoutMs, QString &why)
{
    if (iniPath.isEmpty() || !iniPath.startsWith(u'/')) {
        // A relative lock file would land in whatever the current folder is.
        why = QStringLiteral("Cannot lock \"%1\" for writing: not an absolute path").arg(iniPath);
        return nullptr;
    }
    auto lock = std::make_unique<TIniFileLock>(iniPath);
    if (!lock->TryLockFor(timeoutMs)) {
        // Written only on failure. After success the caller's text stays, which lets SafeCreateIni
        // keep the read error of an earlier round.
        why = LockFailure(iniPath, *lock);
        return nullptr;
    }
    return lock;
}

// For the writers that have no retry of their own: the lock or an error.
std::unique_ptr<TIniFileLock> LockForUpdate(const QString &iniPath)
{
    // Nothing is logged here: the reason travels in the EFOpenError, which SaveAutoUpdateToIni,
    // SaveWindowPlacementToIni and SetMessageBoxRememberedChoice let through to their callers.
    QString why;
    auto lock = WaitForLock(iniPath, kSaveTimeoutMs, why);
    if (!lock)
        throw EFOpenError(why);
    return lock;
}

// Keeps IniFile pointing at the open copy only while a load or save runs.
struct TIniFileScope
{
    explicit TIniFileScope(TMemIniFile *ini) { IniFile = ini; }
    // Sets null and not the earlier value, so scopes must not be nested: the end of an inner one
    // would take the pointer from the outer one.
    ~TIniFileScope() { IniFile = nullptr; }
    TIniFileScope(const TIniFileScope &) = delete;
    TIniFileScope &operator=(const TIniFileScope &) = delete;
};

int ScreenDpi(const QWidget *form)
{
    if (GScreenDpiOverride > 0)
        return GScreenDpiOverride;
    const QScreen *screen = form ? form->screen() : nullptr;
    // A window without a screen, or no window at all, falls back to the primary screen. The cast
    // keeps a process that has only a QCoreApplication, or none, away from the screen functions.
    if (!screen && qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInch()) : 96;
    // The result is above zero in every case, so callers may divide by it.
    return dpi > 0 ? dpi : 96;
}

// value * numerator / denominator rounded to the nearest integer.
int32_t MulDiv(int32_t value, int32_t numerator, int32_t denominator)
{
    // A zero denominator and a result outside 32 bits both give -1, which a caller cannot tell
    // from a true -1.
    if (denominator == 0)
        return -1;
    // Worked in double so the product cannot overflow 32 bits; halves go away from zero, so 2.5
    // becomes 3 and -2.5 becomes -3.
    const double r = std::round(double(value) * double(numerator) / double(denominator));
    if (r > INT32_MAX || r < INT32_MIN)
        return -1;
    return int32_t(r);
}

QString ExecutableFolder()
{
    if (!GExeFolderOverride.isEmpty())
        return GExeFolderOverride;
    // applicationDirPath needs an application object; before there is one, the kernel's link to
    // the running program gives the folder.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return ExcludeTrailingPathDelimiter(ExtractFilePath(NativeReadLink(QStringLiteral("/proc/self/exe"))));
}

struct TObsoleteKey
{
    const char *Section;
    const char *Key;
};
// Keys older versions wrote; every load removes them.
constexpr TObsoleteKey kObsoleteKeys[] = {
    {"General", "UseFont"},     {"General", "UseFontSize"},  {"General", "allwaysmax"}, {"FileOp", "FormTop"},
    {"FileOp", "FormLeft"},     {"Thumbnails", "FrameName"}, {"Thumbnails", "Height"},  {"Thumbnails", "Width"},
    {"LeftPane", "ColNameW1"},  {"LeftPane", "ColSizeW1"},   {"LeftPane", "ColTypeW1"}, {"LeftPane", "ColModW1"},
    {"LeftPane", "ColLastW1"},  {"LeftPane", "ColCreW1"},    {"LeftPane", "ColAttrW1"}, {"RightPane", "ColNameW2"},
    {"RightPane", "ColSizeW2"}, {"RightPane", "ColTypeW2"},  {"RightPane", "ColModW2"}, {"RightPane", "ColLastW2"},
    {"RightPane", "ColCreW2"},  {"RightPane", "ColAttrW2"},  {"QuickView", "VisID"},    {"QuickView", "VisOscillo"},
    {"Files", "FilterString"},
};

} // namespace

// The special members are defined here because the header only forward-declares TIniFileLock and
// TMemIniFile, and unique_ptr needs the complete types to destroy them.
TLockedIniFile::TLockedIniFile() = default;
TLockedIniFile::TLockedIniFile(std::unique_ptr<TIniFileLock> lock, std::unique_ptr<TMemIniFile> ini)
    : Lock(std::move(lock)), Ini(std::move(ini))
{
}
TLockedIniFile::TLockedIniFile(TLockedIniFile &&) noexcept = default;
TLockedIniFile &TLockedIniFile::operator=(TLockedIniFile &&) noexcept = default;
TLockedIniFile::~TLockedIniFile()
{
    Ini.reset(); // the copy goes before the lock is let go
    Lock.reset();
}

void SetRetryClock(std::function<uint32_t()> tickCount, std::function<void(uint32_t ms)> sleep)
{
    GTickCount = std::move(tickCount);
    GSleep = std::move(sleep);
}

void SetUrlOpener(std::function<void(const QUrl &url)> opener)
{
    GUrlOpener = std::move(opener);
}

void SetScreenDpiForTests(int dpi)
{
    GScreenDpiOverride = dpi;
}

void SetCustomSkinRegistrar(std::function<void(const QString &path)> registrar)
{
    GSkinRegistrar = std::move(registrar);
}

void ResetForTests(const QString &exeFolder)
{
    GExeFolderOverride = ExcludeTrailingPathDelimiter(exeFolder);
    // Only the computed locations are forgotten; IniPath, the hooks and the failures already
    // reported stay as they were.
    TLInitialiazed = false;
    TLExePath.clear();
    TLPortableInstall = false;
    TLAppDataPath.clear();
    TLIniFolderPath.clear();
    TLIniFilePath.clear();
}

void InitGlobalVariables()
{
    if (TLInitialiazed)
        return;
    // Set before the work, so the paths are computed once even when a folder below cannot be
    // created.
    TLInitialiazed = true;

    TLExePath = IncludeTrailingPathDelimiter(ExecutableFolder());
    TLAppDataPath = TLExePath;
    TLIniFolderPath = TLExePath + QStringLiteral("Ini/");
    // The marker is looked for beside the program: with the program in /opt/tl,
    // /opt/tl/Ini/Portable.ini makes the install portable and all data stays under /opt/tl/.
    TLPortableInstall = NativeFileExists(TLIniFolderPath + QStringLiteral("Portable.ini"));
    if (!TLPortableInstall) {
        // Otherwise the data goes to the user's configuration folder, by default
        // ~/.config/Trovelander/.
        TLAppDataPath = IncludeTrailingPathDelimiter(XdgConfigHome()) + QStringLiteral("Trovelander/");
        const TCreateDirResult r = TLForceDirectories(TLAppDataPath);
        if (r != cdrDone && r != cdrAlreadyExists) {
            qWarning().noquote() << QStringLiteral("Cannot create the settings folder \"%1\"; using the program folder")
                                        .arg(TLAppDataPath);
            TLAppDataPath = TLExePath;
            // From here on the fallback looks like a portable install, so TLPortableInstall can be
            // true without a Portable.ini.
            TLPortableInstall = true;
        }
        // Derived again from TLAppDataPath, which is by now either the user's folder or, after the
        // fallback, the program folder.
        TLIniFolderPath = TLAppDataPath + QStringLiteral("Ini/");
    }
    // The main ini holds the user's API keys of the map services: its folder
    // is the user's alone.
    if (!NativeDirectoryExists(TLIniFolderPath) &&
        !NativeCreateDir(ExcludeTrailingPathDelimiter(TLIniFolderPath), 0700))
        qWarning().noquote() << QStringLiteral("Cannot create the ini folder \"%1\"").arg(TLIniFolderPath);
    TLIniFilePath = TLIniFolderPath + QStringLiteral("Trovelander.ini");

    InitGeneralFontDefaults();
}

TLockedIniFile SafeCreateIni(const QString &iniPath, uint32_t timeoutMs)
{
    const uint32_t start = TickCount();
    QString why;
    for (;;) {
        // Unsigned subtraction stays right across the wrap: from 0xFFFFFF00 to 0x00000064 it gives
        // 0x164, that is 356 ms.
        const uint32_t elapsed = uint32_t(TickCount() - start);
        // Each round may wait only for what is left: after 1200 of 5000 ms the lock gets 3800.
        // Once the time is used up the wait is 0, a single try.
        auto lock = WaitForLock(iniPath, elapsed < timeoutMs ? timeoutMs - elapsed : 0, why);
        // Another writer held it for the whole time left, or the lock file
        // cannot be made at all: waiting longer helps neither.
        if (!lock)
            break;
        try {
            // Read only once the lock is held, so the copy has the last saved state and no other
            // writer that takes the lock can change the file under it.
            auto ini = std::make_unique<TMemIniFile>(iniPath);
            ForgetFailure(iniPath);
            // The lock moves into the result, so the caller holds it for as long as it keeps the
            // returned object.
            return TLockedIniFile(std::move(lock), std::move(ini));
        } catch (const EStreamError &e) {
            why = e.Message();
        }
        // A file that cannot be read: wait and try again.
        lock.reset();
        // The lock was let go just before, so other processes can get at the file during the
        // pause.
        SleepMs(kRetryIntervalMs);
        // Tested after a try, so even a timeout of 0 gets one attempt: the clock then stands at
        // about 100, which is more than 0.
        if (uint32_t(TickCount() - start) > timeoutMs)
            break;
    }
    ReportFailure(iniPath, why);
    TLockedIniFile failed;
    failed.Error = why;
    return failed;
}

void CloseSettings()
{
    // LoadSettings calls this first, so it also runs when nothing has been loaded yet.
    CloseGeneralCatalogue();
    CloseStoresCatalogue();
}

void LoadSettings(const QString &path)
{
    CloseSettings();
    IniPath = path;
    if (path.startsWith(u'/'))
        RemoveStaleIniTemporaries(path); // left by a save that was killed
    bool obsolete = false;
    bool existed = false;
    {
        // Read without the lock, since loading changes only this copy in memory; what has to be
        // written is done further down on a second copy.
        TMemIniFile ini(path);
        TIniFileScope scope(&ini);
        existed = ini.Existed();

        LoadRootPathsSection(ini);
        LoadPaneSection(ini, 1);
        LoadPaneSection(ini, 2);
        LoadFilesSection(ini);
        LoadEditorsSection(ini);
        LoadGeneralSection(ini);
        LoadColorsSection(ini);
        LoadThumbnailsSection(ini);
        LoadPluginsTLXSection(ini);
        LoadAutoUpdateSection(ini);
        LoadComparisonSection(ini);
        LoadQuickViewSection(ini);
        LoadForcedViewModes(ini);

        // The deletions serve as a test here: this copy is dropped unsaved, and Modified tells
        // whether the file needs the second pass.
        for (const TObsoleteKey &k : kObsoleteKeys)
            ini.DeleteKey(QLatin1String(k.Section), QLatin1String(k.Key));
        obsolete = ini.Modified();
    }
    // Reading never writes: only keys older versions left are taken out (and
    // a missing file is made), as a save of its own on the file as it is now.
    if (!obsolete && existed)
        return;
    QString why;
    const std::unique_ptr<TIniFileLock> lock = WaitForLock(path, kSaveTimeoutMs, why);
    if (!lock) {
        // Another process may hold the file: writing now could undo its save.
        qWarning().noquote() << QStringLiteral("Settings not written back: %1").arg(why);
        return;
    }
    try {
        // Read again under the lock, because another process may have saved since the first copy
        // was taken.
        TMemIniFile ini(path);
        for (const TObsoleteKey &k : kObsoleteKeys)
            ini.DeleteKey(QLatin1String(k.Section), QLatin1String(k.Key));
        // Asked anew: another process may have removed the keys or made the file while we waited,
        // and then there is nothing to write.
        if (ini.Modified() || !ini.Existed())
            ini.UpdateFile();
    } catch (const Exception &e) {
        // The settings are loaded; a folder we cannot write must not stop a start.
        qWarning().noquote() << QStringLiteral("Settings not written back to \"%1\": %2").arg(path, e.Message());
    }
}

bool SaveSettings(const QString &path, TIniSections sections, QString *error)
{
    // Set before the outcome is known, so a failed save also makes path the file of the later
    // message box and auto-update calls.
    IniPath = path;
    TLockedIniFile safe = SafeCreateIni(path, kSaveTimeoutMs);
    if (!safe) {
        // No log line here, SafeCreateIni has reported the failure already.
        if (error)
            *error = safe.Error;
        return false;
    }
    TMemIniFile &ini = *safe;
    // Declared after safe and so destroyed before it: IniFile is null again before the copy it
    // points at is freed.
    TIniFileScope scope(&ini);
    // Returns false in every case, so the handlers below can log, fill error and leave in one
    // statement.
    const auto failed = [&path, error](const QString &why) {
        qWarning().noquote() << QStringLiteral("Settings not saved to \"%1\": %2").arg(path, why);
        // The reason the user reads names the file.
        if (error)
            *error = why.contains(path) ? why : QStringLiteral("Cannot write \"%1\": %2").arg(path, why);
        return false;
    };
    // The bit of isAllSections selects everything. Otherwise a member needs its own bit: isGeneral
    // (1) and isLeftPane (4) make 2 + 16 = 18, and for isFiles (6) the test 18 & (1 + 64) is 0, so
    // that section is left alone.
    const auto wanted = [sections](TIniSection member) {
        return (sections & ((1u << isAllSections) | (1u << member))) != 0;
    };
    try {
        if (wanted(isRootPaths)) {
            // Emptied first, as Editors and PluginsTLX are below, so entries that are no longer in
            // the list do not stay behind in the file.
            ini.EraseSection(QStringLiteral("RootPaths"));
            SaveRootPathsSection(ini);
        }
        if (wanted(isLeftPane))
            SavePaneSection(ini, 1);
        if (wanted(isRightPane))
            SavePaneSection(ini, 2);
        if (wanted(isFiles))
            SaveFilesSection(ini);
        if (wanted(isEditors)) {
            ini.EraseSection(QStringLiteral("Editors"));
            SaveEditorsSection(ini);
        }
        if (wanted(isGeneral))
            SaveGeneralSection(ini);
        if (wanted(isColors))
            SaveColorsSection(ini);
        if (wanted(isThumbnails))
            SaveThumbnailsSection(ini);
        if (wanted(isPluginTLX)) {
            ini.EraseSection(QStringLiteral("PluginsTLX"));
            SavePluginsTLXSection(ini);
        }
        if (wanted(isAutoUpdate))
            SaveAutoUpdateSection(ini);
        if (wanted(isComparison))
            SaveComparisonSection(ini);
        if (wanted(isQuickView)) {
            SaveQuickViewSection(ini);
            // The forced view modes have no member of their own and go with isQuickView.
            SaveForcedViewModes(ini);
        }
        // The sections above only change the copy; this writes them out together, so an exception
        // from one of them ends the save before this point.
        ini.UpdateFile();
    } catch (const Exception &e) {
        return failed(e.Message());
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    return true;
}

namespace {

bool SaveKeyValInstantly(const QString &iniPath, const std::function<void(TMemIniFile &)> &write)
{
    // Stays in scope to the end, so the lock covers the reading, the change and the writing.
    TLockedIniFile safe = SafeCreateIni(iniPath, kSaveTimeoutMs);
    if (!safe)
        return false;
    try {
        write(*safe);
        safe->UpdateFile();
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
        return false;
    }
    return true;
}

} // namespace

bool SaveKeyValInstantlyStr(const QString &iniPath, const QString &section, const QString &key, const QString &value)
{
    // Capturing by reference is fine, since the function is run before this call returns.
    return SaveKeyValInstantly(iniPath, [&](TMemIniFile &ini) { ini.WriteString(section, key, value); });
}

bool SaveKeyValInstantlyInt(const QString &iniPath, const QString &section, const QString &key, int32_t value)
{
    return SaveKeyValInstantly(iniPath, [&](TMemIniFile &ini) { ini.WriteInteger(section, key, value); });
}

void SaveAutoUpdateToIni()
{
    // Works on the file of the last load or save. With IniPath still empty WaitForLock refuses it
    // and EFOpenError is thrown.
    const std::unique_ptr<TIniFileLock> lock = LockForUpdate(IniPath);
    // Declared after the lock, so the copy is gone before the lock is released.
    TMemIniFile ini(IniPath);
    WriteAutoUpdateStamps(ini);
    ini.UpdateFile();
}

void ReadImmersiveSkinState(const QString &path)
{
    try {
        // Only reads, so it takes no lock; a file that cannot be read is logged and the caller
        // goes on.
        TMemIniFile ini(path);
        ReadImmersiveSkinKey(ini);
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
}

void LoadCustomSkins()
{
    if (!GSkinRegistrar)
        return;
    try {
        // The program's own skins are handed over before those of the data folder.
        for (const QString &folder : {TLExePath + QStringLiteral("Skins/"), TLAppDataPath + QStringLiteral("Skins/")}) {
            TNativeDirReader reader(folder);
            if (!reader.IsOpen())
                continue; // no skin folder there
            WIN32_FIND_DATAW fd;
            // Folders are skipped and not entered, so only files directly in Skins/ are
            // registered.
            while (reader.Next(fd))
                if (!fd.IsDirectory())
                    GSkinRegistrar(folder + fd.cFileName);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << QStringLiteral("Skin scan stopped:") << QString::fromUtf8(e.what());
    }
}

void ExecuteFirstPortableInstall()
{
    const QString path = TLIniFolderPath + QStringLiteral("Portable.ini");
    if (!NativeFileExists(path))
        return;
    const QString general = QStringLiteral("General");
    try {
        TMemIniFile ini(path);
        // The key is a one-time mark: a value that is not empty opens WelcomePageUrl, and the
        // value itself is not used as the address.
        if (!ini.ReadString(general, QStringLiteral("url"), QString()).isEmpty()) {
            if (GUrlOpener)
                GUrlOpener(QUrl(WelcomePageUrl));
            else
                QDesktopServices::openUrl(QUrl(WelcomePageUrl));
            // Removed and written at once, so the next start does not open the page again.
            ini.DeleteKey(general, QStringLiteral("url"));
            ini.UpdateFile();
        }
        // Looked at after the deletion, which may have taken the section's last key.
        if (!ini.SectionExists(general)) {
            ini.WriteString(general, QString(), QString()); // an empty line, so the section is there
            ini.UpdateFile();
        }
    } catch (const Exception &e) {
        qWarning().noquote() << e.Message();
    }
}

void SaveWindowPlacementToIni(const QString &sectionName, QWidget *form, TMemIniFile *iniFile)
{
    // A window that was never created has no placement worth keeping, so the stored one stays and
    // no lock is taken.
    if (!form || !form->testAttribute(Qt::WA_WState_Created))
        return;
    // The restored rectangle, also while the window is maximized or minimized.
    QRect r = form->normalGeometry();
    // Without a normal rectangle the current geometry is used.
    if (r.isEmpty())
        r = form->geometry();
    const bool maximized = form->windowState() & Qt::WindowMaximized;

    // The lock is declared before the copy and so outlives it at the end of the function or on an
    // exception.
    std::unique_ptr<TIniFileLock> lock;
    std::unique_ptr<TMemIniFile> own;
    TMemIniFile *ini = iniFile;
    // With an ini from the caller this only changes that copy: locking and UpdateFile are then the
    // caller's task.
    if (!ini) {
        lock = LockForUpdate(TLIniFilePath);
        own = std::make_unique<TMemIniFile>(TLIniFilePath);
        ini = own.get();
    }
    // Stored as if at 96 dpi, so a placement keeps its apparent size across screens: a width of
    // 1200 at 144 dpi is saved as 1200 * 96 / 144 = 800.
    const int dpi = ScreenDpi(form);
    ini->WriteBool(sectionName, QStringLiteral("WinMaximized"), maximized);
    ini->WriteInteger(sectionName, QStringLiteral("WinTop"), MulDiv(r.top(), 96, dpi));
    ini->WriteInteger(sectionName, QStringLiteral("WinLeft"), MulDiv(r.left(), 96, dpi));
    ini->WriteInteger(sectionName, QStringLiteral("WinWidth"), MulDiv(r.width(), 96, dpi));
    ini->WriteInteger(sectionName, QStringLiteral("WinHeight"), MulDiv(r.height(), 96, dpi));
    if (own)
        own->UpdateFile();
}

void GetWindowPlacementFromIni(const QString &sectionName, int32_t &winLeft, int32_t &winTop, int32_t &winWidth,
                               int32_t &winHeight, bool &winMaximized, TMemIniFile *iniFile)
{
    std::unique_ptr<TMemIniFile> own;
    const TMemIniFile *ini = iniFile;
    if (!ini) {
        own = std::make_unique<TMemIniFile>(TLIniFilePath);
        ini = own.get();
    }
    // There is no window to ask yet, so the primary screen's dpi is used; a stored width of 800
    // becomes 800 * 144 / 96 = 1200 at 144 dpi.
    const int dpi = ScreenDpi(nullptr);
    winMaximized = ini->ReadBool(sectionName, QStringLiteral("WinMaximized"), false);
    winTop = MulDiv(ini->ReadInteger(sectionName, QStringLiteral("WinTop"), 0), dpi, 96);
    winLeft = MulDiv(ini->ReadInteger(sectionName, QStringLiteral("WinLeft"), 0), dpi, 96);
    // A missing key gives 0, so a caller sees from a width or height of 0 that nothing was stored.
    winWidth = MulDiv(ini->ReadInteger(sectionName, QStringLiteral("WinWidth"), 0), dpi, 96);
    winHeight = MulDiv(ini->ReadInteger(sectionName, QStringLiteral("WinHeight"), 0), dpi, 96);
}

int32_t GetMessageBoxRememberedChoice(const QString &msgBoxId)
{
    // Read from the file on each call, so a choice saved by another process counts at once; -1
    // means none is remembered.
    const TMemIniFile ini(IniPath);
    return ini.ReadInteger(QStringLiteral("MsgBoxRemChoices"), msgBoxId, -1);
}

void SetMessageBoxRememberedChoice(const QString &msgBoxId, int32_t rememberedChoice)
{
    // Throws EFOpenError when the lock cannot be had, so the caller has to be ready for it.
    const std::unique_ptr<TIniFileLock> lock = LockForUpdate(IniPath);
    TMemIniFile ini(IniPath);
    ini.WriteInteger(QStringLiteral("MsgBoxRemChoices"), msgBoxId, rememberedChoice);
    ini.UpdateFile();
}

} // namespace TrovelanderSetting
