#include "platform/ftp/FtpList.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

namespace {

// The extra mask an FTP session puts at the head of the list, and the twelve
// month words it sets (French abbreviations as UTF-8 bytes).
const QByteArray kSessionMask = "pppppppppp $!!!S*$T*$DD$UUUUU$n*";
const QList<QByteArray> kFrenchMonths = {"jan",
                                         "f\xc3\xa9v",
                                         "mar",
                                         "avr",
                                         "mai",
                                         "jui",
                                         "jul",
                                         "ao\xc3\xbb",
                                         "sep",
                                         "oct",
                                         "nov",
                                         "d\xc3\xa9"
                                         "c"};
const QByteArray kUnixMask = "pppppppppp $!!!S*$TTT$DD$UUUUU$n*";
const QByteArray kUnixNoGroupMask = "pppppppppp $!!S*$TTT$DD$UUUUU$n*";

class FtpListTest : public ::testing::Test
{
protected:
    void SetUp() override { TFTPList::SetCustomMonthNames({}); }
    void TearDown() override { TFTPList::SetCustomMonthNames({}); }

    static TFTPList Parse(const QList<QByteArray> &lines, bool sessionSetup = false)
    {
        if (sessionSetup)
            TFTPList::SetCustomMonthNames(kFrenchMonths);
        TFTPList list;
        if (sessionSetup)
            list.Masks.insert(0, kSessionMask);
        list.Lines = lines;
        EXPECT_TRUE(list.ParseLines());
        return list;
    }
};

struct TListRow
{
    const char *Server;
    QByteArray Line;
    QByteArray Name;
    bool Directory;
    int64_t Size;
    QDateTime Time; // local
    QByteArray Permission;
    QByteArray Mask; // read by the built-in masks alone
};

QDateTime Local(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi));
}

