// The viewer frame's code-view commands: whether a file goes to the code
// view, the lexer menus, and the File menu's Open, Save as, Save selection
// and Export to HTML.
#include "viewer/frmViewer.h"

#include "fileops/TLSafeFileWriter.h"
#include "foundation/libFileFolderFcts.h"
#include "platform/core/TLSysError.h"
#include "platform/lang/TLLanguage.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"
#include "settings/TLSettingsGeneral.h"
#include "settings/TrovelanderSetting.h"
#include "ui/SynTaskDialogExt.h"
#include "ui/TLLanguageController.h"
#include "viewer/TLATViewer.h"
#include "viewer/code/TLSciHtmlExport.h"
#include "viewer/code/frmScintilla.h"
#include "viewer/frmViewerIni.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using B = QsciScintillaBase;

// An empty name and "null" in whatever letter case both mean "no lexer". The open decision, the
// lexer menus and the save filter all ask here, so the two spellings cannot drift apart.
bool IsNullLexer(const QString &name)
{
    return name.isEmpty() || name.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

// Same file: same device and inode when both exist, else the same
// absolute path.
bool SameFile(const QString &a, const QString &b)
{
    // stat follows links, so a symbolic or hard link to the viewed file counts as that file. A
    // save target that does not exist yet fails the first test and is compared by path alone.
    struct stat sa, sb;
    if (::stat(ToNativePath(a).constData(), &sa) == 0 && ::stat(ToNativePath(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Rounds to the nearest whole number, and multiplies in 64 bits so the product cannot overflow.
// For 151 * 11 / 9 it computes (1661 + 4) / 9 = 185, where plain division would give 184. A zero
// divisor returns the value unscaled.
int ScaleMulDiv(int value, int num, int den)
{
    return den == 0 ? value : int((int64_t(value) * num + den / 2) / den);
}

// Turns a semicolon list of masks into a Qt name filter: the caption C++ with "*.cpp; *.h" becomes
// "C++ (*.cpp *.h)". Empty parts are dropped and blanks around a mask are trimmed, since Qt
// separates the masks by spaces.
QString QtFilter(const QString &caption, const QString &masks)
{
    QStringList parts = masks.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        p = p.trimmed();
    return caption + QStringLiteral(" (") + parts.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString DefaultAskSavePath(QWidget *parent, const QString &start, const QStringList &filters, int selected)
{
    QFileDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("SaveFileDialog1"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setNameFilters(filters);
    if (selected >= 0 && selected < filters.size())
        dlg.selectNameFilter(filters.at(selected));
    // The start path is split so the dialog opens in the viewed file's folder with its name
    // already filled in.
    dlg.setDirectory(QFileInfo(start).absolutePath());
    dlg.selectFile(QFileInfo(start).fileName());
    if (TrovelanderSetting::ShowHiddenSystem)
        dlg.setFilter(dlg.filter() | QDir::Hidden);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}

QStringList DefaultAskOpenPaths(QWidget *parent, const QString &start, const QStringList &filters)
{
    QFileDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("OpenFileDialog1"));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setFileMode(QFileDialog::ExistingFiles);
    // A picked link is returned as the link's own path, so the viewer lists the name the user
    // chose and not its target.
    dlg.setOption(QFileDialog::DontResolveSymlinks, true);
    dlg.setNameFilters(filters);
    dlg.setDirectory(QFileInfo(start).absolutePath());
    dlg.selectFile(QFileInfo(start).fileName());
    if (TrovelanderSetting::ShowHiddenSystem)
        dlg.setFilter(dlg.filter() | QDir::Hidden);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFiles();
}

// The file's bytes [start, start + length), read straight from the file.
bool ReadRange(const QString &path, int64_t start, int64_t length, QByteArray &out, QString &error)
{
    // Fills out only with a complete range. On false, error holds the reason and out must not be
    // used.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = f.errorString();
        return false;
    }
    // A start equal to the file size is accepted and yields an empty range; only a start beyond
    // the end, or a negative one, is refused.
    if (start < 0 || start > f.size() || !f.seek(start)) {
        error = f.errorString();
        return false;
    }
    // The range is cut at the end of the file: with 100 bytes, start 90 and length 20 it reads 10.
    // Fewer bytes than this count as a failure, so a file that shrinks meanwhile is not saved as a
    // shorter selection.
    const int64_t n = qMin<int64_t>(length, f.size() - start);
    out = f.read(n);
    if (out.size() != n) {
        error = f.errorString();
        return false;
    }
    return true;
}

} // namespace

// The frame reaches the code view through this virtual call, so a replacement renderer set can
// answer without a real editor being created.
bool TFrmViewerRenderers::TryWithScintilla(TFrmViewer &frame, TTLViewerMode mode)
{
    return frame.TryWithScintillaCore(mode);
}

// ---------------------------------------------------------------------------
// Menus and the status-bar button

void TFrmViewer::CreateCodeViewParts()
{
    auto *lang = new TTLLanguageController(this);
    // Takes over an action that already exists in the field and creates one only when it is null,
    // so there is one object per command. Adding it to the frame as well as to a menu lets its
    // shortcut work while the menu is closed.
    auto makeAction = [&](QAction *&field, const char *name, const char *text, const QKeySequence &key) {
        if (!field) {
            field = new QAction(this);
            field->setObjectName(QString::fromLatin1(name));
            addAction(field);
        }
        field->setText(TLText(text));
        field->setShortcut(key);
        field->setVisible(true);
        lang->AddProperty(field, "text", QString::fromLatin1(text));
    };
    makeAction(SpTBXMenuOpen, "SpTBXMenuOpen", "frmViewerSpTBXMenuOpen", QKeySequence(Qt::CTRL | Qt::Key_O));
    makeAction(SpTBXMenuSaveAs, "SpTBXMenuSaveAs", "frmViewerSpTBXMenuSaveAsItem", QKeySequence(Qt::CTRL | Qt::Key_S));
    makeAction(SpTBXMenuSaveSelectionAs, "SpTBXMenuSaveSelectionAs", "frmViewerSpTBXMenuSaveSelectionAs",
               QKeySequence());
    makeAction(SpTBXMenuExportHTML, "SpTBXMenuExportHTML", "frmViewerSpTBXMenuExportHTMLItem", QKeySequence());
    // Stays off until AdjustMainMenu finds the code view showing, because the export reads the
    // text and styles from that editor.
    SpTBXMenuExportHTML->setEnabled(false);
    connect(SpTBXMenuOpen, &QAction::triggered, this, [this] { SpTBXMenuOpenClick(); });
    connect(SpTBXMenuSaveAs, &QAction::triggered, this, [this] { SpTBXMenuSaveAsClick(); });
    connect(SpTBXMenuSaveSelectionAs, &QAction::triggered, this, [this] { SpTBXMenuSaveSelectionAsClick(); });
    connect(SpTBXMenuExportHTML, &QAction::triggered, this, [this] { SpTBXMenuExportHTMLClick(); });
    if (SpTBXMenuFile) {
        SpTBXMenuFile->addAction(SpTBXMenuOpen);
        SpTBXMenuFile->addAction(SpTBXMenuSaveAs);
        SpTBXMenuFile->addAction(SpTBXMenuSaveSelectionAs);
        SpTBXMenuFile->addAction(SpTBXMenuExportHTML);
        SpTBXMenuFile->addSeparator();
        if (TBXItExit)
            SpTBXMenuFile->addAction(TBXItExit);
    }

    SpTBXLexers = new QMenu(TLText("frmViewerSpTBXLexers"), this);
    SpTBXLexers->setObjectName(QStringLiteral("SpTBXLexers"));
    SpTBXNoLexer = new QAction(TLText("frmViewerSpTBXNoLexer"), this);
    SpTBXNoLexer->setObjectName(QStringLiteral("SpTBXNoLexer"));
    lang->AddProperty(SpTBXNoLexer, "text", QStringLiteral("frmViewerSpTBXNoLexer"));
    connect(SpTBXNoLexer, &QAction::triggered, this, [this] { SpTBXNoLexerClick(SpTBXNoLexer); });
    SpTBXLexerThisFile = new QMenu(TLText("frmViewerSpTBXLexerThisFile"), this);
    SpTBXLexerThisFile->setObjectName(QStringLiteral("SpTBXLexerThisFile"));
    lang->AddProperty(SpTBXLexerThisFile, "title", QStringLiteral("frmViewerSpTBXLexerThisFile"));
    SpTBXAllLexers = new QMenu(TLText("frmViewerSpTBXAllLexers"), this);
    SpTBXAllLexers->setObjectName(QStringLiteral("SpTBXAllLexers"));
    lang->AddProperty(SpTBXAllLexers, "title", QStringLiteral("frmViewerSpTBXAllLexers"));
    SpTBXLexers->addAction(SpTBXNoLexer);
    SpTBXLexers->addMenu(SpTBXLexerThisFile);
    SpTBXLexers->addMenu(SpTBXAllLexers);
    // The Edit menu's copy of the same items.
    SpTBXSubpopLexers = new QMenu(TLFillPercentS(TLText("frmViewerSpTBXSubpopLexers"), {TLText("TLNone")}), this);
    SpTBXSubpopLexers->setObjectName(QStringLiteral("SpTBXSubpopLexers"));
    // These are the very action and submenu objects of SpTBXLexers, not duplicates.
    // AdjustLexerMenu and CreateSubMenuAllLexers therefore fill both menus in one go.
    SpTBXSubpopLexers->addAction(SpTBXNoLexer);
    SpTBXSubpopLexers->addMenu(SpTBXLexerThisFile);
    SpTBXSubpopLexers->addMenu(SpTBXAllLexers);

    btnLexers = new QToolButton(stb2);
    btnLexers->setObjectName(QStringLiteral("btnLexers"));
    btnLexers->setMenu(SpTBXLexers);
    btnLexers->setPopupMode(QToolButton::InstantPopup);
    btnLexers->setAutoRaise(true);
    btnLexers->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnLexers->setText(SpTBXLexers->title());
    // Hidden until AdjustLexerMenu runs with a code view in existence; before that there is no
    // lexer to name.
    btnLexers->hide();
    if (stb2 && stb2->layout())
        stb2->layout()->addWidget(btnLexers);
    // The menu and button titles contain the current lexer's name, so they are composed in
    // AdjustLexerMenu and must be composed again after a language change.
    connect(lang, &TTLLanguageController::DKLangLanguageChanged, this, [this] { AdjustLexerMenu(); });
}

std::vector<std::pair<QString, QStringList>> TFrmViewer::GroupLexersByLetter(const QStringList &Languages)
{
    // Keeps the order of the input and compares only with the previous name. "Ada", "Asm", "bash",
    // "Batch" gives the groups A, b and B; an unsorted "Ada", "Batch", "Asm" would give A, B and
    // then a second A.
    std::vector<std::pair<QString, QStringList>> groups;
    QChar previous;
    bool any = false;
    for (const QString &l : Languages) {
        if (IsNullLexer(l) || l.trimmed().isEmpty())
            continue;
        // The flag opens the first group. Without it the answer would depend on how the first
        // letter compares with a default QChar, and groups.back() below needs at least one group.
        if (!any || l.at(0) != previous)
            groups.emplace_back(QString(l.at(0)), QStringList());
        groups.back().second << l;
        previous = l.at(0);
        any = true;
    }
    return groups;
}

void TFrmViewer::CreateSubMenuAllLexers()
{
    if (!frmScintilla || !SpTBXAllLexers)
        return;
    // Emptied first, so calling this again after the languages change does not list them twice.
    SpTBXAllLexers->clear();
    QStringList names;
    for (const TSciLanguage &l : frmScintilla->LanguageManager().Languages())
        names << l.Name;
    for (const auto &[letter, items] : GroupLexersByLetter(names)) {
        QMenu *sub = SpTBXAllLexers->addMenu(letter);
        sub->setObjectName(QStringLiteral("SpTBXAllLexers_") + letter);
        for (const QString &name : items) {
            QAction *a = sub->addAction(name);
            a->setData(name);
            connect(a, &QAction::triggered, this, [this, a] { SpTBXLexerChosenClick(a); });
        }
    }
}

void TFrmViewer::AdjustLexerMenu()
{
    // btnLexers is used below without a check of its own: CreateCodeViewParts creates it together
    // with these menus, so they stand for it too.
    if (!SpTBXLexerThisFile || !SpTBXLexers)
        return;
    // The items may be running their own click (deleted later, not now).
    for (QAction *a : SpTBXLexerThisFile->actions()) {
        SpTBXLexerThisFile->removeAction(a);
        a->deleteLater();
    }
    // The code view is created only when a file is first considered for it. Until then there is no
    // language list, and the button and the menu are hidden.
    if (!frmScintilla) {
        btnLexers->hide();
        SpTBXLexers->menuAction()->setVisible(false);
        return;
    }
    // The lexer of a file shown before stays in the hidden code view: the
    // status bar names only the one colouring what is shown.
    const QString current = CodeViewShowing() ? frmScintilla->CurrentLanguage() : TLText("TLNone");
    SpTBXLexers->setTitle(TLText("TLViewLexer") + QStringLiteral(" - ") + current);
    btnLexers->setText(SpTBXLexers->title());
    btnLexers->show();
    SpTBXLexers->menuAction()->setVisible(true);
    if (SpTBXSubpopLexers)
        SpTBXSubpopLexers->setTitle(TLFillPercentS(TLText("frmViewerSpTBXSubpopLexers"), {current}));
    // Lists every lexer that matches the file name, not just the one in use, so the user can
    // switch between several that claim the same extension.
    const QStringList names = frmScintilla->getAllHighlighterByFileName(FLongFilePath);
    for (const QString &name : names) {
        QAction *a = SpTBXLexerThisFile->addAction(name);
        a->setData(name);
        connect(a, &QAction::triggered, this, [this, a] { SpTBXLexerChosenClick(a); });
    }
    // This entry is tied to the no-lexer command and carries no data. Sent through
    // SpTBXLexerChosenClick, its translated caption would be taken for a lexer name.
    if (names.isEmpty()) {
        QAction *a = SpTBXLexerThisFile->addAction(TLText("TLNone"));
        connect(a, &QAction::triggered, this, [this, a] { SpTBXNoLexerClick(a); });
    }
}

bool TFrmViewer::CodeViewShowing() const
{
    // isVisibleTo asks whether the view would show if the frame did. The answer is thus already
    // right while the frame's window is still hidden, when isVisible would be false.
    return frmScintilla && frmScintilla->editor && frmScintilla->isVisibleTo(this);
}

bool TFrmViewer::TextViewShowing() const
{
    return ATViewer1 && ATViewer1->isVisibleTo(this);
}

void TFrmViewer::AdjustMainMenu()
{
    // Each item is tested for null because the other areas of the frame create some of them. Call
    // this after the shown view changes: the states are computed from visibility at this moment.
    const bool text = TextViewShowing() || CodeViewShowing();
    if (SpTBXMenuSaveSelectionAs)
        SpTBXMenuSaveSelectionAs->setEnabled(text);
    if (SpTBXSaveSelToFile)
        SpTBXSaveSelToFile->setEnabled(text);
    if (SpTBXMenuEdit)
        SpTBXMenuEdit->menuAction()->setEnabled(text);
    if (TBXItNonVisibleChar)
        TBXItNonVisibleChar->setEnabled(text);
    if (TBXItWordWrap)
        TBXItWordWrap->setEnabled(text);
    // Stricter than the other items: it needs the code view itself, and it is off while the frame
    // keeps showing a file that no longer exists.
    if (SpTBXMenuExportHTML)
        SpTBXMenuExportHTML->setEnabled(CodeViewShowing() && !FFileDoesntExistButKeepIt);
    if (TBXItShowMinimapOnCode)
        TBXItShowMinimapOnCode->setEnabled(CodeViewShowing());
}

void TFrmViewer::SpTBXNoLexerClick(QObject *Sender)
{
    if (!qobject_cast<QAction *>(Sender))
        return;
    UseLexer(QStringLiteral("null"));
}

void TFrmViewer::SpTBXLexerChosenClick(QObject *Sender)
{
    auto *a = qobject_cast<QAction *>(Sender);
    if (!a)
        return;
    // The name, not the caption: a caption may carry an accelerator mark.
    UseLexer(a->data().toString().isEmpty() ? a->text() : a->data().toString());
}

// ---------------------------------------------------------------------------
// The code view

QString TFrmViewer::LexersFolder() const
{
    // The result ends with a slash, so callers append a file name directly: "/opt/app" gives
    // "/opt/app/Lexers/". An empty program path gives "Lexers/", relative to the current folder.
    QString exe = TrovelanderSetting::TLExePath;
    if (!exe.isEmpty() && !exe.endsWith(QLatin1Char('/')))
        exe += QLatin1Char('/');
    return exe + QStringLiteral("Lexers/");
}

void TFrmViewer::CreateCodeView()
{
    // Runs once, on the first call of TryWithScintillaCore. The view starts hidden so that it does
    // not appear in the pane before a file has been accepted.
    frmScintilla = new TfrmScintilla(pnlMainViewFile);
    frmScintilla->hide();
    // The cast is unchecked: the pane's layout has to be a box layout, whose addWidget takes the
    // stretch factor that lets the editor fill the pane.
    if (pnlMainViewFile->layout())
        static_cast<QBoxLayout *>(pnlMainViewFile->layout())->addWidget(frmScintilla, 1);
    if (ViewerIniKeeper)
        frmScintilla->SetEditorFont(ViewerIniKeeper->ANSIFont());
    frmScintilla->editor->SendScintilla(B::SCI_SETWRAPVISUALFLAGS, (unsigned long)B::SC_WRAPVISUALFLAG_START);
    frmScintilla->OnScintillaUpdateUI = [this](TfrmScintilla *) { OnCodeViewUpdateUI(); };
    // 151 pixels belongs to font size 9, so other sizes scale from there: size 12 gives (1812 + 4)
    // / 9 = 201. Away from 96 dpi the width is left alone.
    const int guiSize = TrovelanderSetting::GUIFontSize;
    if (guiSize > 0 && guiSize != 9 && logicalDpiX() == 96)
        frmScintilla->SetMinimapPanelWidth(ScaleMulDiv(151, guiSize, 9));
    // The order matters: the language list is emptied, the style files are applied, and only then
    // is the menu built, because it lists what the language manager holds at that moment.
    frmScintilla->LanguageManager().Clear();
    ReloadScintillaStyles();
    CreateSubMenuAllLexers();
    // The editor's own context menu is replaced only when the frame's text menu exists; otherwise
    // the editor keeps its default one.
    if (SpTBXPopupMenuTexts) {
        frmScintilla->editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(frmScintilla->editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) {
            if (SpTBXPopupMenuTexts)
                SpTBXPopupMenuTexts->popup(frmScintilla->editor->mapToGlobal(p));
        });
    }
    UpdateViewerSettings();
}

void TFrmViewer::UpdateCodeViewSettings()
{
    if (!frmScintilla || !ViewerIniKeeper)
        return;
    const TFrmViewerIni &ini = *ViewerIniKeeper;
    frmScintilla->editor->SendScintilla(B::SCI_SETWRAPMODE, ini.ViTextWrap ? 1UL : 0UL);
    frmScintilla->SetShowNonPrintable(ini.ViTextPrintNonVisible);
    frmScintilla->SetMinimapOnRight(ini.ViShowMinimapOnRight);
    // Set only on a real change, so applying unrelated settings does not show or hide the minimap
    // again.
    if (ini.ViShowMinimapOnCodeView != frmScintilla->MinimapVisible())
        frmScintilla->SetMinimapVisible(ini.ViShowMinimapOnCodeView);
}

void TFrmViewer::OnCodeViewUpdateUI()
{
    // While TryWithScintillaCore loads a file, the editor reports positions of a view not yet
    // restored. Storing them would overwrite the saved place just before it is used.
    if (!frmScintilla || FRestoringPlace)
        return;
    QsciScintilla *ed = frmScintilla->editor;
    const long start = ed->SendScintilla(B::SCI_GETSELECTIONSTART);
    const long end = ed->SendScintilla(B::SCI_GETSELECTIONEND);
    // Scintilla positions are byte offsets into its document, so the saved fields and their raw
    // counterparts get the same numbers here.
    FSavPos = FSavRawPos = ed->SendScintilla(B::SCI_GETCURRENTPOS);
    FSavSelStart = FSavRawSelStart = start;
    FSavSelLength = FSavRawSelLength = qMax<long>(0, end - start);
    UpdateGUIInfoAndMenu();
}

void TFrmViewer::CloseCodeView(QObject *Keep)
{
    // TryWithScintillaCore passes the code view itself as Keep by way of CloseAllViews, so the
    // view about to be filled is not emptied.
    if (frmScintilla && Keep != frmScintilla) {
        frmScintilla->hide();
        // Every showing loads the file again: the text need not stay in memory.
        frmScintilla->Clear();
    }
}

bool TFrmViewer::TryWithScintillaCore(TTLViewerMode mode)
{
    if (FLongFilePath.isEmpty() || !NativeFileExists(FLongFilePath))
        return false;
    if (!frmScintilla)
        CreateCodeView();

    // A forced lexer switches the match by file name off. Forcing "null" therefore leaves both
    // flags false, the code view declines, and the file goes to the plain text view.
    bool found = !FForceLexer && !frmScintilla->getAllHighlighterByFileName(FLongFilePath).isEmpty();
    bool forced = FForceLexer && !IsNullLexer(FForceLexerName);
    // The limit is 250 * 1024 * 1024 bytes, and a file of exactly that size is still coloured. A
    // larger one is declined, with a message only when the user picked a lexer, since otherwise
    // nobody asked for colours.
    if ((found || forced) && FFileSize > kCodeViewSizeLimit) {
        if (forced)
            MessageBox(TLFillPercentS(TLText("TLViewErrSynFileTooBig"),
                                      {GetFormattedSize(double(kCodeViewSizeLimit), sfDynamic),
                                       GetFormattedSize(double(GetFileSize(FLongFilePath, true)), sfDynamic)}),
                       MB_OK | MB_ICONERROR);
        FForceLexerName = QStringLiteral("null");
        found = forced = false;
    }
    // Done before the file can be declined for want of a lexer, so FFileIsUTF8 and the code view's
    // character set describe the current file in that case too.
    const TEncoding charset = AutoDetectCharacterSet(FLongFilePath);
    frmScintilla->SetCharSet(charset);
    FFileIsUTF8 = charset.Kind() == TEncoding::ekUTF8;
    if (!found && !forced)
        return false;

    // No view is touched before this point, so each earlier return of false leaves the current one
    // as it was.
    CloseAllViews(frmScintilla);
    frmScintilla->show();
    FRestoringPlace = true;
    // Covers the early return below: left set, the flag would stop OnCodeViewUpdateUI from ever
    // storing a position again.
    auto restoring = qScopeGuard([this] { FRestoringPlace = false; });
    // 8-bit files are read in the code page found for the file (or picked
    // by the user), unless that is a Unicode form or one of the system pages
    // (ANSI here is 1252).
    const int viewPage = FTextCodePage;
    const bool eightBit =
        viewPage > 2 && viewPage != 65001 && viewPage != 65000 && viewPage != 1200 && viewPage != 1201;
    // Has to precede OpenFile, which does the reading. A page of 1251 is passed on unchanged,
    // while 65001, the field's initial value, gives 1252.
    frmScintilla->SetAnsiCodePage(eightBit ? viewPage : 1252);
    // The other views are closed by now, so a caller that gets false from here has to show one of
    // them.
    if (!frmScintilla->OpenFile(FLongFilePath, &charset)) {
        frmScintilla->hide();
        return false;
    }
    FLastLexerUsed = frmScintilla->CurrentLanguage();
    QsciScintilla *ed = frmScintilla->editor;
    ed->SendScintilla(B::SCI_SETWRAPMODE, ViewerIniKeeper && ViewerIniKeeper->ViTextWrap ? 1UL : 0UL);
    const long length = ed->SendScintilla(B::SCI_GETLENGTH);
    // The saved place can lie beyond the end if the file has shrunk: position 500 in a text of 300
    // bytes becomes 300. Moving the caret also drops a selection, so it has to come before the
    // selection is set.
    ed->SendScintilla(B::SCI_GOTOPOS, (unsigned long)qBound<int64_t>(0, FSavPos, length));
    if (forced) {
        frmScintilla->SetCurrentLanguage(FForceLexerName);
        FLastLexerUsed = frmScintilla->CurrentLanguage();
    } else
        frmScintilla->SetCurrentLanguage(FLastLexerUsed);
    // Both ends are clamped: a saved start of 280 with length 50 in 300 bytes selects 280 to 300,
    // while a start of 400 becomes 300 to 300 and selects nothing.
    const int64_t selStart = qBound<int64_t>(0, FSavSelStart, length);
    const int64_t selEnd = qBound<int64_t>(selStart, FSavSelStart + FSavSelLength, length);
    if (selEnd > selStart)
        ed->SendScintilla(B::SCI_SETSEL, (unsigned long)selStart, long(selEnd));
    // Comes after the language is settled, because the style file's name is derived from the
    // current language.
    frmScintilla->SetStyles(LexersFolder() + TSciLanguageManager::FileNameOf(frmScintilla->CurrentLanguage()));
    if (FForceFocusInTextMode && ed->isEnabled() && ed->isVisible())
        ed->setFocus(Qt::OtherFocusReason);
    // The flag is cleared by hand here and not at the end of the scope, because the
    // OnCodeViewUpdateUI call below returns at once while it is set.
    restoring.dismiss();
    FRestoringPlace = false;
    // The mode item follows the encoding found, not the mode asked for: an 8-bit file counts as
    // Text, everything else, UTF-8 included, as Unicode. RendererShown still reports the requested
    // mode.
    if (charset.Kind() == TEncoding::ekAnsi) {
        CheckModeItem(TBXItModeText);
        FCurrentMode = vTLmodeText;
    } else {
        CheckModeItem(TBXItModeUnicode);
        FCurrentMode = vTLmodeUnicode;
    }
    FRenderers->RendererShown(*this, mode, frmScintilla->objectName());
    OnCodeViewUpdateUI();
    UpdateGUIInfoAndMenu();
    return true;
}

void TFrmViewer::UseLexer(const QString &Lexername)
{
    // The choice travels in members because the mode commands take no lexer; TryWithScintillaCore
    // reads them. The guard clears them on every path, so the next file is matched by its name
    // again.
    FForceLexer = true;
    FForceLexerName = Lexername;
    auto done = qScopeGuard([this] {
        FForceLexer = false;
        FForceLexerName.clear();
        UpdateGUIInfoAndMenu();
    });
    if (!IsNullLexer(Lexername) || !CodeViewShowing()) {
        TBXItModeTextClick(nullptr);
        return;
    }
    // Only reached when colouring is switched off in a showing code view. A UTF-16 file goes to
    // Unicode mode and other encodings to Text, so the text view starts in a layout that fits the
    // characters.
    const TEncoding::TKind kind = frmScintilla->CharSet().Kind();
    if (kind == TEncoding::ekUnicode || kind == TEncoding::ekBigEndianUnicode)
        TBXItModeUnicodeClick(nullptr);
    else
        TBXItModeTextClick(nullptr);
}

void TFrmViewer::ReloadScintillaStyles()
{
    if (!frmScintilla)
        return;
    frmScintilla->ClearStyles();
    // The colours and the inversion decision first, so the common styles and
    // the lexer's are inverted alike.
    if (FColorBackGround.isValid())
        frmScintilla->SetColorBackground(FColorBackGround);
    if (FColorForeGround.isValid())
        frmScintilla->SetColorForeground(FColorForeGround);
    if (FColorBackGroundSel.isValid())
        frmScintilla->SetColorSelBackground(FColorBackGroundSel);
    if (FColorForeGroundSel.isValid())
        frmScintilla->SetColorSelForeground(FColorForeGroundSel);
    if (FColorForeGroundFoc.isValid())
        frmScintilla->SetColorFocusForeground(FColorForeGroundFoc);
    if (FColorBackGroundFoc.isValid())
        frmScintilla->SetColorFocusBackground(FColorBackGroundFoc);
    frmScintilla->EvaluateIfColorsNeedInversion();
    frmScintilla->SetStyles(LexersFolder() + QStringLiteral("_TLSciHighlighter.ini"));
    // The language is empty when CreateCodeView calls this, before a file has been loaded; then
    // only the common styles apply.
    if (!frmScintilla->CurrentLanguage().isEmpty())
        frmScintilla->SetStyles(LexersFolder() + TSciLanguageManager::FileNameOf(frmScintilla->CurrentLanguage()));
    const int guiSize = TrovelanderSetting::GUIFontSize;
    if (guiSize > 0 && guiSize != 9 && logicalDpiX() == 96 && ViewerIniKeeper) {
        // Starts from the settings' font each time, so repeated calls do not scale an already
        // scaled size. Size 10 at GUI size 12 gives (120 + 4) / 9 = 13. The lower bound of 1
        // covers a font set in pixels, whose pointSize is -1.
        QFont f = ViewerIniKeeper->ANSIFont();
        f.setPointSize(qMax(1, ScaleMulDiv(f.pointSize(), guiSize, 9)));
        frmScintilla->SetEditorFont(f);
    }
}

// ---------------------------------------------------------------------------
// File menu

bool TFrmViewer::WriteWholeFile(const QString &Path, const QByteArray &Bytes)
{
    // The writer returns 0 or an error number. The message is shown here, so callers need not
    // report a failure again.
    const int err = TSafeFileWriter::WriteWholeFile(Path, Bytes);
    if (err != 0)
        MessageBox(TLFillPercentS(TLText("TLViewErrSaveFile"), {Path, SysErrorText(err)}), MB_OK | MB_ICONERROR);
    return err == 0;
}

QString TFrmViewer::SaveAsTarget(const QString &Chosen, const QString &ViewedExtensionDot)
{
    // Viewing a .txt file, "notes" becomes "notes.txt" and "notes.md" stays. A trailing dot, as in
    // "notes.", also stays, which lets the user save without an extension. A viewed file without
    // one adds nothing.
    if (QFileInfo(Chosen).suffix().isEmpty() && ViewedExtensionDot.size() > 1 && !Chosen.endsWith(QLatin1Char('.')))
        return Chosen + ViewedExtensionDot;
    return Chosen;
}

bool TFrmViewer::ReturnSaveAsPath(QString &Filepath)
{
    // All files comes first and is preselected by index 0. The lexer's own masks are offered only
    // while the code view colours the file and that lexer lists extensions.
    QStringList filters{TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)")};
    if (CodeViewShowing() && !IsNullLexer(frmScintilla->CurrentLanguage()) &&
        !frmScintilla->CurrentExtensions().isEmpty())
        filters << QtFilter(frmScintilla->CurrentLanguage(), frmScintilla->CurrentExtensions());
    Filepath =
        AskSavePath ? AskSavePath(FLongFilePath, filters, 0) : DefaultAskSavePath(this, FLongFilePath, filters, 0);
    return !Filepath.isEmpty();
}

void TFrmViewer::SpTBXMenuOpenClick()
{
    const QStringList filters{TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)")};
    const QStringList files =
        AskOpenPaths ? AskOpenPaths(FLongFilePath, filters) : DefaultAskOpenPaths(this, FLongFilePath, filters);
    // The false keeps the frame from deleting the chosen files later, unlike lists of temporary
    // files.
    if (!files.isEmpty())
        OpenFileList(&files, false);
}

void TFrmViewer::SpTBXMenuSaveAsClick()
{
    if (FLongFilePath.isEmpty() || !NativeFileExists(FLongFilePath))
        return;
    QString chosen;
    if (!ReturnSaveAsPath(chosen))
        return;
    const QString target = SaveAsTarget(chosen, FExtensionDot);
    // Compared after the extension is added, because that can turn the choice into the viewed
    // file: typing "notes" while viewing notes.txt gives notes.txt. The file must not be written
    // while it is being read as the source.
    if (SameFile(target, FLongFilePath)) {
        MessageBox(TLFillPercentS(TLText("TLViewErrSaveOntoItself"), {target}), MB_OK | MB_ICONERROR);
        return;
    }
    // The file itself, not what is shown, in blocks, so a file larger than
    // memory can be saved.
    const int in = NativeOpen(FLongFilePath, O_RDONLY);
    // The callback copies in blocks of 1 MiB and returns 0 at the end of the file or an error
    // number. A read interrupted by a signal is tried again, not treated as a failure.
    const int err = in < 0 ? errno : TSafeFileWriter::WriteWholeFileFrom(target, [in](int fd) {
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const ssize_t n = ::read(in, block.data(), size_t(block.size()));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return n < 0 ? errno : 0;
            // A failed write that leaves errno at 0 is reported as EIO, since returning 0 would
            // mean that the copy succeeded.
            if (!NativeWriteAll(fd, block.constData(), size_t(n)))
                return errno ? errno : EIO;
        }
    });
    if (in >= 0)
        ::close(in);
    if (err)
        MessageBox(TLFillPercentS(TLText("TLViewErrSaveFile"), {target, SysErrorText(err)}), MB_OK | MB_ICONERROR);
}

void TFrmViewer::SpTBXMenuSaveSelectionAsClick()
{
    // What would be written, decided before anything is asked or created.
    QByteArray bytes;
    const bool code = CodeViewShowing();
    const bool atViewer = TextViewShowing();
    if (code) {
        // UTF-8 selections get a byte order mark, so the saved piece is recognised as UTF-8 on its
        // own. It is not added twice when the selection already begins with one.
        bytes = frmScintilla->SelectedBytes();
        if (!bytes.isEmpty() && frmScintilla->CharSet().Kind() == TEncoding::ekUTF8 &&
            !bytes.startsWith("\xEF\xBB\xBF"))
            bytes.prepend("\xEF\xBB\xBF");
    } else if (atViewer && ATViewer1->Mode() == vmodeRTF) {
        // The rich text view shows formatted text, so file offsets would not match its selection.
        // The visible text is taken instead, without formatting, and stored as UTF-8 with a mark.
        const QString text = ATViewer1->RichEdit()->textCursor().selection().toPlainText();
        if (!text.isEmpty())
            bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    } else if (atViewer) {
        // Selection start and length serve as byte offsets into the file, so the bytes are saved
        // as they stand on disk, without passing through a decoder.
        const int64_t start = ATViewer1->SelStart(), length = ATViewer1->SelLength();
        if (length > 0) {
            QString error;
            if (!ReadRange(FLongFilePath, start, length, bytes, error)) {
                MessageBox(TLFillPercentS(TLText("TLViewErrSaveFile"), {FLongFilePath, error}), MB_OK | MB_ICONERROR);
                return;
            }
            const TATViewerMode m = ATViewer1->Mode();
            if ((m == vmodeUnicode || m == vmodeUHex) && !bytes.isEmpty()) {
                QByteArray head;
                QString ignored;
                // The first two bytes of the file decide the byte order: FE FF gives a big-endian
                // mark, and anything else, a failed read included, the little-endian FF FE. A
                // selection from the very start of the file already holds the mark and gets no
                // second one.
                ReadRange(FLongFilePath, 0, 2, head, ignored);
                const QByteArray mark =
                    head == QByteArray("\xFE\xFF", 2) ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
                if (!bytes.startsWith(mark))
                    bytes.prepend(mark);
            }
        }
    } else {
        MessageBox(TLText("TLViewErrUnsupportedFormat"), MB_OK | MB_ICONERROR);
        return;
    }
    if (bytes.isEmpty()) {
        MessageBox(TLText("TLViewErrNothingSelected"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    QString target;
    // The path is used as chosen; SaveAsTarget is not applied, so a selection does not take over
    // the viewed file's extension.
    if (!ReturnSaveAsPath(target))
        return;
    if (SameFile(target, FLongFilePath)) {
        MessageBox(TLFillPercentS(TLText("TLViewErrSaveOntoItself"), {target}), MB_OK | MB_ICONERROR);
        return;
    }
    WriteWholeFile(target, bytes);
}

void TFrmViewer::SpTBXMenuExportHTMLClick()
{
    if (!CodeViewShowing())
        return;
    const QStringList filters{TLText("TLDialogFiltersAllFiles") + QStringLiteral(" (*)"),
                              TLText("TLDialogFiltersHTMLFiles") + QStringLiteral(" (*.html)")};
    // The suffix is appended to the full name, so main.cpp proposes main.cpp.html; index 1
    // preselects the HTML filter.
    const QString start = FLongFilePath + QStringLiteral(".html");
    const QString target = AskSavePath ? AskSavePath(start, filters, 1) : DefaultAskSavePath(this, start, filters, 1);
    if (target.isEmpty())
        return;
    if (SameFile(target, FLongFilePath)) {
        MessageBox(TLFillPercentS(TLText("TLViewErrSaveOntoItself"), {target}), MB_OK | MB_ICONERROR);
        return;
    }
    // The page is made from what the editor holds and not from the file on disk, and gets the bare
    // file name without its folder.
    WriteWholeFile(target, SciExportHTML(frmScintilla->editor, QFileInfo(FLongFilePath).fileName()));
}
