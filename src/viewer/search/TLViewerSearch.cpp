/*
 * Runs the viewer's find for two kinds of view: the TTLATViewer control, which searches by itself,
 * and a Scintilla editor, driven here by messages. A viewer is attached first, Init then takes the
 * search value and start position from it, and searches do nothing before that. FSearchIsStarted
 * tells a fresh search from a continued one: changing the value, an option or the viewer clears
 * it, so the expression is built again. Both directions pass through DoSearch, which also goes
 * round the end of the document and reports the result to the feedback callback.
 */
#include "viewer/search/TLViewerSearch.h"

#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogExt.h"
#include "viewer/TLATViewer.h"
#include "viewer/code/frmScintilla.h"

#include <Qsci/qsciscintilla.h>

#include <stdexcept>

namespace {

// Scintilla takes colours as 0x00BBGGRR.
long SciColour(const QColor &c)
{
    // Red goes into the lowest byte: red 255, green 128, blue 0 gives 0x0080FF.
    return long(c.red()) | (long(c.green()) << 8) | (long(c.blue()) << 16);
}

// Joins the lines of a selection into one search value: "ab\r\ncd" becomes "abcd".
QString CleanLineEnds(QString s)
{
    int i = 0;
    while (i < s.size() && (s.at(i) == QLatin1Char('\r') || s.at(i) == QLatin1Char('\n')))
        ++i;
    s.remove(0, i);
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    return s;
}

// Marking and clearing must use the same indicator number, or old marks would stay in the editor.
constexpr int cIndicHighlight = 0;

} // namespace

// Blanks are skipped wherever they stand, so "1 2 3" is read as the digits 123. On false, Bytes is
// left empty.
bool HexaToBytes(const QString &Value, QByteArray &Bytes)
{
    Bytes.clear();
    QString digits;
    digits.reserve(Value.size() + 1);
    for (QChar c : Value) {
        if (c == QLatin1Char(' '))
            continue;
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex)
            return false;
        digits.append(c);
    }
    if (digits.isEmpty())
        return false;
    // An odd count gets a leading zero: 123 becomes 0123, which gives the bytes 01 and 23.
    if (digits.size() % 2)
        digits.prepend(QLatin1Char('0'));
    Bytes.reserve(digits.size() / 2);
    for (qsizetype i = 0; i < digits.size(); i += 2)
        Bytes.append(char(digits.mid(i, 2).toInt(nullptr, 16)));
    return true;
}

// Stricter than HexaToBytes, which pads: "0A BC" is accepted here, "ABC" is not, as its digits do
// not form whole bytes.
bool IsStringHexa(const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return false;
    int digits = 0;
    for (QChar c : Text)
        if (c != QLatin1Char(' '))
            ++digits;
    QByteArray b;
    return digits % 2 == 0 && HexaToBytes(Text, b);
}

TTLViewerSearch &GTLViewerSearch()
{
    static TTLViewerSearch instance;
    return instance;
}

// --- properties -------------------------------------------------------------------------------

void TTLViewerSearch::SetSearchValue(const QString &Value)
{
    if (Value != FSearchValue) {
        FSearchIsStarted = false;
        // The marks belong to the old value; the next search sets new ones.
        ClearATHighlight();
    }
    FSearchValue = Value;
}

void TTLViewerSearch::CloseSearch()
{
    FSearchIsStarted = false;
    ClearATHighlight();
}

// Marks already shown are set again with their own text and options, so only the colour changes.
// Without marks the colour just waits for the next search.
void TTLViewerSearch::SetHighlightColor(const QColor &Value)
{
    FHighlightColor = Value;
    if (FVwrATViewer) {
        TTLATBinHex *bh = FVwrATViewer->TLBinHex();
        if (!bh->HighlightText().isEmpty())
            bh->SetHighlight(bh->HighlightText(), bh->HighlightOptions(), Value);
    }
}

void TTLViewerSearch::ClearATHighlight()
{
    if (FVwrATViewer)
        FVwrATViewer->TLBinHex()->ClearHighlight();
}

// An unchanged value returns early, since a real change runs a new search at once and may move the
// selection. The other option setters follow the same pattern.
void TTLViewerSearch::SetCaseSensitive(bool Value)
{
    if (Value == FCaseSensitive)
        return;
    FCaseSensitive = Value;
    RefreshResults();
}

void TTLViewerSearch::SetWholeWordOnly(bool Value)
{
    if (Value == FWholeWordOnly)
        return;
    FWholeWordOnly = Value;
    RefreshResults();
}

void TTLViewerSearch::SetValueIsHexa(bool Value)
{
    if (Value == FValueIsHexa)
        return;
    FValueIsHexa = Value;
    RefreshResults();
}

