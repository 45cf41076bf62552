/*
 * Parses RTF bytes in one forward pass into paragraphs of formatted runs, then renders those as
 * HTML or plain text. The main loop handles braces and plain bytes itself and hands each backslash
 * to ControlWord, which passes named words on to Apply. Formatting and skipping live on a stack of
 * group states, so a closing brace undoes what its group changed. Plain and escaped 8-bit bytes
 * gather in one pending buffer, which has to be decoded before the formatting, the code page or
 * the paragraph changes.
 */
#include "TLRtfReader.h"

#include "viewer/TLCodePages.h"

#include <QList>
#include <QStringList>

#include <cctype>
#include <vector>

namespace TLRtfReader {

namespace {

// A stretch of text with one formatting. Text may hold '\n' from \line and '\t' from \tab, so a
// run can span several visible lines.
struct TRun
{
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

struct TParagraph
{
    QList<TRun> Runs;
};

// What a brace group scopes: nested groups start with a copy of the outer state, so they inherit
// its formatting, Skip and UcSkip.
struct TGroupState
{
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Skip = false;
    int UcSkip = 1;
};

// 8-bit text of the document's code page; Latin-1 when we do not know the page.
QString DecodeCodePage(const QByteArray &ABytes, int ACodePage)
{
    if (ABytes.isEmpty())
        return {};
    TTLCodePageConverter converter =
        ACodePage > 0 ? TTLCodePageConverter::ForCodePage(ACodePage) : TTLCodePageConverter();
    return converter.IsValid() ? converter.Decode(ABytes) : QString::fromLatin1(ABytes);
}

// Good for one Run only, as the paragraphs are moved out at its end. It keeps a reference to the
// data, which must outlive the parser.
class TParser
{
public:
    explicit TParser(const QByteArray &AData) : FData(AData) {}

    std::vector<TParagraph> Run()
    {
        // One paragraph and one group state exist from the start, so back() on either container is
        // valid even for empty input or text outside the braces.
        FParas.emplace_back();
        FStack.push_back(TGroupState());
        const int n = int(FData.size());
        while (FPos < n) {
            const char c = FData[FPos];
            if (c == '{') {
                // The bytes read so far belong to the outer group, so they are decoded before the
                // state is copied; the closing brace below flushes before its pop for the same
                // reason.
                FlushBytes();
                FStack.push_back(FStack.back());
                ++FPos;
            } else if (c == '}') {
                FlushBytes();
                // The base state stays, so a surplus closing brace cannot empty the stack.
                if (FStack.size() > 1)
                    FStack.pop_back();
                ++FPos;
            } else if (c == '\\') {
                ControlWord();
            } else if (c == '\r' || c == '\n') {
                // Raw line breaks only wrap the RTF source; breaks in the text come from control
                // words or from a backslash before the line break.
                ++FPos;
            } else {
                ++FPos;
                if (Skipping())
                    continue;
                if (FSkipChars > 0) {
                    --FSkipChars;
                    continue;
                }
                // Kept as a raw byte, not decoded at once: in a multi-byte code page two bytes can
                // form one character, and each may be plain or escaped.
                FPendingBytes.append(c);
            }
        }
        // Brings out text at the end of data that no closing brace or control word has flushed.
        FlushBytes();
        return std::move(FParas);
    }

private:
    bool Skipping() const { return FStack.back().Skip; }

    void FlushBytes()
    {
        if (FPendingBytes.isEmpty())
            return;
        Emit(DecodeCodePage(FPendingBytes, FCodePage));
        FPendingBytes.clear();
    }

    void Emit(const QString &AText)
    {
        if (AText.isEmpty() || Skipping())
            return;
        const TGroupState &g = FStack.back();
        QList<TRun> &runs = FParas.back().Runs;
        // Text with unchanged formatting joins the last run, so "a{\i0 b}c" in upright text gives
        // one run "abc", not three.
        if (!runs.isEmpty() && runs.back().Bold == g.Bold && runs.back().Italic == g.Italic &&
            runs.back().Underline == g.Underline) {
            runs.back().Text += AText;
            return;
        }
        runs.append(TRun{AText, g.Bold, g.Italic, g.Underline});
    }

