/*
 * Shows one file read-only in a Scintilla editor, with an optional minimap docked on either side.
 * OpenFile settles encoding and language, then brings the text in as UTF-8; SelectedBytes uses the
 * same code page to turn a selection back into the file's bytes. Settings files fill FLanguages
 * through LoadItem and reach the editor through ApplyLanguage, which ends in ApplyColors and the
 * minimap's colours. Inversion happens while a settings file loads, so the background must be set
 * and evaluated before SetStyles. Update, zoom and fold events keep the minimap in step.
 */
#include "viewer/code/frmScintilla.h"

#include "platform/nativefs/TLNativeFS.h"
#include "viewer/TLCodePages.h"
#include "viewer/code/TLSciEncoding.h"
#include "viewer/code/TLSciMinimap.h"

#include <Qsci/qsciscintilla.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

using B = QsciScintillaBase;

// Bytes per read in OpenFile's loop, 2 x 1024 x 1024.
constexpr qint64 kBlockSize = 2097152;
// Margin 0 holds the line numbers, margin 1 is hidden, and this one takes the fold markers and
// their clicks.
constexpr int kFoldMargin = 2;
constexpr int kMinimapPanelWidth = 151;

// Red goes into the lowest byte, as Scintilla expects: #123456 becomes 0x563412.
long SciRgb(const QColor &c)
{
    return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16);
}

// Such bytes read the same in UTF-8, so the callers can skip a conversion. Empty input counts as
// ASCII.
bool IsAscii(const QByteArray &b)
{
    const char *p = b.constData();
    const qsizetype n = b.size();
    // The cast matters where char is signed: there a byte of 0x80 or more would be negative and
    // pass the test.
    for (qsizetype i = 0; i < n; ++i)
        if (uchar(p[i]) >= 0x80)
            return false;
    return true;
}

// The lexer counts as well as the name, so a language called otherwise but using the xml lexer
// also has its XML declaration read in OpenFile.
bool IsXmlLanguage(const TSciLanguageManager &m, const QString &language)
{
    if (language.compare(QLatin1String("XML"), Qt::CaseInsensitive) == 0)
        return true;
    const TSciLanguage *l = m.Find(language);
    return l && l->Lexer.compare(QLatin1String("xml"), Qt::CaseInsensitive) == 0;
}

} // namespace

