// The create-archive dialog driven through its controls while it is shown
// modally; every question is answered by the message double, every run is
// bounded.
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"

#include "vfs/frmCreateArchive.h"

#include "platform/ini/TLIniFile.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLRollPanel.h"
#include "ui/TLRollPanelCombo.h"
#include "vfs/uArcCreationOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace ts = TrovelanderSetting;
using namespace testsupport;
using namespace NCompressMethodID;

namespace {

// Stands in the tables for "the library decides". It is a 32-bit value that is also compared with
// the 64-bit solid block size, where it widens without a sign.
constexpr uint32_t kDef = kCompressionDefault;
constexpr int kOK = 1;
constexpr int kCancel = 2;

// Each test gets its own temporary folder holding the ini, the working folder and HOME, so that
// nothing a dialog stores or creates touches the real user's files. The dialog is built on first
// use, and the same instance then serves every showing in a test until Restart drops it. Many
// tests rely on this to check what one showing leaves behind for the next.
class CreateArchiveDialog : public ::testing::Test
{
protected:
    // The settings are initialised first and the ini path is saved after that, so TearDown puts
    // back the path as the initialisation left it. The working folder is likewise read before it
    // is changed.
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        Root = FTmp.path();
        ts::InitGlobalVariables();
        FSavedIni = ts::TLIniFilePath;
        Ini = Root + QStringLiteral("/Trovelander.ini");
        ts::TLIniFilePath = Ini;
        FSavedCwd = QDir::currentPath();
        Cwd = Root + QStringLiteral("/cwd");
        ASSERT_TRUE(QDir().mkpath(Cwd));
        ASSERT_TRUE(QDir::setCurrent(Cwd));
        // HOME points into the temporary folder, so a destination such as "~/packed" must end up
        // in Root/home/packed.
        FHome = std::make_unique<TScopedEnv>("HOME", (Root + QStringLiteral("/home")).toUtf8());
        Out = Root + QStringLiteral("/out");
    }
    // The dialog goes first, while the ini path and HOME still point into the test's folder. The
    // working folder is left before FTmp's destructor removes the tree it lies in.
    void TearDown() override
    {
        Dialog.reset();
        FHome.reset();
        QDir::setCurrent(FSavedCwd);
        ts::TLIniFilePath = FSavedIni;
    }

    // Builds the dialog on the first call only. A test that wants the dialog to start from stored
    // values must therefore call StoreIni before its first Prepare, Run or D.
    TformCreateArchive &D()
    {
        if (!Dialog)
            Dialog = std::make_unique<TformCreateArchive>();
        return *Dialog;
    }
    // A fresh instance, as after a restart: everything comes from the ini.
    void Restart() { Dialog.reset(); }

    // What the archive panel model sets before showing.
    void Prepare(const QString &mask, bool multiple = false, bool folder = false, const QString &dst = QString())
    {
        TformCreateArchive &d = D();
        d.GroupedNameBody = QStringLiteral("group");
        // Only a null dst selects Out; an empty string that is not null is passed on. A caller
        // that wants a null destination has to call SetDstPath itself after Prepare.
        d.SetDstPath(dst.isNull() ? Out : dst);
        d.SetDstFilenameMask(mask);
        d.SetFilter(QStringLiteral("*.*"));
        // The same flag enables the "one archive per item" box and tells the dialog that there are
        // several items, so the two agree in every test.
        d.SetEnabledCreateOneArcPerItem(multiple);
        d.ForMultipleItems = multiple;
        d.ForAtLeastOneFolder = folder;
    }

    // Shows the dialog modally; act runs once it is up and must close it
    // (a guard cancels it otherwise). Answers the modal result.
    int Run(const std::function<void(TformCreateArchive &)> &act)
    {
        TformCreateArchive &d = D();
        // The timer is queued before ShowModal blocks, so act runs from the modal event loop with
        // the dialog already up. The std::function is copied into the lambda, and &d as context
        // drops the call if the dialog is destroyed first.
        QTimer::singleShot(0, &d, [&d, act] { act(d); });
        QPointer<TformCreateArchive> guarded(&d);
        QTimer guard;
        guard.setSingleShot(true);
        // A forgotten close becomes a test failure after ten seconds instead of a hang. The timer
        // lives on the stack, so it cannot fire once Run has returned, and the QPointer covers a
        // dialog that has already been deleted.
        QObject::connect(&guard, &QTimer::timeout, &d, [guarded] {
            ADD_FAILURE() << "the dialog was still open";
            if (guarded)
                guarded->reject();
        });
        guard.start(10000);
        return d.ShowModal();
    }

    // A missing name gives index -1. ASSERT_GE then records the failure and returns from this
    // helper only, so the calling lambda goes on with the format unchanged and must still close
    // the dialog.
    static void SelectFormat(TformCreateArchive &d, const QString &name)
    {
        const int i = d.cboArcFormat->findText(name);
        ASSERT_GE(i, 0) << qPrintable(name);
        d.cboArcFormat->setCurrentIndex(i);
    }
    // The match is exact and case sensitive. Choosing the entry that is already current emits no
    // change signal, so the lists that depend on it are not rebuilt by such a call.
    static void SelectText(QComboBox *combo, const QString &text)
    {
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << qPrintable(text);
        combo->setCurrentIndex(i);
    }

    void StoreIni(const QStringList &history, int lastFormat = -1, int lastLevel = -1)
    {
        TMemIniFile ini(Ini);
        // The whole section is erased first, or a shorter history would leave higher RecN entries
        // of an earlier one behind it. Entries count from Rec1, which is the newest.
        ini.EraseSection(QStringLiteral("RecentDest"));
        for (int i = 0; i < history.size(); ++i)
            ini.WriteString(QStringLiteral("RecentDest"), QStringLiteral("Rec%1").arg(i + 1), history[i]);
        // The default -1 leaves the stored parameter as it is. Zero has to be writable, because 0
        // is a real format index (7zip) and a real level.
        if (lastFormat >= 0)
            ini.WriteInteger(QStringLiteral("RecentArcParams"), QStringLiteral("LastFormat"), lastFormat);
        if (lastLevel >= 0)
            ini.WriteInteger(QStringLiteral("RecentArcParams"), QStringLiteral("LastLevel"), lastLevel);
        // The writes above change only the copy in memory; this call puts them into the file that
        // the dialog reads.
        ini.UpdateFile();
    }
    QStringList StoredHistory() const
    {
        const TMemIniFile ini(Ini);
        QStringList out;
        // Reading goes up to Rec60, beyond the fifty entries the dialog keeps, so that surplus
        // entries would show up in the comparison. The first empty value ends the list.
        for (int i = 1; i <= 60; ++i) {
            const QString v = ini.ReadString(QStringLiteral("RecentDest"), QStringLiteral("Rec%1").arg(i), QString());
            if (v.isEmpty())
                break;
            out << v;
        }
        return out;
    }
    int StoredParam(const char *key) const
    {
        const TMemIniFile ini(Ini);
        // The fallback -99 is neither a format index nor a level, so a key that was never written
        // cannot pass for a stored 0.
        return ini.ReadInteger(QStringLiteral("RecentArcParams"), QLatin1String(key), -99);
    }

