// The cover-flow renderer: a row of named pictures in perspective with their
// reflections, animated towards the current item.
//
// All geometry, the animation clock, the texture bookkeeping and the hit test
// live in TFlyingCowScene, which knows nothing of OpenGL, so they are tested
// without a context. TFlyingCow drives the scene from a timer in the
// user-interface thread and paints it on a surface it makes the first time
// its host is shown: an OpenGL widget (fixed-function calls in a
// compatibility context) where one can be had, else a QPainter strip that
// draws the same quads through the same matrices. No OpenGL library is
// touched before the host is shown.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QMatrix4x4>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QVector3D>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;

// Kinds of an item's picture.
inline const QString FC_KIND_NONE = QStringLiteral("0");  // no picture yet
inline const QString FC_KIND_24BPP = QStringLiteral("1"); // opaque
inline const QString FC_KIND_32BPP = QStringLiteral("2"); // with alpha

struct TFlyingCowItem
{
    QString Name;
    QString Kind = FC_KIND_NONE;
    QString Tag; // free for the owner
};
TFlyingCowItem FlyingCowItem(const QString &name, const QString &kind, const QString &tag);

// The smallest power of two >= x (1 for x <= 1).
int32_t Pow2(int32_t x);
// x rounded up to a multiple of 4.
int32_t Align4(int32_t x);

// An item's picture as the scene sees it. handle 0 means none; the number
// is the scene's own, which a surface maps to whatever it draws with.
struct TRenderTexture
{
    uint32_t handle = 0;
    float w = 0, h = 0;                   // half-size in scene units
    float su = 0, sv = 0, tu = 0, tv = 0; // the picture's corners in its texture
    int32_t age = 0;                      // drawing passes spent outside the band
    int32_t pw = 0, ph = 0;               // texture size
    // pw x ph RGBA texels, bottom row first; dropped by a surface that keeps
    // its own copy.
    std::shared_ptr<const QByteArray> pixels;
};

struct TRenderItem
{
    float x = 0, r = 0, z = 0;    // where the item is (r in radians)
    float nx = 0, nr = 0, nz = 0; // where it goes
    TRenderTexture texture;
    // Asked for a picture, the owner gave none: not asked again until the
    // row moves.
    bool declined = false;
};

// One textured quadrilateral of a frame, in model coordinates.
struct TFlyingCowQuad
{
    int32_t Item = -1;
    bool Reflection = false;
    std::array<QVector3D, 4> V;
    std::array<QPointF, 4> T; // texture coordinates per vertex
    float Grey = 1;           // colour multiplier, not clamped
    uint32_t Texture = 0;
};

// The layout of a picture inside its texture (PictureLayout).
struct TTextureLayout
{
    float w = 0, h = 0;
    int32_t pw = 0, ph = 0;
    float su = 0, sv = 0, tu = 0, tv = 0;
};

class TFlyingCowScene
{
public:
    static constexpr double kTargetAngle = 1.1344640; // 65 degrees in radians
    static constexpr int32_t kTextureBudget = 250;
    static constexpr int64_t kCatchUpGapMs = 10;

    // ---- Items (the render array follows the owner's item list) -----------
    int32_t Count() const { return int32_t(fItem.size()); }
    TRenderItem &Item(int32_t i) { return fItem.at(size_t(i)); }
    const TRenderItem &Item(int32_t i) const { return fItem.at(size_t(i)); }
    // A new entry at its target, without texture.
    void Append();
    // Removes an entry; its texture handle joins the released ones.
    void Remove(int32_t index);
    // Removes every entry; their texture handles join the released ones.
    void RemoveAll();
    int32_t CurrentItem() const { return fCurrentItem; }
    // Also clears every item's refusal: after a move the owner may have a
    // picture where it had none.
    void SetCurrentItem(int32_t index);
    int32_t SelectedItem() const { return fSelectedItem; }

