// The thumbnail chain: for one file, the plug-ins, then "the shell" (the
// freedesktop thumbnail cache and installed thumbnailers, ImageExtractShell.h)
// and our own decoders in the order the user chose, then the file's icon.
// Also the sizing rules shared by everything that shows thumbnails.
#pragma once

#include "foundation/ImageExtract.h"
#include "foundation/MPThreadManagerTL.h"
#include "platform/shellns/TLItemIDList.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TTLPluginManagment;

// Order of the sources after the plug-ins: 0 the shell then our decoders,
// 1 our decoders then the shell, 2 our decoders only, anything else nothing.
// Set by the user-interface thread from the setting before it queues a
// request; read by the worker.
extern std::atomic<uint8_t> DrawingThumPriorityMethod;

// Extensions (lower case, no dot) our image decoders read; made on first use.
const QStringList &DrawingWICExtList();
const QStringList &DrawingGraphicExExtList();
void GetWICSupportedFileExtensions(QStringList &extList);

// The plug-in host; set by the main window, nil until then. Shared, because a
// request on the worker may still use it while the main window closes.
std::shared_ptr<TTLPluginManagment> clsTLPIManagment();
void SetTLPIManagment(std::shared_ptr<TTLPluginManagment> host);

// Entry points; each answers true when thumb has a bitmap.
bool ExtractThumbForPIDL(PCItemIDList fullPIDL, TThumbRequestFormats &thumb);
bool ExtractThumbForFilename(const QString &filePath, TThumbRequestFormats &thumb);
// Our own decoders alone; originalDim gets "W x H" of the picture, or stays empty.
bool ExtractThumbGX(const QString &path, QString &originalDim, TThumbRequestFormats &thumb);

// The fit-inside rule: the picture scaled down (never up) to fit the box,
// each side rounded half to even and at least 1. An empty box or picture
// gives an empty size (no thumbnail).
QSize FitInsideSize(QSize box, QSize picture);
// The source's shape centred in dest, never enlarged.
QRect ResizeRectProportionally(const QRect &srcRect, const QRect &destRect);

// The elevation shield (theme icon "security-high") at small-icon size, made once.
void GetUACShield();
QImage TLUACShield();
QImage TLUACShieldPNG();
// The available area of the primary screen; the screen's full rectangle
// when there is no such area. User-interface thread.
QRect ScreenWorkArea();

// Test seam: replace the chain's sources (a null function keeps the real one).
struct TThumbSources
{
    std::function<bool(const QString &path, TThumbRequestFormats &thumb)> Plugins;
    std::function<bool(const QString &path, TThumbRequestFormats &thumb)> Shell;
    std::function<bool(const QString &path, TThumbRequestFormats &thumb)> Own;
};
void SetThumbSourcesForTest(TThumbSources sources);

// Thumbnail requests of the background engine (kThreadRequestThumbnail).
// The holder is shared with the item, so it outlives an item freed while the
// worker fills it; the worker never touches Item. The receiver applies the
// result only after checking the item still stands for PIDL.
class TThumbnailThreadRequest : public TPIDLThreadRequest
{
public:
    TCommonThreadRequest *Create() const override;
    bool HandleRequest() override; // ExtractThumbForPIDL(PIDL, *Result, else *ThumbRqstFrmt)
    void Assign(const TCommonThreadRequest &source) override;

    // The item's holder: what the answer is checked against, never written by
    // the worker while the list may paint it.
    std::shared_ptr<TThumbRequestFormats> ThumbRqstFrmt;
    // The worker's own holder (size and icon choice set by the requester),
    // which the user-interface thread copies into the item's holder.
    std::shared_ptr<TThumbRequestFormats> Result;
};

// The same for a list that is not a pane (the duplicate finder): the holder
// travels with the request, Tag stays free for the caller.
class TThumbnailPIDLThreadRequest : public TPIDLThreadRequest
{
public:
    TCommonThreadRequest *Create() const override;
    bool HandleRequest() override;
    void Assign(const TCommonThreadRequest &source) override;

    std::shared_ptr<TThumbRequestFormats> ThumbRqstFrmt;
};
