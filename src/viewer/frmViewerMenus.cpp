// The viewer frame's Edit menu (selection, copy in its three forms), the
// code-page menus, the text context menu and the open-with menus and bars.
#include "viewer/frmViewer.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/lang/TLLanguage.h"
#include "shellui/uAssocHandlers.h"
#include "ui/TLLanguageController.h"
#include "viewer/TLATViewer.h"
#include "viewer/TLCodePages.h"
#include "viewer/TLViewerEditMenu.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewerIni.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// Makes an action owned by owner, with its caption looked up under textName. Without a key it gets
// no shortcut and keeps the default shortcut context.
QAction *MenuAction(QWidget *owner, const char *name, const char *textName, const QKeySequence &key = {})
{
    auto *a = new QAction(TLText(textName), owner);
    a->setObjectName(QString::fromLatin1(name));
    if (!key.isEmpty()) {
        a->setShortcut(key);
        // The frame's own views get the keys; a second frame in the same
        // window must not take them.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    return a;
}

// Adds the action when it exists (the areas that make some of them may be
// missing from a build of the frame).
void AddIf(QMenu *menu, QAction *a)
{
    if (a)
        menu->addAction(a);
}

// The menu now shows the same items as source (they stay in source too).
void MirrorMenu(QMenu *target, QMenu *source)
{
    // actions() returns a copy of the list, so removing while looping is fine. Removal does not
    // delete the actions, which the source menu still shows.
    for (QAction *a : target->actions())
        target->removeAction(a);
    if (source)
        target->addActions(source->actions());
}

// A null action is accepted because some items, such as the find commands, may not have been made.
void SetItem(QAction *a, const TEditItemState &s)
{
    if (!a)
        return;
    a->setVisible(s.Visible);
    a->setEnabled(s.Enabled);
}

// The full handler bar asks for its programs once it shows: a frame that
// is never shown starts no loads.
class THandlerBar : public QToolBar
{
public:
    using QToolBar::QToolBar;
    std::function<void()> OnShown; // run once

protected:
    void showEvent(QShowEvent *e) override
    {
        QToolBar::showEvent(e);
        if (OnShown) {
            // The function is moved out and the member emptied before the call. A second show
            // therefore does not run it again, and f may set a new OnShown without destroying the
            // function that is running.
            const std::function<void()> f = std::move(OnShown);
            OnShown = nullptr;
            f();
        }
    }
};

} // namespace

