// Placeholder until the image lists land.
#include "imaging/clsTLImageList.h"

#include "foundation/libFileFolderFcts.h"
#include "foundation/libTLPIDLFcts.h"
#include "imaging/TLIconTheme.h"

int NominalIconSize(TImgListStyle style)
{
    switch (style)
    {
    case ilsSmall: return 16;
    case ilsLarge: return 32;
    case ilsExtraLarge: return 48;
    case ilsJumbo: return 256;
    }
    return 16;
}

TImageList::TImageList(int width, int height) : FWidth(width), FHeight(height) {}
int TImageList::Add(const QImage &picture)
{
    if (picture.isNull())
        return -1;
    FImages.push_back(picture);
    return Count() - 1;
}
QImage TImageList::Image(int index) const
{
    return index >= 0 && index < Count() ? FImages[size_t(index)] : QImage();
}
void TImageList::Clear() { FImages.clear(); }
void TImageList::SetSize(int width, int height)
{
    FWidth = width;
    FHeight = height;
    FImages.clear();
}

TTLImageList::TTLImageList(bool system, TImgListStyle style)
    : FSystemImgList(system), FWidth(NominalIconSize(style)), FHeight(NominalIconSize(style)),
      FImagelistStyle(style), FPrivate(FWidth, FHeight)
{
}

int TTLImageList::GetSystemIconIndex(PCItemIDList absolute) const { return GetShellIconIndex(absolute); }

int TTLImageList::GetSystemIconIndex(const QString &path) const
{
    return GetShellIconIndex(path);
}

QImage TTLImageList::Image(int index) const
{
    return FSystemImgList ? RenderIconIndex(index, FWidth) : FPrivate.Image(index);
}

TTLImageList &TLImageListSys(TImgListStyle style)
{
    static TTLImageList lists[4] = {{true, ilsSmall}, {true, ilsLarge}, {true, ilsExtraLarge}, {true, ilsJumbo}};
    return lists[style];
}
TTLImageList &TLImageListSysSmall() { return TLImageListSys(ilsSmall); }
TTLImageList &TLImageListSysLarge() { return TLImageListSys(ilsLarge); }
TTLImageList &TLImageListSysExtraLarge() { return TLImageListSys(ilsExtraLarge); }
TTLImageList &TLImageListSysJumbo() { return TLImageListSys(ilsJumbo); }

QImage ImgLstExtractBmpWithAlpha(int iconIndex, int width, int height, TImgListStyle style)
{
    return RenderIconIndex(iconIndex, qMin(qMin(width, height), NominalIconSize(style)));
}
QImage ImgLstExtractIcoWithAlpha(int iconIndex, int width, int height, TImgListStyle style)
{
    return ImgLstExtractBmpWithAlpha(iconIndex, width, height, style);
}
