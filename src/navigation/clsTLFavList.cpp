/*
 * Keeps favourites as heap-allocated entries and moves them to and from an ini section. AddFav is
 * the way in, for the user, for LoadFromIni and for AddDefaults alike, so the alias check and the
 * copying of item lists happen in one place. DeleteFavItem by index is the matching way out: the
 * other overloads, Clear and the destructor end there, and it frees the entry with its list.
 * Indexes are positions in FItems and shift with deletion and sorting.
 */
#include "navigation/clsTLFavList.h"

#include "foundation/TLKnownFolders.h"
#include "foundation/libTLPIDLFcts.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLShellTypes.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"

#include <algorithm>

const char *const TTLFavList::kSection = "Favorites";

namespace {

// How long a save waits for another process that holds the file.
constexpr uint32_t kSaveLockTimeoutMs = 5000;

// Key("PIDL", 3) gives "PIDL3"; loading and saving must build the same names.
QString Key(const char *name, int32_t index)
{
    return QLatin1String(name) + QString::number(index);
}

} // namespace

TTLFavList::~TTLFavList()
{
    Clear();
}

QString TTLFavList::DefaultIniPath()
{
    return TrovelanderSetting::TLIniFolderPath + QStringLiteral("TLFavorites.ini");
}

// The pointer stays good while other entries are added, deleted or sorted, because FItems holds
// pointers; it ends with its own entry.
const TFavItem *TTLFavList::Items(int32_t Index) const
{
    return Index >= 0 && Index < Count() ? FItems[size_t(Index)] : nullptr;
}