    // Declared first and therefore destroyed last: the folder is removed only after the other
    // members are gone.
    QTemporaryDir FTmp;
    QString Root, Cwd, Out, Ini, FSavedIni, FSavedCwd;
    std::unique_ptr<TScopedEnv> FHome;
    std::unique_ptr<TformCreateArchive> Dialog;
    TMessageApiDouble Msg;
};

// The thread entry a list with counts 1..min(2P, limit) selects: the largest
// count not above P, or the library's default when the list has one entry.
uint32_t ExpectedThreads(int limit)
{
    // With 8 processors and a limit of 32 the list has min(16, 32) = 16 entries and 8 is selected.
    // With a limit of 2 it has two entries and 2 is selected. A single processor still gives two
    // entries, and 1 is selected.
    const int p = GetNumberOfProcessors();
    const int entries = std::min(2 * p, limit);
    if (entries < 2)
        return kDef;
    return static_cast<uint32_t>(std::min(p, entries));
}

TEST_F(CreateArchiveDialog, ControlsCarryTheirNamesAndTexts)
{
    TformCreateArchive &d = D();
    // The lookup goes by object name, so this checks the names themselves and not just that the
    // members exist. EXPECT lets the loop report each missing name in one run.
    for (const char *name : {"cboArcFormat",
                             "SpTBXBEPathAndHist",
                             "SpTBXBEPathAndHistButton",
                             "SpTBXBEPathAndHistSubEditButton0",
                             "cboOutArcMask",
                             "chkCreateTarFirst",
                             "ChkOneArcByItemToHandle",
                             "cboFileFilter",
                             "chkCreateSFX",
                             "rpSecurity",
                             "edPwdOri",
                             "edConfirmPwd",
                             "cboEncryptionFormat",
                             "ChkShowPwd",
                             "chkEncryptNames",
                             "rpAdvanced",
                             "cboCompressionLvl",
                             "cboCompressionMethod",
                             "cboDictionarySize",
                             "cboWordSize",
                             "cboSolidBlockSize",
                             "cboNbrCPUThread",
                             "lblTotCPU",
                             "cboSplitVolumeSize",
                             "btnOK",
                             "btnCancel",
                             "btnHelp"})
        EXPECT_NE(d.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Archive creation"));
    QStringList formats;
    for (int i = 0; i < d.cboArcFormat->count(); ++i)
        formats << d.cboArcFormat->itemText(i);
    // The order matters beyond looks: the position in this list is what the ini keeps as
    // LastFormat, so Zip is 1 and BZip2 is 3 in the tests below.
    EXPECT_EQ(formats, (QStringList{"7zip", "Zip", "GZip", "BZip2", "Xz", "Tar", "Wim"}));
    EXPECT_EQ(d.lblTotCPU->text(), QStringLiteral("/ ") + QString::number(GetNumberOfProcessors()));
    EXPECT_EQ(d.chkCreateTarFirst->text(), QStringLiteral("C&reate a TAR before"));
    EXPECT_EQ(d.ChkShowPwd->text(), QStringLiteral("&Show password"));
    EXPECT_EQ(d.SpTBXBEPathAndHistSubEditButton0->text(), QStringLiteral("..."));
    EXPECT_EQ(d.cboSplitVolumeSize->currentText(), QStringLiteral("No split"));
    EXPECT_TRUE(d.btnOK->isDefault());
    EXPECT_EQ(d.edPwdOri->echoMode(), QLineEdit::Password);
    EXPECT_EQ(d.edConfirmPwd->echoMode(), QLineEdit::Password);

    Prepare(QStringLiteral("report.txt"));
    bool hiddenOnes = false;
    QString hint, pathHint;
    EXPECT_EQ(Run([&](TformCreateArchive &d) {
                  // These controls exist but are not offered. The check has to run while the
                  // dialog is up, because each child of a window that is not shown reports itself
                  // invisible and the test would prove nothing.
                  hiddenOnes = !d.cboFileFilter->isVisible() && !d.chkCreateSFX->isVisible() &&
                               !d.cboSplitVolumeSize->isVisible() && !d.btnHelp->isVisible();
                  hint = d.cboFileFilter->toolTip();
                  // The tooltip has to follow the text of the destination box, including a path
                  // set while the dialog is already open.
                  d.SetDstPath(QStringLiteral("/some/where"));
                  pathHint = d.SpTBXBEPathAndHist->toolTip();
                  d.btnCancel->click();
              }),
              kCancel);
    EXPECT_TRUE(hiddenOnes);
    EXPECT_EQ(hint, TLText("TLCommMaskHint"));
    EXPECT_EQ(pathHint, QStringLiteral("/some/where"));
    EXPECT_FALSE(d.CompressionInfo().secEncrypt);
}

// OK with every format at its defaults (level Normal): the order field by field.
TEST_F(CreateArchiveDialog, OKFillsTheOrderFieldByFieldPerFormat)
{
    struct
    {
        QString Format;
        // The mask is always "report.txt". Most formats replace its extension, giving "report.7z",
        // while BZip2 and Xz append theirs and keep it, giving "report.txt.bz2".
        QString Name;
        TArchiveType ArcFormat;
        // Order is the word size. kDef in one of these columns means that the dialog passes no
        // value of its own, as with BZip2, whose dictionary is fixed by the level but which has no
        // word size.
        uint32_t Level, Method, Dict, Order;
        uint64_t Solid;
        uint32_t Threads;
        bool HeaderAllowed;
    } const cases[] = {
        // 7zip: LZMA2 has no dictionary list, so the solid block is "Solid",
        // the library's default.
        {"7zip", "report.7z", at7z, 5, kLZMA2, kDef, 32, kDef, ExpectedThreads(32), true},
        // One dictionary entry (32 KB): the library's choice.
        {"Zip", "report.zip", atZip, 5, kDeflate, kDef, 32, kDef, ExpectedThreads(128), false},
        // One method, one dictionary, no threads, yet twelve word sizes.
        {"GZip", "report.gz", atGz, 5, kDef, kDef, 32, kDef, kDef, false},
        {"BZip2", "report.txt.bz2", atBz2, 5, kDef, 900 * 1024, kDef, kDef, ExpectedThreads(32), false},
        {"Xz", "report.txt.xz", atXz, 5, kDef, kDef, 32, kDef, ExpectedThreads(32), false},
        {"Tar", "report.tar", atTar, kDef, kGnu, kDef, kDef, kDef, kDef, false},
        {"Wim", "report.wim", atWim, kDef, kDef, kDef, kDef, kDef, kDef, false},
    };
    // All the cases share one dialog, so each one also starts from the format the previous OK left
    // behind. That is why the format is always selected explicitly.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Format.toStdString());
        Prepare(QStringLiteral("report.txt"));
        QString shownName;
        ASSERT_EQ(Run([&](TformCreateArchive &d) {
                      SelectFormat(d, c.Format);
                      shownName = d.cboOutArcMask->currentText();
                      d.btnOK->click();
                  }),
                  kOK);
        EXPECT_TRUE(Msg.Calls().isEmpty());
        EXPECT_EQ(shownName, c.Name);
        // The order is read after the modal loop has ended; it has to stay available in the dialog
        // for the caller.
        const TCompressionInfo info = D().CompressionInfo();
        // The dialog leaves the list of items empty; it describes how to pack, not what.
        EXPECT_TRUE(info.OriginalItems.isEmpty());
        EXPECT_EQ(info.DestMask, Out + u'/' + c.Name);
        EXPECT_EQ(info.Filter, QStringLiteral("*.*"));
        EXPECT_FALSE(info.OneArcByItem);
        EXPECT_EQ(info.ArcFormat, c.ArcFormat);
        EXPECT_EQ(info.ArcType, nwtARCTLX);
        EXPECT_FALSE(info.ArcPrecedeByTar);
        EXPECT_FALSE(info.CreateSFX);
        EXPECT_FALSE(info.secEncrypt);
        EXPECT_TRUE(info.secPassWord.isEmpty());
        EXPECT_TRUE(info.secEncryptMode.isEmpty());
        EXPECT_FALSE(info.secEncryptHeaderNames);
        // This tells whether the format could hide the file names, not whether it was asked to, so
        // it is true for 7zip even though nothing is encrypted here.
        EXPECT_EQ(info.secEncryptHeaderAllowed, c.HeaderAllowed);
        EXPECT_EQ(info.optComprLvl, c.Level);
        EXPECT_EQ(info.optComprMthd, c.Method);
        EXPECT_EQ(info.optDictSize, c.Dict);
        EXPECT_EQ(info.optOrder, c.Order);
        EXPECT_EQ(info.optSolidBlockSize, c.Solid);
        EXPECT_EQ(info.optNbrThread, c.Threads);
        EXPECT_FALSE(info.optSplitVolumes);
        EXPECT_TRUE(info.optVolumesSizes.isEmpty());
        // Out does not exist when the test starts; the first OK creates it without asking, and
        // later cases find it there.
        EXPECT_TRUE(QFileInfo(Out).isDir());
    }
}

