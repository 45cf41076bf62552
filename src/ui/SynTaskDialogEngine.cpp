/*
 * Builds a modal task dialog from ordinary Qt widgets, runs it and returns the result number of
 * the button that ended it. TTaskDialog::ExecuteNativeOrEmulate turns the text fields into lines,
 * then drives TTaskDialogLayout, whose steps share the running position Y and must be called from
 * top to bottom. Each answer button closes TEmulatedTaskDialog with its own number, which exec
 * returns. Only after that are the query text, selection, verification state and radio choice
 * written back to the TTaskDialog. The main form and the shown hook are globals that apply to each
 * later dialog.
 */
#include "ui/SynTaskDialogEngine.h"

#include "ui/TLAppTitle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCommandLinkButton>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// Not owned: the QPointer turns null when the form is destroyed, so a dialog run afterwards falls
// back to the application's font and title.
QPointer<QWidget> GMainForm;
TTaskDialogShownHook GShownHook;

// The two characters backslash and "n" stand for a line break in every text.
QString Unescape(const QString &s)
{
    QString r = s;
    r.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return r;
}

// Blanks and control characters at both ends go, like any other separator.
QString TrimBlanks(const QString &s)
{
    // Text made only of blanks moves b up to e; the second loop then stops at once and the result
    // is empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Trimming first means line breaks at either end give no empty entries. Blank lines in between
// stay as entries with an empty caption, and they count in the numbering of the buttons and
// radios.
QStringList SplitLines(const QString &list)
{
    const QString t = TrimBlanks(list);
    if (t.isEmpty())
        return {};
    // The pair comes first in the alternation so that a Windows line end counts as one break; with
    // the single characters first it would yield an extra empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return t.split(lineBreak);
}

// "caption\nnote": the caption is what the control shows, the note its tooltip.
void SplitCaptionNote(const QString &line, QString &caption, QString &note)
{
    // Only the first mark splits. Save\nKeeps it\nfor later gives the caption Save and a tooltip
    // of two lines, because Unescape turns the remaining mark into a line break.
    const qsizetype at = line.indexOf(QLatin1String("\\n"));
    if (at < 0) {
        caption = line;
        note.clear();
    } else {
        caption = line.left(at);
        note = Unescape(line.mid(at + 2));
    }
}

// The width a caption takes on screen, without its accelerator marks.
int CaptionWidth(const QFontMetrics &fm, const QString &caption)
{
    // A doubled ampersand shows as one, a single one only marks the accelerator. The doubled ones
    // are parked as a control character while the single ones go: "&Save && Exit" is measured as
    // "Save & Exit".
    QString plain = caption;
    plain.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QStringLiteral("\x01"), QLatin1String("&"));
    return fm.horizontalAdvance(plain);
}

// QFontInfo supplies the size in pixels even when the base font was set in points, where
// QFont::pixelSize would give -1.
QFont EnlargedFont(const QFont &base, int pixels)
{
    QFont f = base;
    f.setPixelSize(QFontInfo(base).pixelSize() + pixels);
    return f;
}

// An icon number outside the list gives a null icon, which PlaceIcon and AddFooter take as "no
// icon" and lay out without an image.
QIcon MainIcon(QStyle *style, int icon)
{
    switch (icon) {
    case tiWarning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case tiQuestion:
        return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case tiError:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case tiInformation:
        return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case tiShield: {
        // The system's own emblem: the program's icon stands for it here.
        const QIcon app = QGuiApplication::windowIcon();
        return app.isNull() ? style->standardIcon(QStyle::SP_ComputerIcon) : app;
    }
    default:
        return QIcon();
    }
}

int FooterToMainIcon(TTaskDialogFooterIcon icon)
{
    switch (icon) {
    case tfiWarning:
        return tiWarning;
    case tfiQuestion:
        return tiQuestion;
    case tfiError:
        return tiError;
    case tfiInformation:
        return tiInformation;
    case tfiShield:
        return tiShield;
    default:
        return tiBlank;
    }
}

