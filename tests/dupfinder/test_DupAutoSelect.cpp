// Automatic selection over groups built directly (the order inside a group
// is the list's order, whatever a query would return): one table of rule,
// date, mask or folders → the set of selected items.
#include "dupfinder/uDupAutoSelect.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace {

// Turns a small number into noon of that day in January 2026, so a larger number in the item table
// is a later date: Day(3) is 3 January, 12:00. The number must be 1 to 31, or the date is invalid.
QDateTime Day(int d)
{
    return QDateTime(QDate(2026, 1, d), QTime(12, 0));
}

// The three numbers are days for Day(), in the order modified, accessed, created.
struct TItemDef
{
    const char *Name;
    const char *Path;
    int Modified, Accessed, Created;
};

// Three groups: three items with distinct dates, a lone item, and two items
// of equal dates.
void Fill(TDuplicateGroups &groups)
{
    // Extensions and folder names mix upper and lower case so that the mask and folder rows can
    // show matching without regard to case.
    const std::vector<std::vector<TItemDef>> defs = {
        {{"a", "/data/One/a.txt", 3, 1, 5},
         {"b", "/data/two/b.BAK", 1, 2, 9},
         {"c", "/data/two/Copy of c.txt", 4, 3, 1}},
        {{"d", "/data/One/d.txt", 2, 2, 2}},
        {{"e", "/x/e.bak", 2, 2, 2}, {"f", "/x/f.BAK", 2, 2, 2}},
    };
    for (const auto &g : defs) {
        TDuplicateGroup *group = groups.AddGroup(QStringLiteral("k"));
        for (const TItemDef &d : g) {
            auto item = std::make_shared<TDuplicateItem>();
            item->FullPath = QString::fromUtf8(d.Path);
            item->FileName = item->FullPath.mid(item->FullPath.lastIndexOf(u'/') + 1);
            // Selected() returns these letters, which keeps the expected sets short; each letter
            // must therefore stay unique over all groups.
            item->Hash = QString::fromUtf8(d.Name); // the test's short name
            item->LastModified = Day(d.Modified);
            item->LastAccessed = Day(d.Accessed);
            item->Created = Day(d.Created);
            item->ParentGroup = group;
            group->AddObject(item->FileName, item);
        }
    }
}

std::set<QString> Selected(const TDuplicateGroups &groups)
{
    std::set<QString> out;
    for (int32_t g = 0; g < groups.GetGroupCount(); ++g)
        for (int32_t i = 0; i < groups.GetGroup(g)->Count(); ++i)
            if (groups.GetGroup(g)->Items(i)->Selected)
                out.insert(groups.GetGroup(g)->Items(i)->Hash);
    return out;
}

TEST(DupAutoSelect, RulesOverGroups)
{
    // DateRef is a plain int so that a row can hold a number that names no date. Folders is
    // optional because "no list" is passed on as a null pointer.
    struct TCase
    {
        const char *Title;
        TAutoSelectMode Mode;
        int DateRef;
        QString Mask;
        std::optional<QStringList> Folders;
        std::set<QString> Expected;
    };
    // Expected holds the marked items, not the kept ones. In the first row, the first group has
    // the modification days 3, 1 and 4, so b stays and a and c are marked; d is alone and stays; e
    // and f tie on day 2, so the upper one, e, stays and f is marked.
    const TCase cases[] = {
        {"oldest by modification; equal dates keep the top", asmKeepOldest, asmdrModified, {}, {}, {"a", "c", "f"}},
        {"oldest by creation keeps the one created first though modified last",
         asmKeepOldest,
         asmdrCreated,
         {},
         {},
         {"a", "b", "f"}},
        {"oldest by access", asmKeepOldest, asmdrAccessed, {}, {}, {"b", "c", "f"}},
        {"newest by modification", asmKeepMostRecent, asmdrModified, {}, {}, {"a", "b", "f"}},
        {"newest by creation", asmKeepMostRecent, asmdrCreated, {}, {}, {"a", "c", "f"}},
        {"no valid date keeps the first", asmKeepMostRecent, 0, {}, {}, {"b", "c", "f"}},
        {"no valid date keeps the first (oldest)", asmKeepOldest, 7, {}, {}, {"b", "c", "f"}},
        {"keep first", asmKeepFirst, asmdrModified, {}, {}, {"b", "c", "f"}},
        {"keep last; a lone item stays", asmKeepLast, asmdrModified, {}, {}, {"a", "b", "e"}},
        {"mask without case may take a whole group", asmByFilenameMask, 0, "*.bak", {}, {"b", "e", "f"}},
        {"several masks, blanks before them ignored", asmByFilenameMask, 0, "nothing; ?OPY*", {}, {"c"}},
        {"empty mask marks nothing", asmByFilenameMask, 0, "", {}, {}},
        {"folder without case", asmByFolder, 0, {}, QStringList{"/x", "/DATA/two"}, {"b", "c", "e", "f"}},
        {"a folder with a trailing delimiter matches nothing", asmByFolder, 0, {}, QStringList{"/data/two/"}, {}},
        {"no folders mark nothing", asmByFolder, 0, {}, std::nullopt, {}},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Title);
        // The groups are built anew for each case and then marked throughout, so the rows
        // expecting an empty set prove that AutoSelect clears old marks even when its rule matches
        // nothing.
        TDuplicateGroups groups;
        Fill(groups);
        // Earlier marks go first.
        for (int32_t g = 0; g < groups.GetGroupCount(); ++g)
            for (int32_t i = 0; i < groups.GetGroup(g)->Count(); ++i)
                groups.GetGroup(g)->Items(i)->Selected = true;
        TDuplicateManager manager(&groups);
        // The cast lets 0 and 7 through, the rows in which the first item is kept for want of a
        // usable date.
        manager.SetDateToUse(TAutoSelectModeDateRef(c.DateRef));
        manager.SetMask(c.Mask);
        manager.SetFolders(c.Folders ? &*c.Folders : nullptr);
        manager.AutoSelect(c.Mode);
        EXPECT_EQ(Selected(groups), c.Expected);
    }
}

TEST(DupAutoSelect, FoldersAreACopyAndNoneClearsThem)
{
    TDuplicateGroups groups;
    TDuplicateManager manager(&groups);
    EXPECT_EQ(manager.Folders(), nullptr);
    QStringList folders{"/b", "/A"};
    manager.SetFolders(&folders);
    // Emptying the caller's list shows that the manager does not refer back to it.
    folders.clear();
    ASSERT_NE(manager.Folders(), nullptr);
    // The folders went in as /b, /A and come back sorted.
    EXPECT_EQ(*manager.Folders(), (QStringList{"/A", "/b"}));
    manager.SetFolders(nullptr);
    EXPECT_EQ(manager.Folders(), nullptr);
}

} // namespace
