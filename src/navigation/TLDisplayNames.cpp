/*
 * Translates between stored folder locations and the names a user reads. Item lists made along the
 * way are freed here, except the one TLVirtualFolderFromDisplayName returns.
 */
#include "navigation/TLDisplayNames.h"

#include "foundation/libTLPIDLFcts.h"

bool TLIsVirtualParsingName(const QString &path)
{
    return path.startsWith(QLatin1String("::")) || path.startsWith(QLatin1String("shell:"), Qt::CaseInsensitive);
}

QString TLLocationForDisplay(const QString &stored, PCItemIDList pidl)
{
    if (!TLIsVirtualParsingName(stored))
        return stored;
    QString name;
    if (pidl) {
        name = GetDisplayNameFromAbsoluteID(pidl);
    } else if (PItemIDList parsed = GetPIDLFromPath(stored)) {
        name = GetDisplayNameFromAbsoluteID(parsed);
        ILFree(parsed);
    }
    // An unparsable location or an item without a name leaves name empty, so the stored form is
    // shown rather than a blank.
    return name.isEmpty() ? stored : name;
}

PItemIDList TLVirtualFolderFromDisplayName(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return nullptr;
    // A list that does not match is freed before the next is fetched.
    for (void (*get)(PItemIDList &) : {&GetMyComputerPIDL, &GetRecyclePIDL, &GetNetWorkPIDL, &GetLibrariesW7PIDL}) {
        PItemIDList pidl = nullptr;
        get(pidl);
        if (pidl && GetDisplayNameFromAbsoluteID(pidl).compare(wanted, Qt::CaseInsensitive) == 0)
            return pidl;
        PIDLFreeAndNil(pidl);
    }
    return nullptr;
}
