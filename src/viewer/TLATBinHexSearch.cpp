// The view's search: fixed byte strings over the file read in large blocks,
// the tail of each block read again with the next so that a hit across two
// blocks is found.
#include "TLATBinHex.h"
#include "TLATBinHexFile.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace {
constexpr int64_t cSearchBlock = 4ll << 20; // search read size
} // namespace

// --- search ---------------------------------------------------------------------------------

QByteArray TTLATBinHex::NeedleFor(const QString &AText, TATFindOptions AOptions, bool &AOk) const
{
    AOk = false;
    QByteArray n;
    if (AOptions & ftfHex) {
        QString digits;
        for (QChar c : AText)
            if (!c.isSpace())
                digits.append(c);
        if (digits.isEmpty() || digits.size() % 2)
            return {};
        for (int i = 0; i < digits.size(); i += 2) {
            bool ok = false;
            const int b = digits.mid(i, 2).toInt(&ok, 16);
            if (!ok)
                return {};
            n.append(char(b));
        }
    } else if (CharSize() == 2) {
        for (QChar c : AText) {
            const char16_t u = c.unicode();
            if (FUnicodeBE) {
                n.append(char(u >> 8));
                n.append(char(u & 0xFF));
            } else {
                n.append(char(u & 0xFF));
                n.append(char(u >> 8));
            }
        }
    } else {
        n = FDecoder->EncodeText(AText);
    }
    AOk = !n.isEmpty();
    return n;
}

namespace {

struct TFoldTable
{
    uchar T[256];
    TFoldTable()
    {
        for (int i = 0; i < 256; ++i)
            T[i] = uchar((i >= 'A' && i <= 'Z') ? i + 32 : i);
    }
};
const TFoldTable &Fold()
{
    static const TFoldTable t;
    return t;
}

} // namespace

