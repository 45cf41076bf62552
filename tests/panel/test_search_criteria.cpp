// The search form's choices: the criteria file and the engine request.

#include "models/FindFileW.h"
#include "panel/frmLVSearchCriteria.h"
#include "platform/ini/TLIniFile.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Tests the two ways a search form's state travels: to and from an ini file, and into the criteria
// the search engine takes. RoundTrip saves a state and loads it again, Rich supplies a well-filled
// one, and ExpectSame compares the fields that matter. The request tests call BuildSearchCriteria
// with the current time as an argument, so relative dates can be checked against a fixed day. A
// refused request must leave the criteria as they were, which the tests prove by planting a value
// beforehand.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. If the file can't be opened, the test is marked as failed and
    // goes on with an empty array.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Saves to disk and reads back through a fresh ini copy, as the form does.
TSearchFormState RoundTrip(const TSearchFormState &saved, const QString &path,
                           const TSearchFormState &into = TSearchFormState())
{
    {
        TMemIniFile ini(path);
        SaveSearchCriteria(ini, saved);
        // Puts the values on disk; the second copy below reads from there, not from this object's
        // memory.
        ini.UpdateFile();
    }
    TMemIniFile ini(path);
    // Loading works on an existing state, and some fields the file does not mention keep their
    // value, so the starting point matters.
    TSearchFormState loaded = into;
    LoadSearchCriteria(ini, loaded);
    return loaded;
}

// Fills all five sections with values that are easily damaged on the way: a trailing semicolon in
// the masks, a non-ASCII folder, a phrase with an equals sign and quotes, and a size beyond 32
// bits. The accessed row is left at its default, so the tests can check that no entry is written
// for it.
TSearchFormState Rich()
{
    TSearchFormState s;
    s.FileMasks = QStringLiteral("*.txt;b?.log;");
    s.FolderList = QStringLiteral("/home/u/Work;/tmp/Ünïcode dir");
    s.Depth = sdoChooseDepth;
    s.DepthCustom = 7;
    s.Content = QStringLiteral("needle = \"x\"");
    s.CaseSensitive = true;
    s.WholeWord = false;
    s.Negate = true;
    s.DateMode = sdmSpecify;
    s.Dates[sdrModified] = {true, QDate(2024, 3, 1), QTime(8, 30, 15), QDate(2024, 12, 31), QTime(23, 59, 59)};
    s.Dates[sdrCreated] = {true, QDate(2001, 1, 2), QTime(0, 0, 0), QDate(2002, 2, 3), QTime(12, 0, 1)};
    s.SizeDontCare = false;
    s.SizeNum1 = 3;
    s.SizeUnit1 = 3;              // GB
    s.SizeNum2 = 5'000'000'000LL; // above 2 GiB in plain bytes
    s.SizeUnit2 = 0;
    s.Attributes[sabReadonly] = sasChecked;
    s.Attributes[sabHidden] = sasGrayed;
    s.Attributes[sabDirectory] = sasUnchecked;
    return s;
}

