// The viewer frame's status bar.
#include "viewer/frmViewer.h"

#include "viewer/TLATViewer.h"
#include "viewer/TLViewerEditMenu.h"
#include "viewer/TLViewerStatusText.h"
#include "viewer/code/frmScintilla.h"

#include <Qsci/qsciscintilla.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>

// Fills the two status rows, whose horizontal layouts must already exist, and leaves the panel
// hidden until CheckSetStatusBar finds a view to describe.
void TFrmViewer::CreateStatusBar()
{
    auto *row1 = static_cast<QHBoxLayout *>(stb1->layout());
    // Each entry holds the address of a member pointer, so the loop can create the label and store
    // it in the frame's field in one go.
    const struct
    {
        QLabel **Field;
        const char *Name;
    } labels[] = {
        {&stb1lblRow, "stb1lblRow"},       {&stb1lblColumn, "stb1lblColumn"},     {&stb1lblOffset, "stb1lblOffset"},
        {&stb1lblSelect, "stb1lblSelect"}, {&stb1lblFileSize, "stb1lblFileSize"}, {&stb1lblEOL, "stb1lblEOL"},
    };
    bool first = true;
    for (const auto &l : labels) {
        // Separators go in front of every label but the first: five for the six labels.
        if (!first) {
            auto *sep = new QFrame(stb1);
            sep->setObjectName(QStringLiteral("stb1sep_") + QString::fromLatin1(l.Name));
            sep->setFrameShape(QFrame::VLine);
            sep->setFrameShadow(QFrame::Sunken);
            row1->addWidget(sep);
            // The end-of-line label never shows, nor does its separator.
            if (l.Field == &stb1lblEOL)
                sep->hide();
        }
        first = false;
        *l.Field = new QLabel(stb1);
        (*l.Field)->setObjectName(QString::fromLatin1(l.Name));
        (*l.Field)->setTextFormat(Qt::PlainText);
        // A narrow window cuts the texts rather than growing for them.
        (*l.Field)->setMinimumWidth(1);
        row1->addWidget(*l.Field);
    }
    stb1lblEOL->hide();
    row1->addStretch(1);

    auto *row2 = static_cast<QHBoxLayout *>(stb2->layout());
    // The second row has a button with the encoding menu and a plain label. CheckSetStatusBar
    // shows at most one of them, depending on the view.
    btnCodepage = new QToolButton(stb2);
    btnCodepage->setObjectName(QStringLiteral("btnCodepage"));
    btnCodepage->setMenu(SpTBXCodepage);
    btnCodepage->setPopupMode(QToolButton::InstantPopup);
    btnCodepage->setAutoRaise(true);
    btnCodepage->setMinimumWidth(1);
    btnCodepage->setText(SpTBXCodepage ? SpTBXCodepage->title() : QString());
    row2->addWidget(btnCodepage);
    stb1lbCodePage = new QLabel(stb2);
    stb1lbCodePage->setObjectName(QStringLiteral("stb1lbCodePage"));
    stb1lbCodePage->setTextFormat(Qt::PlainText);
    stb1lbCodePage->setMinimumWidth(1);
    stb1lbCodePage->hide();
    row2->addWidget(stb1lbCodePage);
    row2->addStretch(1);
    pnlStatusBars->hide();
}

// Refills the bar from the visible view: first its place and encoding caption, then the shared
// texts at the end. Before CreateStatusBar has run, it returns at once.
void TFrmViewer::CheckSetStatusBar()
{
    if (!stb1lblRow)
        return;
    QString caption = StatusCodepageCaption(QString());
    TStatusPlace place;
    if (CodeViewShowing()) {
        QsciScintilla *ed = frmScintilla->editor;
        GiveTextsMenu(ed);
        const long pos = ed->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const long line = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, pos);
        // Scintilla counts a tab by its width here, so the column can be larger than the number of
        // characters before the caret.
        const long column = ed->SendScintilla(QsciScintillaBase::SCI_GETCOLUMN, pos);
        // The selection end is never before its start, whichever way the user dragged, so the
        // length is not negative: 12 to 20 gives 8. Scintilla positions count bytes.
        const long sel = ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND) -
                         ed->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
        place = StatusPlaceFromCodeView(pos, line, column, sel);
        // The code view adds its own character set to the caption and shows it in the plain label,
        // so no encoding menu is offered there.
        caption += StatusCodeViewEncodingSuffix(frmScintilla->CharSet().Kind());
        stb1lbCodePage->setText(caption);
        stb1lbCodePage->show();
        btnCodepage->hide();
        pnlStatusBars->show();
    } else if (ATViewer1 && ((TextViewShowing() && ATViewer1->TLBinHex()->isVisibleTo(this)) ||
                             (ATViewer1->RichEdit() && ATViewer1->RichEdit()->isVisibleTo(this)))) {
        // Every layout of the text view has a caret to report (the Unicode
        // ones included).
        pnlStatusBars->show();
        QTextEdit *rich = ATViewer1->RichEdit();
        // The mode alone is not enough: the rich edit must exist and be visible in this frame,
        // otherwise the figures come from TLBinHex.
        if (ATViewer1->Mode() == vmodeRTF && rich && rich->isVisibleTo(this)) {
            const QTextCursor c = rich->textCursor();
            place = StatusPlaceFromRichText(c.selectionStart(), c.blockNumber(), c.block().position(),
                                            c.selectionEnd() - c.selectionStart());
            // Rich text shows neither the encoding label nor the button, though the caption is
            // still updated below.
            stb1lbCodePage->hide();
            btnCodepage->hide();
        } else {
            const TTLATBinHex *view = ATViewer1->TLBinHex();
            place =
                StatusPlaceFromTextView(view->CaretPositionOffset(), view->CaretRowNumber(), view->CaretColumnNumber(),
                                        view->SelLength(), IsUnicodeFrameMode(TextLayoutMode()));
            stb1lbCodePage->hide();
            btnCodepage->show();
        }
        // Replaces the caption made at the top, now with the encoding of the text view.
        caption = StatusCodepageCaption(
            ViewerEncodingName(TextLayoutMode(), ATViewer1->TLBinHex()->UnicodeBigEndian(), ATViewer1->TextEncoding()));
    } else {
        // The old texts stay in the hidden labels; the next call that finds a view overwrites
        // them.
        pnlStatusBars->hide();
        return;
    }
    // The menu's title and the button's text carry the same caption and are changed together.
    SpTBXCodepage->setTitle(caption);
    btnCodepage->setText(caption);
    const TStatusTexts t = StatusTexts(place, FFileSize);
    stb1lblRow->setText(t.Row);
    stb1lblColumn->setText(t.Column);
    stb1lblOffset->setText(t.Offset);
    stb1lblSelect->setText(t.Selection);
    stb1lblFileSize->setText(t.FileSize);
}
