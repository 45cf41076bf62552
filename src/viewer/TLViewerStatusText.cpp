/*
 * Brings the caret reports of three kinds of view to one 1-based form and turns it into label
 * texts. Each StatusPlaceFrom function evens out its view's way of counting; StatusTexts then
 * fills the language layer's formats and takes the 1 off again for the offset. The captions for
 * code page and encoding are built apart from this, and no state is kept between calls.
 */
#include "viewer/TLViewerStatusText.h"

#include "foundation/TLCommons.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"

namespace {

QString RowOrColumn(int64_t v)
{
    return v <= 0 ? QStringLiteral("--") : QString::number(v);
}

} // namespace

TStatusPlace StatusPlaceFromCodeView(int64_t pos, int64_t line, int64_t column, int64_t selection)
{
    return {line + 1, column + 1, pos + 1, selection};
}

TStatusPlace StatusPlaceFromTextView(int64_t caretOffset, int64_t row, int64_t column, int64_t selection, bool unicode)
{
    // Byte offset 5 is the start of the third two-byte character: 5 / 2 + 1 = 3. A selection of 6
    // bytes becomes 3.
    if (unicode) {
        // Offsets and selections count bytes; the view's column already
        // counts characters.
        caretOffset = caretOffset / 2 + 1;
        selection /= 2;
    }
    return {row, column, caretOffset, selection};
}

TStatusPlace StatusPlaceFromRichText(int64_t selStart, int64_t line, int64_t lineStart, int64_t selection)
{
    // With selStart 12 on a line starting at 10, the position is 13 and the column 13 - 10 = 3,
    // both 1-based.
    const int64_t position = selStart + 1;
    return {line + 1, position - lineStart, position, selection};
}

TStatusTexts StatusTexts(const TStatusPlace &place, int64_t fileSize)
{
    TStatusTexts t;
    t.Row = TLFillPercentS(TLText("TLViewPosRow"), {RowOrColumn(place.Row)});
    t.Column = TLFillPercentS(TLText("TLViewPosColumn"), {RowOrColumn(place.Column)});
    // A view that has not placed its caret yet reports position 0.
    const int64_t offset = std::max<int64_t>(0, place.Position - 1);
    // The offset goes in twice, decimal and as at least eight hex digits: position 256 gives 255
    // and 000000FF.
    t.Offset = TLFillPercentS(TLText("TLViewPosOffset"),
                              {QString::number(offset), QString::number(offset, 16).toUpper().rightJustified(8, u'0')});
    t.Selection =
        TLFillPercentS(TLText("TLViewPosSelLength"), {QString::number(std::max<int64_t>(0, place.Selection))});
    const int64_t size = std::max<int64_t>(0, fileSize);
    t.FileSize =
        TLFillPercentS(TLText("TLViewPosFileSize"), {QString::number(size), GetFormattedSize(double(size), sfDynamic)});
    return t;
}

QString StatusCodepageCaption(const QString &encodingName)
{
    const QString caption = TLText("TLViewCodepage");
    return encodingName.isEmpty() ? caption : caption + QStringLiteral(" - ") + encodingName;
}

QString StatusCodeViewEncodingSuffix(int encodingKind)
{
    switch (encodingKind) {
    case TEncoding::ekAnsi:
        return QStringLiteral(" - ANSI");
    case TEncoding::ekUnicode:
        return QStringLiteral(" - Unicode (LE)");
    case TEncoding::ekBigEndianUnicode:
        return QStringLiteral(" - Unicode (BE)");
    case TEncoding::ekUTF8:
        return QStringLiteral(" - UTF8");
    }
    return QString();
}
