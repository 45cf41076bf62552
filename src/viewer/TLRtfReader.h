#pragma once
// A small reader of rich-text (RTF) documents: paragraphs, bold, italic and
// underline, Unicode escapes and 8-bit escapes through the document's code
// page. Pictures, font/colour/style tables and other destinations are skipped.

#include <QByteArray>
#include <QString>

namespace TLRtfReader {

// True when the data starts like an RTF document ("{\rtf").
bool LooksLikeRtf(const QByteArray &AData);
// The document as HTML for a QTextEdit (escaped; <p> per paragraph).
QString RtfToHtml(const QByteArray &AData);
// The document's plain text (paragraphs separated by '\n').
QString RtfToText(const QByteArray &AData);

} // namespace TLRtfReader
