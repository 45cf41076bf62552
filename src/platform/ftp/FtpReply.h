// The control connection's replies as the client reads them: lines gathered
// into one reply, and the values taken out of the replies the client acts on
// (the passive ports, the current folder). Server text, so every reader
// takes whatever bytes come and answers "nothing" when they make no sense.
#pragma once

#include <QByteArray>

#include <cstdint>

// The code of a reply line ("123 text", "123-text"); 0 when the line does
// not begin with three digits.
int FtpReplyCode(const QByteArray &line);

// Gathers the lines of one reply: text before the first coded line is noise
// and skipped; a "123-" line opens a multi-line reply that ends with a line
// of the same code followed by a blank (or nothing).
class TFTPReplyReader
{
public:
    // Takes the next line (line end removed); true when it ended the reply.
    bool Add(const QByteArray &line);
    // The reply's code; 0 until a coded line came.
    int Code() const { return FCode; }

private:
    int FCode = 0;
    bool FDone = false;
};

// The data port of "229 Entering Extended Passive Mode (|||port|)"; 0 when
// the reply gives none.
uint16_t FtpEpsvPort(const QByteArray &reply);
// The data port of "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the last
// two of at least six numbers; 0 when the reply gives none. The address is
// never taken: the data connection goes to the control connection's peer.
uint16_t FtpPasvPort(const QByteArray &reply);
// The folder a "257" reply names between double quotes ("" inside stands for
// one quote); empty when there is no closing quote.
QByteArray FtpQuotedFolder(const QByteArray &reply);
