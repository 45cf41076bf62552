// Loading the 7-Zip library and the few services of its own we must use:
// strings and values that cross the boundary are allocated and freed by the
// library's allocator, never by ours.
#pragma once

#include "vfs/sevenzip/u7zTypes.h"

#include <QList>
#include <QString>

#include <atomic>
#include <stdexcept>

// A failure of the library or of the binding, with the text shown to the
// user. Code is the library's result when there was one (else E_FAIL).
class E7zError : public std::runtime_error
{
public:
    explicit E7zError(const QString &message, HRESULT code = E_FAIL);
    QString Message() const { return FMessage; }
    HRESULT Code() const { return FCode; }

private:
    QString FMessage;
    HRESULT FCode;
};

// Raised by a callback (or code it calls) to cancel the operation under way;
// it reaches the library as E_ABORT.
class E7zAbort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// The text for a library result: own texts for the common COM codes,
// strerror for the 0x8007xxxx family.
QString SystemMessageText(HRESULT code);
// Raises E7zError with SystemMessageText(code) when code is not 0.
void RINOK(HRESULT code);

// One format the library reads (and maybe writes).
struct T7zFormatInfo
{
    QString Name;
    GUID ClassID{};
    QString Extension; // the library's list, space separated
    bool CanUpdate = false;
};

// The library file to load: settingPath when it names an existing file, else
// "<program folder>/Resources/7zip/7z.so", else Debian's
// "/usr/lib/p7zip/7z.so". Answers the last candidate when none exists, so the
// load reports which file was missing.
QString Default7zLibraryPath(const QString &settingPath = {});

// The loaded library. Every binding object loads it for its own lifetime
// (dlopen counts the loads, so this is cheap after the first one).
class T7zPlugin
{
public:
    // Raises E7zError: the system's text plus "\r\nError loading library
    // %s" when it cannot be loaded, "%s is not a 7z library" without
    // CreateObject, and a refusal for a library whose interfaces carry a
    // virtual destructor (old p7zip builds).
    explicit T7zPlugin(const QString &lib);
    virtual ~T7zPlugin();
    T7zPlugin(const T7zPlugin &) = delete;
    T7zPlugin &operator=(const T7zPlugin &) = delete;

    QString LibraryPath() const { return FLibraryPath; }

    // The library's object of a format class; raises E7zError on a negative
    // result.
    void *CreateObject(const GUID &clsid, const GUID &iid) const;

    // The library's allocator.
    BSTR SysAllocString(const QString &text) const;
    void SysFreeString(BSTR s) const;
    void VariantClear(PROPVARIANT *value) const;

    // Formats of the library (empty when it does not list them).
    QList<T7zFormatInfo> Formats() const;

protected:
    using TCreateObjectFunc = HRESULT (*)(const GUID *clsid, const GUID *iid, void **out);
    void *FHandle = nullptr;
    TCreateObjectFunc FCreateObject = nullptr;

private:
    QString FLibraryPath;
    BSTR (*FSysAllocStringLen)(const wchar_t *, uint32_t) = nullptr;
    void (*FSysFreeString)(BSTR) = nullptr;
    HRESULT (*FVariantClear)(PROPVARIANT *) = nullptr;
    HRESULT (*FGetNumberOfFormats)(uint32_t *) = nullptr;
    HRESULT (*FGetHandlerProperty2)(uint32_t, PROPID, PROPVARIANT *) = nullptr;
};

// Text of a BSTR / PROPVARIANT the library gave (wchar_t is UTF-32 here).
QString BstrToQString(const wchar_t *s);
QString PropVariantToString(const PROPVARIANT &value);
// The library hands names as UTF-32 code points; UTF-32 has no room for the
// bytes of a name that is not UTF-8, so both sides use the native path
// convention (escaped bytes U+DC80..U+DCFF).
QString WideToPath(const wchar_t *s);
// The reverse, for names handed to the library.
QString PathToLibraryText(const QString &path);

// Live objects we handed to the library (streams, callbacks); tests check it
// returns to 0.
extern std::atomic<int> g7zLiveObjects;