// The user's choices in the advanced options reach the order, the solid block
// sizes of 4 GB and more included.
TEST_F(CreateArchiveDialog, AdvancedChoicesReachTheOrder)
{
    Prepare(QStringLiteral("big.iso"));
    QString methodAfterLevel;
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("7zip"));
                  // PPMd is chosen only to be lost: without a choice that differs from the
                  // default, the return to LZMA2 after the level change could not be seen.
                  SelectText(d.cboCompressionMethod, QStringLiteral("PPMd"));
                  // A new level starts again from the format's default method.
                  SelectText(d.cboCompressionLvl, QStringLiteral("Ultra"));
                  methodAfterLevel = d.cboCompressionMethod->currentText();
                  SelectText(d.cboCompressionMethod, QStringLiteral("LZMA"));
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_EQ(methodAfterLevel, QStringLiteral("LZMA2"));
    TCompressionInfo info = D().CompressionInfo();
    EXPECT_EQ(info.optComprLvl, 9u);
    EXPECT_EQ(info.optComprMthd, uint32_t(kLZMA));
    EXPECT_EQ(info.optDictSize, 64u * 1024 * 1024);
    EXPECT_EQ(info.optOrder, 64u);
    // The width is the point. Cut to 32 bits, 4 GB (2 to the power of 32) would become 0, which is
    // also the value of "Non solid", so the order would silently mean something else.
    EXPECT_EQ(info.optSolidBlockSize, uint64_t(1) << 32); // 4 GB: wider than 32 bits
    // LZMA offers at most two threads where LZMA2 offers up to 32. With 8 processors that gives 2,
    // with a single one 1.
    EXPECT_EQ(info.optNbrThread, ExpectedThreads(2));
    // Ultra is stored as the level number 9, not as its position in the list.
    EXPECT_EQ(StoredParam("LastLevel"), 9);

    struct
    {
        QString Solid;
        uint64_t Bytes;
    } const solids[] = {{"Non solid", 0}, {"1 MB", uint64_t(1) << 20}, {"64 GB", uint64_t(1) << 36}, {"Solid", kDef}};
    // No format is selected here: each showing comes up with 7zip because the OK before it was
    // given with 7zip. "64 GB" would also shrink to 0 in 32 bits, and "Solid" hands over the
    // library's default.
    for (const auto &s : solids) {
        ASSERT_EQ(Run([&](TformCreateArchive &d) {
                      SelectText(d.cboSolidBlockSize, s.Solid);
                      // The count 1 is in the list on every machine, since the entries start at 1.
                      // On a machine with several processors it also differs from the preselected
                      // one.
                      SelectText(d.cboNbrCPUThread, QStringLiteral("1"));
                      d.btnOK->click();
                  }),
                  kOK);
        EXPECT_EQ(D().CompressionInfo().optSolidBlockSize, s.Bytes) << qPrintable(s.Solid);
        EXPECT_EQ(D().CompressionInfo().optNbrThread, 1u);
    }
}