// The emulated dialog. Escape answers with the Cancel button's result (or OK
// when OK is the only common button); without such a button it does nothing,
// so the dialog cannot be left without an answer it offers.
class TEmulatedTaskDialog : public QDialog
{
public:
    // The customized hints leave a title bar without asking for a close button or system menu.
    explicit TEmulatedTaskDialog(QWidget *owner)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("TEmulatedTaskDialog"));
    }
    // Zero means Escape has no answer. It must be set before exec, once the final set of common
    // buttons is known.
    int32_t EscapeResult = 0;

    // QDialog sends both the Escape key and a request to close the window through here. Calling
    // done with the stored result, not the base reject, makes exec return a button's number; with
    // zero the dialog simply stays open.
    void reject() override
    {
        if (EscapeResult != 0)
            done(EscapeResult);
    }
};

// The button Return presses. OK, when the dialog has it, as in every
// emulated dialog. A question without OK would otherwise leave Return dead;
// it takes what the system's own dialog would: the button the caller named,
// else the first one the dialog reads.
QPushButton *DefaultAnswer(const std::vector<QPushButton *> &answers, int32_t buttonDef)
{
    // Searches in reading order, so the first button with a given result wins. With Yes and No and
    // no OK, a buttonDef of mrNo picks No, while 0 or a number no button has picks Yes. An OK
    // button wins even when buttonDef names another one.
    const auto withResult = [&answers](int32_t result) -> QPushButton * {
        for (QPushButton *b : answers)
            if (b->property("ModalResult").toInt() == result)
                return b;
        return nullptr;
    };
    if (QPushButton *ok = withResult(mrOk))
        return ok;
    if (QPushButton *named = buttonDef != 0 ? withResult(buttonDef) : nullptr)
        return named;
    return answers.empty() ? nullptr : answers.front();
}

// Reading order from left to right. AddButtonRow walks it backwards because it places buttons from
// the right edge.
const TTaskDialogCommonButton CommonOrder[] = {tcbOk, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose};

// Lays the emulated dialog out from top to bottom: each step adds its
// controls at Y, as wide as the client width W allows from X, and moves Y
// below them.
struct TTaskDialogLayout
{
    TEmulatedTaskDialog *Dlg = nullptr;
    QWidget *Panel = nullptr;
    bool Classic = false;
    QFont Font;
    // W is the client width, M the outer margin, X the left edge of the content beside the icon,
    // and Y the top of the next control. After the last step Y is the height of the dialog.
    int W = 0, M = 0, X = 0, Y = 0;
    // Stays null when the dialog has no main icon; AddFooter checks it before fitting its
    // separator line around the image.
    QLabel *Image = nullptr;
    // Every answer button in reading order: command links top to bottom,
    // then the row left to right.
    std::vector<QPushButton *> Answers;
    // The index is the radio's line number: entry i stands for TaskDialogFirstRadioButton + i when
    // the choice is read back.
    std::vector<QRadioButton *> Radios;
    // At most one of Combo and Edit is created. Whichever is not null takes the first focus and
    // supplies Query after the dialog closes.
    QComboBox *Combo = nullptr;
    QLineEdit *Edit = nullptr;
    QCheckBox *Verif = nullptr;
    bool HasRow = false;

