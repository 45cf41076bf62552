// Files opened as streams for the tests that drive the streams and the
// bindings directly; the program itself writes through the safe writer.
#pragma once

#include "platform/nativefs/TLNativePath.h"
#include "vfs/sevenzip/u7zStream.h"

#include <QString>

#include <fcntl.h>

namespace testsupport {

// A new (or emptied) file for writing; nullptr when it cannot be opened.
inline THandleStream *NewFileStream(const QString &path)
{
    const int fd = ::open(ToNativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd < 0 ? nullptr : new THandleStream(fd);
}

} // namespace testsupport
