// Ordering of panel items, the display filter and file colours, driven
// through a model with simple column values and a recording list layer.
#include "../support/ModelFakes.h"

#include "foundation/libTLPIDLFcts.h"
#include "platform/shellns/TLItemIDList.h"
#include "settings/TLSettingsGeneral.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

using testsupport::TFakeLVSyncsManager;
using testsupport::TFakeModel;

namespace {

// An ordinary file needs some attribute bit here, because the ordering and the name filter treat
// an entry with no attributes as a kind of its own.
constexpr uint32_t kFile = FILE_ATTRIBUTE_ARCHIVE;
constexpr uint32_t kDir = FILE_ATTRIBUTE_DIRECTORY;

// Comparison functions promise a sign, not a particular number, so results are reduced to -1, 0 or
// 1 before they are matched with a table.
int SignOf(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// Range bounds and entry times are both built here, in local time, so the tests give the same
// result in whatever time zone they run.
FILETIME Local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTimeToFileTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime));
}

// A FILETIME tick is 100 nanoseconds. A negative count works as well: the cast wraps it to a large
// unsigned value, and the addition wraps back, so adding -1 gives the moment one tick earlier.
FILETIME Plus(const FILETIME &ft, int64_t ticks)
{
    return UInt64ToFileTime(FileTimeToUInt64(ft) + uint64_t(ticks));
}

// A model set up as InitFS would leave it, bound to a fake list layer.
struct TSortModel
{
    // Declared before Model and so destroyed after it, because the model keeps a pointer to this
    // object.
    TFakeLVSyncsManager LV;
    TFakeModel Model;
    TSortModel()
    {
        Model.LVSync = &LV;
        Model.FSortOrderAsc = true;
        Model.FSortWithLogicalOrder = true;
    }
    // A test may give the model an ID list of its own, which is released here. The pointer is
    // cleared so that nothing run during the model's destruction meets a freed list.
    ~TSortModel()
    {
        ILFree(Model.FullPIDL);
        Model.FullPIDL = nullptr;
    }
    // The name ".." alone marks the item as the way up. The fake layer's row count is kept in step
    // with the model after every addition.
    PFSItem Add(const QString &name, uint32_t attrs, int64_t size = 0)
    {
        PFSItem item = Model.AddItem(name, attrs, size, name == QLatin1String(".."));
        LV.Count = Model.Count();
        return item;
    }
    QStringList Names() const
    {
        QStringList out;
        for (PFSItem item : Model.ItemList())
            out << item->DisplayName;
        return out;
    }
};

struct TItemSpec
{
    const char *Name;
    uint32_t Attrs;
    int64_t Size = 0;
    const char *Type = "";
    int MTimeHour = 0;
};

// The defaults describe the common case, a file-system folder with logical order and folders
// sorted by name, so a row of the table spells out a flag just where it differs or has to be
// passed over.
struct TCompareCase
{
    const char *Title;
    int Column;
    bool Asc;
    TItemSpec A, B;
    int Expected; // sign of ListViewCompare(A, B)
    bool Logical = true;
    bool SortFolders = false;
    bool VirtualFolder = false;
    bool ThisPC = false;
};

} // namespace

