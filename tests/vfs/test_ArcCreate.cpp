// Creating archives through the worker on the real library: every format
// the create dialog offers, read back by the 7z command and by bsdtar; the
// settings as the written archives show them; tar-first runs and their
// temporary tars; the existing-archive question; the source streams.
#include "vfs/uArcSevenZipNonWinFS.h"

#include "ArcCreationRun.h"
#include "ArchiveCorpus.h"
#include "TestSupport.h"

#include "fileops/frmFileOperationsProgress.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativePath.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/sevenzip/u7zOutArchive.h"
#include "vfs/sevenzip/u7zStream.h"
#include "vfs/uArchiveType.h"
#include "vfs/uCompressionInfo.h"
#include "vfs/uTrdNonFS.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace testsupport;

namespace {

QString Q(const QString &s)
{
    return QLatin1Char('\'') + QString(s).replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

// "7z l -slt" as path -> method of every entry ("" for folders).
QMap<QString, QString> SltMethods(const QString &arc, const QString &password = {}, bool *ok = nullptr)
{
    QStringList args{QStringLiteral("l"), QStringLiteral("-slt")};
    args << QStringLiteral("-p") + (password.isEmpty() ? QStringLiteral("-") : password);
    const TRunResult r = Run(QStringLiteral("7z"), args << arc);
    if (ok)
        *ok = r.ExitCode == 0;
    QMap<QString, QString> out;
    const QList<QByteArray> lines = r.StdOut.split('\n');
    QString path;
    bool inEntries = false;
    for (const QByteArray &raw : lines) {
        const QString l = QString::fromUtf8(raw).trimmed();
        if (l.startsWith(QLatin1String("----------")))
            inEntries = true;
        if (!inEntries)
            continue;
        if (l.startsWith(QLatin1String("Path = "))) {
            path = l.mid(7);
            out.insert(path, QString());
        } else if (l.startsWith(QLatin1String("Method = ")) && !path.isEmpty()) {
            out[path] = l.mid(9);
        }
    }
    return out;
}

// Entries without the folders that only lead to other entries (some
// formats store them, some do not); empty folders stay.
QSet<QString> WithoutLeadingFolders(const QSet<QString> &all)
{
    QSet<QString> s;
    for (const QString &e : all) {
        bool leads = false;
        for (const QString &o : all)
            if (o.size() > e.size() && o.startsWith(e) && o.at(e.size()) == u'/')
                leads = true;
        if (!leads)
            s.insert(e);
    }
    return s;
}

QSet<QString> Entries(const QMap<QString, QString> &slt)
{
    QSet<QString> s;
    for (auto it = slt.begin(); it != slt.end(); ++it)
        s.insert(it.key());
    return WithoutLeadingFolders(s);
}

// "bsdtar -tf" without trailing slashes on folders.
QSet<QString> BsdtarEntries(const QString &arc)
{
    const TRunResult r = Run(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), arc});
    EXPECT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    QSet<QString> s;
    for (const QByteArray &raw : r.StdOut.split('\n')) {
        QString l = QString::fromUtf8(raw);
        while (l.endsWith(u'/'))
            l.chop(1);
        if (!l.isEmpty())
            s.insert(l);
    }
    return WithoutLeadingFolders(s);
}

