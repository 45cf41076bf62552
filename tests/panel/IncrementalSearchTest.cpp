// Type-ahead over the panel's column-0 texts with a hand-driven clock.
#include "panel/TLIncrementalSearch.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class IncrementalSearchTest : public ::testing::Test
{
protected:
    int64_t Now = 1'000'000;
    TIncrementalSearch Search{[this] { return Now; }};
    QStringList Names;
    int32_t Focus = 0;
    int Queries = 0;

    // Types one key like the list layer: a match moves the focus.
    int32_t Type(const QString &key)
    {
        const int32_t hit = Search.KeyPress(key, Focus, static_cast<int32_t>(Names.size()), [this](int32_t i) {
            ++Queries;
            return Names.at(i);
        });
        if (hit >= 0)
            Focus = hit;
        return hit;
    }
};

TEST_F(IncrementalSearchTest, SameLetterCyclesThroughMatchesAndWraps)
{
    Names = {"apple", "banana", "Avocado", "cherry", "apricot"};
    Focus = 0;
    std::vector<int32_t> seen;
    for (int i = 0; i < 4; ++i) {
        Now += 1500; // each key a new search
        seen.push_back(Type("a"));
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{2, 4, 0, 2}));
}

TEST_F(IncrementalSearchTest, SecondLetterWithinTimeoutNarrowsFromTheFocusedItem)
{
    Names = {"abacus", "alpha", "bravo", "ABC.txt", "abyss"};
    Focus = 1;
    EXPECT_EQ(Type("a"), 3); // first "a" after the focused one
    Now += 999;
    EXPECT_EQ(Type("b"), 3); // "ab" tested from the focus itself: ABC.txt stays
    EXPECT_EQ(Search.Buffer(), "ab");
    Now += 999;
    EXPECT_EQ(Type("y"), 4);
    // One second of quiet: a new search, started one past the focus.
    Now += 1000;
    EXPECT_EQ(Type("a"), 0);
    EXPECT_EQ(Search.Buffer(), "a");
}

TEST_F(IncrementalSearchTest, UnmatchedAndNonPrintableKeysAreNotConsumed)
{
    Names = {"one", "two"};
    Focus = 1;
    EXPECT_EQ(Type("x"), -1);
    EXPECT_EQ(Focus, 1);
    EXPECT_EQ(Search.Buffer(), "x"); // stays until the timeout
    for (const QString &key :
         {QString(), QString("\t"), QString("\r"), QString(QChar(0x7F)), QString(QChar(0x9B)), QString("a\x1b")})
        EXPECT_EQ(Type(key), -1) << key.toStdString();
    EXPECT_EQ(Search.Buffer(), "x");
    EXPECT_EQ(Search.KeyPress("o", 0, 2, {}), -1); // no text source: no type-ahead at all
    EXPECT_EQ(Search.Buffer(), "x");
    EXPECT_TRUE(TIncrementalSearch::IsSearchChar(" "));
    EXPECT_TRUE(TIncrementalSearch::IsSearchChar(QString::fromUtf8("\xF0\x9F\x98\x80")));

    Names.clear();
    Focus = -1;
    Search.Timeout();
    EXPECT_EQ(Type("o"), -1); // empty list finds nothing
}

TEST_F(IncrementalSearchTest, TimeoutAndCountChangeEmptyTheBuffer)
{
    Names = {"ab", "ba", "bab", "bb"};
    Focus = 0;
    EXPECT_EQ(Type("b"), 1);
    Search.ItemsCountChanged();
    EXPECT_TRUE(Search.Buffer().isEmpty());
    // Without the reset "bb" would match item 3; as a fresh "b" it moves on by one.
    EXPECT_EQ(Type("b"), 2);
    Search.Timeout();
    EXPECT_TRUE(Search.Buffer().isEmpty());
    EXPECT_EQ(Type("a"), 0);
}

TEST_F(IncrementalSearchTest, CaseFoldingAndStartOutsideTheList)
{
    Names = {QString::fromUtf8("\xC3\x89t\xC3\xA9.txt"), "zeta", QString::fromUtf8("\xC3\xA9t\xC3\xA9-2")};
    Focus = -1; // nothing focused: the search starts at 0
    EXPECT_EQ(Type(QString::fromUtf8("\xC3\xA9")), 0);
    Search.Timeout();
    Focus = 2; // the last item: one further wraps to 0
    EXPECT_EQ(Type(QString::fromUtf8("\xC3\x89")), 0);
    EXPECT_EQ(Type("T"), 0);
}

TEST_F(IncrementalSearchTest, AMatchNearTheStartEndsTheScan)
{
    for (int i = 0; i < 1000; ++i)
        Names << QStringLiteral("item%1").arg(i);
    Names[3] = "zz";
    Focus = 0;
    EXPECT_EQ(Type("z"), 3);
    EXPECT_EQ(Queries, 3);
}

} // namespace
