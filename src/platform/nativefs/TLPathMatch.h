// The one file-mask matcher of the program, in the dialect users of the
// program know: case-insensitive, "*" any run, "?" one character, and a
// trailing ".*" also matches names without an extension, so "*.*" matches
// every name ("Makefile" too). A spec may hold several masks separated by ";"
// (blanks around each are ignored); the name matches when one of them does.
// Brackets are ordinary characters unless sets are asked for.
#pragma once

#include <QString>
#include <QStringList>

bool PathMatchSpec(const QString &name, const QString &spec);
// One mask, no ";" splitting. withSets: "[abc]", "[a-z]" and "[!0-9]" match
// one character of the set (only where a setting asks for sets).
bool MatchesMask(const QString &name, const QString &mask, bool withSets = false);
// The masks of a spec, trimmed, empty ones dropped.
QStringList SplitMaskSpec(const QString &spec);
