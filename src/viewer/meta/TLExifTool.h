// The link to ExifTool: one "exiftool -stay_open" process per viewer
// process, fed requests over its standard input and answering JSON, which is
// parsed into fourteen tag groups.
//
// Requests are numbered: each ends with "-execute<N>" and its answer with
// "{ready<N>}", so an answer that arrives after its request gave up is
// recognised and thrown away instead of being read as the next file's.
// Every request also echoes "{ack<N>}" before the file is read, so the short
// first-byte wait only tells a silent process from a busy one; a slow file
// (a large video) gets the longer overall time-out.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QProcess;

enum TETGroupCategories : int
{
    CatAudio,
    CatAuthor,
    CatCamera,
    CatDevice,
    CatDocument,
    CatExifTool,
    CatImage,
    CatLocation,
    CatOther,
    CatPreview,
    CatPrinting,
    CatTime,
    CatUnknown,
    CatVideo
};
constexpr int TETGroupCount = CatVideo + 1;
using TETGroupCategoriesArray = QList<TETGroupCategories>;

// Name and value of each display line.
using TExifPairs = QList<QPair<QString, QString>>;

// One tag: its name, description, printed value and numeric value.
struct TDescValNum
{
    QString InternalName, Description, Value, NumericValue;
    bool Exists = false, HasNumericValue = false;
};

class TExifToolStayOpen
{
public:
    TExifToolStayOpen();
    ~TExifToolStayOpen();
    TExifToolStayOpen(const TExifToolStayOpen &) = delete;
    TExifToolStayOpen &operator=(const TExifToolStayOpen &) = delete;

    // The group's name in ExifTool's answer ("Audio" ... "Video"), and the
    // group of a name (exact case); -1 for an unknown name.
    static QString GroupName(TETGroupCategories Group);
    static int GetGroupListIdx(const QString &Name);

    // Starts the tool (adoption of another process's tool is not possible
    // here: an own process is always started). False when it cannot start.
    bool StartupET(bool aManagePipes);
    // Reads the file's metadata into the group lists; false on failure
    // (no answer, time-out, a file name that cannot be passed).
    bool GetExifInfo(const QString &FileName);
    bool ReadFile(const QString &FileName) { return GetExifInfo(FileName); }
    // Stops the tool (stop request, then up to 5 s for it to end).
    void CloseExifTool();

    // A tag of a group of the file read last (the tag name compared without
    // regard to case); Exists false when there is none.
    TDescValNum GetExifInfoRecord(TETGroupCategories Group, const QString &Tag) const;
    TDescValNum GetExifInfoRecord(const QString &GroupName, const QString &Tag) const;
    // The display lines of the pane: per selected group "<caption>=-", then
    // "   desc=value" per tag; on failure one error line. False on failure.
    // Pairs, when given, receives the same lines as name and value, so a
    // "=" inside a description does not move the split.
    bool LoadMultimediaInfoET(const QString &FileName, QStringList &Lst, TExifPairs *Pairs = nullptr);

    // Parses one answer (the JSON text) into the group lists; what a request
    // does with the tool's output, open to tests.
    void ParseJSON(const QByteArray &Answer);

    // Group lists: first line the group name, then "name=desc=val[=num]"
    // per tag, control characters escaped. Empty when the last answer had
    // no such group (GroupPresent tells).
    QStringList Tags(TETGroupCategories Group) const;
    bool GroupPresent(TETGroupCategories Group) const { return FGroups[Group].Present; }
    QStringList TagsAudio() const { return Tags(CatAudio); }
    QStringList TagsAuthor() const { return Tags(CatAuthor); }
    QStringList TagsCamera() const { return Tags(CatCamera); }
    QStringList TagsDevice() const { return Tags(CatDevice); }
    QStringList TagsDocument() const { return Tags(CatDocument); }
    QStringList TagsExifTool() const { return Tags(CatExifTool); }
    QStringList TagsImage() const { return Tags(CatImage); }
    QStringList TagsLocation() const { return Tags(CatLocation); }
    QStringList TagsOther() const { return Tags(CatOther); }
    QStringList TagsPreview() const { return Tags(CatPreview); }
    QStringList TagsPrinting() const { return Tags(CatPrinting); }
    QStringList TagsTime() const { return Tags(CatTime); }
    QStringList TagsUnknown() const { return Tags(CatUnknown); }
    QStringList TagsVideo() const { return Tags(CatVideo); }
    QStringList TagsAll() const;
    QStringList TagsSelectedGroups() const;

