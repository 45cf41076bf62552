/*
 * Turns bytes of the pages in a fixed table into UTF-16 text and back, using the C library's
 * iconv. A converter object is tied to one table index: for a single-byte page it reads a
 * 256-entry table shared by the whole process, for the others it owns its iconv handles. Whether a
 * page can be converted, its table and its reverse table are worked out at the first request and
 * then kept. Text that arrives in pieces goes through DecodeChunk in order, with the last piece
 * flagged so that held-back output is released and the state starts afresh.
 */
#include "viewer/TLCodePages.h"

#include <QHash>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <iconv.h>
#include <mutex>

namespace {

// The order is the menu's: the families follow each other in a fixed order
// and the index of an entry is what the view and its callers store.
const TTLCodePageEntry kCodePages[kTLCodePageCount] = {
    {0, cpfNone, "ANSI (Windows)", "WINDOWS-1252", true},                                       // 0
    {1, cpfNone, "OEM (DOS)", "CP437", true},                                                   // 1
    {2, cpfNone, "Mac", "MACINTOSH", true},                                                     // 2
    {1250, cpfCentralEuropean, "Central European (Windows)", "WINDOWS-1250", true},             // 3
    {852, cpfCentralEuropean, "Central European (DOS)", "CP852", true},                         // 4
    {28592, cpfCentralEuropean, "Central European (ISO)", "ISO-8859-2", true},                  // 5
    {10029, cpfCentralEuropean, "Central European (Mac)", "MAC-CENTRALEUROPE", true},           // 6
    {10010, cpfCentralEuropean, "Romanian (Mac)", "MACROMANIA", true},                          // 7
    {10082, cpfCentralEuropean, "Croatian (Mac)", "MACCROATIAN", true},                         // 8
    {20870, cpfCentralEuropean, "IBM EBCDIC (Multilingual Latin-2)", "IBM870", true},           // 9
    {1252, cpfWesternEuropean, "Western European (Windows)", "WINDOWS-1252", true},             // 10
    {850, cpfWesternEuropean, "Western European (DOS)", "CP850", true},                         // 11
    {28591, cpfWesternEuropean, "Western European (ISO)", "ISO-8859-1", true},                  // 12
    {28605, cpfWesternEuropean, "Latin 9 (ISO)", "ISO-8859-15", true},                          // 13
    {10000, cpfWesternEuropean, "Western European (Mac)", "MACINTOSH", true},                   // 14
    {858, cpfWesternEuropean, "OEM Multilingual Latin I + Euro", "CP858", true},                // 15
    {437, cpfWesternEuropean, "OEM United States", "CP437", true},                              // 16
    {860, cpfWesternEuropean, "Portuguese (DOS)", "CP860", true},                               // 17
    {861, cpfWesternEuropean, "Icelandic (DOS)", "CP861", true},                                // 18
    {863, cpfWesternEuropean, "French Canadian (DOS)", "CP863", true},                          // 19
    {865, cpfWesternEuropean, "Nordic (DOS)", "CP865", true},                                   // 20
    {10079, cpfWesternEuropean, "Icelandic (Mac)", "MAC-IS", true},                             // 21
    {28593, cpfWesternEuropean, "Latin 3 (ISO)", "ISO-8859-3", true},                           // 22
    {20127, cpfWesternEuropean, "US-ASCII", "ASCII", true},                                     // 23
    {20105, cpfWesternEuropean, "Western European (IA5)", "ISO_646.IRV:1991", true},            // 24
    {20106, cpfWesternEuropean, "German (IA5)", "ISO646-DE", true},                             // 25
    {20107, cpfWesternEuropean, "Swedish (IA5)", "ISO646-SE", true},                            // 26
    {20108, cpfWesternEuropean, "Norwegian (IA5)", "ISO646-NO", true},                          // 27
    {37, cpfWesternEuropean, "IBM EBCDIC (US-Canada)", "IBM037", true},                         // 28
    {500, cpfWesternEuropean, "IBM EBCDIC (International)", "IBM500", true},                    // 29
    {1047, cpfWesternEuropean, "IBM Latin-1", "IBM1047", true},                                 // 30
    {1140, cpfWesternEuropean, "IBM EBCDIC (US-Canada-Euro)", "IBM1140", true},                 // 31
    {1141, cpfWesternEuropean, "IBM EBCDIC (Germany-Euro)", "IBM1141", true},                   // 32
    {1144, cpfWesternEuropean, "IBM EBCDIC (Italy-Euro)", "IBM1144", true},                     // 33
    {1148, cpfWesternEuropean, "IBM EBCDIC (International-Euro)", "IBM1148", true},             // 34
    {20273, cpfWesternEuropean, "IBM EBCDIC (Germany)", "IBM273", true},                        // 35
    {20277, cpfWesternEuropean, "IBM EBCDIC (Denmark-Norway)", "IBM277", true},                 // 36
    {20278, cpfWesternEuropean, "IBM EBCDIC (Finland-Sweden)", "IBM278", true},                 // 37
    {20280, cpfWesternEuropean, "IBM EBCDIC (Italy)", "IBM280", true},                          // 38
    {20284, cpfWesternEuropean, "IBM EBCDIC (Spain)", "IBM284", true},                          // 39
    {20285, cpfWesternEuropean, "IBM EBCDIC (UK)", "IBM285", true},                             // 40
    {20297, cpfWesternEuropean, "IBM EBCDIC (France)", "IBM297", true},                         // 41
    {20871, cpfWesternEuropean, "IBM EBCDIC (Icelandic)", "IBM871", true},                      // 42
    {1257, cpfBaltic, "Baltic (Windows)", "WINDOWS-1257", true},                                // 43
    {775, cpfBaltic, "Baltic (DOS)", "CP775", true},                                            // 44
    {28594, cpfBaltic, "Baltic (ISO)", "ISO-8859-4", true},                                     // 45
    {28603, cpfBaltic, "Estonian (ISO)", "ISO-8859-13", true},                                  // 46
    {921, cpfBaltic, "Baltic (IBM 921)", "IBM921", true},                                       // 47
    {1251, cpfCyrillic, "Cyrillic (Windows)", "WINDOWS-1251", true},                            // 48
    {866, cpfCyrillic, "Cyrillic (DOS)", "CP866", true},                                        // 49
    {855, cpfCyrillic, "OEM Cyrillic", "CP855", true},                                          // 50
    {28595, cpfCyrillic, "Cyrillic (ISO)", "ISO-8859-5", true},                                 // 51
    {20866, cpfCyrillic, "Cyrillic (KOI8-R)", "KOI8-R", true},                                  // 52
    {21866, cpfCyrillic, "Cyrillic (KOI8-U)", "KOI8-U", true},                                  // 53
    {10007, cpfCyrillic, "Cyrillic (Mac)", "MAC-CYRILLIC", true},                               // 54
    {10017, cpfCyrillic, "Ukrainian (Mac)", "MACUKRAINIAN", true},                              // 55
    {20880, cpfCyrillic, "IBM EBCDIC (Cyrillic Russian)", "IBM880", true},                      // 56
    {21025, cpfCyrillic, "IBM EBCDIC (Cyrillic Serbian-Bulgarian)", "IBM1025", true},           // 57
    {1253, cpfGreek, "Greek (Windows)", "WINDOWS-1253", true},                                  // 58
    {28597, cpfGreek, "Greek (ISO)", "ISO-8859-7", true},                                       // 59
    {737, cpfGreek, "Greek (DOS)", "CP737", true},                                              // 60
    {869, cpfGreek, "Greek, Modern (DOS)", "CP869", true},                                      // 61
    {10006, cpfGreek, "Greek (Mac)", "MACGREEK", true},                                         // 62
    {875, cpfGreek, "IBM EBCDIC (Greek Modern)", "IBM875", true},                               // 63
    {20423, cpfGreek, "IBM EBCDIC (Greek)", "IBM423", true},                                    // 64
    {1254, cpfTurkey, "Turkish (Windows)", "WINDOWS-1254", true},                               // 65
    {857, cpfTurkey, "Turkish (DOS)", "CP857", true},                                           // 66
    {28599, cpfTurkey, "Turkish (ISO)", "ISO-8859-9", true},                                    // 67
    {10081, cpfTurkey, "Turkish (Mac)", "MACTURKISH", true},                                    // 68
    {1026, cpfTurkey, "IBM EBCDIC (Turkish Latin-5)", "IBM1026", true},                         // 69
    {20905, cpfTurkey, "IBM EBCDIC (Turkish)", "IBM905", true},                                 // 70
    {57002, cpfIndian, "ISCII Devanagari", "ISCII-DEV", false},                                 // 71
    {57003, cpfIndian, "ISCII Bengali", "ISCII-BNG", false},                                    // 72
    {57004, cpfIndian, "ISCII Tamil", "ISCII-TML", false},                                      // 73
    {57005, cpfIndian, "ISCII Telugu", "ISCII-TLG", false},                                     // 74
    {57006, cpfIndian, "ISCII Assamese", "ISCII-ASM", false},                                   // 75
    {57007, cpfIndian, "ISCII Oriya", "ISCII-ORI", false},                                      // 76
    {57008, cpfIndian, "ISCII Kannada", "ISCII-KND", false},                                    // 77
    {57009, cpfIndian, "ISCII Malayalam", "ISCII-MLM", false},                                  // 78
    {57010, cpfIndian, "ISCII Gujarati", "ISCII-GJR", false},                                   // 79
    {57011, cpfIndian, "ISCII Punjabi", "ISCII-PNJ", false},                                    // 80
    {1256, cpfArabic, "Arabic (Windows)", "WINDOWS-1256", true},                                // 81
    {28596, cpfArabic, "Arabic (ISO)", "ISO-8859-6", true},                                     // 82
    {708, cpfArabic, "Arabic (ASMO 708)", "ASMO-708", true},                                    // 83
    {720, cpfArabic, "Arabic (DOS)", "CP720", true},                                            // 84
    {864, cpfArabic, "Arabic (864)", "CP864", true},                                            // 85
    {10004, cpfArabic, "Arabic (Mac)", "MACARABIC", true},                                      // 86
    {20420, cpfArabic, "IBM EBCDIC (Arabic)", "IBM420", true},                                  // 87
    {1255, cpfHebrew, "Hebrew (Windows)", "WINDOWS-1255", false},                               // 88
    {862, cpfHebrew, "Hebrew (DOS)", "CP862", true},                                            // 89
    {28598, cpfHebrew, "Hebrew (ISO-Visual)", "ISO-8859-8", true},                              // 90
    {38598, cpfHebrew, "Hebrew (ISO-Logical)", "ISO-8859-8", true},                             // 91
    {10005, cpfHebrew, "Hebrew (Mac)", "MACHEBREW", true},                                      // 92
    {20424, cpfHebrew, "IBM EBCDIC (Hebrew)", "IBM424", true},                                  // 93
    {936, cpfChineseSimplified, "Chinese Simplified (GB2312)", "CP936", false},                 // 94
    {54936, cpfChineseSimplified, "Chinese Simplified (GB18030)", "GB18030", false},            // 95
    {51936, cpfChineseSimplified, "Chinese Simplified (EUC)", "EUC-CN", false},                 // 96
    {52936, cpfChineseSimplified, "Chinese Simplified (HZ)", "HZ-GB-2312", false},              // 97
    {50227, cpfChineseSimplified, "Chinese Simplified (ISO-2022)", "ISO-2022-CN", false},       // 98
    {10008, cpfChineseSimplified, "Chinese Simplified (Mac)", "MACCHINESESIMP", false},         // 99
    {935, cpfChineseSimplified, "IBM EBCDIC (Simplified Chinese)", "IBM935", false},            // 100
    {950, cpfChineseTraditional, "Chinese Traditional (Big5)", "CP950", false},                 // 101
    {20000, cpfChineseTraditional, "Chinese Traditional (CNS)", "EUC-TW", false},               // 102
    {51950, cpfChineseTraditional, "Chinese Traditional (EUC)", "EUC-TW", false},               // 103
    {50229, cpfChineseTraditional, "Chinese Traditional (ISO-2022)", "ISO-2022-CN-EXT", false}, // 104
    {10002, cpfChineseTraditional, "Chinese Traditional (Mac)", "MACCHINESETRAD", false},       // 105
    {937, cpfChineseTraditional, "IBM EBCDIC (Traditional Chinese)", "IBM937", false},          // 106
    {951, cpfChineseTraditional, "Chinese Traditional (Big5-HKSCS)", "BIG5-HKSCS", false},      // 107
    {932, cpfJapanese, "Japanese (Shift-JIS)", "CP932", false},                                 // 108
    {20932, cpfJapanese, "Japanese (JIS 0208-1990 and 0212-1990)", "EUC-JP-MS", false},         // 109
    {51932, cpfJapanese, "Japanese (EUC)", "EUC-JP", false},                                    // 110
    {50220, cpfJapanese, "Japanese (JIS)", "ISO-2022-JP", false},                               // 111
    {50222, cpfJapanese, "Japanese (JIS-Allow 1 byte Kana - SO/SI)", "ISO-2022-JP-3", false},   // 112
    {10001, cpfJapanese, "Japanese (Mac)", "MACJAPANESE", false},                               // 113
    {20290, cpfJapanese, "IBM EBCDIC (Japanese katakana)", "IBM290", true},                     // 114
    {930, cpfJapanese, "IBM EBCDIC (Japanese and Japanese Katakana)", "IBM930", false},         // 115
    {939, cpfJapanese, "IBM EBCDIC (Japanese and Japanese-Latin)", "IBM939", false},            // 116
    {949, cpfKorean, "Korean (Windows)", "CP949", false},                                       // 117
    {51949, cpfKorean, "Korean (EUC)", "EUC-KR", false},                                        // 118
    {1361, cpfKorean, "Korean (Johab)", "JOHAB", false},                                        // 119
    {50225, cpfKorean, "Korean (ISO-2022)", "ISO-2022-KR", false},                              // 120
    {10003, cpfKorean, "Korean (Mac)", "MACKOREAN", false},                                     // 121
    {933, cpfKorean, "IBM EBCDIC (Korean and Korean Extended)", "IBM933", false},               // 122
    {874, cpfThai, "Thai (Windows)", "WINDOWS-874", true},                                      // 123
    {28601, cpfThai, "Thai (TIS-620)", "TIS-620", true},                                        // 124
    {10021, cpfThai, "Thai (Mac)", "MACTHAI", true},                                            // 125
    {1160, cpfThai, "IBM EBCDIC (Thai)", "IBM1160", true},                                      // 126
    {1258, cpfVietnamese, "Vietnamese (Windows)", "WINDOWS-1258", false},                       // 127
    {1129, cpfVietnamese, "Vietnamese (IBM)", "IBM1129", true},                                 // 128
    {65001, cpfUnicode, "Unicode (UTF-8)", "UTF-8", false},                                     // 129
    {65000, cpfUnicode, "Unicode (UTF-7)", "UTF-7", false},                                     // 130
};

// Text goes through UTF-16 in the machine's byte order: the form QString
// holds, so no second conversion is needed.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char *kWideName = "UTF-16LE";
#else
// Either name states its byte order, so iconv puts no byte-order mark before the text.
// SingleByteTableOf depends on this: with a mark in front it would count two units for one byte
// and store U+FFFD instead of the character.
constexpr const char *kWideName = "UTF-16BE";
#endif

// The value iconv_open returns on failure, also used here for "not opened yet". A null test would
// not do, since failure is not reported as null.
const iconv_t kNoIconv = iconv_t(-1);

// Asked page by page: opening a converter loads the system's module for the
// page, and a text view needs one page, not all of them.
std::atomic<int8_t> gAvailable[kTLCodePageCount] = {}; // 0 not asked, 1 yes, 2 no

// Answers from gAvailable when the page was asked before, otherwise opens a converter as a probe
// and records the result. No lock is needed: two threads that both find 0 both probe, and each
// stores its own complete answer. The index is not checked here; TLCodePageAvailable does that
// before calling.
bool Available(int index)
{
    int8_t known = gAvailable[index].load(std::memory_order_acquire);
    if (known == 0) {
        // Only the direction from the page to UTF-16 is tried. Encoding needs a second converter,
        // which Encode opens and checks itself.
        const iconv_t cd = iconv_open(kWideName, kCodePages[index].IconvName);
        if (cd != kNoIconv)
            iconv_close(cd);
        // Failure is stored as 2, not 0, so that a page the library lacks is not probed again on
        // each call.
        known = cd != kNoIconv ? 1 : 2;
        gAvailable[index].store(known, std::memory_order_release);
    }
    return known == 1;
}

// Tables of the single-byte pages, built on first use and kept for the
// process: every converter of the page shares them.
struct TTables
{
    // Guards the slots of Table while they are looked up and filled. The arrays they point to need
    // no lock, because a table is complete before it is stored and is not changed afterwards.
    std::mutex Lock;
    // Each array has its own allocation, so the pointers handed out to converters stay valid while
    // other slots are filled.
    std::unique_ptr<std::array<char16_t, 256>> Table[kTLCodePageCount];
};
TTables &Tables()
{
    // A local static is constructed at the first call, and the language makes that construction
    // safe when several threads arrive together.
    static TTables t;
    return t;
}

// Returns the byte-to-character table of a page, building it by converting the 256 byte values one
// at a time. In WINDOWS-1252, for example, byte 0x80 yields the single unit 0x20AC, so entry 128
// holds the euro sign. The caller does not own the result. A null return means the converter could
// not be opened; nothing is stored then, so a later call tries again.
const std::array<char16_t, 256> *SingleByteTableOf(int index)
{
    TTables &t = Tables();
    // Held through the whole build, so two threads asking for the same page cannot both build it
    // and replace an array whose address was already given out.
    std::lock_guard<std::mutex> guard(t.Lock);
    if (t.Table[index])
        return t.Table[index].get();
    const iconv_t cd = iconv_open(kWideName, kCodePages[index].IconvName);
    if (cd == kNoIconv)
        return nullptr;
    auto table = std::make_unique<std::array<char16_t, 256>>();
    for (int b = 0; b < 256; ++b) {
        // Puts the converter back in its initial state, so that a byte refused in the previous
        // round cannot influence this one.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char in = char(b);
        // Room for four units, more than the one that is accepted, so a byte giving two characters
        // is seen as produced == 2 instead of failing for lack of space.
        char16_t out[4] = {};
        char *inPtr = &in;
        size_t inLeft = 1;
        char *outPtr = reinterpret_cast<char *>(out);
        size_t outLeft = sizeof out;
        // No flush follows, so a converter that holds a letter back to compose it with the next
        // one would produce 0 units here and the entry would become U+FFFD. Pages that compose
        // must therefore have SingleByte set to false in kCodePages, as WINDOWS-1255 and
        // WINDOWS-1258 have.
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // A byte the page leaves undefined, or one that would need a second
        // character (never a single-byte page's), shows as the mark.
        const size_t produced = (sizeof out - outLeft) / sizeof(char16_t);
        (*table)[b] = (r == size_t(-1) || inLeft != 0 || produced != 1) ? char16_t(0xFFFD) : out[0];
    }
    iconv_close(cd);
    t.Table[index] = std::move(table);
    return t.Table[index].get();
}

// The reverse of a single-byte table, for encoding.
struct TReverseTables
{
    // A lock of its own, separate from the one in TTables. ReverseTableOf receives the finished
    // forward table as an argument, so the two locks are not held together.
    std::mutex Lock;
    std::unique_ptr<QHash<char16_t, uint8_t>> Table[kTLCodePageCount];
};
// Builds the character-to-byte map of a page once and returns the stored one afterwards. The cache
// is keyed by index alone, so table must be the one SingleByteTableOf gives for that index. Bytes
// marked U+FFFD are left out; otherwise a U+FFFD in the text would be encoded as some undefined
// byte. The reference stays valid after the lock is released because a filled slot is not
// replaced.
const QHash<char16_t, uint8_t> &ReverseTableOf(int index, const std::array<char16_t, 256> &table)
{
    static TReverseTables t;
    std::lock_guard<std::mutex> guard(t.Lock);
    if (!t.Table[index]) {
        auto reverse = std::make_unique<QHash<char16_t, uint8_t>>();
        // The lowest byte wins where a page shows one character twice.
        for (int b = 255; b >= 0; --b)
            if (table[b] != 0xFFFD)
                reverse->insert(table[b], uint8_t(b));
        t.Table[index] = std::move(reverse);
    }
    return *t.Table[index];
}

} // namespace

