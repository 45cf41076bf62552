/*
 * Serves the lines of one side from either of two stores, chosen by FCompact: a UTF-8 block with
 * offsets, or a string list. Reading works on both. The methods removeAt, insert and replace first
 * go through MakePlain, which moves the side to the list and drops the block.
 */
#include "compare/text/TLTextLines.h"

#include <cstring>

TTextLines TTextLines::FromUtf8(QByteArray Text, std::vector<qint64> Starts)
{
    TTextLines t;
    // size() is the number of offsets less one, so an empty table would report -1 lines.
    if (Starts.empty())
        Starts.push_back(0);
    t.FCompact = true;
    t.FText = std::move(Text);
    t.FStarts = std::move(Starts);
    return t;
}

QByteArrayView TTextLines::Utf8At(qsizetype i) const
{
    if (!FCompact || i < 0 || i >= size())
        return {};
    const char *p = FText.constData() + FStarts[size_t(i)];
    qsizetype n = qsizetype(FStarts[size_t(i) + 1] - FStarts[size_t(i)]);
    // The line feed goes first, so that "\r\n" loses both characters.
    if (n > 0 && p[n - 1] == '\n')
        --n;
    if (n > 0 && p[n - 1] == '\r')
        --n;
    return QByteArrayView(p, n);
}

QString TTextLines::at(qsizetype i) const
{
    if (!FCompact)
        return FList.at(i);
    return QString::fromUtf8(Utf8At(i));
}

bool TTextLines::SameLine(qsizetype i, const TTextLines &Other, qsizetype j) const
{
    if (FCompact && Other.FCompact) {
        const QByteArrayView a = Utf8At(i), b = Other.Utf8At(j);
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), size_t(a.size())) == 0;
    }
    return at(i) == Other.at(j);
}

void TTextLines::clear()
{
    FCompact = false;
    FText = QByteArray();
    std::vector<qint64>().swap(FStarts);
    FList = QStringList();
}

void TTextLines::MakePlain()
{
    if (!FCompact)
        return;
    // toStringList reads through FCompact, so the list is built before the flag and the block go.
    FList = toStringList();
    FCompact = false;
    FText = QByteArray();
    std::vector<qint64>().swap(FStarts);
}

void TTextLines::removeAt(qsizetype i)
{
    MakePlain();
    FList.removeAt(i);
}

void TTextLines::insert(qsizetype i, const QString &Line)
{
    MakePlain();
    FList.insert(i, Line);
}

void TTextLines::replace(qsizetype i, const QString &Line)
{
    MakePlain();
    FList[i] = Line;
}

QStringList TTextLines::toStringList() const
{
    if (!FCompact)
        return FList;
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i)
        out.append(at(i));
    return out;
}
