// Our own declarations of what the 7-Zip library (Debian's 7z.so, 7-Zip 23
// and later) exchanges with its callers: plain x86-64 C++ virtual calls on
// interfaces whose IUnknown has no virtual destructor. The layouts and
// method orders below must match the library exactly; a wrong slot order
// ends in a call to the wrong method, not in a compile error.
#pragma once

#include "platform/nativefs/TLFindData.h"
#include "platform/shellns/TLShellTypes.h"

#include <cstdint>
#include <cstring>

using PROPID = uint32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using BSTR = wchar_t *;

// The literals are unsigned because the values do not fit a signed 32-bit integer; the cast then
// keeps the bit pattern, in which the set top bit marks a failure.
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = HRESULT(0x80040111u);

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
// Comparing raw bytes is enough because the fields (4 + 2 + 2 + 8 bytes) leave no padding. The
// size assertion below keeps that true: a padded GUID would compare bytes that nobody set.
inline bool operator==(const GUID &a, const GUID &b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
static_assert(sizeof(GUID) == 16);

// These tags go into PROPVARIANT::vt and tell which member of its union holds the value. The field
// itself is a plain VARTYPE, so it can also carry a number that is not listed here.
enum VARENUM : VARTYPE
{
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_FILETIME = 64,
};

// Four 16-bit fields and an 8-byte union make the 16 bytes asserted below. The union members share
// storage, so read only the one that vt names. There is no destructor: a string in bstrVal is not
// freed when the struct goes, so its holder must do that.
struct PROPVARIANT
{
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int64_t hVal;
        uint64_t uhVal;
        VARIANT_BOOL boolVal;
        FILETIME filetime;
        BSTR bstrVal;
    };
};
static_assert(sizeof(PROPVARIANT) == 16);

