/*
 * Decides whether a file name fits a wildcard mask or a semicolon-separated list of masks,
 * ignoring case. PathMatchSpec takes the list apart and hands each mask to MatchesMask, which
 * stops at the first fit and adds the rule for a missing extension. Below that, GlobMatch wraps
 * the mask in one of two adapters, and the same Backtrack loop runs over either.
 */
#include "platform/nativefs/TLPathMatch.h"

namespace {

inline char16_t Fold(QChar c)
{
    // Names are mostly ASCII, and searches fold every character of every name.
    const char16_t u = c.unicode();
    // The ASCII result must agree with toCaseFolded, which also gives lower case there, or the two
    // paths would disagree.
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
    return c.toCaseFolded().unicode();
}

// Wildcard match with single-star backtracking: every element but "*" takes
// one character, so going back to the last "*" suffices. Linear in practice,
// no recursion, so hostile masks cannot blow the stack. Mask is an adapter
// with size(), IsStar(i) and Matches(i, c).
template <typename Mask>
bool Backtrack(QStringView name, const Mask &mask)
{
    qsizetype n = 0, m = 0;
    qsizetype starM = -1, starN = 0;
    while (n < name.size()) {
        // The star test must come before Matches: in a plain mask, a "*" inside the name would
        // otherwise use up the star as an ordinary character.
        if (m < mask.size() && mask.IsStar(m)) {
            // The star first stands for an empty run; starN remembers where the name goes on after
            // that run.
            starM = m++;
            starN = n;
        } else if (m < mask.size() && mask.Matches(m, name[n])) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            // Lets the last star swallow one more character and retries what follows it. With
            // "aab" and "*ab", "b" fails against the second "a", so the star takes the first "a"
            // and "ab" then fits.
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up, so what remains of the mask may only be stars, which match nothing at
    // all.
    while (m < mask.size() && mask.IsStar(m))
        ++m;
    return m == mask.size();
}

// "*" and "?" only: the mask's characters are the elements.
struct TPlainMask
{
    QStringView Text;
    qsizetype size() const { return Text.size(); }
    bool IsStar(qsizetype i) const { return Text[i] == u'*'; }
    bool Matches(qsizetype i, QChar c) const { return Text[i] == u'?' || Fold(Text[i]) == Fold(c); }
};

// "*", "?" and sets ("[abc]", "[a-z]", "[!0-9]"); an unclosed or empty
// bracket is an ordinary character.
struct TSetMask
{
    struct TElement
    {
        enum TKind { Literal, AnyChar, AnyRun, Set } Kind = Literal;
        QChar C;
        bool Negated = false;
        QList<QPair<QChar, QChar>> Ranges;
    };
    QList<TElement> Elements;

    explicit TSetMask(QStringView mask)
    {
        for (qsizetype i = 0; i < mask.size(); ++i) {
            const QChar c = mask[i];
            TElement e;
            if (c == u'*') {
                e.Kind = TElement::AnyRun;
            } else if (c == u'?') {
                e.Kind = TElement::AnyChar;
            } else if (c == u'[') {
                const qsizetype close = mask.indexOf(u']', i + 1);
                qsizetype j = i + 1;
                const bool negated = j < mask.size() && mask[j] == u'!';
                if (negated)
                    ++j;
                // Only the bracket itself becomes a literal; the loop then reads on behind it, so
                // "[!]" ends up as three ordinary characters.
                if (close < 0 || close == j) {
                    e.C = c;
                } else {
                    e.Kind = TElement::Set;
                    e.Negated = negated;
                    for (; j < close; ++j) {
                        // A dash forms a range only with a character on both sides inside the
                        // bracket; in "[a-]" both "a" and "-" stand for themselves.
                        if (j + 2 < close && mask[j + 1] == u'-') {
                            e.Ranges.append({mask[j], mask[j + 2]});
                            j += 2;
                        } else {
                            e.Ranges.append({mask[j], mask[j]});
                        }
                    }
                    i = close;
                }
            } else {
                e.C = c;
            }
            Elements.append(e);
        }
    }
    qsizetype size() const { return Elements.size(); }
    bool IsStar(qsizetype i) const { return Elements[i].Kind == TElement::AnyRun; }
    bool Matches(qsizetype i, QChar c) const
    {
        const TElement &e = Elements[i];
        switch (e.Kind) {
        case TElement::AnyChar:
            return true;
        case TElement::Literal:
            return Fold(e.C) == Fold(c);
        case TElement::Set: {
            bool in = false;
            // The range ends are kept as written, so the character is tried in both cases: "[a-z]"
            // accepts "Q" through "q".
            for (QChar f : {c, c.toLower(), c.toUpper()})
                for (const auto &r : e.Ranges)
                    in = in || (f >= r.first && f <= r.second);
            // Negation applies after all the forms were tried, so "[!a-z]" refuses "Q" as well.
            return in != e.Negated;
        }
        // Backtrack handles stars before it calls Matches, so this case is not reached from there.
        case TElement::AnyRun:
            break;
        }
        return false;
    }
};

bool GlobMatch(QStringView name, QStringView mask, bool withSets)
{
    return withSets ? Backtrack(name, TSetMask(mask)) : Backtrack(name, TPlainMask{mask});
}

} // namespace

// An empty mask fits nothing, not even an empty name. "*.*" fits "Makefile" through the second try
// with "*"; names that have a dot get no second try, so "*.txt.*" does not fit "a.txt".
bool MatchesMask(const QString &name, const QString &mask, bool withSets)
{
    if (mask.isEmpty())
        return false;
    if (GlobMatch(name, mask, withSets))
        return true;
    // "body.*" also matches "body": the extension part may be absent.
    if (mask.endsWith(QLatin1String(".*")) && !name.contains(u'.'))
        return GlobMatch(name, QStringView(mask).chopped(2), withSets);
    return false;
}

// Blank parts are dropped, so "*.cpp; *.h;" gives just "*.cpp" and "*.h".
QStringList SplitMaskSpec(const QString &spec)
{
    QStringList out;
    for (const QString &part : spec.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

bool PathMatchSpec(const QString &name, const QString &spec)
{
    // A single mask needs no list; a blank spec is trimmed to an empty mask and fits nothing.
    if (!spec.contains(u';'))
        return MatchesMask(name, spec.trimmed());
    for (const QString &m : SplitMaskSpec(spec))
        if (MatchesMask(name, m))
            return true;
    return false;
}
