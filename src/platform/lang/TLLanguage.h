// The language layer. Every user-visible text of the program is a
// localisation constant looked up by name: the built-in table holds the
// English texts, and a language file (".lng" in the program's "Lang" folder)
// overrides them. Safe to read from any thread.
//
// Language file format (UTF-8, ini style, "\n", "\r", "\t" and "\\" escapes in
// values; lines starting with ";" are comments):
//   [Language]
//   LanguageID=1031
//   LanguageName=Deutsch
//   [Texts]
//   TLUnitByte=B
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

constexpr int TLEnglishLanguageID = 1033;

// The current language's text of a constant; the English text when the
// language file lacks it or its text has other places ("%s", "%1", "%name")
// than the English one; the constant's name when nobody knows it (so a
// missing entry shows up instead of an empty caption).
QString TLText(const char *name);
QString TLText(const QString &name);
// The text with its "%s" places filled by args in order (what an argument
// brings in is not searched again); places without an argument stay.
QString TLFillPercentS(const QString &text, const QStringList &args);

// True when the built-in table knows the constant.
bool TLIsKnownText(const QString &name);

int TLCurrentLanguageID();

struct TLLanguageFile
{
    QString FilePath;
    int LanguageID = 0;
    QString LanguageName;
};

// The language files of a folder, in file-name order; unreadable files and
// files without a language id are left out.
QList<TLLanguageFile> TLScanLanguageFiles(const QString &langFolder);

// Makes a language current: English needs no file; other languages load the
// file of langFolder that carries the id. False (and English stays) when no
// such file can be read.
bool TLSetLanguage(int languageID, const QString &langFolder);
// Loads one language file and makes it current.
bool TLLoadLanguageFile(const QString &path);
void TLResetToEnglish();

// The language id of a name the installer writes ("German" -> 1031); 0 when unknown.
int TLLanguageIDFromName(const QString &name);

// The language chosen at start-up: "Installer.ini" of the ini folder hands
// over the installer's choice once ([General] "LanguageName"; the file is
// deleted after reading); without it, the main ini's language id; 0 means English.
int TLChooseStartupLanguageID(const QString &iniFolder, int mainIniLanguageID);
