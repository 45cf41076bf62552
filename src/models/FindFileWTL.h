// The search engine of a panel's results: walks the namespace's item-ID
// lists (real folders and virtual ones alike) by the same walk rules, and
// reports each match with its absolute item-ID list.
#pragma once

#include "models/FindFileW.h"
#include "platform/shellns/TLItemIDList.h"

// aPIDL is the match's absolute list, valid for the call only (copy it to keep it).
using TFileMatchEventEx = std::function<void(QObject *sender, const TFileDetails &fileInfo,
                                             const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL)>;

class TFindFileWTL : public TFindFileW
{
public:
    explicit TFindFileWTL(QObject *owner = nullptr) : TFindFileW(owner) {}
    // Stops a running search before this class's part of the engine goes.
    ~TFindFileWTL() override;

    TFileMatchEventEx OnFileMatchEx;

protected:
    void SearchForFiles() override;
    // The walk of one folder given by its absolute list, which it takes over
    // and frees.
    virtual void SearchInPIDL(PItemIDList aPIDL);
    // Raises OnFileMatchEx; without it the plain OnFileMatch.
    virtual void DoFileMatchEx(const QString &folder, const WIN32_FIND_DATAW &findData, PCItemIDList aPIDL);

private:
    // The walk of a real folder (its path with the trailing "/", and its
    // volume), by its listing.
    void SearchInRealFolder(PCItemIDList aPIDL, const QString &folder, uint64_t device);
    // The walk of a folder that has no file-system listing, through the
    // namespace's enumeration.
    void SearchInVirtualFolder(PCItemIDList aPIDL, TFolderIgnore ignore);
};
