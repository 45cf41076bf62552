/*
 * Shows a row of pictures in perspective, the current one in front and the others turned aside
 * with mirror images below, and slides the row when the current item changes. TFlyingCowScene
 * holds positions, textures and geometry but does not draw; TFlyingCow listens to the window's
 * events and runs a timer whose Pass moves the items, builds the quads and asks the owner for a
 * missing picture. A child surface, OpenGL or QPainter, then draws those quads. Scene and surface
 * share textures by numeric handle, and a released handle tells the surface to drop its copy.
 * Changing the row empties the quads, so BuildFrame must run again before anything is drawn or
 * hit.
 */
#include "panel/unitFlyingCow.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPolygonF>
#include <QSurfaceFormat>
#include <QTimer>
#include <QTransform>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

TFlyingCowItem FlyingCowItem(const QString &name, const QString &kind, const QString &tag)
{
    return TFlyingCowItem{name, kind, tag};
}

// Doubles p until it reaches x, for texture sides: 100 gives 128, 128 stays 128, zero or less
// gives 1. The second test ends the loop at 2^30 so that the shift cannot overflow; a larger x
// therefore gets a result below itself.
int32_t Pow2(int32_t x)
{
    int32_t p = 1;
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

// Adding 3 and clearing the two low bits rounds up to a multiple of four: 5 becomes 8, and 8 stays
// 8.
int32_t Align4(int32_t x)
{
    return (x + 3) & ~3;
}

// ---- Scene: items and animation -------------------------------------------------------

void TFlyingCowScene::Append()
{
    ForgetFrame();
    fItem.emplace_back();
    // A target depends only on the item's own place and the current one, so
    // the others keep theirs: a folder of a million entries fills in linear time.
    UpdateItems(Count() - 1);
    TRenderItem &it = fItem.back();
    // A new item appears where it belongs, it does not fly in.
    it.x = it.nx;
    it.r = it.nr;
    it.z = it.nz;
}

// The texture goes before the entry does: DropTexture finds it by index, and the handle it queues
// is what makes a surface free its own copy.
void TFlyingCowScene::Remove(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    DropTexture(index);
    ForgetFrame();
    fItem.erase(fItem.begin() + index);
    UpdateItems(index); // only the items after it changed place
}

void TFlyingCowScene::RemoveAll()
{
    for (int32_t i = 0; i < Count(); ++i)
        DropTexture(i);
    ForgetFrame();
    fItem.clear();
}

void TFlyingCowScene::ForgetFrame()
{
    // The quads name items by index: after a change of the row they would
    // name others, or none.
    fQuads.clear();
    fCandidate = -1;
}

// The index is taken unchecked; one outside the row leaves no item in front. Only targets change
// here, the movement itself comes from StepItems. Clearing the declined marks lets pictures that
// were refused earlier be requested again.
void TFlyingCowScene::SetCurrentItem(int32_t index)
{
    fCurrentItem = index;
    for (TRenderItem &it : fItem)
        it.declined = false;
    UpdateItems();
}

// Places lie two units apart, counted from the current item: with item 3 current, item 1 aims for
// -4 and item 5 for 4. Items before it turn by the negative angle, items after it by the positive
// one, and only the current item comes forward in depth.
void TFlyingCowScene::UpdateItems(int32_t from)
{
    const int32_t c = fCurrentItem;
    for (int32_t i = std::max(from, 0); i < Count(); ++i) {
        TRenderItem &it = fItem[size_t(i)];
        it.nx = float(2.0 * (i - c));
        it.nr = i < c ? float(-kTargetAngle) : i > c ? float(kTargetAngle) : 0.0f;
        it.nz = i == c ? 1.0f : 0.0f;
    }
}

// One step stands for one millisecond and closes 0.5 percent of the remaining distance, so half of
// any way takes about 138 steps. The movement slows towards the target and does not depend on how
// often the timer fires.
void TFlyingCowScene::StepItems()
{
    for (TRenderItem &it : fItem) {
        it.x = float(0.995 * double(it.x) + 0.005 * double(it.nx));
        it.r = float(0.995 * double(it.r) + 0.005 * double(it.nr));
        it.z = float(0.995 * double(it.z) + 0.005 * double(it.nz));
    }
}

// The tolerance is 0.001 for a target of 0 and about 0.2 for a target of 2000. An empty row counts
// as at rest.
bool TFlyingCowScene::AtRest() const
{
    // Single-precision positions stop short of a far target by a distance
    // that grows with it; past that the row no longer moves.
    auto near = [](float v, float target) {
        return std::fabs(double(v) - double(target)) < 1e-3 + 1e-4 * std::fabs(double(target));
    };
    return std::all_of(fItem.begin(), fItem.end(), [&](const TRenderItem &it) {
        return near(it.x, it.nx) && near(it.r, it.nr) && near(it.z, it.nz);
    });
}

// Returns the number of steps made. fTimer follows nowMs one millisecond per step until the lag is
// below kCatchUpGapMs, and what is left carries over to the next call. Both shortcuts set the lag
// to one less than that gap, so the next millisecond already brings a step.
int32_t TFlyingCowScene::Advance(int64_t nowMs, bool render)
{
    if (!render) {
        // Paused: time passes, the row stays where it is.
        if (nowMs - fTimer >= kCatchUpGapMs)
            fTimer = nowMs - (kCatchUpGapMs - 1);
        return 0;
    }
    // After 5000 steps about 1.3e-11 of the distance would remain (0.995 to the power of 5000).
    if (nowMs - fTimer > 5000) {
        // After five seconds without passes every item is at its target to
        // single precision: the thousands of steps owed change nothing.
        for (TRenderItem &it : fItem) {
            it.x = it.nx;
            it.r = it.nr;
            it.z = it.nz;
        }
        fTimer = nowMs - (kCatchUpGapMs - 1);
        return 0;
    }
    int32_t steps = 0;
    while (nowMs - fTimer >= kCatchUpGapMs) {
        StepItems();
        ++fTimer;
        ++steps;
    }
    return steps;
}

// ---- Scene: textures ------------------------------------------------------------------

int32_t TFlyingCowScene::TextureCount() const
{
    return int32_t(std::count_if(fItem.begin(), fItem.end(), [](const TRenderItem &it) { return it.texture.handle; }));
}

// Drops at most one texture per call and returns its handle, or 0 when the budget holds. Textures
// in the last frame have age 0, so those longest out of the band go first; on equal age the lower
// index goes. A row well over the budget needs several passes.
uint32_t TFlyingCowScene::ApplyTextureBudget()
{
    int32_t count = 0;
    int32_t oldest = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        const TRenderTexture &t = fItem[size_t(i)].texture;
        if (!t.handle)
            continue;
        ++count;
        if (oldest < 0 || t.age > fItem[size_t(oldest)].texture.age)
            oldest = i;
    }
    if (count <= kTextureBudget || oldest < 0)
        return 0;
    const uint32_t handle = fItem[size_t(oldest)].texture.handle;
    DropTexture(oldest);
    return handle;
}