// A choice survives the changes that do not rebuild its list.
TEST_F(CreateArchiveDialog, ChoicesOutliveChangesThatDoNotRebuildThem)
{
    Prepare(QStringLiteral("a.txt"));
    QString mode, threads, solid;
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("Zip"));
                  // Under Zip this choice reaches the order as "AES256", while ZipCrypto gives an
                  // empty mode. A silent fall back to another mode would therefore show in the
                  // order as well as on screen.
                  SelectText(d.cboEncryptionFormat, QStringLiteral("AES-256"));
                  SelectText(d.cboNbrCPUThread, QStringLiteral("1"));
                  // Deflate64 rebuilds the word sizes only; the level rebuilds the
                  // methods and threads but never the encryption modes.
                  SelectText(d.cboCompressionMethod, QStringLiteral("Deflate64"));
                  threads = d.cboNbrCPUThread->currentText();
                  SelectText(d.cboCompressionLvl, QStringLiteral("Ultra"));
                  mode = d.cboEncryptionFormat->currentText();
                  // Both boxes get the same text, because a mismatch would refuse the OK and leave
                  // the dialog open.
                  d.edPwdOri->setText(QStringLiteral("pw"));
                  d.edConfirmPwd->setText(QStringLiteral("pw"));
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_EQ(mode, QStringLiteral("AES-256"));
    EXPECT_EQ(D().CompressionInfo().secEncryptMode, QStringLiteral("AES256"));

    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("7zip"));
                  SelectText(d.cboCompressionMethod, QStringLiteral("LZMA"));
                  SelectText(d.cboSolidBlockSize, QStringLiteral("Non solid"));
                  SelectText(d.cboNbrCPUThread, QStringLiteral("1"));
                  // The word size rebuilds the solid blocks, not the threads.
                  SelectText(d.cboWordSize, QStringLiteral("128"));
                  threads = d.cboNbrCPUThread->currentText();
                  solid = d.cboSolidBlockSize->currentText();
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_EQ(threads, QStringLiteral("1"));
    // The rebuilt list starts again from its own preselection, so "Non solid" must be gone, while
    // the thread count of 1 stays.
    EXPECT_NE(solid, QStringLiteral("Non solid"));
    EXPECT_EQ(D().CompressionInfo().optNbrThread, 1u);
    EXPECT_EQ(D().CompressionInfo().optOrder, 128u);
}

TEST_F(CreateArchiveDialog, SeveralItemsOrAFolderInAOneFileFormatAskForATarFirst)
{
    // Three files with GZip: No keeps the dialog open as it was.
    Prepare(QStringLiteral("group.*"), true);
    // Answers are used up in the order they are scripted: the first press of OK gets No, the
    // second gets Yes.
    Msg.Script(mrNo);
    Msg.Script(mrYes);
    // Flags filled in by a lambda start at the value that fails the check, so a lambda that never
    // ran cannot let the test pass.
    bool openAfterNo = false, tarAfterNo = true;
    QString nameAfterNo;
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("GZip"));
                  // The click is handled before it returns, question and answer included, so the
                  // state read on the next lines is the one the No left behind.
                  d.btnOK->click();
                  openAfterNo = d.isVisible();
                  tarAfterNo = d.chkCreateTarFirst->isChecked();
                  nameAfterNo = d.cboOutArcMask->currentText();
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_TRUE(openAfterNo);
    EXPECT_FALSE(tarAfterNo);
    EXPECT_EQ(nameAfterNo, QStringLiteral("group.gz"));
    ASSERT_EQ(Msg.Calls().size(), 2);
    EXPECT_EQ(Msg.Calls()[0].Text, QStringLiteral("You chose to archive more than one file or a folder in GZip "
                                                  "format.\r\nThis format supports only one file per archive.\r\n"
                                                  "Do you want to create a TAR archive beforehand?"));
    EXPECT_EQ(Msg.Calls()[0].Type, MB_YESNO | MB_ICONQUESTION);
    // Yes ticks the box and names the archive with the TAR extension.
    EXPECT_TRUE(D().chkCreateTarFirst->isChecked());
    // With the TAR step the name changes from "group.gz" to "group.tgz", and the order has to
    // carry the new name although the box was ticked during the press itself.
    EXPECT_EQ(D().CompressionInfo().DestMask, Out + QStringLiteral("/group.tgz"));
    EXPECT_TRUE(D().CompressionInfo().ArcPrecedeByTar);

    // One folder with BZip2 asks too, even as a single item.
    Msg.ClearCalls();
    Msg.Script(mrYes);
    Prepare(QStringLiteral("pics"), false, true);
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  // The Yes above left the box ticked on this same dialog. It is cleared because a
                  // TAR already chosen would suppress the question under test.
                  d.chkCreateTarFirst->setChecked(false);
                  SelectFormat(d, QStringLiteral("BZip2"));
                  d.btnOK->click();
              }),
              kOK);
    ASSERT_EQ(Msg.Calls().size(), 1);
    EXPECT_TRUE(Msg.Calls()[0].Text.contains(QStringLiteral("in BZip2 format")));
    EXPECT_EQ(D().CompressionInfo().DestMask, Out + QStringLiteral("/pics.tbz2"));

    // No question: one file, one archive per item, a format that holds
    // several files, or the TAR already chosen.
    struct
    {
        QString Format;
        bool Multiple, Folder, PerItem, Tar;
    } const quiet[] = {
        {"GZip", false, false, false, false},
        {"GZip", true, false, true, false},
        {"7zip", true, true, false, false},
        {"Xz", true, true, false, true},
    };
    for (const auto &q : quiet) {
        Msg.ClearCalls();
        Prepare(QStringLiteral("a.txt"), q.Multiple, q.Folder);
        EXPECT_EQ(Run([&](TformCreateArchive &d) {
                      SelectFormat(d, q.Format);
                      // Both boxes are set in every row, ticked or not, so no row inherits a tick
                      // from the one before.
                      d.ChkOneArcByItemToHandle->setChecked(q.PerItem);
                      d.chkCreateTarFirst->setChecked(q.Tar);
                      d.btnOK->click();
                  }),
                  kOK)
            << qPrintable(q.Format);
        EXPECT_TRUE(Msg.Calls().isEmpty()) << qPrintable(q.Format);
    }
}

