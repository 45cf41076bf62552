/*
 * Reads an audio file's tags, sound properties and cover through TagLib. SetFilePath does the
 * loading: it checks the name's extension and the file kind, opens the reader, then copies texts
 * and numbers into fields and decodes the embedded picture. If that yields no image, a flag is
 * left behind, and the first question about pictures has a thumbnail extracted instead. The
 * helpers above it hide the differences between formats: one group offers pictures to a common
 * picker, the other lists the tags in order of trust.
 */
#include "media/MMTagATLWrapper.h"

#include "imaging/ImageExtractShell.h"
#include "platform/core/TLExceptions.h"
#include "platform/core/TLSysError.h"
#include "platform/nativefs/TLNativeFS.h"
#include "platform/nativefs/TLNativePath.h"

#include <aifffile.h>
#include <apefile.h>
#include <apetag.h>
#include <asffile.h>
#include <asfpicture.h>
#include <asftag.h>
#include <attachedpictureframe.h>
#include <fileref.h>
#include <flacfile.h>
#include <flacpicture.h>
#include <id3v2tag.h>
#include <infotag.h>
#include <mp4coverart.h>
#include <mp4file.h>
#include <mp4tag.h>
#include <mpcfile.h>
#include <mpegfile.h>
#include <tpropertymap.h>
#include <trueaudiofile.h>
#include <wavfile.h>
#include <wavpackfile.h>
#include <xiphcomment.h>

#include <cerrno>
#include <vector>

namespace {

QString ToQString(const TagLib::String &s)
{
    // The argument true asks TagLib for UTF-8; its default is Latin-1, which would spoil other
    // scripts.
    return QString::fromUtf8(s.toCString(true));
}

QByteArray ToBytes(const TagLib::ByteVector &v)
{
    // Makes a deep copy, so the bytes outlive the TagLib object they came from.
    return QByteArray(v.data(), static_cast<qsizetype>(v.size()));
}

// The picture kinds the formats share (ID3v2, FLAC and Vorbis comments,
// ASF): 3 is the front cover, which wins over the others.
constexpr int kFrontCover = 3;

// Picks the front cover among (type, data) pairs, else the first.
class TPicturePick
{
public:
    void Offer(int type, const QByteArray &data)
    {
        if (data.isEmpty())
            return;
        // A front cover replaces another kind but not an earlier front cover: with types 4, 3, 3
        // offered in turn, the second picture stays.
        if (FData.isEmpty() || (type == kFrontCover && FType != kFrontCover)) {
            FData = data;
            FType = type;
        }
    }
    const QByteArray &Data() const { return FData; }

private:
    QByteArray FData;
    int FType = -1;
};

void FromID3v2(const TagLib::ID3v2::Tag *tag, TPicturePick &pick)
{
    if (!tag)
        return;
    // The cast skips an APIC frame that TagLib holds as some other frame class.
    for (const TagLib::ID3v2::Frame *frame : tag->frameList("APIC"))
        if (const auto *apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame *>(frame))
            pick.Offer(static_cast<int>(apic->type()), ToBytes(apic->picture()));
}

void FromXiph(TagLib::Ogg::XiphComment *tag, TPicturePick &pick)
{
    // Null is expected here: the last branch of EmbeddedPicture passes on a cast that fails for
    // other tag kinds.
    if (!tag)
        return;
    for (const TagLib::FLAC::Picture *picture : tag->pictureList())
        pick.Offer(static_cast<int>(picture->type()), ToBytes(picture->data()));
}

// APE tags hold the cover as "<file name>\0<data>".
void FromAPE(const TagLib::APE::Tag *tag, TPicturePick &pick)
{
    if (!tag)
        return;
    const TagLib::APE::ItemListMap &items = tag->itemListMap();
    // TagLib keys this map by upper-case names, so the keys must be spelled that way.
    for (const char *key : {"COVER ART (FRONT)", "COVER ART (OTHER)"}) {
        const auto it = items.find(key);
        if (it == items.end() || it->second.type() != TagLib::APE::Item::Binary)
            continue;
        const QByteArray raw = ToBytes(it->second.binaryData());
        const qsizetype nul = raw.indexOf('\0');
        // Index 11 is the letter after the bracket, "F" in one key and "O" in the other. Data
        // without a NUL is taken whole.
        pick.Offer(key[11] == 'F' ? kFrontCover : 0, nul >= 0 ? raw.mid(nul + 1) : raw);
    }
}

// The embedded picture of the file, whatever its format keeps it in.
QByteArray EmbeddedPicture(TagLib::File *file)
{
    TPicturePick pick;
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        if (mpeg->hasID3v2Tag())
            FromID3v2(mpeg->ID3v2Tag(), pick);
        // The second tag is asked only when the first gave no data, so an ID3v2 picture of any
        // kind beats an APE front cover.
        if (pick.Data().isEmpty() && mpeg->hasAPETag())
            FromAPE(mpeg->APETag(), pick);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // FLAC's own picture blocks come first, then the Xiph comment, then ID3v2.
        for (const TagLib::FLAC::Picture *picture : flac->pictureList())
            pick.Offer(static_cast<int>(picture->type()), ToBytes(picture->data()));
        if (pick.Data().isEmpty() && flac->hasXiphComment())
            FromXiph(flac->xiphComment(), pick);
        if (pick.Data().isEmpty() && flac->hasID3v2Tag())
            FromID3v2(flac->ID3v2Tag(), pick);
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        // MP4 covers are offered without a kind of their own; all count as front covers, so the
        // first non-empty one wins.
        if (TagLib::MP4::Tag *tag = mp4->tag(); tag && tag->contains("covr"))
            for (const TagLib::MP4::CoverArt &art : tag->item("covr").toCoverArtList())
                pick.Offer(kFrontCover, ToBytes(art.data()));
    } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        if (TagLib::ASF::Tag *tag = asf->tag())
            for (const TagLib::ASF::Attribute &attribute : tag->attribute("WM/Picture")) {
                const TagLib::ASF::Picture picture = attribute.toPicture();
                // An attribute that does not parse as a picture comes back invalid and is passed
                // over.
                if (picture.isValid())
                    pick.Offer(static_cast<int>(picture.type()), ToBytes(picture.picture()));
            }
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        if (wav->hasID3v2Tag())
            FromID3v2(wav->ID3v2Tag(), pick);
    } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        if (aiff->hasID3v2Tag())
            FromID3v2(aiff->tag(), pick);
    } else if (auto *tta = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        if (tta->hasID3v2Tag())
            FromID3v2(tta->ID3v2Tag(), pick);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        if (ape->hasAPETag())
            FromAPE(ape->APETag(), pick);
    } else if (auto *wv = dynamic_cast<TagLib::WavPack::File *>(file)) {
        if (wv->hasAPETag())
            FromAPE(wv->APETag(), pick);
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        if (mpc->hasAPETag())
            FromAPE(mpc->APETag(), pick);
    } else {
        // Ogg Vorbis, Opus, Speex and Ogg FLAC keep pictures in their
        // comment (METADATA_BLOCK_PICTURE).
        FromXiph(dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag()), pick);
    }
    return pick.Data();
}

