// The viewer's Edit menu without widgets: which commands show and which are
// enabled for the control the menu works on, the hexadecimal copy formats,
// and the rules of the code-page menu. The frame gathers the facts and
// applies the answers.
#pragma once

#include "settings/TLSettingsStores.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

// The control an Edit menu works on.
enum class TEditTarget
{
    None,     // nothing to adjust
    BinHex,   // the text view's text/binary/hex/Unicode control
    RichText, // the text view's rich-text control
    CodeView, // the code view (its editor's selection)
    Other     // a control without a selection (the media player)
};

struct TEditMenuFacts
{
    TEditTarget Target = TEditTarget::None;
    TTLViewerMode FrameMode = vTLmodeText;
    int CharSize = 1;      // bytes per character of the binary/hex control's layout
    int64_t FileSize = 0;  // 0 for a missing file
    int64_t SelStart = 0;  // of the target
    int64_t SelLength = 0; // of the target
    bool CodeViewExists = false;
};

struct TEditItemState
{
    bool Visible = false;
    bool Enabled = false;
    bool operator==(const TEditItemState &o) const = default;
};

struct TEditMenuRules
{
    TEditItemState SelectLine, SelectAll, Copy, CopyHexaValues, CopyHexaView, Find, FindNextPrev, Goto, Lexers,
        CodePages;
};

// Bytes per character of a layout of the binary/hex control.
int EditCharSize(TTLViewerMode frameMode);
// A position made even in the Unicode layouts (a character's first byte).
int64_t EditNormalizedPos(int64_t pos, TTLViewerMode frameMode);
bool EditFileNotEmpty(const TEditMenuFacts &f);
bool EditAllSelected(const TEditMenuFacts &f);
bool EditSomethingSelected(const TEditMenuFacts &f);
// The whole table; nothing visible for TEditTarget::None.
TEditMenuRules EditMenuRules(const TEditMenuFacts &f);

// The most bytes of a selection the hexadecimal copies take: their text is
// three to five times the bytes in characters, so the text view's own copy
// limit would ask for gigabytes.
constexpr int64_t kHexaCopyLimit = int64_t(16) << 20;

// "4A 0D FF": two upper-case digits per byte, one space between bytes.
QString HexaValuesText(QByteArrayView bytes);

// The hexadecimal dump of a selection as the hex layouts show it, with
// lines "OFFSET: | HEX| TEXT" ending in CR LF. Start: the selection's first
// byte in the file; SelEnd: start + the selection's whole length (it sets
// the width of the offsets even when the bytes were cut short).
// Readable: the character of each byte (bytes 00-1F and 7F-9F become ".").
int HexaViewOffsetDigits(int64_t selEnd);
QString HexaViewText(QByteArrayView bytes, int64_t start, int64_t selEnd, const std::array<char16_t, 256> &readable);
// The Unicode-hex form: UTF-16 code units, 8 per line, each readable
// character behind a left-to-right override.
QString HexaViewTextUnicode(QStringView units, int64_t start, int64_t selEnd);
// The characters shown for each byte in the readable column: the byte's
// character in the view's single-byte page (codePageIndex of the code-page
// table), else in the ANSI page, a byte alone meaning nothing in a
// multi-byte one.
std::array<char16_t, 256> HexaViewReadableTable(int codePageIndex);

// The code-page menu. Tags: -1 and -2 the two UTF-16 byte orders, 0..130
// the entries of the code-page table.
constexpr int kCodepageTagUtf16LE = -1;
constexpr int kCodepageTagUtf16BE = -2;
bool IsUnicodeFrameMode(TTLViewerMode frameMode);
// The name of the text view's current encoding, as the menu's captions
// read: the UTF-16 items in the Unicode layouts, else the table's name of
// the code page.
QString ViewerEncodingName(TTLViewerMode frameMode, bool bigEndian, int32_t codePage);
// Whether an item placed directly in the menu (not in a family) shows.
bool CodepageDirectItemVisible(int tag, TTLViewerMode frameMode);