    // The font is taken from the dialog here, so the caller must set it beforehand or the text is
    // measured in the wrong one. A width of zero or less is chosen from the content: 480 when the
    // title or text is over 300 pixels wide or the raw button text is over 40 characters long,
    // else 420. A positive width is used as it is.
    TTaskDialogLayout(TEmulatedTaskDialog *dlg, bool classic, int width, const QString &title, const QString &text,
                      qsizetype buttonsLength)
        : Dlg(dlg), Classic(classic), Font(dlg->font())
    {
        const QFontMetrics fm(Font);
        W = width;
        if (W <= 0)
            W = (fm.horizontalAdvance(title) > 300 || fm.horizontalAdvance(text) > 300 || buttonsLength > 40) ? 480
                                                                                                              : 420;
        // Parent of the controls that the steps add. Outside the classic style it is filled with
        // the base colour and covers the dialog; in the classic style it is left unfilled, so the
        // dialog's own background shows through.
        Panel = new QWidget(dlg);
        Panel->setObjectName(QStringLiteral("Panel"));
        if (!classic) {
            QPalette pal = Panel->palette();
            pal.setColor(QPalette::Window, pal.color(QPalette::Base));
            Panel->setPalette(pal);
            Panel->setAutoFillBackground(true);
        }
        M = classic ? 10 : 24;
    }

