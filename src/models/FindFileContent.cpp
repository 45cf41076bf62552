// The content test of the search: byte-order marks, the phrase's variants and
// the block scan.
//
// The scan is a real substring search: every block is appended to a small
// window that keeps the tail of the previous block (the phrase's length plus
// the neighbours the whole-word test looks at), so a phrase split by a block
// boundary, a UTF-16 unit split by an odd block or a UTF-8 character split in
// the middle are all found, and a partial match that fails ("aab" in "aaab")
// never hides a later one.
#include "models/FindFileContentScan.h"
#include "models/FindFileW.h"

#include "foundation/TLCommons.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QChar>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// ---------------------------------------------------------------------------
// Character tables

namespace {

// windows-1252 byte -> UTF-16 unit, and back (unmapped units -> 0).
struct TAnsiCodePage
{
    std::array<char16_t, 256> ToWide{};
    std::array<uint8_t, 65536> FromWide{};
    std::array<bool, 65536> HasByte{};
};

const TAnsiCodePage &AnsiCodePage()
{
    static const std::unique_ptr<TAnsiCodePage> page = [] {
        auto p = std::make_unique<TAnsiCodePage>();
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b)
            all[b] = char(b);
        const QString wide = AnsiToUnicode(all);
        for (int b = 0; b < 256; ++b) {
            const char16_t u = wide.at(b).unicode();
            p->ToWide[size_t(b)] = u;
            if (!p->HasByte[u]) {
                p->HasByte[u] = true;
                p->FromWide[u] = uint8_t(b);
            }
        }
        return p;
    }();
    return *page;
}

bool IsLetterOrDigit(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

} // namespace

const std::array<uint8_t, 256> &AnsiCharMap()
{
    static const std::array<uint8_t, 256> map = [] {
        std::array<uint8_t, 256> m{};
        for (size_t b = 0; b < 256; ++b)
            m[b] = uint8_t(b);
        return m;
    }();
    return map;
}

const std::array<uint8_t, 256> &AnsiLowerCharMap()
{
    static const std::array<uint8_t, 256> map = [] {
        const TAnsiCodePage &cp = AnsiCodePage();
        std::array<uint8_t, 256> m{};
        for (size_t b = 0; b < 256; ++b) {
            const char32_t folded = QChar::toLower(char32_t(cp.ToWide[b]));
            const char16_t lower = folded <= 0xFFFF ? char16_t(folded) : cp.ToWide[b];
            // A lower-case form outside the code page leaves the byte as it is.
            m[b] = cp.HasByte[lower] ? cp.FromWide[lower] : uint8_t(b);
        }
        return m;
    }();
    return map;
}

const std::array<bool, 256> &AnsiIsDelimiter()
{
    static const std::array<bool, 256> map = [] {
        const TAnsiCodePage &cp = AnsiCodePage();
        std::array<bool, 256> m{};
        for (size_t b = 0; b < 256; ++b)
            m[b] = !IsLetterOrDigit(cp.ToWide[b]);
        return m;
    }();
    return map;
}

const std::array<char16_t, 65536> &WideCharMap()
{
    static const std::unique_ptr<std::array<char16_t, 65536>> map = [] {
        auto m = std::make_unique<std::array<char16_t, 65536>>();
        for (size_t u = 0; u < 65536; ++u)
            (*m)[u] = char16_t(u);
        return m;
    }();
    return *map;
}

const std::array<char16_t, 65536> &WideLowerCharMap()
{
    static const std::unique_ptr<std::array<char16_t, 65536>> map = [] {
        auto m = std::make_unique<std::array<char16_t, 65536>>();
        for (size_t u = 0; u < 65536; ++u) {
            const char32_t lower = QChar::toLower(char32_t(u));
            (*m)[u] = lower <= 0xFFFF ? char16_t(lower) : char16_t(u);
        }
        return m;
    }();
    return *map;
}

const std::array<bool, 65536> &WideIsDelimiter()
{
    static const std::unique_ptr<std::array<bool, 65536>> map = [] {
        auto m = std::make_unique<std::array<bool, 65536>>();
        for (size_t u = 0; u < 65536; ++u)
            (*m)[u] = !IsLetterOrDigit(char32_t(u));
        return m;
    }();
    return *map;
}

// ---------------------------------------------------------------------------
// The criteria

void TContentCriteria::Clear()
{
    FPhrase.clear();
    FPhraseVariants = TStringVariants();
    Options = {};
}

void TContentCriteria::SetPhrase(const QString &value)
{
    FPhrase = value;
    // The legacy conversion: a character the code page lacks becomes "?".
    const TAnsiCodePage &cp = AnsiCodePage();
    QByteArray ansi;
    ansi.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c.isHighSurrogate() && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            ansi.append('?');
            ++i;
            continue;
        }
        ansi.append(cp.HasByte[c.unicode()] ? char(cp.FromWide[c.unicode()]) : '?');
    }
    FPhraseVariants.Ansi = ansi;
    FPhraseVariants.Unicode = value;
    FPhraseVariants.Utf8 = value.toUtf8();
}

