// The unified-diff report of a text comparison: built from the compare
// records and the two line lists, then saved in one piece.
#pragma once

#include "compare/DiffTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// One compared file as the text compare holds it.
struct TDiffReportSide
{
    QString Path;                // written into the header; its modification time too
    QStringList Lines;           // the lines without their ends, as compared (no
                                 // empty entry after a final line end)
    bool EndsWithNewline = true; // false: the last line has no line end
    QByteArray LineEnd = "\n";   // the file's line end, written after its lines
};

// "yyyy-MM-dd HH:mm:ss.zzz +HHMM": the modification time of Path (links
// followed) in local time with the offset in effect at that date. A file
// without a readable time shows the start of the epoch in UTC.
QString DiffReportFileTime(const QString &Path);
// The same form for any instant: its local time and the offset in effect then.
QString DiffReportTimeText(const QDateTime &Time);

// The report bytes (UTF-8, no byte-order mark): the "---" and "+++" header
// lines, then one zero-context hunk per run of records of one kind. Added
// lines carry B's line end, removed lines A's; the report's own lines end in
// LF. `patch` applied to A with this report gives B.
QByteArray BuildDiffReport(const TDiffReportSide &A, const TDiffReportSide &B, const std::vector<TCompareRec> &Records);

// Writes Report as the whole of FileName through the safe writer (a full
// disk or an error leaves an old report as it was); false with the system's
// reason in *ErrorText.
bool WriteDiffReport(const QString &FileName, const QByteArray &Report, QString *ErrorText = nullptr);
