#include "ui/TLPathCompact.h"

#include <QFontMetrics>

namespace {

const QChar PathDelimiter = u'/';
const QString PathSlack = QStringLiteral("     ");

// The same ellipsis Qt's own eliding draws, so both modes look alike.
QString EllipsisFor(const QFontMetrics &fm)
{
    if (fm.inFontUcs4(0x2026))
        return QString(QChar(0x2026));
    return QStringLiteral("...");
}

// Cuts at `count` characters without splitting a surrogate pair.
QString SafeLeft(const QString &s, qsizetype count)
{
    if (count > 0 && count < s.size() && s.at(count - 1).isHighSurrogate() && s.at(count).isLowSurrogate())
        --count;
    return s.left(count);
}

QString ElideEnd(const QFontMetrics &fm, const QString &text, int width)
{
    if (fm.horizontalAdvance(text) <= width)
        return text;
    const QString ellipsis = EllipsisFor(fm);
    if (fm.horizontalAdvance(ellipsis) > width)
        return QString();
    // Longest prefix that still fits with the ellipsis; widths grow with the
    // prefix, so a binary search finds it.
    qsizetype lo = 0, hi = text.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(SafeLeft(text, mid) + ellipsis) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    return SafeLeft(text, lo) + ellipsis;
}

} // namespace

QString PathCompactPath(const QFontMetrics &fm, const QString &path, int width, bool EllipsesOnlyAtEnd)
{
    if (path.isEmpty() || width <= 0)
        return QString();
    if (EllipsesOnlyAtEnd)
        return ElideEnd(fm, path, width);

    int budget = width - fm.horizontalAdvance(PathSlack);
    if (budget <= 0)
        budget = width; // too narrow for slack: use what there is
    if (fm.horizontalAdvance(path) <= budget)
        return path;

    // The last component (with any trailing delimiters) is what the user
    // looks for, so it stays whole; the folders before it give way.
    qsizetype nameEnd = path.size();
    while (nameEnd > 0 && path.at(nameEnd - 1) == PathDelimiter)
        --nameEnd;
    const qsizetype sep = nameEnd > 0 ? path.lastIndexOf(PathDelimiter, nameEnd - 1) : -1;
    if (sep <= 0)
        return ElideEnd(fm, path, budget); // nothing before the name to drop

    const QString head = path.left(sep);
    const QString tail = path.mid(sep); // starts with the delimiter
    const QString ellipsis = EllipsisFor(fm);
    if (fm.horizontalAdvance(ellipsis + tail) > budget)
        return ElideEnd(fm, path.mid(sep + 1), budget);

    qsizetype lo = 0, hi = head.size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (fm.horizontalAdvance(SafeLeft(head, mid) + ellipsis + tail) <= budget)
            lo = mid;
        else
            hi = mid - 1;
    }
    return SafeLeft(head, lo) + ellipsis + tail;
}
