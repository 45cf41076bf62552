/*
 * Presents one file through two stacked widgets: a binary and text view, and a rich text pane for
 * RTF. The binary view is opened in both cases and is the source of the file name, size, code page
 * and colours, while the current mode decides which widget answers position, selection and search
 * calls. The rich text pane is filled lazily by LoadRtf, on a switch to RTF mode or on opening a
 * file while in it, and a loaded flag prevents repeated conversion. Offsets are bytes of the file
 * in the binary view but characters of the rendered document in the rich text pane.
 */
#include "TLATViewer.h"

#include "TLRtfReader.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QStackedLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace {
// An RTF document is read whole; beyond this it is cut (a viewer, not an editor).
constexpr qint64 cRtfMaxBytes = 64ll << 20;
} // namespace

// Both widgets are created as children of this one, so Qt deletes them with it and the destructor
// has nothing to do. Their notifications are passed on with the viewer itself as sender, so a
// listener never sees the inner widgets.
TTLATViewer::TTLATViewer(QWidget *Owner) : QWidget(Owner)
{
    FStack = new QStackedLayout(this);
    FStack->setContentsMargins(0, 0, 0, 0);
    FBinHex = new TTLATBinHex(this);
    FBinHex->setObjectName(QStringLiteral("TLBinHex"));
    FBinHex->OnPositionChanged = [this](QObject *) {
        if (OnPositionChanged)
            OnPositionChanged(this);
    };
    FBinHex->OnSelectionChange = [this](QObject *) {
        if (OnSelectionChange)
            OnSelectionChange(this);
    };
    FRichEdit = new QTextEdit(this);
    FRichEdit->setObjectName(QStringLiteral("RichEdit"));
    FRichEdit->setReadOnly(true);
    FRichEdit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    // The pane also emits this signal when it is cleared or filled by code, so the mode is tested
    // to keep a hidden pane from reporting moves.
    QObject::connect(FRichEdit, &QTextEdit::cursorPositionChanged, this, [this] {
        if (FMode == vmodeRTF && OnPositionChanged)
            OnPositionChanged(this);
    });
    QObject::connect(FRichEdit, &QTextEdit::selectionChanged, this, [this] {
        if (FMode == vmodeRTF && OnSelectionChange)
            OnSelectionChange(this);
    });
    FStack->addWidget(FBinHex);
    FStack->addWidget(FRichEdit);
    FStack->setCurrentWidget(FBinHex);
    setFocusProxy(FBinHex);
}

TTLATViewer::~TTLATViewer() = default;

// The pane is emptied before the new file is tried, so when opening fails no text of the previous
// document is left in it.
bool TTLATViewer::Open(const QString &FileName)
{
    FRtfLoaded = false;
    FRichEdit->clear();
    if (!FBinHex->Open(FileName))
        return false;
    if (FMode == vmodeRTF)
        LoadRtf();
    return true;
}

void TTLATViewer::Close()
{
    FBinHex->Close();
    FRichEdit->clear();
    FRtfLoaded = false;
}

bool TTLATViewer::IsFileOpened() const
{
    return FBinHex->IsFileOpened();
}

QString TTLATViewer::FileName() const
{
    return FBinHex->FileName();
}

int64_t TTLATViewer::FileSize() const
{
    return FBinHex->FileSize();
}

void TTLATViewer::Reload()
{
    FBinHex->Reload();
    if (FMode == vmodeRTF) {
        FRtfLoaded = false;
        LoadRtf();
    }
}

// Switches the visible widget and hands the focus over to it.
void TTLATViewer::SetMode(TATViewerMode AMode)
{
    // Read before the switch, because hiding the current widget takes its focus away and the
    // answer would then be lost.
    const bool hadFocus = FBinHex->hasFocus() || FRichEdit->hasFocus();
    FMode = AMode;
    if (AMode == vmodeRTF) {
        LoadRtf();
        FStack->setCurrentWidget(FRichEdit);
        setFocusProxy(FRichEdit);
    } else {
        // The number is carried over unchanged, so the modes other than RTF must have the same
        // values in both enumerations.
        FBinHex->SetMode(static_cast<TATBinHexMode>(int(AMode)));
        FStack->setCurrentWidget(FBinHex);
        setFocusProxy(FBinHex);
    }
    // Goes through the focus proxy set above, so the proxy must already point to the new widget.
    if (hadFocus)
        setFocus();
}