void TTLViewerSearch::SetHighlightAll(bool Value)
{
    if (Value == FHighlightAll)
        return;
    FHighlightAll = Value;
    RefreshResults();
}

void TTLViewerSearch::SetViewerObject(QObject *Value)
{
    // The same viewer again keeps the running search. A null Value still goes on while a viewer
    // pointer is set, so that pointer gets dropped.
    if (Value == FViewerObject && (Value || (!FVwrATViewer && !FVwrSciEditor)))
        return;
    // Works through FVwrATViewer, so it must run before that pointer is cleared.
    ClearATHighlight();
    FVwrATViewer = nullptr;
    FVwrDSci = nullptr;
    FVwrSciEditor = nullptr;
    FViewerObject = nullptr;
    FSearchIsStarted = false;
    FSciLastValidSearchStart = -1;
    if (!Value)
        return;
    // TfrmScintilla is a frame around an editor, so its inner editor is taken; a bare
    // QsciScintilla is used directly. An object of another type throws with all viewer pointers
    // already null, which leaves the search detached.
    if (auto *at = dynamic_cast<TTLATViewer *>(Value))
        FVwrATViewer = at;
    else if (auto *code = qobject_cast<TfrmScintilla *>(Value)) {
        FVwrDSci = code;
        FVwrSciEditor = code->editor;
    } else if (auto *ed = qobject_cast<QsciScintilla *>(Value))
        FVwrSciEditor = ed;
    else
        throw std::logic_error("Unsupported viewer object!");
    FViewerObject = Value;
}

QsciScintilla *TTLViewerSearch::SciEditor() const
{
    return FVwrSciEditor;
}

// --- running ----------------------------------------------------------------------------------

void TTLViewerSearch::RefreshResults()
{
    FSearchIsStarted = false;
    // Starting at the beginning of the selection, not its end, lets the match now selected be
    // found again if it still fits the new options.
    if (FVwrATViewer)
        FViewerObjectCurrentPosition = FVwrATViewer->SelStart();
    else if (FVwrSciEditor)
        FViewerObjectCurrentPosition = FVwrSciEditor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    else
        return;
    Search();
}

// Clearing the flag makes the next step a fresh one, which builds the expression from the current
// value and options.
bool TTLViewerSearch::Search()
{
    FSearchIsStarted = false;
    return SearchNext();
}

// Must run once with a viewer attached before searches have an effect. The value comes from the
// selection or, without one, from the word at the caret; if neither exists, the former value
// stays.
void TTLViewerSearch::Init()
{
    FSearchIsStarted = false;
    if (FVwrATViewer) {
        TTLATViewer *v = FVwrATViewer;
        if (v->SelLength() == 0 && v->IsTextLayout()) {
            TTLATBinHex *bh = v->TLBinHex();
            // Selecting the word makes it the search value below and shows the user what will be
            // searched.
            bh->SelectLineAtPos(bh->CaretTextPosition(), vbLineWord);
            if (bh->SelLength() > 0)
                bh->ScrollToPos(bh->SelStart());
        }
        if (v->SelLength() > 0)
            FSearchValue = CleanLineEnds(v->TextSelTextShortW());
        // Read after the selection may have changed, so the search starts at the word just
        // selected and not at the caret inside it.
        FViewerObjectCurrentPosition = v->SelLength() > 0
                                           ? v->SelStart()
                                           : (v->IsTextLayout() ? v->TLBinHex()->CaretTextPosition() : v->PosOffset());
    } else if (FVwrSciEditor) {
        QsciScintilla *ed = FVwrSciEditor;
        const long start = ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        const long end = ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
        if (start == end) {
            const long pos = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
            // The last argument restricts both calls to word characters. With the caret among
            // blanks start and end are equal, and nothing is selected.
            const long ws = ed->SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, pos, 1L);
            const long we = ed->SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, pos, 1L);
            if (we > ws)
                ed->SendScintilla(QsciScintillaBase::SCI_SETSEL, ws, we);
        }
        if (ed->hasSelectedText())
            FSearchValue = CleanLineEnds(ed->selectedText());
        FViewerObjectCurrentPosition = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    } else
        throw std::logic_error("TTLViewerSearch.Init: Error in code. ViewerObject cannot be nil");
    // Reached only with a viewer; the throw above leaves the flag as it was.
    FIsInitialized = true;
}

// Each byte becomes the character with the same code, so 41 E9 turns into two characters, U+0041
// and U+00E9. A bad value is reported to the user and leaves Text alone.
bool TTLViewerSearch::HexaToStr(const QString &Value, QString &Text)
{
    QByteArray bytes;
    if (!HexaToBytes(Value, bytes)) {
        MessageBox(QString(TLText("TLListFindErrHexaCaption")).replace(QLatin1String("%s"), Value), MB_ICONERROR);
        return false;
    }
    Text = QString::fromLatin1(bytes);
    return true;
}

