#include "viewer/code/frmScintilla.h"

#include <Qsci/qsciscintilla.h>

#include <QVBoxLayout>

TfrmScintilla::TfrmScintilla(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmScintilla"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    editor = new QsciScintilla(this);
    editor->setObjectName(QStringLiteral("editor"));
    lay->addWidget(editor);
}

TfrmScintilla::~TfrmScintilla() = default;

bool TfrmScintilla::OpenFile(const QString &, const TEncoding *)
{
    return false;
}
QStringList TfrmScintilla::getAllHighlighterByFileName(const QString &) const
{
    return {};
}
QString TfrmScintilla::getHighlighterForCurrentFile() const
{
    return FCurrentLanguage;
}
void TfrmScintilla::setHighlighterForCurrentFileName(const QString &) {}
void TfrmScintilla::SetCurrentLanguage(const QString &Language)
{
    FCurrentLanguage = Language;
}
bool TfrmScintilla::SetStyles(const QString &)
{
    return false;
}
void TfrmScintilla::ClearStyles() {}
void TfrmScintilla::SetColorBackground(const QColor &c)
{
    FColorBackground = c;
}
void TfrmScintilla::SetColorForeground(const QColor &c)
{
    FColorForeground = c;
}
void TfrmScintilla::SetColorSelBackground(const QColor &c)
{
    FColorSelBackground = c;
}
void TfrmScintilla::SetColorSelForeground(const QColor &c)
{
    FColorSelForeground = c;
}
void TfrmScintilla::SetColorFocusForeground(const QColor &c)
{
    FColorFocusForeground = c;
}
void TfrmScintilla::SetColorFocusBackground(const QColor &c)
{
    FColorFocusBackground = c;
}
void TfrmScintilla::EvaluateIfColorsNeedInversion() {}
void TfrmScintilla::SetShowNonPrintable(bool Show)
{
    FShowNonPrintable = Show;
}
void TfrmScintilla::SetCodeFoldingVisibility(bool) {}
void TfrmScintilla::adjustLineNumberingSize() {}
void TfrmScintilla::SetPosLine(int64_t) {}
void TfrmScintilla::SetPosOffset(int64_t) {}
void TfrmScintilla::SetPosPercent(int64_t) {}
void TfrmScintilla::ShowMinimap()
{
    FMinimapVisible = true;
}
void TfrmScintilla::HideMinimap()
{
    FMinimapVisible = false;
}
void TfrmScintilla::SetMinimapOnRight(bool OnRight)
{
    FMinimapOnRight = OnRight;
}
