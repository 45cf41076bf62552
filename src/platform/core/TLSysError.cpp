#include "platform/core/TLSysError.h"

#include <cstring>

QString SysErrorText(int errorCode)
{
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char *text = strerror_r(errorCode, buf, sizeof buf);
    return QString::fromLocal8Bit(text);
}
