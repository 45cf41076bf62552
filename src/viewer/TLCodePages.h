// The text view's code pages: a fixed table of 131 entries grouped in
// families (the order the viewer's code-page menu shows them in), each mapped
// to the name the C library's converter (iconv) knows it by, and a converter
// between a code page's bytes and text.
//
// Entries 0 to 2 stand for the system's own 8-bit code pages ("ANSI", "OEM",
// "Mac"), which on this system are fixed: Windows-1252, DOS 437 and Mac Roman.
// Entries whose converter the C library lacks stay in the table, marked
// unavailable, so the numbering of the table never depends on the machine.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>

enum TTLCodePageFamily : uint8_t
{
    cpfNone, // entries placed directly in the menu
    cpfCentralEuropean,
    cpfWesternEuropean,
    cpfBaltic,
    cpfCyrillic,
    cpfGreek,
    cpfTurkey,
    cpfIndian,
    cpfArabic,
    cpfHebrew,
    cpfChineseSimplified,
    cpfChineseTraditional,
    cpfJapanese,
    cpfKorean,
    cpfThai,
    cpfVietnamese,
    cpfUnicode
};

struct TTLCodePageEntry
{
    int32_t CodePage; // the Windows code-page number; 0, 1, 2: the system's ANSI, OEM and Mac pages
    TTLCodePageFamily Family;
    const char *Name;      // menu caption (English)
    const char *IconvName; // the C library converter's name
    bool SingleByte;       // one byte per character, decoded byte by byte (the library composes
                           // some pages' accents with the next letter: those are not)
};

constexpr int kTLCodePageCount = 131;
// The pseudo code pages of entries 0 to 2.
constexpr int32_t kCodePageSystemAnsi = 0;
constexpr int32_t kCodePageSystemOem = 1;
constexpr int32_t kCodePageSystemMac = 2;
constexpr int32_t kCodePageUtf8 = 65001;
constexpr int32_t kCodePageUtf7 = 65000;

// Entry 0..130; an index outside gives entry 0.
const TTLCodePageEntry &TLCodePageEntry(int index);
QString TLCodePageName(int index);
// The family's caption ("Central European", ...), like the entry names not
// translated; empty for cpfNone.
QString TLCodePageFamilyCaption(TTLCodePageFamily family);
// Whether the C library can convert from the entry's code page (asked once).
bool TLCodePageAvailable(int index);
// The last entry (searching from 130 down) carrying the code page; -1 when none.
int TLCodePageIndexOf(int32_t codePage);

// Converts between one code page's bytes and text. Not shared between
// threads: every thread makes its own (single-byte pages share their table).
class TTLCodePageConverter
{
public:
    TTLCodePageConverter(); // invalid: decodes and encodes nothing
    // The entry's converter; invalid when the index is outside the table or
    // the page is unavailable.
    explicit TTLCodePageConverter(int index);
    static TTLCodePageConverter ForCodePage(int32_t codePage);
    ~TTLCodePageConverter();
    TTLCodePageConverter(TTLCodePageConverter &&) noexcept;
    TTLCodePageConverter &operator=(TTLCodePageConverter &&) noexcept;
    TTLCodePageConverter(const TTLCodePageConverter &) = delete;
    TTLCodePageConverter &operator=(const TTLCodePageConverter &) = delete;

    bool IsValid() const { return FIndex >= 0; }
    int Index() const { return FIndex; }
    int32_t CodePage() const;
    bool IsSingleByte() const { return FTable != nullptr; }
    // The 256 characters of a single-byte page (U+FFFD for bytes the page
    // leaves undefined); nullptr for the others.
    const std::array<char16_t, 256> *SingleByteTable() const { return FTable; }

    // The whole of bytes as text; a sequence the page does not define becomes
    // U+FFFD (one per byte skipped), so does an incomplete one at the end.
    QString Decode(QByteArrayView bytes);
    // Pieces of a longer text: a sequence split between two pieces is kept
    // for the next call; last ends the text (and resets the state).
    QString DecodeChunk(QByteArrayView bytes, bool last);
    void Reset();
    // Text in the page's bytes; a character the page lacks becomes "?".
    QByteArray Encode(QStringView text);

private:
    struct TIconvPair;
    int FIndex = -1;
    const std::array<char16_t, 256> *FTable = nullptr;
    std::unique_ptr<TIconvPair> FIconv; // multi-byte pages only
    QByteArray FPending;                // bytes of a split sequence
};
