// The widget-free rules of the list layer's in-place rename editor: which
// part of the name each F2 selects, and where the edit box goes. The editor
// widget calls these and applies the answers.
#pragma once

#include "models/uPanelViewServices.h"

#include <QRect>
#include <QString>

#include <cstdint>

// The part of the editor's text that is selected; advances 0, 1, 2, 0 ...
enum TEditSelectPart : uint8_t
{
    espAll = 0,       // the whole text
    espRadical = 1,   // the name without its extension
    espExtension = 2  // the extension, behind the dot
};

// A selection in the editor's text, in UTF-16 code units as QLineEdit counts
// them. Length 0 = caret at Start, nothing selected.
struct TEditSelection
{
    int32_t Start = 0;
    int32_t Length = 0;
    bool operator==(const TEditSelection &) const = default;
};

// The extension removal rule: the text before its last ".", or the whole text
// when it has none. ".profile" and "" give "" (no name in front of the dot).
// Works on the text only, never on the file system.
QString RemoveFileExtension(const QString &text);

// The selection for a part of the text, without advancing anything.
// espExtension starts one character behind the name without extension and
// runs to the end; when that lies beyond the text (no dot) the answer is the
// caret at the end with nothing selected.
TEditSelection EditSelectionForPart(const QString &text, TEditSelectPart part);

// One step of the selection cycle (run when the editor opens and on each F2).
// Folders and texts whose name without extension is empty always get the whole
// text and the part goes back to espAll; otherwise the part advances by one
// (wrapping) and its selection is answered. `part` is updated in place.
TEditSelection AdvanceEditSelection(const QString &text, bool isFolder, TEditSelectPart &part);

// The editor's opening state: the part reset to espAll, then the cycle run
// once (a file thus starts with its name without extension selected).
TEditSelection OpenEditSelection(const QString &text, bool isFolder, TEditSelectPart &part);

// The editor's rectangle from the item's label rectangle (frame coordinates):
// in vmIcon and vmThumbs widened to at least `minIconWidth` around its centre;
// narrowed to the client width keeping its left edge; moved right to start at
// 0, then left to end at the client width.
QRect EditorRectForLabel(const QRect &labelRect, TLVViewMode mode, int32_t clientWidth,
                         int32_t minIconWidth);
// The same with the minimum width of 180 px scaled to the screen (PxlDPI).
QRect EditorRectForLabel(const QRect &labelRect, TLVViewMode mode, int32_t clientWidth);

// Whether the editor's text is centred (icon styles) rather than left-aligned.
bool EditorTextCentred(TLVViewMode mode);

// The editor's width while report column 0 is resized: the column less twice
// the control's margin and less 16 px (scaled).
int32_t EditorWidthForColumn0(int32_t columnWidth, int32_t margin);
