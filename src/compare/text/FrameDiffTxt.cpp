#include "compare/text/FrameDiffTxt.h"

TFrameDiffTxt::TFrameDiffTxt(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameDiffTxt"));
}
TFrameDiffTxt::~TFrameDiffTxt() = default;
void TFrameDiffTxt::OpenFile1(const QString &) {}
void TFrameDiffTxt::OpenFile2(const QString &) {}
void TFrameDiffTxt::DoCompare() {}
void TFrameDiffTxt::Clear(bool, bool) {}
void TFrameDiffTxt::Cancel() {}
void TFrameDiffTxt::FocusFirstDiff() {}
void TFrameDiffTxt::FocusLastDiff() {}
void TFrameDiffTxt::FocusNextDiff() {}
void TFrameDiffTxt::FocusPrevDiff() {}
void TFrameDiffTxt::CopyDiffLTR(bool) {}
void TFrameDiffTxt::CopyDiffRTL(bool) {}
void TFrameDiffTxt::OnActivateInternal() {}
bool TFrameDiffTxt::SaveDiffReport(const QString &, QString *) { return false; }
void TFrameDiffTxt::UpdateVTFont() {}
void TFrameDiffTxt::ApplyTextScale(int, int) {}
void TFrameDiffTxt::SetFClrThemeHotColor(TColor Value) { FFClrThemeHotColor = Value; }
bool TFrameDiffTxt::IgnoreCase() const { return false; }
void TFrameDiffTxt::SetIgnoreCase(bool) {}
bool TFrameDiffTxt::IgnoreWhiteSpace() const { return false; }
void TFrameDiffTxt::SetIgnoreWhiteSpace(bool) {}
bool TFrameDiffTxt::BinaryMode() const { return false; }
void TFrameDiffTxt::SetBinaryMode(bool) {}
TColor TFrameDiffTxt::ColorModified() const { return 0x00DDDDFF; }
void TFrameDiffTxt::SetColorModified(TColor) {}
TColor TFrameDiffTxt::ColorAdded() const { return 0x00BBBBFF; }
void TFrameDiffTxt::SetColorAdded(TColor) {}
TColor TFrameDiffTxt::ColorDeleted() const { return 0x00BBBBFF; }
void TFrameDiffTxt::SetColorDeleted(TColor) {}
QString TFrameDiffTxt::File1() const { return {}; }
QString TFrameDiffTxt::File2() const { return {}; }
