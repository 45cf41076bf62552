// Line keys for the text compare: a line becomes one 32-bit value, so the
// engine compares lines with a single integer comparison.
#pragma once

#include <QByteArrayView>
#include <QString>

// CRC-32 (IEEE 802.3) of the first Len UTF-16 code units of S, taken as
// little-endian bytes whatever the host order. "" gives 0.
quint32 CalcCRC32(const QString &S, int Len);

// The key of a line. IgnoreBlanks drops every white-space code unit,
// IgnoreCase upper-cases code unit by code unit (the length never changes;
// no locale-specific casing such as the Turkish dotted i).
quint32 HashLine(const QString &S, bool IgnoreCase, bool IgnoreBlanks);
// The same key for a line held as valid UTF-8, without making a string of it.
quint32 HashLineUtf8(QByteArrayView Utf8, bool IgnoreCase, bool IgnoreBlanks);

// The white space IgnoreBlanks drops: the ASCII and Latin-1 blanks and
// controls 9-13, and the Unicode space, line and paragraph separators.
bool IsBlankForKeys(char16_t c);
