// The 7-Zip archive handler on real archives made by the real tools: its
// listing against "7z l -slt", its extraction through the worker against
// "7z x", passwords, existing destinations, hostile archives.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "ArchiveCorpus.h"
#include "ExtractRunFixture.h"
#include "TestSupport.h"

#include "fileops/frmFileOperationsProgress.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/TLConfirmDialog.h"
#include "ui/TLPasswordDialog.h"
#include "vfs/sevenzip/u7zPlugin.h"
#include "vfs/uArchiveType.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <memory>

using namespace testsupport;

namespace {

// Answers the modal questions of a run as the user would: the password
// dialog with a scripted password (or Cancel), the confirmation dialog with
// scripted buttons; errors are recorded and acknowledged with OK.
class TScriptedUser
{
public:
    // Hooks itself into the confirmation dialog class through static setters, so two of these must
    // not be alive at the same time. The sound is silenced, and the save-as question is answered
    // with RenameTo; an empty RenameTo counts as a cancelled choice.
    TScriptedUser()
    {
        TfrmConfirmDialog::SetSoundPlayer([](QMessageBox::Icon) {});
        TfrmConfirmDialog::SetSaveAsDialog([this](QWidget *, const TConfirmSaveAsRequest &, QString &chosen) {
            chosen = RenameTo;
            return !RenameTo.isEmpty();
        });
        // A modal dialog runs its own event loop while the code under test waits for it. The timer
        // fires inside that loop, which is how the dialog gets clicked without a second thread.
        FTimer.setInterval(2);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Act(); });
        FTimer.start();
    }
    // The save-as hook holds a pointer to this object, so it has to be taken out before the object
    // goes.
    ~TScriptedUser()
    {
        FTimer.stop();
        TfrmConfirmDialog::SetSaveAsDialog({});
        TfrmConfirmDialog::SetSoundPlayer({});
    }

    // Passwords typed, in order; an empty QString() entry means Cancel.
    QStringList Passwords;
    // Cancels a password question even when passwords are still waiting. Running out of passwords
    // cancels as well, so an unexpected second question ends the run instead of blocking it.
    bool CancelPassword = false;
    // Counts cancelled questions too, which lets tests prove that nothing was asked twice.
    int PasswordQuestions = 0;
    // Answers to existing-destination questions, in order.
    QList<TDlgMessModalResult> Answers;
    // Counts confirmations only; error and information dialogs go to Errors and leave this number
    // alone.
    int Questions = 0;
    // The path handed back when the Rename button opens the save-as question.
    QString RenameTo;
    // One entry per dialog: its text, a line break, then the contents of its log box. Refused
    // entries are searched for in the whole of it.
    QStringList Errors;

private:
    // Called every 2 ms; deals with the dialog on top, at most one per call.
    void Act()
    {
        QWidget *modal = QApplication::activeModalWidget();
        // A dialog may still be visible at the next tick after it was answered. The mark set on it
        // keeps it from being counted and clicked a second time, which would use up the next
        // scripted answer.
        if (!modal || !modal->isVisible() || modal->property("answered").toBool())
            return;
        modal->setProperty("answered", true);
        if (auto *pwd = qobject_cast<TformGetPassword *>(modal)) {
            ++PasswordQuestions;
            if (CancelPassword || Passwords.isEmpty()) {
                pwd->btnCancel->click();
                return;
            }
            pwd->edTypePwd->setText(Passwords.takeFirst());
            pwd->btnOK->click();
            return;
        }
        if (auto *dlg = qobject_cast<TfrmConfirmDialog *>(modal)) {
            // Errors are told from questions by the dialog type. If the OK button is not shown,
            // the dialog is rejected instead, so it cannot stay open.
            if (dlg->DialogType() == dtError || dlg->DialogType() == dtInformation) {
                Errors << dlg->lblText->text() + QStringLiteral("\n") + dlg->MemLog->toPlainText();
                if (dlg->btnOK->isVisible())
                    dlg->btnOK->click();
                else
                    dlg->reject();
                return;
            }
            ++Questions;
            // With no answer left the question is cancelled: the run ends and the test fails on
            // its numbers rather than hanging.
            const TDlgMessModalResult a = Answers.isEmpty() ? dmmrCancel : Answers.takeFirst();
            switch (a) {
            case dmmrYes:
                dlg->btnYes->click();
                break;
            case dmmrNo:
                dlg->btnNo->click();
                break;
            case dmmrYesToAll:
                // The box has to be ticked before the click, because the click ends the dialog and
                // its state is read then.
                dlg->chkApplytoAll->setChecked(true);
                dlg->btnYes->click();
                break;
            case dmmrNoToAll:
                dlg->chkApplytoAll->setChecked(true);
                dlg->btnNo->click();
                break;
            case dmmrRename:
                dlg->btnRename->click();
                break;
            default:
                dlg->btnCancel->click();
                break;
            }
            return;
        }
        // A dialog nobody planned for fails the test, and it is still closed so that the waiting
        // code can return.
        ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
        if (auto *d = qobject_cast<QDialog *>(modal))
            d->reject();
    }

    QTimer FTimer;
};

// One corpus for the whole suite: the archives are made once.
TArchiveCorpus *gCorpus = nullptr;

// Gives each test a fresh temporary folder and shares one set of archives between them. Tests that
// change an archive work on a copy or build their own.
class ArcSevenZip : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite; TearDownTestSuite frees the corpus after the
    // last one.
    static void SetUpTestSuite() { gCorpus = new TArchiveCorpus(); }
    static void TearDownTestSuite()
    {
        delete gCorpus;
        gCorpus = nullptr;
    }
    void SetUp() override
    {
        // An unusable corpus or temporary folder stops the test here, before its body runs.
        ASSERT_TRUE(gCorpus && gCorpus->IsValid());
        ASSERT_TRUE(Tmp.isValid());
    }
    void TearDown() override
    {
        // Names that are not UTF-8 need the native route to go.
        Shell(QStringLiteral("rm -rf '%1'/*").arg(Tmp.path()));
    }

    // Makes missing parents as well, so "hostile/a/b/dest" works in one call, and returns the
    // absolute path. A folder that exists already is left as it is.
    QString Folder(const QString &name)
    {
        const QString p = Tmp.path() + u'/' + name;
        QDir().mkpath(p);
        return p;
    }

    // Extracts through the worker in the background and waits (bounded)
    // for its end; true when the run reported no error.
    bool Extract(TArcSevenZipNonWinFS &h, const QString &dest, const QStringList *selection = nullptr,
                 const QString &root = QString(), bool noConfirm = true)
    {
        // The argument order differs from this wrapper's: noConfirm comes before the selection.
        // Its default of true here means that existing files are overwritten without a question.
        const bool ok = extractrun::Extract(h, dest, noConfirm, selection, root);
        // The count must be back at 0 by the time the wait ends, whether the run succeeded or
        // failed.
        EXPECT_EQ(h.ThreadRunningCount, 0);
        return ok;
    }

    QTemporaryDir Tmp;
};

