// Everything an FTP server sends is read here: listings (LIST lines through
// the masks, MLSD fact lines) and the control connection's replies (lines
// gathered into a reply, the passive ports, the quoted current folder).
// Whatever the bytes, no fault, and every entry a listing yields is a name
// the panel can show and send back.
#include "FuzzSupport.h"

#include "platform/ftp/FtpList.h"
#include "platform/ftp/FtpReply.h"

#include <cstdint>
#include <cstdlib>

namespace {

const size_t kMaxInput = 16 * 1024;

void CheckEntries(const TFTPList &list)
{
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const TFTPListRec &rec = list.Item(i);
        if (rec.FileName.isEmpty() || rec.FileName == "." || rec.FileName == ".." || rec.FileSize < 0)
            std::abort();
        if (!list.Lines.contains(rec.OriginalLine))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size > kMaxInput)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(bytes), qsizetype(size));
    // Lines as the data connection delivers them: LF or CR LF ends, empty
    // lines dropped.
    QList<QByteArray> lines = input.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    lines.removeAll(QByteArray());

    // The masks as a session sets them up: its own mask before the built-in
    // ones, and the custom month words.
    static const bool kMonths = [] {
        TFTPList::SetCustomMonthNames({"jan", "f\xc3\xa9v", "mar", "avr", "mai", "jui", "jul", "ao\xc3\xbb", "sep",
                                       "oct", "nov",
                                       "d\xc3\xa9"
                                       "c"});
        return true;
    }();
    (void)kMonths;
    TFTPList list;
    list.Masks.prepend(QByteArrayLiteral("pppppppppp $!!!S*$T*$DD$UUUUU$n*"));
    list.Lines = lines;
    if (!list.ParseLines())
        std::abort();
    CheckEntries(list);
    if (!list.ParseMLSDLines())
        std::abort();
    CheckEntries(list);

    // The same lines as control-connection replies.
    TFTPReplyReader reply;
    for (const QByteArray &line : std::as_const(lines)) {
        const int code = FtpReplyCode(line);
        if (code != 0 && (code < 0 || code > 999))
            std::abort();
        if (reply.Add(line))
            break;
    }
    if (reply.Code() < 0 || reply.Code() > 999)
        std::abort();
    for (const QByteArray &line : std::as_const(lines)) {
        (void)FtpEpsvPort(line);
        (void)FtpPasvPort(line);
        const QByteArray folder = FtpQuotedFolder(line);
        if (folder.size() > line.size())
            std::abort();
    }
    return 0;
}
