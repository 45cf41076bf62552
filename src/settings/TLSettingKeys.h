// Integer keys of the main ini: each with its default and the values its
// readers can use, declared once and used by both the load and the save.
#pragma once

#include <QString>
#include <cstdint>
#include <limits>

class TMemIniFile;

namespace TrovelanderSetting {

struct TIntKey
{
    const char *Name;
    int32_t Default;
    int32_t Min = std::numeric_limits<int32_t>::min();
    int32_t Max = std::numeric_limits<int32_t>::max();

    constexpr bool Accepts(int64_t value) const { return value >= Min && value <= Max; }
};

// The stored value, or the key's default when it is missing, no number, or
// outside the key's range: a hand-edited value no reader can use must not
// reach one, and a number beyond 32 bits never wraps into another value.
int32_t ReadIntKey(const TMemIniFile &ini, const QString &section, const TIntKey &key);
// For keys whose name the caller composes (the pane keys "StyleLV1", ...).
int32_t ReadIntKey(const TMemIniFile &ini, const QString &section, const QString &name, const TIntKey &key);
void WriteIntKey(TMemIniFile &ini, const QString &section, const TIntKey &key, int32_t value);

// [Thumbnails] "Size", at 96 dots per inch: the sizes the options dialog offers.
inline constexpr int32_t kThumbSizeMin = 50;
inline constexpr int32_t kThumbSizeMax = 300;

} // namespace TrovelanderSetting
