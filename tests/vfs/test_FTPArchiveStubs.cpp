// Downloads belong to the changing session's unit, which this branch does
// not carry yet: a weak stand-in lets these tests link on their own. The
// real definition, when linked in, replaces it. Delete this file once both
// units are on one branch.
#include "vfs/ftp/uFTPArchive.h"

__attribute__((weak)) void TFTPInArchive::ExtractItems(const uint32_t *, uint32_t, bool, void *, T7zGetStreamCallBack)
{
    throw EFTPError(QStringLiteral("downloads are not linked into this program"));
}