    // Must run first, since it sets X and Y for the later steps. With a 32 pixel icon the content
    // starts at X 80, Y 24, or at X 52, Y 18 in the classic style. Without an icon both are 48, or
    // 10 when classic.
    void PlaceIcon(int dialogIcon)
    {
        const QIcon icon = MainIcon(Dlg->style(), dialogIcon);
        if (icon.isNull()) {
            X = Y = Classic ? M : 2 * M;
            return;
        }
        const int size = Dlg->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, Dlg);
        Image = new QLabel(Panel);
        Image->setObjectName(QStringLiteral("Image"));
        Image->setProperty("TaskDialogIcon", dialogIcon);
        Image->setPixmap(icon.pixmap(size, size));
        Image->setGeometry(M, M, size, size);
        X = size + 2 * M;
        Y = Classic ? M + 8 : M;
    }

    void AddLabel(const char *name, const QString &text, const QFont &labelFont)
    {
        auto *label = new QLabel(Panel);
        label->setObjectName(QLatin1String(name));
        // Markup in a caller's text is shown as typed and not rendered.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(labelFont);
        label->setForegroundRole(QPalette::ButtonText);
        label->setText(text);
        const int width = W - X - 8;
        // Only the width limits the text; the height of the rectangle is one that no message
        // reaches. An empty text takes no height, yet Y still moves on by the gap of 16.
        const int height = text.isEmpty() ? 0
                                          : QFontMetrics(labelFont)
                                                .boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, text)
                                                .height();
        label->setGeometry(X, Y, width, height);
        Y += height + 16;
    }

    // Title and text get a label even when empty, so the spacing below them stays the same. The
    // expanded text is shown in full from the start, without a control to fold it.
    void AddTexts(const QString &title, const QString &text, const QString &expanded)
    {
        QFont titleFont = EnlargedFont(Font, Classic ? 2 : 4);
        if (Classic)
            titleFont.setBold(true);
        AddLabel("Title", title, titleFont);
        AddLabel("Text", text, Font);
        if (!expanded.isEmpty())
            AddLabel("Expanded", expanded, Font);
    }

    void AddCommandLinks(const QStringList &lines)
    {
        Y += 8;
        QFont linkFont = EnlargedFont(Font, Classic ? 2 : 3);
        if (Classic)
            linkFont.setBold(true);
        for (int i = 0; i < lines.size(); ++i) {
            QString caption, note;
            SplitCaptionNote(lines.at(i), caption, note);
            auto *link = new QCommandLinkButton(Panel);
            // The number follows the line position, the same numbering AddButtonRow gives custom
            // buttons, so callers get the same answer in either presentation.
            const int32_t result = TaskDialogFirstCustomButton + i;
            link->setObjectName(QStringLiteral("CommandLink%1").arg(result));
            link->setProperty("ModalResult", result);
            link->setFont(linkFont);
            link->setText(caption);
            link->setToolTip(note);
            // Push buttons in a QDialog are auto-default unless told otherwise, and one that gains
            // focus would then take over Return. Only the button picked by DefaultAnswer gets this
            // turned on again.
            link->setAutoDefault(false);
            link->setGeometry(X, Y, W - (Classic ? 10 : 16) - X, 40);
            QObject::connect(link, &QPushButton::clicked, Dlg, [d = Dlg, result] { d->done(result); });
            Answers.push_back(link);
            Y += 40 + 2;
        }
        Y += 24;
    }

    // Needs at least one line, because the last statement reads the first radio when the default
    // does not fit. The radios exclude each other through their common parent, Panel.
    void AddRadios(const QStringList &lines, int32_t radioDef)
    {
        const int height = QFontMetrics(Font).height() + 6;
        for (int i = 0; i < lines.size(); ++i) {
            QString caption, note;
            SplitCaptionNote(lines.at(i), caption, note);
            auto *radio = new QRadioButton(Panel);
            radio->setObjectName(QStringLiteral("Radio%1").arg(TaskDialogFirstRadioButton + i));
            radio->setText(caption);
            radio->setToolTip(note);
            radio->setGeometry(X + 16, Y, W - 32 - X, height);
            Radios.push_back(radio);
            Y += height;
        }
        Y += 24;
        // Turns the caller's number into an index. A number one above TaskDialogFirstRadioButton
        // checks the second radio; one below the range or past the last line checks the first.
        const int def = radioDef - TaskDialogFirstRadioButton;
        Radios.at(def >= 0 && def < int(Radios.size()) ? def : 0)->setChecked(true);
    }

    // A drop-down list of the lines (editable for a query), or an edit field
    // for a query without lines.
    void AddSelection(const QStringList &lines, bool query, bool masked, const QString &queryText)
    {
        if (!lines.isEmpty()) {
            Combo = new QComboBox(Panel);
            Combo->setObjectName(QStringLiteral("Combo"));
            Combo->setEditable(query);
            Combo->addItems(lines);
            // Without an exact match findText gives -1, which leaves nothing selected. An editable
            // list then shows the query text itself, while a fixed list stays blank.
            Combo->setCurrentIndex(Combo->findText(queryText, Qt::MatchExactly));
            if (Combo->isEditable() && Combo->currentIndex() < 0)
                Combo->setEditText(queryText);
            Combo->setGeometry(X, Y, W - 32 - X, 22);
            Y += 42;
        } else if (query) {
            Edit = new QLineEdit(Panel);
            Edit->setObjectName(QStringLiteral("Edit"));
            Edit->setText(queryText);
            // Masking applies to the plain edit field only; a query that offers lines shows its
            // text openly.
            if (masked) {
                Edit->setEchoMode(QLineEdit::Password);
                Edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
            }
            Edit->setGeometry(X, Y, W - 16 - X, 22);
            Y += 42;
        }
    }

    // The button row, placed right to left so it reads OK, Yes, No, Cancel,
    // Retry, Close, then the custom buttons in line order; the verification
    // box takes the room left of it, or a line of its own.
    void AddButtonRow(TTaskDialogCommonButtons common, const QStringList &customLines, const QString &verification,
                      bool verifyChecked)
    {
        // Kept for AddFooter, which draws its separator only below a row. Custom lines already
        // shown as command links arrive here as an empty list.
        HasRow = common != 0 || !verification.isEmpty() || !customLines.isEmpty();
        if (!HasRow)
            return;
        std::vector<QPushButton *> row; // placed right to left
        Y += 16;
        // Left edge of what is taken on the current line; it moves left with each button, and what
        // remains between X and C is free for the verification box.
        int C = W;
        const auto place = [&](const QString &caption, const QString &note, int32_t result) {
            auto *button = new QPushButton(Panel);
            button->setObjectName(QStringLiteral("Button%1").arg(result));
            button->setProperty("ModalResult", result);
            button->setText(caption);
            button->setToolTip(note);
            button->setAutoDefault(false);
            const int captionWidth = CaptionWidth(QFontMetrics(button->font()), caption);
            // The slot is wider than the button, which leaves a gap on its right. A caption of 40
            // pixels takes a slot of 92; in a width of 420 the button starts at 328 and is 80
            // wide, ending 12 pixels before the edge.
            const int slot = captionWidth + 52;
            C -= slot;
            if (C < X / 2) {
                C = W - slot;
                Y += 32;
            }
            button->setGeometry(C, Y, captionWidth + (Classic ? 30 : 40), Classic ? 22 : 28);
            QObject::connect(button, &QPushButton::clicked, Dlg, [d = Dlg, result] { d->done(result); });
            row.push_back(button);
        };
        // Runs backwards because placement goes right to left; the result still comes from i, so
        // the first line keeps the lowest number.
        for (int i = int(customLines.size()) - 1; i >= 0; --i) {
            QString caption, note;
            SplitCaptionNote(customLines.at(i), caption, note);
            place(caption, note, TaskDialogFirstCustomButton + i);
        }
        for (int i = int(std::size(CommonOrder)) - 1; i >= 0; --i)
            if (common & (1u << CommonOrder[i]))
                place(TaskDialogCommonButtonCaption(CommonOrder[i]), QString(),
                      TaskDialogCommonButtonResult(CommonOrder[i]));

        if (!verification.isEmpty()) {
            Verif = new QCheckBox(Panel);
            Verif->setObjectName(QStringLiteral("Verif"));
            Verif->setText(verification);
            Verif->setChecked(verifyChecked);
            // The box and its spacing are wider in Qt's styles than the 16
            // pixels the layout was drawn for; a clipped caption would hide
            // what the user agrees to.
            const int indicator = std::max(16, Verif->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                                   Verif->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4);
            // C and Y belong to the last line of buttons. With X at 80, an indicator of 24 and a
            // caption of 200, the box needs room up to 304: it fits beside buttons that start at
            // 328 and moves below those that start at 300. Without buttons C is still the full
            // width.
            if (C < X + indicator + CaptionWidth(QFontMetrics(Verif->font()), verification)) {
                Y += 32;
                Verif->setGeometry(X, Y, W - X, 24);
            } else {
                Verif->setGeometry(X, Y, C - X, 24);
            }
        }
        Y += 36;
        // The row was collected from right to left, so it is appended in reverse to continue the
        // reading order after any command links. DefaultAnswer relies on this when it takes the
        // first answer.
        Answers.insert(Answers.end(), row.rbegin(), row.rend());
    }

    void AddFooter(const QString &footer, TTaskDialogFooterIcon footerIcon)
    {
        if (HasRow) {
            auto *bevel = new QFrame(Panel);
            bevel->setObjectName(QStringLiteral("Bevel"));
            bevel->setFrameShape(QFrame::HLine);
            bevel->setFrameShadow(QFrame::Sunken);
            // A main icon that reaches down to this height would be crossed by the line, so the
            // line then starts at the content edge. An icon of 32 pixels at the margin of 24 has
            // its bottom at 55.
            const int left = Image && Image->geometry().bottom() >= Y ? X : 0;
            bevel->setGeometry(left, Y, W - 2 - left, 2);
        }
        Y += 16;
        int labelX = 24;
        const QIcon icon = MainIcon(Dlg->style(), FooterToMainIcon(footerIcon));
        if (!icon.isNull()) {
            // The footer icon is half the message box size. At 16 pixels it spans 24 to 40, and
            // the label starts at 56, leaving a gap of 16.
            const int size = Dlg->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, Dlg) / 2;
            auto *footerImage = new QLabel(Panel);
            footerImage->setObjectName(QStringLiteral("FooterImage"));
            footerImage->setPixmap(icon.pixmap(size, size));
            footerImage->setGeometry(24, Y, size, size);
            labelX = size + 40;
        }
        auto *label = new QLabel(Panel);
        label->setObjectName(QStringLiteral("Footer"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setText(footer);
        const int width = W - labelX - 8;
        const int height =
            QFontMetrics(Font).boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, footer).height();
        label->setGeometry(labelX, Y, width, height);
        Y += height + 16;
    }
};

} // namespace

