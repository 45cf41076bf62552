// The viewer's search: one object for the whole viewer process, bound in
// turn to the view a find bar searches (the text view or the code view's
// editor). It turns the typed value (or a hexadecimal byte string) into what
// is searched, searches forward or backward with wrap-around and reports
// every result through OnFindResultFeedback.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>

class QObject;
class QsciScintilla;
class TTLATViewer;
class TfrmScintilla;

// Found, and whether the search went round the end of the document.
using TOnFindResultFeedback = std::function<void(bool Value, bool Wrapped)>;

// Decodes a hexadecimal byte string: blanks are ignored, an odd number of
// digits gets a leading "0" ("414" is 04 14). False on any other character
// or when no digit is left.
bool HexaToBytes(const QString &Value, QByteArray &Bytes);
// The value is not blank and decodes without a digit being added.
bool IsStringHexa(const QString &Text);

class TTLViewerSearch
{
public:
    TTLViewerSearch() = default;

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value);
    QString SearchValue() const { return FSearchValue; }
    void SetSearchValue(const QString &Value);
    bool HighlightAll() const { return FHighlightAll; }
    void SetHighlightAll(bool Value);
    bool WholeWordOnly() const { return FWholeWordOnly; }
    void SetWholeWordOnly(bool Value);
    bool ValueIsHexa() const { return FValueIsHexa; }
    void SetValueIsHexa(bool Value);
    QColor HighlightColor() const { return FHighlightColor; }
    // A new colour shows at once on the text view's marks.
    void SetHighlightColor(const QColor &Value);
    // The text view, the code view or the code view's editor; nullptr
    // unbinds. Throws std::logic_error for any other object.
    QObject *ViewerObject() const { return FViewerObject; }
    void SetViewerObject(QObject *Value);
    // Where the first search of the text view starts (byte position).
    int64_t ViewerObjectCurrentPosition() const { return FViewerObjectCurrentPosition; }
    void SetViewerObjectCurrentPosition(int64_t Value) { FViewerObjectCurrentPosition = Value; }
    bool SearchIsStarted() const { return FSearchIsStarted; }
    bool IsInitialized() const { return FIsInitialized; }
    // Code view: start of the last match (-1: none) and the first match's length.
    int64_t SciLastValidSearchStart() const { return FSciLastValidSearchStart; }
    int64_t SciLastValidSearchLength() const { return FSciLastValidSearchLength; }
    QString FinalSearchExpr() const { return FFinalSearchExpr; }

    TOnFindResultFeedback OnFindResultFeedback;

    // Takes the value (the selection, or the word at the caret) and the start
    // position from the bound view. Throws std::logic_error when none is bound.
    void Init();
    bool Search();
    bool SearchNext();
    bool SearchPrev();
    // Searches again from the start of the view's selection.
    void RefreshResults();
    // Ends the running search and takes the text view's marks away.
    void CloseSearch();

    // The decoded bytes as text (Latin-1: one character per byte); shows the
    // hexadecimal error message and answers false when the value is not one.
    bool HexaToStr(const QString &Value, QString &Text);
    // Searches the code view's editor; the first search looks at the whole
    // document from its start whatever the direction.
    bool SearchInScintilla(bool Backward, bool &Wrapped);
    void HighlightSearchTextScintilla(const QByteArray &Text);

    // The editor searched in the code view (nullptr when the text view is bound).
    QsciScintilla *SciEditor() const;

private:
    bool DoSearch(bool Backward);
    int SetATSearchOptions() const;
    void ClearATHighlight();
    bool BuildFinalSearchExpr();
    QByteArray SciText() const;
    int SciFlags() const;

    bool FCaseSensitive = false;
    QString FSearchValue;
    bool FHighlightAll = false;
    bool FWholeWordOnly = false;
    QPointer<QObject> FViewerObject;
    int64_t FViewerObjectCurrentPosition = 0;
    QPointer<TTLATViewer> FVwrATViewer;
    QPointer<TfrmScintilla> FVwrDSci;
    QPointer<QsciScintilla> FVwrSciEditor;
    bool FSearchIsStarted = false;
    int64_t FSciLastValidSearchStart = -1;
    int64_t FSciLastValidSearchLength = 0;
    QColor FHighlightColor = QColor(Qt::yellow);
    int FOptions = 0;
    bool FValueIsHexa = false;
    QString FFinalSearchExpr;
    // The decoded bytes of a hexadecimal value (the text view searches them raw).
    QByteArray FFinalHexBytes;
    bool FIsInitialized = false;
};

// The process's one search object.
TTLViewerSearch &GTLViewerSearch();