// Builds the Edit, code-page, text context and open-with menus and both handler bars. The viewer,
// the main toolbar and the Edit and open-with menus must exist by now. The find actions and the
// lexer submenu are optional, but they enter the Edit menu only if they were made before this
// runs.
void TFrmViewer::CreateEditMenus()
{
    auto *lang = new TTLLanguageController(this);
    struct TItem
    {
        // Address of the frame's member that receives the new action, so that the loop below can
        // fill all six fields from one table.
        QAction **Field;
        const char *Name;
        QKeySequence Key;
        void (TFrmViewer::*Click)();
    };
    const TItem items[] = {
        {&SpTBXPopSelectLine, "SpTBXPopSelectLine", {}, &TFrmViewer::SpTBXPopSelectLineClick},
        {&SpTBXpopSelectAll, "SpTBXpopSelectAll", QKeySequence(Qt::CTRL | Qt::Key_A),
         &TFrmViewer::SpTBXpopSelectAllClick},
        {&SpTBXSaveSelToFile, "SpTBXSaveSelToFile", {}, &TFrmViewer::SpTBXMenuSaveSelectionAsClick},
        {&SpTBXpopCopy, "SpTBXpopCopy", QKeySequence(Qt::CTRL | Qt::Key_C), &TFrmViewer::SpTBXpopCopyClick},
        {&SpTBXpopCopyHexVal, "SpTBXpopCopyHexVal", {}, &TFrmViewer::SpTBXpopCopyHexValClick},
        {&SpTBXpopCopyHexaView, "SpTBXpopCopyHexaView", {}, &TFrmViewer::SpTBXpopCopyHexaViewClick},
    };
    for (const TItem &it : items) {
        // The text key is derived from the name: "SpTBXpopCopy" gives "frmViewerSpTBXpopCopy". The
        // same key is registered with the language controller below.
        const QByteArray textName = "frmViewer" + QByteArray(it.Name);
        *it.Field = MenuAction(this, it.Name, textName.constData(), it.Key);
        addAction(*it.Field); // the keys work without the menu open
        // Copied out of the table, because the table is local and is gone by the time the action
        // is triggered.
        const auto click = it.Click;
        connect(*it.Field, &QAction::triggered, this, [this, click] { (this->*click)(); });
        lang->AddProperty(*it.Field, "text", QString::fromLatin1(textName));
    }

    // The code-page menu (the status bar shows it, the Edit menu mirrors it).
    SpTBXCodepage = new QMenu(TLText("frmViewerSpTBXCodepage"), this);
    SpTBXCodepage->setObjectName(QStringLiteral("SpTBXCodepage"));
    connect(SpTBXCodepage, &QMenu::aboutToShow, this, [this] { SpTBXCodepagePopup(); });
    CreateCodepageMenu();
    SpTBXSubpopCodepage = new QMenu(this);
    SpTBXSubpopCodepage->setObjectName(QStringLiteral("SpTBXSubpopCodepage"));
    // The states are refreshed first and the items mirrored after. Both menus share the same
    // actions, so checks and enabling need no second pass.
    connect(SpTBXSubpopCodepage, &QMenu::aboutToShow, this, [this] {
        SpTBXCodepagePopup();
        MirrorMenu(SpTBXSubpopCodepage, SpTBXCodepage);
    });

    QMenu *edit = SpTBXMenuEdit;
    edit->addAction(SpTBXPopSelectLine);
    edit->addAction(SpTBXpopSelectAll);
    edit->addAction(SpTBXSaveSelToFile);
    edit->addSeparator();
    edit->addAction(SpTBXpopCopy);
    edit->addAction(SpTBXpopCopyHexVal);
    edit->addAction(SpTBXpopCopyHexaView);
    edit->addSeparator();
    // The null check happens here, once: a find action made later would not be added to the menu.
    AddIf(edit, SpTBXpopFind);
    AddIf(edit, SpTBXpopFindNext);
    AddIf(edit, SpTBXpopFindPrev);
    AddIf(edit, SpTBXpopGoto);
    edit->addSeparator();
    if (SpTBXSubpopLexers)
        edit->addMenu(SpTBXSubpopLexers);
    edit->addMenu(SpTBXSubpopCodepage);
    connect(edit, &QMenu::aboutToShow, this, [this] { SpTBXMenuEditPopup(); });

    // The context menu of the text views holds the Edit menu's items.
    SpTBXPopupMenuTexts = new QMenu(this);
    SpTBXPopupMenuTexts->setObjectName(QStringLiteral("SpTBXPopupMenuTexts"));
    GiveTextsMenu(ATViewer1->TLBinHex());
    GiveTextsMenu(ATViewer1->RichEdit());
    // The code view may come later: it gets the menu when it shows.
    if (frmScintilla)
        GiveTextsMenu(frmScintilla->editor);

    // Open with: the menu of the menu bar, the compact bar's submenu and the
    // full bar, all filled from the handler manager's lists.
    ImageCollectionAssocHandlers = std::make_shared<TImageCollection>();
    // The helper asks for the path at the moment of the click, through references that the frame's
    // method overwrites.
    FAssocHandlersHelper = new TAssocHandlerSpTBXHelper(
        [this](QObject *, QString &path, bool &abort) { AssHndlrOnBeforeHandlerClick(path, abort); }, this);
    FAssocHandlersHelper->setObjectName(QStringLiteral("FAssocHandlersHelper"));
    // Kept as a function because the labels are plain strings in the helper: they are set now and
    // again after each language change.
    const auto setHelperTexts = [this] {
        FAssocHandlersHelper->MoreLabel = TLText("TLDriveMoreFav");
        FAssocHandlersHelper->OpenWithLabel = TLText("TLOpenWithMenu");
    };
    setHelperTexts();
    connect(lang, &TTLLanguageController::DKLangLanguageChanged, this, setHelperTexts);
    // The menu is emptied and filled at each opening, so it follows the extension of the file
    // shown then.
    connect(SpTBXMenuOpenWith, &QMenu::aboutToShow, this, [this] { OpenWithCompactInitPopup(SpTBXMenuOpenWith); });

    smItOpenWithCompact = new QMenu(TLText("TLOpenWithMenu"), this);
    smItOpenWithCompact->setObjectName(QStringLiteral("smItOpenWithCompact"));
    connect(smItOpenWithCompact, &QMenu::aboutToShow, this, [this] { OpenWithCompactInitPopup(smItOpenWithCompact); });
    lang->AddProperty(smItOpenWithCompact, "title", QStringLiteral("TLOpenWithMenu"));
    tbAssocHandlersCompact = new QToolBar(this);
    tbAssocHandlersCompact->setObjectName(QStringLiteral("tbAssocHandlersCompact"));
    btnOpenWithCompact = new QToolButton(tbAssocHandlersCompact);
    btnOpenWithCompact->setObjectName(QStringLiteral("btnOpenWithCompact"));
    btnOpenWithCompact->setMenu(smItOpenWithCompact);
    // The button has no command of its own, so a click opens the submenu at once.
    btnOpenWithCompact->setPopupMode(QToolButton::InstantPopup);
    btnOpenWithCompact->setText(smItOpenWithCompact->title());
    btnOpenWithCompact->setToolButtonStyle(Qt::ToolButtonTextOnly);
    lang->AddProperty(btnOpenWithCompact, "text", QStringLiteral("TLOpenWithMenu"));
    tbAssocHandlersCompact->addWidget(btnOpenWithCompact);
    // Both bars start hidden. FinishHandlerBar decides which of them shows.
    tbAssocHandlersCompact->hide();

    // This must be a THandlerBar, because FinishHandlerBar casts the member back to that class
    // without a check.
    tbAssocHandlers = new THandlerBar(TLText("frmViewertbAssocHandlers"), this);
    tbAssocHandlers->setObjectName(QStringLiteral("tbAssocHandlers"));
    tbAssocHandlers->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbAssocHandlers->setIconSize(QSize(FImgListHandler32, FImgListHandler32));
    lang->AddProperty(tbAssocHandlers, "windowTitle", QStringLiteral("frmViewertbAssocHandlers"));
    tbAssocHandlers->hide();

    // Both bars sit under the main toolbar.
    if (auto *lay = qobject_cast<QVBoxLayout *>(layout())) {
        // With the main toolbar at index 0, the compact bar goes to 1 and the full bar to 2. If
        // the toolbar is not in the layout, indexOf gives -1 and the bars go to the top.
        const int at = lay->indexOf(TBXTbVwMain) + 1;
        lay->insertWidget(at, tbAssocHandlersCompact);
        lay->insertWidget(at + 1, tbAssocHandlers);
    }
}

