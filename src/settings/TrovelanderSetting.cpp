#include "settings/TrovelanderSetting.h"

#include "platform/ini/TLIniFile.h"

namespace TrovelanderSetting {
// (implementation in progress)
} // namespace TrovelanderSetting