// The fixture: "pics" holds a file of noise, UTF-8 names, a dot-folder, an
// empty folder, an empty dot-folder and a deeper file; "README" has no
// extension; "docs" and "notes.txt" are further sources. Fixed modes and
// times, so the round trip can compare them.
class ArcCreate : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        gDir = new QTemporaryDir();
        const QString s = gDir->path() + QStringLiteral("/src");
        for (const char *d : {"pics/.hidden", "pics/empty", "pics/.dotempty", "pics/sub/deep", "docs"})
            QDir().mkpath(s + u'/' + QLatin1String(d));
        QByteArray noise(20000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        WriteFile(s + QStringLiteral("/pics/a.jpg"), noise);
        WriteFile(s + QString::fromUtf8("/pics/Größe.txt"), "umlaut\n");
        WriteFile(s + QString::fromUtf8("/pics/日本語.txt"), "nihongo\n");
        WriteFile(s + QStringLiteral("/pics/.hidden/h.txt"), "hidden\n");
        WriteFile(s + QStringLiteral("/pics/sub/deep/c.txt"), QByteArray(3000, 'c'));
        WriteFile(s + QStringLiteral("/README"), "#!/bin/sh\necho readme\n");
        WriteFile(s + QStringLiteral("/docs/d.txt"), "doc\n");
        WriteFile(s + QStringLiteral("/notes.txt"), "notes\n");
        QByteArray big;
        for (int i = 1; i <= 300000; ++i)
            big += QByteArray::number(i) + '\n';
        QDir().mkpath(s + QStringLiteral("/methods"));
        WriteFile(s + QStringLiteral("/methods/big.txt"), big);
        const TRunResult r = Shell(QStringLiteral("chmod 0640 %1/pics/a.jpg && chmod 0755 %1/README && "
                                                  "chmod 0700 %1/pics/empty && "
                                                  "find %1 -exec touch -h -d '2021-03-04 05:06:07' {} +")
                                       .arg(Q(s)));
        ASSERT_EQ(r.ExitCode, 0) << r.StdErr.constData();
    }
    static void TearDownTestSuite()
    {
        delete gDir;
        gDir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Tmp.isValid()); }
    void TearDown() override { Shell(QStringLiteral("rm -rf %1/*").arg(Q(Tmp.path()))); }

    static QString Src(const QString &name = {})
    {
        return gDir->path() + QStringLiteral("/src") + (name.isEmpty() ? QString() : u'/' + name);
    }
    QString Folder(const QString &name)
    {
        const QString p = Tmp.path() + u'/' + name;
        QDir().mkpath(p);
        return p;
    }
    static TCompressionInfo Order(const QStringList &items, const QString &mask, TArchiveType format)
    {
        TCompressionInfo info;
        info.OriginalItems = items;
        info.DestMask = mask;
        info.ArcFormat = format;
        return info;
    }

    static QSet<QString> PicsAndReadme()
    {
        return {QStringLiteral("pics/a.jpg"),          QString::fromUtf8("pics/Größe.txt"),
                QString::fromUtf8("pics/日本語.txt"),  QStringLiteral("pics/.hidden/h.txt"),
                QStringLiteral("pics/empty"),          QStringLiteral("pics/.dotempty"),
                QStringLiteral("pics/sub/deep/c.txt"), QStringLiteral("README")};
    }

    static QTemporaryDir *gDir;
    QTemporaryDir Tmp;
};
QTemporaryDir *ArcCreate::gDir = nullptr;

} // namespace

TEST_F(ArcCreate, EveryFormatHoldsTheWholeTree)
{
    struct Row
    {
        const char *Name;
        TArchiveType Format;
        const char *Mask;
        bool TarFirst;
        bool Bsdtar; // bsdtar reads the format
    };
    const Row rows[] = {
        {"7z", at7z, "*.7z", false, true},        {"zip", atZip, "*.zip", false, true},
        {"tar", atTar, "*.tar", false, true},     {"tar.gz", atGz, "*.tgz", true, true},
        {"tar.bz2", atBz2, "*.tbz2", true, true}, {"tar.xz", atXz, "*.txz", true, true},
        {"wim", atWim, "*.wim", false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        TCreateUser user;
        const QString out = Folder(QString::fromLatin1(r.Name));
        TCompressionInfo info = Order({Src(QStringLiteral("pics")), Src(QStringLiteral("README"))},
                                      out + u'/' + QLatin1String(r.Mask), r.Format);
        info.ArcPrecedeByTar = r.TarFirst;
        ASSERT_TRUE(RunCreation(info)) << user.Errors.join(u'\n').toStdString();
        EXPECT_TRUE(user.Errors.isEmpty());
        // One archive, named after the first source, and nothing else.
        const QString arc = ApplyMaskToFileName(Src(QStringLiteral("pics")), out + u'/' + QLatin1String(r.Mask));
        ASSERT_EQ(NamesIn(out), QStringList{ExtractFileName(arc)});
        EXPECT_TRUE(TestsOk(arc));
        if (r.TarFirst) {
            // The compressed file holds one tar named after the source (gzip
            // is the one of them that stores a name).
            if (r.Format == atGz) {
                EXPECT_EQ(Entries(SltMethods(arc)), QSet<QString>{QStringLiteral("pics.tar")});
            }
            const QString x = Folder(QString::fromLatin1(r.Name) + QStringLiteral("-x"));
            ASSERT_TRUE(ExtractWith7z(arc, x));
            EXPECT_EQ(Entries(SltMethods(x + QStringLiteral("/pics.tar"))), PicsAndReadme());
        } else {
            EXPECT_EQ(Entries(SltMethods(arc)), PicsAndReadme());
        }
        if (r.Bsdtar) {
            EXPECT_EQ(BsdtarEntries(arc), PicsAndReadme());
        }
    }
}

TEST_F(ArcCreate, NameThatIsNotUtf8SurvivesInTar)
{
    const QString raw = Folder(QStringLiteral("raw"));
    const QByteArray name = ToNativePath(raw) + "/caf\xe9.txt";
    ASSERT_TRUE(WriteFileBytes(name, "latin1\n"));
    const QString out = Folder(QStringLiteral("out"));
    TCreateUser user;
    ASSERT_TRUE(RunCreation(Order({raw}, out + QStringLiteral("/*.tar"), atTar)));
    const QString arc = out + QStringLiteral("/raw.tar");
    EXPECT_TRUE(TestsOk(arc));
    const TRunResult r = testsupport::Run(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), arc});
    // bsdtar shows a byte that is not text as an octal escape; the folder
    // has an entry of its own, with its time.
    EXPECT_EQ(r.StdOut, QByteArray("raw/\nraw/caf\\351.txt\n"));
    // And back out with the same bytes.
    const QString x = Folder(QStringLiteral("x"));
    ASSERT_TRUE(ExtractWith7z(arc, x));
    EXPECT_EQ(ReadFile(FromNativePath(ToNativePath(x) + "/raw/caf\xe9.txt")), "latin1\n");
}