// Gives a text view the shared context menu. It can be called again for the same control, or with
// null, without effect, which suits the code view that may appear later.
void TFrmViewer::GiveTextsMenu(QWidget *Control)
{
    static const char *const kHooked = "trove_textsMenu";
    if (!Control || Control->property(kHooked).toBool())
        return;
    // The mark keeps a second call from connecting again, which would handle one right-click
    // twice.
    Control->setProperty(kHooked, true);
    Control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Control, &QWidget::customContextMenuRequested, this, [this, Control](const QPoint &pos) {
        // The items are adjusted and mirrored before the menu opens, so it appears with the states
        // that fit this control.
        SpTBXPopupMenuTextsPopup(Control);
        SpTBXPopupMenuTexts->popup(Control->mapToGlobal(pos));
    });
}

// ---------------------------------------------------------------------------
// Code pages

void TFrmViewer::CreateCodepageMenu()
{
    // The items are built once. Later openings change just their states, in SpTBXCodepagePopup.
    if (!SpTBXCodepage->actions().isEmpty())
        return;
    // The tag stored in the action is either an index into the code-page table or one of the two
    // UTF-16 tags. SpTBXCodepageChosenClick and SpTBXCodepagePopup both rely on it.
    const auto item = [this](QMenu *menu, const QString &caption, int tag, const QString &name) {
        auto *a = new QAction(caption, menu);
        a->setObjectName(name);
        a->setCheckable(true);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, a] { SpTBXCodepageChosenClick(a); });
        menu->addAction(a);
        FCodepageItems << a;
        return a;
    };
    item(SpTBXCodepage, QStringLiteral("Unicode (UTF-16 LE)"), kCodepageTagUtf16LE,
         QStringLiteral("itCodepageUTF16LE"));
    item(SpTBXCodepage, QStringLiteral("Unicode (UTF-16 BE)"), kCodepageTagUtf16BE,
         QStringLiteral("itCodepageUTF16BE"));
    // The submenu being filled, or null while items go straight into the main menu. Pages of one
    // family must be neighbours in the table: families A, A, none, B give a submenu with two
    // pages, a direct item and a second submenu. If A came again after the direct item, it would
    // get another submenu.
    QMenu *family = nullptr;
    for (int n = 0; n < kTLCodePageCount; ++n) {
        const TTLCodePageEntry &e = TLCodePageEntry(n);
        if (e.Family == cpfNone) {
            family = nullptr;
        } else if (n == 0 || e.Family != TLCodePageEntry(n - 1).Family) {
            family = SpTBXCodepage->addMenu(TLCodePageFamilyCaption(e.Family));
            family->setObjectName(QStringLiteral("smCodepageFamily%1").arg(int(e.Family)));
            FCodepageFamilies << family;
        }
        // Which pages the system converts is asked when the menu first
        // shows: asking loads a converter module per page.
        item(family ? family : SpTBXCodepage, TLCodePageName(n), n, QStringLiteral("itCodepage%1").arg(n));
    }
}

