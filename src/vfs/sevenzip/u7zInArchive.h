// The binding to the 7-Zip library for reading archives: callers see plain
// operations and hand in callbacks as a pair of an opaque sender and a
// function, which the binding calls with that sender. The FTP classes derive
// from T7zInArchive and answer the same interface for servers, which is why
// it carries FTP operations that archives refuse.
#pragma once

#include "fileops/TLSafeFileWriter.h"
#include "vfs/sevenzip/u7zPlugin.h"
#include "vfs/sevenzip/u7zStream.h"

#include <QString>
#include <QStringList>

enum TBtnType : int;
enum TDlgType : int;
struct TFTPSettings;

// total true: value is the whole byte count. total false: value >= 0 is the
// bytes done, value < 0 is the result of the item just finished, encoded as
// -(result + 1) (kOK -1, kDataError -3, kWrongPassword -10).
using T7zProgressCallback = HRESULT (*)(void *sender, bool total, int64_t value);
// S_OK with password filled when the user gave one.
using T7zPasswordCallback = HRESULT (*)(void *sender, QString &password);
// The stream an item is written to; the callee hands out one reference in
// *outStream (or leaves it null to skip the item).
using T7zGetStreamCallBack = HRESULT (*)(void *sender, uint32_t index, ISequentialOutStream **outStream);
using T7zGetResultingArchiveStreamCallBack = THandleStream *(*)(void *sender, const QString &fileName, bool create);
using T7zFTPLogCallback = void (*)(void *sender, const QString &text, const QStringList &lines);
using T7zFTPConfirmAction = unsigned (*)(void *sender, const QList<TBtnType> &buttons, TDlgType dialogType,
                                         const QString &title, const QString &text);

class I7zInArchive : public IUnknown
{
public:
    virtual void OpenFile(const QString &fileName) = 0;
    virtual void OpenStream(IInStream *stream) = 0;
    virtual void Close() = 0;
    virtual uint32_t GetNumberOfItems() = 0;
    virtual QString GetItemPath(uint32_t index) = 0;
    virtual QString GetItemName(uint32_t index) = 0;
    virtual uint64_t GetItemSize(uint32_t index) = 0;
    virtual bool GetItemIsFolder(uint32_t index) = 0;
    virtual void ExtractItem(uint32_t item, THandleStream *stream, bool test) = 0;
    virtual void ExtractItems(const uint32_t *items, uint32_t count, bool test, void *sender,
                              T7zGetStreamCallBack callback) = 0;
    virtual void ExtractAll(bool test, void *sender, T7zGetStreamCallBack callback) = 0;
    virtual void ExtractTo(const QString &path) = 0;
    virtual void SetPasswordCallback(void *sender, T7zPasswordCallback callback) = 0;
    virtual void SetPassword(const QString &password) = 0;
    virtual void SetProgressCallback(void *sender, T7zProgressCallback callback) = 0;
    virtual void SetGetDestStreamCallBack(void *sender, T7zGetResultingArchiveStreamCallBack callback) = 0;
    // The value comes from the library: free it with ClearItemProp.
    virtual PROPVARIANT GetItemProp(uint32_t item, PROPID propID) = 0;
    virtual void SetPropertie(const QString &name, const PROPVARIANT &value) = 0;
    // One reference owned by the caller.
    virtual IOutArchive *CreateIOutArchive() = 0;
    virtual bool Back(QString &newCurrentFolder) = 0;
    virtual bool OpenFTP(TFTPSettings &settings, QStringList &log) = 0;
    virtual bool FTPListPath(const QString &path, QString &newCurrentFolder) = 0;
    virtual QString FTPCurrentDir() = 0;
    virtual bool FTPPathExists(const QString &path) = 0;
    virtual void FTPClearCache() = 0;
    virtual QString GetLastResult() = 0;
    virtual void SetFTPLogCallback(void *sender, T7zFTPLogCallback callback) = 0;
    virtual void SetFTPConfirmActionCallback(void *sender, T7zFTPConfirmAction callback) = 0;

    virtual void ClearItemProp(PROPVARIANT &value) = 0;

    uint32_t NumberOfItems() { return GetNumberOfItems(); }
    QString ItemPath(uint32_t i) { return GetItemPath(i); }
    QString ItemName(uint32_t i) { return GetItemName(i); }
    uint64_t ItemSize(uint32_t i) { return GetItemSize(i); }
    bool ItemIsFolder(uint32_t i) { return GetItemIsFolder(i); }

protected:
    ~I7zInArchive() = default;
};

// The library with its format handlers.
class T7zArchive : public T7zPlugin
{
public:
    // Raises E7zError: see T7zPlugin, plus "%s is not a Format library"
    // without GetHandlerProperty (the library is not kept).
    explicit T7zArchive(const QString &lib);

    // Handler properties of the library's first format.
    QString Name() const;
    GUID ClassID() const;
    QString Extension() const;

protected:
    using TGetHandlerPropertyFunc = HRESULT (*)(PROPID propID, PROPVARIANT *value);
    TGetHandlerPropertyFunc FGetHandlerProperty = nullptr;
    PROPVARIANT GetHandlerProperty(PROPID propID) const;
    GUID GetLibGUIDProperty(PROPID propID) const;
    QString GetLibStringProperty(PROPID propID) const;
};

