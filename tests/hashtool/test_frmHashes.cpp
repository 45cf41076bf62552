// The hash window offscreen, through its controls: the hand-over of a
// "-TLHash" start, the settings section, a computation to its end, sorting,
// the copy menu, unreadable files, and the checksum files and table it saves
// (on a full disk too).
#include "../support/MessageApiDouble.h"
#include "HashToolTestSupport.h"
#include "HashWindowFixture.h"

#include "foundation/libFileFolderFcts.h"
#include "hashtool/HashExport.h"
#include "hashtool/HashListFile.h"
#include "hashtool/HashToolKey.h"
#include "hashtool/frmHashes.h"
#include "platform/core/TLSysError.h"
#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace hashtooltest;
using namespace TrovelanderSetting;

namespace {

class FormHashesTest : public THashWindowTest
{
protected:
    TformHashes &Open(const QStringList &args)
    {
        Form = std::make_unique<TformHashes>(args);
        Form->OnBeep = [this] { ++Beeps; };
        Form->OnOpenUrl = [](const QUrl &) {};
        return *Form;
    }
    TformHashes &OpenOn(const QString &path)
    {
        return Open({QStringLiteral("trovelander"), QStringLiteral("-TLHash"), path});
    }

    template <class T> T *Find(const char *name) const
    {
        T *w = Form->findChild<T *>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Ticks exactly these algorithms.
    void Tick(std::initializer_list<THashAlgo> algos)
    {
        for (const THashCatalogueRow &row : HashCatalogue())
            Find<QCheckBox>((QByteArray("chk") + row.Key).constData())->setChecked(false);
        for (THashAlgo a : algos)
            Find<QCheckBox>((QByteArray("chk") + HashCatalogue()[a].Key).constData())->setChecked(true);
    }

    QStringList InputNames() const
    {
        QStringList out;
        for (int i = 0; i < Form->lvInput->topLevelItemCount(); ++i)
            out << Form->lvInput->topLevelItem(i)->text(0);
        return out;
    }

    // Starts the computation and serves the worker until it has ended.
    void ComputeToEnd()
    {
        Find<QPushButton>("btnComputeHashes")->click();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->WorkEnded(); }, 60000));
    }

    QStringList Column(int column) const
    {
        QStringList out;
        for (int r = 0; r < Form->Model->rowCount(); ++r)
            out << Form->Model->index(r, column).data().toString();
        return out;
    }

    QStringList HeaderTitles() const
    {
        QStringList out;
        for (int c = 0; c < Form->Model->columnCount(); ++c)
            out << Form->Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        return out;
    }

    int Beeps = 0;
};

