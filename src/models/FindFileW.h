// The file search engine: a request (names and folders, attributes, times,
// sizes, content) and the walk that reports every entry meeting it, in the
// calling thread or in a search thread of its own.
//
// Threads: Execute, Abort, the criteria and the destructor belong to the
// thread that made the engine (the user-interface thread). With Threaded the
// walk, IsAcceptable, OnFolderChange and OnFileMatch run in the search thread
// and must not touch widgets; OnSearchBegin runs inside Execute and
// OnSearchFinish later in the making thread, from its event loop. The walk
// works on a copy of the criteria taken at start, so editing Criteria during
// a search changes nothing of it. The only state shared while it runs is the
// abort flag.
#pragma once

#include "platform/nativefs/TLFindData.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>

// Day count since 1899-12-30, local time, the time of day as the fraction;
// 0 means "no bound" in the criteria. A value below 1 is a time of day only,
// a whole number a date only.
using TDateTime = double;

enum TFileAttributeStatus : int
{
    fsIgnore = 0,
    fsSet = 1,
    fsUnset = 2,
    fsAnySet = 3,
    fsAnyUnset = 4
};

// What a folder-change handler lets the walk do with the folder entered.
enum TFolderIgnore : int
{
    fiNone = 0,              // its entries and its subfolders
    fiJustThis = 1,          // skip its entries, still walk its subfolders
    fiJustSubfolders = 2,    // test its entries, skip its subfolders
    fiThisAndSubfolders = 3  // skip both
};

enum TContentSearchOption : unsigned
{
    csoCaseSensitive = 0x1,
    csoWholeWord = 0x2,
    csoNegate = 0x4
};
Q_DECLARE_FLAGS(TContentSearchOptions, TContentSearchOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TContentSearchOptions)

// One match as the events report it.
struct TFileDetails
{
    QString Location; // the folder, with a trailing "/"
    QString Name;
    uint32_t Attributes = 0;
    int64_t Size = 0;
    TDateTime CreatedTime = 0;
    TDateTime ModifiedTime = 0;
    TDateTime AccessedTime = 0;
};

// The walk of one target folder.
struct TTargetPath
{
    QString Folder;        // absolute, with a trailing "/"
    QStringList FileMasks; // in the order added
    bool Recursive = false;
    uint16_t MinLevel = 0;
    uint16_t MaxLevel = 0; // 0 = no limit
};

class TTargetPaths
{
public:
    int Count() const { return int(FItems.size()); }
    const TTargetPath &Items(int i) const { return FItems.at(i); }
    TTargetPath &Items(int i) { return FItems[i]; }
    void Add(const TTargetPath &target) { FItems.append(target); }
    void Clear() { FItems.clear(); }
    // The target whose folder equals folder; nil when none. Letter case
    // counts: on Linux /data and /Data are two folders.
    TTargetPath *Find(const QString &folder);

private:
    QList<TTargetPath> FItems;
};

class TCustomCriteria
{
public:
    virtual ~TCustomCriteria() = default;
    virtual void Clear() = 0;
};

class TFileCriteria : public TCustomCriteria
{
public:
    TFileCriteria() { Clear(); }
    TFileCriteria(const TFileCriteria &other) { Assign(other); }
    TFileCriteria &operator=(const TFileCriteria &other) { Assign(other); return *this; }
    void Assign(const TFileCriteria &source);
    void Clear() override;

