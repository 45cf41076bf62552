/*
 * Turns settings text into language data and, in a second step, into editor state. Loading splits
 * the content into key and value items, passes each through OnLoadItem and stores the values as
 * raw text, under one language or in the common maps. Style texts are parsed only in Apply, which
 * sends lexer, styles and keywords to an editor, so data loaded later shows only after another
 * Apply. The file that declares the languages should be loaded first, because a language file with
 * no matching declaration creates an entry under its own base name.
 */
#include "viewer/code/TLSciProperties.h"

#include <Qsci/qsciscintillabase.h>

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QRegularExpression>

#include <cmath>

namespace {

// Scintilla keeps red in the lowest byte, the reverse of the #RRGGBB order: #FF8000 becomes
// 0x0080FF. Alpha is dropped.
long SciRgb(const QColor &c)
{
    return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16);
}

// Round half to even, as the brightness rule wants (128.5 -> 128).
int RoundHalfEven(double v)
{
    return int(std::nearbyint(v)); // the default rounding mode is to nearest-even
}

} // namespace

// A continued line waits in pending and is joined to the trimmed next one, so "a=x \" followed by
// an indented "y" gives the value "x y". The join comes before the '#' test, so a comment line
// ending in a backslash takes the next line with it. Items keep file order and duplicates; the
// caller decides which one wins.
QList<TSciPropertyItem> SciParseProperties(const QByteArray &Content)
{
    QList<TSciPropertyItem> items;
    const QString text = QString::fromUtf8(Content);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QString pending;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (!pending.isEmpty()) {
            line = pending + line.trimmed();
            pending.clear();
        }
        if (line.endsWith(QLatin1Char('\\'))) {
            line.chop(1);
            pending = line;
            continue;
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const int eq = trimmed.indexOf(QLatin1Char('='));
        // Drops lines without '=' (-1) and also lines with an empty key (0).
        if (eq <= 0)
            continue;
        // Only the first '=' separates, so "a=b=c" has the value "b=c".
        items.append({trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()});
    }
    // Reached with text only if the content ends right on a backslash with no line feed after it;
    // the loop has then not stored that line.
    if (!pending.isEmpty()) {
        const QString trimmed = pending.trimmed();
        const int eq = trimmed.indexOf(QLatin1Char('='));
        if (eq > 0)
            items.append({trimmed.left(eq).trimmed(), trimmed.mid(eq + 1).trimmed()});
    }
    return items;
}