// Falls back to entry 0 instead of failing, so a stored index that is out of range still gives a
// usable caption and page. The reference points into the constant table and does not expire.
const TTLCodePageEntry &TLCodePageEntry(int index)
{
    if (index < 0 || index >= kTLCodePageCount)
        index = 0;
    return kCodePages[index];
}

// Takes over the fallback of TLCodePageEntry: an index of -1 or 131 gives "ANSI (Windows)".
QString TLCodePageName(int index)
{
    return QString::fromLatin1(TLCodePageEntry(index).Name);
}

QString TLCodePageFamilyCaption(TTLCodePageFamily family)
{
    // There is no default case, which lets a compiler warn when a family is added to the enum
    // without a caption. The return after the switch serves values outside the enum.
    switch (family) {
    case cpfNone:
        return QString();
    case cpfCentralEuropean:
        return QStringLiteral("Central European");
    case cpfWesternEuropean:
        return QStringLiteral("Western European");
    case cpfBaltic:
        return QStringLiteral("Baltic");
    case cpfCyrillic:
        return QStringLiteral("Cyrillic");
    case cpfGreek:
        return QStringLiteral("Greek");
    case cpfTurkey:
        return QStringLiteral("Turkey");
    case cpfIndian:
        return QStringLiteral("Indian");
    case cpfArabic:
        return QStringLiteral("Arabic");
    case cpfHebrew:
        return QStringLiteral("Hebrew");
    case cpfChineseSimplified:
        return QStringLiteral("Chinese Simplified");
    case cpfChineseTraditional:
        return QStringLiteral("Chinese Traditional");
    case cpfJapanese:
        return QStringLiteral("Japanese");
    case cpfKorean:
        return QStringLiteral("Korean");
    case cpfThai:
        return QStringLiteral("Thai");
    case cpfVietnamese:
        return QStringLiteral("Vietnamese");
    case cpfUnicode:
        return QStringLiteral("Unicode");
    }
    return QString();
}

