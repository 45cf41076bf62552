// Command-line tokens and the pane switches read from them.
#include <gtest/gtest.h>

#include "TestSupport.h"

#include "app/UHandleNonCMDParams.h"
#include "platform/nativefs/TLNativePath.h"

#include <QCoreApplication>

namespace {

QString Own()
{
    return QCoreApplication::applicationFilePath();
}

TEST(Tokens, SplitQuoteAndCount)
{
    struct TCase
    {
        const char *Line;
        QStringList Args; // tokens behind token 0
    } cases[] = {
        {"prog", {}},
        {"", {}},
        {"prog a b", {"a", "b"}},
        {"prog \t\r\n a\x01"
         "b",
         {"a", "b"}},                                    // every char below 33 separates
        {"prog \"/tmp/x y\" z", {"/tmp/x y", "z"}},      // quoted run with a space
        {"prog a\"b c\"d", {"ab cd"}},                   // quotes anywhere, dropped
        {"prog \"\" -TLLeft", {"-TLLeft"}},              // empty pair where a token begins
        {"prog \"\"\"\" x", {"x"}},                      // two empty pairs in a row
        {"prog x\"\"y", {"xy"}},                         // an empty pair inside a token
        {"prog \"open to the end", {"open to the end"}}, // unclosed quote
        {"prog a \"b c", {"a", "b c"}},
        {"\"/opt/other place/trovelander\" -TLLeft /d", {"-TLLeft", "/d"}},
        {"prog \xc3\xa9t\xc3\xa9 \"\xe2\x82\xac \"", {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac "}},
    };
    for (const TCase &c : cases) {
        const QString line = QString::fromUtf8(c.Line);
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(WideNonCmdParamCount(line), c.Args.size());
        QStringList expected{Own()};
        expected << c.Args;
        EXPECT_EQ(TLParamTokens(line), expected);
        for (int i = 1; i <= c.Args.size(); ++i)
            EXPECT_EQ(WideNonCmdParamStr(i, line), c.Args[i - 1]);
        EXPECT_EQ(WideNonCmdParamStr(int(c.Args.size()) + 1, line), QString()) << "index past the end";
        EXPECT_EQ(WideNonCmdParamStr(-1, line), QString());
        EXPECT_EQ(WideNonCmdParamStr(0, line), Own()) << "token 0 is always our own program";
    }
}

TEST(Tokens, ReaderReturnsThePositionBehindTheToken)
{
    const QString text = QStringLiteral("ab \"c d\"e   f");
    QString t;
    qsizetype pos = WideGetParamStr(text, 0, t);
    EXPECT_EQ(t, QStringLiteral("ab"));
    EXPECT_EQ(pos, 2);
    pos = WideGetParamStr(text, pos, t);
    EXPECT_EQ(t, QStringLiteral("c de"));
    EXPECT_EQ(pos, 9);
    pos = WideGetParamStr(text, pos, t);
    EXPECT_EQ(t, QStringLiteral("f"));
    EXPECT_EQ(pos, text.size());
    pos = WideGetParamStr(text, pos, t);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(pos, text.size());
}

TEST(Tokens, ArgumentListGivesTheSameTokensAsTheText)
{
    // argv as Linux delivers it: already split, quotes gone, no empty tokens.
    EXPECT_EQ(TLArgumentTokens({"/elsewhere/trovelander", "", "-TLLeft", "/tmp/x y", "a\tb\"c"}),
              (QStringList{Own(), "-TLLeft", "/tmp/x y", "a\tb\"c"}));
    EXPECT_EQ(TLArgumentTokens({}), QStringList{Own()});
    EXPECT_EQ(TLArgumentTokens({"p", "-TLLeft", "/tmp/x y"}), TLParamTokens(QStringLiteral("p -TLLeft \"/tmp/x y\"")));
}

struct TRecordedChange
{
    QStringList Calls;
    TLChangePathFn Fn()
    {
        return [this](TLPaneSide side, const QString &path) {
            Calls << (side == TLPaneSide::Left ? QStringLiteral("L:") : QStringLiteral("R:")) + path;
        };
    }
};

TEST(PaneParams, SwitchesOfACommandLine)
{
    struct TCase
    {
        const char *Line;
        QStringList Calls; // in order
    } cases[] = {
        {"prog -TLLeft \"/tmp/x y\" -TLRight /d", {"L:/tmp/x y", "R:/d"}},
        {"prog -TLRight /d -TLLeft /c", {"L:/c", "R:/d"}},            // left always opens first
        {"prog -TLRight /d -TLRight /e", {"R:/e"}},                   // same side twice: the later wins
        {"prog /c -TLLeft /d", {}},                                   // entry 1 is no switch
        {"prog -tlleft /d -TLRIGHT /e", {"L:/d", "R:/e"}},            // any case
        {"prog -TLLeft", {}},                                         // a lone switch
        {"prog \"\" -TLLeft /d", {"L:/d"}},                           // empty pair skipped
        {"\"/opt/other copy/trovelander\" -TLLeft /d", {"L:/d"}},     // another installation's line
        {"prog -TLLeft /a -TLRight", {"L:/a"}},                       // trailing switch without path
        {"prog -TLLeft /a /b -TLRight /c", {"L:/a"}},                 // a switch outside entries 1 and 3
        {"prog -TLLeft /a -New /b", {"L:/a"}},                        // entry 3 is no switch
        {"prog -TLLeft /a -TLRight /b -TLLeft /c", {"L:/a", "R:/b"}}, // text after the pairs ignored
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line);
        TRecordedChange rec;
        HandleParam(QString::fromUtf8(c.Line), rec.Fn());
        EXPECT_EQ(rec.Calls, c.Calls);
    }
}

TEST(PaneParams, ParsedFromAnArgumentListKeepEveryCharacter)
{
    const QString odd = QStringLiteral("/tmp/a\tb \"q\"\nz");
    const QStringList tokens = TLArgumentTokens({"p", "-TLRight", odd, "-TLLeft", "/tmp"});
    EXPECT_EQ(TLParsePaneParams(tokens), (TLPaneParams{"/tmp", odd}));
    EXPECT_EQ(TLParsePaneParams({}), TLPaneParams{});
    EXPECT_EQ(TLParsePaneParams({Own()}), TLPaneParams{});
    HandleParam(tokens, TLChangePathFn{}); // no receiver: nothing to do, no crash
}

// What a desktop launcher or a shell hands over (a "file:" URL, a path
// relative to where the start was made) becomes a path that a running window
// receiving the line opens as the starter meant.
TEST(PaneParams, SwitchPathsMeanTheSameInAnyProcess)
{
    const QString cwd = QStringLiteral("/home/u/work");
    const struct
    {
        const char *Text;
        QByteArray Path; // the native bytes of the answer
    } cases[] = {
        {"/srv/data", "/srv/data"},
        {".", "/home/u/work/."},
        {"sub/dir", "/home/u/work/sub/dir"},
        {"../up", "/home/u/work/../up"},
        {"~", "/home/u/work/~"}, // a shell expands ~ before: this one is a name
        {"file:///srv/a%20b", "/srv/a b"},
        {"file://localhost/srv/x", "/srv/x"},
        {"FILE:///srv/x", "/srv/x"},
        {"file:/srv/x", "/srv/x"},
        {"file:///srv/%C3%A9t%C3%A9", "/srv/\xc3\xa9t\xc3\xa9"},
        {"file:///srv/raw%FFname", "/srv/raw\xffname"}, // bytes that are not UTF-8 are kept
        {"file:///srv/100%25", "/srv/100%"},
        {"file://otherhost/srv/x", "file://otherhost/srv/x"}, // not this machine's: left to the pane
        {"file:relative", "file:relative"},
        {"ftp://user@host:2121/pub", "ftp://user@host:2121/pub"},
        {"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        const QString path = TLPaneSwitchPath(QString::fromUtf8(c.Text), cwd);
        EXPECT_EQ(ToNativePath(path), c.Path);
    }
    EXPECT_EQ(TLPaneSwitchPath(QStringLiteral("x"), QStringLiteral("/")), QStringLiteral("/x"));
    EXPECT_EQ(TLPaneSwitchPath(QStringLiteral("x"), QString()), QStringLiteral("x")) << "no folder to take it against";

    // Only the paths the pane switches read change.
    const struct
    {
        QStringList Args;
        QStringList Resolved;
    } lines[] = {
        {{"-TLLeft", "a", "-TLRight", "file:///b"}, {"-TLLeft", "/home/u/work/a", "-TLRight", "/b"}},
        {{"-TLRight", "a", "b", "c"}, {"-TLRight", "/home/u/work/a", "b", "c"}},
        {{"-New", "-TLLeft", "a"}, {"-New", "-TLLeft", "a"}},
        {{"a", "-TLLeft", "b"}, {"a", "-TLLeft", "b"}},
        {{"-TLHash", "a"}, {"-TLHash", "a"}},
        {{"-TLLeft"}, {"-TLLeft"}},
    };
    for (const auto &l : lines) {
        SCOPED_TRACE(l.Args.join(u' ').toStdString());
        const QStringList tokens = TLArgumentTokens(QStringList{QStringLiteral("p")} + l.Args);
        EXPECT_EQ(TLResolvePaneSwitchPaths(tokens, cwd), QStringList{Own()} + l.Resolved);
    }
}

} // namespace