// 7-Zip's attribute text: Windows letters by bit, then the mode.
QString AttributeText(uint32_t a)
{
    // The position in this string is the bit number: R is bit 0, D is bit 4, A is bit 5.
    static const char kChars[] = "RHS8DAdNTsLCOIEV";
    QString out;
    // Bit 15 never appears as a letter. It says that the upper 16 bits hold a Unix mode, which is
    // written out below instead.
    for (int i = 0; i < 16; ++i)
        if ((a & (1u << i)) && !(i == 15 && (a & 0x8000u)))
            out += QLatin1Char(kChars[i]);
    // For 0x81A48020 the low half has bit 5, giving "A", and bit 15. The upper half is 0x81A4,
    // octal 100644: a regular file with rw-r--r--. The result is "A -rw-r--r--".
    if (a & 0x8000u) {
        const uint32_t m = a >> 16;
        QString mode;
        const uint32_t type = m & 0170000u;
        mode += type == 0040000u ? u'd' : type == 0120000u ? u'l' : u'-';
        const char *rwx = "rwxrwxrwx";
        // Goes from the owner's read bit, 0400, down to the others' execute bit, 0001, to match
        // the order of the letters.
        for (int i = 0; i < 9; ++i)
            mode += (m & (1u << (8 - i))) ? QLatin1Char(rwx[i]) : QLatin1Char('-');
        out += u' ' + mode;
    }
    return out;
}

// Local time to the second, the same form as the times in the command's listing that it is
// compared with.
QString LocalTimeText(const FILETIME &ft)
{
    return FileTimeToQDateTime(ft).toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Files and folders below root with their mode and mtime, as "path mode mtime".
QStringList ModesAndTimes(const QString &root)
{
    QStringList out;
    // Hidden brings in names with a leading dot and System brings in links without a target, which
    // the iterator would otherwise pass over.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st;
        // lstat describes a link itself and not its target. An entry that cannot be examined is
        // left out of the list, which shows up as a difference when the other tree has it.
        if (::lstat(ToNativePath(p).constData(), &st) != 0)
            continue;
        // The path has the root cut off so that two trees can be compared. The mode is the lower
        // twelve bits in octal, the time is in whole seconds.
        out << QStringLiteral("%1 %2 %3")
                   .arg(p.mid(root.size()))
                   .arg(st.st_mode & 07777, 0, 8)
                   .arg(qint64(st.st_mtim.tv_sec));
    }
    // The iterator promises no order, so both lists are sorted before they are compared.
    out.sort();
    return out;
}

// An empty result doubles as "no password question expected" in the extraction test.
QString PasswordOf(const QString &kind)
{
    return kind == QLatin1String("zip-zipcrypto") || kind == QLatin1String("zip-aes") ||
                   kind == QLatin1String("7z-hdrenc")
               ? TArchiveCorpus::Password()
               : QString();
}

// Kinds whose contents can be listed. The damaged zip belongs here because its listing is intact;
// it fails when the damaged entry is unpacked, which DamagedEntryAbortsTheRunAndIsRemoved covers.
const QStringList kReadable = {
    QStringLiteral("7z"),         QStringLiteral("zip"),       QStringLiteral("tar"),
    QStringLiteral("tar.gz"),     QStringLiteral("tar.bz2"),   QStringLiteral("tar.xz"),
    QStringLiteral("wim"),        QStringLiteral("7z.001"),    QStringLiteral("zip-zipcrypto"),
    QStringLiteral("zip-aes"),    QStringLiteral("7z-hdrenc"), QStringLiteral("zip-empty"),
    QStringLiteral("zip-damaged")};

} // namespace

// Compares the handler's list with the command's, entry by entry, for each readable kind.
TEST_F(ArcSevenZip, ListingEqualsTheSevenZipCommand)
{
    for (const QString &kind : kReadable) {
        SCOPED_TRACE(kind.toStdString());
        const QString arc = gCorpus->Make(kind);
        ASSERT_FALSE(arc.isEmpty());
        const QList<TSltEntry> expected = ListWith7z(arc, PasswordOf(kind));

        TScriptedUser user;
        // The user has to be ready before the open, since the open itself asks. For the other
        // encrypted kinds no password is offered, and the count below shows that none was wanted.
        if (kind == QLatin1String("7z-hdrenc"))
            user.Passwords << TArchiveCorpus::Password();
        TArcSevenZipNonWinFS h;
        ASSERT_TRUE(h.CanYouHandleThis(arc));
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        // Only encrypted headers need the password to list.
        EXPECT_EQ(user.PasswordQuestions, kind == QLatin1String("7z-hdrenc") ? 1 : 0);

        // Only positions with an archive index are taken. Folders that the handler adds because
        // some path implies them have none, and the command does not list them, so counting them
        // would break the comparison of sizes.
        QMap<QString, PFSItem> listed;
        for (qsizetype p = 0; p < h.FullArcTLNonWinFSList.size(); ++p)
            if (h.ArchiveIndexOfPosition(p) >= 0)
                listed.insert(h.FullArcTLNonWinFSList.at(p)->FullPath(), h.FullArcTLNonWinFSList.at(p));
        // With equal sizes, finding each expected path in the map also proves that the handler
        // lists nothing extra.
        ASSERT_EQ(listed.size(), expected.size());
        for (const TSltEntry &e : expected) {
            SCOPED_TRACE(e.Path.toStdString());
            // The single stream of a compressed file has no name of its
            // own; ours is the archive's name less its extension.
            const PFSItem item = e.Path.isEmpty() && listed.size() == 1 ? listed.first() : listed.value(e.Path);
            ASSERT_NE(item, nullptr);
            if (e.Path.isEmpty()) {
                EXPECT_EQ(item->FullPath(), QFileInfo(arc).completeBaseName());
            }
            // Formats that print attributes say "folder" with their "D".
            const bool folder = e.Folder || e.Attributes.section(u' ', 0, 0).contains(u'D');
            EXPECT_EQ(item->IsFolder, folder);
            // Folder sizes are not compared; they are no property of an unpacked file.
            if (!folder) {
                EXPECT_EQ(item->Details().UnpSize, e.Size);
            }
            // The first 19 characters are "yyyy-MM-dd hh:mm:ss"; a fraction of a second after them
            // is cut off. Entries for which the command prints no time are skipped.
            if (!e.Modified.isEmpty()) {
                EXPECT_EQ(LocalTimeText(item->Details().FileTime), e.Modified.left(19));
            }
            // Formats without attributes leave the text empty, and there is nothing to compare
            // then.
            if (!e.Attributes.isEmpty()) {
                EXPECT_EQ(AttributeText(item->FileData.dwFileAttributes), e.Attributes);
            }
        }
        // Folders the listing only implies are there too.
        if (kind == QLatin1String("zip")) {
            EXPECT_TRUE(h.FolderExistsInArc(QStringLiteral("sub/deeper")));
        }
        h.CloseNonWinFS();
        EXPECT_FALSE(h.FullArcTLNonWinFSList.isEmpty() && !expected.isEmpty()) << "closing keeps the listing";
    }
}

// Unpacks each archive twice, with the handler and with the command, and expects two equal trees.
TEST_F(ArcSevenZip, ExtractionEqualsTheSevenZipCommand)
{
    // The readable kinds without the empty and the damaged zip: these eleven can be unpacked
    // completely.
    const QStringList kinds = {QStringLiteral("7z"),      QStringLiteral("zip"),      QStringLiteral("tar"),
                               QStringLiteral("tar.gz"),  QStringLiteral("tar.bz2"),  QStringLiteral("tar.xz"),
                               QStringLiteral("wim"),     QStringLiteral("7z.001"),   QStringLiteral("zip-zipcrypto"),
                               QStringLiteral("zip-aes"), QStringLiteral("7z-hdrenc")};
    for (const QString &kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        const QString arc = gCorpus->Make(kind);
        ASSERT_FALSE(arc.isEmpty());
        const QString ours = Folder(kind + QStringLiteral("-ours"));
        const QString theirs = Folder(kind + QStringLiteral("-7z"));
        // The reference tree comes first; if the command itself fails, the comparison would mean
        // nothing and the test stops.
        ASSERT_TRUE(ExtractWith7z(arc, theirs, PasswordOf(kind)));

        TScriptedUser user;
        // Exactly one password is supplied. A second question would be cancelled by TScriptedUser,
        // and the run would fail.
        if (!PasswordOf(kind).isEmpty())
            user.Passwords << PasswordOf(kind);
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        EXPECT_TRUE(Extract(h, ours));
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(u'|').toStdString();
        // Asked once: at the open for encrypted headers, in the run for
        // encrypted data; the worker is handed what the open learnt.
        EXPECT_EQ(user.PasswordQuestions, PasswordOf(kind).isEmpty() ? 0 : 1);
        // An empty difference means equal names and contents. Modes and times are compared
        // separately on the next line.
        EXPECT_EQ(DiffTrees(ours, theirs), QByteArray());
        EXPECT_EQ(ModesAndTimes(ours), ModesAndTimes(theirs));
    }
}

