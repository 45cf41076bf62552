// Starting launcher items: programs with their arguments as separate argv
// elements (never through a shell), documents with their default application,
// desktop entries as the desktop starts them, elevated starts through pkexec.
#pragma once

#include <QString>
#include <QStringList>

// A program: a regular file with the x bit that is a binary or a script with
// "#!", or a desktop entry of type Application.
bool IsExecutableTarget(const QString &path);
// The description of a file shown as an item's first hint line: a desktop
// entry's Name, else the file name.
QString AppBarFileDescription(const QString &path);
// pkexec's path; empty when it is not installed (no "Run as administrator" then).
QString AppBarPkexecPath();
// The arguments of a start: the user's parameters split once as a command
// line is, then each dropped path as an argument of its own.
QStringList AppBarArguments(const QString &parameters, const QStringList &droppedPaths);
