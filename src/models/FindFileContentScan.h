// The character tables of the search and the scanner's block size, for the
// engine's other routines, the tests and the benchmark.
//
// The tables are built on first use (function-local statics, so the first
// use from any thread is safe) and only read afterwards, by any number of
// search threads at once.
#pragma once

#include "models/FindFileW.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>

// Bytes read from a file at a time by the content scan.
constexpr int64_t kContentBlockSize = 61440;

// Over the 256 byte values of the legacy code page (windows-1252).
const std::array<uint8_t, 256> &AnsiCharMap();      // identity
const std::array<uint8_t, 256> &AnsiLowerCharMap(); // each byte's lower-case form
const std::array<bool, 256> &AnsiIsDelimiter();     // not a letter or digit

// Over the 65,536 UTF-16 code units.
const std::array<char16_t, 65536> &WideCharMap();      // identity
const std::array<char16_t, 65536> &WideLowerCharMap(); // each unit's lower-case form
const std::array<bool, 65536> &WideIsDelimiter();      // not a letter or digit

// The content scan of FileContainsPhrase over text handed in pieces of any
// size (the last piece ends the text), so the carry-over between pieces can
// be checked at every split, odd ones and split characters included.
bool ChunksContainPhrase(const QList<QByteArray> &chunks, const TStringVariants &phrase, TContentSearchOptions options);