TEST(ListViewCompare, RulesInOrder)
{
    InitGlobalVariables();
    // Where two rules could agree by accident, names and keys are set against each other. In the
    // case above 4 GiB both sizes have zero in their low 32 bits, so a comparison cut to 32 bits
    // would see a tie and fall back to the names, giving -1 and not the expected 1.
    const TCompareCase cases[] = {
        {"up dir first", 0, false, {"..", kDir}, {"a", kFile}, -1},
        {"up dir first, second place", 2, true, {"a", kDir}, {"..", kDir}, 1},
        {"attribute-less before folders in a file-system folder", 0, true, {"z", 0}, {"a", kDir}, -1},
        {"attribute-less item is an ordinary file in a virtual folder", 0, true, {"a", 0}, {"z", kDir}, 1,
         true, false, true},
        {"folders before files, descending", 0, false, {"z", kDir}, {"a", kFile}, -1},
        {"folders before files, by size", 2, false, {"a", kFile, 900}, {"b", kDir, 1}, 1},
        {"folders by name ascending while descending", 0, false, {"b", kDir}, {"a", kDir}, 1},
        {"folders by name, not by size", 2, false, {"a", kDir, 1}, {"b", kDir, 2}, -1},
        {"folders by the column when asked", 2, false, {"a", kDir, 1}, {"b", kDir, 2}, 1, true, true},
        {"drives in Computer by the column", 2, false, {"a", kDir, 1}, {"b", kDir, 2}, 1, true, false, false,
         true},
        {"files by name descending", 0, false, {"a", kFile}, {"b", kFile}, 1},
        {"size key", 2, true, {"a", kFile, 20}, {"b", kFile, 10}, 1},
        {"size key above 4 GiB", 2, true, {"a", kFile, 5LL << 32}, {"b", kFile, 1LL << 32}, 1},
        {"size key descending", 2, false, {"a", kFile, 20}, {"b", kFile, 10}, -1},
        {"date key", 4, true, {"a", kFile, 0, "", 9}, {"b", kFile, 0, "", 8}, 1},
        {"date key descending", 4, false, {"a", kFile, 0, "", 9}, {"b", kFile, 0, "", 8}, -1},
        {"text key", 3, true, {"a", kFile, 0, "Text"}, {"b", kFile, 0, "Image"}, 1},
        {"tie-break by name ascending, descending sort", 2, false, {"b", kFile, 7}, {"a", kFile, 7}, 1},
        {"tie-break by name ascending, ascending sort", 3, true, {"a", kFile, 0, "T"}, {"b", kFile, 0, "T"}, -1},
        {"logical order", 0, true, {"file10", kFile}, {"file9", kFile}, 1},
        {"plain order", 0, true, {"file10", kFile}, {"file9", kFile}, -1, false},
        {"logical folders", 0, true, {"v10", kDir}, {"v9", kDir}, 1},
    };
    for (const TCompareCase &c : cases) {
        SCOPED_TRACE(c.Title);
        // A new model for each case, so that no flag, item or ID list carries over into the next
        // one.
        TSortModel m;
        m.Model.FSortColumnIndex = c.Column;
        m.Model.FSortOrderAsc = c.Asc;
        m.Model.FSortWithLogicalOrder = c.Logical;
        m.Model.FbSortFolders = c.SortFolders;
        m.Model.PathIsVirtualFolder = c.VirtualFolder;
        // The helper's destructor frees FullPIDL, so the model must get a copy; handing over the
        // shared global list would destroy it for later tests.
        if (c.ThisPC)
            m.Model.FullPIDL = ILClone(TLMyComputerPIDL);
        PFSItem items[2];
        const TItemSpec *specs[2] = {&c.A, &c.B};
        for (int k = 0; k < 2; ++k) {
            items[k] = m.Add(QString::fromUtf8(specs[k]->Name), specs[k]->Attrs, specs[k]->Size);
            items[k]->Details().TypeName = QString::fromUtf8(specs[k]->Type);
            // The hour defaults to 0, so in cases that are not about dates both items carry the
            // same time and it cannot affect the result.
            items[k]->FileData.ftLastWriteTime = Local(2024, 3, 1, specs[k]->MTimeHour, 0);
        }
        EXPECT_EQ(SignOf(m.Model.ListViewCompare(items[0], items[1])), c.Expected);
        // Swapping the items must flip the sign. A sort needs this to give one definite order, and
        // it catches a rule that looks at one side only.
        EXPECT_EQ(SignOf(m.Model.ListViewCompare(items[1], items[0])), -c.Expected);
    }
}

// A missing item and an item compared with itself both give 0, whichever side the missing one is
// on, and no sort column has to be set for that.
TEST(ListViewCompare, NilAndSameItemAreEqual)
{
    TSortModel m;
    PFSItem a = m.Add(QStringLiteral("a"), kFile);
    EXPECT_EQ(m.Model.ListViewCompare(a, a), 0);
    EXPECT_EQ(m.Model.ListViewCompare(nullptr, a), 0);
    EXPECT_EQ(m.Model.ListViewCompare(a, nullptr), 0);
}