TEST_F(CreateArchiveDialog, PasswordRules)
{
    // The two lengths lie on either side of the ZipCrypto limit: 99 characters pass and 100 are
    // refused. The same 100 characters pass with AES-256.
    const QString long100(100, u'x');
    const QString long99(99, u'x');
    struct
    {
        const char *Trace;
        QString Format, Mode, Password, Confirm;
        bool Show;
        QString Refusal; // empty: accepted
        // Names the box that must hold both the selection and the focus after a refusal, so the
        // user can type over the rejected text at once.
        QString SelectedIn;
        // Empty for 7zip, even with AES-256 chosen, and for ZipCrypto. Only AES-256 under Zip puts
        // "AES256" into the order.
        QString EncryptMode;
    } const cases[] = {
        {"mismatch", "7zip", "AES-256", "abc", "abd", false,
         "The two passwords do not match. Please confirm the password again.", "edConfirmPwd", ""},
        {"7zip accepts any character", "7zip", "AES-256", "pässwörd", "pässwörd", false, "", "", ""},
        {"zip refuses accents", "Zip", "AES-256", "pässwörd", "pässwörd", false,
         "Password for ZIP encryption can only contain non-accented latin characters, numbers and some printable "
         "symbols",
         "edPwdOri", ""},
        {"zip refuses control characters", "Zip", "AES-256", "a\tb", "a\tb", false,
         "Password for ZIP encryption can only contain non-accented latin characters, numbers and some printable "
         "symbols",
         "edPwdOri", ""},
        {"zip takes 32..127", "Zip", "ZipCrypto", QStringLiteral(" ~\x7f"), QStringLiteral(" ~\x7f"), false, "", "",
         ""},
        {"ZipCrypto 100", "Zip", "ZipCrypto", long100, long100, false,
         "The password is too long! The maximum is 99 characters.", "edPwdOri", ""},
        {"ZipCrypto 99", "Zip", "ZipCrypto", long99, long99, false, "", "", ""},
        {"AES 100", "Zip", "AES-256", long100, long100, false, "", "", "AES256"},
        {"shown needs no confirmation", "7zip", "AES-256", "abc", "", true, "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Trace);
        Msg.ClearCalls();
        Prepare(QStringLiteral("a.txt"));
        bool open = false;
        QString selected, focused;
        const int result = Run([&](TformCreateArchive &d) {
            SelectFormat(d, c.Format);
            SelectText(d.cboEncryptionFormat, c.Mode);
            d.edPwdOri->setText(c.Password);
            // Set before the confirmation is typed, because ticking this box empties the
            // confirmation. The other way round, a tick would wipe what the row wants to be there.
            d.ChkShowPwd->setChecked(c.Show);
            d.edConfirmPwd->setText(c.Confirm);
            d.btnOK->click();
            open = d.isVisible();
            QCoreApplication::processEvents(); // nothing queued may undo the selection
            if (open) {
                // The box is looked up by name so that one piece of code serves every row. It must
                // be read before Cancel, while the refused state still stands.
                auto *edit = d.findChild<QLineEdit *>(c.SelectedIn);
                selected = edit ? edit->selectedText() : QString();
                // The dialog's own focusWidget is asked, not the application's, so the check does
                // not depend on the window being activated by a window system.
                if (QWidget *w = d.focusWidget())
                    focused = w->objectName();
                // A refusal leaves the dialog open, so the lambda has to close it; otherwise the
                // guard in Run would do so after ten seconds and report a failure.
                d.btnCancel->click();
            }
        });
        if (c.Refusal.isEmpty()) {
            EXPECT_EQ(result, kOK);
            EXPECT_TRUE(Msg.Calls().isEmpty());
            const TCompressionInfo info = D().CompressionInfo();
            EXPECT_TRUE(info.secEncrypt);
            EXPECT_EQ(info.secPassWord, c.Password);
            EXPECT_EQ(info.secEncryptMode, c.EncryptMode);
        } else {
            EXPECT_EQ(result, kCancel);
            EXPECT_TRUE(open);
            ASSERT_EQ(Msg.Calls().size(), 1);
            EXPECT_EQ(Msg.Calls()[0].Text, c.Refusal);
            EXPECT_EQ(Msg.Calls()[0].Type, MB_OK | MB_ICONERROR);
            // The whole text must be selected. selectedText gives the real characters although the
            // box displays them masked. In the mismatch row it is the confirmation, "abd", that is
            // selected.
            EXPECT_EQ(selected, c.SelectedIn == QLatin1String("edPwdOri") ? c.Password : c.Confirm);
            EXPECT_EQ(focused, c.SelectedIn);
            // The format is remembered even though the press was refused.
            EXPECT_EQ(StoredParam("LastFormat"), c.Format == QLatin1String("Zip") ? 1 : 0);
        }
    }
}

TEST_F(CreateArchiveDialog, ShowPasswordAndEveryShowingStartsWithoutOne)
{
    Prepare(QStringLiteral("a.txt"));
    bool plain = false, confirmOff = false, confirmEmptied = false, maskedAgain = false, confirmOn = false;
    Run([&](TformCreateArchive &d) {
        SelectFormat(d, QStringLiteral("7zip"));
        d.edPwdOri->setText(QStringLiteral("secret"));
        d.edConfirmPwd->setText(QStringLiteral("secret"));
        // Showing the password makes the confirmation pointless, so that box is emptied and
        // disabled together.
        d.ChkShowPwd->click();
        plain = d.edPwdOri->echoMode() == QLineEdit::Normal;
        confirmOff = !d.edConfirmPwd->isEnabled();
        confirmEmptied = d.edConfirmPwd->text().isEmpty();
        d.ChkShowPwd->click();
        maskedAgain =
            d.edPwdOri->echoMode() == QLineEdit::Password && d.edConfirmPwd->echoMode() == QLineEdit::Password;
        confirmOn = d.edConfirmPwd->isEnabled();
        // The password is shown once more before OK: the first click emptied the confirmation, and
        // OK does without one only while the password is visible.
        d.ChkShowPwd->click();
        d.btnOK->click();
    });
    EXPECT_TRUE(plain);
    EXPECT_TRUE(confirmOff);
    EXPECT_TRUE(confirmEmptied);
    EXPECT_TRUE(maskedAgain);
    EXPECT_TRUE(confirmOn);
    EXPECT_EQ(D().CompressionInfo().secPassWord, QStringLiteral("secret"));

    QString pwd, confirm;
    bool shownAtStart = true;
    // No Prepare comes in between, so it is the showing itself that has to clear both passwords
    // and mask the box again; the previous OK ended with the password visible.
    Run([&](TformCreateArchive &d) {
        pwd = d.edPwdOri->text();
        confirm = d.edConfirmPwd->text();
        shownAtStart = d.ChkShowPwd->isChecked() || d.edPwdOri->echoMode() != QLineEdit::Password;
        d.btnCancel->click();
    });
    EXPECT_TRUE(pwd.isEmpty());
    EXPECT_TRUE(confirm.isEmpty());
    EXPECT_FALSE(shownAtStart);

    // A format without encryption offers no password at all.
    bool pwdOff = false;
    Run([&](TformCreateArchive &d) {
        SelectFormat(d, QStringLiteral("GZip"));
        // The mode list must be empty as well as disabled, so that no mode from 7zip remains
        // selected behind a grey control.
        pwdOff = !d.edPwdOri->isEnabled() && !d.edConfirmPwd->isEnabled() && !d.ChkShowPwd->isEnabled() &&
                 !d.cboEncryptionFormat->isEnabled() && d.cboEncryptionFormat->count() == 0;
        d.btnOK->click();
    });
    EXPECT_TRUE(pwdOff);
    EXPECT_FALSE(D().CompressionInfo().secEncrypt);
}

TEST_F(CreateArchiveDialog, ATarBoxTickedForAnotherFormatCountsForNothingWithTar)
{
    Prepare(QStringLiteral("x.txt"));
    bool disabled = false, stillTicked = false;
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("GZip"));
                  // The tick is given while GZip allows it, then the format changes under it. Tar
                  // disables the box but does not clear it.
                  d.chkCreateTarFirst->setChecked(true);
                  SelectFormat(d, QStringLiteral("Tar"));
                  disabled = !d.chkCreateTarFirst->isEnabled();
                  stillTicked = d.chkCreateTarFirst->isChecked();
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(stillTicked);
    // The box is still ticked, so the tick alone must not decide. The name follows the same rule:
    // "x.tar", with no combined extension.
    EXPECT_FALSE(D().CompressionInfo().ArcPrecedeByTar);
    EXPECT_EQ(D().CompressionInfo().DestMask, Out + QStringLiteral("/x.tar"));
}

