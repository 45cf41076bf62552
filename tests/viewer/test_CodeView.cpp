// The code view and its commands: our settings files and their reader, the
// XML encoding and colour inversion rules, loading in every encoding, the
// size limit, the lexer menus, and Save as, Save selection and Export to
// HTML over real files.
#include <gtest/gtest.h>

#include "../support/FileSizeLimit.h"
#include "../support/MessageApiDouble.h"
#include "../support/TestSupport.h"
#include "ViewerFrameFixture.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsStores.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/TLATViewer.h"
#include "viewer/code/TLSciEncoding.h"
#include "viewer/code/TLSciHtmlExport.h"
#include "viewer/code/TLSciMinimap.h"
#include "viewer/code/TLSciProperties.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QXmlStreamReader>

using testsupport::WriteFile;
using B = QsciScintillaBase;

namespace {

// The settings files are looked for beside the built viewer executable, not in the test's working
// directory. The result ends in a slash, so callers append a bare file name to it.
QString LexersDir()
{
    return QFileInfo(QStringLiteral(TROVE_EXE_PATH)).absolutePath() + QStringLiteral("/Lexers/");
}

// Copies the document as Scintilla holds it, which is UTF-8 whatever the file's encoding was. The
// length is passed along, so a zero byte would not cut the result short, and the bytes are copied
// at once because Scintilla's pointer holds only until the next change.
QByteArray RawText(QsciScintilla *ed)
{
    const long n = ed->SendScintilla(B::SCI_GETLENGTH);
    return QByteArray(reinterpret_cast<const char *>(ed->SendScintilla(B::SCI_GETCHARACTERPOINTER)), int(n));
}

// A file that cannot be opened gives the same empty array as an empty file, so a test that must
// tell the two apart checks for existence itself.
QByteArray ReadAll(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Scintilla packs a colour with red in the lowest byte. The keyword blue #0000C0 comes back as
// 0xC00000: the low byte gives red 0, the middle one green 0, and the shift by 16 gives blue 0xC0.
QColor StyleFore(QsciScintilla *ed, int style)
{
    const long v = ed->SendScintilla(B::SCI_STYLEGETFORE, (unsigned long)style);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}
QColor StyleBack(QsciScintilla *ed, int style)
{
    const long v = ed->SendScintilla(B::SCI_STYLEGETBACK, (unsigned long)style);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// A code view with our shipped settings files loaded.
std::unique_ptr<TfrmScintilla> MakeCodeView(const QColor &background = QColor(Qt::white))
{
    auto v = std::make_unique<TfrmScintilla>();
    v->SetColorBackground(background);
    v->SetColorForeground(SciInvertColor(background));
    // The decision is about the background, so it comes after the colours are set and before the
    // styles are read, which are then taken as written or inverted.
    v->EvaluateIfColorsNeedInversion();
    EXPECT_TRUE(v->SetStyles(LexersDir() + QStringLiteral("_TLSciHighlighter.ini")));
    return v;
}

// The frame is made by this class and not by the base, because the executable path has to point at
// the shipped settings before the frame exists. The two file dialogs are replaced by answers a
// test sets beforehand, and what the save dialog was asked is kept for checking.
class CodeViewTest : public ViewerFrameFixture
{
protected:
    CodeViewTest() : ViewerFrameFixture(kFrameByTest) {}
    void SetUp() override
    {
        // A failed ASSERT in the base only leaves the base's own function. This wrapper stops here
        // as well, so that no frame is made without a valid folder.
        ASSERT_NO_FATAL_FAILURE(ViewerFrameFixture::SetUp());
        FSavedExe = TrovelanderSetting::TLExePath;
        TrovelanderSetting::TLExePath = QFileInfo(QStringLiteral(TROVE_EXE_PATH)).absolutePath() + QLatin1Char('/');
        MakeFrame();
        // SaveAnswer is read when the dialog is asked for, not now, so a test may change it
        // between two saves. The lambdas hold this, which is fine as long as the frame goes before
        // the fixture does; TearDown sees to that.
        Frame->AskSavePath = [this](const QString &start, const QStringList &filters, int selected) {
            AskedStart = start;
            AskedFilters = filters;
            AskedSelected = selected;
            ++Asked;
            return SaveAnswer;
        };
        Frame->AskOpenPaths = [this](const QString &, const QStringList &) { return OpenAnswer; };
    }
    void TearDown() override
    {
        // The base destroys the frame first, while the executable path is still the one it was
        // made with. Only then is the global put back for the tests that follow in this process.
        ViewerFrameFixture::TearDown();
        TrovelanderSetting::TLExePath = FSavedExe;
    }
    // The code view may not have been made yet, hence the null check. isVisibleTo tells whether
    // the widget would show if the frame did, so the answer is right even though most tests here
    // leave the frame hidden.
    bool CodeShowing() const { return Frame->frmScintilla && Frame->frmScintilla->isVisibleTo(Frame.get()); }
    bool TextShowing() const { return Frame->ATViewer1->isVisibleTo(Frame.get()); }

    QString FSavedExe;
    QString SaveAnswer;
    QStringList OpenAnswer;
    QString AskedStart;
    QStringList AskedFilters;
    int AskedSelected = -1;
    int Asked = 0;
};

} // namespace

// ---------------------------------------------------------------------------
// Pure rules

TEST(CodeViewRules, XmlDeclarationEncodingTable)
{
    const struct
    {
        const char *Line;
        // A code page number, or 1 for a line that gives no usable encoding, whether the
        // declaration, the name, its closing quote or a known page is missing.
        int32_t Expected;
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 1251},
        {"  <?XML VERSION=\"1.0\" ENCODING=\"Windows-1251\"?>", 1251}, // trimmed, lower-cased
        {"<?xml version='1.0' encoding='iso-8859-1'?>", 28591},        // single quotes
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 65001},
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?>", 65001},  // UTF-16 is held as UTF-8
        {"<?xml version=\"1.0\" encoding=\"tis-620\"?>", 28601}, // the converter's own name for it
        {"<?xml version=\"1.0\" encoding=\"thai8\"?>", 874},     // only the extra table knows these
        {"<?xml version=\"1.0\" encoding=\"x-mac-thai\"?>", 10021},
        {"<?xml version=\"1.0\" encoding=\"x-euc-jp\"?>", 51932},
        {"<?xml version=\"1.0\" encoding=\"ks_c_5601-1987\"?>", 949},
        {"<?xml version=\"1.0\" encoding=\"gb2312\"?>", 936},
        {"<?xml version=\"1.0\" encoding=\"koi8-r\"?>", 20866},
        {"<?xml version=\"1.0\" encoding= \" cp1252 \"?>", 1252}, // blanks around the name
        {"<?xml version=\"1.0\"?>", 1},                           // no encoding
        {"<?xml version=\"1.0\" encoding=", 1},                   // nothing after it
        {"<?xml version=\"1.0\" encoding=\"\"?>", 1},             // empty name
        {"<?xml version=\"1.0\" encoding=\"utf-8?>", 1},          // no closing quote
        {"<?xml version=\"1.0\" encoding=\"klingon-42\"?>", 1},   // unknown name
        {"<root encoding=\"windows-1251\"/>", 1},                 // no declaration
        {"<?xml  version=\"1.0\" encoding=\"utf-8\"?>", 1},       // must begin exactly so
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(XMLDetectEncoding(QString::fromLatin1(c.Line)), c.Expected);
    }
}