TfrmScintilla::TfrmScintilla(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmScintilla"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // Left dock | editor | right dock; the minimap panel sits in one dock.
    SpTBXSplitter2 = new QSplitter(Qt::Horizontal, this);
    SpTBXSplitter2->setObjectName(QStringLiteral("SpTBXSplitter2"));
    SpTBXSplitter2->setChildrenCollapsible(false);
    mdckLeft = new QWidget(SpTBXSplitter2);
    mdckLeft->setObjectName(QStringLiteral("mdckLeft"));
    new QVBoxLayout(mdckLeft);
    mdckLeft->layout()->setContentsMargins(0, 0, 0, 0);
    mdckLeft->hide();
    // The splitters are nested: the outer one holds the left dock and this inner one, the inner
    // one the editor and the right dock. SizeDock relies on that to choose which splitter to set.
    SpTBXSplitter1 = new QSplitter(Qt::Horizontal, SpTBXSplitter2);
    SpTBXSplitter1->setObjectName(QStringLiteral("SpTBXSplitter1"));
    SpTBXSplitter1->setChildrenCollapsible(false);
    SpTBXSplitter2->addWidget(mdckLeft);
    SpTBXSplitter2->addWidget(SpTBXSplitter1);
    // Extra width goes to the side with the editor, so a dock keeps its size when the window
    // grows.
    SpTBXSplitter2->setStretchFactor(1, 1);

    editor = new QsciScintilla(SpTBXSplitter1);
    editor->setObjectName(QStringLiteral("editor"));
    editor->setFrameShape(QFrame::NoFrame);
    mdckRight = new QWidget(SpTBXSplitter1);
    mdckRight->setObjectName(QStringLiteral("mdckRight"));
    new QVBoxLayout(mdckRight);
    mdckRight->layout()->setContentsMargins(0, 0, 0, 0);
    mdckRight->hide();
    SpTBXSplitter1->addWidget(editor);
    SpTBXSplitter1->addWidget(mdckRight);
    SpTBXSplitter1->setStretchFactor(0, 1);
    lay->addWidget(SpTBXSplitter2);

    // The panel starts in the right dock; SetMinimapOnRight moves it between the two.
    dckpnlDocumentMap = new QWidget(mdckRight);
    dckpnlDocumentMap->setObjectName(QStringLiteral("dckpnlDocumentMap"));
    auto *mapLay = new QVBoxLayout(dckpnlDocumentMap);
    mapLay->setContentsMargins(0, 0, 0, 0);
    mapLay->setSpacing(0);
    lblDocumentMap = new QLabel(QStringLiteral("Document Minimap"), dckpnlDocumentMap);
    lblDocumentMap->setObjectName(QStringLiteral("lblDocumentMap"));
    lblDocumentMap->setMaximumHeight(50);
    mapLay->addWidget(lblDocumentMap);
    mdckRight->layout()->addWidget(dckpnlDocumentMap);
    mdckRight->resize(kMinimapPanelWidth, mdckRight->height());
    dckpnlDocumentMap->hide();
    // Brings the panel's resize events to eventFilter, which refits the minimap.
    dckpnlDocumentMap->installEventFilter(this);

    editor->SendScintilla(B::SCI_SETBUFFEREDDRAW, 0UL);
    editor->SendScintilla(B::SCI_SETCODEPAGE, 65001UL);
    const QPalette pal = editor->palette();
    FColorSelBackground = pal.color(QPalette::Highlight);
    editor->SendScintilla(B::SCI_SETSELBACK, 1UL, SciRgb(FColorSelBackground));
    editor->SendScintilla(B::SCI_SETSELALPHA, 125UL);
    editor->SendScintilla(B::SCI_SETSCROLLWIDTHTRACKING, 1UL);
    // Width tracking only ever widens the horizontal range, so it starts from the smallest value
    // and grows with the lines shown.
    editor->SendScintilla(B::SCI_SETSCROLLWIDTH, 1UL);
    // Margins: line numbers, no symbols, folding.
    editor->SendScintilla(B::SCI_SETMARGINTYPEN, 0UL, long(B::SC_MARGIN_NUMBER));
    editor->SendScintilla(B::SCI_SETMARGINWIDTHN, 1UL, 0L);
    editor->SendScintilla(B::SCI_SETMARGINTYPEN, (unsigned long)kFoldMargin, long(B::SC_MARGIN_SYMBOL));
    // Limits this margin to the folder markers, numbers 25 to 31.
    editor->SendScintilla(B::SCI_SETMARGINMASKN, (unsigned long)kFoldMargin, long(B::SC_MASK_FOLDERS));
    // Without this Scintilla sends no click notification for the margin, and EditorMarginClick
    // would not run.
    editor->SendScintilla(B::SCI_SETMARGINSENSITIVEN, (unsigned long)kFoldMargin, 1L);
    // Scintilla refuses text changes from here on; OpenFile and Clear lift the lock while they
    // work and set it again.
    editor->SendScintilla(B::SCI_SETREADONLY, 1UL);
    FFont = QFont(QStringLiteral("DejaVu Sans Mono"), 10);
    FFont.setStyleHint(QFont::Monospace);

    // Entering the frame puts the focus into the editor.
    setFocusProxy(editor);
    // Installed before any settings file can load, so each item passes LoadItem before it is
    // stored.
    FLanguages.OnLoadItem = [this](TSciPropertyItem &item) { LoadItem(item); };
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int) { EditorUpdateUI(); });
    // Zooming changes how many lines fit, so the minimap's rectangle has to follow.
    connect(editor, &QsciScintillaBase::SCN_ZOOM, this, [this] { EditorUpdateUI(); });
    connect(editor, &QsciScintillaBase::SCN_MARGINCLICK, this,
            [this](int position, int, int margin) { EditorMarginClick(position, margin); });
    // No language is loaded yet, so this sets up plain text with the font chosen above.
    ApplyLanguage();
    SetCodeFoldingVisibility(true);
    adjustLineNumberingSize();
}

TfrmScintilla::~TfrmScintilla()
{
    // Dropped first, so that nothing during teardown calls back into the owner.
    OnScintillaUpdateUI = nullptr;
    // Runs while the editor still exists; the child widgets go later, in the base class
    // destructor.
    HideMinimap();
}

// ---------------------------------------------------------------------------
// Loading