TEST_F(ArcCreate, ModesAndTimesSurviveTheRoundTrip)
{
    for (const auto &[fmt, mask] : {std::pair{at7z, "*.7z"}, std::pair{atZip, "*.zip"}, std::pair{atTar, "*.tar"}}) {
        SCOPED_TRACE(mask);
        const QString out = Folder(QStringLiteral("out") + QString::number(int(fmt)));
        TCreateUser user;
        ASSERT_TRUE(RunCreation(Order({Src(QStringLiteral("pics")), Src(QStringLiteral("README"))},
                                      out + u'/' + QLatin1String(mask), fmt)));
        const QString arc = ApplyMaskToFileName(QStringLiteral("pics"), out + u'/' + QLatin1String(mask));
        const QString x = Folder(QStringLiteral("x") + QString::number(int(fmt)));
        ASSERT_TRUE(ExtractWith7z(arc, x));
        // The fixture with only what was packed.
        const QString ref = Folder(QStringLiteral("ref") + QString::number(int(fmt)));
        ASSERT_EQ(Shell(QStringLiteral("cp -a %1/pics %1/README %2/").arg(Q(Src()), Q(ref))).ExitCode, 0);
        EXPECT_EQ(DiffTrees(ref, x), QByteArray());
        // Files and empty folders carry their own mode and time.
        for (const char *p : {"pics/a.jpg", "README", "pics/sub/deep/c.txt", "pics/.hidden/h.txt", "pics/empty"}) {
            SCOPED_TRACE(p);
            struct stat a, b;
            ASSERT_EQ(::lstat(ToNativePath(Src(QLatin1String(p))).constData(), &a), 0);
            ASSERT_EQ(::lstat(ToNativePath(x + u'/' + QLatin1String(p)).constData(), &b), 0);
            EXPECT_EQ(a.st_mode & 07777, b.st_mode & 07777);
            EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
        }
    }
}