TEST(DoSort, WholeListBySizeDescending)
{
    TSortModel m;
    m.Model.FSortColumnIndex = 2;
    m.Model.FSortOrderAsc = false;
    for (const auto &[name, attrs, size] : std::initializer_list<std::tuple<const char *, uint32_t, int64_t>>{
             {"small", kFile, 1},   {"Docs", kDir, 0},      {"big", kFile, 300},  {"trash-entry", 0, 0},
             {"mid-b", kFile, 50},  {"..", kDir, 0},        {"apps", kDir, 99},   {"mid-a", kFile, 50},
             {"zeta", kDir, 0},     {"mid-c", kFile, 50}}) {
        m.Add(QString::fromUtf8(name), attrs, size);
    }
    m.Model.DoSort();
    // The groups come first: "..", then the entry without attributes, then folders, then files.
    // Folders go by name, ignoring case, although "apps" has size 99. Files run from 300 down to
    // 1, and the three of size 50 are ordered by name ascending in spite of the descending sort.
    EXPECT_EQ(m.Names(), QStringList({"..", "trash-entry", "apps", "Docs", "zeta", "big", "mid-a", "mid-b",
                                      "mid-c", "small"}));
}

TEST(DoSort, CompletesItemsOncePerSortNotPerComparison)
{
    TSortModel m;
    // 7919 leaves 119 when divided by 200 and shares no factor with it, so the 200 names are
    // distinct and scrambled. The sizes take just 17 values, which forces many ties.
    for (int i = 0; i < 200; ++i)
        m.Add(QStringLiteral("f%1").arg((i * 7919) % 200), kFile, (i * 31) % 17);
    m.Model.FSortColumnIndex = 2;
    m.Model.DoSort();
    // Sorting by size needs completed items. Completing them per comparison would repeat that work
    // many times over for 200 items, so it has to happen once, before the sort.
    EXPECT_EQ(m.Model.InitFSItemsCalls, 1);
    for (int i = 1; i < m.Model.Count(); ++i)
        EXPECT_LE(m.Model.ListViewCompare(m.Model.Items(i - 1), m.Model.Items(i)), 0) << i;

    // Outside a sort, a comparison on such a column still completes first.
    m.Model.InitFSItemsCalls = 0;
    m.Model.ListViewCompare(m.Model.Items(0), m.Model.Items(1));
    EXPECT_EQ(m.Model.InitFSItemsCalls, 1);

    // The name needs no completion.
    m.Model.InitFSItemsCalls = 0;
    m.Model.FSortColumnIndex = 0;
    m.Model.DoSort();
    m.Model.ListViewCompare(m.Model.Items(0), m.Model.Items(1));
    EXPECT_EQ(m.Model.InitFSItemsCalls, 0);
}

// With no rows there is nothing to complete, so the sort must return before it asks for
// completion, even on a column that otherwise needs it.
TEST(DoSort, EmptyListIsLeftAlone)
{
    TSortModel m;
    m.Model.FSortColumnIndex = 2;
    m.Model.DoSort();
    EXPECT_EQ(m.Model.Count(), 0);
    EXPECT_EQ(m.Model.InitFSItemsCalls, 0);
}

namespace {

// Records made apart from the list, to be given to the sort in steps (as
// search results arrive) before the list takes them.
class TStepSortModel : public TFakeModel
{
public:
    using TCommonFrmLVModel::PresortAdd;
    // Builds a complete record that no model holds yet, with its size already filled in. The
    // caller is responsible for it until a model takes it over.
    static PFSItem Record(const QString &name, const QString &folder, int64_t size)
    {
        auto *item = new TFSItem;
        item->DisplayName = name;
        item->FileData.cFileName = name;
        item->FileData.dwFileAttributes = kFile;
        item->IsFileSystem = true;
        item->LVSize = size;
        item->SetFullPath(folder + QLatin1Char('/') + name);
        return item;
    }
    // Appends records the way a growing list would: each one gets as its index the count before it
    // is added, which is its own row.
    void Take(const QList<PFSItem> &items)
    {
        for (PFSItem item : items) {
            item->IndexInList = Count();
            FItems.append(item);
        }
    }
};

} // namespace