// Whether TagLib has a reader for the file's kind (it goes by the name).
bool KnownType(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // Covers a name without a dot (-1 <= -1) and a dot in a folder only: "/a.b/song" has its dot
    // at 2 and its slash at 4.
    if (dot <= slash)
        return false;
    const QString ext = path.mid(dot + 1).toUpper();
    static const TagLib::StringList known = TagLib::FileRef::defaultFileExtensions();
    for (const TagLib::String &k : known)
        if (ToQString(k).toUpper() == ext)
            return true;
    return false;
}

// The tags of the file, the one to trust first at the front. A WAV keeps its
// texts in a RIFF INFO list, an ID3v2 chunk or both (TagLib's tag() of a WAV
// is the ID3v2 chunk alone); where both hold a field, ID3v2 wins, as other
// players have it. AIFF keeps them in its ID3 chunk, which tag() is.
std::vector<const TagLib::Tag *> TagsOf(TagLib::File *file)
{
    // The pointers are borrowed from the file and are valid only while it lives. Their order
    // decides which tag FirstText and FirstNumber prefer.
    std::vector<const TagLib::Tag *> tags;
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        if (wav->hasID3v2Tag())
            tags.push_back(wav->ID3v2Tag());
        if (wav->hasInfoTag())
            tags.push_back(wav->InfoTag());
    } else if (const TagLib::Tag *tag = file->tag())
        tags.push_back(tag);
    return tags;
}