// The names of both kinds can be read without a password, so the open succeeds and the wrong
// password shows only when data is unpacked.
TEST_F(ArcSevenZip, WrongPasswordAbortsAndLeavesNoHalfFile)
{
    for (const QString &kind : {QStringLiteral("zip-aes"), QStringLiteral("zip-zipcrypto")}) {
        SCOPED_TRACE(kind.toStdString());
        const QString arc = gCorpus->Make(kind);
        const QString dest = Folder(kind + QStringLiteral("-wrong"));
        TScriptedUser user;
        user.Passwords << QStringLiteral("not it");
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        EXPECT_FALSE(Extract(h, dest));
        // One question: a wrong password ends the run and is not followed by another try.
        EXPECT_EQ(user.PasswordQuestions, 1);
        // Stops here if there is no error, because the checks below take the first one.
        ASSERT_EQ(user.Errors.size(), 1);
        // Which archive, and the library's reason after it.
        EXPECT_TRUE(user.Errors.first().startsWith(TLFillPercentS(TLText("TLArcErrExtractStopped"), {arc, QString()})))
            << user.Errors.first().toStdString();
        // Whatever is there is whole: equal to its source.
        QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            // What remains after the destination is cut off still begins with a slash, so it can
            // be appended to the source tree directly.
            const QString src = gCorpus->SourceTree() + p.mid(dest.size());
            EXPECT_EQ(ReadFile(p), ReadFile(src)) << p.toStdString();
        }
    }
}

// With encrypted headers even the listing needs the password, so both a wrong one and a cancelled
// question surface as an exception from the open, not as an error dialog of a run.
TEST_F(ArcSevenZip, EncryptedHeadersRefusedOrCancelledPasswordFailsTheOpen)
{
    const QString arc = gCorpus->Make(QStringLiteral("7z-hdrenc"));
    for (bool cancel : {false, true}) {
        TScriptedUser user;
        // In the second round "wrong" is still queued but never typed, because the cancel flag is
        // looked at first.
        user.CancelPassword = cancel;
        user.Passwords << QStringLiteral("wrong");
        TArcSevenZipNonWinFS h;
        try {
            h.OpenNonWinFS(arc);
            // Reaching this line means that no exception came, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "the open succeeded";
        } catch (const Exception &e) {
            // Which archive, and why.
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot open the archive\r\n") + arc + QStringLiteral("\r\n") +
                                       (cancel ? QStringLiteral("Operation aborted")
                                               : QStringLiteral("The file is damaged or incomplete, or the password "
                                                                "is wrong")));
        }
        EXPECT_EQ(user.PasswordQuestions, 1);
        EXPECT_EQ(h.Password, cancel ? QString() : QStringLiteral("wrong")) << "kept for the next open";
    }
}

TEST_F(ArcSevenZip, DamagedEntryAbortsTheRunAndIsRemoved)
{
    const QString arc = gCorpus->Make(QStringLiteral("zip-damaged"));
    const QString dest = Folder(QStringLiteral("damaged"));
    TScriptedUser user;
    TArcSevenZipNonWinFS h;
    // The open succeeds because the listing is readable; the damage lies in an entry's data.
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    EXPECT_FALSE(Extract(h, dest));
    ASSERT_EQ(user.Errors.size(), 1);
    // Which archive and why, in the library's words.
    EXPECT_TRUE(user.Errors.first().startsWith(
        TLFillPercentS(TLText("TLArcErrExtractStopped"), {arc, TLText("TLArcErrBadArchive")})))
        << user.Errors.first().toStdString();
    // The damaged entry must not be left behind in part: what has been written of it is removed.
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/sub/b.bin")));
}

// Two ways an open can fail: the type is not recognised, or it is recognised and the opening
// itself goes wrong. The first gives a fixed message, the second names the archive and the reason.
TEST_F(ArcSevenZip, UnknownAndTruncatedFiles)
{
    const QString plain = Tmp.path() + QStringLiteral("/plain.txt");
    ASSERT_TRUE(WriteFile(plain, "just some text, no archive\n"));
    TArcSevenZipNonWinFS h;
    EXPECT_FALSE(h.CanYouHandleThis(plain));
    try {
        h.OpenNonWinFS(plain);
        ADD_FAILURE() << "opened";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Archive format unknown"));
    }
    // The plugin name is set even after a failed detection, with "Unk" in the place of a type.
    EXPECT_EQ(h.FPluginName, QStringLiteral("7zdll-Unk"));

    const QString truncated = gCorpus->Make(QStringLiteral("7z-truncated"));
    TArcSevenZipNonWinFS t;
    try {
        t.OpenNonWinFS(truncated);
        ADD_FAILURE() << "opened";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot open the archive\r\n") + truncated +
                                   QStringLiteral("\r\nThe file is damaged or incomplete, or the password is wrong"));
        // The exception text is also kept in the handler, for callers that ask for it later.
        EXPECT_EQ(t.GetLastErrorMsg(), e.Message());
    }
}

// The capability number and the plugin name follow the archive type.
TEST_F(ArcSevenZip, CapabilitiesAndPluginNameByType)
{
    struct Row
    {
        TArchiveType Type;
        int32_t Caps;
    };
    // Types fall into five groups with one number each. 75 is 79 less 4, 68 is 64 plus 4, and 324
    // is 256 plus 68. An unknown type gets the same 79 as zip and 7z.
    const Row rows[] = {{atZip, 79},   {at7z, 79},  {atWim, 79},  {atTar, 79},   {atUnk, 79},  {atBz2, 75},
                        {atXz, 75},    {atGz, 75},  {atZ, 64},    {atLzma, 64},  {atMSLZ, 64}, {atRpm, 64},
                        {atNsis, 324}, {atPe, 324}, {atChm, 324}, {atComp, 324}, {atIso, 68},  {atCab, 68}};
    // The same handler serves all rows, so GetPluginCaps has to replace the previous number. If it
    // merely added to it, the 64 after 75 would come out wrong.
    TArcSevenZipNonWinFS h;
    for (const Row &r : rows) {
        h.GetPluginCaps(r.Type);
        EXPECT_EQ(h.NonFSCaps(), r.Caps) << ArchivePluginInfos[r.Type].Name;
    }
    const QString zip = gCorpus->Make(QStringLiteral("zip"));
    // Detection alone already sets the plugin name; the archive is opened afterwards.
    EXPECT_EQ(h.DetectArchiveType(zip), atZip);
    EXPECT_EQ(h.FPluginName, QStringLiteral("7zdll-zip"));
    ASSERT_NO_THROW(h.OpenNonWinFS(zip));
    EXPECT_EQ(h.NonFSCaps(), 79);
    EXPECT_EQ(h.NonWinFSType(), nwtARCTLX);
    EXPECT_TRUE(h.RefreshNeedsReopening());
    EXPECT_EQ(h.LongNonFSPath(), zip);
    const QString tgz = gCorpus->Make(QStringLiteral("tar.gz"));
    TArcSevenZipNonWinFS g;
    ASSERT_NO_THROW(g.OpenNonWinFS(tgz));
    // A tar.gz counts as its outer format, gz: 75 and not the 79 of tar.
    EXPECT_EQ(g.NonFSCaps(), 75);
    EXPECT_EQ(g.FPluginName, QStringLiteral("7zdll-") + QString::fromLatin1(ArchivePluginInfos[atGz].Name));
}