TEST_F(ArcCreate, MethodLinesShowTheSettings)
{
    using namespace NCompressMethodID;
    struct Row
    {
        const char *Name;
        TArchiveType Format;
        uint32_t Method;
        uint32_t Dict;
        uint32_t Order;
        const char *Password;
        const char *EncryptMode;
        const char *Expected; // the Method line of big.txt
    };
    constexpr uint32_t D = kCompressionDefault;
    const Row rows[] = {
        // Nothing chosen: the library's own defaults.
        {"7z defaults", at7z, D, D, D, "", "", "LZMA2:21"},
        {"zip defaults", atZip, D, D, D, "", "", "Deflate"},
        {"7z LZMA 1 MB", at7z, kLZMA, 1u << 20, D, "", "", "LZMA:20"},
        {"7z PPMd 8 MB order 6", at7z, kPPMd, 8u << 20, 6, "", "", "PPMD:o6:mem23"},
        {"zip Deflate 32 KB word 64", atZip, kDeflate, 32768, 64, "", "", "Deflate"},
        {"zip BZip2 500 KB", atZip, kBZip2, 500u << 10, D, "", "", "BZip2"},
        {"7z BZip2 900 KB", at7z, kBZip2, 900u << 10, D, "", "", "BZip2"},
        {"zip PPMd", atZip, kPPMd, 8u << 20, 6, "", "", "PPMd"},
        {"zip ZipCrypto", atZip, D, D, D, "pw", "ZipCrypto", "ZipCrypto Deflate"},
        {"zip AES-256", atZip, D, D, D, "pw", "AES256", "AES-256 Deflate"},
        {"7z password", at7z, D, D, D, "pw", "", "LZMA2:21 7zAES:19"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        const QString out = Folder(QString::fromLatin1(r.Name));
        TCompressionInfo info =
            Order({Src(QStringLiteral("methods/big.txt"))},
                  out + (r.Format == at7z ? QStringLiteral("/*.7z") : QStringLiteral("/*.zip")), r.Format);
        info.optComprMthd = r.Method;
        info.optDictSize = r.Dict;
        info.optOrder = r.Order;
        info.secEncrypt = *r.Password != 0;
        info.secPassWord = QString::fromLatin1(r.Password);
        info.secEncryptMode = QString::fromLatin1(r.EncryptMode);
        info.secEncryptHeaderAllowed = r.Format == at7z;
        TCreateUser user;
        ASSERT_TRUE(RunCreation(info)) << user.Errors.join(u'\n').toStdString();
        const QString arc = out + (r.Format == at7z ? QStringLiteral("/big.7z") : QStringLiteral("/big.zip"));
        EXPECT_TRUE(TestsOk(arc, info.secPassWord));
        // Without a password the names stay readable (no header encryption).
        bool ok = false;
        const QMap<QString, QString> slt = SltMethods(arc, {}, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(slt.value(QStringLiteral("big.txt")), QString::fromLatin1(r.Expected));
    }
}

TEST_F(ArcCreate, HeaderEncryptionHidesTheNames)
{
    const QString out = Folder(QStringLiteral("he"));
    TCompressionInfo info = Order({Src(QStringLiteral("pics"))}, out + QStringLiteral("/*.7z"), at7z);
    info.secEncrypt = true;
    info.secPassWord = QString::fromUtf8("pässword");
    info.secEncryptHeaderAllowed = true;
    info.secEncryptHeaderNames = true;
    TCreateUser user;
    ASSERT_TRUE(RunCreation(info));
    const QString arc = out + QStringLiteral("/pics.7z");
    bool ok = true;
    EXPECT_TRUE(SltMethods(arc, QStringLiteral("wrong"), &ok).isEmpty());
    EXPECT_FALSE(ok);
    const TRunResult raw =
        testsupport::Run(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-pwrong"), arc});
    EXPECT_FALSE(raw.StdOut.contains("a.jpg"));
    EXPECT_EQ(Entries(SltMethods(arc, info.secPassWord, &ok)).size(), 7);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(TestsOk(arc, info.secPassWord));
}

TEST_F(ArcCreate, OneArchivePerItemFollowsTheMask)
{
    const QString out = Folder(QStringLiteral("out"));
    TCompressionInfo info =
        Order({Src(QStringLiteral("notes.txt")), Src(QStringLiteral("pics")), Src(QStringLiteral("README"))},
              out + QStringLiteral("/x_?*.7z"), at7z);
    info.OneArcByItem = true;
    TCreateUser user;
    ASSERT_TRUE(RunCreation(info));
    // "?" takes the first character of the name, "*" then the whole name.
    EXPECT_EQ(NamesIn(out), (QStringList{QStringLiteral("x_RREADME.7z"), QStringLiteral("x_nnotes.7z"),
                                         QStringLiteral("x_ppics.7z")}));
    EXPECT_EQ(Entries(SltMethods(out + QStringLiteral("/x_nnotes.7z"))), QSet<QString>{QStringLiteral("notes.txt")});
    EXPECT_EQ(Entries(SltMethods(out + QStringLiteral("/x_RREADME.7z"))), QSet<QString>{QStringLiteral("README")});
    // Five files and the six folders of the tree, each with an entry.
    EXPECT_EQ(SltMethods(out + QStringLiteral("/x_ppics.7z")).size(), 11);
}

TEST_F(ArcCreate, TarFirstLeavesNoTemporaryTarAndNeverTouchesTheUsersTar)
{
    for (const bool perItem : {true, false}) {
        SCOPED_TRACE(perItem ? "per item" : "one archive");
        const QString out = Folder(perItem ? QStringLiteral("per") : QStringLiteral("one"));
        // The user's own file under the name a tar of "pics" would have.
        ASSERT_TRUE(WriteFile(out + QStringLiteral("/pics.tar"), "the user's own tar\n"));
        const QByteArray before = Sha256(out + QStringLiteral("/pics.tar"));
        TCompressionInfo info =
            Order({Src(QStringLiteral("pics")), Src(QStringLiteral("README")), Src(QStringLiteral("docs"))},
                  out + QStringLiteral("/*.tgz"), atGz);
        info.ArcPrecedeByTar = true;
        info.OneArcByItem = perItem;
        TCreateUser user;
        ASSERT_TRUE(RunCreation(info)) << user.Errors.join(u'\n').toStdString();
        EXPECT_EQ(user.Questions, 0);
        EXPECT_EQ(Sha256(out + QStringLiteral("/pics.tar")), before);
        const QStringList expected = perItem ? QStringList{QStringLiteral("README.tgz"), QStringLiteral("docs.tgz"),
                                                           QStringLiteral("pics.tar"), QStringLiteral("pics.tgz")}
                                             : QStringList{QStringLiteral("pics.tar"), QStringLiteral("pics.tgz")};
        EXPECT_EQ(NamesIn(out), expected);
        const QSet<QString> pics = PicsAndReadme() - QSet<QString>{QStringLiteral("README")};
        if (perItem) {
            EXPECT_EQ(BsdtarEntries(out + QStringLiteral("/pics.tgz")), pics);
            EXPECT_EQ(BsdtarEntries(out + QStringLiteral("/docs.tgz")), (QSet<QString>{QStringLiteral("docs/d.txt")}));
            EXPECT_EQ(Entries(SltMethods(out + QStringLiteral("/README.tgz"))),
                      QSet<QString>{QStringLiteral("README.tar")});
        } else {
            EXPECT_EQ(BsdtarEntries(out + QStringLiteral("/pics.tgz")),
                      PicsAndReadme() + QSet<QString>{QStringLiteral("docs/d.txt")});
        }
        EXPECT_EQ(Entries(SltMethods(out + QStringLiteral("/pics.tgz"))), QSet<QString>{QStringLiteral("pics.tar")});
    }
}

TEST_F(ArcCreate, GzipOfATarKeepsTheTarName)
{
    // The mask of a plain ".gz": pics gives pics.gz holding pics.tar.
    const QString out = Folder(QStringLiteral("out"));
    TCompressionInfo info = Order({Src(QStringLiteral("pics"))}, out + QStringLiteral("/*.gz"), atGz);
    info.ArcPrecedeByTar = true;
    TCreateUser user;
    ASSERT_TRUE(RunCreation(info));
    EXPECT_EQ(NamesIn(out), QStringList{QStringLiteral("pics.gz")});
    EXPECT_EQ(Entries(SltMethods(out + QStringLiteral("/pics.gz"))), QSet<QString>{QStringLiteral("pics.tar")});
}

TEST_F(ArcCreate, ExistingArchiveAsksAndTheAnswerDecides)
{
    struct Row
    {
        const char *Name;
        TDlgMessModalResult Answer;
        bool Replaced;
        bool Succeeds;
    };
    const Row rows[] = {
        {"yes", dmmrYes, true, true},
        {"no", dmmrNo, false, true},
        {"cancel", dmmrCancel, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        const QString out = Folder(QString::fromLatin1(r.Name));
        ASSERT_TRUE(WriteFile(out + QStringLiteral("/pics.tgz"), "old"));
        TCompressionInfo info = Order({Src(QStringLiteral("pics"))}, out + QStringLiteral("/*.tgz"), atGz);
        info.ArcPrecedeByTar = true;
        TCreateUser user;
        user.Answers = {r.Answer};
        EXPECT_EQ(RunCreation(info), r.Succeeds);
        EXPECT_EQ(user.Questions, 1);
        if (r.Replaced) {
            EXPECT_TRUE(TestsOk(out + QStringLiteral("/pics.tgz")));
        } else {
            EXPECT_EQ(ReadFile(out + QStringLiteral("/pics.tgz")), "old");
        }
        // The temporary tar goes whatever the answer.
        EXPECT_EQ(NamesIn(out), QStringList{QStringLiteral("pics.tgz")});
        if (!r.Succeeds) {
            ASSERT_EQ(user.Errors.size(), 1);
            EXPECT_TRUE(user.Errors.first().contains(QStringLiteral("Function aborted")))
                << user.Errors.first().toStdString();
        }
    }
}

TEST_F(ArcCreate, RefusedArchiveFileFailsTheRunAndRemovesTheTemporaryTars)
{
    const QString out = Folder(QStringLiteral("out"));
    // A folder where the second archive goes: it cannot be made.
    QDir().mkpath(out + QStringLiteral("/docs.txz"));
    TCompressionInfo info =
        Order({Src(QStringLiteral("pics")), Src(QStringLiteral("docs")), Src(QStringLiteral("README"))},
              out + QStringLiteral("/*.txz"), atXz);
    info.ArcPrecedeByTar = true;
    info.OneArcByItem = true;
    TCreateUser user;
    EXPECT_FALSE(RunCreation(info, aqSilent));
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().contains(out + QStringLiteral("/docs.txz"))) << user.Errors.first().toStdString();
    // The first archive was complete and stays; no tar of the run is left.
    EXPECT_EQ(NamesIn(out), (QStringList{QStringLiteral("docs.txz"), QStringLiteral("pics.txz")}));
    EXPECT_TRUE(TestsOk(out + QStringLiteral("/pics.txz")));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/docs.txz")).isDir());
}

TEST_F(ArcCreate, SourceStreams)
{
    const QString file = Src(QStringLiteral("notes.txt"));
    const QString missing = Src(QStringLiteral("no-such-file"));
    TCreateUser user;
    auto *trd = new TTrdNonFS();
    auto *h = new TArcSevenZipNonWinFS();
    trd->NonWinFSObject = h;

    // A file: a stream the library owns, and the counters of the window.
    ISequentialInStream *in = nullptr;
    ASSERT_EQ(SevenGetSrcStream(trd, file, &in), S_OK);
    ASSERT_NE(in, nullptr);
    char buf[64] = {};
    uint32_t got = 0;
    EXPECT_EQ(in->Read(buf, sizeof buf, &got), S_OK);
    EXPECT_EQ(QByteArray(buf, int(got)), "notes\n");
    EXPECT_EQ(trd->CurFileVolToHandle, 6);
    EXPECT_EQ(trd->CurFilenameFrom, file);
    EXPECT_EQ(trd->NbFilesDone, 1);
    ASSERT_NE(trd->CurStream, nullptr);
    EXPECT_EQ(trd->CurStream.load()->StreamSize(), 6);
    EXPECT_EQ(trd->CurStream.load()->StreamPosition(), 6);
    in->Release();
    EXPECT_EQ(trd->CurStream, nullptr);

    // A folder: nothing to read, no message, and no refusal (the tar
    // writer drops an entry whose stream is refused).
    EXPECT_EQ(SevenGetSrcStream(trd, Src(QStringLiteral("docs")), &in), S_OK);
    EXPECT_EQ(in, nullptr);
    EXPECT_TRUE(user.Errors.isEmpty());
    // Gone: said, and skipped.
    EXPECT_EQ(SevenGetSrcStream(trd, missing, &in), S_FALSE);
    EXPECT_EQ(in, nullptr);
    ASSERT_EQ(user.Errors.size(), 1);
    EXPECT_TRUE(user.Errors.first().startsWith(QStringLiteral("File not found"))) << user.Errors.first().toStdString();
    EXPECT_TRUE(user.Errors.first().contains(missing));
    EXPECT_EQ(trd->NbFilesDone, 1);
    EXPECT_FALSE(trd->Cancelled());

    // The caller-owned form.
    THandleStream *classic = nullptr;
    ASSERT_EQ(SevenGetSrcClassicStream(trd, file, &classic), S_OK);
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(classic->Read(buf, sizeof buf), 6);
    delete classic;
    EXPECT_EQ(trd->NbFilesDone, 2);
    EXPECT_EQ(trd->CurStream, nullptr);
    // A folder is no file here; Cancel on the message stops the run.
    user.CancelErrors = true;
    EXPECT_EQ(SevenGetSrcClassicStream(trd, Src(QStringLiteral("docs")), &classic), S_FALSE);
    EXPECT_EQ(classic, nullptr);
    EXPECT_EQ(user.Errors.size(), 2);
    EXPECT_TRUE(trd->Cancelled());

    delete trd;
}

TEST_F(ArcCreate, SolidBlockSizeOfMoreThan32BitsAndThreads)
{
    // Two files: one solid block holds both, a non-solid archive has one
    // block per file. 8 GiB does not fit 32 bits; cut down it would be 0.
    struct Row
    {
        const char *Name;
        uint64_t Solid;
        const char *Blocks;
    };
    const Row rows[] = {{"8 GiB", uint64_t(1) << 33, "1"}, {"non solid", 0, "2"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.Name);
        const QString out = Folder(QString::fromLatin1(r.Name));
        TCompressionInfo info =
            Order({Src(QStringLiteral("notes.txt")), Src(QStringLiteral("docs"))}, out + QStringLiteral("/*.7z"), at7z);
        info.optComprLvl = 5;
        info.optSolidBlockSize = r.Solid;
        info.optNbrThread = 2;
        info.secEncryptHeaderAllowed = true;
        TCreateUser user;
        ASSERT_TRUE(RunCreation(info)) << user.Errors.join(u'\n').toStdString();
        const TRunResult l = testsupport::Run(
            QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), out + QStringLiteral("/notes.7z")});
        EXPECT_TRUE(l.StdOut.contains(QByteArray("Blocks = ") + r.Blocks)) << l.StdOut.constData();
    }
}

// "7z l -slt" of every entry as "path | size | time | attributes", sorted.
QStringList SltLines(const QString &arc)
{
    QStringList out;
    for (const TSltEntry &e : ListWith7z(arc))
        out << QStringLiteral("%1 | %2 | %3 | %4").arg(e.Path).arg(e.Size).arg(e.Modified, e.Attributes);
    out.sort();
    return out;
}

// A tree with links (to a file and to a folder), an empty and a non-empty
// folder, each with its own old time: what we write lists as what "7z a"
// writes, entry for entry.
TEST_F(ArcCreate, LinksStayLinksAndEveryFolderKeepsItsTimeAsWithTheSevenZipCommand)
{
    const QString tree = Folder(QStringLiteral("tree"));
    const TRunResult made =
        Shell(QStringLiteral("cd %1 && mkdir -p top/sub/deeper top/empty && echo hi > top/sub/a.txt && "
                             "echo deep > top/sub/deeper/b.txt && "
                             "ln -s sub/a.txt top/lnk && ln -s sub top/dlnk && ln -s gone top/dangling && "
                             "touch -d '2001-01-01 01:01:01' top/sub/a.txt top/sub/deeper/b.txt && "
                             "touch -d '2002-02-02 02:02:02' top/sub/deeper && "
                             "touch -d '2003-03-03 03:03:03' top/sub && "
                             "touch -d '2004-04-04 04:04:04' top/empty && "
                             "touch -h -d '2005-05-05 05:05:05' top/lnk top/dlnk top/dangling && "
                             "touch -d '2006-06-06 06:06:06' top")
                  .arg(Q(tree)));
    ASSERT_EQ(made.ExitCode, 0) << made.StdErr.constData();
    for (const auto &[fmt, ext] : {std::pair{at7z, "7z"}, std::pair{atZip, "zip"}, std::pair{atTar, "tar"}}) {
        SCOPED_TRACE(ext);
        const QString ref = Tmp.path() + QStringLiteral("/ref.") + QLatin1String(ext);
        ASSERT_EQ(
            Shell(QStringLiteral("cd %1 && 7z a -bd -t%2 %3 top >/dev/null").arg(Q(tree), QLatin1String(ext), Q(ref)))
                .ExitCode,
            0);
        const QString out = Folder(QStringLiteral("out-") + QLatin1String(ext));
        TCreateUser user;
        ASSERT_TRUE(
            RunCreation(Order({tree + QStringLiteral("/top")}, out + QStringLiteral("/*.") + QLatin1String(ext), fmt)));
        const QString ours = out + QStringLiteral("/top.") + QLatin1String(ext);
        const QStringList expected = SltLines(ref);
        EXPECT_EQ(SltLines(ours), expected);
        EXPECT_EQ(expected.filter(QStringLiteral("top/sub | 0 | 2003-03-03")).size(), 1)
            << expected.join(u'\n').toStdString();
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(u'\n').toStdString();

        // Out again with the 7z command: links are links, folders have their times.
        const QString x = Folder(QStringLiteral("x-") + QLatin1String(ext));
        ASSERT_TRUE(ExtractWith7z(ours, x));
        EXPECT_EQ(QFileInfo(x + QStringLiteral("/top/lnk")).symLinkTarget(), x + QStringLiteral("/top/sub/a.txt"));
        EXPECT_TRUE(QFileInfo(x + QStringLiteral("/top/dlnk")).isSymLink());
        struct stat st;
        ASSERT_EQ(::stat(ToNativePath(x + QStringLiteral("/top/sub")).constData(), &st), 0);
        EXPECT_EQ(QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                  QStringLiteral("2003-03-03 03:03:03"));
    }
}

// A pipe, a socket and a device in a tree to pack: the rest is packed (a
// pipe never as an empty file), what was left out is named in a message and
// in the end report, and the run does not count as a success.
TEST_F(ArcCreate, PipesSocketsAndDevicesAreLeftOutAndNamed)
{
    const QString tree = Folder(QStringLiteral("special"));
    const QString d = tree + QStringLiteral("/d");
    ASSERT_EQ(Shell(QStringLiteral("mkdir -p %1 && echo f > %1/file.txt && mkfifo %1/pipe && "
                                   "python3 -c \"import socket; s=socket.socket(socket.AF_UNIX); s.bind('%2')\"")
                        .arg(Q(d), d + QStringLiteral("/sock")))
                  .ExitCode,
              0);
    for (const auto &[fmt, mask] : {std::pair{at7z, "*.7z"}, std::pair{atTar, "*.tar"}}) {
        SCOPED_TRACE(mask);
        const QString out = Folder(QStringLiteral("out-special") + QString::number(int(fmt)));
        TCreateUser user;
        auto *t = new TTrdNonFS();
        t->ProgressWindow()->EndPauseMs = 0;
        t->ShowDesktopAlert = false;
        t->Operation = opInsert;
        t->NonWinFSObject = new TArcSevenZipNonWinFS();
        t->FCompressionInfos = Order({d, QStringLiteral("/dev/null")}, out + u'/' + QLatin1String(mask), fmt);
        t->ActOnExistingDestination = aqConfirmAll;
        bool ended = false;
        bool onError = false;
        QStringList reported;
        QEventLoop loop;
        QObject::connect(t, &TTrdNonFS::OperationEnded, &loop, [&, t](bool e) {
            ended = true;
            onError = e;
            reported = t->ProblemItems;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        t->start();
        if (!ended)
            loop.exec();
        ASSERT_TRUE(ended);
        EXPECT_TRUE(onError);
        const QStringList skipped{d + QStringLiteral("/pipe"), d + QStringLiteral("/sock"),
                                  QStringLiteral("/dev/null")};
        QStringList sortedReport = reported;
        sortedReport.sort();
        QStringList sortedSkipped = skipped;
        sortedSkipped.sort();
        EXPECT_EQ(sortedReport, sortedSkipped);
        ASSERT_EQ(user.Errors.size(), 1) << user.Errors.join(u'\n').toStdString();
        for (const QString &s : skipped)
            EXPECT_TRUE(user.Errors.first().contains(s)) << s.toStdString();
        const QString arc = ApplyMaskToFileName(QStringLiteral("d"), out + u'/' + QLatin1String(mask));
        const QMap<QString, QString> listed = SltMethods(arc);
        EXPECT_TRUE(listed.contains(QStringLiteral("d/file.txt")));
        EXPECT_FALSE(listed.contains(QStringLiteral("d/pipe")));
        EXPECT_FALSE(listed.contains(QStringLiteral("d/sock")));
        EXPECT_FALSE(listed.contains(QStringLiteral("null")));
        EXPECT_TRUE(TestsOk(arc));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
}
