/*
 * Provides the common part of the hash classes: registries that find classes by name or identity,
 * the buffering that cuts input into blocks, and the entry points for buffers, strings, streams
 * and files. A computation runs Init, any number of Calc calls, then Done, after which the digest
 * can be read. Calc counts the bits, hands full blocks to the derived class's DoTransform and
 * keeps the remainder in FBuffer, which PadFinalBlock completes at the end. When the message ends
 * in a partial byte, that byte skips Calc and travels in FPaddingByte instead. The list of hash
 * classes is built on first use, and the default class is held in an atomic.
 */
#include "hash/DECHashBase.h"

#include "hash/DECCRC.h"
#include "hash/DECUtil.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <stdexcept>

// Requested bytes per stream read. DoCalcStream rounds it up to whole blocks and replaces values
// below 1 with 8192.
std::atomic<int32_t> StreamBufferSize{8192};

EDECException::EDECException(const QString &Message) : FMessage(Message), FWhat(Message.toStdString()) {}

EDECAbstractError EDECAbstractError::ForClass(const QString &ShortClassName)
{
    return EDECAbstractError(QStringLiteral("Abstract Error: %1 is not implemented").arg(ShortClassName));
}

// ---- identity and registries ----------------------------------------------

int64_t TDECObject::IdentityOfClassName(const char *ClassName)
{
    // Upper-casing makes the identity independent of the name's case. The padding goes in front,
    // so an 8-character name is hashed as 248 Z's followed by the name; names of 256 bytes or more
    // get none. Changing either step would change the identities that look-ups compare.
    const QByteArray name = QByteArray(ClassName).toUpper();
    QByteArray text;
    if (name.size() < 256)
        text.fill('Z', 256 - name.size());
    text += name;
    return static_cast<int64_t>(CRC32(IdentityBase, text.constData(), static_cast<uint32_t>(text.size())));
}

QString TDECObject::GetShortClassNameFromName(const QString &Name)
{
    // Cuts at the first underscore only: "A_B_C" gives "B_C". A name without one is its own short
    // name.
    const qsizetype pos = Name.indexOf(QLatin1Char('_'));
    return pos < 0 ? Name : Name.mid(pos + 1);
}

int32_t TDECHashClassRef::DigestSize() const
{
    // The size comes from the object Create() returns, not from the class reference, so keep the
    // result instead of asking again in a loop.
    return Create()->DigestSize();
}

int32_t TDECHashClassRef::BlockSize() const
{
    return Create()->BlockSize();
}

template <class TClassRef> void TDECClassList<TClassRef>::RegisterClass(const TClassRef *Class)
{
    // Duplicates are judged by identity, not by pointer, so two classes whose names differ only in
    // case are refused as well. The list is unchanged when this throws.
    if (Find(Class->Identity()))
        throw EDECException(QStringLiteral("Duplicates not allowed"));
    FClasses.append(Class);
}

template <class TClassRef> void TDECClassList<TClassRef>::UnregisterClass(const TClassRef *Class)
{
    FClasses.removeAll(Class);
}

template <class TClassRef> const TClassRef *TDECClassList<TClassRef>::Find(int64_t Identity) const
{
    for (const TClassRef *c : FClasses)
        if (c->Identity() == Identity)
            return c;
    return nullptr;
}

