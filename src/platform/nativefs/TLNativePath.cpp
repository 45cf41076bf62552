/*
 * Turns the kernel's byte names into UTF-16 text and back without loss, and takes absolute paths
 * apart by their text alone. The decoder accepts strictly valid UTF-8 and keeps each byte that
 * fits nowhere as a low surrogate standing alone; the encoder turns such units back into single
 * bytes. The two directions depend on each other: what one accepts, the other must write back as
 * the same bytes. Nothing here looks at the disk or keeps state.
 */
#include "platform/nativefs/TLNativePath.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // escaped byte b is kEscapeBase + b (b >= 0x80)

inline bool IsCont(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence starting at p (1..4), or 0 when the bytes
// there do not form one. Overlong forms, encoded surrogates and code points
// above U+10FFFF are not valid.
int ValidSequenceLength(const unsigned char *p, qsizetype left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms, so they drop to the final 0, as do stray
    // continuation bytes and F5 upwards.
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && IsCont(p[1]) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // The length is tested first, so a sequence cut off by the end of the name is refused
        // without reading past it.
        if (left < 3 || !IsCont(p[1]) || !IsCont(p[2]))
            return 0;
        if (c == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        // Decoding these would give lone surrogates, which ToNativePath writes differently: ED B2
        // 80 would become U+DC80 and return as the single byte 80.
        if (c == 0xED && p[1] > 0x9F)
            return 0; // UTF-16 surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !IsCont(p[1]) || !IsCont(p[2]) || !IsCont(p[3]))
            return 0;
        if (c == 0xF0 && p[1] < 0x90)
            return 0; // overlong
        if (c == 0xF4 && p[1] > 0x8F)
            return 0; // above U+10FFFF
        return 4;
    }
    return 0;
}

// Expects a code point that is not a surrogate. For example U+20AC takes the three-byte branch and
// gives E2 82 AC.
void AppendUtf8(QByteArray &out, char32_t cp)
{
    if (cp < 0x80) {
        out.append(char(cp));
    } else if (cp < 0x800) {
        out.append(char(0xC0 | (cp >> 6)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.append(char(0xE0 | (cp >> 12)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    } else {
        out.append(char(0xF0 | (cp >> 18)));
        out.append(char(0x80 | ((cp >> 12) & 0x3F)));
        out.append(char(0x80 | ((cp >> 6) & 0x3F)));
        out.append(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

QString FromNativePath(const char *bytes, qsizetype length)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    QString out;
    out.reserve(length);
    qsizetype i = 0;
    while (i < length) {
        const int n = ValidSequenceLength(p + i, length - i);
        if (n == 0) {
            // Only one byte is consumed, so good text after a broken sequence survives: E2 82 41
            // gives U+DCE2, U+DC82 and "A".
            out.append(QChar(char16_t(kEscapeBase + p[i])));
            ++i;
            continue;
        }
        char32_t cp;
        switch (n) {
        case 1: cp = p[i]; break;
        case 2: cp = ((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F); break;
        case 3: cp = ((p[i] & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F); break;
        default:
            cp = ((p[i] & 0x07) << 18) | ((p[i + 1] & 0x3F) << 12) | ((p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            break;
        }
        if (cp >= 0x10000) {
            out.append(QChar::highSurrogate(cp));
            out.append(QChar::lowSurrogate(cp));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += n;
    }
    return out;
}

QString FromNativePath(const QByteArray &bytes)
{
    return FromNativePath(bytes.constData(), bytes.size());
}

QByteArray ToNativePath(const QString &path)
{
    QByteArray out;
    out.reserve(path.size() + path.size() / 2);
    const qsizetype n = path.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = path.at(i).unicode();
        // Pairs must be tested before escapes, because the low half of a real character can lie in
        // the escape range: U+10080 is D800 DC80.
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(path.at(i + 1).unicode())) {
            AppendUtf8(out, QChar::surrogateToUcs4(u, path.at(i + 1).unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out.append(char(u - kEscapeBase));
        } else if (QChar::isSurrogate(u)) {
            // A lone surrogate cannot come from a file name; it has no bytes.
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

bool HasEscapedBytes(const QString &path)
{
    for (QChar c : path)
        if (c.unicode() >= kEscapeBase + 0x80 && c.unicode() <= kEscapeBase + 0xFF)
            return true;
    return false;
}

QStringList AbsolutePathComponents(const QString &absolutePath, bool *ok)
{
    QStringList out;
    const bool absolute = absolutePath.startsWith(u'/');
    if (ok)
        *ok = absolute;
    if (!absolute)
        return out;
    // Doubled and trailing slashes leave empty parts, which are skipped: "/a//b/../c/" gives "a"
    // and "c".
    for (const QString &c : absolutePath.split(u'/', Qt::SkipEmptyParts)) {
        if (c == QLatin1String("."))
            continue;
        if (c == QLatin1String("..")) {
            if (!out.isEmpty())
                out.removeLast();
            continue;
        }
        out << c;
    }
    return out;
}

// Expects an absolute path; a relative one has no components and also comes out as "/".
QString LexicallyNormalAbsolutePath(const QString &absolutePath)
{
    return u'/' + AbsolutePathComponents(absolutePath).join(u'/');
}
