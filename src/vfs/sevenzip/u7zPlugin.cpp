#include "vfs/sevenzip/u7zPlugin.h"

#include "platform/nativefs/TLNativePath.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

std::atomic<int> g7zLiveObjects{0};

// The base class gets the text as UTF-8, so what() works for plain std::exception handlers, while
// FMessage keeps the QString for display.
E7zError::E7zError(const QString &message, HRESULT code)
    : std::runtime_error(message.toStdString()), FMessage(message), FCode(code)
{
}

QString SystemMessageText(HRESULT code)
{
    switch (code) {
    case S_OK:
        return QStringLiteral("The operation completed successfully.");
    case S_FALSE:
        return QStringLiteral("Incorrect function.");
    case E_ABORT:
        return QStringLiteral("Operation aborted");
    case E_FAIL:
        return QStringLiteral("Unspecified error");
    case E_OUTOFMEMORY:
        return QStringLiteral("Not enough memory resources are available to complete this operation.");
    case E_NOTIMPL:
        return QStringLiteral("Not implemented");
    case E_NOINTERFACE:
        return QStringLiteral("No such interface supported");
    case E_INVALIDARG:
        return QStringLiteral("The parameter is incorrect.");
    case CLASS_E_CLASSNOTAVAILABLE:
        return QStringLiteral("ClassFactory cannot supply requested class");
    default:
        break;
    }
    // The low 16 bits are taken as an errno value: 0x80070002 gives strerror(2), "No such file or
    // directory". T7zStream builds its error results in the same form, so they come back here as
    // system text.
    if ((uint32_t(code) & 0xFFFF0000u) == 0x80070000u)
        return QString::fromLocal8Bit(std::strerror(int(uint32_t(code) & 0xFFFFu)));
    return QStringLiteral("Error 0x%1")
        .arg(uint32_t(code), 8, 16, QLatin1Char('0'))
        .toUpper()
        .replace(QStringLiteral("0X"), QStringLiteral("0x"));
}

void RINOK(HRESULT code)
{
    // Stricter than T7zPlugin::CreateObject, which tests for a negative code: a positive result
    // such as S_FALSE raises here too.
    if (code != 0)
        throw E7zError(SystemMessageText(code), code);
}

QString Default7zLibraryPath(const QString &settingPath)
{
    QStringList candidates;
    if (!settingPath.isEmpty())
        candidates << settingPath;
    // applicationDirPath() needs an application object, so without one the bundled copy is left
    // out of the search.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/7zip/7z.so");
    candidates << QStringLiteral("/usr/lib/p7zip/7z.so");
    for (const QString &c : candidates)
        if (QFileInfo(c).isFile())
            return c;
    return candidates.last();
}

namespace {

using TGetModulePropFunc = HRESULT (*)(PROPID, PROPVARIANT *);

// Same block layout as the library's: a uint32 byte length before the text,
// the whole block from malloc. Used only when the library exports none.
BSTR OwnSysAllocStringLen(const wchar_t *s, uint32_t len)
{
    // For 3 characters this takes 4 + 4 * 4 = 20 bytes: the length word, the text and a
    // terminating zero. The length word will hold 12, which leaves out the terminator.
    auto *block = static_cast<uint32_t *>(std::malloc(sizeof(uint32_t) + (size_t(len) + 1) * sizeof(wchar_t)));
    if (!block)
        return nullptr;
    *block = uint32_t(len * sizeof(wchar_t));
    auto *text = reinterpret_cast<wchar_t *>(block + 1);
    if (s)
        std::memcpy(text, s, len * sizeof(wchar_t));
    else
        std::memset(text, 0, len * sizeof(wchar_t));
    text[len] = 0;
    return text;
}
void OwnSysFreeString(BSTR s)
{
    // The block malloc returned starts one uint32 before the text, so the pointer has to step back
    // before free.
    if (s)
        std::free(reinterpret_cast<uint32_t *>(s) - 1);
}

} // namespace