int64_t TTLATBinHex::FindBytes(const QByteArray &APattern, int64_t AFrom, bool ABackward, bool ACaseSens,
                               bool AWholeWords) const
{
    const int64_t size = FileSize();
    const int64_t m = APattern.size();
    if (m == 0 || m > size || !IsFileOpened())
        return -1;
    const int cs = CharSize();
    const uchar *fold = Fold().T;
    bool hasLetters = false;
    for (char c : APattern)
        hasLetters = hasLetters || fold[uchar(c)] != uchar(c) || (c >= 'a' && c <= 'z');
    const bool folding = !ACaseSens && hasLetters;
    const QByteArray &needle = APattern;
    auto unitAt = [&](int64_t p) { return p < 0 || p >= size ? -1 : Unit(p); };
    auto accept = [&](int64_t p) {
        if (p % cs)
            return false;
        if (folding && cs == 2) {
            // a folded low byte may belong to a unit that is not a letter
            for (int64_t i = 0; i < m; i += 2) {
                const QChar a(char16_t(Unit(p + i)));
                const int b0 = uchar(APattern.at(qsizetype(i))), b1 = uchar(APattern.at(qsizetype(i + 1)));
                const QChar b(char16_t(FUnicodeBE ? (b0 << 8) | b1 : (b1 << 8) | b0));
                if (a.toCaseFolded() != b.toCaseFolded())
                    return false;
            }
        }
        if (AWholeWords) {
            if (!IsWordSep(unitAt(p - cs)) || !IsWordSep(unitAt(p + m)))
                return false;
        }
        return true;
    };
    QByteArray buf;
    // When the string holds a byte that has no case and is seldom in text
    // (punctuation, digits, bytes above ASCII), a memchr for that byte finds
    // the candidates, whatever the case option. Otherwise a case-sensitive
    // search is a memmem; a case-blind one sets bit 5 on every byte (a loop
    // the compiler widens) in cache-sized chunks and memmem finds the
    // candidates there. Every candidate is checked with the real folding.
    auto isLetter = [](uchar c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
    // How seldom a byte is in common text: 0 everywhere (blanks), letters by
    // their frequency in English, capitals rarer than small letters unless
    // the case is ignored, digits rarer still, other bytes rarest.
    static const char cLetterOrder[] = "etaoinshrdlcumwfgypbvkjxqz";
    auto rarity = [&](uchar c) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || (c == 0 && cs == 2))
            return 0;
        if (isLetter(c)) {
            const int idx = int(std::strchr(cLetterOrder, c | 0x20) - cLetterOrder);
            return 1 + idx + ((c & 0x20) || folding ? 0 : 26);
        }
        if ((c >= '0' && c <= '9') || c == ',' || c == '.')
            return 60;
        return 70;
    };
    // A byte seen at most every few dozen bytes makes memchr worth it.
    constexpr int cWorthAnchoring = 14; // from "m" on in the order above
    int64_t anchor = -1;
    for (int64_t k = 0; k < m; ++k) {
        const uchar c = uchar(APattern.at(qsizetype(k)));
        if (rarity(c) >= cWorthAnchoring && (anchor < 0 || rarity(c) > rarity(uchar(APattern.at(qsizetype(anchor))))))
            anchor = k;
    }
    QByteArray coarseNeedle(APattern);
    for (char &c : coarseNeedle)
        c = char(uchar(c) | 0x20);
    QByteArray folded;
    constexpr int64_t cFoldChunk = 256 * 1024; // stays in the cache between fold and scan
    auto sameFolded = [&](const char *d, int64_t at) {
        for (int64_t i = 0; i < m; ++i)
            if (fold[uchar(d[at + i])] != fold[uchar(APattern.at(qsizetype(i)))])
                return false;
        return true;
    };
    // The first (or, with last, the final) accepted hit h in d[0, len) with
    // lo <= base + h <= hi.
    auto search = [&](const char *d, int64_t len, int64_t base, int64_t lo, int64_t hi, bool last) -> int64_t {
        int64_t found = -1;
        int64_t scan = std::max<int64_t>(0, lo - base);
        auto take = [&](int64_t at) {
            // 1: stop with found; 0: go on
            if (base + at > hi)
                return 1;
            if (accept(base + at)) {
                found = base + at;
                if (!last)
                    return 1;
            }
            return 0;
        };
        if (anchor >= 0) {
            // With the case ignored a letter is looked for in both cases: two
            // memchr runs, each remembering where its next hit is.
            const char a = APattern.at(qsizetype(anchor));
            const bool twoCases = folding && isLetter(uchar(a));
            const char small = twoCases ? char(uchar(a) | 0x20) : a;
            const char capital = char(uchar(a) & ~0x20);
            int64_t nextSmall = -2, nextCapital = twoCases ? -2 : -1; // -2 not looked yet, -1 none
            int64_t from = scan + anchor;
            while (from < len) {
                if (nextSmall != -1 && nextSmall < from) {
                    const void *h = std::memchr(d + from, small, size_t(len - from));
                    nextSmall = h ? static_cast<const char *>(h) - d : -1;
                }
                if (nextCapital != -1 && nextCapital < from) {
                    const void *h = std::memchr(d + from, capital, size_t(len - from));
                    nextCapital = h ? static_cast<const char *>(h) - d : -1;
                }
                if (nextSmall < 0 && nextCapital < 0)
                    break;
                const int64_t hit = nextSmall < 0     ? nextCapital
                                    : nextCapital < 0 ? nextSmall
                                                      : std::min(nextSmall, nextCapital);
                const int64_t at = hit - anchor;
                if (at + m > len)
                    break;
                const bool same =
                    folding ? sameFolded(d, at) : std::memcmp(d + at, APattern.constData(), size_t(m)) == 0;
                if (same && take(at))
                    return found;
                from = hit + 1;
            }
            return found;
        }
        if (folding) {
            while (scan + m <= len) {
                const int64_t chunkEnd = std::min(len, scan + cFoldChunk + m - 1);
                const int64_t n = chunkEnd - scan;
                folded.resize(n);
                uchar *f = reinterpret_cast<uchar *>(folded.data());
                const uchar *src = reinterpret_cast<const uchar *>(d + scan);
                for (int64_t i = 0; i < n; ++i)
                    f[i] = src[i] | 0x20;
                int64_t i = 0;
                while (i + m <= n) {
                    const void *h = memmem(f + i, size_t(n - i), coarseNeedle.constData(), size_t(m));
                    if (!h)
                        break;
                    const int64_t at = scan + (static_cast<const uchar *>(h) - f);
                    if (sameFolded(d, at) && take(at))
                        return found;
                    i = at - scan + 1;
                }
                if (chunkEnd >= len)
                    break;
                scan = chunkEnd - (m - 1);
            }
            return found;
        }
        while (scan + m <= len) {
            const void *h = memmem(d + scan, size_t(len - scan), needle.constData(), size_t(m));
            if (!h)
                break;
            const int64_t at = static_cast<const char *>(h) - d;
            if (take(at))
                return found;
            scan = at + 1;
        }
        return found;
    };
    if (!ABackward) {
        int64_t pos = std::max<int64_t>(0, AFrom);
        while (pos + m <= size) {
            const int64_t len = std::min(cSearchBlock + m - 1, size - pos);
            buf.resize(len);
            FFile->Read(pos, buf.data(), len);
            const int64_t hit = search(buf.constData(), len, pos, pos, size, false);
            if (hit >= 0)
                return hit;
            pos += cSearchBlock; // the m-1 bytes read past the block are read again
        }
        return -1;
    }
    int64_t hiStart = std::min(AFrom, size - m); // last allowed hit start
    while (hiStart >= 0) {
        const int64_t lo = std::max<int64_t>(0, hiStart - cSearchBlock + 1);
        const int64_t len = hiStart + m - lo;
        buf.resize(len);
        FFile->Read(lo, buf.data(), len);
        const int64_t hit = search(buf.constData(), len, lo, lo, hiStart, true);
        if (hit >= 0)
            return hit;
        hiStart = lo - 1;
    }
    return -1;
}