    // Targets of the items from `from` on around the current one.
    void UpdateItems(int32_t from = 0);
    // One millisecond of animation.
    void StepItems();
    // Every item within a hair of its target.
    bool AtRest() const;

    // ---- Clock ---------------------------------------------------------------
    int64_t Timer() const { return fTimer; }
    void ResetClock(int64_t nowMs) { fTimer = nowMs; }
    // Runs the steps the clock owes (only while rendering; paused, the clock
    // moves without them) and answers how many ran.
    int32_t Advance(int64_t nowMs, bool render);

    // ---- Loop-pass duties ----------------------------------------------------
    // Deletes the texture of the item outside the band the longest when more
    // than the budget exist; answers the handle deleted, 0 for none.
    uint32_t ApplyTextureBudget();
    int32_t TextureCount() const;
    // The current item when it has just come to rest in front (reported
    // once per current item), else -1.
    int32_t TakeSettled();

    // ---- Pictures -----------------------------------------------------------
    int32_t ImageSizeRef() const { return FImageSizeRef; }
    void SetImageSizeRef(int32_t value) { FImageSizeRef = value > 0 ? value : 100; }
    TTextureLayout PictureLayout(int32_t bw, int32_t bh) const;
    // The texels of a picture given as blue, green, red (, alpha) rows top
    // first, rowBytes apart: flipped to bottom first, RGBA, white around.
    static QByteArray TexturePixels(const uint8_t *bits, int32_t rowBytes, int32_t bw, int32_t bh, bool alpha,
                                    int32_t pw, int32_t ph);
    // Gives the item its texture (a new handle; the old one is released).
    void SetPicture(int32_t index, const uint8_t *bits, int32_t rowBytes, int32_t bw, int32_t bh, bool alpha);
    // Deletes an item's texture (the handle is released).
    void DropTexture(int32_t index);
    // The owner gave no picture for the item.
    void Decline(int32_t index);
    // Handles whose textures went since the last call.
    std::vector<uint32_t> TakeReleasedHandles();

    // ---- Projection ----------------------------------------------------------
    void SetViewport(int32_t width, int32_t height);
    int32_t ViewportWidth() const { return fWidth; }
    int32_t ViewportHeight() const { return fHeight; }
    // Perspective of 45 degrees, near 0.1, far 100.
    QMatrix4x4 Projection() const;
    // Identity moved by (0, -0.1, -3).
    QMatrix4x4 ModelView() const;
    // Window point of a model point; Y grows downwards (widget coordinates).
    // False when the point is behind the eye.
    bool Project(const QVector3D &p, QPointF &window) const;

    // ---- Frames -------------------------------------------------------------
    // Builds the next frame: the quads in drawing order (0..c-1, last..c+1,
    // c), the texture ages of the three drawing passes, and the item that
    // should be asked for a picture next (-1 for none; a declined item is
    // never the one).
    void BuildFrame();
    const std::vector<TFlyingCowQuad> &Quads() const { return fQuads; }
    int32_t Candidate() const { return fCandidate; }
    // The drawing order of the items.
    std::vector<int32_t> DrawOrder() const;
    // The item whose picture or reflection lies under a widget point, the
    // nearest when several do; -1 for none.
    int32_t ItemAt(QPointF point) const;
    // The item lies in the band that is drawn once the row has come to rest.
    bool InSightAtRest(int32_t index) const;

private:
    void ForgetFrame();
    // The window X of an item's inner edge at (x, r); W / 2 near the middle.
    double InnerEdgeX(float x, float r) const;
    bool InBand(double windowX) const;

    std::vector<TRenderItem> fItem;
    int32_t fCurrentItem = 0;
    int32_t fSelectedItem = -1;
    int64_t fTimer = 0;
    int32_t FImageSizeRef = 100;
    int32_t fWidth = 1, fHeight = 1;
    uint32_t fNextHandle = 1;
    std::vector<uint32_t> fReleased;
    std::vector<TFlyingCowQuad> fQuads;
    int32_t fCandidate = -1;
};

