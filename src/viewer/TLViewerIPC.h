// The messages between the main process and its viewer processes, and how
// they travel on a local socket.
//
// A message is an identifier and a set of named values, each a text or a
// Boolean. On the socket every message is one frame: a 32-bit big-endian
// byte count, then the body (kind byte, identifier, value count, values;
// texts as UTF-16 code units, so names that are not valid UTF-8 keep their
// bytes). A frame that is too long or does not decode is malformed: the
// reader drops it and closes the connection, because it can no longer trust
// where the next frame starts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

// Requests go from a viewer to the main process and get one answer each;
// pushes go from the main process to a viewer and get none.
enum class TTLIPCKind : uint8_t
{
    ipcRequest = 1,
    ipcAnswer = 2,
    ipcPush = 3,
};

class TTLIPCMessage
{
public:
    struct TValue
    {
        QString Name;
        bool IsBool = false;
        QString Text;
        bool Bool = false;
    };

    TTLIPCKind Kind = TTLIPCKind::ipcRequest;
    QString ID;

    void Clear() { FValues.clear(); }
    bool IsEmpty() const { return FValues.isEmpty(); }
    int Count() const { return int(FValues.size()); }
    const QList<TValue> &Values() const { return FValues; }
    // Setting a name that is there replaces its value.
    void SetText(const QString &Name, const QString &Value);
    void SetBool(const QString &Name, bool Value);
    bool Has(const QString &Name) const;
    // The text of a value; "" when absent. A Boolean reads "True"/"False".
    QString Text(const QString &Name) const;
    // A Boolean value; false when absent or not a Boolean.
    bool Bool(const QString &Name) const;

private:
    TValue *Find(const QString &Name);
    const TValue *Find(const QString &Name) const;
    QList<TValue> FValues;
};

// Longest frame body either end accepts (long file lists fit easily).
constexpr uint32_t kTLIPCMaxFrame = 16u * 1024u * 1024u;

QByteArray TLEncodeIPCFrame(const TTLIPCMessage &Message);

enum class TTLIPCTake
{
    ipcNeedMore, // no whole frame yet
    ipcFrame,    // one frame taken out of the buffer into the message
    ipcMalformed // the buffer cannot be trusted any more
};
// Takes the first whole frame out of Buffer.
TTLIPCTake TLTakeIPCFrame(QByteArray &Buffer, TTLIPCMessage &Out);

// Pushed events of the main process. The window-message numbers the viewer
// acts on travel in "msg" with "wparam" and "lparam".
inline constexpr int kTLViewerMsgSkin = 500;     // WM_USER+500: ask "skin"
inline constexpr int kTLViewerMsgFile = 501;     // WM_USER+501: ask "filename"
inline constexpr int kTLViewerMsgActivate = 502; // WM_USER+502: check for changes
inline constexpr int kTLViewerMsgLang = 503;     // WM_USER+503: language in WParam
inline constexpr uint32_t kTLWMUserBase = 0x400;
inline constexpr uint32_t kTLWMAppCommand = 0x319;
// The push's identifier names what it carries.
inline constexpr const char *kTLPushMessage = "message"; // a window message
inline constexpr const char *kTLPushQuit = "quit";       // end the process now
inline constexpr const char *kTLPushClose = "close";     // close the main form
inline constexpr const char *kTLPushResize = "resize";   // "width", "height"
inline constexpr const char *kTLPushRaise = "raise";     // bring the main form to the front

// Whether a server name is one the manager makes: "TL_" and decimal digits.
// Anything else never becomes part of a socket path.
bool TLIsViewerServerName(const QString &ServerName);
// The socket of a server name: in $XDG_RUNTIME_DIR when that is private to
// us, else in the program's own temporary folder; "" when the name is not
// valid or neither folder can be had.
QString TLViewerSocketPath(const QString &ServerName);
