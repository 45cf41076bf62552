// The recent destination folders offered by every dialog that asks for a
// target folder (file operations, archive creation and extraction): one
// list in the main ini, section "RecentDest", keys "Rec1".."Rec50", newest
// first. The dialogs keep their own copy while open and write it back when
// they close.
#pragma once

#include <QString>
#include <QStringList>

class TMemIniFile;

namespace TrovelanderSetting {

inline constexpr int kRecentDestMax = 50;
extern const QString kRecentDestSection;

// The list as stored; empty values are skipped, so a gap in the numbering
// does not end it.
QStringList LoadRecentDestinations(const TMemIniFile &ini);
// Replaces the section by the first kRecentDestMax non-empty entries of
// list, numbered from 1.
void SaveRecentDestinations(TMemIniFile &ini, const QStringList &list);

// The list with destination first: an equal entry (compared as written,
// case-sensitively) moves up instead of appearing twice; the list is cut
// to kRecentDestMax. An empty destination leaves the list as it is.
QStringList PushRecentDestination(const QStringList &list, const QString &destination);

// The same on a file, under the file's lock. Loading a missing or unreadable
// file answers an empty list; Add answers false when the file could not be
// written.
QStringList LoadRecentDestinations(const QString &iniPath);
bool AddRecentDestination(const QString &iniPath, const QString &destination);

} // namespace TrovelanderSetting
