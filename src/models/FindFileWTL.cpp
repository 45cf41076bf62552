// The item-ID list walk of the results' engine. (Being built.)
#include "models/FindFileWTL.h"

void TFindFileWTL::SearchForFiles() {}
void TFindFileWTL::SearchInPIDL(PItemIDList aPIDL) { ILFree(aPIDL); }
void TFindFileWTL::DoFileMatchEx(const QString &, const WIN32_FIND_DATAW &, PCItemIDList) {}
