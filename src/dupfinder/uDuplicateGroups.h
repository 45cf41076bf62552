// The result of one listing of the duplicate engine: an ordered list of named
// groups, each an ordered list of files (or folders). The engine owns the one
// list it fills; the window's tree and thumbnail strip show it, and the marks
// the user sets live in the items themselves.
//
// Groups and items are held by shared pointers: a view may keep the pointers
// of what it shows, so a list that is cleared or refilled while a view still
// shows it never leaves the view pointing at freed items. The window still
// empties its views before it starts a listing (the engine clears the list
// when a task starts).
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TThumbRequestFormats;
class TDuplicateGroup;

// Whether the item's thumbnail was asked for. tesExtractedIfAny is not set:
// a request, once made, stays tesExtracting.
enum TThumbExtractionStatus : int
{
    tesNothing = 0,
    tesExtracting = 1,
    tesExtractedIfAny = 2
};

class TDuplicateItem
{
public:
    TDuplicateItem();
    ~TDuplicateItem();
    TDuplicateItem(const TDuplicateItem &) = delete;
    TDuplicateItem &operator=(const TDuplicateItem &) = delete;

    QString FileName; // with extension; for a folder the folder's name
    QString FullPath;
    QString Hash; // the group's content key in content listings, else empty
    QDateTime LastModified;
    QDateTime LastAccessed;
    QDateTime Created;
    int64_t FileSize = 0; // 0 for folders
    bool Selected = false;
    TThumbExtractionStatus ThumbExtractionStatus = tesNothing;
    // The thumbnail request and its result; shared because a request still
    // running in the background may outlive the item.
    std::shared_ptr<TThumbRequestFormats> ThumbRqstFrmt;
    // The group that holds the item (not owned); set by the filler before the
    // item is added.
    TDuplicateGroup *ParentGroup = nullptr;
};

using TDuplicateItemPtr = std::shared_ptr<TDuplicateItem>;

// One group: its name and its items in list order (each under its file name).
class TDuplicateGroup
{
public:
    explicit TDuplicateGroup(QString name) : FName(std::move(name)) {}
    TDuplicateGroup(const TDuplicateGroup &) = delete;
    TDuplicateGroup &operator=(const TDuplicateGroup &) = delete;

    const QString &Name() const { return FName; }
    int32_t Count() const { return int32_t(FItems.size()); }
    // The item at an index; std::out_of_range outside the list.
    TDuplicateItem *Items(int32_t index) const { return FItems.at(size_t(index)).get(); }
    TDuplicateItemPtr ItemPtr(int32_t index) const { return FItems.at(size_t(index)); }
    // The string an item is listed under: its file name when it was added.
    const QString &Strings(int32_t index) const { return FStrings.at(size_t(index)); }
    // Appends an item under the text s; the group owns it from now on.
    int32_t AddObject(const QString &s, TDuplicateItemPtr item);
    void Clear();

private:
    QString FName;
    std::vector<QString> FStrings;
    std::vector<TDuplicateItemPtr> FItems;
};

using TDuplicateGroupPtr = std::shared_ptr<TDuplicateGroup>;

// The list of groups: unsorted, names need not be unique.
class TDuplicateGroups
{
public:
    TDuplicateGroups() = default;
    ~TDuplicateGroups();
    TDuplicateGroups(const TDuplicateGroups &) = delete;
    TDuplicateGroups &operator=(const TDuplicateGroups &) = delete;

    // Appends a new empty group under the name and returns it.
    TDuplicateGroup *AddGroup(const QString &AGroupName);
    // The group at an index (property Groups); std::out_of_range outside.
    TDuplicateGroup *GetGroup(int32_t Index) const { return FGroups.at(size_t(Index)).get(); }
    TDuplicateGroup *Groups(int32_t Index) const { return GetGroup(Index); }
    TDuplicateGroupPtr GroupPtr(int32_t Index) const { return FGroups.at(size_t(Index)); }
    int32_t GetGroupCount() const { return int32_t(FGroups.size()); }
    int32_t Count() const { return GetGroupCount(); }
    // The name a group is listed under.
    const QString &Strings(int32_t Index) const { return FGroups.at(size_t(Index))->Name(); }
    // Items over all groups.
    int64_t ItemCount() const;
    // Drops every group and, through them, every item nobody else holds.
    void Clear();

private:
    std::vector<TDuplicateGroupPtr> FGroups;
};
