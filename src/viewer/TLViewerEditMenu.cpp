/*
 * Works out the state of the viewer's Edit menu from a set of facts and builds the texts of its
 * hexadecimal copies. The menu rules combine three tests, on an empty file, a full selection and
 * some selection, into a visible and an enabled flag per command. Both hexadecimal views go
 * through one line builder, which takes the element size and two callbacks for the hex and
 * readable columns. The functions keep no state between calls, so their results follow from the
 * arguments and the code-page table.
 */
#include "viewer/TLViewerEditMenu.h"

#include "viewer/TLCodePages.h"

namespace {

bool HasSelection(TEditTarget t)
{
    return t == TEditTarget::BinHex || t == TEditTarget::RichText || t == TEditTarget::CodeView;
}

bool IsControlChar(uint32_t c)
{
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

QString HexDigits(uint64_t v, int width)
{
    return QString::number(v, 16).toUpper().rightJustified(width, u'0');
}

// Appends the value's last width digits (upper case); no allocation, as the
// copies run over millions of bytes.
void AppendHex(QString &out, uint32_t v, int width)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4)
        out += QChar(kDigits[(v >> shift) & 0xF]);
}

// Lines of N elements: "OFFSET: | " + hex column + "| " + readable + CR LF.
template <class Hex, class Readable>
QString Dump(qsizetype count, int perLine, int groupWidth, int64_t start, int64_t selEnd, Hex hex, Readable readable)
{
    const int digits = HexaViewOffsetDigits(selEnd);
    QString out;
    // The 8 covers ": | ", "| " and CR LF. Each element needs its digits and a space, plus up to
    // two readable characters, as the Unicode form puts an override before each one.
    out.reserve((count / perLine + 1) * (digits + 8 + perLine * (groupWidth + 3)));
    int64_t offset = start;
    // The offset counts bytes, not elements. It grows by 16 because both callers put 16 bytes on a
    // line: 16 single bytes or 8 two-byte units.
    for (qsizetype first = 0; first < count; first += perLine, offset += 16) {
        const qsizetype n = std::min<qsizetype>(perLine, count - first);
        out += HexDigits(uint64_t(offset), digits);
        out += QLatin1String(": | ");
        for (qsizetype i = 0; i < n; ++i) {
            AppendHex(out, hex(first + i), groupWidth);
            out += u' ';
        }
        // Pads a short last line so that its readable column lines up: with 3 of 16 bytes, 13 * 3
        // = 39 spaces.
        out += QString(int((perLine - n) * (groupWidth + 1)), u' ');
        out += QLatin1String("| ");
        for (qsizetype i = 0; i < n; ++i)
            readable(out, first + i);
        out += QLatin1String("\r\n");
    }
    return out;
}

} // namespace

int EditCharSize(TTLViewerMode frameMode)
{
    return IsUnicodeFrameMode(frameMode) ? 2 : 1;
}

int64_t EditNormalizedPos(int64_t pos, TTLViewerMode frameMode)
{
    // Integer division drops the odd byte, so 5 becomes 4.
    return IsUnicodeFrameMode(frameMode) ? pos / 2 * 2 : pos;
}

bool EditFileNotEmpty(const TEditMenuFacts &f)
{
    // Less than one whole character counts as empty: a 1-byte file with a CharSize of 2 has
    // nothing to show.
    return f.FileSize >= f.CharSize;
}

bool EditAllSelected(const TEditMenuFacts &f)
{
    // The size is rounded down as positions are, so a 5-byte file in a Unicode layout is fully
    // selected at 4 bytes.
    return HasSelection(f.Target) && f.SelStart == 0 && f.SelLength >= EditNormalizedPos(f.FileSize, f.FrameMode);
}

bool EditSomethingSelected(const TEditMenuFacts &f)
{
    return HasSelection(f.Target) && f.SelLength > 0;
}