    // Masks separated by ";" (empty = "*.*").
    QString FileName() const { return FFileName; }
    void SetFileName(const QString &value);
    // Folders separated by ";", each with an optional depth prefix:
    // "<dir" that folder only, ">dir" recursive, "N>dir" levels 0..N,
    // "A-B>dir" levels A..B; a bare folder is recursive when Subfolders is set.
    QString Location() const { return FLocation; }
    void SetLocation(const QString &value);
    // Further targets, one folder-and-mask path per line.
    QStringList Paths() const { return FPaths; }
    void SetPaths(const QStringList &value);
    bool Subfolders() const { return FSubfolders; }
    void SetSubfolders(bool value);
    uint16_t MinLevel() const { return FMinLevel; }
    void SetMinLevel(uint16_t value);
    uint16_t MaxLevel() const { return FMaxLevel; }
    void SetMaxLevel(uint16_t value);
    // Full-path filters tried in order: ">mask" accepts at once, any other
    // ("<mask" or "mask") rejects at once; none matching lets the entry pass.
    QStringList Filters;
    // The folder relative locations are resolved against (the pane's folder);
    // the process's current folder when empty.
    QString BaseFolder() const { return FBaseFolder; }
    void SetBaseFolder(const QString &value);

    // Built on the first reading after a change of the file criteria.
    const TTargetPaths &TargetPaths();
    // The full-path filter test of folder + fileName.
    bool Matches(const QString &folder, const QString &fileName) const;

private:
    void TargetsChanged() { FTargetsBuilt = false; }
    QString FFileName;
    QString FLocation;
    QStringList FPaths;
    bool FSubfolders = true;
    uint16_t FMinLevel = 0;
    uint16_t FMaxLevel = 0;
    QString FBaseFolder;
    TTargetPaths FTargetPaths;
    bool FTargetsBuilt = false;
};

// Windows attribute bits as the find data carries them.
class TAttributesCriteria : public TCustomCriteria
{
public:
    // Property indexes: the attribute's bit number + 1.
    enum TAttributeIndex : int
    {
        caReadonly = 1,
        caHidden = 2,
        caSystem = 3,
        caDirectory = 5,
        caArchive = 6,
        caDevice = 7,
        caNormal = 8,
        caTemporary = 9,
        caSparseFile = 10,
        caReparsePoint = 11,
        caCompressed = 12,
        caOffline = 13,
        caNotContentIndexed = 14,
        caEncrypted = 15,
        caVirtual = 17
    };

    // Hidden, system and folders are off until cleared.
    TAttributesCriteria() = default;
    void Assign(const TAttributesCriteria &source) { *this = source; }
    void Clear() override;

    TFileAttributeStatus Status(int index) const;
    void SetStatus(int index, TFileAttributeStatus value);
    bool Matches(uint32_t attr) const;

    uint32_t OnAttributes = 0;     // all must be set
    uint32_t OffAttributes = 0x16; // none may be set
    uint32_t AnyOnAttributes = 0;  // one must be set, when not 0
    uint32_t AnyOffAttributes = 0; // one must be clear, when not 0
};

class TDateTimeCriteria : public TCustomCriteria
{
public:
    void Assign(const TDateTimeCriteria &source) { *this = source; }
    void Clear() override;
    // Each time the entry has (UTC file times) against its bounds, in local time.
    bool Matches(const FILETIME &created, const FILETIME &modified, const FILETIME &accessed) const;

    // Local times; 0 = no bound. Before is an upper bound, After a lower one.
    TDateTime CreatedBefore = 0;
    TDateTime CreatedAfter = 0;
    TDateTime ModifiedBefore = 0;
    TDateTime ModifiedAfter = 0;
    TDateTime AccessedBefore = 0;
    TDateTime AccessedAfter = 0;
};

class TSizeCriteria : public TCustomCriteria
{
public:
    void Assign(const TSizeCriteria &source) { *this = source; }
    void Clear() override;
    bool Matches(int64_t size) const;

    int64_t Min = 0; // bytes; 0 = no bound
    int64_t Max = 0;
};

// The phrase in the three encodings a file may hold.
struct TStringVariants
{
    QByteArray Ansi;  // the legacy 8-bit code page (windows-1252)
    QString Unicode;  // UTF-16
    QByteArray Utf8;
};

class TContentCriteria : public TCustomCriteria
{
public:
    void Assign(const TContentCriteria &source) { *this = source; }
    void Clear() override;