// Compares two states by the search they describe. Numbers that their switch puts out of use are
// skipped, because a file need not bring them back: the custom depth without sdoChooseDepth, the
// dates of an unchecked row, and the sizes under SizeDontCare. The switches themselves are
// compared in every case. The first argument decides what is skipped, so the expected state goes
// first.
void ExpectSame(const TSearchFormState &a, const TSearchFormState &b)
{
    EXPECT_EQ(a.FileMasks, b.FileMasks);
    EXPECT_EQ(a.FolderList, b.FolderList);
    EXPECT_EQ(a.Depth, b.Depth);
    if (a.Depth == sdoChooseDepth) {
        EXPECT_EQ(a.DepthCustom, b.DepthCustom);
    }
    EXPECT_EQ(a.Content, b.Content);
    EXPECT_EQ(a.CaseSensitive, b.CaseSensitive);
    EXPECT_EQ(a.WholeWord, b.WholeWord);
    EXPECT_EQ(a.Negate, b.Negate);
    EXPECT_EQ(a.DateMode, b.DateMode);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(a.Dates[r].Checked, b.Dates[r].Checked) << r;
        if (a.Dates[r].Checked) {
            EXPECT_EQ(a.Dates[r].DateFrom, b.Dates[r].DateFrom) << r;
            EXPECT_EQ(a.Dates[r].TimeFrom, b.Dates[r].TimeFrom) << r;
            EXPECT_EQ(a.Dates[r].DateTo, b.Dates[r].DateTo) << r;
            EXPECT_EQ(a.Dates[r].TimeTo, b.Dates[r].TimeTo) << r;
        }
    }
    EXPECT_EQ(a.SizeDontCare, b.SizeDontCare);
    if (!a.SizeDontCare) {
        EXPECT_EQ(a.SizeNum1, b.SizeNum1);
        EXPECT_EQ(a.SizeUnit1, b.SizeUnit1);
        EXPECT_EQ(a.SizeNum2, b.SizeNum2);
        EXPECT_EQ(a.SizeUnit2, b.SizeUnit2);
    }
    EXPECT_EQ(a.Attributes, b.Attributes);
}

} // namespace

TEST(SearchCriteriaFile, RoundTripsEveryChoice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *Name;
        TSearchFormState State;
    };
    std::vector<Case> cases;
    cases.push_back({"defaults", TSearchFormState()});
    cases.push_back({"rich", Rich()});
    // The three cases share the name "period" and therefore the file period.ini. Each save must
    // also replace the mode the previous one left there.
    for (TSearchDateMode mode : {sdmLastWeek, sdmLastMonth, sdmLastYear}) {
        TSearchFormState s;
        s.DateMode = mode;
        cases.push_back({"period", s});
    }
    {
        TSearchFormState s;
        s.Depth = sdoOnlySelected;
        s.SizeDontCare = false;
        // The number and its unit are stored under separate keys, so the largest number must
        // survive unmultiplied. Turning it into bytes is a matter for BuildSearchCriteria, which
        // this test does not call.
        s.SizeNum1 = kSearchSizeNumMax;
        s.SizeUnit1 = 2;
        s.SizeNum2 = 0;
        s.SizeUnit2 = 1;
        s.Attributes.fill(sasChecked);
        cases.push_back({"maxima", s});
    }
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + QStringLiteral(".ini"));
        // "Ignore dates" is stored as no date section, which reads back as
        // "Specify date" with no row: the same search.
        TSearchFormState want = c.State;
        if (want.DateMode == sdmIgnore)
            want.DateMode = sdmSpecify;
        ExpectSame(want, RoundTrip(c.State, path));
    }
}

