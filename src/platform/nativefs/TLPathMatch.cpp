#include "platform/nativefs/TLPathMatch.h"

namespace {

inline char16_t Fold(QChar c)
{
    return c.toCaseFolded().unicode();
}

// Wildcard match with single-star backtracking: linear in practice, no
// recursion, so hostile masks cannot blow the stack.
bool GlobMatch(QStringView name, QStringView mask)
{
    qsizetype n = 0, m = 0;
    qsizetype starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() && (mask[m] == u'?' || Fold(mask[m]) == Fold(name[n]))) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

} // namespace

bool MatchesMask(const QString &name, const QString &mask)
{
    if (mask.isEmpty())
        return false;
    if (GlobMatch(name, mask))
        return true;
    // "body.*" also matches "body": the extension part may be absent.
    if (mask.endsWith(QLatin1String(".*")) && !name.contains(u'.'))
        return GlobMatch(name, QStringView(mask).chopped(2));
    return false;
}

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
    if (!spec.contains(u';'))
        return MatchesMask(name, spec.trimmed());
    for (const QString &m : SplitMaskSpec(spec))
        if (MatchesMask(name, m))
            return true;
    return false;
}
