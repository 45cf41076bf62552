#include "platform/ftp/FtpList.h"

TFTPList::TFTPList() = default;

void TFTPList::Clear()
{
    Lines.clear();
    FItems.clear();
}

bool TFTPList::ParseLines()
{
    return false;
}

bool TFTPList::ParseMLSDLines()
{
    return false;
}

void TFTPList::SetCustomMonthNames(const QList<QByteArray> &) {}

QList<QByteArray> TFTPList::CustomMonthNames()
{
    return {};
}