// Together the rows fix the rule: the mask must cover the whole name, case does not count, blanks
// around the mask are dropped and an empty mask matches nothing. A question mark takes exactly one
// character, so "*.c?" accepts main.cc but neither main.c nor a longer ending. Square brackets are
// plain characters and not a set, which is why "a[1].*" does not accept ab.cpp.
TEST(CodeViewRules, MaskMatchingTable)
{
    const struct
    {
        const char *Name, *Mask;
        bool Match;
    } cases[] = {
        {"main.cpp", "*.cpp", true},
        {"MAIN.CPP", "*.cpp", true},
        {"main.cpp", "*.CPP", true},
        {"main.cppx", "*.cpp", false},
        {"main.c", "*.c?", false},
        {"main.cc", "*.c?", true},
        {"Makefile", "Makefile", true},
        {"makefile", "Makefile", true},
        {"Makefile.am", "Makefile", false},
        {"a.tar.gz", "*.gz", true},
        {"x", "*", true},
        {"", "*.cpp", false},
        {"a[1].cpp", "a[1].*", true},
        {"ab.cpp", "a[1].*", false},
        {"a.b.c", "*.*.*", true},
        {"file.h", " *.h ", true},
        {"file.h", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " ~ " + c.Mask);
        EXPECT_EQ(SciMatchesMask(QString::fromLatin1(c.Name), QString::fromLatin1(c.Mask)), c.Match);
    }
}

TEST(CodeViewRules, MapperListsEveryMatchingLanguageInOrderOnce)
{
    TSciLanguageManager m;
    // B is written before A so that sorted output would fail. For x.h, B matches through *.h and A
    // through *.H, which gives B, A in the order of the lines; x.c is matched by A alone.
    m.LoadContent("language.B=cpp|*.h;*.hpp\nlanguage.A=cpp|*.H;*.c\nlanguage.Z=python|*.py\n", "_x.ini");
    EXPECT_EQ(m.LanguagesForFile(QStringLiteral("/some/dir/x.h")), (QStringList{"B", "A"}));
    EXPECT_EQ(m.LanguagesForFile(QStringLiteral("x.c")), QStringList{"A"});
    EXPECT_TRUE(m.LanguagesForFile(QStringLiteral("x.txt")).isEmpty());
    // The folder is not part of the match.
    EXPECT_TRUE(m.LanguagesForFile(QStringLiteral("/a.py/x")).isEmpty());
}

// Of the lines given, the comment, the blank one, the one without an equals sign and the one
// without a key yield nothing. The first equals sign splits a line, so later ones stay in the
// value, and blanks and the carriage return around key and value are dropped. A backslash at the
// end joins the next line without its indent: "first " and "second" become "first second". The
// last line counts although no newline ends it.
TEST(CodeViewRules, PropertyReaderLines)
{
    const QList<TSciPropertyItem> items = SciParseProperties("# comment\r\n"
                                                             "\n"
                                                             "  key = value with = sign \r\n"
                                                             "no equals here\n"
                                                             "=no key\n"
                                                             "long=first \\\n"
                                                             "  second\n"
                                                             "last=x");
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].Key, "key");
    EXPECT_EQ(items[0].Value, "value with = sign");
    EXPECT_EQ(items[1].Key, "long");
    EXPECT_EQ(items[1].Value, "first second");
    EXPECT_EQ(items[2].Value, "x");
}

// The limit is inclusive: a background of brightness 128 still inverts the colours and 129 does
// not. Grey keeps its own value, while the pure colours show that the channels are weighted and
// not averaged, since an average would give blue and green the same result.
TEST(CodeViewRules, BrightnessAndInversionTable)
{
    const struct
    {
        QColor Background;
        bool Invert;
    } cases[] = {
        {QColor(0, 0, 0), true},        {QColor(255, 255, 255), false},
        {QColor(30, 30, 30), true},     {QColor(128, 128, 128), true}, // exactly 128
        {QColor(129, 129, 129), false},                                // 129
        {QColor(0, 0, 255), true},                                     // blue counts little: 66
        {QColor(0, 255, 0), false},                                    // green counts much: 212
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Background.name().toStdString());
        EXPECT_EQ(SciColorsNeedInversion(c.Background), c.Invert);
    }
    EXPECT_EQ(SciColorBrightness(QColor(128, 128, 128)), 128);
    EXPECT_EQ(SciColorBrightness(QColor(0, 0, 255)), 66);

    // Each channel becomes 255 minus itself, so #102030 turns into #EFDFCF. Only the fore and back
    // parts change; the flags keep their place in the list, wherever they stand. The key may be
    // written in capitals and comes out in lower case. One unreadable colour leaves the whole
    // value as it was, including the readable back colour beside it.
    const struct
    {
        const char *In, *Out;
    } values[] = {
        {"fore:#000000,back:#FFFFFF,bold", "fore:#FFFFFF,back:#000000,bold"},
        {"FORE:#102030", "fore:#EFDFCF"},
        {"italic,fore:#FF0000", "italic,fore:#00FFFF"},
        {"fore:nonsense,back:#FFFFFF", "fore:nonsense,back:#FFFFFF"}, // unreadable: unchanged
        {"bold", "bold"},
    };
    for (const auto &v : values)
        EXPECT_EQ(SciInvertStyleValue(QString::fromLatin1(v.In)), QString::fromLatin1(v.Out)) << v.In;
    // The rule for a bare colour without a key: F0 becomes 0F in each channel. A colour given by
    // name, such as grey, is passed through and not inverted.
    EXPECT_EQ(SciInvertColorValue(QStringLiteral("#F0F0F0")), "#0F0F0F");
    EXPECT_EQ(SciInvertColorValue(QStringLiteral("grey")), "grey");
}

// A new group starts whenever the first letter differs from the one before, and the list is not
// sorted first. CSS, Diff, C++ therefore gives two groups named C with D between them. Case
// counts, so "c" does not join "C", and "null" and empty names are left out.
TEST(CodeViewRules, LetterGroupsFollowTheListOrder)
{
    using G = std::vector<std::pair<QString, QStringList>>;
    EXPECT_EQ(TFrmViewer::GroupLexersByLetter({"C", "C#", "c"}), (G{{"C", {"C", "C#"}}, {"c", {"c"}}}));
    EXPECT_EQ(TFrmViewer::GroupLexersByLetter({"CSS", "Diff", "C++"}),
              (G{{"C", {"CSS"}}, {"D", {"Diff"}}, {"C", {"C++"}}}));
    EXPECT_EQ(TFrmViewer::GroupLexersByLetter({"null", "", "Bash", "Batch"}), (G{{"B", {"Bash", "Batch"}}}));
    EXPECT_TRUE(TFrmViewer::GroupLexersByLetter({}).empty());
}

// An ending the user typed wins. The file's own extension is added only where the chosen name has
// none, so "copy" with ".cpp" becomes copy.cpp while copy.txt stays. An empty extension adds
// nothing, not even a dot.
TEST(CodeViewRules, SaveAsExtensionTable)
{
    const struct
    {
        const char *Chosen, *Ext, *Target;
    } cases[] = {
        {"/t/copy", ".cpp", "/t/copy.cpp"},   {"/t/copy.txt", ".cpp", "/t/copy.txt"},
        {"/t/copy", "", "/t/copy"},           {"/t/copy.tar.gz", ".cpp", "/t/copy.tar.gz"},
        {"/t.d/copy", ".h", "/t.d/copy.h"},   // a dot in the folder is no extension
        {"/t/.hidden", ".cpp", "/t/.hidden"}, // counts as an extension, as it always has
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFrmViewer::SaveAsTarget(QString::fromLatin1(c.Chosen), QString::fromLatin1(c.Ext)),
                  QString::fromLatin1(c.Target))
            << c.Chosen;
}

// ---------------------------------------------------------------------------
// The shipped settings files and the editor

