// Criteria, the walk rules, the file-system walk and the search thread.
#include "models/FindFileW.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "foundation/uUiThreadPost.h"
#include "models/FindFileContentScan.h"
#include "platform/core/TLExceptions.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/nativefs/TLPathMatch.h"
#include "ui/SynTaskDialogExt.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Hidden, system, device, temporary, offline, encrypted, virtual: a folder
// with any of these (when also switched off for matches) is not entered.
constexpr uint32_t kSubfolderStopBits = 0x15146;

// Reads one location entry (a Location part or the folder part of a Paths
// line) into target, the criteria's defaults applying where it says nothing.
void ParseLocation(const QString &entry, bool subfolders, uint16_t minDefault, uint16_t maxDefault,
                   const QString &baseFolder, TTargetPath &target)
{
    // The marker decides how the entry is read: "2-4>/data" gives levels 2 to 4 and folder /data,
    // while "<" is looked for when no ">" is present.
    QString rest;
    target.MinLevel = minDefault;
    target.MaxLevel = maxDefault;
    const qsizetype gt = entry.indexOf(u'>');
    if (gt >= 0) {
        target.Recursive = true;
        rest = entry.mid(gt + 1);
        const QString depth = entry.left(gt).trimmed();
        if (!depth.isEmpty()) {
            bool ok = false;
            const qsizetype dash = depth.indexOf(u'-');
            if (dash >= 0) {
                // toUShort returns 0 on failure, which would read as a level of its own, so each
                // half is stored only when it parsed. "x-4>/data" keeps the default minimum and
                // sets the maximum to 4.
                const uint16_t minLevel = depth.left(dash).trimmed().toUShort(&ok);
                if (ok)
                    target.MinLevel = minLevel;
                const uint16_t maxLevel = depth.mid(dash + 1).trimmed().toUShort(&ok);
                if (ok)
                    target.MaxLevel = maxLevel;
            } else {
                // A lone number sets both ends: "3>/data" means 0 to 3, even when the criteria's
                // own minimum is higher. The minimum becomes 0 before the number is parsed, so an
                // unreadable depth resets it too.
                target.MinLevel = 0;
                const uint16_t maxLevel = depth.toUShort(&ok);
                if (ok)
                    target.MaxLevel = maxLevel;
            }
        }
    } else {
        const qsizetype lt = entry.indexOf(u'<');
        if (lt >= 0) {
            target.Recursive = false;
            rest = entry.mid(lt + 1);
        } else {
            target.Recursive = subfolders;
            rest = entry;
        }
    }
    rest = rest.trimmed();
    // Relative locations belong to the pane's folder: the process's current
    // folder is nobody's choice here.
    if (!rest.startsWith(u'/')) {
        const QString base = baseFolder.isEmpty() ? QDir::currentPath() : baseFolder;
        rest = IncludeTrailingPathDelimiter(base) + rest;
    }
    // Find compares folders as plain text, so the path is normalized to let different spellings of
    // one folder merge. The closing "/" lets the walk append names directly.
    target.Folder = IncludeTrailingPathDelimiter(LexicallyNormalAbsolutePath(rest));
}

void MergeTarget(TTargetPaths &targets, const TTargetPath &target)
{
    // The pointer leads into the list's own storage, so it must not be kept across a later Add.
    if (TTargetPath *existing = targets.Find(target.Folder)) {
        existing->Recursive = target.Recursive;
        existing->MinLevel = target.MinLevel;
        existing->MaxLevel = target.MaxLevel;
        existing->FileMasks += target.FileMasks;
    } else {
        targets.Add(target);
    }
}

// The filters fold case through the same table as the content scan.
inline char16_t LowerChar(QChar c)
{
    // The table is indexed by UTF-16 unit, so a character outside the basic plane is compared as
    // two separate units, and "?" stands for one unit.
    return WideLowerCharMap()[c.unicode()];
}