// The ampersands mark accelerators and are left out when AddButtonRow measures the caption. A
// value outside the enumeration gives an empty string.
QString TaskDialogCommonButtonCaption(TTaskDialogCommonButton button)
{
    switch (button) {
    case tcbOk:
        return QStringLiteral("OK");
    case tcbYes:
        return QStringLiteral("&Yes");
    case tcbNo:
        return QStringLiteral("&No");
    case tcbCancel:
        return QStringLiteral("Cancel");
    case tcbRetry:
        return QStringLiteral("&Retry");
    case tcbClose:
        return QStringLiteral("&Close");
    }
    return QString();
}

// These numbers become both the button's stored result and the return value of exec. Zero, for a
// value outside the enumeration, is also what DefaultAnswer and the Escape handling read as
// "none".
int32_t TaskDialogCommonButtonResult(TTaskDialogCommonButton button)
{
    switch (button) {
    case tcbOk:
        return mrOk;
    case tcbYes:
        return mrYes;
    case tcbNo:
        return mrNo;
    case tcbCancel:
        return mrCancel;
    case tcbRetry:
        return mrRetry;
    case tcbClose:
        return mrClose;
    }
    return 0;
}

// Keeps a weak reference only; the caller goes on owning the form, and null clears it.
void SetTaskDialogMainForm(QWidget *form)
{
    GMainForm = form;
}