// Reads the file afresh by name instead of through the binary view. Data that does not look like
// RTF is shown as plain text decoded as UTF-8, whatever code page is set.
void TTLATViewer::LoadRtf()
{
    if (FRtfLoaded || !FBinHex->IsFileOpened())
        return;
    QFile f(FBinHex->FileName());
    QByteArray data;
    if (f.open(QIODevice::ReadOnly))
        data = f.read(cRtfMaxBytes);
    if (TLRtfReader::LooksLikeRtf(data))
        FRichEdit->setHtml(TLRtfReader::RtfToHtml(data));
    else
        FRichEdit->setPlainText(QString::fromUtf8(data));
    // Set even when the read gave nothing, so later switches to RTF mode do not try again until
    // the flag is cleared.
    FRtfLoaded = true;
    ApplyRtfColours();
}

void TTLATViewer::SetRtfBlackOnWhite(bool AValue)
{
    FRtfBlackOnWhite = AValue;
    ApplyRtfColours();
}

// Changes a copy of the palette, so roles other than base and text keep their colours. The binary
// view holds the configured pair, hence the colour setters must update it before calling this.
void TTLATViewer::ApplyRtfColours()
{
    QPalette pal = FRichEdit->palette();
    if (FRtfBlackOnWhite) {
        pal.setColor(QPalette::Base, Qt::white);
        pal.setColor(QPalette::Text, Qt::black);
    } else {
        pal.setColor(QPalette::Base, FBinHex->TextBackColor());
        pal.setColor(QPalette::Text, FBinHex->TextColor());
    }
    FRichEdit->setPalette(pal);
}

// --- positions -----------------------------------------------------------------------------

int64_t TTLATViewer::PosOffset() const
{
    if (FMode == vmodeRTF) {
        const QTextCursor c = FRichEdit->textCursor();
        // With a selection this is its end, whichever way it was made: characters 10 to 25 give 25
        // even if the cursor stands at 10.
        return c.selectionEnd();
    }
    return FBinHex->CaretPositionOffset();
}

void TTLATViewer::SetPosOffset(int64_t Value)
{
    if (FMode == vmodeRTF) {
        if (FRichEdit->document()->isEmpty())
            return;
        QTextCursor c = FRichEdit->textCursor();
        // The count includes the closing paragraph mark, so the last valid cursor position is one
        // less. Clamping to it in 64 bits also makes the narrowing to int lossless.
        const int last = std::max(0, FRichEdit->document()->characterCount() - 1);
        c.setPosition(int(std::clamp<int64_t>(Value, 0, last)));
        FRichEdit->setTextCursor(c);
        FRichEdit->ensureCursorVisible();
        return;
    }
    FBinHex->SetPosOffset(Value);
}

int64_t TTLATViewer::PosLine() const
{
    // Blocks are paragraphs numbered from 0, so a paragraph wrapped over several screen lines
    // counts as one line.
    if (FMode == vmodeRTF)
        return FRichEdit->textCursor().blockNumber() + 1;
    return FBinHex->GetPosLine();
}

void TTLATViewer::SetPosLine(int32_t Value)
{
    if (FMode == vmodeRTF) {
        const QTextBlock b = FRichEdit->document()->findBlockByNumber(Value - 1);
        // A line number outside the document finds no block, and the cursor stays where it is.
        if (!b.isValid())
            return;
        QTextCursor c = FRichEdit->textCursor();
        c.setPosition(b.position());
        FRichEdit->setTextCursor(c);
        return;
    }
    FBinHex->SetPosLine(Value);
}

int64_t TTLATViewer::PosPercent() const
{
    if (FMode == vmodeRTF) {
        const int len = FRichEdit->document()->characterCount();
        // Widened before multiplying, since 30,000,000 times 100 no longer fits in 32 bits. A
        // count of 201 has end position 200, so position 50 gives 25 percent; an empty document
        // counts 1 and is answered with 0 instead of dividing by zero.
        return len > 1 ? int64_t(FRichEdit->textCursor().position()) * 100 / (len - 1) : 0;
    }
    return FBinHex->GetPosPercent();
}

