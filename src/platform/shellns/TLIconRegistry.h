// The process-wide icon registry: every icon the namespace hands out is an
// int index into this one table, so items, image lists and caches can store a
// number instead of a picture. An index stands for a freedesktop theme icon
// name with fallbacks, or for an image file named by absolute path. The table
// only grows; an index, once handed out, names the same icon for the life of
// the process. Drawing the indexes is a separate step (with a bundled picture
// for names no installed theme has), so this layer needs no GUI.
//
// Thread-safe: workers and the user-interface thread ask concurrently.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <shared_mutex>
#include <vector>

struct TIconSpec
{
    QString ThemeName;     // theme icon name; empty for a file icon
    QStringList Fallbacks; // names tried in order when the theme lacks ThemeName
    QString FilePath;      // absolute image path; empty for a theme icon

    bool operator==(const TIconSpec &) const = default;
};

// The first indexes of the table, always present, in this order. The numbers
// are relied on: siFolderClosed (3) is also the answer for "no icon found".
enum TStandardIcon : int
{
    siUnknownFile = 0,    // application-x-generic
    siDocument = 1,       // text-x-generic
    siApplication = 2,    // application-x-executable
    siFolderClosed = 3,   // folder
    siFolderOpen = 4,     // folder-open
    siComputer = 5,       // computer
    siDriveFixed = 6,     // drive-harddisk
    siDriveRemovable = 7, // drive-removable-media
    siDriveOptical = 8,   // drive-optical
    siNetworkFolder = 9,  // network-workgroup
    siNetworkMount = 10,  // folder-remote
    siTrashEmpty = 11,    // user-trash
    siTrashFull = 12,     // user-trash-full
    siHome = 13,          // user-home
    siDesktop = 14,       // user-desktop
    siDocuments = 15,     // folder-documents
    siDownloads = 16,     // folder-download
    siMusic = 17,         // folder-music
    siPictures = 18,      // folder-pictures
    siVideos = 19,        // folder-videos
    siTemplates = 20,     // folder-templates
    siPublicShare = 21,   // folder-publicshare
    siStandardIconCount = 22
};

// Emblems drawn over an icon, numbered from zero.
enum TOverlayIcon : int
{
    oiShare = 0,      // emblem-shared
    oiLink = 1,       // emblem-symbolic-link
    oiUnreadable = 2, // emblem-unreadable
    oiOverlayCount = 3
};

class TTLIconRegistry
{
public:
    // The one registry of the process, created on first use.
    static TTLIconRegistry &Instance();

    // A table holding the standard icons only. The program uses Instance();
    // a private table is for tests that count entries.
    TTLIconRegistry();
    TTLIconRegistry(const TTLIconRegistry &) = delete;
    TTLIconRegistry &operator=(const TTLIconRegistry &) = delete;

    // The index of a theme icon; registered on the first ask, the same index
    // for the same name and fallbacks ever after. Names that cannot be theme
    // names (empty, containing "/" or a NUL, "." or "..") are dropped: an
    // unusable name gives way to its first usable fallback, and with none
    // left the answer is siUnknownFile.
    int IndexOfThemeIcon(const QString &name, const QStringList &fallbacks = {});
    // The index of an image file; siUnknownFile for a path that is not absolute.
    // Paths are compared after removing "." and ".." components.
    int IndexOfIconFile(const QString &absolutePath);
    // The icon of a MIME type: its icon name, then its generic icon name, then
    // text-x-generic for text/* or application-x-generic for anything else.
    // A type the MIME database does not know gets the last of these alone.
    // Cached per name (MIME names ignore case).
    int IndexForMimeType(const QString &mimeName);
    // The icon a desktop entry's Icon value names: an absolute path is a file,
    // anything else a theme name (a trailing .png, .svg or .xpm is removed, as
    // entries sometimes carry one).
    int IndexForDesktopIcon(const QString &iconKey);

    // What an index stands for; the unknown-file spec for an index never
    // handed out.
    TIconSpec Spec(int index) const;
    int Count() const;

    // The theme name of an overlay; empty for an index outside TOverlayIcon.
    static QString OverlaySpec(int overlayIndex);

private:
    int Register(const QString &key, TIconSpec spec);

    mutable std::shared_mutex FLock;
    std::vector<TIconSpec> FSpecs;
    QHash<QString, int> FByKey;      // theme chain or file path -> index
    QHash<QString, int> FByMimeType; // lower-cased MIME name -> index
};
