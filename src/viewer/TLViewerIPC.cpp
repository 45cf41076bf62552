/*
 * Stores named values in a message, turns messages into length-prefixed frames and back, and finds
 * the socket path for a server name. Encoding builds the body first, because its size goes in
 * front. Decoding works on a receive buffer that may hold part of a frame or several: each call
 * takes at most one off the front, so a reader repeats the call while it gets ipcFrame. A body is
 * decoded into a temporary message, and the caller's message changes only when the whole body was
 * valid.
 */
#include "viewer/TLViewerIPC.h"

#include "foundation/libFileFolderFcts.h"
#include "platform/nativefs/TLNativePath.h"

#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

void TTLIPCMessage::SetText(const QString &Name, const QString &Value)
{
    TValue *v = Find(Name);
    if (!v) {
        FValues.append(TValue{Name, false, QString(), false});
        // Appending may move the list's storage, so the pointer is taken from the list afterwards.
        v = &FValues.last();
    }
    // All fields are reset, so a name that held a Boolean keeps nothing of it when it becomes a
    // text.
    v->IsBool = false;
    v->Text = Value;
    v->Bool = false;
}

void TTLIPCMessage::SetBool(const QString &Name, bool Value)
{
    TValue *v = Find(Name);
    if (!v) {
        FValues.append(TValue{Name, true, QString(), false});
        v = &FValues.last();
    }
    v->IsBool = true;
    v->Text.clear();
    v->Bool = Value;
}

bool TTLIPCMessage::Has(const QString &Name) const
{
    return Find(Name) != nullptr;
}

QString TTLIPCMessage::Text(const QString &Name) const
{
    const TValue *v = Find(Name);
    if (!v)
        return QString();
    if (v->IsBool)
        return v->Bool ? QStringLiteral("True") : QStringLiteral("False");
    return v->Text;
}

bool TTLIPCMessage::Bool(const QString &Name) const
{
    const TValue *v = Find(Name);
    // The stored type counts, not the spelling: a text "True" gives false here, although Text()
    // returns "True" for both.
    return v && v->IsBool && v->Bool;
}

TTLIPCMessage::TValue *TTLIPCMessage::Find(const QString &Name)
{
    for (TValue &v : FValues)
        if (v.Name == Name)
            return &v;
    return nullptr;
}

const TTLIPCMessage::TValue *TTLIPCMessage::Find(const QString &Name) const
{
    for (const TValue &v : FValues)
        if (v.Name == Name)
            return &v;
    return nullptr;
}

namespace {

void PutU32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

// The length prefix counts UTF-16 code units, not bytes or characters; a character outside the
// basic plane counts as 2.
void PutText(QByteArray &out, const QString &s)
{
    PutU32(out, uint32_t(s.size()));
    for (const QChar c : s) {
        char b[2];
        qToBigEndian(c.unicode(), b);
        out.append(b, 2);
    }
}

// Reads the body of one frame; every count is checked against what is left.
class TBodyReader
{
public:
    TBodyReader(const char *p, uint32_t n) : FPos(p), FEnd(p + n) {}

    bool U8(uint8_t &v)
    {
        if (FEnd - FPos < 1)
            return false;
        v = uint8_t(*FPos++);
        return true;
    }
    bool U32(uint32_t &v)
    {
        if (FEnd - FPos < 4)
            return false;
        v = qFromBigEndian<uint32_t>(FPos);
        FPos += 4;
        return true;
    }
    bool Text(QString &s)
    {
        uint32_t units = 0;
        // The product is made in 64 bits: 0x80000000 units times 2 would wrap to 0 in 32 bits and
        // pass. Testing before the resize also keeps a false length from allocating memory.
        if (!U32(units) || uint64_t(FEnd - FPos) < uint64_t(units) * 2)
            return false;
        s.resize(qsizetype(units));
        for (uint32_t i = 0; i < units; ++i) {
            s[qsizetype(i)] = QChar(qFromBigEndian<uint16_t>(FPos));
            FPos += 2;
        }
        return true;
    }
    bool AtEnd() const { return FPos == FEnd; }

private:
    const char *FPos;
    const char *FEnd;
};

bool DecodeBody(const char *p, uint32_t n, TTLIPCMessage &out)
{
    TBodyReader r(p, n);
    uint8_t kind = 0;
    // The range test relies on the kinds being consecutive numbers, 1 to 3; a new kind outside
    // them needs a change here.
    if (!r.U8(kind) || kind < uint8_t(TTLIPCKind::ipcRequest) || kind > uint8_t(TTLIPCKind::ipcPush))
        return false;
    TTLIPCMessage m;
    m.Kind = TTLIPCKind(kind);
    uint32_t count = 0;
    if (!r.Text(m.ID) || !r.U32(count))
        return false;
    // The count needs no limit of its own, as the loop fails once the bytes run out. A name that
    // occurs twice keeps its last value, because the setters replace.
    for (uint32_t i = 0; i < count; ++i) {
        QString name;
        uint8_t type = 0;
        if (!r.Text(name) || !r.U8(type))
            return false;
        if (type == 0) {
            QString text;
            if (!r.Text(text))
                return false;
            m.SetText(name, text);
        } else if (type == 1) {
            uint8_t b = 0;
            if (!r.U8(b) || b > 1)
                return false;
            m.SetBool(name, b == 1);
        } else {
            return false;
        }
    }
    // Bytes left over mean the two ends disagree about the format.
    if (!r.AtEnd())
        return false;
    out = std::move(m);
    return true;
}

} // namespace

