// Report columns: the default column set, the online-status column, the
// order string and the detail columns of virtual folders.
#include "../support/ModelFakes.h"
#include "TestSupport.h"

#include "platform/core/TLExceptions.h"
#include "platform/lang/TLLanguage.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"
#include "settings/TLSettingsGeneral.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <stdexcept>

using namespace testsupport;
using namespace TrovelanderSetting;

namespace {

// Widths the panel's form gives its first columns.
constexpr std::array<int, 8> kFormWidths{200, 30, 80, 120, 130, 140, 150, 90};

// The view as the form designed it: 8 columns with their widths.
void FillFormColumns(TFakeReportView &view)
{
    // Only the width is set here, so titles, tags and alignments that a test finds later were
    // written by the header under test.
    for (int w : kFormWidths) {
        TReportViewColumn c;
        c.Width = w;
        view.AddColumn(c);
    }
}

// The three settings are globals shared by every test in the program. The initialiser list saves
// the old values before the constructor body overwrites them, and the destructor puts them back,
// also when a failed ASSERT leaves the test early.
class TScopedColumnSettings
{
public:
    TScopedColumnSettings(bool lastAcc, bool creation, bool attrs)
        : FLastAcc(ShowColumnLastAccDate), FCreation(ShowColumnCreationDate), FAttrs(ShowColumnAttributes)
    {
        ShowColumnLastAccDate = lastAcc;
        ShowColumnCreationDate = creation;
        ShowColumnAttributes = attrs;
    }
    ~TScopedColumnSettings()
    {
        ShowColumnLastAccDate = FLastAcc;
        ShowColumnCreationDate = FCreation;
        ShowColumnAttributes = FAttrs;
    }

private:
    bool FLastAcc, FCreation, FAttrs;
};

// The view gets its eight form columns before the header is made, because the tests expect these
// widths to come back from the header as its stored ones.
struct THeaderFixture
{
    // Declared before Header, so it is destroyed after it: the header holds a plain pointer to
    // this view.
    TFakeReportView View;
    std::unique_ptr<TTLColumnHeader> Header;
    THeaderFixture()
    {
        FillFormColumns(View);
        Header = std::make_unique<TTLColumnHeader>(&View);
    }
};

} // namespace

// Builds the default columns under three settings and compares both results of the build: the
// columns in the view and the header's own item list.
TEST(ColumnHeader, TheEightDefaultColumnsFollowTheSettings)
{
    struct TCase
    {
        bool LastAcc, Creation, Attrs;
    };
    for (const TCase &k : {TCase{false, false, false}, TCase{true, false, true}, TCase{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << k.LastAcc << k.Creation << k.Attrs);
        TScopedColumnSettings settings(k.LastAcc, k.Creation, k.Attrs);
        THeaderFixture f;
        f.Header->InsertDefaultColumnHeaders();

        struct TExpect
        {
            const char *Title;
            Qt::Alignment Alignment;
            uint32_t Flag;
            bool Visible;
        };
        // One row for each column, in column order. Row 1, the online-status column, has no title
        // and stays hidden here, because the header was never told of an online storage folder.
        const TExpect expect[8] = {{"Name", Qt::AlignLeft, 1, true},
                                   {"", Qt::AlignLeft, 2, false},
                                   {"Size", Qt::AlignRight, 2, true},
                                   {"Type", Qt::AlignLeft, 1, true},
                                   {"Modification date", Qt::AlignLeft, 3, true},
                                   {"Last accessed date", Qt::AlignLeft, 3, k.LastAcc},
                                   {"Creation date", Qt::AlignLeft, 3, k.Creation},
                                   {"Attributes", Qt::AlignLeft, 1, k.Attrs}};
        // ASSERT, not EXPECT: the loop below reads eight columns and eight items and would run
        // past the end of a shorter list.
        ASSERT_EQ(f.View.ColumnCount(), 8);
        ASSERT_EQ(f.Header->Count(), 8);
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const QString title = QString::fromLatin1(expect[i].Title);
            const TReportViewColumn c = f.View.Column(i);
            EXPECT_EQ(c.Title, title);
            EXPECT_EQ(c.Alignment, expect[i].Alignment);
            EXPECT_EQ(c.Tag, i);
            EXPECT_EQ(c.Visible, expect[i].Visible);
            EXPECT_EQ(f.View.ColumnPosition(i), i);
            // The status column does not take its form width of 30 and cannot be resized; its own
            // width is tested separately below.
            if (i != ctOnlineStatus) {
                EXPECT_EQ(c.Width, kFormWidths[size_t(i)]);
                EXPECT_TRUE(c.Resizable);
            }
            const TColumnItem *item = f.Header->ColumnItem(i);
            EXPECT_EQ(item->Name, title);
            // Seven units for each character: "Size" gives 28 and the empty status title 0, while
            // the view's columns keep the form's 80 and no form width for the status.
            EXPECT_EQ(item->Width, 7 * int(title.size())) << "the title's text width, not the column's";
            EXPECT_EQ(item->Alignment, expect[i].Alignment);
            EXPECT_EQ(item->Index, i);
            EXPECT_EQ(item->Flag, expect[i].Flag);
        }
        EXPECT_EQ(f.View.MainColumn, 0);
        EXPECT_TRUE(f.Header->IsDefaultColumns);
        EXPECT_FALSE(f.Header->IsDefaultColumnChanged);
        // The status column shows an empty title, but its entry in the default titles is not
        // empty, so the two must not be taken for the same text.
        EXPECT_EQ(f.Header->ColDefaultTitleText.value(ctOnlineStatus), QStringLiteral("TLOnlineStatus"));
    }
}

