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
    // Candidates of a case-blind search come from a coarse fold (bit 5 set on
    // every byte), which the compiler turns into wide instructions; each
    // candidate is then checked with the real folding.
    QByteArray needle = APattern;
    if (folding)
        for (char &c : needle)
            c = char(uchar(c) | 0x20);
    auto unitAt = [&](int64_t p) { return p < 0 || p >= size ? -1 : Unit(p); };
    auto accept = [&](const char *d, int64_t at, int64_t p) {
        if (p % cs)
            return false;
        if (folding && cs == 1) {
            for (int64_t i = 0; i < m; ++i)
                if (fold[uchar(d[at + i])] != fold[uchar(APattern.at(qsizetype(i)))])
                    return false;
        }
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
    QByteArray folded;
    constexpr int64_t cFoldChunk = 256 * 1024; // stays in the cache between fold and scan
    // The first (or, with last, the final) accepted hit h in d[0, len) with
    // lo <= base + h <= hi.
    auto search = [&](const char *d, int64_t len, int64_t base, int64_t lo, int64_t hi, bool last) -> int64_t {
        int64_t found = -1;
        int64_t off = std::max<int64_t>(0, lo - base);
        while (off + m <= len) {
            const char *hay = d; // hay[i] stands for d[hayOff + i]
            int64_t hayOff = 0;
            int64_t chunkEnd = len;
            if (folding) {
                chunkEnd = std::min(len, off + cFoldChunk + m - 1);
                const int64_t n = chunkEnd - off;
                folded.resize(n);
                uchar *f = reinterpret_cast<uchar *>(folded.data());
                const uchar *src = reinterpret_cast<const uchar *>(d + off);
                for (int64_t i = 0; i < n; ++i)
                    f[i] = src[i] | 0x20;
                hay = folded.constData();
                hayOff = off;
            }
            int64_t scan = off;
            while (scan + m <= chunkEnd) {
                const void *h = memmem(hay + (scan - hayOff), size_t(chunkEnd - scan), needle.constData(), size_t(m));
                if (!h)
                    break;
                const int64_t at = static_cast<const char *>(h) - hay + hayOff;
                if (base + at > hi)
                    return found;
                if (accept(d, at, base + at)) {
                    found = base + at;
                    if (!last)
                        return found;
                }
                scan = at + 1;
            }
            if (chunkEnd >= len)
                break;
            off = chunkEnd - (m - 1);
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
