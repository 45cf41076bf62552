/*
 * Writes the editor's document as one XHTML page held in a byte array. It has the whole text
 * styled, fetches one style byte for each text byte, writes a CSS rule per style number found,
 * then walks the text in runs of equal style. Each run becomes a span whose class is "s" plus the
 * style number, which ties it to its rule.
 */
#include "viewer/code/TLSciHtmlExport.h"

#include <Qsci/qsciscintillabase.h>

#include <QSet>

#include <algorithm>
#include <cstdio>

#include <vector>

namespace {

QByteArray CssColor(long sci)
{
    char buf[8];
    // Scintilla keeps red in the lowest byte, so 0x0000FF becomes #FF0000. The buffer holds seven
    // characters and the closing zero.
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", int(sci & 0xFF), int((sci >> 8) & 0xFF), int((sci >> 16) & 0xFF));
    return QByteArray(buf);
}

// Works byte by byte on UTF-8. The characters replaced are all ASCII, so the bytes of longer
// sequences, 0x80 and up, pass through unchanged.
void AppendEscaped(QByteArray &out, const char *p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char c = p[i];
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            // CR LF and lone CR both end a line; the page keeps LF only.
            if (i + 1 < n && p[i + 1] == '\n')
                break;
            out += '\n';
            break;
        default:
            // Control characters other than tab and line feed are not allowed in
            // XML; they show as the replacement character.
            if (uchar(c) < 0x20 && c != '\t' && c != '\n')
                out += "\xEF\xBF\xBD";
            else
                out += c;
        }
    }
}

} // namespace

QByteArray SciExportHTML(QsciScintillaBase *Editor, const QString &Title)
{
    using B = QsciScintillaBase;
    const long length = Editor->SendScintilla(B::SCI_GETLENGTH);
    // Scintilla styles text on demand, so parts not yet shown could lack their styles without this
    // call.
    Editor->SendScintilla(B::SCI_COLOURISE, 0UL, -1L);
    // Points into the editor's own buffer and is no copy: the document must not change until the
    // last run is written.
    const char *text = reinterpret_cast<const char *>(Editor->SendScintilla(B::SCI_GETCHARACTERPOINTER));
    std::vector<uchar> styles(static_cast<size_t>(length));
    {
        // Styles in blocks: the editor answers text and style byte pairs.
        struct
        {
            // The editor gets just the address of this struct, so order and types of the members
            // must match Scintilla's text range.
            long cpMin, cpMax;
            char *lpstrText;
        } range{};
        std::vector<char> pairs;
        for (long from = 0; from < length; from += 1 << 20) {
            const long to = std::min<long>(length, from + (1 << 20));
            // Two bytes per text byte and two closing zeros: a block of 10 needs 22. The blocks of
            // 1 << 20 keep this buffer near 2 MiB however long the document is.
            pairs.assign(size_t(to - from) * 2 + 2, '\0');
            range.cpMin = from;
            range.cpMax = to;
            range.lpstrText = pairs.data();
            Editor->SendScintilla(B::SCI_GETSTYLEDTEXT, 0UL, static_cast<void *>(&range));
            for (long i = from; i < to; ++i)
                styles[size_t(i)] = uchar(pairs[size_t(i - from) * 2 + 1]);
        }
    }

    // The default style is put in even when no text uses it, since its rule also sets up body and
    // pre.
    QSet<int> used{B::STYLE_DEFAULT};
    for (uchar s : styles)
        used.insert(s);
    // A QSet has no fixed order; sorting gives the same document the same page each time.
    QList<int> sorted(used.begin(), used.end());
    std::sort(sorted.begin(), sorted.end());

    QByteArray out;
    out.reserve(int(length) * 2 + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
           "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<meta http-equiv=\"Content-Type\" "
           "content=\"text/html; charset=UTF-8\" />\n<title>";
    const QByteArray title = Title.toUtf8();
    AppendEscaped(out, title.constData(), title.size());
    out += "</title>\n<style type=\"text/css\">\n";
    for (int s : sorted) {
        QByteArray font = QByteArray(256, '\0');
        Editor->SendScintilla(B::SCI_STYLEGETFONT, (unsigned long)s, font.data());
        font.truncate(qstrlen(font.constData()));
        font.replace('"', "").replace('<', "").replace('>', "").replace('}', "").replace(';', "");
        out += (s == B::STYLE_DEFAULT ? QByteArray("body, pre, .s32") : ".s" + QByteArray::number(s)) + " {";
        out += " color: " + CssColor(Editor->SendScintilla(B::SCI_STYLEGETFORE, (unsigned long)s)) + ";";
        out += " background: " + CssColor(Editor->SendScintilla(B::SCI_STYLEGETBACK, (unsigned long)s)) + ";";
        // The font is named in the default rule alone; the spans inherit it from pre.
        if (s == B::STYLE_DEFAULT && !font.isEmpty())
            out += " font-family: '" + font + "', monospace;";
        if (Editor->SendScintilla(B::SCI_STYLEGETBOLD, (unsigned long)s))
            out += " font-weight: bold;";
        if (Editor->SendScintilla(B::SCI_STYLEGETITALIC, (unsigned long)s))
            out += " font-style: italic;";
        if (Editor->SendScintilla(B::SCI_STYLEGETUNDERLINE, (unsigned long)s))
            out += " text-decoration: underline;";
        out += " }\n";
    }
    out += "</style>\n</head>\n<body>\n<pre>";
    long i = 0;
    while (i < length) {
        // Style bytes 5 5 5 0 0 give two spans, of 3 and 2 bytes. Starting at i + 1 makes each run
        // at least one byte long, so the loop moves on; an empty document gives an empty pre.
        long j = i + 1;
        while (j < length && styles[size_t(j)] == styles[size_t(i)])
            ++j;
        // A run never ends inside a UTF-8 sequence: Scintilla styles whole
        // characters.
        out += "<span class=\"s" + QByteArray::number(styles[size_t(i)]) + "\">";
        // Bytes that are no UTF-8 would make the page unreadable as XML.
        const QByteArray run = QString::fromUtf8(text + i, j - i).toUtf8();
        AppendEscaped(out, run.constData(), run.size());
        out += "</span>";
        i = j;
    }
    out += "</pre>\n</body>\n</html>\n";
    return out;
}