TEST(ColumnHeader, OnlineStatusColumnHasAFixedScaledWidthAndFollowsTheFolder)
{
    // The width is 26 at 96 dpi and grows with the dpi: 26 * 144 / 96 = 39, and 26 * 120 / 96 =
    // 32.5, which must round up to 33.
    for (const auto &[dpi, width] : {std::pair{96, 26}, std::pair{144, 39}, std::pair{120, 33}}) {
        SCOPED_TRACE(dpi);
        THeaderFixture f;
        f.View.Dpi = dpi;
        // The folder kind is set before the first build, so this also shows that the build itself
        // takes it into account.
        f.Header->SetIsOnlineStorageFolder(true);
        f.Header->InsertDefaultColumnHeaders();
        const TReportViewColumn c = f.View.Column(ctOnlineStatus);
        EXPECT_EQ(c.Width, width);
        // Equal minimum and maximum pin the column at its scaled width, in addition to the
        // Resizable flag.
        EXPECT_EQ(c.MinWidth, width);
        EXPECT_EQ(c.MaxWidth, width);
        EXPECT_FALSE(c.Resizable);
        EXPECT_TRUE(c.Visible);
        EXPECT_TRUE(c.Title.isEmpty());
    }

    THeaderFixture f;
    f.Header->InsertDefaultColumnHeaders();
    EXPECT_FALSE(f.View.Column(ctOnlineStatus).Visible);
    // Taken after the build, so that the comparison at the end of this part counts only what the
    // two folder changes cause.
    const int rebuilds = f.View.Rebuilds;
    f.Header->SetIsOnlineStorageFolder(true);
    EXPECT_TRUE(f.View.Column(ctOnlineStatus).Visible) << "shown without a rebuild";
    f.Header->SetIsOnlineStorageFolder(false);
    EXPECT_FALSE(f.View.Column(ctOnlineStatus).Visible);
    EXPECT_EQ(f.View.Rebuilds, rebuilds);

    // While a folder's own columns are shown, column 1 is not the status column.
    f.Header->ClearList();
    f.Header->AddColumn(QStringLiteral("A"), 50, Qt::AlignLeft, 0, 0);
    f.Header->AddColumn(QStringLiteral("B"), 50, Qt::AlignLeft, 1, 0);
    f.Header->ApplyColumnTitles(true);
    // With a folder's own columns in the view, the header may only remember the folder kind.
    // Column 1 is now "B", and hiding it on the next call would take away a real column.
    f.Header->SetIsOnlineStorageFolder(true);
    EXPECT_TRUE(f.View.Column(1).Visible);
    f.Header->SetIsOnlineStorageFolder(false);
    EXPECT_TRUE(f.View.Column(1).Visible) << "the view is left alone";
    f.Header->SetIsOnlineStorageFolder(true);
    f.Header->InsertDefaultColumnHeaders();
    EXPECT_TRUE(f.View.Column(ctOnlineStatus).Visible) << "shown at the next build of the default columns";
}