// The type table must carry the same class ids as the 7-Zip library, since a type is matched to a
// library format by that id.
TEST_F(ArcSevenZip, LibraryFormatsMatchTheTypeTableByClassId)
{
    T7zPlugin lib(Default7zLibraryPath());
    const QList<T7zFormatInfo> formats = lib.Formats();
    // Without formats nothing below could match, so the test ends here with a clear cause.
    ASSERT_FALSE(formats.isEmpty());
    // Compares the four parts of the id one by one; the last part is eight raw bytes, hence the
    // memcmp.
    auto libraryHas = [&](TArchiveType t) {
        const TArchiveGUID &g = ArchivePluginInfos[t].GUID;
        for (const T7zFormatInfo &f : formats)
            if (f.ClassID.Data1 == g.Data1 && f.ClassID.Data2 == g.Data2 && f.ClassID.Data3 == g.Data3 &&
                std::memcmp(f.ClassID.Data4, g.Data4, 8) == 0)
                return true;
        return false;
    };
    // Types the library lacks are skipped; each one it has is found by its
    // class id, and the handler opens with exactly that id.
    int matched = 0;
    // Counts the types that the installed library knows. The loop starts at 1 and leaves the first
    // row of the table out.
    for (int t = 1; t < kArchiveTypeCount; ++t)
        matched += libraryHas(TArchiveType(t)) ? 1 : 0;
    // A lower bound and not an exact number, because libraries differ in the formats they bring
    // along.
    EXPECT_GE(matched, 40);
    // These types have to be present by name, so a missing common format cannot hide behind a
    // sufficient total.
    for (TArchiveType t : {atZip, at7z,  atTar,  atGz, atBz2,  atXz,       atWim, atIso, atCab,  atRpm, atCpio,
                           atDeb, atRar, atRar5, atZ,  atLzma, atSquashFS, atXar, atChm, atNsis, atElf, atPe})
        EXPECT_TRUE(libraryHas(t)) << ArchivePluginInfos[t].Name;
}

// A stream stored without a name is listed under a name derived from the archive's file name.
TEST_F(ArcSevenZip, DefaultNamesOfUnnamedSingleStreams)
{
    struct Row
    {
        const char *File;
        const char *Command; // makes File from payload.bin, storing no name
        const char *Listed;
        int64_t Size; // bzip2 keeps no size
    };
    // "tgz" and "tbz2" stand for a packed tar, so the name gets ".tar"; a plain ".gz" or ".xz" is
    // just removed. data.tar.gz therefore gives data.tar by the plain rule. gzip's -n keeps it
    // from storing the original name, which would otherwise be used.
    const Row rows[] = {
        {"data.tgz", "gzip -n -c payload.bin > data.tgz", "data.tar", 5000},
        {"data.gz", "gzip -n -c payload.bin > data.gz", "data", 5000},
        {"data.tar.gz", "gzip -n -c payload.bin > data.tar.gz", "data.tar", 5000},
        {"data.tbz2", "bzip2 -c payload.bin > data.tbz2", "data.tar", 0},
        {"data.xz", "xz -c payload.bin > data.xz", "data", 5000},
    };
    const QString dir = Folder(QStringLiteral("single"));
    // The 5000 bytes are the size expected in the rows whose format records it.
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/payload.bin"), QByteArray(5000, 'p')));
    for (const Row &r : rows) {
        SCOPED_TRACE(r.File);
        // The command runs inside the folder because its file names are relative.
        ASSERT_EQ(Shell(QStringLiteral("cd '%1' && %2").arg(dir, QString::fromLatin1(r.Command))).ExitCode, 0);
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(dir + u'/' + QString::fromLatin1(r.File)));
        ASSERT_EQ(h.FullArcTLNonWinFSList.size(), 1);
        EXPECT_EQ(h.FullArcTLNonWinFSList.first()->FullPath(), QString::fromLatin1(r.Listed));
        EXPECT_EQ(h.FullArcTLNonWinFSList.first()->Details().UnpSize, r.Size);
    }
}

TEST_F(ArcSevenZip, UnnamedEntriesLeadingSlashAndPositionMap)
{
    // Three entries, the middle one without a name: it is not listed, and
    // extraction still addresses the others by their own archive index.
    const QString dir = Folder(QStringLiteral("names"));
    // The archive is written by a script since ordinary tools would not store an empty name or
    // keep the leading slash.
    ASSERT_TRUE(RunPython(
        QStringLiteral("import tarfile, io\n"
                       "t = tarfile.open('%1/odd.tar', 'w', format=tarfile.GNU_FORMAT)\n"
                       "for name, data in [('first.txt', b'one'), ('', b'two'), ('/abs/third.txt', b'three')]:\n"
                       "    i = tarfile.TarInfo(name); i.size = len(data); i.mtime = 1600000000\n"
                       "    t.addfile(i, io.BytesIO(data))\n"
                       "t.close()\n")
            .arg(dir),
        dir));
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(dir + QStringLiteral("/odd.tar")));
    QStringList names;
    // Positions without an archive index are folders added for a path, here "abs", and are skipped
    // so that real entries remain.
    for (qsizetype p = 0; p < h.FullArcTLNonWinFSList.size(); ++p)
        if (h.ArchiveIndexOfPosition(p) >= 0)
            names << h.FullArcTLNonWinFSList.at(p)->FullPath();
    // The listing drops the leading slash of "/abs/third.txt"; the unnamed entry is missing
    // altogether.
    EXPECT_EQ(names, (QStringList{QStringLiteral("first.txt"), QStringLiteral("abs/third.txt")}));
    // Position 1 in the list is index 2 in the archive, because the unnamed entry holds index 1
    // and has no position. Taking a position for an index would unpack the wrong entry.
    EXPECT_EQ(h.ArchiveIndexOfPosition(1), 2);
    EXPECT_EQ(h.PositionOfArchiveIndex(1), -1);
    // An index past the end of the archive gives -1 just like an unlisted one.
    EXPECT_EQ(h.PositionOfArchiveIndex(7), -1);

    const QString dest = Folder(QStringLiteral("names-out"));
    TScriptedUser user;
    // Selections use the path as listed, without the slash. The refusal below speaks of the stored
    // name with the slash.
    const QStringList sel{QStringLiteral("abs/third.txt")};
    // The entry reached by its own index is the absolute one: refused and
    // named by the name it has in the archive.
    EXPECT_FALSE(Extract(h, dest, &sel));
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/abs")));
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("/abs/third.txt")));
    // An entry that was not selected must not appear; it would if position and index were mixed
    // up.
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/first.txt")));
}

