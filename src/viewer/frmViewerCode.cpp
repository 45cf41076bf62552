// The viewer frame's code-view commands: whether a file goes to the code
// view, the lexer menus, and the File menu's Open, Save as, Save selection
// and Export to HTML.
#include "viewer/frmViewer.h"

#include "viewer/code/frmScintilla.h"

bool TFrmViewerRenderers::TryWithScintilla(TFrmViewer &frame, TTLViewerMode mode)
{
    return frame.TryWithScintillaCore(mode);
}

void TFrmViewer::CreateCodeViewParts() {}
void TFrmViewer::CloseCodeView(QObject *) {}
bool TFrmViewer::TryWithScintillaCore(TTLViewerMode)
{
    return false;
}
void TFrmViewer::UseLexer(const QString &) {}
void TFrmViewer::ReloadScintillaStyles() {}
void TFrmViewer::CreateSubMenuAllLexers() {}
void TFrmViewer::AdjustLexerMenu() {}
void TFrmViewer::AdjustMainMenu() {}
bool TFrmViewer::ReturnSaveAsPath(QString &)
{
    return false;
}
void TFrmViewer::SpTBXNoLexerClick(QObject *) {}
void TFrmViewer::SpTBXLexerChosenClick(QObject *) {}
void TFrmViewer::SpTBXMenuOpenClick() {}
void TFrmViewer::SpTBXMenuSaveAsClick() {}
void TFrmViewer::SpTBXMenuSaveSelectionAsClick() {}
void TFrmViewer::SpTBXMenuExportHTMLClick() {}