bool TTLViewerSearch::BuildFinalSearchExpr()
{
    FFinalHexBytes.clear();
    if (!FValueIsHexa) {
        FFinalSearchExpr = FSearchValue;
        return true;
    }
    QString text;
    if (!HexaToStr(FSearchValue, text))
        return false;
    FFinalSearchExpr = text;
    // Latin-1 maps codes 0 to 255 one to one, so this gives back the bytes that were typed.
    FFinalHexBytes = text.toLatin1();
    return true;
}

// Direction is left out here; DoSearch adds it and later compares it with the direction asked for.
int TTLViewerSearch::SetATSearchOptions() const
{
    int o = ftfNone;
    if (FWholeWordOnly)
        o |= ftfWholeWords;
    if (FCaseSensitive)
        o |= ftfCaseSens;
    if (FValueIsHexa)
        o |= ftfHex;
    return o;
}

bool TTLViewerSearch::SearchNext()
{
    return DoSearch(false);
}

bool TTLViewerSearch::SearchPrev()
{
    return DoSearch(true);
}

// The common path of all searches. The result says whether a match was found, except that a call
// before Init answers true without searching. The callback is reached only when a search was run
// or no viewer took part in a forward one.
bool TTLViewerSearch::DoSearch(bool Backward)
{
    if (!FIsInitialized)
        return true;
    bool r = false, wrapped = false;
    if (Backward && !FVwrATViewer && !FVwrSciEditor)
        return false;
    // Only a fresh search builds the expression; a continued one keeps it, so a bad hexadecimal
    // value is reported once and not at every step.
    if (!FSearchIsStarted && !BuildFinalSearchExpr())
        return false;
    if (FVwrATViewer) {
        TTLATViewer *v = FVwrATViewer;
        // The direction is part of the options given to FindFirst, so turning round needs a new
        // FindFirst.
        if (FSearchIsStarted && bool(FOptions & ftfBackward) != Backward)
            FSearchIsStarted = false;
        int64_t from = FViewerObjectCurrentPosition;
        if (FSearchIsStarted) {
            r = v->FindNext(false);
            if (!r) {
                // No further match in this direction: the search goes on from the opposite end,
                // which is the file size backwards and 0 forwards.
                wrapped = true;
                FSearchIsStarted = false;
                from = Backward ? v->FileSize() : 0;
            }
        } else if (Backward && v->IsTextLayout()) {
            // Backwards the match must start before the caret, not at it.
            from -= v->TLBinHex()->CharSize();
        }
        if (!FSearchIsStarted) {
            FOptions = SetATSearchOptions() | (Backward ? ftfBackward : 0);
            // In hexadecimal mode the viewer gets the bytes as digits without blanks: 0A FF is
            // passed as "0aff".
            const QString what = (FOptions & ftfHex) ? QString::fromLatin1(FFinalHexBytes.toHex()) : FFinalSearchExpr;
            // Every occurrence on screen is marked too, with the same bytes
            // and rules as the find itself.
            if (FHighlightAll && !what.isEmpty())
                v->TLBinHex()->SetHighlight(what, FOptions, FHighlightColor);
            else
                v->TLBinHex()->ClearHighlight();
            r = from >= 0 && v->FindFirst(what, FOptions, from);
            // A fresh search that started inside the file goes round the end
            // too; otherwise Find Previous on the first match could never
            // reach the last one.
            const int64_t edge = Backward ? v->FileSize() : 0;
            // One trip round is enough: it is skipped after a wrap above, and when the first
            // attempt already began at that edge.
            if (!r && !wrapped && from != edge) {
                wrapped = true;
                r = v->FindFirst(what, FOptions, edge);
            }
        }
    } else if (FVwrSciEditor) {
        r = SearchInScintilla(Backward, wrapped);
    }
    // After a miss the next call starts afresh instead of continuing a search that has no match.
    FSearchIsStarted = r;
    if (OnFindResultFeedback)
        OnFindResultFeedback(r, wrapped);
    return r;
}

// --- code view --------------------------------------------------------------------------------

QByteArray TTLViewerSearch::SciText() const
{
    return FFinalSearchExpr.toUtf8();
}

// There is no flag for hexadecimal here: the expression already holds the decoded characters.
int TTLViewerSearch::SciFlags() const
{
    int flags = 0;
    if (FWholeWordOnly)
        flags |= QsciScintillaBase::SCFIND_WHOLEWORD;
    if (FCaseSensitive)
        flags |= QsciScintillaBase::SCFIND_MATCHCASE;
    return flags;
}