// The first tag's non-empty text, else the next one's.
QString FirstText(const std::vector<const TagLib::Tag *> &tags, TagLib::String (TagLib::Tag::*field)() const)
{
    // The fallback works per field: a title can come from ID3v2 while the album comes from RIFF
    // INFO.
    for (const TagLib::Tag *tag : tags) {
        const QString text = ToQString((tag->*field)());
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// The first tag's number above 0, else 0.
unsigned FirstNumber(const std::vector<const TagLib::Tag *> &tags, unsigned (TagLib::Tag::*field)() const)
{
    for (const TagLib::Tag *tag : tags)
        if (const unsigned n = (tag->*field)(); n > 0)
            return n;
    return 0;
}

} // namespace

TTLAudioFiles::TTLAudioFiles(const QString &FilePath)
{
    // The exceptions of SetFilePath pass through, so constructing for an unreadable file of a
    // known type throws.
    SetFilePath(FilePath);
}

TTLAudioFiles::~TTLAudioFiles() = default;

void TTLAudioFiles::SetFilePath(const QString &FilePath)
{
    FPictures.clear();
    // With the flag down, a path rejected below answers with no pictures and starts no extraction.
    FThumbnailPending = false;
    FATLGeneralAudioFile.reset();
    // An unknown extension is no error: the method returns quietly, without a reader.
    if (!KnownType(FilePath))
        return;
    // A pipe or a device named like a song would block the reader for ever.
    if (!NativeIsRegularFile(FilePath))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FilePath, SysErrorText(ENOENT)));
    auto ref =
        std::make_unique<TagLib::FileRef>(ToNativePath(FilePath).constData(), true, TagLib::AudioProperties::Average);
    // The new reader stays in a local until it proves usable, so the member remains empty when
    // this throws.
    if (ref->isNull())
        throw EReadError(QStringLiteral("Cannot read the tags of \"%1\"").arg(FilePath));
    FATLGeneralAudioFile = std::move(ref);
    FFilepath = FilePath;

    TagLib::File *file = FATLGeneralAudioFile->file();
    const std::vector<const TagLib::Tag *> tags = TagsOf(file);
    FArtist = FirstText(tags, &TagLib::Tag::artist);
    FAlbum = FirstText(tags, &TagLib::Tag::album);
    FTitle = FirstText(tags, &TagLib::Tag::title);
    FGenre = FirstText(tags, &TagLib::Tag::genre);
    // The track text as written ("3/12" stays so); the number otherwise.
    const TagLib::PropertyMap properties = file->properties();
    const auto track = properties.find("TRACKNUMBER");
    const unsigned trackNumber = FirstNumber(tags, &TagLib::Tag::track);
    // The property keeps the text "3/12", where the numeric field would give only 3.
    if (track != properties.end() && !track->second.isEmpty())
        FTrack = ToQString(track->second.front());
    else
        FTrack = trackNumber > 0 ? QString::number(trackNumber) : QString();
    // TagLib reports a missing year as 0, which becomes an empty text.
    const unsigned year = FirstNumber(tags, &TagLib::Tag::year);
    FYear = year > 0 ? QString::number(year) : QString();
    FFileSize = static_cast<int64_t>(file->length());
    const TagLib::AudioProperties *audio = file->audioProperties();
    // TagLib may have no audio properties for a file; the four values are then 0.
    FDurationSec = audio ? audio->lengthInSeconds() : 0;
    FBitrate = audio ? audio->bitrate() : 0;
    FChannels = audio ? audio->channels() : 0;
    FSampleRate = audio ? audio->sampleRate() : 0;

    const QByteArray picture = EmbeddedPicture(file);
    if (!picture.isEmpty()) {
        QImage image;
        // Data that does not decode adds nothing, so the thumbnail can still take its place.
        if (image.loadFromData(picture))
            FPictures.push_back(std::make_unique<QImage>(std::move(image)));
    }
    // Only marks the work; EnsureThumbnail does it when pictures are first asked for.
    FThumbnailPending = FPictures.empty();
}

void TTLAudioFiles::EnsureThumbnail() const
{
    if (!FThumbnailPending)
        return;
    // Lowered before the attempt, so a failed extraction is not repeated at each call; the next
    // SetFilePath decides anew.
    FThumbnailPending = false;
    TThumbRequestFormats thumb;
    thumb.Width = 600;
    thumb.Height = 600;
    thumb.AllowIcon = false;
    // The list gets an image of its own, as the request ends with this call.
    if (ExtractImage(FFilepath, thumb) && thumb.Bitmap && !thumb.Bitmap->isNull())
        FPictures.push_back(std::make_unique<QImage>(*thumb.Bitmap));
}

int32_t TTLAudioFiles::PictureCount() const
{
    // Makes the count more than a plain getter: the first call may run the extraction.
    EnsureThumbnail();
    return static_cast<int32_t>(FPictures.size());
}

const QImage *TTLAudioFiles::GetPicture(int32_t Index) const
{
    // Calling PictureCount here also fetches a pending thumbnail before the index is judged. A
    // negative index returns before that.
    if (Index < 0 || Index >= PictureCount())
        return nullptr;
    // The object keeps ownership; the pointer is good until the next SetFilePath or the object's
    // end.
    return FPictures[static_cast<size_t>(Index)].get();
}