// Reports an arrival once: fSelectedItem remembers it, and later calls return -1 until another
// item becomes current. The limit is 0.1 from the centre, so a neighbour starting at 2.0 settles
// after about 600 steps, long before AtRest holds.
int32_t TFlyingCowScene::TakeSettled()
{
    const int32_t c = fCurrentItem;
    if (c == fSelectedItem || c < 0 || c >= Count() || std::fabs(fItem[size_t(c)].x) >= 0.1f)
        return -1;
    fSelectedItem = c;
    return c;
}

// Gives the half width and half height in scene units, the texture size and the texture
// coordinates. With a reference of 100, a 50 x 25 picture gets 0.5 x 0.25, while 200 x 100 gets 2
// x 1: once a side reaches the reference, the height is fixed at 1 and the width follows the
// proportions.
TTextureLayout TFlyingCowScene::PictureLayout(int32_t bw, int32_t bh) const
{
    TTextureLayout l;
    if (bw <= 0 || bh <= 0)
        return l;
    const double ref = FImageSizeRef;
    if (bw < ref && bh < ref) {
        // Small pictures keep their size relative to the reference.
        l.w = float(bw / ref);
        l.h = float(bh / ref);
    } else {
        l.w = float(double(bw) / bh);
        l.h = 1.0f;
    }
    l.pw = Pow2(bw);
    l.ph = Pow2(bh);
    const double pw = l.pw, ph = l.ph;
    // The coordinates stop half a texel inside the picture, so that linear filtering does not mix
    // in the white padding. For 100 x 100 pixels in a 128 x 128 texture, u runs from 0.5/128 to
    // 99.5/128 and v from 28.5/128 to 127.5/128, the picture filling the high end of v.
    l.su = float(0.5 / pw);
    l.tu = float(bw / pw - 0.5 / pw);
    l.sv = float(1.0 - bh / ph + 0.5 / ph);
    l.tv = float(1.0 - 0.5 / ph);
    return l;
}

// Turns rows of blue, green, red (and alpha) bytes, top row first, into RGBA texels with the
// bottom row first: source row 0 lands in texture row ph - 1. Texels outside the picture stay
// opaque white, and so does the whole buffer when the input is missing or does not fit.
QByteArray TFlyingCowScene::TexturePixels(const uint8_t *bits, int32_t rowBytes, int32_t bw, int32_t bh, bool alpha,
                                          int32_t pw, int32_t ph)
{
    QByteArray buffer(qsizetype(pw) * ph * 4, char(255));
    if (!bits || bw <= 0 || bh <= 0 || bw > pw || bh > ph)
        return buffer;
    const int32_t bpp = alpha ? 4 : 3;
    auto *dst = reinterpret_cast<uint8_t *>(buffer.data());
    for (int32_t y = 0; y < bh; ++y) {
        const uint8_t *s = bits + qsizetype(y) * rowBytes;
        uint8_t *d = dst + qsizetype(ph - 1 - y) * pw * 4;
        for (int32_t x = 0; x < bw; ++x, s += bpp, d += 4) {
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = alpha ? s[3] : 255;
        }
    }
    return buffer;
}

// Copies the pixels, so the caller's buffer is needed only during the call. An empty size changes
// nothing, not even the old texture.
void TFlyingCowScene::SetPicture(int32_t index, const uint8_t *bits, int32_t rowBytes, int32_t bw, int32_t bh,
                                 bool alpha)
{
    if (index < 0 || index >= Count())
        return;
    const TTextureLayout l = PictureLayout(bw, bh);
    if (l.pw == 0)
        return;
    DropTexture(index);
    TRenderTexture &t = fItem[size_t(index)].texture;
    // A new picture gets a new handle even for the same item, because surfaces cache by handle and
    // would go on showing the old one. Zero means "no texture", so the counter skips it when it
    // wraps.
    t.handle = fNextHandle++;
    if (fNextHandle == 0)
        fNextHandle = 1;
    t.w = l.w;
    t.h = l.h;
    t.su = l.su;
    t.sv = l.sv;
    t.tu = l.tu;
    t.tv = l.tv;
    t.pw = l.pw;
    t.ph = l.ph;
    t.age = 0;
    t.pixels = std::make_shared<const QByteArray>(TexturePixels(bits, rowBytes, bw, bh, alpha, l.pw, l.ph));
    fItem[size_t(index)].declined = false;
}

// Only queues the handle: the surface frees its copy at its next paint, when an OpenGL context is
// current. An item without a texture queues nothing.
void TFlyingCowScene::DropTexture(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    TRenderTexture &t = fItem[size_t(index)].texture;
    if (t.handle)
        fReleased.push_back(t.handle);
    t = TRenderTexture{};
}

