// The list stores of the settings: the packer registry [NonWinFS], editor
// rules [Editors], thumbnail plug-ins [PluginsTLX], forced viewer modes
// ([QuickView] numbered keys) and the search-text helpers.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class TMemIniFile;

// The viewer's display modes. The numbers are stored at the end of every
// forced-view-mode line, so they must never change.
enum TTLViewerMode : int
{
    vTLmodeText = 0,
    vTLmodeBinary = 1,
    vTLmodeHex = 2,
    vTLmodeUnicode = 3,
    vTLmodeUHex = 4,
    vTLmodeRTF = 5,
    vTLmodeVideo = 6,
    vTLmodeOLE = 7,
    vTLmodeWeb = 8,
    vTLmodeSumatra = 9,
    vTLmodeImage = 10,
    vTLmodeWLX = 11
};

namespace TrovelanderSetting {

// ---------------------------------------------------------------------------
// Packer registry: which archive handler serves which extensions.
// One line per handler: "Extensions=Capabilities,PackerPath".

struct TNonWinFSIniRecord
{
    QString Extensions; // lower case, ";"-separated, without dots
    QString PackerPath; // plug-in file, or "TROVELANDER.TLX" for the built-in handler
    int32_t Capabilities = 0;
    int32_t PIType = 0; // 1 ".WCX" plug-in, 2 ".TLX" built-in, 0 other
};

extern QList<TNonWinFSIniRecord> arrNonWinFSIniRec;
// The ini the registry came from; made by the first load, kept until the
// process ends (a later load does nothing).
extern std::unique_ptr<TMemIniFile> NonWinFSIni;

// Loads the registry once per process. A line whose capability is no decimal
// number is skipped (its entry stays empty) and logged; the others load.
// Raises EFOpenError / EReadError when the file exists but cannot be read.
void LoadNonFSFromIni(const QString &iniFilePath, const QString &iniSection);
// Replaces the section on disk by arrNonWinFSIniRec at once, leaving the rest
// of the file as it is on disk now. Nothing happens before the first load.
// False (logged) when the file could not be written.
bool SaveNonFSToIni(const QString &iniSection);

// ---------------------------------------------------------------------------
// Editor rules [Editors]: "Default" = command, then "1", "2", ... = "masks|command".

struct TEditFile
{
    QString ExtensionMask; // masks separated by ";"
    QString AppForEdition; // program then arguments; "%1" stands for the file
};
// Entry 0 is the default editor ("*.*"); an empty command there means the
// desktop's default application for plain text.
extern QList<TEditFile> EditorsParams;

// The program and its arguments that edit a file: the first rule whose masks
// match, or the default editor when none matches or Shift is held down. The
// file always travels as one argument and nothing goes through a shell, so
// no character of its name can change the command. Cmd is empty when there
// is no editor to run.
void CreateEditFileCmd(const QString &AbsoluteFilename, QString &Cmd, QStringList &Params);
// The same with the state of the Shift key given.
void CreateEditFileCmd(const QString &AbsoluteFilename, bool shiftDown, QString &Cmd, QStringList &Params);

// ---------------------------------------------------------------------------
// Thumbnail plug-ins [PluginsTLX]: "PIPlugin001" = file name, "PIAssoc001" = extensions.

struct TLXPlugins
{
    QString Name;
    QStringList ExtLst;
};
extern QList<TLXPlugins> arrTLXPlugins;

// ---------------------------------------------------------------------------
// Forced viewer modes: lines "masks|mode"; the first matching line wins.
// Null until a load found lines or the options dialog made the list.
extern std::unique_ptr<QStringList> ForcedViewModeExt;

// The forced viewer mode (a TTLViewerMode) for a file, -1 when none.
int32_t GetMatchingValueForForcedViewMode(const QString &FileName);

// ---------------------------------------------------------------------------
// Search texts.

// The viewer's last search, for the running process only.
extern QString LastSearchExpression;
extern bool LastSearchIsCaseSensitive;
extern bool LastSearchIsWholeWordOnly;
extern bool LastSearchIsHexa;

// Puts a content-search text at the top of ContentStrings (at most 40, no
// duplicates whatever their letter case) and copies the list into ListItems
// when given.
void UpdateContentStringsItem(const QString &NewItem, QStringList *ListItems);
// "000" when there is no last search, else the three flags (case-sensitive,
// whole word, hexadecimal) as "1"/"0" followed by the expression.
QString GetCurrentSearchParams();

// ---------------------------------------------------------------------------
// Hooks of LoadSettings / SaveSettings.

void LoadEditorsSection(TMemIniFile &ini);
void SaveEditorsSection(TMemIniFile &ini);
void LoadPluginsTLXSection(TMemIniFile &ini);
void SavePluginsTLXSection(TMemIniFile &ini);
void LoadForcedViewModes(TMemIniFile &ini);
void SaveForcedViewModes(TMemIniFile &ini);
// Frees the lists of this catalogue (forced modes, plug-in extensions).
void CloseStoresCatalogue();

} // namespace TrovelanderSetting
