// Skins, theme colours and the skinning pass every window runs over itself.
//
// A skin is our own description: for each component and state a body entry,
// a borders entry and a text colour, in the same 0xBBGGRR colour values the
// settings store uses. The skin in force is applied to the whole application
// as a QPalette plus a generated style sheet over the Fusion style; windows
// then run SkinChildComponents to give their controls the theme colours.
#pragma once

#include <QObject>
#include <QPalette>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class QWidget;
class QColor;

// Colour values: 0x00BBGGRR, or 0xFF000000 | index for a named desktop colour.
using TColor = int32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clGrayText = TColor(0xFF000011u);
constexpr TColor clWindow = TColor(0xFF000005u);
constexpr TColor clWindowText = TColor(0xFF000008u);
constexpr TColor clHighlight = TColor(0xFF00000Du);
constexpr TColor clHighlightText = TColor(0xFF00000Eu);
constexpr TColor clBtnFace = TColor(0xFF00000Fu);
constexpr TColor clBtnText = TColor(0xFF000012u);
constexpr TColor clMenuHighlight = TColor(0xFF00001Du);

enum TColorComp : int
{
    ccNormalText,
    ccNormalBackground,
    ccSelectedText,
    ccSelectedBackground,
    ccFocusedText,
    ccFocusedBackground,
    ccCompressed,
    ccColorOdd,
    ccColorHotText,
    ccToggleFace,
    ccToggleBack,
    ccPanelFace,
    ccDisabledText,
};

enum TSpTBXSkinComponentsType : int
{
    skncDock,
    skncDockablePanel,
    skncDockablePanelTitleBar,
    skncPanel,
    skncPopup,
    skncStatusBar,
    skncSplitter,
    skncToolbar,
    skncMenuBar,
    skncWindow,
    skncWindowTitleBar,
    skncToolbarGrip,
    skncStatusBarGrip,
    skncSeparator,
    skncToolbarItem,
    skncMenuBarItem,
    skncMenuItem,
    skncButton,
    skncListItem,
    skncCheckBox,
    skncRadioButton,
    skncLabel,
    skncEditFrame,
    skncEditButton,
    skncTab,
    skncTabBackground,
    skncProgressBar,
    skncHeader,
    skncTrackBar,
    skncTrackBarButton,
};
constexpr int kSkinComponentCount = skncTrackBarButton + 1;

enum TSpTBXSkinStatesType : int
{
    sknsNormal,
    sknsDisabled,
    sknsHotTrack,
    sknsPushed,
    sknsChecked,
    sknsCheckedAndHotTrack,
};
constexpr int kSkinStateCount = sknsCheckedAndHotTrack + 1;

// A body or borders entry: a drawing type and up to four colours.
struct TSpTBXSkinOptionEntry
{
    int32_t SkinType = 0;
    TColor Color1 = clNone;
    TColor Color2 = clNone;
    TColor Color3 = clNone;
    TColor Color4 = clNone;
    bool IsEmpty() const;
    bool operator==(const TSpTBXSkinOptionEntry &) const = default;
};

struct TSpTBXSkinOptionCategory
{
    TSpTBXSkinOptionEntry Body;
    TSpTBXSkinOptionEntry Borders;
    TColor TextColor = clNone;
    bool operator==(const TSpTBXSkinOptionCategory &) const = default;
};

// A skin's colours. The base class is the empty skin ("Default"): every entry
// is empty, so every theme colour falls back to the desktop's.
class TSpTBXSkinOptions
{
public:
    virtual ~TSpTBXSkinOptions() = default;
    virtual void FillOptions();

    QString SkinName() const { return FSkinName; }
    TSpTBXSkinOptionCategory &Options(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state);
    const TSpTBXSkinOptionCategory &Options(TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state) const;
    // Every state of one component to another.
    void CopyOptions(TSpTBXSkinComponentsType from, TSpTBXSkinComponentsType to);

protected:
    QString FSkinName = QStringLiteral("Default");

private:
    std::array<std::array<TSpTBXSkinOptionCategory, kSkinStateCount>, kSkinComponentCount> FOptions{};
};

class TSpTBXDarkSkin : public TSpTBXSkinOptions
{
public:
    void FillOptions() override;
};

// Holds the skin in force and tells every window when it changes.
class TSkinManager : public QObject
{
    Q_OBJECT
public:
    TSkinManager();
    ~TSkinManager() override;

    // The built-in skins, "Default" first, then the skins loaded from files
    // in the order they were loaded.
    QStringList SkinsList() const;
    QString CurrentSkinName() const;
    const TSpTBXSkinOptions &CurrentSkin() const;
    // Puts a skin in force and applies it to the application. A name we have
    // no skin for (the skins of other toolkits, files we cannot read) gives
    // "Default". Returns the name now in force.
    QString SetSkin(const QString &name);
    // Skin files found in the skin folders. Their format is not known to us,
    // so they are only listed, never loaded; choosing one gives "Default".
    void RegisterSkinFile(const QString &path);
    QStringList SkinFiles() const;
    // Loads a skin file: an ini file naming its skin in [Skin] "Name". The
    // name joins the skin list (a file skin of the same name is replaced) and
    // is answered; a file without a name, or one that cannot be read, adds
    // nothing and answers "". The colour sections are those of another
    // toolkit, which we do not read: a file skin shows the desktop's colours
    // under its own name.
    QString AddSkinFromFile(const QString &path);
    // Takes a skin loaded from a file out of the skin list; the built-in
    // skins stay.
    void RemoveSkin(const QString &name);
    // The palette the application had before any skin was applied.
    QPalette SystemPalette() const { return FSystemPalette; }
    QString CurrentStyleSheet() const { return FStyleSheet; }

signals:
    void SkinChanged();

private:
    void ApplyToApplication();

    std::unique_ptr<TSpTBXSkinOptions> FCurrent;
    QStringList FSkinFiles;
    QStringList FFileSkinNames;
    QPalette FSystemPalette;
    QString FStyleSheet;
    bool FFusionSet = false;
};

// The process-wide skin manager, created on first use.
TSkinManager &SkinManager();
// Hands the settings' skin-folder scan to the skin manager.
void InstallCustomSkinRegistrar();

TColor GetThemeColor(TColorComp ColorComp, bool ForceSkinColor = false);
// The colour a theme colour shows as under the application palette; invalid
// for clNone.
QColor ThemeColorToQColor(TColor color);
// Colour value of a QColor (0x00BBGGRR).
TColor QColorToTColor(const QColor &color);

bool CurrentThemeIsDarker();
bool IsDarkerSkinName(const QString &name);

void SkinChildComponents(QWidget *ParentComponent);
// "" for no control, the name for a top-level one, else parent.name.
QString ControlHierarchyName(const QWidget *control);
// Panels given the panel face by SkinChildComponents, by hierarchy name,
// sorted, without duplicates.
extern QStringList gListOfPanelsWithColorForced;

// n pixels at 96 dpi scaled to the screen's logical dpi (rounded to nearest,
// halves away from zero). Indexes outside 1..50000 are computed, not looked up.
int32_t PxlDPI(int32_t n);
constexpr int32_t kPxlDPICount = 50000;
// Windows-style multiply-divide with rounding; -1 when c is 0 or on overflow.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
// Test seam: refills the table for the given dpi; 0 goes back to the screen's.
void SetPxlDPIScreenDpi(int32_t dpi);