// Keeps BuildFrame from choosing this item again, which would otherwise ask for the same missing
// picture pass after pass. SetPicture and SetCurrentItem lift the mark.
void TFlyingCowScene::Decline(int32_t index)
{
    if (index >= 0 && index < Count())
        fItem[size_t(index)].declined = true;
}

// The swap empties the list, so each handle is handed out once; whoever takes it must free the
// matching copy or knowingly let it go.
std::vector<uint32_t> TFlyingCowScene::TakeReleasedHandles()
{
    std::vector<uint32_t> out;
    out.swap(fReleased);
    return out;
}

// ---- Scene: projection and frames -----------------------------------------------------

void TFlyingCowScene::SetViewport(int32_t width, int32_t height)
{
    // At least one pixel each way, because Projection and ItemAt divide by these sizes.
    fWidth = std::max(1, width);
    fHeight = std::max(1, height);
}

QMatrix4x4 TFlyingCowScene::Projection() const
{
    QMatrix4x4 m;
    m.perspective(45.0f, float(fWidth) / float(fHeight), 0.1f, 100.0f);
    return m;
}

QMatrix4x4 TFlyingCowScene::ModelView() const
{
    QMatrix4x4 m;
    m.translate(0.0f, -0.1f, -3.0f);
    return m;
}

// Maps a scene point to window coordinates with y running downwards. In an 800 x 600 window the
// origin lands at about (400, 324), a little below the middle because ModelView shifts the scene
// down by 0.1. Returns false, leaving window untouched, for a point at or behind the eye.
bool TFlyingCowScene::Project(const QVector3D &p, QPointF &window) const
{
    const QVector4D clip = Projection() * ModelView() * QVector4D(p, 1.0f);
    if (clip.w() <= 1e-6f)
        return false;
    const double nx = clip.x() / clip.w(), ny = clip.y() / clip.w();
    window = QPointF((nx + 1.0) / 2.0 * fWidth, fHeight - (ny + 1.0) / 2.0 * fHeight);
    return true;
}

// Estimates the window x of the picture edge that faces the centre, which is the first to come
// into view. It takes a half width of 1 instead of the real one, so it also works for items
// without a texture. Within two units of the centre the answer is simply the middle of the window.
double TFlyingCowScene::InnerEdgeX(float x, float r) const
{
    if (x >= -2.0f && x <= 2.0f)
        return fWidth / 2.0;
    const double depth = -3.0 * std::fabs(std::sin(double(r)));
    const double edge = x < -2.0f ? x + std::cos(double(r)) : x - std::cos(double(r));
    QPointF w;
    if (!Project(QVector3D(float(edge), 0.0f, float(depth)), w))
        return -1e9;
    return w.x();
}

// The band reaches half a window beyond both sides, from -400 up to but not including 1200 for a
// width of 800, so pictures are requested before they slide into view.
bool TFlyingCowScene::InBand(double windowX) const
{
    return windowX >= -(fWidth / 2) && windowX < (3 * fWidth) / 2;
}

// Judges by the target place and angle, not by where the item is while the row still moves.
bool TFlyingCowScene::InSightAtRest(int32_t index) const
{
    if (index < 0 || index >= Count())
        return false;
    const TRenderItem &it = fItem[size_t(index)];
    return InBand(InnerEdgeX(it.nx, it.nr));
}

// Five items with item 2 current give 0, 1, 4, 3, 2. A current index outside the row still yields
// each item once, from the far end towards it.
std::vector<int32_t> TFlyingCowScene::DrawOrder() const
{
    // Far pictures first, so that nearer ones cover them.
    std::vector<int32_t> order;
    const int32_t n = Count(), c = fCurrentItem;
    order.reserve(size_t(n));
    for (int32_t i = 0; i < std::min(c, n); ++i)
        order.push_back(i);
    for (int32_t i = n - 1; i > c && i >= 0; --i)
        order.push_back(i);
    if (c >= 0 && c < n)
        order.push_back(c);
    return order;
}

// Builds two quads for each textured item in the band, the reflection before the picture, and
// picks at most one untextured item as the candidate for the next request. It works on the present
// positions, so Pass calls it after Advance.
void TFlyingCowScene::BuildFrame()
{
    fQuads.clear();
    fCandidate = -1;
    double best = 0;
    const int32_t half = fWidth / 2;
    for (int32_t i : DrawOrder()) {
        TRenderItem &it = fItem[size_t(i)];
        if (!InBand(InnerEdgeX(it.x, it.r))) {
            // Three drawing passes per frame leave it out.
            if (it.texture.handle)
                it.texture.age += 3;
            continue;
        }
        if (!it.texture.handle) {
            if (it.declined)
                continue;
            // Pictures come in from the centre outwards: the one nearest to
            // it where the row is going wins; a later one only when nearer.
            const double d = std::fabs(InnerEdgeX(it.nx, it.nr) - half);
            // Items whose target lies within two units of the centre all measure zero; the strict
            // comparison then keeps the first of them in draw order.
            if (fCandidate < 0 || d < best) {
                fCandidate = i;
                best = d;
            }
            continue;
        }
        TRenderTexture &t = it.texture;
        t.age = 0;
        const double w = t.w, h = t.h, c = std::cos(double(it.r)), s = std::sin(double(it.r));
        auto X = [&](int side) { return float(it.x + side * w * c); };
        // The sine terms turn the picture about its upright axis, and the absolute one keeps its
        // farther edge at the same depth whatever the angle. With w = 1 that edge lies at -3 for
        // an item at the side, and the current item, unturned and with z = 1, comes forward to 0.
        auto Z = [&](int side) { return float(side * w * s - w + std::fabs(w * s) - 2.0 + 3.0 * it.z); };
        const float xl = X(-1), xr = X(1), zl = Z(-1), zr = Z(1);
        const float base = -0.75f, top = float(-0.75 + 2.0 * h), bottom = float(-0.75 - 2.0 * h);

        TFlyingCowQuad mirror;
        mirror.Item = i;
        mirror.Reflection = true;
        mirror.Texture = t.handle;
        // The reflection has half the brightness of its picture: at x = 2 it gets about 0.36 and
        // the picture about 0.71. Beyond 7 units both values fall below zero, so the surfaces
        // clamp them.
        mirror.Grey = float(0.5 - std::fabs(double(it.x)) / 14.0);
        mirror.V = {QVector3D(xl, bottom, zl), QVector3D(xr, bottom, zr), QVector3D(xr, base, zr),
                    QVector3D(xl, base, zl)};
        // The lower corners take tv, the top of the picture, which turns the reflection upside
        // down. V and T must keep the same corner order, since the surfaces pair them by index.
        mirror.T = {QPointF(t.su, t.tv), QPointF(t.tu, t.tv), QPointF(t.tu, t.sv), QPointF(t.su, t.sv)};
        fQuads.push_back(mirror);

        TFlyingCowQuad picture;
        picture.Item = i;
        picture.Texture = t.handle;
        picture.Grey = float(1.0 - std::fabs(double(it.x)) / 7.0);
        picture.V = {QVector3D(xr, base, zr), QVector3D(xl, base, zl), QVector3D(xl, top, zl), QVector3D(xr, top, zr)};
        picture.T = {QPointF(t.tu, t.sv), QPointF(t.su, t.sv), QPointF(t.su, t.tv), QPointF(t.tu, t.tv)};
        fQuads.push_back(picture);
    }
}