TEST_F(CreateArchiveDialog, TheDestinationIsMadeAndNamesTheArchivesFolder)
{
    // A plain file stands where the last row needs a folder. "/file/sub" can then not be created
    // whatever the rights of the user running the test.
    ASSERT_TRUE(WriteFile(Root + QStringLiteral("/file"), "x"));
    struct
    {
        QString Typed;
        QString Folder; // made, and in front of the name; empty: none
        bool Refused = false;
    } const cases[] = {
        {Root + QStringLiteral("/abs/deep/out"), Root + QStringLiteral("/abs/deep/out")},
        {QStringLiteral("rel/two levels"), Cwd + QStringLiteral("/rel/two levels")},
        {QStringLiteral("~/packed"), Root + QStringLiteral("/home/packed")},
        // Surrounding blanks are not part of the folder name.
        {QStringLiteral("  ") + Root + QStringLiteral("/trimmed  "), Root + QStringLiteral("/trimmed")},
        // Nothing typed: the bare name, completed by the caller.
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {Root + QStringLiteral("/file/sub"), QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        Msg.ClearCalls();
        Prepare(QStringLiteral("a.txt"));
        // Set here and not through Prepare, because the row with nothing typed holds a null
        // string, which Prepare would replace with Out.
        D().SetDstPath(c.Typed);
        bool open = false;
        QString typedAfter;
        const int result = Run([&](TformCreateArchive &d) {
            SelectFormat(d, QStringLiteral("7zip"));
            d.btnOK->click();
            open = d.isVisible();
            // The box must keep the text exactly as typed; trimming and the expansion of "~"
            // affect only the folder that is made and the name in the order.
            typedAfter = d.DstPath();
            if (open)
                d.btnCancel->click();
        });
        EXPECT_EQ(typedAfter, c.Typed);
        if (c.Refused) {
            EXPECT_EQ(result, kCancel);
            EXPECT_TRUE(open);
            ASSERT_EQ(Msg.Calls().size(), 1);
            EXPECT_EQ(Msg.Calls()[0].Text, QStringLiteral("Failed to create the destination folder."));
            EXPECT_EQ(Msg.Calls()[0].Type, MB_OK | MB_ICONERROR);
            // A destination that could not be made must not enter the history. value(0) is the
            // newest entry, or an empty string if there is none.
            EXPECT_NE(StoredHistory().value(0), c.Typed);
            continue;
        }
        EXPECT_EQ(result, kOK);
        EXPECT_TRUE(Msg.Calls().isEmpty());
        const QString mask = D().CompressionInfo().DestMask;
        if (c.Folder.isEmpty()) {
            EXPECT_EQ(mask, QStringLiteral("a.7z"));
        } else {
            EXPECT_EQ(mask, c.Folder + QStringLiteral("/a.7z"));
            EXPECT_TRUE(QFileInfo(c.Folder).isDir());
            // The history keeps the text from the box, not the folder it led to: "~/packed" stays
            // "~/packed", and the surrounding blanks stay too.
            EXPECT_EQ(StoredHistory().value(0), c.Typed); // as typed
        }
    }
    // The row of three blanks counts as nothing typed. Had the blanks been taken literally, a
    // folder of that name would now be in the working folder.
    EXPECT_FALSE(QFileInfo(Cwd + QStringLiteral("/   ")).exists());
}

TEST_F(CreateArchiveDialog, ARelativeDestinationLiesInThePanesFolderNotTheWorkingFolder)
{
    const QString pane = Root + QStringLiteral("/pane folder");
    ASSERT_TRUE(QDir().mkpath(pane));
    Prepare(QStringLiteral("a.txt"));
    // Prepare does not set this, so in the other tests a relative destination falls back to the
    // working folder. Here the two folders differ, and the checks below can tell which one was
    // used.
    D().BaseFolder = pane;
    D().SetDstPath(QStringLiteral("packed/here"));
    EXPECT_EQ(Run([](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("7zip"));
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_EQ(D().CompressionInfo().DestMask, pane + QStringLiteral("/packed/here/a.7z"));
    EXPECT_TRUE(QFileInfo(pane + QStringLiteral("/packed/here")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Cwd + QStringLiteral("/packed")));
    EXPECT_EQ(StoredHistory().value(0), QStringLiteral("packed/here")); // as typed
}

TEST_F(CreateArchiveDialog, RememberedParametersSurviveACancelAndFollowAnOK)
{
    // First showing after a start, cancelled: Zip stays remembered.
    StoreIni({}, 1, 5);
    Prepare(QStringLiteral("a.txt"));
    QString shown;
    Run([&](TformCreateArchive &d) {
        shown = d.cboArcFormat->currentText();
        // Changed, then cancelled: the next showing is Zip again, with Zip's lists.
        SelectFormat(d, QStringLiteral("Tar"));
        d.btnCancel->click();
    });
    EXPECT_EQ(shown, QStringLiteral("Zip"));
    EXPECT_EQ(StoredParam("LastFormat"), 1);
    QString format, method, name;
    QStringList methods;
    // The second showing of the same instance. Its format, methods and archive name must all
    // belong to Zip again, although the lists were last filled for Tar.
    Run([&](TformCreateArchive &d) {
        format = d.cboArcFormat->currentText();
        method = d.cboCompressionMethod->currentText();
        for (int i = 0; i < d.cboCompressionMethod->count(); ++i)
            methods << d.cboCompressionMethod->itemText(i);
        name = d.cboOutArcMask->currentText();
        SelectFormat(d, QStringLiteral("BZip2"));
        SelectText(d.cboCompressionLvl, QStringLiteral("Fast"));
        d.btnOK->click();
    });
    EXPECT_EQ(format, QStringLiteral("Zip"));
    EXPECT_EQ(method, QStringLiteral("Deflate"));
    EXPECT_EQ(methods, (QStringList{"LZMA", "BZip2", "Deflate", "Deflate64", "PPMd"}));
    EXPECT_EQ(name, QStringLiteral("a.zip"));
    EXPECT_EQ(StoredParam("LastFormat"), 3);
    // Fast is level number 3. That LastFormat is 3 as well is a coincidence: there it is BZip2's
    // position in the format list.
    EXPECT_EQ(StoredParam("LastLevel"), 3);

    // A new run starts from what was stored.
    Restart();
    Prepare(QStringLiteral("a.txt"));
    QString level, dict;
    Run([&](TformCreateArchive &d) {
        format = d.cboArcFormat->currentText();
        level = d.cboCompressionLvl->currentText();
        dict = d.cboDictionarySize->currentText();
        d.btnCancel->click();
    });
    EXPECT_EQ(format, QStringLiteral("BZip2"));
    EXPECT_EQ(level, QStringLiteral("Fast"));
    // The dictionary follows from the level and is not stored by itself: BZip2 at Fast gives 500
    // KB, where Normal gives 900 KB.
    EXPECT_EQ(dict, QStringLiteral("500 KB"));

    // Tar remembers Store; the next format falls back to Normal.
    Run([&](TformCreateArchive &d) {
        SelectFormat(d, QStringLiteral("Tar"));
        d.btnOK->click();
    });
    // The ini gets 0 for Tar, while the order for Tar carries kDef as its level. The two values
    // are kept apart.
    EXPECT_EQ(StoredParam("LastLevel"), 0);
    Run([&](TformCreateArchive &d) {
        SelectFormat(d, QStringLiteral("7zip"));
        level = d.cboCompressionLvl->currentText();
        d.btnCancel->click();
    });
    EXPECT_EQ(level, QStringLiteral("Normal"));
}

TEST_F(CreateArchiveDialog, TheRecentDestinationsHoldFiftyNewestFirst)
{
    QStringList stored;
    // Five more than the limit, so both the cut on reading and the cut on writing can be seen.
    for (int i = 1; i <= 55; ++i)
        stored << QStringLiteral("/h%1").arg(i);
    StoreIni(stored);
    Prepare(QStringLiteral("a.txt"), false, false, Root + QStringLiteral("/new"));
    QStringList shown;
    Run([&](TformCreateArchive &d) {
        shown = d.History();
        d.btnOK->click();
    });
    EXPECT_EQ(shown, stored.mid(0, 50));
    // The new destination takes one of the fifty places, so "/h50" drops out along with the five
    // that were never shown. StoredHistory reads past fifty and would find any of them left in the
    // file.
    QStringList expected = stored.mid(0, 49);
    expected.prepend(Root + QStringLiteral("/new"));
    EXPECT_EQ(StoredHistory(), expected);

    // The same text moves up; a case variant is another folder here.
    StoreIni({Root + QStringLiteral("/A"), QStringLiteral("/x"), Root + QStringLiteral("/a")});
    // "/a" is the third entry and moves to the front. "/A" differs only in case and keeps its own
    // place behind it.
    Prepare(QStringLiteral("a.txt"), false, false, Root + QStringLiteral("/a"));
    Run([](TformCreateArchive &d) { d.btnOK->click(); });
    EXPECT_EQ(StoredHistory(), (QStringList{Root + "/a", Root + "/A", "/x"}));

    // A history entry copied into the destination box.
    QString chosen;
    Run([&](TformCreateArchive &d) {
        d.SpTBXBEPathAndHistButton->click();
        // The index counts from 0, so 2 is the third entry of the list just stored, "/x". Calling
        // the handler with the list as sender takes the place of a click in the popup.
        d.FormEditPathList->SetItemIndex(2);
        d.FormEditPathList->OnSelectItem(d.FormEditPathList);
        chosen = d.DstPath();
        d.btnCancel->click();
    });
    EXPECT_EQ(chosen, QStringLiteral("/x"));
}

TEST_F(CreateArchiveDialog, OneArchivePerItemNamesEachArchiveAfterItsItem)
{
    Prepare(QStringLiteral("group.*"), true);
    QString grouped, perItem, back, perItemBz2;
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("7zip"));
                  grouped = d.cboOutArcMask->currentText();
                  // Clicks, not setChecked, take the box through on, off and on again. The name
                  // has to switch to "*" and back to the group's name without losing the mask it
                  // came from.
                  d.ChkOneArcByItemToHandle->click();
                  perItem = d.cboOutArcMask->currentText();
                  d.ChkOneArcByItemToHandle->click();
                  back = d.cboOutArcMask->currentText();
                  d.ChkOneArcByItemToHandle->click();
                  // The format changes while the box is ticked, so only the extension may change:
                  // "*.bz2", not the group's name.
                  SelectFormat(d, QStringLiteral("BZip2"));
                  perItemBz2 = d.cboOutArcMask->currentText();
                  SelectFormat(d, QStringLiteral("7zip"));
                  d.btnOK->click();
              }),
              kOK);
    EXPECT_EQ(grouped, QStringLiteral("group.7z"));
    EXPECT_EQ(perItem, QStringLiteral("*.7z"));
    EXPECT_EQ(back, QStringLiteral("group.7z"));
    EXPECT_EQ(perItemBz2, QStringLiteral("*.bz2"));
    EXPECT_TRUE(D().CompressionInfo().OneArcByItem);
    // The star goes into the order as it is; the dialog does not replace it with the name of an
    // item.
    EXPECT_EQ(D().CompressionInfo().DestMask, Out + QStringLiteral("/*.7z"));

    // The next showing resets the choice, and the name follows the mask again;
    // a single item cannot choose it.
    Prepare(QStringLiteral("single.txt"));
    bool checked = true, enabled = true;
    Run([&](TformCreateArchive &d) {
        checked = d.ChkOneArcByItemToHandle->isChecked();
        enabled = d.ChkOneArcByItemToHandle->isEnabled();
        grouped = d.cboOutArcMask->currentText();
        d.btnOK->click();
    });
    EXPECT_FALSE(checked);
    EXPECT_FALSE(enabled);
    EXPECT_EQ(grouped, QStringLiteral("single.7z"));
    EXPECT_FALSE(D().CompressionInfo().OneArcByItem);
}