QWidget *TaskDialogMainForm()
{
    return GMainForm.data();
}

// Replaces the earlier hook; an empty function turns it off. A dialog that is already set up keeps
// the copy it took.
void SetTaskDialogShownHook(TTaskDialogShownHook hook)
{
    GShownHook = std::move(hook);
}

// Blocks until the dialog is answered. An Escape or a cancelling button comes back as an ordinary
// result, and the input fields are stored for that answer too.
int32_t TTaskDialog::ExecuteNativeOrEmulate(TTaskDialogCommonButtons aCommonButtons, int32_t aButtonDef,
                                            TTaskDialogFlags aFlags, TTaskDialogIcon aDialogIcon,
                                            TTaskDialogFooterIcon aFooterIcon, int32_t aRadioDef, int32_t aWidth,
                                            QWidget *aParent, bool aNonNative, bool aEmulateClassicStyle)
{
    // There is no system task dialog to prefer.
    Q_UNUSED(aNonNative);

    QWidget *mainForm = GMainForm.data();
    const QFont defaultFont = mainForm ? mainForm->font() : QApplication::font();

    const QStringList buttonLines = SplitLines(Buttons);
    const QStringList radioLines = SplitLines(RadioButtons);
    const QStringList selectionLines = SplitLines(Selection);

    // Unknown bits are dropped before the set is compared with zero and with OK alone. A set
    // holding nothing but unknown bits would otherwise pass as having buttons and leave the dialog
    // without any.
    aCommonButtons &= CommonButtons({tcbOk, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose});
    if (aCommonButtons == 0 && buttonLines.isEmpty())
        aCommonButtons = CommonButtons({tcbOk});
    if (Caption.isEmpty())
        Caption = mainForm && !mainForm->windowTitle().isEmpty() ? mainForm->windowTitle()
                                                                 : TLApplicationTitle();
    // Falls back from the given parent to the active window and then to the main form. When all
    // are null the dialog runs without an owner.
    QWidget *owner = aParent;
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = mainForm;

    // Flag values are bit positions, not masks, hence the shift.
    const auto hasFlag = [aFlags](TTaskDialogFlag f) { return (aFlags & (1u << f)) != 0; };
    const bool classic = aEmulateClassicStyle;

    // Created on the heap because its owner deletes it as a child if the owner goes first; the
    // guard then turns null and tells the code after exec.
    auto *dlg = new TEmulatedTaskDialog(owner);
    const QPointer<TEmulatedTaskDialog> guard(dlg);
    dlg->setModal(true);
    if (!classic)
        dlg->setFont(defaultFont);
    dlg->setWindowTitle(Unescape(Caption));
    {
        QPalette pal = dlg->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Midlight));
        dlg->setPalette(pal);
        dlg->setAutoFillBackground(true);
    }

    // The order of the calls below is the order on screen. The font must already be set, and the
    // default button can be chosen only once the command links and the row exist.
    TTaskDialogLayout lay(dlg, classic, aWidth, Unescape(Title), Unescape(Text), Buttons.size());
    lay.PlaceIcon(aDialogIcon);
    lay.AddTexts(Unescape(Title), Unescape(Text), Unescape(ExpandedText));
    // Without custom lines the flag has no effect, and custom lines become either links or row
    // buttons, never both.
    const bool commandLinks = hasFlag(tdfUseCommandLinks) && !buttonLines.isEmpty();
    if (commandLinks)
        lay.AddCommandLinks(buttonLines);
    if (!radioLines.isEmpty())
        lay.AddRadios(radioLines, aRadioDef);
    lay.AddSelection(selectionLines, hasFlag(tdfQuery), hasFlag(tdfQueryMasked), Query);
    lay.AddButtonRow(aCommonButtons, commandLinks ? QStringList() : buttonLines, Unescape(VerificationText),
                     VerifyChecked);
    QPushButton *defaultButton = DefaultAnswer(lay.Answers, aButtonDef);
    // Looks at the common buttons alone, so OK beside custom buttons still lets Escape answer OK.
    // With just Yes and No the result stays zero and Escape does nothing.
    if (aCommonButtons & (1u << tcbCancel))
        dlg->EscapeResult = mrCancel;
    else if (aCommonButtons == CommonButtons({tcbOk}))
        dlg->EscapeResult = mrOk;
    if (defaultButton) {
        defaultButton->setAutoDefault(true);
        defaultButton->setDefault(true);
    }
    if (!FooterText.isEmpty())
        lay.AddFooter(Unescape(FooterText), aFooterIcon);

    // Y is final only after the footer step, so the sizes are set here and then fixed.
    lay.Panel->setGeometry(0, 0, lay.W, lay.Y);
    dlg->setFixedSize(lay.W, lay.Y);

    // An input field goes before the button, so the user can type at once; Return still reaches
    // the default button.
    if (lay.Edit)
        lay.Edit->setFocus();
    else if (lay.Combo)
        lay.Combo->setFocus();
    else if (defaultButton)
        defaultButton->setFocus();

    if (GShownHook) {
        // The timer fires only when exec runs its event loop, so the hook meets a dialog that is
        // already up. Using the dialog as context drops the call if the dialog is gone, and the
        // copy keeps the hook valid if it is replaced meanwhile.
        const TTaskDialogShownHook hook = GShownHook;
        QTimer::singleShot(0, dlg, [d = dlg, hook] { hook(d); });
    }
    const int32_t result = dlg->exec();
    // An owner closed while the dialog ran takes the dialog with it: nothing
    // is left to read, and the answer is a cancellation.
    if (!guard)
        return mrCancel;
    // The layout's pointers refer to children of the dialog, so they may be read only after the
    // guard check above and before the delete below.
    if (lay.Edit)
        Query = lay.Edit->text();
    if (lay.Combo) {
        Query = lay.Combo->currentText();
        SelectionRes = lay.Combo->currentIndex();
    }
    if (lay.Verif)
        VerifyChecked = lay.Verif->isChecked();
    // Stays zero when the dialog had no radios.
    RadioButton = 0;
    for (size_t i = 0; i < lay.Radios.size(); ++i)
        if (lay.Radios[i]->isChecked())
            RadioButton = TaskDialogFirstRadioButton + int32_t(i);
    delete dlg;
    return result;
}