TEST(SearchCriteriaFile, WritesTheFiveSectionsInOrderAndKeepsOthers)
{
    QTemporaryDir dir;
    // The file holds a comment, a foreign section on either side and an old key inside a section
    // that is about to be written. The first three must survive the save, the last must not.
    const QString path = WriteFile(dir, QStringLiteral("c.ini"),
                                   "; my notes\n[Mine]\nKeep=yes\n[Criteria.Size]\nStale=1\n[After]\nx=2\n");
    {
        TMemIniFile ini(path);
        SaveSearchCriteria(ini, Rich());
        ini.UpdateFile();
    }
    const QString text = QString::fromUtf8(ReadFile(path));
    EXPECT_TRUE(text.contains(QStringLiteral("; my notes")));
    TMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Mine"), QStringLiteral("Keep"), QString()), QStringLiteral("yes"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("After"), QStringLiteral("x"), QString()), QStringLiteral("2"));
    // A criteria section is replaced as a whole, not merged: a key that the form does not write
    // disappears.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Criteria.Size"), QStringLiteral("Stale")));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("Criteria.Size")),
              (QStringList{QStringLiteral("DontCare"), QStringLiteral("Min"), QStringLiteral("MinUnit"),
                           QStringLiteral("Max"), QStringLiteral("MaxUnit")}));
    // A size above 2 GiB is written in full, not cut to 32 bits.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Criteria.Size"), QStringLiteral("Max"), QString()),
              QStringLiteral("5000000000"));
    // Dates are written as year-month-day whatever the system's locale, so a file can be read
    // under other regional settings.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Criteria.TimeStamp"), QStringLiteral("ModifiedAfterD"), QString()),
              QStringLiteral("2024-03-01"));
    // Rich leaves the accessed row unchecked, and an unchecked row writes no flag at all instead
    // of a zero.
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Criteria.TimeStamp"), QStringLiteral("Acc")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Criteria.Content"), QStringLiteral("Options.Negate"), QString()),
              QStringLiteral("1"));

    // A new file gets the five sections in their fixed order.
    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    {
        TMemIniFile out(fresh);
        SaveSearchCriteria(out, Rich());
        out.UpdateFile();
    }
    TMemIniFile back(fresh);
    // The exact comparison also proves that no sixth section is added.
    EXPECT_EQ(back.ReadSections(), (QStringList{QStringLiteral("Criteria.Files"), QStringLiteral("Criteria.Content"),
                                                QStringLiteral("Criteria.TimeStamp"), QStringLiteral("Criteria.Size"),
                                                QStringLiteral("Criteria.Attributes")}));
}

TEST(SearchCriteriaFile, DepthOneAndIgnoredDatesComeBackAsTheFormShowsThem)
{
    QTemporaryDir dir;
    TSearchFormState s;
    s.Depth = sdoChooseDepth;
    s.DepthCustom = 1;
    s.DateMode = sdmIgnore;
    const TSearchFormState back = RoundTrip(s, dir.filePath(QStringLiteral("d.ini")));
    // A chosen depth of 1 comes back as sdoOnlySelected, while a larger one such as the 7 in Rich
    // stays sdoChooseDepth. Code that compares a loaded state with the saved one has to allow for
    // this.
    EXPECT_EQ(back.Depth, sdoOnlySelected);
    EXPECT_EQ(back.DateMode, sdmSpecify);
    for (const auto &row : back.Dates)
        EXPECT_FALSE(row.Checked);
    TMemIniFile ini(dir.filePath(QStringLiteral("d.ini")));
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Criteria.TimeStamp")));

    // Both search the same files: no date bound either way.
    const QDateTime now(QDate(2024, 5, 5), QTime(10, 0));
    TSearchCriteria a;
    TSearchCriteria b;
    ASSERT_EQ(BuildSearchCriteria(s, now, a), sreNone);
    ASSERT_EQ(BuildSearchCriteria(back, now, b), sreNone);
    EXPECT_EQ(a.TimeStamp.ModifiedAfter, b.TimeStamp.ModifiedAfter);
    // Equality alone would also hold if both requests carried the same wrong bound, so the value
    // is checked too: 0.0 means no bound.
    EXPECT_EQ(b.TimeStamp.ModifiedAfter, 0.0);
    EXPECT_EQ(b.TimeStamp.CreatedBefore, 0.0);
}