// Uses the quads of the last BuildFrame, so it returns -1 while there are none. A point on a
// reflection counts as its item.
int32_t TFlyingCowScene::ItemAt(QPointF point) const
{
    // The hit test of a 1 x 1 pick region, done on the quads of the frame:
    // of the quads covering the point the nearest one wins, the first drawn
    // on a tie; the pick volume starts one unit in front of the eye.
    const QMatrix4x4 mv = ModelView();
    const double tanHalf = std::tan(45.0 / 2.0 * std::numbers::pi / 180.0);
    const double aspect = double(fWidth) / double(fHeight);
    // This ray has z = -1, so the multiple of it that meets a plane is also the depth in front of
    // the eye. In an 800 x 600 window the middle gives (0, 0, -1) and the middle of the top edge
    // (0, 0.414, -1).
    const QVector3D ray(float((2.0 * point.x() / fWidth - 1.0) * tanHalf * aspect),
                        float((1.0 - 2.0 * point.y() / fHeight) * tanHalf), -1.0f);
    int32_t hit = -1;
    double nearest = 0;
    for (const TFlyingCowQuad &q : fQuads) {
        QPolygonF shape;
        bool visible = true;
        for (const QVector3D &v : q.V) {
            QPointF w;
            if (!Project(v, w)) {
                visible = false;
                break;
            }
            shape << w;
        }
        if (!visible || !shape.containsPoint(point, Qt::OddEvenFill))
            continue;
        std::array<QVector3D, 4> e;
        for (size_t k = 0; k < 4; ++k)
            e[k] = mv.map(q.V[k]);
        const QVector3D normal = QVector3D::crossProduct(e[1] - e[0], e[3] - e[0]);
        const double denom = QVector3D::dotProduct(normal, ray);
        double depth;
        // A quad seen edge-on has no usable crossing with the ray, and dividing would blow up; its
        // nearest corner stands in for the depth.
        if (std::fabs(denom) < 1e-9) {
            depth = 1e30;
            for (const QVector3D &v : e)
                depth = std::min(depth, double(-v.z()));
        } else {
            depth = QVector3D::dotProduct(normal, e[0]) / denom;
        }
        if (depth < 1.0)
            continue;
        if (hit < 0 || depth < nearest) {
            hit = q.Item;
            nearest = depth;
        }
    }
    return hit;
}

// ---- Surfaces ---------------------------------------------------------------------------

class TFlyingCowSurface
{
public:
    explicit TFlyingCowSurface(TFlyingCow *cow) : Cow(cow) {}
    // TFlyingCow deletes surfaces through this type, which is not a QWidget itself; the virtual
    // destructor makes that delete destroy the widget as well.
    virtual ~TFlyingCowSurface() = default;
    virtual QWidget *Widget() = 0;
    virtual bool IsOpenGL() const = 0;

protected:
    TFlyingCow *Cow;
};