TEST(CodeViewData, EveryLanguageHasItsFileAndALexerScintillaKnows)
{
    auto v = MakeCodeView();
    const QList<TSciLanguage> langs = v->LanguageManager().Languages();
    QStringList names;
    for (const TSciLanguage &l : langs)
        names << l.Name;
    // Guards the loop below, which would pass without checking a thing if the list of languages
    // came back empty.
    for (const char *needed : {"C/C++", "Python", "XML", "HTML", "JSON", "Markdown", "Bash", "Properties"})
        EXPECT_TRUE(names.contains(QLatin1String(needed))) << needed;
    EXPECT_TRUE(QFileInfo::exists(LexersDir() + QStringLiteral("null.ini")));
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The language's own file is loaded before the language is chosen, so that its lexer and
        // styles are there to be applied. FileNameOf gives the file name because a language name
        // may hold characters a file name cannot, such as the slash of C/C++.
        EXPECT_TRUE(v->SetStyles(LexersDir() + TSciLanguageManager::FileNameOf(name)));
        v->SetCurrentLanguage(name);
        EXPECT_EQ(v->CurrentLanguage(), name);
        char lexer[64] = {};
        v->editor->SendScintilla(B::SCI_GETLEXERLANGUAGE, 0UL, lexer);
        // Scintilla is asked which lexer it is really using. A misspelt lexer name in a settings
        // file would not come back from it, so the comparison catches what reading our own file
        // alone would miss.
        EXPECT_EQ(QString::fromLatin1(lexer), v->LanguageManager().Find(name)->Lexer);
        EXPECT_FALSE(v->LanguageManager().Find(name)->Styles.isEmpty());
    }
    // An empty name means no language. It is reported as "null" and has no extensions.
    v->SetCurrentLanguage(QString());
    EXPECT_EQ(v->CurrentLanguage(), "null");
    EXPECT_TRUE(v->CurrentExtensions().isEmpty());
    // Plain text has its own file: styles, but no lexer.
    EXPECT_TRUE(v->SetStyles(LexersDir() + QStringLiteral("null.ini")));
    EXPECT_EQ(v->CurrentLanguage(), "null");
    EXPECT_EQ(StyleFore(v->editor, 0), QColor(0x1F, 0x23, 0x28));
    char lexer[64] = {};
    v->editor->SendScintilla(B::SCI_GETLEXERLANGUAGE, 0UL, lexer);
    EXPECT_STREQ(lexer, "null");
}

TEST(CodeViewData, CppIsColouredFromOurFileAndInvertedOnDarkBackgrounds)
{
    QTemporaryDir dir;
    const QString p = dir.filePath(QStringLiteral("a.cpp"));
    ASSERT_TRUE(WriteFile(p, "int x; // note\n"));
    // Both backgrounds use a fresh view, so the dark pass cannot inherit styles from the light
    // one.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto v = MakeCodeView(dark ? QColor(20, 20, 20) : QColor(Qt::white));
        EXPECT_EQ(v->ColorsAreInverted(), dark);
        // Opening the file picks the language by its name. The language's style file is a separate
        // step, and the SetStyles below would not return true if the file had been taken in
        // already.
        ASSERT_TRUE(v->OpenFile(p));
        EXPECT_EQ(v->CurrentLanguage(), "C/C++");
        ASSERT_TRUE(v->SetStyles(LexersDir() + QStringLiteral("CC++.ini")));
        // Scintilla styles text lazily, when it is about to be drawn. This view is never shown, so
        // the whole text, from 0 to -1 for the end, is styled by hand before the style bytes are
        // read.
        v->editor->SendScintilla(B::SCI_COLOURISE, 0UL, -1L);
        EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETSTYLEAT, 0UL), 5);  // keyword
        // In "int x; // note" the comment starts at 7, so position 10 is the n of "note".
        EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETSTYLEAT, 10UL), 2); // line comment
        const QColor keyword(0x00, 0x00, 0xC0);
        // Inverted, the keyword blue #0000C0 becomes #FFFF3F, since 255 - 192 is 63.
        EXPECT_EQ(StyleFore(v->editor, 5), dark ? SciInvertColor(keyword) : keyword);
        EXPECT_TRUE(v->editor->SendScintilla(B::SCI_STYLEGETBOLD, 5UL));
        // A second SetStyles of the same file in the same cycle does nothing.
        EXPECT_FALSE(v->SetStyles(LexersDir() + QStringLiteral("cc++.INI")));
    }
}

TEST(CodeViewData, InversionKeepsTheBoldFlagOfAStyleValue)
{
    QTemporaryDir dir;
    const QString common = dir.filePath(QStringLiteral("_TLSciHighlighter.ini"));
    ASSERT_TRUE(WriteFile(common, "language.T=cpp|*.t\n"));
    // The flag stands after both colours, where a rewrite of the value that stopped at the last
    // colour would lose it.
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("T.ini")), "style.5=fore:#000000,back:#FFFFFF,bold\n"));
    for (const bool dark : {false, true}) {
        TfrmScintilla v;
        v.SetColorBackground(dark ? QColor(Qt::black) : QColor(Qt::white));
        v.EvaluateIfColorsNeedInversion();
        ASSERT_TRUE(v.SetStyles(common));
        ASSERT_TRUE(v.SetStyles(dir.filePath(QStringLiteral("T.ini"))));
        v.SetCurrentLanguage(QStringLiteral("T"));
        // Text and background swap together: black on white in the light pass, white on black in
        // the dark one.
        EXPECT_EQ(StyleFore(v.editor, 5), dark ? QColor(Qt::white) : QColor(Qt::black));
        EXPECT_EQ(StyleBack(v.editor, 5), dark ? QColor(Qt::black) : QColor(Qt::white));
        EXPECT_TRUE(v.editor->SendScintilla(B::SCI_STYLEGETBOLD, 5UL));
    }
}

