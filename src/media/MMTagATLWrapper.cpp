#include "media/MMTagATLWrapper.h"

#include <taglib/fileref.h>

TTLAudioFiles::TTLAudioFiles(const QString &FilePath)
{
    SetFilePath(FilePath);
}

TTLAudioFiles::~TTLAudioFiles() = default;

void TTLAudioFiles::SetFilePath(const QString &FilePath)
{
    Q_UNUSED(FilePath);
    FPictures.clear();
    FATLGeneralAudioFile.reset();
}

void TTLAudioFiles::EnsureThumbnail() const {}

int32_t TTLAudioFiles::PictureCount() const
{
    EnsureThumbnail();
    return static_cast<int32_t>(FPictures.size());
}

const QImage *TTLAudioFiles::GetPicture(int32_t Index) const
{
    if (Index < 0 || Index >= PictureCount())
        return nullptr;
    return FPictures[static_cast<size_t>(Index)].get();
}
