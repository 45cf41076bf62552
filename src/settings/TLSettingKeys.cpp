#include "settings/TLSettingKeys.h"

#include "platform/ini/TLIniFile.h"

namespace TrovelanderSetting {

int32_t ReadIntKey(const TMemIniFile &ini, const QString &section, const QString &name, const TIntKey &key)
{
    // Read in 64 bits: the 32-bit reader lets hexadecimal colours above
    // 0x7FFFFFFF wrap, which no other setting wants.
    constexpr int64_t kMissing = std::numeric_limits<int64_t>::min();
    const int64_t value = ini.ReadInt64(section, name, kMissing);
    return value != kMissing && key.Accepts(value) ? int32_t(value) : key.Default;
}

int32_t ReadIntKey(const TMemIniFile &ini, const QString &section, const TIntKey &key)
{
    return ReadIntKey(ini, section, QLatin1String(key.Name), key);
}

void WriteIntKey(TMemIniFile &ini, const QString &section, const TIntKey &key, int32_t value)
{
    ini.WriteInteger(section, QLatin1String(key.Name), value);
}

} // namespace TrovelanderSetting