T7zPlugin::T7zPlugin(const QString &lib) : FLibraryPath(lib)
{
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here, where they can be reported, and not at some
    // later call. RTLD_LOCAL keeps the library's symbols, such as its own SysFreeString, from
    // resolving references in libraries loaded later.
    FHandle = dlopen(ToNativePath(lib).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char *err = dlerror();
        QString text = err ? QString::fromLocal8Bit(err) : QString::fromLocal8Bit(std::strerror(ENOENT));
        throw E7zError(text + QStringLiteral("\r\nError loading library %1").arg(lib));
    }
    // The library decides at load time, from the C locale, whether names
    // without a UTF-8 flag are UTF-8; ours always are.
    if (auto *forceUtf8 = static_cast<bool *>(dlsym(FHandle, "g_ForceToUTF8")))
        *forceUtf8 = true;

    FCreateObject = reinterpret_cast<TCreateObjectFunc>(dlsym(FHandle, "CreateObject"));
    if (!FCreateObject) {
        // A constructor that throws gets no destructor call, so the handle must be closed here
        // before raising.
        dlclose(FHandle);
        FHandle = nullptr;
        throw E7zError(QStringLiteral("%1 is not a 7z library").arg(lib));
    }
    // Builds before 7-Zip 23 (p7zip) give IUnknown a virtual destructor:
    // every slot of every interface would be off by two.
    auto getModuleProp = reinterpret_cast<TGetModulePropFunc>(dlsym(FHandle, "GetModuleProp"));
    // Starts out as refused: a library without GetModuleProp, or one answering with another type
    // or a value other than 0, is rejected before any interface method is called.
    bool layoutOk = false;
    if (getModuleProp) {
        PROPVARIANT v{};
        v.vt = VT_EMPTY;
        if (getModuleProp(kModulePropInterfaceType, &v) == S_OK && v.vt == VT_UI4 && v.ulVal == 0)
            layoutOk = true;
    }
    if (!layoutOk) {
        dlclose(FHandle);
        FHandle = nullptr;
        throw E7zError(QStringLiteral("%1 is a 7z library of an unsupported version").arg(lib));
    }
    // These five lookups may give null without failing the load. SysAllocString, SysFreeString,
    // VariantClear and Formats each test their pointer before using it.
    FSysAllocStringLen = reinterpret_cast<BSTR (*)(const wchar_t *, uint32_t)>(dlsym(FHandle, "SysAllocStringLen"));
    FSysFreeString = reinterpret_cast<void (*)(BSTR)>(dlsym(FHandle, "SysFreeString"));
    FVariantClear = reinterpret_cast<HRESULT (*)(PROPVARIANT *)>(dlsym(FHandle, "VariantClear"));
    FGetNumberOfFormats = reinterpret_cast<HRESULT (*)(uint32_t *)>(dlsym(FHandle, "GetNumberOfFormats"));
    FGetHandlerProperty2 =
        reinterpret_cast<HRESULT (*)(uint32_t, PROPID, PROPVARIANT *)>(dlsym(FHandle, "GetHandlerProperty2"));
}

T7zPlugin::~T7zPlugin()
{
    if (FHandle)
        dlclose(FHandle);
}

void *T7zPlugin::CreateObject(const GUID &clsid, const GUID &iid) const
{
    void *out = nullptr;
    HRESULT hr = FCreateObject(&clsid, &iid, &out);
    if (hr < 0)
        throw E7zError(SystemMessageText(hr), hr);
    // A success code with no object would hand the caller a null pointer to call through, so it
    // counts as E_FAIL.
    if (!out)
        throw E7zError(SystemMessageText(E_FAIL), E_FAIL);
    return out;
}

BSTR T7zPlugin::SysAllocString(const QString &text) const
{
    const std::wstring w = text.toStdWString();
    if (FSysAllocStringLen)
        return FSysAllocStringLen(w.c_str(), uint32_t(w.size()));
    return OwnSysAllocStringLen(w.c_str(), uint32_t(w.size()));
}

void T7zPlugin::SysFreeString(BSTR s) const
{
    if (FSysFreeString)
        FSysFreeString(s);
    else
        OwnSysFreeString(s);
}

