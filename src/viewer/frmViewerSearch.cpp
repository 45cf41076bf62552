// The viewer frame's find bar and its commands, and the go-to command.
#include "viewer/frmViewer.h"

#include "foundation/TLCommons.h"
#include "foundation/libWindowsOSFunctions.h"
#include "platform/lang/TLLanguage.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TLSettingsStores.h"
#include "ui/TLSkins.h"
#include "viewer/TLATViewer.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewerIni.h"
#include "viewer/search/TLFrmGoto.h"
#include "viewer/search/TLViewerSearch.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

namespace {

// Files from this size on open the bar with highlighting off: marking every
// match of a huge document takes too long.
constexpr int64_t cHighlightAllSizeLimit = 524288000;

// Enter and Escape in the find bar's input box.
class TFindKeyFilter : public QObject
{
public:
    TFindKeyFilter(QObject *parent, std::function<bool(int)> onKey) : QObject(parent), FOnKey(std::move(onKey)) {}

protected:
    // Enter and Escape go to the callback and are swallowed only when it returns true. Otherwise
    // the event goes on to the box as usual.
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const auto *ke = static_cast<QKeyEvent *>(e);
            int key = ke->key();
            // A line feed (Ctrl+J, or a bare '\n' from an input method) is
            // an Enter too.
            if ((key == Qt::Key_J && (ke->modifiers() & Qt::ControlModifier) &&
                 !(ke->modifiers() & (Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier))) ||
                ke->text() == QLatin1String("\n"))
                key = Qt::Key_Return;
            if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && FOnKey(key))
                return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<bool(int)> FOnKey;
};

// Checkable buttons are option toggles and show text, while the others show an icon. The text is
// set in both cases, and SizeFindToggles measures it for the toggles.
QToolButton *MakeFindButton(QWidget *parent, const char *name, const QString &text, const QString &hint, bool checkable)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    if (!hint.isEmpty())
        b->setToolTip(hint);
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    b->setToolButtonStyle(checkable ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    return b;
}

} // namespace