TEST_F(CreateArchiveDialog, TheRollPanelsGrowAndShrinkTheDialog)
{
    Prepare(QStringLiteral("a.txt"));
    int before = 0, opened = 0, closed = 0;
    bool contentShown = false, contentHidden = false;
    Run([&](TformCreateArchive &d) {
        before = d.height();
        d.rpSecurity->PanelButton->click();
        // The height is read directly after the click, so the panel has to resize the dialog at
        // once and not by way of a later event.
        opened = d.height();
        contentShown = d.edPwdOri->isVisible();
        d.rpSecurity->PanelButton->click();
        closed = d.height();
        contentHidden = !d.edPwdOri->isVisible();
        d.btnCancel->click();
    });
    // The header is visible when the panel is closed, so only the rest of its 180 pixels is added.
    // With a header of 24 pixels, say, the dialog must grow by at least 156.
    EXPECT_GE(opened - before, 180 - D().rpSecurity->HeaderHeight());
    // Closing must give back exactly what opening took, or the dialog would creep with every use.
    EXPECT_EQ(closed, before);
    EXPECT_TRUE(contentShown);
    EXPECT_TRUE(contentHidden);
}

TEST_F(CreateArchiveDialog, TheRunHasOneInstanceMadeWhenFirstNeeded)
{
    QWidget mainWindow;
    TformCreateArchive *first = formCreateArchive(&mainWindow);
    ASSERT_NE(first, nullptr);
    // Without an argument the existing instance comes back and its parent stays; the parent counts
    // only in the call that creates it.
    EXPECT_EQ(formCreateArchive(), first);
    EXPECT_EQ(first->parentWidget(), &mainWindow);
    FreeFormCreateArchive();
    // Freed with the main window, the instance does not dangle.
    TformCreateArchive *second = nullptr;
    {
        QWidget other;
        // The instance belongs to a widget that dies at the end of this block, and Qt deletes
        // children with their parent.
        second = formCreateArchive(&other);
        ASSERT_NE(second, nullptr);
    }
    TformCreateArchive *third = formCreateArchive();
    // Having no parent shows that this is a new instance. Comparing the pointer with the deleted
    // one would prove nothing, since the memory may be reused at the same address.
    EXPECT_EQ(third->parentWidget(), nullptr);
    FreeFormCreateArchive();
}