bool TContentCriteria::Matches(const QString &fileName) const
{
    return Matches(fileName, -1, nullptr, nullptr);
}

bool TContentCriteria::Matches(const QString &fileName, int folderFd, const char *nativeName,
                               const WIN32_FIND_DATAW *entry) const
{
    if (FPhrase.isEmpty())
        return true;
    bool failed = false;
    const bool found = folderFd >= 0 && nativeName && entry
                           ? FileContainsPhraseAt(folderFd, nativeName, *entry, FPhraseVariants, Options, &failed)
                           : FileContainsPhrase(fileName, FPhraseVariants, Options, &failed);
    // A file we could not read holds nothing we know of: it is not "without
    // the phrase" either, so it never matches.
    if (failed)
        return false;
    return Options.testFlag(csoNegate) ? !found : found;
}

// ---------------------------------------------------------------------------
// The scan

namespace {

constexpr size_t kNotFound = size_t(-1);

// Code points that cannot come from valid UTF-8: one per byte that is not
// part of a valid sequence, so such a byte equals no phrase character.
constexpr char32_t kInvalidByteBase = 0x110000;

bool IsDelimiterCodePoint(char32_t c)
{
    if (c < 0x10000)
        return WideIsDelimiter()[c];
    if (c >= kInvalidByteBase)
        return true;
    return !IsLetterOrDigit(c);
}

char32_t FoldCodePoint(char32_t c)
{
    if (c < 0x10000)
        return WideLowerCharMap()[c];
    if (c >= kInvalidByteBase)
        return c;
    return QChar::toLower(c);
}

// Length of the UTF-8 sequence a lead byte starts; 0 for a byte that
// cannot start one.
int Utf8SequenceLength(uint8_t b)
{
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// Decodes the complete sequence of n bytes at s; false when it is not valid
// UTF-8 (overlong, surrogate, beyond U+10FFFF, bad continuation).
bool DecodeUtf8(const uint8_t *s, int n, char32_t &out)
{
    if (n != Utf8SequenceLength(s[0]))
        return false;
    if (n == 1) {
        out = s[0];
        return true;
    }
    char32_t c = s[0] & (0xFF >> (n + 1));
    for (int i = 1; i < n; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (s[i] & 0x3F);
    }
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return false;
    out = c;
    return true;
}

// Boyer-Moore-Horspool over units already folded (or folded on the fly
// through fold); the shift table is keyed by the low byte of a unit, which
// is exact for bytes and a safe (shorter) shift for wider units.
template <typename Unit, typename Fold>
size_t HorspoolFind(const Unit *text, size_t n, const Unit *pattern, size_t m, const size_t *shift, Fold fold)
{
    if (n < m)
        return kNotFound;
    const Unit last = pattern[m - 1];
    size_t i = 0;
    while (i <= n - m) {
        const Unit c = fold(text[i + m - 1]);
        if (c == last) {
            size_t j = 0;
            while (j + 1 < m && fold(text[i + j]) == pattern[j])
                ++j;
            if (j + 1 >= m)
                return i;
        }
        i += shift[uint8_t(c)];
    }
    return kNotFound;
}

template <typename Unit> void BuildShift(const std::vector<Unit> &pattern, size_t *shift)
{
    const size_t m = pattern.size();
    for (size_t i = 0; i < 256; ++i)
        shift[i] = m;
    for (size_t j = 0; j + 1 < m; ++j)
        shift[uint8_t(pattern[j])] = m - 1 - j;
}

// A growable run of units that is not cleared when it grows: decoders write
// straight into it.
template <typename Unit> class TUnitBuffer
{
public:
    const Unit *data() const { return FData.get(); }
    Unit *data() { return FData.get(); }
    size_t size() const { return FSize; }
    Unit operator[](size_t i) const { return FData[i]; }

    // n more units at the end, uninitialised; the pointer to the first.
    Unit *Grow(size_t n)
    {
        if (FSize + n > FCapacity) {
            const size_t capacity = std::max(FSize + n, FCapacity * 2);
            std::unique_ptr<Unit[]> bigger(new Unit[capacity]);
            if (FSize)
                std::memcpy(bigger.get(), FData.get(), FSize * sizeof(Unit));
            FData = std::move(bigger);
            FCapacity = capacity;
        }
        Unit *end = FData.get() + FSize;
        FSize += n;
        return end;
    }
    void Shrink(size_t n) { FSize -= n; }
    void EraseFront(size_t n)
    {
        std::memmove(FData.get(), FData.get() + n, (FSize - n) * sizeof(Unit));
        FSize -= n;
    }

private:
    std::unique_ptr<Unit[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
};

// One phrase searched in one stream of units. The window keeps, in front of
// the first start position not yet decided, the units the whole-word test
// looks back at, and a start is only decided once the units after the match
// the test looks at have arrived (or the file has ended).
template <typename Unit> class TStreamScanner
{
public:
    // keep: units always kept before the first undecided start, whatever
    // the whole-word test needs.
    TStreamScanner(std::vector<Unit> pattern, bool wholeWord, size_t before, size_t after, size_t keep = 0)
        : FPattern(std::move(pattern)), FWholeWord(wholeWord), FBefore(std::max(wholeWord ? before : 0, keep)),
          FAfter(wholeWord ? after : 0)
    {
    }
    virtual ~TStreamScanner() = default;

    bool Found() const { return FFound; }

    // Room for n more units at the end of the window, to be filled and then
    // handed over with Commit.
    Unit *Reserve(size_t n)
    {
        FReserved = n;
        return FWindow.Grow(n);
    }
    // Scans what can be decided once produced of the reserved units hold
    // text; true once found.
    bool Commit(size_t produced, bool eof)
    {
        FWindow.Shrink(FReserved - produced);
        FReserved = 0;
        if (FFound)
            return true;
        Prepare(FWindow.data() + FWindow.size() - produced, produced);
        return Scan(eof);
    }
    // Appends units and scans what can be decided; true once found.
    bool Feed(const Unit *units, size_t n, bool eof)
    {
        if (FFound)
            return true;
        if (n)
            std::memcpy(Reserve(n), units, n * sizeof(Unit));
        else
            Reserve(0);
        return Commit(n, eof);
    }

private:
    bool Scan(bool eof)
    {
        const size_t len = FWindow.size();
        const size_t m = FPattern.size();
        const size_t need = m + (eof ? 0 : FAfter);
        if (len < need || len - need < FOrigin)
            return false;
        const size_t lastStart = len - need;
        size_t p = FOrigin;
        while (p <= lastStart) {
            const size_t q = FindIn(FWindow.data() + p, lastStart + m - p);
            if (q == kNotFound)
                break;
            const size_t at = p + q;
            if (!FWholeWord || (WordStartsAt(at) && WordEndsAt(at + m))) {
                FFound = true;
                return true;
            }
            p = at + 1;
        }
        FOrigin = lastStart + 1;
        if (FOrigin > FBefore) {
            const size_t drop = FOrigin - FBefore;
            FWindow.EraseFront(drop);
            FOrigin -= drop;
            FDropped = true;
        }
        return false;
    }

protected:
    // Units just added, before they are scanned (in-place folding).
    virtual void Prepare(Unit *, size_t) {}
    // First start of the pattern in text[0..n), or kNotFound.
    virtual size_t FindIn(const Unit *text, size_t n) const = 0;
    // Whether the unit(s) ending right before index / starting at index are
    // a delimiter; index is inside the window with enough context kept.
    virtual bool DelimiterBefore(size_t index) const = 0;
    virtual bool DelimiterAt(size_t index) const = 0;

    bool WordStartsAt(size_t at) const
    {
        if (at == 0 && !FDropped)
            return true; // start of the text
        return DelimiterBefore(at);
    }
    bool WordEndsAt(size_t end) const
    {
        if (end >= FWindow.size())
            return true; // end of the file
        return DelimiterAt(end);
    }

    std::vector<Unit> FPattern;
    TUnitBuffer<Unit> FWindow;

private:
    bool FWholeWord;
    size_t FBefore;
    size_t FAfter;
    size_t FOrigin = 0;
    size_t FReserved = 0;
    bool FDropped = false;
    bool FFound = false;
};

// "A".."Z" -> "a".."z" in eight ASCII bytes at once (no byte above 0x7F,
// so no sum below carries into the next byte).
uint64_t LowerAsciiWord(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    const uint64_t atLeastA = word + kOnes * (0x80 - 'A');
    const uint64_t aboveZ = word + kOnes * (0x80 - 'Z' - 1);
    return word | (((atLeastA & ~aboveZ) & (kOnes * 0x80)) >> 2);
}

bool IsAsciiBytes(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (uint8_t(c) >= 0x80)
            return false;
    return true;
}

// Text without a mark, or UTF-8 after its mark, searched byte by byte: the
// case-sensitive search, and the windows-1252 one with or without case. For
// the whole-word test a neighbour that forms a valid UTF-8 character is taken
// as that character, any other byte as its windows-1252 character.
class TByteScanner : public TStreamScanner<uint8_t>
{
public:
    TByteScanner(const QByteArray &phrase, bool ignoreCase, bool wholeWord, size_t keep = 0)
        : TStreamScanner(Fold(phrase, ignoreCase), wholeWord, 4, 4, keep), FIgnoreCase(ignoreCase),
          FAsciiFold(ignoreCase && IsAsciiBytes(phrase)), FTableFold(ignoreCase && !FAsciiFold && !wholeWord)
    {
        BuildShift(FPattern, FShift);
    }

protected:
    // An ASCII phrase only ever equals ASCII bytes, so folding the text's
    // ASCII letters in place is enough; bytes from 0x80 up stay as they are
    // for the whole-word test, and the plain search does the rest.
    // Another phrase without the whole-word test (which looks at the bytes as
    // they are) folds the text through the table in place.
    void Prepare(uint8_t *units, size_t n) override
    {
        if (FAsciiFold) {
            for (size_t i = 0; i < n; ++i)
                units[i] = uint8_t(units[i] - 'A') < 26 ? uint8_t(units[i] | 0x20) : units[i];
        } else if (FTableFold) {
            const std::array<uint8_t, 256> &lower = AnsiLowerCharMap();
            size_t i = 0;
            while (i < n) {
                uint64_t word;
                if (i + 8 <= n && (std::memcpy(&word, units + i, 8), (word & 0x8080808080808080ULL) == 0)) {
                    word = LowerAsciiWord(word);
                    std::memcpy(units + i, &word, 8);
                    i += 8;
                } else {
                    units[i] = lower[units[i]];
                    ++i;
                }
            }
        }
    }

    size_t FindIn(const uint8_t *text, size_t n) const override
    {
        if (!FIgnoreCase || FAsciiFold || FTableFold) {
            const void *hit = ::memmem(text, n, FPattern.data(), FPattern.size());
            return hit ? size_t(static_cast<const uint8_t *>(hit) - text) : kNotFound;
        }
        const std::array<uint8_t, 256> &lower = AnsiLowerCharMap();
        return HorspoolFind(text, n, FPattern.data(), FPattern.size(), FShift,
                            [&lower](uint8_t b) { return lower[b]; });
    }

    bool DelimiterBefore(size_t index) const override
    {
        const uint8_t *w = FWindow.data();
        const uint8_t b = w[index - 1];
        if (b >= 0x80) {
            for (int n = 2; n <= 4 && size_t(n) <= index; ++n) {
                char32_t c;
                if (DecodeUtf8(w + index - size_t(n), n, c))
                    return IsDelimiterCodePoint(c);
            }
        }
        return AnsiIsDelimiter()[b];
    }

    bool DelimiterAt(size_t index) const override
    {
        const uint8_t *w = FWindow.data();
        const uint8_t b = w[index];
        const int n = Utf8SequenceLength(b);
        char32_t c;
        if (n > 1 && index + size_t(n) <= FWindow.size() && DecodeUtf8(w + index, n, c))
            return IsDelimiterCodePoint(c);
        return AnsiIsDelimiter()[b];
    }

private:
    static std::vector<uint8_t> Fold(const QByteArray &phrase, bool ignoreCase)
    {
        const std::array<uint8_t, 256> &map = ignoreCase ? AnsiLowerCharMap() : AnsiCharMap();
        std::vector<uint8_t> out;
        out.reserve(size_t(phrase.size()));
        for (const char c : phrase)
            out.push_back(map[uint8_t(c)]);
        return out;
    }

    bool FIgnoreCase;
    bool FAsciiFold;
    bool FTableFold;
    size_t FShift[256];
};

// UTF-16 units, or code points decoded from UTF-8, folded while decoding.
template <typename Unit> class TUnitScanner : public TStreamScanner<Unit>
{
    using Base = TStreamScanner<Unit>;

public:
    TUnitScanner(std::vector<Unit> pattern, bool wholeWord) : Base(std::move(pattern), wholeWord, 1, 1)
    {
        BuildShift(this->FPattern, FShift);
        FAnchor = RarestUnit(this->FPattern);
    }

protected:
    size_t FindIn(const Unit *text, size_t n) const override
    {
        if constexpr (sizeof(Unit) == sizeof(wchar_t)) {
            // Code points: look for the phrase's rarest character with the
            // library's vectorised search, then compare around it.
            const size_t m = this->FPattern.size();
            if (n < m)
                return kNotFound;
            const wchar_t anchor = wchar_t(this->FPattern[FAnchor]);
            const Unit *from = text + FAnchor;
            const Unit *const last = text + (n - m) + FAnchor; // the anchor of the last start
            while (from <= last) {
                const void *hit =
                    std::wmemchr(reinterpret_cast<const wchar_t *>(from), anchor, size_t(last - from) + 1);
                if (!hit)
                    return kNotFound;
                const Unit *at = static_cast<const Unit *>(hit) - FAnchor;
                if (std::memcmp(at, this->FPattern.data(), m * sizeof(Unit)) == 0)
                    return size_t(at - text);
                from = static_cast<const Unit *>(hit) + 1;
            }
            return kNotFound;
        } else {
            return HorspoolFind(text, n, this->FPattern.data(), this->FPattern.size(), FShift,
                                [](Unit u) { return u; });
        }
    }
    bool DelimiterBefore(size_t index) const override { return IsDelimiterCodePoint(this->FWindow[index - 1]); }
    bool DelimiterAt(size_t index) const override { return IsDelimiterCodePoint(this->FWindow[index]); }

private:
    // The index of the character least likely to be common in text: one
    // beyond ASCII, else the rarest ASCII letter, digit or sign.
    static size_t RarestUnit(const std::vector<Unit> &pattern)
    {
        static const char kCommonLast[] = "zqxjkvbpygfwmucldrhsnioate ";
        auto rank = [](Unit u) -> int {
            if (u >= 0x80)
                return -1;
            const char *at = std::strchr(kCommonLast, int(u));
            return u == 0 || !at ? 0 : int(at - kCommonLast) + 1;
        };
        size_t best = 0;
        for (size_t i = 1; i < pattern.size(); ++i)
            if (rank(pattern[i]) < rank(pattern[best]))
                best = i;
        return best;
    }

    size_t FShift[256];
    size_t FAnchor = 0;
};

// Bytes of UTF-16 text -> folded units, written straight into the scanner;
// a unit split by a block waits for the next one. An odd byte at the very
// end is no unit and is dropped.
class TUtf16Decoder
{
public:
    TUtf16Decoder(bool bigEndian, bool ignoreCase) : FBigEndian(bigEndian), FIgnoreCase(ignoreCase) {}

    bool Decode(const uint8_t *bytes, size_t n, bool eof, TStreamScanner<char16_t> &scanner)
    {
        const std::array<char16_t, 65536> &map = FIgnoreCase ? WideLowerCharMap() : WideCharMap();
        char16_t *out = scanner.Reserve((n + 1) / 2 + 1);
        size_t k = 0;
        size_t i = 0;
        if (FHasPending && n > 0) {
            out[k++] = map[Unit(FPending, bytes[0])];
            FHasPending = false;
            i = 1;
        }
        for (; i + 1 < n; i += 2)
            out[k++] = map[Unit(bytes[i], bytes[i + 1])];
        if (i < n) {
            FPending = bytes[i];
            FHasPending = true;
        }
        return scanner.Commit(k, eof);
    }

private:
    char16_t Unit(uint8_t first, uint8_t second) const
    {
        return FBigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
    }

    bool FBigEndian;
    bool FIgnoreCase;
    bool FHasPending = false;
    uint8_t FPending = 0;
};

// Bytes of UTF-8 text -> folded code points, written straight into the
// scanner, so a phrase is compared character by character and a match can
// only start on a character. A character split by a block waits for the
// next one; a byte outside a valid sequence becomes a code point of its own
// that no phrase holds.
class TUtf8Decoder
{
public:
    explicit TUtf8Decoder(bool ignoreCase) : FIgnoreCase(ignoreCase)
    {
        const std::array<char16_t, 65536> &lower = WideLowerCharMap();
        for (size_t b = 0; b < 128; ++b)
            FAscii[b] = ignoreCase ? char32_t(lower[b]) : char32_t(b);
    }

    bool Decode(const uint8_t *bytes, size_t n, bool eof, TStreamScanner<char32_t> &scanner)
    {
        char32_t *out = scanner.Reserve(FPending.size() + n);
        size_t k = 0;
        if (FPending.empty()) {
            const size_t used = DecodeRun(bytes, n, eof, out, k);
            FPending.assign(bytes + used, bytes + n);
        } else {
            // The split character's first bytes go in front of this block.
            FPending.insert(FPending.end(), bytes, bytes + n);
            const size_t used = DecodeRun(FPending.data(), FPending.size(), eof, out, k);
            FPending.erase(FPending.begin(), FPending.begin() + ptrdiff_t(used));
        }
        return scanner.Commit(k, eof);
    }

private:
    // Decodes from s into out (at k); stops before a sequence that later
    // bytes may complete, unless final. Returns the bytes consumed.
    size_t DecodeRun(const uint8_t *s, size_t n, bool final, char32_t *out, size_t &kOut)
    {
        // Locals, so the stores to out need not reload them.
        const char32_t *ascii = FAscii;
        const bool ignoreCase = FIgnoreCase;
        size_t k = kOut;
        size_t i = 0;
        while (i < n) {
            // Runs of ASCII, eight bytes at a time.
            while (i + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, s + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                for (size_t j = 0; j < 8; ++j)
                    out[k + j] = ascii[s[i + j]];
                k += 8;
                i += 8;
            }
            if (i >= n)
                break;
            const uint8_t b = s[i];
            if (b < 0x80) {
                out[k++] = ascii[b];
                ++i;
                continue;
            }
            const int len = Utf8SequenceLength(b);
            if (len == 0) {
                out[k++] = kInvalidByteBase + b;
                ++i;
                continue;
            }
            if (i + size_t(len) > n) {
                // Possibly a character split by the block: wait unless the
                // bytes we have already rule it out.
                bool couldComplete = true;
                for (size_t j = i + 1; j < n; ++j)
                    couldComplete = couldComplete && (s[j] & 0xC0) == 0x80;
                if (couldComplete && !final) {
                    kOut = k;
                    return i;
                }
                out[k++] = kInvalidByteBase + b;
                ++i;
                continue;
            }
            char32_t c;
            if (DecodeUtf8(s + i, len, c)) {
                out[k++] = ignoreCase ? FoldCodePoint(c) : c;
                i += size_t(len);
            } else {
                out[k++] = kInvalidByteBase + b;
                ++i;
            }
        }
        kOut = k;
        return i;
    }

    bool FIgnoreCase;
    char32_t FAscii[128];
    std::vector<uint8_t> FPending;
};

int Utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Lower-case forms some other character folds to with a UTF-8 length of its
// own (U+0130 -> "i", KELVIN SIGN -> "k", OHM SIGN -> omega ...): text with
// such a character cannot be folded in place.
bool IsFoldTargetOfOtherLength(char32_t folded)
{
    static const std::unique_ptr<std::array<bool, 65536>> targets = [] {
        auto t = std::make_unique<std::array<bool, 65536>>();
        const std::array<char16_t, 65536> &lower = WideLowerCharMap();
        for (char32_t u = 0; u < 65536; ++u)
            if (lower[u] != u && !(u >= 0xD800 && u <= 0xDFFF) && Utf8Length(u) != Utf8Length(lower[u]))
                (*t)[lower[u]] = true;
        return t;
    }();
    return folded < 0x10000 && (*targets)[folded];
}

// UTF-8 without case, compared byte for byte after folding the text in
// place: every character whose lower-case form has the same UTF-8 length
// is replaced by that form. Only for phrases none of whose characters is
// the lower-case form of a character of another length (those go through
// the decoding scan), so folding in place loses no match.
class TUtf8FoldScanner : public TByteScanner
{
public:
    TUtf8FoldScanner(const QByteArray &foldedPhrase, bool wholeWord) : TByteScanner(foldedPhrase, false, wholeWord, 3)
    {
    }

    static bool Suits(const std::vector<char32_t> &foldedPhrase)
    {
        for (const char32_t c : foldedPhrase)
            if (IsFoldTargetOfOtherLength(c))
                return false;
        return true;
    }

protected:
    void Prepare(uint8_t *units, size_t n) override
    {
        // A character the last block split is folded now; the window always
        // keeps the three bytes before the new ones.
        uint8_t *w = units - FUnfolded;
        const size_t end = n + FUnfolded;
        const std::array<char16_t, 65536> &lower = WideLowerCharMap();
        size_t i = 0;
        while (i < end) {
            while (i + 8 <= end) {
                uint64_t word;
                std::memcpy(&word, w + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                word = LowerAsciiWord(word);
                std::memcpy(w + i, &word, 8);
                i += 8;
            }
            if (i >= end)
                break;
            const uint8_t b = w[i];
            if (b < 0x80) {
                w[i] = uint8_t(b - 'A') < 26 ? uint8_t(b | 0x20) : b;
                ++i;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF && i + 1 < end && (w[i + 1] & 0xC0) == 0x80) {
                // Two bytes, the common case of accented letters.
                const char16_t c = char16_t(((b & 0x1F) << 6) | (w[i + 1] & 0x3F));
                const char16_t f = lower[c];
                if (f != c && f >= 0x80 && f < 0x800) {
                    w[i] = uint8_t(0xC0 | (f >> 6));
                    w[i + 1] = uint8_t(0x80 | (f & 0x3F));
                }
                i += 2;
                continue;
            }
            const int len = Utf8SequenceLength(b);
            if (len == 0) {
                ++i;
                continue;
            }
            if (i + size_t(len) > end)
                break;
            char32_t c;
            if (!DecodeUtf8(w + i, len, c)) {
                ++i;
                continue;
            }
            const char32_t f = FoldCodePoint(c);
            if (f != c && Utf8Length(f) == len)
                WriteUtf8(f, len, w + i);
            i += size_t(len);
        }
        FUnfolded = end - i;
    }

private:
    static void WriteUtf8(char32_t c, int len, uint8_t *out)
    {
        static constexpr uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
        for (int k = len - 1; k > 0; --k) {
            out[k] = uint8_t(0x80 | (c & 0x3F));
            c >>= 6;
        }
        out[0] = uint8_t(kLead[len] | c);
    }

    size_t FUnfolded = 0;
};

std::vector<char32_t> PhraseCodePoints(const QString &phrase, bool ignoreCase)
{
    std::vector<char32_t> out;
    for (const char32_t c : phrase.toUcs4())
        out.push_back(ignoreCase ? FoldCodePoint(c) : c);
    return out;
}

std::vector<char16_t> PhraseUnits(const QString &phrase, bool ignoreCase)
{
    const std::array<char16_t, 65536> &map = ignoreCase ? WideLowerCharMap() : WideCharMap();
    std::vector<char16_t> out;
    for (const QChar c : phrase)
        out.push_back(map[c.unicode()]);
    return out;
}

// ASCII letters that are the lower-case form of some other character
// (U+0130 -> "i", U+212A KELVIN SIGN -> "k"): an ASCII phrase holding one
// can match UTF-8 text that a byte-wise search would miss.
bool HasLetterWithForeignUpperCase(const QByteArray &ascii)
{
    static const std::array<bool, 128> letters = [] {
        std::array<bool, 128> l{};
        const std::array<char16_t, 65536> &lower = WideLowerCharMap();
        for (size_t u = 0x80; u < 65536; ++u)
            if (lower[u] < 0x80)
                l[lower[u]] = true;
        return l;
    }();
    for (const char c : ascii)
        if (letters[WideLowerCharMap()[uint8_t(c) & 0x7F] & 0x7F])
            return true;
    return false;
}

// Reads until n bytes, the end of the file or (when the caller knows the
// file's size) that size; -1 on an error. A file read to its known size
// needs no further read to learn that it ended.
ssize_t ReadBlock(int fd, uint8_t *buffer, size_t n, int64_t untilSize = -1)
{
    const size_t want = untilSize >= 0 ? std::min(n, size_t(untilSize)) : n;
    size_t got = 0;
    while (got < n) {
        if (got > 0 && got >= want)
            break;
        const ssize_t r = ::read(fd, buffer + got, n - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        got += size_t(r);
    }
    return ssize_t(got);
}

// One read buffer per searching thread, reused for every file and never
// cleared: the scan reads only what read() wrote.
uint8_t *ScanBuffer()
{
    thread_local const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(kContentBlockSize)]);
    return buffer.get();
}

class TFd
{
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int Get() const { return FFd; }

private:
    int FFd;
};

// The scanners of one file, fed block by block.
class TFileScan
{
public:
    virtual ~TFileScan() = default;
    // True once the phrase is found.
    virtual bool Feed(const uint8_t *bytes, size_t n, bool eof) = 0;
};

// Text without a mark. Such text on Linux is most often UTF-8, while the
// legacy rule reads it as windows-1252: so it matches on either form of the
// phrase. For an ASCII phrase both forms are the same bytes and one scan
// serves both; a phrase windows-1252 cannot hold ("?" in its legacy form)
// is only searched as UTF-8, or every "?" in a file would match it.
class TPlainScan : public TFileScan
{
public:
    TPlainScan(const TStringVariants &phrase, bool ignoreCase, bool wholeWord, bool markedUtf8)
    {
        const bool ascii = IsAsciiBytes(phrase.Utf8);
        const bool ansiHoldsIt = AnsiToUnicode(phrase.Ansi) == phrase.Unicode;
        if (!markedUtf8 && ansiHoldsIt && !phrase.Ansi.isEmpty())
            FAnsi = std::make_unique<TByteScanner>(phrase.Ansi, ignoreCase, wholeWord);
        const bool utf8Differs = markedUtf8 || !FAnsi || !ascii;
        if (!phrase.Utf8.isEmpty() && (utf8Differs || (ignoreCase && HasLetterWithForeignUpperCase(phrase.Utf8)))) {
            if (!ignoreCase || (ascii && !HasLetterWithForeignUpperCase(phrase.Utf8))) {
                // Valid UTF-8 of the phrase matched byte for byte starts on a
                // character in valid text; an ASCII phrase folds as bytes.
                FUtf8Bytes = std::make_unique<TByteScanner>(phrase.Utf8, ignoreCase, wholeWord);
            } else if (std::vector<char32_t> folded = PhraseCodePoints(phrase.Unicode, true);
                       TUtf8FoldScanner::Suits(folded)) {
                const QByteArray bytes = QString::fromUcs4(folded.data(), qsizetype(folded.size())).toUtf8();
                FUtf8Bytes = std::make_unique<TUtf8FoldScanner>(bytes, wholeWord);
            } else {
                FUtf8Chars = std::make_unique<TUnitScanner<char32_t>>(std::move(folded), wholeWord);
                FDecoder = std::make_unique<TUtf8Decoder>(true);
            }
        }
    }

    bool Feed(const uint8_t *bytes, size_t n, bool eof) override
    {
        if (FAnsi && FAnsi->Feed(bytes, n, eof))
            return true;
        if (FUtf8Bytes && FUtf8Bytes->Feed(bytes, n, eof))
            return true;
        if (FUtf8Chars && FDecoder->Decode(bytes, n, eof, *FUtf8Chars))
            return true;
        return false;
    }

private:
    std::unique_ptr<TByteScanner> FAnsi;
    std::unique_ptr<TByteScanner> FUtf8Bytes;
    std::unique_ptr<TUnitScanner<char32_t>> FUtf8Chars;
    std::unique_ptr<TUtf8Decoder> FDecoder;
};

class TUtf16Scan : public TFileScan
{
public:
    TUtf16Scan(const TStringVariants &phrase, bool ignoreCase, bool wholeWord, bool bigEndian)
        : FScanner(PhraseUnits(phrase.Unicode, ignoreCase), wholeWord), FDecoder(bigEndian, ignoreCase)
    {
    }

    bool Feed(const uint8_t *bytes, size_t n, bool eof) override { return FDecoder.Decode(bytes, n, eof, FScanner); }

private:
    TUnitScanner<char16_t> FScanner;
    TUtf16Decoder FDecoder;
};

// The scan the byte-order mark at the start of the text asks for; skip is
// the length of that mark.
std::unique_ptr<TFileScan> MakeScan(const uint8_t *b, size_t n, const TStringVariants &phrase,
                                    TContentSearchOptions options, size_t &skip)
{
    const bool ignoreCase = !options.testFlag(csoCaseSensitive);
    const bool wholeWord = options.testFlag(csoWholeWord);
    skip = 0;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        skip = 2;
        return std::make_unique<TUtf16Scan>(phrase, ignoreCase, wholeWord, false);
    }
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        skip = 2;
        return std::make_unique<TUtf16Scan>(phrase, ignoreCase, wholeWord, true);
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        skip = 3;
        return std::make_unique<TPlainScan>(phrase, ignoreCase, wholeWord, true);
    }
    return std::make_unique<TPlainScan>(phrase, ignoreCase, wholeWord, false);
}

} // namespace

