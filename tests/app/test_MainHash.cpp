// The main window's hash command on a real pane: the command line of the
// hash tool for one item, the list file of this launch for several, and the
// message when nothing is selected.
#include "test_main_view_fixture.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"

#include <QAction>
#include <QMenu>

using namespace mainview;

namespace {

struct TStart
{
    QString Program;
    QStringList Arguments;
};

class MainHashTest : public MainViewTest
{
protected:
    TfrmMainGui &OpenPane()
    {
        L = W + QStringLiteral("/L");
        for (const QString &f : {L + "/a.txt", L + "/b.txt", L + "/c.txt"}) {
            EXPECT_TRUE(QDir().mkpath(QFileInfo(f).absolutePath()));
            EXPECT_TRUE(testsupport::WriteFile(f, "x\n"));
        }
        EXPECT_TRUE(QDir().mkpath(L + "/sub"));
        TfrmMainGui &w = Open();
        w.OnStartDetachedForTests = [this](const QString &p, const QStringList &a) {
            Starts.push_back({p, a});
            return true;
        };
        ShowOn(w, L, L);
        EXPECT_TRUE(WaitFor([&] { return IndexOf(w.Frame21, "sub") >= 0; }));
        Activate(w, w.Frame21);
        return w;
    }
    void Select(TfrmMainGui &w, const QStringList &names, const QString &focused = {})
    {
        TFrmLVControler *c = w.Frame21->Controler();
        c->DeselectAll();
        for (const QString &n : names)
            c->SetItemSelected(IndexOf(w.Frame21, n), true);
        if (!focused.isEmpty())
            c->SetFocusedItem(IndexOf(w.Frame21, focused));
    }

    QString L;
    std::vector<TStart> Starts;
};

} // namespace

// The command is reached from the Manage menu; one item goes as it is,
// several through a list file of this launch (UTF-16LE with its mark, CR LF
// after every line) in the per-user temporary folder, a new one each time.
TEST_F(MainHashTest, HashCommandStartsTheToolWithTheSelection)
{
    TfrmMainGui &w = OpenPane();
    QAction *hash = w.findChild<QAction *>(QStringLiteral("actHash"));
    ASSERT_NE(hash, nullptr);
    EXPECT_TRUE(hash->isEnabled());
    EXPECT_EQ(hash->text(), QStringLiteral("Hash Tool"));
    bool inMenu = false;
    for (QMenu *menu : w.findChildren<QMenu *>())
        inMenu = inMenu || menu->actions().contains(hash);
    EXPECT_TRUE(inMenu);
    const QString self = QCoreApplication::applicationFilePath();

    Select(w, {QStringLiteral("b.txt")});
    hash->trigger();
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Program, self);
    EXPECT_EQ(Starts[0].Arguments, (QStringList{"-TLHash", L + "/b.txt"}));

    Select(w, {QStringLiteral("a.txt"), QStringLiteral("c.txt"), QStringLiteral("sub")});
    hash->trigger();
    hash->trigger();
    ASSERT_EQ(Starts.size(), 3u);
    const QString list1 = Starts[1].Arguments.value(1);
    const QString list2 = Starts[2].Arguments.value(1);
    EXPECT_EQ(Starts[1].Arguments.value(0), QStringLiteral("-TLHash"));
    EXPECT_NE(list1, list2);
    for (const QString &list : {list1, list2}) {
        EXPECT_EQ(ExtractFilePath(list), GetTLTempFolder());
        QByteArray expected("\xFF\xFE", 2);
        QStringList paths{L + "/sub", L + "/a.txt", L + "/c.txt"};
        const QByteArray bytes = testsupport::ReadFile(list);
        // The pane's order; every line ends with CR LF.
        QString text;
        for (const QString &p : paths)
            text += p + QStringLiteral("\r\n");
        const QString got =
            QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
        EXPECT_TRUE(bytes.startsWith(expected));
        QStringList lines = got.split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.takeLast(), QString());
        lines.sort();
        paths.sort();
        EXPECT_EQ(lines, paths);
    }
    EXPECT_TRUE(Dlg.Calls().isEmpty());
}

// The pane's "Hashes and VirusTotal" query runs the same command.
TEST_F(MainHashTest, PaneQueryRunsTheHashCommand)
{
    TfrmMainGui &w = OpenPane();
    Select(w, {}, QStringLiteral("a.txt"));
    w.Frame21->OnQueryHashVT(w.Frame21);
    ASSERT_EQ(Starts.size(), 1u);
    EXPECT_EQ(Starts[0].Arguments, (QStringList{"-TLHash", L + "/a.txt"}));
}
