/*
 * Checks a list form by running it as a real Qt window: entry heights, where image and text lie,
 * what gets painted, which index a click reports, and how entries are added and cleared. Scoped
 * helpers pin the DPI and the application font before a form is made, because the expected pixel
 * numbers hold only for those settings. The drawing test grabs the list's viewport and searches
 * the picture for red image pixels and dark text pixels, using the entries' own rectangles as
 * coordinates.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ui/TLRollPanelCombo.h"

#include <QApplication>
#include <QListWidget>
#include <QTest>

#include <optional>

namespace {

// The destructor passes 0 rather than the former number, so an inner scope does not give an outer
// one its DPI back.
struct TScopedDpi
{
    explicit TScopedDpi(int dpi) { SetPxlDPIScreenDpi(dpi); }
    ~TScopedDpi() { SetPxlDPIScreenDpi(0); }
};

// The list takes the application's font when it is made.
struct TScopedAppFontSize
{
    // Read by the member initializer, before the constructor body changes the font, so the
    // destructor puts back the true former one.
    QFont Old = QApplication::font();
    explicit TScopedAppFontSize(int points)
    {
        QFont f = Old;
        f.setPointSize(points);
        QApplication::setFont(f);
    }
    ~TScopedAppFontSize() { QApplication::setFont(Old); }
};

TImageList SolidImages(QSize size, QColor colour, int count)
{
    TImageList list(size.width(), size.height());
    for (int i = 0; i < count; ++i) {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(colour);
        list.Add(img);
    }
    return list;
}

bool IsRed(QColor c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Pure red has a qGray of about 87, below the limit of 128, so it must be ruled out by name or the
// pictures would count as text. Light text on a dark selection is not found.
bool IsInk(QColor c)
{
    return qGray(c.rgb()) < 128 && !IsRed(c);
}

// Leftmost and rightmost columns with text ink inside an entry, if any.
std::optional<std::pair<int, int>> InkColumns(const QImage &shot, const QRect &entry)
{
    std::optional<std::pair<int, int>> ink;
    for (int x = entry.left(); x <= entry.right(); ++x)
        for (int y = entry.top(); y <= entry.bottom(); ++y)
            if (IsInk(shot.pixelColor(x, y))) {
                // Columns are visited from left to right: the first hit fixes the left end, and
                // later hits only move the right end.
                if (!ink)
                    ink = std::make_pair(x, x);
                ink->second = x;
                break;
            }
    return ink;
}

// Shows the form with the given entries and answers a picture of its list.
QImage ShowAndGrab(TMyFormSpComboList &form)
{
    form.resize(240, 160);
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    // visualItemRect answers in viewport coordinates, so the viewport is grabbed, not the whole
    // widget; a frame would shift the pixels.
    return form.SpTBXListBox->viewport()->grab().toImage();
}

} // namespace

TEST(ComboList, FormAndItemHeight)
{
    TScopedDpi dpi(96);
    struct Case
    {
        int Points;
        std::optional<int> ImageHeight;
        int ItemHeight;
    };
    // The height is the larger of a font-based one and the image height plus 2. At 9 points the
    // font gives 16: an image of 20 raises it to 22, while one of 8 needs only 10 and leaves 16.
    const Case cases[] = {
        {9, std::nullopt, 16}, {18, std::nullopt, 32}, {9, 20, 22}, {9, 8, 16}, {12, 32, 34},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Points << " pt, image " << c.ImageHeight.value_or(-1));
        TScopedAppFontSize font(c.Points);
        TMyFormSpComboList form;
        EXPECT_EQ(form.objectName(), QStringLiteral("MyFormSpComboList"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("MyFormSpComboList"));
        EXPECT_EQ(form.minimumSize(), QSize(200, 100));
        EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
        ASSERT_EQ(form.findChild<QListWidget *>(QStringLiteral("SpTBXListBox")), form.SpTBXListBox);
        const TImageList images = SolidImages(QSize(16, c.ImageHeight.value_or(16)), Qt::red, 1);
        if (c.ImageHeight)
            form.SetImages(&images);
        // Asked before an entry exists, so the height must come from font and images alone.
        EXPECT_EQ(form.ItemHeight(), c.ItemHeight);
        form.AddItem(QStringLiteral("one"), 0);
        EXPECT_EQ(form.SpTBXListBox->visualItemRect(form.SpTBXListBox->item(0)).height(), c.ItemHeight);
    }
}

TEST(ComboList, EntryLayout)
{
    TScopedDpi dpi(96);
    TMyFormSpComboList form;
    const QRect entry(0, 40, 200, 22);
    EXPECT_EQ(form.TextRect(entry), entry);
    EXPECT_TRUE(form.ImageRect(entry).isNull());

    const TImageList images = SolidImages(QSize(16, 16), Qt::red, 1);
    form.SetImages(&images);
    // Centred in the entry: 40 + (22 - 16) / 2 = 43. The text then starts at 16 + 8 = 24, which
    // leaves 200 - 24 = 176 of the width.
    EXPECT_EQ(form.ImageRect(entry), QRect(4, 43, 16, 16));
    EXPECT_EQ(form.TextRect(entry), QRect(24, 40, 176, 22));
}

// What the user sees: the image at x 4, the text after image width + 8, and
// "&" drawn as it stands rather than as a mnemonic.
TEST(ComboList, DrawsImageAndLiteralText)
{
    TScopedDpi dpi(96);
    TScopedAppFontSize font(9);
    const TImageList images = SolidImages(QSize(16, 16), Qt::red, 2);
    {
        TMyFormSpComboList form;
        form.SetImages(&images);
        // Entry 0 may carry the focus frame; the checked entries are 1 and 2.
        form.AddItem(QStringLiteral("first"), 0);
        form.AddItem(QStringLiteral("Imaged"), 1);
        form.AddItem(QStringLiteral("No image"), 7); // index beyond the list: no picture
        const QImage shot = ShowAndGrab(form);
        const QRect e1 = form.SpTBXListBox->visualItemRect(form.SpTBXListBox->item(1));
        const QRect e2 = form.SpTBXListBox->visualItemRect(form.SpTBXListBox->item(2));
        const int midY = e1.center().y();
        // Columns 3 and 20 bracket the picture, which covers 4 to 4 + 16 - 1 = 19.
        EXPECT_FALSE(IsRed(shot.pixelColor(e1.left() + 3, midY)));
        EXPECT_TRUE(IsRed(shot.pixelColor(e1.left() + 4, midY)));
        EXPECT_TRUE(IsRed(shot.pixelColor(e1.left() + 19, midY)));
        EXPECT_FALSE(IsRed(shot.pixelColor(e1.left() + 20, midY)));
        // Vertically centred: as many non-red rows above the picture as below.
        int top = e1.top();
        while (!IsRed(shot.pixelColor(e1.left() + 10, top)))
            ++top;
        EXPECT_EQ(top - e1.top(), (e1.height() - 16) / 2);
        // Entry 2 draws no picture, yet its text starts in the same column: having an image list
        // sets the indent, not the entry's own index. The 4 pixels of slack allow for the blank
        // edge of the first glyph.
        for (const QRect &e : {e1, e2}) {
            const auto ink = InkColumns(shot, e);
            ASSERT_TRUE(ink);
            EXPECT_GE(ink->first, e.left() + 24);
            EXPECT_LE(ink->first, e.left() + 28);
        }
        EXPECT_FALSE(IsRed(shot.pixelColor(e2.left() + 10, e2.center().y())));
        form.close();
    }
    {
        TMyFormSpComboList form;
        form.AddItem(QStringLiteral("first"), -1);
        form.AddItem(QStringLiteral("x"), -1);
        form.AddItem(QStringLiteral("&x"), -1);
        const QImage shot = ShowAndGrab(form);
        const QRect plain = form.SpTBXListBox->visualItemRect(form.SpTBXListBox->item(1));
        const QRect amp = form.SpTBXListBox->visualItemRect(form.SpTBXListBox->item(2));
        const auto inkPlain = InkColumns(shot, plain);
        const auto inkAmp = InkColumns(shot, amp);
        ASSERT_TRUE(inkPlain && inkAmp);
        // Without images the text starts at the entry's left edge.
        EXPECT_LE(inkPlain->first, plain.left() + 4);
        // A mnemonic would only underline the x; a literal "&" widens the text.
        EXPECT_GT(inkAmp->second - inkAmp->first, inkPlain->second - inkPlain->first + 3);
        form.close();
    }
}

TEST(ComboList, ClickSelectsThenNotifies)
{
    TScopedDpi dpi(96);
    TMyFormSpComboList form;
    // The data differs from the text in case, so finding "BETA" later proves that the data was
    // stored, not the caption.
    for (const char *t : {"alpha", "beta", "gamma"})
        form.AddItem(QString::fromLatin1(t), -1, QVariant(QString::fromLatin1(t).toUpper()));
    form.resize(240, 160);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QObject *sender = nullptr;
    // Neither a row nor the -1 of "nothing selected", so a callback that never ran stays
    // recognisable.
    int indexSeen = -2;
    int calls = 0;
    // The index is read inside the callback, which shows that the selection has already moved when
    // the notification arrives.
    form.OnSelectItem = [&](QObject *s) {
        sender = s;
        indexSeen = form.ItemIndex();
        ++calls;
    };
    const QRect r = form.SpTBXListBox->visualItemRect(form.SpTBXListBox->item(1));
    QTest::mouseClick(form.SpTBXListBox->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sender, form.SpTBXListBox);
    EXPECT_EQ(indexSeen, 1);
    EXPECT_EQ(form.SpTBXListBox->item(1)->data(Qt::UserRole).toString(), QStringLiteral("BETA"));

    form.SetItemIndex(2);
    EXPECT_EQ(form.ItemIndex(), 2);
    EXPECT_EQ(form.SpTBXListBox->currentRow(), 2);
    form.close();
}

TEST(ComboList, ItemsAndClear)
{
    TMyFormSpComboList form;
    form.SetItems({QStringLiteral("a"), QStringLiteral("b & c")});
    EXPECT_EQ(form.ItemCount(), 2);
    EXPECT_EQ(form.Items(), (QStringList{QStringLiteral("a"), QStringLiteral("b & c")}));
    form.AddItem(QStringLiteral("d"), 3);
    // SetItems gave its entries -1, and AddItem keeps the 3 although this form has no image list;
    // the vector stays parallel to the entries.
    EXPECT_EQ(form.ImagesIndex, (std::vector<int32_t>{-1, -1, 3}));

    form.SetItemIndex(1);
    form.Clear();
    EXPECT_EQ(form.ItemCount(), 0);
    EXPECT_EQ(form.ItemIndex(), -1);
    // Entries added after a clear do not inherit the images of the old ones.
    form.AddItem(QStringLiteral("e"), -1);
    EXPECT_EQ(form.ImagesIndex, (std::vector<int32_t>{-1}));
}
