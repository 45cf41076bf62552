// The text scale the main window starts with. The desktop's own text-size
// factor wins; without one, a font size the user chose in the options counts
// as a scale relative to the desktop's default interface font, so a size left
// at that default means 100 %.
#pragma once

#include <cstdint>

// The point size of the desktop's default interface font, taken from the
// application font before any window changes it (a font given in pixels is
// converted at the screen's resolution). 9 when no size can be had, as
// before the application object exists. Read once and kept, so later font
// changes of the application do not move the base.
int32_t TLDefaultGUIFontPointSize();

// The scale in percent to apply over 100 %: systemScale when it is not 100,
// else guiFontSize * 100 div baseFontSize when the size differs from the base,
// else 100. A size or base that is not positive gives 100 (a broken ini value
// must not shrink every picture to nothing).
int32_t TLStartTextScale(int32_t systemScale, int32_t guiFontSize, int32_t baseFontSize);