TEST(CodeViewData, TheViewersColoursWinOverTheCommonDefaultStyle)
{
    QTemporaryDir dir;
    const QString common = dir.filePath(QStringLiteral("_TLSciHighlighter.ini"));
    // Style 32 is Scintilla's default style and 33 that of the line numbers. The font named here
    // is one the editor must not take over, as the check at the end shows.
    ASSERT_TRUE(WriteFile(common, "style.32=fore:#112233,back:#445566,font:Nonexistent Sans\nstyle.33=fore:#778899\n"));
    TfrmScintilla v;
    QFont f(QStringLiteral("DejaVu Sans Mono"), 11);
    // Set before the file is read, so the font part of the file's default style gets its chance to
    // replace it and must fail to.
    v.SetEditorFont(f);
    ASSERT_TRUE(v.SetStyles(common));
    EXPECT_EQ(StyleFore(v.editor, B::STYLE_DEFAULT), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(StyleBack(v.editor, B::STYLE_DEFAULT), QColor(0x44, 0x55, 0x66));
    EXPECT_EQ(StyleFore(v.editor, B::STYLE_LINENUMBER), QColor(0x77, 0x88, 0x99));
    // Every style starts from the default one.
    EXPECT_EQ(StyleBack(v.editor, 5), QColor(0x44, 0x55, 0x66));
    EXPECT_EQ(v.editor->SendScintilla(B::SCI_STYLEGETSIZE, 5UL), 11);
    // Colours set after the load replace those of the file, and style 5, which the file does not
    // mention, follows them as well. This is the way a change of the viewer's colours reaches
    // styles already loaded.
    v.SetColorBackground(QColor(1, 2, 3));
    v.SetColorForeground(QColor(250, 251, 252));
    EXPECT_EQ(StyleBack(v.editor, B::STYLE_DEFAULT), QColor(1, 2, 3));
    EXPECT_EQ(StyleFore(v.editor, 5), QColor(250, 251, 252));
    char font[128] = {};
    v.editor->SendScintilla(B::SCI_STYLEGETFONT, 5UL, font);
    EXPECT_STREQ(font, "DejaVu Sans Mono");
}

// The width grows by 8 for each digit of the line count and has 8 to spare: one digit gives 16,
// two give 24, four give 40. The cases sit on both sides of each step, such as 99 and 100. One
// view opens all the files, so the margin is measured anew for each.
TEST(CodeViewData, LineNumberMarginWidthTable)
{
    QTemporaryDir dir;
    auto v = MakeCodeView();
    const struct
    {
        int Lines, Width;
    } cases[] = {{1, 16}, {9, 16}, {10, 24}, {99, 24}, {100, 32}, {999, 32}, {1000, 40}, {5000, 40}};
    for (const auto &c : cases) {
        QByteArray content;
        // The newline goes between lines and not after the last. A newline at the end would add an
        // empty line, and the case of 9 lines would become 10 and be 24 wide instead of 16.
        for (int i = 0; i < c.Lines; ++i)
            content += (i ? "\nline " : "line ") + QByteArray::number(i);
        const QString p = dir.filePath(QStringLiteral("l%1.cpp").arg(c.Lines));
        ASSERT_TRUE(WriteFile(p, content));
        ASSERT_TRUE(v->OpenFile(p));
        EXPECT_EQ(v->LineNumberMarginWidth(), c.Width) << c.Lines;
    }
}

TEST(CodeViewData, EncodingsShowTheirTextWithoutMarks)
{
    QTemporaryDir dir;
    const QString text = QStringLiteral("// \u00E9t\u00E9 \u0416\r\nint a;\n");
    // The same text is built in both byte orders, each with its mark. U+0416 becomes 04 16 in the
    // big-endian array and 16 04 in the little-endian one.
    QByteArray be("\xFE\xFF", 2), le("\xFF\xFE", 2);
    for (QChar c : text) {
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    }
    // A long UTF-16 line stays one line.
    const QString longLine = QString(3000, QLatin1Char('x'));
    QByteArray leLong("\xFF\xFE", 2);
    // The letters are plain ASCII, so a zero high byte after each one makes the little-endian
    // pair.
    for (QChar c : longLine)
        leLong.append(char(c.unicode())).append('\0');
    // Kind is what the view must take the file for, Shown what the editor must hold afterwards.
    // The second row has no mark and is still taken for UTF-8 by its content. In the last row the
    // byte E9 is followed by a plain t, which is not valid UTF-8, so the ANSI page is used.
    const struct
    {
        const char *Name;
        QByteArray Content;
        TEncoding::TKind Kind;
        QByteArray Shown;
    } cases[] = {
        {"bom8.cpp", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), TEncoding::ekUTF8, text.toUtf8()},
        {"plain8.cpp", text.toUtf8(), TEncoding::ekUTF8, text.toUtf8()},
        {"be16.cpp", be, TEncoding::ekBigEndianUnicode, text.toUtf8()},
        {"le16.cpp", le, TEncoding::ekUnicode, text.toUtf8()},
        {"long16.cpp", leLong, TEncoding::ekUnicode, longLine.toUtf8()},
        // An 8-bit file in the ANSI page (Windows-1252 here).
        {"ansi.cpp", QByteArray("// \xE9t\xE9\n"), TEncoding::ekAnsi, QStringLiteral("// \u00E9t\u00E9\n").toUtf8()},
    };
    // One view opens the files one after the other, so an encoding or a text left over from the
    // file before would show.
    auto v = MakeCodeView();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString p = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(WriteFile(p, c.Content));
        ASSERT_TRUE(v->OpenFile(p));
        EXPECT_EQ(v->CharSet().Kind(), c.Kind);
        EXPECT_EQ(RawText(v->editor), c.Shown);
        // The editor holds UTF-8 whatever the file was, so positions in it count UTF-8 bytes and
        // not bytes of the file.
        EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETCODEPAGE), 65001);
        EXPECT_TRUE(v->editor->isReadOnly());
        EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETCURRENTPOS), 0);
        // Loading must not be an undo step, or the first undo would empty the view.
        EXPECT_FALSE(v->editor->SendScintilla(B::SCI_CANUNDO));
    }
    // A missing file changes nothing but the name.
    EXPECT_FALSE(v->OpenFile(dir.filePath(QStringLiteral("missing.cpp"))));
    // cases[5] is the last row and so the file opened just before. A row added at the end of the
    // table needs this index changed too.
    EXPECT_EQ(RawText(v->editor), cases[5].Shown);
}

TEST(CodeViewData, XmlFilesUseTheEncodingTheirDeclarationNames)
{
    QTemporaryDir dir;
    // In windows-1251 these six letters are the bytes CF F0 E8 E2 E5 F2 of the first row. Read in
    // the ANSI page they would be accented Latin letters, so a declaration that was ignored shows
    // in the text.
    const QString cyr = QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442");
    const struct
    {
        const char *Name;
        QByteArray Content;
        QString Shown;
    } cases[] = {
        {"cp1251.xml",
         QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>\xCF\xF0\xE8\xE2\xE5\xF2</a>\n"),
         QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<a>") + cyr + QStringLiteral("</a>\n")},
        {"latin1.xml", QByteArray("<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>"),
         QStringLiteral("<?xml version='1.0' encoding='ISO-8859-1'?><a>\u00E9</a>")},
        // No declaration: the ANSI page.
        {"none.xml", QByteArray("<a>\xE9</a>"), QStringLiteral("<a>\u00E9</a>")},
    };
    auto v = MakeCodeView();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString p = dir.filePath(QString::fromLatin1(c.Name));
        ASSERT_TRUE(WriteFile(p, c.Content));
        ASSERT_TRUE(v->OpenFile(p));
        EXPECT_EQ(v->CurrentLanguage(), "XML");
        EXPECT_EQ(QString::fromUtf8(RawText(v->editor)), c.Shown);
        // The selection goes back to the file's own bytes.
        v->editor->SendScintilla(B::SCI_SELECTALL);
        // The editor holds the six Cyrillic letters as twelve bytes of UTF-8, the file as six. The
        // selection must therefore be converted back through the declared page and not copied as
        // it stands in the editor.
        EXPECT_EQ(v->SelectedBytes(), c.Content);
    }
}

TEST(CodeViewData, PositionsCountFromZero)
{
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 200; ++i)
        content += "0123456789\n"; // 11 bytes a line
    const QString p = dir.filePath(QStringLiteral("p.cpp"));
    ASSERT_TRUE(WriteFile(p, content));
    auto v = MakeCodeView();
    ASSERT_TRUE(v->OpenFile(p));
    v->SetPosLine(3);
    EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETCURRENTPOS), 33);
    v->SetPosOffset(5);
    EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETCURRENTPOS), 5);
    v->SetPosPercent(50);
    EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETCURRENTPOS), 2200 * 50 / 100);
    v->SetPosOffset(999999);
    // A position past the end is held to the length of the text and not refused.
    EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETCURRENTPOS), 2200);
}

