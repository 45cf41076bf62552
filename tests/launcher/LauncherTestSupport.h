// Fixture of installed applications for the chooser and identity tests: a
// temporary home with XDG folders, a bin folder in front of PATH and helpers
// writing desktop entries and programs.
#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

class TAppsFixture
{
public:
    TAppsFixture()
        : FXdg(FRoot.path()),
          FPath("PATH", (FRoot.path() + QStringLiteral("/bin:") + qEnvironmentVariable("PATH")).toUtf8())
    {
        QDir().mkpath(Bin());
        QDir().mkpath(UserApps());
        QDir().mkpath(SystemApps());
    }
    QString Root() const { return FRoot.path(); }
    QString Bin() const { return FRoot.path() + QStringLiteral("/bin"); }
    QString UserApps() const { return FRoot.path() + QStringLiteral("/home/.local/share/applications"); }
    QString SystemApps() const { return FRoot.path() + QStringLiteral("/usr/share/applications"); }

    // An executable script in the fixture's bin folder (or at a full path).
    QString Program(const QString &name)
    {
        const QString path = name.startsWith(u'/') ? name : Bin() + u'/' + name;
        QDir().mkpath(path.section(u'/', 0, -2));
        testsupport::WriteFile(path, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        return path;
    }
    // A desktop entry "folder/relName" with the given [Desktop Entry] lines
    // (and whatever groups follow them).
    QString Entry(const QString &folder, const QString &relName, const QByteArray &lines)
    {
        const QString path = folder + u'/' + relName;
        QDir().mkpath(path.section(u'/', 0, -2));
        testsupport::WriteFile(path, "[Desktop Entry]\n" + lines);
        return path;
    }

private:
    QTemporaryDir FRoot;
    testsupport::TScopedXdgHome FXdg;
    testsupport::TScopedEnv FPath;
};