TEST(SearchCriteriaFile, MissingSectionsAndBadValuesGiveDefaults)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("m.ini"),
                                   "[Criteria.Files]\nFilename=*.c\nMaxLevel=12\n"
                                   "[Criteria.TimeStamp]\nType=fortnight\nMod=2\nModifiedAfterD=not a date\n"
                                   "ModifiedBeforeD=2020-02-29\nModifiedBeforeT=25:99\n");
    // Starts from values that differ from the defaults, so that the checks can tell a field the
    // load reset from one it left alone.
    TSearchFormState before;
    before.SizeDontCare = false;
    before.Dates[sdrAccessed].Checked = true; // not flagged in the file: kept
    before.Attributes.fill(sasChecked);
    TMemIniFile ini(path);
    TSearchFormState s = before;
    LoadSearchCriteria(ini, s);
    EXPECT_EQ(s.FileMasks, QStringLiteral("*.c"));
    EXPECT_EQ(s.FolderList, QString());
    // The file gives MaxLevel=12 and says nothing about subfolders; the level alone is enough to
    // select a custom depth.
    EXPECT_EQ(s.Depth, sdoChooseDepth);
    EXPECT_EQ(s.DepthCustom, 12);
    // "fortnight" is not a known type and falls back to sdmSpecify, so the rows of the section
    // still count.
    EXPECT_EQ(s.DateMode, sdmSpecify);
    // Mod=2 counts as set although the form itself writes 1.
    EXPECT_TRUE(s.Dates[sdrModified].Checked);
    // A date that can't be read becomes today's date, and the row stays checked.
    EXPECT_EQ(s.Dates[sdrModified].DateFrom, QDate::currentDate());
    EXPECT_EQ(s.Dates[sdrModified].DateTo, QDate(2020, 2, 29));
    // "25:99" is no time of day. Only the validity of the replacement is checked; its value is
    // left open.
    EXPECT_TRUE(s.Dates[sdrModified].TimeTo.isValid());
    EXPECT_TRUE(s.Dates[sdrAccessed].Checked);
    EXPECT_FALSE(s.Dates[sdrCreated].Checked);
    // The file has no size section, so the false set beforehand goes back to the default.
    EXPECT_TRUE(s.SizeDontCare);
    for (int b = 0; b < sabCount; ++b) {
        // Without an attributes section the hidden and system boxes come back unchecked and the
        // others grayed, whatever they were before.
        const TSearchAttrState want = (b == sabHidden || b == sabSystem) ? sasUnchecked : sasGrayed;
        EXPECT_EQ(s.Attributes[size_t(b)], want) << SearchAttrBoxInfo(b).Key;
    }

    // Units missing from a size section read as "no unit".
    const QString sizes = WriteFile(dir, QStringLiteral("s.ini"), "[Criteria.Size]\nDontCare=0\nMin=9\nMax=-4\n");
    TMemIniFile sizeIni(sizes);
    TSearchFormState t;
    LoadSearchCriteria(sizeIni, t);
    EXPECT_FALSE(t.SizeDontCare);
    EXPECT_EQ(t.SizeNum1, 9);
    // -1 is a usable value, not an error: BuildSearchCriteria takes such a number as plain bytes,
    // so 9 stays 9.
    EXPECT_EQ(t.SizeUnit1, -1);
    // The negative -4 in the file is raised to 0.
    EXPECT_EQ(t.SizeNum2, 0);
    EXPECT_EQ(t.SizeUnit2, -1);
}

TEST(SearchCriteriaFile, ReadsDatesInTheRegionalFormToo)
{
    QTemporaryDir dir;
    const QLocale loc = QLocale::system();
    const QDate d(2023, 11, 4);
    const QTime t(17, 45);
    // The lower bound is written in the system's short form and the upper one in the fixed form,
    // so both must be understood within one section.
    const QByteArray text =
        "[Criteria.TimeStamp]\nCreat=1\nCreatedAfterD=" + loc.toString(d, QLocale::ShortFormat).toUtf8() +
        "\nCreatedAfterT=" + loc.toString(t, QLocale::ShortFormat).toUtf8() +
        "\nCreatedBeforeD=2023-11-05\nCreatedBeforeT=06:07:08\n";
    const QString path = WriteFile(dir, QStringLiteral("r.ini"), text);
    TMemIniFile ini(path);
    TSearchFormState s;
    LoadSearchCriteria(ini, s);
    ASSERT_TRUE(s.Dates[sdrCreated].Checked);
    // Short regional forms may carry a two-digit year; the day and month must survive.
    EXPECT_EQ(s.Dates[sdrCreated].DateFrom.month(), 11);
    EXPECT_EQ(s.Dates[sdrCreated].DateFrom.day(), 4);
    // An afternoon hour shows that a 12-hour form is read with its day half: 5:45 PM must give 17,
    // not 5.
    EXPECT_EQ(s.Dates[sdrCreated].TimeFrom.hour(), 17);
    EXPECT_EQ(s.Dates[sdrCreated].TimeFrom.minute(), 45);
    EXPECT_EQ(s.Dates[sdrCreated].DateTo, QDate(2023, 11, 5));
    EXPECT_EQ(s.Dates[sdrCreated].TimeTo, QTime(6, 7, 8));
}

