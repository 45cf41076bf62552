/*
 * Turns raw FTP control lines into a reply code, a data port or a folder name. Only the reply
 * reader keeps state, holding the first code it meets until a closing line repeats it; the other
 * functions work on one reply and return 0 or an empty array when it doesn't parse.
 */
#include "platform/ftp/FtpReply.h"

#include <QList>

#include <cctype>

int FtpReplyCode(const QByteArray &line)
{
    if (line.size() < 3 || !std::isdigit(uchar(line[0])) || !std::isdigit(uchar(line[1])) ||
        !std::isdigit(uchar(line[2])))
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool TFTPReplyReader::Add(const QByteArray &line)
{
    // A finished reader ignores further lines, so the next reply needs a new one.
    if (FDone)
        return true;
    if (FCode == 0) {
        // Text before the first coded line is noise from a confused server;
        // skip it rather than take it for a reply.
        FCode = FtpReplyCode(line);
        if (FCode == 0)
            return false;
        FDone = !(line.size() > 3 && line[3] == '-');
        return FDone;
    }
    // Inside a multi-line reply, "220-more" or a line with another code does not end it.
    FDone = FtpReplyCode(line) == FCode && (line.size() == 3 || line[3] == ' ');
    return FDone;
}

uint16_t FtpEpsvPort(const QByteArray &reply)
{
    const qsizetype open = reply.indexOf('(');
    const qsizetype close = reply.indexOf(')', open);
    if (open < 0 || close <= open)
        return 0;
    const QList<QByteArray> parts = reply.mid(open + 1, close - open - 1).split('|');
    // "|||6446|" splits into five parts with the port fourth; toUShort gives 0 for text or
    // overflow.
    return parts.size() == 5 ? parts[3].toUShort() : 0;
}

uint16_t FtpPasvPort(const QByteArray &reply)
{
    QList<int> numbers;
    int value = -1;
    // Skips the code so 227 isn't counted; the added blank closes a number ending the line.
    for (const char c : reply.mid(4) + ' ') {
        if (std::isdigit(uchar(c))) {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
            // Capping prevents int overflow, and the capped value still fails the byte check
            // below.
            if (value > 65535)
                value = 65535;
        } else if (value >= 0) {
            numbers.append(value);
            value = -1;
        }
    }
    if (numbers.size() < 6)
        return 0;
    const int p1 = numbers[numbers.size() - 2];
    const int p2 = numbers[numbers.size() - 1];
    // For example, 19,137 gives 19 * 256 + 137 = 5001.
    return p1 < 256 && p2 < 256 ? uint16_t(p1 * 256 + p2) : 0;
}

QByteArray FtpQuotedFolder(const QByteArray &reply)
{
    const qsizetype open = reply.indexOf('"');
    if (open < 0)
        return {};
    QByteArray dir;
    for (qsizetype i = open + 1; i < reply.size(); ++i) {
        if (reply[i] == '"') {
            if (i + 1 < reply.size() && reply[i + 1] == '"') {
                dir += '"';
                ++i;
                continue;
            }
            return dir;
        }
        dir += reply[i];
    }
    return {}; // no closing quote: not a folder we can trust
}