// Applies the chosen encoding to the text view. A page that the system cannot convert changes
// nothing, but the display is still refreshed.
void TFrmViewer::SpTBXCodepageChosenClick(QObject *Sender)
{
    auto *a = qobject_cast<QAction *>(Sender);
    if (!a)
        return;
    const int tag = a->data().toInt();
    // The choice holds for the file until the next one opens.
    if (tag == kCodepageTagUtf16LE || tag == kCodepageTagUtf16BE) {
        // A UTF-16 choice sets the byte order and leaves FTextCodePage as it was.
        FTextUtf16 = tag == kCodepageTagUtf16BE ? tuBE : tuLE;
        ATViewer1->TLBinHex()->SetUnicodeBigEndian(tag == kCodepageTagUtf16BE);
    } else if (TLCodePageAvailable(tag)) {
        // Choosing a code page ends a former UTF-16 choice, so the two kinds never hold together
        // after this method.
        FTextUtf16 = tuNone;
        FTextCodePage = TLCodePageEntry(tag).CodePage;
        ATViewer1->SetTextEncoding(FTextCodePage);
    }
    UpdateGUIInfoAndMenu();
}

// Sets visibility, enabling and check marks for the current layout and encoding. It runs before
// each showing of the menu and of its mirror in the Edit menu.
void TFrmViewer::SpTBXCodepagePopup()
{
    const TTLViewerMode layout = TextLayoutMode();
    const bool unicode = IsUnicodeFrameMode(layout);
    const int current = TLCodePageIndexOf(ATViewer1->TextEncoding());
    const QString currentName =
        ViewerEncodingName(layout, ATViewer1->TLBinHex()->UnicodeBigEndian(), ATViewer1->TextEncoding());
    for (QMenu *m : std::as_const(FCodepageFamilies)) {
        // A submenu is hidden through its menu action. In Unicode layouts the families vanish, and
        // their items are still updated.
        m->menuAction()->setVisible(!unicode);
        for (QAction *a : m->actions()) {
            a->setEnabled(TLCodePageAvailable(a->data().toInt()));
            a->setChecked(a->data().toInt() == current);
        }
    }
    for (QAction *a : SpTBXCodepage->actions()) {
        // Submenus were handled in the loop above, and their actions carry no tag.
        if (a->menu())
            continue;
        const int tag = a->data().toInt();
        a->setVisible(CodepageDirectItemVisible(tag, layout));
        // The UTF-16 tags are not table indexes, so the range is checked before the table is
        // asked.
        if (tag >= 0 && tag < kTLCodePageCount)
            a->setEnabled(TLCodePageAvailable(tag));
        // Direct items are checked by caption, because UTF-16 has no page index to compare. The
        // captions given in CreateCodepageMenu must therefore match the names that
        // ViewerEncodingName returns.
        a->setChecked(a->text() == currentName);
    }
}

