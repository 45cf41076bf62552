#include "ui/SynTaskDialogEngine.h"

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
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

QStringList SplitLines(const QString &list)
{
    const QString t = TrimBlanks(list);
    if (t.isEmpty())
        return {};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return t.split(lineBreak);
}

// "caption\nnote": the caption is what the control shows, the note its tooltip.
void SplitCaptionNote(const QString &line, QString &caption, QString &note)
{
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
    QString plain = caption;
    plain.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QStringLiteral("\x01"), QLatin1String("&"));
    return fm.horizontalAdvance(plain);
}

QFont EnlargedFont(const QFont &base, int pixels)
{
    QFont f = base;
    f.setPixelSize(QFontInfo(base).pixelSize() + pixels);
    return f;
}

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
    explicit TEmulatedTaskDialog(QWidget *owner)
        : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setObjectName(QStringLiteral("TEmulatedTaskDialog"));
    }
    int32_t EscapeResult = 0;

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

const TTaskDialogCommonButton CommonOrder[] = {tcbOk, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose};

} // namespace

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

void SetTaskDialogMainForm(QWidget *form)
{
    GMainForm = form;
}

QWidget *TaskDialogMainForm()
{
    return GMainForm.data();
}

void SetTaskDialogShownHook(TTaskDialogShownHook hook)
{
    GShownHook = std::move(hook);
}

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

    aCommonButtons &= CommonButtons({tcbOk, tcbYes, tcbNo, tcbCancel, tcbRetry, tcbClose});
    if (aCommonButtons == 0 && buttonLines.isEmpty())
        aCommonButtons = CommonButtons({tcbOk});
    if (Caption.isEmpty())
        Caption = mainForm && !mainForm->windowTitle().isEmpty() ? mainForm->windowTitle()
                                                                 : QGuiApplication::applicationDisplayName();
    QWidget *owner = aParent;
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        owner = mainForm;

    const auto hasFlag = [aFlags](TTaskDialogFlag f) { return (aFlags & (1u << f)) != 0; };
    const bool classic = aEmulateClassicStyle;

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
    const QFont font = dlg->font();
    const QFontMetrics fm(font);

    // Client width.
    int W = aWidth;
    if (W <= 0)
        W = (fm.horizontalAdvance(Unescape(Title)) > 300 || fm.horizontalAdvance(Unescape(Text)) > 300 ||
             Buttons.size() > 40)
                ? 480
                : 420;

    auto *panel = new QWidget(dlg);
    panel->setObjectName(QStringLiteral("Panel"));
    if (!classic) {
        QPalette pal = panel->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        panel->setPalette(pal);
        panel->setAutoFillBackground(true);
    }

    const int M = classic ? 10 : 24;
    int X, Y;
    QLabel *image = nullptr;
    const QIcon icon = MainIcon(dlg->style(), aDialogIcon);
    if (!icon.isNull()) {
        const int size = dlg->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dlg);
        image = new QLabel(panel);
        image->setObjectName(QStringLiteral("Image"));
        image->setProperty("TaskDialogIcon", int(aDialogIcon));
        image->setPixmap(icon.pixmap(size, size));
        image->setGeometry(M, M, size, size);
        X = size + 2 * M;
        Y = classic ? M + 8 : M;
    } else {
        X = Y = classic ? M : 2 * M;
    }

    const auto addLabel = [&](const char *name, const QString &text, const QFont &labelFont, QPalette::ColorRole role) {
        auto *label = new QLabel(panel);
        label->setObjectName(QLatin1String(name));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(labelFont);
        label->setForegroundRole(role);
        label->setText(text);
        const int width = W - X - 8;
        const int height = text.isEmpty() ? 0
                                          : QFontMetrics(labelFont)
                                                .boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, text)
                                                .height();
        label->setGeometry(X, Y, width, height);
        Y += height + 16;
        return label;
    };
    QFont titleFont = EnlargedFont(font, classic ? 2 : 4);
    if (classic)
        titleFont.setBold(true);
    addLabel("Title", Unescape(Title), titleFont, QPalette::ButtonText);
    addLabel("Text", Unescape(Text), font, QPalette::ButtonText);
    if (!ExpandedText.isEmpty())
        addLabel("Expanded", Unescape(ExpandedText), font, QPalette::ButtonText);

    // Every answer button in reading order: command links top to bottom,
    // then the row left to right.
    std::vector<QPushButton *> answers;

    // Command links.
    const bool commandLinks = hasFlag(tdfUseCommandLinks) && !buttonLines.isEmpty();
    if (commandLinks) {
        Y += 8;
        QFont linkFont = EnlargedFont(font, classic ? 2 : 3);
        if (classic)
            linkFont.setBold(true);
        for (int i = 0; i < buttonLines.size(); ++i) {
            QString caption, note;
            SplitCaptionNote(buttonLines.at(i), caption, note);
            auto *link = new QCommandLinkButton(panel);
            const int32_t result = TaskDialogFirstCustomButton + i;
            link->setObjectName(QStringLiteral("CommandLink%1").arg(result));
            link->setProperty("ModalResult", result);
            link->setFont(linkFont);
            link->setText(caption);
            link->setToolTip(note);
            link->setAutoDefault(false);
            link->setGeometry(X, Y, W - (classic ? 10 : 16) - X, 40);
            QObject::connect(link, &QPushButton::clicked, dlg, [d = dlg, result] { d->done(result); });
            answers.push_back(link);
            Y += 40 + 2;
        }
        Y += 24;
    }

    // Radio buttons.
    std::vector<QRadioButton *> radios;
    if (!radioLines.isEmpty()) {
        const int height = fm.height() + 6;
        for (int i = 0; i < radioLines.size(); ++i) {
            QString caption, note;
            SplitCaptionNote(radioLines.at(i), caption, note);
            auto *radio = new QRadioButton(panel);
            radio->setObjectName(QStringLiteral("Radio%1").arg(TaskDialogFirstRadioButton + i));
            radio->setText(caption);
            radio->setToolTip(note);
            radio->setGeometry(X + 16, Y, W - 32 - X, height);
            radios.push_back(radio);
            Y += height;
        }
        Y += 24;
        const int def = aRadioDef - TaskDialogFirstRadioButton;
        radios.at(def >= 0 && def < int(radios.size()) ? def : 0)->setChecked(true);
    }

    // Drop-down list or edit field.
    QComboBox *combo = nullptr;
    QLineEdit *edit = nullptr;
    if (!selectionLines.isEmpty()) {
        combo = new QComboBox(panel);
        combo->setObjectName(QStringLiteral("Combo"));
        combo->setEditable(hasFlag(tdfQuery));
        combo->addItems(selectionLines);
        combo->setCurrentIndex(combo->findText(Query, Qt::MatchExactly));
        if (combo->isEditable() && combo->currentIndex() < 0)
            combo->setEditText(Query);
        combo->setGeometry(X, Y, W - 32 - X, 22);
        Y += 42;
    } else if (hasFlag(tdfQuery)) {
        edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("Edit"));
        edit->setText(Query);
        if (hasFlag(tdfQueryMasked)) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        }
        edit->setGeometry(X, Y, W - 16 - X, 22);
        Y += 42;
    }

    // Button row: placed right to left so it reads OK, Yes, No, Cancel,
    // Retry, Close, then the custom buttons in line order.
    QCheckBox *verif = nullptr;
    std::vector<QPushButton *> row; // placed right to left
    const bool customInRow = !commandLinks && !buttonLines.isEmpty();
    if (aCommonButtons != 0 || !VerificationText.isEmpty() || customInRow) {
        Y += 16;
        int C = W;
        const auto place = [&](const QString &caption, const QString &note, int32_t result) {
            auto *button = new QPushButton(panel);
            button->setObjectName(QStringLiteral("Button%1").arg(result));
            button->setProperty("ModalResult", result);
            button->setText(caption);
            button->setToolTip(note);
            button->setAutoDefault(false);
            const int captionWidth = CaptionWidth(QFontMetrics(button->font()), caption);
            const int slot = captionWidth + 52;
            C -= slot;
            if (C < X / 2) {
                C = W - slot;
                Y += 32;
            }
            button->setGeometry(C, Y, captionWidth + (classic ? 30 : 40), classic ? 22 : 28);
            QObject::connect(button, &QPushButton::clicked, dlg, [d = dlg, result] { d->done(result); });
            row.push_back(button);
        };
        if (customInRow)
            for (int i = int(buttonLines.size()) - 1; i >= 0; --i) {
                QString caption, note;
                SplitCaptionNote(buttonLines.at(i), caption, note);
                place(caption, note, TaskDialogFirstCustomButton + i);
            }
        for (int i = int(std::size(CommonOrder)) - 1; i >= 0; --i)
            if (aCommonButtons & (1u << CommonOrder[i]))
                place(TaskDialogCommonButtonCaption(CommonOrder[i]), QString(),
                      TaskDialogCommonButtonResult(CommonOrder[i]));

        if (!VerificationText.isEmpty()) {
            verif = new QCheckBox(panel);
            verif->setObjectName(QStringLiteral("Verif"));
            const QString caption = Unescape(VerificationText);
            verif->setText(caption);
            verif->setChecked(VerifyChecked);
            // The box and its spacing are wider in Qt's styles than the 16
            // pixels the layout was drawn for; a clipped caption would hide
            // what the user agrees to.
            const int indicator = std::max(16, verif->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                                                   verif->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) + 4);
            if (C < X + indicator + CaptionWidth(QFontMetrics(verif->font()), caption)) {
                Y += 32;
                verif->setGeometry(X, Y, W - X, 24);
            } else {
                verif->setGeometry(X, Y, C - X, 24);
            }
        }
        Y += 36;
    }
    answers.insert(answers.end(), row.rbegin(), row.rend());
    QPushButton *defaultButton = DefaultAnswer(answers, aButtonDef);
    if (aCommonButtons & (1u << tcbCancel))
        dlg->EscapeResult = mrCancel;
    else if (aCommonButtons == CommonButtons({tcbOk}))
        dlg->EscapeResult = mrOk;
    if (defaultButton) {
        defaultButton->setAutoDefault(true);
        defaultButton->setDefault(true);
    }

    // Footer.
    if (!FooterText.isEmpty()) {
        const bool hadRow = aCommonButtons != 0 || !VerificationText.isEmpty() || customInRow;
        if (hadRow) {
            auto *bevel = new QFrame(panel);
            bevel->setObjectName(QStringLiteral("Bevel"));
            bevel->setFrameShape(QFrame::HLine);
            bevel->setFrameShadow(QFrame::Sunken);
            const int left = image && image->geometry().bottom() >= Y ? X : 0;
            bevel->setGeometry(left, Y, W - 2 - left, 2);
        }
        Y += 16;
        int labelX = 24;
        const QIcon footerIcon = MainIcon(dlg->style(), FooterToMainIcon(aFooterIcon));
        if (!footerIcon.isNull()) {
            const int size = dlg->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, dlg) / 2;
            auto *footerImage = new QLabel(panel);
            footerImage->setObjectName(QStringLiteral("FooterImage"));
            footerImage->setPixmap(footerIcon.pixmap(size, size));
            footerImage->setGeometry(24, Y, size, size);
            labelX = size + 40;
        }
        const QString footer = Unescape(FooterText);
        auto *label = new QLabel(panel);
        label->setObjectName(QStringLiteral("Footer"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setText(footer);
        const int width = W - labelX - 8;
        const int height = fm.boundingRect(QRect(0, 0, width, INT_MAX / 4), Qt::TextWordWrap, footer).height();
        label->setGeometry(labelX, Y, width, height);
        Y += height + 16;
    }

    panel->setGeometry(0, 0, W, Y);
    dlg->setFixedSize(W, Y);

    if (edit)
        edit->setFocus();
    else if (combo)
        combo->setFocus();
    else if (defaultButton)
        defaultButton->setFocus();

    if (GShownHook) {
        const TTaskDialogShownHook hook = GShownHook;
        QTimer::singleShot(0, dlg, [d = dlg, hook] { hook(d); });
    }
    const int32_t result = dlg->exec();
    // An owner closed while the dialog ran takes the dialog with it: nothing
    // is left to read, and the answer is a cancellation.
    if (!guard)
        return mrCancel;

    if (edit)
        Query = edit->text();
    if (combo) {
        Query = combo->currentText();
        SelectionRes = combo->currentIndex();
    }
    if (verif)
        VerifyChecked = verif->isChecked();
    RadioButton = 0;
    for (size_t i = 0; i < radios.size(); ++i)
        if (radios[i]->isChecked())
            RadioButton = TaskDialogFirstRadioButton + int32_t(i);
    delete dlg;
    return result;
}
