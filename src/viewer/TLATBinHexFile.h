#pragma once
// The view's private parts: the file read through a small window and the
// 8-bit decoding of its bytes.

#include "TLCodePages.h"
#include "platform/nativefs/TLNativePath.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// The file behind the view: read through a small window that follows the
// positions asked for. pread (not a mapping) so that a file truncated by
// another program reads as zeros instead of killing the process.

class TTLATBinHexFile
{
public:
    ~TTLATBinHexFile() { Close(); }

    bool Open(const QString &AName)
    {
        Close();
        const QByteArray native = ToNativePath(AName);
        FFd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0)
            return false;
        const off_t end = ::lseek(FFd, 0, SEEK_END);
        if (end < 0) {
            Close();
            return false;
        }
        FSize = end;
        FName = AName;
        FWinStart = 0;
        FWin.clear();
        return true;
    }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FSize = 0;
        FWin.clear();
        FWin.squeeze();
        FWinStart = 0;
        FName.clear();
    }
    void Refresh()
    {
        if (FFd < 0)
            return;
        const off_t end = ::lseek(FFd, 0, SEEK_END);
        FSize = end < 0 ? 0 : end;
        FWin.clear();
        FWinStart = 0;
    }
    bool IsOpen() const { return FFd >= 0; }
    int64_t Size() const { return FSize; }
    const QString &Name() const { return FName; }

    inline int Byte(int64_t APos) const
    {
        if (APos < 0 || APos >= FSize)
            return -1;
        const uint64_t off = uint64_t(APos - FWinStart);
        if (off < uint64_t(FWin.size()))
            return uchar(FWin.constData()[off]);
        Load(APos);
        return uchar(FWin.constData()[APos - FWinStart]);
    }

    // Reads [APos, APos+ALen) clipped to the file; missing bytes read as 0.
    int64_t Read(int64_t APos, char *ABuf, int64_t ALen) const
    {
        if (APos < 0 || APos >= FSize || ALen <= 0)
            return 0;
        ALen = std::min(ALen, FSize - APos);
        int64_t done = 0;
        while (done < ALen) {
            const ssize_t n = ::pread(FFd, ABuf + done, size_t(ALen - done), off_t(APos + done));
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                std::memset(ABuf + done, 0, size_t(ALen - done));
                break;
            }
            done += n;
        }
        return ALen;
    }
    int64_t WindowBytes() const { return FWin.capacity(); }

private:
    static constexpr int64_t cWindow = 256 * 1024;
    void Load(int64_t APos) const
    {
        int64_t start = std::max<int64_t>(0, APos - cWindow / 2) & ~int64_t(4095);
        const int64_t len = std::min(cWindow, FSize - start);
        FWin.resize(len);
        Read(start, FWin.data(), len);
        FWinStart = start;
    }

    int FFd = -1;
    int64_t FSize = 0;
    QString FName;
    mutable int64_t FWinStart = 0;
    mutable QByteArray FWin;
};

// ---------------------------------------------------------------------------
// 8-bit decoding: UTF-8 sequences, or one character per byte from a table.

class TTLATBinHexDecoder
{
public:
    explicit TTLATBinHexDecoder(int ACodePage) { SetCodePage(ACodePage); }
    void SetCodePage(int ACodePage)
    {
        FUtf8 = ACodePage == kCodePageUtf8;
        FConv = FUtf8 ? TTLCodePageConverter() : TTLCodePageConverter::ForCodePage(ACodePage);
        const std::array<char16_t, 256> *table = FConv.SingleByteTable();
        for (int i = 0; i < 256; ++i)
            FTable[i] = table ? QChar((*table)[i]) : QChar(char16_t(i)); // Latin-1 without a table
        FMultiByte = !FUtf8 && FConv.IsValid() && !FConv.IsSingleByte();
    }
    bool IsUtf8() const { return FUtf8; }
    bool IsSingleByte() const { return !FUtf8 && !FMultiByte; }
    QChar TableChar(int AByte) const { return FTable[AByte & 0xFF]; }

    // Length in bytes of the character at Pos and its code point; a byte
    // that starts no valid character gives one byte and U+FFFD.
    int Decode(const TTLATBinHexFile &F, int64_t APos, char32_t &ACode) const
    {
        const int b = F.Byte(APos);
        if (b < 0) {
            ACode = 0;
            return 1;
        }
        if (FMultiByte)
            return DecodeMultiByte(F, APos, ACode);
        if (!FUtf8 || b < 0x80) {
            ACode = FUtf8 ? char32_t(b) : FTable[b].unicode();
            return 1;
        }
        int n;
        char32_t cp;
        char32_t minCp;
        if ((b & 0xE0) == 0xC0) {
            n = 2;
            cp = b & 0x1F;
            minCp = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            n = 3;
            cp = b & 0x0F;
            minCp = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            n = 4;
            cp = b & 0x07;
            minCp = 0x10000;
        } else {
            ACode = 0xFFFD;
            return 1;
        }
        for (int i = 1; i < n; ++i) {
            const int c = F.Byte(APos + i);
            if (c < 0 || (c & 0xC0) != 0x80) {
                ACode = 0xFFFD;
                return 1;
            }
            cp = (cp << 6) | char32_t(c & 0x3F);
        }
        if (cp < minCp || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ACode = 0xFFFD;
            return 1;
        }
        ACode = cp;
        return n;
    }

    QString DecodeBytes(const QByteArray &ABytes) const
    {
        if (FUtf8)
            return QString::fromUtf8(ABytes); // invalid bytes become U+FFFD
        if (FMultiByte)
            return FConv.Decode(ABytes);
        QString s;
        s.reserve(ABytes.size());
        for (char c : ABytes)
            s.append(FTable[uchar(c)]);
        return s;
    }
    QByteArray EncodeText(const QString &AText) const
    {
        if (FUtf8)
            return AText.toUtf8();
        if (FConv.IsValid())
            return FConv.Encode(AText);
        return AText.toLatin1();
    }

private:
    // The shortest run of bytes (up to 4) the page turns into one character.
    int DecodeMultiByte(const TTLATBinHexFile &F, int64_t APos, char32_t &ACode) const
    {
        char bytes[4];
        int have = 0;
        for (int n = 1; n <= 4; ++n) {
            const int c = F.Byte(APos + n - 1);
            if (c < 0)
                break;
            bytes[have++] = char(c);
            const QString s = FConv.Decode(QByteArrayView(bytes, have));
            const QList<uint> ucs = s.toUcs4();
            if (ucs.size() == 1 && ucs[0] != 0xFFFD) {
                ACode = ucs[0];
                return n;
            }
        }
        ACode = 0xFFFD;
        return 1;
    }

    bool FUtf8 = true;
    bool FMultiByte = false;
    mutable TTLCodePageConverter FConv; // converting keeps state between calls
    QChar FTable[256];
};