int32_t TTLFavList::IndexOfAlias(const QString &Alias) const
{
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->Alias.compare(Alias, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool TTLFavList::AddFav(PCItemIDList FullPidl, const QString &Comment, const QString &Alias)
{
    if (!FullPidl)
        return false;
    QString alias = Alias;
    if (alias.trimmed().isEmpty())
        alias = GetDisplayNameFromAbsoluteID(FullPidl);

    // Checked after a blank alias has been filled in, so an entry added without an alias can
    // collide as well.
    const int32_t existing = IndexOfAlias(alias);
    if (existing >= 0) {
        const int32_t answer = DisplayMessageIfNotCheckedForRemember(
            QStringLiteral("Fav_CreateCollision"), TLFillPercentS(TLText("TLOpsTrdErrCreateCollision"), {alias}),
            TLText("TLMsgRememberChoice"), tcbYes | tcbNo, tiWarning);
        if (answer != mrYes)
            return false;
        // The replacement is appended, not put in the old place: replacing A in A, B, C leaves B,
        // C, A.
        DeleteFavItem(existing);
    }

    auto *item = new TFavItem;
    item->FullPIDL = ILClone(FullPidl);
    TShellFolderPtr parent;
    PCItemIDList last = nullptr;
    // Binds on the entry's own copy, because last points into the list passed in. SimplePIDL thus
    // lives exactly as long as FullPIDL, and would dangle if taken from the caller's list.
    if (SUCCEEDED(SHBindToParent(item->FullPIDL, nullptr, &parent, &last)) && parent && last) {
        item->ParentFolder = parent;
        item->SimplePIDL = last;
        // The leading :: is needed, as the member GetDisplayName(int32_t) hides the free function
        // inside the class.
        item->Path = ::GetDisplayName(parent, last, SHGDN_FORPARSING);
        item->DisplayName = ::GetDisplayName(parent, last, SHGDN_NORMAL);
    } else {
        // The namespace root has no parent to ask.
        item->Path = GetPathNameFromAbsoluteID(item->FullPIDL);
        item->DisplayName = GetDisplayNameFromAbsoluteID(item->FullPIDL);
    }
    item->Alias = alias;
    item->Comment = Comment;
    FItems.push_back(item);
    return true;
}

void TTLFavList::DeleteFavItem(int32_t Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TFavItem *item = FItems[size_t(Index)];
    FItems.erase(FItems.begin() + Index);
    PIDLFreeAndNil(item->FullPIDL);
    delete item;
}

void TTLFavList::DeleteFavItem(PCItemIDList FullPidl)
{
    if (!FullPidl)
        return;
    // Compares item lists rather than aliases or paths, and returns right after the deletion
    // because the positions behind it have moved.
    for (int32_t i = 0; i < Count(); ++i)
        if (ILIsEqual(FItems[size_t(i)]->FullPIDL, FullPidl)) {
            DeleteFavItem(i);
            return;
        }
}

void TTLFavList::DeleteFavItem(const QString &Path)
{
    PItemIDList pidl = GetPIDLFromPath(nullptr, Path);
    if (!pidl)
        return;
    // The cast selects the overload that compares item lists. The parsed list serves for the
    // comparison alone and is freed here.
    DeleteFavItem(static_cast<PCItemIDList>(pidl));
    PIDLFreeAndNil(pidl);
}

void TTLFavList::Clear()
{
    // Going from the end, each erase removes the last element, so no pointers are shifted and the
    // remaining indexes stay valid.
    for (int32_t i = Count() - 1; i >= 0; --i)
        DeleteFavItem(i);
}

void TTLFavList::SetAlias(int32_t Index, const QString &Alias)
{
    if (Index >= 0 && Index < Count() && !Alias.isEmpty())
        FItems[size_t(Index)]->Alias = Alias;
}

void TTLFavList::SetComment(int32_t Index, const QString &Comment)
{
    if (Index >= 0 && Index < Count())
        FItems[size_t(Index)]->Comment = Comment;
}

QString TTLFavList::GetAlias(int32_t Index) const
{
    const TFavItem *item = Items(Index);
    return item ? item->Alias : QString();
}

QString TTLFavList::GetComment(int32_t Index) const
{
    const TFavItem *item = Items(Index);
    return item ? item->Comment : QString();
}

QString TTLFavList::GetDisplayName(int32_t Index) const
{
    const TFavItem *item = Items(Index);
    return item ? item->DisplayName : QString();
}

QString TTLFavList::GetPath(int32_t Index) const
{
    const TFavItem *item = Items(Index);
    return item ? item->Path : QString();
}

QString TTLFavList::GetHint(int32_t Index) const
{
    const TFavItem *item = Items(Index);
    if (!item)
        return {};
    const bool fileSystem =
        item->ParentFolder ? IsFileSystem(item->ParentFolder, item->SimplePIDL) : IsFileSystem(item->FullPIDL);
    return item->Alias + QStringLiteral(" - ") + item->Comment + QStringLiteral(" (") +
           (fileSystem ? item->Path : item->DisplayName) + QStringLiteral(")");
}

PItemIDList TTLFavList::GetPIDL(int32_t Index) const
{
    const TFavItem *item = Items(Index);
    return item ? ILClone(item->FullPIDL) : nullptr;
}

// Reorders the pointers and leaves the entries untouched. The order is not kept up afterwards:
// AddFav appends, and SetSortOrder has no effect until the next call here.
void TTLFavList::SortList()
{
    const bool descending = FSortOrder == soDescending;
    std::sort(FItems.begin(), FItems.end(), [descending](const TFavItem *a, const TFavItem *b) {
        const int c = a->Alias.compare(b->Alias, Qt::CaseInsensitive);
        return descending ? c > 0 : c < 0;
    });
}

// ---- Persistence -------------------------------------------------------------

void TTLFavList::AddDefaults()
{
    InitGlobalVariables();
    AddFav(TLDesktopVirtPIDL, QString(), QString());
    // The user's folders as they are configured now (user-dirs), so a
    // first start follows the configuration rather than a copy read earlier;
    // without a configuration, the folders a desktop would have made, when
    // they exist.
    for (const QUuid &id : {FOLDERID_Documents, FOLDERID_Pictures, FOLDERID_Music, FOLDERID_Videos}) {
        const QString path = KnownFolderPathOrStandard(id);
        // A folder without a path yields nil and is skipped below, so the defaults can be fewer
        // than five.
        PItemIDList pidl = path.isEmpty() ? nullptr : GetPIDLFromPath(nullptr, path);
        // Unset user folders fall back to the home folder: the same folder
        // is offered once, without asking the user about it.
        if (!pidl || IndexOfAlias(GetDisplayNameFromAbsoluteID(pidl)) >= 0) {
            PIDLFreeAndNil(pidl);
            continue;
        }
        AddFav(pidl, QString(), QString());
        // AddFav has cloned the list, so this one is still ours to free.
        PIDLFreeAndNil(pidl);
    }
}

void TTLFavList::LoadFromIni(const QString &IniPath, const QString &IniSection)
{
    Clear();
    std::unique_ptr<TMemIniFile> ini;
    try {
        ini = std::make_unique<TMemIniFile>(IniPath);
    } catch (...) {
        // A file that exists but cannot be read is no first start.
        Visible = true;
        // Returns with an empty list and without defaults.
        return;
    }
    Visible = ini->ReadBool(IniSection, QStringLiteral("Visible"), true);
    // Entries are numbered from 0 without gaps, and the first missing or empty PIDL key ends the
    // list: with PIDL0, PIDL1 and PIDL3 present, PIDL3 is not read.
    for (int32_t i = 0;; ++i) {
        const QString text = ini->ReadLongString(IniSection, Key("PIDL", i));
        if (text.isEmpty())
            break;
        // Latin-1 mirrors the conversion in SaveToIni; both sides have to change together.
        PItemIDList pidl = StringToPIDL(text.toLatin1());
        // A damaged list is dropped; the entries after it still count.
        if (!pidl)
            continue;
        AddFav(pidl, ini->ReadString(IniSection, Key("Comment", i), QString()),
               ini->ReadString(IniSection, Key("Alias", i), QString()));
        PIDLFreeAndNil(pidl);
    }
    // Both conditions matter: a user who deleted all favourites has a file, and must not get the
    // defaults back.
    if (!ini->Existed() && Count() == 0)
        AddDefaults();
}

bool TTLFavList::SaveToIni(const QString &IniPath, const QString &IniSection) const
{
    try {
        TrovelanderSetting::TLockedIniFile ini = TrovelanderSetting::SafeCreateIni(IniPath, kSaveLockTimeoutMs);
        if (!ini)
            return false;
        // Erasing first removes leftover numbered keys. Saving three entries over five would
        // otherwise leave PIDL3 and PIDL4, and the next load would bring them back.
        ini->EraseSection(IniSection);
        ini->WriteBool(IniSection, QStringLiteral("Visible"), Visible);
        for (int32_t i = 0; i < Count(); ++i) {
            const TFavItem &item = *FItems[size_t(i)];
            ini->WriteLongString(IniSection, Key("PIDL", i), QString::fromLatin1(PIDLToString(item.FullPIDL)));
            ini->WriteString(IniSection, Key("Comment", i), item.Comment);
            ini->WriteString(IniSection, Key("Alias", i), item.Alias);
        }
        // True is returned only after this call has gone through; an exception here or in an
        // earlier step ends in false.
        ini->UpdateFile();
        return true;
    } catch (...) {
        return false;
    }
}
