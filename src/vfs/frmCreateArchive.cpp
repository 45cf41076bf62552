#include "vfs/frmCreateArchive.h"

#include "ui/TLRollPanelCombo.h"
#include "vfs/uArcCreationOptions.h"

#include <QEvent>
#include <QShowEvent>

namespace {
TformCreateArchive *gFormCreateArchive = nullptr;
}

TformCreateArchive::TformCreateArchive(QWidget *owner) : QDialog(owner), FMainWindow(owner) {}
TformCreateArchive::~TformCreateArchive() = default;
QString TformCreateArchive::DstPath() const
{
    return {};
}
void TformCreateArchive::SetDstPath(const QString &) {}
void TformCreateArchive::SetDstFilenameMask(const QString &value)
{
    FDstFilenameMask = value;
}
QString TformCreateArchive::Filter() const
{
    return {};
}
void TformCreateArchive::SetFilter(const QString &) {}
int TformCreateArchive::ShowModal()
{
    return 2;
}
QStringList TformCreateArchive::History() const
{
    return {};
}
void TformCreateArchive::LoadFromIni() {}
void TformCreateArchive::SaveToIni() {}
void TformCreateArchive::btnOKClick() {}
void TformCreateArchive::ChkShowPwdClick() {}
void TformCreateArchive::SpTBXBEPathAndHistButtonClick() {}
void TformCreateArchive::SpTBXBEPathAndHistSubEditButton0Click() {}
void TformCreateArchive::done(int r)
{
    QDialog::done(r);
}
void TformCreateArchive::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
}
void TformCreateArchive::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
}

TformCreateArchive *formCreateArchive(QWidget *mainWindow)
{
    if (!gFormCreateArchive)
        gFormCreateArchive = new TformCreateArchive(mainWindow);
    return gFormCreateArchive;
}

void FreeFormCreateArchive()
{
    delete gFormCreateArchive;
    gFormCreateArchive = nullptr;
}
