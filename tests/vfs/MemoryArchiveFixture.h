// An archive handler whose listing lives in memory: the archive base with a
// listing made by the test, and a small extractor that writes each chosen
// file (its Content, or "data of <path>") through the base's destination
// mapping and the worker's existing-destination policy. Tests of the base,
// the worker and the archive panel model use it where a real archive would
// only add noise.
#pragma once

#include "vfs/uBaseNonWinFS.h"
#include "vfs/uTrdNonFS.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <functional>

struct TMemoryEntry
{
    QString Path; // "/"-separated, as an archive lists it
    bool Folder = false;
    int64_t Size = 0;
    int64_t PackSize = 0;
    uint32_t Attributes = 0; // 0x10 added for folders
    QString Method = QStringLiteral("Deflate");
    QString HostOS = QStringLiteral("Unix");
    int64_t UnpVer = 20;
    int64_t CRC = 0;
    FILETIME Time{};
    QByteArray Content; // written on extraction; empty: "data of <path>"
};

class TMemoryArchiveNonWinFS : public TArcBaseNonWinFS
{
public:
    explicit TMemoryArchiveNonWinFS(QList<TMemoryEntry> entries = {}) : Entries(std::move(entries))
    {
        FNonWinFSType = nwtARCTLX;
        FPluginName = QStringLiteral("Memory");
        ++Alive();
    }
    ~TMemoryArchiveNonWinFS() override { --Alive(); }

    // Handlers of this kind that exist (a worker must free its own).
    static std::atomic<int> &Alive()
    {
        static std::atomic<int> alive{0};
        return alive;
    }

    QList<TMemoryEntry> Entries;
    // Called at the start of ExtractFiles in the worker thread (a test may
    // throw from it, ask questions through the worker, or wait).
    std::function<void(TTrdNonFS *)> OnExtract;

    void OpenNonWinFS(const QString &NonWinFSPath) override
    {
        ClearAllData();
        FLongNonFSPath = NonWinFSPath;
        FShortNonFSPath = NonWinFSPath;
        for (const TMemoryEntry &e : std::as_const(Entries)) {
            PFSItem item = NewArcItem();
            item->SetFullPath(e.Path);
            item->DisplayName = e.Path.mid(e.Path.lastIndexOf(u'/') + 1);
            item->IsFolder = e.Folder;
            item->FileData.dwFileAttributes = e.Attributes | (e.Folder ? kNonFSAttrDirectory : 0u);
            item->Details().UnpSize = e.Size;
            item->Details().PackSize = e.PackSize;
            item->Details().Method = e.Method;
            item->Details().HostOS = e.HostOS;
            item->Details().UnpVer = e.UnpVer;
            item->Details().FileCRC = e.CRC;
            item->Details().FileTime = e.Time;
            AddListedItem(item);
        }
        TArcBaseNonWinFS::OpenNonWinFS(NonWinFSPath);
    }

    void ExtractFiles(TTrdNonFS *Sender, const QStringList *srcFullPaths, const QString &ContainerPath,
                      const QString &dstFullPath, const QString &NonFSRootDir) override
    {
        if (OnExtract)
            OnExtract(Sender);
        CreateFilesAndFoldersLists(Sender, true, srcFullPaths, ContainerPath, dstFullPath, NonFSRootDir);
        QMap<QString, QByteArray> contents;
        for (const TMemoryEntry &e : std::as_const(Entries))
            contents.insert(e.Path, e.Content.isEmpty() ? ("data of " + e.Path).toUtf8() : e.Content);
        const QStringList files = lFileList;
        for (const QString &path : files) {
            if (Sender && Sender->CheckPoint())
                break;
            const QString mapped = CreateDestPath(path, dstFullPath);
            if (mapped.isEmpty()) {
                NoteRefusedPath(Sender, path);
                continue;
            }
            QString target = mapped;
            if (QFileInfo::exists(mapped) && Sender) {
                const TExistingDestinationOutcome out = Sender->DecideExistingDestination(mapped);
                if (out.Cancel)
                    break;
                if (!out.Write)
                    continue;
                target = out.Target;
            }
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile f(target);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                FLastErrorMsg = ErrorMessage(16);
                throw ENonWinFSError(FLastErrorMsg);
            }
            f.write(contents.value(path));
            if (Sender) {
                Sender->NbFilesDone += 1;
                Sender->VolTotalDone += contents.value(path).size();
            }
        }
    }

    bool IsOperationThreadRunning() override { return false; }

    // Exposed for tests of the refusal path.
    using TArcBaseNonWinFS::NoteRefusedPath;
};

// A handler opened on a listing.
inline TMemoryArchiveNonWinFS *NewOpenedMemoryArchive(const QList<TMemoryEntry> &entries,
                                                      const QString &path = QStringLiteral("/tmp/memory.zip"))
{
    auto *h = new TMemoryArchiveNonWinFS(entries);
    h->OpenNonWinFS(path);
    h->CloseNonWinFS();
    h->SetPath(QString());
    return h;
}

inline TMemoryEntry MemFile(const QString &path, int64_t size = 10, int64_t pack = 5)
{
    TMemoryEntry e;
    e.Path = path;
    e.Size = size;
    e.PackSize = pack;
    return e;
}

inline TMemoryEntry MemFolder(const QString &path)
{
    TMemoryEntry e;
    e.Path = path;
    e.Folder = true;
    return e;
}
