// The shell folder model as a panel holds it, for the model tests.
#pragma once

#include "models/frmLVShellModel.h"

#include <QByteArray>
#include <unistd.h>

namespace testsupport {

// Listings must start from an empty list; the extra free is a no-op once the
// shared clearing frees the records itself.
class TTestShellModel : public TIShellFolderList
{
public:
    void ClearIDList() override
    {
        TIShellFolderList::ClearIDList();
        FreeModelItems(FItems);
    }
};

// The process's current folder: nothing may change it.
inline QByteArray Cwd()
{
    char buf[4096];
    return getcwd(buf, sizeof buf) ? QByteArray(buf) : QByteArray();
}

} // namespace testsupport
