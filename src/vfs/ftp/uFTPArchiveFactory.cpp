// Kept apart from the browsing session: a program that only browses links
// without the changing session's code.
#include "vfs/ftp/uFTPArchive.h"

TFTPOutArchive *CreateFTPOutArchive()
{
    auto *session = new TFTPOutArchive();
    session->AddRef();
    return session;
}
