// Opening an archive that cannot be read in a pane of the real main window:
// the user is told which archive and why, and the pane stays where it was.
#include "test_archive_panes_fixture.h"

#include "panel/frmLV.h"
#include "ui/TLPasswordDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

namespace {

// Opens three 7z archives by changing the path of the right pane. SetUp has the 7z program pack
// one file twice, plainly and under a password, and halves the plain result to get a damaged one.
// The test expects one recorded message and no archive list for the cut and the locked archive,
// then silence and an archive list for the whole one. A timer plays the user at the password
// question.
class ArchiveOpenTest : public testsupport::ArchivePanesTest
{
protected:
    void SetUp() override
    {
        ArchivePanesTest::SetUp();
        // A failed ASSERT in the base class only returns from that function, so its failure has to
        // be looked up before going on.
        if (HasFatalFailure())
            return;
        const QString src = W + QStringLiteral("/src");
        ASSERT_TRUE(QDir().mkpath(src));
        QByteArray noise(200000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        ASSERT_TRUE(testsupport::WriteFile(src + QStringLiteral("/noise.bin"), noise));
        Whole = Make(QStringLiteral("whole.7z"), {});
        // With -mhe=on the headers are encrypted too, so even the list of names cannot be read
        // without the password "right".
        Locked = Make(QStringLiteral("locked.7z"), {QStringLiteral("-pright"), QStringLiteral("-mhe=on")});
        // The end of the archive (where its listing is) is missing.
        Cut = W + QStringLiteral("/cut.7z");
        const QByteArray all = testsupport::ReadFile(Whole);
        ASSERT_TRUE(testsupport::WriteFile(Cut, all.left(all.size() / 2)));
        MakeWindow();
        Pane = Win->Frame22;
        Pane->ChangePath(W);
    }

    QString Make(const QString &name, const QStringList &options)
    {
        QProcess p;
        p.setWorkingDirectory(W + QStringLiteral("/src"));
        p.start(QStringLiteral("7z"), QStringList{QStringLiteral("a"), QStringLiteral("-bd")} + options +
                                          QStringList{W + u'/' + name, QStringLiteral("noise.bin")});
        // Make returns a value and the ASSERT macros only fit void functions, hence EXPECT.
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0);
        return W + u'/' + name;
    }

    QString Whole, Locked, Cut;
    TFrame2 *Pane = nullptr;
};

} // namespace

TEST_F(ArchiveOpenTest, AnArchiveThatCannotBeOpenedIsNamedWithTheReason)
{
    const QString reason = QStringLiteral("The file is damaged or incomplete, or the password is wrong");
    struct
    {
        QString Archive;
        QString Typed; // at the password question; empty: none comes
    } const cases[] = {{Cut, QString()}, {Locked, QStringLiteral("wrong")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Archive.toStdString());
        Dlg.ClearCalls();
        int asked = 0;
        QTimer answer;
        answer.setInterval(5);
        // ChangePath does not return while the password dialog is modal, so the answer comes from
        // a timer served by the dialog's own event loop. The property marks a dialog already
        // answered, so that a later 5 ms tick does not count it twice.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto *pwd = qobject_cast<TformGetPassword *>(QApplication::activeModalWidget());
            if (!pwd || pwd->property("answered").toBool())
                return;
            pwd->setProperty("answered", true);
            ++asked;
            pwd->edTypePwd->setText(c.Typed);
            pwd->btnOK->click();
        });
        answer.start();
        Pane->ChangePath(c.Archive);
        answer.stop();
        EXPECT_EQ(asked, c.Typed.isEmpty() ? 0 : 1);
        ASSERT_EQ(Dlg.Calls().size(), 1);
        EXPECT_TRUE(Dlg.Calls()[0].Text.contains(c.Archive)) << Dlg.Calls()[0].Text.toStdString();
        EXPECT_TRUE(Dlg.Calls()[0].Text.contains(reason)) << Dlg.Calls()[0].Text.toStdString();
        EXPECT_EQ(dynamic_cast<TNonFSArchiveFolderList *>(Pane->Controler()->ModelInUse()), nullptr);
    }
    // A whole archive opens without a word.
    Dlg.ClearCalls();
    Pane->ChangePath(Whole);
    EXPECT_TRUE(Dlg.Calls().isEmpty());
    EXPECT_NE(dynamic_cast<TNonFSArchiveFolderList *>(Pane->Controler()->ModelInUse()), nullptr);
}