    QString Language() const { return FLanguage; }
    void SetLanguage(const QString &Value) { FLanguage = Value; }
    QString ExifToolPath() const { return FExifToolPath; }
    // Taken only while no path is set; later assignments are ignored.
    void SetExifToolPath(const QString &Value);
    // The tool beside the program ("Resources/ExifTool/exiftool"), else the
    // one on the search path; empty when there is none.
    static QString DefaultExifToolPath();
    QString CurrentFilename() const { return FCurrentFilename; }
    TETGroupCategoriesArray SelectedGroups() const { return FSelectedGroups; }
    void SetSelectedGroups(const TETGroupCategoriesArray &Value) { FSelectedGroups = Value; }

    // Adoption of a tool started by another process. The pipe ends of
    // another process cannot be used here, so these are kept only for their
    // checks: they throw while ManagePipes is true and are never acted on.
    void SetPipeToWriteTo(intptr_t Value);
    void SetPipeToReadFrom(intptr_t Value);
    void SetProcessFromOutside(uint64_t Value);
    bool ManagePipes() const { return FManagePipes; }
    void SetManagePipes(bool Value) { FManagePipes = Value; }
    // The running tool's process id (0 when none).
    qint64 InternalProcess() const;
    // Kept for callers; the tool always dies with this process.
    intptr_t ParentJobHandle() const { return FParentJobHandle; }
    void SetParentJobHandle(intptr_t Value) { FParentJobHandle = Value; }
    bool IsStarted() const { return FETIsStarted; }
    // How many tools this instance has started (one per process normally).
    int StartCount() const { return FStartCount; }

    // Waits: the first byte of an answer is polled FirstBytePolls times,
    // 20 ms apart; the whole answer may take OverallTimeoutMs.
    int FirstBytePolls = 50;
    int OverallTimeoutMs = 30000;
    // Why the last request failed (empty after a success).
    QString LastError() const { return FLastError; }

private:
    struct TGroup
    {
        bool Present = false;
        std::vector<TDescValNum> Tags;
    };
    bool ExchangeRequest(const QString &FileName, QByteArray &Answer);
    bool ProcessRuns() const;
    void ClearGroups();

    bool FETIsStarted = false;
    QString FLanguage = QStringLiteral("en");
    QString FExifToolPath;
    QString FCurrentFilename;
    TETGroupCategoriesArray FSelectedGroups;
    bool FManagePipes = true;
    uint64_t FProcessFromOutside = 0;
    intptr_t FPipeToWriteTo = 0, FPipeToReadFrom = 0;
    intptr_t FParentJobHandle = 0;
    std::unique_ptr<QProcess> FProcess;
    std::array<TGroup, TETGroupCount> FGroups;
    QByteArray FPending; // output read but not yet matched to a request
    uint64_t FRequestNo = 0;
    bool FFreshProcess = false;
    int FStartCount = 0;
    QString FLastError;
};

// The process-wide link, made on first use (path and selected groups set).
// Only the metadata reader's thread uses it; the reader stops the tool.
TExifToolStayOpen &ExifToolWrapper();

// The escapes of a group list line: backspace, form feed, line feed,
// carriage return and tab become "\b", "\f", "\n", "\r", "\t".
QString ExifEscapeLine(const QString &Text);
