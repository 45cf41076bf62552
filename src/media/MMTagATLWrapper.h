// Tags, audio values and pictures of one audio file, read with TagLib: what
// the player shows (title, artist, album, cover) and what the playlist
// writers put into "#EXTINF" lines and XSPF tracks.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace TagLib {
class FileRef;
}

class TTLAudioFiles
{
public:
    // Reads FilePath (SetFilePath). A file of a known type that cannot be
    // read throws (Exception from platform/core/TLExceptions.h).
    explicit TTLAudioFiles(const QString &FilePath);
    ~TTLAudioFiles();
    TTLAudioFiles(const TTLAudioFiles &) = delete;
    TTLAudioFiles &operator=(const TTLAudioFiles &) = delete;

    // Reads everything anew. A type TagLib does not know leaves every value
    // as it was (empty after construction) and no picture. A known type
    // whose file cannot be read throws.
    void SetFilePath(const QString &FilePath);
    // The file read; empty when its type is unknown.
    const QString &FilePath() const { return FFilepath; }

    const QString &Title() const { return FTitle; }
    const QString &Artist() const { return FArtist; }
    const QString &Album() const { return FAlbum; }
    const QString &Year() const { return FYear; }
    const QString &Genre() const { return FGenre; }
    const QString &Track() const { return FTrack; }
    int32_t DurationSec() const { return FDurationSec; }
    int32_t SampleRate() const { return FSampleRate; }
    int32_t Channels() const { return FChannels; }
    // Kilobits per second.
    int32_t Bitrate() const { return FBitrate; }
    int64_t FileSize() const { return FFileSize; }

    // The embedded picture (the front cover when there are several), else,
    // for a known type, the desktop's thumbnail of the file (made on the
    // first question, so readers of texts alone never pay for it).
    int32_t PictureCount() const;
    int32_t GetPictureCount() const { return PictureCount(); }
    // The picture, or null when Index is outside 0..PictureCount-1.
    const QImage *GetPicture(int32_t Index) const;

private:
    void EnsureThumbnail() const;

    std::unique_ptr<TagLib::FileRef> FATLGeneralAudioFile;
    int32_t FSampleRate = 0;
    int32_t FDurationSec = 0;
    QString FYear;
    QString FFilepath;
    QString FGenre;
    int32_t FChannels = 0;
    QString FTrack;
    QString FTitle;
    int32_t FBitrate = 0;
    QString FArtist;
    int64_t FFileSize = 0;
    QString FAlbum;
    mutable std::vector<std::unique_ptr<QImage>> FPictures;
    // The thumbnail stand-in is still to be asked for.
    mutable bool FThumbnailPending = false;
};