TEST(SearchRequest, MapsFilesContentAndDepth)
{
    const QDateTime now(QDate(2024, 6, 10), QTime(14, 0));
    struct Case
    {
        TSearchDepthOption Depth;
        int Custom;
        bool Subfolders;
        int MaxLevel;
    };
    // Custom is also filled where the option does not use it. With sdoUnlimited the 5 must not get
    // through: the level is 0, which stands for no limit.
    const Case cases[] = {{sdoUnlimited, 5, true, 0}, {sdoOnlySelected, 5, false, 5}, {sdoChooseDepth, 3, true, 3}};
    for (const Case &c : cases) {
        TSearchFormState s;
        s.FileMasks = QStringLiteral("*.a;*.b;");
        s.FolderList = QStringLiteral("/x;/y");
        s.Depth = c.Depth;
        s.DepthCustom = c.Custom;
        TSearchCriteria crit;
        ASSERT_EQ(BuildSearchCriteria(s, now, crit), sreNone);
        EXPECT_EQ(crit.Files.FileName(), s.FileMasks);
        EXPECT_EQ(crit.Files.Location(), s.FolderList);
        EXPECT_EQ(crit.Files.Subfolders(), c.Subfolders);
        EXPECT_EQ(crit.Files.MinLevel(), 0);
        // With sdoOnlySelected the search does not enter subfolders, so the level has no effect
        // and is left unchecked.
        if (c.Depth != sdoOnlySelected) {
            EXPECT_EQ(crit.Files.MaxLevel(), c.MaxLevel);
        }
    }

    TSearchFormState s;
    s.Content = QStringLiteral("Find Me");
    s.CaseSensitive = true;
    s.WholeWord = true;
    s.Negate = false;
    s.Attributes[sabDirectory] = sasChecked;
    TSearchCriteria crit;
    ASSERT_EQ(BuildSearchCriteria(s, now, crit), sreNone);
    EXPECT_EQ(crit.Content.Phrase(), QStringLiteral("Find Me"));
    // Compares the whole set of options, so a negate flag that slipped in would fail here as well.
    EXPECT_EQ(crit.Content.Options, TContentSearchOptions(csoCaseSensitive | csoWholeWord));
    // A content search never lists folders, whatever the folder box says.
    EXPECT_EQ(crit.Attributes.Status(TAttributesCriteria::caDirectory), fsUnset);
}

TEST(SearchRequest, HexadecimalPhrases)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        const char *Text;
        bool Ok;
        QByteArray Bytes;
    };
    // Digits may be in either case and split by spaces or tabs: "4A 6f\t6E" gives the bytes 4A, 6F
    // and 6E, which spell Jon. "abc" fails because three digits do not make whole bytes, and "+1"
    // because a sign is not a digit, though a number parser would take it. Empty text is valid and
    // gives no bytes. The array for "00ff" needs its length, as a zero byte would otherwise end
    // it.
    const Case cases[] = {
        {"4A 6f\t6E", true, QByteArray("Jon")},
        {"00ff", true, QByteArray("\x00\xff", 2)},
        {"abc", false, {}},
        {"zz", false, {}},
        {"+1", false, {}},
        {"", true, {}},
    };
    for (const Case &c : cases) {
        QByteArray bytes;
        EXPECT_EQ(SearchHexToBytes(QString::fromLatin1(c.Text), bytes), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(bytes, c.Bytes) << c.Text;
        }
        TSearchFormState s;
        s.Content = QString::fromLatin1(c.Text);
        s.Hexadecimal = true;
        TSearchCriteria crit;
        // Planted before the call, so that a refused request which had already begun to fill the
        // criteria would show.
        crit.Files.SetFileName(QStringLiteral("untouched"));
        const TSearchRequestError err = BuildSearchCriteria(s, now, crit);
        EXPECT_EQ(err, c.Ok ? sreNone : sreInvalidHex) << c.Text;
        if (c.Ok) {
            // The bytes reach the engine as typed, without a conversion of character sets.
            EXPECT_EQ(crit.Content.PhraseVariants().Ansi, c.Bytes) << c.Text;
        } else {
            EXPECT_EQ(crit.Files.FileName(), QStringLiteral("untouched")) << "a refused request changes nothing";
        }
    }
}

