/*
 * Tests two pieces of the file manager's plumbing: file lists put on and read back from the
 * clipboard, and file operation requests handed to a replaceable handler. The fixture creates two
 * real files, one with a name that is not UTF-8, and keeps an item list for each. The clipboard
 * tests turn those items into MIME data and compare both the raw formats and the items read back.
 * The request tests send the same items first to an installed handler, then to the built-in one,
 * and look at the disk and the Trash for the effect.
 */
#include "../support/TestSupport.h"

#include "foundation/libTLPIDLFcts.h"
#include "foundation/uClipboardFiles.h"
#include "foundation/uFileOperationRequest.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "platform/shellns/TLShellFolders.h"
#include "platform/shellns/TLTrash.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace testsupport;

namespace {

// Frees the lists and then empties the array, so the pointers cannot be freed again through it.
void FreeAll(TIDListArray &lists)
{
    for (PItemIDList p : lists)
        ILFree(p);
    lists.clear();
}

class ClipboardFilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Home = std::make_unique<TScopedXdgHome>(Tmp.path() + QStringLiteral("/fixture"));
        Work = Tmp.path() + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(Work));
        const QByteArray dir = ToNativePath(Work);
        // The second name holds the bytes E9 and FF, which are not valid UTF-8 here, and a space,
        // # and %, which a URI must escape.
        for (const QByteArray &name : {QByteArray("one.txt"), QByteArray("n\xE9 \xFF #%.txt")}) {
            ASSERT_TRUE(WriteFileBytes(dir + '/' + name, "x"));
            Paths << FromNativePath(dir + '/' + name);
            // Items and Paths grow together, so the same index means the same file in both.
            Items.push_back(GetPIDLFromPath(Paths.last()));
            ASSERT_NE(Items.back(), nullptr);
        }
        QGuiApplication::clipboard()->clear();
    }

    void TearDown() override
    {
        // A handler left installed could outlive the test locals it captures by reference, such as
        // the call counter.
        SetFileOperationRequestHandler({});
        QGuiApplication::clipboard()->clear();
        FreeAll(Items);
        Home.reset();
        NativeRemoveTree(Tmp.path()); // QDir cannot remove names that are not UTF-8
    }

    // Asks the external trash-list program, so the result does not rest on the code under test.
    // Cutting at the third space-separated field drops the date and time but keeps spaces within a
    // path. Bytes that are not UTF-8 are lost in decoding, so the tests compare counts, not names.
    QStringList TrashListed()
    {
        const TRunResult r = testsupport::Run(QStringLiteral("trash-list"), {});
        QStringList out;
        for (const QString &line : QString::fromUtf8(r.StdOut).split(u'\n', Qt::SkipEmptyParts))
            if (line.contains(Work))
                out << line.section(u' ', 2, -1);
        out.sort();
        return out;
    }

    QTemporaryDir Tmp;
    std::unique_ptr<TScopedXdgHome> Home;
    QString Work;
    QStringList Paths;
    TIDListArray Items;
};

TEST_F(ClipboardFilesFixture, FormatsOtherFileManagersRead)
{
    std::unique_ptr<QMimeData> copy(MakeFilesMimeData(Items, false));
    QByteArray uris;
    // The slash is excluded from the encoding so that the path keeps its separators.
    for (const QString &p : Paths)
        uris += "file://" + ToNativePath(p).toPercentEncoding("/") + "\r\n";
    EXPECT_EQ(copy->data(QStringLiteral("text/uri-list")), uris);
    // The raw bytes travel percent-encoded, so the name that is not UTF-8 survives.
    EXPECT_TRUE(uris.contains("n%E9%20%FF%20%23%25.txt"));
    // This format has the verb on its own line, bare line feeds and no line end after the last
    // URI.
    EXPECT_EQ(copy->data(QStringLiteral("x-special/gnome-copied-files")),
              "copy\n" + uris.split('\r').join("").trimmed());
    EXPECT_TRUE(copy->hasFormat(QString::fromLatin1(kTLPIDLListMimeType)));

    std::unique_ptr<QMimeData> cut(MakeFilesMimeData(Items, true));
    EXPECT_TRUE(cut->data(QStringLiteral("x-special/gnome-copied-files")).startsWith("cut\nfile://"));

    // Read back: from our type, and from the uri-list alone as another program gives it.
    for (const bool ownType : {true, false}) {
        SCOPED_TRACE(ownType);
        QMimeData data;
        if (ownType)
            data.setData(QString::fromLatin1(kTLPIDLListMimeType), cut->data(QString::fromLatin1(kTLPIDLListMimeType)));
        else
            data.setData(QStringLiteral("text/uri-list"), uris);
        // The uri-list has no place for a cut mark, so in the second pass only this format can
        // supply it.
        data.setData(QStringLiteral("x-special/gnome-copied-files"),
                     cut->data(QStringLiteral("x-special/gnome-copied-files")));
        TIDListArray back;
        bool isCut = false;
        ASSERT_TRUE(ReadFilesMimeData(data, back, &isCut));
        EXPECT_TRUE(isCut);
        ASSERT_EQ(back.size(), Items.size());
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_TRUE(ILIsEqual(back[i], Items[i])) << i;
        FreeAll(back);
    }

    // Nothing usable: no items, no cut.
    QMimeData web;
    web.setData(QStringLiteral("text/uri-list"), "https://example.org/\r\nfile://elsewhere/etc/passwd\r\n");
    web.setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n");
    TIDListArray none;
    // Starts as true so that the check below proves the call resets it even when it finds nothing.
    bool isCut = true;
    EXPECT_FALSE(ReadFilesMimeData(web, none, &isCut));
    EXPECT_FALSE(isCut);
    EXPECT_TRUE(none.empty());
}