TEST_F(ArcSevenZip, PropertiesText)
{
    const QString arc = gCorpus->Make(QStringLiteral("zip"));
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    int folders = 0;
    int files = 0;
    int64_t unp = 0;
    // Sums up the whole listing, including folders that exist only because a path implies them;
    // the text has to count them the same way.
    for (const PFSItem it : std::as_const(h.FullArcTLNonWinFSList)) {
        if (it->IsFolder)
            ++folders;
        else {
            ++files;
            unp += it->Details().UnpSize;
        }
    }
    // The first argument asks for the archive as a whole, so no entry is needed. The text uses
    // Windows line ends.
    const QStringList whole = h.GetItemsProperties(true, nullptr).split(QStringLiteral("\r\n"));
    ASSERT_EQ(whole.size(), 5);
    EXPECT_EQ(whole[0], QStringLiteral("Plugin used to read the archive: 7zdll-zip"));
    EXPECT_EQ(whole[1], QStringLiteral("Number of folders in the archive: %1").arg(folders));
    EXPECT_EQ(whole[2], QStringLiteral("Number of files in the archive: %1").arg(files));
    EXPECT_TRUE(whole[3].startsWith(QStringLiteral("Unpacked size of the archive: ")));
    // The size is written with the system's digit grouping, so the expected number is formatted
    // with the same locale.
    EXPECT_TRUE(whole[3].contains(QLocale::system().toString(qlonglong(unp)))) << whole[3].toStdString();
    EXPECT_TRUE(whole[4].startsWith(QStringLiteral("Packed size of the archive: ")));

    PFSItem a = nullptr;
    for (const PFSItem it : std::as_const(h.FullArcTLNonWinFSList))
        if (it->FullPath() == QLatin1String("a.txt"))
            a = it;
    ASSERT_NE(a, nullptr);
    const QStringList one = h.GetItemsProperties(false, a).split(QStringLiteral("\r\n"));
    ASSERT_EQ(one.size(), 14);
    EXPECT_EQ(one[0], QStringLiteral("Name - a.txt"));
    // The 6 bytes are "alpha" and its line feed.
    EXPECT_TRUE(one[3].startsWith(QStringLiteral("Size - 6 B (6 B)"))) << one[3].toStdString();
    EXPECT_EQ(one[8], QString());
    EXPECT_EQ(one[9], whole[0]);
}

// Both selected files exist already, so each of them raises a question unless an earlier answer
// covers it.
TEST_F(ArcSevenZip, ExistingDestinationAnswers)
{
    const QString arc = gCorpus->Make(QStringLiteral("zip"));
    struct Row
    {
        const char *Name;
        QList<TDlgMessModalResult> Answers;
        int Questions;
        const char *A;      // a.txt afterwards
        const char *Script; // script.sh afterwards ("" = old)
        bool RenamedWritten;
        bool Failed;
    };
    const QByteArray newA = "alpha\n";
    const QByteArray newS = "#!/bin/sh\necho hi\n";
    // Answers are used in the order of the files, a.txt and then script.sh. An answer "to all"
    // settles the second file, so one question remains. After Rename the entry goes to a new name,
    // the old a.txt stays and script.sh is asked about separately. Cancel ends the run as a
    // failure.
    const Row rows[] = {
        {"yes-no", {dmmrYes, dmmrNo}, 2, "new", "old", false, false},
        {"no-yes", {dmmrNo, dmmrYes}, 2, "old", "new", false, false},
        {"yes-to-all", {dmmrYesToAll}, 1, "new", "new", false, false},
        {"no-to-all", {dmmrNoToAll}, 1, "old", "old", false, false},
        {"rename", {dmmrRename, dmmrNo}, 2, "old", "old", true, false},
        {"cancel", {dmmrCancel}, 1, "old", "old", false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        const QString dest = Folder(QString::fromLatin1(r.Name));
        ASSERT_TRUE(WriteFile(dest + QStringLiteral("/a.txt"), "old"));
        ASSERT_TRUE(WriteFile(dest + QStringLiteral("/script.sh"), "old"));
        TScriptedUser user;
        user.Answers = r.Answers;
        // Set in every row but used only when the Rename button is clicked; in the other rows the
        // file must not appear.
        user.RenameTo = dest + QStringLiteral("/renamed.txt");
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        const QStringList sel{QStringLiteral("a.txt"), QStringLiteral("script.sh")};
        // The last argument switches confirmation on; with the default no question would be asked.
        EXPECT_EQ(Extract(h, dest, &sel, QString(), false), !r.Failed);
        EXPECT_EQ(user.Questions, r.Questions);
        // "new" and "old" are labels here. "new" stands for the archived content, "old" for the
        // three letters written before the run.
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/a.txt")), QByteArray(r.A) == "new" ? newA : QByteArray("old"));
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/script.sh")),
                  QByteArray(r.Script) == "new" ? newS : QByteArray("old"));
        EXPECT_EQ(QFileInfo::exists(user.RenameTo), r.RenamedWritten);
        if (r.RenamedWritten) {
            EXPECT_EQ(ReadFile(user.RenameTo), newA);
        }
        if (r.Failed) {
            ASSERT_EQ(user.Errors.size(), 1);
            // A cancelled question is still reported to the user as an aborted run, in one dialog.
            EXPECT_TRUE(user.Errors.first().startsWith(QStringLiteral("Function aborted")));
        }
    }
}

TEST_F(ArcSevenZip, SilentOverwriteMakesReadOnlyFilesWritableFirst)
{
    const QString arc = gCorpus->Make(QStringLiteral("zip"));
    const QString dest = Folder(QStringLiteral("silent"));
    ASSERT_TRUE(WriteFile(dest + QStringLiteral("/a.txt"), "old"));
    // Without write permission an ordinary attempt to open the old file for writing would fail for
    // its owner.
    ASSERT_EQ(::chmod(ToNativePath(dest + QStringLiteral("/a.txt")).constData(), 0444), 0);
    TScriptedUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    const QStringList sel{QStringLiteral("a.txt")};
    EXPECT_TRUE(Extract(h, dest, &sel));
    // Neither the existing file nor its protection may lead to a question in a silent run.
    EXPECT_EQ(user.Questions, 0);
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/a.txt")), "alpha\n");
    // The entry's own mode in the end.
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/a.txt")).permissions() & QFile::WriteOwner, QFile::WriteOwner);
}

// Selects folders at different depths and checks the paths, contents and times of what arrives.
TEST_F(ArcSevenZip, SelectionOfAFolderAtAnyDepth)
{
    const QString arc = gCorpus->Make(QStringLiteral("7z"));
    // Selection holds full paths inside the archive. Root is the part left out of the destination
    // path and ends in a slash unless empty: "sub/deeper" with the root "sub/" arrives as
    // "deeper". An empty Expected list means that the run must fail.
    struct Row
    {
        QStringList Selection;
        QString Root;
        QStringList Expected;
    };
    const QList<Row> rows = {
        {{QStringLiteral("sub")},
         QString(),
         {QStringLiteral("sub/Größe.txt"), QStringLiteral("sub/b.bin"), QStringLiteral("sub/deeper/c.txt")}},
        {{QStringLiteral("sub/deeper")}, QStringLiteral("sub/"), {QStringLiteral("deeper/c.txt")}},
        {{QStringLiteral("sub/deeper/c.txt"), QStringLiteral("no/such/entry")}, QStringLiteral("sub/deeper/"), {}},
        {{QStringLiteral("Foo")}, QString(), {QStringLiteral("Foo/x.txt")}},
    };
    // Numbers the destination folders, so files from one row cannot count for the next.
    int n = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Selection.join(u',').toStdString());
        const QString dest = Folder(QStringLiteral("sel%1").arg(n++));
        TScriptedUser user;
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(arc));
        const bool ok = Extract(h, dest, &r.Selection, r.Root);
        if (r.Expected.isEmpty()) {
            // A selection naming something the archive lacks stops before
            // anything is written.
            EXPECT_FALSE(ok);
            ASSERT_EQ(user.Errors.size(), 1);
            EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("no/such/entry")));
            continue;
        }
        EXPECT_TRUE(ok);
        QStringList got;
        QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            got << it.next().mid(dest.size() + 1);
        // Both lists are sorted because neither the iterator nor the literals follow a fixed
        // order.
        got.sort();
        QStringList expected = r.Expected;
        expected.sort();
        EXPECT_EQ(got, expected);
        for (const QString &f : got)
            EXPECT_EQ(ReadFile(dest + u'/' + f), ReadFile(gCorpus->SourceTree() + u'/' + r.Root + f));
        // The selected folder and those below it carry their archived times.
        const QString top = r.Selection.first().mid(r.Root.size());
        // Writing a file into a folder changes the folder's own time. The archived time survives
        // only if it is set after the contents are in place.
        EXPECT_EQ(QFileInfo(dest + u'/' + top).lastModified(),
                  QFileInfo(gCorpus->SourceTree() + u'/' + r.Selection.first()).lastModified());
    }
}