class TFlyingCowSurface;

class TFlyingCow : public QObject
{
    Q_OBJECT
public:
    // Draws on a surface that fills window, made when window is first shown.
    explicit TFlyingCow(QWidget *window);
    ~TFlyingCow() override;

    void Add(const TFlyingCowItem &item);
    void Delete(int32_t index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int32_t Count() const { return int32_t(fItem.size()); }
    TFlyingCowItem &Item(int32_t index) { return fItem.at(size_t(index)); }
    int32_t CurrentItem() const { return fScene.CurrentItem(); }
    void SetCurrentItem(int32_t index);
    int32_t ImageSizeRef() const { return fScene.ImageSizeRef(); }
    void SetImageSizeRef(int32_t value) { fScene.SetImageSizeRef(value); }
    // The item's picture (its Kind says whether the alpha channel counts);
    // copied at once, so the caller may drop it afterwards.
    void SetPreview(int32_t index, int32_t width, int32_t height, const QImage &picture);
    QPoint MousePos() const { return fMousePos; }
    void SetMousePos(QPoint pos);
    int32_t ItemUnderMouse() const { return fItemUnderMouse; }
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor &colour);

    // The drawing surface, nil until the window was shown.
    QWidget *Surface() const;
    bool UsesOpenGL() const;
    const TFlyingCowScene &Scene() const { return fScene; }
    TFlyingCowScene &Scene() { return fScene; }

    // One pass of the drawing loop: texture budget, settled report, the
    // animation steps owed and a new frame. The timer runs it while there
    // is something to do; tests call it with their own clock.
    void Pass();
    // Milliseconds of a monotonic clock; replaceable for tests.
    void SetClock(std::function<int64_t()> clock);
    bool Ticking() const;
    // Whether OpenGL may be tried at all (not on the offscreen or minimal
    // platforms, where making a context fails or crashes).
    static bool PlatformMayHaveOpenGL();

    // The light start: while a hold is on, a strip that gets its surface
    // gets the painter one and waits; when the last hold ends, every waiting
    // strip moves to OpenGL from a queued call (one not shown then does so
    // when it is next shown). Holds nest.
    static void HoldOpenGL();
    static void ReleaseOpenGL();
    static bool OpenGLHeld();
    // This strip draws with the painter until the hold ends.
    bool AwaitingOpenGL() const { return fAwaitingOpenGL; }

signals:
    // An item in the band has no picture: the owner is asked for one. One
    // request is outstanding at a time; an item that got none is asked again
    // only after the row has moved.
    void NeedPreview(int32_t index);
    // The current item has come to rest in front.
    void ItemSettled(int32_t index);

private:
    friend class TFlyingCowSurface;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void EnsureSurface();
    // The OpenGL surface could not draw: the painter strip takes over.
    void FallBackToPainter();
    // The painter strip made during a hold gives way to OpenGL.
    void PromoteToOpenGL();
    void InstallSurface(TFlyingCowSurface *surface);
    void Wake();
    void Changed();
    void UpdateItemUnderMouse();

    QWidget *fWindow;
    TFlyingCowSurface *fSurface = nullptr;
    QPointer<QWidget> fSurfaceWidget;
    TFlyingCowScene fScene;
    std::vector<TFlyingCowItem> fItem;
    bool fBeginUpdate = false;
    bool fAwaitingPaint = false;
    bool fAwaitingOpenGL = false;
    // OpenGL failed on this strip once: it stays with the painter.
    bool fOpenGLFailed = false;
    bool fPendingPreview = false;
    QPoint fMousePos{-1, -1};
    int32_t fItemUnderMouse = -1;
    QColor FBackColor = Qt::black;
    QTimer *fTicker = nullptr;
    std::function<int64_t()> fClock;
};