void T7zPlugin::VariantClear(PROPVARIANT *value) const
{
    if (!value)
        return;
    // The fallback frees just VT_BSTR, the one type handled here that owns memory from
    // OwnSysAllocStringLen.
    if (FVariantClear) {
        FVariantClear(value);
    } else {
        if (value->vt == VT_BSTR)
            OwnSysFreeString(value->bstrVal);
    }
    // Reset after either branch, so clearing the same value twice does not free its string again.
    value->vt = VT_EMPTY;
    value->uhVal = 0;
}

QList<T7zFormatInfo> T7zPlugin::Formats() const
{
    QList<T7zFormatInfo> formats;
    uint32_t n = 0;
    if (!FGetNumberOfFormats || !FGetHandlerProperty2 || FGetNumberOfFormats(&n) != S_OK)
        return formats;
    for (uint32_t i = 0; i < n; ++i) {
        T7zFormatInfo info;
        // One variant serves all four queries of a format. It is cleared after each, since a
        // string left in it would leak when the next query overwrites it.
        PROPVARIANT v{};
        if (FGetHandlerProperty2(i, 0 /* name */, &v) == S_OK)
            info.Name = PropVariantToString(v);
        VariantClear(&v);
        // The class id comes as 16 raw bytes in a BSTR, not as text, and may contain zeros. The
        // length word in front of the data is therefore checked before copying sizeof(GUID) bytes.
        if (FGetHandlerProperty2(i, 1 /* class id */, &v) == S_OK && v.vt == VT_BSTR && v.bstrVal &&
            reinterpret_cast<const uint32_t *>(v.bstrVal)[-1] >= sizeof(GUID))
            std::memcpy(&info.ClassID, v.bstrVal, sizeof(GUID));
        VariantClear(&v);
        if (FGetHandlerProperty2(i, 2 /* extension */, &v) == S_OK)
            info.Extension = PropVariantToString(v);
        VariantClear(&v);
        if (FGetHandlerProperty2(i, 4 /* update */, &v) == S_OK && v.vt == VT_BOOL)
            info.CanUpdate = v.boolVal != 0;
        VariantClear(&v);
        formats << info;
    }
    return formats;
}

QString BstrToQString(const wchar_t *s)
{
    return s ? QString::fromWCharArray(s) : QString();
}

QString PropVariantToString(const PROPVARIANT &value)
{
    // A true boolean prints as "-1", the COM value of VARIANT_TRUE. Types not listed, VT_EMPTY
    // among them, give an empty string.
    switch (value.vt) {
    case VT_BSTR:
        return WideToPath(value.bstrVal);
    case VT_BOOL:
        return value.boolVal ? QStringLiteral("-1") : QStringLiteral("0");
    case VT_UI1:
        return QString::number(value.bVal);
    case VT_UI2:
        return QString::number(value.uiVal);
    case VT_UI4:
    case VT_UINT:
        return QString::number(value.ulVal);
    case VT_I4:
    case VT_INT:
        return QString::number(value.lVal);
    case VT_UI8:
        return QString::number(value.uhVal);
    case VT_I8:
        return QString::number(value.hVal);
    default:
        return {};
    }
}

QString WideToPath(const wchar_t *s)
{
    if (!s)
        return {};
    QString out;
    for (const wchar_t *p = s; *p; ++p) {
        // Example for an escaped byte: 0xE9 arrives as U+EFE9 and becomes 0xDC00 + 0xE9 = U+DCE9.
        const char32_t c = char32_t(*p);
        // The library keeps a byte that is no part of valid UTF-8 as
        // U+EF80..U+EFFF; ours is U+DC80..U+DCFF.
        if (c >= 0xEF80 && c <= 0xEFFF)
            out += QChar(char16_t(0xDC00 + (c - 0xEF00)));
        else if (c > 0xFFFF && c <= 0x10FFFF) {
            // Code points above U+FFFF do not fit one QChar; fromUcs4 writes the surrogate pair,
            // so U+1F600 becomes D83D DE00.
            const char32_t u[1] = {c};
            out += QString::fromUcs4(u, 1);
        } else
            out += QChar(char16_t(c));
    }
    return out;
}

QString PathToLibraryText(const QString &path)
{
    QString out = path;
    for (QChar &c : out)
        if (c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF)
            c = QChar(char16_t(0xEF00 + (c.unicode() - 0xDC00)));
    return out;
}