// The hand-over: only a list we wrote in the per-user temporary folder is
// read (and removed); a user's file of such a name is an item itself and stays.
TEST_F(FormHashesTest, OnlyOurOwnListFileIsReadAndRemoved)
{
    const QString file = MakeFile(QStringLiteral("one.txt"), "1");
    const QString folder = W + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QStringList listed = {folder, file, W + QStringLiteral("/missing")};

    struct Case
    {
        const char *What;
        std::function<QString()> MakeInput;
        QStringList Rows;
        bool InputRemains;
    };
    const QString ownList = WriteHashListFile(listed);
    ASSERT_FALSE(ownList.isEmpty());
    ASSERT_TRUE(ownList.startsWith(GetTLTempFolder()));
    const auto userFile = [&](const QString &name) {
        return [this, name, listed] {
            QString text;
            for (const QString &l : listed)
                text += l + QStringLiteral("\r\n");
            QByteArray bytes("\xFF\xFE");
            bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            return MakeFile(name, bytes);
        };
    };
    const Case cases[] = {
        {"our list", [&] { return ownList; }, {"one.txt", "sub"}, false},
        {"a user's TLHash.lst", userFile(QStringLiteral("TLHash.lst")), {"TLHash.lst"}, true},
        {"a user's list-like name", userFile(QStringLiteral("TLHash-abc.lst")), {"TLHash-abc.lst"}, true},
        {"other letter case", userFile(QStringLiteral("tlhash.LST")), {"tlhash.LST"}, true},
        {"a folder", [&] { return folder; }, {"sub"}, true},
        {"a missing path", [&] { return W + QStringLiteral("/nothing"); }, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        const QString input = c.MakeInput();
        OpenOn(input);
        EXPECT_EQ(InputNames(), c.Rows);
        EXPECT_EQ(QFileInfo::exists(input), c.InputRemains);
        EXPECT_EQ(Find<QPushButton>("btnComputeHashes")->isEnabled(), !c.Rows.isEmpty());
    }
    // The window's frame: caption and design size.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Trovelander Hashes"));
    EXPECT_EQ(Form->size(), QSize(922, 634));
}

// [HashTool]: defaults, values read, and the section written back in its
// order at the start of a computation.
TEST_F(FormHashesTest, SettingsRoundTrip)
{
    const QString file = MakeFile(QStringLiteral("a.bin"), "abc");
    OpenOn(file);
    // Defaults without a section.
    QStringList ticked;
    for (const THashCatalogueRow &row : HashCatalogue())
        if (Find<QCheckBox>((QByteArray("chk") + row.Key).constData())->isChecked())
            ticked << QLatin1String(row.Key);
    EXPECT_EQ(ticked, (QStringList{"CRC16", "MD5", "SHA1", "SHA256", "SHA512", "SHA3_256", "SHA3_512"}));
    EXPECT_FALSE(Find<QCheckBox>("chkRecursiveInFolders")->isChecked());

    Tick({haCRC32, haMD5});
    Find<QCheckBox>("chkRecursiveInFolders")->setChecked(true);
    ComputeToEnd();
    TMemIniFile ini(TLIniFilePath);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("HashTool")), (QStringList{"RecursiveInFolders",
                                                                        "VirusTotal",
                                                                        "RipeMD320",
                                                                        "RipeMD256",
                                                                        "RipeMD160",
                                                                        "RipeMD128",
                                                                        "Panama",
                                                                        "MD5",
                                                                        "MD4",
                                                                        "MD2",
                                                                        "Haval256",
                                                                        "Haval192",
                                                                        "Haval160",
                                                                        "Haval128",
                                                                        "Haval224",
                                                                        "CRC32",
                                                                        "CRC16",
                                                                        "Whirlpool1",
                                                                        "Whirlpool",
                                                                        "Tiger",
                                                                        "Square",
                                                                        "Snefru256",
                                                                        "Snefru128",
                                                                        "SHA512",
                                                                        "SHA384",
                                                                        "SHA256",
                                                                        "SHA3_512",
                                                                        "SHA3_384",
                                                                        "SHA3_256",
                                                                        "SHA1",
                                                                        "Sapphire"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("HashTool"), QStringLiteral("MD5"), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("HashTool"), QStringLiteral("SHA1"), {}), QStringLiteral("0"));

    // A new window reads them back.
    OpenOn(file);
    EXPECT_TRUE(Find<QCheckBox>("chkRecursiveInFolders")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("chkCRC32")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("chkMD5")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkSHA1")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("chkCRC16")->isChecked());

    // The user's own key survives a start, but never in the shared file:
    // it moves to a file of its own that only the user may read.
    {
        TMemIniFile edit(TLIniFilePath);
        edit.WriteString(QStringLiteral("HashTool"), QStringLiteral("VirusTotalAPIKey"), QStringLiteral("k3y"));
        edit.UpdateFile();
    }
    OpenOn(file);
    ComputeToEnd();
    TMemIniFile after(TLIniFilePath);
    EXPECT_FALSE(after.ValueExists(QStringLiteral("HashTool"), QStringLiteral("VirusTotalAPIKey")));
    EXPECT_EQ(ReadVTAPIKey(), QStringLiteral("k3y"));
    OpenOn(file);
    EXPECT_EQ(Form->VTAPIKey, QStringLiteral("k3y"));
}

// No algorithm: the message, the settings page stays; one ticked then works.
TEST_F(FormHashesTest, NoAlgorithmThenOne)
{
    OpenOn(MakeFile(QStringLiteral("a.bin"), "abc"));
    Tick({});
    Find<QPushButton>("btnComputeHashes")->click();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLHashErrNoAlgo"));
    EXPECT_EQ(Dlg.Calls()[0].Type, MB_ICONERROR);
    EXPECT_EQ(Form->pages->currentWidget(), Form->pageSettings);
    Tick({haMD5});
    ComputeToEnd();
    EXPECT_EQ(Form->pages->currentWidget(), Form->pageResults);
    EXPECT_EQ(Column(3), QStringList{"900150983CD24FB0D6963F7D28E17F72"});
}

// An item gone since it was added: the warning with its path, the others
// are hashed.
TEST_F(FormHashesTest, AnItemGoneSinceItWasAddedIsIgnoredWithAWarning)
{
    const QString gone = MakeFile(QStringLiteral("gone.txt"), "x");
    const QString kept = MakeFile(QStringLiteral("kept.txt"), "abc");
    OpenOn(WriteHashListFile({gone, kept}));
    ASSERT_EQ(InputNames(), (QStringList{"gone.txt", "kept.txt"}));
    ASSERT_TRUE(QFile::remove(gone));
    Tick({haMD5});
    ComputeToEnd();
    const auto calls = Dlg.Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].Text, TLFillPercentS(TLText("TLErrIgnoreUnreadFile"), {gone}));
    EXPECT_EQ(calls[0].Type, MB_ICONWARNING);
    EXPECT_EQ(Column(0), QStringList{"kept.txt"});
}