template <class TClassRef> const TClassRef *TDECClassList<TClassRef>::FindByName(const QString &Name) const
{
    if (Name.isEmpty())
        return nullptr;
    // A name without prefix is compared with the classes' short names, one
    // with a prefix with their full names.
    const bool shortName = TDECObject::GetShortClassNameFromName(Name) == Name;
    // Classes whose names differ only before the first underscore share a short name; the one
    // registered first is found.
    for (const TClassRef *c : FClasses) {
        const QString candidate = shortName ? TDECObject::GetShortClassNameFromName(QString::fromLatin1(c->ClassName()))
                                            : QString::fromLatin1(c->ClassName());
        if (candidate.compare(Name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

template <class TClassRef> QStringList TDECClassList<TClassRef>::GetClassList() const
{
    QStringList names;
    for (const TClassRef *c : FClasses)
        names.append(QString::fromLatin1(c->ClassName()));
    return names;
}

// The member templates are defined in this source file, so other files can link only against the
// instantiations made here. A list of another class type needs its own line.
template class TDECClassList<TDECHashClassRef>;
template class TDECClassList<TDECFormat>;

namespace {

// Being noreturn, it lets the look-ups end with this call and no return value.
[[noreturn]] void RaiseNotRegistered(const QString &What)
{
    throw EDECClassNotRegisteredException(QStringLiteral("Class %1 is not registered").arg(What));
}

QString IdentityText(int64_t Identity)
{
    // Eight upper-case digits with leading zeros: 0x1A2B is shown as 00001A2B.
    return QStringLiteral("%1").arg(static_cast<quint32>(Identity), 8, 16, QLatin1Char('0')).toUpper();
}

std::atomic<TDECHashClass> DefaultHash{nullptr};

} // namespace

TDECClassList<TDECHashClassRef> &TDECHash::ClassList()
{
    // Built on first use (thread-safe), which every user of the library reaches
    // before any look-up; only read afterwards.
    static TDECClassList<TDECHashClassRef> list = [] {
        TDECClassList<TDECHashClassRef> l;
        // Must fill the list it is given. Calling ClassList() from in there would re-enter this
        // initialisation, which is undefined behaviour.
        RegisterDECHashClasses(l);
        return l;
    }();
    return list;
}

TDECHashClass TDECHash::ClassByName(const QString &Name)
{
    if (const TDECHashClass c = ClassList().FindByName(Name))
        return c;
    RaiseNotRegistered(Name);
}

TDECHashClass TDECHash::ClassByIdentity(int64_t Identity)
{
    if (const TDECHashClass c = ClassList().Find(Identity))
        return c;
    RaiseNotRegistered(IdentityText(Identity));
}

TDECFormatClass TDECFormat::ClassByName(const QString &Name)
{
    if (const TDECFormatClass c = ClassList().FindByName(Name))
        return c;
    RaiseNotRegistered(Name);
}

TDECFormatClass TDECFormat::ClassByIdentity(int64_t Identity)
{
    if (const TDECFormatClass c = ClassList().Find(Identity))
        return c;
    RaiseNotRegistered(IdentityText(Identity));
}

TDECHashClass TDECHash::DefaultHashClass()
{
    ClassList(); // start-up sets the default
    return DefaultHash.load();
}

void TDECHash::SetDefaultHashClass(TDECHashClass HashClass)
{
    // A null class is refused, so a default once set cannot become null again.
    if (!HashClass)
        throw std::invalid_argument("Do not set a nil default hash class!");
    DefaultHash.store(HashClass);
}

// ---- computation ---------------------------------------------------------

TDECHash::~TDECHash()
{
    // Digest() of a derived class is gone by now; the derived classes wipe
    // their own state, the buffer is wiped here.
    if (FBuffer)
        ProtectBuffer(FBuffer.get(), static_cast<uint64_t>(FBufferSize));
}

// Starts a new message and can be repeated on the same object. DoInit comes last, so the derived
// class finds the buffer and the counter already cleared.
void TDECHash::Init()
{
    FBufferIndex = 0;
    // Asked anew each time, and the buffer is replaced only when the size differs from the last
    // run.
    const int32_t blockSize = BlockSize();
    if (!FBuffer || blockSize != FBufferSize) {
        FBufferSize = blockSize;
        // At least one byte is allocated, because Calc takes a null FBuffer to mean that Init has
        // not run.
        FBuffer = std::make_unique<uint8_t[]>(static_cast<size_t>(std::max(FBufferSize, 1)));
    }
    std::memset(FBuffer.get(), 0, static_cast<size_t>(FBufferSize));
    std::memset(FCount, 0, sizeof(FCount));
    DoInit();
}

void TDECHash::RaiseHashOverflowError()
{
    throw EDECHashException(QStringLiteral("Hash Overflow: Too many bits processed"));
}

// Appends the padding byte and zeros, leaving the last TrailerBytes of the returned block free for
// the caller, who still has to transform it. With 64-byte blocks and an 8-byte trailer, 55
// buffered bytes fit in one block (index 56); with 56 the index is 57, so that block is
// transformed and an empty one returned. It relies on FBufferIndex being below the block size on
// entry, which Calc ensures.
uint8_t *TDECHash::PadFinalBlock(uint8_t DefaultPadding, int32_t TrailerBytes)
{
    // A zero byte counts as not set and gives way to the algorithm's default; otherwise the
    // message's partial last byte is used.
    if (FPaddingByte == 0)
        FPaddingByte = DefaultPadding;
    uint8_t *buf = FBuffer.get();
    buf[FBufferIndex++] = FPaddingByte;
    if (FBufferIndex > FBufferSize - TrailerBytes) {
        std::memset(buf + FBufferIndex, 0, static_cast<size_t>(FBufferSize - FBufferIndex));
        DoTransform(buf);
        FBufferIndex = 0;
    }
    std::memset(buf + FBufferIndex, 0, static_cast<size_t>(FBufferSize - FBufferIndex));
    return buf;
}

void TDECHash::WriteBitCount(uint8_t *Dest, int32_t Bytes, bool BigEndian) const
{
    // FCount holds the least significant word first. After 3 bytes the count is 24, so an 8-byte
    // big-endian field gets 0x18 in Dest[7] and zeros elsewhere. Bytes must not exceed 32, the
    // size of the eight words.
    for (int32_t i = 0; i < Bytes; ++i)
        Dest[BigEndian ? Bytes - 1 - i : i] = static_cast<uint8_t>(FCount[i / 4] >> (8 * (i % 4)));
}

void TDECHash::IncCounter(int32_t DataSize)
{
    // Widened before the shift, as the bit count may need more than 32 bits: 0x20000000 bytes are
    // 0x100000000 bits, which adds 0 to FCount[0] and 1 to FCount[1].
    const uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(DataSize)) << 3;
    uint64_t sum = uint64_t(FCount[0]) + (bits & 0xFFFFFFFFu);
    FCount[0] = static_cast<uint32_t>(sum);
    sum = uint64_t(FCount[1]) + (bits >> 32) + (sum >> 32);
    FCount[1] = static_cast<uint32_t>(sum);
    uint64_t carry = sum >> 32;
    // The carry rarely leaves the second word; one that passes the eighth means the 256-bit
    // counter has overflowed.
    for (int i = 2; carry && i < 8; ++i) {
        sum = uint64_t(FCount[i]) + carry;
        FCount[i] = static_cast<uint32_t>(sum);
        carry = sum >> 32;
    }
    if (carry)
        RaiseHashOverflowError();
}

// Absorbs data in pieces of any size; how a message is split does not affect the digest. Empty
// input returns before the check for Init.
void TDECHash::Calc(const void *Data, int32_t DataSize)
{
    if (DataSize <= 0)
        return;
    if (!FBuffer)
        throw EDECHashException(QStringLiteral("Hash must be initialized"));
    IncCounter(DataSize);
    const auto *p = static_cast<const uint8_t *>(Data);
    // Tops up a partly filled block first. With 60 of 64 bytes buffered and 10 new ones, 4
    // complete the block and 6 remain for the code below.
    if (FBufferIndex > 0) {
        const int32_t remain = FBufferSize - FBufferIndex;
        if (DataSize < remain) {
            std::memcpy(FBuffer.get() + FBufferIndex, p, static_cast<size_t>(DataSize));
            FBufferIndex += DataSize;
            return;
        }
        std::memcpy(FBuffer.get() + FBufferIndex, p, static_cast<size_t>(remain));
        DoTransform(FBuffer.get());
        p += remain;
        DataSize -= remain;
    }
    // Full blocks are transformed straight from the caller's memory, without a copy through
    // FBuffer.
    while (DataSize >= FBufferSize) {
        DoTransform(p);
        p += FBufferSize;
        DataSize -= FBufferSize;
    }
    if (DataSize > 0)
        std::memcpy(FBuffer.get(), p, static_cast<size_t>(DataSize));
    // Now less than a block, or 0 when everything was used up. PadFinalBlock depends on this.
    FBufferIndex = DataSize;
}

void TDECHash::SecureErase()
{
    // A derived class may have no digest to offer, hence the null check. FBuffer stays allocated,
    // so a later Init can use it again.
    if (uint8_t *digest = Digest())
        ProtectBuffer(digest, static_cast<uint64_t>(DigestSize()));
    if (FBuffer)
        ProtectBuffer(FBuffer.get(), static_cast<uint64_t>(FBufferSize));
}

QByteArray TDECHash::DigestAsBytes()
{
    const int32_t size = DigestSize();
    if (size <= 0)
        return {};
    // A deep copy, so the result survives the next computation and SecureErase.
    return QByteArray(reinterpret_cast<const char *>(Digest()), size);
}

QByteArray TDECHash::DigestAsRawByteString(TDECFormatClass Format)
{
    return TDECFormat::ValidFormat(Format)->Encode(DigestAsBytes());
}

QString TDECHash::DigestAsString(TDECFormatClass Format)
{
    // Latin-1 turns each byte into one character, so the conversion loses nothing.
    return QString::fromLatin1(DigestAsRawByteString(Format));
}

// Hashes one complete message from Init to Done, discarding any computation in progress.
QByteArray TDECHash::CalcBuffer(const void *Buffer, int32_t BufferSize)
{
    Init();
    if (FFinalByteLength == 0 || BufferSize <= 0) {
        Calc(Buffer, BufferSize);
    } else {
        // With a final byte length set, the last byte holds only a few valid bits and must not be
        // counted as a whole one. Of 10 bytes, 9 go through Calc and the tenth waits in
        // FPaddingByte for Done.
        FPaddingByte = static_cast<const uint8_t *>(Buffer)[BufferSize - 1];
        Calc(Buffer, BufferSize - 1);
    }
    Done();
    return DigestAsBytes();
}

QByteArray TDECHash::CalcBytes(const QByteArray &Data)
{
    return CalcBuffer(Data.constData(), static_cast<int32_t>(Data.size()));
}

QString TDECHash::CalcString(const QString &Value, TDECFormatClass Format)
{
    // Hashes the UTF-16 units low byte first on every host. "A" becomes the bytes 41 00, so the
    // digest differs from that of the byte-string overload, which hashes the single byte 41.
    QByteArray units(Value.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const char16_t u = Value.at(i).unicode();
        units[2 * i] = static_cast<char>(u & 0xFF);
        units[2 * i + 1] = static_cast<char>(u >> 8);
    }
    CalcBytes(units);
    return DigestAsString(Format);
}

QByteArray TDECHash::CalcString(const QByteArray &Value, TDECFormatClass Format)
{
    CalcBytes(Value);
    return DigestAsRawByteString(Format);
}

// ---- streams and files ---------------------------------------------------

void TDECHashExtended::DoCalcStream(QIODevice *Stream, int64_t Size, const TDECProgressEvent &OnProgress,
                                    bool DoInitialize, bool DoFinalize)
{
    if (!Stream)
        throw std::invalid_argument("Stream to calculate hash on is not assigned");
    int64_t max = 0;
    QByteArray buffer;
    // The read buffer is wiped and Finished reported on every way out.
    struct TFinish
    {
        // References, so the destructor sees the final buffer and end position. The guard is
        // declared after both variables and is therefore destroyed before them.
        QByteArray &Buffer;
        const TDECProgressEvent &OnProgress;
        int64_t &Max;
        ~TFinish()
        {
            ProtectBytes(Buffer);
            // This runs in a destructor, which is noexcept by default: an exception thrown by the
            // callback here would end the program.
            if (OnProgress)
                OnProgress(Max, Max, TDECProgressState::Finished);
        }
    } finish{buffer, OnProgress, max};

    // Without it the data continues a running computation, so the caller must have called Init
    // before.
    if (DoInitialize)
        Init();
    if (StreamBufferSize.load() < 1)
        StreamBufferSize.store(8192);
    int64_t pos = Stream->pos();
    // A negative size means everything from the current position to the end of the stream.
    if (Size < 0)
        Size = Stream->size() - pos;
    // The partial byte is held back only when this call finalizes; otherwise the last byte read is
    // not the end of the message.
    const bool finalBits = DoFinalize && FFinalByteLength > 0;
    if (finalBits)
        Size -= 1;
    // An end position in the stream, not a byte count: 50 bytes read from position 100 give 150,
    // matching the pos reported below.
    max = pos + Size;
    if (OnProgress)
        OnProgress(max, 0, TDECProgressState::Started);

    // Whole blocks per chunk, so every full chunk goes straight to DoTransform.
    int32_t chunk = StreamBufferSize.load();
    // Rounds up: 8192 with a block size of 136 becomes 61 * 136 = 8296, while 64-byte blocks leave
    // it at 8192. The first test also avoids a division by zero.
    if (FBufferSize > 0 && chunk % FBufferSize != 0)
        chunk = (chunk / FBufferSize + 1) * FBufferSize;
    if (Size > 0) {
        // Short input gets a buffer of just its own size.
        buffer.resize(static_cast<qsizetype>(std::min<int64_t>(chunk, Size)));
        while (Size > 0) {
            const int64_t want = std::min<int64_t>(buffer.size(), Size);
            const qint64 got = Stream->read(buffer.data(), want);
            // A short read is an error and is not retried, because the digest must cover exactly
            // the requested bytes. Devices that deliver data piecemeal therefore do not suit this
            // method.
            if (got != want)
                throw std::runtime_error(("Stream read error " + Stream->errorString()).toStdString());
            Calc(buffer.constData(), static_cast<int32_t>(got));
            Size -= got;
            pos += got;
            if (OnProgress)
                OnProgress(max, pos, TDECProgressState::Processing);
        }
    }
    if (DoFinalize) {
        if (finalBits) {
            char last = 0;
            if (Stream->read(&last, 1) != 1)
                throw std::runtime_error(("Stream read error " + Stream->errorString()).toStdString());
            // Passed on as CalcBuffer does it: PadFinalBlock puts this byte in the place of the
            // default padding.
            FPaddingByte = static_cast<uint8_t>(last);
        }
        Done();
    }
}

void TDECHashExtended::CalcStream(QIODevice *Stream, int64_t Size, QByteArray &HashResult,
                                  const TDECProgressEvent &OnProgress)
{
    // Cleared first, so a failed read leaves an empty result instead of an old digest.
    HashResult.clear();
    DoCalcStream(Stream, Size, OnProgress, true, true);
    HashResult = DigestAsBytes();
}

QByteArray TDECHashExtended::CalcStream(QIODevice *Stream, int64_t Size, TDECFormatClass Format,
                                        const TDECProgressEvent &OnProgress)
{
    QByteArray result;
    CalcStream(Stream, Size, result, OnProgress);
    return TDECFormat::ValidFormat(Format)->Encode(result);
}

// Continues the current computation, so several streams can be hashed as one message: call Init
// once, then pass DoFinalize as true only for the last one.
void TDECHashExtended::CalcStream(QIODevice *Stream, int64_t Size, const TDECProgressEvent &OnProgress, bool DoFinalize)
{
    DoCalcStream(Stream, Size, OnProgress, false, DoFinalize);
}

void TDECHashExtended::CalcFile(const QString &FileName, QByteArray &HashResult, const TDECProgressEvent &OnProgress)
{
    QFile file(FileName);
    // When opening fails, HashResult keeps its previous content, as it is cleared only in
    // CalcStream.
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()).toStdString());
    CalcStream(&file, file.size(), HashResult, OnProgress);
}

QByteArray TDECHashExtended::CalcFile(const QString &FileName, TDECFormatClass Format,
                                      const TDECProgressEvent &OnProgress)
{
    QByteArray result;
    CalcFile(FileName, result, OnProgress);
    return TDECFormat::ValidFormat(Format)->Encode(result);
}

void TDECHashBit::SetFinalByteLength(uint8_t Value)
{
    // 0 means that the message ends on a whole byte; 1 to 7 mark the last byte as partial and send
    // it through FPaddingByte.
    if (Value > 7)
        throw EDECHashException(QStringLiteral("Final byte length too big (%1) must be 0..7").arg(Value));
    FFinalByteLength = Value;
}