void TTLATViewer::SetPosPercent(int32_t Value)
{
    if (FMode == vmodeRTF) {
        const int64_t len = std::max(0, FRichEdit->document()->characterCount() - 1);
        // The inverse of PosPercent, rounded down: 25 percent of an end position of 200 goes to
        // 50.
        SetPosOffset(int64_t(std::clamp(Value, 0, 100)) * len / 100);
        return;
    }
    FBinHex->SetPosPercent(Value);
}

// --- selection ------------------------------------------------------------------------------

int64_t TTLATViewer::SelStart() const
{
    if (FMode == vmodeRTF)
        return FRichEdit->textCursor().selectionStart();
    return FBinHex->SelStart();
}

int64_t TTLATViewer::SelLength() const
{
    if (FMode == vmodeRTF) {
        const QTextCursor c = FRichEdit->textCursor();
        return c.selectionEnd() - c.selectionStart();
    }
    return FBinHex->SelLength();
}

void TTLATViewer::SetSelection(int64_t AStart, int64_t ALength, bool AScroll)
{
    if (FMode == vmodeRTF) {
        QTextCursor c = FRichEdit->textCursor();
        const int last = std::max(0, FRichEdit->document()->characterCount() - 1);
        // The first call sets the anchor and the second moves only the cursor, which creates the
        // selection. Each end is clamped separately: with last at 100, start 90 and length 50
        // select 90 to 100.
        c.setPosition(int(std::clamp<int64_t>(AStart, 0, last)));
        c.setPosition(int(std::clamp<int64_t>(AStart + ALength, 0, last)), QTextCursor::KeepAnchor);
        FRichEdit->setTextCursor(c);
        if (AScroll)
            FRichEdit->ensureCursorVisible();
        return;
    }
    FBinHex->SetSelection(AStart, ALength, AScroll, true, true);
}

void TTLATViewer::SelectAll()
{
    if (FMode == vmodeRTF)
        FRichEdit->selectAll();
    else
        FBinHex->SelectAll();
}

void TTLATViewer::SelectNone()
{
    if (FMode == vmodeRTF) {
        QTextCursor c = FRichEdit->textCursor();
        c.clearSelection();
        // textCursor returns a copy, so clearing its selection shows only once it is set back. The
        // cursor position is kept.
        FRichEdit->setTextCursor(c);
    } else {
        FBinHex->SelectNone(true);
    }
}

QString TTLATViewer::TextSelTextW() const
{
    if (FMode == vmodeRTF)
        return FRichEdit->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return FBinHex->SelTextW();
}

QString TTLATViewer::TextSelTextShortW() const
{
    // The limit shortens the result, not the work: the whole selection is still extracted first.
    if (FMode == vmodeRTF)
        return TextSelTextW().left(TTLATBinHex::cSelShortLimit);
    return FBinHex->SelTextShortW();
}

// The 8-bit forms: the text as the current code page can hold it. With a
// UTF-8 page that is everything; a single-byte page loses what it lacks.
QString TTLATViewer::TextSelText() const
{
    const QString w = TextSelTextW();
    if (FBinHex->TextEncoding() == 65001)
        return w;
    // The round trip through the code page shows the text as that page would keep it.
    return FBinHex->DecodeBytes(FBinHex->EncodeText(w));
}

QString TTLATViewer::TextSelTextShort() const
{
    const QString w = TextSelTextShortW();
    if (FBinHex->TextEncoding() == 65001)
        return w;
    return FBinHex->DecodeBytes(FBinHex->EncodeText(w));
}

void TTLATViewer::CopyToClipboard() const
{
    const QString t = TextSelTextW();
    // An empty selection leaves the present clipboard contents alone.
    if (!t.isEmpty())
        QApplication::clipboard()->setText(t);
}

// --- search ---------------------------------------------------------------------------------