TEST(ColumnHeader, RebuildsOnlyWhenTheTitlesChanged)
{
    THeaderFixture f;
    f.Header->InsertDefaultColumnHeaders();
    const int rebuilds = f.View.Rebuilds;
    // The titles are the same as at the first call, so the view is left alone. The item list is
    // not: the first call filled it with eight items, and this one leaves it empty, so code that
    // reads ColumnItem must not count on it after a repeated call.
    f.Header->InsertDefaultColumnHeaders();
    EXPECT_EQ(f.View.Rebuilds, rebuilds) << "the view keeps its columns";
    EXPECT_EQ(f.View.ColumnCount(), 8);
    EXPECT_EQ(f.Header->Count(), 0) << "the item list stays empty";

    // A language change brings new titles and a rebuild.
    QTemporaryDir tmp;
    // The file translates only two of the titles, so that "Type" below shows that a text without a
    // translation stays English.
    const QString lng = tmp.path() + QStringLiteral("/fr.lng");
    ASSERT_TRUE(WriteFile(lng, "[Language]\nLanguageID=1036\nLanguageName=Francais\n[Texts]\nTLListColName=Nom\n"
                               "TLListColSize=Taille\n"));
    ASSERT_TRUE(TLLoadLanguageFile(lng));
    // The loaded language is global, so a guard resets it at the end of the scope, even when an
    // ASSERT further down returns early.
    struct TBackToEnglish
    {
        ~TBackToEnglish() { TLResetToEnglish(); }
    } backToEnglish;
    // Reading the titles again is what marks them as changed; the insert that follows then
    // rebuilds the view exactly once.
    f.Header->SetDefaultColumnsTitles();
    EXPECT_TRUE(f.Header->IsDefaultColumnChanged);
    f.Header->InsertDefaultColumnHeaders();
    EXPECT_EQ(f.View.Rebuilds, rebuilds + 1);
    EXPECT_EQ(f.View.Column(ctName).Title, QStringLiteral("Nom"));
    EXPECT_EQ(f.View.Column(ctSize).Title, QStringLiteral("Taille"));
    EXPECT_EQ(f.View.Column(ctType).Title, QStringLiteral("Type"));
    ASSERT_EQ(f.Header->Count(), 8);
    EXPECT_EQ(f.Header->ColumnItem(0)->Name, QStringLiteral("Nom"));
}

TEST(ColumnHeader, OrderStringRoundTrip)
{
    THeaderFixture f;
    // The order can be asked for before the default columns were ever built, and is then the plain
    // one.
    EXPECT_EQ(f.Header->GetColumnsArrayAsString(), QStringLiteral("01234567"));
    f.Header->InsertDefaultColumnHeaders();
    EXPECT_EQ(f.Header->GetColumnsArrayAsString(), QStringLiteral("01234567"));

    // The user drags "Modification date" before "Size", "Attributes" first.
    const int moved[8] = {/*col 0*/ 1, 2, 4, 5, 3, 6, 7, 0};
    for (int c = 0; c < 8; ++c)
        f.View.SetColumnPosition(c, moved[c]);
    // The string runs by position and names the column there, so it is the inverse of moved:
    // column 7 is at position 0, column 0 at 1, column 1 at 2, column 4 at 3, which gives "7014"
    // and then "2356".
    EXPECT_EQ(f.Header->GetColumnsArrayAsString(), QStringLiteral("70142356"));

    // A folder's own columns: the string keeps the last stored order.
    f.Header->ClearList();
    // Eight columns again, as many as in the default set, so the count cannot tell the header
    // which set the view shows.
    for (int i = 0; i < 8; ++i)
        f.Header->AddColumn(QString::number(i), 40, Qt::AlignLeft, i, 0);
    f.Header->ApplyColumnTitles(true);
    EXPECT_FALSE(f.Header->IsDefaultColumns);
    // Columns 0 and 7 change places in the folder's own set. If the string were read from the view
    // now, the user's order of the default columns would be lost.
    f.View.SetColumnPosition(0, 7);
    f.View.SetColumnPosition(7, 0);
    EXPECT_EQ(f.Header->GetColumnsArrayAsString(), QStringLiteral("70142356"));

    // Back to the default columns: the stored order is applied.
    f.Header->InsertDefaultColumnHeaders();
    for (int c = 0; c < 8; ++c)
        EXPECT_EQ(f.View.ColumnPosition(c), moved[c]) << c;
    EXPECT_EQ(f.Header->GetColumnsArrayAsString(), QStringLiteral("70142356"));
}