TEST(CodeViewData, NonPrintablesAndFolding)
{
    auto v = MakeCodeView();
    // Line ends and blanks have a setting each in Scintilla. Both must follow the one switch, on
    // and off again.
    v->SetShowNonPrintable(true);
    EXPECT_TRUE(v->editor->SendScintilla(B::SCI_GETVIEWEOL));
    EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETVIEWWS), 1);
    v->SetShowNonPrintable(false);
    EXPECT_FALSE(v->editor->SendScintilla(B::SCI_GETVIEWEOL));
    EXPECT_EQ(v->editor->SendScintilla(B::SCI_GETVIEWWS), 0);
    // The fold markers are defined as part of showing the folding margin, so they are read only
    // after this call. Each of the seven is checked, because together they draw the fold tree.
    v->SetCodeFoldingVisibility(true);
    const struct
    {
        int Marker, Symbol;
    } markers[] = {{B::SC_MARKNUM_FOLDER, 12},     {B::SC_MARKNUM_FOLDEREND, 13},     {B::SC_MARKNUM_FOLDERMIDTAIL, 11},
                   {B::SC_MARKNUM_FOLDEROPEN, 14}, {B::SC_MARKNUM_FOLDEROPENMID, 15}, {B::SC_MARKNUM_FOLDERSUB, 9},
                   {B::SC_MARKNUM_FOLDERTAIL, 10}};
    for (const auto &m : markers)
        EXPECT_EQ(v->editor->SendScintilla(B::SCI_MARKERSYMBOLDEFINED, (unsigned long)m.Marker), m.Symbol);
}

// ---------------------------------------------------------------------------
// The frame

TEST_F(CodeViewTest, MatchingFilesGoToTheCodeViewOthersToTheTextView)
{
    const QString cpp = Make(QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    const QString txt = Make(QStringLiteral("notes.txt"), "plain words\n");
    ASSERT_TRUE(Frame->Open(cpp));
    // The code view has to exist before the checks below go through its pointer, so a null one
    // ends the test here.
    ASSERT_NE(Frame->frmScintilla, nullptr);
    EXPECT_TRUE(CodeShowing());
    EXPECT_FALSE(TextShowing());
    EXPECT_EQ(Frame->frmScintilla->CurrentLanguage(), "C/C++");
    // The code view is not a mode of its own: the frame stays in text mode, and its menu item
    // stays checked, while the coloured view is on top.
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeText);
    EXPECT_TRUE(Frame->TBXItModeText->isChecked());
    EXPECT_EQ(Frame->btnLexers->text(), "Lexer - C/C++");
    // The lexer button takes the first place in this bar while it is in use.
    EXPECT_EQ(Frame->stb2->layout()->itemAt(0)->widget(), Frame->btnLexers);
    ASSERT_EQ(Frame->SpTBXLexerThisFile->actions().size(), 1);
    EXPECT_EQ(Frame->SpTBXLexerThisFile->actions()[0]->text(), "C/C++");
    EXPECT_TRUE(Frame->SpTBXMenuExportHTML->isEnabled());
    EXPECT_TRUE(Frame->SpTBXMenuSaveSelectionAs->isEnabled());
    EXPECT_TRUE(Frame->TBXItShowMinimapOnCode->isEnabled());
    // The all-lexers menu has one letter group per run of first letters.
    QStringList letters;
    for (QAction *a : Frame->SpTBXAllLexers->actions())
        letters << a->text();
    EXPECT_TRUE(letters.contains("C"));
    EXPECT_FALSE(letters.contains("n")); // "null" is never listed

    // A web page stays with the web view; its lexer is only offered.
    const QString html = Make(QStringLiteral("page.html"), "<html><body><p>hi</p></body></html>\n");
    ASSERT_TRUE(Frame->Open(html));
    EXPECT_FALSE(CodeShowing());

    // The text file comes after a source file on purpose: the commands that need the code view
    // were enabled a moment ago and must now be switched off again.
    ASSERT_TRUE(Frame->Open(txt));
    EXPECT_FALSE(CodeShowing());
    EXPECT_TRUE(TextShowing());
    EXPECT_FALSE(Frame->SpTBXMenuExportHTML->isEnabled());
    EXPECT_FALSE(Frame->TBXItShowMinimapOnCode->isEnabled());
    // A file without a matching language still gets one entry, "None", so this menu is not empty.
    ASSERT_EQ(Frame->SpTBXLexerThisFile->actions().size(), 1);
    EXPECT_EQ(Frame->SpTBXLexerThisFile->actions()[0]->text(), "None");
}

TEST_F(CodeViewTest, NextAndPrevFromASourceFileToATextFileForgetTheLexer)
{
    const QString first = Make(QStringLiteral("first.txt"), "plain words\n");
    const QString cpp = Make(QStringLiteral("main.cpp"), "int main() { return 0; }\n");
    const QString last = Make(QStringLiteral("last.txt"), "more plain words\n");
    // The source file stands between two text files, so the walk enters and leaves it in both
    // directions.
    const QStringList list{first, cpp, last};
    ASSERT_TRUE(Frame->OpenFileList(&list, false));
    const struct
    {
        QAction *Step;
        QString Shown;
        bool Code;
        const char *Lexer;
    } walk[] = {
        {Frame->TBXItNext, cpp, true, "Lexer - C/C++"},
        {Frame->TBXItNext, last, false, "Lexer - None"},
        {Frame->TBXItPrev, cpp, true, "Lexer - C/C++"},
        {Frame->TBXItPrev, first, false, "Lexer - None"},
    };
    // Each step relies on the one before it, so a wrong file or view ends the test, while a wrong
    // button text is only noted and the walk goes on.
    for (const auto &w : walk) {
        SCOPED_TRACE(w.Shown.toStdString());
        w.Step->trigger();
        ASSERT_EQ(Frame->FilePlaying(), w.Shown);
        ASSERT_EQ(CodeShowing(), w.Code);
        EXPECT_EQ(Frame->btnLexers->text(), w.Lexer);
    }
    // The walk ends on a text file, so the title of the submenu must have gone back too, not just
    // the button. The ampersand marks the menu's access key.
    EXPECT_EQ(Frame->SpTBXSubpopLexers->title(), "Le&xers: None");
}

