// Skins loaded from files: the name a file gives joins the skin list once,
// can be put in force, and goes again; files naming no skin add nothing.
#include <gtest/gtest.h>

#include "ui/TLSkins.h"

#include "TestSupport.h"

#include <QTemporaryDir>

namespace {

TEST(SkinFiles, AFilesSkinNameJoinsTheListOnceAndCanBeTakenOut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QLatin1Char('/');
    const struct
    {
        const char *File;
        QByteArray Text;
        QString Answer;
    } files[] = {
        {"a.skn", "[Skin]\nName=Harbour\n[Colors]\nX=1\n", QStringLiteral("Harbour")},
        {"b.ini", "[Skin]\nName = Harbour\n", QStringLiteral("Harbour")}, // same name again
        {"c.skn", "[Skin]\nName=\n", QString()},
        {"d.skn", "[Other]\nName=Harbour2\n", QString()},
        {"e.skn", QByteArray("\xFF\x00garbage", 9), QString()},
        {"missing.skn", {}, QString()},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.File);
        const QString path = root + QLatin1String(f.File);
        if (!f.Text.isEmpty()) {
            ASSERT_TRUE(testsupport::WriteFile(path, f.Text));
        }
        EXPECT_EQ(SkinManager().AddSkinFromFile(path), f.Answer);
    }
    EXPECT_EQ(SkinManager().SkinsList(),
              (QStringList{QStringLiteral("Default"), QStringLiteral("Dark"), QStringLiteral("Harbour")}));

    // In force under its own name, with the desktop's colours.
    EXPECT_EQ(SkinManager().SetSkin(QStringLiteral("Harbour")), QStringLiteral("Harbour"));
    EXPECT_EQ(SkinManager().CurrentSkinName(), QStringLiteral("Harbour"));
    EXPECT_TRUE(SkinManager().CurrentSkin().Options(skncWindow, sknsNormal).Body.IsEmpty());

    // Taking it out leaves the built-in skins; a built-in name stays listed.
    SkinManager().RemoveSkin(QStringLiteral("Harbour"));
    SkinManager().RemoveSkin(QStringLiteral("Dark"));
    EXPECT_EQ(SkinManager().SkinsList(), (QStringList{QStringLiteral("Default"), QStringLiteral("Dark")}));
    EXPECT_EQ(SkinManager().SetSkin(QStringLiteral("Harbour")), QStringLiteral("Default"));
}

} // namespace
