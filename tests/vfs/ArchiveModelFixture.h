// The archive panel model as a panel holds it: a real panel controller made
// with the archive model, real archive files in a temporary folder, and
// archive handlers that read their listing from memory (keyed by the
// archive's file name) and extract through the real archive worker.
#pragma once

#include "MemoryArchiveFixture.h"

#include "../support/MessageApiDouble.h"
#include "../support/ModelFakes.h"
#include "../support/TestSupport.h"

#include "foundation/MPThreadManagerTL.h"
#include "foundation/libTLPIDLFcts.h"
#include "models/frmLVControler.h"
#include "models/uDragDropAdapters.h"
#include "platform/nativefs/TLNativeFS.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMap>
#include <QMimeData>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace archivemodeltest {

// What the memory handlers of a test read and count.
struct TArchiveStore
{
    QMap<QString, QList<TMemoryEntry>> Listings; // by archive file name
    int32_t Caps = PK_CAPS_BY_CONTENT | PK_CAPS_SEARCHTEXT;
    int GetFilesCalls = 0;
    int CanYouHandleCalls = 0;
    QStringList LastExtracted; // the inner paths of the last GetFiles
    QString LastDestination;
    bool LastNoConfirmCollision = false;
    int Running = 0; // workers started and not ended yet

    static TArchiveStore *&Current()
    {
        static TArchiveStore *store = nullptr;
        return store;
    }
};

// The marker that makes a file an archive for these handlers.
inline const QByteArray kArchiveMagic = "MEMARC";

class TTestArchiveHandler : public TMemoryArchiveNonWinFS
{
public:
    TTestArchiveHandler() { FNonFSCaps = TArchiveStore::Current()->Caps; }

    void OpenNonWinFS(const QString &NonWinFSPath) override
    {
        QFile f(NonWinFSPath);
        if (!f.open(QIODevice::ReadOnly) || f.read(kArchiveMagic.size()) != kArchiveMagic)
            throw ENonWinFSError(QStringLiteral("Cannot open the archive"));
        Entries = TArchiveStore::Current()->Listings.value(QFileInfo(NonWinFSPath).fileName());
        CurrentFileDealingWith = NonWinFSPath;
        TMemoryArchiveNonWinFS::OpenNonWinFS(NonWinFSPath);
    }

    bool CanYouHandleThis(const QString &FilePath) override
    {
        ++TArchiveStore::Current()->CanYouHandleCalls;
        QFile f(FilePath);
        return f.open(QIODevice::ReadOnly) && f.read(kArchiveMagic.size()) == kArchiveMagic;
    }

    // As the 7-Zip handler does it: a second handler on the same file, in
    // its own worker, waited for here.
    bool GetFiles(const QStringList *srcFullPaths, const QString &ContainerPath, const QString &dstFullPath,
                  const QString &NonFSRootDir, const QString &FilesMask, TNonFSActionToEnd ActionToEnd, bool BackGround,
                  bool NoConfirmCollision) override
    {
        Q_UNUSED(FilesMask);
        TArchiveStore &store = *TArchiveStore::Current();
        ++store.GetFilesCalls;
        store.LastExtracted = srcFullPaths ? *srcFullPaths : QStringList();
        store.LastDestination = dstFullPath;
        store.LastNoConfirmCollision = NoConfirmCollision;
        auto *worker = new TTestArchiveHandler();
        try {
            worker->OpenNonWinFS(FLongNonFSPath);
            worker->SetPath(FPath);
        } catch (...) {
            delete worker;
            throw;
        }
        auto *trd = new TTrdNonFS();
        trd->ShowDesktopAlert = false;
        trd->Operation = opExtract;
        trd->NonWinFSObject = worker;
        trd->ActOnExistingDestination = NoConfirmCollision ? aqSilent : aqConfirmAll;
        trd->DoOverwrite = true;
        trd->aSrcFullPath.reset(srcFullPaths ? new QStringList(*srcFullPaths) : nullptr);
        trd->aContainerPath = ContainerPath;
        trd->adstFullPath = dstFullPath;
        trd->aNonFSRootDir = NonFSRootDir;
        trd->ActionToPerformAtTerminate = std::move(ActionToEnd);
        // The panel's handler may be gone when a background worker ends.
        const std::weak_ptr<int> alive = FAlive;
        trd->OnTerminate = [this, alive, &store](TTrdNonFS *Sender) {
            --store.Running;
            if (!alive.expired())
                OnThreadTerminates(Sender);
        };
        ++store.Running;
        if (BackGround) {
            trd->start();
            return true;
        }
        StartNonFSThreadInForeground(trd, nullptr);
        return !FLastOperationOnError;
    }

private:
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// Answers the worker's confirmation dialogs (shown modally in the
// user-interface thread) from a script; a question beyond it is cancelled
// and reported.
class TConfirmScript
{
public:
    QList<TDlgMessModalResult> Answers;
    QStringList Seen;

    TConfirmScript()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start();
    }
    ~TConfirmScript()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSoundPlayer({});
    }

private:
    void Tick()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->property("scripted").toBool())
            return;
        modal->setProperty("scripted", true);
        auto *confirm = qobject_cast<TfrmConfirmDialog *>(modal);
        if (!confirm) {
            ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            if (auto *d = qobject_cast<QDialog *>(modal))
                d->reject();
            return;
        }
        Seen << confirm->lblText->text();
        if (Answers.isEmpty()) {
            ADD_FAILURE() << "unscripted question: " << confirm->lblText->text().toStdString();
            confirm->done(dmmrCancel);
            return;
        }
        confirm->done(Answers.takeFirst());
    }
    QTimer FTimer;
};

