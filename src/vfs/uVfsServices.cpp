#include "vfs/uVfsServices.h"

#include "foundation/libWindowsOSFunctions.h"
#include "models/uNonFSModels.h"
#include "platform/lang/TLLanguage.h"
#include "ui/SynTaskDialogEngine.h"
#include "ui/TLConfirmDialog.h"
#include "vfs/frmExtractArchive.h"
#include "vfs/frmNonFSFolderList.h"
#include "vfs/ftp/frmLVNonFSModelFTP.h"
#include "vfs/ftp/uFTPArchive.h"
#include "vfs/uArcSevenZipNonWinFS.h"
#include "vfs/uWcxPlugin.h"

#include <QDialog>
#include <QDir>

#include <unistd.h>

namespace {

bool RunExtractDialog(TNonFSExtractChoice &choice)
{
    if (!formExtractArchive)
        CreateFormExtractArchive(GetMainHandleOfPID(::getpid()));
    TformExtractArchive *dlg = formExtractArchive;
    if (!dlg)
        return false;
    dlg->ConfirmForFTP = choice.ConfirmForFTP;
    dlg->SetDstPath(choice.Destination);
    dlg->SetFilter(choice.Filter);
    dlg->BaseFolder = choice.BaseFolder;
    if (dlg->ShowModal() != QDialog::Accepted)
        return false;
    const QString typed = dlg->DstPath();
    // An emptied destination stays empty: the model then takes the folder
    // it was asked to extract to. Anything else is the folder the dialog made.
    choice.Destination = typed.trimmed().isEmpty() ? QString() : dlg->AbsoluteDstPath();
    choice.Filter = dlg->Filter().isEmpty() ? QStringLiteral("*.*") : dlg->Filter();
    choice.OneFolderPerArchive = dlg->CreateOneFolderPerArc();
    choice.Password = dlg->Password();
    return true;
}

// A server certificate that failed verification, met by the panel's own
// session: the same question a worker's session asks in its progress window.
bool AskCertificateException(const QString &host, const QString &details)
{
    // The dialog frees itself when it closes.
    auto *dlg = new TfrmConfirmDialog(TaskDialogMainForm());
    dlg->Design(TBtnTypes{btYes, btNo}, dtWarning, TLText("TLListFTPConfirmCertificate").arg(host, details), QString());
    return dlg->exec() == dmmrYes;
}

} // namespace

void InstallVirtualFileSystems()
{
    // The packer registry's entries: the built-in handler (type 2) and
    // packer plug-ins (type 1; the model gives the handler its library).
    TNonFSArchiveFolderList::SetHandlerMaker([](int32_t piType) -> std::unique_ptr<TBaseNonWinFS> {
        if (piType == 2)
            return std::make_unique<TArcSevenZipNonWinFS>();
        if (piType == 1)
            return std::make_unique<TArcWCXNonWinFS>();
        return nullptr;
    });
    TNonFSArchiveFolderList::SetExtractDialogRunner(RunExtractDialog);
    TNonFSModelFactories factories = NonFSModelFactories();
    factories.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
    factories.MakeFTPModel = [] { return std::unique_ptr<TNonFSFTPFolderList>(new TNonFSFTPServerFolderList); };
    SetNonFSModelFactories(std::move(factories));
    FTPCertificateQuestion() = AskCertificateException;
}