bool TTLATBinHex::FindFirst(const QString &AText, TATFindOptions AOptions, int64_t AFromPos)
{
    FSearchText = AText;
    FSearchOptions = AOptions;
    bool ok = false;
    const QByteArray needle = NeedleFor(AText, AOptions, ok);
    if (!ok)
        return false;
    const bool back = AOptions & ftfBackward;
    int64_t from = AFromPos;
    if (from < 0)
        from = back ? FCaretTextPosition - CharSize() : std::max<int64_t>(0, FCaretTextPosition);
    if (back && from < 0)
        return false;
    const int64_t hit =
        FindBytes(needle, from, back, (AOptions & ftfCaseSens) || (AOptions & ftfHex), AOptions & ftfWholeWords);
    if (hit < 0)
        return false;
    FSearchResultStart = hit;
    FSearchResultLength = needle.size();
    SetSelection(hit, needle.size(), true, true, true);
    return true;
}

bool TTLATBinHex::FindNext(bool AFindPrevious)
{
    if (FSearchText.isEmpty())
        return false;
    bool ok = false;
    const QByteArray needle = NeedleFor(FSearchText, FSearchOptions, ok);
    if (!ok)
        return false;
    const bool back = AFindPrevious != bool(FSearchOptions & ftfBackward);
    const int cs = CharSize();
    int64_t from;
    if (FSearchResultStart < 0)
        from = back ? FCaretTextPosition - cs : std::max<int64_t>(0, FCaretTextPosition);
    else
        from = back ? FSearchResultStart - cs : FSearchResultStart + cs;
    if (from < 0)
        return false;
    const int64_t hit = FindBytes(needle, from, back, (FSearchOptions & ftfCaseSens) || (FSearchOptions & ftfHex),
                                  FSearchOptions & ftfWholeWords);
    if (hit < 0)
        return false;
    FSearchResultStart = hit;
    FSearchResultLength = needle.size();
    SetSelection(hit, needle.size(), true, true, true);
    return true;
}

// --- highlighting every occurrence on screen -----------------------------------------------