TEST(SearchRequest, RelativeAndSpecifiedDates)
{
    const QDateTime now(QDate(2024, 3, 1), QTime(15, 20, 5));
    // Builds a request for one relative mode and returns its lower bound. It also checks that
    // neither an upper bound nor a creation date was set, since a relative period limits the
    // modification date from below only.
    const auto after = [&](TSearchDateMode mode) {
        TSearchFormState s;
        s.DateMode = mode;
        TSearchCriteria crit;
        EXPECT_EQ(BuildSearchCriteria(s, now, crit), sreNone);
        EXPECT_EQ(crit.TimeStamp.ModifiedBefore, 0.0);
        EXPECT_EQ(crit.TimeStamp.CreatedAfter, 0.0);
        return DayCountToDateTime(crit.TimeStamp.ModifiedAfter);
    };
    // Seven days before 1 March 2024 is 23 February, as that February has 29 days. The time of day
    // is dropped: the bound is midnight, not 15:20:05.
    EXPECT_EQ(after(sdmLastWeek), QDateTime(QDate(2024, 2, 23), QTime(0, 0)));
    EXPECT_EQ(after(sdmLastMonth), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    // A year is 365 days here, not the same date a year earlier. The leap day lies in between, so
    // the result is 2 March 2023, not 1 March.
    EXPECT_EQ(after(sdmLastYear), QDateTime(QDate(2023, 3, 2), QTime(0, 0)));

    TSearchFormState s;
    s.DateMode = sdmSpecify;
    s.Dates[sdrAccessed] = {true, QDate(2020, 1, 1), QTime(1, 2, 3), QDate(2021, 1, 1), QTime(4, 5, 6)};
    // An unchecked row with dates filled in, and with invalid times at that: it must neither set a
    // bound nor make the request fail.
    s.Dates[sdrModified] = {false, QDate(2000, 1, 1), QTime(), QDate(2000, 1, 1), QTime()};
    TSearchCriteria crit;
    ASSERT_EQ(BuildSearchCriteria(s, now, crit), sreNone);
    // The bounds are kept as day counts, so the times must survive the conversion there and back
    // to the second.
    EXPECT_EQ(DayCountToDateTime(crit.TimeStamp.AccessedAfter), QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)));
    EXPECT_EQ(DayCountToDateTime(crit.TimeStamp.AccessedBefore), QDateTime(QDate(2021, 1, 1), QTime(4, 5, 6)));
    EXPECT_EQ(crit.TimeStamp.ModifiedAfter, 0.0);
    EXPECT_EQ(crit.TimeStamp.CreatedBefore, 0.0);
}

