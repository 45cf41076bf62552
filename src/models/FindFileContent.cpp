// The content test of the search: byte-order marks, the phrase's variants and
// the block scan. (Being built: placeholders until the scan lands.)
#include "models/FindFileW.h"

void TContentCriteria::Clear() {}
void TContentCriteria::SetPhrase(const QString &value) { FPhrase = value; }
bool TContentCriteria::Matches(const QString &) const { return true; }
bool FileContainsPhrase(const QString &, const TStringVariants &, TContentSearchOptions, bool *) { return false; }