    void EmitChar(const QString &AText)
    {
        FlushBytes();
        if (Skipping())
            return;
        if (FSkipChars > 0) {
            --FSkipChars;
            return;
        }
        Emit(AText);
    }

    void NewParagraph()
    {
        FlushBytes();
        if (Skipping())
            return;
        FParas.emplace_back();
    }

    // Reads one control symbol or word, with FPos on the backslash. For "\b0 x" the word is "b",
    // the parameter 0, the space is consumed, and "x" is left for Run to read as text.
    void ControlWord()
    {
        const int n = int(FData.size());
        ++FPos; // the backslash
        if (FPos >= n)
            return;
        const char c = FData[FPos];
        if (!std::isalpha(uchar(c))) {
            ++FPos;
            switch (c) {
            case '\'': {
                if (FPos + 2 > n)
                    return;
                bool ok = false;
                // Two hex digits give one byte: \'e9 appends 233, which gets its meaning from the
                // code page when the buffer is flushed.
                const int b = FData.mid(FPos, 2).toInt(&ok, 16);
                FPos += 2;
                if (!ok || Skipping())
                    return;
                if (FSkipChars > 0) {
                    --FSkipChars;
                    return;
                }
                FPendingBytes.append(char(b));
                return;
            }
            // Marks a destination that a reader may ignore. The rest of the group is skipped,
            // whatever word follows.
            case '*':
                FStack.back().Skip = true;
                return;
            case '~':
                EmitChar(QString(QChar(0x00A0)));
                return;
            case '_':
                EmitChar(QString(QChar(0x2011)));
                return;
            case '-':
                return; // optional hyphen
            // Acts like \par. With CR LF only the CR is taken here and Run ignores the LF, so one
            // paragraph starts, not two.
            case '\r':
            case '\n':
                NewParagraph();
                return;
            default:
                EmitChar(QString(QLatin1Char(c))); // \\ \{ \} and the like
                return;
            }
        }
        const int start = FPos;
        while (FPos < n && std::isalpha(uchar(FData[FPos])))
            ++FPos;
        const QByteArray word = FData.mid(start, FPos - start);
        bool hasParam = false;
        int param = 0;
        const int numStart = FPos;
        if (FPos < n && (FData[FPos] == '-' || std::isdigit(uchar(FData[FPos])))) {
            ++FPos;
            while (FPos < n && std::isdigit(uchar(FData[FPos])))
                ++FPos;
            // A '-' without digits fails to convert, which leaves hasParam false.
            param = FData.mid(numStart, FPos - numStart).toInt(&hasParam);
        }
        // Only one space belongs to the control word; a second one is text.
        if (FPos < n && FData[FPos] == ' ')
            ++FPos;
        Apply(word, hasParam, param);
    }

