// The hash class framework: the root object with its class identity, the
// class registries, the block buffer and the 256-bit message bit counter, the
// calling order Init / Calc / Done / digest, the one-shot operations, hashing
// of streams and files with progress, the error family and the bit-sized
// variant the SHA-3 classes rest on.
//
// An algorithm class derives from TDECHashExtended (or TDECHashBit), fills in
// DoInit, DoTransform, DoDone, Digest, DigestSize and BlockSize, and puts
// DEC_HASH_CLASS(Name) in its declaration and DEC_HASH_CLASS_IMPL(Name) in its
// source, which give it its class reference (Name::Class()) and a destructor
// that wipes digest and buffer; members after the macro are public. Registration of
// every class in the published order is in DECHashRegistry.cpp.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class QIODevice;
class TDECHash;
class TDECFormat;
using TDECFormatClass = const TDECFormat *;

// ---- errors -------------------------------------------------------------

// The library's failures carry fixed English texts (not localised).
class EDECException : public std::exception
{
public:
    explicit EDECException(const QString &Message);
    const char *what() const noexcept override { return FWhat.c_str(); }
    QString Message() const { return FMessage; }

private:
    QString FMessage;
    std::string FWhat;
};
class EDECHashException : public EDECException
{
public:
    using EDECException::EDECException;
};
class EDECFormatException : public EDECException
{
public:
    using EDECException::EDECException;
};
class EDECAbstractError : public EDECException
{
public:
    using EDECException::EDECException;
    // "Abstract Error: %s is not implemented" with the short class name.
    static EDECAbstractError ForClass(const QString &ShortClassName);
};
class EDECClassNotRegisteredException : public EDECException
{
public:
    using EDECException::EDECException;
};

// ---- root object and class identity ----------------------------------------

// The start value of the identity CRC.
inline constexpr uint32_t IdentityBase = 0x25844852;

class TDECObject
{
public:
    virtual ~TDECObject() = default;
    // The full class name, prefix included ("THash_MD5").
    virtual const char *ClassName() const = 0;
    // The class's 64-bit key: a CRC-32 continued from IdentityBase over the
    // upper-case class name padded in front with "Z" to 256 characters.
    int64_t Identity() const { return IdentityOfClassName(ClassName()); }
    QString GetShortClassName() const { return GetShortClassNameFromName(QString::fromLatin1(ClassName())); }

    static int64_t IdentityOfClassName(const char *ClassName);
    // The name without everything up to and including its first "_"; a name
    // without "_" is returned whole.
    static QString GetShortClassNameFromName(const QString &Name);
};

// A reference to a hash class: what a class is called and how to make one.
// The classes' sizes are answered through a short-lived object.
class TDECHashClassRef
{
public:
    using TFactory = std::unique_ptr<TDECHash> (*)();
    TDECHashClassRef(const char *ClassName, TFactory Factory) : FClassName(ClassName), FFactory(Factory) {}
    const char *ClassName() const { return FClassName; }
    int64_t Identity() const { return TDECObject::IdentityOfClassName(FClassName); }
    QString GetShortClassName() const { return TDECObject::GetShortClassNameFromName(QString::fromLatin1(FClassName)); }
    std::unique_ptr<TDECHash> Create() const { return FFactory(); }
    int32_t DigestSize() const;
    int32_t BlockSize() const;

private:
    const char *FClassName;
    TFactory FFactory;
};
using TDECHashClass = const TDECHashClassRef *;

// A class registry: classes under their identity, enumerated in the order they
// were registered. Built at library start-up, only read afterwards.
template <class TClassRef> class TDECClassList
{
public:
    // A class whose identity is already present is refused (duplicate key).
    void RegisterClass(const TClassRef *Class);
    void UnregisterClass(const TClassRef *Class);
    // Null when absent.
    const TClassRef *Find(int64_t Identity) const;
    // The look-up rules of ClassByName; null when nothing matches.
    const TClassRef *FindByName(const QString &Name) const;
    const QList<const TClassRef *> &Classes() const { return FClasses; }
    int Count() const { return FClasses.size(); }
    // Every registered class's full name, in registration order.
    QStringList GetClassList() const;

private:
    QList<const TClassRef *> FClasses;
};

// ---- the hash classes ----------------------------------------------------

enum class TDECProgressState
{
    Started,
    Processing,
    Finished
};
// (Size: the end position, Pos: the current position, State).
using TDECProgressEvent = std::function<void(int64_t Size, int64_t Pos, TDECProgressState State)>;

// The read chunk of CalcStream; 0 or below is taken as 8192.
extern std::atomic<int32_t> StreamBufferSize;

class TDECHash : public TDECObject
{
public:
    TDECHash() = default;
    TDECHash(const TDECHash &) = delete;
    TDECHash &operator=(const TDECHash &) = delete;
    ~TDECHash() override;

    virtual TDECHashClass ClassType() const = 0;

    // Calling order: Init, Calc any number of times, Done, then the digest
    // (any number of times); Init again starts the next message.
    void Init();
    // DataSize <= 0 does nothing. Full blocks are compressed straight from
    // the caller's memory; only a partial block is copied into the buffer.
    virtual void Calc(const void *Data, int32_t DataSize);
    void Done() { DoDone(); }

