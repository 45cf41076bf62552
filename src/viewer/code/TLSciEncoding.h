// Encoding of XML files shown in the code view: the name in the XML
// declaration, and charset names to code pages of the text view's table
// (whose converters are the C library's).
#pragma once

#include <QString>

#include <cstdint>

// Code page named by the declaration at the start of the text (its first
// 256 bytes as Latin-1 text). 1: nothing usable found; 65001 for UTF-8 and
// UTF-16 (the editor holds UTF-8 either way); else the Windows code page
// number, e.g. 1251 for "windows-1251".
int32_t XMLDetectEncoding(const QString &FirstLine);

// A charset name (lower case) to a code page: the names the converters know,
// then the extra table of names they spell differently; 1 when unknown,
// 65001 for UTF-16 and UTF-8.
int32_t ConvertISO_IANA_Codepage_2_CodePageType(const QString &Name);
