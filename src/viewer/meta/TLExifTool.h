// The link to ExifTool: one "exiftool -stay_open" process per viewer
// process, fed requests over its standard input and answering JSON, which is
// parsed into fourteen tag groups.
#pragma once

#include <QString>
#include <QStringList>

enum TETGroupCategories : int
{
    CatAudio,
    CatAuthor,
    CatCamera,
    CatDevice,
    CatDocument,
    CatExifTool,
    CatImage,
    CatLocation,
    CatOther,
    CatPreview,
    CatPrinting,
    CatTime,
    CatUnknown,
    CatVideo
};

// One tag: its name, description, printed value and numeric value.
struct TDescValNum
{
    QString InternalName, Description, Value, NumericValue;
    bool Exists = false, HasNumericValue = false;
};

class TExifToolStayOpen
{
public:
    TExifToolStayOpen();
    ~TExifToolStayOpen();
    TExifToolStayOpen(const TExifToolStayOpen &) = delete;
    TExifToolStayOpen &operator=(const TExifToolStayOpen &) = delete;

    // Reads the file's metadata into the group lists; false on failure.
    bool ReadFile(const QString &FileName);
    // A tag of a group of the file read last (the tag name compared without
    // regard to case); Exists false when there is none.
    TDescValNum GetExifInfoRecord(TETGroupCategories Group, const QString &Tag) const;
    // The display lines of the pane: per selected group "<caption>=-", then
    // "   desc=value" per tag; on failure one error line. False on failure.
    bool LoadMultimediaInfoET(const QString &FileName, QStringList &Lst);
    QString CurrentFilename() const { return FCurrentFilename; }

private:
    QString FCurrentFilename;
};

// The process-wide link, made on first use.
TExifToolStayOpen &ExifToolWrapper();
