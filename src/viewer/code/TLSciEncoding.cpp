/*
 * Finds the code page for the encoding named in an XML declaration. XMLDetectEncoding cuts the
 * name out of the lower-cased line and hands it to the conversion, which tries the fixed names,
 * the number patterns and the converter table before the extra rows. Inside, 0 means not found;
 * callers get 1 instead.
 */
#include "viewer/code/TLSciEncoding.h"

#include "viewer/TLCodePages.h"

#include <QRegularExpression>

namespace {

struct TExtraCodePage
{
    int32_t CodePage;
    const char *Names; // every name between '|'
};

// Names the converter table does not carry under these spellings.
const TExtraCodePage CExtraCodePages[] = {
    {874, "|cp874|windows-874|tis620|iso-8859-11|iso-ir-166|tis-620|tis620-0|tis620.2529-1|tis620.2533-0|"
          "tis620.2533-1|thai8|"},
    {10021, "|macthai|x-mac-thai|mac-thai|"},
    {51932, "|euc-jp|eucjp|x-euc-jp|"},
    {1361, "|johab|korean.johab|"},
    {949, "|ks_c_5601-1987|ksc5601|euc-kr|euckr|x-euc-kr|"},
    {936, "|gbk|gb2312|"},
};

// The names the charset service answers for directly.
int32_t KnownCharset(const QString &name)
{
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        return 65001;
    // Any name starting with utf-16, such as utf-16le, ends here; the 1200 is turned into 65001
    // before it reaches the caller.
    if (name.startsWith(QLatin1String("utf-16")) || name == QLatin1String("unicode") || name == QLatin1String("ucs-2"))
        return 1200;
    if (name == QLatin1String("us-ascii") || name == QLatin1String("ascii"))
        return 20127;
    if (name == QLatin1String("shift_jis") || name == QLatin1String("shift-jis") || name == QLatin1String("sjis"))
        return 932;
    if (name == QLatin1String("big5"))
        return 950;
    if (name == QLatin1String("koi8-r"))
        return 20866;
    if (name == QLatin1String("koi8-u"))
        return 21866;
    if (name == QLatin1String("latin1") || name == QLatin1String("latin-1"))
        return 28591;
    static const QRegularExpression windows(QStringLiteral("^(?:windows-|cp|x-cp|ibm)(\\d{3,5})$"));
    static const QRegularExpression iso(QStringLiteral("^iso[-_]?8859-(\\d{1,2})$"));
    QRegularExpressionMatch m = windows.match(name);
    if (m.hasMatch()) {
        const int32_t cp = m.captured(1).toInt();
        // The number counts if the code page table holds it. Otherwise 0 sends the caller on to
        // the extra rows, which list cp874 and windows-874.
        return TLCodePageIndexOf(cp) >= 0 ? cp : 0;
    }
    m = iso.match(name);
    if (m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n >= 1 && n <= 16 && n != 11 && n != 12) {
            // Part 5 gives 28595 and part 15 gives 28605. Part 11 is left out here, and
            // iso-8859-11 is then found in the extra rows as 874.
            const int32_t cp = 28590 + n;
            return TLCodePageIndexOf(cp) >= 0 ? cp : 0;
        }
        return 0;
    }
    for (int i = 3; i < kTLCodePageCount; ++i) {
        const TTLCodePageEntry &e = TLCodePageEntry(i);
        if (e.IconvName && name.compare(QLatin1String(e.IconvName), Qt::CaseInsensitive) == 0)
            return e.CodePage;
    }
    return 0;
}

} // namespace

int32_t ConvertISO_IANA_Codepage_2_CodePageType(const QString &Name)
{
    int32_t cp = KnownCharset(Name);
    if (cp == 0) {
        // The bars on both sides force a whole-name match: "|gbk|" is found, while "|gb|" is not.
        const QString needle = QLatin1Char('|') + Name + QLatin1Char('|');
        for (const TExtraCodePage &row : CExtraCodePages)
            if (QLatin1String(row.Names).contains(needle)) {
                cp = row.CodePage;
                break;
            }
    }
    if (cp == 0)
        return 1;
    if (cp == 1200)
        return 65001;
    return cp;
}

int32_t XMLDetectEncoding(const QString &FirstLine)
{
    // Lower case is needed because the name comparisons further on are mostly exact.
    const QString line = FirstLine.trimmed().toLower();
    if (!line.startsWith(QLatin1String("<?xml version=")))
        return 1;
    const qsizetype p = line.indexOf(QLatin1String("encoding="));
    if (p < 0)
        return 1;
    // 9 is the length of "encoding=", so the rest begins at the quote.
    QString rest = line.mid(p + 9, 256).trimmed();
    if (rest.isEmpty())
        return 1;
    // The character that opens the value must also close it, so single and double quotes both
    // work: encoding='windows-1251' yields 1251 if the table has that page.
    const QChar quote = rest.at(0);
    rest = rest.mid(1).trimmed();
    const qsizetype q = rest.indexOf(quote);
    if (q < 0)
        return 1;
    const QString name = rest.left(q).trimmed();
    if (name.isEmpty())
        return 1;
    return ConvertISO_IANA_Codepage_2_CodePageType(name);
}
