/*
 * Turns bytes into text and back, and offers the byte-level routines for reversing, combining and
 * wiping buffers. The array overloads of Encode, Decode and IsValid pass on to the pointer
 * overloads, which call the virtual Do methods of the chosen format. Encode and Decode stop sizes
 * below one before that call, so those Do methods normally see real data. Hexadecimal decoding and
 * checking share one character table, whose order supplies the digit values.
 */
#include "hash/DECUtil.h"

#include <cstring>

void SwapBytes(void *Buffer, int32_t Size)
{
    // Two indices close in from both ends, so an odd middle byte stays put and a Size of 0 or 1
    // does nothing: 01 02 03 becomes 03 02 01.
    auto *p = static_cast<uint8_t *>(Buffer);
    for (int32_t i = 0, j = Size - 1; i < j; ++i, --j)
        std::swap(p[i], p[j]);
}

void SwapUInt32Buffer(const void *Source, void *Dest, int32_t Count)
{
    const auto *s = static_cast<const uint8_t *>(Source);
    auto *d = static_cast<uint8_t *>(Dest);
    for (int32_t i = 0; i < Count; ++i) {
        uint32_t v;
        // Copying through a local value allows unaligned buffers. Source and Dest may also be the
        // same address, because each word is read whole before it is written back.
        std::memcpy(&v, s + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(d + 4 * i, &v, 4);
    }
}

void SwapInt64Buffer(const void *Source, void *Dest, int32_t Count)
{
    const auto *s = static_cast<const uint8_t *>(Source);
    auto *d = static_cast<uint8_t *>(Dest);
    for (int32_t i = 0; i < Count; ++i) {
        uint64_t v;
        std::memcpy(&v, s + 8 * i, 8);
        v = __builtin_bswap64(v);
        std::memcpy(d + 8 * i, &v, 8);
    }
}

void XORBuffers(const void *Left, const void *Right, int32_t Size, void *Dest)
{
    const auto *l = static_cast<const uint8_t *>(Left);
    const auto *r = static_cast<const uint8_t *>(Right);
    auto *d = static_cast<uint8_t *>(Dest);
    // Dest may be Left or Right itself, since position i is read before it is written and is not
    // needed again.
    for (int32_t i = 0; i < Size; ++i)
        d[i] = l[i] ^ r[i];
}

void ProtectBuffer(void *Buffer, uint64_t Size)
{
    if (Size == 0 || !Buffer)
        return;
    volatile uint8_t *p = static_cast<volatile uint8_t *>(Buffer);
    // Each pattern covers the whole buffer before the next begins, and zero must stay last because
    // it is what remains in memory.
    for (const uint8_t pattern : {uint8_t(0x55), uint8_t(0xAA), uint8_t(0xFF), uint8_t(0x00)})
        for (uint64_t i = 0; i < Size; ++i)
            p[i] = pattern;
}

void ProtectBytes(QByteArray &Data)
{
    if (Data.isEmpty())
        return;
    // data() gives this variable storage of its own first.
    ProtectBuffer(Data.data(), static_cast<uint64_t>(Data.size()));
    Data = QByteArray();
}

void ProtectString(QByteArray &Data)
{
    ProtectBytes(Data);
}

// ---- formats -------------------------------------------------------------

QByteArray TDECFormat::Encode(const void *Data, int32_t Size) const
{
    QByteArray result;
    if (Size < 1)
        return result;
    DoEncode(Data, result, Size);
    return result;
}

QByteArray TDECFormat::Encode(const QByteArray &Data) const
{
    return Encode(Data.constData(), static_cast<int32_t>(Data.size()));
}

QByteArray TDECFormat::Decode(const void *Data, int32_t Size) const
{
    QByteArray result;
    if (Size < 1)
        return result;
    DoDecode(Data, result, Size);
    return result;
}

QByteArray TDECFormat::Decode(const QByteArray &Data) const
{
    return Decode(Data.constData(), static_cast<int32_t>(Data.size()));
}

bool TDECFormat::IsValid(const void *Data, int32_t Size) const
{
    return DoIsValid(Data, Size);
}

bool TDECFormat::IsValid(const QByteArray &Data) const
{
    // Empty input counts as valid without asking the format; the pointer overload has no such
    // shortcut and hands even size 0 to DoIsValid.
    if (Data.isEmpty())
        return true;
    return IsValid(Data.constData(), static_cast<int32_t>(Data.size()));
}

TDECFormatClass TDECFormat::ValidFormat(TDECFormatClass Format)
{
    return Format ? Format : TFormat_Copy::Class();
}

uint8_t TDECFormat::UpCaseBinary(uint8_t Value)
{
    return (Value >= 'a' && Value <= 'z') ? static_cast<uint8_t>(Value - ('a' - 'A')) : Value;
}

int32_t TDECFormat::TableFindBinary(uint8_t Value, const QByteArray &Table, int32_t Len)
{
    // Len is the last index to test, not a count: 18 looks at up to 19 entries. The second
    // condition keeps a large Len inside the table.
    for (int32_t i = 0; i <= Len && i < Table.size(); ++i)
        if (static_cast<uint8_t>(Table.at(i)) == Value)
            return i;
    return -1;
}

TDECClassList<TDECFormat> &TDECFormat::ClassList()
{
    // Filled on first use, so it is ready even when called during static initialisation. A format
    // has to be registered here to be in the list from the start.
    static TDECClassList<TDECFormat> list = [] {
        TDECClassList<TDECFormat> l;
        l.RegisterClass(TFormat_Copy::Class());
        l.RegisterClass(TFormat_HEX::Class());
        return l;
    }();
    return list;
}

void TDECFormat::DoEncode(const void *, QByteArray &, int32_t) const
{
    // A format that does not override this fails at its first non-empty Encode, not at compile
    // time; empty input returns earlier and never gets here.
    throw EDECAbstractError::ForClass(GetShortClassName());
}

void TDECFormat::DoDecode(const void *, QByteArray &, int32_t) const
{
    throw EDECAbstractError::ForClass(GetShortClassName());
}

bool TDECFormat::DoIsValid(const void *, int32_t) const
{
    throw EDECAbstractError::ForClass(GetShortClassName());
}

QString TDECFormat::FilterChars() const
{
    return {};
}

TDECFormatClass TFormat_Copy::Class()
{
    static const TFormat_Copy instance;
    return &instance;
}

void TFormat_Copy::DoEncode(const void *Source, QByteArray &Dest, int32_t Size) const
{
    // Makes a deep copy, so the result outlives Source. Size must not be negative here, as
    // QByteArray would then search for a terminating zero; Encode ensures that.
    Dest = QByteArray(static_cast<const char *>(Source), Size);
}

void TFormat_Copy::DoDecode(const void *Source, QByteArray &Dest, int32_t Size) const
{
    Dest = QByteArray(static_cast<const char *>(Source), Size);
}

bool TFormat_Copy::DoIsValid(const void *, int32_t Size) const
{
    return Size >= 0;
}

TDECFormatClass TFormat_HEX::Class()
{
    static const TFormat_HEX instance;
    return &instance;
}

QByteArray TFormat_HEX::CharTableBinary() const
{
    // The order matters for the first 19 entries: DoDecode uses positions 0 to 15 as digit values
    // and treats 16 to 18 (X, $ and blank) as non-digits.
    static const char table[] = "0123456789ABCDEF"
                                "X$ "
                                "abcdefhHx"
                                "()[]{},;:-_/\\*+\"'"
                                "\t\n\r";
    static_assert(sizeof(table) - 1 == 48);
    // The array refers to the characters without copying them, which works because the table is
    // static.
    return QByteArray::fromRawData(table, 48);
}

void TFormat_HEX::DoEncode(const void *Source, QByteArray &Dest, int32_t Size) const
{
    static const char digits[] = "0123456789ABCDEF";
    const auto *s = static_cast<const uint8_t *>(Source);
    Dest.resize(2 * static_cast<qsizetype>(Size));
    char *d = Dest.data();
    for (int32_t i = 0; i < Size; ++i) {
        // The high nibble comes first: 0xAF gives 10 and 15, hence "AF".
        d[2 * i] = digits[s[i] >> 4];
        d[2 * i + 1] = digits[s[i] & 0x0F];
    }
}

void TFormat_HEX::DoDecode(const void *Source, QByteArray &Dest, int32_t Size) const
{
    const QByteArray table = CharTableBinary();
    const auto *s = static_cast<const uint8_t *>(Source);
    // Two characters make at most one byte, so this is the upper limit; skipped characters leave
    // it partly unused until the final resize.
    Dest = QByteArray(Size / 2, '\0');
    qsizetype out = 0;
    bool highNibble = true;
    bool sawDigit = false;
    for (int32_t i = 0; i < Size; ++i) {
        int32_t pos = TableFindBinary(s[i], table, 18);
        // Lower-case digits miss the first search and are found here: "c" becomes "C" at position
        // 12.
        if (pos < 0)
            pos = TableFindBinary(UpCaseBinary(s[i]), table, 16);
        if (pos < 0)
            throw EDECFormatException(QStringLiteral("Input is not an valid %1 format").arg(GetShortClassName()));
        if (pos > 15) {
            // A "$" or blank before the first digit ends a prefix ("0x", "$"): start over.
            if (!sawDigit && (pos == 17 || pos == 18)) {
                out = 0;
                highNibble = true;
            }
            // Skipping leaves the nibble phase alone, so "A B" still decodes to the single byte
            // 0xAB.
            continue;
        }
        // Reached only by the last digit of an odd-length text: "ABC" has room for one byte, and
        // the C is dropped.
        if (out >= Dest.size())
            break;
        sawDigit = true;
        if (highNibble) {
            Dest[out] = static_cast<char>(pos << 4);
        } else {
            Dest[out] = static_cast<char>(static_cast<uint8_t>(Dest[out]) | pos);
            // Moves on only after the low nibble, so out counts complete bytes.
            ++out;
        }
        highNibble = !highNibble;
    }
    // Cuts unused space and a byte with only its high nibble: "AB C" reserves two bytes but
    // returns just 0xAB.
    Dest.resize(out);
}

bool TFormat_HEX::DoIsValid(const void *Source, int32_t Size) const
{
    if (Size % 2 != 0)
        return false;
    const QByteArray table = CharTableBinary();
    const auto *s = static_cast<const uint8_t *>(Source);
    for (int32_t i = 0; i < Size; ++i)
        if (!table.contains(static_cast<char>(s[i])))
            return false;
    return true;
}

QString TFormat_HEX::FilterChars() const
{
    return QStringLiteral("0123456789ABCDEF");
}