// A fresh search takes the first match in the document and stores its start and length; later
// steps move on from that start. Wrapped becomes true once the second attempt is made, even if
// that finds nothing.
bool TTLViewerSearch::SearchInScintilla(bool Backward, bool &Wrapped)
{
    Wrapped = false;
    QsciScintilla *ed = FVwrSciEditor;
    if (!ed)
        return false;
    const QByteArray text = SciText();
    const long docLen = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    if (FHighlightAll)
        HighlightSearchTextScintilla(text);
    else {
        ed->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, cIndicHighlight);
        ed->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L, docLen);
    }
    if (text.isEmpty())
        return false;
    const int flags = SciFlags();
    auto showAndSelect = [ed](long start, long end) {
        const long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start);
        // Opens folded lines first, so the selection does not land on hidden text.
        ed->SendScintilla(QsciScintillaBase::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
        ed->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, end);
    };
    if (!FSearchIsStarted) {
        // The whole document: a match beyond any fixed range still counts.
        ed->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, flags);
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, 0L);
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, docLen);
        const long at =
            ed->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, (unsigned long)text.size(), text.constData());
        if (at < 0)
            return false;
        // A successful search moves the target onto the match, so its end gives the length needed
        // for later steps.
        const long end = ed->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        FSciLastValidSearchStart = at;
        FSciLastValidSearchLength = end - at;
        showAndSelect(at, end);
        return true;
    }
    const unsigned int msg = Backward ? QsciScintillaBase::SCI_SEARCHPREV : QsciScintillaBase::SCI_SEARCHNEXT;
    auto searchFrom = [&](long pos) {
        // SCI_SEARCHANCHOR takes its place from the selection, so the empty selection must be set
        // before it, and both before the search message.
        ed->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, pos);
        ed->SendScintilla(QsciScintillaBase::SCI_SEARCHANCHOR);
        return ed->SendScintilla(msg, (unsigned long)flags, text.constData());
    };
    // One position past the last start avoids finding the same match again, yet allows overlaps:
    // "aa" in "aaa" is found at 0 and then at 1. Backwards from a match at 0 the clamp gives 0,
    // nothing lies before it, and the search wraps to the end.
    long at = searchFrom(std::clamp<long>(long(FSciLastValidSearchStart) + (Backward ? -1 : 1), 0, docLen));
    if (at < 0) {
        at = searchFrom(Backward ? docLen : 0);
        Wrapped = true;
    }
    FSciLastValidSearchStart = -1;
    if (at >= 0) {
        FSciLastValidSearchStart = at;
        // These messages return only the start, so the length stored by the fresh search supplies
        // the end.
        showAndSelect(at, at + long(FSciLastValidSearchLength));
        return true;
    }
    // Nothing was found: the selection collapses to its start.
    const long selStart = ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    ed->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION, selStart);
    return false;
}

// Marks all matches with the flags of the find itself, so marks and found matches follow the same
// rules.
void TTLViewerSearch::HighlightSearchTextScintilla(const QByteArray &Text)
{
    QsciScintilla *ed = FVwrSciEditor;
    if (!ed || !FHighlightAll || Text.isEmpty())
        return;
    const long docLen = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    ed->SendScintilla(QsciScintillaBase::SCI_INDICSETSTYLE, cIndicHighlight, QsciScintillaBase::INDIC_ROUNDBOX);
    ed->SendScintilla(QsciScintillaBase::SCI_INDICSETFORE, cIndicHighlight, SciColour(FHighlightColor));
    ed->SendScintilla(QsciScintillaBase::SCI_INDICSETUNDER, cIndicHighlight, 1L);
    ed->SendScintilla(QsciScintillaBase::SCI_INDICSETALPHA, cIndicHighlight, 100L);
    ed->SendScintilla(QsciScintillaBase::SCI_INDICSETOUTLINEALPHA, cIndicHighlight, 120L);
    // Clearing and filling act on the current indicator, so it is chosen before either.
    ed->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, cIndicHighlight);
    ed->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, 0L, docLen);
    ed->SendScintilla(QsciScintillaBase::SCI_SETSEARCHFLAGS, SciFlags());
    long from = 0;
    while (from < docLen) {
        // The target is set again each round because a match shrinks it to the match itself.
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETSTART, from);
        ed->SendScintilla(QsciScintillaBase::SCI_SETTARGETEND, docLen);
        const long at =
            ed->SendScintilla(QsciScintillaBase::SCI_SEARCHINTARGET, (unsigned long)Text.size(), Text.constData());
        if (at < 0)
            break;
        const long end = ed->SendScintilla(QsciScintillaBase::SCI_GETTARGETEND);
        ed->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, at, std::max(1L, end - at));
        // Continues behind the match, so marks do not overlap: "aa" in "aaaa" marks 0 to 2 and 2
        // to 4. Moving at least one position makes the loop end even if a match had no length.
        from = std::max(end, at + 1);
    }
}
