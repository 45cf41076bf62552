// The code view's settings files and what they fill: a reader of "key=value"
// property files, the list of languages with their lexer, extension masks,
// keywords, lexer properties and styles, and the extension mapper that picks
// languages by file name.
//
// "_TLSciHighlighter.ini" declares the languages in menu order
// ("language.<Name>=<Scintilla lexer>|<masks separated by ';'>") and the
// common styles (style.<n>=..., foldmargincolor=..., ...). Each language has
// a file of its own, named after the language with every "/" removed, with
// keywords.<set>=..., property.<name>=... and style.<n>=... lines.
//
// A style value is a comma-separated list of "fore:#RRGGBB",
// "back:#RRGGBB", "font:<family>", "size:<points>", "bold", "notbold",
// "italic", "notitalic", "underline", "eolfilled".
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFont;
class QsciScintillaBase;

// One item the reader found; OnItem may rewrite Value before it is used.
struct TSciPropertyItem
{
    QString Key;
    QString Value;
};

// Reads "key=value" lines. Blank lines and lines starting with '#' are
// skipped; a line ending in a backslash continues on the next one; the key
// is trimmed, so is the value. Lines without '=' are ignored.
QList<TSciPropertyItem> SciParseProperties(const QByteArray &Content);

// Colour texts of the style values: "#RRGGBB" (also "#RGB" and "0xRRGGBB").
std::optional<QColor> SciColorFromText(const QString &Text);
QString SciColorToText(const QColor &Color);

// Brightness of a colour: sqrt(0.241 R^2 + 0.691 G^2 + 0.068 B^2), rounded
// half to even. Style colours are inverted on backgrounds of 128 or less.
int SciColorBrightness(const QColor &Color);
bool SciColorsNeedInversion(const QColor &Background);
QColor SciInvertColor(const QColor &Color);
// A "style" value with every fore: and back: colour inverted; a part whose
// colour cannot be read leaves the whole value unchanged.
QString SciInvertStyleValue(const QString &Value);
// A whole-value colour (the fold margin colours) inverted; unchanged when
// unreadable.
QString SciInvertColorValue(const QString &Value);

// Case-insensitive file-mask match with '*' and '?' against a file name
// without folder.
bool SciMatchesMask(const QString &FileName, const QString &Mask);

// The parsed form of one style value.
struct TSciStyle
{
    std::optional<QColor> Fore, Back;
    QString Font;
    int Size = 0;
    std::optional<bool> Bold, Italic, Underline, EolFilled;
};
TSciStyle SciParseStyle(const QString &Value);

struct TSciLanguage
{
    QString Name;
    QString Lexer;      // Scintilla's lexer name
    QString Extensions; // masks as written, separated by ';'
    QMap<int, QString> Keywords;
    QList<QPair<QString, QString>> Properties;
    QMap<int, QString> Styles;
};

// The languages and the common settings, filled by the settings files.
class TSciLanguageManager
{
public:
    // Rewrites each item before it is stored (colour inversion).
    std::function<void(TSciPropertyItem &)> OnLoadItem;

    void Clear();
    // Reads one settings file. Items of "_..." files are common settings and
    // language declarations; any other file belongs to the language whose
    // name without "/" is its base name. False when it cannot be read.
    bool LoadFile(const QString &Path);
    // The same from content (tests, and LoadFile).
    void LoadContent(const QByteArray &Content, const QString &FileName);

    const QList<TSciLanguage> &Languages() const { return FLanguages; }
    const TSciLanguage *Find(const QString &Name) const;
    // Extension mapper: the languages whose masks match the file name, in
    // list order (a language is listed once).
    QStringList LanguagesForFile(const QString &FileName) const;
    bool MapperEmpty() const { return FLanguages.isEmpty(); }
    const QMap<int, QString> &CommonStyles() const { return FCommonStyles; }
    QString CommonProperty(const QString &Key) const { return FCommon.value(Key.toLower()); }

    // Puts the language (unknown: plain text) and the common
    // styles into the editor. DefaultFore/DefaultBack and the font make the
    // default style, which every other style starts from.
    void Apply(QsciScintillaBase *Editor, const QString &Language, const QFont &Font, const QColor &DefaultFore,
               const QColor &DefaultBack) const;

    static QString FileNameOf(const QString &Language);

private:
    TSciLanguage *FindMutable(const QString &Name);
    QList<TSciLanguage> FLanguages;
    QMap<int, QString> FCommonStyles;
    QMap<QString, QString> FCommon; // other common keys, lower case
};

void SciApplyStyle(QsciScintillaBase *Editor, int Style, const TSciStyle &S);