// A push "quit" without values has a body of 1 + (4 + 8) + 4 = 17 bytes, so the frame is 21 bytes
// long and starts with 00 00 00 11.
QByteArray TLEncodeIPCFrame(const TTLIPCMessage &Message)
{
    QByteArray body;
    body.append(char(uint8_t(Message.Kind)));
    PutText(body, Message.ID);
    PutU32(body, uint32_t(Message.Count()));
    for (const TTLIPCMessage::TValue &v : Message.Values()) {
        PutText(body, v.Name);
        body.append(char(v.IsBool ? 1 : 0));
        if (v.IsBool)
            body.append(char(v.Bool ? 1 : 0));
        else
            PutText(body, v.Text);
    }
    QByteArray frame;
    frame.reserve(body.size() + 4);
    PutU32(frame, uint32_t(body.size()));
    frame.append(body);
    return frame;
}

TTLIPCTake TLTakeIPCFrame(QByteArray &Buffer, TTLIPCMessage &Out)
{
    if (Buffer.size() < 4)
        return TTLIPCTake::ipcNeedMore;
    const uint32_t n = qFromBigEndian<uint32_t>(Buffer.constData());
    // Tested before waiting for the body, so an impossible length is reported at once. Zero is
    // invalid because a body has at least its kind byte. The buffer stays as it is in this case.
    if (n == 0 || n > kTLIPCMaxFrame)
        return TTLIPCTake::ipcMalformed;
    // The subtraction cannot go below zero, since at least 4 bytes are present.
    if (uint64_t(Buffer.size()) - 4 < n)
        return TTLIPCTake::ipcNeedMore;
    const bool ok = DecodeBody(Buffer.constData() + 4, n, Out);
    // The frame is removed even when its body did not decode. This has to follow DecodeBody, which
    // reads straight from the buffer.
    Buffer.remove(0, qsizetype(n) + 4);
    return ok ? TTLIPCTake::ipcFrame : TTLIPCTake::ipcMalformed;
}

bool TLIsViewerServerName(const QString &ServerName)
{
    // "TL_" and 1 to 20 digits make 4 to 23 characters. The digits are compared as ASCII, so those
    // of other scripts fail, as do slashes and dots.
    if (!ServerName.startsWith(QLatin1String("TL_")) || ServerName.size() < 4 || ServerName.size() > 23)
        return false;
    for (qsizetype i = 3; i < ServerName.size(); ++i)
        if (ServerName[i] < QLatin1Char('0') || ServerName[i] > QLatin1Char('9'))
            return false;
    return true;
}

QString TLViewerSocketPath(const QString &ServerName)
{
    if (!TLIsViewerServerName(ServerName))
        return QString();
    // $XDG_RUNTIME_DIR only when it is what the standard promises: absolute,
    // ours and closed to everybody else.
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    QString folder;
    if (xdg.startsWith('/')) {
        struct stat st
        {
        };
        // Any permission bit for group or others rules the folder out: mode 0700 passes, 0750 does
        // not.
        if (::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            folder = ExcludeTrailingPathDelimiter(FromNativePath(xdg));
    }
    // Reached when the variable is unset or its folder failed a test. Both ends must arrive at the
    // same folder, or they will look for different sockets.
    if (folder.isEmpty()) {
        const QString tmp = GetTLTempFolder();
        if (tmp.isEmpty())
            return QString();
        folder = ExcludeTrailingPathDelimiter(tmp);
    }
    return folder + QLatin1Char('/') + ServerName;
}