// Interface ids: {23170F69-40C1-278A-0000-00gg00ss0000}.
constexpr GUID Make7zIID(uint8_t group, uint8_t sub)
{
    // The group lands in Data4[3] and the sub id in Data4[5]. Make7zIID(0x06, 0x60) therefore
    // gives {23170F69-40C1-278A-0000-000600600000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}
// The standard COM id, which does not follow the 7-Zip scheme and so is spelled out.
constexpr GUID IID_IUnknown{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID IID_IProgress = Make7zIID(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = Make7zIID(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = Make7zIID(0x03, 0x02);
constexpr GUID IID_IInStream = Make7zIID(0x03, 0x03);
constexpr GUID IID_IOutStream = Make7zIID(0x03, 0x04);
constexpr GUID IID_IStreamGetSize = Make7zIID(0x03, 0x06);
constexpr GUID IID_IOutStreamFinish = Make7zIID(0x03, 0x07);
constexpr GUID IID_ICryptoGetTextPassword = Make7zIID(0x05, 0x10);
constexpr GUID IID_ICryptoGetTextPassword2 = Make7zIID(0x05, 0x11);
constexpr GUID IID_ISetProperties = Make7zIID(0x06, 0x03);
constexpr GUID IID_IArchiveOpenCallback = Make7zIID(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = Make7zIID(0x06, 0x20);
constexpr GUID IID_IArchiveOpenVolumeCallback = Make7zIID(0x06, 0x30);
constexpr GUID IID_IArchiveOpenSetSubArchiveName = Make7zIID(0x06, 0x50);
constexpr GUID IID_IInArchive = Make7zIID(0x06, 0x60);
constexpr GUID IID_IArchiveUpdateCallback = Make7zIID(0x06, 0x80);
constexpr GUID IID_IOutArchive = Make7zIID(0x06, 0xA0);

// Format class ids: {23170F69-40C1-278A-1000-000110xx0000}.
constexpr GUID Make7zFormatClassID(uint8_t id)
{
    // Only Data4[5] varies. An id of 0x07 gives {23170F69-40C1-278A-1000-000110070000}.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0, 0, 0x01, 0x10, id, 0, 0}};
}
constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// The destructors are protected and not virtual on purpose: the library's
// vtables have no destructor slot, so neither may ours.
struct IUnknown
{
    // These three take vtable slots 0 to 2, so a directly derived interface starts at slot 3.
    // Inheritance is not virtual: a class that implements several interfaces has several IUnknown
    // bases, and its QueryInterface must return the pointer of the base that was asked for.
    virtual HRESULT QueryInterface(const GUID &iid, void **out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    // Being protected, it also makes delete on an interface pointer a compile error, so callers
    // can give an object up only through Release.
    ~IUnknown() = default;
};

struct ISequentialInStream : IUnknown
{
    virtual HRESULT Read(void *data, uint32_t size, uint32_t *processed) = 0;

protected:
    ~ISequentialInStream() = default;
};
struct ISequentialOutStream : IUnknown
{
    virtual HRESULT Write(const void *data, uint32_t size, uint32_t *processed) = 0;

protected:
    ~ISequentialOutStream() = default;
};
struct IInStream : ISequentialInStream
{
    // Slot 4, behind the inherited Read. IOutStream has its own Seek at the same slot with the
    // same signature, so a class derived from both, such as T7zStream, serves the two with one
    // override.
    virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t *newPosition) = 0;

protected:
    ~IInStream() = default;
};
struct IOutStream : ISequentialOutStream
{
    virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(uint64_t newSize) = 0;

protected:
    ~IOutStream() = default;
};
struct IStreamGetSize : IUnknown
{
    virtual HRESULT GetSize(uint64_t *size) = 0;

protected:
    ~IStreamGetSize() = default;
};
struct IOutStreamFinish : IUnknown
{
    virtual HRESULT OutStreamFinish() = 0;

protected:
    ~IOutStreamFinish() = default;
};

struct IProgress : IUnknown
{
    // The total comes by value but the completed count by pointer, so an implementation has to
    // look at the pointer before it reads the count.
    virtual HRESULT SetTotal(uint64_t total) = 0;
    virtual HRESULT SetCompleted(const uint64_t *completed) = 0;

protected:
    ~IProgress() = default;
};
// Not derived from IProgress although the method names agree: here both methods take two pointers.
// A class that implements both interfaces needs both pairs of overloads.
struct IArchiveOpenCallback : IUnknown
{
    virtual HRESULT SetTotal(const uint64_t *files, const uint64_t *bytes) = 0;
    virtual HRESULT SetCompleted(const uint64_t *files, const uint64_t *bytes) = 0;

protected:
    ~IArchiveOpenCallback() = default;
};
struct IArchiveExtractCallback : IProgress
{
    // IProgress already fills slots 3 and 4, so this is slot 5. The mode is one of NAskMode, and
    // the result given to SetOperationResult one of NExtOperationResult. A stream put into
    // outStream carries a reference with it, which T7zRef::Detach can supply.
    virtual HRESULT GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode) = 0;
    virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
    virtual HRESULT SetOperationResult(int32_t opRes) = 0;

protected:
    ~IArchiveExtractCallback() = default;
};
struct IArchiveOpenVolumeCallback : IUnknown
{
    virtual HRESULT GetProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(const wchar_t *name, IInStream **inStream) = 0;

protected:
    ~IArchiveOpenVolumeCallback() = default;
};
struct IArchiveOpenSetSubArchiveName : IUnknown
{
    virtual HRESULT SetSubArchiveName(const wchar_t *name) = 0;

protected:
    ~IArchiveOpenSetSubArchiveName() = default;
};
struct ICryptoGetTextPassword : IUnknown
{
    // BSTR is only an alias of wchar_t *, so the compiler accepts an ordinary string here. A BSTR
    // however keeps its length in front of its characters and needs the matching allocator.
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;

protected:
    ~ICryptoGetTextPassword() = default;
};
struct ICryptoGetTextPassword2 : IUnknown
{
    virtual HRESULT CryptoGetTextPassword2(int32_t *passwordIsDefined, BSTR *password) = 0;

protected:
    ~ICryptoGetTextPassword2() = default;
};
struct IArchiveUpdateCallback : IProgress
{
    // Slot 5, as the two IProgress methods come first. The three answers go back through the
    // pointers; the return value only reports success or failure.
    virtual HRESULT GetUpdateItemInfo(uint32_t index, int32_t *newData, int32_t *newProps,
                                      uint32_t *indexInArchive) = 0;
    virtual HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(uint32_t index, ISequentialInStream **inStream) = 0;
    virtual HRESULT SetOperationResult(int32_t operationResult) = 0;

protected:
    ~IArchiveUpdateCallback() = default;
};

// Ten methods fill slots 3 to 12. One that nobody calls must still stay declared, because removing
// it would shift those behind it.
struct IInArchive : IUnknown
{
    virtual HRESULT Open(IInStream *stream, const uint64_t *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback) = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(uint32_t *numItems) = 0;
    virtual HRESULT GetProperty(uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT Extract(const uint32_t *indices, uint32_t numItems, int32_t testMode,
                            IArchiveExtractCallback *extractCallback) = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(uint32_t *numProps) = 0;
    virtual HRESULT GetPropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;
    virtual HRESULT GetNumberOfArchiveProperties(uint32_t *numProps) = 0;
    virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType) = 0;

protected:
    ~IInArchive() = default;
};
struct IOutArchive : IUnknown
{
    virtual HRESULT UpdateItems(ISequentialOutStream *outStream, uint32_t numItems,
                                IArchiveUpdateCallback *updateCallback) = 0;
    virtual HRESULT GetFileTimeType(uint32_t *type) = 0;

protected:
    ~IOutArchive() = default;
};
struct ISetProperties : IUnknown
{
    // names and values are parallel arrays of numProps entries: values[i] belongs to names[i].
    virtual HRESULT SetProperties(const wchar_t *const *names, const PROPVARIANT *values, uint32_t numProps) = 0;

protected:
    ~ISetProperties() = default;
};

// Item properties.
enum : PROPID
{
    // The numbers are the library's own, so the gaps must not be closed. Some ids have two names
    // here, such as kpidMTime and kpidLastWriteTime; a switch cannot use both as cases.
    kpidNoProperty = 0,
    kpidPath = 3,
    kpidName = 4,
    kpidExtension = 5,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidAttributes = kpidAttrib,
    kpidCTime = 10,
    kpidCreationTime = kpidCTime,
    kpidATime = 11,
    kpidMTime = 12,
    kpidLastWriteTime = kpidMTime,
    kpidSolid = 13,
    kpidEncrypted = 15,
    kpidCRC = 19,
    kpidIsAnti = 21,
    kpidMethod = 22,
    kpidHostOS = 23,
    kpidUser = 25,
    kpidPosixAttrib = 53,
    kpidSymLink = 54,
};

// Module properties (GetModuleProp).
enum : PROPID
{
    kModulePropInterfaceType = 0,
    kModulePropVersion = 1
};

namespace NAskMode {
// A plain enum inside a namespace: the names stay qualified, yet the values convert without a cast
// to the int32_t the callbacks use.
enum : int32_t
{
    kExtract = 0,
    kTest = 1,
    kSkip = 2,
    kReadExternal = 3
};
}
namespace NExtOperationResult {
enum : int32_t
{
    kOK = 0,
    kUnSupportedMethod = 1,
    kDataError = 2,
    kCRCError = 3,
    kUnavailable = 4,
    kUnexpectedEnd = 5,
    kDataAfterEnd = 6,
    kIsNotArc = 7,
    kHeadersError = 8,
    kWrongPassword = 9,
    kFTPError = 10,
};
}
namespace NHandlerPropID {
enum : PROPID
{
    // This numbering is separate from the item properties although both are PROPID: 3 is
    // kAddExtension here and kpidPath there. The compiler does not notice a mix-up.
    kName = 0,
    kClassID = 1,
    kExtension = 2,
    kAddExtension = 3,
    kUpdate = 4,
    kKeepName = 5,
    kSignature = 6,
    kMultiSignature = 7,
    kSignatureOffset = 8,
    kAltStreams = 9,
    kNtSecure = 10,
    kFlags = 11,
    kTimeFlags = 12,
};
}

// Archives made on Unix keep the mode in the high word of the attributes
// and say so with this bit.
constexpr uint32_t FILE_ATTRIBUTE_UNIX_EXTENSION = 0x8000;

// Holds one reference to an interface and releases it when it goes.
template <class T> class T7zRef
{
public:
    T7zRef() = default;
    // Takes a new reference (AddRef) on p.
    explicit T7zRef(T *p) : FPtr(p)
    {
        // A new T7zStream starts with no reference, so this AddRef makes the holder its first
        // owner. Adopt on such an object would leave a later Release without its AddRef.
        if (FPtr)
            FPtr->AddRef();
    }
    // Goes through the pointer constructor, so each copy counts its own reference.
    T7zRef(const T7zRef &o) : T7zRef(o.FPtr) {}
    // The count stays as it is; clearing the source prevents a second Release of the same
    // reference.
    T7zRef(T7zRef &&o) noexcept : FPtr(o.FPtr) { o.FPtr = nullptr; }
    // The parameter is already a copy or a moved holder, so swapping pointers is enough: o
    // releases the old object when it is destroyed. Assigning a holder to itself works too, as the
    // copy raises the count first.
    T7zRef &operator=(T7zRef o) noexcept
    {
        T *t = FPtr;
        FPtr = o.FPtr;
        o.FPtr = t;
        return *this;
    }
    ~T7zRef() { Reset(); }
    // Takes over a reference the caller already owns (as the library's out
    // parameters give them).
    static T7zRef Adopt(T *p)
    {
        // Sets the field directly, because the constructor taking a pointer would add a second
        // reference that nobody releases.
        T7zRef r;
        r.FPtr = p;
        return r;
    }
    void Reset()
    {
        // The field is cleared before Release, so code run by the release that comes back to this
        // holder finds it empty. A repeated Reset does nothing.
        if (FPtr) {
            T *p = FPtr;
            FPtr = nullptr;
            p->Release();
        }
    }
    // The pointer is only lent: no reference is added, so it must not outlive the holders of the
    // object.
    T *Get() const { return FPtr; }
    T *operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    // Hands the reference to an out parameter.
    T *Detach()
    {
        // The count is not changed and the destructor finds nothing to release. Whoever receives
        // the pointer must release it; dropping the result leaks the reference.
        T *p = FPtr;
        FPtr = nullptr;
        return p;
    }

private:
    T *FPtr = nullptr;
};