// Entries whose paths lead out of the destination are refused, while the harmless ones beside them
// are still unpacked.
TEST_F(ArcSevenZip, HostileArchivesWriteNothingOutside)
{
    const QString work = Folder(QStringLiteral("hostile"));
    // The destination lies three levels below work on purpose. "../../evil1" would land in
    // hostile/a, still within the tree that outsideListing watches, so a file written there would
    // be noticed.
    const QString dest = Folder(QStringLiteral("hostile/a/b/dest"));
    ASSERT_TRUE(RunPython(
        QStringLiteral(
            "import zipfile, tarfile, io\n"
            "z = zipfile.ZipFile('%1/evil.zip', 'w')\n"
            "for n in ['../../evil1', '/tmp/trove-abs-evil', 'a/../../evil2', 'good.txt']:\n"
            "    z.writestr(zipfile.ZipInfo(n), b'payload ' + n.encode())\n"
            "z.close()\n"
            "t = tarfile.open('%1/evil.tar', 'w', format=tarfile.GNU_FORMAT)\n"
            "def add(info, data=b''):\n"
            "    info.size = len(data); info.mtime = 1600000000; t.addfile(info, io.BytesIO(data))\n"
            "l = tarfile.TarInfo('lnk'); l.type = tarfile.SYMTYPE; l.linkname = '%1'; add(l)\n"
            "add(tarfile.TarInfo('lnk/through'), b'written through a link')\n"
            "h = tarfile.TarInfo('hard'); h.type = tarfile.LNKTYPE; h.linkname = '../../outside-target'; add(h)\n"
            "add(tarfile.TarInfo('../escape'), b'up')\n"
            "add(tarfile.TarInfo(b'caf\\xe9-latin1.txt'.decode('utf-8', 'surrogateescape')), b'latin1 name')\n"
            "add(tarfile.TarInfo(b'd\\xe9/in.txt'.decode('utf-8', 'surrogateescape')), b'in a latin1 folder')\n"
            "add(tarfile.TarInfo('ok.txt'), b'fine')\n"
            "t.close()\n")
            .arg(work),
        work));
    // Known content outside the destination; the second block reads it again to see that it was
    // not changed.
    ASSERT_TRUE(WriteFile(work + QStringLiteral("/outside-target"), "keep"));

    // Lists what lies below work but not below the destination. It compares names only, so
    // contents need a check of their own.
    auto outsideListing = [&] {
        QStringList all;
        QDirIterator it(work, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!p.startsWith(dest + u'/'))
                all << p;
        }
        all.sort();
        return all;
    };
    // Taken after the archives and the target file are made, so just the effects of the two runs
    // can make a difference.
    const QStringList before = outsideListing();

    {
        TScriptedUser user;
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(work + QStringLiteral("/evil.zip")));
        EXPECT_FALSE(Extract(h, dest));
        // Refusals do not stop the run: the remaining entry is written, although the run as a
        // whole counts as failed.
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/good.txt")), "payload good.txt");
        // An absolute entry is refused and reported like the others.
        EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/tmp")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/trove-abs-evil")));
        // The refusals are collected into one report instead of one dialog each.
        ASSERT_EQ(user.Errors.size(), 1);
        EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("../../evil1")));
        EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("a/../../evil2")));
        EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("/tmp/trove-abs-evil")));
    }
    {
        // A new user starts with an empty error list, so the count below belongs to this archive
        // alone.
        TScriptedUser user;
        TArcSevenZipNonWinFS h;
        ASSERT_NO_THROW(h.OpenNonWinFS(work + QStringLiteral("/evil.tar")));
        EXPECT_FALSE(Extract(h, dest));
        // Links are made after every file: the file below "lnk" made a
        // real folder there, the link is reported; nothing went through it.
        struct stat st;
        // lstat and not stat: a link to a folder would pass for a folder if it were followed.
        ASSERT_EQ(::lstat(ToNativePath(dest + QStringLiteral("/lnk")).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/lnk/through")), "written through a link");
        // The link's target is work itself, so this is where the file would be had it been written
        // through the link.
        EXPECT_FALSE(QFileInfo::exists(work + QStringLiteral("/through")));
        EXPECT_EQ(ReadFile(work + QStringLiteral("/outside-target")), "keep");
        EXPECT_EQ(ReadFile(dest + QStringLiteral("/ok.txt")), "fine");
        // The name that is not UTF-8 keeps its bytes.
        EXPECT_EQ(ReadFile(FromNativePath(ToNativePath(dest).append("/caf\xe9-latin1.txt"))), "latin1 name");
        // The byte 0xE9 on its own is not valid UTF-8, so the path is put together in its native
        // bytes and converted afterwards. The same has to hold for a folder name.
        EXPECT_EQ(ReadFile(FromNativePath(ToNativePath(dest).append("/d\xe9/in.txt"))), "in a latin1 folder");
        ASSERT_EQ(user.Errors.size(), 1);
        EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("../escape")));
        // An entry is reported by its name, a dash and the reason; the dash tells the link itself
        // from "lnk/through".
        EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("lnk - ")));
    }
    // Compared once after both runs; a new name anywhere in work outside the destination would
    // show here.
    EXPECT_EQ(outsideListing(), before);
}

