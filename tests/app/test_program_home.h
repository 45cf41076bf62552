// A private home for starting the real program from a test: HOME and the XDG
// folders, a runtime folder of mode 0700 and TMPDIR, all below one folder, so
// a start never reads or writes the real user's settings and never meets a
// running instance of the user's. With it the helpers such starts share.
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

// A folder with count small files "f0.txt", "f1.txt", ... in it.
inline bool MadeFolderOfFiles(const QString &dir, int count)
{
    if (!QDir().mkpath(dir))
        return false;
    for (int i = 0; i < count; ++i)
        if (!testsupport::WriteFile(dir + QStringLiteral("/f%1.txt").arg(i), "x"))
            return false;
    return true;
}

// Asks the programs started while it lives for the first-paint report in the
// file at reportPath, and to end right after it.
class TFirstPaintAsked
{
public:
    explicit TFirstPaintAsked(const QString &reportPath)
        : FReport("TROVE_FIRST_PAINT_REPORT", QFile::encodeName(reportPath)), FQuit("TROVE_FIRST_PAINT_QUIT", "1")
    {
    }

private:
    testsupport::TScopedEnv FReport;
    testsupport::TScopedEnv FQuit;
};