    // Wipes digest and buffer.
    virtual void SecureErase();
    // The family's digest bytes (at least DigestSize of them).
    virtual uint8_t *Digest() = 0;
    virtual QByteArray DigestAsBytes();
    // Encoded by Format (TFormat_Copy when null); one character per encoded byte.
    QString DigestAsString(TDECFormatClass Format = nullptr);
    QByteArray DigestAsRawByteString(TDECFormatClass Format = nullptr);

    virtual int32_t DigestSize() const = 0;
    virtual int32_t BlockSize() const = 0;
    virtual bool IsPasswordHash() const { return false; }

    // Whole computations.
    QByteArray CalcBuffer(const void *Buffer, int32_t BufferSize);
    QByteArray CalcBytes(const QByteArray &Data);
    // The string's UTF-16 code units, little-endian.
    QString CalcString(const QString &Value, TDECFormatClass Format);
    QByteArray CalcString(const QByteArray &Value, TDECFormatClass Format);

    // The first byte of the padding; 0 means the family's own value.
    uint8_t PaddingByte() const { return FPaddingByte; }
    void SetPaddingByte(uint8_t Value) { FPaddingByte = Value; }

    // The hash registry (36 classes: the published list less the password hash and the first Whirlpool).
    static TDECClassList<TDECHashClassRef> &ClassList();
    static TDECHashClass ClassByName(const QString &Name);
    static TDECHashClass ClassByIdentity(int64_t Identity);
    static TDECHashClass DefaultHashClass();
    static void SetDefaultHashClass(TDECHashClass HashClass);

protected:
    virtual void DoInit() = 0;
    // Compresses one block of BlockSize bytes at any alignment; reads it only.
    virtual void DoTransform(const void *Buffer) = 0;
    virtual void DoDone() = 0;
    // Adds 8 * DataSize to the bit counter; a carry out of its top raises the overflow error.
    void IncCounter(int32_t DataSize);
    [[noreturn]] static void RaiseHashOverflowError();
    // The finishing step the block families share: the padding byte
    // (DefaultPadding when none was set) behind the waiting bytes, zeros up to
    // TrailerBytes before the block's end, and a block of its own first when
    // the trailer does not fit. The caller writes its trailer and transforms.
    uint8_t *PadFinalBlock(uint8_t DefaultPadding, int32_t TrailerBytes);
    // The low Bytes of the bit count into Dest: least significant byte first,
    // or, BigEndian, ending with it.
    void WriteBitCount(uint8_t *Dest, int32_t Bytes, bool BigEndian) const;

    // The message length in bits, least significant word first.
    uint32_t FCount[8] = {};
    std::unique_ptr<uint8_t[]> FBuffer;
    int32_t FBufferSize = 0;
    int32_t FBufferIndex = 0;
    uint8_t FPaddingByte = 0;
    uint8_t FFinalByteLength = 0;
};

class TDECHashAuthentication : public TDECHash
{
};

class TDECHashExtended : public TDECHashAuthentication
{
public:
    // A whole computation over Size bytes from the stream's current position
    // (Size < 0: up to its end). A short read raises; the read buffer is wiped
    // and Finished reported also then.
    void CalcStream(QIODevice *Stream, int64_t Size, QByteArray &HashResult, const TDECProgressEvent &OnProgress = {});
    QByteArray CalcStream(QIODevice *Stream, int64_t Size, TDECFormatClass Format,
                          const TDECProgressEvent &OnProgress = {});
    // Adds Size bytes to a computation the caller started with Init; finishes
    // it (Done) only when DoFinalize.
    void CalcStream(QIODevice *Stream, int64_t Size, const TDECProgressEvent &OnProgress, bool DoFinalize);
    void CalcFile(const QString &FileName, QByteArray &HashResult, const TDECProgressEvent &OnProgress = {});
    QByteArray CalcFile(const QString &FileName, TDECFormatClass Format, const TDECProgressEvent &OnProgress = {});

private:
    void DoCalcStream(QIODevice *Stream, int64_t Size, const TDECProgressEvent &OnProgress, bool DoInitialize,
                      bool DoFinalize);
};

// Messages of any bit length: the last, partial byte's valid bits.
class TDECHashBit : public TDECHashExtended
{
public:
    uint8_t FinalByteLength() const { return FFinalByteLength; }
    // 0 to 7; above raises "Final byte length too big (%0:d) must be 0..7".
    void SetFinalByteLength(uint8_t Value);
};

// Registers every hash class, in the published order (DECHashRegistry.cpp).
void RegisterDECHashClasses(TDECClassList<TDECHashClassRef> &List);

#define DEC_HASH_CLASS(Name)                                                                                           \
public:                                                                                                                \
    static TDECHashClass Class();                                                                                      \
    TDECHashClass ClassType() const override                                                                           \
    {                                                                                                                  \
        return Class();                                                                                                \
    }                                                                                                                  \
    const char *ClassName() const override                                                                             \
    {                                                                                                                  \
        return #Name;                                                                                                  \
    }                                                                                                                  \
    /* the most derived destructor still reaches the family's Digest() */                                              \
    ~Name() override                                                                                                   \
    {                                                                                                                  \
        SecureErase();                                                                                                 \
    }

#define DEC_HASH_CLASS_IMPL(Name)                                                                                      \
    TDECHashClass Name::Class()                                                                                        \
    {                                                                                                                  \
        static const TDECHashClassRef ref(#Name,                                                                       \
                                          []() -> std::unique_ptr<TDECHash> { return std::make_unique<Name>(); });     \
        return &ref;                                                                                                   \
    }