// ---------------------------------------------------------------------------
// Showing and enabling

int TFrmViewer::CharSize() const
{
    return ATViewer1->TLBinHex()->CharSize();
}

int64_t TFrmViewer::NormalizedPos(int64_t APos) const
{
    return EditNormalizedPos(APos, TextLayoutMode());
}

// Finds the view that the Edit menu acts on: the text and hex view first, then the rich text view,
// then the code view. isVisibleTo(this) disregards whether the frame itself is hidden, so the
// answer also holds for a frame not yet on screen.
QObject *TFrmViewer::EditMenuTarget() const
{
    if (TextViewShowing() && ATViewer1->TLBinHex()->isVisibleTo(this))
        return ATViewer1->TLBinHex();
    if (ATViewer1->RichEdit() && ATViewer1->RichEdit()->isVisibleTo(this))
        return ATViewer1->RichEdit();
    if (CodeViewShowing())
        return frmScintilla;
    return nullptr; // no media player here
}

void TFrmViewer::SpTBXMenuEditPopup()
{
    AdjustPopupMenu(EditMenuTarget());
}

// Takes the control that was clicked and does not search for the showing one. AdjustPopupMenu
// knows the code view by its frame, so its editor is swapped for that frame first.
void TFrmViewer::SpTBXPopupMenuTextsPopup(QObject *Control)
{
    // The code view's editor stands for the code view.
    if (frmScintilla && Control == frmScintilla->editor)
        Control = frmScintilla;
    AdjustPopupMenu(Control);
    // The context menu shows the Edit menu's items as they now stand.
    MirrorMenu(SpTBXPopupMenuTexts, SpTBXMenuEdit);
}

