// Image lists: the four process-wide "system" lists draw the icon registry's
// indexes at 16, 32, 48 and 256 pixels; private lists hold pictures of their
// own. Pictures are QImage (Format_ARGB32_Premultiplied) so any thread can
// make them; icons on screen are made from them in the user-interface thread.
#pragma once

#include "platform/shellns/TLItemIDList.h"

#include <QIcon>
#include <QImage>
#include <QString>

#include <vector>

enum TImgListStyle : int
{
    ilsSmall = 0,      // 16
    ilsLarge = 1,      // 32
    ilsExtraLarge = 2, // 48
    ilsJumbo = 3       // 256
};

int NominalIconSize(TImgListStyle style);

// A private list of pictures of one size, growing as pictures are added.
class TImageList
{
public:
    TImageList(int width, int height);
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Appends; the picture is kept as given (drawn centred at the list's size
    // by whoever paints it). Answers the new index, -1 for a null picture.
    int Add(const QImage &picture);
    int Count() const { return static_cast<int>(FImages.size()); }
    // Null for an index out of range.
    QImage Image(int index) const;
    void Clear();
    // Changes the picture size, which empties the list (as a real image list does).
    void SetSize(int width, int height);

private:
    int FWidth;
    int FHeight;
    std::vector<QImage> FImages;
};

class TTLImageList
{
public:
    // A system list draws registry indexes at the style's size; a private list
    // owns a TImageList of the style's nominal size.
    TTLImageList(bool system, TImgListStyle style);
    TTLImageList(const TTLImageList &) = delete;
    TTLImageList &operator=(const TTLImageList &) = delete;

    bool SystemImgLst() const { return FSystemImgList; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TImgListStyle ImagelistStyle() const { return FImagelistStyle; }
    // The private list; nil for a system list.
    TImageList *Handle() { return FSystemImgList ? nullptr : &FPrivate; }

    // Makes sure the standard icons of the registry exist (system lists).
    void InitInstanceImageList();
    void Clear();                         // private lists only
    void SetSize(int width, int height); // private lists only

    int GetSystemIconIndex(PCItemIDList absolute) const;
    // Falls back to the icon of the path's extension when the path does not
    // parse (a file that no longer exists).
    int GetSystemIconIndex(const QString &path) const;

    // The icon of a registry index at this list's size (system lists) or the
    // private picture at the index.
    QImage Image(int index) const;

    // Icons as pictures; true and a picture, or false (and a null picture)
    // for an index without an icon.
    bool ExtractIcon(int index, QImage &glyph) const;
    bool ExtractIcon(PCItemIDList absolute, QImage &glyph) const;
    // Raises EOSError (ENOENT for a missing item) when the path does not parse.
    bool ExtractIcon(const QString &path, QImage &glyph) const;
    bool ExtractIconFromCSIDL(int csidl, QImage &glyph) const;
    // The item's icon at this list's size, for a system list only.
    bool ExtractHIcon(PCItemIDList absolute, QImage &icon) const;

    // Copies into other lists; the new index or -1.
    int CopyFromSysToImgList(int index, TImageList &imgList) const;
    int CopyFromSysToImgList(const QString &filePathName, TImageList &imgList) const;
    int StretchCopyFromTLImgl(int srcIndex, const TTLImageList &src);
    int StretchCopyFromTLImgl(PCItemIDList absolute, const TTLImageList &src);
    int StretchCopyFromTLImgl(const QString &path, const TTLImageList &src);
    // Icon files (.ico with several pictures, .png, .svg, .xpm) or theme icon
    // names; refused (-1) on 48 and 256 pixel lists.
    int ExtractIconFromFile(const QString &fromFile, int index, TImageList &imgList) const;
    void ExtractAllIconsFromFile(const QString &fromFile, TImageList &imgList) const;
    QImage ExtractHIconFromFile(const QString &fromFile, int index) const;
    // Centres the glyph on a picture of this list's size filled with the
    // window colour; private lists only (-1 on system lists).
    int InsertGlyphInImgl(const QImage &bitmap);
    int InsertGlyphInImgl(const QIcon &icon);
    int InsertGlyphInImgl(const QString &fileName);

private:
    bool FSystemImgList;
    int FWidth;
    int FHeight;
    TImgListStyle FImagelistStyle;
    TImageList FPrivate;
};

TTLImageList &TLImageListSysSmall();
TTLImageList &TLImageListSysLarge();
TTLImageList &TLImageListSysExtraLarge();
TTLImageList &TLImageListSysJumbo();
TTLImageList &TLImageListSys(TImgListStyle style);

// The icon of a registry index brought to width x height: never enlarged
// beyond the list's picture (a request at or above its size gives it as it
// is); smaller sizes are the picture on white, box-resampled down. An index
// the registry never handed out has no icon: a null picture and a debug trace.
QImage ImgLstExtractIcoWithAlpha(int iconIndex, int width, int height, TImgListStyle style);
QImage ImgLstExtractBmpWithAlpha(int iconIndex, int width, int height, TImgListStyle style);
// A black picture of width x height with the icon stretched over all of it.
QImage IconToBitmap(const QImage &icon, int height, int width);