bool ChunksContainPhrase(const QList<QByteArray> &chunks, const TStringVariants &phrase, TContentSearchOptions options)
{
    if (phrase.Unicode.isEmpty())
        return true;
    QByteArray head;
    for (const QByteArray &chunk : chunks) {
        head += chunk.left(3 - head.size());
        if (head.size() >= 3)
            break;
    }
    size_t skip = 0;
    const std::unique_ptr<TFileScan> scan =
        MakeScan(reinterpret_cast<const uint8_t *>(head.constData()), size_t(head.size()), phrase, options, skip);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QByteArray &chunk = chunks.at(i);
        const size_t from = std::min(skip, size_t(chunk.size()));
        skip -= from;
        if (scan->Feed(reinterpret_cast<const uint8_t *>(chunk.constData()) + from, size_t(chunk.size()) - from,
                       i + 1 == chunks.size()))
            return true;
    }
    return false;
}

namespace {

// The scan of a file open for reading. knownSize: the size the caller's
// stat gave for a regular file (the scan stops there), -1 when the file was
// not looked at: it is then checked to be a regular file first.
bool ScanOpenFile(int fd, int64_t knownSize, const TStringVariants &phrase, TContentSearchOptions options,
                  bool *readFailed)
{
    auto fail = [readFailed] {
        if (readFailed)
            *readFailed = true;
        return false;
    };
    if (knownSize < 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return fail();
    }
    if (phrase.Unicode.isEmpty())
        return true;
    if (knownSize == 0)
        return false;
    // The advice only pays for files that take more than one read.
    if (knownSize < 0 || knownSize > kContentBlockSize)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    uint8_t *const block = ScanBuffer();
    const size_t blockSize = size_t(kContentBlockSize);
    int64_t left = knownSize;
    ssize_t got = ReadBlock(fd, block, blockSize, left);
    if (got < 0)
        return fail();

    size_t skip = 0;
    const std::unique_ptr<TFileScan> scan = MakeScan(block, size_t(got), phrase, options, skip);
    size_t offset = skip;
    for (;;) {
        if (left >= 0)
            left = std::max<int64_t>(left - got, 0);
        const bool eof = size_t(got) < blockSize || left == 0;
        if (scan->Feed(block + offset, size_t(got) - offset, eof))
            return true;
        if (eof)
            return false;
        offset = 0;
        got = ReadBlock(fd, block, blockSize, left);
        if (got < 0)
            return fail();
    }
}

} // namespace