TEST(SearchRequest, SizesWithUnitsAndOverflowRefused)
{
    const QDateTime now = QDateTime::currentDateTime();
    struct Case
    {
        int64_t Num;
        int Unit;
        int64_t Bytes;
    };
    // Each unit is a step of 1024: 2 with unit 1 gives 2048, and 5 with unit 3 gives 5368709120,
    // which no longer fits in 32 bits. Unit -1, as read from a file without a unit, counts as
    // plain bytes.
    const Case cases[] = {{7, 0, 7}, {2, 1, 2048}, {3, 2, 3 * 1048576LL}, {5, 3, 5 * 1073741824LL}, {9, -1, 9}};
    for (const Case &c : cases) {
        TSearchFormState s;
        s.SizeDontCare = false;
        s.SizeNum1 = c.Num;
        s.SizeUnit1 = c.Unit;
        s.SizeNum2 = c.Num;
        s.SizeUnit2 = c.Unit;
        TSearchCriteria crit;
        ASSERT_EQ(BuildSearchCriteria(s, now, crit), sreNone);
        EXPECT_EQ(crit.Size.Min, c.Bytes);
        EXPECT_EQ(crit.Size.Max, c.Bytes);
    }
    TSearchFormState ignore;
    // SizeDontCare keeps its default, so the number is ignored and both limits stay 0.
    ignore.SizeNum1 = 5;
    TSearchCriteria crit;
    ASSERT_EQ(BuildSearchCriteria(ignore, now, crit), sreNone);
    EXPECT_EQ(crit.Size.Min, 0);
    EXPECT_EQ(crit.Size.Max, 0);

    TSearchFormState huge;
    huge.SizeDontCare = false;
    // The largest number times 1073741824 does not fit the byte count. The request must be
    // refused, not wrapped round to a small or negative limit.
    huge.SizeNum2 = kSearchSizeNumMax;
    huge.SizeUnit2 = 3;
    // A value to find again after the refusal; a 0 could not be told from a fresh request.
    crit.Size.Max = 42;
    EXPECT_EQ(BuildSearchCriteria(huge, now, crit), sreSizeTooLarge);
    EXPECT_EQ(crit.Size.Max, 42);
}

TEST(SearchRequest, AttributeBoxesMapToEngineIndexes)
{
    TSearchFormState s;
    // Grayed boxes enter neither mask. Filling them first matters, because the system box is
    // unchecked by default and would add its own bit to the mask of attributes that must be off.
    s.Attributes.fill(sasGrayed);
    s.Attributes[sabReadonly] = sasChecked;
    s.Attributes[sabHidden] = sasUnchecked;
    s.Attributes[sabReparsePoint] = sasChecked;
    s.Attributes[sabDevice] = sasUnchecked;
    TSearchCriteria crit;
    ASSERT_EQ(BuildSearchCriteria(s, QDateTime::currentDateTime(), crit), sreNone);
    const auto &a = crit.Attributes;
    // An engine index n stands for bit n - 1: read-only has index 1 and gives 0x1, the reparse
    // point has 11 and gives 0x400. In the same way hidden (2) and device (7) give 0x2 and 0x40 in
    // the mask below.
    EXPECT_EQ(a.OnAttributes, 0x1u | 0x400u);
    EXPECT_EQ(a.OffAttributes, 0x2u | 0x40u);
    EXPECT_EQ(a.AnyOnAttributes, 0u);
    EXPECT_EQ(a.AnyOffAttributes, 0u);
    // The boxes' indexes are the attribute bit + 1.
    const std::pair<int, int> table[] = {{sabReadonly, 1},
                                         {sabHidden, 2},
                                         {sabSystem, 3},
                                         {sabDirectory, 5},
                                         {sabArchive, 6},
                                         {sabDevice, 7},
                                         {sabNormal, 8},
                                         {sabTemporary, 9},
                                         {sabSparseFile, 10},
                                         {sabReparsePoint, 11},
                                         {sabCompressed, 12},
                                         {sabOffline, 13},
                                         {sabNotContentIndexed, 14},
                                         {sabEncrypted, 15},
                                         {sabVirtual, 17}};
    // The indexes in the table skip 4 and 16, so they can't be worked out by counting the boxes;
    // each box has to carry its own.
    for (const auto &[box, index] : table)
        EXPECT_EQ(SearchAttrBoxInfo(box).EngineIndex, index) << SearchAttrBoxInfo(box).Key;
}