// Cancels a background run in the middle of a large entry and checks what is left.
TEST_F(ArcSevenZip, CancelStopsAndRemovesThePartialFile)
{
    const QString dir = Folder(QStringLiteral("big"));
    // Random data stored without compression makes the entry really 200 MB long, which leaves time
    // to cancel while it is written.
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && head -c 200000000 /dev/urandom > big.bin && echo x > after.txt && "
                                   "7z a -bd -mx0 -tzip big.zip big.bin after.txt >/dev/null && rm big.bin")
                        .arg(dir),
                    120000)
                  .ExitCode,
              0);
    const QString dest = Folder(QStringLiteral("big-out"));
    TScriptedUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(dir + QStringLiteral("/big.zip")));
    // The end action and this loop share the flag by reference, so the test may not leave before
    // the run has ended.
    bool ended = false;
    // Returns while the run still goes on in the background; its end is learnt from the flag.
    ASSERT_TRUE(h.GetFiles(
        nullptr, QString(), dest, QString(), QStringLiteral("*.*"), [&ended] { ended = true; }, true, true));
    // Cancel as the user would, once the file is being written.
    bool cancelled = false;
    QElapsedTimer t;
    t.start();
    // The time limit keeps a stuck run from blocking the suite.
    while (!ended && t.elapsed() < 120000) {
        // The entry has no name until it is whole: found among our open files.
        if (!cancelled && extractrun::FileBeingWrittenSize(::getpid(), dest) > 1000000) {
            // What the window does once the user confirmed the cancel.
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<TfrmFileOpProgr *>(w))
                    p->SetCancel(true);
            // The cancel is given once; the loop then just waits for the run to end.
            cancelled = true;
        }
        // Events have to be kept running here, because the scripted user's timer and the end
        // action depend on them.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    ASSERT_TRUE(ended);
    // Gives events that were posted at the end of the run a chance to be handled before the state
    // is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // A machine that finishes before a megabyte was seen would otherwise pass without testing the
    // cancel.
    ASSERT_TRUE(cancelled) << "the run ended before it could be cancelled";
    EXPECT_TRUE(h.LastOperationOnError());
    EXPECT_FALSE(QFileInfo::exists(dest + QStringLiteral("/big.bin")));
    // The small entry comes first in the library's order and stays whole.
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/after.txt")), "x\n");
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().startsWith(QStringLiteral("Function aborted")));
}

TEST_F(ArcSevenZip, ForegroundExtractionWaitsAndAnswers)
{
    const QString arc = gCorpus->Make(QStringLiteral("7z"));
    const QString dest = Folder(QStringLiteral("fg"));
    TScriptedUser user;
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    bool ended = false;
    // The false near the end asks for a foreground run: the call comes back when the work is
    // finished, so the flag is already set on the next line without a loop here.
    EXPECT_TRUE(h.GetFiles(
        nullptr, QString(), dest, QString(), QString(), [&ended] { ended = true; }, false, true));
    EXPECT_TRUE(ended);
    EXPECT_EQ(h.ThreadRunningCount, 0);
    EXPECT_EQ(ReadFile(dest + QStringLiteral("/sub/deeper/c.txt")), QByteArray(3000, 'c'));
}

// Checks sizes beyond 32 bits with a real archive.
TEST_F(ArcSevenZip, FiveGiBSparseEntryWithSixtyFourBitProgress)
{
    // Runs on request only, because packing and unpacking 5 GiB takes long.
    if (qEnvironmentVariableIsEmpty("TROVE_SLOW_TESTS"))
        GTEST_SKIP() << "set TROVE_SLOW_TESTS to run";
    const QString dir = Folder(QStringLiteral("sparse"));
    // truncate makes a file that has a size but hardly uses the disk, and its zeros pack down to
    // very little.
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && truncate -s 5G huge.bin && 7z a -bd -mx1 -tzip huge.zip huge.bin "
                                   ">/dev/null && rm huge.bin")
                        .arg(dir),
                    600000)
                  .ExitCode,
              0);
    EXPECT_LT(QFileInfo(dir + QStringLiteral("/huge.zip")).size(), 64 * 1024 * 1024);
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(dir + QStringLiteral("/huge.zip")));
    ASSERT_EQ(h.FullArcTLNonWinFSList.size(), 1);
    // 5 GiB are 5368709120 bytes. Cut to 32 bits the size would read as 1 GiB, so a narrow counter
    // anywhere on the way is noticed.
    EXPECT_EQ(h.FullArcTLNonWinFSList.first()->Details().UnpSize, int64_t(5) << 30);
    const QString dest = Folder(QStringLiteral("sparse-out"));
    TScriptedUser user;
    EXPECT_TRUE(Extract(h, dest));
    EXPECT_EQ(QFileInfo(dest + QStringLiteral("/huge.bin")).size(), int64_t(5) << 30);
}

// DoProgress takes two kinds of reports in one number. Zero and above are byte counts; a negative
// value is an entry's result r packed as -r - 1, so success arrives as -1 and result 2 as -3. That
// way result 0 differs from "0 bytes done".
TEST(ArcSevenZipProgress, EntryResultsAndSixtyFourBitCounters)
{
    struct Row
    {
        int32_t Result;
        const char *Text; // nullptr: no error
    };
    const Row rows[] = {{0, nullptr},
                        {1, "The compression Method is not supported"},
                        {2, "Data is corrupted"},
                        {3, "CRC error in archive data"},
                        {4, "CRC error in archive data"},
                        {5, "Data is corrupted"},
                        {6, "Data is corrupted"},
                        {7, "CRC error in archive data"},
                        {8, "Data is corrupted"},
                        {9, "Cannot open the archive"},
                        {10, "An error occured while executing the FTP command"},
                        {42, "Unexpected error"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Result);
        // Never started: the worker is only the holder of the counters.
        auto *trd = new TTrdNonFS();
        // A handler per row, so the last error text cannot come from the row before.
        TArcSevenZipNonWinFS h;
        trd->CurFilenameFrom = QStringLiteral("dir/entry.bin");
        // The report of a failed entry is itself answered with 0. The failure cancels the worker,
        // and the next byte report then answers 1.
        EXPECT_EQ(h.DoProgress(trd, false, -int64_t(r.Result) - 1), 0);
        if (!r.Text) {
            EXPECT_FALSE(trd->Cancelled());
            EXPECT_TRUE(trd->dmLog.isEmpty());
        } else {
            EXPECT_TRUE(trd->Cancelled());
            EXPECT_TRUE(trd->LastOperOnError.load());
            // The log line names the entry that was current when the result came in, hence the
            // name set above.
            EXPECT_EQ(trd->dmLog, QStringLiteral("dir/entry.bin - ") + QString::fromLatin1(r.Text));
            EXPECT_EQ(h.GetLastErrorMsg(), QString::fromLatin1(r.Text));
            // Once cancelled, byte reports stop the library.
            EXPECT_EQ(h.DoProgress(trd, false, 100), 1);
        }
        // Deleted directly, as the thread was never started.
        delete trd;
    }

    auto *trd = new TTrdNonFS();
    TArcSevenZipNonWinFS h;
    const int64_t five = int64_t(5) << 30;
    // With true the number is the total to do; with false it is the position reached.
    EXPECT_EQ(h.DoProgress(trd, true, five), 0);
    EXPECT_EQ(trd->VolTotalToDo, five);
    // 5368709113 is used because it needs more than 32 bits in each counter it passes through.
    EXPECT_EQ(h.DoProgress(trd, false, five - 7), 0);
    EXPECT_EQ(trd->VolTotalDone, five - 7);
    EXPECT_EQ(trd->CurFileVolDone, five - 7);
    EXPECT_EQ(h.FLastFilePosTaken, uint64_t(five - 7));
    EXPECT_EQ(h.DoProgress(trd, false, five), 0);
    EXPECT_EQ(trd->CurFileVolDone, five);
    delete trd;
}

// An index without an entry is answered with success and no stream, not with an error.
TEST(ArcSevenZipProgress, IndexBeyondTheListingGetsNoStream)
{
    auto *trd = new TTrdNonFS();
    TArcSevenZipNonWinFS h;
    // A made-up address that is never used as an object. As it is not null, the check below proves
    // that the call has cleared it.
    ISequentialOutStream *out = reinterpret_cast<ISequentialOutStream *>(0x1);
    EXPECT_EQ(h.DoGetStreamForIndex(trd, 12345, &out), 0);
    EXPECT_EQ(out, nullptr);
    delete trd;
}

