/*
 * Turns errno values into thrown EOSError exceptions.
 */
#include "platform/core/TLExceptions.h"

#include "platform/core/TLSysError.h"

#include <cerrno>

// Call straight after the failure: later library calls may overwrite errno.
void EOSError::RaiseLastOSError()
{
    Raise(errno);
}

void EOSError::Raise(int errorCode)
{
    throw EOSError(QStringLiteral("System Error.  Code: %1.\n%2").arg(errorCode).arg(SysErrorText(errorCode)),
                   errorCode);
}