TEST(ColumnHeader, OrderFromTheSettingsIsAppliedOnlyWhenItIsWhole)
{
    struct TCase
    {
        std::array<int32_t, 8> Stored;
        const char *Expected;
    };
    // Each stored array names the column for each position. The first is a true permutation and is
    // used. The others hold a repeated column, a number above 7 and a negative one; such an order
    // is dropped as a whole for the plain order.
    for (const TCase &k : {TCase{{3, 0, 1, 2, 4, 5, 6, 7}, "30124567"}, TCase{{0, 0, 0, 0, 0, 0, 0, 0}, "01234567"},
                           TCase{{0, 1, 2, 3, 4, 5, 6, 9}, "01234567"}, TCase{{-1, 1, 2, 3, 4, 5, 6, 7}, "01234567"}}) {
        SCOPED_TRACE(k.Expected);
        THeaderFixture f;
        // The order has to be in place before the first build, since the build is what checks it
        // and applies it to the view.
        f.Header->ColOrdering = k.Stored;
        f.Header->InsertDefaultColumnHeaders();
        EXPECT_EQ(f.Header->GetColumnsArrayAsString(), QString::fromLatin1(k.Expected));
        // Rebuilds the string from the view's side: each column writes its digit at its position.
        // If two columns claimed one position, another would keep its question mark and the
        // comparison would fail.
        QString shown(8, u'?');
        for (int c = 0; c < 8; ++c)
            shown[f.View.ColumnPosition(c)] = QChar(u'0' + c);
        EXPECT_EQ(shown, QString::fromLatin1(k.Expected)) << "the view shows the order";
    }
}

TEST(ColumnHeader, ModelColumnsAndTheItemList)
{
    THeaderFixture f;
    // The source indexes start at 10 so that they cannot be mistaken for list positions, which the
    // Tag check below relies on.
    f.Header->AddColumn(QStringLiteral("Path"), 300, Qt::AlignLeft, 10, SHCOLSTATE_TYPE_STR);
    f.Header->AddColumn(QStringLiteral("Secret"), 60, Qt::AlignRight, 11, SHCOLSTATE_TYPE_INT | SHCOLSTATE_HIDDEN);
    f.Header->AddColumn(QStringLiteral("Ratio"), 70, Qt::AlignHCenter, 12, SHCOLSTATE_TYPE_INT);
    EXPECT_EQ(f.View.ColumnCount(), 8) << "the view changes only when the list is applied";
    f.Header->ApplyColumnTitles(false);
    ASSERT_EQ(f.View.ColumnCount(), 3);
    EXPECT_EQ(f.View.Column(0).Title, QStringLiteral("Path"));
    EXPECT_EQ(f.View.Column(0).Width, 300);
    EXPECT_TRUE(f.View.Column(0).Visible);
    EXPECT_FALSE(f.View.Column(1).Visible) << "hidden flag";
    EXPECT_EQ(f.View.Column(1).Alignment, Qt::AlignRight);
    EXPECT_EQ(f.View.Column(2).Alignment, Qt::AlignHCenter);
    EXPECT_EQ(f.View.Column(2).Tag, 2) << "the tag is the list position, not the source index";
    EXPECT_EQ(f.View.MainColumn, 0);

    // Both ends of the range are checked: with three items, 3 is the first index too many. An
    // index outside the list throws instead of giving a null item.
    EXPECT_THROW(f.Header->ColumnItem(3), EArgumentOutOfRangeException);
    EXPECT_THROW(f.Header->ColumnItem(-1), EArgumentOutOfRangeException);
    f.Header->ClearList();
    EXPECT_EQ(f.Header->Count(), 0);
    EXPECT_THROW(f.Header->ColumnItem(0), EArgumentOutOfRangeException);
    EXPECT_EQ(f.View.ColumnCount(), 3) << "clearing the list leaves the view";
}

