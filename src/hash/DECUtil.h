// Text formats of digests and the small byte routines the hash classes share:
// byte-order reversal, XOR of buffers and the wiping of memory that held
// message data or digests.
#pragma once

#include "hash/DECHashBase.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Reverses the order of Size bytes in place.
void SwapBytes(void *Buffer, int32_t Size);
inline uint32_t SwapUInt32(uint32_t Value)
{
    return __builtin_bswap32(Value);
}
inline int64_t SwapInt64(int64_t Value)
{
    return static_cast<int64_t>(__builtin_bswap64(static_cast<uint64_t>(Value)));
}
// Count byte-reversed 32-bit words (64-bit values) from Source to Dest; nothing for Count below 1.
void SwapUInt32Buffer(const void *Source, void *Dest, int32_t Count);
void SwapInt64Buffer(const void *Source, void *Dest, int32_t Count);
// Dest[i] = Left[i] xor Right[i] for i below Size.
void XORBuffers(const void *Left, const void *Right, int32_t Size, void *Dest);

// Overwrites Size bytes with 0x55, 0xAA, 0xFF and finally 0x00. The writes go
// through a volatile pointer so the compiler cannot drop them as dead stores
// to memory about to be freed.
void ProtectBuffer(void *Buffer, uint64_t Size);
// Wipes the array's own storage (a text shared with other holders is first
// copied, so they keep theirs) and empties the variable.
void ProtectBytes(QByteArray &Data);
void ProtectString(QByteArray &Data);

// The base of the text formats. Formats are never instantiated by callers: a
// format class is referred to by its one constant instance (TDECFormatClass),
// and every operation is a class operation working through the virtual Do*.
class TDECFormat : public TDECObject
{
public:
    // Empty input gives an empty result without calling DoEncode / DoDecode.
    QByteArray Encode(const QByteArray &Data) const;
    QByteArray Encode(const void *Data, int32_t Size) const;
    QByteArray Decode(const QByteArray &Data) const;
    QByteArray Decode(const void *Data, int32_t Size) const;
    bool IsValid(const QByteArray &Data) const;
    bool IsValid(const void *Data, int32_t Size) const;

    // The given class, or TFormat_Copy when none is given.
    static TDECFormatClass ValidFormat(TDECFormatClass Format);
    // a..z to A..Z; every other byte (also 128 and above) unchanged.
    static uint8_t UpCaseBinary(uint8_t Value);
    // First i with 0 <= i <= Len and i < Table.size() holding Value, else -1.
    static int32_t TableFindBinary(uint8_t Value, const QByteArray &Table, int32_t Len);

    // The format registry and its look-ups.
    static TDECClassList<TDECFormat> &ClassList();
    static TDECFormatClass ClassByName(const QString &Name);
    static TDECFormatClass ClassByIdentity(int64_t Identity);

    virtual void DoEncode(const void *Source, QByteArray &Dest, int32_t Size) const;
    virtual void DoDecode(const void *Source, QByteArray &Dest, int32_t Size) const;
    virtual bool DoIsValid(const void *Source, int32_t Size) const;
    virtual QString FilterChars() const;

protected:
    TDECFormat() = default;
};

// The raw bytes unchanged: the fallback when no format is given.
class TFormat_Copy : public TDECFormat
{
public:
    static TDECFormatClass Class();
    const char *ClassName() const override { return "TFormat_Copy"; }
    void DoEncode(const void *Source, QByteArray &Dest, int32_t Size) const override;
    void DoDecode(const void *Source, QByteArray &Dest, int32_t Size) const override;
    bool DoIsValid(const void *Source, int32_t Size) const override;
};

// Upper-case hexadecimal, two characters per byte, no separators: the text
// of every digest the program shows, writes or uses as a key.
class TFormat_HEX : public TDECFormat
{
public:
    static TDECFormatClass Class();
    const char *ClassName() const override { return "TFormat_HEX"; }
    void DoEncode(const void *Source, QByteArray &Dest, int32_t Size) const override;
    void DoDecode(const void *Source, QByteArray &Dest, int32_t Size) const override;
    bool DoIsValid(const void *Source, int32_t Size) const override;
    QString FilterChars() const override;
    // The 48 characters accepted in hexadecimal text; positions 0-15 are the digits.
    virtual QByteArray CharTableBinary() const;
};