const QList<TListRow> &ListRows()
{
    static const QList<TListRow> rows = {
        {"vsftpd folder", "drwxr-xr-x    2 1000     1000         4096 Mar 05  2021 pub", "pub", true, 4096,
         Local(2021, 3, 5), "drwxr-xr-x", kUnixMask},
        {"vsftpd 5 GiB", "-rw-r--r--    1 1000     1000     5368709120 Jan 31  2024 big.iso", "big.iso", false,
         5368709120LL, Local(2024, 1, 31), "-rw-r--r--", kUnixMask},
        {"proftpd leap day", "-rw-r--r--   1 ftp      ftp          1234 Feb 29  2024 leap.txt", "leap.txt", false, 1234,
         Local(2024, 2, 29), "-rw-r--r--", kUnixMask},
        {"proftpd link", "lrwxrwxrwx   1 ftp      ftp            11 Jun 10  2020 current -> releases/v2", "current",
         false, 11, Local(2020, 6, 10), "lrwxrwxrwx", kUnixMask},
        {"link with blanks", "lrwxrwxrwx 1 u g 4 jan  1 2020 a b -> c d", "a b", false, 4, Local(2020, 1, 1),
         "lrwxrwxrwx", kUnixMask},
        {"link without arrow", "Lrwxrwxrwx 1 u g 4 JAN  1 2020 odd", "odd", false, 4, Local(2020, 1, 1), "Lrwxrwxrwx",
         kUnixMask},
        {"arrow in a file name", "-rw-r--r-- 1 u g 4 Jan  1 2020 a -> b", "a -> b", false, 4, Local(2020, 1, 1),
         "-rw-r--r--", kUnixMask},
        {"pure-ftpd name with blanks", "drwxr-xr-x    3 1001       users            4096 Nov  7  2019 my folder",
         "my folder", true, 4096, Local(2019, 11, 7), "drwxr-xr-x", kUnixMask},
        {"trailing blanks kept", "-rw-r--r--    1 1001       users             10 Nov  7  2019 trail  ", "trail  ",
         false, 10, Local(2019, 11, 7), "-rw-r--r--", kUnixMask},
        {"pyftpdlib", "-rw-r--r--   1 user     group         123 Dec 01  2025 a.txt", "a.txt", false, 123,
         Local(2025, 12, 1), "-rw-r--r--", kUnixMask},
        {"busybox single blanks", "drwxr-xr-x 2 0 0 0 Apr  1 2022 dir", "dir", true, 0, Local(2022, 4, 1), "drwxr-xr-x",
         kUnixMask},
        {"no group column", "-rw-r--r--   1 ftp   7 Jul 14 2023 nogroup.txt", "nogroup.txt", false, 7,
         Local(2023, 7, 14), "-rw-r--r--", kUnixNoGroupMask},
        {"numeric owner, no group", "-rw-r--r-- 1 1000 99 Aug  9 2010 n.txt", "n.txt", false, 99, Local(2010, 8, 9),
         "-rw-r--r--", kUnixNoGroupMask},
        {"full month name is no TTT", "-rw-r--r-- 1 u g 1 June  9 2010 june.txt", {}, false, 0, {}, {}, {}},
        {"non-ASCII name bytes", "-rw-r--r-- 1 u g 3 Sep  9 2010 caf\xe9.txt", "caf\xe9.txt", false, 3,
         Local(2010, 9, 9), "-rw-r--r--", kUnixMask},
        {"IIS folder",
         "03-15-21  02:05PM       <DIR>          aspnet_client",
         "aspnet_client",
         true,
         0,
         Local(2021, 3, 15, 14, 5),
         {},
         "MM-DD-YY$hh:mmH$ddddd$n*"},
        {"IIS file, 4-digit year",
         "11-30-2020  11:59AM            123456 web config",
         "web config",
         false,
         123456,
         Local(2020, 11, 30, 11, 59),
         {},
         "MM-DD-YYYY$hh:mmH$ddddd$n*"},
        {"DOS midnight",
         "01-01-00  12:00AM                0 zero.txt",
         "zero.txt",
         false,
         0,
         Local(2000, 1, 1, 0, 0),
         {},
         "MM-DD-YY$hh:mmH$ddddd$n*"},
        {"DOS noon, 1999",
         "12-31-99  12:30PM                5 old",
         "old",
         false,
         5,
         Local(1999, 12, 31, 12, 30),
         {},
         "MM-DD-YY$hh:mmH$ddddd$n*"},
        {"IIS 24-hour clock",
         "07-04-2019  17:45       <dir>          logs",
         "logs",
         true,
         0,
         Local(2019, 7, 4, 17, 45),
         {},
         "MM-DD-YYYY$hh:mm$ddddd$n*"},
        {"DOS date that does not exist", "02-30-21  10:00AM  5 bad", {}, false, 0, {}, {}, {}},
        {"total line", "total 123", {}, false, 0, {}, {}, {}},
        {"total zero", "total 0", {}, false, 0, {}, {}, {}},
        {"dot", "drwxr-xr-x 2 u g 4096 Jan  1 2020 .", {}, false, 0, {}, {}, {}},
        {"dot dot", "drwxr-xr-x 2 u g 4096 Jan  1 2020 ..", {}, false, 0, {}, {}, {}},
        {"size too big for 64 bits", "-rw-r--r-- 1 u g 99999999999999999999 Jan  1 2020 x", {}, false, 0, {}, {}, {}},
        {"no name", "-rw-r--r-- 1 u g 5 Jan  1 2020 ", {}, false, 0, {}, {}, {}},
        {"garbage", "this is not a listing line", {}, false, 0, {}, {}, {}},
    };
    return rows;
}

TEST_F(FtpListTest, BuiltInMasksReadTheLinesOfCommonServers)
{
    for (const TListRow &row : ListRows()) {
        SCOPED_TRACE(row.Server);
        TFTPList list = Parse({row.Line});
        if (row.Name.isEmpty()) {
            EXPECT_EQ(list.Count(), 0);
            continue;
        }
        ASSERT_EQ(list.Count(), 1);
        const TFTPListRec &rec = list.Item(0);
        EXPECT_EQ(rec.FileName, row.Name);
        EXPECT_EQ(rec.Directory, row.Directory);
        EXPECT_EQ(rec.FileSize, row.Size);
        EXPECT_EQ(rec.FileTime, row.Time);
        EXPECT_EQ(rec.FileTime.timeSpec(), Qt::LocalTime);
        EXPECT_EQ(rec.Permission, row.Permission);
        EXPECT_EQ(rec.OriginalLine, row.Line);
        EXPECT_EQ(rec.Mask, row.Mask);
    }
}

TEST_F(FtpListTest, SessionMaskReadsEveryUnixLineTheBuiltInsRead)
{
    // The session keeps only the entries of the mask that read most lines,
    // so its own mask at the head must not leave some Unix lines to another.
    for (const TListRow &row : ListRows()) {
        if (row.Mask != kUnixMask)
            continue;
        SCOPED_TRACE(row.Server);
        TFTPList list = Parse({row.Line}, true);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0).Mask, kSessionMask);
        EXPECT_EQ(list.Item(0).FileName, row.Name);
        EXPECT_EQ(list.Item(0).FileTime, row.Time);
    }
}