// Matches the literal start of the mask, then at a "*" tries each place where the next literal
// could begin and recurses on what follows. For "a.txt.bak" and "*.txt" both dots are tried; after
// the first, "txt" leaves ".bak" over, and after the second "bak" differs from "txt", so the
// result is false.
bool WildcardAt(const QChar *n, const QChar *nEnd, const QChar *m, const QChar *mEnd)
{
    while (n < nEnd && m < mEnd && *m != u'*') {
        if (*m != u'?' && LowerChar(*m) != LowerChar(*n))
            return false;
        ++n;
        ++m;
    }
    // Name is left over but the mask has ended without a "*" to absorb it: "abc" fails against
    // "ab".
    if (n < nEnd && (m == mEnd || *m != u'*'))
        return false;
    // Question marks in this run are skipped together with the stars, so "a*?" accepts "a" as well
    // as "ab".
    while (m < mEnd && (*m == u'*' || *m == u'?'))
        ++m;
    // A mask used up here ended in a wildcard run or exactly with the name, so it matches. A name
    // used up first leaves a literal unmatched.
    if (n == nEnd || m == mEnd)
        return m == mEnd;
    const QChar c = LowerChar(*m);
    for (const QChar *p = n; p < nEnd; ++p)
        if (LowerChar(*p) == c && WildcardAt(p + 1, nEnd, m + 1, mEnd))
            return true;
    return false;
}

inline double DatePart(TDateTime v)
{
    return std::trunc(v);
}

inline double TimePart(TDateTime v)
{
    return v - std::trunc(v);
}

