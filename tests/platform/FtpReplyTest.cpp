// The readers of the control connection's replies, on the odd texts servers
// and the fuzzer come up with.
#include "platform/ftp/FtpReply.h"

#include <gtest/gtest.h>

#include <QList>

TEST(FtpReply, LinesGatherIntoOneReply)
{
    struct Case
    {
        QList<QByteArray> Lines;
        int LinesTaken; // lines read until the reply ended; 0: never ended
        int Code;
    };
    const Case cases[] = {
        {{"220 Ready"}, 1, 220},
        {{"220-Hello", "more", "220-still", "220 done", "230 next"}, 4, 220},
        {{"noise", "", "331 Password"}, 3, 331},
        {{"211-Features:", " EPSV", "211End", "211"}, 4, 211}, // "211End" does not end it
        {{"21x no code", "2"}, 0, 0},
        {{"150-", "226 other code", "150 end"}, 3, 150},
    };
    for (const Case &c : cases) {
        TFTPReplyReader reader;
        int taken = 0;
        for (qsizetype i = 0; i < c.Lines.size() && taken == 0; ++i)
            if (reader.Add(c.Lines[i]))
                taken = int(i) + 1;
        EXPECT_EQ(taken, c.LinesTaken) << c.Lines.first().constData();
        EXPECT_EQ(reader.Code(), c.Code) << c.Lines.first().constData();
    }
}

TEST(FtpReply, PassivePortsAndQuotedFolders)
{
    struct Case
    {
        QByteArray Reply;
        uint16_t Epsv, Pasv;
    };
    const Case cases[] = {
        {"229 Entering Extended Passive Mode (|||50021|)", 50021, 0},
        {"229 (|||0|)", 0, 0},
        {"229 (|||70000|)", 0, 0},
        {"229 (||50021|)", 0, 0},
        {"229 )(|||50021|", 0, 0},
        {"227 Entering Passive Mode (127,0,0,1,195,80).", 0, 195 * 256 + 80},
        {"227 =10,0,0,7,4,1", 0, 1025},
        {"227 (1,2,3,4,256,1)", 0, 0},
        {"227 (1,2,3,4,5)", 0, 0},
        {"227 (1,2,3,4,99999999999999,5)", 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FtpEpsvPort(c.Reply), c.Epsv) << c.Reply.constData();
        EXPECT_EQ(FtpPasvPort(c.Reply), c.Pasv) << c.Reply.constData();
    }

    const QList<QPair<QByteArray, QByteArray>> folders = {
        {"257 \"/home/ftp\" is current", "/home/ftp"},
        {"257 \"/a \"\"b\"\"\" created", "/a \"b\""},
        {"257 \"\"", ""},
        {"257 \"/unterminated", ""},
        {"257 no quotes", ""},
    };
    for (const auto &[reply, folder] : folders)
        EXPECT_EQ(FtpQuotedFolder(reply), folder) << reply.constData();
}