bool TTLATViewer::FindFirst(const QString &AText, TATFindOptions AOptions, int64_t AFromPos)
{
    if (FMode == vmodeRTF) {
        QTextDocument::FindFlags flags;
        if (AOptions & ftfCaseSens)
            flags |= QTextDocument::FindCaseSensitively;
        if (AOptions & ftfWholeWords)
            flags |= QTextDocument::FindWholeWords;
        if (AOptions & ftfBackward)
            flags |= QTextDocument::FindBackward;
        // A negative start means searching from the present cursor. Otherwise the cursor is moved
        // first, because the pane's find starts from it, and moving it also drops the old
        // selection.
        if (AFromPos >= 0) {
            QTextCursor c = FRichEdit->textCursor();
            c.setPosition(int(std::min<int64_t>(AFromPos, std::max(0, FRichEdit->document()->characterCount() - 1))));
            FRichEdit->setTextCursor(c);
        }
        return FRichEdit->find(AText, flags);
    }
    const bool found = FBinHex->FindFirst(AText, AOptions, AFromPos);
    if (found)
        FBinHex->UpdateForSelectionBySearch();
    return found;
}

bool TTLATViewer::FindNext(bool AFindPrevious)
{
    if (FMode == vmodeRTF) {
        const TATFindOptions o = FBinHex->SearchOptions();
        QTextDocument::FindFlags flags;
        if (o & ftfCaseSens)
            flags |= QTextDocument::FindCaseSensitively;
        if (o & ftfWholeWords)
            flags |= QTextDocument::FindWholeWords;
        // The two directions combine as an exclusive or: asking for the previous hit of a backward
        // search goes forward.
        if (bool(o & ftfBackward) != AFindPrevious)
            flags |= QTextDocument::FindBackward;
        return FRichEdit->find(FBinHex->SearchString(), flags);
    }
    // Continues one character from the start of the last hit, not from its end, so overlapping
    // hits count: "aa" in "aaaa" is found at 0, 1 and 2.
    const bool found = FBinHex->FindNext(AFindPrevious);
    if (found)
        FBinHex->UpdateForSelectionBySearch();
    return found;
}

int64_t TTLATViewer::SearchResultStart() const
{
    return FBinHex->SearchResultStart();
}

int64_t TTLATViewer::SearchResultLength() const
{
    return FBinHex->SearchResultLength();
}

// --- settings -------------------------------------------------------------------------------

void TTLATViewer::SetTextWrap(bool AValue)
{
    FBinHex->SetTextWrap(AValue);
    FRichEdit->setLineWrapMode(AValue ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TTLATViewer::SetTextWidth(int AValue)
{
    FBinHex->SetTextWidth(AValue);
}

void TTLATViewer::SetTextWidthFit(bool AValue)
{
    FBinHex->SetTextWidthFit(AValue);
}

void TTLATViewer::SetTextMaxLineLength(int AValue)
{
    FBinHex->SetTextMaxLineLength(AValue);
}

void TTLATViewer::SetTextNonPrintable(bool AValue)
{
    FBinHex->SetTextNonPrintable(AValue);
}

void TTLATViewer::SetTextFont(const QFont &AFont)
{
    FBinHex->setFont(AFont);
}

void TTLATViewer::SetTextColor(const QColor &AColor)
{
    FBinHex->SetTextColor(AColor);
    ApplyRtfColours();
}

void TTLATViewer::SetTextBackColor(const QColor &AColor)
{
    FBinHex->SetTextBackColor(AColor);
    ApplyRtfColours();
}

void TTLATViewer::SetTextColorHex(const QColor &AColor)
{
    FBinHex->SetTextColorHex(AColor);
}

void TTLATViewer::SetTextColorHex2(const QColor &AColor)
{
    FBinHex->SetTextColorHex2(AColor);
}

void TTLATViewer::SetTextColorHexBack(const QColor &AColor)
{
    FBinHex->SetTextColorHexBack(AColor);
}

void TTLATViewer::SetTextEncoding(int ACodePage)
{
    // Text already in the rich text pane is not decoded again; there the page matters only to the
    // 8-bit selection forms.
    FBinHex->SetTextEncoding(ACodePage);
}

int TTLATViewer::TextEncoding() const
{
    return FBinHex->TextEncoding();
}