std::vector<int64_t> TLATOccurrencesInRange(const QByteArray &AData, int64_t ADataStart, const QByteArray &APattern,
                                            int64_t ARangeStart, int64_t ARangeEnd, int ACharSize, bool AUnicodeBE,
                                            bool ACaseSens, bool AWholeWords)
{
    std::vector<int64_t> starts;
    const int64_t m = APattern.size();
    const int64_t n = AData.size();
    const int cs = ACharSize == 2 ? 2 : 1;
    if (m == 0 || n < m || ARangeEnd <= ARangeStart || m % cs)
        return starts;
    const uchar *d = reinterpret_cast<const uchar *>(AData.constData());
    const uchar *pat = reinterpret_cast<const uchar *>(APattern.constData());
    const uchar *fold = Fold().T;
    auto unitAt = [&](int64_t i) -> int { // i relative to AData
        if (i < 0 || i + cs > n)
            return -1;
        if (cs == 1)
            return d[i];
        return AUnicodeBE ? (d[i] << 8) | d[i + 1] : (d[i + 1] << 8) | d[i];
    };
    auto same = [&](int64_t i) {
        if (ACaseSens)
            return std::memcmp(d + i, pat, size_t(m)) == 0;
        for (int64_t k = 0; k < m; ++k)
            if (fold[d[i + k]] != fold[pat[k]])
                return false;
        if (cs == 2) {
            // a folded low byte may belong to a unit that is not a letter
            for (int64_t k = 0; k < m; k += 2) {
                const int p0 = pat[k], p1 = pat[k + 1];
                const QChar a(char16_t(unitAt(i + k)));
                const QChar b(char16_t(AUnicodeBE ? (p0 << 8) | p1 : (p1 << 8) | p0));
                if (a.toCaseFolded() != b.toCaseFolded())
                    return false;
            }
        }
        return true;
    };
    // Matches that end inside the range start at most m - 1 bytes before it.
    int64_t first = std::max<int64_t>(ADataStart, ARangeStart - (m - 1));
    first += (cs - first % cs) % cs;
    const int64_t last = std::min<int64_t>(ARangeEnd - 1, ADataStart + n - m);
    for (int64_t p = first; p <= last; p += cs) {
        const int64_t i = p - ADataStart;
        if (!same(i))
            continue;
        if (AWholeWords &&
            (!TLATIsWordSeparator(unitAt(i - cs), cs) || !TLATIsWordSeparator(unitAt(i + m), cs)))
            continue;
        starts.push_back(p);
    }
    return starts;
}

void TTLATBinHex::SetHighlight(const QString &AText, TATFindOptions AOptions, const QColor &AColor)
{
    const TATFindOptions o = AText.isEmpty() ? ftfNone : (AOptions & ~ftfBackward);
    if (AText == FHighlightText && o == FHighlightOptions && AColor == FHighlightColor)
        return;
    FHighlightText = AText;
    FHighlightOptions = o;
    FHighlightColor = AColor;
    viewport()->update();
}

std::vector<int64_t> TTLATBinHex::HighlightStartsIn(int64_t ARangeStart, int64_t ARangeEnd) const
{
    if (FHighlightText.isEmpty() || !IsFileOpened())
        return {};
    bool ok = false;
    const QByteArray needle = NeedleFor(FHighlightText, FHighlightOptions, ok);
    if (!ok)
        return {};
    const int64_t size = FileSize();
    const int64_t m = needle.size();
    const int cs = CharSize();
    ARangeStart = std::max<int64_t>(0, ARangeStart);
    ARangeEnd = std::min(size, ARangeEnd);
    if (ARangeEnd <= ARangeStart || m > size)
        return {};
    // The range, the part of a match that can reach into it from either
    // side, and one character more for the whole-word test.
    const int64_t lo = std::max<int64_t>(0, ARangeStart - (m - 1) - cs);
    const int64_t hi = std::min(size, ARangeEnd + (m - 1) + cs);
    QByteArray data(qsizetype(hi - lo), Qt::Uninitialized);
    FFile->Read(lo, data.data(), hi - lo);
    return TLATOccurrencesInRange(data, lo, needle, ARangeStart, ARangeEnd, cs, FUnicodeBE,
                                  (FHighlightOptions & ftfCaseSens) || (FHighlightOptions & ftfHex),
                                  FHighlightOptions & ftfWholeWords);
}