// Lowers the search thread's priority where the system lets an unprivileged
// process do so; raising it needs privileges, so higher ones run as normal.
void ApplyThreadPriority(QThread::Priority priority)
{
    switch (priority) {
    case QThread::IdlePriority: {
        // SCHED_IDLE accepts no static priority other than 0. The results of this call and of
        // setpriority below are ignored, so on failure the search simply runs at the priority it
        // has.
        sched_param param{};
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        break;
    }
    case QThread::LowestPriority:
        // On Linux the nice value belongs to the single thread, so passing the thread id slows the
        // search and leaves the user interface thread alone.
        setpriority(PRIO_PROCESS, gettid(), 10);
        break;
    case QThread::LowPriority:
        setpriority(PRIO_PROCESS, gettid(), 5);
        break;
    default:
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Targets and file criteria

TTargetPath *TTargetPaths::Find(const QString &folder)
{
    // Linux names are case-sensitive: /data and /Data are two folders.
    for (TTargetPath &t : FItems)
        if (t.Folder == folder)
            return &t;
    return nullptr;
}

void TFileCriteria::Assign(const TFileCriteria &source)
{
    FFileName = source.FFileName;
    FLocation = source.FLocation;
    FPaths = source.FPaths;
    FSubfolders = source.FSubfolders;
    FMinLevel = source.FMinLevel;
    FMaxLevel = source.FMaxLevel;
    Filters = source.Filters;
    FBaseFolder = source.FBaseFolder;
    // The source's built target list is not copied. The copy is marked stale and builds its own on
    // the first call of TargetPaths.
    TargetsChanged();
}

void TFileCriteria::Clear()
{
    // FBaseFolder survives a Clear, so relative locations entered afterwards still resolve against
    // the same folder.
    FFileName.clear();
    FLocation.clear();
    FPaths.clear();
    Filters.clear();
    FSubfolders = true;
    FMinLevel = 0;
    FMaxLevel = 0;
    TargetsChanged();
}

// Each setter marks the target list stale, because all of these values feed into it. Filters is a
// plain field without this step: it is read directly by Matches and has no part in the targets.
void TFileCriteria::SetFileName(const QString &value) { FFileName = value; TargetsChanged(); }
void TFileCriteria::SetLocation(const QString &value) { FLocation = value; TargetsChanged(); }
void TFileCriteria::SetPaths(const QStringList &value) { FPaths = value; TargetsChanged(); }
void TFileCriteria::SetSubfolders(bool value) { FSubfolders = value; TargetsChanged(); }
void TFileCriteria::SetMinLevel(uint16_t value) { FMinLevel = value; TargetsChanged(); }
void TFileCriteria::SetMaxLevel(uint16_t value) { FMaxLevel = value; TargetsChanged(); }
void TFileCriteria::SetBaseFolder(const QString &value) { FBaseFolder = value; TargetsChanged(); }

// Locations are merged first and Paths lines second, so a Paths line for a folder already listed
// overrides its recursion and levels. The returned reference stays the same object, but its
// contents are replaced at the next call after a change.
const TTargetPaths &TFileCriteria::TargetPaths()
{
    if (FTargetsBuilt)
        return FTargetPaths;
    FTargetPaths.Clear();
    QStringList masks = SplitMaskSpec(FFileName);
    if (masks.isEmpty())
        masks << QStringLiteral("*.*");
    for (const QString &entry : FLocation.split(u';')) {
        // An empty entry names no folder (not the current one).
        if (entry.trimmed().isEmpty())
            continue;
        TTargetPath target;
        ParseLocation(entry, FSubfolders, FMinLevel, FMaxLevel, FBaseFolder, target);
        target.FileMasks = masks;
        MergeTarget(FTargetPaths, target);
    }
    for (const QString &rawLine : FPaths) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype slash = line.lastIndexOf(u'/');
        const QString folderPart = slash >= 0 ? line.left(slash + 1) : QString();
        const QString mask = line.mid(slash + 1).trimmed();
        TTargetPath target;
        ParseLocation(folderPart, FSubfolders, FMinLevel, FMaxLevel, FBaseFolder, target);
        target.FileMasks << (mask.isEmpty() ? QStringLiteral("*.*") : mask);
        MergeTarget(FTargetPaths, target);
    }
    FTargetsBuilt = true;
    return FTargetPaths;
}

bool TFileCriteria::Matches(const QString &folder, const QString &fileName) const
{
    if (Filters.isEmpty())
        return true;
    QString path = folder + fileName;
    // A name without an extension gets a closing dot, so "/a/README" is tested as "/a/README." and
    // filters such as "*.*" or "*." can match it.
    if (ExtractFileExt(fileName).isEmpty())
        path += u'.';
    for (const QString &filter : Filters) {
        if (filter.startsWith(u'>')) {
            if (WildcardMatches(path, filter.mid(1)))
                return true;
        } else if (WildcardMatches(path, filter.startsWith(u'<') ? filter.mid(1) : filter)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Attributes, times, sizes

void TAttributesCriteria::Clear()
{
    OnAttributes = 0;
    OffAttributes = 0;
    AnyOnAttributes = 0;
    AnyOffAttributes = 0;
}

TFileAttributeStatus TAttributesCriteria::Status(int index) const
{
    // The range check also keeps the shift below within 0 to 31, as shifting a 32-bit value by 32
    // is undefined.
    if (index < 1 || index > 32)
        return fsIgnore;
    const uint32_t bit = 1u << (index - 1);
    // The masks are public and may be written directly, so a bit can sit in several of them; the
    // first one tested here then gives the status.
    if (OnAttributes & bit)
        return fsSet;
    if (OffAttributes & bit)
        return fsUnset;
    if (AnyOnAttributes & bit)
        return fsAnySet;
    if (AnyOffAttributes & bit)
        return fsAnyUnset;
    return fsIgnore;
}

void TAttributesCriteria::SetStatus(int index, TFileAttributeStatus value)
{
    if (index < 1 || index > 32)
        return;
    const uint32_t bit = 1u << (index - 1);
    // The bit is removed from all four masks before it is set in one, so a status replaces the
    // former one. fsIgnore needs nothing more than this removal.
    OnAttributes &= ~bit;
    OffAttributes &= ~bit;
    AnyOnAttributes &= ~bit;
    AnyOffAttributes &= ~bit;
    switch (value) {
    case fsSet:
        OnAttributes |= bit;
        break;
    case fsUnset:
        OffAttributes |= bit;
        break;
    case fsAnySet:
        AnyOnAttributes |= bit;
        break;
    case fsAnyUnset:
        AnyOffAttributes |= bit;
        break;
    case fsIgnore:
        break;
    }
}

bool TAttributesCriteria::Matches(uint32_t attr) const
{
    // The two "any" groups are skipped when 0, since a test against an empty mask would fail for
    // all entries. With AnyOffAttributes 0x3, attributes 0x1 pass because bit 0x2 is clear, while
    // 0x3 fails.
    return (attr & OnAttributes) == OnAttributes && (attr & OffAttributes) == 0 &&
           (AnyOnAttributes == 0 || (attr & AnyOnAttributes) != 0) &&
           (AnyOffAttributes == 0 || (~attr & AnyOffAttributes) != 0);
}

void TDateTimeCriteria::Clear()
{
    *this = TDateTimeCriteria();
}

bool TDateTimeCriteria::Matches(const FILETIME &created, const FILETIME &modified, const FILETIME &accessed) const
{
    // A time is converted only when it has a bound, which spares the local-time calculation for
    // the others.
    if ((CreatedBefore != 0 || CreatedAfter != 0) &&
        !IsDateBetween(FileTimeToTDateTime(created), CreatedBefore, CreatedAfter))
        return false;
    if ((ModifiedBefore != 0 || ModifiedAfter != 0) &&
        !IsDateBetween(FileTimeToTDateTime(modified), ModifiedBefore, ModifiedAfter))
        return false;
    if ((AccessedBefore != 0 || AccessedAfter != 0) &&
        !IsDateBetween(FileTimeToTDateTime(accessed), AccessedBefore, AccessedAfter))
        return false;
    return true;
}

void TSizeCriteria::Clear()
{
    Min = 0;
    Max = 0;
}

bool TSizeCriteria::Matches(int64_t size) const
{
    // Both ends are inclusive. As 0 means no bound, a Max of 0 does not select empty files.
    return (Min == 0 || size >= Min) && (Max == 0 || size <= Max);
}

void TSearchCriteria::Clear()
{
    Files.Clear();
    Attributes.Clear();
    TimeStamp.Clear();
    Size.Clear();
    Content.Clear();
}

bool TSearchCriteria::Matches(const QString &folder, const WIN32_FIND_DATAW &findData) const
{
    // Without an open folder the content test gets -1 and a null name, and so opens the file by
    // its full path.
    return Matches(folder, findData, -1, nullptr);
}

bool TSearchCriteria::Matches(const QString &folder, const WIN32_FIND_DATAW &findData, int folderFd,
                              const char *nativeName) const
{
    // The tests stop at the first failure and run from cheap to costly: the content test, which
    // may read the whole file, is reached only by entries that passed everything else.
    return Attributes.Matches(findData.dwFileAttributes) && Size.Matches(findData.FileSize()) &&
           TimeStamp.Matches(findData.ftCreationTime, findData.ftLastWriteTime, findData.ftLastAccessTime) &&
           Files.Matches(folder, findData.cFileName) &&
           (Content.Phrase().isEmpty() ||
            Content.Matches(folder + findData.cFileName, folderFd, nativeName, &findData));
}

bool WildcardMatches(const QString &name, const QString &mask)
{
    return WildcardAt(name.constData(), name.constData() + name.size(), mask.constData(),
                      mask.constData() + mask.size());
}

bool IsDateBetween(TDateTime aDate, TDateTime before, TDateTime after)
{
    // The form of the bound picks the comparison: date and time compare the full value, a pure
    // time compares the time of day on whichever date, and a pure date compares whole days. Before
    // 45000 accepts 45000.75, because the day part 45000 is not above it; before 45000.5 rejects
    // it.
    if (before != 0) {
        if (DatePart(before) != 0 && TimePart(before) != 0) {
            if (aDate > before)
                return false;
        } else if (DatePart(before) == 0) {
            if (TimePart(aDate) > before)
                return false;
        } else if (DatePart(aDate) > before) {
            return false;
        }
    }
    // Both bounds must hold on their own, so a time span does not wrap past midnight: after 0.9
    // with before 0.1 accepts nothing.
    if (after != 0) {
        if (DatePart(after) != 0 && TimePart(after) != 0) {
            if (aDate < after)
                return false;
        } else if (DatePart(after) == 0) {
            if (TimePart(aDate) < after)
                return false;
        } else if (DatePart(aDate) < after) {
            return false;
        }
    }
    return true;
}

TDateTime FileTimeToTDateTime(const FILETIME &ft)
{
    // The same value as DateTimeToDayCount(FileTimeToDateTime(ft)): the
    // system's rules for that very date, millisecond resolution. Every match
    // converts three times, and the C library does it without the detour
    // through QDateTime's zone machinery, which cost more than the walk.
    const uint64_t ticks = FileTimeToUInt64(ft);
    // A time of zero ticks stands for none and becomes 0, not a date in 1601.
    if (ticks == 0)
        return 0;
    const int64_t ms = int64_t(ticks / 10000);
    const int64_t unixMs = ms - kFileTimeUnixEpochSeconds * 1000;
    // Rounds down for times before 1970 too, so the millisecond rest stays within 0 to 999. For
    // unixMs -1 this gives second -1 and rest 999; plain division would give second 0 and rest -1.
    const int64_t seconds = unixMs >= 0 ? unixMs / 1000 : -((-unixMs + 999) / 1000);
    const int64_t msOfSecond = unixMs - seconds * 1000;
    const time_t t = time_t(seconds);
    struct tm local;
    // localtime_r fails when the year does not fit its field; the slower route through QDateTime
    // then takes over.
    if (!localtime_r(&t, &local)) {
        const QDateTime dt = FileTimeToDateTime(ft);
        return dt.isValid() ? DateTimeToDayCount(dt) : 0;
    }
    static const int64_t dayZero = QDate(1899, 12, 30).toJulianDay();
    const int64_t days = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).toJulianDay() - dayZero;
    // A leap second (tm_sec 60) counts as the last one of its minute.
    const int64_t msOfDay =
        (int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + std::min(local.tm_sec, 59)) * 1000 + msOfSecond;
    // The fraction comes from the clock reading, not from elapsed time, so noon is .5 even on a
    // day that daylight saving makes shorter or longer.
    return double(days) + double(msOfDay) / 86400000.0;
}

// ---------------------------------------------------------------------------
// The engine

TFindFileW::TFindFileW(QObject *owner) : QObject(owner) {}

TFindFileW::~TFindFileW()
{
    StopSearchThread();
}

void TFindFileW::StopSearchThread()
{
    // Set before the join so that DoSearchFinish stays silent from here on. The abort flag must
    // also precede the join, or the wait would last for the rest of the walk. A second call finds
    // no joinable thread, so derived and base destructors can both make it.
    FDestroying = true;
    if (FThread.joinable()) {
        FAborted.store(true, std::memory_order_release);
        FThread.join();
    }
}

void TFindFileW::Execute()
{
    // In a threaded search FBusy stays true until the making thread has joined the old thread.
    // This check therefore also ensures that FThread is free below: assigning to a std::thread
    // that is still joinable ends the process.
    if (FBusy)
        return;
    InitializeSearch();
    if (!Threaded) {
        try {
            SearchForFiles();
        } catch (...) {
            // The search is closed on failure too, so OnSearchFinish follows OnSearchBegin and the
            // engine can be started again before the exception reaches the caller.
            FinalizeSearch();
            throw;
        }
        FinalizeSearch();
        return;
    }
    try {
        FThread = std::thread([this] { RunThread(); });
    } catch (...) {
        // The thread could not be created, so no posted call will finish the search; it is done
        // here.
        FinalizeSearch();
        throw;
    }
}

void TFindFileW::Abort()
{
    // Sets the flag without waiting. The flag keeps its value after the search ends, so an
    // OnSearchFinish handler can ask Aborted whether the walk was cut short.
    if (FBusy)
        FAborted.store(true, std::memory_order_release);
}

void TFindFileW::InitializeSearch()
{
    FBusy = true;
    // Cleared before OnSearchBegin is raised, so an Abort from that handler holds and no target is
    // walked.
    FAborted.store(false, std::memory_order_release);
    ActiveCriteria = std::make_unique<TSearchCriteria>();
    ActiveCriteria->Assign(FCriteria);
    // Built here, before any thread starts: the walk only reads the copy.
    ActiveCriteria->Files.TargetPaths();
    ActiveTarget = nullptr;
    // The constant leaves out the directory bit 0x10, which would otherwise stop each descent when
    // folders are excluded from the matches. The default 0x16 gives 0x6: hidden and system folders
    // are not entered, ordinary ones are.
    SubfolderOffAttrs = ActiveCriteria->Attributes.OffAttributes & kSubfolderStopBits;
    FCurrentLevel = 0;
    DoSearchBegin();
}

void TFindFileW::FinalizeSearch()
{
    // ActiveTarget points into the target list of ActiveCriteria, so the two are dropped together.
    ActiveTarget = nullptr;
    ActiveCriteria.reset();
    FVisited.clear();
    // Lowered before OnSearchFinish is raised, so the handler may call Execute to start the next
    // search.
    FBusy = false;
    DoSearchFinish();
}

void TFindFileW::RunThread()
{
    ApplyThreadPriority(ThreadPriority);
    QString error;
    // An exception that left the thread function would end the process, so each kind is turned
    // into a text here.
    try {
        SearchForFiles();
    } catch (const Exception &e) {
        error = e.Message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = TLText("TLUnexpectedError");
    }
    // Only the user-interface thread may show anything.
    if (!error.isEmpty())
        PostToUiThread([error] { MessageBox(error, MB_OK | MB_ICONERROR); });
    // The last step of the search thread. FinalizeSearch releases the criteria and the visited set
    // that the walk uses, so it runs in the making thread, after the join.
    PostToUiThread(
        [this] {
            if (FThread.joinable())
                FThread.join();
            FinalizeSearch();
        },
        this);
}

// Keeps a pointer to target, which must therefore outlive its walk; the list in ActiveCriteria
// does.
void TFindFileW::BeginTarget(const TTargetPath &target)
{
    FCurrentLevel = 0;
    ActiveTarget = &target;
    // Masks from Paths lines arrive unsplit, so each one is split here before the names are
    // compared.
    FActiveMasks.clear();
    for (const QString &spec : target.FileMasks)
        FActiveMasks += SplitMaskSpec(spec);
    // Folders are remembered per target, so one that lies under two targets is walked for both and
    // its matches are reported twice.
    FVisited.clear();
}

bool TFindFileW::NameMatchesMasks(const QString &name) const
{
    for (const QString &mask : FActiveMasks)
        if (MatchesMask(name, mask))
            return true;
    return false;
}

void TFindFileW::SearchForFiles()
{
    const TTargetPaths &targets = ActiveCriteria->Files.TargetPaths();
    for (int i = 0; i < targets.Count() && !Aborted(); ++i) {
        BeginTarget(targets.Items(i));
        WIN32_FIND_DATAW self;
        // Records the target folder itself, so that a link further down leading back to it is not
        // entered. When its data cannot be read the walk is still tried.
        if (NativeFindFirst(ActiveTarget->Folder, self))
            FirstVisit(self);
        SearchIn(ActiveTarget->Folder);
    }
}

void TFindFileW::DoSearchBegin()
{
    if (OnSearchBegin)
        OnSearchBegin(this);
}

void TFindFileW::DoSearchFinish()
{
    if (OnSearchFinish && !FDestroying)
        OnSearchFinish(this);
}

TFolderIgnore TFindFileW::DoFolderChange(const QString &folder)
{
    // fiNone also stands when there is no handler or the search was aborted; in the latter case
    // the entry loop stops by its own check.
    TFolderIgnore ignore = fiNone;
    if (!Aborted() && OnFolderChange)
        OnFolderChange(this, folder, ignore);
    return ignore;
}

void TFindFileW::DoFileMatch(const QString &folder, const WIN32_FIND_DATAW &findData)
{
    if (!Aborted() && OnFileMatch)
        OnFileMatch(this, MakeFileDetails(folder, findData));
}

bool TFindFileW::IsAcceptable(const QString &folder, const WIN32_FIND_DATAW &findData)
{
    // The two entry fields are filled while WalkFileSystemFolder tests an entry. At other times
    // they hold -1 and null, and content is opened by full path.
    return !Aborted() && ActiveCriteria->Matches(folder, findData, FEntryFolderFd, FEntryNativeName);
}

void TFindFileW::SearchIn(const QString &folder)
{
    // The level rises before the event, so OnFolderChange already sees the depth of the folder it
    // is told about, and the walk rules count with it.
    TLevelGuard level(FCurrentLevel);
    const TFolderIgnore ignore = DoFolderChange(folder);
    // Subfolders come back through the virtual SearchIn, so an override also handles the deeper
    // levels. Each level of the recursion keeps its directory reader until its subfolders are
    // done.
    WalkFileSystemFolder(
        folder, ignore, [&](const WIN32_FIND_DATAW &fd) { DoFileMatch(folder, fd); },
        [&](const WIN32_FIND_DATAW &fd) { SearchIn(folder + fd.cFileName + u'/'); });
}

bool TFindFileW::TestsEntries(TFolderIgnore ignore) const
{
    // The target folder is level 1, so MinLevel 0 and 1 both test its entries, while 2 starts with
    // those of its direct subfolders.
    return (ignore == fiNone || ignore == fiJustSubfolders) && FCurrentLevel >= ActiveTarget->MinLevel;
}

bool TFindFileW::MayWalkSubfolders(TFolderIgnore ignore) const
{
    // The level compared is that of the parent. With MaxLevel 2 the walk descends from level 1 but
    // not from level 2; with MaxLevel 1 it stays in the target folder.
    return ActiveTarget->Recursive && (ignore == fiNone || ignore == fiJustThis) &&
           (ActiveTarget->MaxLevel == 0 || FCurrentLevel < ActiveTarget->MaxLevel);
}

bool TFindFileW::WalksInto(TFolderIgnore ignore, const WIN32_FIND_DATAW &entry) const
{
    // The names "." and ".." are ruled out because they lead back to this folder or up out of it.
    return MayWalkSubfolders(ignore) && entry.IsDirectory() && entry.cFileName != QLatin1String(".") &&
           entry.cFileName != QLatin1String("..") && (entry.dwFileAttributes & SubfolderOffAttrs) == 0;
}

bool TFindFileW::FirstVisit(const WIN32_FIND_DATAW &folderData)
{
    // Items without an identity (virtual folders) cannot loop through links.
    if (folderData.Inode == 0 && folderData.Device == 0)
        return true;
    return FVisited.insert({folderData.Device, folderData.Inode}).second;
}

TFileDetails TFindFileW::MakeFileDetails(const QString &folder, const WIN32_FIND_DATAW &findData)
{
    TFileDetails details;
    details.Location = folder;
    details.Name = findData.cFileName;
    details.Attributes = findData.dwFileAttributes;
    details.Size = findData.FileSize();
    details.CreatedTime = FileTimeToTDateTime(findData.ftCreationTime);
    details.ModifiedTime = FileTimeToTDateTime(findData.ftLastWriteTime);
    details.AccessedTime = FileTimeToTDateTime(findData.ftLastAccessTime);
    return details;
}

void TFindFileW::WalkFileSystemFolder(const QString &folder, TFolderIgnore ignore, const TEntryAction &onMatch,
                                      const TEntryAction &onEnter)
{
    const bool tests = TestsEntries(ignore);
    const bool mayDescend = MayWalkSubfolders(ignore);
    // When entries are neither tested nor entered, the directory is not even opened.
    if (!tests && !mayDescend)
        return;
    TNativeNameReader reader(folder);
    if (!reader.IsOpen())
        return;
    WIN32_FIND_DATAW fd;
    QString name;
    while (!Aborted() && reader.Next()) {
        // Most entries fail the masks and are no folder: they cost a name
        // comparison only, never a stat nor an allocation.
        reader.NameInto(name);
        const bool nameMatches = tests && NameMatchesMasks(name);
        const bool isFolder = mayDescend && reader.IsFolder();
        if (!nameMatches && !isFolder)
            continue;
        // A vanished entry or one that cannot be stat'ed is skipped alone.
        if (!reader.Stat(fd))
            continue;
        fd.cFileName = name;
        bool accepted = false;
        if (nameMatches) {
            // The signature of IsAcceptable has no room for the descriptor and the raw name, so
            // they travel through these fields. They are reset right after the test, before the
            // callbacks below can start a nested walk.
            FEntryFolderFd = reader.DirFd();
            FEntryNativeName = reader.NativeName();
            accepted = IsAcceptable(folder, fd);
            FEntryFolderFd = -1;
            FEntryNativeName = nullptr;
        }
        if (accepted)
            onMatch(fd);
        // FirstVisit comes last because it records the folder. Asked earlier, it would mark a
        // folder that the other rules then refuse. A folder that matches is reported before its
        // contents are walked.
        if (isFolder && !Aborted() && WalksInto(ignore, fd) && FirstVisit(fd))
            onEnter(fd);
    }
}