// The prefix is required, and after it the digit count picks the form. Other lengths, such as
// eight digits with alpha, give nullopt even though they parse as a number.
std::optional<QColor> SciColorFromText(const QString &Text)
{
    QString t = Text.trimmed();
    if (t.startsWith(QLatin1Char('#')))
        t = t.mid(1);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        t = t.mid(2);
    else
        return std::nullopt;
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    if (t.size() == 6)
        return QColor(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
    // Times 17 doubles a hex digit: in #F80 the 8 becomes 136, which is 0x88, so the result equals
    // #FF8800.
    if (t.size() == 3)
        return QColor(int((v >> 8) & 0xF) * 17, int((v >> 4) & 0xF) * 17, int(v & 0xF) * 17);
    return std::nullopt;
}

// Each channel is padded to two digits so that SciColorFromText can read the text back: (0, 10,
// 255) gives "#000AFF".
QString SciColorToText(const QColor &Color)
{
    return QStringLiteral("#%1%2%3")
        .arg(Color.red(), 2, 16, QLatin1Char('0'))
        .arg(Color.green(), 2, 16, QLatin1Char('0'))
        .arg(Color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

// The three weights add up to 1, so a grey has its own level as brightness and the result stays
// within 0 to 255.
int SciColorBrightness(const QColor &Color)
{
    const double r = Color.red(), g = Color.green(), b = Color.blue();
    return RoundHalfEven(std::sqrt(0.241 * r * r + 0.691 * g * g + 0.068 * b * b));
}

// The limit itself counts as dark: #808080 has brightness 128 and asks for inversion, #818181 does
// not.
bool SciColorsNeedInversion(const QColor &Background)
{
    return SciColorBrightness(Background) <= 128;
}

// Applying it twice gives the first colour back, so values must pass through it exactly once per
// load. The result is opaque.
QColor SciInvertColor(const QColor &Color)
{
    return QColor(255 - Color.red(), 255 - Color.green(), 255 - Color.blue());
}

// Works on a split copy, so the early return can still hand back the untouched text.
// "fore:#000080,bold" becomes "fore:#FFFF7F,bold"; parts other than colours pass through as they
// are.
QString SciInvertStyleValue(const QString &Value)
{
    QStringList parts = Value.split(QLatin1Char(','));
    for (QString &part : parts) {
        const QString head = part.left(5).toLower();
        if (head != QLatin1String("fore:") && head != QLatin1String("back:"))
            continue;
        const std::optional<QColor> c = SciColorFromText(part.mid(5, 20));
        if (!c)
            return Value; // one unreadable colour: the item keeps its value
        part = head + SciColorToText(SciInvertColor(*c));
    }
    return parts.join(QLatin1Char(','));
}

QString SciInvertColorValue(const QString &Value)
{
    const std::optional<QColor> c = SciColorFromText(Value);
    return c ? SciColorToText(SciInvertColor(*c)) : Value;
}

bool SciMatchesMask(const QString &FileName, const QString &Mask)
{
    const QString m = Mask.trimmed();
    if (m.isEmpty())
        return false;
    // Own matcher: '*' and '?' only, every other character literal.
    const QString name = FileName.toCaseFolded();
    const QString mask = m.toCaseFolded();
    // starK is the mask position of the last '*' and starN the name position up to which it has
    // swallowed text. On a mismatch the star takes one more character and matching resumes behind
    // it. With "*.cpp" and "a.b.cpp" the first '.' matches, 'c' fails against 'b', and the star
    // grows until it covers "a.b". Only the last star needs retrying.
    qsizetype n = 0, k = 0, starK = -1, starN = 0;
    while (n < name.size()) {
        if (k < mask.size() && (mask[k] == QLatin1Char('?') || mask[k] == name[n])) {
            ++n;
            ++k;
        } else if (k < mask.size() && mask[k] == QLatin1Char('*')) {
            // A star first stands for nothing; the mismatch branch below lets it grow.
            starK = k++;
            starN = n;
        } else if (starK >= 0) {
            k = starK + 1;
            n = ++starN;
        } else
            return false;
    }
    // Stars left over at the end match the empty rest, so "a*" accepts "a".
    while (k < mask.size() && mask[k] == QLatin1Char('*'))
        ++k;
    return k == mask.size();
}

// Later parts override earlier ones and unknown parts are ignored. Fields not named stay unset,
// which SciApplyStyle reads as "leave alone"; a size that is not a number becomes 0 and is skipped
// there too.
TSciStyle SciParseStyle(const QString &Value)
{
    TSciStyle s;
    for (const QString &raw : Value.split(QLatin1Char(','))) {
        const QString part = raw.trimmed();
        const QString lower = part.toLower();
        if (lower.startsWith(QLatin1String("fore:")))
            s.Fore = SciColorFromText(part.mid(5));
        else if (lower.startsWith(QLatin1String("back:")))
            s.Back = SciColorFromText(part.mid(5));
        else if (lower.startsWith(QLatin1String("font:")))
            s.Font = part.mid(5).trimmed();
        else if (lower.startsWith(QLatin1String("size:")))
            s.Size = part.mid(5).toInt();
        else if (lower == QLatin1String("bold"))
            s.Bold = true;
        else if (lower == QLatin1String("notbold"))
            s.Bold = false;
        else if (lower == QLatin1String("italic") || lower == QLatin1String("italics"))
            s.Italic = true;
        else if (lower == QLatin1String("notitalic") || lower == QLatin1String("notitalics"))
            s.Italic = false;
        else if (lower == QLatin1String("underline") || lower == QLatin1String("underlined"))
            s.Underline = true;
        else if (lower == QLatin1String("eolfilled"))
            s.EolFilled = true;
    }
    return s;
}

// Sends only the fields that are set, so the rest keep what the style already had, normally the
// copy of the default style made in Apply.
void SciApplyStyle(QsciScintillaBase *Editor, int Style, const TSciStyle &S)
{
    using B = QsciScintillaBase;
    if (S.Fore)
        Editor->SendScintilla(B::SCI_STYLESETFORE, Style, SciRgb(*S.Fore));
    if (S.Back)
        Editor->SendScintilla(B::SCI_STYLESETBACK, Style, SciRgb(*S.Back));
    // The temporary UTF-8 buffer lives until the end of the statement, which covers the call.
    if (!S.Font.isEmpty())
        Editor->SendScintilla(B::SCI_STYLESETFONT, Style, S.Font.toUtf8().constData());
    if (S.Size > 0)
        Editor->SendScintilla(B::SCI_STYLESETSIZE, Style, long(S.Size));
    // Tests whether a value is present, not whether it is true: "notbold" must be sent as 0 to
    // switch off an inherited bold.
    if (S.Bold)
        Editor->SendScintilla(B::SCI_STYLESETBOLD, Style, long(*S.Bold));
    if (S.Italic)
        Editor->SendScintilla(B::SCI_STYLESETITALIC, Style, long(*S.Italic));
    if (S.Underline)
        Editor->SendScintilla(B::SCI_STYLESETUNDERLINE, Style, long(*S.Underline));
    if (S.EolFilled)
        Editor->SendScintilla(B::SCI_STYLESETEOLFILLED, Style, long(*S.EolFilled));
}

// ---------------------------------------------------------------------------

void TSciLanguageManager::Clear()
{
    // Pointers obtained from Find are invalid after this. The OnLoadItem hook stays installed.
    FLanguages.clear();
    FCommonStyles.clear();
    FCommon.clear();
}

// "PL/SQL" gives "PLSQL.ini". LoadContent compares against this name to find the language a file
// belongs to.
QString TSciLanguageManager::FileNameOf(const QString &Language)
{
    QString n = Language;
    n.remove(QLatin1Char('/'));
    return n + QStringLiteral(".ini");
}

// The pointer leads into FLanguages, so it holds only until a load appends a language or Clear
// runs.
const TSciLanguage *TSciLanguageManager::Find(const QString &Name) const
{
    for (const TSciLanguage &l : FLanguages)
        if (l.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

TSciLanguage *TSciLanguageManager::FindMutable(const QString &Name)
{
    for (TSciLanguage &l : FLanguages)
        if (l.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return &l;
    return nullptr;
}

bool TSciLanguageManager::LoadFile(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    LoadContent(f.readAll(), QFileInfo(Path).fileName());
    return true;
}

// Loads add up: a repeated style or keyword set replaces the earlier one, while lexer properties
// are appended.
void TSciLanguageManager::LoadContent(const QByteArray &Content, const QString &FileName)
{
    const bool common = FileName.startsWith(QLatin1Char('_'));
    TSciLanguage *target = nullptr;
    if (!common) {
        for (TSciLanguage &l : FLanguages)
            if (FileNameOf(l.Name).compare(FileName, Qt::CaseInsensitive) == 0) {
                target = &l;
                break;
            }
        if (!target) {
            // A lexer file whose language is not declared: it declares itself.
            TSciLanguage l;
            l.Name = QFileInfo(FileName).completeBaseName();
            FLanguages.append(l);
            target = &FLanguages.last();
        }
    }
    // A copy of the item, since the hook may rewrite it; key and value are looked at only
    // afterwards.
    for (TSciPropertyItem item : SciParseProperties(Content)) {
        if (OnLoadItem)
            OnLoadItem(item);
        // Lower case serves the comparisons only. Language and property names are cut from
        // item.Key, because Scintilla's property names are case-sensitive.
        const QString key = item.Key.toLower();
        if (key.startsWith(QLatin1String("language."))) {
            const QString name = item.Key.mid(9).trimmed();
            if (name.isEmpty())
                continue;
            const int bar = item.Value.indexOf(QLatin1Char('|'));
            TSciLanguage *l = FindMutable(name);
            if (!l) {
                FLanguages.append(TSciLanguage{});
                l = &FLanguages.last();
                l->Name = name;
                if (target) // the list may have moved
                    target = FindMutable(QFileInfo(FileName).completeBaseName());
            }
            // "cpp|*.c;*.h" splits into the lexer "cpp" and the masks "*.c;*.h". Without a bar the
            // whole value is the lexer and the masks are emptied.
            l->Lexer = (bar < 0 ? item.Value : item.Value.left(bar)).trimmed();
            l->Extensions = bar < 0 ? QString() : item.Value.mid(bar + 1).trimmed();
            continue;
        }
        // In a common file, keys such as "lexer" have no special meaning and end in FCommon; in a
        // language file an unknown key is dropped.
        QMap<int, QString> *styles = target ? &target->Styles : &FCommonStyles;
        if (key.startsWith(QLatin1String("style."))) {
            bool ok = false;
            const int n = key.mid(6).toInt(&ok);
            if (ok && n >= 0 && n < 256)
                (*styles)[n] = item.Value;
        } else if (target && key.startsWith(QLatin1String("keywords."))) {
            bool ok = false;
            const int n = key.mid(9).toInt(&ok);
            // Scintilla has nine keyword sets, 0 to 8.
            if (ok && n >= 0 && n < 9)
                target->Keywords[n] = item.Value;
        } else if (target && key.startsWith(QLatin1String("property."))) {
            target->Properties.append({item.Key.mid(9), item.Value});
        } else if (target && key == QLatin1String("lexer")) {
            target->Lexer = item.Value;
        } else if (target && key == QLatin1String("extensions")) {
            target->Extensions = item.Value;
        } else if (!target)
            FCommon[key] = item.Value;
    }
}

QStringList TSciLanguageManager::LanguagesForFile(const QString &FileName) const
{
    QStringList result;
    const QString name = QFileInfo(FileName).fileName();
    for (const TSciLanguage &l : FLanguages) {
        for (const QString &mask : l.Extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (SciMatchesMask(name, mask)) {
                if (!result.contains(l.Name.trimmed()))
                    result << l.Name.trimmed();
                // One matching mask is enough for this language.
                break;
            }
    }
    return result;
}

void TSciLanguageManager::Apply(QsciScintillaBase *Editor, const QString &Language, const QFont &Font,
                                const QColor &DefaultFore, const QColor &DefaultBack) const
{
    using B = QsciScintillaBase;
    // "null" may have a file of its own (plain-text styles); it never has a lexer.
    const TSciLanguage *lang = Find(Language);
    const QString lexer = lang && !lang->Lexer.isEmpty() ? lang->Lexer : QStringLiteral("null");
    // The lexer comes first because keywords are handed to the lexer that is current.
    Editor->SendScintilla(B::SCI_SETLEXERLANGUAGE, 0UL, lexer.toLatin1().constData());

    // The default style first: every other style starts from it.
    Editor->SendScintilla(B::SCI_STYLERESETDEFAULT);
    // The common default style, then the editor's font and the viewer's
    // colours over it (the user's choices).
    TSciStyle def = SciParseStyle(FCommonStyles.value(B::STYLE_DEFAULT));
    def.Font = Font.family();
    // A font sized in pixels reports -1 points, hence the fallback to 10.
    def.Size = Font.pointSize() > 0 ? Font.pointSize() : 10;
    def.Bold = Font.bold();
    def.Italic = Font.italic();
    if (DefaultFore.isValid())
        def.Fore = DefaultFore;
    if (DefaultBack.isValid())
        def.Back = DefaultBack;
    SciApplyStyle(Editor, B::STYLE_DEFAULT, def);
    // Copies the default style into every other style and so wipes the previous language's look.
    // It must run after the default is complete and before any single style is set.
    Editor->SendScintilla(B::SCI_STYLECLEARALL);
    for (auto it = FCommonStyles.cbegin(); it != FCommonStyles.cend(); ++it)
        if (it.key() != B::STYLE_DEFAULT)
            SciApplyStyle(Editor, it.key(), SciParseStyle(it.value()));
    if (!lang)
        return;
    for (const auto &[name, value] : lang->Properties)
        Editor->SendScintilla(B::SCI_SETPROPERTY, name.toLatin1().constData(), value.toUtf8().constData());
    for (auto it = lang->Keywords.cbegin(); it != lang->Keywords.cend(); ++it)
        Editor->SendScintilla(B::SCI_SETKEYWORDS, (unsigned long)it.key(), it.value().toUtf8().constData());
    // Sent after the common styles, so a language's style overrides the common one with the same
    // number field by field; fields it leaves out keep the common value.
    for (auto it = lang->Styles.cbegin(); it != lang->Styles.cend(); ++it)
        SciApplyStyle(Editor, it.key(), SciParseStyle(it.value()));
    // No colouring here: the editor styles in the background (idle styling)
    // and what it paints first, so a large file shows at once.
}