    void Apply(const QByteArray &W, bool AHasParam, int AParam)
    {
        TGroupState &g = FStack.back();
        // Destinations whose content is not body text. The word is compared whole, and Skip holds
        // until the group closes.
        static const char *const skipped[] = {"fonttbl",
                                              "colortbl",
                                              "stylesheet",
                                              "info",
                                              "pict",
                                              "listtable",
                                              "listoverridetable",
                                              "revtbl",
                                              "rsidtbl",
                                              "xmlnstbl",
                                              "themedata",
                                              "colorschememapping",
                                              "datastore",
                                              "latentstyles",
                                              "generator",
                                              "filetbl",
                                              "object",
                                              "header",
                                              "footer",
                                              "headerl",
                                              "headerr",
                                              "headerf",
                                              "footerl",
                                              "footerr",
                                              "footerf"};
        for (const char *s : skipped)
            if (W == s) {
                FlushBytes();
                g.Skip = true;
                return;
            }
        if (W == "ansicpg") {
            FlushBytes();
            if (AHasParam)
                FCodePage = AParam;
        } else if (W == "par" || W == "sect" || W == "page") {
            NewParagraph();
        } else if (W == "line") {
            EmitChar(QStringLiteral("\n"));
        } else if (W == "tab") {
            EmitChar(QStringLiteral("\t"));
        } else if (W == "b") {
            FlushBytes();
            // "\b" and "\b1" switch on, "\b0" switches off; italic and underline work the same
            // way.
            g.Bold = !AHasParam || AParam != 0;
        } else if (W == "i") {
            FlushBytes();
            g.Italic = !AHasParam || AParam != 0;
        } else if (W == "ul") {
            FlushBytes();
            g.Underline = !AHasParam || AParam != 0;
        } else if (W == "ulnone") {
            FlushBytes();
            g.Underline = false;
        } else if (W == "plain") {
            FlushBytes();
            g.Bold = g.Italic = g.Underline = false;
        } else if (W == "uc") {
            if (AHasParam && AParam >= 0)
                g.UcSkip = AParam;
        } else if (W == "u") {
            if (!AHasParam)
                return;
            FlushBytes();
            // Values above 32767 are written as negative numbers: -4064 + 65536 = 61472, which is
            // U+F020.
            int code = AParam < 0 ? AParam + 65536 : AParam;
            if (!Skipping() && FSkipChars == 0)
                Emit(QString(QChar(char16_t(code))));
            // Set after the character went out, since the test above would otherwise hold it back.
            FSkipChars = g.UcSkip;
        } else if (W == "emdash") {
            EmitChar(QString(QChar(0x2014)));
        } else if (W == "endash") {
            EmitChar(QString(QChar(0x2013)));
        } else if (W == "lquote") {
            EmitChar(QString(QChar(0x2018)));
        } else if (W == "rquote") {
            EmitChar(QString(QChar(0x2019)));
        } else if (W == "ldblquote") {
            EmitChar(QString(QChar(0x201C)));
        } else if (W == "rdblquote") {
            EmitChar(QString(QChar(0x201D)));
        } else if (W == "bullet") {
            EmitChar(QString(QChar(0x2022)));
        }
        // other control words change nothing that is shown here
    }

    const QByteArray &FData;
    int FPos = 0;
    int FCodePage = 1252;
    // Fallback characters still to drop; plain bytes, \' escapes and EmitChar count it down.
    int FSkipChars = 0;
    QByteArray FPendingBytes;
    std::vector<TGroupState> FStack;
    std::vector<TParagraph> FParas;
};

} // namespace

bool LooksLikeRtf(const QByteArray &AData)
{
    return AData.startsWith("{\\rtf");
}

QString RtfToText(const QByteArray &AData)
{
    const std::vector<TParagraph> paras = TParser(AData).Run();
    QStringList lines;
    for (const TParagraph &p : paras) {
        QString line;
        for (const TRun &r : p.Runs)
            line += r.Text;
        lines.append(line);
    }
    // A final \par opens a paragraph that stays empty: "a\par\par" gives "a", "", "" and ends as
    // "a". Empty lines in the middle stay.
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.join(QLatin1Char('\n'));
}

QString RtfToHtml(const QByteArray &AData)
{
    std::vector<TParagraph> paras = TParser(AData).Run();
    while (!paras.empty() && paras.back().Runs.isEmpty())
        paras.pop_back();
    QString html = QStringLiteral("<html><body>");
    for (const TParagraph &p : paras) {
        html += QStringLiteral("<p style=\"margin:0; white-space:pre-wrap\">");
        for (const TRun &r : p.Runs) {
            // Escaping comes before the tags are added, or the tags would be escaped as well.
            QString t = r.Text.toHtmlEscaped();
            t.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
            // Each tag wraps the result so far, which keeps the nesting valid: bold italic "x"
            // becomes <i><b>x</b></i>.
            if (r.Bold)
                t = QStringLiteral("<b>") + t + QStringLiteral("</b>");
            if (r.Italic)
                t = QStringLiteral("<i>") + t + QStringLiteral("</i>");
            if (r.Underline)
                t = QStringLiteral("<u>") + t + QStringLiteral("</u>");
            html += t;
        }
        html += QStringLiteral("</p>");
    }
    html += QStringLiteral("</body></html>");
    return html;
}

} // namespace TLRtfReader
