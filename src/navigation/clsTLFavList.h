// The user's favourite folders: each entry is a shell item (any folder of the
// namespace, virtual ones included) with an alias and a comment. The main
// window owns one list, shows it as its favourites bar and keeps it in the
// "Favorites" section of "TLFavorites.ini"; the favourites manager edits the
// same list. User-interface thread only.
#pragma once

#include "platform/shellns/TLItemIDList.h"
#include "platform/shellns/TLShellFolder.h"

#include <QString>

#include <cstdint>
#include <vector>

struct TFavItem
{
    PItemIDList FullPIDL = nullptr;    // owned
    PCItemIDList SimplePIDL = nullptr; // last element of FullPIDL, not owned
    TShellFolderPtr ParentFolder;      // nil for the namespace root
    QString Alias;                     // never empty once added
    QString Comment;
    QString Path; // parsing name: a file-system path or a virtual folder's "::" form
    QString DisplayName;
};

enum TSortOrder : uint8_t
{
    soAscending = 0,
    soDescending = 1
};

class TTLFavList
{
public:
    TTLFavList() = default;
    ~TTLFavList();
    TTLFavList(const TTLFavList &) = delete;
    TTLFavList &operator=(const TTLFavList &) = delete;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // The entry; nil outside the list.
    const TFavItem *Items(int32_t Index) const;

    // Appends a favourite on a copy of FullPidl. A blank alias becomes the
    // item's display name. When an entry already carries the alias (ignoring
    // case) the user is asked whether to overwrite it ("Fav_CreateCollision");
    // only Yes replaces it, anything else adds nothing. Returns whether an
    // entry was added.
    bool AddFav(PCItemIDList FullPidl, const QString &Comment, const QString &Alias);
    // Removes entry Index; nothing outside the list.
    void DeleteFavItem(int32_t Index);
    // Removes the first entry designating the same item; nothing when none does.
    void DeleteFavItem(PCItemIDList FullPidl);
    // The same for a path the namespace can parse.
    void DeleteFavItem(const QString &Path);
    void Clear();

    // An empty alias is ignored; an empty comment is kept.
    void SetAlias(int32_t Index, const QString &Alias);
    void SetComment(int32_t Index, const QString &Comment);
    // Empty outside the list.
    QString GetAlias(int32_t Index) const;
    QString GetComment(int32_t Index) const;
    QString GetDisplayName(int32_t Index) const;
    QString GetPath(int32_t Index) const;
    // "Alias - Comment (place)", place being the path of a file-system item
    // and the display name of a virtual one.
    QString GetHint(int32_t Index) const;
    // A copy the caller frees; nil outside the list.
    PItemIDList GetPIDL(int32_t Index) const;
    // The first entry whose alias equals Alias ignoring case, -1 for none.
    int32_t IndexOfAlias(const QString &Alias) const;

    // Sorts by alias ignoring case, in the list's own order (not stable).
    void SortList();
    TSortOrder SortOrder() const { return FSortOrder; }
    void SetSortOrder(TSortOrder Value) { FSortOrder = Value; }

    // Whether the main window shows the favourites bar; stored in the file.
    bool Visible = false;

    // Replaces the entries by those of the section. A missing file gives the
    // default favourites (the Desktop and the user's Documents, Pictures,
    // Music and Videos folders); an existing one without entries gives none.
    void LoadFromIni(const QString &IniPath, const QString &IniSection);
    // Rewrites the section, leaving the file's other sections as they are.
    // A file that cannot be written stays as it was; returns false then.
    bool SaveToIni(const QString &IniPath, const QString &IniSection) const;

    // The file name of the favourites, in the ini folder, and its section.
    static QString DefaultIniPath();
    static const char *const kSection;

private:
    void AddDefaults();

    std::vector<TFavItem *> FItems; // owned
    TSortOrder FSortOrder = soAscending;
};