TEST(DoSort, LargeListsSortedInStepsOrInPartsGiveTheWholeSortsOrder)
{
    // Enough items for the steps to merge several times and for the sort to
    // run in parts; names repeat across folders, so the full path decides.
    constexpr int kItems = 60000;
    QList<PFSItem> records;
    // A fixed seed repeats the same shuffle from run to run, so a failure can be reproduced.
    std::mt19937 rng(11);
    // Names repeat every 997 items and the folder changes at the same step: item 0 is
    // /r/d0/file-0.dat and item 997 is /r/d1/file-0.dat. Full paths are therefore unique while
    // names, and the 331 possible sizes, tie often.
    for (int i = 0; i < kItems; ++i)
        records << TStepSortModel::Record(QStringLiteral("file-%1.dat").arg(i % 997),
                                          QStringLiteral("/r/d%1").arg(i / 997), int64_t((i * 7919) % 331));
    std::shuffle(records.begin(), records.end(), rng);
    for (const int column : {0, 2}) {
        SCOPED_TRACE(column);
        TFakeLVSyncsManager lv;
        TStepSortModel steps;
        TStepSortModel whole;
        for (TStepSortModel *m : {&steps, &whole}) {
            m->LVSync = &lv;
            m->FSortOrderAsc = column == 0;
            m->FSortWithLogicalOrder = true;
            m->FSortColumnIndex = column;
        }
        // The second model needs records of its own, because a record stores its row index and
        // cannot sit in two lists at once. The section call drops the last path part, turning
        // /r/d3/file-5.dat into /r/d3.
        QList<PFSItem> copies;
        for (PFSItem r : std::as_const(records)) {
            copies << TStepSortModel::Record(r->DisplayName, r->FullPath().section(u'/', 0, -2), r->LVSize);
        }
        // The 60000 records arrive as 20 batches of 3000. Each batch is offered to the presort
        // before the list takes it, and both see the same objects in the same order.
        for (qsizetype at = 0; at < records.size(); at += 3000) {
            const QList<PFSItem> batch = records.mid(at, 3000);
            steps.PresortAdd(batch, column);
            steps.Take(batch);
        }
        whole.Take(copies);
        steps.DoSort();
        whole.DoSort();
        lv.Count = kItems;
        ASSERT_EQ(steps.Count(), kItems);
        QString why;
        for (int i = 0; i < kItems; ++i) {
            // Compared by full path, since the two models hold different objects for the same file
            // and the path is the one value that is unique.
            ASSERT_EQ(steps.Items(i)->FullPath(), whole.Items(i)->FullPath()) << i;
            steps.Items(i)->IndexInList = whole.Items(i)->IndexInList = i;
        }
        EXPECT_TRUE(whole.IsConsistent(&why)) << why.toStdString();
        // The steps are spent: the records go back to the test for the next
        // column.
        records = steps.ItemList();
        // The records now belong to the test again. Emptying the model's list keeps the model,
        // which goes out of scope at the end of this pass, from holding on to them as well.
        steps.ItemList().clear();
    }
    // After the last column no model holds the records any more, so the test frees them itself.
    FreeModelItems(records);
}

TEST(DoSort, SortedAndReversedInputs)
{
    // Ordered, reversed and all-equal inputs are the usual quicksort traps.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        TSortModel m;
        m.Model.FSortColumnIndex = 2;
        const int n = 5000;
        for (int i = 0; i < n; ++i) {
            // Ascending by size, variant 0 arrives in order, variant 1 runs from 5000 down to 1,
            // and variant 2 gives 42 to all, leaving the name to decide.
            const int64_t size = variant == 0 ? i : (variant == 1 ? n - i : 42);
            // Padding to five digits makes name order equal to insertion order, so with equal
            // sizes n00000 still comes before n00001.
            m.Add(QStringLiteral("n%1").arg(i, 5, 10, QLatin1Char('0')), kFile, size);
        }
        m.Model.DoSort();
        ASSERT_EQ(m.Model.Count(), n);
        // The check is strictly less, not less or equal: the names are distinct, so no two items
        // may compare as equal, even when their sizes do.
        for (int i = 1; i < n; ++i)
            ASSERT_LT(m.Model.ListViewCompare(m.Model.Items(i - 1), m.Model.Items(i)), 0) << i;
    }
}