inline QByteArray Sha256Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A folder with archives, a controller whose archive model is the real one,
// scripted dialogs, and the memory handlers behind the packer registry's
// built-in entry.
class ArchiveModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TrovelanderSetting::InitGlobalVariables();
        TArchiveStore::Current() = &Store;
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        // The registry loads once per process; the tests set it afterwards.
        TrovelanderSetting::LoadNonFSFromIni(TrovelanderSetting::TLIniFilePath, QStringLiteral("NonWinFS"));
        SavedRegistry = TrovelanderSetting::arrNonWinFSIniRec;
        TrovelanderSetting::arrNonWinFSIniRec = {BuiltIn(QStringLiteral("7z;zip;tar;gz"))};
        SavedFactories = NonFSModelFactories();
        TNonFSModelFactories f = SavedFactories;
        f.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
        SetNonFSModelFactories(f);
        TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
            return piType == 2 ? std::make_unique<TTestArchiveHandler>() : nullptr;
        });
        // Files with a registered program: the usual archive and text
        // extensions; anything else is tested by content.
        TNonFSArchiveFolderList::SetAssociationTest([](const QString &path) {
            const QString ext = QFileInfo(path).suffix().toLower();
            return ext == QLatin1String("zip") || ext == QLatin1String("7z") || ext == QLatin1String("txt");
        });
        TNonFSArchiveFolderList::SetExtractDialogRunner([this](TNonFSExtractChoice &c) {
            DialogShownWith << c.Destination;
            DialogBaseFolders << c.BaseFolder;
            if (!DialogAnswer)
                return false;
            if (!DialogDestination.isNull())
                c.Destination = DialogDestination;
            return true;
        });
        TNonFSArchiveFolderList::SetFileRunner([this](const QString &p) { RunFiles << p; });
        TNonFSArchiveFolderList::SetDragRunner([this](QMimeData *d) { Dragged.reset(d); });
    }

    void TearDown() override
    {
        Ctl.reset();
        GlobalThreadManager()->FlushMessageCache(&Window, 0);
        TNonFSArchiveFolderList::SetHandlerMaker({});
        TNonFSArchiveFolderList::SetAssociationTest({});
        TNonFSArchiveFolderList::SetExtractDialogRunner({});
        TNonFSArchiveFolderList::SetFileRunner({});
        TNonFSArchiveFolderList::SetDragRunner({});
        SetNonFSModelFactories(SavedFactories);
        TrovelanderSetting::arrNonWinFSIniRec = SavedRegistry;
        TArchiveStore::Current() = nullptr;
    }

    static TrovelanderSetting::TNonWinFSIniRecord BuiltIn(const QString &exts, int32_t caps = 192,
                                                          const QString &path = QStringLiteral("TROVELANDER.TLX"),
                                                          int32_t piType = 2)
    {
        TrovelanderSetting::TNonWinFSIniRecord r;
        r.Extensions = exts;
        r.Capabilities = caps;
        r.PackerPath = path;
        r.PIType = piType;
        return r;
    }

    // An archive file on disk whose listing is entries.
    QString MakeArchive(const QString &name, const QList<TMemoryEntry> &entries)
    {
        Store.Listings[name] = entries;
        const QString p = Root + u'/' + name;
        EXPECT_TRUE(testsupport::WriteFile(p, kArchiveMagic + name.toUtf8()));
        return p;
    }

    void MakeController()
    {
        Ctl = std::make_unique<TFrmLVControler>(&Lv, &Window);
        Model = dynamic_cast<TNonFSArchiveFolderList *>(Ctl->ModelInUseForNonWinFS());
        ASSERT_NE(Model, nullptr);
    }

    // The standard archive: two folders at the root (one with a subfolder),
    // files at several depths.
    QList<TMemoryEntry> Standard() const
    {
        QList<TMemoryEntry> e{MemFolder(QStringLiteral("docs")),
                              MemFile(QStringLiteral("docs/a.txt"), 100, 40),
                              MemFile(QStringLiteral("docs/sub/deep.txt"), 7, 7),
                              MemFile(QStringLiteral("pics/p.png"), 2000, 1900),
                              MemFile(QStringLiteral("readme.md"), 5000, 1000),
                              MemFile(QStringLiteral("zero.bin"), 0, 0)};
        e[4].CRC = 0x1234;
        e[4].Content = "the readme";
        return e;
    }

    QStringList Names() const
    {
        QStringList n;
        for (int i = 0; i < Ctl->Count(); ++i)
            n << Ctl->ItemDisplayName(i);
        return n;
    }
    int Row(const QString &name) const
    {
        for (int i = 0; i < Ctl->Count(); ++i)
            if (Ctl->ItemDisplayName(i) == name)
                return i;
        return -1;
    }
    QString Focused() const
    {
        PFSItem item = Ctl->GetFocusedFSItem();
        return item ? item->DisplayName : QString();
    }

    TArchiveStore Store;
    testsupport::TMessageApiDouble Dlg;
    testsupport::TFakeLVSyncsManager Lv;
    QObject Window;
    QTemporaryDir FTmp;
    QString Root;
    std::unique_ptr<TFrmLVControler> Ctl;
    TNonFSArchiveFolderList *Model = nullptr;

    bool DialogAnswer = true;
    QString DialogDestination; // null: keep what the model proposed
    QStringList DialogShownWith;
    QStringList DialogBaseFolders;
    QStringList RunFiles;
    std::unique_ptr<QMimeData> Dragged;

private:
    QList<TrovelanderSetting::TNonWinFSIniRecord> SavedRegistry;
    TNonFSModelFactories SavedFactories;
};

} // namespace archivemodeltest
