// Small services every subsystem uses: the safe focus test, decoding of
// application commands (media keys, browser back/forward) and the background
// cleaner of old cache files.
#pragma once

#include <QString>
#include <QThread>
#include <cstdint>
#include <mutex>

class QWidget;
class QKeyEvent;
class QMouseEvent;

// A control may take the focus: it is enabled, not hidden and accepts focus,
// and its window is enabled and visible. Test it before every setFocus.
bool TLCanFocus(QWidget *control);

// The application-command number of a command message parameter: bits 16..27.
int GetAppCommandLParam(intptr_t lParam);

// Application-command numbers the program reacts to.
enum TAppCommand : int
{
    APPCOMMAND_BROWSER_BACKWARD = 1,
    APPCOMMAND_BROWSER_FORWARD = 2,
    APPCOMMAND_BROWSER_REFRESH = 3,
    APPCOMMAND_BROWSER_HOME = 7,
    APPCOMMAND_VOLUME_MUTE = 8,
    APPCOMMAND_VOLUME_DOWN = 9,
    APPCOMMAND_VOLUME_UP = 10,
    APPCOMMAND_MEDIA_NEXTTRACK = 11,
    APPCOMMAND_MEDIA_PREVIOUSTRACK = 12,
    APPCOMMAND_MEDIA_STOP = 13,
    APPCOMMAND_MEDIA_PLAY_PAUSE = 14,
    APPCOMMAND_MEDIA_PLAY = 46,
    APPCOMMAND_MEDIA_PAUSE = 47,
};
// The application command of a key press (media and browser keys) or of a
// mouse-button release (Back, Forward); 0 for any other event. One physical
// press gives one command, as the system's command messages do.
int AppCommandFromKeyEvent(const QKeyEvent *event);
int AppCommandFromMouseEvent(const QMouseEvent *event);

// Deletes files "*" + extension older than a number of days below a folder,
// at the lowest priority, and frees itself when done (in the user-interface
// thread, whose event loop must run, once its own thread has ended). Links are left alone: a
// symlinked folder is never entered and a link is never deleted or judged by
// its target, so nothing outside the folder is touched. requestInterruption() stops it between two files.
class TDeleteOldFilesThread : public QThread
{
    Q_OBJECT
public:
    TDeleteOldFilesThread(const QString &rootFolder, const QString &extension, int32_t ageInDays, bool recursive,
                          bool createSuspended);

    ~TDeleteOldFilesThread() override;

    const QString &RootFolder() const { return FRootFolder; }
    const QString &Extension() const { return FExtension; }

protected:
    void run() override; // Execute

private:
    void ProcessFolder(const QString &folder);

    QString FRootFolder; // with trailing delimiter
    QString FExtension;  // lower case, with its dot
    int32_t FAgeInDays;
    bool FRecursive;
    // Taken at the end of run and in the destructor: the object is freed in
    // the creating thread once Qt reports the end, and this makes that
    // order visible to tools that cannot see Qt's own locking.
    std::mutex FDoneLock;
};

// ---------------------------------------------------------------------------
// Character set of text files

class QIODevice;
class QByteArray;

// The legacy single-byte code page of text files without a mark: windows-1252.
// The five bytes that code page leaves undefined (0x81 0x8D 0x8F 0x90 0x9D)
// become the control characters of the same number, so every byte decodes.
QString AnsiToUnicode(const QByteArray &bytes);

// A text encoding as the detectors report it; GetString decodes bytes in it.
class TEncoding
{
public:
    enum TKind : int
    {
        ekAnsi,
        ekUTF8,
        ekUnicode,          // UTF-16 little-endian
        ekBigEndianUnicode, // UTF-16 big-endian
    };
    static TEncoding ANSI() { return TEncoding(ekAnsi); }
    static TEncoding UTF8() { return TEncoding(ekUTF8); }
    static TEncoding Unicode() { return TEncoding(ekUnicode); }
    static TEncoding BigEndianUnicode() { return TEncoding(ekBigEndianUnicode); }

    TKind Kind() const { return FKind; }
    QString GetString(const QByteArray &bytes) const;
    bool operator==(const TEncoding &other) const { return FKind == other.FKind; }

private:
    explicit TEncoding(TKind kind) : FKind(kind) {}
    TKind FKind;
};

// Whether the stream holds UTF-8 text: read from its start (at most about
// 1 MiB), every sequence well formed and at least one multi-byte sequence
// seen, so pure ASCII answers false. The stream is put back at its start.
bool IsValidUTF8(QIODevice *stream);

// The encoding of a text stream from its current position: a byte-order mark
// (the stream is left just after it), else UTF-8 when IsValidUTF8 says so
// (the stream is then at its start), else ANSI.
TEncoding AutoDetectCharacterSet(QIODevice *stream);
// The same for a file; a file that cannot be opened is ANSI.
TEncoding AutoDetectCharacterSet(const QString &fileName);