TEST_F(CodeViewTest, FileMenuItemsAndKeys)
{
    QStringList names;
    // Separators are skipped, so the list compares the commands and their order but not how they
    // are grouped.
    for (QAction *a : Frame->SpTBXMenuFile->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names, (QStringList{"SpTBXMenuOpen", "SpTBXMenuSaveAs", "SpTBXMenuSaveSelectionAs", "SpTBXMenuExportHTML",
                                  "TBXItExit"}));
    EXPECT_EQ(Frame->SpTBXMenuOpen->text(), "&Open...");
    EXPECT_EQ(Frame->SpTBXMenuOpen->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(Frame->SpTBXMenuSaveAs->text(), "&Save as...");
    EXPECT_EQ(Frame->SpTBXMenuSaveAs->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(Frame->SpTBXMenuSaveSelectionAs->text(), "Save selection to &file...");
    EXPECT_EQ(Frame->SpTBXMenuExportHTML->text(), "E&xport to HTML...");
    EXPECT_TRUE(Frame->TBXItOptions->shortcut().isEmpty());

    const QString a = Make(QStringLiteral("a.txt"), "A"), b = Make(QStringLiteral("b.py"), "B = 1\n");
    // The answer is deliberately not in alphabetical order. The play list must keep the order
    // given, and its first file, b.py, is the one that opens.
    OpenAnswer = {b, a};
    Frame->SpTBXMenuOpen->trigger();
    EXPECT_EQ(Frame->PlayList(), OpenAnswer);
    EXPECT_EQ(Frame->FilePlaying(), b);
    EXPECT_EQ(Frame->frmScintilla->CurrentLanguage(), "Python");
}

TEST_F(CodeViewTest, ChosenLexersAndNoLexerReopenInTheRightView)
{
    // Takes the place of the message boxes, so that none can block the test, and records them. The
    // last line of the test checks that changing lexers brought up no message.
    testsupport::TMessageApiDouble dlg;
    const QString txt = Make(QStringLiteral("script.txt"), "def f():\n    return 1\n");
    ASSERT_TRUE(Frame->Open(txt));
    EXPECT_TRUE(TextShowing());
    // Through the all-lexers menu: letter "P", item "Python".
    QAction *python = nullptr;
    // The menu has two levels, a group for each letter and the languages inside it. An entry
    // without a submenu is passed over, and a missing Python item leaves the pointer null for the
    // check below.
    for (QAction *group : Frame->SpTBXAllLexers->actions())
        if (group->text() == QLatin1String("P") && group->menu())
            for (QAction *item : group->menu()->actions())
                if (item->text() == QLatin1String("Python"))
                    python = item;
    ASSERT_NE(python, nullptr);
    python->trigger();
    // The name script.txt matches no source language. The chosen lexer must therefore bring the
    // file into the code view against what its name says.
    EXPECT_TRUE(CodeShowing());
    EXPECT_EQ(Frame->frmScintilla->CurrentLanguage(), "Python");
    EXPECT_EQ(Frame->btnLexers->text(), "Lexer - Python");
    // The item of "Lexer(s) for this file" reopens the file with it.
    const QString h = Make(QStringLiteral("x.h"), "#define X 1\n");
    ASSERT_TRUE(Frame->Open(h));
    ASSERT_EQ(Frame->SpTBXLexerThisFile->actions().size(), 1);
    Frame->SpTBXLexerThisFile->actions()[0]->trigger();
    EXPECT_EQ(Frame->frmScintilla->CurrentLanguage(), "C/C++");
    EXPECT_TRUE(CodeShowing());
    // "No syntax highlighting" on an 8-bit file: the text view.
    Frame->SpTBXNoLexer->trigger();
    EXPECT_TRUE(TextShowing());
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeText);

    // On a UTF-16 file: the Unicode view.
    QByteArray le("\xFF\xFE", 2);
    // A zero byte after each ASCII letter gives little-endian UTF-16.
    for (char c : QByteArray("int a;\n"))
        le.append(c).append('\0');
    const QString u16 = Make(QStringLiteral("w.cpp"), le);
    ASSERT_TRUE(Frame->Open(u16));
    EXPECT_TRUE(CodeShowing());
    // The mode follows the file's encoding even under the code view. Dropping the lexer can then
    // leave the user in the Unicode layout, where the 8-bit text view would show a zero byte
    // beside each letter.
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeUnicode);
    Frame->UseLexer(QStringLiteral("null"));
    EXPECT_FALSE(CodeShowing());
    EXPECT_EQ(Frame->CurrentMode(), vTLmodeUnicode);
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(CodeViewTest, FilesOverTheLimitGoToTheTextViewAndSaySoOnlyWhenForced)
{
    testsupport::TMessageApiDouble dlg;
    const QString big = Dir.filePath(QStringLiteral("huge.cpp"));
    // truncate sets the length without writing data, so the file of 300,000,000 bytes takes next
    // to no time or disk space on the usual file systems.
    ASSERT_EQ(QProcess::execute(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("300000000"), big}),
              0);
    ASSERT_TRUE(Frame->Open(big));
    EXPECT_FALSE(CodeShowing());
    EXPECT_TRUE(TextShowing());
    EXPECT_TRUE(dlg.Calls().isEmpty());

    // Opening by name was a silent choice of the program. Here the user asks for the lexer, so the
    // refusal has to be explained, and the file still stays in the text view.
    Frame->UseLexer(QStringLiteral("C/C++"));
    EXPECT_FALSE(CodeShowing());
    EXPECT_TRUE(TextShowing());
    ASSERT_EQ(dlg.Calls().size(), 1);
    // 262144000 is 250 times 1024 times 1024, the size limit. The expected text is built with the
    // same language entry and size formatter the viewer has at hand, so the test checks the two
    // numbers and their order and does not depend on how sizes are written.
    const QString expected =
        TLFillPercentS(TLText("TLViewErrSynFileTooBig"),
                       {GetFormattedSize(262144000.0, sfDynamic), GetFormattedSize(300000000.0, sfDynamic)});
    EXPECT_EQ(dlg.Calls()[0].Text, expected);
    EXPECT_TRUE(dlg.Calls()[0].Text.startsWith("The file is too large to apply syntax highlighting.\r\n"));
    EXPECT_EQ(dlg.Calls()[0].Type & 0xF0, 0x10u); // the error icon
}

TEST_F(CodeViewTest, CodeViewPlaceReachesTheFrame)
{
    QByteArray content;
    for (int i = 0; i < 50; ++i)
        content += "int v" + QByteArray::number(i) + " = 0;\n";
    const QString p = Make(QStringLiteral("place.cpp"), content);
    ASSERT_TRUE(Frame->Open(p));
    Frame->show();
    // The anchor is put at 40 and the caret at 52, which makes a length of 12 and a current
    // position at the end of the selection.
    Frame->frmScintilla->editor->SendScintilla(B::SCI_SETSEL, 40UL, 52L);
    // The selection reaches the frame through events and not within the call above, so the test
    // waits for it before it reads the other two values.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Frame->SavSelLength() == 12; }));
    EXPECT_EQ(Frame->SavSelStart(), 40);
    EXPECT_EQ(Frame->SavPos(), 52);
    // Text view and back: the selection comes back.
    Frame->TBXItModeHexa->trigger();
    Frame->TBXItModeText->trigger();
    ASSERT_TRUE(CodeShowing());
    EXPECT_EQ(Frame->frmScintilla->editor->SendScintilla(B::SCI_GETSELECTIONSTART), 40);
    EXPECT_EQ(Frame->frmScintilla->editor->SendScintilla(B::SCI_GETSELECTIONEND), 52);
}

TEST_F(CodeViewTest, SaveAsCopiesTheFileByteForByteAndRefusesItself)
{
    testsupport::TMessageApiDouble dlg;
    // The mark, the accented letter and the CR LF line ends would each change if the copy were
    // made from the editor's text and not from the file.
    QByteArray content("\xEF\xBB\xBF// caf\xC3\xA9\r\nint a;\r\n");
    content += QByteArray(3 << 20, 'z'); // larger than one copy block
    const QString src = Make(QStringLiteral("orig.cpp"), content);
    ASSERT_TRUE(Frame->Open(src));
    SaveAnswer = Dir.filePath(QStringLiteral("copy"));
    Frame->SpTBXMenuSaveAs->trigger();
    // The chosen name was "copy" without an ending, so the extension of the source file has been
    // added to it.
    EXPECT_EQ(ReadAll(Dir.filePath(QStringLiteral("copy.cpp"))), content);
    EXPECT_EQ(AskedStart, src);
    // The code view's language is the second filter.
    ASSERT_EQ(AskedFilters.size(), 2);
    EXPECT_EQ(AskedFilters[0], "All Files (*)");
    EXPECT_TRUE(AskedFilters[1].startsWith("C/C++ (*.c *.cc *.cpp")) << AskedFilters[1].toStdString();
    EXPECT_TRUE(dlg.Calls().isEmpty());

    // Onto itself, also under another name of the same file.
    const QString link = Dir.filePath(QStringLiteral("link.cpp"));
    // The link has another path but leads to the same file. Comparing names would miss that, and
    // writing through the link would destroy the file being read.
    ASSERT_TRUE(QFile::link(src, link));
    for (const QString &target : {src, link}) {
        dlg.ClearCalls();
        SaveAnswer = target;
        Frame->SpTBXMenuSaveAs->trigger();
        ASSERT_EQ(dlg.Calls().size(), 1);
        EXPECT_TRUE(dlg.Calls()[0].Text.startsWith("A file cannot be saved onto itself"));
        // The refusal must come before the target is opened for writing, or the source would
        // already be emptied by then.
        EXPECT_EQ(ReadAll(src), content);
    }
}