bool FileContainsPhrase(const QString &fileName, const TStringVariants &phrase, TContentSearchOptions options,
                        bool *readFailed)
{
    if (readFailed)
        *readFailed = false;
    // Non-blocking open: a FIFO without a writer would otherwise hang the
    // search right here. Only regular files are read at all.
    const TFd fd(NativeOpen(fileName, O_RDONLY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (readFailed)
            *readFailed = true;
        return false;
    }
    return ScanOpenFile(fd.Get(), -1, phrase, options, readFailed);
}

bool FileContainsPhraseAt(int folderFd, const char *nativeName, const WIN32_FIND_DATAW &entry,
                          const TStringVariants &phrase, TContentSearchOptions options, bool *readFailed)
{
    if (readFailed)
        *readFailed = false;
    const bool regular = S_ISREG(entry.Mode) && !(entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    // What the walk's stat showed not to be a regular file is not opened.
    if (entry.Mode != 0 && !regular) {
        if (readFailed)
            *readFailed = true;
        return false;
    }
    int opened;
    do {
        opened = ::openat(folderFd, nativeName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    const TFd fd(opened);
    if (fd.Get() < 0) {
        if (readFailed)
            *readFailed = true;
        return false;
    }
    return ScanOpenFile(fd.Get(), regular ? entry.FileSize() : -1, phrase, options, readFailed);
}