TEST(NaturalOrder, PublishedListFromShuffles)
{
    // Digits sort before letters, which puts "2string" first and "st20ring" ahead of "string2".
    // Within a run of digits the value counts, so 3 comes before 20.
    const QStringList expected = {"2string", "3string", "20string", "st2ring", "st3ring",
                                  "st20ring", "string2", "string3", "string20"};
    std::mt19937 rng(7);
    // Different starting orders check that the result follows from the comparison and not from
    // where the names happened to stand.
    for (int round = 0; round < 20; ++round) {
        QStringList names = expected;
        std::shuffle(names.begin(), names.end(), rng);
        TSortModel m;
        for (const QString &n : names)
            m.Add(n, kFile);
        m.Model.DoSort();
        EXPECT_EQ(m.Names(), expected) << "shuffle " << names.join(u',').toStdString();
    }
}

TEST(NaturalOrder, Comparisons)
{
    // Numbers compare by value, so a6, a007 and a8 follow each other, and leading zeros matter
    // only between equal values. The long digit runs exceed a 64-bit integer, so they would fail
    // if the digits were converted to one.
    struct
    {
        const char *A, *B;
        int Expected;
    } cases[] = {
        {"ABC", "abc", 0},
        {"File2", "file10", -1},
        {"b", "A", 1},
        {"x0001", "x2", -1},
        {"a6", "a007", -1},
        {"a007", "a8", -1},
        {"a7", "a007", -1}, // equal values: fewer leading zeros first
        {"a99999999999999999999999999", "a100000000000000000000000000", -1},
        {"a000000000000000000000000000000000009", "a10", -1},
        {"img12b", "img12a", 1},
        {"", "a", -1},
        {"", "", 0},
        {"a", "a1", -1},
        {"1", "a", -1},
        {"é", "É", 0},
    };
    for (const auto &c : cases) {
        const QString a = QString::fromUtf8(c.A);
        const QString b = QString::fromUtf8(c.B);
        EXPECT_EQ(SignOf(StrCmpLogicalW(a, b)), c.Expected) << c.A << " vs " << c.B;
        // The reverse comparison must give the opposite sign, and 0 must stay 0, so each row
        // checks two calls.
        EXPECT_EQ(SignOf(StrCmpLogicalW(b, a)), -c.Expected) << c.B << " vs " << c.A;
    }
}