namespace {

// The strip drawn with QPainter where OpenGL is not to be had: the same quads
// through the same matrices, each texture mapped by a projective transform.
class TFlyingCowPaintSurface : public QWidget, public TFlyingCowSurface
{
public:
    TFlyingCowPaintSurface(TFlyingCow *cow, QWidget *parent) : QWidget(parent), TFlyingCowSurface(cow)
    {
        setObjectName(QStringLiteral("FlyingCowPaintSurface"));
        // paintEvent fills the whole rectangle, so Qt need not clear it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    QWidget *Widget() override { return this; }
    bool IsOpenGL() const override { return false; }

protected:
    // There is no depth test here: nearer pictures cover farther ones only because Quads comes in
    // the scene's draw order. Released handles are dealt with first so that images of dropped
    // pictures do not pile up.
    void paintEvent(QPaintEvent *) override
    {
        TFlyingCowScene &scene = Cow->Scene();
        for (uint32_t h : scene.TakeReleasedHandles())
            FImages.erase(h);
        QPainter p(this);
        p.fillRect(rect(), Cow->BackColor());
        for (const TFlyingCowQuad &q : scene.Quads())
            DrawQuad(p, scene, q);
    }

private:
    // Converts a texture on first use and keeps it by handle. Unlike the OpenGL surface it leaves
    // the scene's texels in place, which PromoteToOpenGL relies on.
    const QImage *ImageFor(TFlyingCowScene &scene, const TFlyingCowQuad &q)
    {
        auto found = FImages.find(q.Texture);
        if (found != FImages.end())
            return &found->second;
        if (q.Item < 0 || q.Item >= scene.Count())
            return nullptr;
        const TRenderTexture &t = scene.Item(q.Item).texture;
        // The item may have received another picture since the frame was built; its handle then
        // differs and the quad is left out until the next frame.
        if (t.handle != q.Texture || !t.pixels)
            return nullptr;
        // The texels run bottom row first; the painter wants the top first.
        const QImage texels(reinterpret_cast<const uchar *>(t.pixels->constData()), t.pw, t.ph, t.pw * 4,
                            QImage::Format_RGBA8888);
        return &FImages.emplace(q.Texture, texels.mirrored()).first->second;
    }

    void DrawQuad(QPainter &p, TFlyingCowScene &scene, const TFlyingCowQuad &q)
    {
        const QImage *image = ImageFor(scene, q);
        if (!image)
            return;
        QPolygonF dst, src;
        for (size_t k = 0; k < 4; ++k) {
            QPointF w;
            if (!scene.Project(q.V[k], w))
                return;
            dst << w;
            // Texture v runs upwards and image rows run downwards, hence 1 - v: for v = 127.5/128
            // in a 128-row image this gives y = 0.5.
            src << QPointF(q.T[k].x() * image->width(), (1.0 - q.T[k].y()) * image->height());
        }
        QTransform map;
        if (!QTransform::quadToQuad(src, dst, map))
            return;
        // Cutting the layer to the widget keeps its size bounded, however far a quad reaches
        // outside.
        const QRect bounds = dst.boundingRect().toAlignedRect() & rect();
        if (bounds.isEmpty())
            return;
        // The picture is darkened on a layer of its own, so that only its
        // pixels are and its transparency still shows the background.
        QImage layer(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::SmoothPixmapTransform);
        lp.setRenderHint(QPainter::Antialiasing);
        // QTransform applies the left factor first: texels go to window places, then move so that
        // the corner of bounds becomes the layer's origin.
        lp.setTransform(map * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
        const QRectF srcRect = src.boundingRect();
        lp.drawImage(srcRect, *image, srcRect);
        const double grey = std::clamp(double(q.Grey), 0.0, 1.0);
        if (grey < 1.0) {
            lp.resetTransform();
            // SourceAtop keeps the layer's own alpha, so the black darkens the picture without
            // filling its transparent parts. A grey of 0.5 gives black with alpha 128.
            lp.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            lp.fillRect(layer.rect(), QColor(0, 0, 0, int(std::lround((1.0 - grey) * 255))));
        }
        lp.end();
        p.drawImage(bounds.topLeft(), layer);
    }

    std::unordered_map<uint32_t, QImage> FImages;
};

// The strip drawn by OpenGL fixed-function calls in a compatibility context.
class TFlyingCowGLSurface : public QOpenGLWidget, public TFlyingCowSurface
{
public:
    TFlyingCowGLSurface(TFlyingCow *cow, QWidget *parent, std::function<void()> onFailure)
        : QOpenGLWidget(parent), TFlyingCowSurface(cow), FOnFailure(std::move(onFailure))
    {
        setObjectName(QStringLiteral("FlyingCowGLSurface"));
        setFormat(WantedFormat());
    }
    // Texture names can be deleted only with their context current. Without FFuncs nothing was
    // ever uploaded through it, so there is nothing to free.
    ~TFlyingCowGLSurface() override
    {
        if (!FFuncs || !context())
            return;
        makeCurrent();
        for (auto &[handle, name] : FTextures)
            FFuncs->glDeleteTextures(1, &name);
        doneCurrent();
    }
    QWidget *Widget() override { return this; }
    bool IsOpenGL() const override { return true; }

    static QSurfaceFormat WantedFormat()
    {
        QSurfaceFormat f;
        f.setRenderableType(QSurfaceFormat::OpenGL);
        f.setVersion(2, 1);
        f.setProfile(QSurfaceFormat::CompatibilityProfile);
        f.setDepthBufferSize(16);
        f.setStencilBufferSize(8);
        f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
        return f;
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QOpenGLWidget::paintEvent(e);
        // The context is made on the way to the first paints; a widget still
        // without one after a few never gets one.
        if (isValid())
            FPaintsWithoutContext = 0;
        else if (++FPaintsWithoutContext >= 3)
            Fail();
    }

    void initializeGL() override
    {
        FFuncs = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context());
        if (!FFuncs || !FFuncs->initializeOpenGLFunctions()) {
            FFuncs = nullptr;
            Fail();
        }
    }

    void paintGL() override
    {
        if (!FFuncs)
            return;
        QOpenGLFunctions_1_1 *f = FFuncs;
        TFlyingCowScene &scene = Cow->Scene();
        // A handle may be unknown here, when its picture was dropped before it was ever drawn.
        for (uint32_t h : scene.TakeReleasedHandles()) {
            auto found = FTextures.find(h);
            if (found != FTextures.end()) {
                f->glDeleteTextures(1, &found->second);
                FTextures.erase(found);
            }
        }
        f->glLineWidth(1.0f);
        f->glEnable(GL_DEPTH_TEST);
        f->glEnable(GL_TEXTURE_2D);
        f->glEnable(GL_LINE_SMOOTH);
        const QColor back = Cow->BackColor();
        f->glClearColor(GLfloat(back.redF()), GLfloat(back.greenF()), GLfloat(back.blueF()), 0.0f);
        f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const qreal dpr = devicePixelRatioF();
        // The viewport counts device pixels, while the widget's size is in logical ones: 400 wide
        // at a ratio of 1.5 needs 600.
        f->glViewport(0, 0, GLsizei(std::lround(width() * dpr)), GLsizei(std::lround(height() * dpr)));
        f->glMatrixMode(GL_PROJECTION);
        f->glLoadMatrixf(scene.Projection().constData());
        f->glMatrixMode(GL_MODELVIEW);
        f->glLoadMatrixf(scene.ModelView().constData());

        // Filled pictures, pushed back a little so that the outlines drawn
        // over them pass the depth test.
        f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        f->glEnable(GL_BLEND);
        f->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        f->glEnable(GL_POLYGON_OFFSET_FILL);
        f->glPolygonOffset(1.0f, 1.0f);
        DrawQuads(scene);
        f->glDisable(GL_POLYGON_OFFSET_FILL);

        // Smoothed outlines hide the stair steps of the picture edges.
        f->glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        f->glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        f->glDepthMask(GL_FALSE);
        f->glDepthFunc(GL_LEQUAL);
        DrawQuads(scene);
        // The depth mask has to be on again before the next frame, because glClear leaves the
        // depth buffer alone while it is off.
        f->glDepthMask(GL_TRUE);
        f->glDepthFunc(GL_LESS);
        f->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

private:
    // Reports only the first failure, since paintEvent and initializeGL can both get here, and
    // repeatedly. Cow as the timer's context drops the call if the strip is destroyed first.
    void Fail()
    {
        if (FFailed)
            return;
        FFailed = true;
        // Not from inside the widget's own event: the owner deletes it.
        QTimer::singleShot(0, Cow, FOnFailure);
    }

    // Uploads on first use and returns 0 when there is nothing to draw. It needs the context
    // current and must stay outside glBegin and glEnd, where texture calls are not allowed.
    GLuint TextureFor(TFlyingCowScene &scene, const TFlyingCowQuad &q)
    {
        auto found = FTextures.find(q.Texture);
        if (found != FTextures.end())
            return found->second;
        if (q.Item < 0 || q.Item >= scene.Count())
            return 0;
        TRenderTexture &t = scene.Item(q.Item).texture;
        if (t.handle != q.Texture || !t.pixels)
            return 0;
        GLuint name = 0;
        FFuncs->glGenTextures(1, &name);
        FFuncs->glBindTexture(GL_TEXTURE_2D, name);
        FFuncs->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        FFuncs->glTexImage2D(GL_TEXTURE_2D, 0, 4, t.pw, t.ph, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels->constData());
        FFuncs->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without this
        // line the texture would be incomplete and not be applied.
        FFuncs->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        // The texels live in the driver from now on.
        t.pixels.reset();
        FTextures.emplace(q.Texture, name);
        return name;
    }

    void DrawQuads(TFlyingCowScene &scene)
    {
        QOpenGLFunctions_1_1 *f = FFuncs;
        for (const TFlyingCowQuad &q : scene.Quads()) {
            const GLuint name = TextureFor(scene, q);
            if (!name)
                continue;
            f->glBindTexture(GL_TEXTURE_2D, name);
            const GLfloat grey = GLfloat(std::clamp(double(q.Grey), 0.0, 1.0));
            // The texture is multiplied by the current colour, so an equal grey in all three
            // channels darkens the picture.
            f->glColor3f(grey, grey, grey);
            f->glBegin(GL_QUADS);
            for (size_t k = 0; k < 4; ++k) {
                f->glTexCoord2f(GLfloat(q.T[k].x()), GLfloat(q.T[k].y()));
                f->glVertex3f(q.V[k].x(), q.V[k].y(), q.V[k].z());
            }
            f->glEnd();
        }
    }

    std::function<void()> FOnFailure;
    QOpenGLFunctions_1_1 *FFuncs = nullptr;
    bool FFailed = false;
    int FPaintsWithoutContext = 0;
    std::unordered_map<uint32_t, GLuint> FTextures;
};

// Whether a compatibility context can be made and used here; asked once,
// the first time a strip is shown.
bool OpenGLContextWorks()
{
    // The answer, good or bad, holds for the life of the process. The test context has to be made
    // current, as being created does not yet prove that it can be used.
    static const bool works = [] {
        QOpenGLContext context;
        context.setFormat(TFlyingCowGLSurface::WantedFormat());
        if (!context.create() || !context.isValid())
            return false;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!surface.isValid() || !context.makeCurrent(&surface))
            return false;
        const bool fixedFunction = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(&context) != nullptr;
        context.doneCurrent();
        return fixedFunction;
    }();
    return works;
}

// Holds of the light start, and the strips waiting for their end (all in
// the interface thread).
int gOpenGLHolds = 0;

// QPointer entries turn null when a strip is destroyed while it waits, and ReleaseOpenGL skips
// those.
std::vector<QPointer<TFlyingCow>> &WaitingStrips()
{
    static std::vector<QPointer<TFlyingCow>> strips;
    return strips;
}

int64_t MonotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

// ---- TFlyingCow -----------------------------------------------------------------------

TFlyingCow::TFlyingCow(QWidget *window) : QObject(window), fWindow(window), fClock(MonotonicMs)
{
    fTicker = new QTimer(this);
    fTicker->setTimerType(Qt::PreciseTimer);
    // The interval sets only how often frames are built; the distance moved comes from the clock.
    // The ticker is not started here, Wake does that once there is a surface.
    fTicker->setInterval(5);
    connect(fTicker, &QTimer::timeout, this, &TFlyingCow::Pass);
    fScene.ResetClock(fClock());
    fScene.SetImageSizeRef(100);
    fWindow->installEventFilter(this);
    // An already visible window sends no further Show, so the paint that leads to the surface is
    // requested here.
    if (fWindow->isVisible()) {
        fAwaitingPaint = true;
        fWindow->update();
    }
}

TFlyingCow::~TFlyingCow()
{
    fTicker->stop();
    if (fWindow)
        fWindow->removeEventFilter(this);
    // The surface is the window's child: it may have gone with the window.
    if (fSurfaceWidget)
        delete fSurface;
    fSurface = nullptr;
}

// Decides by platform name alone, without touching a driver.
bool TFlyingCow::PlatformMayHaveOpenGL()
{
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal") && name != QLatin1String("linuxfb") &&
           name != QLatin1String("vnc");
}

QWidget *TFlyingCow::Surface() const
{
    return fSurface ? fSurface->Widget() : nullptr;
}

bool TFlyingCow::UsesOpenGL() const
{
    return fSurface && fSurface->IsOpenGL();
}

// Does nothing once a surface exists. The hold is tested before OpenGLContextWorks, and a strip
// made during a hold starts with the painter and joins the waiting list.
void TFlyingCow::EnsureSurface()
{
    if (fSurface)
        return;
    const bool mayHaveOpenGL = PlatformMayHaveOpenGL() && !fOpenGLFailed;
    if (mayHaveOpenGL && OpenGLHeld()) {
        // Not even asked whether OpenGL works: asking loads the driver.
        fAwaitingOpenGL = true;
        WaitingStrips().push_back(this);
        InstallSurface(new TFlyingCowPaintSurface(this, fWindow));
    } else if (mayHaveOpenGL && OpenGLContextWorks()) {
        InstallSurface(new TFlyingCowGLSurface(this, fWindow, [this] { FallBackToPainter(); }));
    } else {
        InstallSurface(new TFlyingCowPaintSurface(this, fWindow));
    }
}

// The caller must have deleted the previous surface. The viewport is set before Changed so that
// the first frame fits the window.
void TFlyingCow::InstallSurface(TFlyingCowSurface *surface)
{
    fSurface = surface;
    QWidget *w = fSurface->Widget();
    fSurfaceWidget = w;
    // Presses and moves belong to the window the owner watches.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setGeometry(fWindow->rect());
    fScene.SetViewport(fWindow->width(), fWindow->height());
    w->show();
    Changed();
}

void TFlyingCow::FallBackToPainter()
{
    if (!fSurface || !fSurface->IsOpenGL())
        return;
    // Remembered for good: neither EnsureSurface nor PromoteToOpenGL tries OpenGL again for this
    // strip.
    fOpenGLFailed = true;
    delete fSurface;
    fSurface = nullptr;
    // The texels went to a driver that is gone: every picture is asked again.
    for (int32_t i = 0; i < fScene.Count(); ++i)
        if (!fScene.Item(i).texture.pixels)
            fScene.DropTexture(i);
    // The handles went with the old surface, and the new one starts with an empty cache, so the
    // list is thrown away.
    fScene.TakeReleasedHandles();
    InstallSurface(new TFlyingCowPaintSurface(this, fWindow));
}

// Arrives as a queued call, so everything it depends on is tested anew. While the window is
// hidden, fAwaitingOpenGL stays set and the Show event queues another attempt.
void TFlyingCow::PromoteToOpenGL()
{
    if (!fAwaitingOpenGL)
        return;
    if (OpenGLHeld()) {
        // A new hold began before this call came: wait for its end too.
        WaitingStrips().push_back(this);
        return;
    }
    if (!fWindow->isVisible())
        return; // the next Show promotes
    fAwaitingOpenGL = false;
    if (!fSurface || fSurface->IsOpenGL() || fOpenGLFailed || !PlatformMayHaveOpenGL() || !OpenGLContextWorks())
        return;
    // The painter kept every picture's texels in the scene: the OpenGL
    // surface uploads them as it first draws them.
    delete fSurface;
    fSurface = nullptr;
    InstallSurface(new TFlyingCowGLSurface(this, fWindow, [this] { FallBackToPainter(); }));
}

void TFlyingCow::HoldOpenGL()
{
    ++gOpenGLHolds;
}

// Holds are counted, so only the last release wakes the strips; a release without a hold is
// ignored.
void TFlyingCow::ReleaseOpenGL()
{
    if (gOpenGLHolds <= 0 || --gOpenGLHolds > 0)
        return;
    std::vector<QPointer<TFlyingCow>> waiting;
    // The list is emptied before the calls go out, because a strip that meets a new hold puts
    // itself back on it.
    waiting.swap(WaitingStrips());
    for (const QPointer<TFlyingCow> &cow : waiting)
        if (cow)
            QMetaObject::invokeMethod(cow.data(), &TFlyingCow::PromoteToOpenGL, Qt::QueuedConnection);
}

bool TFlyingCow::OpenGLHeld()
{
    return gOpenGLHolds > 0;
}

bool TFlyingCow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == fWindow) {
        switch (e->type()) {
        case QEvent::Show:
            // The surface (and with it an OpenGL driver) comes once the
            // window has been painted: the panes appear first.
            if (!fSurface)
                fAwaitingPaint = true;
            else if (fAwaitingOpenGL && !OpenGLHeld())
                QMetaObject::invokeMethod(this, &TFlyingCow::PromoteToOpenGL, Qt::QueuedConnection);
            Wake();
            break;
        case QEvent::Paint:
            if (fAwaitingPaint) {
                fAwaitingPaint = false;
                // The filter sees the paint event before the window handles it; the zero timer
                // waits until that painting is over. If the window is hidden by then, no surface
                // is made and the next Show starts over.
                QTimer::singleShot(0, this, [this] {
                    if (fWindow->isVisible())
                        EnsureSurface();
                });
            }
            break;
        case QEvent::Resize:
            fScene.SetViewport(fWindow->width(), fWindow->height());
            if (fSurface)
                fSurface->Widget()->setGeometry(fWindow->rect());
            Changed();
            break;
        case QEvent::Hide:
            // Hiding stops the passes but not the clock: shown again after more than five seconds,
            // the row is at its targets at once.
            fTicker->stop();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, e);
}

// An empty function brings back the monotonic clock. The scene gets the new clock's time right
// away, since times from two clocks cannot be compared.
void TFlyingCow::SetClock(std::function<int64_t()> clock)
{
    fClock = clock ? std::move(clock) : std::function<int64_t()>(MonotonicMs);
    fScene.ResetClock(fClock());
}

bool TFlyingCow::Ticking() const
{
    return fTicker->isActive();
}

// Starts the ticker only when a pass could show something: with a surface, a visible window and no
// update in progress. Calling it too often does no harm.
void TFlyingCow::Wake()
{
    if (!fSurface || !fWindow->isVisible() || fBeginUpdate || fTicker->isActive())
        return;
    fTicker->start();
}

void TFlyingCow::Changed()
{
    if (fSurface)
        fSurface->Widget()->update();
    Wake();
}

// One timer tick: trim textures, note an arrival, move, build the frame, find the item under the
// mouse, request a picture, and stop the ticker when nothing is left to do. During an update it
// only lets the scene's time run on and stops; EndUpdate wakes it.
void TFlyingCow::Pass()
{
    const int64_t now = fClock();
    if (fBeginUpdate) {
        fScene.Advance(now, false);
        fTicker->stop();
        return;
    }
    fScene.ApplyTextureBudget();
    const int32_t settled = fScene.TakeSettled();
    fScene.Advance(now, true);
    if (fSurface) {
        fScene.SetViewport(fWindow->width(), fWindow->height());
        fScene.BuildFrame();
        // Must follow BuildFrame, because the item under a resting mouse changes as the row slides
        // by.
        UpdateItemUnderMouse();
        fSurface->Widget()->update();
    }
    const int32_t candidate = fSurface ? fScene.Candidate() : -1;
    if (candidate >= 0 && !fPendingPreview) {
        fPendingPreview = true;
        // Asked after this pass, never from inside it; the next request waits
        // until the owner has answered this one.
        QMetaObject::invokeMethod(
            this,
            [this, candidate] {
                emit NeedPreview(candidate);
                fPendingPreview = false;
                // The owner is expected to call SetPreview while the signal runs; if there is no
                // texture afterwards, the item counts as declined. A later SetPreview still works.
                // The range is checked because the row may have shrunk meanwhile.
                if (candidate < fScene.Count() && !fScene.Item(candidate).texture.handle)
                    fScene.Decline(candidate);
                Wake();
            },
            Qt::QueuedConnection);
    }
    if (settled >= 0)
        emit ItemSettled(settled);

    // Read after the signal, since a slot connected to it may have chosen another item.
    const int32_t c = fScene.CurrentItem();
    const bool settling = c >= 0 && c < fScene.Count() && c != fScene.SelectedItem();
    const bool asking = candidate >= 0 || fPendingPreview;
    const bool overBudget = fScene.TextureCount() > TFlyingCowScene::kTextureBudget;
    // A pending request, a texture count over the budget, an unreported arrival or a moving row
    // each keep the ticker going; dropping one of these tests would leave that work undone until
    // some other change wakes the strip.
    if (!fSurface || !(asking || overBudget || settling || !fScene.AtRest()))
        fTicker->stop();
}

void TFlyingCow::UpdateItemUnderMouse()
{
    // A negative x stands for no mouse over the strip.
    fItemUnderMouse = fMousePos.x() < 0 ? -1 : fScene.ItemAt(QPointF(fMousePos));
}

// ---- Items ----------------------------------------------------------------------------

void TFlyingCow::Add(const TFlyingCowItem &item)
{
    // fItem and the scene's row share their indices, so additions and removals must always be made
    // in both.
    fItem.push_back(item);
    fScene.Append();
    Changed();
}

void TFlyingCow::Delete(int32_t index)
{
    if (index < 0 || index >= Count())
        return;
    fItem.erase(fItem.begin() + index);
    fScene.Remove(index);
    Changed();
}

// Inside a caller's update it leaves that update open; otherwise it brackets the removal with one
// of its own.
void TFlyingCow::Clear()
{
    const bool own = !fBeginUpdate;
    if (own)
        BeginUpdate();
    // All at once: one by one would renumber the row after every removal.
    fItem.clear();
    fScene.RemoveAll();
    if (own)
        EndUpdate();
    else
        Changed();
}

// A flag, not a count: the first EndUpdate ends the update however many BeginUpdate calls came
// before.
void TFlyingCow::BeginUpdate()
{
    fBeginUpdate = true;
}

void TFlyingCow::EndUpdate()
{
    fBeginUpdate = false;
    Changed();
}

void TFlyingCow::SetCurrentItem(int32_t index)
{
    fScene.SetCurrentItem(index);
    Changed();
}

// An index outside the row or a null picture is ignored, and the item stays without a new texture.
// The kind given to the item, not the image's own format, decides whether alpha is used.
void TFlyingCow::SetPreview(int32_t index, int32_t width, int32_t height, const QImage &picture)
{
    if (index < 0 || index >= Count() || picture.isNull())
        return;
    const bool alpha = fItem[size_t(index)].Kind == FC_KIND_32BPP;
    // A picture larger than the given size is cropped to its top left part, not scaled; a smaller
    // one sets the size itself.
    const int32_t bw = std::min(width, picture.width()), bh = std::min(height, picture.height());
    // Blue, green, red (, alpha) bytes in rows aligned to four bytes: the
    // layout the texture builder reads, whatever the machine's byte order.
    const QImage rows = alpha ? picture.convertToFormat(QImage::Format_RGBA8888).rgbSwapped()
                              : picture.convertToFormat(QImage::Format_BGR888);
    fScene.SetPicture(index, rows.constBits(), int32_t(rows.bytesPerLine()), bw, bh, alpha);
    Changed();
}

// Tests against the quads of the last pass, so the answer is up to date even while the ticker is
// stopped.
void TFlyingCow::SetMousePos(QPoint pos)
{
    fMousePos = pos;
    UpdateItemUnderMouse();
}

// A new colour moves nothing, so a repaint is enough and the ticker is not woken.
void TFlyingCow::SetBackColor(const QColor &colour)
{
    if (colour == FBackColor)
        return;
    FBackColor = colour;
    if (fSurface)
        fSurface->Widget()->update();
}
