// The engine's criteria from the search form's state; kept apart from the
// criteria files so their reader stands without the search engine.
#include "panel/frmLVSearchCriteria.h"

#include "foundation/TLCommons.h"
#include "models/FindFileW.h"
#include "platform/ini/TLIniFile.h"

namespace {

// Turns a three-state box into the engine's status; a value outside the three states also ends up
// as ignored.
TFileAttributeStatus StatusOf(TSearchAttrState s)
{
    switch (s) {
    case sasChecked:
        return fsSet;
    case sasUnchecked:
        return fsUnset;
    case sasGrayed:
        break;
    }
    return fsIgnore;
}

// Returns false when the product does not fit in 64 signed bits. The largest number the boxes
// take, 999'999'999'999'999, still fits with a factor of 9223 but overflows with 9224.
bool SizeBytes(int64_t num, int unit, int64_t &bytes)
{
    const int64_t factor = SearchSizeUnitFactor(unit);
    return !__builtin_mul_overflow(num, factor, &bytes);
}

} // namespace

TSearchRequestError BuildSearchCriteria(const TSearchFormState &state, const QDateTime &now, TSearchCriteria &criteria)
{
    // Everything that can refuse the request is checked before anything is set.
    QString phrase = state.Content;
    if (state.Hexadecimal) {
        QByteArray bytes;
        if (!SearchHexToBytes(state.Content, bytes))
            return sreInvalidHex;
        // The decoded bytes become text, so from here on a hexadecimal phrase takes the same path
        // as a typed one.
        phrase = AnsiToUnicode(bytes);
    }
    int64_t minBytes = 0;
    int64_t maxBytes = 0;
    // With the size ignored both bounds stay 0, and numbers left in the boxes cannot refuse the
    // request.
    if (!state.SizeDontCare) {
        if (!SizeBytes(state.SizeNum1, state.SizeUnit1, minBytes) ||
            !SizeBytes(state.SizeNum2, state.SizeUnit2, maxBytes))
            return sreSizeTooLarge;
    }

    criteria.Files.Clear();
    criteria.Files.SetFileName(state.FileMasks);
    criteria.Files.SetLocation(state.FolderList);
    criteria.Files.SetSubfolders(state.Depth != sdoOnlySelected);
    criteria.Files.SetMinLevel(0);
    // 0 is passed for unlimited depth, so a custom depth is held to at least 1: 0 becomes 1, 5000
    // becomes 1000. The upper bound also keeps the cast to 16 bits lossless.
    criteria.Files.SetMaxLevel(state.Depth == sdoUnlimited ? 0 : uint16_t(qBound(1, state.DepthCustom, 1000)));

    criteria.Content.Clear();
    criteria.Content.SetPhrase(phrase);
    TContentSearchOptions options;
    if (state.CaseSensitive)
        options |= csoCaseSensitive;
    if (state.WholeWord)
        options |= csoWholeWord;
    if (state.Negate)
        options |= csoNegate;
    criteria.Content.Options = options;

    criteria.TimeStamp.Clear();
    // Relative choices count from the start of today: at 14:30 on 15 March, last week begins on 8
    // March at 00:00.
    const QDateTime midnight(now.date(), QTime(0, 0));
    switch (state.DateMode) {
    case sdmLastWeek:
        criteria.TimeStamp.ModifiedAfter = DateTimeToDayCount(midnight.addDays(-7));
        break;
    case sdmLastMonth:
        // Qt shortens to the month's last day where needed, so 31 March goes back to 28 or 29
        // February.
        criteria.TimeStamp.ModifiedAfter = DateTimeToDayCount(midnight.addMonths(-1));
        break;
    case sdmLastYear:
        // A fixed 365 days, not a calendar year: 1 March 2024 goes back to 2 March 2023.
        criteria.TimeStamp.ModifiedAfter = DateTimeToDayCount(midnight.addDays(-365));
        break;
    case sdmSpecify: {
        // Both arrays must keep the row order of TSearchDateRowIndex: modified, accessed, created.
        TDateTime *after[3] = {&criteria.TimeStamp.ModifiedAfter, &criteria.TimeStamp.AccessedAfter,
                               &criteria.TimeStamp.CreatedAfter};
        TDateTime *before[3] = {&criteria.TimeStamp.ModifiedBefore, &criteria.TimeStamp.AccessedBefore,
                                &criteria.TimeStamp.CreatedBefore};
        for (int r = 0; r < 3; ++r) {
            const TSearchDateRow &row = state.Dates[size_t(r)];
            if (!row.Checked)
                continue;
            *after[r] = DateTimeToDayCount(QDateTime(row.DateFrom, row.TimeFrom));
            *before[r] = DateTimeToDayCount(QDateTime(row.DateTo, row.TimeTo));
        }
        break;
    }
    case sdmIgnore:
        break;
    }

    criteria.Size.Clear();
    criteria.Size.Min = minBytes;
    criteria.Size.Max = maxBytes;

    criteria.Attributes.Clear();
    // Boxes follow the criteria file's order, so EngineIndex translates each one. The folder rule
    // below must stay after this loop, or the directory box could overwrite it.
    for (int b = 0; b < sabCount; ++b)
        criteria.Attributes.SetStatus(SearchAttrBoxInfo(b).EngineIndex, StatusOf(state.Attributes[size_t(b)]));
    // A content search never matches folders.
    if (!phrase.isEmpty())
        criteria.Attributes.SetStatus(TAttributesCriteria::caDirectory, fsUnset);
    return sreNone;
}