TEST_F(FtpListTest, MonthWordsOfOtherLanguagesAndLengths)
{
    struct TRow
    {
        QByteArray Month;
        int Expected; // 0: the line is not read
        QByteArray Mask;
    };
    const QList<TRow> rows = {
        {"f\xc3\xa9v", 2, kSessionMask},
        {"F\xc3\xa9V", 2, kSessionMask},
        {"ao\xc3\xbb", 8, kSessionMask},
        {"d\xc3\xa9"
         "c",
         12, kSessionMask},
        {"avr", 4, kSessionMask},
        {"Mai", 5, kSessionMask},
        {"jui", 6, kSessionMask},
        {"June", 6, kSessionMask},
        {"September", 9, kSessionMask},
        {"Sept", 9, kSessionMask},
        {"Juin", 0, {}},
        {"Ju", 0, {}},
        {"xyz", 0, {}},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Month.constData());
        const QByteArray line = "-rw-r--r--   1 ftp      ftp            10 " + row.Month + " 14  2023 file";
        TFTPList list = Parse({line}, true);
        if (row.Expected == 0) {
            EXPECT_EQ(list.Count(), 0);
            continue;
        }
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Item(0).FileTime, Local(2023, row.Expected, 14));
        EXPECT_EQ(list.Item(0).Mask, row.Mask);
        EXPECT_EQ(list.Item(0).FileName, "file");
    }

    // Without the session's setup a three-letter custom word is unknown, and
    // with it the built-in masks read it too.
    const QByteArray mai = "-rw-r--r-- 1 u g 1 mai  3 2022 m";
    TFTPList::SetCustomMonthNames({});
    EXPECT_EQ(Parse({mai}).Count(), 0);
    TFTPList::SetCustomMonthNames(kFrenchMonths);
    TFTPList builtIn = Parse({mai});
    ASSERT_EQ(builtIn.Count(), 1);
    EXPECT_EQ(builtIn.Item(0).Mask, kUnixMask);
    EXPECT_EQ(builtIn.Item(0).FileTime, Local(2022, 5, 3));
}

TEST_F(FtpListTest, TimeInsteadOfYearMeansTheLatestSuchDayNotInTheFuture)
{
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate today = QDate::currentDate();
    auto lineFor = [&](QDate d) {
        return QByteArray("-rw-r--r-- 1 u g 1 ") + months[d.month() - 1] + ' ' +
               QByteArray::number(d.day()).rightJustified(2, ' ') + " 13:07 f";
    };
    struct TRow
    {
        QDate Listed;
        QDate Expected;
    };
    // Tomorrow is still this year (a server a few hours ahead of us); two
    // days ahead is a file of last year.
    const QDate past = today.addDays(-40);
    const QDate ahead = today.addDays(2);
    const QList<TRow> rows = {
        {today, today},
        {today.addDays(1), today.addDays(1)},
        {past, past},
        {ahead, QDate(ahead.year() - 1, ahead.month(), ahead.day()).isValid()
                    ? QDate(ahead.year() - 1, ahead.month(), ahead.day())
                    : QDate(ahead.year() - 2, ahead.month(), ahead.day())},
    };
    for (const TRow &row : rows) {
        SCOPED_TRACE(row.Listed.toString(Qt::ISODate).toStdString());
        for (bool session : {false, true}) {
            TFTPList list = Parse({lineFor(row.Listed)}, session);
            ASSERT_EQ(list.Count(), 1);
            EXPECT_EQ(list.Item(0).FileTime, QDateTime(row.Expected, QTime(13, 7)));
        }
    }
    // "25:00" and "1:5" are no times.
    EXPECT_EQ(Parse({"-rw-r--r-- 1 u g 1 Jan  1 25:00 f"}).Count(), 0);
    EXPECT_EQ(Parse({"-rw-r--r-- 1 u g 1 Jan  1  1:5 f"}).Count(), 0);
    TFTPList oneDigitHour = Parse({"-rw-r--r-- 1 u g 1 Jan  1  1:05 f"});
    ASSERT_EQ(oneDigitHour.Count(), 1);
    EXPECT_EQ(oneDigitHour.Item(0).FileTime.time(), QTime(1, 5));
}