// The logical comparison treats "ABC" and "abc" as equal, while this one must tell them apart.
// Exchanging one function for the other would therefore change which names count as the same.
TEST(NaturalOrder, PlainComparisonIsCaseSensitive)
{
    EXPECT_NE(WideCompareStr(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
    EXPECT_EQ(WideCompareStr(QStringLiteral("abc"), QStringLiteral("abc")), 0);
    EXPECT_LT(WideCompareStr(QStringLiteral("abc"), QStringLiteral("abd")), 0);
}

namespace {

struct TFilterCase
{
    const char *Title;
    TFilterAttributes Filter;
    WIN32_FIND_DATAW Entry;
    bool Passes;
};

// The times come in the order write, creation, access. A case about the access time has to pass
// something for the first two, if only {}, which stands for a zero time.
WIN32_FIND_DATAW Entry(const char *name, uint32_t attrs, FILETIME mtime = {}, FILETIME ctime = {},
                       FILETIME atime = {})
{
    WIN32_FIND_DATAW fd;
    fd.cFileName = QString::fromUtf8(name);
    fd.dwFileAttributes = attrs;
    fd.ftLastWriteTime = mtime;
    fd.ftCreationTime = ctime;
    fd.ftLastAccessTime = atime;
    return fd;
}

// Folders are exempt from the masks unless the second argument says otherwise, so a bare mask such
// as "*.txt" still lets "dir" through.
TFilterAttributes Names(const char *masks, bool incFolders = false)
{
    TFilterAttributes f;
    f.bFilterOnFN = true;
    f.CurFilterFN = QString::fromUtf8(masks);
    f.bFilterOnFNIncFolder = incFolders;
    return f;
}

TFilterAttributes Attrs(int32_t bits)
{
    TFilterAttributes f;
    f.bFilterOnAttr = true;
    f.CurFilterAttributes = bits;
    return f;
}

} // namespace

TEST(MayBeDisplayed, Table)
{
    // One day, 10:00 to 14:00 local time.
    const FILETIME from = Local(2024, 6, 12, 10, 0);
    const FILETIME to = Local(2024, 6, 12, 14, 0);
    const FILETIME noon = Local(2024, 6, 12, 12, 0);
    TFilterAttributes modRange;
    modRange.bFilterOnModDate = true;
    modRange.CurFilterModDateFrom = from;
    modRange.CurFilterModDateTo = to;
    TFilterAttributes creatRange;
    creatRange.bFilterOnCreatDate = true;
    creatRange.CurFilterCreatDateFrom = from;
    creatRange.CurFilterCreatDateTo = to;
    TFilterAttributes accRange;
    accRange.bFilterOnLastAccDate = true;
    accRange.CurFilterLastAccDateFrom = from;
    accRange.CurFilterLastAccDateTo = to;
    // Switches on name, date and attributes together. The cases that use it fail one criterion at
    // a time, which shows that all of them must hold.
    TFilterAttributes everything = Names("*.txt", true);
    everything.bFilterOnModDate = true;
    everything.CurFilterModDateFrom = from;
    everything.CurFilterModDateTo = to;
    everything.bFilterOnAttr = true;
    everything.CurFilterAttributes = 0x1;
    // Keeps the masks, dates and attribute bits but turns their switches off. An entry that would
    // miss the mask must then pass, so values alone never filter.
    TFilterAttributes allOffButValues = everything;
    allOffButValues.bFilterOnFN = allOffButValues.bFilterOnModDate = allOffButValues.bFilterOnAttr = false;
    allOffButValues.bFilterOnFNIncFolder = true;

    // The range runs from 10:00 to 14:00 on one day with both ends included; 9:59:59 fails, and so
    // does one tick past 14:00. Noon on the next day fails too, so date and time are compared as
    // one moment. For attributes every tested bit must be present: 0x3 rejects an entry that has
    // 0x1 alone, while 0x100 and 0x4000 in the filter have no effect.
    const TFilterCase cases[] = {
        {"all flags off", TFilterAttributes{}, Entry("x.bin", kFile), true},
        {"all flags off, values set", allOffButValues, Entry("x.bin", kFile), true},
        {"mask miss", Names("*.txt"), Entry("a.doc", kFile), false},
        {"mask hit, other case", Names("*.txt"), Entry("A.TXT", kFile), true},
        {"folder passes while folders are exempt", Names("*.txt"), Entry("dir", kDir), true},
        {"attribute-less item passes while exempt", Names("*.txt"), Entry("Computer", 0), true},
        {"folder must match when included", Names("*.txt", true), Entry("dir", kDir), false},
        {"attribute-less item must match when included", Names("*.txt", true), Entry("Computer", 0), false},
        {"two masks, first", Names("*.txt;*.md"), Entry("a.txt", kFile), true},
        {"two masks, second, blanks", Names(" *.txt ; *.md "), Entry("a.md", kFile), true},
        {"two masks, neither", Names("*.txt;*.md"), Entry("a.mdx", kFile), false},
        {"set", Names("[ab]*"), Entry("apple", kFile), true},
        {"set, other case", Names("[ab]*"), Entry("Banana", kFile), true},
        {"set miss", Names("[ab]*"), Entry("cherry", kFile), false},
        {"negated set", Names("[!0-9]*"), Entry("9lives", kFile), false},
        {"*.* without extension", Names("*.*"), Entry("Makefile", kFile), true},
        {"* matches all", Names("*"), Entry(".hidden", kFile), true},
        {"? one character", Names("?.c"), Entry("ab.c", kFile), false},
        {"lower bound included", modRange, Entry("f", kFile, from), true},
        {"upper bound included", modRange, Entry("f", kFile, to), true},
        {"inside", modRange, Entry("f", kFile, noon), true},
        {"same day, before", modRange, Entry("f", kFile, Local(2024, 6, 12, 9, 59, 59)), false},
        {"100 ns after", modRange, Entry("f", kFile, Plus(to, 1)), false},
        {"next day same time", modRange, Entry("f", kFile, Local(2024, 6, 13, 12, 0)), false},
        {"folder exempt from dates", modRange, Entry("d", kDir, Local(2020, 1, 1, 0, 0)), true},
        {"creation range", creatRange, Entry("f", kFile, Local(2000, 1, 1, 0, 0), noon), true},
        {"creation outside, write inside", creatRange, Entry("f", kFile, noon, Plus(to, 1)), false},
        {"access range", accRange, Entry("f", kFile, {}, {}, to), true},
        {"access outside", accRange, Entry("f", kFile, noon, noon, Plus(from, -1)), false},
        {"read-only and hidden: both", Attrs(0x3), Entry("f", 0x1 | 0x2 | 0x20), true},
        {"read-only and hidden: one", Attrs(0x3), Entry("f", 0x1 | 0x20), false},
        {"system", Attrs(0x4), Entry("f", 0x20), false},
        {"compressed", Attrs(0x800), Entry("f", 0x820), true},
        {"archive", Attrs(0x20), Entry("f", 0x80), false},
        {"untested bits ignored", Attrs(0x1 | 0x100 | 0x4000), Entry("f", 0x1), true},
        {"all criteria met", everything, Entry("a.txt", 0x1, noon), true},
        {"AND: attributes fail", everything, Entry("a.txt", 0x20, noon), false},
        {"AND: date fails", everything, Entry("a.txt", 0x1, Plus(to, 1)), false},
        {"AND: name fails", everything, Entry("a.doc", 0x1, noon), false},
    };
    TFakeModel model;
    for (const TFilterCase &c : cases) {
        // The model's method and the static function must agree on each entry, so both run against
        // the same table. The filter is passed in by the caller, which is why one model serves all
        // cases.
        EXPECT_EQ(model.MayBeDisplayed(c.Entry, c.Filter), c.Passes) << c.Title;
        EXPECT_EQ(TCommonFrmLVModel::FilterPasses(c.Entry, c.Filter), c.Passes) << c.Title;
    }
}

namespace {

// Saves and restores the process-wide colour settings.
class FileColours : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings are shared by the whole process, so they are saved before anything is
        // changed. Colouring is then switched on whatever the saved value was, because the lookups
        // below depend on it.
        FSavedRules = TrovelanderSetting::listFileColorValue;
        FSavedOn = TrovelanderSetting::CustomizeColors;
        TrovelanderSetting::CustomizeColors = true;
    }
    void TearDown() override
    {
        TrovelanderSetting::listFileColorValue = FSavedRules;
        TrovelanderSetting::CustomizeColors = FSavedOn;
    }
    // Replaces the whole rule list, so rules from an earlier step do not linger. Their order is
    // kept, and that order decides which one wins.
    static void Rules(std::initializer_list<TrovelanderSetting::TFileColor> rules)
    {
        TrovelanderSetting::listFileColorValue = QList<TrovelanderSetting::TFileColor>(rules);
    }

private:
    QList<TrovelanderSetting::TFileColor> FSavedRules;
    bool FSavedOn = true;
};

// A colour holds red in its lowest byte and blue in its third, the reverse of the usual RRGGBB
// notation.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kGreen = 0x00FF00;

} // namespace

