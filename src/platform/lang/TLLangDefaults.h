// The built-in English texts of the localisation constants.
#pragma once

struct TLLangDefault
{
    const char *Name;
    const char *Text;
};

// Sorted by nothing in particular; looked up through a hash built once.
extern const TLLangDefault TLLangDefaults[];
extern const int TLLangDefaultsCount;