TEST_F(FtpListTest, WholeListingKeepsOrderAndRecordsTheMaskOfEachLine)
{
    TFTPList list = Parse(
        {
            "total 12",
            "drwxr-xr-x    2 ftp ftp 4096 Jan  1  2020 .",
            "drwxr-xr-x    2 ftp ftp 4096 Jan  1  2020 ..",
            "drwxr-xr-x    2 ftp ftp 4096 Jan  1  2020 sub",
            "-rw-r--r--    1 ftp ftp   12 f\xc3\xa9v  2  2021 b.txt",
            "lrwxrwxrwx    1 ftp ftp    1 Mar  3  2022 loop -> .",
            "-rw-r--r--    1 ftp   12 Apr  4  2021 nogroup",
            "03-15-21  02:05PM       <DIR>          dos",
        },
        true);
    ASSERT_EQ(list.Count(), 5);
    const QList<QByteArray> names = {"sub", "b.txt", "loop", "nogroup", "dos"};
    const QList<QByteArray> masks = {kSessionMask, kSessionMask, kSessionMask, kUnixNoGroupMask,
                                     "MM-DD-YY$hh:mmH$ddddd$n*"};
    for (qsizetype i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(list.Item(i).FileName, names[i]);
        EXPECT_EQ(list.Item(i).Mask, masks[i]);
    }

    list.Delete(0);
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Item(0).FileName, "b.txt");
    // A new parse starts from nothing.
    list.Lines = {"-rw-r--r-- 1 u g 1 Jan  1 2020 only"};
    list.ParseLines();
    ASSERT_EQ(list.Count(), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Lines.isEmpty());
}

struct TMlsdRow
{
    const char *What;
    QByteArray Line;
    QByteArray Name; // empty: no entry
    bool Directory;
    int64_t Size;
    QDateTime TimeUtc;
    QByteArray Permission;
};

TEST_F(FtpListTest, MlsdFactsGiveEntries)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    const QList<TMlsdRow> rows = {
        {"file, 5 GiB", "type=file;size=5368709120;modify=20240131120000;UNIX.mode=0644;perm=adfr; big file.iso",
         "big file.iso", false, 5368709120LL, utc(2024, 1, 31, 12, 0, 0), "0644"},
        {"folder, facts in other case, sizd, fraction, ';' in name",
         "Type=Dir;Sizd=4096;Modify=20200101235959.123;Perm=flcdmpe; sub;dir", "sub;dir", true, 4096,
         utc(2020, 1, 1, 23, 59, 59, 123), "flcdmpe"},
        {"pyftpdlib", "type=file;size=7;perm=radfwMT;modify=20231105080910;unix.mode=0600;unix.uid=0; a.txt", "a.txt",
         false, 7, utc(2023, 11, 5, 8, 9, 10), "0600"},
        {"slink", "type=OS.unix=slink:/tmp;modify=20210101000000;perm=r; link", "link", false, 0,
         utc(2021, 1, 1, 0, 0, 0), "lr"},
        {"symlink", "type=OS.unix=symlink;UNIX.mode=0777; l2", "l2", false, 0, {}, "l0777"},
        {"blanks in the name kept",
         "type=file;size=1;  leading and trailing  ",
         " leading and trailing  ",
         false,
         1,
         {},
         {}},
        {"no facts", " nofacts", "nofacts", false, 0, {}, {}},
        {"bad modify", "type=file;modify=2021; m", "m", false, 0, {}, {}},
        {"cdir", "type=cdir;modify=20200101000000; /pub", {}, false, 0, {}, {}},
        {"pdir", "type=pdir;modify=20200101000000; /", {}, false, 0, {}, {}},
        {"dot as a file", "type=file; .", {}, false, 0, {}, {}},
        {"dot dot", "type=dir; ..", {}, false, 0, {}, {}},
        {"no separator", "type=file;size=1;name", {}, false, 0, {}, {}},
    };
    for (const TMlsdRow &row : rows) {
        SCOPED_TRACE(row.What);
        TFTPList list;
        list.Lines = {row.Line};
        ASSERT_TRUE(list.ParseMLSDLines());
        if (row.Name.isEmpty()) {
            EXPECT_EQ(list.Count(), 0);
            continue;
        }
        ASSERT_EQ(list.Count(), 1);
        const TFTPListRec &rec = list.Item(0);
        EXPECT_EQ(rec.FileName, row.Name);
        EXPECT_EQ(rec.Directory, row.Directory);
        EXPECT_EQ(rec.FileSize, row.Size);
        EXPECT_EQ(rec.FileTime.isValid(), row.TimeUtc.isValid());
        if (row.TimeUtc.isValid()) {
            EXPECT_EQ(rec.FileTime.toUTC(), row.TimeUtc);
            EXPECT_EQ(rec.FileTime.timeSpec(), Qt::LocalTime);
        }
        EXPECT_EQ(rec.Permission, row.Permission);
        EXPECT_TRUE(rec.Mask.isEmpty());
        EXPECT_EQ(rec.OriginalLine, row.Line);
    }
}

} // namespace