bool TfrmScintilla::OpenFile(const QString &Path, const TEncoding *Encoding)
{
    // Stored before the checks, so it names the requested file even when the call returns false.
    // The language choice below reads it.
    FFilename = Path;
    if (!editor || !NativeFileExists(Path))
        return false;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false;

    // A read-only document would ignore the clearing and appending. Undo recording is off so that
    // the loaded text is not kept a second time as an undo step.
    editor->SendScintilla(B::SCI_SETREADONLY, 0UL);
    editor->SendScintilla(B::SCI_SETUNDOCOLLECTION, 0UL);
    editor->SendScintilla(B::SCI_CLEARALL);
    FCharSet = Encoding ? *Encoding : AutoDetectCharacterSet(&file);
    if (Encoding) {
        // A given encoding still skips its byte-order mark.
        const QByteArray head = file.peek(3);
        // The mark is skipped only if it fits the given encoding. peek left the position at the
        // start, so without a seek the loop reads from the first byte.
        if (FCharSet.Kind() == TEncoding::ekUTF8 && head.startsWith("\xEF\xBB\xBF"))
            file.seek(3);
        else if ((FCharSet.Kind() == TEncoding::ekUnicode && head.startsWith("\xFF\xFE")) ||
                 (FCharSet.Kind() == TEncoding::ekBigEndianUnicode && head.startsWith("\xFE\xFF")))
            file.seek(2);
    }
    // The editor always holds UTF-8: 8-bit files are converted on the way in.
    editor->SendScintilla(B::SCI_SETCODEPAGE, 65001UL);
    // Has to come before the XML check, which reads FCurrentLanguage, and before folding is
    // switched off, since choosing a language switches it on.
    setHighlighterForCurrentFileName();
    editor->SendScintilla(B::SCI_SETIDLESTYLING, (unsigned long)B::SC_IDLESTYLING_ALL);
    if (FMinimap && FMinimap->Minimap())
        FMinimap->Minimap()->SendScintilla(B::SCI_SETIDLESTYLING, (unsigned long)B::SC_IDLESTYLING_ALL);
    // Keeps the lexer from working out fold levels while the text comes in; it is turned on again
    // at the end.
    SetCodeFoldingVisibility(false);

    // The preset page applies unless an XML declaration names another one.
    FLoadedCodePage = FAnsiCodePage;
    if (FCharSet.Kind() == TEncoding::ekAnsi && IsXmlLanguage(FLanguages, FCurrentLanguage)) {
        const qint64 start = file.pos();
        // Latin-1 maps each byte to one character, so the ASCII text of a declaration is readable
        // whatever the page. The position is put back so that these bytes are loaded too.
        const QByteArray first = file.read(256);
        file.seek(start);
        const int32_t r = XMLDetectEncoding(QString::fromLatin1(first));
        // A page is accepted only if it is UTF-8 or TLCodePageIndexOf finds it; otherwise
        // FAnsiCodePage stays in force.
        if (r != 1 && (r == 65001 || TLCodePageIndexOf(r) >= 0))
            FLoadedCodePage = r;
    }

    const qint64 size = file.size();
    switch (FCharSet.Kind()) {
    case TEncoding::ekAnsi:
    case TEncoding::ekUTF8: {
        // UTF-8 files, and 8-bit files whose page is 65001, go in byte for byte.
        const bool convert = FCharSet.Kind() == TEncoding::ekAnsi && FLoadedCodePage != 65001;
        TTLCodePageConverter conv =
            convert ? TTLCodePageConverter::ForCodePage(FLoadedCodePage) : TTLCodePageConverter();
        // SelectedBytes falls back to the same converter, so text is read and copied with one
        // page.
        if (convert && !conv.IsValid())
            conv = TTLCodePageConverter(0);
        // Read in blocks (the window stays responsive between them), handed
        // to the editor in one piece: each append costs the editor time in
        // proportion to what it already holds.
        QByteArray text;
        // Measured from the current position, so a skipped mark is not counted. Converted text may
        // outgrow this, as a character can take more bytes in UTF-8.
        text.reserve(qsizetype(size - file.pos()));
        QByteArray block;
        while (file.pos() < size) {
            // In a multi-byte page a character can straddle two blocks, so every block passes
            // through the one converter in order, ASCII or not. In a single-byte page no character
            // spans blocks, and ASCII blocks can be added unconverted.
            block = file.read(kBlockSize);
            // Ends the loop on a read error or when the file has become shorter than size; the
            // position would not move any more.
            if (block.isEmpty())
                break;
            // ASCII is the same in every 8-bit page and in UTF-8: most source
            // files need no conversion at all.
            if (convert && (!conv.IsSingleByte() || !IsAscii(block)))
                text += conv.DecodeChunk(block, false).toUtf8();
            else
                text += block;
            // Painting and timers may run, but clicks and keys wait, so the user cannot start
            // another action on a half-loaded view.
            if (file.pos() % kBlockSize == 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        // The closing call carries no bytes, only the flag set to true; what it returns still
        // belongs to the end of the text.
        if (convert)
            text += conv.DecodeChunk({}, true).toUtf8();
        // The length is passed along, so zero bytes in the file do not cut the text short.
        editor->SendScintilla(B::SCI_APPENDTEXT, (unsigned long)text.size(), text.constData());
        break;
    }
    case TEncoding::ekUnicode:
    case TEncoding::ekBigEndianUnicode: {
        // Decoded whole, line ends as the file has them: a line reader would
        // cut long lines and add line ends of its own.
        QStringDecoder dec(FCharSet.Kind() == TEncoding::ekUnicode ? QStringConverter::Utf16LE
                                                                   : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
        // Decoding in one go means no surrogate pair can be split, at the price of holding the raw
        // bytes and the converted text together.
        const QByteArray bytes = file.readAll();
        const QByteArray utf8 = QString(dec.decode(bytes)).toUtf8();
        editor->SendScintilla(B::SCI_APPENDTEXT, (unsigned long)utf8.size(), utf8.constData());
        break;
    }
    }
    file.close();

    editor->SendScintilla(B::SCI_SETUNDOCOLLECTION, 1UL);
    editor->SendScintilla(B::SCI_EMPTYUNDOBUFFER);
    // Needs the final line count, so it follows the append.
    adjustLineNumberingSize();
    editor->SendScintilla(B::SCI_SETSEL, 0UL, 0L);
    editor->SendScintilla(B::SCI_SETREADONLY, 1UL);
    SetCodeFoldingVisibility(true);
    if (FMinimap) {
        // The file may have brought another language, so the minimap takes the new styles before
        // it follows the scroll position.
        FMinimap->RefreshStyling();
        FMinimap->SyncScroll();
    }
    return true;
}

// Gives an 8-bit file's selection in the file's own code page. For UTF-8 and UTF-16 files the
// result is UTF-8.
QByteArray TfrmScintilla::SelectedBytes() const
{
    const long a = editor->SendScintilla(B::SCI_GETSELECTIONSTART);
    const long b = editor->SendScintilla(B::SCI_GETSELECTIONEND);
    if (b <= a)
        return {};
    // The pointer is good only until the document changes, so the bytes are copied at once. Both
    // positions are byte offsets, which makes b - a the length.
    const char *text = reinterpret_cast<const char *>(editor->SendScintilla(B::SCI_GETCHARACTERPOINTER));
    const QByteArray utf8(text + a, b - a);
    if (FCharSet.Kind() != TEncoding::ekAnsi || FLoadedCodePage == 65001 || IsAscii(utf8))
        return utf8;
    TTLCodePageConverter conv = TTLCodePageConverter::ForCodePage(FLoadedCodePage);
    if (!conv.IsValid())
        conv = TTLCodePageConverter(0);
    return conv.Encode(QString::fromUtf8(utf8));
}

// ---------------------------------------------------------------------------
// Languages and settings files

QStringList TfrmScintilla::getAllHighlighterByFileName(const QString &FileName) const
{
    if (FLanguages.MapperEmpty())
        return {};
    return FLanguages.LanguagesForFile(FileName);
}

// Keeps the whole list of matches in FLexerForMask and picks the first, so the order in which
// languages were declared decides between overlapping masks.
QString TfrmScintilla::getHighlighterForCurrentFile()
{
    FLexerForMask = getAllHighlighterByFileName(FFilename);
    return FLexerForMask.isEmpty() ? QString() : FLexerForMask.first();
}

void TfrmScintilla::setHighlighterForCurrentFileName()
{
    SetCurrentLanguage(getHighlighterForCurrentFile());
}

// Empty and unknown names become "null", and a known one takes the spelling of its declaration.
// Naming the current language again is not a no-op: it sends everything to the editor afresh,
// which SetStyles relies on.
void TfrmScintilla::SetCurrentLanguage(const QString &Language)
{
    const QString value = Language.trimmed().isEmpty() ? QStringLiteral("null") : Language.trimmed();
    const bool none = value.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
    const TSciLanguage *l = none ? nullptr : FLanguages.Find(value);
    FCurrentLanguage = l ? l->Name : QStringLiteral("null");
    FCurrentExtensions = l ? l->Extensions : QString();
    ApplyLanguage();
    SetCodeFoldingVisibility(true);
}

// A path is loaded once until ClearStyles; a repeat returns false, just as a missing or unreadable
// file does.
bool TfrmScintilla::SetStyles(const QString &Path)
{
    if (FLoadedStyles.contains(Path, Qt::CaseInsensitive) || !NativeFileExists(Path))
        return false;
    if (!FLanguages.LoadFile(Path))
        return false;
    FStyles = Path;
    FLoadedStyles << Path;
    // Sends the newly loaded items to the editor. A name that was unknown earlier has already
    // become "null", so loading its declaration now does not select it.
    SetCurrentLanguage(FCurrentLanguage);
    if (FMinimap)
        FMinimap->RefreshStyling();
    return true;
}

void TfrmScintilla::ClearStyles()
{
    // Forgets only which paths were read. The languages and styles stay in FLanguages, and the
    // next SetStyles loads over them.
    FLoadedStyles.clear();
}

// Rewrites colours before they are stored, so a later change of FColorsAreInverted does not touch
// values already loaded; the files must be read again. Other keys pass unchanged.
void TfrmScintilla::LoadItem(TSciPropertyItem &Item)
{
    if (!FColorsAreInverted)
        return;
    const QString key = Item.Key.toLower();
    if (key == QLatin1String("style") || key.startsWith(QLatin1String("style.")))
        Item.Value = SciInvertStyleValue(Item.Value);
    else if (key == QLatin1String("foldmargincolor") || key == QLatin1String("foldmarginhighlightcolor"))
        Item.Value = SciInvertColorValue(Item.Value);
}

// Fold margin colours are common settings but not styles, so Apply leaves them out and ApplyColors
// sends them.
void TfrmScintilla::ApplyLanguage()
{
    FLanguages.Apply(editor, FCurrentLanguage, FFont, FColorForeground, FColorBackground);
    ApplyColors();
}

// ---------------------------------------------------------------------------
// Colours

void TfrmScintilla::ApplyColors()
{
    const auto fold = SciColorFromText(FLanguages.CommonProperty(QStringLiteral("foldmargincolor")));
    const auto foldHi = SciColorFromText(FLanguages.CommonProperty(QStringLiteral("foldmarginhighlightcolor")));
    const QColor back = FColorBackground.isValid() ? FColorBackground : QColor(Qt::white);
    // The fold margin is drawn from two colours; without settings both take the background, so it
    // blends in.
    editor->SendScintilla(B::SCI_SETFOLDMARGINCOLOUR, 1UL, SciRgb(fold ? *fold : back));
    editor->SendScintilla(B::SCI_SETFOLDMARGINHICOLOUR, 1UL, SciRgb(foldHi ? *foldHi : back));
    if (FColorSelBackground.isValid()) {
        editor->SendScintilla(B::SCI_SETSELBACK, 1UL, SciRgb(FColorSelBackground));
        // Partly transparent, so the syntax colours show through the selection.
        editor->SendScintilla(B::SCI_SETSELALPHA, 125UL);
    }
    // An invalid colour is skipped, not reset: the editor keeps the value it was last given. The
    // same holds for the blocks below.
    if (FColorSelForeground.isValid())
        editor->SendScintilla(B::SCI_SETSELFORE, 1UL, SciRgb(FColorSelForeground));
    if (FColorFocusForeground.isValid())
        editor->SendScintilla(B::SCI_SETCARETFORE, (unsigned long)SciRgb(FColorFocusForeground));
    if (FColorFocusBackground.isValid()) {
        editor->SendScintilla(B::SCI_SETCARETLINEVISIBLE, 1UL);
        editor->SendScintilla(B::SCI_SETCARETLINEBACK, (unsigned long)SciRgb(FColorFocusBackground));
        // 256 is Scintilla's "no alpha" value, which draws the caret line opaque and beneath the
        // text.
        editor->SendScintilla(B::SCI_SETCARETLINEBACKALPHA, 256UL);
    }
    ApplyMinimapColors();
}

// Does nothing while there is no minimap, so ApplyColors can call it at any time. Of the styles
// only the default one changes here; the others come with RefreshStyling.
void TfrmScintilla::ApplyMinimapColors()
{
    if (!FMinimap || !FMinimap->Minimap())
        return;
    QsciScintilla *m = FMinimap->Minimap();
    if (FColorBackground.isValid()) {
        m->SendScintilla(B::SCI_STYLESETBACK, (unsigned long)B::STYLE_DEFAULT, SciRgb(FColorBackground));
        m->SendScintilla(B::SCI_SETFOLDMARGINCOLOUR, 1UL, SciRgb(FColorBackground));
        m->SendScintilla(B::SCI_SETFOLDMARGINHICOLOUR, 1UL, SciRgb(FColorBackground));
    }
    if (FColorForeground.isValid())
        m->SendScintilla(B::SCI_STYLESETFORE, (unsigned long)B::STYLE_DEFAULT, SciRgb(FColorForeground));
    if (FColorSelBackground.isValid())
        m->SendScintilla(B::SCI_SETSELBACK, 1UL, SciRgb(FColorSelBackground));
    if (FColorSelForeground.isValid())
        m->SendScintilla(B::SCI_SETSELFORE, 1UL, SciRgb(FColorSelForeground));
    if (FColorFocusForeground.isValid())
        m->SendScintilla(B::SCI_SETCARETFORE, (unsigned long)SciRgb(FColorFocusForeground));
    if (FColorFocusBackground.isValid()) {
        m->SendScintilla(B::SCI_SETCARETLINEBACK, (unsigned long)SciRgb(FColorFocusBackground));
        m->SendScintilla(B::SCI_SETCARETLINEBACKALPHA, 256UL);
    }
}

// The background is part of the default style from which the others start, so the whole language
// is applied again; the selection and caret setters need only ApplyColors. The inversion flag is
// not updated here.
void TfrmScintilla::SetColorBackground(const QColor &c)
{
    FColorBackground = c;
    ApplyLanguage();
}
void TfrmScintilla::SetColorForeground(const QColor &c)
{
    FColorForeground = c;
    ApplyLanguage();
}
void TfrmScintilla::SetColorSelBackground(const QColor &c)
{
    FColorSelBackground = c;
    ApplyColors();
}
void TfrmScintilla::SetColorSelForeground(const QColor &c)
{
    FColorSelForeground = c;
    ApplyColors();
}
void TfrmScintilla::SetColorFocusForeground(const QColor &c)
{
    FColorFocusForeground = c;
    ApplyColors();
}
void TfrmScintilla::SetColorFocusBackground(const QColor &c)
{
    FColorFocusBackground = c;
    ApplyColors();
}

// An invalid background counts as light. #1E1E1E has brightness 30, at or below 128, so it turns
// inversion on for files loaded afterwards.
void TfrmScintilla::EvaluateIfColorsNeedInversion()
{
    FColorsAreInverted = FColorBackground.isValid() && SciColorsNeedInversion(FColorBackground);
}

QColor TfrmScintilla::InvertColor(const QColor &c) const
{
    return FColorsAreInverted ? SciInvertColor(c) : c;
}

void TfrmScintilla::SetEditorFont(const QFont &f)
{
    FFont = f;
    ApplyLanguage();
    adjustLineNumberingSize();
}

// ---------------------------------------------------------------------------
// Display options

void TfrmScintilla::SetShowNonPrintable(bool Show)
{
    FShowNonPrintable = Show;
    editor->SendScintilla(B::SCI_SETVIEWEOL, (unsigned long)Show);
    editor->SendScintilla(B::SCI_SETVIEWWS, Show ? 1UL : 0UL);
}

// Switching off only stops the lexer's folding; margin and markers stay as they are. Switching on
// repeats the full setup, so it can be called any number of times.
void TfrmScintilla::SetCodeFoldingVisibility(bool Visible)
{
    FFolding = Visible;
    editor->SendScintilla(B::SCI_SETPROPERTY, "fold", Visible ? "1" : "0");
    if (!Visible)
        return;
    // With compact folding a block would also swallow the blank lines after it.
    editor->SendScintilla(B::SCI_SETPROPERTY, "fold.compact", "0");
    editor->SendScintilla(B::SCI_SETMARGINWIDTHN, (unsigned long)kFoldMargin, 14L);
    editor->SendScintilla(B::SCI_SETFOLDFLAGS, 16UL); // a line below contracted headers
    struct
    {
        int Marker, Symbol;
    } const markers[] = {
        {B::SC_MARKNUM_FOLDER, 12},     {B::SC_MARKNUM_FOLDEREND, 13},     {B::SC_MARKNUM_FOLDERMIDTAIL, 11},
        {B::SC_MARKNUM_FOLDEROPEN, 14}, {B::SC_MARKNUM_FOLDEROPENMID, 15}, {B::SC_MARKNUM_FOLDERSUB, 9},
        {B::SC_MARKNUM_FOLDERTAIL, 10},
    };
    // Closed headers get a boxed plus and open ones a boxed minus; the remaining markers are the
    // lines and corners that join them.
    for (const auto &m : markers) {
        editor->SendScintilla(B::SCI_MARKERDEFINE, (unsigned long)m.Marker, long(m.Symbol));
        editor->SendScintilla(B::SCI_MARKERSETFORE, (unsigned long)m.Marker, SciRgb(QColor(Qt::white)));
        editor->SendScintilla(B::SCI_MARKERSETBACK, (unsigned long)m.Marker, SciRgb(QColor(0x80, 0x80, 0x80)));
        editor->SendScintilla(B::SCI_MARKERSETALPHA, (unsigned long)m.Marker, 256L);
    }
}

// Starts at 16 pixels and adds 8 per further digit: 250 lines give 32. From 1000 lines on it stays
// at 40.
void TfrmScintilla::adjustLineNumberingSize()
{
    const long lines = editor->SendScintilla(B::SCI_GETLINECOUNT);
    const long width = lines >= 1000 ? 40 : lines >= 100 ? 32 : lines >= 10 ? 24 : 16;
    editor->SendScintilla(B::SCI_SETMARGINWIDTHN, 0UL, width);
}

int TfrmScintilla::LineNumberMarginWidth() const
{
    return int(editor->SendScintilla(B::SCI_GETMARGINWIDTHN, 0UL));
}

// ---------------------------------------------------------------------------
// Positions

void TfrmScintilla::SetPosLine(int64_t Line)
{
    // Unfolds whatever hides the line before the caret goes there. Lines count from 0, and
    // negative values become 0.
    editor->SendScintilla(B::SCI_ENSUREVISIBLEENFORCEPOLICY, (unsigned long)qMax<int64_t>(0, Line));
    editor->SendScintilla(B::SCI_GOTOLINE, (unsigned long)qMax<int64_t>(0, Line));
}

void TfrmScintilla::SetPosOffset(int64_t Offset)
{
    // Offsets are bytes of the editor's UTF-8 text, which differ from file offsets after a
    // conversion: an accented letter of one byte in the file may take two here.
    const long len = editor->SendScintilla(B::SCI_GETLENGTH);
    editor->SendScintilla(B::SCI_GOTOPOS, (unsigned long)qBound<int64_t>(0, Offset, len));
}

void TfrmScintilla::SetPosPercent(int64_t Percent)
{
    const int64_t len = editor->SendScintilla(B::SCI_GETLENGTH);
    // Multiplied before dividing, in 64 bits, to keep precision: 50 percent of 1001 bytes is 500.
    // Values outside 0 to 100 are caught by the bounds in SetPosOffset.
    SetPosOffset(len * Percent / 100);
}

// ---------------------------------------------------------------------------
// Minimap

void TfrmScintilla::ShowMinimap()
{
    // Created on first use and again after each HideMinimap, which deletes it.
    if (!FMinimap) {
        // The minimap puts its control into the panel's layout itself.
        FMinimap = new TTLSciMinimap(this, dckpnlDocumentMap, editor);
    }
    ApplyMinimapColors();
    FMinimap->RefreshStyling();
    QWidget *dock = FMinimapOnRight ? mdckRight : mdckLeft;
    // isHidden looks at the dock's own state, even if the window is not on screen yet. Only a dock
    // that was hidden is sized, so a width the user has dragged survives a repeated call.
    const bool wasHidden = dock->isHidden();
    dock->show();
    dckpnlDocumentMap->show();
    if (wasHidden)
        SizeDock(dock);
    FMinimapVisible = true;
    // Comes after the panel is shown and sized, so that the minimap fits itself to real
    // dimensions.
    FMinimap->AdaptOnResize();
    FMinimap->SyncScroll();
}

void TfrmScintilla::SizeDock(QWidget *Dock)
{
    // The panel keeps its design width; the editor takes the rest.
    const int w = FMinimapPanelWidth;
    QSplitter *split = Dock == mdckRight ? SpTBXSplitter1 : SpTBXSplitter2;
    // Before the first layout the splitter may be narrower than the panel. With w = 151 the total
    // is at least 453, which leaves 302 for the editor instead of a negative size.
    const int total = qMax(split->width(), w * 3);
    split->setSizes(Dock == mdckRight ? QList<int>{total - w, w} : QList<int>{w, total - w});
}

void TfrmScintilla::HideMinimap()
{
    // The minimap takes its control and small editor with it.
    delete FMinimap;
    // The other methods test this pointer before using the minimap, so it must not keep the
    // deleted address.
    FMinimap = nullptr;
    if (dckpnlDocumentMap)
        dckpnlDocumentMap->hide();
    if (mdckLeft)
        mdckLeft->hide();
    if (mdckRight)
        mdckRight->hide();
    FMinimapVisible = false;
}

void TfrmScintilla::SetMinimapVisible(bool Visible)
{
    if (Visible)
        ShowMinimap();
    else
        HideMinimap();
}

void TfrmScintilla::SetMinimapOnRight(bool OnRight)
{
    FMinimapOnRight = OnRight;
    QWidget *dock = OnRight ? mdckRight : mdckLeft;
    QWidget *other = OnRight ? mdckLeft : mdckRight;
    if (dckpnlDocumentMap->parentWidget() != dock) {
        // Adding the panel to this layout takes it out of the other dock and gives it the new
        // parent.
        dock->layout()->addWidget(dckpnlDocumentMap);
    }
    other->hide();
    // With the minimap off only the side is remembered; ShowMinimap uses it later.
    dock->setVisible(FMinimapVisible);
    if (FMinimapVisible)
        SizeDock(dock);
    if (FMinimap)
        FMinimap->AdaptOnResize();
}

// ---------------------------------------------------------------------------
// Events

bool TfrmScintilla::eventFilter(QObject *Watched, QEvent *E)
{
    if (Watched == dckpnlDocumentMap && E->type() == QEvent::Resize && FMinimap)
        FMinimap->AdaptOnResize();
    // The event is only observed, so the panel still handles its own resize.
    return QWidget::eventFilter(Watched, E);
}

void TfrmScintilla::Clear()
{
    editor->SendScintilla(B::SCI_SETREADONLY, 0UL);
    editor->SendScintilla(B::SCI_CLEARALL);
    // Otherwise the removed text would live on in the undo history. File name and language are
    // left as they were.
    editor->SendScintilla(B::SCI_EMPTYUNDOBUFFER);
    editor->SendScintilla(B::SCI_SETREADONLY, 1UL);
}

// Serves both scroll or selection updates and zooming. The owner's callback runs first, then the
// minimap follows.
void TfrmScintilla::EditorUpdateUI()
{
    if (OnScintillaUpdateUI)
        OnScintillaUpdateUI(this);
    if (FMinimap)
        FMinimap->SyncScroll();
}

void TfrmScintilla::EditorMarginClick(int Position, int Margin)
{
    if (Margin != kFoldMargin)
        return;
    const long line = editor->SendScintilla(B::SCI_LINEFROMPOSITION, (unsigned long)Position);
    const long level = editor->SendScintilla(B::SCI_GETFOLDLEVEL, (unsigned long)line);
    // The level combines depth and flags; only lines that start a fold can be toggled, so clicks
    // beside other lines do nothing.
    if (!(level & B::SC_FOLDLEVELHEADERFLAG))
        return;
    editor->SendScintilla(B::SCI_TOGGLEFOLD, (unsigned long)line);
    // Folding changes which document lines are in view even when the scroll position stays put.
    if (FMinimap)
        FMinimap->SyncScroll();
}