class T7zInArchive : public I7zInArchive,
                     public T7zArchive,
                     public IArchiveOpenCallback,
                     public IArchiveExtractCallback,
                     public ICryptoGetTextPassword,
                     public IArchiveOpenVolumeCallback,
                     public IArchiveOpenSetSubArchiveName
{
public:
    // classID: the format to open or create; GUID_NULL lets the library's
    // own first format decide.
    T7zInArchive(const QString &lib, const GUID &classID = GUID_NULL);

    HRESULT QueryInterface(const GUID &iid, void **out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    void OpenFile(const QString &fileName) override;
    void OpenStream(IInStream *stream) override;
    void Close() override;
    uint32_t GetNumberOfItems() override;
    QString GetItemPath(uint32_t index) override;
    QString GetItemName(uint32_t index) override;
    uint64_t GetItemSize(uint32_t index) override;
    bool GetItemIsFolder(uint32_t index) override;
    void ExtractItem(uint32_t item, THandleStream *stream, bool test) override;
    void ExtractItems(const uint32_t *items, uint32_t count, bool test, void *sender,
                      T7zGetStreamCallBack callback) override;
    void ExtractAll(bool test, void *sender, T7zGetStreamCallBack callback) override;
    void ExtractTo(const QString &path) override;
    void SetPasswordCallback(void *sender, T7zPasswordCallback callback) override;
    void SetPassword(const QString &password) override;
    void SetProgressCallback(void *sender, T7zProgressCallback callback) override;
    void SetGetDestStreamCallBack(void *sender, T7zGetResultingArchiveStreamCallBack callback) override;
    PROPVARIANT GetItemProp(uint32_t item, PROPID propID) override;
    void SetPropertie(const QString &name, const PROPVARIANT &value) override;
    IOutArchive *CreateIOutArchive() override;
    bool Back(QString &newCurrentFolder) override;
    bool OpenFTP(TFTPSettings &settings, QStringList &log) override;
    bool FTPListPath(const QString &path, QString &newCurrentFolder) override;
    QString FTPCurrentDir() override;
    bool FTPPathExists(const QString &path) override;
    void FTPClearCache() override;
    QString GetLastResult() override;
    void SetFTPLogCallback(void *sender, T7zFTPLogCallback callback) override;
    void SetFTPConfirmActionCallback(void *sender, T7zFTPConfirmAction callback) override;
    void ClearItemProp(PROPVARIANT &value) override;

    // kpidAttributes as an integer; for formats that keep only a Unix mode
    // (tar), that mode in the high word with the Unix extension bit; 0 when
    // the archive has neither.
    uint32_t GetItemAttributes(uint32_t index);
    // The library's object, created on first use.
    IInArchive *InArchive();
    QString InArcName() const { return FInArcName; }
    // How many entries the last ExtractTo refused (and skipped) because
    // they would have left the destination; each is reported to the
    // progress callback as a data error.
    int RefusedEntries() const { return FRefusedEntries; }

    // IProgress / IArchiveExtractCallback
    HRESULT SetTotal(uint64_t total) override;
    HRESULT SetCompleted(const uint64_t *completed) override;
    HRESULT GetStream(uint32_t index, ISequentialOutStream **outStream, int32_t askExtractMode) override;
    HRESULT PrepareOperation(int32_t askExtractMode) override;
    HRESULT SetOperationResult(int32_t opRes) override;
    // IArchiveOpenCallback
    HRESULT SetTotal(const uint64_t *files, const uint64_t *bytes) override;
    HRESULT SetCompleted(const uint64_t *files, const uint64_t *bytes) override;
    // ICryptoGetTextPassword
    HRESULT CryptoGetTextPassword(BSTR *password) override;
    // IArchiveOpenVolumeCallback
    HRESULT GetProperty(PROPID propID, PROPVARIANT *value) override;
    HRESULT GetStream(const wchar_t *name, IInStream **inStream) override;
    // IArchiveOpenSetSubArchiveName
    HRESULT SetSubArchiveName(const wchar_t *name) override;

protected:
    virtual ~T7zInArchive();
    void RunExtract(const uint32_t *items, uint32_t count, bool test);

    std::atomic<uint32_t> FRefCount{0};
    GUID FClassID;
    IInArchive *FInArchive = nullptr;
    THandleStream *FStream = nullptr;
    bool FSubArchiveMode = false;
    QString FSubArchiveName;
    QString FExtractPath;
    QString FInArcName;
    QString FPassword;
    bool FPasswordIsDefined = false;
    void *FExtractSender = nullptr;
    T7zGetStreamCallBack FExtractCallBack = nullptr;
    void *FPasswordSender = nullptr;
    T7zPasswordCallback FPasswordCallback = nullptr;
    void *FProgressSender = nullptr;
    T7zProgressCallback FProgressCallback = nullptr;
    int FRefusedEntries = 0;

private:
    struct TFolderStamp
    {
        QString Path;
        uint32_t Attributes;
        bool HasTime;
        FILETIME Time;
    };
    HRESULT GetStreamForPath(uint32_t index, ISequentialOutStream **outStream);
    int32_t FPendingResult = -1; // result to report for the item under way
    QString FCurrentTarget;      // file ExtractTo is writing
    // Its data goes in without a name; the name comes once it is whole.
    TSafeFileWriter FWriter;
    bool FCurrentHasTime = false;
    FILETIME FCurrentTime{0, 0};
    std::vector<TFolderStamp> FFolders;
};

// A new binding object on the library file lib for the format classID.
T7zRef<I7zInArchive> CreateInArchive(const QString &lib, const GUID &classID = GUID_NULL);
