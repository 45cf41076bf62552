/*
 * Builds and empties the list of groups that a listing fills; clearing lets go of shared pointers,
 * so items and groups a view still holds outlive it.
 */
#include "dupfinder/uDuplicateGroups.h"

#include "foundation/ImageExtract.h"

TDuplicateItem::TDuplicateItem() : ThumbRqstFrmt(std::make_shared<TThumbRequestFormats>()) {}

TDuplicateItem::~TDuplicateItem() = default;

int32_t TDuplicateGroup::AddObject(const QString &s, TDuplicateItemPtr item)
{
    FStrings.push_back(s);
    FItems.push_back(std::move(item));
    return int32_t(FItems.size()) - 1;
}

void TDuplicateGroup::Clear()
{
    // An item a view still holds must not point at a group that is gone.
    for (const TDuplicateItemPtr &item : FItems)
        if (item && item->ParentGroup == this)
            item->ParentGroup = nullptr;
    FItems.clear();
    FStrings.clear();
}

TDuplicateGroups::~TDuplicateGroups()
{
    Clear();
}

TDuplicateGroup *TDuplicateGroups::AddGroup(const QString &AGroupName)
{
    // The group lives on the heap, so the returned pointer stays valid while later groups make the
    // vector grow.
    FGroups.push_back(std::make_shared<TDuplicateGroup>(AGroupName));
    return FGroups.back().get();
}

int64_t TDuplicateGroups::ItemCount() const
{
    int64_t n = 0;
    for (const TDuplicateGroupPtr &g : FGroups)
        n += g->Count();
    return n;
}

void TDuplicateGroups::Clear()
{
    for (const TDuplicateGroupPtr &g : FGroups)
        if (g.use_count() == 1)
            g->Clear();
    FGroups.clear();
}
