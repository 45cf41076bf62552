// Windows programs and libraries lie on Linux disks too, and the panel and
// the properties read their version resource: the PE headers, the resource
// tree and the version block are all the file's word. Whatever the bytes,
// no fault and no read outside what the file holds.
#include "FuzzSupport.h"

#include "foundation/CEVersionInfo.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const char *data = reinterpret_cast<const char *>(bytes);
    if (size < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
        // Not a program: a version block on its own, looked up the ways the
        // reader does.
        const QByteArray block(data, qsizetype(size));
        QByteArray value;
        bool isText = false;
        for (const char *path : {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\CompanyName",
                                 "\\StringFileInfo\\040904E4\\FileVersion", "\\StringFileInfo"}) {
            if (VersionBlockQueryValue(block, QString::fromLatin1(path), value, isText) && value.size() > block.size())
                std::abort();
        }
        return 0;
    }
    // A whole file, as the program reads it.
    const QString path = fuzzsupport::WorkFolder() + QStringLiteral("/fuzz.dll");
    if (!fuzzsupport::WriteBytes(path, data, size))
        std::abort();
    const QByteArray resource = ReadPEVersionResource(path);
    if (resource.size() > qsizetype(size))
        std::abort();
    const TCEVersionInfo info(path);
    (void)info.FileVersion();
    return 0;
}