TEST_F(FileColours, FirstMatchingRuleWins)
{
    // The same two rules appear in both orders: "a.txt" is red when "*.txt" stands first and blue
    // when "*.*" does. Empty and blank masks match nothing, so the green rules ahead of "*.txt"
    // are passed over.
    struct
    {
        std::initializer_list<TrovelanderSetting::TFileColor> Rules;
        const char *Name;
        TColor Expected;
    } cases[] = {
        {{{"*.txt", kRed}, {"*.*", kBlue}}, "a.txt", kRed},
        {{{"*.txt", kRed}, {"*.*", kBlue}}, "a.doc", kBlue},
        {{{"*.*", kBlue}, {"*.txt", kRed}}, "a.txt", kBlue},
        {{{"", kGreen}, {"   ", kGreen}, {"*.txt", kRed}}, "a.txt", kRed},
        {{{" *.TXT ", kRed}}, "a.txt", kRed},
        {{{"*.jpg;*.png", kGreen}}, "shot.png", kGreen},
        {{{"*.jpg;*.png", kGreen}}, "shot.gif", clNone},
        {{}, "a.txt", clNone},
    };
    for (const auto &c : cases) {
        Rules(c.Rules);
        EXPECT_EQ(GetColorForFileOnMask(QString::fromUtf8(c.Name)), c.Expected) << c.Name;
    }
}

