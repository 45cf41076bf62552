#include "viewer/meta/TLExifTool.h"

TExifToolStayOpen::TExifToolStayOpen() = default;
TExifToolStayOpen::~TExifToolStayOpen() = default;

bool TExifToolStayOpen::ReadFile(const QString &FileName)
{
    FCurrentFilename = FileName;
    return false;
}

TDescValNum TExifToolStayOpen::GetExifInfoRecord(TETGroupCategories, const QString &) const
{
    return {};
}

bool TExifToolStayOpen::LoadMultimediaInfoET(const QString &FileName, QStringList &)
{
    FCurrentFilename = FileName;
    return false;
}

TExifToolStayOpen &ExifToolWrapper()
{
    static TExifToolStayOpen wrapper;
    return wrapper;
}