// Gathers the facts about the view and its selection, lets EditMenuRules decide, and applies the
// result to the items. With no view the items keep their last states.
void TFrmViewer::AdjustPopupMenu(QObject *TextViewer)
{
    if (!TextViewer)
        return;
    TEditMenuFacts f;
    f.FrameMode = TextLayoutMode();
    f.CharSize = CharSize();
    // No file, or a negative size from a failed query, counts as an empty file.
    f.FileSize = FLongFilePath.isEmpty() ? 0 : std::max<int64_t>(0, GetFileSize(FLongFilePath, true));
    f.CodeViewExists = frmScintilla != nullptr;
    if (TextViewer == ATViewer1->TLBinHex()) {
        f.Target = TEditTarget::BinHex;
        f.SelStart = ATViewer1->TLBinHex()->SelStart();
        f.SelLength = ATViewer1->TLBinHex()->SelLength();
    } else if (TextViewer == ATViewer1->RichEdit()) {
        f.Target = TEditTarget::RichText;
        const QTextCursor c = ATViewer1->RichEdit()->textCursor();
        // The cursor gives start and end in ascending order whichever way the user dragged.
        // Without a selection they are equal and the length is 0.
        f.SelStart = c.selectionStart();
        f.SelLength = c.selectionEnd() - c.selectionStart();
    } else if (frmScintilla && TextViewer == frmScintilla) {
        f.Target = TEditTarget::CodeView;
        QsciScintilla *ed = frmScintilla->editor;
        f.SelStart = ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        // Uses the start stored in the line before, so the order matters: a selection from 10 to
        // 25 gives a length of 15.
        f.SelLength = ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) - f.SelStart;
    } else {
        f.Target = TEditTarget::Other;
    }
    const TEditMenuRules r = EditMenuRules(f);
    SetItem(SpTBXPopSelectLine, r.SelectLine);
    SetItem(SpTBXpopSelectAll, r.SelectAll);
    SetItem(SpTBXpopCopy, r.Copy);
    SetItem(SpTBXpopCopyHexVal, r.CopyHexaValues);
    SetItem(SpTBXpopCopyHexaView, r.CopyHexaView);
    SetItem(SpTBXpopFind, r.Find);
    SetItem(SpTBXpopFindNext, r.FindNextPrev);
    SetItem(SpTBXpopFindPrev, r.FindNextPrev);
    SetItem(SpTBXpopGoto, r.Goto);
    if (SpTBXSubpopLexers)
        SetItem(SpTBXSubpopLexers->menuAction(), r.Lexers);
    // A submenu is shown and enabled through its menu action, so that action is what gets the
    // state.
    SetItem(SpTBXSubpopCodepage->menuAction(), r.CodePages);
    // The lexer submenu's caption is kept by the code view's own commands.
    SpTBXSubpopCodepage->setTitle(TLFillPercentS(TLText("frmViewerSpTBXSubpopCodepageFmt"), {SpTBXCodepage->title()}));
}

// ---------------------------------------------------------------------------
// Copy and select

void TFrmViewer::SpTBXpopCopyClick()
{
    // The code view has precedence over the text view. With neither showing, the clipboard is left
    // alone.
    if (CodeViewShowing())
        frmScintilla->editor->copy();
    else if (TextViewShowing())
        ATViewer1->CopyToClipboard();
}

void TFrmViewer::SpTBXpopCopyHexValClick()
{
    // Single-byte hexadecimal values make no sense for the code view, rich text or two-byte
    // characters, so these fall back to the ordinary copy.
    if (CodeViewShowing() || (TextViewShowing() && (ATViewer1->Mode() == vmodeRTF || CharSize() == 2))) {
        SpTBXpopCopyClick();
        return;
    }
    if (!TextViewShowing())
        return;
    // At most kHexaCopyLimit bytes are read, which bounds the text built from a huge selection. An
    // empty result keeps the present clipboard content.
    const QString text = HexaValuesText(ATViewer1->TLBinHex()->SelBytes(kHexaCopyLimit));
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

// Copies the selection laid out as in the hex view, and does so just in the two hexadecimal modes.
void TFrmViewer::SpTBXpopCopyHexaViewClick()
{
    if (!TextViewShowing() || (FCurrentMode != vTLmodeHex && FCurrentMode != vTLmodeUHex))
        return;
    TTLATBinHex *view = ATViewer1->TLBinHex();
    const int64_t start = view->SelStart();
    const int64_t end = start + view->SelLength();
    // Built from the file's bytes, so the hexadecimal column always shows
    // what the file holds, whatever the text encoding.
    const QByteArray bytes = view->SelBytes(kHexaCopyLimit);
    if (bytes.isEmpty())
        return;
    QString text;
    if (FCurrentMode == vTLmodeUHex) {
        // The string starts uninitialized, and the loop below fills each slot. An odd last byte is
        // dropped: 5 bytes give 2 units, from the bytes at 0 and 1 and at 2 and 3.
        QString units(bytes.size() / 2, Qt::Uninitialized);
        const bool be = view->UnicodeBigEndian();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            // char may be signed, so the bytes are made unsigned before the shifts. Otherwise a
            // value from 0x80 up would spill ones into the high byte.
            const uint8_t a = uint8_t(bytes[i]), b = uint8_t(bytes[i + 1]);
            // The bytes 20 AC become U+20AC in big-endian order and U+AC20 in little-endian order.
            units[i / 2] = QChar(char16_t(be ? (a << 8) | b : (b << 8) | a));
        }
        text = HexaViewTextUnicode(units, start, end);
    } else {
        // The readable column follows the view's current encoding, while the hexadecimal column
        // comes from the bytes.
        text = HexaViewText(bytes, start, end, HexaViewReadableTable(TLCodePageIndexOf(view->TextEncoding())));
    }
    QApplication::clipboard()->setText(text);
}