// Builds the hidden find bar, the search and go-to actions and their wiring. No view is bound to
// the search here; that happens in OpenFindBar.
void TFrmViewer::CreateSearchParts()
{
    pnlSearch = new QWidget(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    auto *lay = new QHBoxLayout(pnlSearch);
    lay->setContentsMargins(4, 2, 4, 2);
    lay->setSpacing(4);
    btnFindPrev =
        MakeFindButton(pnlSearch, "btnFindPrev", QStringLiteral("\u25B2"), TLText("frmViewerbtnFindPrevHint"), false);
    btnFindPrev->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    btnFindNext =
        MakeFindButton(pnlSearch, "btnFindNext", QStringLiteral("\u25BC"), TLText("frmViewerbtnFindNextHint"), false);
    btnFindNext->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    cbFindValue = new QComboBox(pnlSearch);
    cbFindValue->setObjectName(QStringLiteral("cbFindValue"));
    cbFindValue->setEditable(true);
    // The box must not add entries by itself on Enter, because SpTBXpopFindNextClick rebuilds the
    // list from the stored history.
    cbFindValue->setInsertPolicy(QComboBox::NoInsert);
    cbFindValue->setToolTip(TLText("frmViewercbFindValueHint"));
    cbFindValue->setMinimumContentsLength(20);
    // Sizes the box by the minimum length above, so that a long history entry cannot widen the
    // bar.
    cbFindValue->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    // The toggles sit in a strip that scrolls sideways when the bar is narrow.
    auto *scroller = new QScrollArea(pnlSearch);
    scroller->setObjectName(QStringLiteral("pgscrFindOptions"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The strip keeps the fixed size that SizeFindToggles gives it. If the scroll area resized it,
    // it would shrink with the bar instead of scrolling.
    scroller->setWidgetResizable(false);
    // Created without a parent because setWidget below hands it over to the scroll area, which
    // then owns it.
    pnlFindOptions = new QWidget;
    pnlFindOptions->setObjectName(QStringLiteral("pnlFindOptions"));
    auto *optLay = new QHBoxLayout(pnlFindOptions);
    optLay->setContentsMargins(4, 0, 4, 0);
    optLay->setSpacing(0);
    btnFindHexa = MakeFindButton(pnlFindOptions, "btnFindHexa", TLText("frmViewerbtnFindHexa"), {}, true);
    btnFindHighlightAll =
        MakeFindButton(pnlFindOptions, "btnFindHighlightAll", TLText("frmViewerbtnFindHighlightAll"), {}, true);
    btnFindHighlightAll->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    btnFindHighlightAll->setIconSize(QSize(16, 16));
    // Replaces the text-only style from MakeFindButton, which would not show the icon.
    btnFindHighlightAll->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnFindMatchCase =
        MakeFindButton(pnlFindOptions, "btnFindMatchCase", TLText("frmViewerbtnFindMatchCase"), {}, true);
    btnFindWholeWord =
        MakeFindButton(pnlFindOptions, "btnFindWholeWord", TLText("frmViewerbtnFindWholeWord"), {}, true);
    for (QToolButton *b : {btnFindHexa, btnFindHighlightAll, btnFindMatchCase, btnFindWholeWord})
        optLay->addWidget(b);
    scroller->setWidget(pnlFindOptions);
    btnFindDone =
        MakeFindButton(pnlSearch, "btnFindDone", QStringLiteral("\u2715"), TLText("frmViewerbtnFindDoneHint"), false);
    btnFindDone->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    lay->addWidget(btnFindPrev);
    lay->addWidget(btnFindNext);
    lay->addWidget(cbFindValue, 1);
    lay->addWidget(scroller, 0);
    lay->addStretch(0);
    lay->addWidget(btnFindDone);
    pnlSearch->hide();

    connect(btnFindPrev, &QToolButton::clicked, this, [this] { SpTBXpopFindPrevClick(); });
    connect(btnFindNext, &QToolButton::clicked, this, [this] { SpTBXpopFindNextClick(); });
    connect(btnFindDone, &QToolButton::clicked, this, [this] { btnFindDoneClick(); });
    connect(btnFindHexa, &QToolButton::clicked, this, [this] { btnFindHexaClick(); });
    connect(btnFindHighlightAll, &QToolButton::clicked, this, [this] { btnFindHighlightAllClick(); });
    connect(btnFindMatchCase, &QToolButton::clicked, this, [this] { btnFindMatchCaseClick(); });
    connect(btnFindWholeWord, &QToolButton::clicked, this, [this] { btnFindWholeWordClick(); });
    connect(cbFindValue, &QComboBox::editTextChanged, this, [this](const QString &t) { cbFindValueChange(t); });
    // The filter goes on the combo box and on its inner line edit, since the line edit is the
    // widget that receives typed keys.
    FFindKeyFilter = new TFindKeyFilter(this, [this](int key) { return cbFindValueKeyPress(key); });
    cbFindValue->installEventFilter(FFindKeyFilter);
    if (cbFindValue->lineEdit())
        cbFindValue->lineEdit()->installEventFilter(FFindKeyFilter);
    cbFindValue->addItems(TrovelanderSetting::ContentStrings);
    // Adding items to an empty editable box puts the first one into the edit. Clearing the text
    // leaves the history in the list and, through cbFindValueChange, FLastSearchContent empty.
    cbFindValue->setEditText(QString());

    auto makeAction = [this](const char *name, const char *textId, const QKeySequence &key) {
        auto *a = new QAction(TLText(textId), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // Window-wide, so that the find keys work wherever the focus is in the window, not just
        // inside the frame.
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        return a;
    };
    SpTBXpopFind = makeAction("SpTBXpopFind", "frmViewerSpTBXpopFind", QKeySequence(Qt::CTRL | Qt::Key_F));
    SpTBXpopFindNext = makeAction("SpTBXpopFindNext", "frmViewerSpTBXpopFindNext", QKeySequence(Qt::Key_F3));
    SpTBXpopFindPrev =
        makeAction("SpTBXpopFindPrev", "frmViewerSpTBXpopFindPrev", QKeySequence(Qt::SHIFT | Qt::Key_F3));
    SpTBXpopGoto = makeAction("SpTBXpopGoto", "frmViewerSpTBXpopGoto", QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(SpTBXpopFind, &QAction::triggered, this, [this] { SpTBXpopFindClick(); });
    connect(SpTBXpopFindNext, &QAction::triggered, this, [this] { SpTBXpopFindNextClick(); });
    connect(SpTBXpopFindPrev, &QAction::triggered, this, [this] { SpTBXpopFindPrevClick(); });
    connect(SpTBXpopGoto, &QAction::triggered, this, [this] { SpTBXpopGotoClick(); });
    // Enter anywhere in the frame searches on while the bar is open; with the
    // bar closed the action is off so that Enter reaches everything else.
    ActFindNextOnKeyEnter = new QAction(this);
    ActFindNextOnKeyEnter->setObjectName(QStringLiteral("ActFindNextOnKeyEnter"));
    // Qt has separate key codes for the main Enter key and the one on the number pad, so both are
    // listed.
    ActFindNextOnKeyEnter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ActFindNextOnKeyEnter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ActFindNextOnKeyEnter->setEnabled(false);
    addAction(ActFindNextOnKeyEnter);
    connect(ActFindNextOnKeyEnter, &QAction::triggered, this, [this] { ActFindNextOnKeyEnterExecute(); });
}

// Copies the stored options into the frame's fields without touching the buttons or the search;
// OpenFindBar applies them. Without ViewerIniKeeper the fields keep their present values.
void TFrmViewer::LoadFindOptionsFromSettings()
{
    if (!ViewerIniKeeper)
        return;
    FLastSearchWholeWord = ViewerIniKeeper->ViFindWholeWord;
    FLastSearchCaseSensitive = ViewerIniKeeper->ViFindCaseSensitive;
    FLastSearchHexa = ViewerIniKeeper->ViFindHexa;
    FLastSearchHighlightAll = ViewerIniKeeper->ViFindHighlightAll;
}

// Closes the bar through the same path as its close button, then ends a search still bound to one
// of this frame's views. It may be called before the bar is built or while it is hidden.
void TFrmViewer::CloseFindBar()
{
    if (pnlSearch && !pnlSearch->isHidden()) {
        // btnFindDoneClick moves the focus into a view when this flag is set. It is switched off
        // for the call, as the views are being emptied, and then put back.
        const bool focus = FForceFocusInTextMode;
        FForceFocusInTextMode = false;
        btnFindDoneClick();
        FForceFocusInTextMode = focus;
    }
    // The views are emptied: a running search has nothing to go on from.
    TTLViewerSearch &search = GTLViewerSearch();
    // The null test comes first: an unbound search would otherwise equal a null ATViewer1. A
    // search bound to some other object is left alone.
    if (search.ViewerObject() &&
        (search.ViewerObject() == ATViewer1 || (frmScintilla && search.ViewerObject() == frmScintilla)))
        search.CloseSearch();
}

// Gives the four toggles one common width, that of the widest text plus room for the icon and
// padding. With PxlDPI(16) at 16, a widest text of 70 pixels asks for 70 + 16 + 16 = 102.
void TFrmViewer::SizeFindToggles()
{
    const QFontMetrics fm(font());
    // Starts from the present width, so a later call with shorter texts does not make the buttons
    // narrower unless the cap below applies.
    int w = btnFindHighlightAll->width();
    for (QToolButton *b : {btnFindHexa, btnFindHighlightAll, btnFindMatchCase, btnFindWholeWord})
        w = std::max(w, fm.horizontalAdvance(b->text()) + PxlDPI(16) + PxlDPI(16));
    // A very long translation is cut at this cap rather than stretching all four toggles.
    w = std::min(w, PxlDPI(150));
    for (QToolButton *b : {btnFindHexa, btnFindHighlightAll, btnFindMatchCase, btnFindWholeWord})
        b->setFixedWidth(w);
    // The 8 is the strip layout's left and right margin of 4 each, and its spacing is 0. Buttons
    // of 102 pixels thus give a strip of 4 * 102 + 8 = 416. Change the margins and this sum
    // together.
    pnlFindOptions->setFixedSize(4 * w + 8, pnlFindOptions->sizeHint().height());
}

void TFrmViewer::SpTBXpopFindClick()
{
    OpenFindBar(false);
}

// Shows the bar, binds the shared search to the visible view and runs one search. With
// FromFindNext the last value is offered again; otherwise the value starts empty and Init may fill
// it from the selection. With neither view showing, the bar stays as it is.
void TFrmViewer::OpenFindBar(bool FromFindNext)
{
    SizeFindToggles();
    QObject *view = nullptr;
    if (CodeViewShowing())
        view = frmScintilla;
    else if (TextViewShowing())
        view = ATViewer1;
    else
        return;
    // The bar has to be shown before the focus test, since a widget in a hidden panel cannot take
    // the focus.
    pnlSearch->show();
    ActFindNextOnKeyEnter->setEnabled(true);
    if (TLCanFocus(cbFindValue))
        cbFindValue->setFocus();

    // The options go in while no view is bound, so that none of them
    // searches on its own; the bar searches once at the end.
    TTLViewerSearch &search = GTLViewerSearch();
    // Reporting stays off until the options are in, so that the setup cannot flash the window or
    // colour the box.
    search.OnFindResultFeedback = nullptr;
    search.SetViewerObject(nullptr);
    search.SetSearchValue(FromFindNext ? FLastSearchContent : QString());
    search.SetCaseSensitive(FLastSearchCaseSensitive);
    search.SetWholeWordOnly(FLastSearchWholeWord);
    // Hexadecimal mode is kept only for a value that can be read as such. The field is changed
    // too, so the mode stays off until it is chosen again.
    FLastSearchHexa = FLastSearchHexa && IsStringHexa(search.SearchValue());
    search.SetValueIsHexa(FLastSearchHexa);
    // The size limit affects this search but not FLastSearchHighlightAll, so the user's choice
    // comes back with a smaller file. A file of exactly the limit already counts as too large.
    search.SetHighlightAll(FLastSearchHighlightAll && FFileSize < cHighlightAllSizeLimit);
    search.SetViewerObject(view);
    search.Init();
    if (search.ValueIsHexa() && !IsStringHexa(search.SearchValue())) {
        // Init took the selection in place of the hexadecimal value; it is
        // searched as text (switched off unbound, so it searches nothing yet).
        FLastSearchHexa = false;
        search.SetViewerObject(nullptr);
        search.SetValueIsHexa(false);
        search.SetViewerObject(view);
    }

    {
        // Without the blocker the new text would run cbFindValueChange and hand the value to the
        // search again.
        const QSignalBlocker block(cbFindValue);
        cbFindValue->setEditText(search.SearchValue());
    }
    FLastSearchContent = search.SearchValue();
    // The buttons show what the search really uses. setChecked does not emit clicked, so none of
    // the option handlers run here.
    btnFindMatchCase->setChecked(search.CaseSensitive());
    btnFindWholeWord->setChecked(search.WholeWordOnly());
    btnFindHexa->setChecked(search.ValueIsHexa());
    btnFindHighlightAll->setChecked(search.HighlightAll());
    search.OnFindResultFeedback = [this](bool v, bool w) { SetFindResultFeedback(v, w); };
    // Goes to SpTBXpopFindNextClick. The bar is no longer hidden by now, so that method searches
    // instead of opening the bar again.
    btnFindNext->click();
}

// Tells where the next search starts, in the position units of the visible view; 0 when neither
// view shows. Example for the text layout: a match selected at 100 is left at the caret going
// forwards and at 100 going backwards, while a word the user selected at 200 is searched from 200
// going forwards.
int64_t TFrmViewer::SearchStartPosition(bool Backward) const
{
    if (CodeViewShowing())
        return frmScintilla->editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (!TextViewShowing())
        return 0;
    if (!ATViewer1->IsTextLayout())
        return ATViewer1->PosOffset();
    // The caret, which follows each match; but a selection that is no
    // search result (the word Find took, or the user's) is searched from
    // its start, so that it is found itself. Backwards a selected match is
    // left behind.
    TTLATBinHex *bh = ATViewer1->TLBinHex();
    // Start and length must both agree. A match whose selection the user has stretched or cut no
    // longer counts as a result.
    const bool isResult = bh->SelStart() == bh->SearchResultStart() && bh->SelLength() == bh->SearchResultLength();
    if (bh->SelLength() > 0 && (Backward || !isResult))
        return bh->SelStart();
    return bh->CaretTextPosition();
}

// Find next, from F3, the button and Enter in the box. With the bar closed it opens the bar, and
// the search comes from there.
void TFrmViewer::SpTBXpopFindNextClick()
{
    if (pnlSearch->isHidden()) {
        // Opening the bar ends with a click on the next button, which is the
        // one search of this command.
        OpenFindBar(true);
        return;
    }
    TTLViewerSearch &search = GTLViewerSearch();
    // The position is read afresh before the search, so that it goes on from where the user has
    // moved to, not from the previous match.
    if (CodeViewShowing() || TextViewShowing())
        search.SetViewerObjectCurrentPosition(SearchStartPosition(false));
    search.SearchNext();
    // A blank value does not enter the history.
    if (!search.SearchValue().trimmed().isEmpty()) {
        QStringList items;
        TrovelanderSetting::UpdateContentStringsItem(cbFindValue->currentText(), &items);
        // clear() empties the edit as well. Unblocked, that would reach cbFindValueChange and wipe
        // the search value, which the last line of this block puts back into the edit.
        const QSignalBlocker block(cbFindValue);
        cbFindValue->clear();
        cbFindValue->addItems(items);
        cbFindValue->setEditText(search.SearchValue());
    }
}

// Find previous. Unlike find next, it neither opens the bar nor updates the history.
void TFrmViewer::SpTBXpopFindPrevClick()
{
    TTLViewerSearch &search = GTLViewerSearch();
    if (CodeViewShowing() || TextViewShowing())
        search.SetViewerObjectCurrentPosition(SearchStartPosition(true));
    search.SearchPrev();
}

// Runs on each change of the edit text, whether typed, picked or set by code, unless signals are
// blocked. It keeps FLastSearchContent and the search value the same.
void TFrmViewer::cbFindValueChange(const QString &Text)
{
    FLastSearchContent = Text;
    GTLViewerSearch().SetSearchValue(Text);
}

// Handles Enter and Escape for the key filter and for ActFindNextOnKeyEnterExecute. The result
// tells the filter whether the key was used up.
bool TFrmViewer::cbFindValueKeyPress(int Key)
{
    // Taken before the command runs, because Escape hides the bar and the box then loses the
    // focus.
    QWidget *had = window()->focusWidget();
    const bool boxHadFocus = had && (had == cbFindValue || cbFindValue->isAncestorOf(had));
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        SpTBXpopFindNextClick();
    else if (Key == Qt::Key_Escape)
        btnFindDoneClick();
    else
        return false;
    QObject *bound = GTLViewerSearch().ViewerObject();
    // The focus leaves the box for the searched view, where further Enter keys arrive through
    // ActFindNextOnKeyEnter. If the focus was elsewhere, it is not moved.
    if (bound && boxHadFocus) {
        // The bound object is not always the widget that takes the keys: for the code view it is
        // the inner editor, and for the text layout the inner TLBinHex.
        QWidget *view = bound == frmScintilla && frmScintilla ? static_cast<QWidget *>(frmScintilla->editor)
                                                              : qobject_cast<QWidget *>(bound);
        if (view == ATViewer1 && ATViewer1->IsTextLayout())
            view = ATViewer1->TLBinHex();
        if (view && TLCanFocus(view))
            view->setFocus();
    }
    return true;
}

// Runs for Enter anywhere in the frame, but searches only if the focus is in a view or in the box.
// Enter on one of the bar's buttons, for instance, starts nothing.
void TFrmViewer::ActFindNextOnKeyEnterExecute()
{
    if (pnlSearch->isHidden() || cbFindValue->currentText().trimmed().isEmpty())
        return;
    QWidget *focus = window()->focusWidget();
    const bool inView = focus && ((ATViewer1 && (focus == ATViewer1 || ATViewer1->isAncestorOf(focus))) ||
                                  (frmScintilla && focus == frmScintilla->editor));
    // The box counts too, because a shortcut can take Enter before the box's key filter sees it.
    const bool inBox = focus && (focus == cbFindValue || cbFindValue->isAncestorOf(focus));
    if (inView || inBox)
        cbFindValueKeyPress(Qt::Key_Return);
}

// The option handlers run on a click, not on setChecked. They pass the choice to the search at
// once; btnFindDoneClick copies it to the settings.
void TFrmViewer::btnFindHexaClick()
{
    FLastSearchHexa = btnFindHexa->isChecked();
    GTLViewerSearch().SetValueIsHexa(FLastSearchHexa);
}

// The size limit is tested when the bar opens, not here, so highlighting can still be switched on
// by hand for a huge file.
void TFrmViewer::btnFindHighlightAllClick()
{
    FLastSearchHighlightAll = btnFindHighlightAll->isChecked();
    GTLViewerSearch().SetHighlightAll(FLastSearchHighlightAll);
}

void TFrmViewer::btnFindMatchCaseClick()
{
    FLastSearchCaseSensitive = btnFindMatchCase->isChecked();
    GTLViewerSearch().SetCaseSensitive(FLastSearchCaseSensitive);
}

void TFrmViewer::btnFindWholeWordClick()
{
    FLastSearchWholeWord = btnFindWholeWord->isChecked();
    GTLViewerSearch().SetWholeWordOnly(FLastSearchWholeWord);
}

// Closes the bar, keeps the options for the next time and ends the search. With the bar hidden it
// does nothing, so a second call is harmless.
void TFrmViewer::btnFindDoneClick()
{
    if (!pnlSearch || pnlSearch->isHidden())
        return;
    TTLViewerSearch &search = GTLViewerSearch();
    // Saved before the value is emptied below, so that F3 can reopen the bar with it. Emptying the
    // search leaves the edit text alone, so cbFindValueChange does not overwrite the saved value.
    FLastSearchContent = search.SearchValue();
    if (ViewerIniKeeper) {
        ViewerIniKeeper->ViFindCaseSensitive = FLastSearchCaseSensitive;
        ViewerIniKeeper->ViFindWholeWord = FLastSearchWholeWord;
        ViewerIniKeeper->ViFindHexa = FLastSearchHexa;
        ViewerIniKeeper->ViFindHighlightAll = FLastSearchHighlightAll;
    }
    // The bar is going: the last search (which clears the highlighting) is
    // no result to report.
    search.OnFindResultFeedback = nullptr;
    search.SetSearchValue(QString());
    // Switches off the search's own highlighting; FLastSearchHighlightAll keeps the user's choice.
    search.SetHighlightAll(false);
    pnlSearch->hide();
    ActFindNextOnKeyEnter->setEnabled(false);
    // An empty palette drops the colours set by SetFindResultFeedback, so the bar does not reopen
    // in the failure colour.
    cbFindValue->setPalette(QPalette());
    if (cbFindValue->lineEdit())
        cbFindValue->lineEdit()->setPalette(QPalette());
    search.CloseSearch();
    if (FForceFocusInTextMode) {
        if (CodeViewShowing() && TLCanFocus(frmScintilla->editor))
            frmScintilla->editor->setFocus();
        else if (TextViewShowing() && TLCanFocus(ATViewer1))
            ATViewer1->setFocus();
    }
}

// Shows a search's outcome. A failed search flashes the window and colours the box; a match found
// after wrapping round flashes too, but keeps the normal colours.
void TFrmViewer::SetFindResultFeedback(bool Value, bool Wrapped)
{
    if (Wrapped || !Value) {
        QWidget *top = GetTopLevelWindow(this);
        FlashTitleBarEx(top ? top : window(), 2);
    }
    // Starts from the application's palette, not the box's own, so that the colour of an earlier
    // failure is not carried over.
    QPalette pal = QApplication::palette(cbFindValue);
    if (Value) {
        if (FColorBackGround.isValid())
            pal.setColor(QPalette::Base, FColorBackGround);
        if (FColorForeGround.isValid())
            pal.setColor(QPalette::Text, FColorForeGround);
    } else {
        const QColor fail = ViewerColorToQColor(ViewerIniKeeper ? ViewerIniKeeper->ViFindFailColor : 0xFF9999, pal);
        pal.setColor(QPalette::Base, fail);
        // Picks readable text by brightness. 384 is about half of the largest sum, 765: a dark red
        // of (128, 0, 0) sums to 128 and gets white text, while (255, 153, 153) sums to 561 and
        // gets black.
        pal.setColor(QPalette::Text,
                     fail.red() + fail.green() + fail.blue() > 384 ? QColor(Qt::black) : QColor(Qt::white));
    }
    cbFindValue->setPalette(pal);
    if (cbFindValue->lineEdit())
        cbFindValue->lineEdit()->setPalette(pal);
}

// Asks for a target and moves the visible view there, the code view being tried first. With
// neither view showing it beeps.
void TFrmViewer::SpTBXpopGotoClick()
{
    const bool code = CodeViewShowing();
    const bool text = !code && TextViewShowing();
    if (!code && !text) {
        QApplication::beep();
        return;
    }
    TTLGotoParam param;
    const int32_t saved = ViewerIniKeeper ? ViewerIniKeeper->ViGotoMode : 0;
    // A stored mode outside 0 to 3 falls back to gtLine, so a damaged setting cannot become an
    // invalid enum value.
    param.GotoMode = saved >= 0 && saved <= 3 ? TTLGotoMode(saved) : gtLine;
    if (TLViewerGoto(this, param) != QDialog::Accepted)
        return;
    TTLGotoView view = TTLGotoView::Code;
    // The character size matters for the text layout alone, where it is read from the view. Code
    // and rich text keep 1.
    int charSize = 1;
    if (text) {
        view = ATViewer1->IsTextLayout() ? TTLGotoView::Text : TTLGotoView::RichText;
        if (ATViewer1->IsTextLayout())
            charSize = ATViewer1->TLBinHex()->CharSize();
    }
    const TTLGotoAction a = GotoActionFor(param.GotoMode, param.GotoValue, view, charSize);
    // Clamps instead of cutting off bits: a line of 3000000000 becomes 2147483647 and goes to the
    // far end, where a plain cast would turn it negative.
    auto int32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    switch (a.Kind) {
    case TTLGotoAction::Line:
        if (code)
            frmScintilla->SetPosLine(a.Value);
        else
            ATViewer1->SetPosLine(int32(a.Value));
        break;
    case TTLGotoAction::Percent:
        if (code)
            frmScintilla->SetPosPercent(a.Value);
        else
            ATViewer1->SetPosPercent(int32(a.Value));
        break;
    case TTLGotoAction::Offset:
        // Offsets stay 64-bit for both views, as files can be larger than an int32 can address.
        if (code)
            frmScintilla->SetPosOffset(a.Value);
        else
            ATViewer1->SetPosOffset(a.Value);
        break;
    case TTLGotoAction::None:
        break;
    }
    // Reached after any accepted dialog, even if the entry led to no move. Cancelling returns
    // earlier and keeps the old mode.
    if (ViewerIniKeeper)
        ViewerIniKeeper->ViGotoMode = int32_t(param.GotoMode);
}
