#include "media/TLPlayListsMngr.h"

#include "media/MMProtocols.h"
#include "media/MMTagATLWrapper.h"

#include <QFileInfo>

TTLPlayListItem::TTLPlayListItem() = default;
TTLPlayListItem::~TTLPlayListItem() = default;

TTLPlaylistManager::TTLPlaylistManager() = default;
TTLPlaylistManager::~TTLPlaylistManager() = default;

PTLPlaylistItem TTLPlaylistManager::PlayListItem(int32_t Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    return FInternalList[static_cast<size_t>(Index)].get();
}

int32_t TTLPlaylistManager::IndexOfItem(const TTLPlayListItem *PItem) const
{
    for (size_t i = 0; i < FInternalList.size(); ++i)
        if (FInternalList[i].get() == PItem)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TTLPlaylistManager::AddPlaylistItem(std::unique_ptr<TTLPlayListItem> PItem)
{
    if (!PItem)
        return -1;
    FInternalList.push_back(std::move(PItem));
    return Count() - 1;
}

int32_t TTLPlaylistManager::AddPlaylistItemPath(const QString &Path)
{
    if (Path.trimmed().isEmpty())
        return -1;
    auto item = std::make_unique<TTLPlayListItem>();
    item->IsMMProtocol = IsMMProtocol(Path);
    item->Filename = item->IsMMProtocol ? Path : QFileInfo(Path).fileName();
    item->FilePath = Path;
    return AddPlaylistItem(std::move(item));
}

void TTLPlaylistManager::AssignList(const QStringList &List)
{
    ClearPlaylist();
    for (const QString &line : List)
        AddPlaylistItemPath(line);
}

void TTLPlaylistManager::ClearPlaylist()
{
    while (!FInternalList.empty())
        FInternalList.pop_back();
}

void TTLPlaylistManager::RemovePlaylistItem(int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    FInternalList.erase(FInternalList.begin() + Index);
}

QStringList TTLPlaylistManager::FileNamesAsStrings() const
{
    QStringList result;
    result.reserve(Count());
    for (const auto &item : FInternalList)
        result << item->Filename;
    return result;
}

QStringList TTLPlaylistManager::FilePathsAsStrings() const
{
    QStringList result;
    result.reserve(Count());
    for (const auto &item : FInternalList)
        result << item->FilePath;
    return result;
}

bool TTLPlaylistManager::LoadTags(int32_t Index)
{
    return Index >= 0 && Index < Count();
}

TTLPlaylistType TTLPlaylistManager::DetectPlaylistType(const QString &) const
{
    return ptUnk;
}

bool TTLPlaylistManager::LoadFromAnyFile(const QString &)
{
    return false;
}

bool TTLPlaylistManager::LoadFromM3U(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromASX(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromPLS(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromXSPF(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromWPL(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromMPCPL(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromLAP(const QString &)
{
    return false;
}
bool TTLPlaylistManager::LoadFromiTunesXML(const QString &)
{
    return false;
}

QString TTLPlaylistManager::MakeAbsolutePath(const QString &, const QString &ItemPath)
{
    return ItemPath;
}

bool TTLPlaylistManager::SaveToM3U(const QString &, bool, bool, bool, bool)
{
    return false;
}
bool TTLPlaylistManager::SaveToXSPF(const QString &, bool)
{
    return false;
}
bool TTLPlaylistManager::SaveToFile(const QString &, TEncoding)
{
    return false;
}

void TTLPlaylistManager::AssignWhenAny(const QStringList &Entries)
{
    if (!Entries.isEmpty())
        AssignList(Entries);
}

void TTLPlaylistManager::WriteWhole(const QString &, const QByteArray &) {}

TTLPlaylistManager *TLPlaylistManager()
{
    static const std::unique_ptr<TTLPlaylistManager> instance = std::make_unique<TTLPlaylistManager>();
    return instance.get();
}
