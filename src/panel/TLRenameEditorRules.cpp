/*
 * Works out what the rename editor selects and where its box goes, from plain values and with no
 * state kept here. The caller owns the current part and passes it by reference, so opening the
 * editor and pressing F2 run the same step. That step splits the text at its last dot, and the box
 * is sized before it is moved.
 */
#include "panel/TLRenameEditorRules.h"

#include "ui/TLSkins.h"

#include <algorithm>

QString RemoveFileExtension(const QString &text)
{
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 0)
        return text;
    return text.left(dot);
}

TEditSelection EditSelectionForPart(const QString &text, TEditSelectPart part)
{
    // The radical's length is also the position of the dot. For "a.tar.gz" the length is 8 and the
    // radical 5: espRadical gives {0, 5} and espExtension {6, 2}.
    const auto length = static_cast<int32_t>(text.size());
    const auto radical = static_cast<int32_t>(RemoveFileExtension(text).size());
    switch (part) {
    case espRadical:
        return {0, radical};
    case espExtension: {
        // Without a dot the radical is the whole text: the start falls past the
        // end, which leaves just the caret at the end.
        const int32_t start = std::min(radical + 1, length);
        return {start, length - start};
    }
    case espAll:
        break;
    }
    return {0, length};
}

TEditSelection AdvanceEditSelection(const QString &text, bool isFolder, TEditSelectPart &part)
{
    const TEditSelection all{0, static_cast<int32_t>(text.size())};
    if (isFolder) {
        part = espAll;
        return all;
    }
    part = static_cast<TEditSelectPart>((static_cast<int>(part) + 1) % 3);
    if (RemoveFileExtension(text).isEmpty()) {
        part = espAll;
        return all;
    }
    return EditSelectionForPart(text, part);
}

TEditSelection OpenEditSelection(const QString &text, bool isFolder, TEditSelectPart &part)
{
    part = espAll;
    return AdvanceEditSelection(text, isFolder, part);
}

bool EditorTextCentred(TLVViewMode mode)
{
    return mode == vmIcon || mode == vmThumbs;
}

QRect EditorRectForLabel(const QRect &labelRect, TLVViewMode mode, int32_t clientWidth,
                         int32_t minIconWidth)
{
    int32_t left = labelRect.left();
    int32_t width = labelRect.width();
    if (EditorTextCentred(mode) && width < minIconWidth) {
        // A label at 100 that is 60 wide has its centre at 130; with a minimum of 180 the box
        // starts at 40.
        const int32_t centre = left + width / 2;
        left = centre - minIconWidth / 2;
        width = minIconWidth;
    }
    if (width > clientWidth)
        width = std::max(clientWidth, 0);
    if (left < 0)
        left = 0;
    // The width was capped first, so with a client width of 0 or more this shift cannot push the
    // left edge below 0 again.
    if (left + width > clientWidth)
        left = clientWidth - width;
    return {left, labelRect.top(), width, labelRect.height()};
}

QRect EditorRectForLabel(const QRect &labelRect, TLVViewMode mode, int32_t clientWidth)
{
    return EditorRectForLabel(labelRect, mode, clientWidth, PxlDPI(180));
}

int32_t EditorWidthForColumn0(int32_t columnWidth, int32_t margin)
{
    return columnWidth - 2 * margin - PxlDPI(16);
}
