// Drag and drop in the models' terms, over Qt's QMimeData: what a drop
// carries (absolute item-ID lists, or named file contents, or a link), and
// what a drag or the clipboard offers. Files travel as text/uri-list (plus our
// own type with the item-ID list bytes, and x-special/gnome-copied-files for
// the clipboard), so other file managers understand them.
#pragma once

#include "foundation/uClipboardFiles.h"
#include "platform/shellns/TLItemIDList.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QMimeData;


// One dropped file content (an e-mail attachment, a file from an archive
// viewer): a name the other program chose, and the bytes read on demand.
struct TDropStream
{
    QString Name; // may be empty, and is untrusted
    // Reads up to maxLen bytes into data; answers the count, 0 at the end, -1 on error.
    std::function<qint64(char *data, qint64 maxLen)> Read;
};

// What a drop onto a panel carries.
class TDropComboTarget
{
public:
    TDropComboTarget() = default;
    ~TDropComboTarget();
    TDropComboTarget(const TDropComboTarget &) = delete;
    TDropComboTarget &operator=(const TDropComboTarget &) = delete;

    // Reads item-ID lists from our own type, else from text/uri-list (local
    // files parsed into lists); a link from text/x-moz-url or _NETSCAPE_URL
    // (URL and title) or a single http(s) URL in text/uri-list; streams stay empty
    // (Linux programs offer file contents rarely; callers may add them).
    static std::unique_ptr<TDropComboTarget> FromMimeData(const QMimeData &data);

    TIDListArray PIDLs; // absolute, owned
    QList<TDropStream> Streams;
    QString URL;
    QString Title;
};

// What a drag or the clipboard offers: the selection as absolute lists.
class TDropPIDLSource
{
public:
    TDropPIDLSource() = default;
    ~TDropPIDLSource();
    TDropPIDLSource(const TDropPIDLSource &) = delete;
    TDropPIDLSource &operator=(const TDropPIDLSource &) = delete;

    TIDListArray PIDLs; // absolute, owned
    bool Cut = false;   // a move through the clipboard
    // The pane the drag started in. A drop on a pane of this window asks it
    // first whether the drop goes on (its drag data carries it as the
    // property "troveDragSourcePane").
    QObject *SourcePane = nullptr;
    // The mime data of the lists (our type, text/uri-list for items with a
    // path, x-special/gnome-copied-files with "copy" or "cut").
    QMimeData *MakeMimeData() const;
};