// After a change of language the lists show the new names, and the level
// still reaches the order as its number.
TEST_F(CreateArchiveDialog, ALanguageChangeKeepsTheLevelNumbers)
{
    // The file translates just three texts, one for each thing checked below: a level name, a unit
    // and the caption.
    const QString lng = Root + QStringLiteral("/de.lng");
    ASSERT_TRUE(WriteFile(lng,
                          "[Language]\nLanguageID=1031\nLanguageName=Deutsch\n[Texts]\n"
                          "TLArcCompLvlMaximum=Maximal\nTLUnitKB=KiB\nfrmCreateArchiveCaption=Archiv erstellen\n"));
    Prepare(QStringLiteral("a.txt"));
    QString caption, level, dict;
    ASSERT_EQ(Run([&](TformCreateArchive &d) {
                  SelectFormat(d, QStringLiteral("BZip2"));
                  SelectText(d.cboCompressionLvl, QStringLiteral("Maximum"));
                  // A failed ASSERT leaves only this lambda, so the dialog would stay open until
                  // the guard in Run cancels it.
                  ASSERT_TRUE(TLLoadLanguageFile(lng));
                  QEvent change(QEvent::LanguageChange);
                  // sendEvent delivers the event before it returns, so the texts can be read on
                  // the next lines.
                  QApplication::sendEvent(&d, &change);
                  caption = d.windowTitle();
                  level = d.cboCompressionLvl->currentText();
                  dict = d.cboDictionarySize->currentText();
                  d.btnOK->click();
              }),
              kOK);
    // The language is shared by the whole process, so English is put back before later tests
    // compare texts. The values checked below were captured before this.
    TLResetToEnglish();
    EXPECT_EQ(caption, QStringLiteral("Archiv erstellen"));
    EXPECT_EQ(level, QStringLiteral("Maximal"));
    EXPECT_EQ(dict, QStringLiteral("900 KiB"));
    // The number must come from the selected level and not from its text, because "Maximal" is no
    // longer the name it was chosen by. Likewise "900 KiB" still means 900 * 1024 bytes.
    EXPECT_EQ(D().CompressionInfo().optComprLvl, 7u);
    EXPECT_EQ(D().CompressionInfo().optDictSize, 900u * 1024);
    EXPECT_EQ(StoredParam("LastLevel"), 7);
}

// Not a check: with TROVE_SCREENSHOT set, shows the dialog with both panels
// open and writes a picture of it there (run it under xvfb-run with
// QT_QPA_PLATFORM=xcb).
TEST_F(CreateArchiveDialog, Screenshot)
{
    const QByteArray target = qgetenv("TROVE_SCREENSHOT");
    if (target.isEmpty())
        GTEST_SKIP() << "set TROVE_SCREENSHOT to a .png path";
    Prepare(QStringLiteral("holiday photos.*"), true, true, QStringLiteral("/home/user/Archives"));
    bool saved = false;
    Run([&](TformCreateArchive &d) {
        d.rpSecurity->PanelButton->click();
        d.rpAdvanced->PanelButton->click();
        SelectFormat(d, QStringLiteral("7zip"));
        d.edPwdOri->setText(QStringLiteral("secret"));
        // The picture is taken from a second timer, so that this lambda returns to the modal loop
        // and the opened panels can be laid out and painted first. The captured references hold
        // because Run does not return before the dialog closes.
        QTimer::singleShot(300, &d, [&saved, &d, target] {
            const QPixmap shot = d.grab();
            saved = !shot.isNull() && shot.save(QString::fromLocal8Bit(target));
            // Cancelled and not confirmed, so the folder named in Prepare is never created.
            d.btnCancel->click();
        });
    });
    EXPECT_TRUE(saved);
}

} // namespace
