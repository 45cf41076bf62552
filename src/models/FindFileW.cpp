// Criteria, the walk rules, the file-system walk and the search thread.
// (Being built: bodies are placeholders until the engine lands.)
#include "models/FindFileW.h"

TTargetPath *TTargetPaths::Find(const QString &folder)
{
    for (TTargetPath &t : FItems)
        if (t.Folder.compare(folder, Qt::CaseInsensitive) == 0)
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
    TargetsChanged();
}
void TFileCriteria::Clear() {}
void TFileCriteria::SetFileName(const QString &value) { FFileName = value; TargetsChanged(); }
void TFileCriteria::SetLocation(const QString &value) { FLocation = value; TargetsChanged(); }
void TFileCriteria::SetPaths(const QStringList &value) { FPaths = value; TargetsChanged(); }
void TFileCriteria::SetSubfolders(bool value) { FSubfolders = value; TargetsChanged(); }
void TFileCriteria::SetMinLevel(uint16_t value) { FMinLevel = value; TargetsChanged(); }
void TFileCriteria::SetMaxLevel(uint16_t value) { FMaxLevel = value; TargetsChanged(); }
void TFileCriteria::SetBaseFolder(const QString &value) { FBaseFolder = value; TargetsChanged(); }
const TTargetPaths &TFileCriteria::TargetPaths() { return FTargetPaths; }
bool TFileCriteria::Matches(const QString &, const QString &) const { return true; }

void TAttributesCriteria::Clear() {}
TFileAttributeStatus TAttributesCriteria::Status(int) const { return fsIgnore; }
void TAttributesCriteria::SetStatus(int, TFileAttributeStatus) {}
bool TAttributesCriteria::Matches(uint32_t) const { return true; }
void TDateTimeCriteria::Clear() {}
bool TDateTimeCriteria::Matches(const FILETIME &, const FILETIME &, const FILETIME &) const { return true; }
void TSizeCriteria::Clear() {}
bool TSizeCriteria::Matches(int64_t) const { return true; }
void TSearchCriteria::Clear() {}
bool TSearchCriteria::Matches(const QString &, const WIN32_FIND_DATAW &) const { return true; }
bool WildcardMatches(const QString &, const QString &) { return false; }
bool IsDateBetween(TDateTime, TDateTime, TDateTime) { return true; }
TDateTime FileTimeToTDateTime(const FILETIME &) { return 0; }

TFindFileW::TFindFileW(QObject *owner) : QObject(owner) {}
TFindFileW::~TFindFileW() = default;
void TFindFileW::Execute() {}
void TFindFileW::Abort() {}
void TFindFileW::SearchForFiles() {}
void TFindFileW::DoSearchBegin() {}
void TFindFileW::DoSearchFinish() {}
TFolderIgnore TFindFileW::DoFolderChange(const QString &) { return fiNone; }
void TFindFileW::DoFileMatch(const QString &, const WIN32_FIND_DATAW &) {}
bool TFindFileW::IsAcceptable(const QString &, const WIN32_FIND_DATAW &) { return false; }
void TFindFileW::SearchIn(const QString &) {}
bool TFindFileW::TestsEntries(TFolderIgnore) const { return false; }
bool TFindFileW::WalksInto(TFolderIgnore, const WIN32_FIND_DATAW &) const { return false; }
bool TFindFileW::FirstVisit(const WIN32_FIND_DATAW &) { return true; }
TFileDetails TFindFileW::MakeFileDetails(const QString &, const WIN32_FIND_DATAW &) { return {}; }
void TFindFileW::InitializeSearch() {}
void TFindFileW::FinalizeSearch() {}
void TFindFileW::RunThread() {}