    QString Phrase() const { return FPhrase; }
    // Stores the phrase and recomputes its variants.
    void SetPhrase(const QString &value);
    const TStringVariants &PhraseVariants() const { return FPhraseVariants; }
    TContentSearchOptions Options;

    // True when the file holds the phrase (absent, with csoNegate); an empty
    // phrase passes every entry; a file that cannot be opened or read never
    // matches, with csoNegate too.
    bool Matches(const QString &fileName) const;
    // The same for an entry a walk read in the folder open as folderFd: the
    // file is opened by its raw name relative to that folder, and what the
    // walk's stat told (a regular file, its size) is not asked again. Without
    // a folder the file is opened by fileName.
    bool Matches(const QString &fileName, int folderFd, const char *nativeName, const WIN32_FIND_DATAW *entry) const;

private:
    QString FPhrase;
    TStringVariants FPhraseVariants;
};

class TSearchCriteria : public TCustomCriteria
{
public:
    void Assign(const TSearchCriteria &source) { *this = source; }
    void Clear() override;
    // The entry test in its order: attributes, size, times, full-path
    // filters, content. folder ends with "/".
    bool Matches(const QString &folder, const WIN32_FIND_DATAW &findData) const;
    // The same for an entry a walk read in the folder open as folderFd under
    // its raw name (the content test opens it there).
    bool Matches(const QString &folder, const WIN32_FIND_DATAW &findData, int folderFd, const char *nativeName) const;

    TFileCriteria Files;
    TAttributesCriteria Attributes;
    TDateTimeCriteria TimeStamp;
    TSizeCriteria Size;
    TContentCriteria Content;
};

// Case-insensitive wildcard test of the full-path filters ("*" any run, "?"
// one character; a "?" after a "*" or past the end of the name matches
// nothing).
bool WildcardMatches(const QString &name, const QString &mask);
// Both bounds inclusive; 0 = none. A bound without a time compares the date
// (the whole day counts), one without a date the time of day.
bool IsDateBetween(TDateTime aDate, TDateTime before, TDateTime after);
// Local day count of a UTC file time (each date with its own time-zone rules).
TDateTime FileTimeToTDateTime(const FILETIME &ft);
// The content scan of one file: byte-order mark, then the phrase's variant
// in that encoding, block by block (a phrase across two blocks is found).
// False when the file cannot be opened or read. csoNegate is not applied here.
bool FileContainsPhrase(const QString &fileName, const TStringVariants &phrase, TContentSearchOptions options,
                        bool *readFailed = nullptr);
// The same for an entry of the folder open as folderFd, by its raw name,
// with the find data a walk read for it: a regular file is read up to the
// size the stat gave, without looking at it again; anything the stat showed
// not to be a regular file fails.
bool FileContainsPhraseAt(int folderFd, const char *nativeName, const WIN32_FIND_DATAW &entry,
                          const TStringVariants &phrase, TContentSearchOptions options, bool *readFailed = nullptr);

using TFileMatchEvent = std::function<void(QObject *sender, const TFileDetails &fileInfo)>;
using TFolderChangeEvent = std::function<void(QObject *sender, const QString &folder, TFolderIgnore &ignoreFolder)>;
using TSearchNotifyEvent = std::function<void(QObject *sender)>;

class TFindFileW : public QObject
{
public:
    explicit TFindFileW(QObject *owner = nullptr);
    // Aborts a running search and waits for its thread; OnSearchFinish is
    // not raised then.
    ~TFindFileW() override;

    TSearchCriteria &Criteria() { return FCriteria; }
    void SetCriteria(const TSearchCriteria &value) { FCriteria.Assign(value); }
    bool Threaded = false;
    QThread::Priority ThreadPriority = QThread::NormalPriority;
    bool Aborted() const { return FAborted.load(std::memory_order_acquire); }
    bool Busy() const { return FBusy; }
    // Depth of the folder being walked: 1 for a target folder itself. Read
    // it in the walking thread (the events).
    uint16_t CurrentLevel() const { return FCurrentLevel; }

