/*
 * Pins down the wildcard dialect with two tables of names and masks. The first runs PathMatchSpec,
 * which takes a list of masks split by semicolons; the second runs MatchesMask on one mask, with
 * and without bracket sets.
 */
#include "platform/nativefs/TLPathMatch.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TMaskCase
{
    const char *Name;
    const char *Spec;
    bool Matches;
};

// The test framework finds this by its name and prints it for a failed case, in place of the
// struct's raw bytes.
void PrintTo(const TMaskCase &c, std::ostream *os)
{
    *os << '"' << c.Name << "\" ~ \"" << c.Spec << '"';
}

class MaskTable : public ::testing::TestWithParam<TMaskCase>
{
};

TEST_P(MaskTable, Matches)
{
    const TMaskCase &c = GetParam();
    EXPECT_EQ(PathMatchSpec(QString::fromUtf8(c.Name), QString::fromUtf8(c.Spec)), c.Matches);
}

// "*.*" matches names without a dot, and "report.*" matches a bare "report". Case is ignored
// beyond ASCII too, blanks around list parts are dropped, an empty spec matches nothing and
// brackets are plain characters. The long run of a's can never match, and would take very long in
// a matcher that tries each split of the stars.
INSTANTIATE_TEST_SUITE_P(Dialect, MaskTable,
                         ::testing::Values(TMaskCase{"Makefile", "*.*", true}, TMaskCase{"Makefile", "*", true},
                                           TMaskCase{"a.txt", "*.*", true}, TMaskCase{".hidden", "*.*", true},
                                           TMaskCase{"README.TXT", "*.txt", true},
                                           TMaskCase{"Größe.TXT", "größe.*", true},
                                           TMaskCase{"a.txt.bak", "*.txt", false},
                                           TMaskCase{"report", "report.*", true},
                                           TMaskCase{"report.txt", "rep?rt.txt", true},
                                           TMaskCase{"report.txt", "rep?.txt", false},
                                           TMaskCase{"ab", "a?b", false}, TMaskCase{"x.doc", "*.txt;*.doc", true},
                                           TMaskCase{"x.doc", " *.txt ; *.DOC ", true},
                                           TMaskCase{"x.pdf", "*.txt;*.doc", false}, TMaskCase{"x", "", false},
                                           TMaskCase{"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
                                           TMaskCase{"[ab]", "[ab]", true}, TMaskCase{"a", "[ab]", false}));

} // namespace

namespace {

TEST(MaskSets, OnlyWhenAskedFor)
{
    const struct
    {
        const char *Name;
        const char *Mask;
        // The results expected without and with the third argument. "[abc].txt" flips between
        // them: as a set it stands for one character, so it no longer matches its own text.
        // "[.txt" has no closing bracket and stays literal in both.
        bool Plain, WithSets;
    } cases[] = {
        {"b.txt", "[abc].txt", false, true},  {"[abc].txt", "[abc].txt", true, false},
        {"D.TXT", "[a-f]*.txt", false, true}, {"7.log", "[!0-9]*", false, false},
        {"x.log", "[!0-9]*", false, true},    {"[.txt", "[.txt", true, true},
        {"a].txt", "a].txt", true, true},     {"Makefile", "*.*", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MatchesMask(QString::fromLatin1(c.Name), QString::fromLatin1(c.Mask)), c.Plain) << c.Name << c.Mask;
        EXPECT_EQ(MatchesMask(QString::fromLatin1(c.Name), QString::fromLatin1(c.Mask), true), c.WithSets)
            << c.Name << ' ' << c.Mask;
    }
}

} // namespace
