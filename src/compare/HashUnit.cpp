/*
 * Turns a line of text into a CRC-32 key, computed over UTF-16 code units fed low byte first. The
 * table is built at compile time and shared by both routes to a key: from a QString, or straight
 * from UTF-8 bytes. Both routes must feed identical bytes, or equal lines would get different
 * keys. When case or blanks are ignored, the UTF-8 route converts to a QString and joins the other
 * one.
 */
#include "compare/HashUnit.h"

#include <array>

namespace {

// Entry n is what eight single-bit steps make of n. For n = 128, seven shifts bring it to 1 and
// the eighth gives 0xEDB88320.
constexpr std::array<quint32, 256> MakeTable()
{
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}

constexpr std::array<quint32, 256> table = MakeTable();

} // namespace

quint32 CalcCRC32(const QString &S, int Len)
{
    if (Len > S.size())
        Len = int(S.size());
    // Also catches a negative Len.
    if (Len <= 0)
        return 0;
    const char16_t *p = reinterpret_cast<const char16_t *>(S.constData());
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < Len; ++i) {
        const quint16 u = p[i];
        // Low byte before high byte, by shifts, so host byte order plays no part.
        crc = table[(crc ^ (u & 0xFF)) & 0xFF] ^ (crc >> 8);
        crc = table[(crc ^ (u >> 8)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

quint32 HashLine(const QString &S, bool IgnoreCase, bool IgnoreBlanks)
{
    // Nothing to drop or fold, so the line is hashed without a copy.
    if (!IgnoreCase && !IgnoreBlanks)
        return CalcCRC32(S, int(S.size()));
    QString copy;
    copy.reserve(S.size());
    const char16_t *p = reinterpret_cast<const char16_t *>(S.constData());
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t c = p[i];
        if (IgnoreBlanks && IsBlankForKeys(c))
            continue;
        // QChar::toUpper on a single code unit keeps the length (QString's
        // would turn the sharp s into two letters).
        copy.append(IgnoreCase ? QChar(c).toUpper() : QChar(c));
    }
    return CalcCRC32(copy, int(copy.size()));
}

quint32 HashLineUtf8(QByteArrayView Utf8, bool IgnoreCase, bool IgnoreBlanks)
{
    if (IgnoreCase || IgnoreBlanks)
        return HashLine(QString::fromUtf8(Utf8), IgnoreCase, IgnoreBlanks);
    // The CRC of the line's UTF-16 little-endian bytes, the code units made
    // on the way.
    const auto *p = reinterpret_cast<const unsigned char *>(Utf8.data());
    const qsizetype n = Utf8.size();
    quint32 crc = 0xFFFFFFFFu;
    const auto unit = [&crc](quint32 u) {
        crc = table[(crc ^ (u & 0xFF)) & 0xFF] ^ (crc >> 8);
        crc = table[(crc ^ (u >> 8)) & 0xFF] ^ (crc >> 8);
    };
    for (qsizetype i = 0; i < n;) {
        const quint32 b = p[i];
        if (b < 0x80) {
            unit(b);
            ++i;
        } else if (b < 0xE0 && i + 1 < n) {
            // Two-byte form: C3 9F gives (3 << 6) | 0x1F = 0xDF.
            unit(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            i += 2;
        } else if (b < 0xF0 && i + 2 < n) {
            unit(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
            i += 3;
        } else if (i + 3 < n) {
            const quint32 cp =
                ((b & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            // Above U+FFFF a QString holds a surrogate pair, so two units are fed: U+1F600 leaves
            // 0xF600, giving D83D then DE00.
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        } else {
            // Not UTF-8 after all: the string's way, whatever it makes of it.
            return HashLine(QString::fromUtf8(Utf8), false, false);
        }
    }
    return n == 0 ? 0 : ~crc;
}

bool IsBlankForKeys(char16_t c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0)
        return true;
    // The rest of Latin-1 holds no blanks, which spares the category lookup. 0x85 had to be named
    // above because its category is control, not separator.
    if (c <= 0xFF)
        return false;
    const QChar::Category cat = QChar(c).category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}
