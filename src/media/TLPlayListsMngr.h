// The viewer process's one playlist: the media files and streaming addresses
// the player walks through and the playlist pane shows, the readers of the
// playlist formats people meet (M3U/M3U8, PLS, XSPF, WPL/ZPL, ASX/WAX, Media
// Player Classic, Light Alloy, iTunes library XML) and the writers of M3U,
// XSPF and a plain list of names.
//
// Playlist files are untrusted input: the XML readers never resolve an
// external entity nor fetch anything, and a malformed file gives false (or,
// for the readers that report their errors, an exception), never a crash.
// Every file written goes through the program's temporary-then-rename writer,
// so a failed save never leaves a cut playlist under the final name.
//
// Used from the user-interface thread only.
#pragma once

#include "foundation/TLCommons.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TTLAudioFiles;

// One entry of the playlist.
struct TTLPlayListItem
{
    TTLPlayListItem();
    ~TTLPlayListItem();
    TTLPlayListItem(const TTLPlayListItem &) = delete;
    TTLPlayListItem &operator=(const TTLPlayListItem &) = delete;

    // What the pane shows: the bare file name, or the whole text of a
    // streaming address.
    QString Filename;
    // The path or address exactly as it was added.
    QString FilePath;
    // The text is a streaming address (IsMMProtocol).
    bool IsMMProtocol = false;
    // AudioFile has been read (LoadTags).
    bool IsTagsLoaded = false;
    // Tags and pictures of the file; null until read, or when reading failed.
    std::unique_ptr<TTLAudioFiles> AudioFile;
    // Selected in the playlist pane (the pane keeps it).
    bool Selected = false;
};
using PTLPlaylistItem = TTLPlayListItem *;

enum TTLPlaylistType : int
{
    ptUnk,
    ptM3U,
    ptASX,
    ptPLS,
    ptXSPF,
    ptWPL,
    ptMPCPL,
    ptLAP,
    ptiTunesXML
};

class TTLPlaylistManager
{
public:
    TTLPlaylistManager();
    ~TTLPlaylistManager();
    TTLPlaylistManager(const TTLPlaylistManager &) = delete;
    TTLPlaylistManager &operator=(const TTLPlaylistManager &) = delete;

    // The playlist file last loaded or written by SaveToM3U / SaveToXSPF.
    const QString &PlaylistPath() const { return FPlaylistPath; }

    int32_t Count() const { return static_cast<int32_t>(FInternalList.size()); }
    int32_t GetCount() const { return Count(); }
    // The item, or null when Index is negative or at/after Count. The item
    // stays owned by the manager.
    PTLPlaylistItem PlayListItem(int32_t Index) const;
    // Position of the item, -1 when it is not in the list.
    int32_t IndexOfItem(const TTLPlayListItem *PItem) const;
    // Appends an item, which the manager owns from then on; its index (-1
    // for a null item).
    int32_t AddPlaylistItem(std::unique_ptr<TTLPlayListItem> PItem);
    // Appends an entry for Path (kept as it is); -1 when Path is blank.
    int32_t AddPlaylistItemPath(const QString &Path);
    // Replaces the playlist by one entry per line, in order.
    void AssignList(const QStringList &List);
    void ClearPlaylist();
    // Removes the item with its tags; nothing outside 0..Count-1.
    void RemovePlaylistItem(int32_t Index);
    QStringList FileNamesAsStrings() const;
    QStringList FilePathsAsStrings() const;
    // Reads the item's tags once. False only for an index outside the list;
    // a file whose tags cannot be read keeps no tag object (IsTagsLoaded
    // stays false, so a later call tries again) and the answer is still true.
    bool LoadTags(int32_t Index);

    // The format of a playlist file: its first non-blank line, else its
    // extension.
    TTLPlaylistType DetectPlaylistType(const QString &FilePath) const;
    // False when the file does not exist or is of no known format; else
    // the matching reader's answer. On success PlaylistPath() is FilePath.
    // The ASX, XSPF and iTunes readers report an unreadable file with an
    // exception (Exception from platform/core/TLExceptions.h).
    bool LoadFromAnyFile(const QString &FilePath);
    // The last file read named nothing to play, its nested playlists
    // followed (only a header, or only playlists that name each other), and
    // left the playlist as it was.
    bool LastLoadGaveNoEntry() const { return FLastLoadGaveNoEntry; }

    // The readers. A playlist named as an entry (by the viewer's playlist
    // names, PlaylistFileMasks) is read in its place, once per load: the
    // playlist itself, one read already (naming it back, or named twice) and
    // one nested too deep add nothing. A file that yields no entry leaves the
    // playlist as it was.
    bool LoadFromM3U(const QString &FilePath);
    bool LoadFromASX(const QString &FilePath);
    bool LoadFromPLS(const QString &FilePath);
    bool LoadFromXSPF(const QString &FilePath);
    bool LoadFromWPL(const QString &FilePath);
    bool LoadFromMPCPL(const QString &FilePath);
    bool LoadFromLAP(const QString &FilePath);
    bool LoadFromiTunesXML(const QString &FilePath);

    // The path an entry of a playlist in folder PlaylistPath stands for:
    // file URLs become local paths, streaming addresses and absolute paths
    // stay, relative entries (also with Windows separators) are taken from
    // the playlist's folder.
    static QString MakeAbsolutePath(const QString &PlaylistPath, const QString &ItemPath);

    // M3U (AsUTF8 = false) or M3U8. ForceExtension appends ".m3u"/".m3u8"
    // when the name has another extension. AsExtended writes "#EXTM3U" and,
    // for items whose tags can be read, "#EXTINF" lines. Throws EWriteError
    // when the file cannot be written; true otherwise.
    bool SaveToM3U(const QString &FilePath, bool AsUTF8, bool WithBOM, bool AsExtended, bool ForceExtension);
    // XSPF with file URLs, titles, artists, albums and durations from the
    // tags. Throws EWriteError when the file cannot be written.
    bool SaveToXSPF(const QString &FilePath, bool ForceExtension);
    // The items' Filenames, one a line, in Encoding (a byte-order mark for
    // UTF-16); false when the file cannot be written.
    bool SaveToFile(const QString &FilePath, TEncoding Encoding);

private:
    // Replaces the playlist by the entries of the playlist FilePath, nested
    // playlists read in their places, when that gives at least one.
    void AssignWhenAny(const QString &FilePath, const QStringList &Entries);
    // Where the file ends up and what it holds, through the one writer.
    void WriteWhole(const QString &FilePath, const QByteArray &Bytes);

    QString FPlaylistPath;
    std::vector<std::unique_ptr<TTLPlayListItem>> FInternalList;
    bool FLastLoadGaveNoEntry = false;
};

// The largest playlist file the viewer opens (50 MiB); a larger one named in
// a playlist stays an entry.
inline constexpr int64_t TLPlaylistSizeLimit = 52428800;

// The names of files the viewer opens as playlists ("*.m3u", ...): those
// whose format the readers know by the extension, and text and XML files,
// which may be playlists by their content.
const QStringList &PlaylistFileMasks();

// The process's playlist, made on first use and freed at process end.
TTLPlaylistManager *TLPlaylistManager();