// A folder hashed one level deep or recursively; the columns come in
// catalogue order whatever the ticking order; every file gets its values
// as child rows; a vanished file shows why and is counted.
TEST_F(FormHashesTest, FoldersColumnsChildrenAndUnreadableFiles)
{
    MakeFile(QStringLiteral("top/b.txt"), "bbb");
    MakeFile(QStringLiteral("top/a.txt"), "abc");
    MakeFile(QStringLiteral("top/deep/c.txt"), "ccc");
    ASSERT_TRUE(QDir().mkpath(W + QStringLiteral("/top/empty")));
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "one level");
        OpenOn(W + QStringLiteral("/top"));
        Tick({haMD5, haCRC32});
        Find<QCheckBox>("chkRecursiveInFolders")->setChecked(recursive);
        ComputeToEnd();
        EXPECT_EQ(HeaderTitles(), (QStringList{"Name", "Path", "VirusTotal", "CRC (32)", "MD5 (128)"}));
        EXPECT_TRUE(Form->VTV->isColumnHidden(2));
        const QStringList names = recursive ? QStringList{"a.txt", "b.txt", "c.txt"} : QStringList{"a.txt", "b.txt"};
        EXPECT_EQ(Column(0), names);
        EXPECT_EQ(Column(4).first(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        const QModelIndex first = Form->Model->index(0, 0);
        ASSERT_EQ(Form->Model->rowCount(first), 2);
        EXPECT_EQ(Form->Model->index(1, 0, first).data().toString(), C_MD5_NAME);
        EXPECT_EQ(Form->Model->index(1, 1, first).data().toString(),
                  QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
        EXPECT_TRUE(Form->lblStatus->isHidden());
    }

    // A file that cannot be read (a pipe among the items): its row says
    // why, the status line counts it, the file after it has its values.
    const QString pipe = W + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString kept = MakeFile(QStringLiteral("kept.txt"), "abc");
    OpenOn(WriteHashListFile({pipe, kept}));
    Tick({haMD5});
    ComputeToEnd();
    EXPECT_EQ(Column(0), (QStringList{"kept.txt", "pipe"}));
    EXPECT_EQ(Column(3).first(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    const QModelIndex pipeRow = Form->Model->index(1, 0);
    EXPECT_FALSE(pipeRow.data(Qt::ToolTipRole).toString().isEmpty());
    EXPECT_EQ(Form->Model->rowCount(pipeRow), 0);
    EXPECT_FALSE(Form->lblStatus->isHidden());
    EXPECT_EQ(Form->lblStatus->text(), TLFillPercentS(TLText("TLHashFilesNotRead"), {QStringLiteral("1")}));

    // Its checksum file leaves it out and the end message says so.
    Form->AskChecksumBase = [this](const QString &) { return W + QStringLiteral("/sums"); };
    Form->FormPopupMenuBeforePopup();
    Find<QListWidget>("chklbHashesToSave")->item(0)->setCheckState(Qt::Checked);
    Dlg.ClearCalls();
    Find<QPushButton>("btnConfirmSaveToFiles")->click();
    EXPECT_EQ(testsupport::ReadFile(W + QStringLiteral("/sums.md5")),
              QByteArray("900150983CD24FB0D6963F7D28E17F72 *kept.txt\r\n"));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLOpsEndSuccess") + QStringLiteral("\r\n") +
                                       TLFillPercentS(TLText("TLHashSkippedEntries"), {QStringLiteral("1")}));
}

// The end of "Save to files" counts each reason a file was left out apart:
// without a value (a pipe), a name with a line break, a name an SFV reader
// would take for a comment; the names are given, and the SFV file holds
// neither of them.
TEST_F(FormHashesTest, SaveToFilesNamesWhatEachReasonLeftOut)
{
    for (const char *name : {"s/plain.bin", "s/;x.bin", "s/new\nline.bin"})
        MakeFile(QLatin1String(name), "abc");
    const QString pipe = W + QStringLiteral("/s/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The folder itself: a list file cannot hold a name with a line break.
    OpenOn(W + QStringLiteral("/s"));
    Tick({haCRC32, haMD5});
    ComputeToEnd();
    Form->AskChecksumBase = [this](const QString &) { return W + QStringLiteral("/s/sums"); };
    Form->FormPopupMenuBeforePopup();
    QListWidget *list = Find<QListWidget>("chklbHashesToSave");
    ASSERT_EQ(list->count(), 2);
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    Dlg.ClearCalls();
    Find<QPushButton>("btnConfirmSaveToFiles")->click();

    EXPECT_EQ(testsupport::ReadFile(W + QStringLiteral("/s/sums.sfv")),
              QByteArray("; Generated by Trovelander\r\n\r\nplain.bin 352441C2\r\n"));
    EXPECT_EQ(testsupport::ReadFile(W + QStringLiteral("/s/sums.md5")).count("\r\n"), 3);
    const auto filled = [](const char *name) { return TLFillPercentS(TLText(name), {QStringLiteral("1")}); };
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(
        Dlg.Calls()[0].Text,
        QStringList({TLText("TLOpsEndSuccess"), filled("TLHashSkippedEntries"), filled("TLHashSfvLeftOutLineBreak"),
                     QStringLiteral("new\u240Aline.bin"), filled("TLHashSfvLeftOutComment"), QStringLiteral(";x.bin")})
            .join(QStringLiteral("\r\n")));
}

// Sorting: while the worker runs a header click only beeps; afterwards the
// first click on Name sorts descending (Name is the starting column), a
// second reverses; a value column sorts by its values. The copy menu
// offers one item per result and copies the selected file's value.
TEST_F(FormHashesTest, SortingAndCopyMenu)
{
    MakeFile(QStringLiteral("s/b.txt"), "abc");
    MakeFile(QStringLiteral("s/a.txt"), "zzz");
    MakeFile(QStringLiteral("s/c.txt"), "");
    OpenOn(W + QStringLiteral("/s"));
    Tick({haCRC32, haMD5});
    Find<QPushButton>("btnComputeHashes")->click();
    // The worker cannot have ended before this thread served its calls.
    ASSERT_FALSE(Form->WorkEnded());
    Form->VTV->header()->sectionClicked(0);
    EXPECT_EQ(Beeps, 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->WorkEnded(); }, 60000));
    EXPECT_EQ(Column(0), (QStringList{"a.txt", "b.txt", "c.txt"}));

    Form->VTV->header()->sectionClicked(0);
    EXPECT_EQ(Column(0), (QStringList{"c.txt", "b.txt", "a.txt"}));
    Form->VTV->header()->sectionClicked(0);
    EXPECT_EQ(Column(0), (QStringList{"a.txt", "b.txt", "c.txt"}));
    Form->VTV->header()->sectionClicked(4);
    QStringList md5 = Column(4);
    EXPECT_TRUE(std::is_sorted(md5.begin(), md5.end()));
    EXPECT_EQ(Beeps, 1);

    // The copy menu of the file "b.txt".
    const QStringList names = Column(0);
    const int b = int(names.indexOf(QStringLiteral("b.txt")));
    Form->VTV->selectionModel()->select(Form->Model->index(b, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QMenu *menu = Form->popupCopyToClipboard;
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Copy CRC (32) value", "Copy MD5 (128) value"}));
    Form->popupCopyToClipboardInitPopup();
    menu->actions().at(1)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
    // Two files selected: the hints stay as they were.
    Form->VTV->selectAll();
    Form->popupCopyToClipboardInitPopup();
    EXPECT_EQ(menu->actions().at(1)->toolTip(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}

// Checksum files from the results page: names from the base typed, the
// collision question answered Yes, No and Cancel, and the end messages.
TEST_F(FormHashesTest, SaveToFilesAsksAboutNamesTaken)
{
    const QString file = MakeFile(QStringLiteral("data/setup.exe"), "abc");
    OpenOn(file);
    Tick({haCRC32, haMD5});
    ComputeToEnd();
    QString proposed;
    const QString base = W + QStringLiteral("/data/setup");
    Form->AskChecksumBase = [&](const QString &p) {
        proposed = p;
        return base;
    };
    // Both ticked in the chooser.
    Form->FormPopupMenuBeforePopup();
    QListWidget *list = Find<QListWidget>("chklbHashesToSave");
    ASSERT_EQ(list->count(), 2);
    // Confirming with nothing ticked: the message, nothing written.
    Find<QPushButton>("btnConfirmSaveToFiles")->click();
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLErrNoItemSelected"));
    Dlg.ClearCalls();
    list->item(0)->setCheckState(Qt::Checked);
    list->item(1)->setCheckState(Qt::Checked);
    Find<QPushButton>("btnConfirmSaveToFiles")->click();
    EXPECT_EQ(proposed, QStringLiteral("setup"));
    ASSERT_TRUE(QFile::exists(base + QStringLiteral(".sfv")));
    ASSERT_TRUE(QFile::exists(base + QStringLiteral(".md5")));
    EXPECT_EQ(testsupport::ReadFile(base + QStringLiteral(".md5")),
              QByteArray("900150983CD24FB0D6963F7D28E17F72 *setup.exe\r\n"));
    ASSERT_EQ(Dlg.Calls().size(), 1);
    EXPECT_EQ(Dlg.Calls()[0].Text, TLText("TLOpsEndSuccess"));

    struct Case
    {
        QList<int32_t> Answers; // per existing file, in order
        QStringList NewFiles;
        QString End;
    };
    const Case cases[] = {
        {{mrNo, mrNo}, {"setup (1).sfv", "setup (1).md5"}, "TLOpsEndSuccess"},
        {{mrNo, mrNo}, {"setup (2).sfv", "setup (2).md5"}, "TLOpsEndSuccess"},
        {{mrYes, mrYes}, {}, "TLOpsEndSuccess"},
        // Cancel on the first: nothing more written, and the end says aborted.
        {{mrCancel}, {}, "TLArcErrEAborted"},
        {{mrNo, mrCancel}, {"setup (3).sfv"}, "TLArcErrEAborted"},
    };
    for (const Case &c : cases) {
        Dlg.ClearCalls();
        const QStringList before = QDir(W + QStringLiteral("/data")).entryList(QDir::Files);
        for (int32_t a : c.Answers)
            Dlg.Script(a);
        Form->btnSaveFilesClick();
        QStringList after = QDir(W + QStringLiteral("/data")).entryList(QDir::Files);
        for (const QString &b : before)
            after.removeOne(b);
        QStringList expected = c.NewFiles;
        expected.sort();
        after.sort();
        EXPECT_EQ(after, expected);
        const auto calls = Dlg.Calls();
        ASSERT_EQ(calls.size(), c.Answers.size() + 1);
        EXPECT_EQ(calls[0].Text, TLFillPercentS(TLText("TLHashSaveCollision"), {QStringLiteral("setup.sfv")}));
        EXPECT_EQ(calls[0].Type, MB_YESNOCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(calls.last().Text, TLText(c.End.toLatin1().constData()));
    }
}

// The table through "Save to CSV": the chosen type picks the separator.
TEST_F(FormHashesTest, SaveTableAsCsvAndTsv)
{
    const QString file = MakeFile(QStringLiteral("a,b.txt"), "abc");
    OpenOn(file);
    Tick({haMD5});
    ComputeToEnd();
    for (const int type : {0, 1}) {
        const QString path = W + (type == 0 ? QStringLiteral("/t.csv") : QStringLiteral("/t.tsv"));
        Form->AskTablePath = [&](int &t) {
            t = type;
            return path;
        };
        Find<QPushButton>("btnSaveCSV")->click();
        const QByteArray sep = type == 0 ? "," : "\t";
        const QByteArray name = type == 0 ? "\"a,b.txt\"" : "a,b.txt";
        EXPECT_EQ(testsupport::ReadFile(path), "FileName" + sep + "Folder" + sep + "MD5 (128)\r\n" + name + sep +
                                                   W.toUtf8() + sep + "900150983CD24FB0D6963F7D28E17F72\r\n");
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// "Cancel and back" during the folder listing: back on the settings page,
// no worker started; closing during a listing waits for it to return.
TEST_F(FormHashesTest, CancelDuringTheListing)
{
    for (int i = 0; i < 5; ++i)
        MakeFile(QStringLiteral("many/f%1").arg(i), "x");
    OpenOn(W + QStringLiteral("/many"));
    Tick({haMD5});
    QTimer::singleShot(0, Form.get(), [this] {
        EXPECT_TRUE(Form->Listing());
        // A second start cannot begin inside the first.
        Form->btnComputeHashesClick();
        Form->btnCancelBack->click();
    });
    Find<QPushButton>("btnComputeHashes")->click();
    EXPECT_EQ(Form->HashThread(), nullptr);
    EXPECT_EQ(Form->pages->currentWidget(), Form->pageSettings);
    EXPECT_TRUE(Form->HashList.isEmpty());
    EXPECT_EQ(Form->Model->rowCount(), 0);

    // Closing during the listing: the close comes once it has returned.
    Form->show();
    QTimer::singleShot(0, Form.get(), [this] { Form->close(); });
    Find<QPushButton>("btnComputeHashes")->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->HashThread(), nullptr);
}

} // namespace

namespace {

// Closing the window while a large file is hashed: the worker stops within
// a block and the window goes without waiting for the whole file.
TEST_F(FormHashesTest, ClosingWhileHashingStopsTheWorker)
{
    const QString big = MakeFile(QStringLiteral("big.bin"), Content(32 * 1024 * 1024));
    OpenOn(big);
    Tick({haMD2}); // the slowest: the file takes seconds
    Find<QPushButton>("btnComputeHashes")->click();
    ASSERT_NE(Form->HashThread(), nullptr);
    THashThread *thread = Form->HashThread();
    ASSERT_TRUE(QTest::qWaitFor([thread] { return thread->BytesRead() > 0; }, 60000));
    Form->close();
    Form.reset();
    SUCCEED();
}

} // namespace

// ---- A full disk ----------------------------------------------------------

namespace {

// The window's exports onto a volume with no room left (a small tmpfs at
// TROVE_FULL_VOLUME, mounted in a private mount namespace around this child):
// each is an error naming the file and the system's reason, never the success
// message, and the files that were there keep every byte.
class FormHashesFullDisk : public FormHashesTest
{
public:
    void TestBody() override
    {
        const QString vol = qEnvironmentVariable("TROVE_FULL_VOLUME");
        const QString sums = vol + QStringLiteral("/sums.md5");
        const QString table = vol + QStringLiteral("/table.csv");
        const QByteArray oldSums("D41D8CD98F00B204E9800998ECF8427E *empty.bin\r\n");
        const QByteArray oldTable("FileName,Folder,MD5 (128)\r\n");
        ASSERT_TRUE(testsupport::WriteFile(sums, oldSums));
        ASSERT_TRUE(testsupport::WriteFile(table, oldTable));
        const QString filler = vol + QStringLiteral("/filler");
        const int fd = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray block(4096, 'f');
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(fd);
        const QStringList before = QDir(vol).entryList(QDir::Files | QDir::Hidden);

        OpenOn(MakeFile(QStringLiteral("data.bin"), "abc"));
        Tick({haMD5});
        ComputeToEnd();
        const QString noRoom = SysErrorText(ENOSPC);

        // "Save to files" over the old checksum file, replacing it answered Yes.
        Form->AskChecksumBase = [&](const QString &) { return vol + QStringLiteral("/sums"); };
        Form->FormPopupMenuBeforePopup();
        Find<QListWidget>("chklbHashesToSave")->item(0)->setCheckState(Qt::Checked);
        Dlg.ClearCalls();
        Dlg.Script(mrYes);
        Find<QPushButton>("btnConfirmSaveToFiles")->click();
        EXPECT_EQ(testsupport::ReadFile(sums), oldSums);
        auto calls = Dlg.Calls();
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].Text, TLFillPercentS(TLText("TLHashSaveCollision"), {QStringLiteral("sums.md5")}));
        EXPECT_EQ(calls[1].Text, TLFillPercentS(TLText("TLHashErrWriteFile"), {sums, noRoom}));
        EXPECT_EQ(calls[1].Type, MB_ICONERROR);

        // "Save to CSV" over an old table and as a new one.
        for (const QString &path : {table, vol + QStringLiteral("/new.csv")}) {
            SCOPED_TRACE(path.toStdString());
            Form->AskTablePath = [&](int &type) {
                type = 0;
                return path;
            };
            Dlg.ClearCalls();
            Find<QPushButton>("btnSaveCSV")->click();
            calls = Dlg.Calls();
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].Text, TLFillPercentS(TLText("TLHashErrWriteFile"), {path, noRoom}));
            EXPECT_EQ(calls[0].Type, MB_ICONERROR);
        }
        EXPECT_EQ(testsupport::ReadFile(table), oldTable);
        // No cut file under a new name, no temporary left behind.
        EXPECT_EQ(QDir(vol).entryList(QDir::Files | QDir::Hidden), before);
    }

    int RunAsChild()
    {
        SetUp();
        if (!HasFatalFailure())
            TestBody();
        TearDown();
        return HasFailure() ? 1 : 0;
    }
};

int FullDiskExportsScenario()
{
    FormHashesFullDisk test;
    return test.RunAsChild();
}
TROVE_CHILD_SCENARIO("hashtool-exports-full-disk", FullDiskExportsScenario);

} // namespace

TEST(FormHashesExports, AFullDiskIsAnErrorAndTheOldFilesStay)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString vol = tmp.path() + QStringLiteral("/vol");
    ASSERT_TRUE(QDir().mkpath(vol));
    testsupport::TRunResult r;
    const QString skip = RunChildOnPrivateTmpfs("hashtool-exports-full-disk", vol, "64k", &r);
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    EXPECT_EQ(r.ExitCode, 0) << r.StdOut.toStdString() << r.StdErr.toStdString();
}