TEST_F(ClipboardFilesFixture, ClipboardHasFilesFollowsTheClipboard)
{
    EXPECT_FALSE(ClipboardHasFiles());
    QGuiApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_FALSE(ClipboardHasFiles());
    // The clipboard takes ownership of the MIME data, so there is no smart pointer here.
    QGuiApplication::clipboard()->setMimeData(MakeFilesMimeData(Items, false));
    EXPECT_TRUE(ClipboardHasFiles());
    // Files that are gone by the time of the paste do not count.
    auto *stale = new QMimeData;
    stale->setData(QStringLiteral("text/uri-list"),
                   "file://" + ToNativePath(Work).toPercentEncoding("/") + "/gone.txt\r\n");
    QGuiApplication::clipboard()->setMimeData(stale);
    EXPECT_FALSE(ClipboardHasFiles());
}

TEST_F(ClipboardFilesFixture, RequestGoesToTheInstalledHandler)
{
    int calls = 0;
    TFileOperationRequestHandler first = [&](const TFileOperationRequest &r) {
        ++calls;
        return r.Operation == opCopy;
    };
    // The setter returns the handler it replaces; an empty one means that the built-in handler was
    // in charge.
    EXPECT_FALSE(bool(SetFileOperationRequestHandler(first)));
    TFileOperationRequest request;
    request.Operation = opCopy;
    // The items still belong to the fixture, which frees them in TearDown.
    request.Sources = Items;
    request.Target = Items[0];
    EXPECT_TRUE(RequestFileOperation(request));
    EXPECT_EQ(calls, 1);
    // Putting the built-in handler back hands over the previous one.
    EXPECT_TRUE(bool(SetFileOperationRequestHandler({})));
    EXPECT_FALSE(RequestFileOperation(request)); // copying is the copy engine's
    EXPECT_EQ(calls, 1);
}

TEST_F(ClipboardFilesFixture, BuiltInHandlerRecyclesAndDeletesTrashEntries)
{
    TFileOperationRequest request;
    request.Sources = Items;
    for (const TOperationBetweenFrames op : {opNone, opCopy, opMoveRename, opKill, opLink}) {
        request.Operation = op;
        EXPECT_FALSE(DefaultFileOperationRequest(request)) << op;
    }
    for (const QString &p : Paths)
        EXPECT_TRUE(NativeFileExists(p)); // opKill of real files is left to the copy engine

    request.Operation = opRecycle;
    // A recycle request without sources counts as not done.
    EXPECT_FALSE(DefaultFileOperationRequest(TFileOperationRequest{opRecycle, {}, nullptr, false}));
    EXPECT_TRUE(DefaultFileOperationRequest(request));
    EXPECT_EQ(TrashListed().size(), 2);
    for (const QString &p : Paths)
        EXPECT_FALSE(NativePathExists(p));

    // The Trash entries themselves: opKill deletes them for good.
    TIDListArray entries;
    // The listing can span several volumes, so entries that did not come from the fixture's files
    // are skipped.
    for (const TTrashEntry &e : ListTrash(ShellVolumeTopDirs())) {
        if (!Paths.contains(e.OriginalPath))
            continue;
        PItemIDList trash = ILCreateVirtualFolder(CLSID_RecycleBin);
        // A NUL cannot occur in a path, so it separates the trash folder from the entry name
        // without doubt.
        PItemIDList element = ILCreateElement(ikTrashEntry, ToNativePath(e.TrashDir) + '\0' + ToNativePath(e.Name));
        entries.push_back(ILCombine(trash, element));
        ILFree(trash);
        ILFree(element);
    }
    ASSERT_EQ(entries.size(), 2u);
    // One source that cannot be done makes the answer False; the others are still done.
    PItemIDList gone = GetPIDLFromPath(Work);
    // Work is a real folder, not a Trash entry, so opKill must refuse it and leave it on disk.
    entries.push_back(gone);
    request.Operation = opKill;
    request.Sources = entries;
    EXPECT_FALSE(DefaultFileOperationRequest(request));
    EXPECT_TRUE(TrashListed().isEmpty());
    EXPECT_TRUE(NativeDirectoryExists(Work));
    FreeAll(entries);
}

} // namespace