namespace {

// A view that fails while columns are added: every update must still end.
class TFailingReportView : public TFakeReportView
{
public:
    // Updates begun and not yet ended. Zero after a failure means that each BeginUpdate got its
    // EndUpdate.
    int Open = 0;
    void BeginUpdate() override
    {
        TFakeReportView::BeginUpdate();
        ++Open;
    }
    void EndUpdate() override { --Open; }
    void AddColumn(const TReportViewColumn &column) override
    {
        // Three columns are in the view by then, so the exception comes at the fourth, in the
        // middle of a rebuild and with the update still open.
        if (ColumnCount() == 3)
            throw std::runtime_error("view failure");
        TFakeReportView::AddColumn(column);
    }
};

} // namespace

// Runs the failure through both ways of filling the view, the default columns and a folder's list.
// The exception must reach the caller, but only after the update was ended; otherwise a real view
// could stay frozen.
TEST(ColumnHeader, AFailingRebuildStillEndsTheUpdate)
{
    TFailingReportView view;
    TTLColumnHeader header(&view);
    EXPECT_THROW(header.InsertDefaultColumnHeaders(), std::runtime_error);
    EXPECT_EQ(view.Open, 0);
    // A build that broke off must not count as done, or the header would treat a half-filled view
    // as showing the default columns.
    EXPECT_FALSE(header.IsDefaultColumns);
    // More than three items, so that applying the list also reaches the column at which the view
    // fails.
    for (int i = 0; i < 5; ++i)
        header.AddColumn(QString::number(i), 10, Qt::AlignLeft, i, 0);
    EXPECT_THROW(header.ApplyColumnTitles(true), std::runtime_error);
    EXPECT_EQ(view.Open, 0);
}

// ---------------------------------------------------------------------------
// The detail columns of folders

namespace {

// A folder describing made-up columns: states, default-on bits and failures
// as a test needs them.
class TColumnsFolder : public IShellFolder
{
public:
    struct TCol
    {
        QString Title;
        int Format;
        int Chars;
        uint32_t State;
    };
    std::vector<TCol> Cols;
    // When false, the question goes to the base class's answer, which stands for folders that know
    // no column states.
    bool TellsStates = true;
    // The column whose description throws; -1 means none.
    int ThrowAtColumn = -1;

    PCItemIDList GetCurFolder() const override { return nullptr; }
    HRESULT ParseDisplayName(const QString &, PItemIDList *, uint32_t *) override { return E_NOTIMPL; }
    HRESULT EnumObjects(uint32_t, std::unique_ptr<IEnumIDList> *) override { return E_NOTIMPL; }
    HRESULT BindToObject(PCItemIDList, TShellFolderPtr *) override { return E_NOTIMPL; }
    HRESULT CompareIDs(intptr_t, PCItemIDList, PCItemIDList) override { return MakeCompareResult(0); }
    HRESULT GetAttributesOf(uint32_t, const PCItemIDList *, uint32_t *) override { return E_NOTIMPL; }
    HRESULT GetDisplayNameOf(PCItemIDList, uint32_t, QString *) override { return E_NOTIMPL; }
    // Answers two questions, as shell folders do: without an item it describes the column (title,
    // format, width in characters), and with an item it gives that item's text in the column.
    HRESULT GetDetailsOf(PCItemIDList pidl, uint32_t column, SHELLDETAILS *d) override
    {
        if (int(column) == ThrowAtColumn)
            throw std::runtime_error("folder failure");
        // No count of columns is given out; a number past the last one is refused, and that is how
        // a caller can tell where the columns end.
        if (column >= Cols.size())
            return E_INVALIDARG;
        if (pidl) {
            // Odd columns have no text for items.
            if (column % 2)
                return E_FAIL;
            d->Text = QStringLiteral("v%1").arg(column);
            return S_OK;
        }
        d->Text = Cols[column].Title;
        d->Format = Cols[column].Format;
        d->CharWidth = Cols[column].Chars;
        return S_OK;
    }
    HRESULT GetDefaultColumnState(uint32_t column, uint32_t *flags) override
    {
        if (!TellsStates)
            return IShellFolder::GetDefaultColumnState(column, flags);
        if (column >= Cols.size())
            return E_INVALIDARG;
        *flags = Cols[column].State;
        return S_OK;
    }
};

// Column i is titled "Ci", is 10 + i characters wide and has format i % 3, which the tests expect
// as left, right and centred in turn. Column 4 is thus "C4", right-aligned and 14 characters wide.
std::shared_ptr<TColumnsFolder> FolderWithColumns(int count,
                                                  uint32_t state = SHCOLSTATE_TYPE_STR | SHCOLSTATE_ONBYDEFAULT)
{
    auto folder = std::make_shared<TColumnsFolder>();
    for (int i = 0; i < count; ++i)
        folder->Cols.push_back({QStringLiteral("C%1").arg(i), i % 3, 10 + i, state});
    return folder;
}

} // namespace