TEST(ArcSevenZipProgress, ServerQuestionsGoThroughTheWorker)
{
    TScriptedUser user;
    user.Answers << dmmrNo;
    auto *trd = new TTrdNonFS();
    // The clicked answer comes back as a number, in the form a callback can return.
    EXPECT_EQ(SevenFTPConfirmActionCallback(trd, {btYes, btNo}, dtConfirmation, QString(), QStringLiteral("Go on?")),
              unsigned(dmmrNo));
    EXPECT_EQ(user.Questions, 1);
    // Without a worker there is no one to ask through, and the answer is 0.
    EXPECT_EQ(SevenFTPConfirmActionCallback(nullptr, {btYes}, dtConfirmation, QString(), QString()), 0u);
    delete trd;
}

// Opening the archive for the worker comes before the start of the thread, so a failure reaches
// the caller as an exception and no run exists afterwards.
TEST_F(ArcSevenZip, WorkerThatCannotOpenTheArchiveIsNeverStarted)
{
    const QString arc = Tmp.path() + QStringLiteral("/gone.zip");
    // A copy, because the archive is overwritten below and the corpus is shared with the other
    // tests.
    ASSERT_TRUE(QFile::copy(gCorpus->Make(QStringLiteral("zip")), arc));
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    // The listing stays after closing, so the handler can still be asked to extract.
    h.CloseNonWinFS();
    // Replaced behind the panel's back by something that is no archive.
    ASSERT_TRUE(WriteFile(arc, "no longer a zip"));
    bool ended = false;
    EXPECT_THROW(h.GetFiles(
                     nullptr, QString(), Folder(QStringLiteral("never")), QString(), QString(),
                     [&ended] { ended = true; }, true, true),
                 Exception);
    // The count must not keep a trace of the run that never began, or the handler would look busy.
    EXPECT_EQ(h.ThreadRunningCount, 0);
    EXPECT_FALSE(h.IsOperationThreadRunning());
    // A wrongly posted end action would arrive here and set the flag.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
}

// The password typed during the first run is handed on to the next one from the same open handler.
TEST_F(ArcSevenZip, APasswordGivenForOneExtractionServesTheRestOfTheOpening)
{
    const QString dir = Folder(QStringLiteral("pw-src"));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/secret.txt"), "secret\n"));
    const QString arc = Tmp.path() + QStringLiteral("/data-only.7z");
    // The names are readable, the data is not: the open asks nothing.
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && 7z a -bd -pright '%2' secret.txt >/dev/null").arg(dir, arc)).ExitCode,
              0);
    TScriptedUser user;
    // Two passwords are supplied so that a second question would be answered and show up in the
    // count, instead of failing the extraction for another reason.
    user.Passwords << QStringLiteral("right") << QStringLiteral("right");
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    // Reading names needs no password here, unlike with encrypted headers.
    EXPECT_EQ(user.PasswordQuestions, 0);
    const QString first = Folder(QStringLiteral("pw-1"));
    EXPECT_TRUE(Extract(h, first));
    EXPECT_EQ(user.PasswordQuestions, 1);
    const QString second = Folder(QStringLiteral("pw-2"));
    EXPECT_TRUE(Extract(h, second));
    EXPECT_EQ(user.PasswordQuestions, 1) << "asked again in the same opening";
    EXPECT_EQ(ReadFile(first + QStringLiteral("/secret.txt")), QByteArray("secret\n"));
    EXPECT_EQ(ReadFile(second + QStringLiteral("/secret.txt")), QByteArray("secret\n"));
}

// The counterpart to the test before: a password that failed in a run must be asked for again.
TEST_F(ArcSevenZip, AWrongPasswordIsNotKeptForTheNextExtraction)
{
    const QString dir = Folder(QStringLiteral("pw-wrong-src"));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/secret.txt"), "secret\n"));
    const QString arc = Tmp.path() + QStringLiteral("/data-only-wrong.7z");
    ASSERT_EQ(Shell(QStringLiteral("cd '%1' && 7z a -bd -pright '%2' secret.txt >/dev/null").arg(dir, arc)).ExitCode,
              0);
    TScriptedUser user;
    // Typed in this order, one per question: the first run fails, the second succeeds without
    // reopening the archive.
    user.Passwords << QStringLiteral("wrong") << QStringLiteral("right");
    TArcSevenZipNonWinFS h;
    ASSERT_NO_THROW(h.OpenNonWinFS(arc));
    EXPECT_FALSE(Extract(h, Folder(QStringLiteral("pw-w1"))));
    const QString again = Folder(QStringLiteral("pw-w2"));
    EXPECT_TRUE(Extract(h, again));
    // Had the wrong password been kept, the second run would not have asked, and the count would
    // be 1.
    EXPECT_EQ(user.PasswordQuestions, 2);
    EXPECT_EQ(ReadFile(again + QStringLiteral("/secret.txt")), QByteArray("secret\n"));
}

// The panel lets its handler go when the archive is read again at the end
// of a run (its end action); a caller that waited gets the run's answer all
// the same, and nothing of the freed handler is read.
TEST_F(ArcSevenZip, AForegroundRunWhoseHandlerGoesInItsEndActionAnswersFromTheWorker)
{
    const QString arc = gCorpus->Make(QStringLiteral("7z"));
    // Both outcomes are tried, so an answer that is merely a fixed value could not pass.
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged);
        const QString source = damaged ? gCorpus->Make(QStringLiteral("zip-damaged")) : arc;
        const QString dest = Folder(damaged ? QStringLiteral("gone-bad") : QStringLiteral("gone-ok"));
        TScriptedUser user;
        // A bare pointer, because the end action deletes the object while its own GetFiles call
        // has not returned yet.
        auto *h = new TArcSevenZipNonWinFS();
        ASSERT_NO_THROW(h->OpenNonWinFS(source));
        bool freed = false;
        const bool ok = h->GetFiles(
            nullptr, QString(), dest, QString(), QString(),
            [&h, &freed] {
                // From here on the call may not touch its own members; its answer has to come from
                // the worker.
                delete h;
                h = nullptr;
                freed = true;
            },
            false, true);
        EXPECT_TRUE(freed);
        EXPECT_EQ(ok, !damaged);
        // Does nothing after the end action has set the pointer to null; it frees the handler if
        // the action never ran.
        delete h;
    }
}

// Checks that the message of a failed open names the archive first and the reason after it, on
// separate lines.
TEST_F(ArcSevenZip, AnArchiveThatCannotBeOpenedSaysWhichAndWhy)
{
    const QString truncated = gCorpus->Make(QStringLiteral("7z-truncated"));
    const QString hdrenc = gCorpus->Make(QStringLiteral("7z-hdrenc"));
    // Both rows expect the same reason, since one text covers damage as well as a wrong password.
    struct
    {
        QString Archive;
        QString Password; // typed at the question; empty: no question expected
        QString Reason;
    } const cases[] = {
        {truncated, QString(), QStringLiteral("The file is damaged or incomplete, or the password is wrong")},
        {hdrenc, QStringLiteral("wrong"),
         QStringLiteral("The file is damaged or incomplete, or the password is wrong")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Archive.toStdString());
        TScriptedUser user;
        // For the truncated archive nothing is queued, as no question is expected.
        if (!c.Password.isEmpty())
            user.Passwords << c.Password;
        TArcSevenZipNonWinFS h;
        try {
            h.OpenNonWinFS(c.Archive);
            ADD_FAILURE() << "opened";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(),
                      QStringLiteral("Cannot open the archive\r\n") + c.Archive + QStringLiteral("\r\n") + c.Reason);
            EXPECT_EQ(h.GetLastErrorMsg(), e.Message());
        }
    }
}
