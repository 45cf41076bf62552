// The search form's choices as plain data: what the pane's search form
// shows, how it is written to and read from a criteria file, and how it
// becomes the engine's request. Kept apart from the widgets so the rules can
// be checked without a pane.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <array>
#include <cstdint>

class TMemIniFile;
class TSearchCriteria;

enum TSearchDepthOption : int
{
    sdoUnlimited = 0,
    sdoOnlySelected = 1,
    sdoChooseDepth = 2
};

enum TSearchDateMode : int
{
    sdmIgnore = 0,
    sdmLastWeek = 1,
    sdmLastMonth = 2,
    sdmLastYear = 3,
    sdmSpecify = 4
};

// The attribute boxes in the order the criteria file lists them.
enum TSearchAttrBox : int
{
    sabArchive,
    sabReadonly,
    sabHidden,
    sabSystem,
    sabDirectory,
    sabCompressed,
    sabEncrypted,
    sabOffline,
    sabReparsePoint,
    sabSparseFile,
    sabTemporary,
    sabDevice,
    sabNormal,
    sabVirtual,
    sabNotContentIndexed,
    sabCount
};

struct TSearchAttrBoxInfo
{
    const char *Key;        // the criteria file's key
    const char *ObjectName; // the form's box
    int EngineIndex;        // TAttributesCriteria's index
    bool ExistsHere;        // false: means nothing on this system, the box is not shown
};
const TSearchAttrBoxInfo &SearchAttrBoxInfo(int box);

// A three-state box: 0 unchecked, 1 checked, 2 grayed (ignored).
enum TSearchAttrState : int
{
    sasUnchecked = 0,
    sasChecked = 1,
    sasGrayed = 2
};

struct TSearchDateRow
{
    bool Checked = false;
    QDate DateFrom;
    QTime TimeFrom;
    QDate DateTo;
    QTime TimeTo;
};

enum TSearchDateRowIndex : int
{
    sdrModified = 0,
    sdrAccessed = 1,
    sdrCreated = 2
};

// Units of the size boxes, by index.
constexpr int kSearchSizeUnitCount = 4;
int64_t SearchSizeUnitFactor(int unitIndex);
// The largest number the size boxes take.
constexpr int64_t kSearchSizeNumMax = 999'999'999'999'999LL;

struct TSearchFormState
{
    QString FileMasks;
    QString FolderList;
    TSearchDepthOption Depth = sdoUnlimited;
    int DepthCustom = 1;
    QString Content;
    bool CaseSensitive = false;
    bool WholeWord = false;
    bool Negate = false;
    bool Hexadecimal = false;
    bool IgnoreReparsePoints = true;
    TSearchDateMode DateMode = sdmIgnore;
    std::array<TSearchDateRow, 3> Dates;
    bool SizeDontCare = true;
    int64_t SizeNum1 = 0;
    int SizeUnit1 = 0; // -1: no unit chosen
    int64_t SizeNum2 = 0;
    int SizeUnit2 = 0;
    std::array<TSearchAttrState, sabCount> Attributes;

    TSearchFormState();
    // Every box grayed; hidden and system unchecked unless the pane shows
    // hidden and system items.
    void ResetAttributes(bool showHiddenSystem);
};

// Erases the five criteria sections and writes them again from the state;
// other sections stay as they are. Does not write the file to disk.
void SaveSearchCriteria(TMemIniFile &ini, const TSearchFormState &state);
// Fills the state from the file; missing keys take their defaults. Date rows
// not flagged in the file keep their check as it was in the state.
void LoadSearchCriteria(const TMemIniFile &ini, TSearchFormState &state);

// Converts a hexadecimal phrase ("4A 6f" → two bytes); blanks are ignored.
// False when the rest is not an even number of hexadecimal digits.
bool SearchHexToBytes(const QString &text, QByteArray &bytes);

// Why the form could not become a request.
enum TSearchRequestError : int
{
    sreNone = 0,
    sreInvalidHex,
    sreSizeTooLarge
};

// Maps the form onto the engine's criteria (clearing what the form does not
// set). `today` and the current time anchor the relative date choices.
TSearchRequestError BuildSearchCriteria(const TSearchFormState &state, const QDateTime &now, TSearchCriteria &criteria);