TEST(ColumnHeader, ShellColumnsTakeTheStoredWidthsButTheLast)
{
    // n shell columns: items 0..min(n-2, 6) take the stored widths, skipping
    // the online-status width; the rest keep characters x 6.
    for (int n : {1, 2, 4, 8, 9, 11}) {
        SCOPED_TRACE(n);
        THeaderFixture f;
        auto folder = FolderWithColumns(n);
        ASSERT_EQ(f.Header->GetColumnsTitles(folder, nullptr), n);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE(i);
            const TColumnItem *item = f.Header->ColumnItem(i);
            // With n = 4 this is min(2, 6) = 2, so items 0 to 2 take the stored widths 200, 80 and
            // 120, and item 3 gets 13 * 6 = 78. With n = 1 the limit is -1 and nothing is stored;
            // with n = 11 it is 6, as the seven usable stored widths run out.
            const bool stored = i <= std::min(n - 2, 6);
            const int expected = !stored ? (10 + i) * 6 : i == 0 ? kFormWidths[0] : kFormWidths[size_t(i + 1)];
            EXPECT_EQ(item->Width, expected);
            EXPECT_EQ(item->Name, QStringLiteral("C%1").arg(i));
            EXPECT_EQ(item->Index, i);
            EXPECT_EQ(item->Alignment, i % 3 == 0 ? Qt::AlignLeft : i % 3 == 1 ? Qt::AlignRight : Qt::AlignHCenter);
        }
    }
}

TEST(ColumnHeader, ShellColumnsShownByDefaultOnly)
{
    THeaderFixture f;
    auto folder = FolderWithColumns(6);
    folder->Cols[1].State = SHCOLSTATE_TYPE_INT;                                               // not by default
    folder->Cols[3].State = SHCOLSTATE_TYPE_DATE | SHCOLSTATE_ONBYDEFAULT | SHCOLSTATE_HIDDEN; // hidden
    // Five of six: column 1 is dropped because it is not on by default. Column 3 is on by default
    // and hidden, so it stays in the list and only its view column is invisible.
    ASSERT_EQ(f.Header->GetColumnsTitles(folder, nullptr), 5);
    EXPECT_EQ(f.Header->ColumnItem(1)->Index, 2) << "the shell's column number";
    EXPECT_EQ(f.Header->ColumnItem(2)->Flag, SHCOLSTATE_TYPE_DATE | SHCOLSTATE_ONBYDEFAULT | SHCOLSTATE_HIDDEN);
    f.Header->ApplyColumnTitles(true);
    EXPECT_FALSE(f.View.Column(2).Visible);

    // Item texts by the columns' shell numbers; a column without text stays empty.
    TFSItem item;
    TOwnedPidl child(ILCreateElement(ikName, QByteArray("x")));
    EXPECT_EQ(f.Header->GetColumnDetails(folder, child.P, nullptr, &item), 0);
    // The list holds shell columns 0, 2, 3, 4 and 5. Columns 3 and 5 fail for items, but keep an
    // empty entry each; leaving them out would shift "v4" under the wrong title.
    EXPECT_EQ(item.Details().VirtColDetails,
              (QStringList{QStringLiteral("v0"), QStringLiteral("v2"), QString(), QStringLiteral("v4"), QString()}));

    // Columns without states: every described column, flag 0.
    folder->TellsStates = false;
    ASSERT_EQ(f.Header->GetColumnsTitles(folder, nullptr), 6);
    EXPECT_EQ(f.Header->ColumnItem(1)->Flag, 0u);

    // No column shown by default, or no column at all: -1 and an empty list.
    auto none = FolderWithColumns(3, SHCOLSTATE_TYPE_STR);
    EXPECT_EQ(f.Header->GetColumnsTitles(none, nullptr), -1);
    // The list held six items from the call before, so zero shows that a call without result also
    // clears the old columns.
    EXPECT_EQ(f.Header->Count(), 0);
    EXPECT_EQ(f.Header->GetColumnsTitles(FolderWithColumns(0), nullptr), -1);
    EXPECT_EQ(f.Header->Count(), 0);
    EXPECT_EQ(f.Header->GetColumnsTitles(nullptr, nullptr), -1);
    EXPECT_EQ(f.Header->GetColumnDetails(nullptr, nullptr, nullptr, &item), -1);
    // The item still carried five texts from above; the failed call must not leave them behind.
    EXPECT_TRUE(item.Details().VirtColDetails.isEmpty());

    // A folder failing inside the enumeration keeps the columns read so far.
    auto failing = FolderWithColumns(5);
    failing->ThrowAtColumn = 3;
    // Columns 0, 1 and 2 were read before the exception, which must not get out of the header.
    EXPECT_EQ(f.Header->GetColumnsTitles(failing, nullptr), 3);
}