TEST_F(FileColours, ItemColourCachedUpDirNeverAndMissRetried)
{
    // This rule matches every name, so a result without colour for row 0 comes from its being the
    // way up, and for row 99 from its lying outside the list. The two files are not asked about
    // yet, or they would keep red from this rule.
    Rules({{"*", kRed}});
    TSortModel m;
    m.Add(QStringLiteral(".."), kDir);
    PFSItem txt = m.Add(QStringLiteral("notes.txt"), kFile);
    PFSItem doc = m.Add(QStringLiteral("report.doc"), kFile);
    EXPECT_EQ(m.Model.GetItemTextColor(0), clNone);
    EXPECT_EQ(m.Model.GetItemTextColor(99), clNone);

    Rules({{"*.txt", kRed}});
    EXPECT_EQ(m.Model.GetItemTextColor(1), kRed);
    EXPECT_EQ(txt->TextColor, kRed);
    EXPECT_EQ(m.Model.GetItemTextColor(2), clNone);
    EXPECT_EQ(doc->TextColor, clNone);

    // The miss is tried again under the new rules; the hit stays cached.
    Rules({{"*.doc", kBlue}, {"*.txt", kGreen}});
    EXPECT_EQ(m.Model.GetItemTextColor(2), kBlue);
    // The rules now say green for "*.txt", yet the row stays red, because a colour once found is
    // kept in the item. The row without one had nothing stored and is looked up afresh.
    EXPECT_EQ(m.Model.GetItemTextColor(1), kRed);

    // With colouring off, nothing new is computed.
    TrovelanderSetting::CustomizeColors = false;
    // The name matches the blue "*.doc" rule still in force, so the missing colour can only be due
    // to the switch. A new item is needed because the older ones already hold a colour.
    PFSItem other = m.Add(QStringLiteral("more.doc"), kFile);
    EXPECT_EQ(m.Model.GetItemTextColor(3), clNone);
    EXPECT_EQ(other->TextColor, clNone);
}

TEST(SetHeaderIcon, AscendingAndDescendingImages)
{
    TSortModel m;
    // Two different values, neither of them a default, so a swapped or unset image index shows up
    // in the checks.
    m.Model.SetImageSortAscIdx(11);
    m.Model.SetImageSortDescIdx(12);
    m.Model.SetHeaderIcon(3, true);
    EXPECT_EQ(m.LV.SortColumn, 3);
    EXPECT_EQ(m.LV.SortImage, 11);
    m.Model.SetHeaderIcon(0, false);
    EXPECT_EQ(m.LV.SortColumn, 0);
    EXPECT_EQ(m.LV.SortImage, 12);
    m.Model.LVSync = nullptr;
    m.Model.SetHeaderIcon(5, true); // no list layer: nothing to show it on
}