// Saves the process may not write whole (no file past 4 KiB): a file larger
// than the write buffers, and one small enough for a buffer to hold it until
// the end, where the failure only shows when it is flushed.
TEST_F(CodeViewTest, SaveFailuresAreReportedAndLeaveNoTarget)
{
    testsupport::TMessageApiDouble dlg;
    const QString target = Dir.filePath(QStringLiteral("out.cpp"));
    // The second target already exists. A save that fails must leave its old content whole, where
    // the first target must not appear at all.
    const QString existing = Make(QStringLiteral("keep.cpp"), "old content");
    for (const int size : {200000, 10000}) {
        const QString src = Make(QStringLiteral("big%1.cpp").arg(size), QByteArray(size, 'q'));
        ASSERT_TRUE(Frame->Open(src));
        for (const QString &t : {target, existing}) {
            SCOPED_TRACE(QStringLiteral("%1 bytes to %2").arg(size).arg(t).toStdString());
            dlg.ClearCalls();
            SaveAnswer = t;
            {
                // The limit applies to the whole process, so its scope holds just the save. The
                // files the next round makes are larger than 4096 bytes and could not be written
                // under it.
                testsupport::TFileSizeLimit limit(4096);
                Frame->SpTBXMenuSaveAs->trigger();
            }
            ASSERT_EQ(dlg.Calls().size(), 1);
            EXPECT_TRUE(dlg.Calls()[0].Text.startsWith("The file could not be written:\r\n" + t));
            dlg.ClearCalls();
            // Something must be selected, or the command would stop with the message for an empty
            // selection and never try to write.
            Frame->frmScintilla->editor->SendScintilla(B::SCI_SELECTALL);
            {
                testsupport::TFileSizeLimit limit(4096);
                Frame->SpTBXMenuSaveSelectionAs->trigger();
            }
            ASSERT_EQ(dlg.Calls().size(), 1);
            EXPECT_TRUE(dlg.Calls()[0].Text.startsWith("The file could not be written:"));
        }
    }
    // Checked after both sizes and both commands, so a single leftover from any of the four
    // attempts on this name is enough to fail.
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(ReadAll(existing), "old content");
    // No temporary file is left behind either.
    for (const QString &name : QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_TRUE(!name.startsWith(QLatin1String("out.cpp")) && !name.startsWith(QLatin1String("keep.cpp.")) &&
                    !name.startsWith(QLatin1String(".trovelander-part-")))
            << name.toStdString();
}

TEST_F(CodeViewTest, SaveSelectionWritesTheExactBytesOfEveryView)
{
    testsupport::TMessageApiDouble dlg;
    const QByteArray ansi("// caf\xE9 cr\xE8me\nint x;\n");
    const QByteArray utf8Bom = QByteArray("\xEF\xBB\xBF") + QStringLiteral("// caf\u00E9\nint y;\n").toUtf8();
    QByteArray utf16("\xFF\xFE", 2);
    // Each character becomes two bytes, low byte first: 13 characters after the mark of 2 bytes
    // make 28 bytes in all.
    for (QChar c : QStringLiteral("h\u00E9llo w\u00F6rld\r\n"))
        utf16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    const QString pAnsi = Make(QStringLiteral("ansi.cpp"), ansi);
    const QString pUtf8 = Make(QStringLiteral("bom.cpp"), utf8Bom);
    const QString pAnsiTxt = Make(QStringLiteral("ansi.txt"), ansi);
    const QString pUtf16 = Make(QStringLiteral("wide.txt"), utf16);

    // Select runs after the file is open, because opening resets the selection and may change the
    // view the selection has to be made in.
    struct TCase
    {
        const char *Name;
        QString File;
        std::function<void()> Select;
        QByteArray Expected;
    };
    // The views count differently. The code view counts bytes of its UTF-8 text without the mark:
    // the ten letters and blanks of "café crème" take 12 bytes there, hence 3 to 15, but 10 in the
    // ANSI file. The text view takes a start and a length in bytes of the file, so its expected
    // result is the same range cut from the file.
    const std::vector<TCase> cases = {
        // Code view, 8-bit file: the file's bytes, no mark.
        {"code ansi", pAnsi,
         [&] { Frame->frmScintilla->editor->SendScintilla(B::SCI_SETSEL, 3UL, 15L); }, // "caf\xE9 cr\xE8me" in UTF-8
         ansi.mid(3, 10)},
        // Code view, UTF-8 file: the mark first.
        {"code utf8", pUtf8, [&] { Frame->frmScintilla->editor->SendScintilla(B::SCI_SETSEL, 3UL, 8L); },
         QByteArray("\xEF\xBB\xBF") + QStringLiteral("caf\u00E9").toUtf8()},
        // Text view: the file's byte range.
        {"text", pAnsiTxt, [&] { Frame->ATViewer1->SetSelection(3, 9, false); }, ansi.mid(3, 9)},
        // Hex layout: the same.
        {"hex", pAnsiTxt,
         [&] {
             Frame->TBXItModeHexa->trigger();
             Frame->ATViewer1->SetSelection(0, int(ansi.size()), false);
         },
         ansi},
        {"binary", pAnsiTxt,
         [&] {
             Frame->TBXItModeBinaire->trigger();
             // Five bytes from offset 6 run from the byte E9 to the byte E8, so both accented
             // letters must come through unconverted.
             Frame->ATViewer1->SetSelection(6, 5, false);
         },
         ansi.mid(6, 5)},
        // Unicode layout: UTF-16 with its mark.
        {"unicode", pUtf16,
         [&] {
             Frame->TBXItModeUnicode->trigger();
             // Offsets count the mark as well: bytes 4 to 9 are the second to fourth characters,
             // "éll". A mark is written before them, since the selection itself does not hold it.
             Frame->ATViewer1->SetSelection(4, 6, false);
         },
         QByteArray("\xFF\xFE", 2) + utf16.mid(4, 6)},
        {"unicode from start", pUtf16,
         [&] {
             Frame->TBXItModeUnicode->trigger();
             // This selection begins with the file's own mark. It must not get a second one, so
             // the result equals the file.
             Frame->ATViewer1->SetSelection(0, int(utf16.size()), false);
         },
         utf16},
    };
    int n = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Frame->Open(c.File));
        c.Select();
        // Each case writes to a file of its own, sel0.out and so on, so a save that wrote nothing
        // cannot pass on the result of the case before.
        SaveAnswer = Dir.filePath(QStringLiteral("sel%1.out").arg(n++));
        Frame->SpTBXMenuSaveSelectionAs->trigger();
        EXPECT_EQ(ReadAll(SaveAnswer), c.Expected);
        EXPECT_TRUE(dlg.Calls().isEmpty());
    }
}

// A freshly opened file has a caret but no selection, which is the state tested here. The check
// comes before the dialog, so the user is not asked for a name that would then go unused.
TEST_F(CodeViewTest, EmptySelectionWritesNothingAndSaysSo)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("e.cpp"), "int e;\n");
    ASSERT_TRUE(Frame->Open(p));
    SaveAnswer = Dir.filePath(QStringLiteral("never.out"));
    Frame->SpTBXMenuSaveSelectionAs->trigger();
    EXPECT_FALSE(QFileInfo::exists(SaveAnswer));
    EXPECT_EQ(Asked, 0); // nothing to save: no dialog either
    ASSERT_EQ(dlg.Calls().size(), 1);
    EXPECT_EQ(dlg.Calls()[0].Text, "Nothing is selected: no file was written.");
}

