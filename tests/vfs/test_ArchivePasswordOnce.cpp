// An encrypted archive in a pane, as the user meets it: opened, listed,
// extracted to the other pane through the extract dialog in the background,
// and read again after each operation. The password is asked once for all of
// that; a wrong one may be asked again, a right one never.
#include "ArchiveModelCorpusFixture.h"
#include "ExtractRunFixture.h"

using namespace archivemodeltest;
using extractrun::TAnsweringUser;
using testsupport::TArchiveCorpus;

namespace {

class ArchivePasswordOnceTest : public ArchiveModelCorpusTest
{
protected:
    void SetUp() override
    {
        ArchiveModelCorpusTest::SetUp();
        Other = std::make_unique<TFrmLVControler>(&Lv, &Window);
        // What the main window does after an operation: both panes read
        // their folders again.
        Ctl->SetActionAfterOperation([this] {
            Ctl->ReReadSource();
            Other->ReReadSource();
            ++Rereads;
        });
    }
    void TearDown() override
    {
        Other.reset();
        ArchiveModelCorpusTest::TearDown();
    }

    // A 7z of the corpus's tree under the corpus password: the corpus's own
    // with its names encrypted too, or one made here whose data alone is.
    QString Encrypted(bool encryptedNames)
    {
        if (encryptedNames)
            return Copy(QStringLiteral("7z-hdrenc"));
        // The corpus makes its tree with its first archive.
        EXPECT_FALSE(Corpus->Make(QStringLiteral("7z")).isEmpty());
        const QString out = Root + QStringLiteral("/data-only.7z");
        const testsupport::TRunResult r =
            testsupport::Shell(QStringLiteral("rm -f '%3' && cd '%1' && 7z a -bd -t7z -p%2 '%3' * >/dev/null")
                                   .arg(Corpus->SourceTree(), TArchiveCorpus::Password(), out));
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
        return out;
    }

    // F5 from the archive pane to the other pane showing the new folder
    // dest, every row selected, in the background as the window does it;
    // waited for until its end action (the re-read) has run.
    void ExtractAllToOther(const QString &dest)
    {
        ASSERT_TRUE(QDir().mkpath(dest));
        Other->SetPath(dest, false);
        Ctl->SelectAll(true);
        const int before = Rereads;
        ASSERT_TRUE(Ctl->QueryFileOpFromOuterFrame(Other.get(), opCopy, nullptr, nullptr, nullptr, true, false, false));
        ASSERT_TRUE(testsupport::WaitFor([&] { return Rereads > before; }, 60000));
    }

    // Two extractions of the whole archive in the same opening, each whole,
    // the archive's listing shown again after each.
    void ExtractTwiceAndCheck(const QString &destPrefix)
    {
        for (const QString &dest : {destPrefix + u'1', destPrefix + u'2'}) {
            ExtractAllToOther(dest);
            EXPECT_EQ(testsupport::DiffTrees(Corpus->SourceTree(), dest), QByteArray());
            ASSERT_EQ(Ctl->ModelInUse(), Model);
            EXPECT_EQ(Names(), TopLevelOfTree());
        }
    }

    static QStringList TopLevelOfTree()
    {
        return {"..", "emptydir", "Foo", "foo", "sub", "a.txt", "empty.txt", "script.sh"};
    }

    std::unique_ptr<TFrmLVControler> Other;
    int Rereads = 0;
};

struct TEncryptionCase
{
    const char *Name;
    bool EncryptedNames;
};

const TEncryptionCase kEncryptions[] = {{"names and data encrypted", true}, {"data encrypted", false}};

} // namespace

TEST_F(ArchivePasswordOnceTest, TheRightPasswordIsAskedOnceForOpeningExtractingAndReReading)
{
    for (const TEncryptionCase &c : kEncryptions) {
        SCOPED_TRACE(c.Name);
        const QString arc = Encrypted(c.EncryptedNames);
        TAnsweringUser user;
        user.Passwords = QStringList{TArchiveCorpus::Password()};

        Ctl->SetPath(arc, false);
        ASSERT_EQ(Ctl->ModelInUse(), Model);
        EXPECT_EQ(Names(), TopLevelOfTree());
        ExtractTwiceAndCheck(Root + QStringLiteral("/right-%1-").arg(c.EncryptedNames));
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(u'|').toStdString();
        EXPECT_EQ(user.PasswordQuestions, 1);
        Ctl->SetPath(Root, false);
    }
}

TEST_F(ArchivePasswordOnceTest, AWrongPasswordIsAskedAgainTheRightOneNever)
{
    for (const TEncryptionCase &c : kEncryptions) {
        SCOPED_TRACE(c.Name);
        const QString arc = Encrypted(c.EncryptedNames);
        const QString out = Root + QStringLiteral("/wrong-%1-").arg(c.EncryptedNames);
        TAnsweringUser user;
        user.Passwords = QStringList{QStringLiteral("not it"), TArchiveCorpus::Password()};

        Ctl->SetPath(arc, false);
        if (c.EncryptedNames) {
            // Without the names there is nothing to show: the pane stays
            // out of the archive, and the next opening asks again.
            EXPECT_NE(Ctl->ModelInUse(), Model);
            EXPECT_EQ(user.PasswordQuestions, 1);
            Ctl->SetPath(arc, false);
        } else {
            // The data cannot be read: the extraction fails, and the next
            // one asks again.
            ASSERT_EQ(Ctl->ModelInUse(), Model);
            ExtractAllToOther(out + u'0');
            EXPECT_EQ(user.PasswordQuestions, 1);
            EXPECT_EQ(user.Errors.size(), 1);
        }
        ASSERT_EQ(Ctl->ModelInUse(), Model);
        EXPECT_EQ(Names(), TopLevelOfTree());
        ExtractTwiceAndCheck(out);
        EXPECT_EQ(user.PasswordQuestions, 2);
        Ctl->SetPath(Root, false);
    }
}
