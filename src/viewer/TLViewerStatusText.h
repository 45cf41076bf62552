// The texts of the viewer's status bar, from the numbers the views report.
#pragma once

#include <QString>

#include <cstdint>

// Where the caret and selection of a view stand, as the status bar counts:
// Position 1-based (the offset shown is Position - 1), Row and Column
// 1-based (0 or less: not known), Selection in the view's units.
struct TStatusPlace
{
    int64_t Row = 0;
    int64_t Column = 0;
    int64_t Position = 0;
    int64_t Selection = 0;
};

struct TStatusTexts
{
    QString Row, Column, Offset, Selection, FileSize;
};

// The code view reports 0-based position, line and column.
TStatusPlace StatusPlaceFromCodeView(int64_t pos, int64_t line, int64_t column, int64_t selection);
// The text, binary and hex layouts report a 1-based byte offset, the row
// and the column (characters) of the caret and the selection in bytes; the
// Unicode layouts count characters of two bytes.
TStatusPlace StatusPlaceFromTextView(int64_t caretOffset, int64_t row, int64_t column, int64_t selection, bool unicode);
// The rich-text control reports its selection start, the caret's line
// (0-based) and the first character of that line.
TStatusPlace StatusPlaceFromRichText(int64_t selStart, int64_t line, int64_t lineStart, int64_t selection);

// The labels, through the language layer's formats.
TStatusTexts StatusTexts(const TStatusPlace &place, int64_t fileSize);

// The code-page caption: "Codepage type" and, when known, " - " and the
// encoding's name.
QString StatusCodepageCaption(const QString &encodingName);
// The code view's suffixes by its encoding kind (TEncoding::TKind; others:
// none).
QString StatusCodeViewEncodingSuffix(int encodingKind);
