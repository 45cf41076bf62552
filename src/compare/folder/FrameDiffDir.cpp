#include "compare/folder/FrameDiffDir.h"

#include <QAction>

TFrameDiffDir::TFrameDiffDir(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameDiffDir"));
    actSynchronize = new QAction(QStringLiteral("Synchronize"), this);
    actSynchronize->setObjectName(QStringLiteral("actSynchronize"));
}
TFrameDiffDir::~TFrameDiffDir() = default;
void TFrameDiffDir::OpenFolder1(const QString &) {}
void TFrameDiffDir::OpenFolder2(const QString &) {}
QString TFrameDiffDir::Folder1() const { return {}; }
QString TFrameDiffDir::Folder2() const { return {}; }
void TFrameDiffDir::Reset() {}
void TFrameDiffDir::ResetAndCompare() {}
void TFrameDiffDir::DoCompare() {}
bool TFrameDiffDir::SaveDiffReport(const QString &, QString *) { return false; }
void TFrameDiffDir::FocusFirstDiff() {}
void TFrameDiffDir::FocusLastDiff() {}
void TFrameDiffDir::FocusNextDiff() {}
void TFrameDiffDir::FocusPrevDiff() {}
void TFrameDiffDir::CopyDiffLTR(bool) {}
void TFrameDiffDir::CopyDiffRTL(bool) {}
void TFrameDiffDir::SetIgnoreNameCase(bool) {}
void TFrameDiffDir::SetRecursive(bool) {}
void TFrameDiffDir::SetIgnoreDate(bool) {}
void TFrameDiffDir::SetIgnoreContent(bool) {}
void TFrameDiffDir::SetIgnoreReparse(bool) {}
void TFrameDiffDir::SetIgnoreHardLinks(bool) {}
void TFrameDiffDir::SetIgnoreOnlineOnly(bool) {}
void TFrameDiffDir::SetShowDiffOnBoth(bool) {}
void TFrameDiffDir::SetShowDiffOnLeft(bool) {}
void TFrameDiffDir::SetShowDiffOnRight(bool) {}
void TFrameDiffDir::SetShowSimilar(bool) {}
bool TFrameDiffDir::IgnoreNameCase() const { return true; }
bool TFrameDiffDir::Recursive() const { return true; }
bool TFrameDiffDir::IgnoreDate() const { return true; }
bool TFrameDiffDir::IgnoreContent() const { return true; }
bool TFrameDiffDir::IgnoreReparse() const { return true; }
bool TFrameDiffDir::IgnoreHardLinks() const { return true; }
bool TFrameDiffDir::IgnoreOnlineOnly() const { return true; }
bool TFrameDiffDir::ShowDiffOnBoth() const { return true; }
bool TFrameDiffDir::ShowDiffOnLeft() const { return true; }
bool TFrameDiffDir::ShowDiffOnRight() const { return true; }
bool TFrameDiffDir::ShowSimilar() const { return true; }
void TFrameDiffDir::SetThemeColors(TColor, TColor, TColor, TColor, TColor, TColor) {}
void TFrameDiffDir::ApplyTextScale(int, int) {}
