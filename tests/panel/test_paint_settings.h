// The display settings the painting tests change, put back when the saver
// goes.
#pragma once

#include "settings/TLSettingsGeneral.h"

#include <cstdint>

namespace testsupport {

struct TPaintSettingsSaver
{
    // The initialisers copy the live values, so the saver must exist before the first change. A
    // setting not listed here is not put back.
    bool UserColor = TrovelanderSetting::UserColor, ImmersiveSkin = TrovelanderSetting::ImmersiveSkin,
         OddLine = TrovelanderSetting::OddLine, SelectedBold = TrovelanderSetting::SelectedBold,
         UnderlineFolders = TrovelanderSetting::UnderlineFolders, ShowCheckBoxes = TrovelanderSetting::ShowCheckBoxes;
    int32_t ThumbSize = TrovelanderSetting::ThumbSize;
    // Runs also when a test ends early at a failed ASSERT, so the changed globals do not carry
    // over into the next test.
    ~TPaintSettingsSaver()
    {
        namespace ts = TrovelanderSetting;
        ts::UserColor = UserColor;
        ts::ImmersiveSkin = ImmersiveSkin;
        ts::OddLine = OddLine;
        ts::SelectedBold = SelectedBold;
        ts::UnderlineFolders = UnderlineFolders;
        ts::ShowCheckBoxes = ShowCheckBoxes;
        ts::ThumbSize = ThumbSize;
    }
};

} // namespace testsupport