// Unlike TLCodePageEntry, an index outside the table is answered with false and not with entry 0.
// The converter's constructor relies on that to reject the -1 that TLCodePageIndexOf returns for
// an unknown page.
bool TLCodePageAvailable(int index)
{
    if (index < 0 || index >= kTLCodePageCount)
        return false;
    return Available(index);
}

// Compares the stored numbers only, not the converter names. 1252 therefore gives index 10,
// although entry 0 uses the same WINDOWS-1252 converter; entry 0 is found by asking for 0.
int TLCodePageIndexOf(int32_t codePage)
{
    for (int i = kTLCodePageCount - 1; i >= 0; --i)
        if (kCodePages[i].CodePage == codePage)
            return i;
    return -1;
}

// ---------------------------------------------------------------------------

struct TTLCodePageConverter::TIconvPair
{
    // Opened by the constructor and used by DecodeChunk. It carries shift state and held-back
    // characters from one piece to the next, which is why a converter cannot be shared between
    // threads.
    iconv_t Decoder = kNoIconv;
    // Stays unopened until the first Encode, so a converter that only decodes holds one handle.
    iconv_t Encoder = kNoIconv;
    // Closes whichever handles were opened. The pair lives behind a unique_ptr, so moving a
    // converter passes the pointer on and the handles are closed once.
    ~TIconvPair()
    {
        if (Decoder != kNoIconv)
            iconv_close(Decoder);
        if (Encoder != kNoIconv)
            iconv_close(Encoder);
    }
};

