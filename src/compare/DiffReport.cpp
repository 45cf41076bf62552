#include "compare/DiffReport.h"

#include "fileops/TLSafeFileWriter.h"
#include "platform/core/TLSysError.h"

#include <QFileInfo>

#include <utility>
#include <vector>

namespace {

QString ZoneText(int offsetSeconds)
{
    const QChar sign = offsetSeconds < 0 ? QLatin1Char('-') : QLatin1Char('+');
    const int minutes = qAbs(offsetSeconds) / 60;
    return sign +
           QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Collects one run of records of one kind and writes it as a hunk.
class THunkWriter
{
public:
    THunkWriter(const TDiffReportSide &A, const TDiffReportSide &B, QByteArray &out) : FA(A), FB(B), FOut(out) {}

    void Start(int pos1, int pos2)
    {
        StartMinus = pos1;
        StartPlus = pos2;
        NbrMinus = 0;
        NbrPlus = 0;
        FBody.clear();
        FHoldsUnended = false;
    }
    // True once the hunk holds a side's last line that has no line end.
    bool HoldsUnended() const { return FHoldsUnended; }
    void Minus(int index)
    {
        AddLine('-', FA, index);
        ++NbrMinus;
    }
    void Plus(int index)
    {
        AddLine('+', FB, index);
        ++NbrPlus;
    }
    void Flush()
    {
        if (FBody.empty())
            return;
        // An empty side's start names the line the change follows, as
        // zero-context hunks of `diff -U0` do.
        const int s1 = NbrMinus > 0 ? StartMinus + 1 : StartMinus;
        const int s2 = NbrPlus > 0 ? StartPlus + 1 : StartPlus;
        FOut += QStringLiteral("@@ -%1,%2 +%3,%4 @@\n").arg(s1).arg(NbrMinus).arg(s2).arg(NbrPlus).toUtf8();
        // `patch` takes a "no newline" mark only after the last line of its
        // side in the hunk, so a hunk holding one lists its removed lines
        // first; otherwise modifications keep their pairs together.
        for (const auto &[prefix, line] : FBody)
            if (!FHoldsUnended || prefix == '-')
                FOut += prefix + line;
        if (FHoldsUnended)
            for (const auto &[prefix, line] : FBody)
                if (prefix == '+')
                    FOut += prefix + line;
        FBody.clear();
    }

private:
    void AddLine(char prefix, const TDiffReportSide &side, int index)
    {
        QByteArray line;
        if (index >= 0 && index < side.Lines.size())
            line = side.Lines.at(index).toUtf8();
        if (index == side.Lines.size() - 1 && !side.EndsWithNewline) {
            line += "\n\\ No newline at end of file\n";
            FHoldsUnended = true;
        } else {
            line += side.LineEnd;
        }
        FBody.emplace_back(prefix, line);
    }

    const TDiffReportSide &FA;
    const TDiffReportSide &FB;
    QByteArray &FOut;
    std::vector<std::pair<char, QByteArray>> FBody;
    bool FHoldsUnended = false;
    qint32 StartMinus = 0;
    qint32 NbrMinus = 0;
    qint32 StartPlus = 0;
    qint32 NbrPlus = 0;
};

// A name holding a line break could add lines of its own to the report; such
// names are written in C-style quotes, which `patch` reads back.
QByteArray HeaderName(const QString &path)
{
    const QByteArray raw = path.toUtf8();
    bool plain = true;
    for (const char c : raw)
        if (uchar(c) < 0x20 || c == 0x7f || c == '"' || c == '\\')
            plain = false;
    if (plain)
        return raw;
    QByteArray out = "\"";
    for (const char c : raw) {
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (uchar(c) < 0x20 || c == 0x7f)
                out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
            else
                out += c;
        }
    }
    return out + '"';
}

bool IsUnendedLast(const TDiffReportSide &side, int index)
{
    return !side.EndsWithNewline && index == side.Lines.size() - 1;
}

} // namespace

QString DiffReportFileTime(const QString &Path)
{
    QDateTime t = QFileInfo(Path).lastModified();
    if (!t.isValid())
        return QStringLiteral("1970-01-01 00:00:00.000 +0000");
    return DiffReportTimeText(t);
}

QString DiffReportTimeText(const QDateTime &Time)
{
    const QDateTime t = Time.toLocalTime();
    // Fixed separators: the report is read by tools, not by the user's locale.
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")) + ZoneText(t.offsetFromUtc());
}

QByteArray BuildDiffReport(const TDiffReportSide &A, const TDiffReportSide &B, const std::vector<TCompareRec> &Records)
{
    QByteArray out;
    out += "--- " + HeaderName(A.Path) + ' ' + DiffReportFileTime(A.Path).toUtf8() + '\n';
    out += "+++ " + HeaderName(B.Path) + ' ' + DiffReportFileTime(B.Path).toUtf8() + '\n';

    THunkWriter hunk(A, B, out);
    TChangeKind prevKind = ckNone;
    int pos1 = 0; // lines of A before the record
    int pos2 = 0;
    for (const TCompareRec &R : Records) {
        TChangeKind kind = R.Kind;
        // Matched lines still differ when only one of them lacks its line
        // end; without rewriting that line `patch` would glue the next one on.
        if (kind == ckNone && IsUnendedLast(A, R.oldIndex1) != IsUnendedLast(B, R.oldIndex2))
            kind = ckModify;
        // Past a side's unended last line only changes of the other side
        // remain; they join its hunk, as that line must stay the side's last.
        if (kind != prevKind && !hunk.HoldsUnended()) {
            hunk.Flush();
            hunk.Start(pos1, pos2);
            prevKind = kind;
        }
        switch (kind) {
        case ckAdd:
            hunk.Plus(R.oldIndex2);
            ++pos2;
            break;
        case ckDelete:
            hunk.Minus(R.oldIndex1);
            ++pos1;
            break;
        case ckModify:
            hunk.Minus(R.oldIndex1);
            hunk.Plus(R.oldIndex2);
            ++pos1;
            ++pos2;
            break;
        case ckNone:
            ++pos1;
            ++pos2;
            break;
        }
    }
    hunk.Flush();
    return out;
}

bool WriteDiffReport(const QString &FileName, const QByteArray &Report, QString *ErrorText)
{
    const int err = TSafeFileWriter::WriteWholeFile(FileName, Report);
    if (err != 0 && ErrorText)
        *ErrorText = SysErrorText(err);
    return err == 0;
}
