// The navigation history as a panel drives it: visits, steps back and
// forward, drop-down entries and recent paths.
#include "navigation/clsTLHistorique.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class HistoriqueTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Tmp.isValid()); }
    // A real folder's path and a list of its own, for the history to take.
    QString Folder(const QString &name)
    {
        const QString path = Tmp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    void Visit(THistorique &h, const QString &path) { h.AddPath(path, GetPIDLFromPath(path)); }
    static QString PathOf(PCItemIDList pidl) { return pidl ? GetPathNameFromAbsoluteID(pidl) : QString(); }
    static QStringList Previous(const THistorique &h)
    {
        QStringList l;
        h.GetPreviousItems(l);
        return l;
    }
    static QStringList Next(const THistorique &h)
    {
        QStringList l;
        h.GetNextItems(l);
        return l;
    }
    QTemporaryDir Tmp;
};

TEST_F(HistoriqueTest, ANewHistoryGoesNowhere)
{
    THistorique h;
    EXPECT_EQ(h.CurrentIndex(), -1);
    EXPECT_FALSE(h.CanGoBackward());
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_EQ(h.GetPreviousID(), nullptr);
    EXPECT_EQ(h.GetNextID(), nullptr);
    EXPECT_TRUE(h.GetPreviousPath().isEmpty());
    QStringList untouched{QStringLiteral("kept")};
    h.GetPreviousItems(untouched);
    h.GetNextItems(untouched);
    EXPECT_EQ(untouched, QStringList{QStringLiteral("kept")});
    EXPECT_EQ(h.CurrentIndex(), -1);
}

// A, B, C; back to B; then D discards C.
TEST_F(HistoriqueTest, BackThenANewVisitDiscardsTheForwardTrail)
{
    const QString a = Folder(QStringLiteral("A")), b = Folder(QStringLiteral("B")), c = Folder(QStringLiteral("C")),
                  d = Folder(QStringLiteral("D"));
    THistorique h;
    Visit(h, a);
    Visit(h, b);
    PItemIDList mine = GetPIDLFromPath(c);
    h.AddPIDL(mine); // records a copy: the caller's list stays the caller's
    PIDLFreeAndNil(mine);
    EXPECT_EQ(h.CurrentIndex(), 2);
    EXPECT_TRUE(h.CanGoBackward());
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_EQ(Previous(h), (QStringList{b + QStringLiteral("%1"), a + QStringLiteral("%0")}));
    EXPECT_TRUE(Next(h).isEmpty());

    EXPECT_EQ(PathOf(h.GetPreviousID()), b);
    EXPECT_EQ(h.CurrentIndex(), 1);
    EXPECT_EQ(Next(h), QStringList{c + QStringLiteral("%2")});
    EXPECT_EQ(Previous(h), QStringList{a + QStringLiteral("%0")});

    Visit(h, d);
    EXPECT_EQ(h.Count(), 3);
    EXPECT_EQ(h.CurrentIndex(), 2);
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_EQ(h.PathAt(2), d);
    EXPECT_EQ(h.GetPreviousPath(), b);
    EXPECT_EQ(h.GetNextPath(), d);
    EXPECT_TRUE(h.GetNextPath().isEmpty());
    EXPECT_EQ(h.CurrentIndex(), 2);
}

// Archive and FTP visits have no list: the step lands on them all the same.
// A blank path makes a visit but no drop-down or recent entry. A path with
// "%" in it keeps it whole before the index.
TEST_F(HistoriqueTest, VisitsWithoutListsBlankPathsAndPercentSigns)
{
    const QString a = Folder(QStringLiteral("A"));
    const QString percent = Folder(QStringLiteral("100% done"));
    THistorique h;
    Visit(h, a);
    h.AddPath(QStringLiteral("/tmp/x.zip/inner"), nullptr);
    h.AddPath(QStringLiteral(" \t"), nullptr);
    Visit(h, percent);
    EXPECT_EQ(Previous(h), (QStringList{QStringLiteral("/tmp/x.zip/inner%1"), a + QStringLiteral("%0")}));
    QStringList recent;
    h.GetHistoryItems(recent);
    EXPECT_EQ(recent.size(), 3);
    EXPECT_FALSE(recent.contains(QStringLiteral(" \t")));

    EXPECT_EQ(h.GetPreviousID(), nullptr); // the blank visit
    EXPECT_EQ(h.CurrentIndex(), 2);
    EXPECT_EQ(h.GetPreviousID(), nullptr); // the archive visit
    EXPECT_EQ(h.CurrentIndex(), 1);
    EXPECT_EQ(Next(h), QStringList{percent + QStringLiteral("%3")});
    EXPECT_EQ(PathOf(h.GetPreviousID()), a);

    // A drop-down choice: the index it carried; one outside the trail is ignored.
    h.ChosenPathTagIndex(3);
    EXPECT_EQ(h.CurrentIndex(), 3);
    h.ChosenPathTagIndex(4);
    h.ChosenPathTagIndex(-1);
    EXPECT_EQ(h.CurrentIndex(), 3);
}

TEST_F(HistoriqueTest, RecentPathsAreDistinctNewestFirstAndAtMostFifty)
{
    THistorique h;
    h.AddPath(QStringLiteral("/x/A"), nullptr);
    h.AddPath(QStringLiteral("/x/B"), nullptr);
    h.AddPath(QStringLiteral("/x/A"), nullptr); // seen: keeps its place
    h.AddPath(QStringLiteral("/x/a"), nullptr); // another folder on Linux
    QStringList recent;
    h.GetHistoryItems(recent);
    EXPECT_EQ(recent.size(), 3);
    EXPECT_TRUE(recent.contains(QStringLiteral("/x/a")) && recent.contains(QStringLiteral("/x/A")));

    THistorique many;
    for (int i = 0; i < 51; ++i)
        many.AddPath(QStringLiteral("/p/%1").arg(i, 2, 10, QLatin1Char('0')), nullptr);
    QStringList fifty;
    many.GetHistoryItems(fifty);
    EXPECT_EQ(fifty.size(), 50);
    EXPECT_FALSE(fifty.contains(QStringLiteral("/p/00")));
    EXPECT_TRUE(fifty.contains(QStringLiteral("/p/50")));
    EXPECT_EQ(fifty.first(), QStringLiteral("/p/01")); // sorted
}

TEST_F(HistoriqueTest, TheTrailKeepsFiveHundredVisits)
{
    const QString a = Folder(QStringLiteral("A"));
    THistorique h;
    Visit(h, a);
    for (int i = 1; i < 501; ++i)
        h.AddPath(QStringLiteral("/v/%1").arg(i), nullptr);
    EXPECT_EQ(h.Count(), 500);
    EXPECT_EQ(h.CurrentIndex(), 499);
    EXPECT_TRUE(h.CanGoBackward());
    EXPECT_FALSE(h.CanGoForward());
    EXPECT_EQ(h.PathAt(0), QStringLiteral("/v/1"));
    EXPECT_EQ(h.PathAt(499), QStringLiteral("/v/500"));
    QStringList back;
    h.GetPreviousItems(back);
    EXPECT_EQ(back.size(), 499);
    EXPECT_EQ(back.last(), QStringLiteral("/v/1%0"));
}

} // namespace
