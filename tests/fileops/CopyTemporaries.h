// The temporaries of ours a copy left in a folder (none, unless the test
// looks while a copy runs or after one was killed).
#pragma once

#include "fileops/trdFileOperationsItems.h"
#include "platform/nativefs/TLNativeFS.h"

#include <QString>
#include <QStringList>

inline QStringList Temporaries(const QString &folder)
{
    QStringList out;
    TNativeNameReader r(folder);
    while (r.Next())
        if (TSafeFileWriter::IsTemporaryName(r.NativeName(), r.NativeNameLength()))
            out << r.Name();
    return out;
}
