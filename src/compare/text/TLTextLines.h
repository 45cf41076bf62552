// The lines of one side of the text compare. A loaded file keeps its text as
// one block of UTF-8 with the start of every line: a million short lines cost
// the bytes of the file and eight more per line, not a string object each.
// The first edit (copying changes across) turns the side into a plain list.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TTextLines
{
public:
    TTextLines() = default;
    TTextLines(const QStringList &Lines) : FList(Lines) {} // NOLINT: a list converts as it stands

    // Text is UTF-8; Starts holds the byte offset of every line and, last,
    // the end of the text. Each line's span ends with its line end ("\r\n",
    // "\n" or "\r"), except possibly the last one.
    static TTextLines FromUtf8(QByteArray Text, std::vector<qint64> Starts);

    qsizetype size() const { return FCompact ? qsizetype(FStarts.size()) - 1 : FList.size(); }
    bool isEmpty() const { return size() == 0; }
    QString at(qsizetype i) const;
    // The bytes of line i without its line end (compact form only).
    QByteArrayView Utf8At(qsizetype i) const;
    bool Compact() const { return FCompact; }
    // Whether lines i of this and j of Other hold the same text.
    bool SameLine(qsizetype i, const TTextLines &Other, qsizetype j) const;

    void clear();
    void removeAt(qsizetype i);
    void insert(qsizetype i, const QString &Line);
    void replace(qsizetype i, const QString &Line);

    QStringList toStringList() const;

private:
    void MakePlain();

    bool FCompact = false;
    QByteArray FText;
    std::vector<qint64> FStarts;
    QStringList FList;
};