    // Starts a search with the current criteria; nothing while Busy.
    void Execute();
    // Stops a running search at the walk's next check.
    void Abort();

    TFileMatchEvent OnFileMatch;
    TFolderChangeEvent OnFolderChange;
    TSearchNotifyEvent OnSearchBegin;
    TSearchNotifyEvent OnSearchFinish;

protected:
    virtual void SearchForFiles();
    virtual void DoSearchBegin();
    virtual void DoSearchFinish();
    virtual TFolderIgnore DoFolderChange(const QString &folder);
    virtual void DoFileMatch(const QString &folder, const WIN32_FIND_DATAW &findData);
    virtual bool IsAcceptable(const QString &folder, const WIN32_FIND_DATAW &findData);
    // The walk of one file-system folder (a path ending with "/").
    virtual void SearchIn(const QString &folder);

    // The walk rules shared by every walk of a target.
    // Whether the entries of the folder just entered are tested.
    bool TestsEntries(TFolderIgnore ignore) const;
    // Whether the walk descends into this entry of the folder just entered.
    bool WalksInto(TFolderIgnore ignore, const WIN32_FIND_DATAW &entry) const;
    // False when the folder (device, inode) was entered before during this
    // target's walk: links that loop end there.
    bool FirstVisit(const WIN32_FIND_DATAW &folderData);
    // Fills the event record of a match.
    static TFileDetails MakeFileDetails(const QString &folder, const WIN32_FIND_DATAW &findData);

    // Whether the folder just entered may have its subfolders walked (the
    // target's recursion and depth, and what the folder-change event left).
    bool MayWalkSubfolders(TFolderIgnore ignore) const;
    // Starts the walk of one target: level 0, its masks, no folder visited.
    void BeginTarget(const TTargetPath &target);
    // The name test of the running target's masks.
    bool NameMatchesMasks(const QString &name) const;
    // The walk of one real folder's listing by the walk rules: onMatch gets
    // each entry that passes the masks and IsAcceptable, onEnter each
    // subfolder to walk next (entered once per target). Only entries whose
    // names pass the masks and folders are stat'ed. A folder that cannot be
    // listed is skipped, as is a single entry that cannot be read.
    using TEntryAction = std::function<void(const WIN32_FIND_DATAW &entry)>;
    void WalkFileSystemFolder(const QString &folder, TFolderIgnore ignore, const TEntryAction &onMatch,
                              const TEntryAction &onEnter);
    // Aborts a running search and waits for its thread. Every engine class
    // calls it in its destructor, so the thread never runs a walk of an
    // engine that is half destroyed.
    void StopSearchThread();

    // Raises the level on entering a folder and lowers it on every way out.
    struct TLevelGuard
    {
        uint16_t &Level;
        explicit TLevelGuard(uint16_t &level) : Level(level) { ++Level; }
        ~TLevelGuard() { --Level; }
        TLevelGuard(const TLevelGuard &) = delete;
        TLevelGuard &operator=(const TLevelGuard &) = delete;
    };

    std::unique_ptr<TSearchCriteria> ActiveCriteria;
    const TTargetPath *ActiveTarget = nullptr;
    uint32_t SubfolderOffAttrs = 0;
    uint16_t FCurrentLevel = 0;
    bool FDestroying = false;

private:
    void InitializeSearch();
    void FinalizeSearch();
    void RunThread();

    TSearchCriteria FCriteria;
    std::atomic<bool> FAborted{false};
    std::atomic<bool> FBusy{false};
    QStringList FActiveMasks;
    std::thread FThread;
    std::set<std::pair<uint64_t, uint64_t>> FVisited;
    // The entry WalkFileSystemFolder is testing: its folder's descriptor and
    // raw name, so the content test opens it relative to the folder.
    int FEntryFolderFd = -1;
    const char *FEntryNativeName = nullptr;
};
