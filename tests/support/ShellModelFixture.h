// The shell folder model as a panel holds it, for the model tests.
#pragma once

#include "models/frmLVShellModel.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <gtest/gtest.h>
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

// Files and folders below a test's root folder.
class TRootedFiles
{
public:
    QString Root;

    QString Make(const QString &rel, const QByteArray &content = "x") const
    {
        const QString p = Root + QLatin1Char('/') + rel;
        EXPECT_TRUE(WriteFile(p, content));
        return p;
    }
    QString MakeDir(const QString &rel) const
    {
        const QString p = Root + QLatin1Char('/') + rel;
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }
};

} // namespace testsupport
