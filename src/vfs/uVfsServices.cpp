#include "vfs/uVfsServices.h"

#include "models/uNonFSModels.h"
#include "vfs/frmNonFSFolderList.h"

void InstallVirtualFileSystems()
{
    TNonFSModelFactories factories = NonFSModelFactories();
    factories.MakeArchiveModel = [] { return std::unique_ptr<TNonFSFolderList>(new TNonFSArchiveFolderList); };
    SetNonFSModelFactories(std::move(factories));
}