// Each pair below is {Visible, Enabled}. Some commands stay visible but disabled for an empty
// file, while Goto, Lexers and CodePages disappear.
TEditMenuRules EditMenuRules(const TEditMenuFacts &f)
{
    TEditMenuRules r;
    if (f.Target == TEditTarget::None)
        return r;
    const bool notEmpty = EditFileNotEmpty(f);
    const bool all = EditAllSelected(f);
    const bool some = EditSomethingSelected(f);
    const bool hexTarget = f.Target == TEditTarget::BinHex && (f.FrameMode == vTLmodeHex || f.FrameMode == vTLmodeUHex);
    r.SelectLine = {f.Target != TEditTarget::RichText, notEmpty};
    r.SelectAll = {true, notEmpty && !all};
    r.Copy = {true, notEmpty && some};
    r.CopyHexaValues = {hexTarget, notEmpty && some};
    r.CopyHexaView = {hexTarget, notEmpty && some};
    r.Find = {true, notEmpty};
    r.FindNextPrev = {true, notEmpty};
    r.Goto = {notEmpty, notEmpty};
    r.Lexers = {f.CodeViewExists && notEmpty, notEmpty};
    r.CodePages = {f.Target == TEditTarget::BinHex && notEmpty, notEmpty};
    return r;
}

QString HexaValuesText(QByteArrayView bytes)
{
    QString out;
    if (bytes.isEmpty())
        return out;
    // Two digits and a space per byte; one character more than needed, as no space precedes the
    // first byte.
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            out += u' ';
        AppendHex(out, uint8_t(bytes[i]), 2);
    }
    return out;
}

int HexaViewOffsetDigits(int64_t selEnd)
{
    // The smallest even count of digits whose largest number reaches the end.
    int digits = 2;
    // An end of 0xFF needs 2 digits, 0x100 needs 4 and 0x10000 needs 6. The limit of 16 also keeps
    // the shift below 64 bits, where it would be undefined.
    while (digits < 16 && (uint64_t(selEnd) >> (4 * digits)) != 0)
        digits += 2;
    return digits;
}

QString HexaViewText(QByteArrayView bytes, int64_t start, int64_t selEnd, const std::array<char16_t, 256> &readable)
{
    return Dump(
        bytes.size(), 16, 2, start, selEnd, [&](qsizetype i) { return uint32_t(uint8_t(bytes[i])); },
        [&](QString &out, qsizetype i) {
            // The byte must be unsigned to serve as an index: where char is signed, 0xE9 would
            // read as -23.
            const uint8_t b = uint8_t(bytes[i]);
            // U+FFFD, the replacement character, also becomes a dot.
            const char16_t c = readable[b];
            out += (IsControlChar(b) || c == 0xFFFD) ? QChar(u'.') : QChar(c);
        });
}

QString HexaViewTextUnicode(QStringView units, int64_t start, int64_t selEnd)
{
    return Dump(
        units.size(), 8, 4, start, selEnd, [&](qsizetype i) { return uint32_t(units[i].unicode()); },
        [&](QString &out, qsizetype i) {
            // The override keeps right-to-left letters from reordering the column.
            out += QChar(0x202D);
            out += IsControlChar(units[i].unicode()) ? QChar(u'.') : units[i];
        });
}

std::array<char16_t, 256> HexaViewReadableTable(int codePageIndex)
{
    TTLCodePageConverter conv(codePageIndex);
    if (!conv.IsSingleByte())
        conv = TTLCodePageConverter(0);
    std::array<char16_t, 256> t{};
    if (const auto *table = conv.SingleByteTable())
        t = *table;
    else
        for (int i = 0; i < 256; ++i)
            t[i] = char16_t(i);
    return t;
}

bool IsUnicodeFrameMode(TTLViewerMode frameMode)
{
    return frameMode == vTLmodeUnicode || frameMode == vTLmodeUHex;
}

QString ViewerEncodingName(TTLViewerMode frameMode, bool bigEndian, int32_t codePage)
{
    if (IsUnicodeFrameMode(frameMode))
        return bigEndian ? QStringLiteral("Unicode (UTF-16 BE)") : QStringLiteral("Unicode (UTF-16 LE)");
    const int index = TLCodePageIndexOf(codePage);
    // A code page the table does not know gives an empty name.
    return index >= 0 ? TLCodePageName(index) : QString();
}

bool CodepageDirectItemVisible(int tag, TTLViewerMode frameMode)
{
    const bool utf16 = tag == kCodepageTagUtf16LE || tag == kCodepageTagUtf16BE;
    // Equality hides the wrong kind both ways: UTF-16 items show only in Unicode layouts, the
    // others only outside them.
    return utf16 == IsUnicodeFrameMode(frameMode);
}
