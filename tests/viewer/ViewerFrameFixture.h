// What the viewer frame tests share: a folder of their own with the main ini
// pointed into it (the frame reads and writes [QuickView] there, never in the
// user's file), the viewer's ini keeper dropped on both ends so that none
// outlives its file, and a frame.
#pragma once

#include <gtest/gtest.h>

#include "../support/TestSupport.h"
#include "settings/TrovelanderSetting.h"
#include "viewer/frmViewer.h"
#include "viewer/frmViewerIni.h"

#include <QDir>
#include <QSize>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// The main ini in a given folder for as long as this lives.
class TViewerIniRedirect
{
public:
    explicit TViewerIniRedirect(const QString &folder) : FSavedIni(TrovelanderSetting::TLIniFilePath)
    {
        TrovelanderSetting::TLIniFilePath = QDir(folder).filePath(QStringLiteral("Trovelander.ini"));
        FreeViewerIniKeeper();
    }
    ~TViewerIniRedirect()
    {
        FreeViewerIniKeeper();
        TrovelanderSetting::TLIniFilePath = FSavedIni;
    }
    TViewerIniRedirect(const TViewerIniRedirect &) = delete;
    TViewerIniRedirect &operator=(const TViewerIniRedirect &) = delete;

private:
    QString FSavedIni;
};

class ViewerFrameFixture : public ::testing::Test
{
protected:
    // A fixture that must set globals the frame reads at construction, or
    // install renderers of its own, makes the frame itself with MakeFrame().
    enum TFrameWhen
    {
        kFrameInSetUp,
        kFrameByTest
    };
    explicit ViewerFrameFixture(TFrameWhen when = kFrameInSetUp) : FFrameWhen(when) {}

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        FIni.emplace(Dir.path());
        if (FFrameWhen == kFrameInSetUp)
            MakeFrame();
    }
    void TearDown() override
    {
        // The frame writes its settings as it goes: before the ini is put back.
        Frame.reset();
        FIni.reset();
    }
    void MakeFrame(std::unique_ptr<TFrmViewerRenderers> renderers = nullptr, QSize size = QSize(800, 600))
    {
        Frame = std::make_unique<TFrmViewer>();
        if (renderers)
            Frame->SetRenderers(std::move(renderers));
        Frame->resize(size);
    }
    // A file of the test's folder with the given bytes; its path.
    QString Make(const QString &name, const QByteArray &content)
    {
        const QString p = Dir.filePath(name);
        EXPECT_TRUE(testsupport::WriteFile(p, content));
        return p;
    }
    bool Visible(QWidget *w) const { return w->isVisibleTo(Frame.get()); }

    QTemporaryDir Dir;
    std::unique_ptr<TFrmViewer> Frame;

private:
    TFrameWhen FFrameWhen;
    std::optional<TViewerIniRedirect> FIni;
};

// The file stays with the text view whatever the later renderers would say.
struct TTextOnlyRenderers : TFrmViewerRenderers
{
    bool TryWithScintilla(TFrmViewer &, TTLViewerMode) override { return false; }
    bool PreviewHandlerSupports(const QString &) override { return false; }
    bool PdfViewerExists() override { return false; }
};

// UTF-16 little-endian text with its byte order mark.
inline QByteArray Utf16Le(const QString &s)
{
    QByteArray b("\xFF\xFE", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}