void TFrmViewer::SpTBXpopSelectAllClick()
{
    if (CodeViewShowing())
        frmScintilla->editor->selectAll();
    else if (TextViewShowing())
        ATViewer1->SelectAll();
}

// Selects the line that holds the caret. Rich text is left out and the command does nothing there.
void TFrmViewer::SpTBXPopSelectLineClick()
{
    if (CodeViewShowing()) {
        QsciScintilla *ed = frmScintilla->editor;
        const long pos = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
        const long lineStart = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        // This length includes the line's end characters. A line that starts at 40 with length 12
        // gets its anchor at 52 and its caret at 40.
        const long lineLength = ed->SendScintilla(QsciScintillaBase::SCI_LINELENGTH, line);
        // The caret stays at the line's start, the selection runs over the
        // line and its end.
        ed->SendScintilla(QsciScintillaBase::SCI_SETSEL, lineStart + lineLength, lineStart);
    } else if (TextViewShowing() && ATViewer1->Mode() != vmodeRTF) {
        ATViewer1->TLBinHex()->SelectLine();
    }
}

// ---------------------------------------------------------------------------
// Open with

void TFrmViewer::ClearHandlerBars()
{
    // The bar and the menu have no closer common class with actions(), so both are handled as
    // plain widgets.
    for (QWidget *w : {static_cast<QWidget *>(tbAssocHandlers), static_cast<QWidget *>(SpTBXMenuOpenWith)})
        for (QAction *a : w->actions()) {
            w->removeAction(a);
            // Actions with another parent are merely taken out, since their owner still needs
            // them. deleteLater lets an action whose signal is being handled live until control is
            // back in the event loop.
            if (a->parent() == w)
                a->deleteLater();
        }
}

// Shows the bar that the settings ask for and, for the full bar, starts loading its programs or
// leaves that to the first showing.
void TFrmViewer::FinishHandlerBar()
{
    auto *bar = static_cast<THandlerBar *>(tbAssocHandlers);
    // Drops a load left waiting by an earlier call, so that the show() below cannot start it.
    bar->OnShown = nullptr;
    if (OpenWithFinalMode() == vTLOpenWithCompact) {
        tbAssocHandlersCompact->show();
        tbAssocHandlers->hide();
        return; // the compact submenu fills itself when it opens
    }
    tbAssocHandlersCompact->hide();
    tbAssocHandlers->show();
    // The manager outlives frames: its events reach this one only while it
    // lives.
    QPointer<TFrmViewer> self(this);
    // Reads the frame's extension when it runs, not when it is stored, so a delayed load asks for
    // the file that is current by then.
    const auto load = [self] {
        if (!self)
            return;
        TAssocHandlerManager *manager = TAssocHandlerManager::Instance();
        manager->OnCacheClearForExt = [self](QObject *, const QString &ext, bool done) {
            if (self)
                self->AssHndlrOnCacheClear(ext, done);
        };
        manager->LoadHandlersAsync(
            self->FExtensionDot,
            [self](QObject *, const QString &ext, const PAssocHandlerList &) {
                if (self)
                    self->AssHndlrOnHandlersReady(ext);
            },
            self->ImageCollectionAssocHandlers.get(), false);
    };
    // After show() the bar is still not visible while a parent is hidden. In that case its
    // showEvent runs the load later.
    if (tbAssocHandlers->isVisible())
        load();
    else
        bar->OnShown = load;
}

