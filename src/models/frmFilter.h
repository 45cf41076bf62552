// The filter record a panel uses twice: to hide items it does not show (the
// display filter) and to select or deselect items (the selection filter).
// Held by value and copied whole.
#pragma once

#include "platform/nativefs/TLFindData.h"

#include <QString>
#include <cstdint>

struct TFilterAttributes
{
    QString CurFilterFN; // name masks separated by ";"
    // UTC FILETIME bounds, both inclusive: the three lower bounds first, then
    // the three upper ones, each group last-write, creation, last-access.
    FILETIME CurFilterModDateFrom{};
    FILETIME CurFilterCreatDateFrom{};
    FILETIME CurFilterLastAccDateFrom{};
    FILETIME CurFilterModDateTo{};
    FILETIME CurFilterCreatDateTo{};
    FILETIME CurFilterLastAccDateTo{};
    // Bits an item must all have: 0x1 read-only, 0x2 hidden, 0x4 system,
    // 0x20 archive, 0x800 compressed.
    int32_t CurFilterAttributes = 0;
    bool bFilterOnFN = false;
    bool bFilterOnModDate = false;
    bool bFilterOnCreatDate = false;
    bool bFilterOnLastAccDate = false;
    bool bFilterOnAttr = false;
    // The filter also applies to folders and to items without attributes.
    bool bFilterOnFNIncFolder = false;
};
