// The one file-mask matcher of the program, in the dialect users of the
// program know: case-insensitive, "*" any run, "?" one character, and a
// trailing ".*" also matches names without an extension, so "*.*" matches
// every name ("Makefile" too). A spec may hold several masks separated by ";"
// (blanks around each are ignored); the name matches when one of them does.
#pragma once

#include <QString>
#include <QStringList>

bool PathMatchSpec(const QString &name, const QString &spec);
// One mask, no ";" splitting.
bool MatchesMask(const QString &name, const QString &mask);
// The masks of a spec, trimmed, empty ones dropped.
QStringList SplitMaskSpec(const QString &spec);
