// A private home for starting the real program from a test: HOME and the XDG
// folders, a runtime folder of mode 0700 and TMPDIR, all below one folder, so
// a start never reads or writes the real user's settings and never meets a
// running instance of the user's.
#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QString>

class TProgramHome
{
public:
    explicit TProgramHome(const QString &root)
        : FHome(root), FRun("XDG_RUNTIME_DIR", QFile::encodeName(MadeFolder(root + QStringLiteral("/run"), true))),
          FTmp("TMPDIR", QFile::encodeName(MadeFolder(root + QStringLiteral("/tmp"), false)))
    {
    }

private:
    static QString MadeFolder(const QString &path, bool ownerOnly)
    {
        QDir().mkpath(path);
        if (ownerOnly)
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    testsupport::TScopedXdgHome FHome;
    testsupport::TScopedEnv FRun;
    testsupport::TScopedEnv FTmp;
};