namespace {

TShellFolderPtr BindVirtual(const QUuid &clsid)
{
    TOwnedPidl pidl(ILCreateVirtualFolder(clsid));
    TShellFolderPtr folder;
    // EXPECT, since ASSERT cannot be used in a function that returns a value. Callers therefore
    // check the returned folder themselves before using it.
    EXPECT_EQ(SHGetDesktopFolder()->BindToObject(pidl.P, &folder), S_OK);
    return folder;
}

} // namespace

TEST(ColumnHeader, TrashColumnsAndTheDetailsOfATrashedFile)
{
    QTemporaryDir tmp;
    // Has to be in force before the file is trashed: the test expects to find exactly one entry,
    // so it needs a trash of its own.
    TScopedXdgHome home(tmp.path());
    const QString folderPath = tmp.path() + QStringLiteral("/home/work");
    ASSERT_TRUE(QDir().mkpath(folderPath));
    const QString doomed = folderPath + QStringLiteral("/report.txt");
    ASSERT_TRUE(WriteFile(doomed, "12345"));
    QString error;
    ASSERT_TRUE(MoveToTrash(doomed, nullptr, &error)) << error.toStdString();

    const TShellFolderPtr trash = BindVirtual(CLSID_RecycleBin);
    ASSERT_TRUE(trash);
    THeaderFixture f;
    ASSERT_EQ(f.Header->GetColumnsTitles(trash, trash->GetCurFolder()), 4);
    const QStringList titles{QStringLiteral("Name"), QStringLiteral("Original Location"),
                             QStringLiteral("Date Deleted"), QStringLiteral("Size")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(f.Header->ColumnItem(i)->Name, titles[i]);
        EXPECT_EQ(f.Header->ColumnItem(i)->Flag & SHCOLSTATE_ONBYDEFAULT, SHCOLSTATE_ONBYDEFAULT);
    }
    EXPECT_EQ(f.Header->ColumnItem(0)->Width, kFormWidths[0]);
    // A stored width too narrow for the title widens to show it whole.
    ASSERT_GT(f.View.TitleWidth(titles[1]), kFormWidths[2]);
    // "Original Location" has 17 characters and so needs 119, more than the 80 stored for this
    // place. The check before makes sure that the widening is really put to the test.
    EXPECT_EQ(f.Header->ColumnItem(1)->Width, f.View.TitleWidth(titles[1]));
    EXPECT_EQ(f.Header->ColumnItem(2)->Width, kFormWidths[3]);
    EXPECT_EQ(f.Header->ColumnItem(3)->Width, 20 * 6) << "the last column keeps the shell's width";
    EXPECT_EQ(f.Header->ColumnItem(3)->Alignment, Qt::AlignRight);
    // The low four bits hold the column's type; the mask removes the state bits such as the one
    // for shown by default.
    EXPECT_EQ(f.Header->ColumnItem(2)->Flag & 0xF, SHCOLSTATE_TYPE_DATE);

    std::unique_ptr<IEnumIDList> e;
    ASSERT_EQ(trash->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &e), S_OK);
    PItemIDList child = nullptr;
    WIN32_FIND_DATAW fd;
    ASSERT_TRUE(e->Next(&child, &fd));
    TOwnedPidl owned(child);
    EXPECT_FALSE(e->Next(&child, &fd));
    TFSItem item;
    ASSERT_EQ(f.Header->GetColumnDetails(trash, child, nullptr, &item), 0);
    ASSERT_EQ(item.Details().VirtColDetails.size(), 4);
    EXPECT_EQ(item.Details().VirtColDetails[0], QStringLiteral("report.txt"));
    EXPECT_EQ(item.Details().VirtColDetails[1], folderPath);
    // The expected date is read back from the trash entry, not taken from the clock, so a change
    // of minute during the test cannot make it fail.
    const QList<TTrashEntry> entries = ListTrash(ShellVolumeTopDirs());
    ASSERT_EQ(entries.size(), 1);
    ASSERT_TRUE(entries[0].DeletionDate.isValid());
    const QLocale loc;
    EXPECT_EQ(item.Details().VirtColDetails[2], loc.toString(entries[0].DeletionDate.date(), QLocale::ShortFormat) +
                                                    u' ' +
                                                    loc.toString(entries[0].DeletionDate.time(), QLocale::ShortFormat));
    EXPECT_EQ(item.Details().VirtColDetails[3], QStringLiteral("5 B")) << "written as every view writes sizes";
}

