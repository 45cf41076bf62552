#include "compare/window/frmDiffs.h"

TFormDiffs *FormDiffs = nullptr;

TFormDiffs::TFormDiffs(const QStringList &, QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FormDiffs"));
}
TFormDiffs::~TFormDiffs() = default;

int RunDiffProcess(const QStringList &) { return 0; }