TTLCodePageConverter::TTLCodePageConverter() = default;

// Prepares the decoding side: the shared table for a single-byte page, an own iconv handle for the
// others. FIndex is assigned last, so each early return leaves it at -1 and IsValid() reports
// false.
TTLCodePageConverter::TTLCodePageConverter(int index)
{
    if (!TLCodePageAvailable(index))
        return;
    const TTLCodePageEntry &e = kCodePages[index];
    if (e.SingleByte) {
        FTable = SingleByteTableOf(index);
        if (!FTable)
            return;
    } else {
        auto pair = std::make_unique<TIconvPair>();
        pair->Decoder = iconv_open(kWideName, e.IconvName);
        if (pair->Decoder == kNoIconv)
            return;
        FIconv = std::move(pair);
    }
    FIndex = index;
}

// An unknown code page becomes index -1, which the constructor turns into an invalid converter, so
// callers need only test IsValid().
TTLCodePageConverter TTLCodePageConverter::ForCodePage(int32_t codePage)
{
    return TTLCodePageConverter(TLCodePageIndexOf(codePage));
}

// The destructor and the move operations are defaulted here and not in the header because
// unique_ptr needs the full definition of TIconvPair to delete it, and the header only declares
// that type.
TTLCodePageConverter::~TTLCodePageConverter() = default;
TTLCodePageConverter::TTLCodePageConverter(TTLCodePageConverter &&) noexcept = default;
TTLCodePageConverter &TTLCodePageConverter::operator=(TTLCodePageConverter &&) noexcept = default;

