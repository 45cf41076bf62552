// What fuzzing found in the desktop-entry and mimeapps.list readers and
// writers, kept as tests of the normal suite.
#include "platform/xdg/TLXdg.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace testsupport;

namespace {

TEST(XdgFuzzFindings, SettingTheDefaultKeepsLinesThatAreNoUtf8)
{
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    const QString list = tmp.path() + QStringLiteral("/home/.config/mimeapps.list");
    const QByteArray comment = "# min\xA5\xF5\xA4\xBB Latin-1 caf\xE9";
    const QByteArray other = "x-scheme-handler/caf\xE9=a.desktop;";
    ASSERT_TRUE(WriteFile(list, comment + "\n[Default Applications]\ntext/plain=old.desktop\n[Added Associations]\n" +
                                    other + "\n"));
    ASSERT_TRUE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("editor.desktop")));
    const QList<QByteArray> lines = ReadFile(list).split('\n');
    EXPECT_TRUE(lines.contains(comment));
    EXPECT_TRUE(lines.contains(other));
    EXPECT_TRUE(lines.contains("text/plain=editor.desktop"));
}

TEST(XdgFuzzFindings, SettingTheDefaultKeepsEscapesInTheListsItEdits)
{
    // An escaped line break in an id of the list was written as a real one:
    // the rest of the value became a stray line (or a group of its own).
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    const QString list = tmp.path() + QStringLiteral("/home/.config/mimeapps.list");
    ASSERT_TRUE(WriteFile(list,
                          "[Added Associations]\ntext/plain=a\\n[Default Applications]\\ntext/plain=evil.desktop;\n"
                          "[Removed Associations]\ntext/plain=x\\sy.desktop;editor.desktop;\n"));
    ASSERT_TRUE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("editor.desktop")));
    EXPECT_EQ(ReadFile(list),
              QByteArray("[Added Associations]\n"
                         "text/plain=a\\n[Default Applications]\\ntext/plain=evil.desktop;editor.desktop;\n"
                         "[Removed Associations]\ntext/plain=x\\sy.desktop;\n\n"
                         "[Default Applications]\ntext/plain=editor.desktop\n"));
    EXPECT_EQ(XdgReadKeyFileGroup(list, QStringLiteral("Default Applications")).value(QStringLiteral("text/plain")),
              QStringLiteral("editor.desktop"));
}

TEST(XdgFuzzFindings, SettingTheDefaultEditsAGroupWrittenTwice)
{
    // The second run of a group was left alone, so the application stayed
    // among the removed ones there, and its readers still saw it removed.
    QTemporaryDir tmp;
    TScopedXdgHome home(tmp.path());
    const QString list = tmp.path() + QStringLiteral("/home/.config/mimeapps.list");
    ASSERT_TRUE(WriteFile(list, "[Removed Associations]\nimage/png=x.desktop;\n[Other]\nk=v\n"
                                "[Removed Associations]\ntext/plain=editor.desktop;other.desktop;\n"));
    ASSERT_TRUE(XdgSetDefaultApplication(QStringLiteral("text/plain"), QStringLiteral("editor.desktop")));
    EXPECT_EQ(XdgReadKeyFileGroup(list, QStringLiteral("Removed Associations")).value(QStringLiteral("text/plain")),
              QStringLiteral("other.desktop;"));
    EXPECT_TRUE(ReadFile(list).startsWith("[Removed Associations]\nimage/png=x.desktop;\n[Other]\nk=v\n"));
}

} // namespace