TEST(ColumnHeader, ComputerColumnsAndAFolderWithout)
{
    const TShellFolderPtr computer = BindVirtual(CLSID_MyComputer);
    ASSERT_TRUE(computer);
    THeaderFixture f;
    ASSERT_EQ(f.Header->GetColumnsTitles(computer, computer->GetCurFolder()), 5);
    const QStringList titles{QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Total size"),
                             QStringLiteral("Free space"), QStringLiteral("File system")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(f.Header->ColumnItem(i)->Name, titles[i]);
    // The last stored width in use: of five columns, items 0 to 3 take stored ones, and item 3
    // takes entry 4, since entry 1 belongs to the status column.
    EXPECT_EQ(f.Header->ColumnItem(3)->Width, kFormWidths[4]);
    // The title can widen the last column too: 12 * 6 = 72 is less than the 77 that the 11
    // characters of "File system" need at 7 each.
    EXPECT_EQ(f.Header->ColumnItem(4)->Width, std::max(12 * 6, f.View.TitleWidth(titles[4])));

    std::unique_ptr<IEnumIDList> e;
    ASSERT_EQ(computer->EnumObjects(SHCONTF_FOLDERS, &e), S_OK);
    PItemIDList child = nullptr;
    ASSERT_TRUE(e->Next(&child, nullptr));
    TOwnedPidl root(child);
    TFSItem item;
    ASSERT_EQ(f.Header->GetColumnDetails(computer, child, nullptr, &item), 0);
    ASSERT_EQ(item.Details().VirtColDetails.size(), 5);
    // The sizes depend on the machine that runs the test, so only their presence is checked.
    EXPECT_FALSE(item.Details().VirtColDetails[2].isEmpty()) << "the root volume's total size";
    EXPECT_FALSE(item.Details().VirtColDetails[3].isEmpty());

    // The Network folder describes no columns.
    const TShellFolderPtr network = BindVirtual(CLSID_NetworkPlaces);
    ASSERT_TRUE(network);
    EXPECT_EQ(f.Header->GetColumnsTitles(network, network->GetCurFolder()), -1);
    EXPECT_EQ(f.Header->Count(), 0);
    EXPECT_EQ(f.Header->GetColumnDetails(network, child, nullptr, &item), -1);
}

TEST(ColumnHeader, OrderStringsFromTheSettings)
{
    using A = std::array<int32_t, 8>;
    // Each place is read alone: a digit is taken as it is, anything else becomes the place's own
    // index. In "0x2a4567" places 1 and 3 fall back to 1 and 3. The result need not be a
    // permutation: "21" gives column 2 twice, and it is the build of the default columns that
    // turns such an order down.
    const struct
    {
        const char *Text;
        A Order;
    } cases[] = {
        {"01234567", {0, 1, 2, 3, 4, 5, 6, 7}},  {"10234576", {1, 0, 2, 3, 4, 5, 7, 6}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7}},          // missing: each column's own index
        {"21", {2, 1, 2, 3, 4, 5, 6, 7}},        // short: the rest their own
        {"0x2a4567", {0, 1, 2, 3, 4, 5, 6, 7}},  // non-digits: their own index
        {"765432109", {7, 6, 5, 4, 3, 2, 1, 0}}, // extra characters ignored
    };
    for (const auto &c : cases)
        EXPECT_EQ(TTLColumnHeader::ColumnOrderFromString(QString::fromLatin1(c.Text)), c.Order) << c.Text;
}