// Invalid is reported as -1 because 0 is a real value here: it is the number of the system's ANSI
// entry.
int32_t TTLCodePageConverter::CodePage() const
{
    return IsValid() ? kCodePages[FIndex].CodePage : -1;
}

// Drops the bytes of an unfinished sequence and returns the decoder to its initial shift state, so
// the next piece is read as the start of a new text. The encoder is left alone, since Encode
// resets it itself. Single-byte pages have no FIconv, hence the test.
void TTLCodePageConverter::Reset()
{
    FPending.clear();
    if (FIconv && FIconv->Decoder != kNoIconv)
        iconv(FIconv->Decoder, nullptr, nullptr, nullptr, nullptr);
}

// Handles bytes as one complete text. Because of the reset, calling it between two DecodeChunk
// calls throws away the sequence they had split.
QString TTLCodePageConverter::Decode(QByteArrayView bytes)
{
    Reset();
    return DecodeChunk(bytes, true);
}

// Decodes one piece, continuing from where the previous call stopped. In UTF-8, a piece ending in
// E2 82 keeps those two bytes in FPending; if the next piece starts with AC, the three are decoded
// together as the euro sign. With last set, E2 82 cannot be completed and gives two U+FFFD marks,
// one for each byte. An empty piece with last set is a valid way to end the text.
QString TTLCodePageConverter::DecodeChunk(QByteArrayView bytes, bool last)
{
    if (!IsValid())
        return QString();
    // One byte is one character here, so nothing can be split between pieces and both last and
    // FPending are irrelevant.
    if (FTable) {
        QString out(bytes.size(), Qt::Uninitialized);
        QChar *d = out.data();
        const auto *s = reinterpret_cast<const uint8_t *>(bytes.data());
        for (qsizetype i = 0; i < bytes.size(); ++i)
            d[i] = QChar((*FTable)[s[i]]);
        return out;
    }
    // Owns the joined bytes when there is a remainder from the previous piece. It must outlive the
    // loop, because in is only a view and inPtr runs through the same memory.
    QByteArray input;
    QByteArrayView in = bytes;
    if (!FPending.isEmpty()) {
        input = FPending + bytes.toByteArray();
        // Cleared once the bytes are in input; otherwise they would be put in front of the
        // following piece a second time.
        FPending.clear();
        in = input;
    }
    QString out;
    out.reserve(in.size() + 4);
    // The cast only satisfies iconv's signature, which takes a non-const pointer; the input bytes
    // are read, not written.
    char *inPtr = const_cast<char *>(in.data());
    size_t inLeft = size_t(in.size());
    char16_t buffer[2048];
    const iconv_t cd = FIconv->Decoder;
    while (inLeft > 0) {
        char *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Appended before the result is examined, because a call that stops with an error has
        // still converted everything before the place where it stopped.
        out.append(reinterpret_cast<const QChar *>(buffer), qsizetype((sizeof buffer - outLeft) / sizeof(char16_t)));
        if (r != size_t(-1))
            continue;
        // The buffer was full. inPtr and inLeft have already moved on, so the next round continues
        // with an empty buffer: 10000 ASCII bytes in UTF-8 take four rounds of 2048 characters and
        // one of 1808.
        if (errno == E2BIG)
            continue;
        // EINVAL means the input ends inside a sequence that could still become valid, which is an
        // error only when no further piece follows. With last set it falls through to the mark
        // below, as does a sequence that is wrong in itself.
        if (errno == EINVAL && !last) {
            // A sequence the next piece completes.
            FPending = QByteArray(inPtr, qsizetype(inLeft));
            inLeft = 0;
            break;
        }
        // Not a sequence of the page (or cut off at the very end): one mark,
        // then go on with the next byte, as other readers of broken text do.
        out.append(QChar(0xFFFD));
        // Some converters (the ISO-2022 ones) take the refused byte in
        // themselves; with nothing left there is nothing more to skip.
        if (inLeft == 0)
            break;
        // Skips a single byte and not the whole supposed sequence, so a valid character starting
        // right after the bad byte is still found.
        ++inPtr;
        --inLeft;
    }
    if (last) {
        // Some pages hold back a character until they know the next one
        // (composing ones); the end of the text lets it go.
        char *outPtr = reinterpret_cast<char *>(buffer);
        size_t outLeft = sizeof buffer;
        // With no input but an output buffer, iconv writes out what it was still holding. The call
        // in Reset passes no buffer and would lose that character.
        iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
        out.append(reinterpret_cast<const QChar *>(buffer), qsizetype((sizeof buffer - outLeft) / sizeof(char16_t)));
        // Leaves the decoder in its initial state, so the next DecodeChunk call may begin another
        // text without a Reset.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

// Encodes a complete text in one call; unlike decoding, there is no form for pieces, so a
// surrogate pair must not be split between two calls. It is not const because it may open the
// encoder. An empty result can mean empty text, an invalid converter or an encoder that could not
// be opened.
QByteArray TTLCodePageConverter::Encode(QStringView text)
{
    if (!IsValid())
        return QByteArray();
    if (FTable) {
        const QHash<char16_t, uint8_t> &reverse = ReverseTableOf(FIndex, *FTable);
        QByteArray out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The map is keyed by single UTF-16 units. A character outside the basic plane is two
            // surrogates, neither of which a single-byte page contains, so the pair is handled as
            // one unmapped character.
            const char16_t c = text[i].unicode();
            const auto it = reverse.constFind(c);
            out.append(it != reverse.constEnd() ? char(it.value()) : '?');
            // A pair stands for one character, so it gives one mark.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
        }
        return out;
    }
    // Opened at the first use and kept for later calls. This can fail on a converter whose
    // IsValid() is true, since availability was tested for decoding only; the handle then stays
    // kNoIconv and the next call tries again.
    if (FIconv->Encoder == kNoIconv) {
        FIconv->Encoder = iconv_open(kCodePages[FIndex].IconvName, kWideName);
        if (FIconv->Encoder == kNoIconv)
            return QByteArray();
    }
    const iconv_t cd = FIconv->Encoder;
    // Starts from the initial shift state, so the result does not depend on what was encoded
    // before.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out;
    char buffer[4096];
    char *inPtr = reinterpret_cast<char *>(const_cast<QChar *>(text.data()));
    // iconv counts bytes, not characters: three UTF-16 units make 6.
    size_t inLeft = size_t(text.size()) * sizeof(char16_t);
    while (inLeft > 0) {
        char *outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Keeps the output produced before a stop, whether the call finished, ran out of room or
        // met a character it cannot convert.
        out.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        // A character the page lacks (or half a pair): "?" for it.
        const char16_t c = *reinterpret_cast<const char16_t *>(inPtr);
        // Bytes of input to pass over: 2 for a lone unit, 4 for a complete surrogate pair. An
        // emoji missing from the page, such as D83D DE00, so becomes one "?" and its second half
        // is not reported again.
        size_t skip = sizeof(char16_t);
        if (QChar::isHighSurrogate(c) && inLeft >= 2 * sizeof(char16_t) &&
            QChar::isLowSurrogate(reinterpret_cast<const char16_t *>(inPtr)[1]))
            skip *= 2;
        // Fallback for a converter that refuses even the question mark: this plain byte is then
        // appended as it is.
        char q = '?';
        char *qPtr = &q;
        size_t qLeft = 1;
        // The mark goes through the converter too: shift states must see it.
        char16_t wq = u'?';
        char *wqPtr = reinterpret_cast<char *>(&wq);
        size_t wqLeft = sizeof wq;
        outPtr = buffer;
        outLeft = sizeof buffer;
        // In ISO-2022-JP, for example, a mark that follows a kanji needs the escape sequence back
        // to ASCII first. A bare 0x3F put there would be read as half of a two-byte character.
        if (iconv(cd, &wqPtr, &wqLeft, &outPtr, &outLeft) == size_t(-1))
            out.append(qPtr, qsizetype(qLeft));
        else
            out.append(buffer, qsizetype(sizeof buffer - outLeft));
        // Moves past the replaced character only now, because iconv leaves inPtr at the character
        // it refused; without this step the loop would meet it again forever.
        inPtr += skip;
        inLeft -= skip;
    }
    char *outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // Ends the text in the initial shift state. For ISO-2022-JP text ending in a kanji this adds
    // the escape sequence that returns to ASCII, so bytes appended after the result are not
    // misread; pages without shift states add nothing.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, qsizetype(sizeof buffer - outLeft));
    return out;
}