// Refills an open-with menu just before it opens. Items from the last opening are removed first,
// or they would appear twice.
void TFrmViewer::OpenWithCompactInitPopup(QMenu *Menu)
{
    if (!Menu)
        return;
    for (QAction *a : Menu->actions()) {
        Menu->removeAction(a);
        if (a->parent() == Menu)
            a->deleteLater();
    }
    // No ready callback is passed here, and the menu is filled right after the call. The full bar
    // is filled later, in AssHndlrOnHandlersReady.
    TAssocHandlerManager::Instance()->LoadHandlersAsync(FExtensionDot, nullptr, ImageCollectionAssocHandlers.get(),
                                                        true);
    // The compact bar's submenu takes the larger icons, the menu bar's menu the smaller ones.
    const int size = Menu == smItOpenWithCompact ? FImgListHandler32 : FImgListHandler16;
    FAssocHandlersHelper->PopulateSubMenuItem(Menu, FExtensionDot, ImageCollectionAssocHandlers.get(), size, true,
                                              true);
}

// Replaces whatever path came in by the file shown now, and lets the program start.
void TFrmViewer::AssHndlrOnBeforeHandlerClick(QString &Filepath, bool &Abort)
{
    Filepath = FLongFilePath;
    Abort = false;
}

// The manager reports a clearing with ClearingDone false or true. The list is loaded anew just for
// true, when the old one is gone.
void TFrmViewer::AssHndlrOnCacheClear(const QString &Extension, bool ClearingDone)
{
    if (!ClearingDone)
        return; // the images of the cleared list go with it
    // The answer may come after the frame is gone, so the callback holds a guarded pointer and not
    // this.
    QPointer<TFrmViewer> self(this);
    TAssocHandlerManager::Instance()->LoadHandlersAsync(
        Extension,
        [self](QObject *, const QString &ext, const PAssocHandlerList &) {
            if (self)
                self->AssHndlrOnHandlersReady(ext);
        },
        ImageCollectionAssocHandlers.get(), false);
}

// Rebuilds the full bar from a list that has arrived. A list for an extension other than the
// current one, as after a change of file, is ignored. Case does not count, so ".JPG" matches
// ".jpg".
void TFrmViewer::AssHndlrOnHandlersReady(const QString &AExtension)
{
    if (AExtension.compare(FExtensionDot, Qt::CaseInsensitive) != 0)
        return;
    // Painting is held back until the buttons have their final width. A return added before the
    // end of the method would leave the bar frozen.
    tbAssocHandlers->setUpdatesEnabled(false);
    FAssocHandlersHelper->PopulateToolbar(tbAssocHandlers, FExtensionDot, ImageCollectionAssocHandlers.get(),
                                          FImgListHandler32, true, true);
    // One common width for the bar's buttons.
    QList<QToolButton *> buttons;
    int width = 0;
    for (QAction *a : tbAssocHandlers->actions())
        if (auto *b = qobject_cast<QToolButton *>(tbAssocHandlers->widgetForAction(a))) {
            buttons << b;
            width = std::max(width, b->sizeHint().width());
        }
    // A second pass is needed because the widest button is known only after the first: 60, 84 and
    // 72 all become 84.
    for (QToolButton *b : std::as_const(buttons))
        b->setFixedWidth(width);
    tbAssocHandlers->setUpdatesEnabled(true);
}