TEST_F(CodeViewTest, ExportHtmlIsWellFormedAndCarriesTheColouredText)
{
    testsupport::TMessageApiDouble dlg;
    // Name and content hold the characters markup gives a meaning to, the ampersand and the angle
    // brackets, as well as quotes and a letter outside ASCII. The name matters because it becomes
    // the page's title.
    const QString p =
        Make(QStringLiteral("a&b <x>.cpp"), "#include <map>\nint main() { return 1 < 2 && \"\u00E9\"[0]; } // c\n");
    ASSERT_TRUE(Frame->Open(p));
    SaveAnswer = Dir.filePath(QStringLiteral("page.html"));
    Frame->SpTBXMenuExportHTML->trigger();
    // The ending is added to the full name and does not replace .cpp, so a.cpp and a.h in one
    // folder would not be offered the same page.
    EXPECT_EQ(AskedStart, p + ".html");
    ASSERT_EQ(AskedFilters.size(), 2);
    EXPECT_EQ(AskedFilters[1], "HTML Files (*.html)");
    // The filters count from zero, so 1 is the HTML one, chosen in advance ahead of All Files.
    EXPECT_EQ(AskedSelected, 1);
    const QByteArray page = ReadAll(SaveAnswer);
    ASSERT_FALSE(page.isEmpty());

    // An XML reader stops at the first unescaped character or unclosed element, which a browser
    // would quietly put up with.
    QXmlStreamReader xml(page);
    QString title, text;
    QStringList classes, path;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // path is the stack of open elements. The title's text sits directly in its element,
            // so the last entry is compared, while the code is wrapped in spans inside the pre and
            // is found by looking through the whole stack.
            path << xml.name().toString();
            if (xml.name() == QLatin1String("span"))
                classes << xml.attributes().value(QLatin1String("class")).toString();
        } else if (xml.isEndElement())
            path.removeLast();
        else if (xml.isCharacters()) {
            if (path.endsWith(QLatin1String("title")))
                title += xml.text();
            else if (path.contains(QLatin1String("pre")))
                text += xml.text();
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(title, "a&b <x>.cpp");
    // With the tags taken away the page must give back the file character for character, including
    // blanks and line ends.
    EXPECT_EQ(text, QString::fromUtf8(ReadAll(p)));
    // A class is the letter s and the Scintilla style number, so s5 is the keyword style also
    // checked through the editor elsewhere here. The style sheet in the page must define the same
    // name.
    EXPECT_TRUE(classes.contains("s5")); // the keyword "int"
    EXPECT_TRUE(classes.contains("s9")); // the preprocessor line
    EXPECT_TRUE(page.contains(".s5 {"));
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(CodeViewTest, SkinChangeRecolours)
{
    const QString p = Make(QStringLiteral("k.cpp"), "int k;\n");
    ASSERT_TRUE(Frame->Open(p));
    // The pointer is kept across both changes: recolouring works on the open editor and does not
    // replace it.
    QsciScintilla *ed = Frame->frmScintilla->editor;
    const QColor keyword(0x00, 0x00, 0xC0);
    EXPECT_EQ(StyleFore(ed, 5), keyword);
    Frame->FColorBackGround = QColor(25, 25, 25);
    Frame->FColorForeGround = QColor(220, 220, 220);
    Frame->CommitColorChanges(true);
    EXPECT_TRUE(Frame->frmScintilla->ColorsAreInverted());
    // The dark background of 25 lies below the limit for inversion, so the keyword blue #0000C0 is
    // now #FFFF3F. The background itself is taken as the frame gives it and is not inverted.
    EXPECT_EQ(StyleFore(ed, 5), SciInvertColor(keyword));
    EXPECT_EQ(StyleBack(ed, B::STYLE_DEFAULT), QColor(25, 25, 25));
    Frame->FColorBackGround = QColor(Qt::white);
    Frame->FColorForeGround = QColor(Qt::black);
    Frame->CommitColorChanges(false);
    EXPECT_FALSE(Frame->frmScintilla->ColorsAreInverted());
    // Back on white the colour must be exactly that of the settings file, which shows that
    // inversion starts from the original values and does not pile up.
    EXPECT_EQ(StyleFore(ed, 5), keyword);
}

TEST_F(CodeViewTest, RichTextSelectionIsSavedAsUtf8WithItsMark)
{
    testsupport::TMessageApiDouble dlg;
    const QString p = Make(QStringLiteral("r.rtf"), "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 cr\\u232?me\\par next}");
    ASSERT_TRUE(Frame->Open(p));
    Frame->TBXItModeRtf->trigger();
    ASSERT_EQ(Frame->ATViewer1->Mode(), vmodeRTF);
    QTextEdit *rich = Frame->ATViewer1->RichEdit();
    QTextCursor c = rich->textCursor();
    c.setPosition(0);
    // Moving with KeepAnchor selects from 0 to 9, counted in characters: "café crèm", which leaves
    // out the last e. In UTF-8 that is 11 bytes after the mark.
    c.setPosition(9, QTextCursor::KeepAnchor);
    rich->setTextCursor(c);
    SaveAnswer = Dir.filePath(QStringLiteral("rich.out"));
    Frame->SpTBXMenuSaveSelectionAs->trigger();
    EXPECT_EQ(ReadAll(SaveAnswer), QByteArray("\xEF\xBB\xBF") + QStringLiteral("caf\u00E9 cr\u00E8m").toUtf8());
    EXPECT_TRUE(dlg.Calls().isEmpty());
}

TEST_F(CodeViewTest, MinimapFollowsTheToggleAndItsSide)
{
    const QString p = Make(QStringLiteral("m.cpp"), "int m;\n");
    ASSERT_TRUE(Frame->Open(p));
    TfrmScintilla *v = Frame->frmScintilla;
    ASSERT_TRUE(ViewerIniKeeper->ViShowMinimapOnCodeView); // shown by default
    EXPECT_TRUE(v->MinimapVisible());
    ASSERT_NE(v->Minimap(), nullptr);
    EXPECT_TRUE(v->dckpnlDocumentMap->isVisibleTo(v));
    EXPECT_EQ(v->dckpnlDocumentMap->parentWidget(), v->mdckRight);
    // The map is tied to this very editor, which it needs in order to show the same document.
    EXPECT_EQ(v->Minimap()->MainView(), v->editor);

    Frame->TBXItShowMinimapOnCode->setChecked(false);
    // setChecked does not send the action's triggered signal, so the handler is called directly
    // after the state it reads has been set.
    Frame->TBXItShowMinimapOnCodeClick();
    EXPECT_FALSE(v->MinimapVisible());
    // Switching the map off does away with it and does not just hide it, so code that uses
    // Minimap() has to allow for null.
    EXPECT_EQ(v->Minimap(), nullptr);
    EXPECT_FALSE(v->dckpnlDocumentMap->isVisibleTo(v));
    EXPECT_FALSE(ViewerIniKeeper->ViShowMinimapOnCodeView);

    // Changed while the map is off. The side is looked up again when the map is next shown, and
    // its panel moves to the left dock while the right one, now empty, goes out of view.
    ViewerIniKeeper->ViShowMinimapOnRight = false;
    Frame->TBXItShowMinimapOnCode->setChecked(true);
    Frame->TBXItShowMinimapOnCodeClick();
    EXPECT_TRUE(v->MinimapVisible());
    EXPECT_EQ(v->dckpnlDocumentMap->parentWidget(), v->mdckLeft);
    EXPECT_TRUE(v->mdckLeft->isVisibleTo(v));
    EXPECT_FALSE(v->mdckRight->isVisibleTo(v));
}
